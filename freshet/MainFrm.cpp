/*
 * The updater's main window. It builds the widgets and timers, then on first show either displays
 * the result of the silent check already made or runs a new version check. An update runs as a
 * chain of asynchronous steps: startUpdate, then the dispatch gate (CheckDispatchGate, tryLogIn,
 * askBusy), then RunUpdate's login, then loggedIn's host query, then download. After that come the
 * product job's download and install events, finishRun's log-out and runEnded. The flags
 * m_starting, m_updating, m_loggingOut and m_closeAfterRun, with m_loginId, decide which controls
 * are enabled and whether closing is allowed or deferred. A run's completion callback is kept in
 * m_runDone and invoked once by finishRun.
 */
#include "MainFrm.h"

#include "AppConfigUnit.h"
#include "AppManageClass.h"
#include "Common.h"
#include "DelphiText.h"
#include "DoBusySectionFrm.h"
#include "Freshet.h"
#include "FreshetTimings.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "RunProcess.h"
#include "UEdtCfg.h"
#include "UpdateDispatchServiceUnit.h"
#include "Updt.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// btnUpdate's caption doubles as its state: btnUpdateClick compares the text with these constants,
// so a button whose text matches none of them does nothing. kCloseQuestion is also the key
// Messages::dismiss uses to find an open question.
const QString kUpdateNow = QStringLiteral("立即升级");
const QString kStopUpdate = QStringLiteral("停止升级");
const QString kDone = QStringLiteral("完成");
const QString kLatest = QStringLiteral("已经升级到最新版本，若软件还未运行，您可以点击运行软件来启动软件");
const QString kCloseQuestion = QStringLiteral("软件正在升级中，如果退出，将导致升级失败！\n确定要退出吗？");
const QString kBoxCaption = QStringLiteral("Virelle软件");
// A hint page is a small document; anything larger is not shown.
constexpr qint64 kMaxHintPage = 2 * 1024 * 1024;

// A function-local static, so setUrlOpener can replace how addresses are opened; by default
// QDesktopServices opens them.
TfrmMain::UrlOpener &urlOpener()
{
    static TfrmMain::UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

// The href "#" is a placeholder: the target is chosen by each label's linkActivated handler, and
// the caption is HTML-escaped.
QString linkHtml(const QString &text) { return QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()); }

QLabel *linkLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(linkHtml(text), parent);
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

void TfrmMain::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

