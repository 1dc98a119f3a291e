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

// Whether every character of `text` has a code of code page 936 (one or two bytes, the euro sign
// and the user-defined areas included): what a GBK reader reads whole.
bool hasGbkCodes(const QString &text);
// GB18030 throughout, for a file that holds characters outside GBK: the euro sign as GB18030
// writes it (A2 E3), not as code page 936's single byte 0x80, which a GB18030 reader refuses.
QByteArray encodeGb18030(const QString &text);
// encode(), with each character that has no GBK code written as an XML character reference
// ("&#x1F600;"): GBK bytes that every XML reader reads under the declaration "GB2312", and the
// rest as references, which any XML reader reads under any declaration. For attribute values
// and text only: markup and names cannot hold references.
QByteArray encodeXmlText(const QString &text);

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
