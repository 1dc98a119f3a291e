/*
 * Reads and rewrites the settings XML so that saving changes only the entries that were set.
 * Document::load decodes the bytes through GbkXml into UTF-8, keeps that text in m_text and parses
 * it with comments, declaration and blank text kept. The readers and setSetting work on the first
 * appSettings or appTemplates element that FindElement finds. save then joins the original text
 * before the root, the reprinted root and the original trailing line end, and encodes the result
 * back to the file's encoding. Read and the two Read helpers wrap a file read around one fresh
 * Document.
 */
#include "AppConfig.h"

#include "DelphiText.h"
#include "ProgramPaths.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>

#include <sstream>
#include <utility>

namespace AppConfig {

namespace {

pugi::xml_node findEntry(const pugi::xml_node &settings, const QByteArray &key)
{
    for (pugi::xml_node child : settings.children())
        if (child.type() == pugi::node_element && key == child.attribute("key").value())
            return child;
    return {};
}

// A new entry takes the place after the last child element and the indentation that one has.
pugi::xml_node appendEntry(pugi::xml_node settings, const QByteArray &key)
{
    // The loop keeps only the last element child, so comments and text after it do not move the
    // insertion point.
    pugi::xml_node last;
    for (pugi::xml_node child : settings.children())
        if (child.type() == pugi::node_element)
            last = child;
    pugi::xml_node entry;
    if (last) {
        const pugi::xml_node before = last.previous_sibling();
        entry = settings.insert_child_after("add", last);
        // This copies the whitespace text before the last entry to sit before the new one. For
        // example, "\r\n    " before the last add also precedes the new add, which gives it the
        // same indentation.
        if (before && before.type() == pugi::node_pcdata && QString::fromUtf8(before.value()).trimmed().isEmpty())
            settings.insert_child_before(pugi::node_pcdata, entry).set_value(before.value());
    } else {
        entry = settings.append_child("add");
    }
    entry.append_attribute("key").set_value(key.constData());
    return entry;
}

} // namespace

QString Path()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据\\AppConfig.xml"));
}

