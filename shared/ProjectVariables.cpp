/*
 * Loads, queries and rewrites a variables XML text held in a pugixml tree. Document parses the
 * text and keeps the root's element children as the variable list, so item(i) and row(i) read
 * straight from the tree. rebuild() writes edited rows into a fresh tree and leaves the loaded one
 * alone. The free helpers compare attribute names ASCII-case-insensitively and values through
 * matchKey, and findVariable applies the fill's matching rule to a loaded Document. Whenever m_doc
 * changes, index() must run again, because the list holds node handles into the tree.
 */
#include "ProjectVariables.h"

#include "Base64.h"
#include "DelphiText.h"
#include "GbkXml.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <limits>

namespace Variables {

namespace {

// Only ASCII letters are case-folded: each a..z becomes A..Z before the compare, and every other
// byte, GBK lead bytes included, must match exactly. "name" equals "NAME", but "Name" differs from
// "Names", because the loop stops at the shorter end and the last check needs both strings at
// their terminators.
bool sameAsciiName(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The first attribute that matches wins. When none does, the result is a null attribute, which the
// callers read as empty or absent.
pugi::xml_attribute findAttribute(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (sameAsciiName(a.name(), name))
            return a;
    }
    return {};
}

} // namespace

QByteArray emptyText()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos></ProjectInfos>");
}

QString attribute(const pugi::xml_node &node, const char *name)
{
    return GbkXml::str(findAttribute(node, name).value());
}

bool hasAttribute(const pugi::xml_node &node, const char *name)
{
    return bool(findAttribute(node, name));
}

