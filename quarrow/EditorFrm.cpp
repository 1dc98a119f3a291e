/*
 * TfrmEditor is the project editor window, an MDI child behind TEditorBase. Its left pane holds
 * view buttons, the library box, a search row, a move toolbar and two trees in a stacked widget:
 * tvMoban for the template and time views, tlRealView for the sequence view. The right side is a
 * TEditorSheetPane. All project data goes through m_model, which opens the project, builds the
 * views and stores tables. Before a selection change loads the new node into the pane, the table
 * shown so far is saved. Commands that write first call settleWriteFailure, which resolves a
 * failed project write with the user. m_viewMode is the view asked for and m_builtViewMode the
 * view on screen; RefreshView brings them together.
 */
#include "EditorFrm.h"

#include "BatchExportExcel.h"
#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorBorrow.h"
#include "EditorOpenReport.h"
#include "EditorSupport.h"
#include "EditorViews.h"
#include "ExportExcel.h"
#include "LocateNode.h"
#include "MainFrm.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "NewFileCommand.h"
#include "PendingFeatures.h"
#include "PrintCommands.h"
#include "ProgramPaths.h"
#include "ProjectGeneralFrm.h"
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
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("提示");
// Text of the hidden column 1 that marks an attachment row in the sequence view. DeleteTable hides
// such a row once it has no visible child left.
const QString kAttachmentMark = QStringLiteral("附");
// How long a refused key's explanation stays in the status bar.
constexpr int kRefusalHintMs = 8000;

// One designer callable, shared by every editor window, with DesignSheet as the default.
// SetDesignFunction replaces it, and EditTable calls it.
TfrmEditor::DesignFunction &designFunction()
{
    static TfrmEditor::DesignFunction design = DesignSheet;
    return design;
}

// A top-level node yields the tree's top-level items. A node that is in no tree yields an empty
// list.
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
    // The expanded state is read before the take and set again after the insert, so the node shows
    // as it did before the move.
    const bool expanded = node->isExpanded();
    if (QTreeWidgetItem *parent = node->parent()) {
        const int from = parent->indexOfChild(node);
        parent->takeChild(from);
        // `index` counts positions before the take, so moving past the old place needs one less.
        // For example, from 1 to index 3 among a, b, c, d inserts b at 2 of a, c, d, giving a, c,
        // b, d: b lands before the item that was at 3.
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
    // Each round searches one level. It returns a visible sibling or a visible parent, or climbs
    // one level when the parent is hidden. The result is nullptr when the top level has no visible
    // row.
    for (;;) {
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        auto at = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
        for (int i = index; i < count; ++i)
            if (!at(i)->isHidden())
                return at(i);
        // std::min keeps the backward scan in range when `index` equals the count, as after the
        // last child was deleted.
        for (int i = std::min(index, count) - 1; i >= 0; --i)
            if (!at(i)->isHidden())
                return at(i);
        if (!parent)
            return nullptr;
        if (!parent->isHidden())
            return parent;
        QTreeWidgetItem *up = parent->parent();
        // The hidden parent's own position becomes the index, so the next round looks first at the
        // rows after it.
        index = up ? up->indexOfChild(parent) : tree->indexOfTopLevelItem(parent);
        parent = up;
    }
}

} // namespace


void TfrmEditor::SetDesignFunction(DesignFunction design)
{
    // An empty function puts DesignSheet back, so designFunction() always holds a callable.
    designFunction() = design ? std::move(design) : DesignFunction(DesignSheet);
}


// ---------------------------------------------------------------------------------------------

