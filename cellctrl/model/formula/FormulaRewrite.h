#pragma once
// Formula texts rewritten when the cells they name move: rows, columns or sheets inserted or
// removed, a sheet renamed, a formula copied to another cell. Only the references change; the
// rest of the text stays as the user typed it. A reference whose cell is gone becomes #REF!.
// Also the translation into the formula text of an exported Excel workbook.
#include "FormulaEngine.h"
#include "FormulaParser.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace cellctrl::formula {

enum class RefEdit { Keep, Changed, Invalid };

// Calls `edit` for every reference of the formula; a text that does not lex comes back as it was.
QString rewriteReferences(QStringView formula, const std::function<RefEdit(Token &)> &edit);

// Rows (or columns) inserted before `at` (count > 0) or removed from `at` on (count < 0) on the
// sheet labelled `changedSheet`; the formula stands on the sheet labelled `ownSheet`.
QString adjustForLines(QStringView formula, const QString &ownSheet, const QString &changedSheet,
                       bool rows, int at, int count);
QString adjustForSheetRename(QStringView formula, const QString &oldLabel, const QString &newLabel);
// References to any of the labels become #REF!.
QString adjustForSheetRemoval(QStringView formula, const QStringList &removedLabels);
// References that name the sheet labelled `label`, written without it: for a formula standing
// on that sheet they name the same cells.
QString dropSheetPrefix(QStringView formula, const QString &label);
// The formula copied `dcol` columns and `drow` rows away: relative parts move, absolute ($)
// parts stay; a reference moved off the sheet becomes #REF!.
QString shiftFormula(QStringView formula, int dcol, int drow);

// A block of cells cut and pasted: `from` (its sheet index unused) on the sheet labelled
// `fromSheet` now stands `dcol` columns and `drow` rows away on the sheet labelled `toSheet`.
struct BlockMove {
    QString fromSheet;
    Ref from;
    QString toSheet;
    int dcol = 0, drow = 0;
    bool fromGone = false;   // the block's sheet was deleted since the cut
};
// A reference lying wholly inside the moved block follows it, absolute parts too; any other
// reference (a range only partly inside included) keeps its cells, as in spreadsheet programs,
// and becomes #REF! when those were on a sheet that is gone.
// The formula stood on the sheet labelled `wasOn` and stands on `nowOn`: they differ for a
// formula that moved with the block to another sheet, whose other references then name the
// sheet they meant.
QString adjustForMove(QStringView formula, const QString &wasOn, const QString &nowOn, const BlockMove &move);

// The formula as Excel writes it, for the cell (col, row) of `sheet`: names in upper case,
// sheet names quoted, defined names and CurCell()/OffsetCell(...) with constant offsets turned
// into the addresses they stand for. Empty when Excel has no formula for it; the cell is then
// exported with its value only. `sheetNames` gives the names the sheets have in the file when
// they differ from their labels.
QString excelFormula(QStringView formula, int sheet, int col, int row, const FormulaHost &ctx,
                     const QStringList *sheetNames = nullptr);

} // namespace cellctrl::formula
