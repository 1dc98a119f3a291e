#include "FontCreateReg.h"

#include "AtomicFile.h"
#include "IniFile.h"
#include "ProgramPaths.h"
#include "Registry.h"
#include "SheetPainter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace {

const QString kValueName = QStringLiteral("SystemDefaultEUDCFont");

// The families forms are drawn in: the private font is their fallback for private-use characters.
const char16_t *const kFormFamilies[] = {u"宋体", u"SimSun", u"新宋体", u"NSimSun", u"仿宋", u"仿宋_GB2312", u"FangSong",
                                         u"楷体", u"楷体_GB2312", u"KaiTi", u"黑体", u"SimHei", u"微软雅黑",
                                         u"Microsoft YaHei"};

} // namespace

bool IsFontRegistrationSkipped()
{
    return IniFile(ProgramPaths::programPath(QStringLiteral("系统设置.ini")))
        .readBool(QStringLiteral("字体注册"), QStringLiteral("打开软件不注册"), false);
}

QString TVlCustomFontManage::ShippedFile(const QString &name)
{
    return ProgramPaths::programPath(QStringLiteral("字体注册\\") + name);
}

int TVlCustomFontManage::FontVersion(const QString &versionFile)
{
    return IniFile(versionFile).readInteger(QStringLiteral("设置"), QStringLiteral("VER"), 0);
}

QString TVlCustomFontManage::InstallFolder()
{
    return ProgramPaths::windowsFolder() + QStringLiteral("/VlFonts");
}

QString TVlCustomFontManage::PrepareEudcFontFiles()
{
    const QString target = InstallFolder();
    QDir().mkpath(target);
    const QString installedFont = target + QStringLiteral("/EUDC.TTE");
    const int shipped = FontVersion(ShippedFile(QStringLiteral("FontVer.ini")));
    const int installed = FontVersion(target + QStringLiteral("/FontVer.ini"));
    if (installed < shipped) {
        if (QFileInfo::exists(installedFont)) {
            const QString backup = target + QStringLiteral("/EUDC.bak");
            QFile::remove(backup);
            // A copy, not a rename: the installed font stays where it is registered until the
            // new one is complete.
            AtomicFile::copy(installedFont, backup);
        }
        if (!AtomicFile::copy(ShippedFile(QStringLiteral("eudc.tte")), installedFont))
            return {};
        AtomicFile::copy(ShippedFile(QStringLiteral("eudc.euf")), target + QStringLiteral("/EUDC.EUF"));
        AtomicFile::copy(ShippedFile(QStringLiteral("FontVer.ini")), target + QStringLiteral("/FontVer.ini"));
        return installedFont;
    }
    return QFileInfo::exists(installedFont) ? installedFont : QString();
}

bool TVlCustomFontManage::loadFont(const QString &path)
{
    if (m_fontId >= 0)
        QFontDatabase::removeApplicationFont(m_fontId);
    m_fontId = QFontDatabase::addApplicationFont(path);
    const QStringList families = m_fontId >= 0 ? QFontDatabase::applicationFontFamilies(m_fontId) : QStringList();
    if (families.isEmpty()) {
        m_family.clear();
        return false;
    }
    m_family = families.first();
    // After the form families' own substitutes: the private font only fills in what they lack.
    cellctrl::installFontSubstitutions();
    for (const char16_t *name : kFormFamilies)
        QFont::insertSubstitution(QString::fromUtf16(name), m_family); // appended once
    return true;
}

bool TVlCustomFontManage::RegisterEudcFont()
{
    const QString path = PrepareEudcFontFiles();
    if (path.isEmpty())
        return false;
    // A file that is no font is not registered: the program could not draw with it.
    if (!loadFont(path))
        return false;
    RegistryKey key(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("EUDC\\936"));
    bool changed = false;
    if (key.readString(kValueName) != path) {
        if (!key.writeString(kValueName, path))
            return false;
        changed = true;
    }
    for (const QString &name : key.valueNames()) {
        if (name.compare(kValueName, Qt::CaseInsensitive) == 0)
            continue;
        key.deleteValue(name);
        changed = true;
    }
    if (changed)
        RefreshEudcFont();
    return true;
}

void TVlCustomFontManage::RefreshEudcFont()
{
    // The private character editor that makes Windows reread its private fonts has no
    // counterpart here: the program's own windows redraw with the font just loaded.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
}

TVlCustomFontManage *CustomFontManager()
{
    static TVlCustomFontManage manager;
    return &manager;
}