TfrmEditor::TfrmEditor(QWidget *owner) : TEditorBase(owner), m_model(std::make_unique<EditorModel>())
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
    // The pane gets this window as its editor and asks it about the project and the selection.
    m_pane = new TEditorSheetPane(this, m_splitter);
    // A key the sheet refused (a template, an example) is explained where the user looks next.
    connect(m_pane, &TEditorSheetPane::editRefused, this, [this](const QString &reason) {
        if (m_statusBar)
            m_statusBar->showMessage(reason, kRefusalHintMs);
    });
    buildLeftPane(left);
    // The tree side may be collapsed but the sheet may not, and extra width goes to the sheet.
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    // The split is set when the window is first shown (setFirstSplit): setting it measures both
    // halves, which a window that is opened and never shown need not pay for.
    layout->addWidget(m_splitter);
    // The menu is built after the left pane because it adds actMoveUp and actMoveDown, which the
    // pane creates. updateMoveActions then disables them while no table is selected.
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
    // Each button rebuilds only when its mode differs from the one asked for. RefreshView sets
    // m_viewMode back to the built mode if the shown table cannot be saved.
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
    // The code's own index changes (FillLibraryCombo, restoreLibraryBox, showLibraryEntry) block
    // this signal, so only the user's choice switches here. The -1 sent while the box is cleared
    // is skipped.
    connect(cboAllRefTempletFiles, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            SwitchLibrary(index);
    });
    connect(btnBorrow, &QToolButton::clicked, this, [this] { BorrowLibrary(this); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { DropBorrowedLibrary(this); });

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
    // Both the button and Enter filter by the text; FilterTree treats empty text as cancelling the
    // filter.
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
    // tvMoban carries both the template view and the time view; tlRealView carries only the
    // sequence view. Its hidden column 1 holds row marks such as kAttachmentMark.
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
    // Page 0 holds tvMoban and page 1 holds tlRealView; RefreshView picks page 1 only for the
    // sequence view.
    pgViews->addWidget(defaultPage);
    pgViews->addWidget(realPage);
    column->addWidget(pgViews, 1);

    // Each handler ignores changes while its tree is not the built view, so the tree that is off
    // screen keeps its selection without loading anything.
    connect(tvMoban, &QTreeWidget::currentItemChanged, this, &TfrmEditor::onTreeCurrentChanged);
    connect(tlRealView, &QTreeWidget::currentItemChanged, this, &TfrmEditor::onListCurrentChanged);
    // Both trees go through eventFilter for the Delete and Right keys, and both open PopupMenu1 at
    // the clicked point.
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
    // The first entry of each submenu is marked as that submenu's default action.
    print->setDefaultAction(sub(print, main ? main->actPrintAllData : nullptr, QStringLiteral("打印全部内容(&A)..."),
                                &TfrmEditor::PrintAllData));
    sub(print, main ? main->actPrintUserData : nullptr, QStringLiteral("打印用户填写的所有内容(&U)..."),
        &TfrmEditor::PrintUserData);
    preview->setDefaultAction(sub(preview, main ? main->actPreviewAllData : nullptr,
                                  QStringLiteral("预览全部内容(&A)..."), &TfrmEditor::PreviewAllData));
    sub(preview, main ? main->actPreviewUserData : nullptr, QStringLiteral("预览用户填写的所有内容(&U)..."),
        &TfrmEditor::PreviewUserData);
    PopupMenu1->addSeparator();
    // Visible only in the time view. On a table node it exports that table; on any other node it
    // runs the batch export for everything under the node.
    miBatchExportExcel = PopupMenu1->addAction(QStringLiteral("批量导出到Excel"));
    miBatchExportExcel->setObjectName(QStringLiteral("miBatchExportExcel"));
    connect(miBatchExportExcel, &QAction::triggered, this, [this] {
        QTreeWidgetItem *node = CurrentNode();
        if (!node)
            return;
        if (NodeKind(node) == nkTable)
            ExportTableToExcel(this);
        else
            RunBatchExcel(this, node, *m_model, m_statusBar);
    });
    miBatchExportExcel->setVisible(false);
    // Visibility and move enabling are worked out again on each opening, since the view and the
    // selection may have changed since the last one.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        miBatchExportExcel->setVisible(m_viewMode == TimeView);
        updateMoveActions();
    });
}


// ---------------------------------------------------------------------------------------------
// Opening and libraries

