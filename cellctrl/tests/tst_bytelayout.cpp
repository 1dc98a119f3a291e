// Workbook bytes as they are packed: cells addressed by position, texts shared in one block after
// a load, number cells sharing one allocation. What is loaded must behave like any other
// workbook, and lists that point past the cells must be refused.
#include "TCell.h"
#include "WorkbookIO.h"
#include "support/SamplePictures.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace cellctrl;

namespace {

QByteArray bytesOf(TCell &c)
{
    QByteArray b;
    c.SaveToBuffer(b);
    return b;
}

// Three rows of texts and numbers, with a gap row and a gap column, so positions cross rows.
void fillGrid(TCell &c)
{
    for (int row = 1; row <= 5; ++row) {
        if (row == 3)
            continue;
        for (int col = 1; col <= 6; ++col) {
            if (col == 4)
                continue;
            if (col % 2)
                c.SetCellText(col, row, 0, QStringLiteral("格%1-%2").arg(row).arg(col));
            else
                c.SetCellDouble(col, row, 0, row * 10 + col + 0.5);
        }
    }
}

} // namespace

TEST(LoadedCells, EditingOneLoadedCellLeavesTheOthers)
{
    TCell source;
    fillGrid(source);
    const QByteArray bytes = bytesOf(source);

    TCell c;
    ASSERT_TRUE(c.LoadFromBuffer(bytes));
    // Change texts and numbers in place, grow one, drop one: the rest share storage with them.
    ASSERT_TRUE(c.SetCellText(1, 1, 0, QStringLiteral("新")));
    ASSERT_TRUE(c.workbook()->modifyCell(3, 1, 0, [](Cell &cell) { cell.text += QStringLiteral("尾"); }));
    ASSERT_TRUE(c.SetCellText(5, 1, 0, QString()));
    ASSERT_TRUE(c.SetCellDouble(2, 2, 0, -1.0));
    ASSERT_TRUE(c.ClearCell(6, 2, 0, ClearAll));
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("新"));
    EXPECT_EQ(c.GetCellText(3, 1, 0), QStringLiteral("格1-3尾"));
    EXPECT_EQ(c.GetCellText(5, 1, 0), QString());
    EXPECT_EQ(c.GetCellDouble(2, 2, 0), -1.0);
    for (int row : {2, 4, 5}) {
        for (int col : {1, 3, 5}) {
            const QString text = c.GetCellText(col, row, 0);
            EXPECT_EQ(text, QStringLiteral("格%1-%2").arg(row).arg(col));
            // Every string ends in a 0 where C interfaces read it.
            EXPECT_EQ(text.utf16()[text.size()], 0) << col << "," << row;
        }
    }
    EXPECT_EQ(c.GetCellDouble(2, 4, 0), 42.5);
    EXPECT_EQ(c.GetCellDouble(6, 5, 0), 56.5);

    // Undo brings the loaded values back, and the source never saw any of it.
    while (c.workbook()->undo()) {
    }
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("格1-1"));
    EXPECT_EQ(c.GetCellText(3, 1, 0), QStringLiteral("格1-3"));
    EXPECT_EQ(c.GetCellDouble(6, 2, 0), 26.5);
    EXPECT_EQ(bytesOf(c), bytes);
}

TEST(LoadedCells, TheLastTextOfABlockCanGrowInPlace)
{
    // Once every other text of the load is gone, a survivor owns the block alone and may write
    // past its end: it must not see leftovers of its old neighbours.
    TCell source;
    source.SetCellText(1, 1, 0, QStringLiteral("a"));
    source.SetCellText(2, 1, 0, QStringLiteral("neighbour text"));
    TCell c;
    ASSERT_TRUE(c.LoadFromBuffer(bytesOf(source)));
    QString kept = c.GetCellText(1, 1, 0);
    c.ResetContent();
    kept.append(u'b');
    kept.append(QStringLiteral("cd"));
    EXPECT_EQ(kept, QStringLiteral("abcd"));
    EXPECT_EQ(kept.utf16()[kept.size()], 0);
    kept.prepend(QStringLiteral("<"));
    kept.truncate(3);
    EXPECT_EQ(kept, QStringLiteral("<ab"));
}

