// Workbook bytes come from project files, template libraries and the designer: any byte string
// must either load or be refused. Whatever loads must survive the structure operations and
// write back into bytes that load to the same document again.
#include "Workbook.h"
#include "WorkbookIO.h"

#include <cstdint>
#include <cstdlib>

using namespace cellctrl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    WorkbookData loaded;
    QString error;
    if (!loadWorkbook(bytes, loaded, &error)) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray written = saveWorkbook(loaded);
    WorkbookData again;
    if (!loadWorkbook(written, again) || saveWorkbook(again) != written)
        std::abort();

    // The model must hold up on whatever a file can describe.
    Workbook book;
    book.replaceData(again);
    // A load computes the formulas again: their cached values in the bytes may have been stale.
    const QByteArray settled = saveWorkbook(book.data());
    const int sheets = book.sheetCount();
    for (int s = 0; s < sheets && s < 4; ++s) {
        const Sheet &sh = book.sheet(s);
        (void)book.mergeAt(1, 1, s);
        (void)book.cellName(1, 1, s);
        (void)book.displayText(1, 1, s);
        book.insertRows(1, 1, s);
        book.removeCols(1, 1, s);
        book.modifyCell(1, 1, s, [](Cell &c) { c.text = QStringLiteral("x"); });
        book.removeRows(book.sheet(s).rows - 1, 1, s);
        (void)sh;
    }
    book.insertSheets(0, 1);
    book.dropSheets(0, 2);
    while (book.undo()) {
    }
    if (saveWorkbook(book.data()) != settled)
        std::abort();
    while (book.redo()) {
    }
    WorkbookData last;
    if (!loadWorkbook(saveWorkbook(book.data()), last))
        std::abort();
    return 0;
}
