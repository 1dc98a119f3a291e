/*
 * Builds the page-setup dialog from one sheet's PrintSettings and turns its fields back into
 * PrintSettings. The constructor fills each control from the given settings and keeps a copy of
 * them in base_. settings() starts from that copy and overwrites only what the dialog shows, so
 * other members pass through unchanged. accept() runs the same check the printing code uses
 * (checkPageSetup) on those settings and keeps the dialog open with a warning while it reports a
 * problem.
 */
#include "CellPageSetupDialog.h"

#include "CellPrinting.h"
#include "DialogButtons.h"

#include "MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace cellctrl {

namespace {

// The start value is clamped into [min, max] first, so a stored value out of range opens at the
// nearest bound; for example, a margin above MaxMargin shows as MaxMargin.
QSpinBox *spin(int min, int max, int value, const QString &suffix = QString())
{
    auto *box = new QSpinBox;
    box->setRange(min, max);
    box->setValue(std::clamp(value, min, max));
    box->setSuffix(suffix);
    return box;
}

} // namespace

CellPageSetupDialog::CellPageSetupDialog(const PrintSettings &settings, QWidget *parent)
    : QDialog(parent), base_(settings)
{
    setObjectName(QStringLiteral("CellPageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));

    paper = new QComboBox;
    for (const PaperKind &kind : paperKinds())
        paper->addItem(kind.caption, kind.code);
    // findData gives -1 for a paper code the list lacks; the first kind (A4) is shown then, and
    // settings() will write A4's code back.
    const int at = paper->findData(settings.paper);
    paper->setCurrentIndex(at >= 0 ? at : 0);
    // An orientation of 1 opens as landscape; any other stored value opens as portrait.
    portrait = new QRadioButton(QStringLiteral("纵向"));
    landscape = new QRadioButton(QStringLiteral("横向"));
    (settings.orientation == 1 ? landscape : portrait)->setChecked(true);
    auto *paperBox = new QGroupBox(QStringLiteral("纸张"));
    auto *paperForm = new QFormLayout(paperBox);
    paperForm->addRow(QStringLiteral("纸张大小:"), paper);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(portrait);
    orientation->addWidget(landscape);
    orientation->addStretch();
    paperForm->addRow(QStringLiteral("方向:"), orientation);

    const QString mm = QStringLiteral(" 毫米");
    top = spin(0, MaxMargin, settings.marginTop, mm);
    bottom = spin(0, MaxMargin, settings.marginBottom, mm);
    left = spin(0, MaxMargin, settings.marginLeft, mm);
    right = spin(0, MaxMargin, settings.marginRight, mm);
    hcenter = new QCheckBox(QStringLiteral("水平居中"));
    hcenter->setChecked(settings.hcenter != 0);
    vcenter = new QCheckBox(QStringLiteral("垂直居中"));
    vcenter->setChecked(settings.vcenter != 0);
    auto *marginBox = new QGroupBox(QStringLiteral("页边距"));
    auto *margins = new QGridLayout(marginBox);
    margins->addWidget(new QLabel(QStringLiteral("上:")), 0, 0);
    margins->addWidget(top, 0, 1);
    margins->addWidget(new QLabel(QStringLiteral("下:")), 0, 2);
    margins->addWidget(bottom, 0, 3);
    margins->addWidget(new QLabel(QStringLiteral("左:")), 1, 0);
    margins->addWidget(left, 1, 1);
    margins->addWidget(new QLabel(QStringLiteral("右:")), 1, 2);
    margins->addWidget(right, 1, 3);
    margins->addWidget(hcenter, 2, 1);
    margins->addWidget(vcenter, 2, 3);

    // A fit count above zero in either direction opens the dialog in page-fitting mode; otherwise
    // it opens in scale mode.
    const bool fitting = settings.fitWidth > 0 || settings.fitHeight > 0;
    byScale = new QRadioButton(QStringLiteral("缩放比例:"));
    byPages = new QRadioButton(QStringLiteral("调整为:"));
    (fitting ? byPages : byScale)->setChecked(true);
    // A scale of zero or less shows as 100 %, because paginate treats such a value as 100 as well.
    scale = spin(MinScalePercent, MaxScalePercent, settings.scalePercent > 0 ? settings.scalePercent : 100, QStringLiteral(" %"));
    pagesWide = spin(0, MaxFitPages, settings.fitWidth);
    pagesTall = spin(0, MaxFitPages, settings.fitHeight);
    // The special text replaces the value 0, the box's minimum, which means no limit in that
    // direction.
    pagesWide->setSpecialValueText(QStringLiteral("不限"));
    pagesTall->setSpecialValueText(QStringLiteral("不限"));
    auto *scaleBox = new QGroupBox(QStringLiteral("缩放"));
    auto *scaling = new QGridLayout(scaleBox);
    scaling->addWidget(byScale, 0, 0);
    scaling->addWidget(scale, 0, 1);
    scaling->addWidget(byPages, 1, 0);
    auto *pages = new QHBoxLayout;
    pages->addWidget(pagesWide);
    pages->addWidget(new QLabel(QStringLiteral("页宽")));
    pages->addWidget(pagesTall);
    pages->addWidget(new QLabel(QStringLiteral("页高")));
    scaling->addLayout(pages, 1, 1);
    // Only the controls of the chosen mode are editable; the other mode's values stay as they were
    // but are not used.
    auto enable = [this] {
        scale->setEnabled(byScale->isChecked());
        pagesWide->setEnabled(byPages->isChecked());
        pagesTall->setEnabled(byPages->isChecked());
    };
    // Only byScale is watched: the two buttons share the group box and exclude each other, so
    // switching either one toggles byScale. enable() then runs once by hand because no toggle
    // fires for the initial state.
    connect(byScale, &QRadioButton::toggled, this, enable);
    enable();

    header = new QLineEdit(settings.header);
    footer = new QLineEdit(settings.footer);
    auto *textBox = new QGroupBox(QStringLiteral("页眉/页脚"));
    auto *texts = new QFormLayout(textBox);
    texts->addRow(QStringLiteral("页眉:"), header);
    texts->addRow(QStringLiteral("页脚:"), footer);
    texts->addRow(new QLabel(QStringLiteral("&P 为页码，&N 为总页数。")));

    allSheets = new QCheckBox(QStringLiteral("应用于所有表页"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paperBox);
    layout->addWidget(marginBox);
    layout->addWidget(scaleBox);
    layout->addWidget(textBox);
    layout->addWidget(allSheets);
    layout->addWidget(okCancelButtons(this));
    setMinimumWidth(420);
}

PrintSettings CellPageSetupDialog::settings() const
{
    // Starting from base_ keeps the members the dialog has no control for.
    PrintSettings p = base_;
    p.paper = paper->currentData().toInt();
    p.orientation = landscape->isChecked() ? 1 : 0;
    p.marginTop = top->value();
    p.marginBottom = bottom->value();
    p.marginLeft = left->value();
    p.marginRight = right->value();
    p.hcenter = hcenter->isChecked() ? 1 : 0;
    p.vcenter = vcenter->isChecked() ? 1 : 0;
    // Fitted pages shrink from full size, as the scale box is off then.
    p.scalePercent = byPages->isChecked() ? 100 : scale->value();
    // In scale mode both counts become 0, which paginate reads as no fitting, so a count left in a
    // disabled box has no effect.
    p.fitWidth = byPages->isChecked() ? pagesWide->value() : 0;
    p.fitHeight = byPages->isChecked() ? pagesTall->value() : 0;
    p.header = header->text();
    p.footer = footer->text();
    return p;
}

QString CellPageSetupDialog::problem() const
{
    // Validates exactly what settings() would return.
    return checkPageSetup(settings());
}

bool CellPageSetupDialog::forAllSheets() const
{
    return allSheets->isChecked();
}

void CellPageSetupDialog::accept()
{
    // On a problem the dialog stays open with the fields as typed, so the user can correct them.
    if (const QString why = problem(); !why.isEmpty()) {
        Messages::warning(this, why);
        return;
    }
    QDialog::accept();
}

} // namespace cellctrl
