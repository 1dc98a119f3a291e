/*
 * Builds the template browser used to start a table from the library. BuildTemplateTree and
 * FilterTemplateTree turn the library's parent links into a tree of TTemplateTreeNode values,
 * which fill copies into the tree widget. The tree is built once, either before exec in AskNewFile
 * or on the first show, and moving the selection onto a template loads its sheet into the
 * read-only preview and copies its name into the file-name box. done checks the choice before it
 * lets the dialog close, and AskNewFile rereads the chosen template's sheet text from the library
 * afterwards.
 */
#include "NewFileQueryFrm.h"

#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorSupport.h"
#include "MessageService.h"
#include "TCell.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The records under `parentId`, each with its kept sub-tree. A record met again below itself (a
// damaged library whose parents form a ring) is not followed a second time.
QList<TTemplateTreeNode> childrenOf(const TemplateLibrary &library, int parentId, const QString *key,
                                    QSet<int> &onPath)
{
    QList<TTemplateTreeNode> nodes;
    for (int index : library.children(parentId)) {
        const TLibraryRecord &r = library.records()[index];
        // The key filters templates only; records of other kinds always pass. The spelling code is
        // matched without regard to case, the name exactly as typed.
        if (key && r.TypeId == nkTemplate && !Delphi::upperCase(r.SpellingCode).contains(Delphi::upperCase(*key))
            && !r.Name.contains(*key))
            continue;
        TTemplateTreeNode node{MakeNodeRec(r.ItemId, r.Name, r.TypeId, r.ParentId), {}};
        // onPath holds only the ids on the current branch, so a record met again below itself is
        // kept as a leaf, which ends the recursion on a ring.
        if (!onPath.contains(r.ItemId)) {
            onPath.insert(r.ItemId);
            node.Children = childrenOf(library, r.ItemId, key, onPath);
            onPath.remove(r.ItemId);
        }
        nodes.append(node);
    }
    return nodes;
}

// Children first: a node below the top level that is neither a template nor a table and has no
// children left goes.
void prune(QList<TTemplateTreeNode> &nodes)
{
    for (auto it = nodes.begin(); it != nodes.end();) {
        // Children are pruned first, so a folder whose only children were empty folders becomes
        // empty itself and goes in the same pass.
        prune(it->Children);
        const int kind = it->Rec.Kind;
        if (kind != nkTemplate && kind != nkTable && it->Children.isEmpty())
            it = nodes.erase(it);
        else
            ++it;
    }
}

QTreeWidgetItem *addNode(const TTemplateTreeNode &node, QTreeWidgetItem *parent, QTreeWidget *tree)
{
    QTreeWidgetItem *item = AddTreeNode(node.Rec, parent, tree);
    for (const TTemplateTreeNode &child : node.Children)
        addNode(child, item, tree);
    return item;
}

} // namespace

QList<TTemplateTreeNode> BuildTemplateTree(const TemplateLibrary &library)
{
    QSet<int> onPath;
    // Parent id -1 marks the top level; without a key every record is taken.
    return childrenOf(library, -1, nullptr, onPath);
}

QList<TTemplateTreeNode> FilterTemplateTree(const TemplateLibrary &library, const QString &key)
{
    QSet<int> onPath;
    QList<TTemplateTreeNode> roots = childrenOf(library, -1, &key, onPath);
    // Only the children are pruned, so every top-level record stays even when nothing below it
    // matched.
    for (TTemplateTreeNode &root : roots)
        prune(root.Children);
    return roots;
}

TNewFileQueryFrm::TNewFileQueryFrm(const TemplateLibrary &library, QWidget *parent)
    : QDialog(parent), m_library(library)
{
    setObjectName(QStringLiteral("NewFileQueryFrm"));
    setWindowTitle(QStringLiteral("新建文件"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);

    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *lblKey = new QLabel(QStringLiteral("搜索的关键字(&G):"), left);
    edtKey = new QLineEdit(left);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    lblKey->setBuddy(edtKey);
    leftLayout->addWidget(lblKey);
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(edtKey, 1);
    auto *btnFilter = new QPushButton(QStringLiteral("过滤"), left);
    auto *btnCancelFilter = new QPushButton(QStringLiteral("取消过滤"), left);
    // With auto-default off, Enter in the key box runs the filter instead of pressing a default
    // button.
    for (QPushButton *b : {btnFilter, btnCancelFilter}) {
        b->setAutoDefault(false);
        keyRow->addWidget(b);
    }
    leftLayout->addLayout(keyRow);
    tvTemplates = new QTreeWidget(left);
    tvTemplates->setObjectName(QStringLiteral("tvTemplates"));
    tvTemplates->setHeaderHidden(true);
    tvTemplates->setRootIsDecorated(false);
    tvTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(tvTemplates, 1);
    left->setMinimumWidth(200);

    pgPreview = new QStackedWidget(splitter);
    clPreview = new TCell(pgPreview);
    clPreview->setObjectName(QStringLiteral("clPreview"));
    clPreview->SetReadOnly(1); // a preview: every change is refused
    lblNoTable = new QLabel(QStringLiteral("[ 无表格 ]"), pgPreview);
    lblNoTable->setAlignment(Qt::AlignCenter);
    pgPreview->addWidget(clPreview);
    pgPreview->addWidget(lblNoTable);
    // The preview starts on the "no table" page until a template is selected.
    pgPreview->setCurrentWidget(lblNoTable);
    splitter->addWidget(left);
    splitter->addWidget(pgPreview);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 700});
    layout->addWidget(splitter, 1);

    auto *bottom = new QHBoxLayout;
    auto *lblFile = new QLabel(QStringLiteral("文件名(&F):"), this);
    edtFileName = new QLineEdit(QStringLiteral("未命名文件"), this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    lblFile->setBuddy(edtFileName);
    bottom->addWidget(lblFile);
    bottom->addWidget(edtFileName, 1);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setAutoDefault(false);
    bottom->addWidget(btnOK);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(btnFilter, &QPushButton::clicked, this, &TNewFileQueryFrm::btnFilterClick);
    connect(edtKey, &QLineEdit::returnPressed, this, &TNewFileQueryFrm::btnFilterClick);
    connect(btnCancelFilter, &QPushButton::clicked, this, &TNewFileQueryFrm::btnCancelFilterClick);
    connect(edtFileName, &QLineEdit::returnPressed, this, [this] {
        // Enter in the name box accepts only while OK is enabled; done still checks the choice.
        if (btnOK->isEnabled())
            accept();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tvTemplates, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { onCurrentChanged(current); });
    resize(1024, 700);
}

void TNewFileQueryFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // btnCancelFilterClick sets m_built itself, so a tree already built before exec is not rebuilt
    // here and the user's selection is kept.
    if (!m_built) {
        m_built = true;
        btnCancelFilterClick();
        tvTemplates->setFocus();
    }
}

