/*
 * Builds a tabbed cell-format dialog for a TCell and writes its changes back to the selection. The
 * constructor fills every widget from the current cell of the current sheet and ends by recording
 * what each widget shows in shown_. apply compares each widget with that record and writes only
 * the differing properties to each lead cell from forEachSelectedLead, inside one CellBulkUpdate.
 * Properties left alone therefore keep every selected cell's own value. The colours start invalid
 * and are written only once picked, and borders go onto the selection's range as a whole rather
 * than cell by cell.
 */
#include "CellFormatDialog.h"

#include "DialogButtons.h"
#include "LineStyles.h"
#include "TCell.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cellctrl {

void forEachSelectedLead(TCell *cell, const std::function<void(int, int)> &action)
{
    int col = 0, row = 0;
    // The loop runs while the getters return 0; `col` and `row` are updated in place on each call.
    for (int got = cell->GetFirstSelectedCell(col, row); got == 0; got = cell->GetNextSelectedCell(col, row)) {
        int c1, r1, c2, r2;
        // A cell inside a merge other than its top-left corner (c1, r1) is skipped, so each merged
        // range is formatted once, through its lead cell.
        if (cell->GetMergeRange(col, row, c1, r1, c2, r2) == 1 && (c1 != col || r1 != row))
            continue;
        action(col, row);
    }
}

namespace {

// The position of each name is the number type: the combo index goes straight to SetCellNumType.
const char *const NumTypeNames[] = {"常规", "数值", "货币", "日期", "时间", "百分比", "科学记数", "文本"};

void showColor(QToolButton *b, const QColor &c)
{
    // An invalid colour stands for "leave unchanged": the button then shows that word with no
    // background.
    b->setText(c.isValid() ? c.name() : QStringLiteral("不变"));
    b->setStyleSheet(c.isValid() ? QStringLiteral("background:%1").arg(c.name()) : QString());
}

} // namespace

