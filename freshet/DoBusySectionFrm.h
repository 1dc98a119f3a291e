#pragma once
// The busy dialog: the dispatch service lets no more clients in just now.
#include <QDialog>

class QPushButton;

class TfrmBusySection : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBusySection(QWidget *parent = nullptr);
    // 1 "直接下载安装包", 2 "我想再试试", 0 cancelled.
    int Answer() const { return m_answer; }
    void Choose(int answer); // closes with OK for 1 and 2, else cancels

    QPushButton *btnDownload, *btnRetry, *btnCancel;

private:
    int m_answer = 0;
};

// Shows the dialog modally: 1, 2, or 0 when cancelled or closed.
quint8 AskServerBusy(QWidget *parent);