void TNewFileQueryFrm::fill(const QList<TTemplateTreeNode> &roots)
{
    {
        // The selection handler stays detached while the tree is rebuilt.
        const QSignalBlocker blocker(tvTemplates);
        tvTemplates->clear();
        for (const TTemplateTreeNode &root : roots)
            addNode(root, nullptr, tvTemplates);
    }
    selectFirst();
}

void TNewFileQueryFrm::selectFirst()
{
    QTreeWidgetItem *first = tvTemplates->topLevelItem(0);
    if (first) {
        first->setExpanded(true);
        tvTemplates->setCurrentItem(first);
    }
    // Called even when the tree is empty: a null item switches the preview to the "no table" page.
    onCurrentChanged(first);
}

void TNewFileQueryFrm::btnFilterClick()
{
    const QString key = edtKey->text();
    // An empty key shows the whole library rather than filtering by nothing.
    if (key.isEmpty()) {
        btnCancelFilterClick();
        return;
    }
    fill(FilterTemplateTree(m_library, key));
}

void TNewFileQueryFrm::btnCancelFilterClick()
{
    m_built = true;
    fill(BuildTemplateTree(m_library));
}

void TNewFileQueryFrm::onCurrentChanged(QTreeWidgetItem *current)
{
    const TNodeRec *rec = NodeRecOf(current);
    // Folders and tables have no preview; only templates load a sheet.
    if (!rec || rec->Kind != nkTemplate) {
        pgPreview->setCurrentWidget(lblNoTable);
        return;
    }
    clPreview->CellOp267();
    const TTemplateSheets sheets = m_library.sheets(rec->Id);
    if (sheets.Found) {
        LoadSheetText(clPreview, sheets.FileObj, 0);
        pgPreview->setCurrentWidget(clPreview);
    }
    // The name box follows the selected template, so a typed name is replaced when the selection
    // moves to another template.
    edtFileName->setText(current->text(0));
}

int TNewFileQueryFrm::TemplateId() const
{
    const TNodeRec *rec = NodeRecOf(tvTemplates->currentItem());
    // -1 means no template: no selection, or a folder or table node.
    return rec && rec->Kind == nkTemplate ? rec->Id : -1;
}

void TNewFileQueryFrm::done(int result)
{
    // Returning early without calling QDialog::done keeps the dialog open; the checks run in
    // order: template chosen, format readable, non-blank name, valid file name. Cancel always
    // passes.
    if (result == QDialog::Accepted) {
        if (TemplateId() < 0) {
            Messages::warning(this, QStringLiteral("请选择一个有效的模板文件。"));
            tvTemplates->setFocus();
            return;
        }
        if (const QString refusal = TemplateFormatRefusal(m_library.sheets(TemplateId())); !refusal.isEmpty()) {
            Messages::warning(this, refusal);
            tvTemplates->setFocus();
            return;
        }
        const QString name = edtFileName->text();
        if (Delphi::trim(name).isEmpty()) {
            Messages::warning(this, QStringLiteral("名称无效，请提供一个正确有效的名称。"));
            edtFileName->setFocus();
            return;
        }
        if (!IsValidFileName(name)) {
            Messages::information(this, QStringLiteral("工程文件名不合法，请重新输入。"));
            edtFileName->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

bool AskNewFile(const TemplateLibrary &library, QString &name, QByteArray &sheetText, int &templateId, QWidget *parent)
{
    TNewFileQueryFrm dialog(library, parent);
    dialog.btnCancelFilterClick(); // the tree as on show, also when a test answers for the user
    if (Messages::execDialog(&dialog) != QDialog::Accepted || dialog.TemplateId() < 0)
        return false;
    name = dialog.edtFileName->text();
    templateId = dialog.TemplateId();
    // The sheet text is read again from the library by the chosen id instead of being taken from
    // the preview.
    sheetText = library.sheets(templateId).FileObj;
    return true;
}
