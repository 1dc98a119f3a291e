// The widget library's XML reader, its character references, and the serializer that keeps a
// column model in its settings file.
#include "AtomicFile.h"
#include "GbkText.h"
#include "LxGrid.h"
#include "LxXMLReadWrite.h"
#include "LxXmlSerializer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tree read from a document, one item per line as "name[attributes]", indented by level;
// or the reader's failure.
QString readTree(const QByteArray &document, bool loadAll = true)
{
    // A read-only buffer over the bytes gives the reader a device to read from memory.
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    TLxXMLItem root;
    // The header is read before the root item; a format error ends the read here and its message
    // becomes the result, so cases compare failures and trees alike.
    try {
        TLxXMLReader reader(&buffer);
        reader.ReadHeader();
        reader.ReadItem(&root, loadAll);
    } catch (const TInvalidXMLException &e) {
        return QString::fromUtf8(e.what());
    }
    QStringList lines;
    // Depth-first walk, two spaces per level; for example "<a><b/></a>" gives "a[]" then "  b[]",
    // and " lazy" is appended to an item read as lazy.
    std::function<void(const TLxXMLItem *, int)> walk = [&](const TLxXMLItem *item, int depth) {
        lines << QString(depth * 2, QLatin1Char(' ')) + item->TagName + QLatin1Char('[') + item->Attributes +
                     QLatin1Char(']') + (item->Lazy ? QStringLiteral(" lazy") : QString());
        for (int i = 0; i < item->ChildCount(); ++i)
            walk(item->Child(i), depth + 1);
    };
    walk(&root, 0);
    return lines.join(QLatin1Char('\n'));
}

// GB2312 declaration put in front of most case documents; one case leaves it out to show that an
// element may not come first.
const QByteArray decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";

// Attributes stay as raw text, even the space before "/>"; end tags match names ignoring case;
// text between tags is dropped; a missing end tag at the end of the stream is accepted, a stream
// ending inside a tag is not; a tab after the name does not separate it, so the whole run becomes
// the tag name.
TEST(LxXmlReader, DocumentsAndTheirTrees)
{
    const struct {
        const char *what;
        QByteArray document;
        QString tree;
    } cases[] = {
        {"comment before the declaration", "<!-- made by hand -->" + decl + "<a/>", "a[]"},
        {"first tag is an element", "<a><b/></a>", "Invalid file format"},
        {"self-closing with one attribute", decl + "<a x=\"1\"/>", "a[x=\"1\"]"},
        {"self-closing with a space before the slash", decl + "<a x=\"1\" />", "a[x=\"1\" ]"},
        {"end tag differing in case", decl + "<Root><b/></ROOT>", "Root[]\n  b[]"},
        {"end tag of another element", decl + "<a><b/></c>", "Invalid file format"},
        {"text between tags is lost", decl + "<a>hello<b>inner</b>world</a>", "a[]\n  b[]"},
        {"comments between tags, one ending in three dashes", decl + "<a><!-- x ---><b/> --><c/></a>",
         "a[]\n  c[]"},
        {"a '<' inside a tag", decl + "<a x=\"<\"/>", "Invalid file format"},
        {"stream ends inside a tag", decl + "<a><b", "Invalid file format"},
        {"missing end tag at the end of the stream", decl + "<a><b/>", "a[]\n  b[]"},
        {"only a space separates the name", decl + "<a\tx=\"1\"/>", "a\tx=\"1\"[]"},
    };
    // Each failure message carries the case's description.
    for (const auto &c : cases)
        EXPECT_EQ(readTree(c.document), c.tree) << c.what;
}

