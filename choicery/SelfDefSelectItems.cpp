/*
 * The modal dialog that shows a choice list and lets the user pick an item or edit the list.
 * RunCustomItemDialog parses the note text, and LoadList shows a list-mode document in the grid or
 * a tree-mode one in the tree panel. Grid edits live only in the grid cells: each row command
 * copies them into a ChoiceRows, runs the command there, refills the grid and selects the returned
 * row. m_listText holds the text to hand back; buildListText rewrites it from the grid on 插入 and
 * on 取消, while m_foreign and m_loadedItems decide whether an unedited foreign text is kept as it
 * came.
 */
#include "SelfDefSelectItems.h"

#include "LxGrid.h"
#include "FileDialogs.h"
#include "MessageService.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kFilter = QStringLiteral("信息内容文件 (*.pklst)");
// Width of the tree panel: the splitter starts with it, and setTreeMode grows or shrinks the
// dialog by it.
constexpr int TreePanelWidth = 185;
// Grid columns: the read-only 1-based number first, then the item text.
constexpr int NumberColumn = 0;
constexpr int ItemColumn = 1;

void inform(QWidget *parent, const QString &text)
{
    Messages::ask(parent, text, QStringLiteral("提示"), Messages::Icon::Information, Messages::Ok);
}

// The icon comes from parent's style, so parent must not be null.
QToolButton *pictureButton(QWidget *parent, const char *name, const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    return b;
}

} // namespace

TfrmSelfDefSelectItems::TfrmSelfDefSelectItems(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelfDefSelectItems"));
    setWindowTitle(QStringLiteral("私有信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Tree panel: shown only for a tree-mode list.
    pnlTree = new QWidget;
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    tvItems = new QTreeWidget(pnlTree);
    tvItems->setObjectName(QStringLiteral("tvItems"));
    tvItems->setHeaderHidden(true);
    tvItems->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: rgb(49, 106, 197); color: white; }"));
    // Right-clicking the tree opens a menu that expands or collapses the whole tree.
    tvItems->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvItems, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("全部展开(&E)"), tvItems, &QTreeView::expandAll);
        menu.addAction(QStringLiteral("全部合拢(&C)"), tvItems, &QTreeView::collapseAll);
        menu.exec(tvItems->viewport()->mapToGlobal(pos));
    });
    auto *treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(tvItems);

    // List panel: the row buttons above the grid at the right.
    auto *pnlList = new QWidget;
    btnAddRow = pictureButton(pnlList, "btnAddRow", QStringLiteral("增加行"), QStyle::SP_FileDialogNewFolder);
    btnDeleteRow = pictureButton(pnlList, "btnDeleteRow", QStringLiteral("删除行"), QStyle::SP_TrashIcon);
    btnMoveUp = pictureButton(pnlList, "btnMoveUp", QStringLiteral("上移"), QStyle::SP_ArrowUp);
    btnMoveDown = pictureButton(pnlList, "btnMoveDown", QStringLiteral("下移"), QStyle::SP_ArrowDown);
    connect(btnAddRow, &QToolButton::clicked, this, &TfrmSelfDefSelectItems::AddRow);
    connect(btnDeleteRow, &QToolButton::clicked, this, &TfrmSelfDefSelectItems::DeleteRows);
    connect(btnMoveUp, &QToolButton::clicked, this, [this] { MoveRow(true); });
    connect(btnMoveDown, &QToolButton::clicked, this, [this] { MoveRow(false); });
    auto *rowTools = new QHBoxLayout;
    rowTools->addStretch(1);
    for (QToolButton *b : {btnAddRow, btnDeleteRow, btnMoveUp, btnMoveDown})
        rowTools->addWidget(b);

    grdItems = new TLxGrid(pnlList);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    TLxSetting *model = grdItems->LxSetting();
    TXColumn *number = model->Columns()->Add(QStringLiteral("序号"), 40);
    number->Alignment = LxTypes::taCenter;
    number->Enabled = false;
    TXColumn *item = model->Columns()->Add(QStringLiteral("信息内容"), 300);
    item->WordWrap = true;
    model->FixedCols = 1;
    model->ClickToChangeEditCol = false;
    model->SetAutoRowHeight(true);
    model->SetActive(true);
    // Starts with only the header rows; LoadList and fillGrid add the data rows.
    grdItems->SetRowCount(grdItems->HeaderRowCount());
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the number column is refused here; for other columns the grid's own decision stands.
    grdItems->OnCanEditCell = [](int col, int, bool &canEdit) {
        if (col == NumberColumn)
            canEdit = false;
    };
    // Word-wrapped text may need a different row height after an edit.
    grdItems->OnEditCellDone = [this](int, int row) { grdItems->AutoSizeRow(row); };
    // Double-clicking the number cell of a data row acts as 插入; header rows are ignored.
    grdItems->OnDblClickCell = [this](int col, int row) {
        if (col == NumberColumn && row >= grdItems->HeaderRowCount())
            Insert();
    };

    auto *listLayout = new QVBoxLayout(pnlList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(rowTools);
    listLayout->addWidget(grdItems, 1);

    splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(pnlTree);
    splitter->addWidget(pnlList);
    // Extra width goes to the list panel while the tree panel keeps its width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({TreePanelWidth, 360});

    btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnInsert = new QPushButton(QStringLiteral("插入"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    // As the default button, 插入 is what Enter triggers in the dialog.
    btnInsert->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnImport, &QPushButton::clicked, this, &TfrmSelfDefSelectItems::onImport);
    connect(btnExport, &QPushButton::clicked, this, &TfrmSelfDefSelectItems::onExport);
    connect(btnInsert, &QPushButton::clicked, this, &TfrmSelfDefSelectItems::Insert);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelfDefSelectItems::CancelList);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnImport, btnExport, btnInsert, btnCancel})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(TreePanelWidth + 8 + 380, 380);
    // Starts in list mode; LoadList switches to tree mode for a tree document.
    setTreeMode(false);
}

