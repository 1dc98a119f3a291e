#include "ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Keeps a lone "/" as the root, so "/a//" becomes "/a" but "/" stays "/".
QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString executableFolder()
{
    // Qt's own answer is used once the application object exists; before that it is unavailable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#if defined(Q_OS_LINUX)
    // No application object yet (early start-up, or a library in a host without one).
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // An empty target means the link could not be read, so the current folder is used.
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
#endif
    return QDir::currentPath();
}

// "C:..." (also drive-relative "C:x"), "\\server\..." and "/..." all name a place outside any base.
bool looksAbsolute(const QString &path)
{
    // A leading slash or backslash is taken as absolute on every system, not just the one running.
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return true;
    // Only an ASCII letter before the colon counts as a drive, so "é:x" is left to QDir.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 0x80
        && path.at(0).isLetter())
        return true;
    return QDir::isAbsolutePath(path);
}

// Resolves the symbolic links of the existing leading parts of an absolute, clean path; the
// parts that do not exist are appended as they are. Dangling links are followed by their text,
// since creating the file would follow them too. Returns an empty string for link loops.
QString resolveExisting(const QString &absoluteClean, int depth = 0)
{
    // Each followed link adds one level, so a loop of links ends here with an empty result, which
    // isPrefixFolder treats as outside.
    if (depth > 40)
        return {};
    const QStringList parts = absoluteClean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
#if defined(Q_OS_WIN)
    // Keep the drive ("C:") as the root on Windows.
    qsizetype first = 0;
    if (!parts.isEmpty() && parts.first().endsWith(QLatin1Char(':'))) {
        current = parts.first() + QLatin1Char('/');
        first = 1;
    }
#else
    const qsizetype first = 0;
#endif
    for (qsizetype i = first; i < parts.size(); ++i) {
        // cleanPath folds the doubled slash of the root, so "/" plus "a" gives "/a".
        const QString next = QDir::cleanPath(current + QLatin1Char('/') + parts.at(i));
        const QFileInfo info(next);
        if (info.isSymLink()) {
            QString target = info.symLinkTarget();
            if (target.isEmpty())
                return {};
            // A relative target is taken from the folder holding the link: "/b/l" pointing to
            // "../o" with "x" after it gives "/b/../o/x", cleaned to "/o/x".
            if (!QDir::isAbsolutePath(target))
                target = current + QLatin1Char('/') + target;
            QString rest = target;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest += QLatin1Char('/') + parts.at(j);
            // The path is rebuilt from the link's target and resolved again from the root, since
            // the target may itself hold links.
            return resolveExisting(QDir::cleanPath(rest), depth + 1);
        }
        // From the first missing part on, nothing can be a link, so the rest is appended
        // unchanged.
        if (!info.exists()) {
            QString rest = next;
            for (qsizetype j = i + 1; j < parts.size(); ++j)
                rest += QLatin1Char('/') + parts.at(j);
            return QDir::cleanPath(rest);
        }
        current = next;
    }
    return QDir::cleanPath(current);
}

bool isPrefixFolder(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    if (path == folder)
        return true;
    // The slash makes the test stop at folder boundaries: "/a/bc" is not inside "/a/b", while
    // "/a/b/c" is.
    const QString withSlash = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(withSlash);
}

} // namespace

namespace ProgramPaths {

QString programFolder()
{
    const QString home = qEnvironmentVariable("QUARROW_HOME");
    if (!home.isEmpty())
        return withoutTrailingSeparator(QDir::cleanPath(QDir(home).absolutePath()));
    return withoutTrailingSeparator(QDir::cleanPath(executableFolder()));
}

QString programPath(const QString &storedRelative)
{
    QString rel = fromStored(storedRelative);
    // A stored path with a leading backslash still lands under the program folder instead of at
    // the root.
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    const QString folder = programFolder();
    return rel.isEmpty() ? folder : folder + QLatin1Char('/') + rel;
}

QString windowsFolder()
{
    QString folder = qEnvironmentVariable("QUARROW_WINDOWS_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                 + QStringLiteral("/Quarrow/Windows");
    }
    folder = withoutTrailingSeparator(QDir::cleanPath(QDir(folder).absolutePath()));
    // The path is returned whether or not the folder could be made.
    QDir().mkpath(folder);
    return folder;
}

QString runtimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return withoutTrailingSeparator(xdg);
#if defined(Q_OS_UNIX)
    const QString own = QDir::tempPath() + QStringLiteral("/quarrow-runtime-%1").arg(::getuid());
    // When the folder already exists this does nothing, so the checks below judge whoever made it.
    QDir().mkdir(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct stat st;
    // lstat does not follow links, so a link named like the folder fails the directory test; the
    // folder must also be the user's and have no group or other permission bits.
    if (::lstat(QFile::encodeName(own).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0)
        return own;
#endif
    // Qt's runtime location is the last resort when neither folder passes.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString fromStored(const QString &storedPath)
{
    return QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString toStored(const QString &path)
{
    return QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

std::optional<QString> confine(const QString &base, const QString &relative)
{
    // A NUL character would cut the name short at the system call, so it is refused outright.
    if (base.isEmpty() || relative.isEmpty() || relative.contains(QChar(0)))
        return std::nullopt;
    const QString rel = fromStored(relative);
    // Both forms are tested, the text as read and with backslashes turned into slashes.
    if (looksAbsolute(relative) || looksAbsolute(rel))
        return std::nullopt;
    const QString cleanBase = QDir::cleanPath(QDir(base).absolutePath());
    // cleanPath folds "x/.." away, so "x/.." becomes "." and is refused just below as the base
    // itself.
    const QString cleanRel = QDir::cleanPath(rel);
    // "." and "x/.." name the base itself, ".." and "../x" climb out of it.
    if (cleanRel == QLatin1String(".") || cleanRel == QLatin1String("..")
        || cleanRel.startsWith(QLatin1String("../")))
        return std::nullopt;
    const QString joined = QDir::cleanPath(cleanBase + QLatin1Char('/') + cleanRel);
    // A plain text check of the joined path, before any link on disk is looked at.
    if (joined == cleanBase || !isPrefixFolder(cleanBase, joined))
        return std::nullopt;
    // Links among the existing parts are checked last, against the base resolved the same way.
    if (!isInside(cleanBase, joined))
        return std::nullopt;
    return joined;
}

bool isInside(const QString &base, const QString &path)
{
    if (base.isEmpty() || path.isEmpty())
        return false;
    // Both sides are resolved in the same way, so a base that is itself reached through a link
    // still matches paths under it.
    const QString realBase = resolveExisting(QDir::cleanPath(QDir(base).absolutePath()));
    const QString realPath = resolveExisting(QDir::cleanPath(QDir(path).absolutePath()));
    return isPrefixFolder(realBase, realPath);
}

} // namespace ProgramPaths
