/*
 * Checks the Delphi-style text helpers against fixed tables: trimming, ASCII-only case rules,
 * integer parsing in the manner of Val with hex prefixes and a 32-bit range, CommaText splitting
 * and joining that must round-trip, zero-padded digits, colour text with names, "$00BBGGRR" and
 * the special clNone and clDefault values, and braced GUID text. Each test runs its own table of
 * inputs through the helpers and compares the results; the tests share no state.
 */
#include "DelphiText.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(DelphiText, TrimStripsOnlyControlAndSpace)
{
    // Ideographic space and no-break space lie above U+0020, so trim must keep them; only
    // characters at or below space are cut, as "\x01" shows, and a string of blanks alone ends
    // empty.
    const QString ideographicSpace(QChar(0x3000));
    const QString nbsp(QChar(0x00A0));
    EXPECT_EQ(Delphi::trim(QStringLiteral("\t a b\r\n\x01")), QStringLiteral("a b"));
    EXPECT_EQ(Delphi::trim(ideographicSpace + "x" + nbsp), ideographicSpace + "x" + nbsp);
    EXPECT_EQ(Delphi::trimLeft(QStringLiteral("  x  ")), QStringLiteral("x  "));
    EXPECT_EQ(Delphi::trimRight(QStringLiteral("  x  ")), QStringLiteral("  x"));
    EXPECT_EQ(Delphi::trim(QStringLiteral("   ")), QString());
}

TEST(DelphiText, CaseRulesAreAsciiOnly)
{
    EXPECT_EQ(Delphi::upperCase(QStringLiteral("ab\u00e9\u00df中.vdpk")), QStringLiteral("AB\u00e9\u00df中.VDPK"));
    EXPECT_EQ(Delphi::lowerCase(QStringLiteral("AB\u00c9Z")), QStringLiteral("ab\u00c9z"));
    EXPECT_TRUE(Delphi::sameText(QStringLiteral("Config"), QStringLiteral("cONFIG")));
    EXPECT_FALSE(Delphi::sameText(QStringLiteral("\u00e9"), QStringLiteral("\u00c9")));
    EXPECT_FALSE(Delphi::sameText(QStringLiteral("ab"), QStringLiteral("abc")));
}

TEST(DelphiText, StrToIntDefFollowsVal)
{
    struct Case { const char *text; bool ok; int value; };
    // Hex forms ($, 0x, 0X, x) read the digits as a 32-bit pattern, so $FFFFFFFF gives -1 and nine
    // hex digits fail. Decimal must fit in int: 2147483648 fails, but -2147483648 parses.
    const Case cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"-12", true, -12},
        {"+7", true, 7},
        {"  12", true, 12},           // Val skips leading blanks
        {"12 ", false, 0},            // ...but nothing may follow
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$1F", true, 31},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},       // hex uses all 32 bits
        {"$100000000", false, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"\xef\xbc\x91", false, 0},   // a full-width digit is not a digit
    };
    for (const Case &c : cases) {
        // Only the flag tryStrToInt returns is compared here; the value is checked through
        // strToIntDef, whose default of -99 must come back for every failing text.
        int v = 12345;
        EXPECT_EQ(Delphi::tryStrToInt(QString::fromUtf8(c.text), &v), c.ok) << c.text;
        EXPECT_EQ(Delphi::strToIntDef(QString::fromUtf8(c.text), -99), c.ok ? c.value : -99) << c.text;
    }
}