TEST(LxXmlReader, NestingIsCappedAndLazySubtreesAreDropped)
{
    // Builds depth nested e elements after the declaration; depth 2 gives <e><e></e></e>.
    auto nested = [](int depth) {
        return decl + QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
    };
    // Exactly MaxDepth levels are read; one more fails with the message below, and so does a
    // document nested 100000 deep.
    EXPECT_TRUE(readTree(nested(TLxXMLReader::MaxDepth)).startsWith(QStringLiteral("e[]")));
    EXPECT_EQ(readTree(nested(TLxXMLReader::MaxDepth + 1)),
              QStringLiteral("Invalid file format: elements nested too deeply"));
    EXPECT_EQ(readTree(nested(100000)), QStringLiteral("Invalid file format: elements nested too deeply"));

    // The lazy marker (never the first attribute) is removed; its subtree kept only when loading all.
    const QByteArray lazy = decl + "<a><s k=\"1\" LD=\"0\"><c/></s></a>";
    // With loadAll true the LD attribute is stripped and s keeps its child c; with false, c is
    // dropped and s is marked lazy.
    EXPECT_EQ(readTree(lazy, true), QStringLiteral("a[]\n  s[k=\"1\"]\n    c[]"));
    EXPECT_EQ(readTree(lazy, false), QStringLiteral("a[]\n  s[k=\"1\"] lazy"));
}

TEST(LxXmlReader, GbkTextAndTheStreamPositionAfterReading)
{
    // The element is encoded as GBK bytes and followed by bytes that belong to no element.
    const QByteArray document = decl + Gbk::encode(QStringLiteral("<列 名称=\"状态\"/>")) + "TRAILING";
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    TLxXMLItem root;
    {
        // The reader lives only in this block; the buffer is read after it has gone.
        TLxXMLReader reader(&buffer);
        reader.ReadHeader();
        reader.ReadItem(&root, true);
    }
    // Tag name and attribute text come back as the same characters that were encoded.
    EXPECT_EQ(root.TagName, QStringLiteral("列"));
    EXPECT_EQ(root.Attributes, QStringLiteral("名称=\"状态\""));
    // The reader read ahead a whole block; the stream stands after the last character it used.
    EXPECT_EQ(buffer.readAll(), QByteArray("TRAILING"));
}

TEST(LxXmlReferences, EscapeAndUnescape)
{
    // Forty characters, to check that a longer text escapes "&" as a short one does.
    const QString forty = QStringLiteral("0123456789012345678901234567890123456789");
    const struct {
        QString text, escaped;
    } escapes[] = {
        {QStringLiteral("a&b"), QStringLiteral("a&#38;b")}, // short texts escape "&" too
        {forty + QStringLiteral("&"), forty + QStringLiteral("&#38;")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say &#34;hi&#34;")},
        {QStringLiteral("a\r\nb<c>"), QStringLiteral("a&#13;&#10;b&#60;c&#62;")},
        {QStringLiteral("&quot;"), QStringLiteral("&#38;quot;")},
        {QStringLiteral("名称 😀"), QStringLiteral("名称 😀")},
    };
    // Each case must escape to the given text and unescape back to the original; quotes, CR, LF
    // and angle brackets become decimal references, while non-ASCII text, emoji included, passes
    // unchanged.
    for (const auto &c : escapes) {
        EXPECT_EQ(XmlEscape(c.text), c.escaped) << qPrintable(c.text);
        EXPECT_EQ(XmlUnescape(XmlEscape(c.text)), c.text) << qPrintable(c.text);
    }

    // Decimal references decode to whole code points and &quot; to a quote; other named references
    // and anything not a decimal number ended by ";" stay as written, as do references too large,
    // to a surrogate or to zero.
    const struct {
        QString text, unescaped;
    } unescapes[] = {
        {QStringLiteral("&#60;"), QStringLiteral("<")},
        {QStringLiteral("x&quot;y"), QStringLiteral("x\"y")},
        {QStringLiteral("&lt;&amp;"), QStringLiteral("&lt;&amp;")},        // named references stay
        {QStringLiteral("&#128512;&#21517;"), QStringLiteral("😀名")},     // whole code points
        {QStringLiteral("&#12a;"), QStringLiteral("&#12a;")},              // not well formed: text
        {QStringLiteral("&#;"), QStringLiteral("&#;")},
        {QStringLiteral("a&#60"), QStringLiteral("a&#60")},
        {QStringLiteral("end&"), QStringLiteral("end&")},
        {QStringLiteral("&#99999999999999999999;"), QStringLiteral("&#99999999999999999999;")},
        {QStringLiteral("&#55296;&#0;"), QStringLiteral("&#55296;&#0;")}, // no surrogate, no NUL
    };
    for (const auto &c : unescapes)
        EXPECT_EQ(XmlUnescape(c.text), c.unescaped) << qPrintable(c.text);
}

// A property kind the column model does not have.
class FloatHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(QString Note MEMBER Note)
public:
    // A double property, whose written text follows the decimal separator of the writer's locale.
    double Ratio = 0;
    // An int property; a value that is not a number is reported and leaves it unchanged.
    int Count = 0;
    // Empty by default, and an empty Note is left out of the written element.
    QString Note;
};

