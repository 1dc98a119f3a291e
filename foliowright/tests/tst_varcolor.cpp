// The variable-cell colour: its two entries in "AppConfig.xml", the colour-scheme dialog and
// the colour analysis of a cell.
#include "GbkText.h"
#include "Global.h"
#include "MessageService.h"
#include "RGBColorAnalyze.h"
#include "TCell.h"
#include "VarCellColorScheme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A settings file as people keep them: GBK, CR LF, a comment, other entries and sections.
const QString kConfig = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
    "<configuration>\r\n"
    "  <!-- 程序设置 -->\r\n"
    "  <appSettings>\r\n"
    "    <add key=\"自动备份时间间隔\" value=\"600\" />\r\n"
    "  </appSettings>\r\n"
    "  <appTemplates>\r\n"
    "    <add name=\"建筑工程资料\" ord=\"0\"/>\r\n"
    "  </appTemplates>\r\n"
    "</configuration>\r\n");

// Each test gets its own temporary home with a 系统数据 folder and QUARROW_HOME pointing at it.
// Messages scripting is on for the test's length. TearDown undoes both steps in reverse order.
class VarColor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkdir(QStringLiteral("系统数据"));
        qputenv("QUARROW_HOME", home.path().toUtf8());
        Messages::beginScript();
    }
    void TearDown() override
    {
        Messages::endScript();
        qunsetenv("QUARROW_HOME");
    }
    QString path() const { return Global::SettingsPath(); }
    // The ASSERT in this void helper ends only the helper, not the test.
    void writeBytes(const QByteArray &bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unreadable file reads as an empty array.
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes a minimal GBK file whose root is <c>, holding only the two entries with the given raw
    // values.
    void writeEntries(const QString &color, const QString &hint)
    {
        writeBytes(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><c><appSettings>"
                                              "<add key=\"变量格的背景色\" value=\"%1\"/>"
                                              "<add key=\"自动提示变量格的背景色\" value=\"%2\"/>"
                                              "</appSettings></c>")
                                   .arg(color, hint)));
    }

    // Removed with all its contents when the fixture is destroyed.
    QTemporaryDir home;
};