bool TfrmEditor::OpenProjectFile(const QString &path)
{
    // The title is set first, so a window already shown names its project while the project is
    // read.
    setWindowTitle(path);
    if (isVisible()) {
        // Shown while the project is still being read: the user sees the window at once.
        showStatus(QStringLiteral("正在加载工程资料..."), m_statusBar ? m_statusBar->panelText(1) : QString());
        // Pending layouts run first, so the widgets have their sizes before the one paint that
        // follows.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Each widget shown asks for its paint with a posted request; taken together first, they
        // make one paint of the window (a repaint before them would paint it all twice).
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // What the views put off while being shown (an item view's update after its column
        // took the view's width) is done now, while the tree is empty, not after it is filled,
        // when it would paint the filled tree a second time.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    const EditorModel::OpenResult opened = m_model->OpenProject(path);
    // The box is filled even when the library was not found. Setting index 0 there switches
    // nothing.
    FillLibraryCombo();
    // Without the library the trees stay empty; the messages below say why.
    if (opened.LibraryFound)
        RefreshView();
    for (const QString &text : OpeningMessages(opened))
        Messages::information(this, text);
    // ReportBackupWhenWritten gets the model right after the view is built, before the backup hold
    // is released below.
    ReportBackupWhenWritten(this, m_model.get());
    // The opening's copy starts once the window's paints, queued before this, are done.
    QTimer::singleShot(0, this, [this] { m_model->ReleaseBackupHold(); });
    // A window shown while the project was read was activated with an empty tree.
    if (isVisible() && isActiveSubWindow())
        FormActivate();
    // The window always stays. Problems found while opening are told by the messages above.
    return true;
}

void TfrmEditor::SetProjectPath(const QString &path)
{
    m_model->SetProjectPath(path);
    setWindowTitle(path);
}

bool TfrmEditor::BecomeCopy(const QString &path, QString *error)
{
    // The title changes before the model's step, so it names the new path even when the copy's
    // identity cannot be written; later writes still go to `path`.
    setWindowTitle(path);
    if (m_model->BecomeCopy(path))
        return true;
    if (error)
        *error = m_model->LastError();
    return false;
}

void TfrmEditor::FillLibraryCombo()
{
    // The signals are blocked, so refilling and choosing index 0 do not switch libraries; the
    // library the model shows is left as it is. Each entry carries its library id as item data.
    const QSignalBlocker blocker(cboAllRefTempletFiles);
    cboAllRefTempletFiles->clear();
    for (const TTempletFile &file : m_model->Libraries())
        cboAllRefTempletFiles->addItem(file.DisplayName, file.Id);
    if (cboAllRefTempletFiles->count() > 0)
        cboAllRefTempletFiles->setCurrentIndex(0);
}

// Points the box back at the library the model shows after a refused switch. A shown index below
// zero leaves the box unchanged.
void TfrmEditor::restoreLibraryBox()
{
    const QSignalBlocker blocker(cboAllRefTempletFiles);
    const int shown = m_model->ShownLibraryIndex();
    if (shown >= 0)
        cboAllRefTempletFiles->setCurrentIndex(shown);
}

bool TfrmEditor::SwitchLibrary(int index)
{
    if (index < 0 || index >= m_model->Libraries().size())
        return false;
    // Availability is checked before the save, so choosing a missing library costs no save of the
    // shown table.
    if (!m_model->LibraryAvailable(index)) {
        Messages::information(this, LibraryMissingText(m_model->LibraryFileOf(index)));
        // The tree still shows the previous library: new tables must keep going to it.
        restoreLibraryBox();
        return false;
    }
    // The shown table is saved while its library is still the one shown, before ShowLibrary
    // changes the model. A save the user cancels keeps the old library in the box.
    if (!saveShownTable()) {
        restoreLibraryBox();
        return false;
    }
    m_model->ShowLibrary(index);
    RefreshView();
    // A library that could not be read is still shown, and the result is still true; only a
    // message tells the user.
    if (!m_model->Library().error().isEmpty())
        Messages::information(this, LibraryUnreadableText(m_model->LibraryFileOf(index)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Views

// The view on screen: between SetViewMode and RefreshView the old one is still shown, and the
// table shown in it is what a save before the rebuild must find.
QTreeWidget *TfrmEditor::CurrentTree() const
{
    return m_builtViewMode == SequenceView ? tlRealView : tvMoban;
}

QTreeWidgetItem *TfrmEditor::CurrentNode() const
{
    // A built mode outside the three views gives no current node.
    if (m_builtViewMode < TemplateView || m_builtViewMode > TimeView)
        return nullptr;
    return CurrentTree()->currentItem();
}

void TfrmEditor::setViewLabel()
{
    static const QString names[] = {QStringLiteral("模板视图"), QStringLiteral("顺序视图"), QStringLiteral("时间视图")};
    // An out-of-range mode leaves the label with only its prefix.
    const QString name = m_viewMode >= 0 && m_viewMode <= 2 ? names[m_viewMode] : QString();
    lblCurViewMode->setText(QStringLiteral("视图模式: ") + name);
}

// Updates are off during the rebuild, so the tree paints once. TakeRoots hands the nodes over to
// the tree. Callers block the tree's signals around this and call handleSelection afterwards, so
// making the first node current here loads nothing.
void TfrmEditor::showView(QTreeWidget *tree, const TViewTree &view, TViewItems items, bool expandAll)
{
    tree->setUpdatesEnabled(false);
    tree->clear();
    // The nodes go to the control in one step.
    tree->addTopLevelItems(items.TakeRoots());
    // Hiding needs the control: a detached node cannot keep the state.
    for (int i = 0; i < view.Nodes.size(); ++i)
        if (view.Nodes[i].Hidden)
            items.Nodes[i]->setHidden(true);
    if (expandAll)
        tree->expandAll();
    if (QTreeWidgetItem *first = tree->topLevelItem(0)) {
        first->setExpanded(true);
        tree->setCurrentItem(first);
    }
    tree->setUpdatesEnabled(true);
}

void TfrmEditor::RefreshView()
{
    // The shown table goes into the project before its node disappears with the old tree.
    if (!saveShownTable()) {
        // A cancelled save puts the requested mode back to the one on screen, so the label matches
        // what is shown.
        m_viewMode = m_builtViewMode;
        setViewLabel();
        return;
    }
    WaitCursor wait;
    showStatus(QStringLiteral("正在加载工程资料..."), m_statusBar ? m_statusBar->panelText(1) : QString());
    // m_building keeps both selection handlers out while the trees are rebuilt. The signal
    // blockers below cover the same span.
    m_building = true;
    // Only the view's own control is rebuilt: the template tree keeps its selection while the
    // sequence view is shown, and activation still arms the auto-backup from it.
    QTreeWidget *tree = m_viewMode == SequenceView ? tlRealView : tvMoban;
    {
        const QSignalBlocker treeBlocker(tvMoban);
        const QSignalBlocker listBlocker(tlRealView);
        pgViews->setCurrentIndex(m_viewMode == SequenceView ? 1 : 0);
        // The first view of an opening may have been made with the reading, nodes and all.
        TViewTree view;
        TViewItems items;
        // The view built while the project was read is used once; every later rebuild builds the
        // view from the model.
        if (!m_model->TakeOpeningView(m_viewMode, &view, &items)) {
            view = m_model->BuildView(m_viewMode);
            items = MakeViewItems(view);
        }
        showView(tree, view, std::move(items), m_viewMode == SequenceView || m_viewMode == TimeView);
    }
    m_building = false;
    m_builtViewMode = m_viewMode;
    setViewLabel();
    // treeView is false only for the sequence view. fromTree is true in every case, so a table
    // that becomes current after a rebuild opens in table mode.
    handleSelection(tree->currentItem(), m_viewMode != SequenceView, true);
    if (tree->currentItem())
        tree->scrollToItem(tree->currentItem());
}

// Month nodes are the children of tvMoban's first top-level item. FindMonthSlot returns the
// existing month or the place for a new one. A new month node gets the id childCount() + 1 and
// goes before slot.Index, or at the end when the slot is past the last child. The result is
// nullptr for an empty tree.
QTreeWidgetItem *TfrmEditor::FindOrAddMonthNode(const QDate &date)
{
    QTreeWidgetItem *root = tvMoban->topLevelItem(0);
    if (!root)
        return nullptr;
    QStringList captions;
    for (int i = 0; i < root->childCount(); ++i)
        captions << root->child(i)->text(0);
    const TMonthSlot slot = FindMonthSlot(captions, date);
    if (slot.Exists)
        return root->child(slot.Index);
    const TNodeRec rec = MakeNodeRec(root->childCount() + 1, slot.Text, nkMonth, 0);
    if (slot.Index < root->childCount())
        return InsertTreeNode(rec, root->child(slot.Index), tvMoban);
    return AddTreeNode(rec, root, tvMoban);
}

// Places a new table's node in the view on screen. In the template view, NewTablePosition chooses
// the child to insert before, and -1 means append. In the sequence view the node goes under the
// template row with the table's ParentId. In the time view it goes under today's month. The result
// is nullptr when no place is found.
QTreeWidgetItem *TfrmEditor::AddNewTableNode(const TNodeRec &rec, QTreeWidgetItem *templateNode)
{
    switch (m_builtViewMode) {
    case TemplateView: {
        if (!templateNode)
            return nullptr;
        QList<int> kinds;
        for (int i = 0; i < templateNode->childCount(); ++i)
            kinds << NodeKind(templateNode->child(i));
        const int at = NewTablePosition(kinds);
        return at >= 0 ? InsertTreeNode(rec, templateNode->child(at), tvMoban) : AddTreeNode(rec, templateNode, tvMoban);
    }
    case SequenceView:
        if (QTreeWidgetItem *templ = FindTemplateListNode(tlRealView, rec.ParentId))
            return InsertTreeListNode(rec, templ, tlRealView);
        return nullptr;
    case TimeView:
        if (QTreeWidgetItem *month = FindOrAddMonthNode(QDate::currentDate()))
            return AddTreeNode(rec, month, tvMoban);
        return nullptr;
    default:
        return nullptr;
    }
}

void TfrmEditor::FilterTree(const QString &key)
{
    // Filtering works only in the template view; m_builtViewMode stays TemplateView, so
    // CancelFilter can rebuild it.
    if (m_builtViewMode != TemplateView) {
        Messages::information(this, QStringLiteral("过滤只针对树形视图模式。"));
        return;
    }
    if (key.isEmpty()) {
        CancelFilter();
        return;
    }
    // The tree is about to be rebuilt, so the shown table is saved first, as in RefreshView.
    if (!saveShownTable())
        return;
    WaitCursor wait;
    m_building = true;
    {
        const QSignalBlocker blocker(tvMoban);
        const TViewTree view = m_model->BuildView(TemplateView, &key);
        // Everything is expanded, so every match is visible.
        showView(tvMoban, view, MakeViewItems(view), true);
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
    // The filter is cancelled by rebuilding the view without a key.
    RefreshView();
}

// ---------------------------------------------------------------------------------------------
// Selection

void TfrmEditor::onTreeCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // The template tree changes nothing while the sequence view is built; it keeps its selection
    // for when that view is left.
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
    // fromTree is false, so a table picked in the sequence view keeps the example mode the pane is
    // in.
    handleSelection(current, false, false);
}

bool TfrmEditor::saveLeftTable(QTreeWidget *tree, QTreeWidgetItem *previous)
{
    const TNodeRec *rec = NodeRecOf(previous);
    // Only a table that the pane is showing, by NotebookTag, is saved. A null `previous` or a
    // non-table node needs no save.
    const bool table = rec && rec->Kind == nkTable && rec->Id == m_pane->NotebookTag();
    // A write that failed since the last step is settled first; cancelling stays where we are.
    if (!settleWriteFailure() || (table && !m_pane->SaveNodeIfModified(rec->Id) && !giveUpEdits(rec->Name))) {
        // Signals are blocked while `previous` becomes current again, so the refusal does not
        // start another round of saving.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(previous);
        return false;
    }
    return true;
}

bool TfrmEditor::giveUpEdits(const QString &name)
{
    // The pane has said why the save failed. Leaving now would drop the edits with the sheet.
    const Messages::Button answer = Messages::ask(
        this, QStringLiteral("表格“%1”的修改没有保存。\r\n\r\n要放弃这些修改吗？").arg(NodeCaption(name)), kCaption,
        Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No);
    if (answer != Messages::Yes)
        return false;
    // The sheet is marked unmodified, so the next save attempt does not try to write the dropped
    // edits.
    m_pane->CellForMoban()->SetModified(0);
    return true;
}

// Only a node of the tree on screen is selected; a null node or a node of the other tree is
// ignored. Making it current sends currentItemChanged, so the previous table is saved and the new
// node is loaded.
void TfrmEditor::SelectNode(QTreeWidgetItem *node)
{
    QTreeWidget *tree = CurrentTree();
    if (!node || node->treeWidget() != tree)
        return;
    tree->setCurrentItem(node);
    tree->scrollToItem(node);
}

// Loads a node into the pane. Format toolbars are off until a user table loads or turns out empty.
// A template in a tree view loads its template or example sheet. A table loads its own sheet, or
// its template's example in example mode. Any other node, including a template row of the sequence
// view, shows the info page. A node without a record clears the status panels only.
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
    QTreeWidget *tree = treeView ? tvMoban : tlRealView;
    if (rec->Kind == nkTemplate && treeView) {
        const TTemplateSheets sheets = m_model->TemplateSheets(rec->Id);
        if (sheets.Found) {
            // A template without an example leaves example mode, so the template sheet is loaded
            // instead.
            m_pane->SetExampleAvailable(!sheets.FileObjX.isEmpty());
            if (sheets.FileObjX.isEmpty())
                m_pane->SetExampleMode(false);
            const bool showExample = m_pane->IsExampleMode();
            m_pane->LoadTemplateSheet(showExample ? sheets.FileObjX : sheets.FileObj, sheets.XType, showExample);
            // The sheet shown before stays on screen: the user is told why.
            if (const QString refusal = TemplateFormatRefusal(sheets); !refusal.isEmpty() && m_statusBar)
                m_statusBar->showMessage(refusal, kRefusalHintMs);
        } else {
            // A template the model does not find gets an empty sheet.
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
            // In example mode a table shows its template's example, and the editing control keeps
            // whatever it held before.
            const TTemplateSheets example = m_model->ExampleOfTable(rec->Id);
            m_pane->LoadTemplateSheet(example.FileObjX, example.XType, true);
            m_pane->ShowPage(TEditorSheetPane::DemoPage);
        }
        tree->setFocus();
        return;
    }
    m_pane->ShowPage(TEditorSheetPane::InfoPage);
}

// Loads the current node again. In the sequence view this goes through saveLeftTable, which saves
// only when the pane shows this node's table.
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
        // fromTree is false, so reloading keeps example mode.
        handleSelection(node, true, false);
    }
}

void TfrmEditor::showStatus(const QString &panel0, const QString &panel1)
{
    if (!m_statusBar)
        return;
    // Clearing the temporary message here is why handleSelection shows a template's refusal only
    // after its showStatus call.
    m_statusBar->clearMessage();   // a hint about the sheet shown before
    m_statusBar->setPanelText(0, panel0);
    m_statusBar->setPanelText(1, panel1);
}

void TfrmEditor::updateMoveActions()
{
    // Enabled for every table node; DecideMove may still refuse the move.
    const bool table = IsUserTableSelected();
    actMoveUp->setEnabled(table);
    actMoveDown->setEnabled(table);
}

void TfrmEditor::FormActivate()
{
    // Reads tvMoban even while the sequence view is shown, so auto-backup starts from the template
    // tree's selection. With no current node, auto-backup is not started.
    if (QTreeWidgetItem *node = tvMoban->currentItem()) {
        showStatus(QStringLiteral("当前节点: %1").arg(node->text(0)), QStringLiteral("%1 个对象").arg(node->childCount()));
        m_pane->StartAutoBackup();
    } else {
        showStatus(QString(), QString());
    }
}

void TfrmEditor::setVisible(bool visible)
{
    // Split before the halves are first laid out, not after (which lays them out again).
    if (visible)
        setFirstSplit();
    TEditorBase::setVisible(visible);
}

void TfrmEditor::setFirstSplit()
{
    // The 300/900 split is set once, so later drags by the user are kept.
    if (!m_splitSet) {
        m_splitSet = true;
        m_splitter->setSizes({300, 900});
    }
}

void TfrmEditor::showEvent(QShowEvent *event)
{
    setFirstSplit();
    TEditorBase::showEvent(event);
    if (m_activationHooked)
        return;
    // The activation hook needs an MDI subwindow parent and is made only once.
    if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        m_activationHooked = true;
        connect(window, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                    // FormActivate runs only on the change into the active state, not on each
                    // state change.
                    if ((newState & Qt::WindowActive) && !(oldState & Qt::WindowActive))
                        FormActivate();
                });
        // A window that is already active when hooked gets no change signal, so it is activated
        // here.
        if (isActiveSubWindow())
            FormActivate();
    }
}

