#include "EditorFrm.h"

#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorSupport.h"
#include "MainFrm.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "Patternbook.h"
#include "PendingFeatures.h"
#include "ProgramPaths.h"
#include "TCell.h"
#include "TreeListLookup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <future>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示");
const QString kAttachmentMark = QStringLiteral("附");
// Marks a node of the sequence view that is hidden once the built tree is in the control.
constexpr int HideRole = Qt::UserRole + 42;

TfrmEditor::DesignFunction &designFunction()
{
    static TfrmEditor::DesignFunction design = DesignSheet;
    return design;
}

// The hourglass while the project or a view is changed; restored on every way out.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QList<QTreeWidgetItem *> siblingsOf(QTreeWidgetItem *node)
{
    QList<QTreeWidgetItem *> list;
    if (QTreeWidgetItem *parent = node->parent()) {
        for (int i = 0; i < parent->childCount(); ++i)
            list.append(parent->child(i));
    } else if (QTreeWidget *tree = node->treeWidget()) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            list.append(tree->topLevelItem(i));
    }
    return list;
}

// Moves `node` to position `index` among its siblings (index counted before the move).
void moveAmongSiblings(QTreeWidgetItem *node, int index)
{
    QTreeWidget *tree = node->treeWidget();
    const bool expanded = node->isExpanded();
    if (QTreeWidgetItem *parent = node->parent()) {
        const int from = parent->indexOfChild(node);
        parent->takeChild(from);
        parent->insertChild(index > from ? index - 1 : index, node);
    } else if (tree) {
        const int from = tree->indexOfTopLevelItem(node);
        tree->takeTopLevelItem(from);
        tree->insertTopLevelItem(index > from ? index - 1 : index, node);
    }
    node->setExpanded(expanded);
}

// The visible row nearest to position `index` under `parent` (top level without one): the next
// visible sibling, else the previous one, else the parent; a hidden parent passes the search up.
QTreeWidgetItem *visibleNeighbour(QTreeWidget *tree, QTreeWidgetItem *parent, int index)
{
    for (;;) {
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        auto at = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
        for (int i = index; i < count; ++i)
            if (!at(i)->isHidden())
                return at(i);
        for (int i = std::min(index, count) - 1; i >= 0; --i)
            if (!at(i)->isHidden())
                return at(i);
        if (!parent)
            return nullptr;
        if (!parent->isHidden())
            return parent;
        QTreeWidgetItem *up = parent->parent();
        index = up ? up->indexOfChild(parent) : tree->indexOfTopLevelItem(parent);
        parent = up;
    }
}

QString monthText(const QDate &date)
{
    return QStringLiteral("%1年%2月").arg(Delphi::formatDigits(date.year(), 4), Delphi::formatDigits(date.month(), 2));
}

} // namespace

void TTempletFile::SetLibraryFile(const QString &path)
{
    LibraryFile = path;
    DisplayName = QFileInfo(ProgramPaths::fromStored(path)).completeBaseName();
}

void TfrmEditor::SetDesignFunction(DesignFunction design)
{
    designFunction() = design ? std::move(design) : DesignFunction(DesignSheet);
}

// ---------------------------------------------------------------------------------------------

