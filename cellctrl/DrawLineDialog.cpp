/*
 * Draws or erases cell border lines over every selected range of the current sheet, from a
 * LineChoice holding the erase flag, a bitmask of line parts, a line code and a colour. The dialog
 * builds that choice from its mode buttons, style box, colour button and eight part check boxes,
 * and apply passes it to applyLineChoice. Each range is checked for an edit refusal before any
 * border changes, so a refused range leaves the whole selection untouched. The preset buttons and
 * the parts method convert between the check boxes and the LinePart bits in both directions.
 */
#include "DrawLineDialog.h"

#include "DialogButtons.h"
#include "LineStyles.h"
#include "MessageService.h"
#include "TCell.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cellctrl {

bool applyLineChoice(TCell *cell, const LineChoice &choice)
{
    const int sheet = cell->GetCurSheet();
    const QVector<CellRange> ranges = cell->selectedRanges();
    // The choice is rejected when no part is chosen or nothing is selected. When drawing, a line
    // code outside LineNone..LineCodeMax is also rejected; erasing ignores the code.
    if (choice.parts == 0 || ranges.isEmpty()
        || (!choice.erase && (choice.lineCode < LineNone || choice.lineCode > LineCodeMax)))
        return false;
    // All ranges are checked before the first change, so a refusal on a later range cannot leave
    // earlier ranges half changed.
    for (const CellRange &r : ranges) {
        const QString refusal = cell->changeRefusal(r.normalized(), sheet);
        if (!refusal.isEmpty()) {
            cell->reportRefusal(refusal);
            return false;
        }
    }
    const CellBulkUpdate bulk(cell);   // one undo step, one repaint
    // -1 means no colour index: it is used when erasing or when no colour was chosen.
    const int color = !choice.erase && choice.color.isValid() ? cell->FindColorIndex(choice.color, 1) : -1;
    // One line kind over a rectangle: drawn in the chosen style or erased (with the neighbour's
    // side that shows the same line).
    auto lines = [&](int c1, int r1, int c2, int r2, int kind) {
        if (choice.erase)
            cell->ClearRangeBorder(c1, r1, c2, r2, kind);
        else
            cell->SetRangeBorder(c1, r1, c2, r2, kind, choice.lineCode, color);
    };
    for (const CellRange &range : ranges) {
        // Ranges are normalised so the loops below can count upward from col1 and row1.
        const CellRange r = range.normalized();
        if (choice.parts & LinePartTop)
            lines(r.col1, r.row1, r.col2, r.row2, LinesTop);
        if (choice.parts & LinePartBottom)
            lines(r.col1, r.row1, r.col2, r.row2, LinesBottom);
        if (choice.parts & LinePartLeft)
            lines(r.col1, r.row1, r.col2, r.row2, LinesLeft);
        if (choice.parts & LinePartRight)
            lines(r.col1, r.row1, r.col2, r.row2, LinesRight);
        if (choice.parts & LinePartInnerH) {
            // Inner horizontal lines are the bottom edges of every row except the last. Rows 2 to
            // 5 give lines under rows 2, 3 and 4, and a one-row range gives none. The inner
            // vertical loop below does the same with right edges.
            for (int row = r.row1; row < r.row2; ++row)
                lines(r.col1, row, r.col2, row, LinesBottom);
        }
        if (choice.parts & LinePartInnerV) {
            for (int col = r.col1; col < r.col2; ++col)
                lines(col, r.row1, col, r.row2, LinesRight);
        }
        // A diagonal is applied over the whole rectangle with one call, like the outer edges.
        if (choice.parts & LinePartDiagDown)
            lines(r.col1, r.row1, r.col2, r.row2, LinesDiagDown);
        if (choice.parts & LinePartDiagUp)
            lines(r.col1, r.row1, r.col2, r.row2, LinesDiagUp);
    }
    return true;
}

