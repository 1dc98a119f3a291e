/*
 * Tests GbkXml, which saves pugixml documents as bytes declared GB2312 and loads them back from
 * bytes or files. Saving comes in a pretty form and a compact form, both with CR LF line ends.
 * Loading picks the decoder from the declaration, a byte order mark or the bytes themselves, and
 * refuses broken input with a reason in Chinese. Inside pugixml every value is UTF-8, so
 * GbkXml::utf8 and GbkXml::str convert QString values in and out. Many checks compare exact byte
 * arrays, so any change to the writer's spacing, escaping or attribute order shows up here first.
 */
#include "GbkXml.h"

#include "GbkText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Compares as QString through GbkXml::str; a missing attribute yields pugixml's empty value, so a
// wrong name fails as a mismatch, not a crash.
QString attr(const pugi::xml_node &n, const char *name)
{
    return GbkXml::str(n.attribute(name).value());
}

// A project-like document: attributes added in an order that is not alphabetical, a Base64
// value with CR LF inside, Chinese text and every character that needs escaping.
void buildProject(pugi::xml_document &doc)
{
    pugi::xml_node root = doc.append_child("CustomFiles");
    // The doubled backslash is only C++ escaping: the value holds one backslash, and the expected
    // bytes below show it written unescaped.
    root.append_attribute("Patternkit") = GbkXml::utf8(QStringLiteral("甲\\名称.dbx")).constData();
    root.append_attribute("IdentityBase") = "1";
    root.append_attribute("BorrowedDBs") = "";
    pugi::xml_node file = root.append_child("File");
    file.append_attribute("ID") = "1";
    file.append_attribute("Name") = GbkXml::utf8(QStringLiteral("中")).constData();
    // CR LF is stored raw; the writer must keep it raw inside the quotes instead of turning it
    // into character references.
    file.append_attribute("FileObj") = "QUJD\r\nREVG";
    // Both quote kinds come back escaped in the expected output, even though the value sits inside
    // double quotes.
    file.append_attribute("Note") = "a&b<c>d\"e'f";
}

} // namespace

TEST(GbkXml, PrettySaveWritesExactBytes)
{
    pugi::xml_document doc;
    buildProject(doc);
    // Attributes keep insertion order, not alphabetical order; the child is indented by two
    // spaces, and every line ends with CR LF, the last one too.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
        "<CustomFiles Patternkit=\"\xBC\xD7\\\xC3\xFB\xB3\xC6.dbx\" IdentityBase=\"1\" BorrowedDBs=\"\">\r\n"
        "  <File ID=\"1\" Name=\"\xD6\xD0\" FileObj=\"QUJD\r\nREVG\" Note=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\"/>\r\n"
        "</CustomFiles>\r\n";
    EXPECT_EQ(GbkXml::save(doc, true), expected);
}

TEST(GbkXml, CompactSaveIsOneLineAfterTheDeclaration)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ProjectInfos");
    root.append_child("Info").append_attribute("Name") = "A";
    root.append_child("Info").append_attribute("Name") = "B";
    // The compact form still puts CR LF after the declaration but nothing after the root element's
    // closing tag.
    EXPECT_EQ(GbkXml::save(doc, false),
              QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                         "<ProjectInfos><Info Name=\"A\"/><Info Name=\"B\"/></ProjectInfos>"));
}

TEST(GbkXml, LoadsGbkFileAndKeepsCrLfInsideAttributes)
{
    // Ref spells CR LF as character references while FileObj holds them raw; after loading, both
    // must give the same two characters, and the element's text keeps its raw CR LF as well.
    const QByteArray bytes =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
        "<CustomFiles Patternkit=\"\xBC\xD7.dbx\">\r\n"
        "  <File ID=\"7\" Name=\"\xD6\xD0\xCE\xC4\" FileObj=\"QUJD\r\nREVG\r\nSA==\" Ref=\"x&#13;&#10;y\">"
        "\xB1\xB8\xD7\xA2\r\nline</File>\r\n"
        "</CustomFiles>\r\n";
    pugi::xml_document doc;
    QString error;
    ASSERT_TRUE(GbkXml::load(doc, bytes, &error)) << error.toStdString();
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "CustomFiles");
    EXPECT_EQ(attr(root, "Patternkit"), QStringLiteral("甲.dbx"));
    const pugi::xml_node file = root.child("File");
    EXPECT_EQ(attr(file, "Name"), QStringLiteral("中文"));
    EXPECT_EQ(attr(file, "FileObj"), QStringLiteral("QUJD\r\nREVG\r\nSA=="));
    EXPECT_EQ(attr(file, "Ref"), QStringLiteral("x\r\ny"));
    EXPECT_EQ(GbkXml::str(file.text().get()), QStringLiteral("备注\r\nline"));
    // Written back, the document reads the same, CR LF still raw inside the value.
    const QByteArray again = GbkXml::save(doc);
    EXPECT_TRUE(again.contains("FileObj=\"QUJD\r\nREVG\r\nSA==\""));
    EXPECT_TRUE(again.contains("Ref=\"x\r\ny\""));
    pugi::xml_document doc2;
    ASSERT_TRUE(GbkXml::load(doc2, again));
    // A second save of the reloaded document must give identical bytes, so nothing is normalised
    // on a second pass.
    EXPECT_EQ(GbkXml::save(doc2), again);
}