// Order matters here. The product job is disconnected from the manager before
// connectProductEvents, so from then on only the window reacts to its events. The dispatch service
// is created last, and a null m_dispatch lets the gate and the run pass without the service.
TfrmMain::TfrmMain(TFreshet *freshet, TAppManage *manage, QWidget *parent)
    : QWidget(parent), m_freshet(freshet), m_manage(manage), m_self(manage->UpdateSelf()),
      m_product(manage->UpdateProduct())
{
    setObjectName(QStringLiteral("frmMain"));
    // The silent check is over once a window exists: its failures no longer end the program, and
    // the window takes the product job's events from here on.
    m_manage->SetTerminateOnFailure(false);
    m_product->disconnect(m_manage);
    m_freshet->SetMainWindow(this);
    createControls();
    connectProductEvents();

    pbDetail->setValue(0);
    pbMain->setValue(0);
    setWindowTitle(QStringLiteral("Virelle软件在线升级(Ver%1)【%2】")
                       .arg(GetFileVersionText(QCoreApplication::applicationFilePath()), m_freshet->Config()->ProductName()));
    // The "don't open next time" box is shown only when the launch mode is not 0.
    chkNotOpenNextTime->setVisible(m_freshet->LaunchMode() != 0);
    m_dispatch = new TUpdateDispatchService(m_freshet->Config(), this);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::createControls()
{
    setFixedSize(622, 423);
    // Centred on the primary screen's available area; with no screen the window keeps its default
    // position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The page area: the hint page, with the result panel over it when an install has ended.
    wbUpdateHint = new QTextBrowser(this);
    wbUpdateHint->setObjectName(QStringLiteral("wbUpdateHint"));
    // The browser never follows links itself: anchorClicked opens only web addresses, in the
    // desktop browser.
    wbUpdateHint->setOpenLinks(false);
    wbUpdateHint->setFrameShape(QFrame::NoFrame);
    wbUpdateHint->document()->setDocumentMargin(0);
    wbUpdateHint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(wbUpdateHint, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (isWebAddress(url))
            openInBrowser(url);
    });
    pnlUpdateRes = new QFrame(this);
    pnlUpdateRes->setObjectName(QStringLiteral("pnlUpdateRes"));
    pnlUpdateRes->setFrameShape(QFrame::StyledPanel);
    pnlUpdateRes->setAutoFillBackground(true);
    pnlUpdateRes->setFixedSize(320, 190);
    lstResult = new QListWidget(pnlUpdateRes);
    lstResult->setObjectName(QStringLiteral("lstResult"));
    lstResult->addItem(QStringLiteral("文件更新结果："));
    btnCloseHint = new QPushButton(QStringLiteral("确定"), pnlUpdateRes);
    auto *resultLayout = new QVBoxLayout(pnlUpdateRes);
    resultLayout->addWidget(lstResult);
    resultLayout->addWidget(btnCloseHint, 0, Qt::AlignRight);
    pnlUpdateRes->hide();
    connect(btnCloseHint, &QPushButton::clicked, pnlUpdateRes, &QWidget::hide);
    auto *page = new QGridLayout;
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(wbUpdateHint, 0, 0);
    // The result panel shares grid cell (0,0) with the page, centred, so it overlays the page when
    // shown.
    page->addWidget(pnlUpdateRes, 0, 0, Qt::AlignCenter);

    // The lower panel.
    lbl1 = new QLabel(QStringLiteral("当前版本："), this);
    lblNowVer = new QLabel(QStringLiteral("0.0.0.0"), this);
    lblNowVer->setObjectName(QStringLiteral("lblNowVer"));
    lbl3 = new QLabel(QStringLiteral("最新版本："), this);
    lblNewVer = new QLabel(this);
    lblNewVer->setObjectName(QStringLiteral("lblNewVer"));
    lblNewVer->setStyleSheet(QStringLiteral("color: teal;"));
    lblUpdateHint = new QLabel(this);
    lblUpdateHint->setObjectName(QStringLiteral("lblUpdateHint"));
    lblUpdateHint->setStyleSheet(QStringLiteral("color: red;"));
    lblForceUpdate = linkLabel(QStringLiteral("强制更新"), this);
    lblForceUpdate->setObjectName(QStringLiteral("lblForceUpdate"));
    lblForceUpdate->hide();
    lblPbHint = new QLabel(this);
    lblPbHint->setObjectName(QStringLiteral("lblPbHint"));
    pbDetail = new QProgressBar(this);
    pbDetail->setObjectName(QStringLiteral("pbDetail"));
    pbMain = new QProgressBar(this);
    pbMain->setObjectName(QStringLiteral("pbMain"));
    for (QProgressBar *bar : {pbDetail, pbMain}) {
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        bar->setFixedHeight(12);
    }
    lblDownPacked = linkLabel(QStringLiteral("直接下载安装包升级"), this);
    lblDownPacked->setObjectName(QStringLiteral("lblDownPacked"));
    lblDownPacked->setToolTip(QStringLiteral("点击将打开浏览器"));
    chkIsServer = new QCheckBox(QStringLiteral("我是服务器，更新后提供给局域网其他人更新"), this);
    chkIsServer->setObjectName(QStringLiteral("chkIsServer"));
    chkNotOpenNextTime = new QCheckBox(QStringLiteral("下次运行主程序前不弹出"), this);
    chkNotOpenNextTime->setObjectName(QStringLiteral("chkNotOpenNextTime"));

    actCheckVer = new QAction(QStringLiteral("检查版本"), this);
    actCheckVer->setObjectName(QStringLiteral("actCheckVer"));
    actUpdate = new QAction(kUpdateNow, this);
    actUpdate->setObjectName(QStringLiteral("actUpdate"));
    actBrowserHintWebSite = new QAction(QStringLiteral("查看主页"), this);
    actBrowserHintWebSite->setObjectName(QStringLiteral("actBrowserHintWebSite"));
    wbUpdateHint->setContextMenuPolicy(Qt::ActionsContextMenu);
    wbUpdateHint->addAction(actBrowserHintWebSite);

    btnEditCfg = new QPushButton(QStringLiteral("升级设置"), this);
    btnEditCfg->setObjectName(QStringLiteral("btnEditCfg"));
    btnEditCfg->setToolTip(QStringLiteral("升级参数设置"));
    btnCheckVer = new QToolButton(this);
    btnCheckVer->setObjectName(QStringLiteral("btnCheckVer"));
    btnCheckVer->setDefaultAction(actCheckVer);
    btnUpdate = new QToolButton(this);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setText(kUpdateNow);
    btnUpdate->setToolTip(kUpdateNow);
    pmUpdate = new QMenu(btnUpdate);
    miForceUpdate = pmUpdate->addAction(QStringLiteral("强制更新"));
    btnUpdate->setMenu(pmUpdate);
    btnUpdate->setPopupMode(QToolButton::MenuButtonPopup);
    btnRunSoftware = new QPushButton(QStringLiteral("运行软件"), this);
    btnRunSoftware->setObjectName(QStringLiteral("btnRunSoftware"));
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(btnEditCfg), static_cast<QAbstractButton *>(btnCheckVer),
                               static_cast<QAbstractButton *>(btnUpdate), static_cast<QAbstractButton *>(btnRunSoftware)}) {
        b->setMinimumSize(96, 30);
    }

    auto *versions = new QHBoxLayout;
    versions->addWidget(lbl1);
    versions->addWidget(lblNowVer);
    versions->addSpacing(24);
    versions->addWidget(lbl3);
    versions->addWidget(lblNewVer);
    versions->addSpacing(24);
    versions->addWidget(lblUpdateHint);
    versions->addWidget(lblForceUpdate);
    versions->addStretch();
    auto *options = new QHBoxLayout;
    options->addWidget(chkIsServer);
    options->addWidget(chkNotOpenNextTime);
    options->addStretch();
    options->addWidget(lblDownPacked);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnEditCfg);
    buttons->addWidget(btnCheckVer);
    buttons->addWidget(btnUpdate);
    buttons->addWidget(btnRunSoftware);
    auto *lower = new QVBoxLayout;
    lower->setContentsMargins(10, 6, 10, 8);
    lower->addLayout(versions);
    lower->addWidget(lblPbHint);
    lower->addWidget(pbDetail);
    lower->addWidget(pbMain);
    lower->addLayout(options);
    lower->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(page, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addLayout(lower);

    auto timer = [this](const char *name, int ms, bool on) {
        auto *t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        if (on)
            t->start();
        return t;
    };
    // The check runs 300 ms (default) after actCheckVerExecute starts this timer; tmrExpire ticks
    // every 100 ms while a check runs.
    tmrAutoCheckVer = timer("tmrAutoCheckVer", FreshetTiming("autoCheck", 300), false);
    tmrExpire = timer("tmrExpire", FreshetTiming("expireTick", 100), false);
    // These two 1 ms timers start at once, so the hint page and the self-update begin just after
    // construction, from the event loop; each handler stops its timer, so each runs once per
    // start.
    tmrBrowserHintWebSite = timer("tmrBrowserHintWebSite", 1, true);
    tmrUpdateSelf = timer("tmrUpdateSelf", 1, true);
    // The keep-alive timer runs from the start with a default of 120000 ms; its handler stops it
    // for good unless a run holds a login.
    tmrUpdateDispatchAcvive = timer("tmrUpdateDispatchAcvive", FreshetTiming("keepAlive", 120000), true);

    connect(actCheckVer, &QAction::triggered, this, &TfrmMain::actCheckVerExecute);
    connect(actUpdate, &QAction::triggered, this, &TfrmMain::btnUpdateClick);
    connect(actBrowserHintWebSite, &QAction::triggered, this, [this] {
        // A request is taken only if the timer is not already active, so FormShow's trigger right
        // after construction does not load the page twice.
        if (!tmrBrowserHintWebSite->isActive())
            tmrBrowserHintWebSite->start();
    });
    connect(tmrAutoCheckVer, &QTimer::timeout, this, &TfrmMain::tmrAutoCheckVerTimer);
    connect(tmrExpire, &QTimer::timeout, this, &TfrmMain::tmrExpireTimer);
    connect(tmrBrowserHintWebSite, &QTimer::timeout, this, &TfrmMain::tmrBrowserHintWebSiteTimer);
    connect(tmrUpdateSelf, &QTimer::timeout, this, &TfrmMain::tmrUpdateSelfTimer);
    connect(tmrUpdateDispatchAcvive, &QTimer::timeout, this, &TfrmMain::tmrUpdateDispatchAcviveTimer);
    connect(btnUpdate, &QToolButton::clicked, this, &TfrmMain::btnUpdateClick);
    // The drop-down's one item forces the update, as the link of the same name does.
    connect(miForceUpdate, &QAction::triggered, this, &TfrmMain::lblForceUpdateClick);
    connect(lblForceUpdate, &QLabel::linkActivated, this, [this] { lblForceUpdateClick(); });
    connect(lblDownPacked, &QLabel::linkActivated, this, [this] { lblDownPackedClick(); });
    connect(btnRunSoftware, &QPushButton::clicked, this, &TfrmMain::btnRunSoftwareClick);
    connect(btnEditCfg, &QPushButton::clicked, this, &TfrmMain::btnEditCfgClick);
    // clicked fires only on user action, so FormShow's setChecked(false) does not write the
    // setting.
    connect(chkNotOpenNextTime, &QCheckBox::clicked, this, [this](bool checked) {
        m_freshet->Config()->SetNotOpenNextTimeWhenRunMainExe(checked ? 1 : 0);
    });
}