TfrmEditor::TfrmEditor(QWidget *owner) : TEditorBase(owner), m_workSpace(std::make_unique<TKyWorkSpace>())
{
    setObjectName(QStringLiteral("frmEditor"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Both halves join the splitter while still empty and are filled afterwards: the splitter
    // measures its children on every join, and measuring a filled pane means polishing it all.
    auto *left = new QWidget(m_splitter);
    left->setObjectName(QStringLiteral("pnlLeft"));
    m_pane = new TEditorSheetPane(this, m_splitter);
    buildLeftPane(left);
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    // The split is set on the first show (showEvent): setting it measures both halves, which a
    // window that is opened and never shown need not pay for.
    layout->addWidget(m_splitter);
    buildPopupMenu();
    setViewLabel();
    updateMoveActions();
}

TfrmEditor::~TfrmEditor()
{
    // No selection handling may run on the way out, and the sheet pane, which asks this window
    // about the project, goes while both are still whole.
    tvMoban->blockSignals(true);
    tlRealView->blockSignals(true);
    delete m_pane;
    m_pane = nullptr;
}

void TfrmEditor::buildLeftPane(QWidget *left)
{
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(2, 2, 2, 2);

    auto *viewRow = new QHBoxLayout;
    lblCurViewMode = new QLabel(left);
    lblCurViewMode->setObjectName(QStringLiteral("lblCurViewMode"));
    viewRow->addWidget(lblCurViewMode, 1);
    auto viewButton = [&](const char *name, const QString &glyph, const QString &hint, int mode) {
        auto *button = new QToolButton(left);
        button->setObjectName(QLatin1String(name));
        button->setText(glyph);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, mode] {
            if (m_viewMode == mode)
                return;
            m_viewMode = mode;
            RefreshView();
        });
        viewRow->addWidget(button);
        return button;
    };
    btnTemplateView = viewButton("btnTemplateView", QStringLiteral("模"), QStringLiteral("模板视图(F5)"), TemplateView);
    btnSequenceView = viewButton("btnSequenceView", QStringLiteral("顺"), QStringLiteral("顺序视图(F6)"), SequenceView);
    btnTimeView = viewButton("btnTimeView", QStringLiteral("时"), QStringLiteral("时间视图(F7)"), TimeView);
    column->addLayout(viewRow);

    auto *libraryLabel = new QLabel(QStringLiteral("使用中的模板库(&T):"), left);
    column->addWidget(libraryLabel);
    auto *libraryRow = new QHBoxLayout;
    cboAllRefTempletFiles = new QComboBox(left);
    cboAllRefTempletFiles->setObjectName(QStringLiteral("cboAllRefTempletFiles"));
    libraryLabel->setBuddy(cboAllRefTempletFiles);
    libraryRow->addWidget(cboAllRefTempletFiles, 1);
    btnBorrow = new QToolButton(left);
    btnBorrow->setObjectName(QStringLiteral("btnBorrow"));
    btnBorrow->setText(QStringLiteral("+"));
    btnBorrow->setToolTip(QStringLiteral("引用其他模板库"));
    SpeedButton4 = new QToolButton(left);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setText(QStringLiteral("-"));
    SpeedButton4->setToolTip(QStringLiteral("删除引用的模板库"));
    libraryRow->addWidget(btnBorrow);
    libraryRow->addWidget(SpeedButton4);
    column->addLayout(libraryRow);
    connect(cboAllRefTempletFiles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            SwitchLibrary(index);
    });
    connect(btnBorrow, &QToolButton::clicked, this,
            [this] { ShowFeatureNotAvailable(this, QStringLiteral("引用其他模板库")); });
    connect(SpeedButton4, &QToolButton::clicked, this,
            [this] { ShowFeatureNotAvailable(this, QStringLiteral("删除引用的模板库")); });

    auto *searchLabel = new QLabel(QStringLiteral("搜索的关键字(&G):"), left);
    column->addWidget(searchLabel);
    auto *searchRow = new QHBoxLayout;
    Edit1 = new QLineEdit(left);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    searchLabel->setBuddy(Edit1);
    btnFilter = new QToolButton(left);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setText(QStringLiteral("滤"));
    btnFilter->setToolTip(QStringLiteral("过滤"));
    SpeedButton6 = new QToolButton(left);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setText(QStringLiteral("×"));
    SpeedButton6->setToolTip(QStringLiteral("取消过滤"));
    searchRow->addWidget(Edit1, 1);
    searchRow->addWidget(btnFilter);
    searchRow->addWidget(SpeedButton6);
    column->addLayout(searchRow);
    connect(btnFilter, &QToolButton::clicked, this, [this] { FilterTree(Edit1->text()); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { FilterTree(Edit1->text()); });
    connect(SpeedButton6, &QToolButton::clicked, this, &TfrmEditor::CancelFilter);

    auto *moveBar = new QToolBar(left);
    moveBar->setObjectName(QStringLiteral("tlbMove"));
    moveBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actMoveUp = moveBar->addAction(QStringLiteral("上移(&U)"));
    actMoveUp->setObjectName(QStringLiteral("actMoveUp"));
    actMoveDown = moveBar->addAction(QStringLiteral("下移(&D)"));
    actMoveDown->setObjectName(QStringLiteral("actMoveDown"));
    connect(actMoveUp, &QAction::triggered, this, &TfrmEditor::MoveTableUp);
    connect(actMoveDown, &QAction::triggered, this, &TfrmEditor::MoveTableDown);
    column->addWidget(moveBar);

    pgViews = new QStackedWidget(left);
    pgViews->setObjectName(QStringLiteral("pgViews"));
    tvMoban = new QTreeWidget;
    tvMoban->setObjectName(QStringLiteral("tvMoban"));
    tvMoban->setHeaderHidden(true);
    tvMoban->setColumnCount(1);
    tvMoban->setRootIsDecorated(false);
    tvMoban->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMoban->setUniformRowHeights(true);
    auto *defaultPage = new QWidget;
    defaultPage->setObjectName(QStringLiteral("DefaultView"));
    auto *defaultLayout = new QVBoxLayout(defaultPage);
    defaultLayout->setContentsMargins(0, 0, 0, 0);
    defaultLayout->addWidget(tvMoban);
    tlRealView = new QTreeWidget;
    tlRealView->setObjectName(QStringLiteral("tlRealView"));
    tlRealView->setHeaderHidden(true);
    tlRealView->setColumnCount(2);
    tlRealView->setColumnHidden(1, true);
    tlRealView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlRealView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlRealView->setUniformRowHeights(true);
    auto *realPage = new QWidget;
    realPage->setObjectName(QStringLiteral("RealView"));
    auto *realLayout = new QVBoxLayout(realPage);
    realLayout->setContentsMargins(0, 0, 0, 0);
    realLayout->addWidget(tlRealView);
    pgViews->addWidget(defaultPage);
    pgViews->addWidget(realPage);
    column->addWidget(pgViews, 1);

    connect(tvMoban, &QTreeWidget::currentItemChanged, this, &TfrmEditor::onTreeCurrentChanged);
    connect(tlRealView, &QTreeWidget::currentItemChanged, this, &TfrmEditor::onListCurrentChanged);
    for (QTreeWidget *tree : {tvMoban, tlRealView}) {
        tree->installEventFilter(this);
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &pos) {
            PopupMenu1->popup(tree->viewport()->mapToGlobal(pos));
        });
    }
}

void TfrmEditor::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The main window's actions when there is one, so that their enabling is shared.
    auto item = [this](const char *name, QAction *mainAction, const QString &caption, void (TfrmEditor::*command)()) {
        QAction *action = mainAction;
        if (!action) {
            action = new QAction(caption, this);
            connect(action, &QAction::triggered, this, command);
        }
        PopupMenu1->addAction(action);
        action->setProperty("popupItem", QLatin1String(name));
        return action;
    };
    TfrmMain *main = frmMain;
    item("mniNewFile", main ? main->NewFile : nullptr, QStringLiteral("新建表格(&N)..."), &TfrmEditor::NewFile);
    item("Q1", main ? main->actCopyAndPaste : nullptr, QStringLiteral("快新建(&Q)"), &TfrmEditor::QuickCopyTable);
    PopupMenu1->addSeparator();
    item("E1", main ? main->actEditFile : nullptr, QStringLiteral("编辑表格(&E)..."), &TfrmEditor::EditTable);
    item("S1", main ? main->MobanSave : nullptr, QStringLiteral("保存(&S)"), &TfrmEditor::SaveCurrentTable);
    item("R1", main ? main->MobanRename : nullptr, QStringLiteral("重命名(&R)..."), &TfrmEditor::RenameTable);
    item("D1", main ? main->MobanDeleteNode : nullptr, QStringLiteral("删除(&D)"), &TfrmEditor::DeleteTable);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actMoveUp);
    PopupMenu1->addAction(actMoveDown);
    PopupMenu1->addSeparator();
    QMenu *print = PopupMenu1->addMenu(QStringLiteral("打印(&P)"));
    print->setObjectName(QStringLiteral("P1"));
    QMenu *preview = PopupMenu1->addMenu(QStringLiteral("打印预览(&V)"));
    preview->setObjectName(QStringLiteral("V1"));
    auto sub = [this](QMenu *menu, QAction *mainAction, const QString &caption, void (TfrmEditor::*command)()) {
        QAction *action = mainAction;
        if (!action) {
            action = new QAction(caption, this);
            connect(action, &QAction::triggered, this, command);
        }
        menu->addAction(action);
        return action;
    };
    print->setDefaultAction(sub(print, main ? main->actPrintAllData : nullptr, QStringLiteral("打印全部内容(&A)..."),
                                &TfrmEditor::PrintAllData));
    sub(print, main ? main->actPrintUserData : nullptr, QStringLiteral("打印用户填写的所有内容(&U)..."),
        &TfrmEditor::PrintUserData);
    preview->setDefaultAction(sub(preview, main ? main->actPreviewAllData : nullptr,
                                  QStringLiteral("预览全部内容(&A)..."), &TfrmEditor::PreviewAllData));
    sub(preview, main ? main->actPreviewUserData : nullptr, QStringLiteral("预览用户填写的所有内容(&U)..."),
        &TfrmEditor::PreviewUserData);
    PopupMenu1->addSeparator();
    miBatchExportExcel = PopupMenu1->addAction(QStringLiteral("批量导出到Excel"));
    miBatchExportExcel->setObjectName(QStringLiteral("miBatchExportExcel"));
    connect(miBatchExportExcel, &QAction::triggered, this,
            [this] { ShowFeatureNotAvailable(this, QStringLiteral("批量导出到Excel")); });
    miBatchExportExcel->setVisible(false);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        miBatchExportExcel->setVisible(m_viewMode == TimeView);
        updateMoveActions();
    });
}

