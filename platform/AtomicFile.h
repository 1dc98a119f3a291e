#pragma once
// Every whole-file rewrite goes through a temporary file in the same folder and an atomic rename,
// so a crash mid-write leaves the previous file whole.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace AtomicFile {

// Writes `data` to `path` atomically. Creates no folders. On failure returns false, leaves any
// existing file untouched and puts a user-readable reason in *error.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);
// The same for data produced while it is written: `produce` writes to the temporary file and
// returns false when a write failed; the file is then left untouched.
bool write(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error = nullptr);

// Copies `source` onto `target` atomically (read all, then write). Refuses to copy a file onto
// itself (same file after resolving links), reporting it in *error.
bool copy(const QString &source, const QString &target, QString *error = nullptr);

} // namespace AtomicFile
