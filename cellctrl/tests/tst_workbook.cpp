// The workbook model and its bytes, driven through the TCell facade the way the editor, the
// variable filling and the seal insertion drive it.
#include "TCell.h"
#include "WorkbookIO.h"

#include "support/SamplePictures.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFloat16>
#include <QtEndian>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>

using namespace cellctrl;

namespace {

using sample::pngBytes;

// Every cell of every sheet, put together, plus everything else that is saved: two workbooks
// are the same document when this matches, whatever their style tables look like inside.
void expectSameDocument(const TCell &a, const TCell &b)
{
    // Palettes, images, names and the sheet-label flag are compared as stored, while cells go
    // through workbook()->cell() one coordinate at a time. Two files that number their style
    // tables differently therefore still count as the same document.
    const WorkbookData &x = a.workbook()->data();
    const WorkbookData &y = b.workbook()->data();
    // ASSERT rather than EXPECT, because the loop below indexes y.sheets with the indexes of x and
    // must not run past it.
    ASSERT_EQ(x.sheets.size(), y.sheets.size());
    EXPECT_EQ(x.fonts, y.fonts);
    EXPECT_EQ(x.colors, y.colors);
    EXPECT_EQ(x.images, y.images);
    EXPECT_EQ(x.names, y.names);
    EXPECT_EQ(x.showSheetLabel, y.showSheetLabel);
    for (int s = 0; s < x.sheets.size(); ++s) {
        // These are copies, so clearing their cell stores further down leaves both workbooks
        // untouched.
        Sheet sx = x.sheets[s], sy = y.sheets[s];
        // Row 0 and column 0 are the header line, and writing there is refused in the Arguments
        // test. Data therefore runs from 1 up to, but not including, rows and cols.
        for (int row = 1; row < sx.rows; ++row) {
            for (int col = 1; col < sx.cols; ++col)
                ASSERT_EQ(a.workbook()->cell(col, row, s), b.workbook()->cell(col, row, s))
                    << "sheet " << s << " col " << col << " row " << row;
        }
        // Cell counts are compared here because the stores are emptied next. Without this check,
        // an extra cell that cell() cannot reach would go unnoticed.
        EXPECT_EQ(sx.cells.count(), sy.cells.count());
        // With both cell stores emptied, Sheet's == compares only what is left: size, line sizes,
        // merges, pictures, print settings and the rest of the layout.
        sx.cells = CellStore();
        sy.cells = CellStore();
        EXPECT_TRUE(sx == sy) << "sheet " << s << " layout differs";
    }
}

// A workbook that sets every property the model keeps.
void fillEveryProperty(TCell &c)
{
    // A second argument of 1 adds the font when it is missing and returns its palette index. The
    // Palette test shows that 0 only looks it up and returns -1 when absent.
    const int song = c.FindFontIndex(QStringLiteral("宋体"), 1);
    const int red = c.FindColorIndex(QColor(255, 0, 0), 1);
    const int grey = c.FindColorIndex(QColor(200, 200, 200), 1);
    // -1 means the bytes were refused, so pic is checked before any cell refers to it.
    const int pic = c.AddImageFromBuffer(pngBytes(Qt::red));
    ASSERT_GE(pic, 0);
    // InsertSheet(at, count) puts one new sheet at index 1, giving sheets 0 and 1.
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetSheetLabel(1, QStringLiteral("第二页")));
    // Sizes count the header line, so sheet 1 gets data columns 1..19 and data rows 1..39.
    ASSERT_TRUE(c.SetCols(20, 1));
    ASSERT_TRUE(c.SetRows(40, 1));

    // Cell (1,1) of sheet 0 takes every format setter, so a single style carries font, size, style
    // bits, both colours, alignment, wrapping, lock and no-print together.
    ASSERT_TRUE(c.SetCellText(1, 1, 0, QStringLiteral("单位工程名称")));
    ASSERT_TRUE(c.SetCellFont(1, 1, 0, song));
    ASSERT_TRUE(c.SetCellFontSize(1, 1, 0, 14));
    ASSERT_TRUE(c.SetCellFontStyle(1, 1, 0, FontBold | FontUnderline));
    ASSERT_TRUE(c.SetCellTextColor(1, 1, 0, red));
    ASSERT_TRUE(c.SetCellBackColor(1, 1, 0, grey));
    ASSERT_TRUE(c.SetCellAlign(1, 1, 0, AlignHCenter | AlignVCenter));
    ASSERT_TRUE(c.SetCellTextStyle(1, 1, 0, TextWrap));
    ASSERT_TRUE(c.SetCellInputMode(1, 1, 0, InputLocked));
    ASSERT_TRUE(c.SetCellNoPrint(1, 1, 0, 1));
    // Sides 0..3 get line codes 2..5. Only side 0 names a palette colour (red); the others pass
    // -1, as SetRangeBorder calls do elsewhere.
    for (int side = 0; side < 4; ++side)
        ASSERT_TRUE(c.SetCellBorder(1, 1, 0, side, 2 + side, side == 0 ? red : -1));
    // SetRangeBorder takes corners as col1, row1, col2, row2, then the kind of lines, the line
    // code and the colour index.
    ASSERT_TRUE(c.SetRangeBorder(2, 2, 3, 3, LinesDiagDown, LineThick, grey));
    ASSERT_TRUE(c.SetCellNote(2, 1, 0, QStringLiteral("变量格")));
    ASSERT_TRUE(c.SetCellTip(2, 1, 0, QStringLiteral("定义变量：开工日期")));
    ASSERT_TRUE(c.MarkCell(2, 1, 0, QStringLiteral("ab"), 0, QString(), 3));
    ASSERT_TRUE(c.SetCellHyperlink(3, 1, 0, QStringLiteral("http://example.invalid/")));
    // A number with the thousands separator and 2 digits. The load test expects 1234.5 to display
    // as "1,234.50".
    ASSERT_TRUE(c.SetCellDouble(4, 1, 0, 1234.5));
    ASSERT_TRUE(c.SetCellNumType(4, 1, 0, NumNumber));
    ASSERT_TRUE(c.SetCellSeparator(4, 1, 0, SeparatorOn));
    ASSERT_TRUE(c.SetCellDigital(4, 1, 0, 2));
    // SetFormula answers with an int, and 1 means accepted. TextReplacesFormulaAndNumber shows
    // that the leading '=' is not kept.
    ASSERT_EQ(c.SetFormula(5, 1, 0, QStringLiteral("=SUM(D1:D1)")), 1);
    // The result is stored as text and shown as given, so column 5 later displays "1234.5".
    ASSERT_TRUE(c.SetFormulaResult(5, 1, 0, QStringLiteral("1234.5")));
    ASSERT_TRUE(c.SetCellNumType(6, 1, 0, NumDate));
    ASSERT_TRUE(c.SetCellDateStyle(6, 1, 0, 3));
    ASSERT_TRUE(c.SetCellTimeStyle(6, 1, 0, 1));
    // Drop-down items are separated by CRLF, and the DropDown test shows the text split into a
    // list.
    ASSERT_TRUE(c.SetDropCell(7, 1, 0, QStringLiteral("合格\r\n不合格\r\n"), DropEditable));
    ASSERT_TRUE(c.SetButtonCell(8, 1, 0, QStringLiteral("选")));
    ASSERT_TRUE(c.SetCellImage(9, 1, 0, pic, 1, 2, 3));

    // MergeCells takes col1, row1, col2, row2, so this merges columns 1..4 of rows 3..4.
    ASSERT_TRUE(c.MergeCells(1, 3, 4, 4));
    ASSERT_TRUE(c.DefineName(QStringLiteral("[AUTOID]"), 10, 1, 0));
    ASSERT_TRUE(c.DefineName(QStringLiteral("[DATE][12]"), 6, 1, 0));
    // DefineNameRange(name, col1, row1, col2, row2, sheet) gives a range over columns 2..6 of row
    // 5 on sheet 1.
    ASSERT_TRUE(c.DefineNameRange(QStringLiteral("开工日期[DATE]"), 2, 5, 6, 5, 1));
    // A floating picture anchored at (3, 6) of sheet 0, under its own name, showing image pic.
    ASSERT_TRUE(c.AddFloatImage(3, 6, 0, QStringLiteral("ZAD_建设单位"), pic));

    ASSERT_TRUE(c.SetColWidth(1, 120, 2, 0));
    ASSERT_TRUE(c.SetRowHeight(1, 35, 3, 0));
    ASSERT_TRUE(c.HideCol(5, 6));
    ASSERT_TRUE(c.HideRow(8, 8));
    ASSERT_TRUE(c.SetFixedRow(1, 2));
    ASSERT_TRUE(c.SetFixedCol(1, 1));
    ASSERT_TRUE(c.SetRowPageBreak(20, 1));
    ASSERT_TRUE(c.SetColPageBreak(6, 1));
    ASSERT_TRUE(c.ShowGridLine(0, 0));
    ASSERT_TRUE(c.SetScale(0, 1.5));
    ASSERT_TRUE(c.LockSheet(1, QStringLiteral("secret")));
    // modifySheet hands the Sheet itself to the lambda. This reaches fields that no facade call in
    // this file sets: row and column groups, the top label, the background image and print
    // settings.
    ASSERT_TRUE(c.workbook()->modifySheet(0, [](Sheet &s) {
        s.rowGroups.append({4, 6, 1, true});
        s.colGroups.append({2, 3, 2, false});
        s.showTopLabel = false;
        // Index 0 of the image list, which holds only the picture added above.
        s.backImage = 0;
        s.print.orientation = 1;
        s.print.header = QStringLiteral("第&P页");
        s.print.options[0] = 0;
        s.print.copies = 3;
    }));
}

} // namespace

// ---------------------------------------------------------------- workbook bytes