// ---------------------------------------------------------------------------------------------
// Opening and libraries

bool TfrmEditor::OpenProjectFile(const QString &path)
{
    m_projectPath = path;
    m_shownDbId = 0;
    setWindowTitle(path);
    // The library is read on a worker thread: started before the project is loaded when the
    // project's first tag names it, and used once the loaded project confirms that name.
    const QString guessed = TKyProject::LibraryFileNamedBy(path);
    std::future<LoadedLibrary> early;
    if (!guessed.isEmpty() && QFileInfo(guessed).isFile())
        early = std::async(std::launch::async, &TfrmEditor::readLibrary, guessed);
    m_workSpace->LoadProject(path);
    FillLibraryCombo();
    const QString library = m_workSpace->GetLibraryFile();
    if (QFileInfo(library).isFile()) {
        std::future<LoadedLibrary> pending = early.valid() && guessed == library
            ? std::move(early)
            : std::async(std::launch::async, &TfrmEditor::readLibrary, library);
        indexProjectFiles();
        m_tablesIndexed = true;
        installLibrary(pending.get());
        RefreshView();
    } else {
        Messages::information(this, QStringLiteral("提示：“%1”系统模板文件不存在，建议更新软件后，重新打开工程文件。")
                                        .arg(QDir::toNativeSeparators(library)));
    }
    return true;
}

void TfrmEditor::SetProjectPath(const QString &path)
{
    m_projectPath = path;
    setWindowTitle(path);
}

void TfrmEditor::FillLibraryCombo()
{
    const QSignalBlocker blocker(cboAllRefTempletFiles);
    cboAllRefTempletFiles->clear();
    m_libraries.clear();
    const QStringList entries = Project()->GetLibrarySpec().split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        int id = 0;
        // An entry without a numeric id names no library a table could belong to.
        if (eq < 0 || !Delphi::tryStrToInt(entry.left(eq), &id))
            continue;
        TTempletFile file;
        file.Id = id;
        file.SetLibraryFile(entry.mid(eq + 1));
        m_libraries.append(file);
        cboAllRefTempletFiles->addItem(file.DisplayName, id);
    }
    if (cboAllRefTempletFiles->count() > 0)
        cboAllRefTempletFiles->setCurrentIndex(0);
}

bool TfrmEditor::SwitchLibrary(int index)
{
    if (index < 0 || index >= m_libraries.size())
        return false;
    const TTempletFile &entry = m_libraries[index];
    const QString path = TKyProject::ResolveLibraryFile(entry.LibraryFile);
    if (!QFileInfo(path).isFile()) {
        Messages::information(this, QStringLiteral("提示：“%1”系统模板文件不存在，建议更新软件后，重新打开工程文件。")
                                        .arg(QDir::toNativeSeparators(path)));
        // The tree still shows the previous library: new tables must keep going to it.
        const QSignalBlocker blocker(cboAllRefTempletFiles);
        for (int i = 0; i < m_libraries.size(); ++i)
            if (m_libraries[i].Id == m_shownDbId)
                cboAllRefTempletFiles->setCurrentIndex(i);
        return false;
    }
    if (!saveShownTable()) {
        const QSignalBlocker blocker(cboAllRefTempletFiles);
        for (int i = 0; i < m_libraries.size(); ++i)
            if (m_libraries[i].Id == m_shownDbId)
                cboAllRefTempletFiles->setCurrentIndex(i);
        return false;
    }
    m_shownDbId = entry.Id;
    loadLibrary(path);
    RefreshView();
    return true;
}

TfrmEditor::LoadedLibrary TfrmEditor::readLibrary(const QString &path)
{
    LoadedLibrary library;
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const int state = GetPatternkitDat(path.toUtf8().constData(), &bytes, &size);
    QByteArray packetBytes;
    if (state == 0 && bytes)
        packetBytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    if (bytes)
        PatternbookFree(bytes);
    if (packetBytes.isEmpty())
        return library;
    const std::optional<Packet::DataPacket> packet = Packet::DataPacket::fromCbor(packetBytes);
    if (!packet)
        return library;
    ClientTable &table = library.table;
    table.load(*packet);
    table.setIndexFieldNames(QStringLiteral("P_ItemID; iPartIndex"));
    const int fItem = table.fieldIndex(QStringLiteral("ItemID"));
    const int fParent = table.fieldIndex(QStringLiteral("P_ItemID"));
    const int fType = table.fieldIndex(QStringLiteral("TypeID"));
    const int fName = table.fieldIndex(QStringLiteral("Name"));
    const int fSpelling = table.fieldIndex(QStringLiteral("SpellingCode"));
    const QList<int> rows = table.view();
    library.records.reserve(rows.size());
    for (int row : rows) {
        LibraryRecord rec;
        rec.row = row;
        rec.itemId = table.value(row, fItem).toInt();
        rec.parentId = table.value(row, fParent).toInt();
        rec.typeId = table.value(row, fType).toInt();
        rec.name = table.value(row, fName).toString();
        rec.spellingCode = table.value(row, fSpelling).toString();
        const int index = int(library.records.size());
        library.records.append(rec);
        library.childrenOf[rec.parentId].append(index);
        if (!library.recordOfItem.contains(rec.itemId))
            library.recordOfItem.insert(rec.itemId, index);
    }
    return library;
}

