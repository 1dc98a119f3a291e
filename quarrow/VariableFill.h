#pragma once
// Filling a new table's variable cells and tidying it: the defined names of the workbook bound to
// variables (the convention of ProjectVariables.h) receive their values, first from the variables
// file, then from the project's own variables; loose pictures copied from the template go.
#include "ProjectVariables.h"

class EditorModel;
class TCell;
class QWidget;

// One pass over one variables text. "[AUTOID]" gets `runningNumber` as "%0.3d" when it is above 0;
// names holding "[DATE]" are left to the date picker; a range is written at its first cell, on
// the name's own sheet. Runs inside one bulk update of the control.
void ApplyVariables(TCell *cell, const Variables::Document &variables, int runningNumber);

// Both passes on `cell`: the variables file (program folder "系统数据\工程信息.xml") when it can be
// read, then `projectInfo` (the project's Base64 text). A variables text that cannot be read is
// left out and named in *problems; the other pass still runs. A missing variables file is named
// in *problems once per run of the program.
void FillVariables(TCell *cell, const QString &projectInfo, int runningNumber, QStringList *problems = nullptr);
// Tests: the next missing variables file is named again.
void ForgetMissingVariablesFileNotice();

// Deletes the floating pictures of the current sheet whose names lack "ZAD_" (fixed seals keep
// their place). The names are collected first, then deleted. Returns how many went.
int RemoveLoosePictures(TCell *cell);

// CellOp158, SetModified(0), CellOp161(1): the new table counts as unchanged.
void ResetEditState(TCell *cell);

// The editor's steps for table `tableId`, which the editing control `cell` shows (it is filled
// there) or, when the control holds another sheet, a hidden control loaded from the stored text.
// Nothing is filled over a sheet whose stored text did not load. Changes are stored through the
// model; problems are reported to `owner`. False when a change could not be stored (the control
// then keeps it as an unsaved edit).
bool FillVariableCells(EditorModel &model, TCell *cell, int tableId, int runningNumber, QWidget *owner);
bool RemoveUnfixedPictures(EditorModel &model, TCell *cell, int tableId, QWidget *owner);
