// The private font: installing by version, the registry stand-in's values, a failed copy that
// keeps the installed font, the font drawing private-use characters of form fonts, and the
// start-up step with the demo's font.
#include "FontCreateReg.h"
#include "GbkText.h"
#include "Registry.h"
#include "support/ShellTestHome.h"
#include "uInitDatas.h"

#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QTest>
#include <QTextLayout>

// Lets googletest print a QString in a failure message as quoted text instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The demo font lives in the build's program folder; SetUp skips every test in this file when it
// is missing, so a run without the demo folder reports skips rather than failures.
const QString kDemoFont = QStringLiteral(QUARROW_APP_DIR "/字体注册/eudc.tte");

// Counts RefreshEudcFont calls but still forwards each one to the base class, so the real refresh
// happens. A count of 0 after RegisterEudcFont tells the test that nothing was newly registered.
struct CountingManager : TVlCustomFontManage {
    void RefreshEudcFont() override
    {
        ++refreshes;
        TVlCustomFontManage::RefreshEudcFont();
    }
    int refreshes = 0;
};

class FontTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (!QFileInfo::exists(kDemoFont))
            GTEST_SKIP() << "the demo folder is not built";
    }
    // Path of a file inside the install folder, where RegisterEudcFont copies the shipped font and
    // its version file.
    QString installed(const QString &name) const { return TVlCustomFontManage::InstallFolder() + QLatin1Char('/') + name; }
    // Gives an empty array when the demo font cannot be read. Comparisons against it then fail
    // instead of crashing.
    static QByteArray demoFont()
    {
        QFile f(kDemoFont);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Puts the three files a release carries into the program's font folder: the font, a companion
    // .euf file and a GBK-encoded ini whose VER key holds the version. The font bytes can be
    // swapped to make the shipped copy recognisable.
    void ship(int version, const QByteArray &font = demoFont())
    {
        put(QStringLiteral("字体注册/eudc.tte"), font);
        put(QStringLiteral("字体注册/eudc.euf"), "companion");
        put(QStringLiteral("字体注册/FontVer.ini"), Gbk::encode(QStringLiteral("[设置]\r\nVER=%1\r\n").arg(version)));
    }
    // Leaves an installed font and version file behind, as an earlier run would have. ASSERT_TRUE
    // inside this void helper only returns from the helper, so a failed open lets the test go on.
    void install(int version, const QByteArray &font)
    {
        QDir().mkpath(TVlCustomFontManage::InstallFolder());
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("EUDC.TTE"), font},
                                          std::pair{QStringLiteral("FontVer.ini"),
                                                    Gbk::encode(QStringLiteral("[设置]\r\nVER=%1\r\n").arg(version))}}) {
            QFile f(installed(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
    }
    // The HKEY_CURRENT_USER key EUDC\936 that registration writes its SystemDefaultEUDCFont value
    // into.
    static RegistryKey eudcKey() { return RegistryKey(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("EUDC\\936")); }
    // Raw bytes of the file behind RegistryKey. Comparing them before and after a run proves that
    // the run wrote nothing at all.
    static QByteArray registryFile() { return contents(RegistryKey::storeFile()); }
};

TEST_F(FontTest, FirstStartInstallsRegistersAndClearsOtherValues)
{
    ship(3);
    RegistryKey key = eudcKey();
    ASSERT_TRUE(key.writeString(QStringLiteral("OtherFont"), QStringLiteral("C:\\x.tte")));
    CountingManager manager;
    EXPECT_TRUE(manager.RegisterEudcFont());
    EXPECT_EQ(contents(installed(QStringLiteral("EUDC.TTE"))), demoFont());
    EXPECT_EQ(contents(installed(QStringLiteral("EUDC.EUF"))), QByteArray("companion"));
    EXPECT_EQ(TVlCustomFontManage::FontVersion(installed(QStringLiteral("FontVer.ini"))), 3);
    EXPECT_EQ(key.valueNames(), QStringList{QStringLiteral("SystemDefaultEUDCFont")});
    EXPECT_EQ(key.readString(QStringLiteral("SystemDefaultEUDCFont")), installed(QStringLiteral("EUDC.TTE")));
    EXPECT_EQ(manager.refreshes, 1);
    EXPECT_EQ(manager.LoadedFamily(), QStringLiteral("Quarrow EUDC"));

    // The next start with the same versions copies and writes nothing.
    const QByteArray registry = registryFile();
    ship(3, "a different file of the same version");
    CountingManager again;
    EXPECT_TRUE(again.RegisterEudcFont());
    EXPECT_EQ(contents(installed(QStringLiteral("EUDC.TTE"))), demoFont());
    EXPECT_EQ(registryFile(), registry);
    EXPECT_EQ(again.refreshes, 0);
}

TEST_F(FontTest, VersionsDecideWhatIsInstalled)
{
    const struct {
        const char *what;
        int shipped, installed; // -1: no file
        bool result;
        bool replaced;
    } cases[] = {
        {"installed newer than shipped", 3, 5, true, false},
        {"shipped without a version", 0, -1, false, false},
        {"shipped newer", 4, 2, true, true},
    };
    for (const auto &c : cases) {
        // Every case starts with no install folder and no registry file, so nothing carries over
        // from the case before.
        QDir(TVlCustomFontManage::InstallFolder()).removeRecursively();
        QFile::remove(RegistryKey::storeFile());
        ship(c.shipped, demoFont() + "shipped");
        if (c.installed >= 0)
            install(c.installed, demoFont());
        CountingManager manager;
        EXPECT_EQ(manager.RegisterEudcFont(), c.result) << c.what;
        const QByteArray now = contents(installed(QStringLiteral("EUDC.TTE")));
        EXPECT_EQ(now.endsWith("shipped"), c.replaced) << c.what;
        if (c.replaced) {
            // When the shipped font replaces the installed one, the previous font is kept as
            // EUDC.bak.
            EXPECT_EQ(contents(installed(QStringLiteral("EUDC.bak"))), demoFont()) << c.what;
        }
        // The registry names the installed font only when registration reported success; otherwise
        // the value reads empty.
        EXPECT_EQ(eudcKey().readString(QStringLiteral("SystemDefaultEUDCFont")),
                  c.result ? installed(QStringLiteral("EUDC.TTE")) : QString())
            << c.what;
    }
}

TEST_F(FontTest, AFailedCopyKeepsTheInstalledFontAndTheRegistry)
{
    install(1, demoFont());
    ship(2);
    QFile::remove(at(QStringLiteral("字体注册/eudc.tte"))); // the shipped font cannot be copied
    // A value already in place shows that a failed run leaves the registry exactly as it found it.
    ASSERT_TRUE(eudcKey().writeString(QStringLiteral("SystemDefaultEUDCFont"), QStringLiteral("/old/path")));
    CountingManager manager;
    EXPECT_FALSE(manager.RegisterEudcFont());
    EXPECT_EQ(contents(installed(QStringLiteral("EUDC.TTE"))), demoFont());
    EXPECT_EQ(TVlCustomFontManage::FontVersion(installed(QStringLiteral("FontVer.ini"))), 1);
    EXPECT_EQ(eudcKey().readString(QStringLiteral("SystemDefaultEUDCFont")), QStringLiteral("/old/path"));

    // A file that is no font is not reported as registered.
    install(1, "not a font");
    EXPECT_FALSE(manager.RegisterEudcFont());
}

TEST_F(FontTest, PrivateUseCharactersOfFormFontsComeFromTheFont)
{
    ship(1);
    ASSERT_TRUE(CountingManager().RegisterEudcFont());
    // The form font's substitute list must name the private family, so Qt can fall back to it for
    // characters the form font lacks.
    const QStringList substitutes = QFont::substitutes(QStringLiteral("宋体"));
    EXPECT_TRUE(substitutes.contains(QStringLiteral("Quarrow EUDC"), Qt::CaseInsensitive));
    // The form font's own substitute comes first: the private font only fills in.
    ASSERT_FALSE(substitutes.isEmpty());
    EXPECT_NE(substitutes.first().toLower(), QStringLiteral("quarrow eudc"));
    // Lays out two CJK characters followed by the private-use U+E001 in the form font. The glyph
    // runs must come from at least two families, one of them the private font, so only the
    // private-use character was taken from it.
    QTextLayout layout(QStringLiteral("钢筋") + QChar(0xE001), QFont(QStringLiteral("宋体"), 12));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families << run.rawFont().familyName();
    EXPECT_TRUE(families.contains(QStringLiteral("Quarrow EUDC"))) << qPrintable(families.join(QLatin1Char(',')));
    EXPECT_GT(families.size(), 1);
}

TEST_F(FontTest, StartUpRegistersTheShippedFontUnlessSwitchedOff)
{
    ship(1);
    QStringList shown;
    // The callback collects every progress message the start-up tasks show; the font step must
    // report that it finished.
    RunStartupTasks([&shown](const QString &text) { shown.append(text); });
    EXPECT_TRUE(shown.contains(QStringLiteral("字体注册完成..."))) << qPrintable(shown.join(QLatin1Char(',')));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("EUDC.TTE"))));

    QDir(TVlCustomFontManage::InstallFolder()).removeRecursively();
    // The settings ini switch that turns registration off at start-up. After it, the install
    // folder that was just removed must stay empty.
    put(QStringLiteral("系统设置.ini"), Gbk::encode(QStringLiteral("[字体注册]\r\n打开软件不注册=1\r\n")));
    EXPECT_TRUE(IsFontRegistrationSkipped());
    RunStartupTasks({});
    EXPECT_FALSE(QFileInfo::exists(installed(QStringLiteral("EUDC.TTE"))));
}

// For looking at the private characters in a form font: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(FontTest, Screenshots)
{
    // Runs only when QUARROW_SHOT_DIR names a folder to save the picture in.
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    ship(1);
    ASSERT_TRUE(CountingManager().RegisterEudcFont());
    QLabel label(QStringLiteral("钢筋 ") + QChar(0xE000) + QStringLiteral("12@200 ") + QChar(0xE001) + QChar(0xE002) +
                 QChar(0xE003));
    label.setFont(QFont(QStringLiteral("宋体"), 28));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.grab().save(dir + QStringLiteral("/eudc.png"));
}

} // namespace