TfrmSelfDefSelectItems::~TfrmSelfDefSelectItems() = default;

void TfrmSelfDefSelectItems::setTreeMode(bool tree)
{
    m_treeMode = tree;
    // Returns early when the panel's visibility already matches the mode, so repeated calls never
    // resize twice; for example, setTreeMode(true) with the panel already shown changes nothing.
    if (pnlTree->isHidden() != tree)
        return;
    // The dialog grows or shrinks by the tree panel and the splitter.
    const int treeWidth = TreePanelWidth + splitter->handleWidth();
    resize(width() + (tree ? treeWidth : -treeWidth), height());
    pnlTree->setVisible(tree);
    // The handle is hidden with the panel so that a list-only dialog has no splitter bar to drag.
    splitter->handle(1)->setVisible(tree);
}

void TfrmSelfDefSelectItems::keyPressEvent(QKeyEvent *event)
{
    // Escape is "取消", which keeps the edits; only the close box leaves the list as it came.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelList();
        return;
    }
    // Other keys keep QDialog's handling, so Enter still reaches the default 插入 button.
    QDialog::keyPressEvent(event);
}

void TfrmSelfDefSelectItems::LoadList(const ChoiceList::Document &doc, const QString &listText)
{
    // The text as given is what goes back unless buildListText rewrites it.
    m_listText = listText;
    m_foreign = doc.isForeign();
    // Kept so that buildListText can tell whether a foreign list was edited; a tree keeps none.
    m_loadedItems = doc.isList() ? doc.items : QStringList();
    // An empty text leaves the empty list-mode grid from construction.
    if (listText.isEmpty())
        return;
    // A document of any other mode shows nothing, which leaves the grid empty.
    if (doc.isList()) {
        setTreeMode(false);
        fillGrid(doc.items);
        if (!doc.items.isEmpty())
            SelectItem(0);
    } else if (doc.isTree()) {
        setTreeMode(true);
        fillTree(doc.nodes);
    }
}

