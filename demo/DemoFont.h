#pragma once
// The private font the demo program folder ships in "字体注册": a small TrueType font drawn in
// code with the reinforcing-bar grade symbols of construction forms at U+E000..U+E003, its
// companion file and its version file.
#include <QByteArray>
#include <QString>

namespace Demo {

// The family name of the demo's private font.
QString eudcFontFamily();
// First and last code point the font draws.
constexpr char32_t kEudcFirst = 0xE000;
constexpr char32_t kEudcLast = 0xE003;

QByteArray eudcFontBytes();
bool writeEudcFont(const QString &path, QString *error);
bool writeEudcCompanion(const QString &path, QString *error);
// "FontVer.ini": [设置] VER=<version>.
bool writeFontVersion(const QString &path, QString *error);
constexpr int kEudcFontVersion = 1;

} // namespace Demo