void TfrmMain::connectProductEvents()
{
    TUpdateProduct *job = m_product;
    connect(job, &TUpdateProduct::OnCheckBegin, this, [this] { pbDetail->setValue(0); });
    connect(job, &TUpdateProduct::OnFilesDescLoaded, this, &TfrmMain::filesDescLoaded);
    connect(job, &TUpdateProduct::OnCheckError, this, &TfrmMain::checkError);
    connect(job, &TUpdateProduct::CheckDone, this, &TfrmMain::checkDone);
    connect(job, &TUpdateProduct::OnWorkList, this, [this] { pbMain->setValue(0); });
    connect(job, &TUpdateProduct::OnFileBegin, this, [this](TFile *entry) {
        lblPbHint->setText(QStringLiteral("更新：") + entry->Name);
        pbDetail->setValue(0);
    });
    // Progress values are clamped to the bars' 0..100 range.
    connect(job, &TUpdateProduct::OnFileProgress, this, [this](int p) { pbDetail->setValue(qBound(0, p, 100)); });
    // An entry that needed several attempts counts once per attempt: the bar stops at its end.
    connect(job, &TUpdateProduct::OnTotalProgress, this, [this](int p) { pbMain->setValue(qBound(0, p, 100)); });
    connect(job, &TUpdateProduct::OnDownloadEnd, this, &TfrmMain::downloadEnd);
    connect(job, &TUpdateProduct::OnInstalled, this, &TfrmMain::installed);
    connect(job, &TUpdateProduct::InstallDone, this, &TfrmMain::installDone);
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_shown limits FormShow to the first show; showing the window again does not run a new
    // check.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    pbMain->setValue(0);
    lblNowVer->setText(m_freshet->Config()->ProductVer());
    btnUpdate->setEnabled(false);
    chkNotOpenNextTime->setChecked(false);
    // In launch mode 2 the run button starts disabled.
    if (m_freshet->LaunchMode() == 2)
        btnRunSoftware->setEnabled(false);
    if (m_manage->Completed()) {
        // The silent check of this start has answered: show its result without a new check.
        btnUpdate->setEnabled(true);
        lblNewVer->setText(m_product->ProductVer());
        if (m_product->NeedUpdate()) {
            lblUpdateHint->setText(QStringLiteral("建议更新"));
        } else {
            lblUpdateHint->setText(QStringLiteral("无需更新"));
            lblPbHint->setText(kLatest);
            btnUpdate->setText(kDone);
        }
    } else {
        // Triggering the action runs actCheckVerExecute through its connection.
        actCheckVer->trigger();
    }
    actBrowserHintWebSite->trigger();
}

