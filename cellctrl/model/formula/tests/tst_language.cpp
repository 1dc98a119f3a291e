// The formula language: what a text computes, and which texts are refused and why.
#include "support/TestHost.h"

#include "FormulaEval.h"

#include <gtest/gtest.h>

using namespace testhost;

namespace {

// Sheet1: A1..A3 the numbers 1, 2, 3 as typed, A4 a word, A5 empty, B1 a number stored as
// text, B2 a typed date, C1..C3 amounts; Sheet2: A1 100, B2 7.
void fill(TestHost &h)
{
    h.set(QStringLiteral("A1"), QStringLiteral("1"));
    h.set(QStringLiteral("A2"), QStringLiteral("2"));
    h.set(QStringLiteral("A3"), QStringLiteral("3"));
    h.set(QStringLiteral("A4"), QStringLiteral("甲"));
    h.set(QStringLiteral("B1"), QStringLiteral(" 10 "));
    h.set(QStringLiteral("B2"), QStringLiteral("2024-01-05"));
    h.setNumber(0, 3, 1, 10.5);
    h.setNumber(0, 3, 2, 20);
    h.setNumber(0, 3, 3, 30);
    h.setNumber(1, 1, 1, 100);
    h.setNumber(1, 2, 2, 7);
    h.names.insert(QStringLiteral("工程量"), Ref::cell(0, 1, 3));
    h.names.insert(QStringLiteral("[AUTOID]"), Ref::cell(0, 1, 1));
    h.names.insert(QStringLiteral("金额"), Ref{0, 3, 1, 3, 3});
    // Variables' names: a date cell and the designer's numbered date cell.
    h.names.insert(QStringLiteral("开工日期[DATE]"), Ref::cell(0, 2, 2));
    h.names.insert(QStringLiteral("[DATE][1]"), Ref::cell(0, 2, 2));
}

struct Case {
    const char16_t *formula;
    const char16_t *shown;
};

// Each formula computed in the cell E10 of the first sheet.
template <size_t N> void expectShown(TestHost &h, const Case (&cases)[N])
{
    for (const Case &c : cases) {
        const QString formula = QString::fromUtf16(c.formula);
        QString error;
        const Value v = h.engine.evaluate(formula, 0, 5, 10, &error);
        EXPECT_EQ(v.display(), QString::fromUtf16(c.shown)) << formula.toStdString() << " " << error.toStdString();
    }
}

TEST(FormulaLanguage, EvaluatesTexts)
{
    static const Case kCases[] = {
        // arithmetic and precedence
        {u"1+2*3", u"7"}, {u"(1+2)*3", u"9"}, {u"2^3^2", u"64"}, {u"-2^2", u"4"}, {u"10/4", u"2.5"},
        {u"1/0", u"#DIV/0!"}, {u"50%", u"0.5"}, {u"1e3", u"1000"}, {u"--3", u"3"}, {u"0.1+0.2", u"0.3"},
        {u"TRUE+1", u"2"}, {u"0^-1", u"#DIV/0!"},
        // texts
        {u"\"a\"&\"b\"", u"ab"}, {u"\"x\"\"y\"", u"x\"y"}, {u"A4&A1", u"甲1"}, {u"A1&1/0", u"#DIV/0!"},
        // cells as typed: numbers in text count, words do not
        {u"B1*2", u"20"}, {u"A1+A4", u"#VALUE!"}, {u"A5+1", u"1"}, {u"A5", u""},
        // comparisons
        {u"1=1", u"TRUE"}, {u"\"a\"=\"A\"", u"TRUE"}, {u"1<\"a\"", u"TRUE"}, {u"A5=0", u"TRUE"},
        {u"A5=\"\"", u"TRUE"}, {u"A1<>A2", u"TRUE"}, {u"A3>=3", u"TRUE"}, {u"2<=1", u"FALSE"},
        // aggregates, case-insensitive names
        {u"Sum(A1:A3)", u"6"}, {u"sum(A1:A4)", u"6"}, {u"SUM(A1:A3, 4)", u"10"}, {u"Sum(A3:A1)", u"6"},
        {u"Sum(C1:C3)", u"60.5"}, {u"Sum(A1:C1)", u"21.5"}, {u"Sum(A1,\"x\")", u"#VALUE!"},
        {u"Average(A1:A3)", u"2"}, {u"Average(A5:A6)", u"#DIV/0!"}, {u"Max(A1:A3,C1)", u"10.5"},
        {u"Min(A1:A3)", u"1"}, {u"Max(A5:A9)", u"0"}, {u"Count(A1:A4)", u"3"}, {u"CountA(A1:A5)", u"4"},
        {u"Product(A1:A3)", u"6"}, {u"SumIf(A1:A3,\">1\")", u"5"}, {u"SumIf(A1:A3,\">=2\",C1:C3)", u"50"},
        {u"CountIf(A1:A4,\"甲\")", u"1"}, {u"CountIf(A1:A4,2)", u"1"}, {u"Sum(A1:A3)/Count(A1:A3)", u"2"},
        // rounding as the digits read
        {u"Round(2.675,2)", u"2.68"}, {u"Round(-2.5)", u"-3"}, {u"Round(1234,-2)", u"1200"},
        {u"RoundUp(1.21,1)", u"1.3"}, {u"RoundDown(-1.29,1)", u"-1.2"}, {u"Round(1.005,2)", u"1.01"},
        {u"Abs(-3)", u"3"}, {u"Int(-2.5)", u"-3"}, {u"Mod(-7,3)", u"2"}, {u"Mod(1,0)", u"#DIV/0!"},
        {u"Sqrt(-1)", u"#NUM!"}, {u"Power(2,10)", u"1024"},
        // logic, with only the taken branch read
        {u"If(A1>0,\"正\",\"负\")", u"正"}, {u"If(A1<0,1)", u"FALSE"}, {u"If(1/0,1,2)", u"#DIV/0!"},
        {u"If(A1>0,1,1/0)", u"1"}, {u"If(A1>5,1/0,2)", u"2"}, {u"If(\"x\",1,2)", u"#VALUE!"},
        {u"If(A1=1,If(A2=2,\"both\",\"one\"),\"none\")", u"both"},
        {u"And(A1>0,A2>1)", u"TRUE"}, {u"Or(A1>5,FALSE)", u"FALSE"}, {u"Not(0)", u"TRUE"},
        {u"IfError(1/0,\"无\")", u"无"}, {u"IsError(A4+1)", u"TRUE"}, {u"IsBlank(A5)", u"TRUE"},
        {u"IsNumber(A1)", u"TRUE"}, {u"IsText(A4)", u"TRUE"},
        // text functions count characters, not bytes
        {u"Len(\"中文abc\")", u"5"}, {u"Left(\"工程名称\",2)", u"工程"}, {u"Right(\"abc\")", u"c"},
        {u"Mid(\"abcdef\",2,3)", u"bcd"}, {u"Mid(\"abc\",0,1)", u"#VALUE!"}, {u"Left(\"abc\",-1)", u"#VALUE!"},
        {u"Concatenate(A4,\"-\",A1)", u"甲-1"}, {u"Trim(\"  a   b \")", u"a b"}, {u"Upper(\"abc\")", u"ABC"},
        {u"Lower(\"ABC\")", u"abc"}, {u"Value(\"1,234.5\")", u"1234.5"}, {u"Value(\"x\")", u"#VALUE!"},
        // dates
        {u"Date(2024,1,31)+1", u"2024-02-01"}, {u"Date(2024,2,30)", u"2024-03-01"},
        {u"Year(Date(2024,13,1))", u"2025"}, {u"Month(B2)", u"1"}, {u"Day(\"2024年3月9日\")", u"9"},
        {u"B2+1", u"2024-01-06"}, {u"Date(2024,3,1)-Date(2024,2,1)", u"29"}, {u"Year(-1)", u"#NUM!"},
        {u"Today()-Today()", u"0"},
        // other sheets, names and errors
        {u"Sheet2!A1+1", u"101"}, {u"'Sheet2'!A1", u"100"}, {u"sheet2!b2", u"7"}, {u"Sheet9!A1", u"#REF!"},
        {u"Sum(Sheet2!A1:B2)", u"107"}, {u"工程量*2", u"6"}, {u"[AUTOID]", u"1"}, {u"Sum(金额)", u"60.5"},
        {u"未定义+1", u"#NAME?"}, {u"#REF!+1", u"#REF!"}, {u"A1:A3", u"#VALUE!"},
        {u"开工日期[DATE]+30", u"2024-02-04"}, {u"Year([DATE][1])&\"年\"", u"2024年"}, {u"[date][1]-B2", u"0"},
        {u"#N/A/2", u"#N/A"}, {u"IsError(#n/a/2)", u"TRUE"}, {u"IfError(#DIV/0!*2,\"无\")", u"无"},
        // the surface's own
        {u"CurCell()", u""}, {u"OffsetCell(A1,0,1)", u"2"}, {u"OffsetCell(A1,0,0,1)", u"100"},
        {u"OffsetCell(CurCell(),0,0,1)", u""}, {u"OffsetCell(A1,0,0,-1)", u"#REF!"},
        {u"OffsetCell(A1,0,0,3)", u"#REF!"}, {u"OffsetCell(A1,-1,0)", u"#REF!"},
        {u"OffsetCell(A1,29,0)", u"#REF!"}, {u"OffsetCell(A1,28,0)", u""}, {u"Sum(OffsetCell(A1:A2,0,1))", u"5"},
    };
    TestHost h;
    fill(h);
    expectShown(h, kCases);
}

// The expected values below were computed by a spreadsheet program from the same cells.

// Column D: 12, "12" kept as text, 2.5, blank, "x", TRUE, "abc", "a*c", a date, an empty text,
// "TRUE" as text, "?", "ab", blank, #DIV/0!; column E: 1, 2, 4 ... 16384 beside them, so a sum
// tells which rows matched; F1..F3: 0.1, 0.2 and their sum; G1, G2: the dates 2024-02-28 and
// 2024-03-01, G3 a date cell as its picker fills it (a text).
void fillKinds(TestHost &h)
{
    h.set(QStringLiteral("D1"), QStringLiteral("12"));
    h.setText(QStringLiteral("D2"), QStringLiteral("12"));
    h.set(QStringLiteral("D3"), QStringLiteral("2.5"));
    h.set(QStringLiteral("D5"), QStringLiteral("x"));
    h.set(QStringLiteral("D6"), QStringLiteral("=TRUE"));
    h.set(QStringLiteral("D7"), QStringLiteral("abc"));
    h.set(QStringLiteral("D8"), QStringLiteral("a*c"));
    h.set(QStringLiteral("D9"), QStringLiteral("2024-02-28"));
    h.set(QStringLiteral("D10"), QStringLiteral("=\"\""));
    h.set(QStringLiteral("D11"), QStringLiteral("TRUE"));
    h.set(QStringLiteral("D12"), QStringLiteral("?"));
    h.set(QStringLiteral("D13"), QStringLiteral("ab"));
    h.set(QStringLiteral("D15"), QStringLiteral("=1/0"));
    for (int r = 1; r <= 15; ++r)
        h.setNumber(0, 5, r, double(1 << (r - 1)));
    h.set(QStringLiteral("F1"), QStringLiteral("=0.1"));
    h.set(QStringLiteral("F2"), QStringLiteral("=0.2"));
    h.set(QStringLiteral("F3"), QStringLiteral("=F1+F2"));
    h.set(QStringLiteral("G1"), QStringLiteral("2024-02-28"));
    h.set(QStringLiteral("G2"), QStringLiteral("2024-03-01"));
    h.setText(QStringLiteral("G3"), QStringLiteral("2024年03月09日"));
    h.engine.recalc();
}

TEST(FormulaLanguage, CriteriaSeeBlanksWildcardsAndKinds)
{
    TestHost h;
    fillKinds(h);
    static const Case kCases[] = {
        // blanks: "" takes blank cells and empty texts, "=" only blank cells, "<>" what is stored
        {u"CountIf(D1:D6,\"\")", u"1"}, {u"CountIf(D1:D6,\"<>x\")", u"5"}, {u"CountIf(D1:D15,\"\")", u"3"},
        {u"CountIf(D1:D15,\"=\")", u"2"}, {u"CountIf(D1:D15,\"<>\")", u"13"}, {u"CountIf(D1:D15,\"<>x\")", u"14"},
        {u"SumIf(D1:D15,\"\",E1:E15)", u"8712"}, {u"SumIf(D1:D15,\"<>\",E1:E15)", u"24567"},
        {u"SumIf(D1:D15,\"<>x\",E1:E15)", u"32751"}, {u"SumIf(D1:D15,\"\",E5:E6)", u"8320"},
        // numbers: a comparison takes numbers only; "12" also takes the text "12"
        {u"CountIf(D1:D15,\">=2.5\")", u"3"}, {u"SumIf(D1:D15,\">=2.5\",E1:E15)", u"261"},
        {u"CountIf(D1:D15,12)", u"1"}, {u"CountIf(D1:D15,\"12\")", u"2"}, {u"CountIf(D1:D15,\"=12\")", u"2"},
        {u"SumIf(D1:D15,\"12\",E1:E15)", u"3"}, {u"CountIf(D1:D15,\"<>12\")", u"13"},
        {u"CountIf(D1:D15,Date(2024,2,28))", u"1"}, {u"CountIf(D1:D15,\">=\"&Date(2024,1,1))", u"1"},
        {u"CountIf(D1:D15,\"2024-02-28\")", u"1"}, {u"CountIf(F1:F3,0.3)", u"1"}, {u"SumIf(F1:F3,\"<0.3\")", u"0.3"},
        // logicals and errors
        {u"CountIf(D1:D15,TRUE)", u"1"}, {u"CountIf(D1:D15,\"TRUE\")", u"2"}, {u"CountIf(D1:D15,\"#DIV/0!\")", u"1"},
        // texts: any case, wildcards * and ?, ~ before a plain * or ?
        {u"CountIf(D1:D15,\"ABC\")", u"1"}, {u"CountIf(D1:D15,\"a*\")", u"3"}, {u"SumIf(D1:D15,\"a*\",E1:E15)", u"4288"},
        {u"CountIf(D1:D15,\"a?c\")", u"2"}, {u"CountIf(D1:D15,\"a~*c\")", u"1"}, {u"CountIf(D1:D15,\"~?\")", u"1"},
        {u"CountIf(D1:D15,\"<>*c\")", u"13"}, {u"CountIf(D1:D15,\"<b\")", u"6"}, {u"CountIf(D1:D15,\">a\")", u"5"},
        {u"CountIf(D1:D15,\">\")", u"7"},
    };
    expectShown(h, kCases);
}

TEST(FormulaLanguage, NumbersCompareAndReadAsTheirDigits)
{
    TestHost h;
    fillKinds(h);
    static const Case kCases[] = {
        // equal when equal to 15 significant digits, and so for every comparison
        {u"Sum(0.1,0.2)=0.3", u"TRUE"}, {u"0.1+0.2=0.3", u"TRUE"}, {u"0.1+0.2<>0.3", u"FALSE"},
        {u"0.1+0.2>0.3", u"FALSE"}, {u"0.1+0.2>=0.3", u"TRUE"}, {u"0.3<0.1+0.2", u"FALSE"}, {u"1+1E-15=1", u"TRUE"},
        {u"1+1E-14=1", u"FALSE"}, {u"100000000000000.1=100000000000000", u"TRUE"},
        {u"If(Sum(F1:F2)=0.3,\"平\",\"差\")", u"平"}, {u"F3-0.3=0", u"TRUE"}, {u"0.1+0.2-0.3", u"0"},
        {u"F3+-0.3", u"0"}, {u"Sum(F3,-0.3)", u"0"}, {u"1-1E-15", u"0.999999999999999"},
        // numbers as text, with the general format's digits
        {u"123456789012345&\"\"", u"123456789012345"}, {u"1/3&\"\"", u"0.333333333333333"},
        {u"0.0001&\"\"", u"0.0001"}, {u"-2.5&\"\"", u"-2.5"}, {u"1E100&\"\"", u"1E+100"},
        // below 0.0001 and from 16 digits on with an exponent, as the general number format
        // writes it (the program we checked against writes these two without one)
        {u"0.00001&\"\"", u"1E-05"}, {u"1E15&\"\"", u"1E+15"},
    };
    expectShown(h, kCases);
}

TEST(FormulaLanguage, DatesFromDayZeroAndThroughFunctions)
{
    TestHost h;
    fillKinds(h);
    static const Case kCases[] = {
        // day 0 is 1899-12-30: an empty date cell has a year
        {u"Year(0)", u"1899"}, {u"Month(0)", u"12"}, {u"Day(0)", u"30"}, {u"Year(D4)", u"1899"},
        {u"Month(D4)", u"12"}, {u"Day(D4)", u"30"}, {u"Day(0.5)", u"30"}, {u"Year(2958465)", u"9999"},
        // a result made of one date is a date; of a number first, or of a product, a number
        {u"Max(G1,G2)", u"2024-03-01"}, {u"Min(G1:G2)", u"2024-02-28"}, {u"Sum(G1)", u"2024-02-28"},
        {u"Sum(G1,5)", u"2024-03-04"}, {u"Sum(5,G1)", u"45355"}, {u"Max(5,G1)", u"45350"},
        {u"Average(G1,G2)", u"2024-02-29"}, {u"If(TRUE,G1,1)", u"2024-02-28"}, {u"IfError(G1,0)", u"2024-02-28"},
        {u"Product(G1)", u"2024-02-28"}, {u"G1*2", u"90700"}, {u"G2-G1", u"2"}, {u"Int(G1)", u"45350"},
        {u"G1+30", u"2024-03-29"}, {u"Max(G1:G2)+1", u"2024-03-02"},
        // a date cell kept as text, as the date picker fills it, counts as a date too
        {u"G3+30", u"2024-04-08"},
        // a rounded date stays a date (the program we checked against shows its number)
        {u"Round(G1,0)", u"2024-02-28"},
    };
    expectShown(h, kCases);
}

// ROUND, ROUNDUP and ROUNDDOWN over the whole range of digit counts. The expected values
// were computed by a spreadsheet program; where it gives 0 or the number itself for a result
// past the largest double, the true result cannot be held and the engine says #NUM!.
TEST(FormulaLanguage, RoundsOverEveryDigitCount)
{
    struct Rounding {
        const char16_t *formula;
        double value;            // exactly this double
        const char16_t *error;   // or this error
    };
    static const Rounding kCases[] = {
        // digit counts past 15, both ways
        {u"RoundUp(0.3,-16)", 1e16, nullptr}, {u"RoundUp(-0.3,-16)", -1e16, nullptr},
        {u"RoundDown(-0.3,-16)", 0, nullptr}, {u"Round(0.3,-16)", 0, nullptr},
        {u"Round(5E+20,-21)", 1e21, nullptr}, {u"Round(4.9E+20,-21)", 0, nullptr},
        {u"Round(1E-20,25)", 1e-20, nullptr}, {u"RoundUp(1E-20,19)", 1e-19, nullptr},
        {u"RoundDown(1.99999999999999E-20,34)", 1.99999999999999e-20, nullptr},
        {u"Round(1.23456789012345E-5,18)", 1.2345678901235e-5, nullptr},
        {u"Round(0.5E-15,15)", 1e-15, nullptr}, {u"Round(4.5E-16,15)", 0, nullptr},
        // very large and very small numbers
        {u"Round(1E+300,-300)", 1e300, nullptr}, {u"Round(5E+300,-301)", 1e301, nullptr},
        {u"Round(9E+307,-308)", 1e308, nullptr}, {u"RoundUp(1E+308,-308)", 1e308, nullptr},
        {u"RoundUp(0.1,-308)", 1e308, nullptr}, {u"Round(1E-300,310)", 1e-300, nullptr},
        {u"Round(1.7976931348623157E+308,0)", 1.7976931348623157e308, nullptr},
        {u"Round(123456789012345678,-3)", 123456789012346000.0, nullptr},
        // huge digit counts: every digit kept, or none; past 16 bits refused
        {u"Round(1,400)", 1, nullptr}, {u"RoundUp(1.5,300)", 1.5, nullptr}, {u"Round(1,-400)", 0, nullptr},
        {u"Round(1,32767)", 1, nullptr}, {u"Round(1,-32768)", 0, nullptr},
        {u"Round(1,32768)", 0, u"#NUM!"}, {u"Round(1,-32769)", 0, u"#NUM!"}, {u"Round(1,1E10)", 0, u"#NUM!"},
        {u"RoundUp(0.1,-309)", 0, u"#NUM!"}, {u"Round(1.7976931348623157E+308,-308)", 0, u"#NUM!"},
        // half-way cases as their shown digits read, and the count cut to a whole number
        {u"Round(2.675,2)", 2.68, nullptr}, {u"Round(1.005,2)", 1.01, nullptr}, {u"Round(0.15,1)", 0.2, nullptr},
        {u"Round(-2.5,0)", -3, nullptr}, {u"Round(1234.5678,-2)", 1200, nullptr},
        {u"Round(12345.6789,4)", 12345.6789, nullptr}, {u"RoundUp(1.1,16)", 1.1, nullptr},
        {u"RoundUp(3.2,0.9)", 4, nullptr}, {u"RoundUp(3.21,-0.9)", 4, nullptr}, {u"RoundDown(-1.29,1)", -1.2, nullptr},
    };
    TestHost h;
    for (const Rounding &c : kCases) {
        const QString formula = QString::fromUtf16(c.formula);
        const Value v = h.engine.evaluate(formula, 0, 5, 10);
        if (c.error) {
            EXPECT_EQ(v.display(), QString::fromUtf16(c.error)) << formula.toStdString();
        } else {
            ASSERT_TRUE(v.isNumber()) << formula.toStdString() << " " << v.display().toStdString();
            EXPECT_EQ(v.number, c.value) << formula.toStdString();
        }
    }
}

TEST(FormulaLanguage, TextsAsLogicalsFollowOneRule)
{
    TestHost h;
    fillKinds(h);
    static const Case kCases[] = {
        {u"If(\"TRUE\",1,2)", u"1"}, {u"If(\"true\",1,2)", u"1"}, {u"If(\"FALSE\",1,2)", u"2"},
        {u"If(\"x\",1,2)", u"#VALUE!"}, {u"If(\"\",1,2)", u"#VALUE!"}, {u"If(D4,1,2)", u"2"}, {u"If(D11,1,2)", u"1"},
        {u"Or(TRUE,\"-7\")", u"#VALUE!"}, {u"Or(\"x\")", u"#VALUE!"}, {u"Not(\"TRUE\")", u"FALSE"},
        {u"Not(\"false\")", u"TRUE"}, {u"Not(\"\")", u"#VALUE!"}, {u"Not(\"x\")", u"#VALUE!"}, {u"Not(D4)", u"TRUE"},
        {u"Not(D11)", u"FALSE"}, {u"Or(D5:D7)", u"TRUE"}, {u"And(D7:D8)", u"#VALUE!"}, {u"And(D6,D5)", u"TRUE"},
        // the same rule everywhere: a number in text is no logical, "TRUE" is one (the program we
        // checked against reads "1" as a logical in If and Not, and no text at all in And and Or)
        {u"If(\"1\",1,2)", u"#VALUE!"}, {u"Not(\"0\")", u"#VALUE!"}, {u"And(\"TRUE\",1)", u"TRUE"},
    };
    expectShown(h, kCases);
}

TEST(FormulaLanguage, RefusesBrokenTextsWithAPlace)
{
    struct Bad {
        const char16_t *formula;
        int pos;              // where the message points, -1: anywhere
        const char16_t *says; // part of the message
    };
    static const Bad kBad[] = {
        {u"", 0, u"空"}, {u"1+", 2, u"不完整"}, {u"(1", 2, u")"}, {u"1)", 1, u"多出"}, {u"Sum(1", 5, u")"},
        {u"Foo(1)", 0, u"Foo"}, {u"If(1)", 0, u"If"}, {u"Round(1,2,3)", 0, u"1到2"}, {u"\"abc", 0, u"引号"},
        {u"A1:", 2, u":"}, {u"1 2", 2, u"多出"}, {u"'Sheet2'A1", 0, u"表页"}, {u"$A", 0, u"地址"},
        {u"1@2", 1, u"@"}, {u"#WHAT!", 0, u"错误值"}, {u"2A", 0, u"数字"}, {u"Sum(,", -1, u""},
        {u"A1+*2", 3, u"*"}, {u"[AUTOID", 0, u"]"}, {u"Sheet2!", -1, u"单元格"}, {u"开工日期[DATE", 4, u"]"},
        {u"#N/A2", 4, u"多出"},
    };
    TestHost h;
    for (const Bad &b : kBad) {
        const QString formula = QString::fromUtf16(b.formula);
        const CompileResult r = compileFormula(formula, 0, h);
        EXPECT_FALSE(r.ok) << formula.toStdString();
        if (b.pos >= 0) {
            EXPECT_EQ(r.errorPos, b.pos) << formula.toStdString() << " " << r.error.toStdString();
        }
        EXPECT_TRUE(r.error.contains(QString::fromUtf16(b.says))) << formula.toStdString() << " " << r.error.toStdString();
    }
}

TEST(FormulaLanguage, HostileTextsEndInAnErrorNotACrash)
{
    TestHost h;
    // Nesting deeper than the parser allows, in every way down it has.
    for (const QString &deep : {QString(5000, u'(') + u'1' + QString(5000, u')'), QString(5000, u'-') + u'1',
                                QString(3000, u'-') + QStringLiteral("Sum(") + QString(2000, u'(')}) {
        const CompileResult r = compileFormula(deep, 0, h);
        EXPECT_FALSE(r.ok);
    }
    // Long flat chains are fine up to the length limit, and refused beyond it.
    QString flat = QStringLiteral("1");
    while (flat.size() < MaxFormulaLength - 2)
        flat += QStringLiteral("+1");
    EXPECT_TRUE(compileFormula(flat, 0, h).ok);
    EXPECT_EQ(h.engine.evaluate(flat, 0, 1, 1).display(), QString::number((flat.size() + 1) / 2));
    EXPECT_FALSE(compileFormula(flat + QStringLiteral("+1+1"), 0, h).ok);
    // Huge offsets and counts stay errors.
    EXPECT_EQ(h.engine.evaluate(QStringLiteral("OffsetCell(A1,1e300,0)"), 0, 1, 1).display(), u"#REF!");
    EXPECT_EQ(h.engine.evaluate(QStringLiteral("Left(\"a\",1e300)"), 0, 1, 1).display(), u"#VALUE!");
    EXPECT_EQ(h.engine.evaluate(QStringLiteral("Date(1e300,1,1)"), 0, 1, 1).display(), u"#NUM!");
    EXPECT_EQ(h.engine.evaluate(QStringLiteral("XFD1"), 0, 1, 1).display(), u"#NAME?");
}

TEST(FormulaLanguage, AddressesAndSheetNames)
{
    EXPECT_EQ(columnLetters(1), u"A");
    EXPECT_EQ(columnLetters(26), u"Z");
    EXPECT_EQ(columnLetters(27), u"AA");
    EXPECT_EQ(columnLetters(16384), u"XFD");
    EXPECT_EQ(cellAddressText(28, 7), u"AB7");
    CellAddress a;
    ASSERT_TRUE(parseCellAddress(u"$b$12", a));
    EXPECT_EQ(a.col, 2);
    EXPECT_EQ(a.row, 12);
    EXPECT_TRUE(a.absCol && a.absRow);
    EXPECT_FALSE(parseCellAddress(u"A0", a));
    EXPECT_FALSE(parseCellAddress(u"A01", a));
    EXPECT_FALSE(parseCellAddress(u"ABCD1", a));
    EXPECT_EQ(sheetPrefix(QStringLiteral("Sheet2")), u"Sheet2!");
    EXPECT_EQ(sheetPrefix(QStringLiteral("第1页")), u"第1页!");
    EXPECT_EQ(sheetPrefix(QStringLiteral("my sheet")), u"'my sheet'!");
    EXPECT_EQ(sheetPrefix(QStringLiteral("B2")), u"'B2'!");
    EXPECT_EQ(sheetPrefix(QStringLiteral("it's")), u"'it''s'!");

    // Every prefix written reads back as the same sheet.
    TestHost h;
    h.labels = {QStringLiteral("B2"), QStringLiteral("it's"), QStringLiteral("第1页"), QStringLiteral("2024年")};
    for (int s = 0; s < h.labels.size(); ++s) {
        h.setNumber(s, 1, 1, s + 1);
        EXPECT_EQ(h.engine.evaluate(sheetPrefix(h.labels[s]) + QStringLiteral("A1"), 0, 5, 5).display(),
                  QString::number(s + 1)) << h.labels[s].toStdString();
    }
}

} // namespace
