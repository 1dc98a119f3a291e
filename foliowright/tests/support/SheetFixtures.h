#pragma once
// Small workbooks as sheet text, the form in which the designer receives and returns them.
#include <QByteArray>
#include <QString>

class TCell;

// Two sheets; on sheet 0: "工程名称" in A1, a variable cell B1 (note "变量格", defined name
// "工程名称", comment "定义变量：工程名称", marked) and a plain cell C1 with a comment of its own.
// markAndTip false leaves B1 with only the note and the name, as a template stores it.
QByteArray varCellSheet(bool markAndTip = true);
// One sheet with "甲" in A1; locked when `locked`.
QByteArray plainSheet(bool locked = false);

// Loads sheet text into `cell`; false when it does not load.
bool loadInto(TCell &cell, const QByteArray &text);