void TfrmEditor::installLibrary(LoadedLibrary &&library)
{
    // A library that could not be read leaves the table emptied as before, with its settings.
    if (library.table.fields().isEmpty())
        m_cdsMoban.clear();
    else
        m_cdsMoban = std::move(library.table);
    m_records = std::move(library.records);
    m_childrenOf = std::move(library.childrenOf);
    m_recordOfItem = std::move(library.recordOfItem);
}

void TfrmEditor::loadLibrary(const QString &path)
{
    installLibrary(readLibrary(path));
}

const TfrmEditor::LibraryRecord *TfrmEditor::libraryRecord(int itemId) const
{
    const auto it = m_recordOfItem.constFind(itemId);
    return it == m_recordOfItem.constEnd() ? nullptr : &m_records[*it];
}

void TfrmEditor::indexProjectFiles()
{
    m_tablesOf.clear();
    for (TTableRecord &table : Project()->TablesOfLibrary(m_shownDbId))
        m_tablesOf[table.ParentId].append(std::move(table));
}

QList<TTableRecord> TfrmEditor::tablesOf(int templateId) const
{
    return m_tablesOf.value(templateId);
}

// ---------------------------------------------------------------------------------------------
// Views

// The view on screen: between SetViewMode and RefreshView the old one is still shown, and the
// table shown in it is what a save before the rebuild must find.
QTreeWidget *TfrmEditor::currentTree() const
{
    return m_builtViewMode == SequenceView ? tlRealView : tvMoban;
}

QTreeWidgetItem *TfrmEditor::CurrentNode() const
{
    if (m_builtViewMode < TemplateView || m_builtViewMode > TimeView)
        return nullptr;
    return currentTree()->currentItem();
}

void TfrmEditor::setViewLabel()
{
    static const QString names[] = {QStringLiteral("模板视图"), QStringLiteral("顺序视图"), QStringLiteral("时间视图")};
    const QString name = m_viewMode >= 0 && m_viewMode <= 2 ? names[m_viewMode] : QString();
    lblCurViewMode->setText(QStringLiteral("视图模式: ") + name);
}

void TfrmEditor::nameFirstNode(QTreeWidget *tree)
{
    if (QTreeWidgetItem *first = tree->topLevelItem(0))
        first->setText(0, QFileInfo(m_projectPath).completeBaseName());
}

void TfrmEditor::RefreshView()
{
    // Tables indexed by the opening are used once; any later rebuild reads the project again.
    const bool indexed = std::exchange(m_tablesIndexed, false);
    // The shown table goes into the project before its node disappears with the old tree.
    if (!saveShownTable()) {
        m_viewMode = m_builtViewMode;
        setViewLabel();
        return;
    }
    WaitCursor wait;
    showStatus(QStringLiteral("正在加载工程资料..."), m_statusBar ? m_statusBar->panelText(1) : QString());
    m_building = true;
    if (!indexed)
        indexProjectFiles();
    m_expanded.clear();
    QTreeWidget *tree = m_viewMode == SequenceView ? tlRealView : tvMoban;
    {
        const QSignalBlocker treeBlocker(tvMoban);
        const QSignalBlocker listBlocker(tlRealView);
        tree->setUpdatesEnabled(false);
        // Only the view's own control is rebuilt: the template tree keeps its selection while the
        // sequence view is shown, and activation still arms the auto-backup from it.
        tree->clear();
        // The tree is built detached, under a staging node, and handed to the control in one
        // step: a control told of every insertion is several times slower on large projects.
        QTreeWidgetItem staging;
        switch (m_viewMode) {
        case TemplateView:
            pgViews->setCurrentIndex(0);
            buildTemplateLevel(-1, &staging, nullptr);
            break;
        case SequenceView:
            pgViews->setCurrentIndex(1);
            buildSequenceLevel(-1, &staging);
            break;
        case TimeView:
            pgViews->setCurrentIndex(0);
            buildMonthView(&staging);
            break;
        default:
            break;
        }
        attachStaged(tree, &staging);
        nameFirstNode(tree);
        if (m_viewMode == SequenceView || m_viewMode == TimeView)
            tree->expandAll();
        if (QTreeWidgetItem *first = tree->topLevelItem(0)) {
            first->setExpanded(true);
            tree->setCurrentItem(first);
        }
        tree->setUpdatesEnabled(true);
    }
    m_building = false;
    m_builtViewMode = m_viewMode;
    setViewLabel();
    handleSelection(tree->currentItem(), m_viewMode != SequenceView, true);
    if (tree->currentItem())
        tree->scrollToItem(tree->currentItem());
}

void TfrmEditor::buildTemplateLevel(int parentId, QTreeWidgetItem *parentNode, const QString *filterKey)
{
    // A library whose ItemIDs repeat or whose P_ItemIDs form a loop would otherwise recurse
    // forever: every item's children are placed once per build.
    if (m_expanded.contains(parentId))
        return;
    m_expanded.insert(parentId);
    QList<QTreeWidgetItem *> created;
    for (int index : m_childrenOf.value(parentId)) {
        const LibraryRecord &rec = m_records[index];
        if (filterKey && rec.typeId == nkTemplate) {
            const bool bySpelling = Delphi::upperCase(rec.spellingCode).contains(Delphi::upperCase(*filterKey));
            if (!bySpelling && !rec.name.contains(*filterKey))
                continue;
        }
        QTreeWidgetItem *node = AddTreeNode(MakeNodeRec(rec.itemId, rec.name, rec.typeId, rec.parentId), parentNode, tvMoban);
        if (rec.typeId == nkTemplate)
            for (const TTableRecord &table : tablesOf(rec.itemId))
                AddTreeNode(table.NodeRec(), node, tvMoban);
        created.append(node);
    }
    for (QTreeWidgetItem *node : created)
        buildTemplateLevel(NodeRecOf(node)->Id, node, filterKey);
}

void TfrmEditor::attachStaged(QTreeWidget *tree, QTreeWidgetItem *staging)
{
    tree->addTopLevelItems(staging->takeChildren());
    // Only the sequence view marks nodes to hide; the other views need no walk over every node.
    if (tree != tlRealView)
        return;
    // Hiding needs the control: a detached node cannot keep the state.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, HideRole).toBool())
            (*it)->setHidden(true);
    }
}