// ---------------------------------------------------------------------------------------------
// Checking

void TfrmMain::actCheckVerExecute()
{
    // Everything that could start a second job is disabled; the check itself begins when
    // tmrAutoCheckVer fires.
    actCheckVer->setEnabled(false);
    btnUpdate->setEnabled(false);
    btnEditCfg->setEnabled(false);
    setForceEnabled(false);
    tmrAutoCheckVer->start();
}

// "强制更新" waits for the check, as "立即升级" does: an update cannot start while one runs.
void TfrmMain::setForceEnabled(bool enabled)
{
    lblForceUpdate->setEnabled(enabled);
    // A disabled label still draws its link in the link colour: while it cannot be used, the
    // caption is plain text in the colour of disabled text.
    const QString caption = QStringLiteral("强制更新");
    // The disabled caption takes its colour from the label's own palette, so it follows the
    // current style.
    lblForceUpdate->setText(enabled ? linkHtml(caption)
                                    : QStringLiteral("<span style=\"color:%1\">%2</span>")
                                          .arg(lblForceUpdate->palette().color(QPalette::Disabled, QPalette::WindowText).name(),
                                               caption.toHtmlEscaped()));
    miForceUpdate->setEnabled(enabled);
}

void TfrmMain::tmrAutoCheckVerTimer()
{
    tmrAutoCheckVer->stop();
    btnUpdate->setEnabled(false);
    lblPbHint->setText(QStringLiteral("正在检测最新版本信息..."));
    m_expireCount = 0;
    tmrExpire->start();
    m_product->CheckVersion();
    // A refused check emits no CheckDone, so checkDone is called here to restore the controls.
    if (!m_product->Checking())
        checkDone(); // refused while a download runs: nothing is under way
}

// Twelve seconds of checking: the user learns of it; the check goes on and ends on its own.
void TfrmMain::tmrExpireTimer()
{
    // The counter counts ticks: with the default 100 ms tick, 120 ticks are 12 s. The hint appears
    // only in launch mode 0, and the check itself is not cancelled.
    if (++m_expireCount < 120)
        return;
    m_expireCount = 0;
    tmrExpire->stop();
    if (m_freshet->LaunchMode() == 0)
        lblPbHint->setText(QStringLiteral("网络连接超时!"));
}

// "检查版本" comes back only when the check has ended, so two checks never run at once.
void TfrmMain::checkDone()
{
    tmrExpire->stop();
    // btnUpdate comes back only while m_checkUsable holds; checkError clears it.
    if (m_checkUsable)
        btnUpdate->setEnabled(true);
    // During a run, the controls the run disabled stay disabled; runEnded restores them.
    if (!m_updating && !m_starting) {
        actCheckVer->setEnabled(true);
        btnEditCfg->setEnabled(true);
        setForceEnabled(true);
    }
}

