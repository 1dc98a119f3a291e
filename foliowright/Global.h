#pragma once
// The designer's two settings in the program's "系统数据\AppConfig.xml": the background colour
// that marks variable cells ("变量格的背景色") and whether the colour scheme is offered before an
// Excel import in variable-cell mode ("自动提示变量格的背景色"). Reading falls back to the
// defaults on any failure; writing changes only those two entries of an existing file and keeps
// everything else of it (encoding, declaration, comments, layout), replacing it atomically.
#include <QColor>
#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace Global {

// Red in the low byte, then green, then blue: as a QColor.
QColor MakeRGB(int red, int green, int blue);

// Program folder + "系统数据\AppConfig.xml".
QString SettingsPath();

QColor DefaultVarCellColor();   // RGB 247, 150, 70

QColor ReadVarCellColor();
bool ReadVarCellAutoHint();

// The two entries of a settings file's bytes; the defaults for what is missing or unreadable.
struct VarCellSettings {
    QColor color = DefaultVarCellColor();
    bool autoHint = true;
};
VarCellSettings ParseVarCellSettings(const QByteArray &fileBytes);
// The file with both entries set (added to "appSettings" when missing; without that element
// the file stays as it is). Nothing, with a reason, when the bytes are no XML document.
std::optional<QByteArray> RewriteVarCellSettings(const QByteArray &fileBytes, const QColor &color, bool autoHint,
                                                 QString *error = nullptr);

// Writes both entries when the file exists (it is never created). False when the file is
// missing or could not be read or replaced; *error then says why (empty for a missing file).
bool WriteVarCellSettings(const QColor &color, bool autoHint, QString *error = nullptr);

// The command 变量格背景色的颜色方案: the colour-scheme dialog.
void EditVarCellColorScheme(QWidget *parent);
// Runs EditVarCellColorScheme only when ReadVarCellAutoHint is true (before an Excel import).
void AskVarCellColorScheme(QWidget *parent);

} // namespace Global