TEST_F(VarColor, WithoutTheFileTheDefaultsHoldAndNothingIsWritten)
{
    EXPECT_EQ(Global::ReadVarCellColor(), QColor(247, 150, 70));
    EXPECT_TRUE(Global::ReadVarCellAutoHint());
    QString error;
    // With no file, the write fails without a reason and no file is created.
    EXPECT_FALSE(Global::WriteVarCellSettings(Qt::red, false, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(Global::MakeRGB(247, 150, 70), Global::DefaultVarCellColor());
    EXPECT_EQ(Global::MakeRGB(1, 2, 3), QColor(1, 2, 3));
}

TEST_F(VarColor, EntriesReadInTheColourNotationAndFallBackWhenUnreadable)
{
    struct Case {
        QString color, hint;
        QColor readColor;
        bool readHint;
    };
    const QColor def(247, 150, 70);
    // The colour value is read as BGR after the two zero digits. $004696F7 gives F7=247, 96=150,
    // 46=70, which is the default. A plain 255 is red, and the named clRed is understood.
    // True/False in any case and 0 are read. Anything else falls back to the default colour and to
    // true.
    const Case cases[] = {
        {QStringLiteral("$004696F7"), QStringLiteral("True"), def, true},
        {QStringLiteral("$00FF0000"), QStringLiteral("False"), QColor(0, 0, 255), false},
        {QStringLiteral("clRed"), QStringLiteral("false"), QColor(255, 0, 0), false},
        {QStringLiteral("255"), QStringLiteral("0"), QColor(255, 0, 0), false},
        {QStringLiteral("不是颜色"), QStringLiteral("也许"), def, true},
        {QString(), QStringLiteral("-1"), def, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.color.toStdString());
        writeEntries(c.color, c.hint);
        EXPECT_EQ(Global::ReadVarCellColor(), c.readColor);
        EXPECT_EQ(Global::ReadVarCellAutoHint(), c.readHint);
    }
    // A file that is not well-formed XML gives both defaults.
    writeBytes("this is no xml <");
    EXPECT_EQ(Global::ReadVarCellColor(), def);
    EXPECT_TRUE(Global::ReadVarCellAutoHint());
}

TEST_F(VarColor, WritingAddsOrChangesTheTwoEntriesAndKeepsTheRestOfTheFile)
{
    writeBytes(Gbk::encode(kConfig));
    // 0x12,0x34,0x56 is written as $00563412, blue first. Both entries go after the last existing
    // one, with the same indent and CR LF.
    ASSERT_TRUE(Global::WriteVarCellSettings(QColor(0x12, 0x34, 0x56), false));
    const QString expected = QString(kConfig).replace(
        QStringLiteral("value=\"600\" />\r\n"),
        QStringLiteral("value=\"600\" />\r\n    <add key=\"变量格的背景色\" value=\"$00563412\"/>"
                       "\r\n    <add key=\"自动提示变量格的背景色\" value=\"False\"/>\r\n"));
    // Everything else is as it was, GBK included; only "<x />" is written "<x/>".
    QString written = Gbk::decode(bytes());
    EXPECT_EQ(written.toStdString(), QString(expected).replace(QStringLiteral("\" />"), QStringLiteral("\"/>")).toStdString());
    EXPECT_EQ(Global::ReadVarCellColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(Global::ReadVarCellAutoHint());

    // Again: the values change, no entry is added.
    ASSERT_TRUE(Global::WriteVarCellSettings(QColor(247, 150, 70), true));
    written = Gbk::decode(bytes());
    // A second write finds both entries and changes their values in place, so each appears once
    // and the comment survives.
    EXPECT_EQ(written.count(QStringLiteral("<add key=\"变量格的背景色\"")), 1);
    EXPECT_EQ(written.count(QStringLiteral("<add key=\"自动提示变量格的背景色\" value=\"True\"")), 1);
    EXPECT_TRUE(written.contains(QStringLiteral("$004696F7")));
    EXPECT_TRUE(written.contains(QStringLiteral("<!-- 程序设置 -->")));
}

TEST_F(VarColor, AFileThatIsNotRewrittenSaysWhyOrStaysTheSame)
{
    // No XML: not rewritten, with a reason.
    writeBytes("<configuration><appSettings>");
    QString error;
    // Truncated XML fails with a reason, and the file's bytes are not changed.
    EXPECT_FALSE(Global::WriteVarCellSettings(Qt::red, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytes(), QByteArray("<configuration><appSettings>"));

    // No appSettings: saved as it is. UTF-8 without declaration stays UTF-8 without one.
    const QByteArray utf8 = QStringLiteral("<设置>\n  <其他 值=\"甲\"/>\n</设置>\n").toUtf8();
    writeBytes(utf8);
    // Without appSettings the call succeeds, but the bytes stay exactly as they were and no entry
    // is added.
    EXPECT_TRUE(Global::WriteVarCellSettings(Qt::red, true, &error));
    EXPECT_EQ(bytes(), utf8);
}

TEST_F(VarColor, RewritingKeepsTheEncodingAndByteOrderMarkOfTheFile)
{
    const QString before = QStringLiteral("<设置>\r\n  <appSettings>\r\n    <add key=\"甲\" value=\"乙\"/>\r\n"
                                          "  </appSettings>\r\n</设置>\r\n");
    const QString after = QString(before).replace(
        QStringLiteral("乙\"/>\r\n"), QStringLiteral("乙\"/>\r\n    <add key=\"变量格的背景色\" value=\"$00563412\"/>"
                                                   "\r\n    <add key=\"自动提示变量格的背景色\" value=\"False\"/>\r\n"));
    struct Case {
        const char *name;
        QByteArray bom;
        QStringConverter::Encoding encoding;
    };
    const Case cases[] = {
        {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
        {"UTF-16LE", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        {"UTF-16BE", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds each file as its BOM followed by the text in that encoding. The result must have
        // the same shape, with only the two entries added.
        const QByteArray file = c.bom + QStringEncoder(c.encoding)(before);
        const std::optional<QByteArray> rewritten =
            Global::RewriteVarCellSettings(file, QColor(0x12, 0x34, 0x56), false);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(*rewritten, c.bom + QStringEncoder(c.encoding)(after));
        // The rewritten bytes parse back to the colour just written.
        EXPECT_EQ(Global::ParseVarCellSettings(*rewritten).color, QColor(0x12, 0x34, 0x56));
    }

    // Declared UTF-8 but holding a stray byte: written back with that byte as it was.
    const std::optional<QByteArray> stray = Global::RewriteVarCellSettings(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c a=\"\xB1\"><appSettings/></c>", Qt::red, true);
    ASSERT_TRUE(stray);
    // The stray byte is copied through as it was, and the self-closing <appSettings/> is opened to
    // take the entries.
    EXPECT_TRUE(stray->startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><c a=\"\xB1\"><appSettings>"));
}

// --- the colour-scheme dialog

TEST_F(VarColor, SchemeDialogKeepsGridSpinBoxesAndPreviewTogether)
{
    // $00FF0000 reads as blue, so the dialog starts on blue with the auto hint off.
    writeEntries(QStringLiteral("$00FF0000"), QStringLiteral("False"));
    TVarCellColorSchemeFrm frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("变量格背景色的颜色方案"));
    EXPECT_EQ(frm.CurrentColor(), QColor(0, 0, 255));
    EXPECT_EQ(frm.clrgrdStandardColors->MarkedIndex(), 12);     // clBlue
    EXPECT_EQ(frm.pbspndtBlue->value(), 255);
    EXPECT_FALSE(frm.chkAutoHint->isChecked());

    // A grid click updates the current colour, all three spin boxes and the preview panel
    // together.
    frm.clrgrdStandardColors->Entry(9)->click();                // clRed
    EXPECT_EQ(frm.CurrentColor(), QColor(255, 0, 0));
    EXPECT_EQ(QList<int>({frm.pbspndtRed->value(), frm.pbspndtGreen->value(), frm.pbspndtBlue->value()}),
              QList<int>({255, 0, 0}));
    EXPECT_EQ(frm.pnlCurColor->palette().color(QPalette::Window), QColor(255, 0, 0));

    frm.pbspndtRed->setValue(247);
    frm.pbspndtGreen->setValue(150);
    frm.pbspndtBlue->setValue(70);
    EXPECT_EQ(frm.CurrentColor(), Global::DefaultVarCellColor());
    // 247,150,70 is in no grid entry, so no entry stays marked.
    EXPECT_EQ(frm.clrgrdStandardColors->MarkedIndex(), -1);

    // Stands in for the colour dialog: it picks teal and accepts, so btnMore takes teal and the
    // grid marks it.
    Messages::setDialogHandler(QStringLiteral("ColorDialog1"), [](QWidget *w) {
        static_cast<QColorDialog *>(w)->setCurrentColor(QColor(0, 128, 128));
        return int(QDialog::Accepted);
    });
    frm.btnMore->click();
    EXPECT_EQ(frm.CurrentColor(), QColor(0, 128, 128));
    EXPECT_EQ(frm.clrgrdStandardColors->MarkedIndex(), 6);      // clTeal

    // 取消 writes nothing; 确定 writes both entries.
    frm.btnCancel->click();
    // Cancel left the stored colour at blue.
    EXPECT_EQ(Global::ReadVarCellColor(), QColor(0, 0, 255));
    frm.chkAutoHint->setChecked(true);
    frm.btnOK->click();
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));
    EXPECT_EQ(Global::ReadVarCellColor(), QColor(0, 128, 128));
    // OK stores both the teal colour and the checked auto hint.
    EXPECT_TRUE(Global::ReadVarCellAutoHint());
}

TEST_F(VarColor, AskingBeforeAnImportFollowsTheSwitch)
{
    // Static, so the captureless handler can reach it. It is reset because it outlives the test.
    static int shown = 0;
    shown = 0;
    Messages::setDialogHandler(QStringLiteral("VarCellColorSchemeFrm"), [](QWidget *) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // With no file the hint reads as true, so the dialog is shown once. False skips it, and True
    // shows it again.
    Global::AskVarCellColorScheme(nullptr);       // no file: the switch reads as on
    EXPECT_EQ(shown, 1);
    writeEntries(QStringLiteral("clRed"), QStringLiteral("False"));
    Global::AskVarCellColorScheme(nullptr);
    EXPECT_EQ(shown, 1);
    writeEntries(QStringLiteral("clRed"), QStringLiteral("True"));
    Global::AskVarCellColorScheme(nullptr);
    EXPECT_EQ(shown, 2);
}

TEST_F(VarColor, AnalysisShowsTheCurrentCellsBackgroundParts)
{
    TCell cell;
    cell.SetCellBackColor(2, 3, 0, cell.FindColorIndex(QColor(10, 200, 30), 1));
    // Static for the same reason as in the test above: the handler captures nothing.
    static QStringList parts;
    Messages::setDialogHandler(QStringLiteral("frmRGBColorAnalyze"), [](QWidget *w) {
        auto *frm = static_cast<TfrmRGBColorAnalyze *>(w);
        parts = {frm->windowTitle(), frm->edtRed->text(), frm->edtGreen->text(), frm->edtBlue->text()};
        EXPECT_TRUE(frm->edtRed->isReadOnly());
        // Closing through btnClose gives the dialog its own result, which the handler passes back.
        frm->btnClose->click();
        return frm->result();
    });
    cell.MoveToCell(2, 3);
    RunRGBColorAnalyze(&cell, nullptr);
    EXPECT_EQ(parts, (QStringList{QStringLiteral("单元格背景色组成"), QStringLiteral("10"), QStringLiteral("200"),
                                  QStringLiteral("30")}));
    cell.MoveToCell(1, 1);                        // no colour of its own: white
    RunRGBColorAnalyze(&cell, nullptr);
    // A cell with no colour of its own reads as white. mid(1) skips the title, which was already
    // checked.
    EXPECT_EQ(parts.mid(1), (QStringList{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255")}));
}

} // namespace
