/*
 * Shared parts of the batch dialogs. TBatchTree keeps a subtree as a flat list in pre-order, each
 * node with its parent index, child indices and check state. TBatchCheckTree shows that list as
 * checkable items indexed the same way, pushes user clicks into the model and writes the resulting
 * states back. The builders make the picture panel and tree group the dialogs embed, and
 * TBatchProgress holds the wait cursor and status text for a run. BatchSheetOf and LoadBatchSheet
 * fetch an entry's text and load it into a cell.
 */
#include "BatchSupport.h"

#include "CellUtils.h"
#include "EditorModel.h"
#include "EditorSupport.h"
#include "MainStatusBar.h"
#include "TCell.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

// Kinds 1 to 6 map to image numbers; any other kind gives -1, which FromTree treats as a node of
// unknown kind.
int BatchNodeImage(int kind)
{
    switch (kind) {
    case 1: return 4;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 6;
    case 6: return 16;
    default: return -1;
    }
}

std::optional<TBatchTree> TBatchTree::FromTree(const QTreeWidgetItem *start, int itemKind, QString *error)
{
    TBatchTree tree;
    // A null start yields an empty tree, not a failure.
    if (!start)
        return tree;
    // Depth first without recursion: a deep tree cannot exhaust the stack.
    struct Pending {
        const QTreeWidgetItem *item;
        int parent;
    };
    QList<Pending> stack{{start, -1}};
    while (!stack.isEmpty()) {
        const Pending p = stack.takeLast();
        // A hidden item is skipped with its whole subtree, since its children are never pushed.
        if (p.item->isHidden())
            continue;
        const int kind = NodeKind(p.item);
        // When collecting templates, tables and everything below them are left out.
        if (kind == nkTable && itemKind == nkTemplate)
            continue;
        // One node of unknown kind fails the whole copy.
        if (BatchNodeImage(kind) < 0) {
            if (error)
                *error = QStringLiteral("类型错误！");
            return std::nullopt;
        }
        const TNodeRec *rec = NodeRecOf(p.item);
        Node node;
        node.File = {kind, rec ? rec->Id : 0};
        node.Text = p.item->text(0);
        node.Parent = p.parent;
        node.Checked = true;
        // A node's index is its place in m_nodes. A parent is always appended before its children,
        // so Parent is always smaller than the node's own index.
        const int index = int(tree.m_nodes.size());
        tree.m_nodes.append(node);
        if (p.parent >= 0)
            tree.m_nodes[p.parent].Children.append(index);
        // Children are pushed in reverse so takeLast yields the first child first: for A with
        // children B and C, the order is A, B, B's subtree, then C.
        for (int i = p.item->childCount() - 1; i >= 0; --i)
            stack.append({p.item->child(i), index});
    }
    return tree;
}

void TBatchTree::SetChecked(int index, bool checked)
{
    // An index out of range is ignored.
    if (index < 0 || index >= m_nodes.size())
        return;
    m_nodes[index].Checked = checked;
    // Checking a node also checks all its ancestors so its path stays in the list; unchecking
    // leaves the ancestors as they are.
    if (checked) {
        for (int p = m_nodes[index].Parent; p >= 0; p = m_nodes[p].Parent)
            m_nodes[p].Checked = true;
    }
    // The descendants follow the node directly in tree order.
    QList<int> pending = m_nodes[index].Children;
    while (!pending.isEmpty()) {
        const int child = pending.takeLast();
        m_nodes[child].Checked = checked;
        pending.append(m_nodes[child].Children);
    }
}

QList<TBatchEntry> TBatchTree::Collect(int itemKind) const
{
    QList<TBatchEntry> list;
    for (const Node &node : m_nodes) {
        // The result keeps tree order; nodes of other kinds are never listed, whatever their
        // check.
        if (node.Checked && node.File.Kind == itemKind)
            list.append({node.File.Id, node.Text});
    }
    return list;
}

// ---------------------------------------------------------------------------------------------

TBatchCheckTree::TBatchCheckTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);   // no lines at the top level
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemChanged, this, &TBatchCheckTree::onItemChanged);
}

