/*
 * Edits the palette's character file as plain text and writes it back in GBK. LoadFile reads the
 * file and notes its line-end style, and Save writes the edited text back with that style and
 * accepts. reject asks before giving up unsaved edits. EditConstCharFile shows the dialog only
 * when LoadFile succeeds.
 */
#include "ConstCharEditFrm.h"

#include "GbkText.h"
#include "MessageService.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TConstCharEditFrm::TConstCharEditFrm(const QString &path, QWidget *parent) : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("ConstCharEditFrm"));
    setWindowTitle(QStringLiteral("编辑常用字符 - %1").arg(QFileInfo(path).fileName()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    memText = new QPlainTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(14);
    memText->setFont(font);
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memText, 1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TConstCharEditFrm::Save);
    connect(btnCancel, &QPushButton::clicked, this, &TConstCharEditFrm::reject);
    resize(520, 360);
}

bool TConstCharEditFrm::LoadFile()
{
    QString text;
    // A missing file leaves the text empty and still counts as loaded, so the editor can create
    // the file.
    if (QFileInfo::exists(m_path)) {
        bool ok = false;
        text = Gbk::readFile(m_path, &ok);
        if (!ok) {
            Messages::warning(parentWidget(), QStringLiteral("无法读取文件“%1”。").arg(m_path));
            return false;
        }
    }
    // Written back with the file's own line ends: LF when it has only those, else CR LF.
    if (text.contains(QLatin1Char('\n')) && !text.contains(QStringLiteral("\r\n")))
        m_lineEnd = QStringLiteral("\n");
    // The edit box works with LF only; Save turns each LF back into m_lineEnd.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memText->setPlainText(text);
    // Cleared after setPlainText, so loading alone does not make reject ask for confirmation.
    memText->document()->setModified(false);
    return true;
}

void TConstCharEditFrm::Save()
{
    QString text = memText->toPlainText();
    // With CR LF as the style, every LF from the edit box becomes CR LF.
    if (m_lineEnd != QStringLiteral("\n"))
        text.replace(QLatin1Char('\n'), m_lineEnd);
    QString error;
    if (!Gbk::writeFile(m_path, text, &error)) {
        Messages::warning(this, QStringLiteral("文件“%1”未能保存：%2").arg(m_path, error));
        return;
    }
    memText->document()->setModified(false);
    accept();
}

void TConstCharEditFrm::reject()
{
    // Unchanged text closes at once; changed text closes only when the user confirms.
    if (memText->document()->isModified()
        && !Messages::confirm(this, QStringLiteral("常用字符的修改还没有保存，要放弃这些修改吗？")))
        return;
    QDialog::reject();
}

bool EditConstCharFile(const QString &path, QWidget *parent)
{
    TConstCharEditFrm dialog(path, parent);
    // An unreadable file ends here after its warning, and the dialog is never shown.
    if (!dialog.LoadFile())
        return false;
    return Messages::execDialog(&dialog) == QDialog::Accepted;
}
