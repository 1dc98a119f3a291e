#pragma once
// Sheet text: the one form in which a workbook is stored or passed on (a table in a project
// file, a template in a library, the sheet handed to the designer). Three layers, outermost
// last: the workbook bytes of TCell::SaveToBuffer, a zlib stream of them (default level),
// Base64 with CR LF after every 76 characters. Sheet text is ASCII, so it is kept as bytes.
//
// Format selector: only 0 (the three layers) is handled; any other gives empty text and loads
// nothing.
#include "Base64.h"

#include <QByteArray>

class TCell;

// How a load of sheet text ended.
enum class SheetLoadResult {
    Loaded,        // the workbook is the one the text held
    Empty,         // empty text: a blank workbook is shown
    OtherFormat,   // format selector not 0: the control was left as it was
    NoCell,        // no control given
    NotDecoded,    // the text did not inflate: a blank workbook is shown
    Refused        // the bytes inflated but are no workbook: a blank workbook is shown
};

// Inflated workbooks larger than this are refused rather than allocated.
inline constexpr qsizetype MaxInflatedSheetSize = qsizetype(64) << 20;

// Workbook bytes of the control, zlib-compressed when compress, Base64 when encode.
// Empty without a control.
QByteArray CellToText(TCell *cell, bool compress = true, bool encode = true);

// Loads text made by CellToText. Always ends with the modified flag cleared and the bulk
// bracket closed. True only when the workbook was loaded. When the text cannot be decoded or
// the control refuses the bytes, the control is reset to a blank workbook: the previous
// workbook must not stay on screen looking like the table just selected, or a later save would
// write it over that table. resetOnFailure is kept for callers of the old signature; failures
// reset in any case.
bool TextToCell(TCell *cell, const QByteArray &text, bool inflate = true, bool resetOnFailure = false,
                SheetLoadResult *result = nullptr);

QByteArray GetSheetText(TCell *cell, int format = 0);

bool LoadSheetText(TCell *cell, const QByteArray &text, int format = 0, SheetLoadResult *result = nullptr);

// zlib helpers shared with the tests and benchmarks. inflateCapped returns false for a
// damaged stream, trailing garbage or an output larger than maxSize.
QByteArray zlibCompress(const QByteArray &data);
bool zlibInflate(const QByteArray &stream, QByteArray &out, qsizetype maxSize = MaxInflatedSheetSize);
