/*
 * Builds a fixed-size about dialog with a standard style icon on the left, four text lines stacked
 * on the right, and a right-aligned OK button that accepts the dialog. The labels are kept in
 * Lines in display order, so the first one can be styled as the title and callers can reach each
 * line afterwards.
 */
#include "About2.h"

#include "FileVersion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAbout2Frm::TAbout2Frm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About2Frm"));
    setWindowTitle(QStringLiteral("关于表单设计器"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    const QStringList texts = {QStringLiteral("Foliowright 表单设计器"),
                               QStringLiteral("版本：%1").arg(FileVersion::own()),
                               QStringLiteral("设计工程资料表格的版式、变量格和印章"),
                               QStringLiteral("Quarrow 工程资料管理系统的组成部分")};
    auto *text = new QVBoxLayout;
    for (const QString &line : texts) {
        auto *label = new QLabel(line, this);
        Lines << label;
        text->addWidget(label);
    }
    // Lines.first() is the title because labels are appended in the order of texts. The font is
    // taken from that label, so the enlargement follows the current style: 9 pt becomes 11.7 pt.
    QFont title = Lines.first()->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.3);
    Lines.first()->setFont(title);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    // Passing this installs the layout on the dialog, and the nested top and buttons layouts are
    // parented through it.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}
