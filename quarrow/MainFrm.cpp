/*
 * The main window holds each open project's editor in an MDI sub-window and routes the shared menu
 * and toolbar commands to the active editor. The constructor builds the actions first, then the
 * menus and toolbar that use them, then registers the shortcuts window-wide. A 200 ms timer,
 * window activation and editor destruction all call UpdateActions, which enables or disables
 * commands from the active editor's state. The first show queues FormActivate, which opens a
 * project from the command line or shows the project list. Closing, updating and termination go
 * through each editor's CloseQuery or SaveWithoutAsking, and the timer is stopped when the window
 * is allowed to go.
 */
#include "MainFrm.h"

#include "AboutFrm.h"
#include "AppManage.h"
#include "AppState.h"
#include "AtomicFile.h"
#include "DelphiText.h"
#include "EditorBase.h"
#include "FileDialogs.h"
#include "FreshetInt.h"
#include "HelpFrm.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "PendingFeatures.h"
#include "ProgramPaths.h"
#include "ProjectNavigationClass.h"
#include "ProjectVariables.h"
#include "SystemVarsFrm.h"
#include "UpdateSupport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// This global is set by the constructor. The destructor clears it only if it still points at that
// window.
TfrmMain *frmMain = nullptr;

namespace {

const QString kCaption = QStringLiteral("提示");

// Returns null for no window, and for a window whose widget is not a TEditorBase.
TEditorBase *editorOf(QMdiSubWindow *window)
{
    return window ? qobject_cast<TEditorBase *>(window->widget()) : nullptr;
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
{
    frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProductName());
    resize(1024, 700);

    m_mdi = new QMdiArea(this);
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setBackground(QColor(0x8c, 0x9d, 0xb3));
    setCentralWidget(m_mdi);
    // A change of active sub-window refreshes the status bar and the enabled state of commands.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { editorsChanged(); });

    StatusBar1 = new TMainStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 2 holds the version. ShowVersion replaces this text each time the window is shown.
    StatusBar1->setPanelText(2, QStringLiteral("版本：5.5"));
    setStatusBar(StatusBar1);

    createActions();
    createMenus();
    // The toolbar must exist before the first UpdateActions call, because that call sets btnPrint
    // and btnPreview directly.
    createToolBar();
    // Keys work window-wide, as an action list's do: a shortcut whose action sits only in a
    // toolbar drop-down (the view commands) would otherwise never fire.
    for (QAction *action : findChildren<QAction *>(Qt::FindDirectChildrenOnly))
        if (!action->shortcut().isEmpty())
            addAction(action);

    m_idle = new QTimer(this);
    // Polling catches selection changes inside an editor, which send no signal to this window.
    m_idle->setInterval(200);
    connect(m_idle, &QTimer::timeout, this, &TfrmMain::UpdateActions);
    m_idle->start();
    // This first call sets the enabled states at once instead of after the first 200 ms tick.
    UpdateActions();
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
    // The area and its editor windows are destroyed after this body, by ~QWidget: their signals
    // (activation, destruction) must not reach a main window that is no longer one.
    m_idle->stop();
    // This drops every connection from the area to this window, including the subWindowActivated
    // lambda.
    m_mdi->disconnect(this);
    for (QMdiSubWindow *window : m_mdi->subWindowList())
        window->disconnect(this);
}

// ---------------------------------------------------------------------------------------------

void TfrmMain::createActions()
{
    // Actions are parented to the window, so the constructor's search for direct child actions
    // finds every one of them.
    auto make = [this](const char *name, const QString &caption, const QKeySequence &shortcut = {},
                       const QIcon &icon = {}) {
        auto *action = new QAction(icon, caption, this);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        return action;
    };
    const QColor blue(0x2f, 0x6e, 0xba), green(0x3a, 0x8f, 0x4e), orange(0xd9, 0x7a, 0x1c),
        red(0xb8, 0x3b, 0x3b), grey(0x6b, 0x73, 0x80), purple(0x7a, 0x4f, 0xa3);

    actNewProject = make("actNewProject", QStringLiteral("新建工程(&N)..."), QKeySequence(QStringLiteral("Ctrl+Alt+N")),
                         GlyphIcon(QStringLiteral("建"), blue));
    O1 = make("O1", QStringLiteral("打开工程导航(&N)..."), QKeySequence(QStringLiteral("Ctrl+Alt+O")),
              GlyphIcon(QStringLiteral("开"), blue));
    // N3 has no shortcut of its own. Only O1 then registers Ctrl+Alt+O window-wide, so the key is
    // not bound twice.
    N3 = make("N3", QStringLiteral("打开工程导航(&N)..."), {}, O1->icon());
    N3->setProperty("command", O1->objectName());   // the toolbar's copy of O1: one command
    N4 = make("N4", QStringLiteral("打开工程文件(&W)..."));
    P1 = make("P1", QStringLiteral("打开工程文件(&P)..."));
    actShowProjectList = make("actShowProjectList", QStringLiteral("显示工程台帐"));
    SaveAsANewProject = make("SaveAsANewProject", QStringLiteral("工程另存为(&S)..."),
                             QKeySequence(QStringLiteral("Ctrl+Alt+S")), GlyphIcon(QStringLiteral("另"), blue));
    CloseCurProject = make("CloseCurProject", QStringLiteral("关闭工程(&C)"), QKeySequence(QStringLiteral("Ctrl+Alt+X")),
                           GlyphIcon(QStringLiteral("关"), grey));
    miExit = make("miExit", QStringLiteral("退出(&X)"));
    actExitSys = make("actExitSys", QStringLiteral("退出(&X)"), {}, GlyphIcon(QStringLiteral("退"), red));
    actProjectInfo = make("actProjectInfo", QStringLiteral("工程信息(&I)..."), {}, GlyphIcon(QStringLiteral("信"), purple));
    NewFile = make("NewFile", QStringLiteral("新建表格(&N)..."), QKeySequence(QStringLiteral("Ctrl+N")),
                   GlyphIcon(QStringLiteral("新"), green));
    actCopyAndPaste = make("actCopyAndPaste", QStringLiteral("快新建(&Q)"), QKeySequence(QStringLiteral("Ctrl+Q")),
                           GlyphIcon(QStringLiteral("快"), green));
    actEditFile = make("actEditFile", QStringLiteral("编辑文件(&E)..."), QKeySequence(QStringLiteral("Ctrl+E")),
                       GlyphIcon(QStringLiteral("编"), orange));
    MobanSave = make("MobanSave", QStringLiteral("保存(&S)"), QKeySequence(QStringLiteral("Ctrl+S")),
                     GlyphIcon(QStringLiteral("存"), orange));
    MobanRename = make("MobanRename", QStringLiteral("重命名(&R)..."), QKeySequence(QStringLiteral("Ctrl+R")),
                       GlyphIcon(QStringLiteral("名"), orange));
    MobanDeleteNode = make("MobanDeleteNode", QStringLiteral("删除(&D)"), {}, GlyphIcon(QStringLiteral("删"), red));
    MobanLocateNode = make("MobanLocateNode", QStringLiteral("查找文件(&F)..."), QKeySequence(QStringLiteral("Ctrl+F")),
                           GlyphIcon(QStringLiteral("查"), purple));
    actPrintAllData = make("actPrintAllData", QStringLiteral("打印全部内容(&A)..."), QKeySequence(QStringLiteral("Ctrl+P")));
    actPrintUserData = make("actPrintUserData", QStringLiteral("打印用户填写的所有内容(&U)..."),
                            QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    T3 = make("T3", QStringLiteral("打印模板文件(&T)..."));
    actPreviewAllData = make("actPreviewAllData", QStringLiteral("预览全部内容(&A)..."));
    actPreviewUserData = make("actPreviewUserData", QStringLiteral("预览用户填写的所有内容(&U)..."),
                              QKeySequence(QStringLiteral("Ctrl+Alt+V")));
    actDifferView = make("actDifferView", QStringLiteral("更改视图"), {}, GlyphIcon(QStringLiteral("视"), grey));
    // F5 to F7 live only in the pmViews drop-down. They fire because the constructor adds every
    // action that has a shortcut to the window.
    actTempletView = make("actTempletView", QStringLiteral("模板视图(&M)"), QKeySequence(Qt::Key_F5));
    actSequenceView = make("actSequenceView", QStringLiteral("顺序视图(&S)"), QKeySequence(Qt::Key_F6));
    actMonthGroupView = make("actMonthGroupView", QStringLiteral("时间视图(&T)"), QKeySequence(Qt::Key_F7));
    actEditSystemVars = make("actEditSystemVars", QStringLiteral("维护系统变量表(&V)..."));
    actUpdate = make("actUpdate", QStringLiteral("在线升级"));
    actUpdate->setToolTip(QStringLiteral("通过网络在线升级"));
    actUpdate->setStatusTip(QStringLiteral("通过网络在线升级"));
    actCascade = make("actCascade", QStringLiteral("层叠窗口(&D)"));
    actTileHorizontal = make("actTileHorizontal", QStringLiteral("堆叠显示窗口(&T)"));
    actTileVertical = make("actTileVertical", QStringLiteral("并排显示窗口(&I)"));
    actMinimizeAll = make("actMinimizeAll", QStringLiteral("最小化所有窗口(&M)"));
    actArrangeIcons = make("actArrangeIcons", QStringLiteral("自动排列窗口(&A)"));
    H2 = make("H2", QStringLiteral("操作指南(&R) ..."), QKeySequence(Qt::Key_F1));
    D3 = make("D3", QStringLiteral("更新说明(&D)..."));
    A1 = make("A1", QStringLiteral("关于(&A)..."));
    // Moving tables is on the editor's own toolbar; these menu entries have no command.
    actMoveUp = make("actMoveUp", QStringLiteral("上移(&U)"), QKeySequence(QStringLiteral("Ctrl+U")));
    actMoveDown = make("actMoveDown", QStringLiteral("下移(&D)"), QKeySequence(QStringLiteral("Ctrl+D")));

    // The editor is looked up when the action fires, not when it is connected. With no editor open
    // the command does nothing.
    auto onEditor = [this](QAction *action, void (TEditorBase::*command)()) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (TEditorBase *editor = ActiveEditor())
                (editor->*command)();
        });
    };
    connect(actNewProject, &QAction::triggered, this, [] { GetAppManage()->CreateProject(true); });
    // The menu, the toolbar copy and the project-list command all show the same list.
    for (QAction *a : {O1, N3, actShowProjectList})
        connect(a, &QAction::triggered, this, [] { GetAppManage()->ShowProjectList(); });
    for (QAction *a : {N4, P1})
        connect(a, &QAction::triggered, this, [] { GetAppManage()->OpenProjectWithDialog(); });
    connect(SaveAsANewProject, &QAction::triggered, this, &TfrmMain::SaveAsANewProjectExecute);
    // The window deletes itself on close (set in AddEditor). Its destruction then triggers the
    // deferred editorsChanged.
    connect(CloseCurProject, &QAction::triggered, this, [this] {
        if (QMdiSubWindow *window = m_mdi->currentSubWindow())
            window->close();
    });
    for (QAction *a : {miExit, actExitSys})
        connect(a, &QAction::triggered, this, &QWidget::close);
    onEditor(actProjectInfo, &TEditorBase::ShowProjectInfo);
    onEditor(NewFile, &TEditorBase::NewFile);
    onEditor(actCopyAndPaste, &TEditorBase::QuickCopyTable);
    onEditor(actEditFile, &TEditorBase::EditTable);
    onEditor(MobanSave, &TEditorBase::SaveCurrentTable);
    onEditor(MobanRename, &TEditorBase::RenameTable);
    onEditor(MobanDeleteNode, &TEditorBase::DeleteTable);
    onEditor(MobanLocateNode, &TEditorBase::LocateNode);
    onEditor(actPrintAllData, &TEditorBase::PrintAllData);
    onEditor(actPrintUserData, &TEditorBase::PrintUserData);
    onEditor(T3, &TEditorBase::PrintTemplates);
    onEditor(actPreviewAllData, &TEditorBase::PreviewAllData);
    onEditor(actPreviewUserData, &TEditorBase::PreviewUserData);
    connect(actDifferView, &QAction::triggered, this, &TfrmMain::actDifferViewExecute);
    connect(actTempletView, &QAction::triggered, this, [this] { setView(TEditorBase::TemplateView); });
    connect(actSequenceView, &QAction::triggered, this, [this] { setView(TEditorBase::SequenceView); });
    connect(actMonthGroupView, &QAction::triggered, this, [this] { setView(TEditorBase::TimeView); });
    connect(actEditSystemVars, &QAction::triggered, this, &TfrmMain::actEditSystemVarsExecute);
    connect(actUpdate, &QAction::triggered, this, [] { CheckUpdateInteractive(); });
    connect(actCascade, &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    // Qt::Vertical stacks the windows top to bottom ("堆叠"), and Qt::Horizontal places them side by
    // side ("并排"); see tileWindows.
    connect(actTileHorizontal, &QAction::triggered, this, [this] { tileWindows(Qt::Vertical); });
    connect(actTileVertical, &QAction::triggered, this, [this] { tileWindows(Qt::Horizontal); });
    connect(actMinimizeAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *window : m_mdi->subWindowList())
            window->showMinimized();
    });
    connect(actArrangeIcons, &QAction::triggered, this, &TfrmMain::arrangeIcons);
    connect(H2, &QAction::triggered, this, &TfrmMain::H2Click);
    connect(D3, &QAction::triggered, this, &TfrmMain::D3Click);
    connect(A1, &QAction::triggered, this, &TfrmMain::A1Click);
}

void TfrmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenuOfMainForm"));

    QMenu *file = bar->addMenu(QStringLiteral("菜单(&F)"));
    file->addAction(actNewProject);
    QMenu *open = file->addMenu(QStringLiteral("打开(&O)"));
    open->setIcon(O1->icon());
    open->addAction(O1);
    open->addAction(N4);
    file->addAction(SaveAsANewProject);
    file->addAction(CloseCurProject);
    file->addSeparator();
    file->addAction(miExit);

    QMenu *operate = bar->addMenu(QStringLiteral("操作(&M)"));
    operate->addAction(NewFile);
    operate->addAction(actCopyAndPaste);
    operate->addSeparator();
    operate->addActions({actEditFile, MobanSave, MobanRename, MobanDeleteNode});
    operate->addSeparator();
    operate->addAction(MobanLocateNode);
    operate->addSeparator();
    operate->addActions({actMoveUp, actMoveDown});
    operate->addSeparator();
    QMenu *print = operate->addMenu(QStringLiteral("打印(&P)"));
    print->addActions({actPrintAllData, actPrintUserData});
    QMenu *preview = operate->addMenu(QStringLiteral("打印预览(&V)"));
    preview->addActions({actPreviewAllData, actPreviewUserData});

    QMenu *system = bar->addMenu(QStringLiteral("系统(&S)"));
    system->addAction(actEditSystemVars);

    mnuWindow = bar->addMenu(QStringLiteral("窗口(&W)"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    // The window menu is rebuilt each time it opens, so its list of projects is never stale.
    connect(mnuWindow, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);
    // This first fill gives the menu its arrange commands before it is ever opened.
    fillWindowMenu();

    bar->addAction(actUpdate);

    QMenu *help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->addActions({H2, D3});
    help->addSeparator();
    help->addAction(A1);

    pmOpenProject = new QMenu(this);
    pmOpenProject->setObjectName(QStringLiteral("pmOpenProject"));
    pmOpenProject->addActions({N3, P1});
    // The default action is what a drop-down button's main part runs, through RunDefaultItem.
    pmOpenProject->setDefaultAction(N3);
    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    pmPrint->addActions({actPrintAllData, actPrintUserData});
    pmPrint->addSeparator();
    pmPrint->addAction(T3);
    pmPrint->setDefaultAction(actPrintAllData);
    pmPreview = new QMenu(this);
    pmPreview->setObjectName(QStringLiteral("pmPreview"));
    pmPreview->addActions({actPreviewAllData, actPreviewUserData});
    pmPreview->setDefaultAction(actPreviewAllData);
    pmViews = new QMenu(this);
    pmViews->setObjectName(QStringLiteral("pmViews"));
    // pmViews has no default action. btnViews is a plain button for actDifferView, so its main
    // part cycles the views instead of calling RunDefaultItem.
    pmViews->addActions({actTempletView, actSequenceView, actMonthGroupView});
}

void TfrmMain::createToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(24, 24));

    // Toolbar buttons carry short captions of their own, so they follow their action's state
    // and run it, without taking over its menu caption.
    auto plain = [bar](QAction *action, const QString &caption) {
        auto *button = new QToolButton(bar);
        button->setText(caption);
        button->setProperty("command", action->objectName());   // the command it runs, by name
        button->setIcon(action->icon());
        // The tooltip is the menu caption without "&". For example, "新建工程(&N)..." becomes
        // "新建工程(N)...".
        button->setToolTip(QString(action->text()).remove(QStringLiteral("&")));
        button->setEnabled(action->isEnabled());
        // The button copies the current state and then follows every later change of the action.
        connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setMinimumSize(67, 35);
        bar->addWidget(button);
        return button;
    };
    auto dropDown = [this, bar](const char *name, const QString &caption, const QIcon &icon, QMenu *menu) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setIcon(icon);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setMinimumSize(67, 35);
        // Clicking the main part runs the menu's default action. A menu without one shows an error
        // box instead.
        connect(button, &QToolButton::clicked, this, [this, menu] { RunDefaultItem(menu); });
        bar->addWidget(button);
        return button;
    };

    plain(actNewProject, QStringLiteral("新建工程"));
    btnOpenProject = dropDown("btnOpenProject", QStringLiteral("打开工程"), O1->icon(), pmOpenProject);
    plain(CloseCurProject, QStringLiteral("关闭工程"));
    plain(SaveAsANewProject, QStringLiteral("工程另存为"));
    bar->addSeparator();
    plain(actProjectInfo, QStringLiteral("工程信息"));
    bar->addSeparator();
    plain(NewFile, QStringLiteral("新建"));
    plain(actCopyAndPaste, QStringLiteral("快新建"));
    bar->addSeparator();
    plain(actEditFile, QStringLiteral("编辑文件"));
    plain(MobanSave, QStringLiteral("保存"));
    plain(MobanRename, QStringLiteral("重命名"));
    plain(MobanDeleteNode, QStringLiteral("删除"));
    bar->addSeparator();
    btnPrint = dropDown("btnPrint", QStringLiteral("打印"), GlyphIcon(QStringLiteral("印"), QColor(0x2f, 0x6e, 0xba)), pmPrint);
    btnPreview = dropDown("btnPreview", QStringLiteral("打印预览"), GlyphIcon(QStringLiteral("览"), QColor(0x2f, 0x6e, 0xba)),
                          pmPreview);
    bar->addSeparator();
    plain(MobanLocateNode, QStringLiteral("查找文件"));
    bar->addSeparator();
    btnViews = plain(actDifferView, QStringLiteral("更改视图"));
    btnViews->setObjectName(QStringLiteral("btnViews"));
    btnViews->setMenu(pmViews);
    btnViews->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addSeparator();
    plain(actExitSys, QStringLiteral("退出"));
}