void TfrmEditor::buildSequenceLevel(int parentId, QTreeWidgetItem *parentNode)
{
    if (m_expanded.contains(parentId))
        return;
    m_expanded.insert(parentId);
    const TNodeRec *parentRec = NodeRecOf(parentNode);
    const bool underTemplate = parentRec && parentRec->Kind == nkTemplate;
    QList<QTreeWidgetItem *> created;
    for (int index : m_childrenOf.value(parentId)) {
        const LibraryRecord &rec = m_records[index];
        TNodeRec r = MakeNodeRec(rec.itemId, rec.name, rec.typeId, rec.parentId);
        QTreeWidgetItem *node;
        if (underTemplate) {
            // An attachment row stands right after its template: the later one in library order
            // comes first.
            r.Name = parentRec->Name + QStringLiteral(" - ") + rec.name;
            const QList<QTreeWidgetItem *> siblings = siblingsOf(parentNode);
            const int at = int(siblings.indexOf(parentNode)) + 1;
            node = AddTreeListNode(r, nullptr, nullptr);
            if (QTreeWidgetItem *container = parentNode->parent())
                container->insertChild(at, node);
            else
                tlRealView->insertTopLevelItem(at, node);
            node->setText(1, kAttachmentMark);
            node->setData(0, HideRole, true);
        } else {
            node = AddTreeListNode(r, parentNode, tlRealView);
            if (rec.typeId == nkTemplate)
                node->setData(0, HideRole, true);
        }
        created.append(node);
    }
    for (QTreeWidgetItem *node : created) {
        const TNodeRec *rec = NodeRecOf(node);
        if (rec->Kind == nkTemplate) {
            const QList<TTableRecord> tables = tablesOf(rec->Id);
            for (const TTableRecord &table : tables)
                InsertTreeListNode(table.NodeRec(), node, tlRealView);
            QTreeWidgetItem *container = node->parent();
            if (!tables.isEmpty() && container && container->text(1) == kAttachmentMark)
                container->setData(0, HideRole, false);
        }
        buildSequenceLevel(rec->Id, node);
    }
}

void TfrmEditor::buildMonthView(QTreeWidgetItem *staging)
{
    QTreeWidgetItem *root = AddTreeNode(MakeNodeRec(0, QStringLiteral("年份视图"), nkTimeRoot, -1), staging, tvMoban);
    struct Dated {
        TTableRecord info;
        QString month;
    };
    QList<Dated> tables;
    QStringList months;
    for (TTableRecord &table : Project()->TablesOfLibrary(m_shownDbId)) {
        const QDate date = table.Created();
        if (!date.isValid())
            continue;
        Dated dated{std::move(table), monthText(date)};
        if (!months.contains(dated.month))
            months.append(dated.month);
        tables.append(std::move(dated));
    }
    std::sort(months.begin(), months.end());
    QHash<QString, QTreeWidgetItem *> monthNodes;
    for (int i = 0; i < months.size(); ++i)
        monthNodes.insert(months[i], AddTreeNode(MakeNodeRec(i + 1, months[i], nkMonth, 0), root, tvMoban));
    for (const Dated &dated : tables)
        AddTreeNode(dated.info.NodeRec(), monthNodes.value(dated.month), tvMoban);
}

QTreeWidgetItem *TfrmEditor::FindOrAddMonthNode(const QDate &date)
{
    QTreeWidgetItem *root = tvMoban->topLevelItem(0);
    if (!root)
        return nullptr;
    const QString text = monthText(date);
    const TNodeRec rec = MakeNodeRec(root->childCount() + 1, text, nkMonth, 0);
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem *child = root->child(i);
        if (child->text(0) == text)
            return child;
        if (child->text(0) > text)
            return InsertTreeNode(rec, child, tvMoban);
    }
    return AddTreeNode(rec, root, tvMoban);
}

void TfrmEditor::pruneEmptyNodes()
{
    // Children before parents, so that a category emptied by the pruning goes too.
    std::function<void(QTreeWidgetItem *)> prune = [&](QTreeWidgetItem *node) {
        for (int i = node->childCount() - 1; i >= 0; --i)
            prune(node->child(i));
        const int kind = NodeKind(node);
        if (node->parent() && kind != nkTemplate && kind != nkTable && node->childCount() == 0)
            delete node;
    };
    tvMoban->setUpdatesEnabled(false);
    for (int i = tvMoban->topLevelItemCount() - 1; i >= 0; --i)
        prune(tvMoban->topLevelItem(i));
    tvMoban->setUpdatesEnabled(true);
}

void TfrmEditor::FilterTree(const QString &key)
{
    if (m_builtViewMode != TemplateView) {
        Messages::information(this, QStringLiteral("过滤只针对树形视图模式。"));
        return;
    }
    if (key.isEmpty()) {
        CancelFilter();
        return;
    }
    if (!saveShownTable())
        return;
    WaitCursor wait;
    m_building = true;
    indexProjectFiles();
    m_expanded.clear();
    {
        const QSignalBlocker blocker(tvMoban);
        tvMoban->setUpdatesEnabled(false);
        tvMoban->clear();
        QTreeWidgetItem staging;
        buildTemplateLevel(-1, &staging, &key);
        attachStaged(tvMoban, &staging);
        tvMoban->setUpdatesEnabled(true);
        pruneEmptyNodes();
        tvMoban->expandAll();
        nameFirstNode(tvMoban);
        if (QTreeWidgetItem *first = tvMoban->topLevelItem(0)) {
            first->setExpanded(true);
            tvMoban->setCurrentItem(first);
        }
    }
    m_building = false;
    handleSelection(tvMoban->currentItem(), true, true);
}

void TfrmEditor::CancelFilter()
{
    if (m_builtViewMode != TemplateView) {
        Messages::information(this, QStringLiteral("过滤只针对树形视图模式。"));
        return;
    }
    RefreshView();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TfrmEditor::onTreeCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_building || m_builtViewMode == SequenceView)
        return;
    if (!saveLeftTable(tvMoban, previous))
        return;
    handleSelection(current, true, true);
}

void TfrmEditor::onListCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_building || m_builtViewMode != SequenceView)
        return;
    if (!saveLeftTable(tlRealView, previous))
        return;
    handleSelection(current, false, false);
}

