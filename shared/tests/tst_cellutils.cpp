// Sheet text: the workbook as stored in project files and template libraries.
#include "CellUtils.h"
#include "TCell.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// A small table as the editor shows it: texts, a merge, a name, a locked cell, a second sheet.
void fillTable(TCell &c)
{
    c.SetCellText(1, 1, 0, QStringLiteral("施工日志"));
    c.MergeCells(1, 1, 4, 1);
    c.SetCellFontSize(1, 1, 0, 16);
    c.SetCellInputMode(1, 2, 0, 5);
    c.DefineName(QStringLiteral("开工日期[DATE]"), 2, 3, 0);
    c.InsertSheet(1, 1);
    c.SetCellText(2, 2, 1, QStringLiteral("第二页"));
}

QByteArray sheetTextOf(const QByteArray &workbookBytes)
{
    return Base64Encode(zlibCompress(workbookBytes), true);
}

// The control holds the blank workbook and reports nothing to save.
void expectBlankAndClean(TCell &c)
{
    EXPECT_EQ(c.GetSheetCount(), 1);
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);
    EXPECT_EQ(c.GetNameCount(), 0);
    EXPECT_EQ(c.IsModified(), 0);
}

} // namespace

TEST(SheetText, RoundTripReproducesTheWorkbookAndReportsNoChanges)
{
    TCell source;
    fillTable(source);
    const QByteArray text = GetSheetText(&source, 0);
    ASSERT_FALSE(text.isEmpty());
    // ASCII with CR LF after every 76 characters.
    for (char ch : text)
        ASSERT_TRUE(uchar(ch) < 0x80);
    if (text.size() > 78) {
        EXPECT_EQ(text.mid(76, 2), QByteArray("\r\n"));
    }

    TCell target;
    target.SetCellText(5, 5, 0, QStringLiteral("unsaved"));
    SheetLoadResult result = SheetLoadResult::NoCell;
    ASSERT_TRUE(LoadSheetText(&target, text, 0, &result));
    EXPECT_EQ(result, SheetLoadResult::Loaded);
    EXPECT_EQ(target.IsModified(), 0);
    QByteArray a, b;
    source.SaveToBuffer(a);
    target.SaveToBuffer(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(target.GetCellText(2, 2, 1), QStringLiteral("第二页"));
    // The load closed its bulk bracket: later edits are undoable one by one.
    target.SetCellText(3, 3, 0, QStringLiteral("x"));
    EXPECT_EQ(target.CanUndo(), 1);
    target.Undo();
    EXPECT_EQ(target.GetCellText(3, 3, 0), QString());
}

TEST(SheetText, CellToTextLayers)
{
    TCell c;
    fillTable(c);
    QByteArray raw;
    c.SaveToBuffer(raw);
    EXPECT_EQ(CellToText(&c, false, false), raw);
    QByteArray inflated;
    ASSERT_TRUE(zlibInflate(CellToText(&c, true, false), inflated));
    EXPECT_EQ(inflated, raw);
    EXPECT_EQ(CellToText(&c, true, true), sheetTextOf(raw));
    EXPECT_EQ(CellToText(nullptr, true, true), QByteArray());
    EXPECT_EQ(GetSheetText(&c, 1), QByteArray());
    EXPECT_EQ(GetSheetText(nullptr, 0), QByteArray());
}

// Other installs read the stored texts: the compressed layer stays exactly what zlib's
// compress2 writes at the default level, whatever the size or content of the workbook bytes.
TEST(SheetText, CompressedLayerIsWhatZlibWrites)
{
    auto compress2Of = [](const QByteArray &data) {
        uLongf size = compressBound(uLong(data.size()));
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                            reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), Z_DEFAULT_COMPRESSION),
                  Z_OK);
        out.truncate(qsizetype(size));
        return out;
    };
    TCell c;
    fillTable(c);
    QByteArray raw;
    c.SaveToBuffer(raw);
    EXPECT_EQ(CellToText(&c, true, false), compress2Of(raw));

    QByteArray noise(300 * 1024, Qt::Uninitialized);   // does not compress: stored blocks
    quint32 x = 12345;
    for (char &ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = char(x >> 24);
    }
    const QByteArray inputs[] = {QByteArray("x"), raw, raw.repeated(200), noise, QByteArray(5 << 20, 'a')};
    for (const QByteArray &in : inputs) {
        const QByteArray packed = zlibCompress(in);
        EXPECT_EQ(packed, compress2Of(in)) << in.size();
        QByteArray back;
        ASSERT_TRUE(zlibInflate(packed, back)) << in.size();
        EXPECT_EQ(back, in);
    }
}