CellFormatDialog::CellFormatDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("CellFormatDialog"));
    setWindowTitle(QStringLiteral("单元格格式"));
    const int sheet = cell->GetCurSheet(), col = cell->GetCurCol(), row = cell->GetCurRow();
    auto *tabs = new QTabWidget(this);
    // Every tab's caption in view: the dialog grows to the tab bar rather than scrolling it.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);

    auto *number = new QWidget;
    auto *nf = new QFormLayout(number);
    numType = new QComboBox;
    for (const char *n : NumTypeNames)
        numType->addItem(QString::fromUtf8(n));
    // Clamped so that a stored type outside 0..NumTypeMax still selects an existing entry.
    numType->setCurrentIndex(std::clamp(cell->GetCellNumType(col, row, sheet), 0, NumTypeMax));
    decimals = new QSpinBox;
    // -1 shows as the special text and means the digits as typed; 0..30 are fixed decimals.
    decimals->setRange(-1, 30);
    decimals->setSpecialValueText(QStringLiteral("按输入"));
    decimals->setValue(cell->GetCellDigital(col, row, sheet));
    separator = new QCheckBox(QStringLiteral("使用千位分隔符"));
    separator->setChecked(cell->GetCellSeparator(col, row, sheet) == SeparatorOn);
    nf->addRow(QStringLiteral("分类:"), numType);
    nf->addRow(QStringLiteral("小数位数:"), decimals);
    nf->addRow(separator);
    tabs->addTab(number, QStringLiteral("数字"));

    auto *align = new QWidget;
    auto *af = new QFormLayout(align);
    const int a = cell->GetCellAlign(col, row, sheet);
    hAlign = new QComboBox;
    hAlign->addItems({QStringLiteral("常规"), QStringLiteral("居左"), QStringLiteral("居中"), QStringLiteral("居右")});
    // The bits are tested in the order Left, HCenter, Right and the first match wins; e.g. a
    // holding only AlignHCenter gives index 2. hBits in apply uses the same order to map back.
    hAlign->setCurrentIndex(a & AlignLeft ? 1 : a & AlignHCenter ? 2 : a & AlignRight ? 3 : 0);
    vAlign = new QComboBox;
    vAlign->addItems({QStringLiteral("常规"), QStringLiteral("居上"), QStringLiteral("垂直居中"), QStringLiteral("居下")});
    vAlign->setCurrentIndex(a & AlignTop ? 1 : a & AlignVCenter ? 2 : a & AlignBottom ? 3 : 0);
    wrap = new QCheckBox(QStringLiteral("自动换行"));
    wrap->setChecked(cell->GetCellTextStyle(col, row, sheet) == TextWrap);
    af->addRow(QStringLiteral("水平对齐:"), hAlign);
    af->addRow(QStringLiteral("垂直对齐:"), vAlign);
    af->addRow(wrap);
    tabs->addTab(align, QStringLiteral("对齐"));

    auto *font = new QWidget;
    auto *ff = new QFormLayout(font);
    startFont_ = cell->GetCellFont(col, row, sheet);
    fontName = new QComboBox;
    fontName->setEditable(true);
    fontName->setInsertPolicy(QComboBox::NoInsert);
    fontName->setMaxVisibleItems(12);
    // The name the form gives, as the toolbar shows it, not the family it is drawn with here.
    QStringList names = cell->workbook()->data().fonts;
    names.removeDuplicates();
    names.removeAll(QString());
    for (const QString &family : QFontDatabase::families()) {
        if (!names.contains(family))
            names.append(family);
    }
    fontName->addItems(names);
    // With no font index on the cell the field falls back to 宋体; the size below falls back to 10
    // when the stored size is not positive.
    fontName->setEditText(startFont_ >= 0 ? cell->GetFontName(startFont_) : QStringLiteral("宋体"));
    startSize_ = cell->GetCellFontSize(col, row, sheet);
    fontSize = new QSpinBox;
    fontSize->setRange(1, MaxFontSize);
    fontSize->setValue(startSize_ > 0 ? startSize_ : 10);
    const int style = cell->GetCellFontStyle(col, row, sheet);
    bold = new QCheckBox(QStringLiteral("粗体"));
    bold->setChecked(style & FontBold);
    italic = new QCheckBox(QStringLiteral("斜体"));
    italic->setChecked(style & FontItalic);
    underline = new QCheckBox(QStringLiteral("下划线"));
    underline->setChecked(style & FontUnderline);
    textColorButton_ = new QToolButton;
    // textColor is still default-constructed (invalid) here, so the button starts as "unchanged".
    showColor(textColorButton_, textColor);
    connect(textColorButton_, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(textColor.isValid() ? textColor : QColor(Qt::black), this);
        if (c.isValid()) {
            textColor = c;
            showColor(textColorButton_, c);
        }
    });
    ff->addRow(QStringLiteral("字体:"), fontName);
    ff->addRow(QStringLiteral("字号:"), fontSize);
    ff->addRow(bold);
    ff->addRow(italic);
    ff->addRow(underline);
    ff->addRow(QStringLiteral("颜色:"), textColorButton_);
    tabs->addTab(font, QStringLiteral("字体"));

    auto *border = new QWidget;
    auto *bf = new QFormLayout(border);
    lineTarget = new QComboBox;
    lineTarget->addItems({QStringLiteral("不变"), QStringLiteral("外边框"), QStringLiteral("所有框线"), QStringLiteral("无框线")});
    lineCode = new QComboBox;
    for (int code = LineThin; code <= LineCodeMax; ++code)
        lineCode->addItem(lineCodeName(code), code);
    bf->addRow(QStringLiteral("边框:"), lineTarget);
    bf->addRow(QStringLiteral("线型:"), lineCode);
    tabs->addTab(border, QStringLiteral("边框"));

    auto *fill = new QWidget;
    auto *pf = new QFormLayout(fill);
    backColorButton_ = new QToolButton;
    showColor(backColorButton_, backColor);
    connect(backColorButton_, &QToolButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(backColor.isValid() ? backColor : QColor(Qt::white), this);
        if (c.isValid()) {
            backColor = c;
            showColor(backColorButton_, c);
        }
    });
    pf->addRow(QStringLiteral("背景色:"), backColorButton_);
    tabs->addTab(fill, QStringLiteral("图案"));

    auto *protect = new QWidget;
    auto *lf = new QFormLayout(protect);
    locked = new QCheckBox(QStringLiteral("锁定"));
    locked->setChecked(cell->GetCellInputMode(col, row, sheet) == InputLocked);
    // On a protected sheet the lock stays as it is, like the locked cells' content.
    if (cell->IsSheetLocked(sheet) > 0) {
        // Because the box cannot be toggled, it keeps matching shown_.locked, so apply never
        // changes input modes on a protected sheet.
        locked->setEnabled(false);
        locked->setToolTip(TCell::ProtectedLockRefusal);
    }
    noPrint = new QCheckBox(QStringLiteral("不打印"));
    noPrint->setChecked(cell->GetCellNoPrint(col, row, sheet) == 1);
    lf->addRow(locked);
    lf->addRow(noPrint);
    tabs->addTab(protect, QStringLiteral("保护"));

    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // Taken after every widget is filled, so these are the starting values that apply compares
    // against. Colours are not recorded because their invalid state already means unchanged.
    shown_.numType = numType->currentIndex();
    shown_.decimals = decimals->value();
    shown_.separator = separator->isChecked();
    shown_.hAlign = hAlign->currentIndex();
    shown_.vAlign = vAlign->currentIndex();
    shown_.wrap = wrap->isChecked();
    shown_.fontName = fontName->currentText();
    shown_.size = fontSize->value();
    shown_.style = styleBits();
    shown_.locked = locked->isChecked();
    shown_.noPrint = noPrint->isChecked();
}