struct SerializerTest : ::testing::Test {
    // Each test gets a fresh temporary directory, removed with the fixture; the C locale is set
    // because one test changes the default locale, and TearDown sets it back for the tests after
    // it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Decodes the whole file from GBK; a file that can't be opened gives an empty string.
    static QString fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? Gbk::decode(file.readAll()) : QString();
    }
    QTemporaryDir dir;
};

TEST_F(SerializerTest, TwoFlatColumnsAsOneLine)
{
    TLxSetting setting;
    setting.XColums().Add(QStringLiteral("名称"));
    setting.XColums().Add(QStringLiteral("状态"));
    TLxXMLSerializer serializer;
    // The given name becomes the root element's tag.
    ASSERT_TRUE(serializer.SaveToFile(&setting, path(QStringLiteral("s.xml")), QStringLiteral("Grid1")));
    // Declaration, root attributes, each column with its font and an empty Columns child, then an
    // empty XColorIDs.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>"
        "<Grid1 ADjustFixedAlign=\"False\" NotEditFontColor=\"16711680\" IsWritToFile=\"False\" "
        "ActiveRowHeight=\"False\" AutoRowHeight=\"False\" Active=\"False\">"
        "<XColums><TXColumn Caption=\"名称\"><Font Name=\"宋体\" Size=\"9\"/><Columns/></TXColumn>"
        "<TXColumn Caption=\"状态\"><Font Name=\"宋体\" Size=\"9\"/><Columns/></TXColumn></XColums>"
        "<XColorIDs/></Grid1>");
    EXPECT_EQ(fileText(path(QStringLiteral("s.xml"))), expected);
    QFile file(path(QStringLiteral("s.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The captions are stored as GBK bytes.
    EXPECT_TRUE(file.readAll().contains(Gbk::encode(QStringLiteral("名称")))); // GBK bytes

    TLxSetting back;
    // Loading looks the element up by the same name and fills back with both captions in their
    // order.
    ASSERT_TRUE(serializer.LoadFromFile(path(QStringLiteral("s.xml")), QStringLiteral("Grid1"), nullptr, &back));
    ASSERT_EQ(back.XColums().Count(), 2);
    EXPECT_EQ(back.XColums()[0]->Caption, QStringLiteral("名称"));
    EXPECT_EQ(back.XColums()[1]->Caption, QStringLiteral("状态"));
    // Errors() collects conversion problems; an empty list means every value was taken.
    EXPECT_TRUE(serializer.Errors().isEmpty());
}

TEST_F(SerializerTest, EveryKindOfValueReadsBackAsWritten)
{
    TLxSetting setting;
    // A string list, written as one KeyList.Text attribute with its lines joined by CR LF.
    setting.KeyList = {QStringLiteral("a"), QStringLiteral("b")};
    setting.FixedCols = 1;
    setting.ClickToChangeEditCol = false;
    setting.XFileName = QStringLiteral("用户数据\\g.xml");
    // A caption with quotes, an ampersand and angle brackets, each written as a decimal reference.
    TXColumn *group = setting.XColums().Add(QStringLiteral("组 \"A\" & <B>"), 120);
    group->Alignment = LxTypes::taCenter;
    group->Enabled = false;
    group->Font()->Style = TXFont::fsBold;
    TXColumn *leaf = group->Columns()->Add(QStringLiteral("叶"), 40);
    leaf->Editor = LxTypes::edComboList;
    leaf->ComboItems = {QStringLiteral("是"), QStringLiteral("否")};
    leaf->Digit = 2;
    leaf->SetVisible(false);
    leaf->VisibleKeys = {QStringLiteral("k=v")};
    setting.ColorIDs()->Add(QStringLiteral("红"), QStringLiteral("red"), 0x0000FF);

    TLxXMLSerializer serializer;
    // WriteToString gives the element without a declaration; one is added in front and the text
    // encoded to GBK before it is read back.
    const QString written = serializer.WriteToString(&setting, QStringLiteral("G"));
    EXPECT_TRUE(written.contains(QStringLiteral(" KeyList.Text=\"a&#13;&#10;b\""))) << qPrintable(written);
    EXPECT_TRUE(written.contains(QStringLiteral("Caption=\"组 &#34;A&#34; &#38; &#60;B&#62;\"")));

    QBuffer buffer;
    buffer.setData(Gbk::encode(QStringLiteral("<?xml version=\"1.0\"?>") + written));
    buffer.open(QIODevice::ReadOnly);
    TLxSetting back;
    ASSERT_TRUE(serializer.LoadFromStream(&buffer, QStringLiteral("G"), nullptr, &back));
    EXPECT_EQ(back.KeyList, setting.KeyList);
    EXPECT_EQ(back.FixedCols, 1);
    EXPECT_FALSE(back.ClickToChangeEditCol);
    ASSERT_EQ(back.XColums().Count(), 1);
    const TXColumn *g = back.XColums()[0];
    EXPECT_EQ(g->Caption, group->Caption);
    EXPECT_EQ(g->Alignment, LxTypes::taCenter);
    EXPECT_FALSE(g->Enabled);
    EXPECT_EQ(g->Width, 120);
    EXPECT_EQ(g->Font()->Style, int(TXFont::fsBold));
    ASSERT_EQ(g->Columns()->Count(), 1);
    const TXColumn *l = g->Columns()->Items(0);
    EXPECT_EQ(l->Editor, LxTypes::edComboList);
    EXPECT_EQ(l->ComboItems, leaf->ComboItems);
    EXPECT_FALSE(l->Visible());
    ASSERT_EQ(back.ColorIDs()->Count(), 1);
    EXPECT_EQ(back.ColorIDs()->Items(0)->XColor, 0x0000FF);
    // Nothing was lost: the copy writes the same line.
    EXPECT_EQ(serializer.WriteToString(&back, QStringLiteral("G")), written);
    EXPECT_TRUE(serializer.Errors().isEmpty());
}

TEST_F(SerializerTest, AFontWithAnEmptyNameKeepsTheFormsFontAndReadsBackAsWritten)
{
    QBuffer buffer;
    // A font element whose Name is empty.
    buffer.setData(QByteArray("<?xml version=\"1.0\"?><G><XColums><TXColumn Caption=\"A\">"
                              "<Font Name=\"\" Size=\"9\"/></TXColumn></XColums></G>"));
    buffer.open(QIODevice::ReadOnly);
    TLxSetting first;
    TLxXMLSerializer serializer;
    ASSERT_TRUE(serializer.LoadFromStream(&buffer, QStringLiteral("G"), nullptr, &first));
    ASSERT_EQ(first.XColums().Count(), 1);
    // The empty name is replaced by the default font name, the same one the fonts carry in the
    // first test's file.
    EXPECT_EQ(first.XColums()[0]->Font()->Name, QStringLiteral("宋体"));

    const QString written = serializer.WriteToString(&first, QStringLiteral("G"));
    QBuffer again;
    again.setData(Gbk::encode(QStringLiteral("<?xml version=\"1.0\"?>") + written));
    again.open(QIODevice::ReadOnly);
    TLxSetting second;
    ASSERT_TRUE(serializer.LoadFromStream(&again, QStringLiteral("G"), nullptr, &second));
    // Written again after a second load, the text is unchanged, so the substituted name stays
    // stable.
    EXPECT_EQ(serializer.WriteToString(&second, QStringLiteral("G")), written);
}

TEST_F(SerializerTest, FloatsFollowTheWritersSeparatorAndBadValuesAreCollected)
{
    // With the German default locale the double is written with a comma; the empty Note is not
    // written.
    QLocale::setDefault(QLocale(QLocale::German));
    FloatHolder holder;
    holder.Ratio = 1.5;
    TLxXMLSerializer serializer;
    EXPECT_EQ(serializer.WriteToString(&holder, QStringLiteral("H")), QStringLiteral("<H Ratio=\"1,5\" Count=\"0\"/>"));

    // Reading under the C locale still turns "1,5" into 1.5.
    QLocale::setDefault(QLocale::c());
    QBuffer buffer;
    buffer.setData("<?xml version=\"1.0\"?><H Ratio=\"1,5\" Count=\"many\" Note=\"kept\" Unknown=\"x\"/>");
    buffer.open(QIODevice::ReadOnly);
    FloatHolder back;
    back.Count = 7;
    // With an empty name the root element H is still read; the unknown attribute adds no error.
    ASSERT_TRUE(serializer.LoadFromStream(&buffer, {}, nullptr, &back));
    EXPECT_DOUBLE_EQ(back.Ratio, 1.5);
    EXPECT_EQ(back.Count, 7);                        // not converted, left alone
    EXPECT_EQ(back.Note, QStringLiteral("kept"));    // the other attributes are still set
    // Only the one integer failure is collected.
    EXPECT_EQ(serializer.Errors(), QStringList{QStringLiteral("'many' is not a valid integer value")});
}

TEST_F(SerializerTest, ElementsCreateNothingButCollectionItems)
{
    // Elements that name classes, references or nothing are skipped with their subtrees; only
    // the collection's own item class adds an item.
    const QByteArray document =
        "<?xml version=\"1.0\"?><G XName=\"kept\">"
        "<TLxSetting XName=\"inner\"/><QObject/><EditLink objectName=\"x\"/>"
        "<XColums><TXColorID XName=\"wrong\"/><TXColumn Caption=\"one\"><EditLink/><Unknown><TXColumn/></Unknown>"
        "</TXColumn></XColums><XColorIDs><TXColumn Caption=\"wrong\"/></XColorIDs></G>";
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    TLxSetting setting;
    TLxXMLSerializer serializer;
    ASSERT_TRUE(serializer.LoadFromStream(&buffer, {}, nullptr, &setting));
    // The root's XName is set even though a nested element carries its own.
    EXPECT_EQ(setting.XName, QStringLiteral("kept"));
    ASSERT_EQ(setting.XColums().Count(), 1);
    EXPECT_EQ(setting.XColums()[0]->Caption, QStringLiteral("one"));
    // The TXColumn inside Unknown is skipped with its parent, so no sub-column is added.
    EXPECT_EQ(setting.XColums()[0]->Columns()->Count(), 0);
    // EditLink elements never create an object.
    EXPECT_EQ(setting.XColums()[0]->EditLink, nullptr);
    // A TXColumn under XColorIDs is not that collection's item class and adds nothing.
    EXPECT_EQ(setting.ColorIDs()->Count(), 0);
}

TEST_F(SerializerTest, SavingReplacesTheFileWholeOrNotAtAll)
{
    const QString file = path(QStringLiteral("s.xml"));
    TLxSetting setting;
    setting.XColums().Add(QStringLiteral("a"));
    TLxXMLSerializer serializer;
    // A first good save gives the content that must survive the failed one.
    ASSERT_TRUE(serializer.SaveToFile(&setting, file, QStringLiteral("G")));
    const QString before = fileText(file);

    setting.XColums().Add(QStringLiteral("b"));
    // Test hook: writes through AtomicFile fail after the given count, so the second save breaks
    // partway.
    AtomicFile::testing::failWritesAfter(10);
    QString error;
    // The failed save returns false and fills the error text.
    EXPECT_FALSE(serializer.SaveToFile(&setting, file, QStringLiteral("G"), &error));
    AtomicFile::testing::failWritesAfter(-1);
    EXPECT_FALSE(error.isEmpty());
    // The file still holds the first save, and no other file is left beside it.
    EXPECT_EQ(fileText(file), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("s.xml")});

    // A file in a directory that does not exist can't be saved.
    EXPECT_FALSE(serializer.SaveToFile(&setting, path(QStringLiteral("missing/s.xml")), QStringLiteral("G"), &error));
}

TEST_F(SerializerTest, TheGridsSettingsFile)
{
    // Points the settings location at the temporary directory, where the grid then writes its
    // file.
    qputenv("QUARROW_HOME", dir.path().toUtf8());
    {
        TLxGrid grid;
        // Between BeginLoading and Loaded the form's model is set up; Loaded then chooses between
        // it and a saved file.
        grid.BeginLoading();
        TLxSetting &s = *grid.LxSetting();
        s.XName = QStringLiteral("借用");
        s.XFileName = QStringLiteral("用户数据\\表格设置\\借用.Xml");
        s.IsWritToFile = true;
        s.XColums().Add(QStringLiteral("模板库名称"), 350);
        s.XColums().Add(QStringLiteral("状态"), 70);
        s.SetActive(true);
        grid.Loaded(); // no file yet: the form's model is applied
        EXPECT_EQ(grid.ColCount(), 2);
        grid.SetColWidths(0, 200); // the user widens a column
    } // the grid writes its model when it goes
    QString settings;
    TLxSetting probe;
    probe.XName = QStringLiteral("借用");
    // GetSettingsFileName finds the saved file from XName alone.
    probe.GetSettingsFileName(false, settings);
    ASSERT_TRUE(QFile::exists(settings));

    TLxGrid grid;
    grid.BeginLoading();
    TLxSetting &s = *grid.LxSetting();
    s.XName = QStringLiteral("借用");
    s.XFileName = QStringLiteral("用户数据\\表格设置\\借用.Xml");
    // The form's model differs, with one column, to show that the file wins.
    s.XColums().Add(QStringLiteral("设计时"), 80);
    s.SetActive(true);
    grid.Loaded(); // the file replaces the form's model
    EXPECT_EQ(grid.ColCount(), 2);
    // The width of 200 came back from the file, and the header row holds the second caption.
    EXPECT_EQ(grid.ColWidths(0), 200);
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("状态"));
    // Loading keeps the XFileName set by the form.
    EXPECT_EQ(s.XFileName, QStringLiteral("用户数据\\表格设置\\借用.Xml"));

    // A damaged file: reported, the names kept, an empty model applied.
    QFile damaged(settings);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A truncated document with no end tags.
    damaged.write("<Grid><XColums>");
    damaged.close();
    QString error;
    // LoadFromFile fails with the reader's message; the names stay and the grid is left with no
    // columns.
    EXPECT_FALSE(s.LoadFromFile(settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Invalid file format"))) << qPrintable(error);
    EXPECT_EQ(s.XName, QStringLiteral("借用"));
    EXPECT_EQ(grid.ColCount(), 0);
    // Clears the variable so later tests use the default location.
    qunsetenv("QUARROW_HOME");
}

} // namespace

#include "tst_lxxml.moc"
