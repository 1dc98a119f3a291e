// The engine over a workbook: what a change recomputes, cycles, deep chains, moving references
// and the sheet-to-sheet links of OffsetCell.
#include "support/TestHost.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace testhost;

namespace {

QString cellName(int col, int row)
{
    return cellAddressText(col, row);
}

TEST(FormulaEngine, RecomputesExactlyWhatAChangeReaches)
{
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("1"));
    // B1..B20: a chain from A1; D1: a sum over the chain; E1: unrelated to A1.
    h.set(QStringLiteral("B1"), QStringLiteral("=A1+1"));
    for (int r = 2; r <= 20; ++r)
        h.set(cellName(2, r), QStringLiteral("=B%1+1").arg(r - 1));
    h.set(QStringLiteral("D1"), QStringLiteral("=Sum(B1:B20)"));
    h.set(QStringLiteral("E1"), QStringLiteral("=C1*2"));
    h.set(QStringLiteral("F1"), QStringLiteral("=B20*10"));
    EXPECT_EQ(h.shown(QStringLiteral("B20")), u"21");
    EXPECT_EQ(h.shown(QStringLiteral("D1")), u"230");
    EXPECT_EQ(h.shown(QStringLiteral("F1")), u"210");

    const quint64 before = h.engine.evaluations();
    h.set(QStringLiteral("A1"), QStringLiteral("11"));
    EXPECT_EQ(h.shown(QStringLiteral("B20")), u"31");
    EXPECT_EQ(h.shown(QStringLiteral("D1")), u"430");
    EXPECT_EQ(h.shown(QStringLiteral("F1")), u"310");
    EXPECT_EQ(h.engine.evaluations() - before, 22u);   // the chain, the sum and F1; not E1

    // A change outside every reference computes nothing.
    const quint64 quiet = h.engine.evaluations();
    h.set(QStringLiteral("Z9"), QStringLiteral("5"));
    h.engine.recalc();
    EXPECT_EQ(h.engine.evaluations(), quiet);

    // Unchanged values are not reported again.
    const int results = h.results;
    h.set(QStringLiteral("A1"), QStringLiteral("11.0"));
    h.engine.recalc();
    EXPECT_EQ(h.results, results);
}

TEST(FormulaEngine, RangesWideAndNarrowAndOtherSheets)
{
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("=Sum(B1:B100)"));
    h.set(QStringLiteral("A2"), QStringLiteral("=Sum(B1:Z5)"));          // wider than one column list
    h.set(QStringLiteral("A3"), QStringLiteral("=Sheet2!C3*2"));
    h.set(QStringLiteral("A4"), QStringLiteral("=Sum(Sheet2!B1:B3)"));
    h.engine.recalc();
    struct Step {
        int sheet;
        const char16_t *cell;
        const char16_t *value;
        const char16_t *a1, *a2, *a3, *a4;
    };
    static const Step kSteps[] = {
        {0, u"B50", u"5", u"5", u"0", u"0", u"0"},
        {0, u"Z3", u"7", u"5", u"7", u"0", u"0"},
        {0, u"B2", u"1", u"6", u"8", u"0", u"0"},
        {0, u"AA3", u"9", u"6", u"8", u"0", u"0"},
        {1, u"C3", u"4", u"6", u"8", u"8", u"0"},
        {1, u"B2", u"3", u"6", u"8", u"8", u"3"},
        {0, u"B50", u"", u"1", u"8", u"8", u"3"},
    };
    for (const Step &s : kSteps) {
        h.set(s.sheet, QString::fromUtf16(s.cell), QString::fromUtf16(s.value));
        SCOPED_TRACE(QString::fromUtf16(s.cell).toStdString());
        EXPECT_EQ(h.shown(QStringLiteral("A1")), QString::fromUtf16(s.a1));
        EXPECT_EQ(h.shown(QStringLiteral("A2")), QString::fromUtf16(s.a2));
        EXPECT_EQ(h.shown(QStringLiteral("A3")), QString::fromUtf16(s.a3));
        EXPECT_EQ(h.shown(QStringLiteral("A4")), QString::fromUtf16(s.a4));
    }
}

TEST(FormulaEngine, FormulasReplacedAndRemoved)
{
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("=2*3"));
    h.set(QStringLiteral("B1"), QStringLiteral("=A1+1"));
    EXPECT_EQ(h.shown(QStringLiteral("B1")), u"7");
    h.set(QStringLiteral("A1"), QStringLiteral("=C1"));
    h.set(QStringLiteral("C1"), QStringLiteral("10"));
    EXPECT_EQ(h.shown(QStringLiteral("B1")), u"11");
    // A1 now a typed value: its formula no longer listens to C1.
    h.set(QStringLiteral("A1"), QStringLiteral("4"));
    EXPECT_EQ(h.shown(QStringLiteral("B1")), u"5");
    const quint64 n = h.engine.evaluations();
    h.set(QStringLiteral("C1"), QStringLiteral("20"));
    h.engine.recalc();
    EXPECT_EQ(h.engine.evaluations(), n);
    h.set(QStringLiteral("A1"), QString());
    EXPECT_EQ(h.shown(QStringLiteral("B1")), u"1");
    EXPECT_EQ(h.engine.formulaCount(), 1);
}