void setAttribute(pugi::xml_node node, const char *name, const QString &value)
{
    pugi::xml_attribute a = findAttribute(node, name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(GbkXml::utf8(value).constData());
}

QString matchKey(const QString &text)
{
    return Delphi::upperCase(Delphi::trim(text));
}

bool isProjectVariable(const pugi::xml_node &node)
{
    return matchKey(attribute(node, "VarType")) == QLatin1String("PROJECT");
}

bool autoFillOff(const QString &autoFill)
{
    return Delphi::upperCase(autoFill) == QLatin1String("FALSE");
}

bool readAllowInput(const QString &text)
{
    // The text is trimmed and upper-cased first, so " false " reads false. A number is tried next,
    // so "0" is false and "2" is true; any other text, empty included, falls through to true.
    const QString t = matchKey(text);
    if (t == QLatin1String("FALSE"))
        return false;
    if (t == QLatin1String("TRUE"))
        return true;
    int number = 0;
    if (Delphi::tryStrToInt(t, &number))
        return number != 0;
    return true;
}

QStringList matchingEntries(const QString &optionalMatchingVars)
{
    QStringList entries;
    for (const QString &entry : Delphi::commaTextSplit(Delphi::trim(optionalMatchingVars))) {
        const QString key = matchKey(entry);
        if (!key.isEmpty())
            entries.append(key);
    }
    return entries;
}

QString nextDefaultName(const QStringList &names)
{
    QSet<QString> taken;
    // Names are compared upper-cased, so a list holding "变量1" and "变量2" gives "变量3"; the qint64
    // counter cannot overflow when it steps past the int maximum.
    for (const QString &n : names)
        taken.insert(Delphi::upperCase(n));
    // Only as many numbers can be taken as there are names, so the loop ends long before the limit.
    for (qint64 n = 1; n <= std::numeric_limits<int>::max(); ++n) {
        const QString name = QStringLiteral("变量%1").arg(n);
        if (!taken.contains(Delphi::upperCase(name)))
            return name;
    }
    return {};
}

// ------------------------------------------------------------------------------------------------

Document::Document()
{
    load({});
}

bool Document::load(const QByteArray &text, QString *error)
{
    pugi::xml_document doc;
    QString reason;
    // The text is parsed into a local tree first, so text that fails to parse leaves the loaded
    // tree and its variable list unchanged; text of only blanks counts as empty.
    if (!GbkXml::load(doc, text.trimmed().isEmpty() ? emptyText() : text, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    // After the tree is replaced, the handles in m_items point at nodes that no longer exist, so
    // index() must follow.
    m_doc.reset(doc);
    index();
    return true;
}

bool Document::loadFile(const QString &path, QString *error)
{
    // A missing file loads the empty text and returns true without touching *error.
    if (!QFileInfo::exists(path))
        return load({});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件“%1”：%2").arg(path, SystemErrors::of(file));
        return false;
    }
    QString reason;
    if (!load(file.readAll(), &reason)) {
        if (error)
            *error = QStringLiteral("文件“%1”不是有效的变量表：%2").arg(path, reason);
        return false;
    }
    return true;
}

void Document::index()
{
    m_items.clear();
    for (pugi::xml_node n = m_doc.document_element().first_child(); n; n = n.next_sibling()) {
        // Text, comment and processing-instruction children are skipped, so item indices count
        // elements only.
        if (n.type() == pugi::node_element)
            m_items.push_back(n);
    }
}

QByteArray Document::text() const
{
    return GbkXml::save(m_doc, true);
}

Row Document::row(int i) const
{
    const pugi::xml_node n = item(i);
    Row r;
    r.name = attribute(n, "Name");
    r.content = attribute(n, "Content");
    r.cellType = Delphi::trim(attribute(n, "CellType"));
    if (r.cellType.isEmpty())
        r.cellType = QString::fromUtf8(CellTypeNormal);
    r.dropItems = attribute(n, "DropItems");
    r.allowInput = attribute(n, "AllowInput");
    r.autoFill = attribute(n, "AutoFill");
    r.varType = attribute(n, "VarType");
    // An out-of-range i yields a null node whose attributes all read empty. Its origin is -1, so
    // rebuild() treats the row as new.
    r.origin = n ? i : -1;
    return r;
}

QByteArray Document::rebuild(const QList<Row> &rows, bool writeAutoFill,
                             const std::function<bool(const pugi::xml_node &)> &keepUnshown) const
{
    pugi::xml_document out;
    pugi::xml_node root = out.append_child("ProjectInfos");
    for (pugi::xml_attribute a = m_doc.document_element().first_attribute(); a; a = a.next_attribute())
        root.append_attribute(a.name()).set_value(a.value());
    // used marks the elements already claimed by a row. If two rows name origin 2, the first
    // copies element 2 and the second becomes a new Info, so no element is written twice.
    std::vector<bool> used(m_items.size(), false);
    for (const Row &r : rows) {
        pugi::xml_node n;
        if (r.origin >= 0 && r.origin < count() && !used[size_t(r.origin)]) {
            used[size_t(r.origin)] = true;
            n = root.append_copy(m_items[size_t(r.origin)]);
        } else {
            n = root.append_child("Info");
        }
        setAttribute(n, "Name", r.name);
        setAttribute(n, "Content", r.content);
        setAttribute(n, "CellType", r.cellType);
        setAttribute(n, "DropItems", r.dropItems);
        setAttribute(n, "AllowInput", r.allowInput);
        if (writeAutoFill)
            setAttribute(n, "AutoFill", r.autoFill);
        setAttribute(n, "VarType", r.varType);
    }
    // Without keepUnshown, every element not claimed by a row is left out of the new text.
    if (keepUnshown) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (!used[i] && keepUnshown(m_items[i]))
                root.append_copy(m_items[i]);
        }
    }
    return GbkXml::save(out, true);
}

void Document::keepProjectVariablesOnly()
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (!isProjectVariable(*it))
            m_doc.document_element().remove_child(*it);
    }
    // Rebuilds the list, which still holds handles to the removed nodes.
    index();
}

QByteArray decodeProjectInfo(const QString &projectInfo)
{
    return Base64Decode(projectInfo.toLatin1());
}

QString encodeProjectInfo(const QByteArray &xml)
{
    return QString::fromLatin1(Base64Encode(xml, true));
}

Match findVariable(const Document &doc, const QString &definedName)
{
    Match m;
    const QString key = matchKey(definedName);
    auto select = [&](int i) {
        const bool off = autoFillOff(attribute(doc.item(i), "AutoFill"));
        m.index = off ? -1 : i;
        m.blocked = m.blocked || off;
    };
    for (int i = 0; i < doc.count(); ++i) {
        const pugi::xml_node n = doc.item(i);
        if (matchKey(attribute(n, "Name")) == key) {
            select(i);
            break;
        }
        // Optional matches keep the scan going, so a later one replaces an earlier one. Example:
        // element 0 lists "X" in OptionalMatchingVars, and element 1 is named "X" with AutoFill
        // False. Index 0 is taken first; element 1 then gives index -1 and blocked true, and the
        // scan ends.
        if (matchingEntries(attribute(n, "OptionalMatchingVars")).contains(key))
            select(i);
    }
    return m;
}

} // namespace Variables