// A dropped sheet gives back the references its texts hold on the block of the load, all at
// once: texts held elsewhere keep exactly theirs, whether the sheet's table was shared with a
// copy or texts of the load were replaced or cleared in between.
TEST(LoadedCells, DroppingASheetLeavesHeldTextsTheirOwnReferences)
{
    TCell source;
    fillGrid(source);
    const QByteArray bytes = bytesOf(source);
    const struct {
        const char *name;
        std::function<void(TCell &)> change;
    } cases[] = {
        {"as loaded", [](TCell &) {}},
        {"a text in the middle replaced", [](TCell &c) { c.SetCellText(5, 2, 0, QStringLiteral("换")); }},
        {"the first text cleared", [](TCell &c) { c.SetCellText(1, 1, 0, QString()); }},
        {"the last text replaced", [](TCell &c) { c.SetCellText(5, 5, 0, QStringLiteral("尾")); }},
    };
    for (const auto &k : cases) {
        for (const bool copied : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (copied ? ", table shared with a copy" : ""));
            TCell c;
            ASSERT_TRUE(c.LoadFromBuffer(bytes));
            k.change(c);
            const QString held[] = {c.GetCellText(3, 1, 0), c.GetCellText(1, 4, 0)};
            std::optional<CellStore> copy;
            if (copied)
                copy.emplace(c.workbook()->sheet(0).cells);
            c.ResetContent();
            if (copy) {
                // the copy's texts outlive the sheet they were read for
                const CellSlot *slot = copy->find(3, 5);
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(copy->text(*slot), QStringLiteral("格5-3"));
                copy.reset();
            }
            EXPECT_EQ(held[0], QStringLiteral("格1-3"));
            EXPECT_EQ(held[1], QStringLiteral("格4-1"));
            const auto *block = held[0].data_ptr().d;
            ASSERT_EQ(held[1].data_ptr().d, block);
            EXPECT_EQ(block->ref_.loadRelaxed(), 2);
        }
    }
}

TEST(WorkbookBytes, TextsComeBackUnitForUnit)
{
    const QString cases[] = {
        QStringLiteral("单位工程质量竣工验收记录"),
        QString(QChar(0xD800)),                               // lone high surrogate
        QStringLiteral("x") + QChar(0xDC00) + QStringLiteral("y"),   // lone low surrogate
        QString::fromUtf8("\xF0\x9F\x98\x80 smile"),          // outside the basic plane
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),  // an embedded 0
        QString(70000, QChar(u'长')),                           // length beyond two varint bytes
    };
    for (const QString &text : cases) {
        TCell source;
        ASSERT_TRUE(source.SetCellText(3, 2, 0, text));
        TCell c;
        ASSERT_TRUE(c.LoadFromBuffer(bytesOf(source))) << c.LastError().toStdString();
        EXPECT_EQ(c.GetCellText(3, 2, 0), text) << "length " << text.size();
    }
}

// Columns, styles and merges beyond one byte take the long path of the reader; a wide sheet
// comes back as it was.
TEST(WorkbookBytes, WideSheetsComeBackWhole)
{
    TCell source;
    source.SetCols(400, 0);
    source.SetRows(300, 0);
    for (int i = 0; i < 150; ++i)   // more formats than one-byte numbers hold
        source.SetCellBackColor(2 + i * 2, 2, 0, source.FindColorIndex(QColor(i, 100, 200), 1));
    for (int row = 3; row < 290; row += 37) {
        for (int col = 1; col < 400; col += 1 + (col * row) % 131) {
            source.SetCellTextColor(col, row, 0, 1 + col % 7);
            if (col % 3 == 0)
                source.SetCellText(col, row, 0, QStringLiteral("格%1").arg(col));
        }
    }
    source.MergeCells(130, 140, 260, 141);
    source.MergeCells(1, 200, 2, 299);
    const QByteArray bytes = bytesOf(source);
    TCell c;
    ASSERT_TRUE(c.LoadFromBuffer(bytes)) << c.LastError().toStdString();
    EXPECT_EQ(bytesOf(c), bytes);
    EXPECT_EQ(c.GetCellText(252, 40, 0), source.GetCellText(252, 40, 0));
}

