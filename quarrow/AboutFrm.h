#pragma once
// The About box: product name, version and date of the program file.
#include <QDialog>

class QLabel;

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    // "文件版本：a.b.c.d  修改日期：YYYY-MM-DD" of the program file.
    void FillVersion();
    QLabel *lblVersion = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