TEST(GbkXml, EncodingFollowsDeclarationOrBytes)
{
    const QString name = QStringLiteral("中文");
    struct Case { const char *what; QByteArray bytes; };
    // Every case must decode to the same two characters; the two cases without a declaration carry
    // no marker at all, so the loader has to tell UTF-8 from GBK by the bytes alone.
    const Case cases[] = {
        {"GBK declared", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a n=\"\xD6\xD0\xCE\xC4\"/>"},
        {"GBK declared single quotes, upper case", "<?xml version='1.0' encoding='GBK'?><a n=\"\xD6\xD0\xCE\xC4\"/>"},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"\xE4\xB8\xAD\xE6\x96\x87\"/>"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a n=\"\xE4\xB8\xAD\xE6\x96\x87\"/>"},
        {"no declaration, UTF-8 bytes", "<a n=\"\xE4\xB8\xAD\xE6\x96\x87\"/>"},
        {"no declaration, GBK bytes", "<a n=\"\xD6\xD0\xCE\xC4\"/>"},
        {"UTF-16LE with BOM", QByteArray("\xFF\xFE", 2) + [] {
             const QString s = QStringLiteral("<a n=\"中文\"/>");
             // Copies the QString's UTF-16 code units as raw bytes, two per unit, to follow the FF
             // FE mark.
             return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
         }()},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        QString error;
        ASSERT_TRUE(GbkXml::load(doc, c.bytes, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(attr(doc.document_element(), "n"), name) << c.what;
    }
}

TEST(GbkXml, CharactersOutsideGbkSurviveARoundTrip)
{
    // What GBK lacks is written as character references in values and text, nothing turns into
    // "?", and the euro sign keeps code page 936's byte. U+FEFF right after ASCII once vanished
    // as a byte order mark.
    const QString text = QStringLiteral("€ 𠀀 © a") + QChar(0xFEFF) + QStringLiteral("b");
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("r");
    root.append_attribute("t") = GbkXml::utf8(text).constData();
    root.append_child(pugi::node_pcdata).set_value(GbkXml::utf8(QStringLiteral("😀&#x41;")).constData());
    const QByteArray bytes = GbkXml::save(doc);
    // The declaration holds exactly two question marks, so any character replaced by "?" would
    // raise the count.
    EXPECT_EQ(bytes.count('?'), 2);   // only the declaration's
    // Each character outside GBK becomes one hex reference per code point, not per UTF-16 unit:
    // U+20000 is written as &#x20000;, not as two surrogate references.
    EXPECT_TRUE(bytes.contains("t=\"\x80 &#x20000; &#xA9; a&#xFEFF;b\"")) << bytes.constData();
    // The "&#x41;" was literal text in the DOM, so its ampersand is escaped and it must not turn
    // into "A" on reload.
    EXPECT_TRUE(bytes.contains(">&#x1F600;&amp;#x41;</r>")) << bytes.constData();
    pugi::xml_document back;
    ASSERT_TRUE(GbkXml::load(back, bytes));
    EXPECT_EQ(attr(back.document_element(), "t"), text);
    EXPECT_EQ(GbkXml::str(back.document_element().text().get()), QStringLiteral("😀&#x41;"));
}

// A GBK reader that is not ours reads every byte of such a file: xmllint under the declaration
// "GB2312" and iconv from GBK, and both read the characters back.
TEST(GbkXml, OtherReadersReadCharactersOutsideGbk)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    // A missing tool fails the test rather than skipping it.
    ASSERT_FALSE(xmllint.isEmpty() || iconv.isEmpty()) << "xmllint and iconv are needed";
    const QString value = QStringLiteral("基础表😀𠀀");
    pugi::xml_document doc;
    doc.append_child("r").append_attribute("Name") = GbkXml::utf8(value).constData();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    ASSERT_TRUE(GbkXml::saveFile(doc, path));

    QProcess lint;
    // string(/r/@Name) makes xmllint print the decoded value as UTF-8; trimmed() drops its
    // trailing newline before the comparison.
    lint.start(xmllint, {QStringLiteral("--xpath"), QStringLiteral("string(/r/@Name)"), path});
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(), value);

    QProcess convert;
    // Only the exit code is checked: iconv stops with an error on a byte sequence it cannot read
    // as GBK, so success means every byte of the file, character references included, is legal
    // GBK.
    convert.start(iconv, {QStringLiteral("-f"), QStringLiteral("GBK"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    ASSERT_TRUE(convert.waitForFinished(10000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
}

TEST(GbkXml, PrettyModeLeavesTextContentAlone)
{
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, "<r><a>  spaced  </a><m>x<b k=\"1\"/>y</m><e><f/></e></r>"));
    // A CDATA section whose text holds "]]>" can only come from the DOM.
    doc.document_element().child("e").append_child(pugi::node_cdata).set_value("q]]>z");
    const QByteArray out = GbkXml::save(doc, true);
    // Only elements whose children are all elements get line breaks and indentation; an element
    // with any text or CDATA child is written on one line exactly as it is, so its whitespace
    // survives.
    EXPECT_EQ(out, QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                              "<r>\r\n"
                              "  <a>  spaced  </a>\r\n"
                              "  <m>x<b k=\"1\"/>y</m>\r\n"
                              "  <e><f/><![CDATA[q]]]]><![CDATA[>z]]></e>\r\n"
                              "</r>\r\n"));
    pugi::xml_document back;
    ASSERT_TRUE(GbkXml::load(back, out));
    EXPECT_EQ(GbkXml::str(back.document_element().child("a").text().get()), QStringLiteral("  spaced  "));
    EXPECT_EQ(GbkXml::str(back.document_element().child("m").first_child().value()), QStringLiteral("x"));
    const pugi::xml_node e = back.document_element().child("e");
    EXPECT_EQ(QString::fromUtf8(e.last_child().previous_sibling().value()) + QString::fromUtf8(e.last_child().value()),
              QStringLiteral("q]]>z"));
}

TEST(GbkXml, RefusesBrokenXmlAndLeavesAnEmptyDocument)
{
    // Each case breaks at a different stage: no input, no markup, declaration without root,
    // unclosed element, mismatched end tag, unclosed quote, unclosed comment, and invalid UTF-8
    // under a byte order mark or a UTF-8 declaration.
    const QByteArray cases[] = {
        "",
        "not xml at all",
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>",
        "<a>",
        "<a></b>",
        "<a x=\"1></a>",
        "<a><!-- never closed </a>",
        "\xEF\xBB\xBF<a\xEB x=\"1\"/>",                          // BOM says UTF-8, bytes are not
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"\xFF\"/>",
    };
    for (const QByteArray &bytes : cases) {
        pugi::xml_document doc;
        // The leftover "old" child shows that a failed load clears the document instead of keeping
        // earlier content.
        doc.append_child("old");
        QString error;
        EXPECT_FALSE(GbkXml::load(doc, bytes, &error)) << bytes.constData();
        EXPECT_FALSE(error.isEmpty()) << bytes.constData();
        EXPECT_FALSE(doc.first_child()) << bytes.constData();
    }
}

// A user reads these reasons: each says in Chinese what is wrong and where, the column counted
// in characters (Chinese ones too), lines ended by CR LF, LF or CR alike.
TEST(GbkXml, ReasonsSayWhatIsWrongAndWhereInChinese)
{
    const struct {
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<根>\r\n  <项 名=\"甲\" 乙>\r\n</根>",
         QStringLiteral("元素的属性有误（第 3 行，第 14 列）")},
        {"<a>\n<b></c>\n</a>", QStringLiteral("结束标记与开始标记不相配，或文件不完整（第 2 行，第 6 列）")},
        {"<a>\r<b>\r<!-- x", QStringLiteral("注释有误（第 3 行，第 6 列）")},
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>", QStringLiteral("文件中没有根元素")},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a x=\"\xFF\"/>",
         QStringLiteral("文件声明为 UTF-8 编码，内容却不是有效的 UTF-8 文本")},
    };
    for (const auto &c : cases) {
        // Cases that declare GB2312 are UTF-8 source literals, so they are re-encoded to GBK
        // first; the others are loaded as written.
        const QByteArray bytes = c.bytes.contains("GB2312") ? Gbk::encode(QString::fromUtf8(c.bytes)) : c.bytes;
        pugi::xml_document doc;
        QString error;
        EXPECT_FALSE(GbkXml::load(doc, bytes, &error)) << c.bytes.constData();
        EXPECT_EQ(error, c.reason) << qPrintable(error);
    }

    // From a file: the path, then the reason.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("坏.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Gbk::encode(QString::fromUtf8(cases[0].bytes)));
    file.close();
    pugi::xml_document doc;
    QString error;
    EXPECT_FALSE(GbkXml::loadFile(doc, path, &error));
    // loadFile gives the same reason as load, with the path and ": " in front.
    EXPECT_EQ(error, path + QStringLiteral(": ") + cases[0].reason) << qPrintable(error);
    EXPECT_FALSE(GbkXml::loadFile(doc, dir.filePath(QStringLiteral("无.xml")), &error));
    EXPECT_EQ(error, dir.filePath(QStringLiteral("无.xml")) + QStringLiteral(": 文件不存在"));
}