TEST(WorkbookBytes, EveryPropertySurvivesSaveAndLoad)
{
    TCell a;
    fillEveryProperty(a);
    QByteArray buf;
    // A positive result means the bytes were written.
    ASSERT_GT(a.SaveToBuffer(buf), 0);
    TCell b;
    // b holds content of its own, which the load must replace completely. A leftover "old" at
    // (1,1) would fail expectSameDocument.
    b.SetCellText(1, 1, 0, QStringLiteral("old"));
    ASSERT_TRUE(b.LoadFromBuffer(buf)) << qPrintable(b.LastError());
    expectSameDocument(a, b);
    // A workbook fresh from bytes counts as unmodified and has no undo history.
    EXPECT_EQ(b.IsModified(), 0);
    EXPECT_EQ(b.CanUndo(), 0);
    EXPECT_EQ(b.GetCellDisplayText(4, 1, 0), QStringLiteral("1,234.50"));
    // A formula cell displays the result text that was stored with it.
    EXPECT_EQ(b.GetCellDisplayText(5, 1, 0), QStringLiteral("1234.5"));

    // Saving what was loaded gives the same bytes: nothing is lost or reordered on the way.
    QByteArray again;
    b.SaveToBuffer(again);
    // diff becomes the length of the common prefix, so a failure names the first differing byte
    // instead of dumping both arrays.
    qsizetype diff = 0;
    // Bounded by the shorter array, so the index never passes the end of either one.
    while (diff < std::min(again.size(), buf.size()) && again[diff] == buf[diff])
        ++diff;
    EXPECT_EQ(again.size(), buf.size());
    EXPECT_EQ(diff, buf.size()) << "first difference at byte " << diff;

    // The password is not in the bytes; only the right one unlocks.
    EXPECT_FALSE(buf.contains("secret"));
    // A wrong password leaves the sheet locked: IsSheetLocked keeps answering 1.
    EXPECT_FALSE(b.UnlockSheet(1, QStringLiteral("wrong")));
    EXPECT_EQ(b.IsSheetLocked(1), 1);
    EXPECT_TRUE(b.UnlockSheet(1, QStringLiteral("secret")));
    EXPECT_EQ(b.IsSheetLocked(1), 0);
}

TEST(WorkbookBytes, SavingIsNotASave)
{
    // Taking the bytes for the designer or a quick copy must not make unsaved edits look saved.
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("x"));
    QByteArray buf;
    c.SaveToBuffer(buf);
    // IsModified answers 1 or 0. Only the dirty state after SaveToBuffer is checked here.
    EXPECT_EQ(c.IsModified(), 1);
}

TEST(WorkbookBytes, ForeignBytesAreRefusedAndTheWorkbookStays)
{
    TCell source;
    source.SetCellText(2, 2, 0, QStringLiteral("x"));
    QByteArray good;
    source.SaveToBuffer(good);
    // newer is the good file with only its version byte raised.
    QByteArray newer = good;
    // The test treats the byte at WorkbookMagicSize + 1 as the format version. One past
    // WorkbookVersion must be refused as unreadable.
    newer[WorkbookMagicSize + 1] = char(WorkbookVersion + 1);

    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("PK\x03\x04 not a workbook")},
        {"magic only", QByteArray(WorkbookMagic, WorkbookMagicSize)},
        {"newer version", newer},
        {"body is not a map", good.left(WorkbookMagicSize + 2) + QByteArray("\x01", 1)},
        {"trailing data", good + QByteArray("\x00", 1)},
    };
    // Each case runs against a fresh target that holds one unsaved edit. A refused load must then
    // leave both that edit and the modified flag in place.
    for (const auto &c : cases) {
        TCell target;
        target.SetCellText(1, 1, 0, QStringLiteral("keep"));
        EXPECT_FALSE(target.LoadFromBuffer(c.bytes)) << c.what;
        // Every refusal leaves a message in LastError.
        EXPECT_FALSE(target.LastError().isEmpty()) << c.what;
        EXPECT_EQ(target.GetCellText(1, 1, 0), QStringLiteral("keep")) << c.what;
        // The edit made before the failed load is still unsaved, so the flag stays at 1.
        EXPECT_EQ(target.IsModified(), 1) << c.what;
    }
}

TEST(WorkbookBytes, EveryTruncationIsRefused)
{
    TCell source;
    fillEveryProperty(source);
    QByteArray good;
    source.SaveToBuffer(good);
    // The step 1 + n/64 grows with n. Prefixes 0..63 are all tried; from 64 the step is 2, and at
    // 640 it is 11. Short cuts are tested densely, long ones sparsely, and n never reaches the
    // full size.
    for (qsizetype n = 0; n < good.size(); n += 1 + n / 64) {
        WorkbookData out;
        // Calls the loader directly, so the refusal comes from loadWorkbook itself and not from
        // the TCell layer.
        EXPECT_FALSE(loadWorkbook(good.left(n), out)) << "prefix of " << n << " bytes";
    }
}

namespace {

// CBOR in the shapes our writer never uses but the format allows: maps and strings of unknown
// length (strings other than keys in two pieces), numbers as small as they fit, floats as half or single
// floats when exact, and an unknown key holding a tagged, nested value in every map.
void cborHead(QByteArray &o, int major, quint64 v)
{
    // The major type fills the top three bits of the head byte: major 3, text, gives 0x60.
    const char m = char(major << 5);
    // Values below 24 fit in the low five bits, so a text of length 6 is the single byte 0x66.
    if (v < 24) {
        o += char(m | char(v));
    } else if (v <= 0xFF) {
        o += char(m | 24);
        o += char(v);
    } else if (v <= 0xFFFF) {
        o += char(m | 25);
        // Each shift moves the wanted byte to the bottom, and char() keeps only those low 8 bits,
        // so the high byte is written first.
        for (int s = 8; s >= 0; s -= 8)
            o += char(v >> s);
    } else if (v <= 0xFFFFFFFFu) {
        o += char(m | 26);
        for (int s = 24; s >= 0; s -= 8)
            o += char(v >> s);
    } else {
        o += char(m | 27);
        for (int s = 56; s >= 0; s -= 8)
            o += char(v >> s);
    }
}

// Rewrites a decoded CBOR value in other valid spellings, recursing into arrays and maps, so the
// loader must not depend on the writer's own form.
void otherShape(QByteArray &o, const QCborValue &v)
{
    // Writes a string of indefinite length: head byte with info 31, two definite chunks of the
    // same major type, then the 0xFF break.
    auto pieces = [&](int major, const QByteArray &first, const QByteArray &second) {
        o += char((major << 5) | 31);
        cborHead(o, major, quint64(first.size()));
        o += first;
        cborHead(o, major, quint64(second.size()));
        o += second;
        o += char(0xFF);
    };
    // Appends one extra pair. The key is the 6-byte text "future". Its value is tag 55799 over an
    // indefinite array of integer 1, half-float 1.0 and an indefinite map {"k": null}. The last
    // two 0xFF close that map, then the array.
    auto unknownEntry = [&] {
        cborHead(o, 3, 6);
        o += "future";
        cborHead(o, 6, 55799);   // a tag over a nested value
        o += char(0x9F);
        cborHead(o, 0, 1);
        o += char(0xF9);   // half float 1.0
        o += char(0x3C);
        o += char(0x00);
        o += char(0xBF);
        cborHead(o, 3, 1);
        o += 'k';
        o += char(0xF6);   // null
        o += char(0xFF);
        o += char(0xFF);
    };
    switch (v.type()) {
    case QCborValue::Integer: {
        const qint64 i = v.toInteger();
        // Negative integers use major 1 with -1 - i, so -1 is stored as 0 and -500 as 499, each
        // with the smallest head.
        cborHead(o, i < 0 ? 1 : 0, i < 0 ? quint64(-(i + 1)) : quint64(i));
        break;
    }
    case QCborValue::ByteArray: {
        const QByteArray b = v.toByteArray();
        // Byte strings split at the midpoint: 5 bytes become chunks of 2 and 3, and an empty
        // string becomes two empty chunks.
        pieces(2, b.left(b.size() / 2), b.mid(b.size() / 2));
        break;
    }
    case QCborValue::String: {
        const QString t = v.toString();
        // The split counts UTF-16 units. If it would land on a low surrogate, it moves back one so
        // that each chunk is valid UTF-8 alone. For a single surrogate pair (size 2), half goes
        // from 1 to 0 and the first chunk is empty.
        qsizetype half = t.size() / 2;
        if (half > 0 && t[half].isLowSurrogate())
            --half;
        pieces(3, t.left(half).toUtf8(), t.mid(half).toUtf8());
        break;
    }
    case QCborValue::Array: {
        const QCborArray a = v.toArray();   // lists state their length: room is taken by it
        cborHead(o, 4, quint64(a.size()));
        for (const QCborValue &e : a)
            otherShape(o, e);
        break;
    }
    case QCborValue::Map: {
        // Maps are written with indefinite length and closed by the 0xFF written after the unknown
        // entry.
        o += char(0xBF);
        const QCborMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            o += it.key().toCbor();   // keys stay whole: a key in pieces is not one of ours
            otherShape(o, it.value());
        }
        // Every map, nested ones included, gets the unknown entry as its last pair.
        unknownEntry();
        o += char(0xFF);
        break;
    }
    case QCborValue::Double: {
        const double d = v.toDouble();
        // Half precision is used only when double to half and back is exact. 0.5 takes 0xF9;
        // 1234.5 needs 12 significant bits, so it falls through to single; 0.1 is exact in neither
        // and goes to 0xFB.
        if (double(float(qfloat16(float(d)))) == d) {
            o += char(0xF9);
            // bit_cast yields the raw IEEE bits and qToBigEndian puts them in CBOR's byte order
            // before the 2 bytes are appended.
            const quint16 bits = qToBigEndian(std::bit_cast<quint16>(qfloat16(float(d))));
            o.append(reinterpret_cast<const char *>(&bits), 2);
        } else if (double(float(d)) == d) {
            // Taken together, these three lines leave a single 0xFA byte: the head for a
            // single-precision float.
            cborHead(o, 7, 0);
            o.chop(1);
            o += char(0xFA);
            const quint32 bits = qToBigEndian(std::bit_cast<quint32>(float(d)));
            o.append(reinterpret_cast<const char *>(&bits), 4);
        } else {
            o += char(0xFB);
            const quint64 bits = qToBigEndian(std::bit_cast<quint64>(d));
            o.append(reinterpret_cast<const char *>(&bits), 8);
        }
        break;
    }
    default:
        // Anything else, such as booleans, null or tagged values, keeps Qt's own encoding.
        o += v.toCbor();
    }
}

} // namespace

