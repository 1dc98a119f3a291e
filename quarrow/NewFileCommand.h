#pragma once
// The command "新建表格(&N)..." of a project editor: asks for the new table in the dialog of the
// editor's view, adds it to the project and the view, fills its variable cells and tidies it.
class TfrmEditor;

void NewFileExecute(TfrmEditor *editor);