bool TBatchCheckTree::SetStartNode(const QTreeWidgetItem *start, int itemKind, QString *error)
{
    const std::optional<TBatchTree> tree = TBatchTree::FromTree(start, itemKind, error);
    if (!tree)
        return false;
    SetTree(*tree);
    return true;
}

void TBatchCheckTree::SetTree(const TBatchTree &tree)
{
    // While m_syncing is set, the itemChanged signals that building and checking the items raise
    // are ignored.
    m_syncing = true;
    clear();
    m_items.clear();
    m_tree = tree;
    for (int i = 0; i < m_tree.Count(); ++i) {
        const TBatchTree::Node &node = m_tree.At(i);
        // The parent's item already exists, because parents come before children in the list, so
        // m_items.at(node.Parent) is valid and m_items stays indexed like the model.
        QTreeWidgetItem *item = node.Parent < 0 ? new QTreeWidgetItem(this) : new QTreeWidgetItem(m_items.at(node.Parent));
        item->setText(0, node.Text);
        item->setIcon(0, NodeImage(NodeImageIndex(node.File.Kind)));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, node.Checked ? Qt::Checked : Qt::Unchecked);
        m_items.append(item);
    }
    if (!m_items.isEmpty())
        m_items.first()->setExpanded(true);
    m_syncing = false;
    // Emitted once after the rebuild so the owner recounts its entries.
    Q_EMIT listChanged();
}

QTreeWidgetItem *TBatchCheckTree::ItemOf(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

int TBatchCheckTree::IndexOf(const QTreeWidgetItem *item) const
{
    // Linear search; it returns -1 for an item not made by SetTree.
    return int(m_items.indexOf(const_cast<QTreeWidgetItem *>(item)));
}

void TBatchCheckTree::onItemChanged(QTreeWidgetItem *item, int column)
{
    if (m_syncing || column != 0)
        return;
    const int index = IndexOf(item);
    if (index < 0)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked == m_tree.At(index).Checked)
        return;   // another role of the item changed
    // A click may change ancestors and descendants too, so all items are refreshed from the model
    // before the owner is told.
    m_tree.SetChecked(index, checked);
    syncChecks();
    Q_EMIT listChanged();
}

void TBatchCheckTree::syncChecks()
{
    // Guarded so these setCheckState calls do not come back through onItemChanged.
    m_syncing = true;
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setCheckState(0, m_tree.At(i).Checked ? Qt::Checked : Qt::Unchecked);
    m_syncing = false;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A small form: a title line and a ruled grid, with entries when `filled`.
QPixmap modePicture(bool filled)
{
    QPixmap pix(120, 84);
    pix.fill(Qt::white);
    QPainter p(&pix);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    // Half-pixel coordinates put the one-pixel lines on whole pixels, keeping them sharp.
    p.drawRect(QRectF(10.5, 18.5, 99, 58));
    for (int i = 1; i < 4; ++i)
        p.drawLine(QPointF(10.5, 18.5 + i * 14.5), QPointF(109.5, 18.5 + i * 14.5));
    p.drawLine(QPointF(44.5, 18.5), QPointF(44.5, 76.5));
    p.fillRect(QRectF(36, 6, 48, 5), QColor(0x40, 0x40, 0x40));
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(15, 24 + i * 14.5, 24, 3), QColor(0x80, 0x80, 0x80));
    if (filled) {
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRectF(50, 23 + i * 14.5, 40 + (i % 2) * 12, 4), QColor(0x1f, 0x4e, 0x9a));
    }
    return pix;
}

} // namespace

QStackedWidget *MakeBatchPicturePanel(QWidget *parent)
{
    auto *panel = new QStackedWidget(parent);
    panel->setObjectName(QStringLiteral("pnlPicture"));
    // Callers select pages by index: 0 is the filled "ZMode", 1 the empty "MMode".
    for (auto [name, caption, filled] : {std::tuple{"ZMode", "最终表格", true}, std::tuple{"MMode", "样式表格", false}}) {
        auto *page = new QWidget(panel);
        page->setObjectName(QLatin1String(name));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *picture = new QLabel(page);
        picture->setPixmap(modePicture(filled));
        picture->setAlignment(Qt::AlignCenter);
        auto *label = new QLabel(QString::fromUtf8(caption), page);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
        layout->addWidget(label);
        panel->addWidget(page);
    }
    return panel;
}