// Any CBOR spelling of a body means the same workbook; every cut of such a body is refused.
TEST(WorkbookBytes, OtherCborShapesOfABodyLoadTheSame)
{
    TCell source;
    fillEveryProperty(source);
    QByteArray good;
    source.SaveToBuffer(good);
    // The head is the magic plus the two bytes after it, and everything past it is the CBOR body.
    const QByteArray head = good.left(WorkbookMagicSize + 2);
    QByteArray body;
    // Decoding and respelling the body. The ASSERT_NE below makes sure the respelling actually
    // differs, or the test would prove nothing.
    otherShape(body, QCborValue::fromCbor(good.mid(head.size())));
    ASSERT_NE(body, good.mid(head.size()));

    WorkbookData loaded;
    QString error;
    ASSERT_TRUE(loadWorkbook(head + body, loaded, &error)) << error.toStdString();
    // Saving what was loaded gives exactly the original bytes. The writer's form does not follow
    // the input's spelling, and the unknown entries do not reach the saved bytes.
    EXPECT_EQ(saveWorkbook(loaded), good);

    // The same sparse cutting as EveryTruncationIsRefused, applied to the respelled body.
    for (qsizetype n = 0; n < body.size(); n += 1 + n / 64) {
        WorkbookData out;
        EXPECT_FALSE(loadWorkbook(head + body.left(n), out)) << "prefix of " << n << " bytes";
    }
    // An unknown entry put first in the workbook's map is stepped over when it is sound; damage
    // inside it is seen: a stray break, a reserved head, text that is not UTF-8, and nesting
    // deeper than any workbook.
    ASSERT_EQ(body.at(0), char(0xBF));
    // Inserts key "x" (0x61 'x') with the given value as the first pair, then the rest of the body
    // without its own opening byte.
    auto withEntry = [&](const QByteArray &value) { return head + char(0xBF) + QByteArray("\x61x", 2) + value + body.mid(1); };
    WorkbookData sound;
    // 0x62 heads a 2-byte text. Both "ok" and the valid two-byte sequence C3 A9 must be stepped
    // over.
    EXPECT_TRUE(loadWorkbook(withEntry(QByteArray("\x62ok", 3)), sound));
    EXPECT_TRUE(loadWorkbook(withEntry(QByteArray("\x62\xC3\xA9", 3)), sound));
    const struct {
        const char *what;
        QByteArray value;
    } damaged[] = {
        {"break where a value belongs", QByteArray(1, char(0xFF))},
        {"reserved head", QByteArray(1, char(0x1C))},
        {"text that is not UTF-8", QByteArray("\x62\xC3\x28", 3)},
        {"text piece of another type", QByteArray("\x7F\x41x\xFF", 4)},
        {"nesting too deep", QByteArray(80, char(0x81)) + char(0)},
    };
    for (const auto &d : damaged) {
        WorkbookData out;
        EXPECT_FALSE(loadWorkbook(withEntry(d.value), out)) << d.what;
    }
}