// ---------------------------------------------------------------------------------------------

TEditorBase *TfrmMain::ActiveEditor() const
{
    // The active sub-window comes first, then the current one, then the most recent in the
    // activation history.
    if (TEditorBase *editor = editorOf(m_mdi->activeSubWindow()))
        return editor;
    // The frame may be inactive (a modal box is up): the last active child still counts.
    if (TEditorBase *editor = editorOf(m_mdi->currentSubWindow()))
        return editor;
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The last entry in activation-history order is the most recently activated window.
    return windows.isEmpty() ? nullptr : editorOf(windows.last());
}

QList<TEditorBase *> TfrmMain::Editors() const
{
    QList<TEditorBase *> result;
    for (QMdiSubWindow *window : m_mdi->subWindowList())
        if (TEditorBase *editor = editorOf(window))
            result.append(editor);
    return result;
}

TEditorBase *TfrmMain::FindEditor(const QString &path) const
{
    const QFileInfo wanted(path);
    for (TEditorBase *editor : Editors()) {
        const QString open = editor->ProjectPath();
        // An exact string match is enough. The slower same-file test is only tried when `path`
        // exists on disk.
        if (open == path || (wanted.exists() && IsSameFile(open, path)))
            return editor;
    }
    return nullptr;
}

void TfrmMain::AddEditor(TEditorBase *editor)
{
    QMdiSubWindow *window = m_mdi->addSubWindow(editor);
    // With this attribute, closing the window destroys it, and the editor inside it with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(GlyphIcon(QStringLiteral("工"), QColor(0x2f, 0x6e, 0xba), 16));
    // The refresh is deferred to the event loop, so Editors() and UpdateActions run after the
    // destruction has finished.
    connect(window, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { editorsChanged(); }); });
}

