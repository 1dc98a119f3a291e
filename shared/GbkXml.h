#pragma once
// XML documents exchanged with Windows installs: GBK bytes with the declaration
// <?xml version="1.0" encoding="GB2312"?>. Loading converts to UTF-8 for pugixml; saving writes
// GB18030 bytes with that declaration. Attribute order is kept, and CR LF inside attribute values
// (the Base64 of sheet text) is read back unchanged and written raw, as those files have it.
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace GbkXml {

// Parses `bytes`. The declared encoding decides: GB2312/GBK/GB18030 (or none, with bytes that are
// not valid UTF-8) are decoded from GBK; UTF-8 (also by BOM, as UTF-16 by BOM) is taken as is.
// False with a reason on bad XML or a document without a root element; `doc` is then empty.
// Comments and processing instructions are dropped; character data keeps its CR LF.
bool load(pugi::xml_document &doc, const QByteArray &bytes, QString *error = nullptr);
bool loadFile(pugi::xml_document &doc, const QString &path, QString *error = nullptr);

// Serialises with the GB2312 declaration; indent with two blanks and CR LF line ends when
// `pretty`, else one line after the declaration. Elements holding text are written inline so
// that their text stays exactly as it is. Attribute values escape & < > " and ', nothing else.
QByteArray save(const pugi::xml_document &doc, bool pretty = true);
// Atomic write of save(doc).
bool saveFile(const pugi::xml_document &doc, const QString &path, bool pretty = true,
              QString *error = nullptr);

// UTF-8 <-> QString for pugixml values.
inline QString str(const char *utf8) { return QString::fromUtf8(utf8); }
inline QByteArray utf8(const QString &s) { return s.toUtf8(); }

} // namespace GbkXml
