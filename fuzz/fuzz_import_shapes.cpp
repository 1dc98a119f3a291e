// Spreadsheet packages of hostile shapes, made from the fuzzer's bytes (stored, so each run is
// quick): up to more sheets than a workbook holds, dimensions that lie or cannot be read, cells,
// merges and column ranges at any position (past the last row and column too), cells repeated
// across a row, formulas with saved results of every kind. Each must come back as a sound workbook or be refused with a
// reason, within the workbook's limits; the byte-level fuzzer (fuzz_import) rarely reaches
// these shapes through the package's compression.
#include "CellImportExcel.h"
#include "Workbook.h"
#include "WorkbookIO.h"

#include "support/SpreadsheetPackages.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace cellctrl;

namespace {

// The fuzzer's bytes read as numbers; zeros once they run out.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint32_t next(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | (at_ < size_ ? data_[at_++] : 0);
        return v;
    }
    bool more() const { return at_ < size_; }
    // A row or column number: mostly small, sometimes at or past the sheet's last, or anything.
    uint32_t position(uint32_t last)
    {
        switch (next(1) & 3) {
        case 0: return last - 2 + next(1) % 4;
        case 1: return next(4);
        default: return 1 + next(2) % 64;
        }
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

QByteArray column(uint32_t col)
{
    QByteArray letters;
    for (uint64_t c = col; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters.isEmpty() ? QByteArray("A") : letters;
}

QByteArray address(Bytes &in)
{
    return column(in.position(uint32_t(MaxCols))) + QByteArray::number(in.position(uint32_t(MaxRows)));
}

QByteArray xlsxSheet(Bytes &in)
{
    QByteArray xml;
    if (in.next(1) & 1)
        xml += "<dimension ref=\"" + address(in) + ((in.next(1) & 1) ? ":" + address(in) : QByteArray()) + "\"/>";
    if (in.next(1) & 1)
        xml += "<cols><col min=\"" + QByteArray::number(in.position(uint32_t(MaxCols))) + "\" max=\""
            + QByteArray::number(in.position(uint32_t(MaxCols))) + "\" width=\"5\" hidden=\"1\"/></cols>";
    xml += "<sheetData>";
    const int cells = int(in.next(1) % 24);
    for (int i = 0; i < cells; ++i) {
        const QByteArray at = address(in);
        switch (in.next(1) % 5) {
        case 0: xml += "<c r=\"" + at + "\"><v>" + QByteArray::number(in.next(2)) + "</v></c>"; break;
        case 1: xml += "<c r=\"" + at + "\" s=\"" + QByteArray::number(in.next(1)) + "\"/>"; break;
        case 2: xml += "<c r=\"" + at + "\" t=\"str\"><f>VLOOKUP(1,A1:B2,2,FALSE)</f><v></v></c>"; break;
        case 3: xml += "<c r=\"" + at + "\"><f>A1+1</f><v>3</v></c>"; break;
        default: xml += "<c r=\"" + at + "\" t=\"inlineStr\"><is><t>字</t></is></c>"; break;
        }
    }
    xml += "</sheetData>";
    if (in.next(1) & 1)
        xml += "<mergeCells count=\"1\"><mergeCell ref=\"" + address(in) + ":" + address(in) + "\"/></mergeCells>";
    return xml;
}

QByteArray odsTable(Bytes &in, int index)
{
    QByteArray xml = "<table:table table:name=\"T" + QByteArray::number(index) + "\">";
    if (in.next(1) & 1)
        xml += "<table:table-column table:number-columns-repeated=\"" + QByteArray::number(in.next(4)) + "\"/>";
    const int rows = int(in.next(1) % 12);
    for (int r = 0; r < rows; ++r) {
        xml += "<table:table-row table:number-rows-repeated=\"" + QByteArray::number(1 + in.next(1) % 3 * in.next(3)) + "\">";
        const int cells = int(in.next(1) % 6);
        for (int c = 0; c < cells; ++c) {
            // repeated across the row up to past the last column
            const QByteArray repeat = QByteArray::number(1 + ((in.next(1) & 1) ? in.next(2) : in.next(1) % 4));
            switch (in.next(1) % 4) {
            case 0:
                xml += "<table:table-cell table:number-columns-repeated=\"" + repeat
                    + "\" office:value-type=\"float\" office:value=\"" + QByteArray::number(in.next(2)) + "\"/>";
                break;
            case 1:
                xml += "<table:table-cell table:number-columns-spanned=\"" + QByteArray::number(in.next(3))
                    + "\" table:number-rows-spanned=\"" + QByteArray::number(in.next(3))
                    + "\" office:value-type=\"string\"><text:p>字</text:p></table:table-cell>";
                break;
            case 2:
                xml += "<table:table-cell table:formula=\"of:=SUM([.A:.A])\" office:value-type=\"string\" "
                       "office:string-value=\"\"><text:p/></table:table-cell>";
                break;
            default:
                xml += "<table:table-cell table:number-columns-repeated=\"" + repeat
                    + "\" office:value-type=\"percentage\" office:value=\"0.5\"/>";
                break;
            }
        }
        xml += "</table:table-row>";
    }
    return xml + "</table:table>";
}

void checkWorkbook(const WorkbookData &data)
{
    if (data.sheets.isEmpty() || data.sheets.size() > MaxSheets)
        std::abort();
    qint64 cells = 0;
    for (const Sheet &s : data.sheets) {
        if (s.cols < 2 || s.cols > MaxCols || s.rows < 2 || s.rows > MaxRows)
            std::abort();
        cells += s.cells.count();
    }
    if (cells > MaxStoredCells)
        std::abort();
    WorkbookData again;
    if (!loadWorkbook(saveWorkbook(data), again))
        std::abort();
}

} // namespace

// The import sizes rows to their fonts, so fonts must be there.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    Bytes in(data, size);
    const bool ods = in.next(1) & 1;
    // Sheet counts around the limit now and then, small ones mostly. A thousand parts of an
    // .xlsx take long to read, so its counts near the limit are those past it (refused from
    // the workbook's list); an .ods holds its tables in one part.
    const uint32_t pick = in.next(2);
    const int sheets = (pick & 0xFC00) != 0xFC00 ? int(pick % 8)
        : ods                                     ? MaxSheets - 2 + int(pick % 6)
                                                  : MaxSheets + 1 + int(pick % 4);
    QByteArray package;
    if (ods) {
        QByteArray tables;
        for (int i = 0; i < sheets; ++i)
            tables += in.more() ? odsTable(in, i) : "<table:table table:name=\"T" + QByteArray::number(i) + "\"/>";
        package = sample::odsPackage(tables, false);
    } else {
        QList<QByteArray> parts;
        for (int i = 0; i < sheets; ++i)
            parts << (in.more() ? xlsxSheet(in) : QByteArray("<sheetData/>"));
        package = sample::xlsxPackage(parts, false);
    }
    const QString path = dir.filePath(QStringLiteral("input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(package) != package.size())
        std::abort();
    file.close();
    WorkbookData book;
    QString error;
    if (importSpreadsheet(path, book, &error))
        checkWorkbook(book);
    else if (error.isEmpty())
        std::abort();
    return 0;
}
