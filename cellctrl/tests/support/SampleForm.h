/*
 * Builds one filled-in form on a chosen sheet of a TCell and reports where its notable cells are,
 * so tests need not repeat positions. buildForm sets size, merges, fonts, texts, input modes, a
 * drop-down, a button, a tip, shading, borders and a number format in turn. It finishes by
 * dropping the undo history and the modified flag.
 */
#pragma once
// A small construction record form as the editor shows them: a merged bold title, locked
// captions, input cells, thin inner and thick outer lines, a wrapped note, a drop-down, a
// choice button and a comment.
#include "TCell.h"

namespace sample {

// Column and row positions, counted from 1. buildForm writes the input, drop-down and button cells
// through these fields, so changing one of those moves that cell; every other cell is written at
// fixed positions in the body.
struct FormCells {
    int titleRow = 1;
    int inputCol = 3, inputRow = 3;     // an unlocked input cell
    int lockedCol = 1, lockedRow = 3;   // a locked caption
    int dropCol = 3, dropRow = 5;
    int buttonCol = 7, buttonRow = 5;
};

inline FormCells buildForm(TCell &cell, int sheet = 0, const QString &entry = QStringLiteral("城东二期住宅楼"))
{
    FormCells f;
    cell.SetCurSheet(sheet);   // range borders act on the current sheet
    cell.SetCols(9, sheet);
    cell.SetRows(12, sheet);
    const int song = cell.FindFontIndex(QStringLiteral("宋体"), 1);
    const int hei = cell.FindFontIndex(QStringLiteral("黑体"), 1);
    cell.SetCellText(1, 1, sheet, QStringLiteral("工程开工报审表"));
    cell.workbook()->mergeCells({1, 1, 8, 1}, sheet);
    cell.SetCellFont(1, 1, sheet, hei);
    cell.SetCellFontSize(1, 1, sheet, 16);
    cell.SetCellFontStyle(1, 1, sheet, cellctrl::FontBold);
    cell.SetCellAlign(1, 1, sheet, cellctrl::AlignHCenter | cellctrl::AlignVCenter);
    cell.SetRowHeight(1, 40, 1, sheet);
    const QStringList captions = {QStringLiteral("工程名称"), QStringLiteral("施工单位"),
                                  QStringLiteral("开工日期"), QStringLiteral("监理意见")};
    // Captions fill rows 3 to 6. Each row merges columns 1-2 for the caption and 3-6 for the
    // value, and both cells under the caption merge are locked and formatted, not only its
    // top-left one.
    for (int i = 0; i < captions.size(); ++i) {
        const int row = 3 + i;
        cell.SetCellText(1, row, sheet, captions[i]);
        cell.workbook()->mergeCells({1, row, 2, row}, sheet);
        cell.workbook()->mergeCells({3, row, 6, row}, sheet);
        for (int col = 1; col <= 2; ++col) {
            cell.SetCellInputMode(col, row, sheet, cellctrl::InputLocked);
            cell.SetCellFont(col, row, sheet, song);
            cell.SetCellAlign(col, row, sheet, cellctrl::AlignHCenter | cellctrl::AlignVCenter);
        }
        cell.SetCellInputMode(3, row, sheet, cellctrl::InputEditable);
        cell.SetRowHeight(1, 28, row, sheet);
    }
    cell.SetCellText(f.inputCol, f.inputRow, sheet, entry);
    cell.SetCellText(3, 4, sheet, QStringLiteral("华建第三工程有限公司"));
    // The items are separated by CRLF, and the cell is then given the first item as its shown
    // value.
    cell.SetDropCell(f.dropCol, f.dropRow, sheet, QStringLiteral("同意\r\n不同意\r\n修改后再报"), 0);
    cell.SetCellText(f.dropCol, f.dropRow, sheet, QStringLiteral("同意"));
    cell.SetCellText(7, 3, sheet, QStringLiteral("编号"));
    cell.SetCellInputMode(7, 3, sheet, cellctrl::InputLocked);
    cell.SetCellText(8, 3, sheet, QStringLiteral("001"));
    cell.SetButtonCell(f.buttonCol, f.buttonRow, sheet, QStringLiteral("选"));
    cell.SetCellText(f.buttonCol, f.buttonRow, sheet, QStringLiteral("选"));
    cell.SetCellTip(8, 3, sheet, QStringLiteral("按工程顺序编号"));
    cell.SetCellText(1, 8, sheet, QStringLiteral("说明：本表由施工单位填报，一式三份，建设单位、监理单位、施工单位各存一份。"));
    cell.workbook()->mergeCells({1, 8, 8, 9}, sheet);
    cell.SetCellTextStyle(1, 8, sheet, cellctrl::TextWrap);
    cell.SetCellInputMode(1, 8, sheet, cellctrl::InputLocked);
    const int grey = cell.FindColorIndex(QColor(0xee, 0xee, 0xee), 1);
    for (int col = 1; col <= 8; ++col)
        cell.SetCellBackColor(col, 2, sheet, grey);
    cell.SetCellText(1, 2, sheet, QStringLiteral("致：监理单位"));
    cell.SetCellInputMode(1, 2, sheet, cellctrl::InputLocked);
    // Thin lines go on every edge of columns 1-8, rows 2-9, first. The thick outer pass follows so
    // that it replaces the outer edges the thin pass drew.
    cell.SetRangeBorder(1, 2, 8, 9, cellctrl::LinesAll, cellctrl::LineThin, -1);
    cell.SetRangeBorder(1, 2, 8, 9, cellctrl::LinesOuter, cellctrl::LineThick, -1);
    cell.SetCellDouble(8, 4, sheet, 1234.5);
    cell.SetCellNumType(8, 4, sheet, cellctrl::NumNumber);
    cell.SetCellSeparator(8, 4, sheet, cellctrl::SeparatorOn);
    // Building the form is neither undoable nor counted as an edit, so tests of undo and of the
    // modified flag start with nothing to undo and an unmodified document.
    cell.workbook()->clearHistory();
    cell.SetModified(0);
    return f;
}

} // namespace sample
