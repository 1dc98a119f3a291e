#pragma once
// Every whole-file rewrite goes through a temporary file in the same folder and an atomic rename,
// so a crash mid-write leaves the previous file whole. Each write, the final flush and the sync
// to disk are checked, and the size on disk is compared with what was written: the target is
// replaced only when the whole new content is there. A full disk or a folder that cannot be
// written is named as such in the message.
#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

class QIODevice;

namespace AtomicFile {

// Writes `data` to `path` atomically. Creates no folders. On failure returns false, leaves any
// existing file untouched and puts a user-readable reason in *error. A symbolic link is written
// through to its target; an existing file keeps its permissions; a read-only file is refused.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
// The same for data produced while it is written: `produce` writes to the device and returns
// false when it cannot go on. A failed write makes every later write on the device fail too, so
// a producer that does not look at each result still ends in a refused save.
bool write(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error = nullptr);
// For such a producer: writes the pieces in order without copying them together first (one
// gathering system call where the system has one); false when they could not all be written.
bool writePieces(QIODevice &device, const std::string_view *pieces, size_t count);

// Copies `source` onto `target` atomically, in pieces. Refuses to copy a file onto itself (same
// file after resolving links), reporting it in *error.
bool copy(const QString &source, const QString &target, QString *error = nullptr);

// Seams for tests of the failure paths; they act on every atomic write of the process.
namespace testing {
// After `bytes` more bytes have reached the temporary files, writes fail as on a full disk
// (a write that crosses the limit is cut short first, as the kernel does). -1 switches it off.
void failWritesAfter(qint64 bytes);
// Makes the sync to disk fail as on a disk that reports a late write error.
void failSync(bool fail);
} // namespace testing

} // namespace AtomicFile