// Bodies that are well-formed CBOR but lie about the workbook: each must be refused.
TEST(WorkbookBytes, InconsistentBodiesAreRefused)
{
    TCell source;
    // Adding a font lets the cell below refer to font index 0. The "font palette shorter" case
    // then empties the font list under that style.
    source.FindFontIndex(QStringLiteral("宋体"), 1);
    source.SetCellText(2, 3, 0, QStringLiteral("x"));
    source.SetCellFont(2, 3, 0, 0);
    source.DefineName(QStringLiteral("名称"), 2, 3, 0);
    source.MergeCells(1, 1, 2, 2);
    QByteArray good;
    source.SaveToBuffer(good);
    const QByteArray head = good.left(WorkbookMagicSize + 2);
    // Decoded into a QCborMap, so each case can change one key and re-encode the whole body.
    const QCborMap body = QCborValue::fromCbor(good.mid(head.size())).toMap();
    ASSERT_FALSE(body.isEmpty());

    // value() and toArray() return copies, so an edited sheet map must be written back through
    // putSheet0.
    auto sheet0 = [](QCborMap &m) { return m.value(QStringLiteral("sheets")).toArray().at(0).toMap(); };
    auto putSheet0 = [](QCborMap &m, const QCborMap &s) {
        QCborArray sheets = m.value(QStringLiteral("sheets")).toArray();
        sheets[0] = s;
        m.insert(QStringLiteral("sheets"), sheets);
    };
    const struct {
        const char *what;
        std::function<void(QCborMap &)> change;
    } cases[] = {
        {"no sheets", [](QCborMap &m) { m.insert(QStringLiteral("sheets"), QCborArray()); }},
        {"font palette shorter than a style needs", [](QCborMap &m) { m.insert(QStringLiteral("fonts"), QCborArray()); }},
        {"style with too few fields", [](QCborMap &m) {
             QCborArray styles = m.value(QStringLiteral("styles")).toArray();
             styles.append(QCborArray{1, 2});
             m.insert(QStringLiteral("styles"), styles);
         }},
        {"name on a missing sheet", [](QCborMap &m) {
             // In this case the second element is taken as the sheet, and index 5 does not exist
             // in this one-sheet workbook.
             m.insert(QStringLiteral("names"), QCborArray{QCborArray{QStringLiteral("n"), 5, 1, 1, 1, 1}});
         }},
        {"name outside its sheet", [](QCborMap &m) {
             // Keeps sheet 0 and puts 500 into a coordinate, beyond the sheet's size.
             m.insert(QStringLiteral("names"), QCborArray{QCborArray{QStringLiteral("n"), 0, 1, 1, 500, 1}});
         }},
        {"sheet too large", [&](QCborMap &m) {
             QCborMap s = sheet0(m);
             // One past MaxRows, the largest row count a sheet may have.
             s.insert(QStringLiteral("rows"), qint64(MaxRows) + 1);
             putSheet0(m, s);
         }},
        {"sheet shrunk below its cells", [&](QCborMap &m) {
             // Rebuilds the sheet with every key kept but rows set to 2. That leaves only data row
             // 1, while the saved cell sits at row 3 and the merge reaches row 2.
             QCborMap s;
             const QCborMap old = sheet0(m);
             for (auto it = old.begin(); it != old.end(); ++it)
                 s.insert(it.key(), it.key().toString() == u"rows" ? QCborValue(2) : it.value());
             putSheet0(m, s);
         }},
        {"layout that is not packed numbers", [&](QCborMap &m) {
             QCborMap s = sheet0(m);
             // A byte string under "layout" that the loader must refuse to read as its packed
             // numbers.
             s.insert(QStringLiteral("layout"), QByteArray("\x03\xff\xff\xff\xff\xff", 6));
             putSheet0(m, s);
         }},
        {"picture pointing past the image list", [&](QCborMap &m) {
             QCborMap s = sheet0(m);
             // The second element is taken as the image index, and 3 points past an image list
             // that this workbook leaves empty.
             s.insert(QStringLiteral("pictures"), QCborArray{QCborArray{QStringLiteral("p"), 3, 1, 1, 0, 0, 0, 0}});
             putSheet0(m, s);
         }},
    };
    for (const auto &c : cases) {
        QCborMap m = body;
        c.change(m);
        WorkbookData out;
        QString error;
        // Every body goes through Qt's writer, so only the content differs from the good file, not
        // the spelling.
        EXPECT_FALSE(loadWorkbook(head + QCborValue(m).toCbor(), out, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // The untouched body goes through the same path and loads.
    WorkbookData out;
    // The control case goes through the same re-encoding path. It shows that the refusals above
    // come from the edits, not from re-encoding.
    EXPECT_TRUE(loadWorkbook(head + QCborValue(body).toCbor(), out));
}

TEST(WorkbookBytes, FarRowsCostNoMemory)
{
    // A file can name the last row of many sheets in a few bytes; storage must follow the
    // cells, not the row numbers.
    TCell c;
    // One sheet already exists, and 199 more at index 1 make 200.
    ASSERT_TRUE(c.InsertSheet(1, 199));
    for (int s = 0; s < 200; ++s) {
        // Every sheet is set to the row limit, and its one text goes on the last data row, MaxRows
        // - 1.
        ASSERT_TRUE(c.SetRows(MaxRows, s));
        ASSERT_TRUE(c.SetCellText(1, MaxRows - 1, s, QStringLiteral("end")));
    }
    QByteArray buf;
    c.SaveToBuffer(buf);
    // 200 far cells must fit in 256 KiB, which only holds if the saved size follows the cells and
    // not the row numbers.
    EXPECT_LT(buf.size(), 256 * 1024);
    TCell d;
    ASSERT_TRUE(d.LoadFromBuffer(buf));
    EXPECT_EQ(d.GetCellText(1, MaxRows - 1, 199), QStringLiteral("end"));
    // A sheet already at MaxRows takes no more rows.
    EXPECT_FALSE(d.InsertRows(1, 1, 199));   // the sheet is at the row limit
    // Removing row 1 shifts the last row up by one, so "end" moves to MaxRows - 2.
    ASSERT_TRUE(d.RemoveRows(1, 1, 199));
    EXPECT_EQ(d.GetCellText(1, MaxRows - 2, 199), QStringLiteral("end"));
}

// ---------------------------------------------------------------- cells, palettes, arguments

// The cell store against a plain map: puts in any order, overwrites, removals down to empty
// rows, line moves and the table compaction that removals set off keep every cell's text,
// number and extras where they belong, and copies stay apart.
TEST(CellStoreModel, MatchesAPlainMapUnderRandomEdits)
{
    // Mirrors what the store keeps per cell: style index, text, optional number and the note from
    // the extras.
    struct Entry {
        int style;
        QString text;
        std::optional<double> number;
        QString note;
        bool operator==(const Entry &) const = default;
    };
    using Model = QMap<std::pair<int, int>, Entry>;   // (row, col)
    Model model;
    CellStore store;
    // Checks the store's rules. The count matches, rows come in rising order and are never empty,
    // columns rise within a row, and every slot equals its model entry. n also catches a count()
    // that disagrees with iteration.
    auto checkOf = [](const CellStore &store, const Model &model, const char *when, int step) {
        ASSERT_EQ(store.count(), model.size()) << when << " " << step;
        int lastRow = -1, lastCol = -1;
        qsizetype n = 0;
        for (const CellStore::Row r : store.rows()) {
            ASSERT_GT(r.row, lastRow) << when << " " << step;
            ASSERT_FALSE(r.cells.empty()) << when << " " << step;
            lastRow = r.row;
            lastCol = -1;
            for (const CellSlot &slot : r.cells) {
                ASSERT_GT(slot.col, lastCol) << when << " " << step;
                lastCol = slot.col;
                const auto it = model.constFind({r.row, slot.col});
                ASSERT_NE(it, model.cend()) << when << " " << step;
                const Entry got{slot.style, store.text(slot), slot.number(), store.extras(slot).note};
                ASSERT_EQ(got, *it) << when << " " << step << " at " << r.row << "," << slot.col;
                ++n;
            }
        }
        ASSERT_EQ(n, model.size());
    };
    auto check = [&](const char *when, int step) { checkOf(store, model, when, step); };
    // A fixed seed makes every run take the same steps, so a failing step can be replayed.
    QRandomGenerator random(20240316);
    for (int step = 0; step < 4000; ++step) {
        // bounded(low, high) excludes high, giving rows 1..39 and columns 1..11.
        const int row = int(random.bounded(1, 40)), col = int(random.bounded(1, 12));
        // Actions 0..5 put (60%), 6..8 remove (30%), and 9 copies when step is a multiple of 7,
        // otherwise it moves lines.
        const int action = int(random.bounded(10));
        if (action < 6) {
            // Text is present two times in three, a number one time in four, a note one time in
            // five. Each value is tied to step, so an overwrite is visible.
            Entry e{int(random.bounded(5)), random.bounded(3) ? QStringLiteral("t%1").arg(step) : QString(),
                    random.bounded(4) == 0 ? std::optional<double>(step * 0.5) : std::nullopt,
                    random.bounded(5) == 0 ? QStringLiteral("n%1").arg(step) : QString()};
            CellExtras extras;
            extras.note = e.note;
            // put takes the column first and the row second, the reverse of the model's key.
            store.put(col, row, e.style, e.text, e.number, extras);
            model[{row, col}] = e;
        } else if (action < 9) {
            store.remove(col, row);
            model.remove({row, col});
        } else if (step % 7 == 0) {
            // a copy taken now (as the undo history does) keeps what it saw
            const CellStore copy = store;
            const Model seen = model;
            // Edits after the copy must not show in it, whatever the two stores share inside.
            store.put(col, row, 1, QStringLiteral("after copy"), std::nullopt, CellExtras());
            model[{row, col}] = {1, QStringLiteral("after copy"), std::nullopt, QString()};
            // col % 11 + 1 maps 11 to 1 and 3 to 4, staying within 1..11. The column may be empty,
            // and removing an empty cell must be harmless.
            store.remove(col % 11 + 1, row);
            model.remove({row, col % 11 + 1});
            checkOf(copy, seen, "copy", step);
        } else {
            // rows (or columns) move: line `at` removed, lines below shift up by one
            const bool rows = random.bounded(2);
            const int at = rows ? row : col;
            // remapLines maps each old line to its new number, and -1 drops the line. With at = 5:
            // 5 gives -1, 7 gives 6, 3 stays 3.
            store.remapLines(rows, [at](int line) { return line == at ? -1 : line > at ? line - 1 : line; });
            Model moved;
            for (auto it = model.cbegin(); it != model.cend(); ++it) {
                int r = it.key().first, c = it.key().second;
                // v refers to r or c, so the same code shifts whichever coordinate moved.
                int &v = rows ? r : c;
                if (v == at)
                    continue;
                if (v > at)
                    --v;
                moved[{r, c}] = it.value();
            }
            model = moved;
        }
        // A check every 50 steps keeps a failure near the edit that caused it.
        if (step % 50 == 0)
            check("step", step);
    }
    check("end", 0);
    // Equality looks at content, not at where the tables keep it.
    CellStore rebuilt;
    // Rebuilt by plain puts in row-major order, so its internal tables may be laid out differently
    // from those of the edited store.
    for (const CellStore::Row r : store.rows()) {
        for (const CellSlot &slot : r.cells)
            rebuilt.put(slot.col, r.row, slot.style, store.text(slot), slot.number(), store.extras(slot));
    }
    EXPECT_TRUE(rebuilt == store);
    if (!model.isEmpty()) {
        const auto first = model.firstKey();
        // setText takes the column first. Changing one text must make the two stores differ.
        rebuilt.setText(first.second, first.first, QStringLiteral("changed"));
        EXPECT_FALSE(rebuilt == store);
    }
}

TEST(Palette, FindAddsOnlyWhenAskedAndNeverDuplicates)
{
    TCell c;
    // 0 means look up only, and a missing font gives -1.
    EXPECT_EQ(c.FindFontIndex(QStringLiteral("黑体"), 0), -1);
    const int hei = c.FindFontIndex(QStringLiteral("黑体"), 1);
    const int arial = c.FindFontIndex(QStringLiteral("Arial"), 1);
    // Indexes are handed out from 0 in the order fonts are first added.
    EXPECT_EQ(hei, 0);
    EXPECT_EQ(arial, 1);
    // Font names match without regard to case, so "ARIAL" finds the entry added as "Arial".
    EXPECT_EQ(c.FindFontIndex(QStringLiteral("ARIAL"), 1), arial);
    EXPECT_EQ(c.GetFontName(hei), QStringLiteral("黑体"));
    // An index outside the palette gives an empty name.
    EXPECT_EQ(c.GetFontName(7), QString());
    // An empty name is refused even when adding is asked for.
    EXPECT_EQ(c.FindFontIndex(QString(), 1), -1);

    EXPECT_EQ(c.FindColorIndex(QColor(255, 255, 255), 0), -1);
    const int white = c.FindColorIndex(QColor(255, 255, 255), 1);
    EXPECT_EQ(c.FindColorIndex(QColor(255, 255, 255, 10), 1), white);   // alpha is not a colour
    EXPECT_EQ(c.FindColorIndex(QColor(1, 2, 3), 1), white + 1);
    EXPECT_EQ(c.GetColor(white + 1), QColor(1, 2, 3));
    // An invalid QColor is refused.
    EXPECT_EQ(c.FindColorIndex(QColor(), 1), -1);
    EXPECT_FALSE(c.GetColor(99).isValid());
}

TEST(Arguments, BadNumbersFailAndChangeNothing)
{
    TCell c;
    c.SetModified(0);
    // Both counts include the header line, so valid data indexes run from 1 to cols - 1 and 1 to
    // rows - 1.
    const int cols = c.GetCols(0), rows = c.GetRows(0);
    // Every call runs while the array is built, in order, before any check. Each must fail without
    // changing what later calls see.
    const struct {
        const char *call;
        bool result;
    } cases[] = {
        {"text in header column", c.SetCellText(0, 1, 0, QStringLiteral("x"))},
        {"text in header row", c.SetCellText(1, 0, 0, QStringLiteral("x"))},
        {"text past last column", c.SetCellText(cols, 1, 0, QStringLiteral("x"))},
        {"text past last row", c.SetCellText(1, rows, 0, QStringLiteral("x"))},
        {"text on missing sheet", c.SetCellText(1, 1, 1, QStringLiteral("x"))},
        {"negative sheet", c.SetCellNote(1, 1, -1, QStringLiteral("x"))},
        {"font not in palette", c.SetCellFont(1, 1, 0, 0)},
        {"colour not in palette", c.SetCellBackColor(1, 1, 0, 5)},
        {"font size 0", c.SetCellFontSize(1, 1, 0, 0)},
        {"font style bit 1", c.SetCellFontStyle(1, 1, 0, 1)},
        {"alignment bit 64", c.SetCellAlign(1, 1, 0, 64)},
        {"border side 6", c.SetCellBorder(1, 1, 0, 6, LineThin)},
        {"line code 13", c.SetCellBorder(1, 1, 0, SideTop, 13)},
        {"range kind 8", c.SetRangeBorder(1, 1, 2, 2, 8, LineThin, -1)},
        {"range past the sheet", c.ClearRangeBorder(1, 1, cols, 2, LinesAll)},
        {"number type 8", c.SetCellNumType(1, 1, 0, 8)},
        {"drop style 7", c.SetDropCell(1, 1, 0, QStringLiteral("a"), 7)},
        {"image not in list", c.SetCellImage(1, 1, 0, 0, 0, 0, 0)},
        {"float image not in list", c.AddFloatImage(1, 1, 0, QStringLiteral("p"), 0)},
        {"name on header cell", c.DefineName(QStringLiteral("n"), 0, 0, 0)},
        {"empty name", c.DefineName(QString(), 1, 1, 0)},
        {"insert rows at 0", c.InsertRows(0, 1, 0)},
        {"insert 0 rows", c.InsertRows(1, 0, 0)},
        {"insert rows past the end", c.InsertRows(rows + 1, 1, 0)},
        {"remove every data row", c.RemoveRows(1, rows, 0)},
        {"remove every data column", c.RemoveCols(1, cols - 1, 0)},
        {"insert sheet at -1", c.InsertSheet(-1, 1)},
        {"insert sheet past the end", c.InsertSheet(2, 1)},
        {"drop the only sheet", c.DropSheets(0, 1)},
        {"drop missing sheet", c.DropSheets(1, 1)},
        {"empty sheet label", c.SetSheetLabel(0, QString())},
        {"one-cell merge", c.MergeCells(2, 2, 2, 2)},
        {"merge past the sheet", c.MergeCells(1, 1, cols, 2)},
        {"zoom 0", c.SetScale(0, 0.0)},
        {"current sheet 1", c.SetCurSheet(1)},
        {"select past the sheet", c.SelectRange(1, 1, 1, rows)},
        {"sheet with one column", c.SetCols(1, 0)},
        {"missing picture file", c.AddImage(QStringLiteral("/nonexistent/seal.png")) >= 0},
        {"picture that is not one", c.AddImageFromBuffer(QByteArray("not a picture")) >= 0},
        // Beyond what a workbook file may hold: accepting it would make the next save unloadable.
        {"text too long to save", c.SetCellText(1, 1, 0, QString(MaxTextLength + 1, u'x'))},
        {"label too long to save", c.SetSheetLabel(0, QString(MaxLabelLength + 1, u'x'))},
        {"font name too long to save", c.FindFontIndex(QString(MaxFontNameLength + 1, u'x'), 1) >= 0},
    };
    // Each bad call must have returned false.
    for (const auto &k : cases)
        EXPECT_FALSE(k.result) << k.call;
    // After all those calls nothing has changed: one sheet, the same size, no cells, no names, and
    // still unmodified.
    EXPECT_EQ(c.GetSheetCount(), 1);
    EXPECT_EQ(c.GetCols(0), cols);
    EXPECT_EQ(c.GetRows(0), rows);
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);
    EXPECT_EQ(c.GetNameCount(), 0);
    EXPECT_EQ(c.IsModified(), 0);
    // Reads of bad places answer harmlessly.
    EXPECT_EQ(c.GetCellText(-5, 1, 0), QString());
    EXPECT_EQ(c.GetCellFont(1, 1, 9), -1);
    EXPECT_EQ(c.GetCols(3), 0);
    EXPECT_EQ(c.GetSheetLabel(3), QString());
}

TEST(Cells, ModifiedOnlyByRealChangesAndClearedOnRequest)
{
    TCell c;
    // The spy records the (col, row, sheet) arguments of each OnChangeCell.
    QSignalSpy changes(&c, &TCell::OnChangeCell);
    EXPECT_EQ(c.IsModified(), 0);
    c.SetCellText(2, 3, 0, QStringLiteral("a"));
    EXPECT_EQ(c.IsModified(), 1);
    ASSERT_EQ(changes.size(), 1);
    // One change fires one signal carrying column 2, row 3, sheet 0.
    EXPECT_EQ(changes.at(0), (QList<QVariant>{2, 3, 0}));
    c.SetModified(0);
    c.SetCellText(2, 3, 0, QStringLiteral("a"));   // same value: nothing happened
    EXPECT_EQ(c.IsModified(), 0);
    EXPECT_EQ(changes.size(), 1);
    c.SetCellText(2, 3, 0, QString());
    EXPECT_EQ(c.IsModified(), 1);
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);   // an emptied cell is not kept
}

TEST(Cells, TextReplacesFormulaAndNumber)
{
    TCell c;
    c.SetFormula(1, 1, 0, QStringLiteral("=A2+1"));
    c.SetFormulaResult(1, 1, 0, QStringLiteral("3"));
    // The formula is kept without its leading '='.
    EXPECT_EQ(c.GetFormula(1, 1, 0), QStringLiteral("A2+1"));
    EXPECT_EQ(c.GetCellDisplayText(1, 1, 0), QStringLiteral("3"));
    // Typing text over a formula cell drops the formula.
    c.SetCellText(1, 1, 0, QStringLiteral("typed"));
    EXPECT_EQ(c.GetFormula(1, 1, 0), QString());
    c.SetCellDouble(1, 2, 0, 0.25);
    c.SetCellNumType(1, 2, 0, NumPercent);
    // The percent type shows the value times 100: 0.25 displays as "25%", while GetCellDouble
    // still gives 0.25.
    EXPECT_EQ(c.GetCellDisplayText(1, 2, 0), QStringLiteral("25%"));
    EXPECT_EQ(c.GetCellDouble(1, 2, 0), 0.25);
    EXPECT_FALSE(c.SetFormulaResult(1, 2, 0, QStringLiteral("x")));   // not a formula cell
}

TEST(Cells, DropDownAndButtonCells)
{
    TCell c;
    ASSERT_TRUE(c.SetDropCell(2, 2, 0, QStringLiteral("甲\r\n乙\r\n丙"), DropEditable));
    EXPECT_EQ(c.GetCellKind(2, 2, 0), KindDropDown);
    // The CRLF text becomes three separate items.
    EXPECT_EQ(c.workbook()->cell(2, 2, 0).dropItems, (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // GetDropItems joins the items again with CRLF between them.
    EXPECT_EQ(c.GetDropItems(2, 2, 0), QStringLiteral("甲\r\n乙\r\n丙"));
    ASSERT_TRUE(c.SetButtonCell(2, 2, 0, QStringLiteral("选")));
    EXPECT_EQ(c.GetCellKind(2, 2, 0), KindButton);
    // Making the cell a button clears its drop-down items.
    EXPECT_TRUE(c.workbook()->cell(2, 2, 0).dropItems.isEmpty());
    // A button cell shows its caption until text of its own is typed over it: the choice-cell
    // test of the editor and the designer reads what the user sees.
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("选"));
    ASSERT_TRUE(c.SetCellText(2, 2, 0, QStringLiteral("甲")));
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("甲"));
    EXPECT_EQ(c.GetCellDisplayText(3, 2, 0), QString());
}

TEST(Cells, ClearCodesTakeOnlyTheirPart)
{
    // Each row says which parts must remain after that clear code. ClearFormat, for example, keeps
    // text, link and note but drops the alignment.
    const struct {
        int code;
        bool text, format, link, note;
    } cases[] = {
        {ClearContent, false, true, true, true},
        {ClearFormat, true, false, true, true},
        {ClearHyperlink, true, true, false, true},
        {ClearAll, false, false, false, false},
    };
    for (const auto &k : cases) {
        // A fresh control for each code, with one cell carrying all four parts.
        TCell c;
        c.SetCellText(1, 1, 0, QStringLiteral("t"));
        c.SetCellAlign(1, 1, 0, AlignRight);
        c.SetCellHyperlink(1, 1, 0, QStringLiteral("l"));
        c.SetCellNote(1, 1, 0, QStringLiteral("n"));
        // ClearSelectedCells acts on the selection, so only (1, 1) is selected.
        c.SelectRange(1, 1, 1, 1);
        ASSERT_TRUE(c.ClearSelectedCells(k.code));
        EXPECT_EQ(!c.GetCellText(1, 1, 0).isEmpty(), k.text) << k.code;
        EXPECT_EQ(c.GetCellAlign(1, 1, 0) != 0, k.format) << k.code;
        EXPECT_EQ(!c.GetCellHyperlink(1, 1, 0).isEmpty(), k.link) << k.code;
        EXPECT_EQ(!c.GetCellNote(1, 1, 0).isEmpty(), k.note) << k.code;
    }
}

// ---------------------------------------------------------------- selection and merges

// The formatting loop of the editor and the designer: walk the selection, skip merged cells
// that are not the top-left one.
static QVector<QPoint> formattingWalk(TCell &c)
{
    QVector<QPoint> acted;
    int col = 0, row = 0;
    // Both calls fill col and row and return 0 while a cell is delivered. The loop ends on the
    // first other answer.
    for (int got = c.GetFirstSelectedCell(col, row); got == 0; got = c.GetNextSelectedCell(col, row)) {
        int c1, r1, c2, r2;
        // GetMergeRange returns 1 inside a merge and fills its corners. Every cell but the
        // top-left one is skipped, so a merge is acted on once.
        if (c.GetMergeRange(col, row, c1, r1, c2, r2) == 1 && (col != c1 || row != r1))
            continue;
        acted.append(QPoint(col, row));
    }
    return acted;
}

TEST(Selection, WalkGivesEachCellOnceAndSkipsInsideMerges)
{
    TCell c;
    ASSERT_TRUE(c.MergeCells(2, 2, 3, 3));
    ASSERT_TRUE(c.SelectRange(1, 2, 3, 3));
    ASSERT_TRUE(c.AddSelectRange(3, 3, 4, 3));   // overlaps the first range at (3, 3)
    // Row 2 gives (1,2), (2,2), and (3,2) is skipped inside the merge. Row 3 gives (1,3), while
    // (2,3) and both visits of (3,3) fall inside the merge, and the second range adds (4,3).
    EXPECT_EQ(formattingWalk(c), (QVector<QPoint>{{1, 2}, {2, 2}, {1, 3}, {4, 3}}));

    int c1, r1, c2, r2;
    EXPECT_EQ(c.GetMergeRange(3, 3, c1, r1, c2, r2), 1);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(2, 2), QPoint(3, 3)));
    // Outside a merge the answer is 0 and the cell itself, which ClearRangeBorder then covers.
    EXPECT_EQ(c.GetMergeRange(5, 6, c1, r1, c2, r2), 0);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(5, 6), QPoint(5, 6)));

    // Without a selection the walk is the current cell.
    c.MoveToCell(4, 4);
    // After MoveToCell the earlier ranges no longer take part, and the walk yields only (4, 4).
    EXPECT_EQ(formattingWalk(c), (QVector<QPoint>{{4, 4}}));
}

