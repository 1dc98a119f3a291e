/*
 * Builds the folder tree under the program folder, where ensureDir creates each folder on request.
 * It also turns manifest destinations of the form "Root\rest" into local paths and compares dotted
 * versions. resolve does the path work: it rejects malformed input, picks the Windows or program
 * folder as the base, and confines the rest to that base through ProgramPaths::confine.
 * ResolveDestPath, InstallTargetPath and DestPathRefused each run resolve on the same string and
 * read a different field of its result.
 */
#include "Common.h"

#include "DelphiText.h"
#include "FileVersion.h"
#include "ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace {

QString ensureDir(const QString &path)
{
    // The mkpath result is ignored; the path comes back whether or not the folder could be made.
    QDir().mkpath(path);
    return path;
}

// `refused`: the path is well formed but leaves its base folder (through a link, say).
struct Resolved { QString base; QString path; bool refused = false; };

Resolved resolve(const QString &destPath)
{
    if (Delphi::trim(destPath).isEmpty())
        return {};
    // ".." is looked for after either separator, but the root is cut only at the first backslash,
    // so "Windows/a.dll" resolves to nothing.
    const QStringList parts = destPath.split(QRegularExpression(QStringLiteral("[\\\\/]")));
    if (parts.contains(QStringLiteral("..")))
        return {};
    const int slash = destPath.indexOf(QLatin1Char('\\'));
    if (slash < 0)
        return {};
    const QString root = destPath.left(slash);
    // For example, "Windows\sys\a.dll" has the root "Windows", so its base is GetWindowsDir() and
    // its rest is "sys\a.dll". "APP\a.dll" takes the program folder.
    const QString base = Delphi::upperCase(root) == QStringLiteral("WINDOWS") ? GetWindowsDir() : GetAppDir();
    const QString rest = destPath.mid(slash + 1);
    const std::optional<QString> confined = ProgramPaths::confine(base, ProgramPaths::fromStored(rest));
    if (!confined || *confined == QDir::cleanPath(base))
        return {base, {}, !Delphi::trim(rest).isEmpty()};
    return {base, *confined};
}

// "nameXX_Ext" is published under a stand-in name and installed as "name".
QString installTarget(const Resolved &dest)
{
    QString target = dest.path;
    // The search starts at 1, and only the first "XX_Ext" is considered. For example,
    // ".../Tool.exeXX_Ext" becomes ".../Tool.exe".
    const int ext = target.indexOf(QStringLiteral("XX_Ext"), 1);
    if (ext > 0) {
        const QString cut = target.left(ext);
        // The cut is kept only if it still names a file inside the base; otherwise the full
        // resolved path is used.
        if (!cut.endsWith(QLatin1Char('/')) && ProgramPaths::isInside(dest.base, cut)
            && QDir::cleanPath(cut) != QDir::cleanPath(dest.base))
            target = cut;
    }
    return target;
}

// Passing UTF-16 keeps non-Latin file names intact on the way to the native path.
std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

} // namespace

bool RenameOver(const QString &from, const QString &to)
{
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; std::filesystem::rename
    // replaces an existing file at `to`.
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    return !ec;
}


QString GetAppDir() { return QDir::cleanPath(ProgramPaths::programFolder()); }
QString GetUpdateDir() { return ensureDir(GetAppDir() + QStringLiteral("/Update")); }
QString GetProductDir() { return ensureDir(GetUpdateDir() + QStringLiteral("/Product")); }
// Only the LPCK folder is created; PCK.UMK itself is not.
QString GetProductLocalPackFile() { return ensureDir(GetProductDir() + QStringLiteral("/LPCK")) + QStringLiteral("/PCK.UMK"); }
QString GetProductRemotePackFile() { return ensureDir(GetProductDir() + QStringLiteral("/RPCK")) + QStringLiteral("/PCK.UMK"); }
QString GetSelfDir() { return ensureDir(GetUpdateDir() + QStringLiteral("/Self")); }
QString GetSelfLocalPackFile() { return ensureDir(GetSelfDir() + QStringLiteral("/LPCK")) + QStringLiteral("/PCK.UMK"); }
QString GetSelfRemotePackFile() { return ensureDir(GetSelfDir() + QStringLiteral("/RPCK")) + QStringLiteral("/PCK.UMK"); }
QString GetWindowsDir() { return QDir::cleanPath(ProgramPaths::windowsFolder()); }

QString ResolveDestPath(const QString &destPath) { return resolve(destPath).path; }

QString InstallTargetPath(const QString &destPath) { return installTarget(resolve(destPath)); }

bool DestPathRefused(const QString &destPath) { return resolve(destPath).refused; }

QString StagedPathFor(const QString &stagingDir, const QString &destPath)
{
    if (Delphi::trim(destPath).isEmpty())
        return {};
    // The whole DestPath, root included, is placed under the staging folder. A result equal to the
    // staging folder itself is rejected.
    const std::optional<QString> confined = ProgramPaths::confine(stagingDir, ProgramPaths::fromStored(destPath));
    return confined && *confined != QDir::cleanPath(stagingDir) ? *confined : QString();
}

QString GetFileVersionText(const QString &path) { return FileVersion::read(path); }

bool IsVersionString(const QString &text)
{
    // Only digits and dots are allowed, so "1..2" and "." also pass.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!(c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}

quint8 CompareVersion(const QString &a, const QString &b)
{
    if (!IsVersionString(a) || !IsVersionString(b))
        return 255;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // Digits only: compare as numbers of any length (leading zeros dropped, then length, then text).
    auto part = [](const QStringList &parts, int i) {
        QString s = i < parts.size() ? parts.at(i) : QString();
        int zeros = 0;
        while (zeros < s.size() && s.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return s.mid(zeros);
    };
    for (int i = 0; i < 4; ++i) {
        const QString x = part(pa, i), y = part(pb, i);
        if (x == y)
            continue;
        // The longer stripped part is the bigger number; equal lengths compare as text. For
        // example, "1.10" against "1.9" compares "10" with "9" and returns 1.
        const bool aNewer = x.size() != y.size() ? x.size() > y.size() : x > y;
        return aNewer ? 1 : 2;
    }
    return 0;
}

void SplitString(const QString &separator, const QString &text, QStringList &list)
{
    // A blank separator, such as " ", leaves `list` untouched. Otherwise `list` is cleared before
    // filling.
    if (Delphi::trim(separator).isEmpty() || Delphi::trim(text).isEmpty())
        return;
    list.clear();
    int from = 0;
    for (int at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        list << text.mid(from, at - from);
        from = at + separator.size();
    }
    // A trailing separator adds no empty piece: "a,,b," with "," gives "a", "", "b".
    if (from < text.size())
        list << text.mid(from);
}