bool TfrmEditor::isActiveSubWindow() const
{
    auto *window = qobject_cast<QMdiSubWindow *>(parentWidget());
    // False until the hook is made, so OpenProjectFile does not activate a window that has never
    // been shown.
    return m_activationHooked && window && (window->isActiveWindow() || window->windowState() & Qt::WindowActive);
}

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == tvMoban || watched == tlRealView) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *node = CurrentNode();
        // Delete without modifiers is taken by the window whenever there is a current node.
        // DeleteTable does nothing for a node that is not a table, and the key is still consumed.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier && node) {
            DeleteTable();
            return true;
        }
        // Right on a leaf table or template moves the focus into the sheet: the example grid on
        // the demo page, the editing grid otherwise.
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
    // -1 when no table is current.
    return rec && rec->Kind == nkTable ? rec->Id : -1;
}

void TfrmEditor::FocusTree()
{
    CurrentTree()->setFocus();
}

QWidget *TfrmEditor::OwnerWindow() const
{
    return const_cast<TfrmEditor *>(this);
}

bool TfrmEditor::CanSaveTable() const
{
    // A table stays to be saved until the write that carries it is on disk.
    return m_pane->CanSaveTable() || (IsUserTableSelected() && m_model->IsTableUnsaved(SelectedTableId()));
}

