#pragma once
// The one home of code page 936 text: files exchanged with Windows installs are GBK. Decoding
// reads GB18030 (a superset of GBK and GB2312); encoding writes GB18030, which gives GBK bytes
// for every GBK character and four-byte sequences for the rest, so nothing is lost. The euro sign
// is the single byte 0x80, as in Windows' code page 936. Bytes that are not text decode as U+FFFD.
#include <QByteArray>
#include <QString>

namespace Gbk {

QString decode(const QByteArray &bytes);
// decode() straight to UTF-8 bytes, without the detour through QString (large XML files).
QByteArray decodeToUtf8(const QByteArray &bytes);
QByteArray encode(const QString &text);

// Whole text files. readFile gives an empty string and ok=false when the file cannot be read.
QString readFile(const QString &path, bool *ok = nullptr);
// Writes atomically (see AtomicFile); false and a message in *error on failure.
bool writeFile(const QString &path, const QString &text, QString *error = nullptr);

// Lines of a GBK text file (TStringList.LoadFromFile): CR LF, LF or CR end a line; a final
// line break adds no empty line.
QStringList readLines(const QString &path, bool *ok = nullptr);
// Joins with CR LF after every line (TStringList.SaveToFile) and writes atomically.
bool writeLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace Gbk