void TfrmMain::RemoveEditor(TEditorBase *editor)
{
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        if (window->widget() == editor) {
            // The loop runs over a copy of the list, so removing a window here does not disturb
            // it. Window and editor are deleted later, when control returns to the event loop.
            m_mdi->removeSubWindow(window);
            window->deleteLater();
            editor->deleteLater();
        }
    }
}

void TfrmMain::ShowEditorMaximized(TEditorBase *editor)
{
    // After addSubWindow, the editor's parent is its sub-window. An editor without one is only
    // followed by the action refresh.
    if (auto *window = qobject_cast<QMdiSubWindow *>(editor->parentWidget())) {
        window->showMaximized();
        m_mdi->setActiveSubWindow(window);
    }
    UpdateActions();
}

void TfrmMain::ActivateEditor(TEditorBase *editor)
{
    if (auto *window = qobject_cast<QMdiSubWindow *>(editor->parentWidget())) {
        if (window->isMinimized())
            window->showNormal();
        m_mdi->setActiveSubWindow(window);
    }
}

void TfrmMain::editorsChanged()
{
    // Panels 0 and 1 are cleared only when the last editor is gone. The version panel is kept.
    if (Editors().isEmpty()) {
        StatusBar1->setPanelText(0, QString());
        StatusBar1->setPanelText(1, QString());
    }
    UpdateActions();
}