void TfrmEditor::SaveCurrentTable()
{
    // A pending write failure is settled first; if the user cancels, nothing is saved.
    if (!settleWriteFailure())
        return;
    m_pane->SaveCurrentTable();
}

bool TfrmEditor::askAfterFailedSave(const QString &name, const QString &reason)
{
    const Messages::Button answer = Messages::ask(
        this, QStringLiteral("表格“%1”保存失败：%2\r\n\r\n重试保存、放弃修改，还是取消？").arg(name, reason), kCaption,
        Messages::Icon::Warning, Messages::Retry | Messages::Discard | Messages::Cancel, Messages::Cancel);
    // Callers read m_lastAnswer to tell Retry from Discard; the result is false only for Cancel.
    m_lastAnswer = answer;
    return answer != Messages::Cancel;
}

bool TfrmEditor::settleWriteFailure()
{
    // An empty failure text means no write has failed, and nothing is asked.
    QString failure = m_model->WriteFailure();
    if (failure.isEmpty())
        return true;
    QStringList names = m_model->UnsavedTableNames();
    // Without unsaved table names, the question names the project.
    if (names.isEmpty())
        names << m_model->ProjectName();
    // Read once before asking, since Discard changes what the model reports as unsaved.
    const bool shownUnsaved = IsUserTableSelected() && m_model->IsTableUnsaved(SelectedTableId());
    // The user is asked until a rewrite succeeds, the failure is dismissed or the user cancels. A
    // failed retry puts its new reason into `failure` for the next question.
    for (;;) {
        if (!askAfterFailedSave(names.join(QStringLiteral("、")), failure)) {
            // The table on screen is not on disk: it stays marked as modified.
            if (shownUnsaved)
                m_pane->CellForMoban()->SetModified(1);
            return false;
        }
        if (m_lastAnswer == Messages::Discard) {
            m_model->DismissWriteFailure();
            if (shownUnsaved)
                m_pane->CellForMoban()->SetModified(0);
            return true;
        }
        if (m_model->RewriteProject(&failure))
            return true;
    }
}

