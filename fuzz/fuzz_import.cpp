// Spreadsheet and text files that a template author imports come from anywhere: any bytes must
// either come back as a workbook or be refused with a reason, and what comes back must hold up
// as a workbook.
#include "CellImportExcel.h"
#include "CellTextIO.h"
#include "Workbook.h"
#include "WorkbookIO.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace cellctrl;

namespace {

void checkWorkbook(const WorkbookData &data)
{
    WorkbookData again;
    if (!loadWorkbook(saveWorkbook(data), again))
        std::abort();
    Workbook book;
    book.replaceData(again);
    for (int s = 0; s < book.sheetCount() && s < 4; ++s)
        (void)book.displayText(1, 1, s);
}

} // namespace

// The import sizes rows to their fonts, as it does inside the designer, so fonts must be there.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    // An .xls reader that does not end is stopped well within the fuzzer's own time-out.
    setXlsReaderFault(XlsReaderFault::None, 3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    // The spreadsheet route: the kind is told by the content. Old .xls files (an OLE compound
    // file) are read in a child process, whose faults end there; the reading it sends back is
    // what is fuzzed here.
    const QString path = dir.filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    WorkbookData book;
    QString error;
    if (importSpreadsheet(path, book, &error))
        checkWorkbook(book);
    else if (error.isEmpty())
        std::abort();

    // The text route.
    const QString text = decodeTextFile(bytes);
    WorkbookData fromText;
    error.clear();
    if (workbookFromRows(splitFields(text, detectSeparator(text)), QStringLiteral("Sheet1"), fromText, &error))
        checkWorkbook(fromText);
    else if (error.isEmpty())
        std::abort();
    return 0;
}