bool TfrmEditor::saveLeftTable(QTreeWidget *tree, QTreeWidgetItem *previous)
{
    const TNodeRec *rec = NodeRecOf(previous);
    if (!rec || rec->Kind != nkTable || rec->Id != m_pane->NotebookTag())
        return true;
    if (m_pane->SaveNodeIfModified(rec->Id))
        return true;
    // The pane has said why the save failed. Leaving now would drop the edits with the sheet.
    const Messages::Button answer = Messages::ask(
        this, QStringLiteral("表格“%1”的修改没有保存。\r\n\r\n要放弃这些修改吗？").arg(rec->Name), kCaption,
        Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No);
    if (answer == Messages::Yes) {
        m_pane->CellForMoban()->SetModified(0);
        return true;
    }
    const QSignalBlocker blocker(tree);
    tree->setCurrentItem(previous);
    return false;
}

void TfrmEditor::SelectNode(QTreeWidgetItem *node)
{
    QTreeWidget *tree = currentTree();
    if (!node || node->treeWidget() != tree)
        return;
    tree->setCurrentItem(node);
    tree->scrollToItem(node);
}

void TfrmEditor::handleSelection(QTreeWidgetItem *node, bool treeView, bool fromTree)
{
    updateMoveActions();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec) {
        showStatus(QString(), QString());
        return;
    }
    showStatus(QStringLiteral("当前节点: %1").arg(node->text(0)), QStringLiteral("%1 个子象").arg(node->childCount()));
    m_pane->SetNotebookTag(rec->Id);
    m_pane->EnableFormatToolbars(false);
    const int fObj = m_cdsMoban.fieldIndex(QStringLiteral("FileObj"));
    const int fObjX = m_cdsMoban.fieldIndex(QStringLiteral("FileObjX"));
    const int fXType = m_cdsMoban.fieldIndex(QStringLiteral("XType"));
    QTreeWidget *tree = treeView ? tvMoban : tlRealView;
    if (rec->Kind == nkTemplate && treeView) {
        if (const LibraryRecord *lib = libraryRecord(rec->Id)) {
            const QByteArray example = m_cdsMoban.value(lib->row, fObjX).toByteArray();
            m_pane->SetExampleAvailable(!example.isEmpty());
            if (example.isEmpty())
                m_pane->SetExampleMode(false);
            const bool showExample = m_pane->IsExampleMode();
            const QByteArray text = showExample ? example : m_cdsMoban.value(lib->row, fObj).toByteArray();
            m_pane->LoadTemplateSheet(text, m_cdsMoban.value(lib->row, fXType).toInt(), showExample);
        } else {
            m_pane->LoadTemplateSheet(QByteArray(), 0, m_pane->IsExampleMode());
        }
        m_pane->ShowPage(m_pane->IsExampleMode() ? TEditorSheetPane::DemoPage : TEditorSheetPane::PenPage);
        tree->setFocus();
        return;
    }
    if (rec->Kind == nkTable) {
        // A table picked in the tree always opens in table mode; the sequence view keeps the mode.
        if (fromTree)
            m_pane->SetExampleMode(false);
        if (!m_pane->IsExampleMode()) {
            const SheetLoadResult result = m_pane->LoadUserTable(rec->Id);
            m_pane->EnableFormatToolbars(result == SheetLoadResult::Loaded || result == SheetLoadResult::Empty);
            m_pane->ShowPage(TEditorSheetPane::PenPage);
        } else {
            QByteArray example;
            int format = 0;
            if (const LibraryRecord *lib = libraryRecord(Project()->GetParentId(rec->Id))) {
                example = m_cdsMoban.value(lib->row, fObjX).toByteArray();
                format = m_cdsMoban.value(lib->row, fXType).toInt();
            }
            m_pane->LoadTemplateSheet(example, format, true);
            m_pane->ShowPage(TEditorSheetPane::DemoPage);
        }
        tree->setFocus();
        return;
    }
    m_pane->ShowPage(TEditorSheetPane::InfoPage);
}

void TfrmEditor::ReselectCurrentNode()
{
    QTreeWidgetItem *node = CurrentNode();
    if (m_builtViewMode == SequenceView) {
        if (!saveLeftTable(tlRealView, node))
            return;
        handleSelection(node, false, false);
    } else {
        // Reloading after a failed save would throw the edits away.
        if (!saveShownTable())
            return;
        handleSelection(node, true, false);
    }
}

void TfrmEditor::showStatus(const QString &panel0, const QString &panel1)
{
    if (!m_statusBar)
        return;
    m_statusBar->setPanelText(0, panel0);
    m_statusBar->setPanelText(1, panel1);
}

void TfrmEditor::updateMoveActions()
{
    const bool table = IsUserTableSelected();
    actMoveUp->setEnabled(table);
    actMoveDown->setEnabled(table);
}

void TfrmEditor::FormActivate()
{
    if (QTreeWidgetItem *node = tvMoban->currentItem()) {
        showStatus(QStringLiteral("当前节点: %1").arg(node->text(0)), QStringLiteral("%1 个对象").arg(node->childCount()));
        m_pane->StartAutoBackup();
    } else {
        showStatus(QString(), QString());
    }
}

void TfrmEditor::showEvent(QShowEvent *event)
{
    if (!m_splitSet) {
        m_splitSet = true;
        m_splitter->setSizes({300, 900});
    }
    TEditorBase::showEvent(event);
    if (m_activationHooked)
        return;
    if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        m_activationHooked = true;
        connect(window, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                    if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive))
                        FormActivate();
                });
        if (window->isActiveWindow() || window->windowState() & Qt::WindowActive)
            FormActivate();
    }
}

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == tvMoban || watched == tlRealView) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *node = CurrentNode();
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && node) {
            DeleteTable();
            return true;
        }
        if (key->key() == Qt::Key_Right && node && node->childCount() == 0 && IsTableOrTemplateSelected()) {
            if (m_pane->CurrentPage() == TEditorSheetPane::DemoPage)
                m_pane->clDemo()->setFocus();
            else
                m_pane->CellForMoban()->setFocus();
            return true;
        }
    }
    return TEditorBase::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// State for the main window and the pane

bool TfrmEditor::IsUserTableSelected() const
{
    return NodeKind(CurrentNode()) == nkTable;
}

