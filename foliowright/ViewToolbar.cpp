/*
 * Builds a fixed-size dialog with one check box per toolbar, each wired so that ticking it shows
 * its bar and clearing it hides it at once, not on close. Boxes pair with bars by position in
 * `bars`. The close button only accepts the dialog, because every change has already been applied.
 */
#include "ViewToolbar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

TViewToolbarFrm::TViewToolbarFrm(const QList<QToolBar *> &bars, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ViewToolbarFrm"));
    setWindowTitle(QStringLiteral("工具栏"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *group = new QGroupBox(QStringLiteral("显示工具栏"), this);
    auto *groupLayout = new QVBoxLayout(group);
    const struct { QCheckBox **box; const char *name; const char *caption; } boxes[] = {
        {&chkCommon, "chkCommon", "常用工具栏"}, {&chkFormat, "chkFormat", "格式工具栏"}, {&chkHelper, "chkHelper", "辅助工具栏"}};
    int i = 0;
    for (const auto &b : boxes) {
        *b.box = new QCheckBox(QString::fromUtf8(b.caption), group);
        (*b.box)->setObjectName(QLatin1String(b.name));
        // QList::value gives null past the end, so with fewer than three bars the extra boxes stay
        // checked and act on nothing.
        QToolBar *bar = bars.value(i++);
        // The box shows the bar as it is, so the first click always does what it says.
        (*b.box)->setChecked(!bar || !bar->isHidden());
        if (bar)
            connect(*b.box, &QCheckBox::toggled, bar, &QToolBar::setVisible);
        groupLayout->addWidget(*b.box);
    }
    btnClose = new QPushButton(QStringLiteral("关 闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}