TEST(SheetText, EmptyTextShowsABlankUnmodifiedWorkbook)
{
    TCell c;
    fillTable(c);
    SheetLoadResult result = SheetLoadResult::Loaded;
    EXPECT_FALSE(LoadSheetText(&c, QByteArray(), 0, &result));
    EXPECT_EQ(result, SheetLoadResult::Empty);
    expectBlankAndClean(c);
}

TEST(SheetText, OtherFormatLeavesTheControlAsItWas)
{
    TCell source;
    fillTable(source);
    const QByteArray text = GetSheetText(&source, 0);
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("being edited"));
    SheetLoadResult result = SheetLoadResult::Loaded;
    EXPECT_FALSE(LoadSheetText(&c, text, 1, &result));
    EXPECT_EQ(result, SheetLoadResult::OtherFormat);
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("being edited"));
    EXPECT_EQ(c.IsModified(), 1);
}

// Text that does not decode, or bytes the control refuses: false, and the previous table must
// not stay in the control looking unmodified, or a later save would write it over the table
// just selected.
TEST(SheetText, FailedLoadsResetToABlankWorkbook)
{
    QByteArray zlibOfGarbage = sheetTextOf(QByteArray("this is not a workbook"));
    TCell source;
    fillTable(source);
    QByteArray raw;
    source.SaveToBuffer(raw);
    const QByteArray packed = zlibCompress(raw);
    const struct {
        const char *what;
        QByteArray text;
        SheetLoadResult expected;
    } cases[] = {
        {"not base64 of zlib", QByteArray("Hello, world! This is plain text."), SheetLoadResult::NotDecoded},
        {"base64 of raw workbook bytes", Base64Encode(raw, true), SheetLoadResult::NotDecoded},
        {"truncated zlib stream", Base64Encode(packed.left(packed.size() / 2), true), SheetLoadResult::NotDecoded},
        {"zlib stream with trailing bytes", Base64Encode(packed + QByteArray("xyz"), true), SheetLoadResult::NotDecoded},
        {"zlib stream with a wrong checksum", Base64Encode(packed.chopped(1) + char(packed.back() ^ 1), true),
         SheetLoadResult::NotDecoded},
        {"zlib of something else", zlibOfGarbage, SheetLoadResult::Refused},
        {"zlib of a truncated workbook", sheetTextOf(raw.left(raw.size() - 3)), SheetLoadResult::Refused},
    };
    for (const auto &k : cases) {
        TCell c;
        fillTable(c);
        c.SetModified(0);   // the previous table, saved and unchanged
        SheetLoadResult result = SheetLoadResult::Loaded;
        EXPECT_FALSE(LoadSheetText(&c, k.text, 0, &result)) << k.what;
        EXPECT_EQ(result, k.expected) << k.what;
        expectBlankAndClean(c);
        // TextToCell gives the same answers.
        fillTable(c);
        EXPECT_FALSE(TextToCell(&c, k.text, true, false, &result)) << k.what;
        EXPECT_EQ(result, k.expected) << k.what;
        expectBlankAndClean(c);
    }
}

TEST(SheetText, InflateIsCapped)
{
    // 70 MiB of zeros compress to about 70 KiB: refused without being inflated whole.
    const QByteArray zeros(70 << 20, '\0');
    const QByteArray bomb = zlibCompress(zeros);
    ASSERT_LT(bomb.size(), 1 << 20);
    QByteArray out;
    EXPECT_FALSE(zlibInflate(bomb, out));
    EXPECT_TRUE(zlibInflate(bomb, out, zeros.size()));
    EXPECT_EQ(out.size(), zeros.size());
    TCell c;
    SheetLoadResult result = SheetLoadResult::Loaded;
    EXPECT_FALSE(LoadSheetText(&c, Base64Encode(bomb, true), 0, &result));
    EXPECT_EQ(result, SheetLoadResult::NotDecoded);
}

TEST(SheetText, BracketCallsAroundTheLoad)
{
    TCell source;
    fillTable(source);
    const QByteArray text = GetSheetText(&source, 0);
    TCell c;
    c.CellOp161(0);
    c.SetCellText(1, 1, 0, QStringLiteral("x"));
    QSignalSpy repaint(&c, &TCell::repaintRequested);
    ASSERT_TRUE(TextToCell(&c, text, true, false));
    // The bracket the caller opened is closed by the load, as the callers rely on.
    EXPECT_FALSE(c.workbook()->inBulk());
    EXPECT_GE(repaint.size(), 1);
    EXPECT_FALSE(TextToCell(nullptr, text, true, false));
    EXPECT_FALSE(LoadSheetText(nullptr, text, 0));
}