TEST(Selection, LockChangesOnlyTheTopLeftOfAMergeWhileLinesReachEveryCell)
{
    TCell c;
    c.MergeCells(2, 2, 3, 3);
    c.SelectRange(2, 2, 3, 3);
    // Through the walk only (2, 2), the merge's top-left, is locked.
    for (const QPoint &p : formattingWalk(c))
        c.SetCellInputMode(p.x(), p.y(), 0, InputLocked);
    // "上框线": every cell of the merged range gets the side.
    int col = 0, row = 0;
    for (int got = c.GetFirstSelectedCell(col, row); got == 0; got = c.GetNextSelectedCell(col, row)) {
        int c1, r1, c2, r2;
        // The return value is ignored: outside a merge the corners are the cell itself, so the
        // loops cover that one cell.
        c.GetMergeRange(col, row, c1, r1, c2, r2);
        for (int y = r1; y <= r2; ++y)
            for (int x = c1; x <= c2; ++x)
                c.SetCellBorder(x, y, 0, SideTop, LineThin);
    }
    EXPECT_EQ(c.GetCellInputMode(2, 2, 0), InputLocked);
    // Cell (3, 3) lies inside the merge and was skipped by the walk, so it keeps the default mode.
    EXPECT_EQ(c.GetCellInputMode(3, 3, 0), InputDefault);
    for (const QPoint &p : {QPoint(2, 2), QPoint(3, 2), QPoint(2, 3), QPoint(3, 3)})
        EXPECT_EQ(c.GetCellBorder(p.x(), p.y(), 0, SideTop), LineThin);
}

TEST(Borders, OuterFrameGivesCornersBothSidesAndClearingTakesSharedEdges)
{
    TCell c;
    // LinesOuter draws only the frame of columns 2..4, rows 2..3, so each corner cell gets two
    // sides.
    ASSERT_TRUE(c.SetRangeBorder(2, 2, 4, 3, LinesOuter, LineThick, -1));
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideTop), LineThick);
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideLeft), LineThick);
    EXPECT_EQ(c.GetCellBorder(4, 3, 0, SideBottom), LineThick);
    EXPECT_EQ(c.GetCellBorder(4, 3, 0, SideRight), LineThick);
    EXPECT_EQ(c.GetCellBorder(3, 2, 0, SideLeft), LineUnset);   // inside stays clear
    EXPECT_EQ(c.GetCellBorder(3, 2, 0, SideBottom), LineUnset);

    // A line drawn as the right side of (1, 2) is the left edge of (2, 2): erasing it there
    // must leave no line on screen.
    c.SetCellBorder(1, 2, 0, SideRight, LineThin);
    // Clearing the left side of (2, 2) also clears the right side of (1, 2), the same edge seen
    // from the other cell.
    ASSERT_TRUE(c.ClearRangeBorder(2, 2, 2, 2, LinesLeft));
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideLeft), LineUnset);
    EXPECT_EQ(c.GetCellBorder(1, 2, 0, SideRight), LineUnset);
    // Diagonals are sides of their own, read back with SideDiagUp.
    ASSERT_TRUE(c.SetRangeBorder(2, 2, 2, 2, LinesDiagUp, LineThin, -1));
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideDiagUp), LineThin);
    // LinesAll clears diagonals as well as the four edges.
    ASSERT_TRUE(c.ClearRangeBorder(2, 2, 2, 2, LinesAll));
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideDiagUp), LineUnset);
    EXPECT_EQ(c.GetCellBorder(2, 2, 0, SideTop), LineUnset);
}

