#pragma once
// The application settings file "系统数据\AppConfig.xml", read and written here only: the new
// project's library order, the editor's auto-backup interval and the designer's colour entries.
// An XML document whose root may have any name; `appSettings` (key/value entries) and
// `appTemplates` (the order of the template libraries) are each the first element of that name
// found depth-first, letter case ignored. Keys and library names compare exactly. The main
// program only reads it; the designer writes its entries into an existing file, which keeps
// everything else of it (encoding, declaration, comments, layout).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "GbkXml.h"

#include <pugixml.hpp>

namespace AppConfig {

// Program folder + "系统数据\AppConfig.xml".
QString Path();

// Depth-first search for the first element named `name` below `node`, letter case ignored.
pugi::xml_node FindElement(const pugi::xml_node &node, const char *name);

// The file as it stands, parsed so that saving it back changes nothing but the entries set.
class Document
{
public:
    // False with the reader's reason when the bytes are no XML document with a root element.
    bool load(const QByteArray &bytes, QString *error = nullptr);

    // The `value` of every `appSettings` entry whose `key` is `key`, in file order (an entry
    // without a value gives an empty text). Callers pick the entry their setting takes.
    QStringList settings(const QString &key) const;
    // The `appTemplates` children in file order: `name` and `ord` (missing or not a number: 0).
    struct TemplateOrder {
        QString name;
        int ord = 0;
    };
    QList<TemplateOrder> templateOrder() const;

    // Sets the `value` of the first `appSettings` entry with `key`, adding an "add" entry after the
    // last one (with its indentation) when there is none. False when the file has no `appSettings`.
    bool setSetting(const QString &key, const QString &value);
    // The file's bytes with the changes, in the file's own encoding.
    QByteArray save() const;

private:
    pugi::xml_document m_doc;
    QByteArray m_text; // the file as UTF-8
    GbkXml::Encoding m_encoding = GbkXml::Encoding::Utf8;
    bool m_bom = false;
};

using TemplateOrder = Document::TemplateOrder;

// Reads the file at `path` into a fresh `doc`. A missing file gives true and an empty document; a file that cannot
// be read or is no XML gives false and "无法读取“path”：reason".
bool Read(const QString &path, Document *doc, QString *error = nullptr);

// The `appTemplates` entries of the file at `path` (none when it or the element is missing).
bool ReadTemplateOrder(const QString &path, QList<TemplateOrder> *entries, QString *error = nullptr);

// The values of the `appSettings` entries with `key` in the file at `path`; none when the file is
// missing or unreadable.
QStringList ReadSettings(const QString &path, const QString &key);

} // namespace AppConfig
