#include "FileInstall.h"

#include "Common.h"
#include "PCKDoc.h"
#include "ProcessUtils.h"
#include "uCrc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

// The staged bytes land in a temporary file beside the target first, so the target is either the
// old file or the whole new one.
QString CopyBeside(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QTemporaryFile out(target + QStringLiteral(".XXXXXX.~new"));
    out.setAutoRemove(false);
    if (!out.open())
        return {};
    QByteArray block(65536, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (out.write(block.constData(), n) != n) { ok = false; break; }
    }
    ok = ok && out.flush();
    // Keep the installed file's mode (an executable stays executable), else take the staged one's.
    QFileDevice::Permissions perms = in.permissions();
    if (QFileInfo::exists(target))
        perms |= QFile::permissions(target);
    ok = ok && out.setPermissions(perms);
    const QString name = out.fileName();
    out.close();
    if (!ok) {
        QFile::remove(name);
        return {};
    }
    return name;
}

quint8 InstallFile(const TFile &entry, const TFileState &state, bool forSelf)
{
    if (!state.NeedsUpdate)
        return irNothing;
    const QString target = InstallTargetPath(entry.DestPath);
    const QString source = entry.StagedPath(forSelf);
    if (target.isEmpty() || source.isEmpty())
        return irFailed;

    // Only the file the manifest describes is installed.
    const QFileInfo staged(source);
    if (!staged.isFile() || staged.isSymLink() || staged.size() != entry.Size
        || FileCrc32Hex(source).compare(entry.Crc32, Qt::CaseInsensitive) != 0)
        return irFailed;

    const QString folder = QFileInfo(target).absolutePath();
    const QFileInfo targetInfo(target);
    if (!QDir().mkpath(folder) || (targetInfo.exists() && !targetInfo.isFile()))
        return irFailed;

    const bool existed = QFileInfo::exists(target);
    const bool inUse = existed && ProcessUtils::IsFileInUse(target);
    const QString temp = CopyBeside(source, target);
    if (temp.isEmpty())
        return irFailed;
    if (RenameOver(temp, target))
        return inUse ? irReplacedInUse : irReplaced;

    // Where a file in use cannot be replaced in place, move it aside first.
    if (existed) {
        QString side = target;
        const QFileInfo info(target);
        if (!info.suffix().isEmpty())
            side.chop(info.suffix().size() + 1);
        side += QStringLiteral(".tmp");
        QFile::remove(side);
        if (RenameOver(target, side)) {
            if (RenameOver(temp, target)) {
                QFile::remove(side); // may fail while the old file is still in use
                return irReplacedInUse;
            }
            RenameOver(side, target);
        }
    }
    QFile::remove(temp);
    return irFailed;
}