// ---------------------------------------------------------------- names

TEST(Names, KindsLookupsAndRedefinition)
{
    TCell c;
    c.InsertSheet(1, 1);
    // DefineName takes col, row, sheet: column 9, row 2 of sheet 0.
    ASSERT_TRUE(c.DefineName(QStringLiteral("[AUTOID]"), 9, 2, 0));
    ASSERT_TRUE(c.DefineName(QStringLiteral("[DATE][12]"), 3, 4, 1));
    ASSERT_TRUE(c.DefineNameRange(QStringLiteral("开工日期[DATE]"), 2, 5, 6, 7, 1));
    ASSERT_EQ(c.GetNameCount(), 3);

    QString name;
    int kind = 0;
    // GetNameInfo reads by index in definition order, so 2 is the third name, the range.
    ASSERT_TRUE(c.GetNameInfo(2, name, kind));
    EXPECT_EQ(name, QStringLiteral("开工日期[DATE]"));
    EXPECT_EQ(kind, NameRange);
    // Index 3 is past the three names and fails.
    EXPECT_FALSE(c.GetNameInfo(3, name, kind));

    int col = 0, row = 0, sheet = -1, c2 = 0, r2 = 0;
    ASSERT_TRUE(c.GetNameCell(QStringLiteral("[DATE][12]"), col, row, sheet));
    EXPECT_EQ(QVector<int>({col, row, sheet}), QVector<int>({3, 4, 1}));
    // A cell name has no range, so GetNameRange refuses it.
    EXPECT_FALSE(c.GetNameRange(QStringLiteral("[DATE][12]"), col, row, c2, r2, sheet));
    ASSERT_TRUE(c.GetNameRange(QStringLiteral("开工日期[DATE]"), col, row, c2, r2, sheet));
    EXPECT_EQ(QVector<int>({col, row, c2, r2, sheet}), QVector<int>({2, 5, 6, 7, 1}));
    EXPECT_FALSE(c.GetNameCell(QStringLiteral("missing"), col, row, sheet));

    // A cell name wins over a range that covers the cell; a cell without a name gives "".
    ASSERT_TRUE(c.DefineName(QStringLiteral("单元"), 4, 6, 1));
    EXPECT_EQ(c.GetCellName(4, 6, 1), QStringLiteral("单元"));
    // Column 3, row 6 lies inside the range of columns 2..6, rows 5..7 on sheet 1, so the range
    // name is given.
    EXPECT_EQ(c.GetCellName(3, 6, 1), QStringLiteral("开工日期[DATE]"));
    EXPECT_EQ(c.GetCellName(3, 6, 0), QString());

    // Defining an existing name (ASCII letters compared without case) moves it.
    ASSERT_TRUE(c.DefineName(QStringLiteral("[autoid]"), 1, 1, 0));
    // Four names: the redefinition added none, only "单元" came in since the count of 3.
    EXPECT_EQ(c.GetNameCount(), 4);
    // FindName gives index 0, so a redefined name keeps its place in the list.
    EXPECT_EQ(c.FindName(QStringLiteral("[AutoId]")), 0);
    ASSERT_TRUE(c.GetNameCell(QStringLiteral("[AUTOID]"), col, row, sheet));
    EXPECT_EQ(QVector<int>({col, row, sheet}), QVector<int>({1, 1, 0}));
    // DeleteName takes the index, not the name.
    ASSERT_TRUE(c.DeleteName(0));
    EXPECT_EQ(c.FindName(QStringLiteral("[AUTOID]")), -1);
}

// ---------------------------------------------------------------- structure

namespace {

struct Layout {
    QString text;        // where the probe text is
    QRect merge;         // the merge
    QRect name;          // the range name
    QPoint picture;      // the picture's anchor
    QString note;
};

// A small sheet: text and note at (3, 3), a merge (2..4, 5..6), a range name (3..5, 2..4), a
// picture anchored at (4, 4).
void probeFixture(TCell &c)
{
    c.SetCellText(3, 3, 0, QStringLiteral("probe"));
    c.SetCellNote(3, 3, 0, QStringLiteral("note"));
    c.MergeCells(2, 5, 4, 6);
    c.DefineNameRange(QStringLiteral("区域"), 3, 2, 5, 4, 0);
    // The picture index comes straight from AddImageFromBuffer.
    c.AddFloatImage(4, 4, 0, QStringLiteral("seal"), c.AddImageFromBuffer(pngBytes(Qt::blue)));
}

QRect nameRect(const TCell &c, const QString &name)
{
    int c1, r1, c2, r2, s;
    // A range name is tried first. A cell name becomes a 1×1 rect, and an unknown name gives an
    // empty QRect.
    if (!c.GetNameRange(name, c1, r1, c2, r2, s)) {
        if (!c.GetNameCell(name, c1, r1, s))
            return {};
        c2 = c1;
        r2 = r1;
    }
    return QRect(QPoint(c1, r1), QPoint(c2, r2));
}

QPoint textAt(const TCell &c, const QString &text)
{
    // Scans sheet 0 row by row and returns the first match. A null QPoint means the text is gone.
    for (int row = 1; row < c.GetRows(0); ++row)
        for (int col = 1; col < c.GetCols(0); ++col)
            if (c.GetCellText(col, row, 0) == text)
                return {col, row};
    return {};
}

} // namespace

TEST(Structure, RowAndColumnChangesMoveEverythingWithTheCells)
{
    const struct {
        const char *what;
        std::function<bool(TCell &)> op;
        QPoint text;
        QRect merge, name;
        QPoint picture;
    } cases[] = {
        {"insert 2 rows above everything", [](TCell &c) { return c.InsertRows(1, 2, 0); },
         {3, 5}, QRect(QPoint(2, 7), QPoint(4, 8)), QRect(QPoint(3, 4), QPoint(5, 6)), {4, 6}},
        {"insert a row inside the name and above the merge", [](TCell &c) { return c.InsertRows(3, 1, 0); },
         {3, 4}, QRect(QPoint(2, 6), QPoint(4, 7)), QRect(QPoint(3, 2), QPoint(5, 5)), {4, 5}},
        {"insert a row inside the merge", [](TCell &c) { return c.InsertRows(6, 1, 0); },
         {3, 3}, QRect(QPoint(2, 5), QPoint(4, 7)), QRect(QPoint(3, 2), QPoint(5, 4)), {4, 4}},
        {"remove row 1", [](TCell &c) { return c.RemoveRows(1, 1, 0); },
         {3, 2}, QRect(QPoint(2, 4), QPoint(4, 5)), QRect(QPoint(3, 1), QPoint(5, 3)), {4, 3}},
        {"remove the name's last row and the merge's first", [](TCell &c) { return c.RemoveRows(4, 2, 0); },
         {3, 3}, QRect(QPoint(2, 4), QPoint(4, 4)), QRect(QPoint(3, 2), QPoint(5, 3)), {}},
        {"insert 3 columns at 1", [](TCell &c) { return c.InsertCols(1, 3, 0); },
         {6, 3}, QRect(QPoint(5, 5), QPoint(7, 6)), QRect(QPoint(6, 2), QPoint(8, 4)), {7, 4}},
        {"remove column 3", [](TCell &c) { return c.RemoveCols(3, 1, 0); },
         {}, QRect(QPoint(2, 5), QPoint(3, 6)), QRect(QPoint(3, 2), QPoint(4, 4)), {3, 4}},
        {"remove columns 2..4", [](TCell &c) { return c.RemoveCols(2, 3, 0); },
         {}, QRect(), QRect(QPoint(2, 2), QPoint(2, 4)), {}},
    };
    for (const auto &k : cases) {
        // A fresh control for every case, so each operation starts from the same fixture.
        TCell c;
        probeFixture(c);
        ASSERT_TRUE(k.op(c)) << k.what;
        EXPECT_EQ(textAt(c, QStringLiteral("probe")), k.text) << k.what;
        // The note is looked for only where the text survived, and it must have moved with the
        // text.
        if (!k.text.isNull()) {
            EXPECT_EQ(c.GetCellNote(k.text.x(), k.text.y(), 0), QStringLiteral("note")) << k.what;
        }
        // Merges are read from the sheet directly. The fixture makes only one, so merges[0] is the
        // one to follow.
        const QVector<CellRange> &merges = c.workbook()->sheet(0).merges;
        const QRect merge = merges.isEmpty() ? QRect()
            : QRect(QPoint(merges[0].col1, merges[0].row1), QPoint(merges[0].col2, merges[0].row2));
        EXPECT_EQ(merge, k.merge) << k.what;
        EXPECT_EQ(nameRect(c, QStringLiteral("区域")), k.name) << k.what;
        const auto &pics = c.workbook()->sheet(0).floatImages;
        EXPECT_EQ(pics.isEmpty() ? QPoint() : QPoint(pics[0].col, pics[0].row), k.picture) << k.what;
    }
}

TEST(Structure, RangeNameShrinkingToOneCellBecomesACellName)
{
    TCell c;
    // A range in column 2 over rows 2..3. Removing row 3 leaves a single cell.
    c.DefineNameRange(QStringLiteral("n"), 2, 2, 2, 3, 0);
    ASSERT_TRUE(c.RemoveRows(3, 1, 0));
    QString name;
    int kind = 0;
    ASSERT_TRUE(c.GetNameInfo(0, name, kind));
    EXPECT_EQ(kind, NameCell);
}

