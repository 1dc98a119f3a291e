#pragma once
// Variable cells as the designer keeps them. A cell bound to a variable carries a workbook
// defined name (the variable); the designer adds the note "变量格" (what makes it a variable
// cell for the designer), a marking that makes it stand out on screen, and the comment
// "定义变量：" + name. These rules work on a TCell without any window, so the commands of the
// designer's 数据 menu and variable-cell toolbar are thin calls of them.
#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class TCell;

namespace VarCells {

inline const QString Note = QStringLiteral("变量格");
inline const QString TipPrefix = QStringLiteral("定义变量：");
inline const QString DateMarker = QStringLiteral("[DATE]");
inline const QString AutoId = QStringLiteral("[AUTOID]");
// Date names run "[DATE][1]" .. "[DATE][9999]"; fixed seals "ZAD_0001_<seal>" .. "ZAD_9999_<seal>".
inline constexpr int MaxNumberedName = 9999;

// The marking (the only MarkCell arguments the designer uses).
void Mark(TCell *cell, int col, int row, int sheet);
// Marking and note: the cell becomes a variable cell.
void MakeVarCell(TCell *cell, int col, int row, int sheet);
// Marking and note removed.
void UnmakeVarCell(TCell *cell, int col, int row, int sheet);
bool IsVarCell(const TCell *cell, int col, int row, int sheet);
// Clears the comment when it is a variable comment.
void ClearVarTip(TCell *cell, int col, int row, int sheet);

// The cell a defined name stands on: a cell name's cell, a range name's top-left cell.
bool NameCell(const TCell *cell, const QString &name, int &col, int &row, int &sheet);

// Cells of a sheet, columns outer and rows inner, of a merged range only its top-left cell.
QList<QPoint> SheetCells(const TCell *cell, int sheet);
// The selected cells of the current sheet in selection order, by the same merge rule.
QList<QPoint> SelectedCells(TCell *cell);

// After loading in variable-cell mode: every "变量格" cell of every sheet marked again, then
// ShowVarNames; the load stays unmodified and leaves no undo history.
void ShowVarCells(TCell *cell);
// Every defined name standing on a "变量格" cell gets its comment "定义变量：" + name.
void ShowVarNames(TCell *cell);
// The return conversions: marking and variable comment of every "变量格" cell go; the note
// too unless keepNote. Names stay.
void StripVarMarks(TCell *cell, bool keepNote);

// 标识含变量单元格: selects the cells and ranges of every defined name on the current sheet.
// Returns the number of defined names of the workbook (0: nothing selected).
int SelectNamedCells(TCell *cell);
// 选区标记为变量格: marking and note on every selected cell; no name.
void MarkSelection(TCell *cell);
// 默认标记为变量格 for one cell: a locked cell is left alone; a "变量格" cell is marked again; a
// cell whose background is `color` becomes a variable cell. True when the cell was marked.
bool MarkVarCellByColor(TCell *cell, int col, int row, int sheet, const QColor &color);
// The same over every cell of the current sheet; the number of cells marked.
int MarkSheetByColor(TCell *cell, const QColor &color);
// 撤销所有的变量格 on the current sheet: markings, notes and variable comments go; names stay.
void CancelAllVarCells(TCell *cell);
// 清除所有的变量: every defined name of the workbook, last first. Returns how many went.
int ClearAllNames(TCell *cell);

// A cell a variable left: its variable comment goes and, with no name left on it, its marking
// and note, so nothing points at a variable that moved away.
void ReleaseCell(TCell *cell, int col, int row, int sheet);
// Frees `name` for the cell (col, row, sheet): when it stands on another cell it is deleted
// there and that cell is released.
void ReleaseName(TCell *cell, const QString &name, int col, int row, int sheet);
// Where a defined name stands: its cell, or its range's top-left cell.
struct NamePlace {
    QString name;
    int col = 0, row = 0, sheet = -1;
};
QList<NamePlace> NamePlaces(const TCell *cell);
// After a command that may have moved names onto (col, row, sheet): every name of `before`
// that stood elsewhere and stands there now leaves its old cell released.
void ReleaseMovedNames(TCell *cell, const QList<NamePlace> &before, int col, int row, int sheet);
// Every defined name on the cell: names of the cell itself, then ranges holding it.
QStringList CellNames(const TCell *cell, int col, int row, int sheet);
// Binds the cell to `name` (the picker's choice) when `oldName` (the cell's name before) is
// empty or another name; the comment always follows the chosen spelling. Note and marking are
// not touched.
void SetCellVariable(TCell *cell, int col, int row, int sheet, const QString &oldName, const QString &name);

// 删除换行空格 for one cell: trims the text and removes every blank, CR and LF; formula cells
// are left alone. True when the text changed.
bool StripBlanks(TCell *cell, int col, int row, int sheet);
int StripSelection(TCell *cell);

// The first of "[DATE][1]" .. "[DATE][9999]" no defined name has; empty when all are taken.
QString NextDateVarName(const TCell *cell);
// 设置为日期型 on the selected cells none of whose names is a date name. False when the date
// names ran out before every cell had one (the cells before keep theirs).
bool SetDateVars(TCell *cell);
// 取消日期型: every date name of the selected cells goes; a cell left without a name stops
// being a variable cell.
void CancelDateVars(TCell *cell);
// 设置为自动编号变量 / 取消自动编号变量 on the first selected cell.
void SetAutoId(TCell *cell);
void CancelAutoId(TCell *cell);

// The first of "ZAD_0001_<seal>" .. "ZAD_9999_<seal>" that no floating picture of the current
// sheet has (letter case ignored); empty when all are taken.
QString MakeSealObjectName(TCell *cell, const QString &sealName);

} // namespace VarCells