void TfrmMain::filesDescLoaded()
{
    lblForceUpdate->hide();
    lblPbHint->setText(QStringLiteral("检测完成"));
    lblNewVer->setText(m_product->ProductVer());
    // The caption switches between kUpdateNow and kDone, which decides what btnUpdateClick does;
    // the force link appears only when no update is needed.
    if (m_product->NeedUpdate()) {
        lblUpdateHint->setText(QStringLiteral("建议更新"));
        btnUpdate->setText(kUpdateNow);
    } else {
        lblUpdateHint->setText(QStringLiteral("无需更新"));
        lblPbHint->setText(kLatest);
        btnUpdate->setText(kDone);
        lblForceUpdate->show();
    }
    btnUpdate->setEnabled(true);
    btnEditCfg->setEnabled(true);
}

void TfrmMain::checkError()
{
    // In launch mode 1 a failed check ends the program: the job is stopped, the invoker is told to
    // quit, and the window closes after this handler returns.
    if (m_freshet->LaunchMode() == 1) {
        m_product->SetRunning(false);
        m_freshet->NotifyInvoker(nkQuit);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    pbDetail->setValue(0);
    pbMain->setValue(0);
    lblPbHint->setText(QStringLiteral("下载失败，请检查网络或文件设置！"));
    m_checkUsable = false;
    btnEditCfg->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Updating

void TfrmMain::btnUpdateClick()
{
    const QString caption = btnUpdate->text();
    // kDone quits, and also starts the main program unless the launch mode is 0; kStopUpdate
    // cancels; any other caption does nothing.
    if (caption == kDone) {
        m_freshet->NotifyInvoker(nkQuit);
        if (m_freshet->LaunchMode() != 0)
            btnRunSoftwareClick();
        close();
    } else if (caption == kUpdateNow) {
        startUpdate();
    } else if (caption == kStopUpdate) {
        stopUpdate();
    }
}

void TfrmMain::lblForceUpdateClick()
{
    // Same guard as startUpdate: a running check, the gate phase or a run all refuse.
    if (m_updating || m_starting || m_product->Checking())
        return;
    const Messages::Button answer = Messages::ask(this, QStringLiteral("确定要忽略版本进行强制更新？"), QStringLiteral("提示"),
                                                  Messages::Icon::Information, Messages::Ok | Messages::Cancel);
    if (answer == Messages::Ok)
        startUpdate();
}

void TfrmMain::stopUpdate()
{
    // After this, downloadEnd and installed see Running() false and only clear the progress
    // display.
    m_product->Cancel();
    m_product->SetRunning(false);
}

// "立即升级" and "强制更新": through the dispatch gate, then the run; the window's state is
// restored once the run has ended, whatever its outcome.
void TfrmMain::startUpdate()
{
    // m_starting covers the asynchronous gate phase before m_updating is set, so a second click
    // during the gate is ignored.
    if (m_updating || m_starting || m_product->Checking())
        return;
    // Settings that name no source are refused before the service is asked and before the main
    // program is told to quit.
    const QString refusal = m_product->DownloadRefusal();
    if (!refusal.isEmpty()) {
        Messages::ask(this, refusal, kBoxCaption, Messages::Icon::Information, Messages::Ok);
        return;
    }
    m_starting = true;
    setForceEnabled(false);
    // The gate's callback may run synchronously or after a service reply. A refusal goes straight
    // to runEnded without setting m_updating.
    CheckDispatchGate([this](bool pass) {
        if (!pass) {
            runEnded();
            return;
        }
        m_updating = true;
        btnUpdate->setText(kStopUpdate);
        actCheckVer->setEnabled(false);
        btnEditCfg->setEnabled(false);
        RunUpdate([this](bool ok) {
            // A failed run still showing kStopUpdate gets kUpdateNow back; a run that reached
            // installed keeps kDone.
            if (!ok && btnUpdate->text() == kStopUpdate)
                btnUpdate->setText(kUpdateNow);
            runEnded();
        });
    });
}

// The window is ready for the next command; a check that runs meanwhile keeps its controls.
void TfrmMain::runEnded()
{
    m_updating = false;
    m_starting = false;
    // While a check runs, its controls stay disabled and checkDone restores them.
    if (!m_product->Checking()) {
        actCheckVer->setEnabled(true);
        btnEditCfg->setEnabled(true);
        setForceEnabled(true);
    }
    // A self-update that arrived meanwhile hands over now.
    m_freshet->RunEnded();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        // The close is queued and runs closeEvent again; by then the login is cleared and
        // m_loggingOut is false, so it goes through unless an update is again under way.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TfrmMain::CheckDispatchGate(std::function<void(bool)> done)
{
    // Sites of a content-delivery network are not rationed.
    const QString site = m_product->DownloadSite().isEmpty() ? m_freshet->Config()->RemoteSite() : m_product->DownloadSite();
    const QString marker = ReadDispatchUnrationedSite(m_freshet->Config()->fileName());
    if (!marker.isEmpty() && site.contains(marker)) {
        done(true);
        return;
    }
    if (!m_dispatch) {
        done(true);
        return;
    }
    m_dispatch->IsAlive([this, done](bool alive) {
        if (!alive) {
            // A dead service lets the update through without asking CanLogIn.
            done(true); // a missing or broken service never blocks an update
            return;
        }
        tryLogIn(done);
    });
}

void TfrmMain::tryLogIn(std::function<void(bool)> done)
{
    m_dispatch->CanLogIn(MachineId(), [this, done](bool can) {
        if (can)
            done(true);
        else
            askBusy(done);
    });
}

void TfrmMain::askBusy(std::function<void(bool)> done)
{
    // AskServerBusy's answer 2 asks CanLogIn again, as often as the user picks it. Answer 1 fails
    // the gate and then follows the package link, which may close the window. Any other answer
    // only fails the gate.
    switch (AskServerBusy(this)) {
    case 2:
        tryLogIn(done);
        break;
    case 1:
        done(false);
        lblDownPackedClick();
        break;
    default:
        done(false);
        break;
    }
}

void TfrmMain::RunUpdate(std::function<void(bool)> done)
{
    btnRunSoftware->setEnabled(false);
    // m_runDone is called once, by finishRun; m_loginId is cleared so a failure before login logs
    // nothing out.
    m_runDone = std::move(done);
    m_runOk = false;
    m_loginId.clear();
    if (!m_dispatch) {
        loggedIn(false);
        return;
    }
    m_dispatch->IsAlive([this](bool alive) {
        if (!alive) {
            loggedIn(false);
            return;
        }
        // Only the returned uId matters: the ok flag and the error text are not used.
        m_dispatch->LogIn(MachineId(), [this](bool, const QString &uId, const QString &) {
            m_loginId = uId;
            if (m_loginId.isEmpty()) {
                // The service granted no login: the download does not run, and the user learns why.
                Messages::ask(this, QStringLiteral("升级服务器未分配登录号，本次升级未进行！请稍后重新升级或下载安装包升级！"), kBoxCaption,
                              Messages::Icon::Information, Messages::Ok);
                // With no login held, finishRun ends the run at once, without a log-out.
                finishRun(false);
                return;
            }
            // The keep-alive timer is restarted with the same default interval, now that
            // keepAliveWanted can hold.
            tmrUpdateDispatchAcvive->start(FreshetTiming("keepAlive", 120000));
            loggedIn(true);
        });
    });
}

// Only now is the main program told to quit: the gate has let the update through and, where the
// service answers, it has granted a login.
void TfrmMain::loggedIn(bool alive)
{
    // Without the service there is no host to ask, so the job's current site stays.
    if (!alive) {
        download();
        return;
    }
    m_dispatch->GetUpdateHost(m_product->ProductInsideName(), [this](const QString &host) {
        const QString site = NormalizeUpdateHost(host);
        // An empty normalized host keeps the site the job already has.
        if (!site.isEmpty())
            m_product->SetDownloadSite(site);
        download();
    });
}

void TfrmMain::download()
{
    // closeEvent sets m_closeAfterRun when the user closes during the service calls; the run then
    // ends here without downloading.
    if (m_closeAfterRun) {
        finishRun(false); // the user closed the window while the service was asked
        return;
    }
    // A one-shot connection: the handler disconnects itself on the first DownloadDone, and the
    // shared_ptr keeps the Connection alive inside the lambda that owns it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_product, &TUpdateProduct::DownloadDone, this, [this, connection](bool ok) {
        disconnect(*connection);
        m_runOk = ok;
        // An install started by the download's end finishes before the run is over.
        if (!m_product->Installing())
            finishRun(ok);
    });
    // The exit patience is set only when an invoker thread id is known.
    if (m_freshet->InvokerThreadId() != 0)
        m_product->SetExitPatience(FreshetTiming("mainExitPatience", 30000));
    if (!m_product->Download(chkIsServer->isChecked())) {
        disconnect(*connection);
        // The settings may have changed while the service was asked.
        const QString refusal = m_product->DownloadRefusal();
        if (!refusal.isEmpty())
            Messages::ask(this, refusal, kBoxCaption, Messages::Icon::Information, Messages::Ok);
        finishRun(false);
        return;
    }
    // Only a download that really runs tells the main program to quit.
    m_freshet->NotifyInvoker(nkTerminateApp);
}

// The run ends only once the service has the log-out: a hand-over to a new updater, which waits
// for the run's end, ends this process and with it any call still on its way.
void TfrmMain::finishRun(bool ok)
{
    // A second call during the log-out is ignored, and the run ends with the ok value of the first
    // call.
    if (m_loggingOut)
        return; // the run ends when the log-out has been answered
    const QString loginId = m_loginId;
    // The login is copied and then cleared at once, so the keep-alive timer and closeEvent no
    // longer see a held login.
    m_loginId.clear();
    tmrUpdateDispatchAcvive->stop();
    // While a check runs, the bars are left as they are.
    if (!m_product->Checking())
        clearProgress();
    btnRunSoftware->setEnabled(true);
    auto end = [this, ok] {
        m_loggingOut = false;
        if (m_runDone) {
            // m_runDone is moved out and set to null before it is called, so the callback can
            // start a new run and store a new m_runDone without losing it.
            const auto done = std::move(m_runDone);
            m_runDone = nullptr;
            done(ok);
        }
    };
    if (loginId.isEmpty()) {
        end();
        return;
    }
    m_loggingOut = true;
    m_dispatch->LogOut(loginId, end);
}

void TfrmMain::clearProgress()
{
    pbDetail->setValue(0);
    pbMain->setValue(0);
    lblPbHint->clear();
}

// True only while updating, with a service and a granted login.
bool TfrmMain::keepAliveWanted() const { return m_updating && m_dispatch && !m_loginId.isEmpty(); }

void TfrmMain::tmrUpdateDispatchAcviveTimer()
{
    // The timer restarts only after a send, so it stays stopped once keepAliveWanted fails.
    tmrUpdateDispatchAcvive->stop();
    if (!keepAliveWanted())
        return;
    m_dispatch->SendActiveState(m_loginId);
    tmrUpdateDispatchAcvive->start();
}

void TfrmMain::downloadEnd(bool failed)
{
    // A question whether to stop the download has lost its reason.
    Messages::dismiss(this, kCloseQuestion);
    // m_updating is false while the download's outcome is handled, and true again only for the
    // install.
    m_updating = false;
    if (!m_product->Running()) {
        clearProgress();
        return;
    }
    m_restart = false;
    // The buttons' state is saved here and restored by installDone.
    m_updateWasEnabled = btnUpdate->isEnabled();
    m_runWasEnabled = btnRunSoftware->isEnabled();
    btnUpdate->setEnabled(false);
    btnRunSoftware->setEnabled(false);
    // After a failed download both buttons stay disabled.
    if (failed) {
        Messages::ask(this, QStringLiteral("有文件下载异常，本次升级失败! 请重新升级或下载安装包升级！"), kBoxCaption,
                      Messages::Icon::Information, Messages::Ok);
        return;
    }
    m_updating = true;
    m_product->Install();
}

void TfrmMain::installed(const TInstallResult &result)
{
    m_updating = false;
    if (!m_product->Running()) {
        clearProgress();
        return;
    }
    lstResult->clear();
    // The panel lists the result's counts: total, downloaded, installed and failed.
    lstResult->addItems({QStringLiteral("更新结果如下："), QStringLiteral("%1个文件需要更新。").arg(result.total),
                         QStringLiteral("成功下载%1个文件。").arg(result.downloaded),
                         QStringLiteral("%1个文件被更新。").arg(result.installed),
                         QStringLiteral("%1个文件更新失败。").arg(result.failed)});
    pnlUpdateRes->show();
    pnlUpdateRes->raise();
    btnUpdate->setText(kDone);
    // m_restart is read by installDone to decide whether to show the completion message.
    m_restart = result.restart;
}

void TfrmMain::installDone(const TInstallResult &result)
{
    Messages::dismiss(this, kCloseQuestion);
    // A partial install, for example 4 installed of 5, leaves the old version shown and offers the
    // update again.
    if (m_product->Running() && result.installed != result.total) {
        // Some files kept their old version: the installed version is still the old one, and the
        // update is offered again (its staged copies are reused).
        lblPbHint->setText(QStringLiteral("有文件更新失败，升级未完成"));
        lblNowVer->setText(m_freshet->Config()->ProductVer());
        lblUpdateHint->setText(QStringLiteral("建议更新"));
        btnUpdate->setText(kUpdateNow);
        btnUpdate->setEnabled(true);
        btnRunSoftware->setEnabled(m_runWasEnabled);
        Messages::ask(this, QStringLiteral("有文件更新失败，本次升级失败! 请重新升级或下载安装包升级！"), kBoxCaption,
                      Messages::Icon::Information, Messages::Ok);
    } else if (m_product->Running()) {
        lblPbHint->setText(kDone);
        lblNowVer->setText(m_product->ProductVer());
        lblUpdateHint->setText(QStringLiteral("无需更新"));
        btnUpdate->setEnabled(m_updateWasEnabled);
        btnRunSoftware->setEnabled(m_runWasEnabled);
        // The completion message depends on the launch mode: 0 and 2 get different texts, and any
        // other mode gets none.
        if (m_restart) {
            const quint8 mode = m_freshet->LaunchMode();
            if (mode == 0) {
                Messages::ask(this, QStringLiteral("升级已完成."), FreshetAppTitle(), Messages::Icon::Information, Messages::Ok);
            } else if (mode == 2) {
                Messages::ask(this, QStringLiteral("升级已完成，若软件还在运行，必须重新启动软件才能生效!"), FreshetAppTitle(),
                              Messages::Icon::Information, Messages::Ok);
                btnRunSoftware->setEnabled(true);
            }
        }
    }
    // m_runDone is still set only when this run's DownloadDone deferred finishRun to the install's
    // end.
    if (m_runDone)
        finishRun(m_runOk);
}

// ---------------------------------------------------------------------------------------------
// The other controls

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_updating) {
        const Messages::Button answer = Messages::ask(this, kCloseQuestion, QStringLiteral("提示"), Messages::Icon::Information,
                                                      Messages::Ok | Messages::Cancel, Messages::Cancel);
        if (answer != Messages::Ok) {
            event->ignore();
            return;
        }
        stopUpdate();
    }
    // The close is refused and repeated by runEnded once the log-out has been answered.
    if (!m_loginId.isEmpty() || m_loggingOut) {
        // The service still holds this run's login: the window closes once the log-out has been
        // answered, since its closing ends the program and any call still on its way.
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    // Only an accepted close tells the invoker to quit.
    m_freshet->NotifyInvoker(nkQuit);
    event->accept();
}

