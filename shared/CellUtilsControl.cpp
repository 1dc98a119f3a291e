// The sheet-text entry points on a control: the order of the control's calls around a load
// belongs to them, the layers to the codec in CellUtils.cpp.
#include "CellUtils.h"

#include "TCell.h"

QByteArray CellToText(TCell *cell, bool compress, bool encode, SheetSaveResult *result)
{
    QByteArray text;
    SheetSaveResult r = SheetSaveResult::NoCell;
    if (cell) {
        QByteArray bytes;
        cell->SaveToBuffer(bytes);
        r = encodeSheetText(bytes, compress, encode, text);
    }
    if (result)
        *result = r;
    return text;
}

bool TextToCell(TCell *cell, const QByteArray &text, bool inflate, bool resetOnFailure, SheetLoadResult *result)
{
    Q_UNUSED(resetOnFailure);
    auto finish = [&](SheetLoadResult r) {
        if (result)
            *result = r;
        return r == SheetLoadResult::Loaded;
    };
    if (!cell)
        return finish(SheetLoadResult::NoCell);

    SheetLoadResult outcome = SheetLoadResult::Empty;
    {
        const CellBulkUpdate bulk(cell);
        cell->CellOp158();
        QByteArray bytes;
        outcome = decodeSheetText(text, inflate, bytes);
        // Either the text's workbook or a blank one follows, so the old workbook goes first:
        // its storage is then reused by the new one instead of both being held at once.
        cell->ResetContent();
        if (outcome == SheetLoadResult::Loaded) {
            if (cell->LoadFromBuffer(bytes))
                cell->CellOp174();
            else
                outcome = SheetLoadResult::Refused;
        }
        cell->SetModified(0);
    }
    return finish(outcome);
}

QByteArray GetSheetText(TCell *cell, int format, SheetSaveResult *result)
{
    if (format != 0) {
        if (result)
            *result = SheetSaveResult::OtherFormat;
        return {};
    }
    return CellToText(cell, true, true, result);
}

bool LoadSheetText(TCell *cell, const QByteArray &text, int format, SheetLoadResult *result)
{
    auto finish = [&](SheetLoadResult r) {
        if (result)
            *result = r;
        return false;
    };
    if (!cell)
        return finish(SheetLoadResult::NoCell);
    if (text.isEmpty()) {
        cell->ResetContent();
        cell->CellOp158();
        cell->SetModified(0);
        return finish(SheetLoadResult::Empty);
    }
    if (format != 0)
        return finish(SheetLoadResult::OtherFormat);
    return TextToCell(cell, text, true, false, result);
}
