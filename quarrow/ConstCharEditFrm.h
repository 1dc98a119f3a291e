#pragma once
// The palette's "编辑": a small text editor for "ConstChar.ini" that keeps the file GBK, as the
// palette reads it, and its line ends. A desktop editor would save the file as UTF-8 and the
// palette would show it garbled.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TConstCharEditFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TConstCharEditFrm(const QString &path, QWidget *parent = nullptr);

    // Reads the file (a missing one is an empty text); false with a message when it cannot.
    bool LoadFile();
    // "保存(&S)": writes the text back atomically in GBK and closes; a failure is told and the
    // dialog stays open with the text.
    void Save();

    QPlainTextEdit *memText = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;

public Q_SLOTS:
    // "取消(&C)", Escape and the close box: changed text is given up only after a Yes.
    void reject() override;

private:
    QString m_path;
    QString m_lineEnd = QStringLiteral("\r\n");
};

// Runs the editor on `path`; true when the file was saved.
bool EditConstCharFile(const QString &path, QWidget *parent = nullptr);
