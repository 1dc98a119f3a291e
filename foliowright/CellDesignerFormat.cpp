// The designer's formatting commands: font, size and style, colours, wrapping, alignment, the
// line menus, percent and thousands formats, locks, the format painter and the control's format
// and line dialogs. They write the codes of the cell surface (CellTypes.h) into the selected
// cells; every command is one undo step.
#include "CellDesigner.h"

#include "CellTypes.h"
#include "DelphiText.h"
#include "LineStyles.h"
#include "MessageService.h"
#include "TCell.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QToolButton>

#include <cmath>

using namespace cellctrl;

namespace {

// The selected cells of the current sheet, one by one. With `mergedTopLeft` a merged range is
// visited only at its top-left cell, as most formatting commands walk; without it every
// selected cell is visited.
template <class F> void walkSelection(TCell *cell, bool mergedTopLeft, F visit)
{
    const int sheet = cell->GetCurSheet();
    int col = 0, row = 0;
    for (int got = cell->GetFirstSelectedCell(col, row); got == 0; got = cell->GetNextSelectedCell(col, row)) {
        int c1, r1, c2, r2;
        if (mergedTopLeft && cell->GetMergeRange(col, row, c1, r1, c2, r2) == 1 && (c1 != col || r1 != row))
            continue;
        visit(col, row, sheet);
    }
}

// The walk as one undo step, followed by a repaint.
template <class F> void formatSelection(TCell *cell, F visit)
{
    {
        const CellBulkUpdate bulk(cell);
        walkSelection(cell, true, visit);
    }
    cell->Invalidate();
}

// Every cell of the merged range holding (col, row), or the cell alone.
template <class F> void forMergedRange(TCell *cell, int col, int row, F visit)
{
    int c1, r1, c2, r2;
    cell->GetMergeRange(col, row, c1, r1, c2, r2);
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            visit(c, r);
}

// What a size box entry sets: the number truncated towards zero and kept to the sizes the
// surface draws; nothing for a text that is no number.
std::optional<int> fontSizeEntry(const QString &text)
{
    bool ok = false;
    const double value = Delphi::trim(text).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    return int(std::clamp(truncated, 1.0, double(MaxFontSize)));
}

QString sizeText(int size)
{
    return size != 0 ? QString::number(size) : QStringLiteral("10");
}

} // namespace

QToolButton *TCellDesignerFrm::Button(const char *name) const
{
    return findChild<QToolButton *>(QLatin1String(name));
}

void TCellDesignerFrm::ConnectFormatCommands()
{
    wire("BarFontStyleBold", [this] { ApplyFontStyle(); });
    wire("BarFontStyleItalic", [this] { ApplyFontStyle(); });
    wire("BarFontStyleUnderline", [this] { ApplyFontStyle(); });
    wire("BarBackColor", [this] { ApplyColor(true); });
    wire("BarTextColor", [this] { ApplyColor(false); });
    wire("BarTextStyle", [this] { ApplyTextStyle(); });
    wire("BarFontAlignLeft", [this] { ApplyHorzAlign(Button("TB_FontAlignLeft")); });
    wire("BarFontAlignBet1", [this] { ApplyHorzAlign(Button("TB_FontAlignBet1")); });
    wire("BarFontAlignRight", [this] { ApplyHorzAlign(Button("TB_FontAlignRight")); });
    wire("TB_FontAligntopClick", [this] { ApplyVertAlign(AlignTop); });
    wire("TB_FontAlignBet2Click", [this] { ApplyVertAlign(AlignVCenter); });
    wire("TB_FontAlignbottomClick", [this] { ApplyVertAlign(AlignBottom); });
    for (int i = 0; i < 8; ++i) {
        const QByteArray draw = "BarDrawGridLine" + QByteArray::number(i);
        const QByteArray clear = "BarClearGridLine" + QByteArray::number(i);
        wire(draw.constData(), [this, i] { DrawGridLine(i); });
        wire(clear.constData(), [this, i] { ClearGridLine(i); });
    }
    wire("BarNumType", [this] { ApplyNumType(); });
    wire("BarSeparator", [this] { ApplySeparator(); });
    wire("BarLock", [this] { ApplyInputMode(InputLocked); });
    wire("BarUnlock", [this] { ApplyInputMode(InputEditable); });
    wire("FormatFormatBush", [this] { m_cell->FormatPainter(); });
    wire("FormatCell", [this] { m_cell->CellFormatDialog(); });
    wire("FormatLine", [this] { m_cell->DrawLineDialog(); });
}