void TfrmMain::btnRunSoftwareClick()
{
    const QString name = m_freshet->Config()->MainExeName();
    if (Delphi::trim(name).isEmpty())
        return;
    // The stored name is resolved against the application folder, and the program is started only
    // when confine yields a path to an existing file.
    const std::optional<QString> path = ProgramPaths::confine(GetAppDir(), ProgramPaths::fromStored(name));
    if (path && QFileInfo(*path).isFile())
        Platform::RunProcess(*path, {}, false);
}

// Only a web address is opened: the setting comes from a file anyone with access to the folder
// can change, and another scheme could start any program.
void TfrmMain::lblDownPackedClick()
{
    const QUrl url(Delphi::trim(m_freshet->Config()->InstallPackageURL()));
    if (!isWebAddress(url))
        return;
    // Without a browser the window stays, so that the user can still read the address.
    if (openInBrowser(url))
        close();
}

// The desktop's browser opens the address; when it cannot, the user learns it with the address.
bool TfrmMain::openInBrowser(const QUrl &url)
{
    // A failed open leaves the address in a message box for the user to copy.
    if (urlOpener()(url))
        return true;
    Messages::ask(this, QStringLiteral("无法打开浏览器。请在浏览器中打开下面的地址：\n%1").arg(url.toString()), kBoxCaption,
                  Messages::Icon::Information, Messages::Ok);
    return false;
}