bool TfrmEditor::IsTableOrTemplateSelected() const
{
    const int kind = NodeKind(CurrentNode());
    return kind == nkTable || kind == nkTemplate;
}

int TfrmEditor::SelectedTableId() const
{
    const TNodeRec *rec = NodeRecOf(CurrentNode());
    return rec && rec->Kind == nkTable ? rec->Id : -1;
}

TKyProject *TfrmEditor::Project() const
{
    return m_workSpace->GetProject();
}

void TfrmEditor::FocusTree()
{
    currentTree()->setFocus();
}

QWidget *TfrmEditor::OwnerWindow() const
{
    return const_cast<TfrmEditor *>(this);
}

bool TfrmEditor::CanSaveTable() const
{
    return m_pane->CanSaveTable();
}

void TfrmEditor::SaveCurrentTable()
{
    m_pane->SaveCurrentTable();
}

bool TfrmEditor::saveShownTable()
{
    for (;;) {
        QString reason;
        if (m_pane->TrySaveCurrentTable(&reason))
            return true;
        const QTreeWidgetItem *node = CurrentNode();
        const QString name = node ? node->text(0) : QString();
        const Messages::Button answer = Messages::ask(
            this,
            QStringLiteral("表格“%1”保存失败：%2\r\n\r\n重试保存、放弃修改，还是取消？").arg(name, reason),
            kCaption, Messages::Icon::Warning, Messages::Retry | Messages::Discard | Messages::Cancel,
            Messages::Cancel);
        if (answer == Messages::Retry)
            continue;
        if (answer == Messages::Discard) {
            m_pane->CellForMoban()->SetModified(0);
            return true;
        }
        return false;
    }
}

bool TfrmEditor::CloseQuery()
{
    if (!saveShownTable())
        return false;
    m_pane->StopAutoBackup();
    return true;
}

void TfrmEditor::closeEvent(QCloseEvent *event)
{
    if (CloseQuery())
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------
// Table commands

namespace {

void reportProjectError(QWidget *parent, TKyProject *project)
{
    const QString error = project->LastError();
    Messages::warning(parent, error.isEmpty() ? QStringLiteral("工程文件保存失败。") : error);
}

} // namespace

void TfrmEditor::RenameTable()
{
    QTreeWidgetItem *node = CurrentNode();
    TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("dlgRename"));
    input.setWindowTitle(QStringLiteral("重命名"));
    input.setLabelText(QStringLiteral("请输入新的名称:"));
    input.setTextValue(rec->Name);
    QString entry = rec->Name;
    if (Messages::execDialog(&input) == QDialog::Accepted)
        entry = input.textValue();
    if (Delphi::trim(entry).isEmpty()) {
        Messages::warning(this, QStringLiteral("名称无效，请提供一个正确有效的名称。"));
        return;
    }
    WaitCursor wait;
    TKyProject *project = Project();
    const bool saved = project->RenameFileNode(m_projectPath, rec->Id, entry);
    // A failed write keeps the change in the loaded project; the tree shows what it holds.
    if (saved || project->IsLoaded()) {
        node->setText(0, entry);
        rec->Name = entry;
    }
    if (!saved)
        reportProjectError(this, project);
}

void TfrmEditor::DeleteTable()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    const Messages::Button answer = Messages::ask(this, QStringLiteral("确实要删除节点: ") + node->text(0),
                                                  QStringLiteral("确认"), Messages::Icon::Question,
                                                  Messages::Yes | Messages::No, Messages::No);
    if (answer == Messages::No)
        return;
    WaitCursor wait;
    TKyProject *project = Project();
    const bool saved = project->DeleteFileNode(m_projectPath, rec->Id);
    if (!saved)
        reportProjectError(this, project);
    if (!saved && !project->IsLoaded())
        return;
    // The sheet holds the deleted table: its edits have nowhere to go.
    if (m_pane->NotebookTag() == rec->Id)
        m_pane->CellForMoban()->SetModified(0);
    QTreeWidget *tree = currentTree();
    {
        const QSignalBlocker blocker(tree);
        QTreeWidgetItem *parent = node->parent();
        const int index = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
        delete node;
        if (m_builtViewMode == SequenceView && parent && parent->text(1) == kAttachmentMark) {
            bool visibleChild = false;
            for (int i = 0; i < parent->childCount() && !visibleChild; ++i)
                visibleChild = !parent->child(i)->isHidden();
            if (!visibleChild)
                parent->setHidden(true);
        }
        // The control would move the focus to the next row, which in the sequence view may be
        // a hidden template or attachment row: take the nearest row the user can see.
        if (QTreeWidgetItem *next = visibleNeighbour(tree, parent, index))
            tree->setCurrentItem(next);
    }
    handleSelection(tree->currentItem(), m_builtViewMode != SequenceView, m_builtViewMode != SequenceView);
}

void TfrmEditor::informMove(const QString &text)
{
    Messages::information(this, text, kCaption);
}

void TfrmEditor::MoveTableDown()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    const QList<QTreeWidgetItem *> siblings = siblingsOf(node);
    const int at = int(siblings.indexOf(node));
    QTreeWidgetItem *next = nullptr;
    if (m_builtViewMode == SequenceView) {
        for (int i = at + 1; i < siblings.size() && !next; ++i)
            if (!siblings[i]->isHidden())
                next = siblings[i];
        if (!next) {
            informMove(QStringLiteral("已经是最后一个节点。"));
            return;
        }
        const TNodeRec *nextRec = NodeRecOf(next);
        if (!nextRec || nextRec->Kind != nkTable || nextRec->ParentId != rec->ParentId) {
            informMove(QStringLiteral("只能在同一个模板之间进行移动。"));
            return;
        }
    } else {
        if (at + 1 >= siblings.size()) {
            informMove(QStringLiteral("已经是最后一个节点。"));
            return;
        }
        next = siblings[at + 1];
        const int kind = NodeKind(next);
        if (kind == nkAttachment) {
            informMove(QStringLiteral("主表要在附表前面。"));
            return;
        }
        // Only tables have places in the project file to swap with.
        if (kind != nkTable) {
            informMove(QStringLiteral("已经是最后一个节点。"));
            return;
        }
    }
    WaitCursor wait;
    TKyProject *project = Project();
    const bool saved = project->SwapFileNodes(m_projectPath, rec->Id, NodeRecOf(next)->Id);
    if (!saved)
        reportProjectError(this, project);
    if (!saved && !project->IsLoaded())
        return;
    QTreeWidget *tree = currentTree();
    const QSignalBlocker blocker(tree);
    moveAmongSiblings(node, int(siblings.indexOf(next)) + 1);
    tree->setCurrentItem(node);
}

