// The sheet-text codec on a bare workbook, as converters and fuzz targets use it: no
// QApplication is made here and no widget library may be loaded into the process.
#include "CellUtils.h"
#include "Workbook.h"
#include "WorkbookIO.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Encodes a solid red 8×8 PNG in memory, with no file involved, to back the float image.
QByteArray png()
{
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Gives sheet 0 a styled, locked text cell, a number, a merge and a defined name, and adds a
// second sheet with a float image, so a round trip covers several kinds of content.
void fill(Workbook &book)
{
    book.modifyCell(1, 1, 0, [](Cell &c) {
        c.text = QStringLiteral("施工日志");
        c.format.fontSize = 16;
        c.format.inputMode = InputLocked;
    });
    book.modifyCell(2, 3, 0, [](Cell &c) { c.number = 12.5; });
    book.mergeCells({1, 1, 4, 1}, 0);
    book.defineName(QStringLiteral("开工日期[DATE]"), 0, CellRange::cell(2, 3));
    book.insertSheets(1, 1);
    const int pic = book.addImage(png());
    ASSERT_GE(pic, 0);
    FloatImage seal;
    seal.name = QStringLiteral("ZAD_印章");
    seal.image = pic;
    book.addFloatImage(1, seal);
}

} // namespace

TEST(HeadlessSheetText, RunsWithoutApplicationOrWidgets)
{
    // The test requires that no application object exists while the codec runs.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    Workbook source;
    fill(source);
    // The result starts at a value other than the expected one, so the assertion proves the
    // out-parameter was written.
    SheetSaveResult saved = SheetSaveResult::NoCell;
    const QByteArray text = GetSheetText(source, 0, &saved);
    ASSERT_EQ(saved, SheetSaveResult::Saved);

    Workbook target;
    // The earlier cell checks that a load replaces the target's content instead of merging into
    // it; the byte comparison of both saved workbooks depends on that.
    target.modifyCell(5, 5, 0, [](Cell &c) { c.text = QStringLiteral("previous"); });
    SheetLoadResult loaded = SheetLoadResult::NoCell;
    ASSERT_TRUE(LoadSheetText(target, text, 0, &loaded));
    EXPECT_EQ(loaded, SheetLoadResult::Loaded);
    // A successful load leaves the workbook marked unmodified.
    EXPECT_FALSE(target.isModified());
    EXPECT_EQ(saveWorkbook(target.data()), saveWorkbook(source.data()));
    EXPECT_EQ(target.cell(1, 1, 0).text, QStringLiteral("施工日志"));
    EXPECT_EQ(target.sheet(1).floatImages.size(), 1);

#ifdef __linux__
    // The process's memory mappings show whether any widget or print-support library was loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt6Widgets"));
    EXPECT_FALSE(mapped.contains("libQt6PrintSupport"));
#endif
}

// The workbook-level entry points keep the control's promises: a failed or empty load leaves a
// blank, unmodified workbook; another format leaves it as it was.
TEST(HeadlessSheetText, LoadOutcomes)
{
    Workbook source;
    fill(source);
    const QByteArray good = GetSheetText(source, 0);
    // Each case pairs an input and format with the result it must report and with whether the
    // earlier cell survives.
    const struct {
        const char *what;
        QByteArray text;
        int format;
        SheetLoadResult expected;
        bool keepsPrevious;
    } cases[] = {
        {"empty text", QByteArray(), 0, SheetLoadResult::Empty, false},
        {"not base64 of zlib", QByteArray("plain words, no workbook"), 0, SheetLoadResult::NotDecoded, false},
        {"zlib of something else", Base64Encode(zlibCompress("not a workbook"), true), 0, SheetLoadResult::Refused, false},
        {"other format", good, 1, SheetLoadResult::OtherFormat, true},
    };
    for (const auto &k : cases) {
        Workbook book;
        book.modifyCell(3, 3, 0, [](Cell &c) { c.text = QStringLiteral("previous"); });
        // The result starts at Loaded, so a load that fails to write it is caught.
        SheetLoadResult result = SheetLoadResult::Loaded;
        EXPECT_FALSE(LoadSheetText(book, k.text, k.format, &result)) << k.what;
        EXPECT_EQ(result, k.expected) << k.what;
        // Failed decodes leave a blank workbook, and only the other-format case keeps the earlier
        // cell.
        EXPECT_EQ(book.cell(3, 3, 0).text, k.keepsPrevious ? QStringLiteral("previous") : QString()) << k.what;
        if (!k.keepsPrevious) {
            EXPECT_EQ(book.sheetCount(), 1) << k.what;
            EXPECT_FALSE(book.isModified()) << k.what;
        }
    }
}

// One limit on both sides: a workbook whose bytes a load would refuse is refused when saving,
// with a reason, instead of saving text that comes back as a blank sheet.
TEST(HeadlessSheetText, WorkbookTooLargeToLoadBackIsRefusedWhenSaving)
{
    Workbook book;
    // Three cells of 12M characters each. The assertion below confirms that the saved bytes exceed
    // MaxInflatedSheetSize before the rest of the test relies on it.
    const QString chunk(12 << 20, QChar(0x6C14));   // 12M × "气"
    for (int row = 1; row <= 3; ++row)
        book.modifyCell(1, row, 0, [&](Cell &c) { c.text = chunk; });
    ASSERT_GT(saveWorkbook(book.data()).size(), MaxInflatedSheetSize);
    SheetSaveResult result = SheetSaveResult::Saved;
    // The save is refused with empty text and TooLarge, the message names the limit, and
    // CellToText reports the same result.
    EXPECT_TRUE(GetSheetText(book, 0, &result).isEmpty());
    EXPECT_EQ(result, SheetSaveResult::TooLarge);
    EXPECT_TRUE(SheetSaveError(result).contains(QStringLiteral("64MB")));
    result = SheetSaveResult::Saved;
    EXPECT_TRUE(CellToText(book, false, false, &result).isEmpty());
    EXPECT_EQ(result, SheetSaveResult::TooLarge);
}

TEST(HeadlessSheetText, FailedCompressionIsAFailedSave)
{
    Workbook book;
    fill(book);
    // A compressor that returns empty bytes stands for a failed compression. The hook is reset
    // right after the call, so later saves use the real compressor.
    setSheetCompressorForTesting([](const QByteArray &) { return QByteArray(); });
    SheetSaveResult result = SheetSaveResult::Saved;
    const QByteArray text = GetSheetText(book, 0, &result);
    setSheetCompressorForTesting(nullptr);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(result, SheetSaveResult::CompressFailed);
    EXPECT_FALSE(SheetSaveError(result).isEmpty());
    // After the reset the same book saves normally, which shows that the failure came only from
    // the hook.
    EXPECT_FALSE(GetSheetText(book, 0, &result).isEmpty());
    EXPECT_EQ(result, SheetSaveResult::Saved);
}