// The XML parser takes a NUL byte for the end of the text: a file damaged with one must be
// refused, by every reading route, rather than loaded without what follows the NUL.
TEST(GbkXml, ANulByteNeverCutsADocumentShort)
{
    // sizeof minus one keeps the embedded NUL, which a QByteArray built from a bare const char *
    // would stop at.
    auto raw = [](const auto &literal) { return QByteArray(literal, sizeof literal - 1); };
    // Files are looked at in pieces, long stretches in whole blocks: the NUL must be seen
    // anywhere in a block, at a piece's edge and in the last short block.
    auto nulAt = [](qsizetype at, qsizetype tail) {
        QByteArray bytes = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<r><File ID=\"1\" FileObj=\"";
        const QByteArray close = "\"/></r";
        // The 'A' padding makes the prefix exactly `at` bytes long, so the NUL lands at index
        // `at`: nulAt(1000, 200) puts it at byte 1000, followed by 200 'z' and a '>', 1202 bytes
        // in all.
        bytes += QByteArray(at - bytes.size() - close.size(), 'A') + close;
        bytes += '\0';
        bytes += QByteArray(tail, 'z') + '>';
        return bytes;
    };
    // The offsets sit just before, at and just past 256 KiB, and the last case has no tail, so the
    // NUL is one byte before the end of the file.
    const QByteArray cases[] = {
        raw("<n>+\xCE\xC4</n\0z>"),
        raw("<r><File ID=\"1\"/></r\0<File ID=\"2\"/></r>"),
        raw("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<r a=\"\xD6\xD0\"><b/></r\0>"),
        nulAt(1000, 200),
        nulAt(1023, 200),
        nulAt(256 * 1024 - 1, 200),
        nulAt(256 * 1024, 200),
        nulAt(256 * 1024 + 63, 200),
        nulAt(300 * 1024, 0),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("nul.vdpk");
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        pugi::xml_document doc;
        // The in-memory route and the file route below must both refuse the same bytes and both
        // leave the document empty.
        EXPECT_FALSE(GbkXml::load(doc, bytes));
        EXPECT_FALSE(doc.first_child());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_FALSE(GbkXml::loadFile(doc, path));
        EXPECT_FALSE(doc.first_child());
    }
}