int CellFormatDialog::styleBits() const
{
    // Builds a mask from the three check boxes; apply XORs it with shown_.style to find the
    // toggled bits.
    return (bold->isChecked() ? FontBold : 0) | (italic->isChecked() ? FontItalic : 0)
        | (underline->isChecked() ? FontUnderline : 0);
}

bool CellFormatDialog::apply()
{
    TCell *c = cell_;
    const int sheet = c->GetCurSheet();
    const CellBulkUpdate bulk(c);   // one undo step, one repaint
    const int hBits[] = {0, AlignLeft, AlignHCenter, AlignRight};
    const int vBits[] = {0, AlignTop, AlignVCenter, AlignBottom};
    // Only a changed name is written: a block keeps each cell's own font otherwise.
    const QString family = fontName->currentText().trimmed();
    // Looked up once, outside the per-cell loop, so every lead cell gets the same index. -1 means
    // the name was not changed or is blank, and the cell's own font then stays.
    const int fontIndex = family != shown_.fontName && !family.isEmpty() ? c->FindFontIndex(family, 1) : -1;
    // -2 marks no colour picked. Only indexes >= 0 are written, so a lookup below 0 also writes
    // nothing.
    const int text = textColor.isValid() ? c->FindColorIndex(textColor, 1) : -2;
    const int back = backColor.isValid() ? c->FindColorIndex(backColor, 1) : -2;
    // Only the toggled bits are set. Example: shown bold|italic, now italic, gives FontBold; a
    // cell with bold|underline becomes (bold|underline & ~bold) | (italic & bold) = underline.
    const int styleChanged = styleBits() ^ shown_.style;
    const bool hChanged = hAlign->currentIndex() != shown_.hAlign;
    const bool vChanged = vAlign->currentIndex() != shown_.vAlign;
    forEachSelectedLead(c, [&](int col, int row) {
        if (numType->currentIndex() != shown_.numType)
            c->SetCellNumType(col, row, sheet, numType->currentIndex());
        if (decimals->value() != shown_.decimals)
            c->SetCellDigital(col, row, sheet, decimals->value());
        if (separator->isChecked() != shown_.separator)
            c->SetCellSeparator(col, row, sheet, separator->isChecked() ? SeparatorOn : SeparatorOff);
        // The cell's current alignment is read so that changing one axis keeps the other. Index 0
        // clears that axis's bits, because hBits[0] and vBits[0] are 0.
        if (hChanged || vChanged) {
            int a = c->GetCellAlign(col, row, sheet);
            if (hChanged)
                a = (a & ~(AlignLeft | AlignRight | AlignHCenter)) | hBits[hAlign->currentIndex()];
            if (vChanged)
                a = (a & ~(AlignTop | AlignBottom | AlignVCenter)) | vBits[vAlign->currentIndex()];
            c->SetCellAlign(col, row, sheet, a);
        }
        if (wrap->isChecked() != shown_.wrap)
            c->SetCellTextStyle(col, row, sheet, wrap->isChecked() ? TextWrap : TextNormal);
        if (fontIndex >= 0)
            c->SetCellFont(col, row, sheet, fontIndex);
        if (fontSize->value() != shown_.size)
            c->SetCellFontSize(col, row, sheet, fontSize->value());
        if (styleChanged)
            c->SetCellFontStyle(col, row, sheet, (c->GetCellFontStyle(col, row, sheet) & ~styleChanged) | (styleBits() & styleChanged));
        if (text >= 0)
            c->SetCellTextColor(col, row, sheet, text);
        if (back >= 0)
            c->SetCellBackColor(col, row, sheet, back);
        if (locked->isChecked() != shown_.locked)
            c->SetCellInputMode(col, row, sheet, locked->isChecked() ? InputLocked : InputEditable);
        if (noPrint->isChecked() != shown_.noPrint)
            c->SetCellNoPrint(col, row, sheet, noPrint->isChecked() ? 1 : 0);
    });
    // Borders apply to the whole range from GetSelectRange, not per lead cell, so an outer border
    // frames the block. Index 0 leaves borders alone, and index 3 falls to the default case, which
    // clears every line.
    if (lineTarget->currentIndex() > 0) {
        int c1, r1, c2, r2;
        c->GetSelectRange(c1, r1, c2, r2);
        const int code = lineCode->currentData().toInt();
        switch (lineTarget->currentIndex()) {
        case 1: c->SetRangeBorder(c1, r1, c2, r2, LinesOuter, code, -1); break;
        case 2: c->SetRangeBorder(c1, r1, c2, r2, LinesAll, code, -1); break;
        default: c->ClearRangeBorder(c1, r1, c2, r2, LinesAll); break;
        }
    }
    // Always succeeds; each write above goes through TCell setters, and their results are not
    // checked.
    return true;
}

} // namespace cellctrl