TEST(Structure, SheetInsertAndDropMoveNamesAndKeepOneSheet)
{
    TCell c;
    // Adds two sheets at index 1, giving three.
    ASSERT_TRUE(c.InsertSheet(1, 2));   // sheets 0, 1, 2
    c.DefineName(QStringLiteral("a"), 1, 1, 0);
    c.DefineName(QStringLiteral("b"), 1, 1, 1);
    c.DefineName(QStringLiteral("c"), 1, 1, 2);
    c.SetCellText(1, 1, 2, QStringLiteral("third"));
    ASSERT_TRUE(c.SetCurSheet(2));
    QSignalSpy sheetChanged(&c, &TCell::OnSheetChanged);

    // Inserting at 0 pushes every sheet up one index, so the name "c" moves from sheet 2 to sheet
    // 3.
    ASSERT_TRUE(c.InsertSheet(0, 1));   // new first sheet
    int col, row, sheet;
    ASSERT_TRUE(c.GetNameCell(QStringLiteral("c"), col, row, sheet));
    EXPECT_EQ(sheet, 3);
    EXPECT_EQ(c.GetCurSheet(), 0);      // the new sheet is shown
    EXPECT_EQ(c.GetCellText(1, 1, 3), QStringLiteral("third"));
    ASSERT_TRUE(c.SetCurSheet(3));

    // DropSheets(first, count) drops indexes 1 and 2, which hold "a" and "b" after the shift.
    // Names on dropped sheets are removed, and "c" moves from 3 to 1.
    ASSERT_TRUE(c.DropSheets(1, 2));    // drops the sheets of "a" and "b"
    EXPECT_EQ(c.GetSheetCount(), 2);
    EXPECT_EQ(c.FindName(QStringLiteral("a")), -1);
    EXPECT_EQ(c.FindName(QStringLiteral("b")), -1);
    ASSERT_TRUE(c.GetNameCell(QStringLiteral("c"), col, row, sheet));
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(c.GetCurSheet(), 1);
    EXPECT_GE(sheetChanged.size(), 2);

    // Dropping more sheets than exist stops at the last one; dropping all is refused.
    EXPECT_FALSE(c.DropSheets(0, 5));
    // The count is cut to the one sheet that exists from index 1.
    ASSERT_TRUE(c.DropSheets(1, 5));
    EXPECT_EQ(c.GetSheetCount(), 1);
    EXPECT_EQ(c.GetCurSheet(), 0);
    // Labels of new sheets do not repeat one that exists.
    ASSERT_TRUE(c.InsertSheet(1, 1));
    EXPECT_NE(c.GetSheetLabel(0), c.GetSheetLabel(1));
}

TEST(Structure, SheetSizeShrinkDropsWhatFallsOff)
{
    TCell c;
    c.SetCellText(9, 9, 0, QStringLiteral("far"));
    c.DefineName(QStringLiteral("far"), 9, 9, 0);
    // Columns shrink to data columns 1..4. The text at (9, 9) and the name on it fall off.
    ASSERT_TRUE(c.SetCols(5, 0));
    ASSERT_TRUE(c.SetRows(5, 0));
    EXPECT_EQ(c.GetCols(0), 5);
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);
    EXPECT_EQ(c.GetNameCount(), 0);
    // Growing the sheet again does not bring back what was dropped.
    ASSERT_TRUE(c.SetRows(100, 0));
    EXPECT_EQ(c.GetRows(0), 100);
}

// ---------------------------------------------------------------- pictures

TEST(Pictures, WalkSurvivesDeletingTheCurrentPicture)
{
    TCell c;
    const int img = c.AddImageFromBuffer(pngBytes(Qt::green));
    // The same bytes return the same index, so five pictures share one image below.
    EXPECT_EQ(c.AddImageFromBuffer(pngBytes(Qt::green)), img);   // same bytes kept once
    for (const char *n : {"张三", "ZAD_监理", "李四", "王五", "ZAD_施工"})
        ASSERT_TRUE(c.AddFloatImage(2, 2, 0, QString::fromUtf8(n), img));
    // The unfixed-picture removal of the variable filling.
    QStringList seen;
    // Walks the picture names of sheet 0. Deleting the current one must not skip the next, so all
    // five are seen.
    for (QString n = c.GetFirstFloatImage(0); !n.isEmpty(); n = c.GetNextFloatImage(0)) {
        seen << n;
        if (!n.contains(QStringLiteral("ZAD_"))) {
            ASSERT_TRUE(c.DeleteFloatImage(0, n));
        }
    }
    EXPECT_EQ(seen.size(), 5);
    QStringList left;
    for (const FloatImage &p : c.workbook()->sheet(0).floatImages)
        left << p.name;
    EXPECT_EQ(left, (QStringList{QStringLiteral("ZAD_监理"), QStringLiteral("ZAD_施工")}));
    // For a missing sheet the walk answers empty at once.
    EXPECT_EQ(c.GetFirstFloatImage(1), QString());   // no such sheet
}

TEST(Pictures, SealInsertionReplacesAPictureOfTheSameName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("7.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(Qt::red, 32));
    f.close();
    TCell c;
    c.MoveToCell(3, 4);
    // Inserting the seal twice. The first delete finds nothing, and its result is ignored.
    for (int i = 0; i < 2; ++i) {
        const int img = c.AddImage(file);
        ASSERT_GE(img, 0);
        c.DeleteFloatImage(c.GetCurSheet(), QStringLiteral("建设单位"));
        ASSERT_TRUE(c.AddFloatImage(c.GetCurCol(), c.GetCurRow(), c.GetCurSheet(), QStringLiteral("建设单位"), img));
    }
    // The second pass replaced the first picture, so one remains, anchored at current column 3.
    ASSERT_EQ(c.GetFloatImageCount(0), 1);
    EXPECT_EQ(c.workbook()->sheet(0).floatImages[0].col, 3);
    // The file was added twice but kept once in the image list.
    EXPECT_EQ(c.workbook()->data().images.size(), 1);
}

// ---------------------------------------------------------------- history

TEST(History, UndoRedoOfCellAndStructureChanges)
{
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("a"));
    c.SetCellText(1, 1, 0, QStringLiteral("b"));
    // Inserting a row above pushes "b" from row 1 to row 2.
    c.InsertRows(1, 1, 0);
    EXPECT_EQ(c.GetCellText(1, 2, 0), QStringLiteral("b"));
    ASSERT_EQ(c.CanUndo(), 1);
    // The first undo reverses the insert and the second the last text. Two redos replay both.
    c.Undo();
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("b"));
    c.Undo();
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("a"));
    EXPECT_EQ(c.CanRedo(), 1);
    c.Redo();
    c.Redo();
    EXPECT_EQ(c.GetCellText(1, 2, 0), QStringLiteral("b"));
    EXPECT_EQ(c.CanRedo(), 0);
    // A new change drops what could be redone.
    c.Undo();
    // A new change after an undo drops the redo step.
    c.SetCellText(5, 5, 0, QStringLiteral("new"));
    EXPECT_EQ(c.CanRedo(), 0);
}

// The guard closes the bracket however the scope is left: one undo step, one repaint.
TEST(History, BulkGuardClosesTheBracketOnEveryWayOut)
{
    TCell c;
    QSignalSpy repaint(&c, &TCell::repaintRequested);
    auto fill = [&c](int rows) {
        // The guard's lifetime is the bracket, so fill(3) writes rows 1..3, returns from inside
        // the loop, and its destructor still closes the bracket.
        const CellBulkUpdate bulk(c);
        for (int row = 1; row <= 10; ++row) {
            if (row > rows)
                return false;   // leaves early
            c.SetCellText(1, row, 0, QString::number(row));
        }
        return true;
    };
    EXPECT_FALSE(fill(3));
    EXPECT_FALSE(c.workbook()->inBulk());
    // The three texts produced one repaint request.
    EXPECT_EQ(repaint.size(), 1);
    // A single undo removes all three texts, and no further undo step remains.
    c.Undo();
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);
    EXPECT_EQ(c.CanUndo(), 0);
    // A temporary built and destroyed at once: with nullptr, neither constructor nor destructor
    // may touch a control.
    CellBulkUpdate(nullptr);   // no control: nothing to open or close
}

TEST(History, BulkBracketIsOneStepAndALoadClearsTheHistory)
{
    TCell c;
    // The test shows CellOp161(0) opens a bracket and CellOp161(1) closes it. Everything between
    // undoes as one step.
    c.CellOp161(0);
    for (int row = 1; row <= 5; ++row)
        c.SetCellText(1, row, 0, QString::number(row));
    c.InsertCols(1, 1, 0);
    c.SetCellText(1, 1, 0, QStringLiteral("after insert"));
    c.CellOp161(1);
    c.CellOp161(1);   // closing twice is harmless
    c.Undo();
    EXPECT_EQ(c.workbook()->sheet(0).cells.count(), 0);
    // The column count returns to that of a fresh control, undoing the inserted column too.
    EXPECT_EQ(c.GetCols(0), TCell().GetCols(0));
    EXPECT_EQ(c.CanUndo(), 0);
    c.Redo();
    // Redo replays in order. "5" was set at row 5 and then moved to column 2 by the column insert.
    EXPECT_EQ(c.GetCellText(2, 5, 0), QStringLiteral("5"));
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("after insert"));

    QByteArray buf;
    c.SaveToBuffer(buf);
    // A load wipes both undo and redo history.
    ASSERT_TRUE(c.LoadFromBuffer(buf));
    EXPECT_EQ(c.CanUndo(), 0);
    EXPECT_EQ(c.CanRedo(), 0);
}

TEST(History, UndoKeepsPaletteIndexesHandedOutSince)
{
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("x"));
    const int font = c.FindFontIndex(QStringLiteral("楷体"), 1);
    // The undo reverts the text, not the palette, so the index handed out after that text stays
    // valid.
    c.Undo();
    // The index the caller holds still names the same font.
    EXPECT_EQ(c.GetFontName(font), QStringLiteral("楷体"));
    EXPECT_TRUE(c.SetCellFont(2, 2, 0, font));
}

// ---------------------------------------------------------------- clipboard