// Settles any earlier write failure, then saves the sheet. Retry tries the save again, Discard
// marks the sheet unmodified and lets the caller go on, and Cancel returns false.
bool TfrmEditor::saveShownTable()
{
    if (!settleWriteFailure())
        return false;
    for (;;) {
        QString reason;
        if (m_pane->TrySaveCurrentTable(&reason))
            return true;
        const QTreeWidgetItem *node = CurrentNode();
        // The question names the current node's text, or nothing when there is no node.
        if (!askAfterFailedSave(node ? node->text(0) : QString(), reason))
            return false;
        if (m_lastAnswer == Messages::Discard) {
            m_pane->CellForMoban()->SetModified(0);
            return true;
        }
    }
}

bool TfrmEditor::CloseQuery()
{
    // The shown table goes into the project, and the window waits until the project is on disk.
    if (!saveShownTable())
        return false;
    // After a settled failure (a rewrite or a discard), the writes are finished again. Only Cancel
    // keeps the window open.
    while (!m_model->FinishWrites()) {
        if (!settleWriteFailure())
            return false;
    }
    // Auto-backup stops only when the window is allowed to close.
    m_pane->StopAutoBackup();
    return true;
}

// Runs without any dialog. Auto-backup stops first, so no backup starts in the meantime. The
// result is true only when the shown table was saved and the project ended up written, rewritten
// or copied to a backup.
bool TfrmEditor::SaveWithoutAsking()
{
    m_pane->StopAutoBackup();
    // A failed write leaves the table's text in the loaded project: the rewrite or the backup
    // copy below carries it.
    QString reason;
    bool kept = m_pane->TrySaveCurrentTable(&reason);
    if (!kept)
        qWarning("%s: the shown table was not saved: %s", qPrintable(ProjectPath()), qPrintable(reason));
    // Written means the writes finished with no failure and the written change number has caught
    // up with the project's.
    const bool written = m_model->FinishWrites() && m_model->WriteFailure().isEmpty()
                         && Project()->WrittenChangeNumber() >= Project()->ChangeNumber();
    if (written)
        return kept;
    QString error;
    if (m_model->RewriteProject(&error))
        return kept;
    // A backup copy needs a loaded model; with neither a rewrite nor a copy, the result is false.
    if (!m_model->IsLoaded() || !m_model->SaveBackupCopy(QStringLiteral(".tmp"))) {
        qWarning("%s: not written (%s), and no backup copy could be made", qPrintable(ProjectPath()), qPrintable(error));
        return false;
    }
    qWarning("%s: not written (%s); its content is in a backup copy in %s", qPrintable(ProjectPath()), qPrintable(error),
             qPrintable(QDir::toNativeSeparators(TKyProject::GetBackupFolder())));
    return kept;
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

// An empty LastError falls back to a general save-failure text.
void reportProjectError(QWidget *parent, const EditorModel &model)
{
    const QString error = model.LastError();
    Messages::warning(parent, error.isEmpty() ? QStringLiteral("工程文件保存失败。") : error);
}

} // namespace