void TfrmSelfDefSelectItems::fillGrid(const QStringList &items)
{
    // Setting the count to the header rows plus the items also drops rows left from a longer list;
    // for example, three items with one header row make four rows, numbered 1 to 3.
    const int h = grdItems->HeaderRowCount();
    grdItems->SetRowCount(h + int(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        grdItems->SetCells(NumberColumn, h + i, QString::number(i + 1));
        grdItems->SetCells(ItemColumn, h + i, items.at(i));
    }
    // Rows are sized after filling because the item column wraps.
    grdItems->AutoSizeRows();
}

void TfrmSelfDefSelectItems::fillTree(const QList<ChoiceList::Node> &nodes)
{
    tvItems->clear();
    const QIcon category = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon entry = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> made;
    made.reserve(nodes.size());
    // This relies on each node coming after its parent, so made already holds the parent's item; a
    // parent of -1, or an index not yet made, puts the node at top level.
    for (const ChoiceList::Node &node : nodes) {
        QTreeWidgetItem *item = node.parent >= 0 && node.parent < made.size()
                                    ? new QTreeWidgetItem(made.at(node.parent))
                                    : new QTreeWidgetItem(tvItems);
        item->setText(0, node.name);
        // The content is kept as item data and is not shown.
        item->setData(0, Qt::UserRole, node.content);
        // Types other than 0 and 1 get no icon.
        if (node.type == 0)
            item->setIcon(0, category);
        else if (node.type == 1)
            item->setIcon(0, entry);
        made.append(item);
    }
    if (tvItems->topLevelItemCount() > 0)
        tvItems->setCurrentItem(tvItems->topLevelItem(0));
}

QStringList TfrmSelfDefSelectItems::Items() const
{
    QStringList items;
    // Reads the cells rather than a stored list, so edits made in place are included.
    for (int row = grdItems->HeaderRowCount(); row < grdItems->RowCount(); ++row)
        items.append(grdItems->Cells(ItemColumn, row));
    return items;
}

int TfrmSelfDefSelectItems::CurrentItem() const
{
    // Converts a grid row to a 0-based item: with one header row, row 3 is item 2. Focus on a
    // header row or past the data gives -1.
    const int item = grdItems->Row() - grdItems->HeaderRowCount();
    return item >= 0 && item < grdItems->DataRowCount() ? item : -1;
}

QList<int> TfrmSelfDefSelectItems::SelectedItems() const
{
    QList<int> items;
    for (int row : grdItems->SelectedRows()) {
        // Selected header rows are left out.
        if (row >= grdItems->HeaderRowCount())
            items.append(row - grdItems->HeaderRowCount());
    }
    return items;
}

void TfrmSelfDefSelectItems::SelectItem(int item, int column)
{
    // The old selection is cleared first, so an out-of-range item such as -1 leaves no row
    // selected.
    grdItems->ClearRowSelect();
    if (item < 0 || item >= grdItems->DataRowCount())
        return;
    const int row = item + grdItems->HeaderRowCount();
    grdItems->FocusCell(column, row);
    grdItems->SelectRow(row);
}

QString TfrmSelfDefSelectItems::ChosenItem() const
{
    const int item = CurrentItem();
    // Empty when no data row is current.
    return item >= 0 ? grdItems->Cells(ItemColumn, item + grdItems->HeaderRowCount()) : QString();
}

void TfrmSelfDefSelectItems::AddRow()
{
    // Ignored in tree mode.
    if (m_treeMode)
        return;
    // Copies the grid into a ChoiceRows, runs the command on the copy, refills the grid from the
    // result and selects the returned row.
    ChoiceRows rows(this);
    rows.items = Items();
    const int item = rows.AddRow();
    fillGrid(rows.items);
    SelectItem(item);
}

void TfrmSelfDefSelectItems::DeleteRows()
{
    ChoiceRows rows(this);
    rows.items = Items();
    const int before = int(rows.items.size());
    const int next = rows.DeleteRows(SelectedItems());
    // An unchanged count means nothing was removed, whether no row was given or the answer was No,
    // so the grid and the selection stay as they are.
    if (rows.items.size() == before)
        return;
    fillGrid(rows.items);
    SelectItem(next);
}

void TfrmSelfDefSelectItems::MoveRow(bool up)
{
    ChoiceRows rows(this);
    rows.items = Items();
    const int moved = rows.MoveRow(CurrentItem(), SelectedItems(), up);
    // When no move happened, the grid and the selection stay as they are.
    if (moved < 0)
        return;
    fillGrid(rows.items);
    // Focus lands in the number column of the moved row.
    SelectItem(moved, NumberColumn);
}

void TfrmSelfDefSelectItems::buildListText()
{
    // A tree cannot be changed here: its text goes back as it came. So does a text of another
    // kind while its list is as it was shown (an unknown mode shows an empty list).
    if (m_treeMode)
        return;
    const QStringList items = Items();
    if (m_foreign && items == m_loadedItems)
        return;
    // In every other case the text is rebuilt from the grid as a list-mode PickSet, so an edited
    // foreign text is replaced.
    m_listText = ChoiceList::build(items);
}

void TfrmSelfDefSelectItems::Insert()
{
    ChoiceRows rows(this);
    rows.items = Items();
    // A valid selected row is needed; CanInsert shows the message when there is none.
    if (!rows.CanInsert(SelectedItems()))
        return;
    // Built before accept so that ListText includes the last edits when the caller reads it.
    buildListText();
    accept();
}

void TfrmSelfDefSelectItems::CancelList()
{
    // Unlike the close box, 取消 and Escape store the edits before rejecting.
    buildListText();
    reject();
}

void TfrmSelfDefSelectItems::onExport()
{
    // An empty list is refused before any file dialog opens.
    if (Items().isEmpty()) {
        inform(this, QStringLiteral("没有有效的信息内容。"));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("导出"));
    dialog.setObjectName(QStringLiteral("dlgExportList"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(kFilter);
    // A rejected file dialog, or one with no selected file, ends the export here.
    if (FileDialogs::exec(dialog, QStringLiteral("pklst")) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString path = dialog.selectedFiles().constFirst();
    // A name without a suffix gets .pklst; a name with any other suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pklst");
    ExportFile(path);
}

bool TfrmSelfDefSelectItems::ExportFile(const QString &path)
{
    // Checked again because ExportFile can be called without going through onExport.
    if (Items().isEmpty()) {
        inform(this, QStringLiteral("没有有效的信息内容。"));
        return false;
    }
    QString error;
    // The reason saveFile gives is shown as an error message.
    if (!ChoiceList::saveFile(path, Items(), &error)) {
        Messages::error(this, error);
        return false;
    }
    inform(this, QStringLiteral("文件导出成功。"));
    return true;
}

void TfrmSelfDefSelectItems::onImport()
{
    QFileDialog dialog(this, QStringLiteral("导入"));
    dialog.setObjectName(QStringLiteral("dlgImportList"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kFilter);
    if (FileDialogs::exec(dialog, QStringLiteral("pklst")) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ImportFile(dialog.selectedFiles().constFirst());
}

bool TfrmSelfDefSelectItems::ImportFile(const QString &path)
{
    // Only a list-mode file replaces the list; anything else leaves it as it is.
    const auto doc = ChoiceList::loadFile(path);
    // No error text is asked for: an unreadable file and a file not in list mode get the same
    // message, which names the path with native separators.
    if (!doc || !doc->isList()) {
        inform(this, QStringLiteral("文件“%1”不是有效的信息内容文件。").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // Switches back to list mode and empties the tree, since a tree document may have been
    // showing.
    setTreeMode(false);
    m_foreign = false;   // the list is the imported one now
    tvItems->clear();
    fillGrid(doc->items);
    // With an empty imported list, this only clears the selection.
    SelectItem(0);
    return true;
}

int RunCustomItemDialog(QWidget *owner, const QString &listXml, QString *listOut, QString *chosen)
{
    if (chosen)
        chosen->clear();
    // listOut starts as the input, so an early return stores the note back unchanged.
    if (listOut)
        *listOut = listXml;
    QString error;
    const auto doc = ChoiceList::parse(listXml, &error);
    if (!doc) {
        // The note stays as it is: it may be something else, such as a variable cell's mark.
        inform(owner, QStringLiteral("单元格备注中的信息内容无法读取，未作修改。"));
        return -1;
    }
    TfrmSelfDefSelectItems dialog(owner);
    dialog.LoadList(*doc, listXml);
    // Centred on the available area of the owner's screen, or of the dialog's own screen when
    // there is no owner.
    if (const QScreen *screen = owner ? owner->screen() : dialog.screen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    const int result = Messages::execDialog(&dialog);
    // Set for every outcome: it is the rebuilt text after 插入 or 取消, and otherwise the text
    // LoadList kept.
    if (listOut)
        *listOut = dialog.ListText();
    // In this code only Insert calls accept, so only 插入 yields a chosen item and the return value
    // 1.
    if (result == QDialog::Accepted) {
        if (chosen)
            *chosen = dialog.ChosenItem();
        return 1;
    }
    return 0;
}
