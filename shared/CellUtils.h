#pragma once
// Sheet text: the one form in which a workbook is stored or passed on (a table in a project
// file, a template in a library, the sheet handed to the designer). Three layers, outermost
// last: the workbook bytes of TCell::SaveToBuffer, a zlib stream of them (default level),
// Base64 with CR LF after every 76 characters. Sheet text is ASCII, so it is kept as bytes.
//
// Format selector: only 0 (the three layers) is handled; any other gives empty text and loads
// nothing.
//
// The codec works on a cellctrl::Workbook and needs no widgets (library qsheettext); the TCell
// entry points the editor and the designer call are thin wrappers over it.
#include "Base64.h"

#include <QByteArray>
#include <QString>

class TCell;
namespace cellctrl { class Workbook; }

// How a load of sheet text ended.
enum class SheetLoadResult {
    Loaded,        // the workbook is the one the text held
    Empty,         // empty text: a blank workbook is shown
    OtherFormat,   // format selector not 0: the control was left as it was
    NoCell,        // no control given
    NotDecoded,    // the text did not inflate: a blank workbook is shown
    Refused        // the bytes inflated but are no workbook: a blank workbook is shown
};

// How making sheet text ended. Anything but Saved comes with empty text, which must never be
// stored in place of a table.
enum class SheetSaveResult {
    Saved,           // the text holds the workbook
    NoCell,          // no control given
    OtherFormat,     // format selector not 0
    Empty,           // the control gave no bytes
    TooLarge,        // the workbook is larger than a load accepts, so it could not come back
    CompressFailed   // zlib could not compress the bytes
};

// What to tell the user when making sheet text failed; empty for Saved.
QString SheetSaveError(SheetSaveResult result);
// The whole message for a table that could not be saved for `reason`: the changes stay where
// the user made them.
QString SheetNotSavedMessage(const QString &reason);

// Inflated workbooks larger than this are refused rather than allocated; a workbook larger
// than this is refused when saving, so that everything saved loads again.
inline constexpr qsizetype MaxInflatedSheetSize = qsizetype(64) << 20;

// The layers alone. encodeSheetText: workbook bytes to text (compressed and/or encoded as
// asked); the text is empty unless the result is Saved. decodeSheetText: text back to workbook
// bytes; Loaded when the text decoded (the bytes are not checked here), Empty, or NotDecoded.
SheetSaveResult encodeSheetText(const QByteArray &workbookBytes, bool compress, bool encode, QByteArray &text);
SheetLoadResult decodeSheetText(const QByteArray &text, bool inflate, QByteArray &workbookBytes);

// --- on a workbook (no widgets, no QApplication needed)
QByteArray CellToText(const cellctrl::Workbook &book, bool compress = true, bool encode = true,
                      SheetSaveResult *result = nullptr);
// A text that is empty, does not decode or holds no workbook leaves a blank workbook; the
// modified flag is cleared in every case.
bool TextToCell(cellctrl::Workbook &book, const QByteArray &text, bool inflate = true,
                SheetLoadResult *result = nullptr);
QByteArray GetSheetText(const cellctrl::Workbook &book, int format = 0, SheetSaveResult *result = nullptr);
bool LoadSheetText(cellctrl::Workbook &book, const QByteArray &text, int format = 0,
                   SheetLoadResult *result = nullptr);

// --- on a control
// Workbook bytes of the control, zlib-compressed when compress, Base64 when encode.
// Empty without a control, and empty on any failure (see SheetSaveResult).
QByteArray CellToText(TCell *cell, bool compress = true, bool encode = true, SheetSaveResult *result = nullptr);

// Loads text made by CellToText. Always ends with the modified flag cleared and the bulk
// bracket closed. True only when the workbook was loaded. When the text cannot be decoded or
// the control refuses the bytes, the control is reset to a blank workbook: the previous
// workbook must not stay on screen looking like the table just selected, or a later save would
// write it over that table. resetOnFailure is kept for callers of the old signature; failures
// reset in any case.
bool TextToCell(TCell *cell, const QByteArray &text, bool inflate = true, bool resetOnFailure = false,
                SheetLoadResult *result = nullptr);

QByteArray GetSheetText(TCell *cell, int format = 0, SheetSaveResult *result = nullptr);

bool LoadSheetText(TCell *cell, const QByteArray &text, int format = 0, SheetLoadResult *result = nullptr);

// zlib helpers shared with the tests and benchmarks. zlibCompress gives empty bytes when zlib
// fails. zlibInflate returns false for a damaged stream, trailing garbage or an output larger
// than maxSize.
QByteArray zlibCompress(const QByteArray &data);
bool zlibInflate(const QByteArray &stream, QByteArray &out, qsizetype maxSize = MaxInflatedSheetSize);

// Test seam: the compressor that sheet text uses (nullptr restores zlibCompress), so a failing
// compression can be shown without exhausting memory.
using SheetCompressor = QByteArray (*)(const QByteArray &);
void setSheetCompressorForTesting(SheetCompressor compressor);
