/*
 * Checks Base64Encode and Base64Decode against known vectors, line-break placement, a lenient
 * decoder, Python's encoder, and equal results from the wide and group-by-group paths.
 * setBase64WideForTesting switches between those paths. With line breaks on, CR LF follows every
 * 76 output characters, that is every 19 full three-byte groups.
 */
#include "Base64.h"

#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The bytes depend only on the index, so two calls with the same n compare equal. For example,
// bytes(3) is 3, 10, 17.
QByteArray bytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(i * 7 + 3);
    return b;
}

} // namespace

// A break follows only a full nineteenth group. At 56 bytes the 76th character ends a padded
// group, so no break follows. At 57 bytes a break ends the text. At 58 bytes one break comes after
// 76 characters and an "==" group follows. The size is 20 groups × 4 + 2 = 82.
TEST(Base64, LineBreaksFollowEveryNineteenthFullGroupOnly)
{
    struct Case { int length; int lineBreaks; bool endsWithBreak; };
    const Case cases[] = {
        {0, 0, false}, {1, 0, false}, {56, 0, false}, {57, 1, true}, {58, 1, false},
        {59, 1, false}, {114, 2, true}, {115, 2, false},
    };
    for (const auto &c : cases) {
        const QByteArray text = Base64Encode(bytes(c.length), true);
        EXPECT_EQ(text.count("\r\n"), c.lineBreaks) << c.length;
        EXPECT_EQ(text.endsWith("\r\n"), c.endsWithBreak) << c.length;
        // For example, 114 bytes give 38 groups × 4 = 152 characters plus two breaks, 156 in all.
        EXPECT_EQ(text.size(), (c.length + 2) / 3 * 4 + 2 * c.lineBreaks) << c.length;
        EXPECT_EQ(Base64Decode(text), bytes(c.length)) << c.length;
        EXPECT_FALSE(Base64Encode(bytes(c.length), false).contains('\r'));
    }
    const QByteArray t58 = Base64Encode(bytes(58), true);
    EXPECT_EQ(t58.indexOf("\r\n"), 76);
    EXPECT_TRUE(t58.endsWith("=="));
    EXPECT_EQ(t58.size(), 76 + 2 + 4);
}

TEST(Base64, KnownVectors)
{
    EXPECT_EQ(Base64Encode("", true), "");
    EXPECT_EQ(Base64Encode("f", true), "Zg==");
    EXPECT_EQ(Base64Encode("fo", true), "Zm8=");
    EXPECT_EQ(Base64Encode("foo", true), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar", true), "Zm9vYmFy");
    // The explicit length keeps the trailing zero byte. Together the three bytes exercise '/' and
    // the top-bit values.
    EXPECT_EQ(Base64Encode(QByteArray("\xff\xfe\x00", 3), true), "//4A");
}

TEST(Base64, DecoderIsLenient)
{
    struct Case { QByteArray text; QByteArray expected; };
    const Case cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},          // CR LF between groups
        {"  Zm9v \t*YmFy!", "foobar"},       // any non-alphabet separators
        {"Zm9vYm", "foo"},                   // a short tail is dropped
        {"Zm9vY", "foo"},
        {"Zg==", "f"},                       // third "=": one byte
        {"Zm8=", "fo"},                      // fourth "=": two bytes
        {"Zg==Zm8=", "ffo"},                 // groups after padding go on
        {"Zm9vYm*y", "foob`2"},              // a stray character inside a group counts as 0
        {"", ""},
        {"\r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.expected) << c.text.constData();
}

// The test skips when python3 cannot start. Python's b64encode writes no line breaks, so the
// breaks are stripped from the local output before comparing.
TEST(Base64, AgreesWithPythonOnRandomInput)
{
    // An independent implementation guards against a wrong bit shift that round trips still pass.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,base64;d=sys.stdin.buffer.read();"
                                 "sys.stdout.buffer.write(base64.b64encode(d))")});
    if (!python.waitForStarted(5000))
        GTEST_SKIP() << "python3 not available";
    // 4099 = 3 × 1366 + 1, so the text ends in an "==" group and crosses many line breaks. The
    // fixed seed makes the run repeatable.
    QByteArray data(4099, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (auto &ch : data)
        ch = char(rng.bounded(256));
    python.write(data);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(10000));
    const QByteArray expected = python.readAllStandardOutput();
    QByteArray ours = Base64Encode(data, true);
    // replace changes ours in place and returns it.
    EXPECT_EQ(ours.replace("\r\n", ""), expected);
    EXPECT_EQ(Base64Decode(expected), data);
}

// The bulk of a text takes a wide path where the processor has one: it must give what the
// group-by-group path gives, at every length around its blocks, and hand back to it at any
// character outside the alphabet (each range's neighbours included) wherever it stands.
TEST(Base64, WidePathAgreesWithGroupByGroup)
{
    // The destructor turns the wide path back on even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { setBase64WideForTesting(true); }
    } restore;
    // Runs code with the wide path off and then on. It returns the results in that order and
    // leaves the wide path on.
    auto both = [](const std::function<QByteArray()> &code) {
        setBase64WideForTesting(false);
        const QByteArray reference = code();
        setBase64WideForTesting(true);
        return std::make_pair(reference, code());
    };
    QRandomGenerator rng(7);
    QByteArray data(400, Qt::Uninitialized);
    for (auto &ch : data)
        ch = char(rng.bounded(256));
    // Lengths 0 to 260 cover every remainder on both sides of the wide blocks, with and without
    // line breaks.
    for (int length = 0; length <= 260; ++length) {
        for (bool lineBreaks : {true, false}) {
            const QByteArray part = data.left(length);
            const auto [reference, wide] = both([&] { return Base64Encode(part, lineBreaks); });
            ASSERT_EQ(wide, reference) << length << (lineBreaks ? " with line breaks" : "");
            ASSERT_EQ(Base64Decode(wide), part) << length;
        }
    }
    const QByteArray text = Base64Encode(data, false);
    // The characters just outside each alphabet range, ASCII neighbours of 'A'–'Z', 'a'–'z',
    // '/'–'9' and '+', plus padding, CR, NUL and two top-bit bytes.
    const char strays[] = {'@', '[', '`', '{', '/' - 1, '9' + 1, '+' - 1, '+' + 1, '=', '\r', '\0', char(0x80), char(0xFF)};
    for (char stray : strays) {
        // Each stray both replaces and is inserted at each of the first 40 positions, so it lands
        // at every offset within a wide block.
        for (int at = 0; at < 40; ++at) {
            QByteArray changed = text;
            changed[at] = stray;
            const QByteArray inserted = QByteArray(text).insert(at, stray);
            for (const QByteArray &t : {changed, inserted}) {
                const auto [reference, wide] = both([&] { return Base64Decode(t); });
                ASSERT_EQ(wide, reference) << "character " << int(uchar(stray)) << " at " << at;
            }
        }
    }
}