TEST(FormulaEngine, CyclesGiveAnErrorAndRecoverWhenBroken)
{
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("=A1+1"));                 // itself
    h.set(QStringLiteral("A2"), QStringLiteral("=Sum(A1:A5)"));           // itself, inside a range
    h.set(QStringLiteral("B1"), QStringLiteral("=C1"));                   // through others
    h.set(QStringLiteral("C1"), QStringLiteral("=D1*2"));
    h.set(QStringLiteral("D1"), QStringLiteral("=B1+1"));
    h.set(QStringLiteral("E1"), QStringLiteral("=C1+1"));                 // reads the cycle
    h.set(QStringLiteral("F1"), QStringLiteral("=If(TRUE,5,F1)"));        // only an untaken branch
    h.set(QStringLiteral("G1"), QStringLiteral("=OffsetCell(CurCell(),0,0)"));
    for (const char16_t *cell : {u"A1", u"A2", u"B1", u"C1", u"D1", u"G1"})
        EXPECT_EQ(h.shown(QString::fromUtf16(cell)), u"#CYCLE!") << QString::fromUtf16(cell).toStdString();
    EXPECT_EQ(h.shown(QStringLiteral("E1")), u"#CYCLE!");
    EXPECT_EQ(h.shown(QStringLiteral("F1")), u"5");

    const auto problems = h.engine.problems();
    EXPECT_EQ(problems.size(), 7u);

    h.set(QStringLiteral("D1"), QStringLiteral("3"));
    EXPECT_EQ(h.shown(QStringLiteral("C1")), u"6");
    EXPECT_EQ(h.shown(QStringLiteral("B1")), u"6");
    EXPECT_EQ(h.shown(QStringLiteral("E1")), u"7");
    // Computing everything again finds the same cycles.
    h.engine.calculateAll();
    EXPECT_EQ(h.shown(QStringLiteral("A2")), u"#CYCLE!");
    EXPECT_EQ(h.shown(QStringLiteral("C1")), u"6");
}

// A cell not computed yet is computed before a branch or an offset is chosen from it, whatever
// order the formulas come in: after a load every formula waits to be computed.
TEST(FormulaEngine, BranchesAndOffsetsWaitForTheCellsTheyRead)
{
    TestHost h;
    h.set(QStringLiteral("A5"), QStringLiteral("=B5+1"));
    h.set(QStringLiteral("B5"), QStringLiteral("=If(C5=0,A5,5)"));
    h.set(QStringLiteral("C5"), QStringLiteral("=D5*1"));
    h.set(QStringLiteral("D5"), QStringLiteral("3"));
    h.set(QStringLiteral("G1"), QStringLiteral("=OffsetCell(CurCell(),J1,0)"));
    h.set(QStringLiteral("I1"), QStringLiteral("x"));
    h.set(QStringLiteral("J1"), QStringLiteral("=K1*1"));
    h.set(QStringLiteral("K1"), QStringLiteral("2"));
    // The branch not taken reads a cell that reads the If back.
    h.set(QStringLiteral("M1"), QStringLiteral("=If(M2=0,M4,5)"));
    h.set(QStringLiteral("M2"), QStringLiteral("=M3*1"));
    h.set(QStringLiteral("M3"), QStringLiteral("3"));
    h.set(QStringLiteral("M4"), QStringLiteral("=M1+1"));
    const auto expect = [&](std::initializer_list<const char16_t *> shown) {
        const char16_t *const cells[] = {u"A5", u"B5", u"G1", u"M1", u"M4"};
        const char16_t *const *cell = cells;
        for (const char16_t *value : shown)
            EXPECT_EQ(h.shown(QString::fromUtf16(*cell++)), QString::fromUtf16(value)) << QString::fromUtf16(cell[-1]).toStdString();
    };
    expect({u"6", u"5", u"x", u"5", u"6"});
    h.engine.rebuildLater();          // as after loading the workbook
    expect({u"6", u"5", u"x", u"5", u"6"});
    h.engine.calculateAll();
    expect({u"6", u"5", u"x", u"5", u"6"});
    // A real cycle stays one, however it is reached.
    for (const char16_t *input : {u"D5", u"K1", u"M3"})
        h.set(QString::fromUtf16(input), QStringLiteral("0"));
    expect({u"#CYCLE!", u"#CYCLE!", u"#CYCLE!", u"#CYCLE!", u"#CYCLE!"});
    h.engine.rebuildLater();
    expect({u"#CYCLE!", u"#CYCLE!", u"#CYCLE!", u"#CYCLE!", u"#CYCLE!"});
}