void TfrmMain::fillWindowMenu()
{
    mnuWindow->clear();
    mnuWindow->addActions({actCascade, actTileHorizontal, actTileVertical, actMinimizeAll, actArrangeIcons});
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList();
    if (!windows.isEmpty())
        mnuWindow->addSeparator();
    int number = 1;
    for (QMdiSubWindow *window : windows) {
        // An "&" of a project's name is shown as it stands, not taken as a mnemonic.
        QString title = window->windowTitle();
        // For example, a title "A&B" becomes "A&&B", which the menu shows as "A&B".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Each window gets a number mnemonic from 1 upward, in the area's list order. The active
        // one is checked.
        QAction *item = mnuWindow->addAction(QStringLiteral("&%1 %2").arg(number++).arg(title));
        item->setCheckable(true);
        item->setChecked(window == m_mdi->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { m_mdi->setActiveSubWindow(window); });
    }
}

void TfrmMain::tileWindows(Qt::Orientation orientation)
{
    // Minimized windows keep their place and are not counted in the split.
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : m_mdi->subWindowList())
        if (!window->isMinimized())
            windows.append(window);
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *window = windows[i];
        window->showNormal();
        if (orientation == Qt::Vertical) {
            // The division rounds down. For example, height 700 and 3 windows give 233 each at y
            // 0, 233 and 466, leaving 1 pixel unused at the bottom.
            const int h = area.height() / n;
            window->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            window->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void TfrmMain::arrangeIcons()
{
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow *window : m_mdi->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // Minimized windows are lined up along the bottom edge from the left, each placed right
        // after the previous one's width.
        window->move(x, area.height() - size.height());
        x += size.width();
    }
}

