// Sheet text is read from project files and template libraries: Base64, then zlib, then
// workbook bytes. Any text must load or be refused, never crash or inflate without bound, and
// a refused text must leave a blank, unmodified workbook behind.
#include "CellUtils.h"
#include "TCell.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>

namespace {
QApplication *app = nullptr;
TCell *cell = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(*argc, *argv);
    cell = new TCell;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    cell->SetCellText(1, 1, 0, QStringLiteral("previous table"));
    SheetLoadResult result = SheetLoadResult::NoCell;
    const bool loaded = LoadSheetText(cell, text, 0, &result);
    if (loaded != (result == SheetLoadResult::Loaded) || cell->IsModified() != 0)
        std::abort();
    if (loaded) {
        const QByteArray again = GetSheetText(cell, 0);
        TCell copy;
        if (!LoadSheetText(&copy, again, 0) || GetSheetText(&copy, 0) != again)
            std::abort();
    } else if (cell->GetSheetCount() != 1 || cell->workbook()->sheet(0).cells.count() != 0) {
        std::abort();
    }
    return 0;
}
