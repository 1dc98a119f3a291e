#pragma once
// The settings dialog "升级参数设置": update over the network (the site's address) or from a LAN
// share (its folder), and the proxy.
#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TAppConfig;

// Tells the user that the settings file could not be written, and why.
void ReportSettingsNotSaved(QWidget *parent, const TAppConfig *config);

class TfrmEdtCfg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEdtCfg(TAppConfig *config, QWidget *parent = nullptr);

    // "确定": stores the chosen kind with its address, or says what is missing; closes either way.
    void Confirm();

    QRadioButton *rbNetwork, *rbLan;
    QLineEdit *edt_RemoteSite, *edtHost;
    QToolButton *btnBrowseHost;
    QPushButton *btnOk, *btnCancel, *btn_SerSet;

private:
    void setKind(int index);

    TAppConfig *m_config;
    QButtonGroup *m_kind;
};
