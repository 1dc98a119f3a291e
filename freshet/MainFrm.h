#pragma once
// The updater's window: the user checks for a new version, starts or stops the update, follows
// its progress and reads the result. The caption of "立即升级" is the window's state: "立即升级"
// (an update can start), "停止升级" (one runs), "完成" (nothing to do, or an install finished).
// Everything the window waits for (checks, the dispatch service, downloads, installs) comes back
// as a signal or a callback; no handler waits inside.
#include <QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class QToolButton;
class QUrl;
class TAppManage;
class TFile;
class TFreshet;
class TUpdateDispatchService;
class TUpdateProduct;
class TUpdateSelf;
struct TInstallResult;

class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    TfrmMain(TFreshet *freshet, TAppManage *manage, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Opening an address in the desktop's browser; tests replace it.
    using UrlOpener = std::function<bool(const QUrl &url)>;
    static void setUrlOpener(UrlOpener opener);

    // The dispatch gate before an update: `done(true)` lets it through.
    void CheckDispatchGate(std::function<void(bool pass)> done);
    // The download of an update with the dispatch login around it: `done(true)` when it succeeded.
    void RunUpdate(std::function<void(bool ok)> done);
    bool Updating() const { return m_updating; }
    // An update is starting (gate, login) or running.
    bool Busy() const { return m_updating || m_starting; }
    QString LoginId() const { return m_loginId; }

    // The handlers of the controls, as a click runs them.
    void btnUpdateClick();
    void lblForceUpdateClick();
    void lblDownPackedClick();
    void btnRunSoftwareClick();
    void btnEditCfgClick();

    QLabel *lblPbHint, *lbl1, *lblNowVer, *lblUpdateHint, *lbl3, *lblNewVer, *lblDownPacked, *lblForceUpdate;
    QProgressBar *pbDetail, *pbMain;
    QCheckBox *chkIsServer, *chkNotOpenNextTime;
    QPushButton *btnEditCfg, *btnRunSoftware;
    QToolButton *btnCheckVer, *btnUpdate;
    QMenu *pmUpdate;
    QAction *miForceUpdate;
    QTextBrowser *wbUpdateHint;
    QFrame *pnlUpdateRes;
    QListWidget *lstResult;
    QPushButton *btnCloseHint;
    QTimer *tmrAutoCheckVer, *tmrExpire, *tmrBrowserHintWebSite, *tmrUpdateSelf, *tmrUpdateDispatchAcvive;
    QAction *actCheckVer, *actUpdate, *actBrowserHintWebSite;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectProductEvents();
    void FormShow();

    void actCheckVerExecute();
    void tmrAutoCheckVerTimer();
    void tmrExpireTimer();
    void checkDone();
    void tmrBrowserHintWebSiteTimer();
    void tmrUpdateSelfTimer();
    void tmrUpdateDispatchAcviveTimer();

    void filesDescLoaded();
    void checkError();
    void downloadEnd(bool failed);
    void installDone(const TInstallResult &result);
    void installed(const TInstallResult &result);

    void startUpdate();
    void runEnded();
    void setForceEnabled(bool enabled);
    void stopUpdate();
    void loggedIn(bool alive);
    void download();
    void finishRun(bool ok);
    // Asks the dispatch service for a turn; a busy answer goes to askBusy (wait, retry or give up).
    void tryLogIn(std::function<void(bool)> done);
    void askBusy(std::function<void(bool)> done);
    void showHint(const QString &html, const QUrl &base);
    bool openInBrowser(const QUrl &url);
    bool keepAliveWanted() const;
    void clearProgress();

    TFreshet *m_freshet;
    TAppManage *m_manage;
    TUpdateSelf *m_self;
    TUpdateProduct *m_product;
    TUpdateDispatchService *m_dispatch;
    QNetworkAccessManager *m_hintNetwork = nullptr;
    QString m_loginId;
    bool m_updating = false;
    bool m_restart = false;
    bool m_checkUsable = true;
    bool m_starting = false;   // a start is between its click and the download (gate, login)
    bool m_loggingOut = false; // the run's log-out is on its way to the service
    bool m_closeAfterRun = false; // the user closed the window while the service held the login
    bool m_shown = false;
    int m_expireCount = 0;
    bool m_updateWasEnabled = false, m_runWasEnabled = false;
    std::function<void(bool)> m_runDone;
    bool m_runOk = false;
};
