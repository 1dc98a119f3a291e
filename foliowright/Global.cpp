/*
 * Reads and rewrites two entries of the program's AppConfig settings file: the variable-cell
 * colour and the auto-hint flag. ParseVarCellSettings and RewriteVarCellSettings work only on
 * bytes, and the Read and Write functions add the file access. Writing reads the existing file,
 * rewrites its bytes and replaces it through AtomicFile. The dialog functions open the
 * colour-scheme form; AskVarCellColorScheme opens it only when the auto-hint flag is on.
 */
#include "Global.h"

#include "AppConfig.h"
#include "AtomicFile.h"
#include "DelphiText.h"
#include "MessageService.h"
#include "VarCellColorScheme.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const char kColorKey[] = "变量格的背景色";
const char kHintKey[] = "自动提示变量格的背景色";

QByteArray readSettingsFile(bool *exists)
{
    // A missing or unopenable file yields empty bytes, which ParseVarCellSettings turns into the
    // defaults.
    QFile file(Global::SettingsPath());
    *exists = QFileInfo(file.fileName()).isFile();
    return *exists && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// TStrToBool: "True"/"False" in any letter case, or a number (0 false).
std::optional<bool> strToBool(const QString &text)
{
    if (Delphi::sameText(text, QStringLiteral("True")))
        return true;
    if (Delphi::sameText(text, QStringLiteral("False")))
        return false;
    int n = 0;
    // Any text that tryStrToInt reads as a number counts: "0" is false and "2" is true. Other text
    // gives no value.
    if (Delphi::tryStrToInt(text, &n))
        return n != 0;
    return std::nullopt;
}

} // namespace

namespace Global {

QColor MakeRGB(int red, int green, int blue)
{
    // Each component is masked to its low byte, so 300 becomes 44 and 256 becomes 0.
    return QColor(red & 0xFF, green & 0xFF, blue & 0xFF);
}

QString SettingsPath()
{
    return AppConfig::Path();
}

QColor DefaultVarCellColor()
{
    return MakeRGB(247, 150, 70);
}

VarCellSettings ParseVarCellSettings(const QByteArray &fileBytes)
{
    VarCellSettings result;
    AppConfig::Document settings;
    // Empty bytes or a document that does not load leave both defaults in place.
    if (fileBytes.isEmpty() || !settings.load(fileBytes))
        return result;
    // The first entry of a key counts.
    if (const QStringList values = settings.settings(QString::fromUtf8(kColorKey)); !values.isEmpty()) {
        bool ok = false;
        const QColor color = Delphi::stringToColor(values.constFirst(), &ok);
        // Only a valid, fully opaque colour replaces the default; it is rebuilt from its rgb()
        // value.
        if (ok && color.isValid() && color.alpha() == 255)
            result.color = QColor(color.rgb());
    }
    // Text that is neither True/False nor a number keeps the default true.
    if (const QStringList values = settings.settings(QString::fromUtf8(kHintKey)); !values.isEmpty())
        result.autoHint = strToBool(values.constFirst()).value_or(true);
    return result;
}

std::optional<QByteArray> RewriteVarCellSettings(const QByteArray &fileBytes, const QColor &color, bool autoHint,
                                                 QString *error)
{
    AppConfig::Document settings;
    // Rewriting a file that does not read would destroy it.
    if (!settings.load(fileBytes, error))
        return std::nullopt;
    // Without an "appSettings" element the file is written back as it was.
    if (settings.setSetting(QString::fromUtf8(kColorKey), Delphi::colorToString(color)))
        settings.setSetting(QString::fromUtf8(kHintKey), autoHint ? QStringLiteral("True") : QStringLiteral("False"));
    // The hint entry is set only when setSetting accepted the colour entry.
    return settings.save();
}

// Each call reads and parses the whole file again.
QColor ReadVarCellColor()
{
    bool exists = false;
    return ParseVarCellSettings(readSettingsFile(&exists)).color;
}

bool ReadVarCellAutoHint()
{
    bool exists = false;
    return ParseVarCellSettings(readSettingsFile(&exists)).autoHint;
}

bool WriteVarCellSettings(const QColor &color, bool autoHint, QString *error)
{
    if (error)
        error->clear();
    const QString path = SettingsPath();
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = SystemErrors::of(file);
        return false;
    }
    const std::optional<QByteArray> rewritten = RewriteVarCellSettings(file.readAll(), color, autoHint, error);
    // The read handle is closed before AtomicFile replaces the file at the same path.
    file.close();
    // When the bytes do not load, RewriteVarCellSettings has already filled error and nothing is
    // written.
    return rewritten && AtomicFile::write(path, *rewritten, error);
}

void EditVarCellColorScheme(QWidget *parent)
{
    TVarCellColorSchemeFrm frm(parent);
    Messages::execDialog(&frm);
}

void AskVarCellColorScheme(QWidget *parent)
{
    // Reads the file at each call, so a change saved from the scheme dialog counts at the next
    // import.
    if (ReadVarCellAutoHint())
        EditVarCellColorScheme(parent);
}

} // namespace Global