void TfrmMain::btnEditCfgClick()
{
    // The dialog lives on the stack and is shown modally, and it edits the same config object the
    // window reads.
    TfrmEdtCfg dialog(m_freshet->Config(), this);
    Messages::execDialog(&dialog);
}

void TfrmMain::tmrUpdateSelfTimer()
{
    tmrUpdateSelf->stop();
    // The self-update's result is not used here.
    m_freshet->RunSelfUpdate(m_self, [](bool) {});
}

// ---------------------------------------------------------------------------------------------
// The hint page

void TfrmMain::tmrBrowserHintWebSiteTimer()
{
    tmrBrowserHintWebSite->stop();
    QString address = Delphi::trim(m_freshet->Config()->UpdateHintWebSite());
    // An empty setting falls back to FreshetDefault.htm in the application folder.
    if (address.isEmpty())
        address = GetAppDir() + QStringLiteral("/FreshetDefault.htm");
    const QUrl url(address);
    if (isWebAddress(url)) {
        // The manager is created on first use and is a child of the window, as each reply is of
        // the manager.
        if (!m_hintNetwork)
            m_hintNetwork = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setTransferTimeout(FreshetTiming("hintTimeout", 15000));
        QNetworkReply *reply = m_hintNetwork->get(request);
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxHintPage)
                reply->abort();
        });
        // Any error, including the abort past the size cap or the time-out, leaves the current
        // page as it is. At most kMaxHintPage bytes are read.
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                return; // errors are ignored: the page stays as it is
            const QByteArray bytes = reply->read(kMaxHintPage);
            // The encoding comes from the page's BOM or meta charset; when none is found, the
            // bytes are read as UTF-8.
            QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
            showHint(decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes), url);
        });
        return;
    }
    // A file URL gives its local path; anything else is treated as a stored program path.
    const QString path = url.isLocalFile() ? url.toLocalFile() : ProgramPaths::fromStored(address);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(kMaxHintPage);
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // The absolute file URL is used as the base, so relative links and images resolve next to the
    // file.
    showHint(decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

// No scripts run; the page sits flush in the area without border or margin.
void TfrmMain::showHint(const QString &html, const QUrl &base)
{
    // The base URL is set before the HTML, so relative resources in the new page resolve against
    // it.
    wbUpdateHint->document()->setBaseUrl(base);
    wbUpdateHint->setHtml(html);
    wbUpdateHint->document()->setDocumentMargin(0);
}