// Bodies whose packed lists disagree with the sheet: each must be refused.
TEST(WorkbookBytes, PackedListsThatMissTheSheetAreRefused)
{
    TCell source;
    source.SetCellText(1, 1, 0, QStringLiteral("a"));
    source.SetCellDouble(2, 1, 0, 1.5);
    source.SetCellNote(3, 1, 0, QStringLiteral("变量格"));
    const QByteArray good = bytesOf(source);
    const QByteArray head = good.left(WorkbookMagicSize + 2);
    const QCborMap body = QCborValue::fromCbor(good.mid(head.size())).toMap();
    ASSERT_FALSE(body.isEmpty());

    auto withSheet0 = [](QCborMap &m, const std::function<void(QCborMap &)> &change) {
        QCborArray sheets = m.value(QStringLiteral("sheets")).toArray();
        QCborMap s = sheets.at(0).toMap();
        change(s);
        sheets[0] = s;
        m.insert(QStringLiteral("sheets"), sheets);
    };
    auto set = [&](const char *key, const QCborValue &value) {
        return [=](QCborMap &m) {
            withSheet0(m, [&](QCborMap &s) { s.insert(QLatin1StringView(key), value); });
        };
    };
    const QByteArray oneUnit("\x00\x01" "a\x00", 4);
    const struct {
        const char *what;
        std::function<void(QCborMap &)> change;
    } cases[] = {
        {"text past the last cell", set("texts", QByteArray("\x03\x01" "a\x00", 4))},
        {"text of length 0", set("texts", QByteArray("\x00\x00", 2))},
        {"text longer than its bytes", set("texts", QByteArray("\x00\x05" "a\x00", 4))},
        {"text before the layout", [&](QCborMap &m) {
             withSheet0(m, [&](QCborMap &s) {
                 QCborMap t;
                 for (auto it = s.begin(); it != s.end(); ++it) {
                     if (it.key().toString() == u"layout")
                         t.insert(QStringLiteral("texts"), oneUnit);
                     else if (it.key().toString() != u"texts")
                         t.insert(it.key(), it.value());
                 }
                 t.insert(QStringLiteral("layout"), s.value(QStringLiteral("layout")));
                 s = t;
             });
         }},
        {"number cut short", set("numbers", QByteArray("\x01\x00\x00\x00\x00\x00\x00\xf8", 8))},
        {"number past the last cell", set("numbers", QByteArray("\x09\x00\x00\x00\x00\x00\x00\xf8\x3f", 9))},
        {"number on a cell that has other data", set("numbers", QByteArray("\x02\x00\x00\x00\x00\x00\x00\xf8\x3f", 9))},
        {"cell data past the last cell", set("extras", QCborArray{7, QCborMap{{QStringLiteral("note"), QStringLiteral("x")}}})},
        {"cell data without its map", set("extras", QCborArray{2})},
        {"second text past the last cell", set("texts", oneUnit + QByteArray("\x05\x01" "b\x00", 4))},
        {"style past the style table", set("layout", QByteArray("\x01\x01\x00\x7f", 4))},
        // three cells, as the other lists expect, the last one wrong
        {"style past the style table, two-byte gap", set("layout", QByteArray("\x01\x03\x80\x00\x00\x00\x00\x00\x7f", 9))},
        {"last column past the sheet", set("layout", QByteArray("\x01\x03\x00\x00\x00\x00\x7e\x00", 8))},
        {"last column past the sheet, two-byte gap", set("layout", QByteArray("\x01\x03\x00\x00\x00\x00\x80\x7f\x00", 9))},
        {"row with more cells than columns", set("layout", QByteArray("\x01\x7f\x00\x00", 4))},
        {"row gap of 0", set("layout", QByteArray("\x00\x01\x00\x00", 4))},
        {"row past the sheet", set("layout", QByteArray("\x7f\x01\x00\x00", 4))},
        {"merge of one cell", set("merges", QByteArray("\x01\x01\x01\x01", 4))},
        {"merge past the sheet", set("merges", QByteArray("\x01\x01\x7f\x02", 4))},
        {"merge cut short", set("merges", QByteArray("\x01\x01\x02", 3))},
    };
    for (const auto &c : cases) {
        QCborMap m = body;
        c.change(m);
        WorkbookData out;
        QString error;
        EXPECT_FALSE(loadWorkbook(head + QCborValue(m).toCbor(), out, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    WorkbookData out;
    EXPECT_TRUE(loadWorkbook(head + QCborValue(body).toCbor(), out));
}

// A chart kept with its picture in an optional key: what it names is checked like the rest.
TEST(WorkbookBytes, ChartsLoadAsWrittenAndDamagedOnesAreRefused)
{
    Workbook book;
    FloatImage p;
    p.name = QStringLiteral("图表1");
    p.image = book.addImage(sample::pngBytes());
    SheetChart chart;
    chart.block = QStringLiteral("$B$2:$C$4");
    chart.title = QStringLiteral("工程量");
    chart.drawn.categories = QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
    chart.drawn.series = {{QStringLiteral("B列"), {1.5, -2}}};
    p.chart = chart;
    ASSERT_TRUE(book.addFloatImage(0, p));
    const QByteArray good = saveWorkbook(book.data());
    WorkbookData loaded;
    ASSERT_TRUE(loadWorkbook(good, loaded));
    EXPECT_EQ(loaded.sheets[0].floatImages, book.data().sheets[0].floatImages);

    const QByteArray head = good.left(WorkbookMagicSize + 2);
    const QCborMap body = QCborValue::fromCbor(good.mid(head.size())).toMap();
    const QCborArray entry = body.value(QStringLiteral("sheets")).toArray().at(0).toMap().value(QStringLiteral("charts"))
                                 .toArray().at(0).toArray();
    ASSERT_EQ(entry.size(), 7);
    auto withEntry = [&](const std::function<void(QCborArray &)> &change) {
        QCborArray e = entry;
        change(e);
        QCborArray sheets = body.value(QStringLiteral("sheets")).toArray();
        QCborMap s = sheets.at(0).toMap();
        s.insert(QStringLiteral("charts"), QCborArray{e});
        sheets[0] = s;
        QCborMap m = body;
        m.insert(QStringLiteral("sheets"), sheets);
        return head + QCborValue(m).toCbor();
    };
    auto drawnWith = [](int at, const QCborValue &v) {
        return [=](QCborArray &e) {
            QCborArray drawn = e.at(6).toArray();
            drawn[at] = v;
            e[6] = drawn;
        };
    };
    const struct {
        const char *what;
        std::function<void(QCborArray &)> change;
    } bad[] = {
        {"unknown chart type", [](QCborArray &e) { e[2] = 9; }},
        {"entry cut short", [](QCborArray &e) { e.removeLast(); }},
        {"block not a text", [](QCborArray &e) { e[1] = 5; }},
        {"fewer values than categories", drawnWith(2, QCborArray{QCborArray{QStringLiteral("B列"), QCborArray{1.5}}})},
        {"a value that is no number", drawnWith(2, QCborArray{QCborArray{QStringLiteral("B列"), QCborArray{1.5, QStringLiteral("x")}}})},
        {"a value that is not finite", drawnWith(2, QCborArray{QCborArray{QStringLiteral("B列"), QCborArray{1.5, qInf()}}})},
        {"a category that is no text", drawnWith(1, QCborArray{1, 2})},
    };
    for (const auto &c : bad) {
        WorkbookData out;
        QString error;
        EXPECT_FALSE(loadWorkbook(withEntry(c.change), out, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // A chart naming no picture of its sheet has nothing to draw into: the rest loads.
    WorkbookData out;
    ASSERT_TRUE(loadWorkbook(withEntry([](QCborArray &e) { e[0] = QStringLiteral("图表9"); }), out));
    ASSERT_EQ(out.sheets[0].floatImages.size(), 1);
    EXPECT_FALSE(out.sheets[0].floatImages[0].chart);
}
