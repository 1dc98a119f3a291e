/*
 * Each series step follows the same path: the radio groups and fields become options, seriesBlock
 * names the cells, protection is checked, then fillSeries writes.
 */
#include "FillSeriesDialog.h"

#include "CellDateTime.h"
#include "DialogButtons.h"
#include "MessageService.h"
#include "TCell.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace cellctrl {

namespace {

// Button ids follow caption order from 0 upward, so checkedId() can be cast straight to
// SeriesOptions enums when the captions are listed in enum order.
QGroupBox *radioBox(const QString &title, const QStringList &captions, QButtonGroup *group)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions[i]);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch();
    return box;
}

// Answers nothing when the trimmed text is not a number or reads as infinity or NaN, so step and
// stop are always finite.
std::optional<double> readNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

FillSeriesDialog::FillSeriesDialog(TCell *cell, const CellRange &block)
    : QDialog(cell), cell_(cell), block_(block.normalized())
{
    setObjectName(QStringLiteral("FillSeriesDialog"));
    setWindowTitle(QStringLiteral("序列"));
    direction = new QButtonGroup(this);
    type = new QButtonGroup(this);
    unit = new QButtonGroup(this);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(radioBox(QStringLiteral("序列产生在"), {QStringLiteral("行(&R)"), QStringLiteral("列(&C)")}, direction));
    boxes->addWidget(radioBox(QStringLiteral("类型"),
                              {QStringLiteral("等差序列(&L)"), QStringLiteral("等比序列(&G)"), QStringLiteral("日期(&D)"),
                               QStringLiteral("自动填充(&F)")},
                              type));
    boxes->addWidget(radioBox(QStringLiteral("日期单位"),
                              {QStringLiteral("日(&A)"), QStringLiteral("工作日(&W)"), QStringLiteral("月(&M)"),
                               QStringLiteral("年(&Y)")},
                              unit));
    // A block wider than tall runs along its rows, as the user most likely means.
    direction->button(block_.col2 - block_.col1 > block_.row2 - block_.row1 ? 0 : 1)->setChecked(true);
    // The enum values double as button ids here, so these pick 等差序列 and 日.
    type->button(SeriesOptions::Arithmetic)->setChecked(true);
    unit->button(SeriesOptions::Day)->setChecked(true);
    connect(type, &QButtonGroup::idClicked, this, [this] { typeChanged(); });

    step = new QLineEdit(QStringLiteral("1"));
    stop = new QLineEdit;
    stop->setPlaceholderText(QStringLiteral("不限"));
    auto *values = new QFormLayout;
    values->addRow(QStringLiteral("步长值(&S):"), step);
    values->addRow(QStringLiteral("终止值(&O):"), stop);

    auto *buttons = okCancelButtons(this, [this] { return apply(); });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    layout->addLayout(values);
    layout->addWidget(buttons);
    // Run once by hand so the enabled state fits the default type before any click.
    typeChanged();
}

void FillSeriesDialog::typeChanged()
{
    // Date units only matter for 日期, and 自动填充 reads no step, so the step field is off for it.
    const bool dates = type->checkedId() == SeriesOptions::Dates;
    for (QAbstractButton *b : unit->buttons())
        b->setEnabled(dates);
    step->setEnabled(type->checkedId() != SeriesOptions::Auto);
}

std::optional<SeriesOptions> FillSeriesDialog::options()
{
    SeriesOptions o;
    o.alongRows = direction->checkedId() == 0;
    o.type = SeriesOptions::Type(type->checkedId());
    o.unit = SeriesOptions::DateUnit(unit->checkedId());
    if (o.type != SeriesOptions::Auto) {
        const auto s = readNumber(step->text());
        // Builds the 序列 dialog from three radio groups (direction, type, date unit) and the step
        // and stop fields. On 确定, options() turns them into SeriesOptions, reporting any bad
        // number itself. apply() then asks seriesBlock which cells the series would reach and
        // checks that range against protection. Only after both checks pass does it call
        // fillSeries, and it answers false after any message. typeChanged() enables the unit
        // buttons and the step field only where the chosen type uses them.
        if (!s || (o.type == SeriesOptions::Dates && *s != std::trunc(*s))) {
            Messages::warning(this, o.type == SeriesOptions::Dates ? QStringLiteral("日期的步长值必须是整数。")
                                                                   : QStringLiteral("步长值必须是数值。"));
            step->setFocus();
            return std::nullopt;
        }
        o.step = *s;
    }
    if (!stop->text().trimmed().isEmpty()) {
        std::optional<double> s;
        // For date and automatic series, the stop is first read as a date and stored as its OLE
        // date number. Failing that, or for other types, it is read as a plain number.
        if (o.type == SeriesOptions::Dates || o.type == SeriesOptions::Auto) {
            if (const auto d = readDateText(stop->text()))
                s = toOleDate(*d);
        }
        if (!s)
            s = readNumber(stop->text());
        if (!s) {
            Messages::warning(this, QStringLiteral("终止值必须是数值或日期。"));
            stop->setFocus();
            return std::nullopt;
        }
        o.stop = s;
    }
    return o;
}

bool FillSeriesDialog::apply()
{
    const auto o = options();
    if (!o)
        return false;
    // Commits any cell still being typed so seriesBlock and fillSeries see its value.
    cell_->CommitCellEdit();
    // From one cell the series runs to the stop value: those cells are the ones to check.
    const auto target = seriesBlock(*cell_->workbook(), cell_->GetCurSheet(), block_, *o);
    // seriesBlock answers either a reason text or the range the fill would touch.
    if (const QString *why = std::get_if<QString>(&target)) {
        Messages::warning(this, *why);
        return false;
    }
    if (const QString why = cell_->changeRefusal(std::get<CellRange>(target), cell_->GetCurSheet()); !why.isEmpty()) {
        cell_->reportRefusal(why);
        Messages::warning(this, why);
        return false;
    }
    QString error;
    // written_ takes the count even when an error text comes back; the error still makes apply
    // answer false.
    written_ = fillSeries(*cell_->workbook(), cell_->GetCurSheet(), block_, *o, &error);
    if (!error.isEmpty()) {
        Messages::warning(this, error);
        return false;
    }
    return true;
}

} // namespace cellctrl