// TStrings.CommaText as SetDelimitedText reads it: blanks split outside quotes, empty items
// between commas stay, a final comma adds one empty item, a comma followed by blanks does not.
TEST(DelphiText, CommaTextSplit)
{
    struct Case { QString text; QStringList items; };
    // Traced: ",," holds two commas, so it splits into three empty items. In "a, " the blank after
    // the comma adds no item. In "\"a\"b,c" the quote closes at the second mark, so b starts an
    // item of its own.
    const Case cases[] = {
        {"a,b c", {"a", "b", "c"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {",,", {"", "", ""}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {",a", {"", "a"}},
        {"", {}},
        {"   ", {}},
        {"  a  ,  b  ", {"a", "b"}},
        {"\"\"", {""}},
        {"\"a\"b,c", {"a", "b", "c"}},
        {"a\"b", {"a\"b"}},
        {"\"unclosed, x", {"unclosed, x"}},
        {QStringLiteral("中文,\"工程 一\""), {QStringLiteral("中文"), QStringLiteral("工程 一")}},
        {"a\tb", {"a", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Delphi::commaTextSplit(c.text), c.items) << qPrintable(c.text);
}

TEST(DelphiText, CommaTextJoinAndRoundTrip)
{
    struct Case { QStringList items; QString text; };
    // Each joined text must split back to the same list. Items holding blanks, tabs, commas or
    // quotes are quoted, with inner quotes doubled, and a lone empty item becomes "\"\"". An empty
    // last item after others is written as a bare final comma.
    const Case cases[] = {
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a\"b"}, "\"a\"\"b\""},
        {{"a,b"}, "\"a,b\""},
        {{""}, "\"\""},
        {{"a", ""}, "a,"},
        {{"", ""}, ","},
        {{"x\ty"}, "\"x\ty\""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Delphi::commaTextJoin(c.items), c.text);
        EXPECT_EQ(Delphi::commaTextSplit(c.text), c.items) << qPrintable(c.text);
    }
}

TEST(DelphiText, FormatDigitsPadsAfterTheSign)
{
    // The width counts digits only, so -7 at width 3 gives "-007". The smallest int keeps all ten
    // of its digits.
    EXPECT_EQ(Delphi::formatDigits(7, 4), QStringLiteral("0007"));
    EXPECT_EQ(Delphi::formatDigits(-7, 3), QStringLiteral("-007"));
    EXPECT_EQ(Delphi::formatDigits(12345, 3), QStringLiteral("12345"));
    EXPECT_EQ(Delphi::formatDigits(0, 0), QStringLiteral("0"));
    EXPECT_EQ(Delphi::formatDigits(-2147483647 - 1, 4), QStringLiteral("-2147483648"));
}

TEST(DelphiText, ColourText)
{
    // Names for the standard colours, "$00BBGGRR" for the rest; reading takes either.
    struct Case { QColor color; const char *text; };
    // The hex form stores blue first: QColor(247, 150, 70) is written $004696F7, with its last
    // three bytes in the order blue, green, red.
    const Case cases[] = {
        {QColor(0, 0, 0), "clBlack"},       {QColor(128, 0, 0), "clMaroon"},
        {QColor(0, 128, 0), "clGreen"},     {QColor(128, 128, 0), "clOlive"},
        {QColor(0, 0, 128), "clNavy"},      {QColor(128, 0, 128), "clPurple"},
        {QColor(0, 128, 128), "clTeal"},    {QColor(128, 128, 128), "clGray"},
        {QColor(192, 192, 192), "clSilver"}, {QColor(255, 0, 0), "clRed"},
        {QColor(0, 255, 0), "clLime"},      {QColor(255, 255, 0), "clYellow"},
        {QColor(0, 0, 255), "clBlue"},      {QColor(255, 0, 255), "clFuchsia"},
        {QColor(0, 255, 255), "clAqua"},    {QColor(255, 255, 255), "clWhite"},
        {QColor(247, 150, 70), "$004696F7"}, {QColor(1, 2, 3), "$00030201"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Delphi::colorToString(c.color), QLatin1String(c.text));
        bool ok = false;
        EXPECT_EQ(Delphi::stringToColor(QLatin1String(c.text), &ok), c.color) << c.text;
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    // Names are read without regard to case. A plain decimal 255 sets the lowest byte, red, alone,
    // so it also reads as pure red.
    EXPECT_EQ(Delphi::stringToColor(QStringLiteral("CLRED"), &ok), QColor(255, 0, 0));
    EXPECT_EQ(Delphi::stringToColor(QStringLiteral("255"), &ok), QColor(255, 0, 0));
    EXPECT_TRUE(ok);
    for (const char *bad : {"", "red", "$GG", "clNothing"}) {
        Delphi::stringToColor(QLatin1String(bad), &ok);
        EXPECT_FALSE(ok) << bad;
    }

    // clNone and clDefault keep their identity as text, as integers and through QColor.
    for (quint32 special : {0x1FFFFFFFu, 0x20000000u}) {
        const QString text = Delphi::tColorToString(special);
        quint32 back = 0;
        ASSERT_TRUE(Delphi::stringToTColor(text, &back));
        EXPECT_EQ(back, special);
        EXPECT_EQ(Delphi::toTColor(Delphi::fromTColor(special)), special);
        EXPECT_EQ(Delphi::colorToString(Delphi::fromTColor(special)), text);
    }
    EXPECT_EQ(Delphi::tColorToString(0x1FFFFFFF), QStringLiteral("clNone"));
    EXPECT_EQ(Delphi::tColorToString(0x20000000), QStringLiteral("clDefault"));
    EXPECT_FALSE(Delphi::fromTColor(0x20000000).isValid());
    EXPECT_EQ(Delphi::fromTColor(0x1FFFFFFF).alpha(), 0);

    // System colours keep their name; both the old and the new base paint the same.
    quint32 window = 0;
    ASSERT_TRUE(Delphi::stringToTColor(QStringLiteral("clWindow"), &window));
    EXPECT_EQ(Delphi::tColorToString(window), QStringLiteral("clWindow"));
    EXPECT_EQ(Delphi::fromTColor(window), QColor(255, 255, 255));
    EXPECT_EQ(Delphi::fromTColor(0x80000005u), QColor(255, 255, 255));
}

TEST(DelphiText, GuidText)
{
    // Twenty fresh GUIDs must all differ. Each must be 38 characters long (two braces, 32 hex
    // digits, four dashes) and in upper case, while reading also accepts lower-case hex.
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString g = Delphi::newGuidText();
        EXPECT_EQ(g.size(), 38);
        EXPECT_TRUE(Delphi::isGuidText(g)) << qPrintable(g);
        EXPECT_EQ(g, g.toUpper());
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 20);
    EXPECT_TRUE(Delphi::isGuidText(QStringLiteral("{15965f33-efba-4fa5-87fb-43f981bac137}")));
    // Rejected in turn: no braces, a short last group, a dash moved, a non-hex digit, text after
    // the brace, and the empty string.
    for (const char *bad : {"15965F33-EFBA-4FA5-87FB-43F981BAC137", "{15965F33-EFBA-4FA5-87FB-43F981BAC13}",
                            "{15965F33EFBA-4FA5-87FB-43F981BAC1377}", "{15965G33-EFBA-4FA5-87FB-43F981BAC137}",
                            "{15965F33-EFBA-4FA5-87FB-43F981BAC137}x", ""})
        EXPECT_FALSE(Delphi::isGuidText(QLatin1String(bad))) << bad;
}