TEST(FormulaEngine, DeepChainsInEitherDirectionWithoutRecursion)
{
    // 100,000 links: a recursive evaluator would run out of stack long before.
    for (bool downwards : {true, false}) {
        TestHost h;
        h.rows = 100010;
        const int n = 100000;
        h.setNumber(0, 1, downwards ? 1 : n + 1, 1);
        for (int i = 1; i <= n; ++i) {
            const int row = downwards ? i + 1 : n + 1 - i;
            const int from = downwards ? row - 1 : row + 1;
            h.setFormula(0, 1, row, QStringLiteral("A%1+1").arg(from));
        }
        h.engine.recalc();
        const int last = downwards ? n + 1 : 1;
        EXPECT_EQ(h.shown(cellName(1, last)), QString::number(n + 1));
        h.setNumber(0, 1, downwards ? 1 : n + 1, 5);
        EXPECT_EQ(h.shown(cellName(1, last)), QString::number(n + 5));
        // Closing the chain into a ring makes every link a cycle, found without a hang.
        h.setFormula(0, 1, downwards ? 1 : n + 1, QStringLiteral("A%1").arg(last));
        EXPECT_EQ(h.shown(cellName(1, last)), u"#CYCLE!");
        EXPECT_EQ(h.shown(cellName(1, n / 2)), u"#CYCLE!");
    }
}

TEST(FormulaEngine, SameCellOfTheNeighbouringSheets)
{
    TestHost h;
    // Page 2 and 3 carry the balance of the page before; page 1 has none.
    for (int s = 0; s < 3; ++s)
        h.set(s, QStringLiteral("B2"), QStringLiteral("=OffsetCell(CurCell(), 0, 0, -1)"));
    h.set(0, QStringLiteral("C2"), QStringLiteral("=OffsetCell(CurCell(), 0, 0, 1)"));
    h.set(2, QStringLiteral("C2"), QStringLiteral("=OffsetCell(CurCell(), 0, 0, 1)"));
    h.set(1, QStringLiteral("C2"), QStringLiteral("甲"));
    EXPECT_EQ(h.shown(0, QStringLiteral("B2")), u"#REF!");   // before the first sheet
    EXPECT_EQ(h.shown(2, QStringLiteral("C2")), u"#REF!");   // past the last
    EXPECT_EQ(h.shown(0, QStringLiteral("C2")), u"甲");
    EXPECT_EQ(h.shown(1, QStringLiteral("B2")), u"#REF!");   // the error carries on
    // Constant offsets are followed as links: a change on page 1 reaches page 3.
    h.set(0, QStringLiteral("B2"), QStringLiteral("120"));
    EXPECT_EQ(h.shown(1, QStringLiteral("B2")), u"120");
    EXPECT_EQ(h.shown(2, QStringLiteral("B2")), u"120");
    h.set(0, QStringLiteral("B2"), QStringLiteral("80"));
    EXPECT_EQ(h.shown(2, QStringLiteral("B2")), u"80");

    // Offsets read from cells are followed too: such formulas are computed on every change.
    h.set(0, QStringLiteral("D1"), QStringLiteral("1"));
    h.set(0, QStringLiteral("D2"), QStringLiteral("=OffsetCell(A1, D1, 0)"));
    h.set(0, QStringLiteral("B1"), QStringLiteral("x"));
    EXPECT_EQ(h.shown(0, QStringLiteral("D2")), u"x");
    h.set(0, QStringLiteral("D1"), QStringLiteral("2"));
    h.set(0, QStringLiteral("C1"), QStringLiteral("y"));
    EXPECT_EQ(h.shown(0, QStringLiteral("D2")), u"y");
    h.set(0, QStringLiteral("C1"), QStringLiteral("z"));
    EXPECT_EQ(h.shown(0, QStringLiteral("D2")), u"z");
}

TEST(FormulaEngine, ClockFormulasAndBrokenOnesAreListed)
{
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("=Today()"));
    h.set(QStringLiteral("A2"), QStringLiteral("=Sum(1"));            // stored but not readable
    h.set(QStringLiteral("A3"), QStringLiteral("=1/0"));
    h.engine.recalc();
    EXPECT_EQ(h.shown(QStringLiteral("A1")), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(h.shown(QStringLiteral("A2")), u"#NAME?");
    const auto problems = h.engine.problems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].row, 2);
    EXPECT_FALSE(problems[0].message.isEmpty());
    EXPECT_EQ(problems[1].row, 3);
    EXPECT_EQ(problems[1].value.display(), u"#DIV/0!");
    EXPECT_TRUE(problems[1].message.isEmpty());
}

} // namespace