pugi::xml_node FindElement(const pugi::xml_node &node, const char *name)
{
    const QString wanted = QString::fromUtf8(name);
    // Iterative pre-order walk: the first match in document order, whatever the depth.
    pugi::xml_node n = node.first_child();
    while (n) {
        if (n.type() == pugi::node_element && Delphi::sameText(QString::fromUtf8(n.name()), wanted))
            return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // The walk climbs until an ancestor has a next sibling, stopping at `node` so that it
        // never leaves the subtree below it.
        while (n && !n.next_sibling() && n != node)
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return {};
}

bool Document::load(const QByteArray &bytes, QString *error)
{
    // Decoded as the shared XML reader decodes, but parsed keeping comments, declaration and the
    // blanks between elements: a file the user keeps by hand must come back as it was.
    GbkXml::Text decoded = GbkXml::decode(bytes);
    m_text = std::move(decoded.utf8);
    m_encoding = decoded.encoding;
    m_bom = decoded.bom;
    // With parse_eol off, CR LF stays as two bytes, so node offsets index m_text directly and
    // reprinted text keeps the file's line ends.
    const unsigned flags = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;
    const pugi::xml_parse_result r =
        m_doc.load_buffer(m_text.constData(), size_t(m_text.size()), flags, pugi::encoding_utf8);
    if (r && m_doc.document_element())
        return true;
    if (error) {
        // The reason in the words of the shared reader, which every other message uses.
        pugi::xml_document probe;
        QString why;
        // When the shared reader accepts the bytes or gives no reason, the failure here is a
        // missing root element, and that is reported.
        if (GbkXml::load(probe, bytes, &why) || why.isEmpty())
            why = GbkXml::statusText(pugi::status_no_document_element);
        *error = why;
    }
    // After a failed load the document is empty, so settings and templateOrder find nothing and
    // return empty lists.
    m_doc.reset();
    return false;
}

QStringList Document::settings(const QString &key) const
{
    QStringList values;
    const QByteArray wanted = key.toUtf8();
    for (pugi::xml_node entry : FindElement(m_doc, "appSettings").children())
        if (entry.type() == pugi::node_element && wanted == entry.attribute("key").value())
            values.append(QString::fromUtf8(entry.attribute("value").value()));
    return values;
}

QList<Document::TemplateOrder> Document::templateOrder() const
{
    QList<TemplateOrder> entries;
    for (pugi::xml_node c : FindElement(m_doc, "appTemplates").children()) {
        if (c.type() != pugi::node_element)
            continue;
        TemplateOrder t;
        t.name = QString::fromUtf8(c.attribute("name").value());
        t.ord = Delphi::strToIntDef(QString::fromUtf8(c.attribute("ord").value()), 0);
        entries.append(t);
    }
    return entries;
}

bool Document::setSetting(const QString &key, const QString &value)
{
    pugi::xml_node settings = FindElement(m_doc, "appSettings");
    if (!settings)
        return false;
    const QByteArray name = key.toUtf8();
    pugi::xml_node entry = findEntry(settings, name);
    if (!entry)
        entry = appendEntry(settings, name);
    pugi::xml_attribute attr = entry.attribute("value");
    if (!attr)
        attr = entry.append_attribute("value");
    attr.set_value(value.toUtf8().constData());
    return true;
}

QByteArray Document::save() const
{
    // Only the root element is written anew; what stands before it (declaration, comments, line
    // breaks) is copied from the file as it was, and so is the line end after it.
    const pugi::xml_node root = m_doc.document_element();
    // offset_debug points at the root's name, one byte past its '<'. The byte is checked before
    // the text before it is trusted; otherwise the nodes ahead of the root are printed instead.
    const qsizetype start = qsizetype(root.offset_debug()) - 1;
    QByteArray prefix;
    if (start >= 0 && start < m_text.size() && m_text.at(start) == '<') {
        prefix = m_text.left(start);
    } else {
        std::ostringstream before;
        for (pugi::xml_node n = m_doc.first_child(); n && n != root; n = n.next_sibling())
            n.print(before, "", pugi::format_raw, pugi::encoding_utf8);
        prefix = QByteArray::fromStdString(before.str());
    }
    std::ostringstream body;
    // This prints the root and any comments or instructions that follow it; format_raw adds no
    // line breaks of its own.
    for (pugi::xml_node n = root; n; n = n.next_sibling())
        n.print(body, "", pugi::format_raw, pugi::encoding_utf8);
    qsizetype tail = m_text.size();
    // The trailing CR, LF, space and tab of the original text are appended after the body, so a
    // file ending "</x>\r\n" still ends with "\r\n".
    while (tail > 0 && (m_text.at(tail - 1) == '\r' || m_text.at(tail - 1) == '\n' || m_text.at(tail - 1) == ' '
                        || m_text.at(tail - 1) == '\t'))
        --tail;
    return GbkXml::encode(prefix + QByteArray::fromStdString(body.str()) + m_text.mid(tail), m_encoding, m_bom);
}

bool Read(const QString &path, Document *doc, QString *error)
{
    // A missing path or a directory leaves `doc` as it was and counts as success.
    if (!QFileInfo(path).isFile())
        return true;
    QFile file(path);
    QString reason;
    if (!file.open(QIODevice::ReadOnly))
        reason = SystemErrors::of(file);
    else if (doc->load(file.readAll(), &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法读取“%1”：%2").arg(path, reason);
    return false;
}

bool ReadTemplateOrder(const QString &path, QList<TemplateOrder> *entries, QString *error)
{
    Document doc;
    const bool ok = Read(path, &doc, error);
    *entries = doc.templateOrder();
    return ok;
}

QStringList ReadSettings(const QString &path, const QString &key)
{
    Document doc;
    // An unreadable or invalid file gives an empty list, the same as a missing key.
    return Read(path, &doc) ? doc.settings(key) : QStringList();
}

} // namespace AppConfig