void TCellDesignerFrm::ApplyFontName()
{
    const QString name = m_fontName->currentText();
    if (Delphi::trim(name).isEmpty()) {
        Refuse();
        return;
    }
    const int index = m_cell->FindFontIndex(name, 1);
    if (index < 0) {
        Refuse();
        return;
    }
    formatSelection(m_cell, [&](int col, int row, int sheet) { m_cell->SetCellFont(col, row, sheet, index); });
}

void TCellDesignerFrm::ApplyFontSize()
{
    const std::optional<int> size = fontSizeEntry(m_fontSize->currentText());
    formatSelection(m_cell, [&](int col, int row, int sheet) {
        if (size && m_cell->SetCellFontSize(col, row, sheet, *size))
            m_fontSize->setEditText(QString::number(*size));
        else
            m_fontSize->setEditText(sizeText(m_cell->GetCellFontSize(col, row, sheet)));
    });
}

void TCellDesignerFrm::ApplyFontStyle()
{
    const int style = (Button("TB_FontStyleBold")->isChecked() ? FontBold : 0)
        | (Button("TB_FontStyleItalic")->isChecked() ? FontItalic : 0)
        | (Button("TB_FontStyleUnderline")->isChecked() ? FontUnderline : 0);
    formatSelection(m_cell, [&](int col, int row, int sheet) { m_cell->SetCellFontStyle(col, row, sheet, style); });
}

void TCellDesignerFrm::ApplyColor(bool background)
{
    QColorDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ColorDlg"));
    if (Messages::execDialog(&dialog) != QDialog::Accepted) {
        Refuse();
        return;
    }
    const QColor color = dialog.currentColor();
    // The colour shows at once: the surface repaints after the walk.
    formatSelection(m_cell, [&](int col, int row, int sheet) {
        const int index = m_cell->FindColorIndex(color, 1);
        if (background && index != -1)
            m_cell->SetCellBackColor(col, row, sheet, index);
        else if (!background && index >= 0)
            m_cell->SetCellTextColor(col, row, sheet, index);
    });
}

void TCellDesignerFrm::ApplyTextStyle()
{
    const int style = Button("TB_TextStyle")->isChecked() ? TextWrap : TextNormal;
    formatSelection(m_cell, [&](int col, int row, int sheet) { m_cell->SetCellTextStyle(col, row, sheet, style); });
}

void TCellDesignerFrm::ApplyHorzAlign(QToolButton *pressed)
{
    // The three buttons are a group: the one pressed releases the others, so the alignment
    // written is the one the user asked for, whatever the current cell showed before.
    QToolButton *const group[] = {Button("TB_FontAlignLeft"), Button("TB_FontAlignBet1"), Button("TB_FontAlignRight")};
    if (pressed->isChecked())
        for (QToolButton *other : group)
            if (other != pressed)
                other->setChecked(false);
    const int bit = group[0]->isChecked() ? AlignLeft
        : group[1]->isChecked()           ? AlignHCenter
        : group[2]->isChecked()           ? AlignRight
                                          : 0;
    // The pressed button was released: no cell is written.
    if (bit == 0)
        return;
    formatSelection(m_cell, [&](int col, int row, int sheet) {
        const int align = qMax(0, m_cell->GetCellAlign(col, row, sheet));
        m_cell->SetCellAlign(col, row, sheet, (align & AlignVerticalMask) | bit);
    });
}