TEST(GbkXml, FilesAreWrittenAtomicallyAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A Chinese file name checks that non-ASCII paths work for both saving and loading.
    const QString path = dir.filePath(QStringLiteral("工程一.vdpk"));
    pugi::xml_document doc;
    buildProject(doc);
    QString error;
    ASSERT_TRUE(GbkXml::saveFile(doc, path, true, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file on disk must hold exactly the bytes that the in-memory save returns.
    EXPECT_EQ(f.readAll(), GbkXml::save(doc, true));
    f.close();

    pugi::xml_document back;
    ASSERT_TRUE(GbkXml::loadFile(back, path, &error)) << error.toStdString();
    EXPECT_EQ(attr(back.document_element().child("File"), "FileObj"), QStringLiteral("QUJD\r\nREVG"));
    EXPECT_EQ(attr(back.document_element().child("File"), "Note"), QStringLiteral("a&b<c>d\"e'f"));

    EXPECT_FALSE(GbkXml::loadFile(back, dir.filePath(QStringLiteral("missing.vdpk")), &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    // Saving into a folder that does not exist must fail and give a reason.
    EXPECT_FALSE(GbkXml::saveFile(doc, dir.filePath(QStringLiteral("no/such/folder/x.xml")), true, &error));
    EXPECT_FALSE(error.isEmpty());
    // After one successful save and one failed save, the folder holds only the saved file: no
    // temporary or partial file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("工程一.vdpk")});
}