void TfrmMain::UpdateActions()
{
    TEditorBase *editor = ActiveEditor();
    const bool open = editor != nullptr;
    // The `open &&` guards mean no editor method is called when no editor is active.
    const bool table = open && editor->IsTableSelected();
    const bool tableOrTemplate = open && editor->IsTableOrTemplateSelected();
    for (QAction *a : {SaveAsANewProject, CloseCurProject, actProjectInfo, NewFile, MobanLocateNode, actPrintAllData,
                       actPrintUserData, actDifferView})
        a->setEnabled(open);
    for (QAction *a : {actCopyAndPaste, actEditFile, MobanRename, MobanDeleteNode, actPreviewUserData})
        a->setEnabled(table);
    actPreviewAllData->setEnabled(tableOrTemplate);
    // Saving also depends on the editor's own CanSaveTable, not only on a table being selected.
    MobanSave->setEnabled(open && editor->CanSaveTable());
    const bool windows = !m_mdi->subWindowList().isEmpty();
    for (QAction *a : {actCascade, actTileHorizontal, actTileVertical, actMinimizeAll, actArrangeIcons})
        a->setEnabled(windows);
    // These two are always off, since they have no command.
    actMoveUp->setEnabled(false);
    actMoveDown->setEnabled(false);
    // The drop-down buttons have no action of their own, so their state is set here. Preview
    // follows the wider table-or-template test.
    btnPrint->setEnabled(open);
    btnPreview->setEnabled(tableOrTemplate);
}