// The dialog opens in drawing mode with the first style, the default colour and the full-grid
// preset.
DrawLineDialog::DrawLineDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("DrawLineDialog"));
    setWindowTitle(QStringLiteral("画线/抹线"));

    auto *mode = new QGroupBox(QStringLiteral("方式"));
    draw = new QRadioButton(QStringLiteral("画线(&D)"));
    erase = new QRadioButton(QStringLiteral("抹线(&E)"));
    draw->setChecked(true);
    auto *modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(draw);
    modeLayout->addWidget(erase);
    modeLayout->addStretch();

    auto *style = new QGroupBox(QStringLiteral("线型"));
    auto *styleForm = new QFormLayout(style);
    lineStyle = new QComboBox;
    lineStyle->addItems(lineStyleBoxItems());
    lineStyle->setCurrentIndex(0);
    colorButton_ = new QToolButton;
    colorButton_->setMinimumWidth(90);
    connect(colorButton_, &QToolButton::clicked, this, &DrawLineDialog::chooseColor);
    auto *defaultColor = new QPushButton(QStringLiteral("默认颜色"));
    connect(defaultColor, &QPushButton::clicked, this, [this] {
        color = QColor();
        showColor();
    });
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(colorButton_);
    colorRow->addWidget(defaultColor);
    colorRow->addStretch();
    styleForm->addRow(QStringLiteral("样式:"), lineStyle);
    styleForm->addRow(QStringLiteral("颜色:"), colorRow);
    // Erasing takes every style and colour away: the two boxes have nothing to say then.
    connect(erase, &QRadioButton::toggled, style, [style](bool on) { style->setEnabled(!on); });

    auto *which = new QGroupBox(QStringLiteral("线条"));
    auto *grid = new QGridLayout(which);
    top = new QCheckBox(QStringLiteral("上边线(&T)"));
    bottom = new QCheckBox(QStringLiteral("下边线(&B)"));
    left = new QCheckBox(QStringLiteral("左边线(&L)"));
    right = new QCheckBox(QStringLiteral("右边线(&R)"));
    innerH = new QCheckBox(QStringLiteral("内部横线(&H)"));
    innerV = new QCheckBox(QStringLiteral("内部竖线(&V)"));
    diagDown = new QCheckBox(QStringLiteral("正斜线(&X)"));
    diagUp = new QCheckBox(QStringLiteral("反斜线(&F)"));
    grid->addWidget(top, 0, 0);
    grid->addWidget(bottom, 0, 1);
    grid->addWidget(left, 1, 0);
    grid->addWidget(right, 1, 1);
    grid->addWidget(innerH, 2, 0);
    grid->addWidget(innerV, 2, 1);
    grid->addWidget(diagDown, 3, 0);
    grid->addWidget(diagUp, 3, 1);
    auto *quick = new QHBoxLayout;
    // The 无 preset has no bits, so it clears every box. The preset buttons are not auto-default,
    // so Return still reaches 确定.
    const std::pair<const char16_t *, int> presets[] = {
        {u"外框(&O)", LinePartOuter}, {u"内部(&I)", LinePartInner}, {u"全部(&A)", LinePartGrid}, {u"无(&N)", 0}};
    for (const auto &[caption, bits] : presets) {
        auto *b = new QPushButton(QString::fromUtf16(caption));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, parts = bits] { setParts(parts); });
        quick->addWidget(b);
    }
    grid->addLayout(quick, 4, 0, 1, 2);
    // Called only after all eight boxes exist, because setParts touches every one of them.
    setParts(LinePartGrid);

    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mode);
    layout->addWidget(style);
    layout->addWidget(which);
    layout->addWidget(buttons);
    showColor();
}

void DrawLineDialog::setParts(int bits)
{
    const std::pair<QCheckBox *, int> boxes[] = {
        {top, LinePartTop}, {bottom, LinePartBottom}, {left, LinePartLeft}, {right, LinePartRight},
        {innerH, LinePartInnerH}, {innerV, LinePartInnerV}, {diagDown, LinePartDiagDown}, {diagUp, LinePartDiagUp}};
    // A box is checked when its bit is set in bits.
    for (const auto &[box, bit] : boxes)
        box->setChecked(bits & bit);
}

int DrawLineDialog::parts() const
{
    // The inverse of setParts: one bit for each checked box.
    return (top->isChecked() ? LinePartTop : 0) | (bottom->isChecked() ? LinePartBottom : 0)
        | (left->isChecked() ? LinePartLeft : 0) | (right->isChecked() ? LinePartRight : 0)
        | (innerH->isChecked() ? LinePartInnerH : 0) | (innerV->isChecked() ? LinePartInnerV : 0)
        | (diagDown->isChecked() ? LinePartDiagDown : 0) | (diagUp->isChecked() ? LinePartDiagUp : 0);
}

void DrawLineDialog::chooseColor()
{
    // The picker starts from the current colour, or from black when none is chosen. Cancelling
    // leaves the colour unchanged.
    QColorDialog dialog(color.isValid() ? color : QColor(Qt::black), this);
    dialog.setObjectName(QStringLiteral("DrawLineColorDialog"));
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    color = dialog.currentColor();
    showColor();
}

void DrawLineDialog::showColor()
{
    // An invalid colour means the default: the button reads 默认(黑色) with no style. A chosen colour
    // fills the button, and its text turns white when the lightness is below 128, so a colour of
    // lightness 100 gets white text.
    colorButton_->setText(color.isValid() ? color.name() : QStringLiteral("默认(黑色)"));
    colorButton_->setStyleSheet(color.isValid() ? QStringLiteral("background:%1; color:%2")
                                                      .arg(color.name(), color.lightness() < 128 ? QStringLiteral("white")
                                                                                                 : QStringLiteral("black"))
                                                : QString());
}

LineChoice DrawLineDialog::choice() const
{
    LineChoice c;
    c.erase = erase->isChecked();
    c.parts = parts();
    // The code comes from the style box's text. applyLineChoice checks its range when drawing.
    c.lineCode = BorderStyleCode(lineStyle->currentText());
    c.color = color;
    return c;
}

bool DrawLineDialog::apply()
{
    return applyLineChoice(cell_, choice());
}

} // namespace cellctrl