TEST(Clipboard, CopyPasteCarriesFormatsAndMerges)
{
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("甲"));
    c.SetCellAlign(1, 1, 0, AlignRight);
    c.MergeCells(1, 2, 2, 2);
    // CopyRange takes col1, row1, col2, row2, covering (1, 1) and the merge of columns 1..2 on row
    // 2.
    ASSERT_TRUE(c.CopyRange(1, 1, 2, 2));
    // Pasting at (5, 5) shifts everything by (4, 4), so the merge lands on columns 5..6 of row 6.
    ASSERT_TRUE(c.Paste(5, 5, 0, 1, 1));
    EXPECT_EQ(c.GetCellText(5, 5, 0), QStringLiteral("甲"));
    EXPECT_EQ(c.GetCellAlign(5, 5, 0), AlignRight);
    int c1, r1, c2, r2;
    EXPECT_EQ(c.GetMergeRange(6, 6, c1, r1, c2, r2), 1);
    // Formats only.
    ASSERT_TRUE(c.Paste(8, 8, 3, 1, 1));
    EXPECT_EQ(c.GetCellText(8, 8, 0), QString());
    EXPECT_EQ(c.GetCellAlign(8, 8, 0), AlignRight);
    // Cut empties the source.
    ASSERT_TRUE(c.CutRange(1, 1, 1, 1));
    EXPECT_EQ(c.GetCellText(1, 1, 0), QString());
    ASSERT_TRUE(c.Paste(3, 9, 0, 1, 1));
    EXPECT_EQ(c.GetCellText(3, 9, 0), QStringLiteral("甲"));
}

// ---------------------------------------------------------------- what the editor's handlers use

TEST(Facade, ContextMenuItemsAreCollectedDuringMenuStart)
{
    TCell c;
    // The handler adds items while OnMenuStart is being emitted. Only section 6 adds them, one per
    // sheet, with flags 8 on the current sheet.
    QObject::connect(&c, &TCell::OnMenuStart, &c, [&](int, int, int section) {
        if (section == 6) {
            for (int i = 0; i < c.GetSheetCount(); ++i)
                c.AddPopupMenuItem(1050 + i, c.GetSheetLabel(i), i == c.GetCurSheet() ? 8 : 0);
        }
    });
    c.InsertSheet(1, 1);
    c.SetCurSheet(0);
    // Sender and receiver are the same object, so the connection is direct and the handler runs
    // inside this emit.
    Q_EMIT c.OnMenuStart(0, 0, 6);
    const auto items = c.takePopupMenuItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, 1050);
    EXPECT_EQ(items[0].flags, 8);
    EXPECT_EQ(items[1].caption, c.GetSheetLabel(1));
    // Taking the items empties the list, so a second take gives nothing.
    EXPECT_TRUE(c.takePopupMenuItems().isEmpty());
}

TEST(Facade, FormatReadsOfAnUntouchedCellGiveTheDefaults)
{
    // The toolbar state shows "宋体" for -1 and "10" for size 0.
    TCell c;
    EXPECT_EQ(c.GetCellFont(1, 1, 0), -1);
    EXPECT_EQ(c.GetCellFontSize(1, 1, 0), 0);
    EXPECT_EQ(c.GetCellFontStyle(1, 1, 0), 0);
    EXPECT_EQ(c.GetCellAlign(1, 1, 0), 0);
    EXPECT_EQ(c.GetCellTextStyle(1, 1, 0), 0);
    EXPECT_EQ(c.GetCellNumType(1, 1, 0), 0);
    EXPECT_EQ(c.GetCellInputMode(1, 1, 0), InputDefault);
    // Horizontal change keeps the vertical bits and the other way round.
    c.SetCellAlign(1, 1, 0, AlignRight | AlignBottom);
    // Keeps only the horizontal bits and adds a new vertical one: AlignRight|AlignBottom becomes
    // AlignRight|AlignTop.
    c.SetCellAlign(1, 1, 0, (c.GetCellAlign(1, 1, 0) & AlignHorizontalMask) | AlignTop);
    EXPECT_EQ(c.GetCellAlign(1, 1, 0), AlignRight | AlignTop);
}

TEST(Facade, CellRectFollowsSizesHiddenLinesAndMerges)
{
    TCell c;
    c.SetColWidth(1, 100, 1, 0);
    c.SetRowHeight(1, 30, 2, 0);
    c.HideCol(2, 2);
    int l, t, r, b;
    ASSERT_TRUE(c.GetCellRect(3, 3, l, t, r, b, true, true));
    // The left edge of column 3 is the 40-wide header, plus column 1 at 100, plus 0 for hidden
    // column 2.
    EXPECT_EQ(l, 40 + 100);                 // header column, column 1, hidden column 2
    // The third argument chose the line: row 2 became 30 high while row 1 kept DefaultRowHeight,
    // below the 20-high header row.
    EXPECT_EQ(t, 20 + DefaultRowHeight + 30);
    EXPECT_EQ(r - l, DefaultColWidth);
    c.MergeCells(3, 3, 4, 4);
    ASSERT_TRUE(c.GetCellRect(4, 4, l, t, r, b, true, true));
    // Asked for (4, 4) inside the merge, the rect covers all of columns 3..4 and rows 3..4.
    EXPECT_EQ(r - l, 2 * DefaultColWidth);
    EXPECT_EQ(b - t, 2 * DefaultRowHeight);
    // The header column has no cell rect.
    EXPECT_FALSE(c.GetCellRect(0, 1, l, t, r, b, true, true));
}

TEST(Facade, EditingStateCommitAndCancel)
{
    TCell c;
    QSignalSpy commit(&c, &TCell::commitEditRequested);
    QSignalSpy cancel(&c, &TCell::cancelEditRequested);
    c.setEditingCell(2, 3);
    EXPECT_EQ(c.IsCellEditing(2, 3), 1);
    EXPECT_EQ(c.IsCellEditing(1, 3), 0);
    // Committing sends one request and closes the editing state.
    c.CommitCellEdit();
    EXPECT_EQ(commit.size(), 1);
    EXPECT_EQ(c.IsCellEditing(2, 3), 0);
    c.CommitCellEdit();                      // nothing open: nothing to commit
    EXPECT_EQ(commit.size(), 1);
    c.setEditingCell(2, 3);
    // An open edit is cancelled, not committed, and the editing state closes.
    c.CellOp158();                           // before a load: the edit is dropped
    EXPECT_EQ(cancel.size(), 1);
    EXPECT_EQ(c.IsCellEditing(2, 3), 0);
}

TEST(Facade, FormatPainterCarriesTheCurrentCellsFormat)
{
    TCell c;
    c.SetCellFontStyle(1, 1, 0, FontItalic);
    c.SetCellBorder(1, 1, 0, SideTop, LineThick);
    c.SetCellText(3, 3, 0, QStringLiteral("keep"));
    c.MoveToCell(1, 1);
    // Arms the painter with the format of the current cell (1, 1).
    c.FormatPainter();
    EXPECT_TRUE(c.IsFormatPainterArmed());
    // Copies the format over columns 2..3, rows 2..3, while each cell keeps its text.
    ASSERT_TRUE(c.ApplyFormatPainter(2, 2, 3, 3));
    EXPECT_EQ(c.GetCellFontStyle(3, 3, 0), FontItalic);
    EXPECT_EQ(c.GetCellBorder(2, 3, 0, SideTop), LineThick);
    EXPECT_EQ(c.GetCellText(3, 3, 0), QStringLiteral("keep"));
    // After one use the painter is disarmed and a second apply fails.
    EXPECT_FALSE(c.ApplyFormatPainter(2, 2, 3, 3));   // one use only
}

TEST(Facade, SheetSwitchAndPreviewReset)
{
    TCell c;
    c.InsertSheet(1, 2);
    QSignalSpy changed(&c, &TCell::OnSheetChanged);
    ASSERT_TRUE(c.SetCurSheet(2));
    c.SelectRange(2, 2, 4, 5);
    int c1, r1, c2, r2;
    c.GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(2, 2), QPoint(4, 5)));
    EXPECT_EQ(c.GetCurCol(), 2);
    // Returns to sheet 0 and column 1, with a second OnSheetChanged after the one from
    // SetCurSheet(2).
    c.CellOp267();
    EXPECT_EQ(c.GetCurSheet(), 0);
    EXPECT_EQ(c.GetCurCol(), 1);
    EXPECT_EQ(changed.size(), 2);
    // Dropping the sheet being shown moves the view to a sheet that exists.
    c.SetCurSheet(2);
    // Dropping shown sheet 2 of three moves the view to sheet 1.
    ASSERT_TRUE(c.DropSheets(2, 1));
    EXPECT_EQ(c.GetCurSheet(), 1);
}

// Overlay printing and the Excel export prepare a copy: locked data cells not printed, or every
// data cell unlocked on white. The shown table stays as it was.
TEST(Facade, PreparedCopiesLeaveTheShownTableAlone)
{
    TCell shown;
    shown.SetCellText(1, 1, 0, QStringLiteral("标题"));
    shown.SetCellInputMode(1, 1, 0, InputLocked);
    shown.SetCellText(2, 2, 0, QStringLiteral("用户填写"));
    shown.SetModified(0);
    QByteArray buf;
    // Each copy loads its own workbook from these bytes, so nothing it does reaches shown.
    shown.SaveToBuffer(buf);

    TCell printer;
    ASSERT_TRUE(printer.LoadFromBuffer(buf));
    const int sheet = printer.GetCurSheet();
    // Every locked data cell of the copy's current sheet is kept off the printout.
    for (int row = 1; row < printer.GetRows(sheet); ++row)
        for (int col = 1; col < printer.GetCols(sheet); ++col)
            if (printer.GetCellInputMode(col, row, sheet) == InputLocked)
                printer.SetCellNoPrint(col, row, sheet, 1);
    EXPECT_EQ(printer.GetCellNoPrint(1, 1, 0), 1);
    EXPECT_EQ(printer.GetCellNoPrint(2, 2, 0), 0);

    TCell exporter;
    ASSERT_TRUE(exporter.LoadFromBuffer(buf));
    // The colour is added to the exporter's palette only.
    const int white = exporter.FindColorIndex(QColor(255, 255, 255), 1);
    ASSERT_GE(white, 0);
    for (int row = 1; row < exporter.GetRows(0); ++row)
        for (int col = 1; col < exporter.GetCols(0); ++col) {
            exporter.SetCellInputMode(col, row, 0, InputEditable);
            exporter.SetCellBackColor(col, row, 0, white);
        }
    EXPECT_EQ(exporter.GetCellInputMode(1, 1, 0), InputEditable);
    // Even untouched cell (5, 5) is now white, because the loop sets every data cell.
    EXPECT_EQ(exporter.GetColor(exporter.GetCellBackColor(5, 5, 0)), QColor(Qt::white));

    // shown keeps its lock, prints everything and stays unmodified.
    EXPECT_EQ(shown.GetCellInputMode(1, 1, 0), InputLocked);
    EXPECT_EQ(shown.GetCellNoPrint(1, 1, 0), 0);
    EXPECT_EQ(shown.IsModified(), 0);
}