void TfrmMain::ShowVersion()
{
    StatusBar1->setPanelText(2, GetFileVersionText(QCoreApplication::applicationFilePath()));
}

bool TfrmMain::RunDefaultItem(QMenu *menu)
{
    QAction *item = menu ? menu->defaultAction() : nullptr;
    if (!item) {
        Messages::error(this, QStringLiteral("没有指定的默认项。"), ProductName());
        return false;
    }
    item->trigger();
    return true;
}

// ---------------------------------------------------------------------------------------------

QString TfrmMain::CommandLineProjectPath(const QStringList &arguments)
{
    QString path;
    // The arguments are joined with spaces and then trimmed. This rebuilds a path the shell split,
    // for example {"My", "Project.vdpk"} gives "My Project.vdpk".
    for (const QString &argument : arguments)
        path += QLatin1Char(' ') + argument;
    return Delphi::trim(path);
}

void TfrmMain::FormActivate(const QStringList &arguments)
{
    // Setting the flag here too means a later showEvent does not queue the activation again when
    // this is called directly.
    m_activated = true;
    if (!arguments.isEmpty()) {
        const QString path = CommandLineProjectPath(arguments);
        // For a missing file, the message is shown and control falls through, so the project list
        // still opens.
        if (QFileInfo(path).isFile()) {
            GetAppManage()->OpenProject(path);
            return;
        }
        Messages::ask(this, QStringLiteral("%1文件不存在！").arg(path), kCaption, Messages::Icon::Information,
                      Messages::Ok);
    }
    actShowProjectList->trigger();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    ShowVersion();
    // Only the first show queues activation. The queued call drops argument 0, the program path,
    // with mid(1).
    if (!m_activated) {
        m_activated = true;
        // After the window is up, so that the start page opens over it.
        QTimer::singleShot(0, this, [this] { FormActivate(QCoreApplication::arguments().mid(1)); });
    }
}

bool TfrmMain::CloseForUpdate()
{
    // The loop stops at the first editor that refuses. Editors asked before it have already
    // answered.
    for (TEditorBase *editor : Editors()) {
        if (!editor->CloseQuery())
            return false;
    }
    m_idle->stop();
    return true;
}

