#pragma once
// The private font: the shipped font files in "字体注册" ("eudc.tte", "eudc.euf", "FontVer.ini"
// with [设置] VER) are installed into "VlFonts" of the per-user Windows folder when their version
// is higher than the installed one, registered as the current user's default private font of code
// page 936 (registry value "SystemDefaultEUDCFont" of "HKEY_CURRENT_USER\EUDC\936"), and loaded
// into the program's font database, where it draws the private-use characters of every form font.
#include <QString>

// "系统设置.ini" [字体注册] 打开软件不注册: true switches the start-up step off.
bool IsFontRegistrationSkipped();

class TVlCustomFontManage
{
public:
    TVlCustomFontManage() = default;
    virtual ~TVlCustomFontManage() = default;

    // Installs when newer, registers, loads the font. True when a font file is in place,
    // registered and readable as a font.
    bool RegisterEudcFont();
    // Installs the shipped font when its version is higher: the font is copied beside its target
    // and renamed into place (the previous one kept as "EUDC.bak"), so a failed copy leaves the
    // installed font as it was. The installed font's path, or empty when there is none.
    QString PrepareEudcFontFiles();
    // Tells the program's windows that the fonts changed.
    virtual void RefreshEudcFont();

    // The VER of a version file; 0 for a missing file or key.
    static int FontVersion(const QString &versionFile);
    static QString InstallFolder();
    // The family the loaded font draws as; empty before it loaded.
    QString LoadedFamily() const { return m_family; }

    // The shipped files, in the program folder's "字体注册".
    static QString ShippedFile(const QString &name);

private:
    bool loadFont(const QString &path);

    QString m_family;
    int m_fontId = -1;
};

// The one font manager of the program, made on first use.
TVlCustomFontManage *CustomFontManager();
