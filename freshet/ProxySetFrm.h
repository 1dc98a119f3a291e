#pragma once
// The proxy dialog: a direct connection or an HTTP proxy with an optional login. It shows the
// [Proxy] settings and, on OK, stores them, so that what the user enters takes effect.
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAppConfig;

class TfrmProxySet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProxySet(TAppConfig *config, QWidget *parent = nullptr);

    // The checks of "确定"; true when the entries are complete (the dialog then closes with OK).
    bool Validate();

    QRadioButton *rbDirect, *rbProxy;
    QGroupBox *grpServer, *grpUser;
    QLineEdit *edtProxyServer, *edtProxyPort, *edtProxyUser, *edtProxyPwd;
    QPushButton *btnOk, *btnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setProxyEnabled(bool enabled);
    void store();

    TAppConfig *m_config;
};