bool TfrmMain::SaveForTermination()
{
    m_idle->stop();
    bool kept = true;
    // The save comes before `&&`, so every editor is saved even after one fails. The result is
    // false if any save failed.
    for (TEditorBase *editor : Editors())
        kept = editor->SaveWithoutAsking() && kept;
    return kept;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Each editor may veto the close before the confirmation appears. The confirmation defaults to
    // No.
    for (TEditorBase *editor : Editors()) {
        if (!editor->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    const Messages::Button answer = Messages::ask(this, QStringLiteral("您确认要退出系统吗？"), kCaption,
                                                  Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No);
    if (answer != Messages::Yes) {
        event->ignore();
        return;
    }
    // The timer is stopped so UpdateActions does not run while the window tears down.
    m_idle->stop();
    event->accept();
}

// ---------------------------------------------------------------------------------------------

void TfrmMain::SaveAsANewProjectExecute()
{
    TEditorBase *editor = ActiveEditor();
    if (!editor)
        return;
    const QString source = editor->ProjectPath();
    const QFileInfo info(source);
    // Where the last project was saved, else beside the project itself.
    QFileDialog dialog(this, QStringLiteral("工程另存为"),
                       FileDialogs::startFolder(QStringLiteral("vdpk"), info.absolutePath()));
    dialog.setObjectName(QStringLiteral("dlgSaveProject"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("工程文件 (*.vdpk)"), QStringLiteral("所有文件 (*.*)")});
    dialog.setDefaultSuffix(QStringLiteral("vdpk"));
    // The proposed name is the project's base name plus " (副本).vdpk".
    dialog.selectFile(info.completeBaseName() + QStringLiteral(" (副本).vdpk"));
    if (FileDialogs::exec(dialog, QStringLiteral("vdpk"), FileDialogs::Start::AsSet) != QDialog::Accepted)
        return;
    QString target = dialog.selectedFiles().value(0);
    if (target.isEmpty())
        return;
    // A name without a suffix gets ".vdpk". For example, "copy" becomes "copy.vdpk".
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".vdpk");
    // A copy onto the project's own file would leave nothing to copy from.
    if (target == source || IsSameFile(source, target)) {
        Messages::ask(this, QStringLiteral("工程另存为失败：不能将工程文件复制到其自身。"), kCaption,
                      Messages::Icon::Warning, Messages::Ok);
        return;
    }
    // A target that is open in another editor is refused before anything is written.
    if (GetAppManage()->IsProjectOpen(target)) {
        TAppManage::ReportProjectOpen(this, target);
        return;
    }
    QString error;
    // The project file on disk is copied. BecomeCopy then points the editor at the copy.
    if (!AtomicFile::copy(source, target, &error)) {
        Messages::ask(this, QStringLiteral("工程另存为失败：%1").arg(error), kCaption, Messages::Icon::Warning,
                      Messages::Ok);
        return;
    }
    QString identityError;
    // A failed identity write only warns. The copy stays, and the editor has already been pointed
    // at it.
    if (!editor->BecomeCopy(target, &identityError))
        Messages::ask(this, QStringLiteral("工程已另存为“%1”，但副本的新标识没有写入：%2\r\n下次保存时将再次写入。")
                                .arg(QDir::toNativeSeparators(target), identityError),
                      kCaption, Messages::Icon::Warning, Messages::Ok);
    // The sub-window takes the editor's title, which may have changed with the new path.
    if (auto *window = qobject_cast<QMdiSubWindow *>(editor->parentWidget()))
        window->setWindowTitle(editor->windowTitle());
}

void TfrmMain::setView(int mode)
{
    TEditorBase *editor = ActiveEditor();
    // Choosing the mode already shown does nothing, so there is no needless refresh.
    if (!editor || editor->ViewMode() == mode)
        return;
    editor->SetViewMode(mode);
    editor->RefreshView();
}

void TfrmMain::actDifferViewExecute()
{
    TEditorBase *editor = ActiveEditor();
    if (!editor)
        return;
    // The next mode wraps around. For example, mode 2 gives 0, so the button steps through the
    // values 0, 1 and 2 in turn.
    setView((editor->ViewMode() + 1) % 3);
}

void TfrmMain::actEditSystemVarsExecute()
{
    QString error;
    const QString path = ProgramPaths::programPath(QStringLiteral("系统数据\\工程信息.xml"));
    // Only a Failed result is reported. Any other result returns quietly.
    if (EditVariablesFile(path, this, nullptr, &error) == VariablesFileEdit::Failed)
        Messages::error(this, error, ProductName());
}

// The guide and the notes open in the program's own help window: no program of the desktop is
// needed to read them. "操作指南.rtf" stays in the program folder for other readers.
void TfrmMain::H2Click()
{
    const QString path = ProgramPaths::programPath(QStringLiteral("操作指南.html"));
    if (!QFileInfo::exists(path)) {
        Messages::ask(this, QStringLiteral("帮助文件不存在。"), QStringLiteral("信息"), Messages::Icon::Information,
                      Messages::Ok);
        return;
    }
    QString error;
    // The help window is a single shared instance, fetched with this window as the argument.
    if (!THelpFrm::instance(this)->ShowGuide(path, &error))
        Messages::error(this, error, ProductName());
}

void TfrmMain::D3Click()
{
    const QString path = ProgramPaths::programPath(QStringLiteral("更新说明.txt"));
    if (!QFileInfo::exists(path)) {
        Messages::ask(this, QStringLiteral("更新说明.txt"), QStringLiteral("信息"), Messages::Icon::Information,
                      Messages::Ok);
        return;
    }
    QString error;
    if (!THelpFrm::instance(this)->ShowNotes(path, &error))
        Messages::error(this, error, ProductName());
}

void TfrmMain::A1Click()
{
    // The About box is modal and lives on the stack, so it is freed when it closes.
    TfrmAbout about(this);
    Messages::execDialog(&about);
}