void TfrmEditor::RenameTable()
{
    QTreeWidgetItem *node = CurrentNode();
    TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    // The rename runs only after any earlier write failure is settled.
    if (!settleWriteFailure())
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("dlgRename"));
    input.setWindowTitle(QStringLiteral("重命名"));
    input.setLabelText(QStringLiteral("请输入新的名称:"));
    input.setTextValue(NodeCaption(rec->Name));
    // A cancelled dialog leaves `entry` at the stored name.
    QString entry = rec->Name;
    if (Messages::execDialog(&input) == QDialog::Accepted)
        entry = input.textValue();
    // A name that is empty after trimming is refused, and nothing is written.
    if (Delphi::trim(entry).isEmpty()) {
        Messages::warning(this, QStringLiteral("名称无效，请提供一个正确有效的名称。"));
        return;
    }
    WaitCursor wait;
    const bool saved = m_model->RenameTable(rec->Id, entry);
    // A failed write keeps the change in the loaded project; the tree shows what it holds.
    if (saved || m_model->IsLoaded()) {
        node->setText(0, NodeCaption(entry));
        rec->Name = entry;
        // The status line names the selected node; it must not keep the old name.
        if (m_statusBar)
            m_statusBar->setPanelText(0, QStringLiteral("当前节点: %1").arg(node->text(0)));
    }
    if (!saved)
        reportProjectError(this, *m_model);
}

void TfrmEditor::DeleteTable()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    if (!settleWriteFailure())
        return;
    const Messages::Button answer = Messages::ask(this, QStringLiteral("确实要删除节点: ") + node->text(0),
                                                  QStringLiteral("确认"), Messages::Icon::Question,
                                                  Messages::Yes | Messages::No, Messages::No);
    // Only Yes and No are offered, so anything other than No deletes.
    if (answer == Messages::No)
        return;
    WaitCursor wait;
    const bool saved = m_model->DeleteTable(rec->Id);
    if (!saved)
        reportProjectError(this, *m_model);
    // An unloaded model after a failed write leaves the tree untouched.
    if (!saved && !m_model->IsLoaded())
        return;
    // The sheet holds the deleted table: its edits have nowhere to go.
    if (m_pane->NotebookTag() == rec->Id)
        m_pane->CellForMoban()->SetModified(0);
    QTreeWidget *tree = CurrentTree();
    {
        const QSignalBlocker blocker(tree);
        QTreeWidgetItem *parent = node->parent();
        // The position is taken before the delete, so visibleNeighbour can search around the gap.
        const int index = parent ? parent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
        delete node;
        // In the sequence view, an attachment row whose last visible table was deleted is hidden
        // too.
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
    // The new current node is loaded as a tree pick in the tree views and as a list pick in the
    // sequence view.
    handleSelection(tree->currentItem(), m_builtViewMode != SequenceView, m_builtViewMode != SequenceView);
}

void TfrmEditor::MoveTableDown()
{
    moveTable(true);
}

void TfrmEditor::MoveTableUp()
{
    moveTable(false);
}

void TfrmEditor::moveTable(bool down)
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    if (!settleWriteFailure())
        return;
    const QList<QTreeWidgetItem *> siblings = siblingsOf(node);
    QList<TMoveSibling> described;
    described.reserve(siblings.size());
    // A sibling without a record is described with zeros, keeping only its hidden flag.
    for (QTreeWidgetItem *sibling : siblings) {
        const TNodeRec *r = NodeRecOf(sibling);
        described.append(r ? TMoveSibling{r->Kind, r->Id, r->ParentId, sibling->isHidden()}
                           : TMoveSibling{0, 0, 0, sibling->isHidden()});
    }
    // DecideMove rules for the built view: it gives the two table ids to swap in the project and
    // the node's new position, or a refusal text.
    const TMoveDecision decision = DecideMove(m_builtViewMode, described, int(siblings.indexOf(node)), down);
    if (!decision.allowed()) {
        Messages::information(this, decision.Refusal, kCaption);
        return;
    }
    WaitCursor wait;
    const bool saved = m_model->SwapTables(decision.FirstId, decision.SecondId);
    if (!saved)
        reportProjectError(this, *m_model);
    if (!saved && !m_model->IsLoaded())
        return;
    QTreeWidget *tree = CurrentTree();
    const QSignalBlocker blocker(tree);
    // The position counts places before the move, which is how moveAmongSiblings reads it. Taking
    // the node out loses it as current, so it is made current again with signals blocked, and the
    // pane is not reloaded.
    moveAmongSiblings(node, decision.NewPosition);
    tree->setCurrentItem(node);
}