void TCellDesignerFrm::ApplyVertAlign(int bit)
{
    formatSelection(m_cell, [&](int col, int row, int sheet) {
        const int align = qMax(0, m_cell->GetCellAlign(col, row, sheet));
        m_cell->SetCellAlign(col, row, sheet, (align & AlignHorizontalMask) | bit);
    });
}

void TCellDesignerFrm::DrawGridLine(int item)
{
    const int code = BorderStyleCode(findChild<QComboBox *>(QStringLiteral("cboBorderWidthType"))->currentText());
    const int sheet = m_cell->GetCurSheet();
    int c1, r1, c2, r2;
    m_cell->GetSelectRange(c1, r1, c2, r2);
    const CellBulkUpdate bulk(m_cell);
    switch (item) {
    case 1:     // 画框线: the frame of the selection rectangle
    case 6:     // the diagonals of its cells
    case 7:
        m_cell->SetRangeBorder(c1, r1, c2, r2, item == 1 ? LinesOuter : item == 6 ? LinesDiagDown : LinesDiagUp,
                               code, -1);
        m_cell->CellOp164();
        return;
    default:
        break;
    }
    QList<int> sides;
    switch (item) {
    case 0: sides = {SideLeft, SideTop, SideRight, SideBottom}; break;
    case 2: sides = {SideTop}; break;
    case 3: sides = {SideBottom}; break;
    case 4: sides = {SideLeft}; break;
    case 5: sides = {SideRight}; break;
    default: return;
    }
    // Every selected cell; a cell of a merged range draws the sides of every cell of the range.
    walkSelection(m_cell, false, [&](int col, int row, int) {
        forMergedRange(m_cell, col, row, [&](int c, int r) {
            for (int side : sides)
                m_cell->SetCellBorder(c, r, sheet, side, code);
        });
    });
    m_cell->Invalidate();
}

void TCellDesignerFrm::ClearGridLine(int kind)
{
    const CellBulkUpdate bulk(m_cell);
    if (kind == LinesOuter || kind == LinesDiagDown || kind == LinesDiagUp) {
        int c1, r1, c2, r2;
        m_cell->GetSelectRange(c1, r1, c2, r2);
        m_cell->ClearRangeBorder(c1, r1, c2, r2, kind);
        m_cell->CellOp164();
        return;
    }
    // Per cell, over the merged range the cell stands for (the cell alone outside one).
    walkSelection(m_cell, true, [&](int col, int row, int) {
        int c1, r1, c2, r2;
        m_cell->GetMergeRange(col, row, c1, r1, c2, r2);
        m_cell->ClearRangeBorder(c1, r1, c2, r2, kind);
        m_cell->CellOp164();
    });
    m_cell->Invalidate();
}

void TCellDesignerFrm::ApplyNumType()
{
    const int type = Button("spdbtnNumType")->isChecked() ? NumPercent : NumGeneral;
    formatSelection(m_cell, [&](int col, int row, int sheet) { m_cell->SetCellNumType(col, row, sheet, type); });
    Button("spdbtnSeparator")->setChecked(false);
}

void TCellDesignerFrm::ApplySeparator()
{
    const int separator = Button("spdbtnSeparator")->isChecked() ? SeparatorOn : SeparatorOff;
    formatSelection(m_cell, [&](int col, int row, int sheet) {
        m_cell->SetCellSeparator(col, row, sheet, separator);
        m_cell->SetCellNumType(col, row, sheet, NumNumber);
    });
    Button("spdbtnNumType")->setChecked(false);
}

void TCellDesignerFrm::ApplyInputMode(int mode)
{
    // A protected sheet keeps its locks as it keeps its locked cells' content: unlocking one
    // there would open it to typing without the sheet's password.
    if (m_cell->IsSheetLocked(m_cell->GetCurSheet()) > 0) {
        Messages::information(this, TCell::ProtectedLockRefusal);
        Refuse();
        return;
    }
    formatSelection(m_cell, [&](int col, int row, int sheet) { m_cell->SetCellInputMode(col, row, sheet, mode); });
}