void TfrmEditor::MoveTableUp()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    const QList<QTreeWidgetItem *> siblings = siblingsOf(node);
    const int at = int(siblings.indexOf(node));
    QTreeWidgetItem *previous = nullptr;
    if (m_builtViewMode == SequenceView) {
        for (int i = at - 1; i >= 0 && !previous; --i)
            if (!siblings[i]->isHidden())
                previous = siblings[i];
        if (!previous) {
            informMove(QStringLiteral("已经是第一个节点。"));
            return;
        }
        const TNodeRec *prevRec = NodeRecOf(previous);
        if (!prevRec || prevRec->Kind != nkTable || prevRec->ParentId != rec->ParentId) {
            informMove(QStringLiteral("只能在同一个模板之间进行移动。"));
            return;
        }
    } else {
        // Only a table above has a place in the project file to swap with.
        if (at <= 0 || NodeKind(siblings[at - 1]) != nkTable) {
            informMove(QStringLiteral("已经是第一个节点。"));
            return;
        }
        previous = siblings[at - 1];
    }
    WaitCursor wait;
    TKyProject *project = Project();
    const bool saved = project->SwapFileNodes(m_projectPath, NodeRecOf(previous)->Id, rec->Id);
    if (!saved)
        reportProjectError(this, project);
    if (!saved && !project->IsLoaded())
        return;
    QTreeWidget *tree = currentTree();
    const QSignalBlocker blocker(tree);
    moveAmongSiblings(node, int(siblings.indexOf(previous)));
    tree->setCurrentItem(node);
}

void TfrmEditor::QuickCopyTable()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    WaitCursor wait;
    TKyProject *project = Project();
    const QDate today = QDate::currentDate();
    const TNodeRec copy = MakeNodeRec(project->GetNextFileId(), rec->Name + QStringLiteral("-副本"), nkTable, rec->ParentId);
    // The sheet as it stands, edits not yet saved included. A table shown as its template's
    // example (sequence view) is not in the editing control, which may hold the table seen
    // before: then the stored text is the table's content.
    const QString text = m_pane->ShownTableId() == rec->Id
                             ? QString::fromLatin1(CellToText(m_pane->CellForMoban(), true, true))
                             : project->GetFileObj(rec->Id);
    QTreeWidgetItem *added = nullptr;
    switch (m_builtViewMode) {
    case TemplateView: {
        // After the template's last table, where the view puts it when built again: below the
        // attached-table entries it could not be moved among its sibling tables.
        QTreeWidgetItem *parent = node->parent();
        QTreeWidgetItem *firstOther = nullptr;
        for (int i = 0; parent && i < parent->childCount() && !firstOther; ++i)
            if (NodeKind(parent->child(i)) != nkTable)
                firstOther = parent->child(i);
        added = firstOther ? InsertTreeNode(copy, firstOther, tvMoban) : AddTreeNode(copy, parent, tvMoban);
        break;
    }
    case SequenceView:
        if (QTreeWidgetItem *templ = FindTemplateListNode(tlRealView, rec->ParentId))
            added = InsertTreeListNode(copy, templ, tlRealView);
        else
            added = AddTreeListNode(copy, node->parent(), tlRealView);
        break;
    case TimeView:
        added = AddTreeNode(copy, FindOrAddMonthNode(today), tvMoban);
        break;
    default:
        return;
    }
    const bool saved = project->AddFileNode(m_projectPath, copy, m_shownDbId, today, text);
    if (!saved) {
        reportProjectError(this, project);
        if (!project->IsLoaded()) {
            delete added;
            return;
        }
    }
    SelectNode(added);
}

void TfrmEditor::EditTable()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    if (m_pane->IsExampleMode()) {
        Messages::information(this, QStringLiteral("范例不提供表格编辑功能。"));
        return;
    }
    // The sheet shows a blank workbook in place of a table that did not load; a designer result
    // made from it would replace the stored table.
    if (m_pane->IsLoadFailed()) {
        Messages::information(this, QStringLiteral("表格“%1”的内容无法读取，不能编辑表格。").arg(rec->Name));
        return;
    }
    const int id = rec->Id;
    const QString title = rec->Name;
    QByteArray text = GetSheetText(m_pane->CellForMoban(), 0);
    QWidget *owner = m_builtViewMode == SequenceView ? nullptr : window();
    if (!designFunction()(owner, title, text, 0, 0) || text.isEmpty())
        return;
    TKyProject *project = Project();
    const bool saved = project->SetFileObj(m_projectPath, id, QString::fromLatin1(text));
    if (!saved)
        reportProjectError(this, project);
    if (saved || project->IsLoaded()) {
        m_pane->LoadUserTable(id);
    } else {
        // Not stored: keep the designer's result in the sheet as an unsaved edit.
        LoadSheetText(m_pane->CellForMoban(), text, 0);
        m_pane->CellForMoban()->SetModified(1);
    }
    m_pane->CellForMoban()->CellOp158();
}

// Commands of later features: they say plainly that they are not there yet.
void TfrmEditor::NewFile() { ShowFeatureNotAvailable(this, QStringLiteral("新建表格")); }
void TfrmEditor::LocateNode() { ShowFeatureNotAvailable(this, QStringLiteral("查找文件")); }
void TfrmEditor::PrintAllData() { ShowFeatureNotAvailable(this, QStringLiteral("打印")); }
void TfrmEditor::PrintUserData() { ShowFeatureNotAvailable(this, QStringLiteral("打印")); }
void TfrmEditor::PrintTemplates() { ShowFeatureNotAvailable(this, QStringLiteral("打印模板文件")); }
void TfrmEditor::PreviewAllData() { ShowFeatureNotAvailable(this, QStringLiteral("打印预览")); }
void TfrmEditor::PreviewUserData() { ShowFeatureNotAvailable(this, QStringLiteral("打印预览")); }
void TfrmEditor::ShowProjectInfo() { ShowFeatureNotAvailable(this, QStringLiteral("工程信息")); }

TEditorBase *CreateEditorWindow(QWidget *owner)
{
    return new TfrmEditor(owner);
}