QVBoxLayout *MakeBatchPictureColumn(QWidget *parent, const QString &caption, QStackedWidget *panel)
{
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(caption, parent));
    column->addWidget(panel);
    column->addStretch(1);
    return column;
}

// The tree and the count label come back through the reference parameters, which the dialogs bind
// to their own members.
QGroupBox *MakeBatchTreeGroup(QWidget *parent, const QString &title, const QString &countText, TBatchCheckTree *&tree,
                              QLabel *&countHint)
{
    auto *group = new QGroupBox(title, parent);
    tree = new TBatchCheckTree(group);
    tree->setObjectName(QStringLiteral("tvFiles"));
    countHint = new QLabel(countText, group);
    countHint->setObjectName(QStringLiteral("lblCountHint"));
    countHint->setStyleSheet(QStringLiteral("color: #8b0000;"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(tree, 1);
    layout->addWidget(countHint);
    return group;
}

// ---------------------------------------------------------------------------------------------

TBatchProgress::TBatchProgress(TMainStatusBar *statusBar, const QString &action, int total)
    : m_statusBar(statusBar), m_action(action), m_total(total)
{
    // The override cursor is pushed here and popped in the destructor, so a run must keep the
    // object alive to its end; the status text from before the run is kept for the destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_statusBar)
        m_previous = m_statusBar->panelText(0);
    Step(0);
}

TBatchProgress::~TBatchProgress()
{
    if (m_statusBar) {
        m_statusBar->setPanelText(0, m_previous);
        m_statusBar->repaint();
    }
    QApplication::restoreOverrideCursor();
}

void TBatchProgress::Step(int done)
{
    if (!m_statusBar)
        return;
    // For example, action "正在打印", done 2 and total 5 show "正在打印 2 / 5".
    m_statusBar->setPanelText(0, QStringLiteral("%1 %2 / %3").arg(m_action).arg(done).arg(m_total));
    // Painted now: the batch runs on the UI thread without returning to the event loop.
    m_statusBar->repaint();
}

// ---------------------------------------------------------------------------------------------

TBatchSheet BatchSheetOf(const EditorModel &model, int itemKind, const TBatchEntry &entry)
{
    TBatchSheet sheet;
    // The entry's text serves as the name unless the library or the project supplies one.
    sheet.Name = entry.Text;
    if (itemKind == nkTemplate) {
        const TTemplateSheets t = model.TemplateSheets(entry.Id);
        sheet.Text = t.FileObj;
        // Only templates set a format; tables leave Format as constructed.
        sheet.Format = t.XType;
        if (const TLibraryRecord *rec = model.Library().record(entry.Id))
            sheet.Name = rec->Name;
    } else {
        sheet.Text = model.SheetText(entry.Id);
        if (TKyProject *project = model.Project(); project && project->HasTable(entry.Id))
            sheet.Name = project->GetFileNodeName(entry.Id);
    }
    return sheet;
}

bool LoadBatchSheet(TCell *cell, const TBatchSheet &sheet, QStringList &unreadable)
{
    // Reset before anything else, so an empty or unreadable text never leaves the previous table
    // in the cell to be printed or exported.
    cell->ResetContent();
    // An empty text is skipped without being listed as unreadable.
    if (sheet.Text.isEmpty())
        return false;
    if (!LoadSheetText(cell, sheet.Text, sheet.Format)) {
        unreadable << sheet.Name;
        return false;
    }
    return true;
}

QString NameListText(const QStringList &names, int limit)
{
    // For example, five names with limit 3 give "a、b、c 等 5 个"; the count is of all names, not only
    // the hidden ones.
    QStringList shown = names.mid(0, limit);
    QString text = shown.join(QStringLiteral("、"));
    if (names.size() > limit)
        text += QStringLiteral(" 等 %1 个").arg(names.size());
    return text;
}