void TfrmEditor::QuickCopyTable()
{
    QTreeWidgetItem *node = CurrentNode();
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable)
        return;
    if (!settleWriteFailure())
        return;
    WaitCursor wait;
    const QDate today = QDate::currentDate();
    // The copy takes the next table id, the name with "-副本" added and the same parent template.
    const TNodeRec copy = MakeNodeRec(m_model->NextTableId(), rec->Name + QStringLiteral("-副本"), nkTable, rec->ParentId);
    // The sheet as it stands, edits not yet saved included. A table shown as its template's
    // example (sequence view) is not in the editing control, which may hold the table seen
    // before: then the stored text is the table's content.
    SheetSaveResult made = SheetSaveResult::Saved;
    // When the text is taken from the model, `made` stays Saved.
    const QByteArray text = m_pane->ShownTableId() == rec->Id ? CellToText(m_pane->CellForMoban(), true, true, &made)
                                                               : m_model->SheetText(rec->Id);
    if (made != SheetSaveResult::Saved) {
        Messages::information(this, SheetSaveError(made));
        return;
    }
    // The node is added before the model stores the copy. It is deleted again only when a failed
    // store leaves the model unloaded.
    QTreeWidgetItem *added = nullptr;
    switch (m_builtViewMode) {
    case TemplateView: {
        // After the template's last table, where the view puts it when built again: below the
        // attached-table entries it could not be moved among its sibling tables.
        QTreeWidgetItem *parent = node->parent();
        QList<int> kinds;
        for (int i = 0; parent && i < parent->childCount(); ++i)
            kinds << NodeKind(parent->child(i));
        const int at = QuickCopyPosition(kinds);
        added = at >= 0 ? InsertTreeNode(copy, parent->child(at), tvMoban) : AddTreeNode(copy, parent, tvMoban);
        break;
    }
    case SequenceView:
        if (QTreeWidgetItem *templ = FindTemplateListNode(tlRealView, rec->ParentId))
            added = InsertTreeListNode(copy, templ, tlRealView);
        else
            added = AddTreeListNode(copy, node->parent(), tlRealView);
        break;
    case TimeView:
        // In the time view the copy goes under today's month, made when missing.
        added = AddTreeNode(copy, FindOrAddMonthNode(today), tvMoban);
        break;
    default:
        return;
    }
    // The copy is stored with today's date and the text taken above.
    const bool saved = m_model->AddTable(copy, today, text);
    if (!saved) {
        reportProjectError(this, *m_model);
        if (!m_model->IsLoaded()) {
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
    if (!settleWriteFailure())
        return;
    if (m_pane->IsExampleMode()) {
        Messages::information(this, QStringLiteral("范例不提供表格编辑功能。"));
        return;
    }
    // The sheet shows a blank workbook in place of a table that did not load; a designer result
    // made from it would replace the stored table.
    if (m_pane->IsLoadFailed()) {
        Messages::information(this, QStringLiteral("表格“%1”的内容无法读取，不能编辑表格。").arg(NodeCaption(rec->Name)));
        return;
    }
    const int id = rec->Id;
    const QString title = NodeCaption(rec->Name);
    SheetSaveResult made = SheetSaveResult::Saved;
    // The designer starts from the sheet as it stands, including unsaved edits.
    QByteArray text = GetSheetText(m_pane->CellForMoban(), 0, &made);
    if (made != SheetSaveResult::Saved) {
        Messages::information(this, SheetSaveError(made));
        return;
    }
    QWidget *owner = m_builtViewMode == SequenceView ? nullptr : window();
    // The designer changes `text` in place. A false result or an empty text stores nothing.
    if (!designFunction()(owner, title, text, 0, 0) || text.isEmpty())
        return;
    QString reason;
    const bool saved = m_model->StoreSheetText(id, text, &reason);
    if (!saved)
        Messages::warning(this, reason);
    // While the model still holds the project, the sheet is loaded again from it. Otherwise the
    // designer's result stays in the sheet, marked modified.
    if (saved || m_model->IsLoaded()) {
        m_pane->LoadUserTable(id);
    } else {
        // Not stored: keep the designer's result in the sheet as an unsaved edit.
        LoadSheetText(m_pane->CellForMoban(), text, 0);
        m_pane->CellForMoban()->SetModified(1);
    }
    m_pane->CellForMoban()->CellOp158();
}

// Commands that live in their own units.
void TfrmEditor::NewFile() { NewFileExecute(this); }
void TfrmEditor::LocateNode() { ShowFindNode(this); }
void TfrmEditor::PrintAllData() { PrintCommands::PrintAllData(this); }
void TfrmEditor::PrintUserData() { PrintCommands::PrintUserData(this); }
void TfrmEditor::PrintTemplates() { PrintCommands::PrintTemplates(this); }
void TfrmEditor::PreviewAllData() { PrintCommands::PreviewAllData(this); }
void TfrmEditor::PreviewUserData() { PrintCommands::PreviewUserData(this); }
void TfrmEditor::ShowProjectInfo() { ShowProjectInformation(this); }

// Hands the window out as a TEditorBase, so callers use only that interface.
TEditorBase *CreateEditorWindow(QWidget *owner)
{
    return new TfrmEditor(owner);
}
