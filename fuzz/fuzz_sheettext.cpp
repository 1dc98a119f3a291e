// Sheet text is read from project files and template libraries: Base64, then zlib, then
// workbook bytes. Any text must load or be refused, never crash or inflate without bound, and
// a refused text must leave a blank, unmodified workbook behind. The codec works on the bare
// workbook, so no QApplication is made.
#include "CellUtils.h"
#include "Workbook.h"
#include "WorkbookIO.h"

#include <cstdint>
#include <cstdlib>

using namespace cellctrl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Workbook *book = new Workbook;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    book->modifyCell(1, 1, 0, [](Cell &c) { c.text = QStringLiteral("previous table"); });
    SheetLoadResult result = SheetLoadResult::NoCell;
    const bool loaded = LoadSheetText(*book, text, 0, &result);
    if (loaded != (result == SheetLoadResult::Loaded) || book->isModified())
        std::abort();
    if (loaded) {
        SheetSaveResult saved = SheetSaveResult::NoCell;
        const QByteArray again = GetSheetText(*book, 0, &saved);
        Workbook copy;
        if (saved != SheetSaveResult::Saved || !LoadSheetText(copy, again, 0) || GetSheetText(copy, 0) != again)
            std::abort();
    } else if (book->sheetCount() != 1 || book->sheet(0).cells.count() != 0) {
        std::abort();
    }
    return 0;
}
