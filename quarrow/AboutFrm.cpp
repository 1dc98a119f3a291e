/*
 * Builds the About dialog: a fixed-size window with a picture painted in code on the left and, on
 * the right, the product name, a version line, the purpose and publisher texts, and an OK button.
 * The version line starts empty and is filled by FillVersion each time the dialog is shown, from
 * the running program file's version and modification date.
 */
#include "AboutFrm.h"

#include "AppState.h"
#include "UpdateSupport.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Paints a 120×260 pixmap: a vertical blue gradient, faint white lines every 24 pixels from y=20
// to y=236 (ten lines), and a large white "Q" in the middle.
QPixmap aboutPicture()
{
    QPixmap pixmap(120, 260);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 260);
    gradient.setColorAt(0, QColor(0x2f, 0x6e, 0xba));
    gradient.setColorAt(1, QColor(0x1b, 0x3f, 0x6e));
    painter.fillRect(pixmap.rect(), gradient);
    // Alpha 60 of 255 keeps the lines faint over the gradient.
    painter.setPen(QColor(255, 255, 255, 60));
    for (int y = 20; y < 260; y += 24)
        painter.drawLine(10, y, 110, y);
    QFont font;
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return pixmap;
}

} // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于..."));
    // The size is fixed, so the word-wrapped labels must fit inside 428×347.
    setFixedSize(428, 347);

    auto *picture = new QLabel(this);
    picture->setPixmap(aboutPicture());
    picture->setAlignment(Qt::AlignTop);

    auto *name = new QLabel(ProductName(), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 3);
    name->setFont(bold);
    name->setWordWrap(true);
    // Kept as a member so FillVersion can set its text after construction; the object name lets it
    // be looked up by name.
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setWordWrap(true);
    auto *purpose = new QLabel(QStringLiteral("建设工程资料的填写、签章、打印与导出。"), this);
    purpose->setWordWrap(true);
    auto *publisher = new QLabel(QStringLiteral("Quarrow 开发组\n技术支持：请与软件供应商联系"), this);
    publisher->setWordWrap(true);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(name);
    text->addSpacing(12);
    text->addWidget(lblVersion);
    text->addSpacing(12);
    text->addWidget(purpose);
    text->addWidget(publisher);
    text->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    text->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    // Stretch factor 1 gives the text column all spare width; the picture keeps its pixmap's
    // width.
    layout->addLayout(text, 1);
}

void TfrmAbout::FillVersion()
{
    const QString program = QCoreApplication::applicationFilePath();
    lblVersion->setText(QStringLiteral("文件版本：") + GetFileVersionText(program) + QStringLiteral("  ")
                        + QStringLiteral("修改日期：")
                        + GetFileModifiedTime(program).toString(QStringLiteral("yyyy-MM-dd")));
}

// Filling on each show picks up a program file changed since the dialog was made; it runs before
// the base call so the text is in place when the dialog appears.
void TfrmAbout::showEvent(QShowEvent *event)
{
    FillVersion();
    QDialog::showEvent(event);
}
