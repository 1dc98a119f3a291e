/*
 * Finds and reads the application settings file: FindElement searches a pugixml tree for an
 * element name with letter case ignored, and ReadTemplateOrder uses it to turn each element child
 * of appTemplates into a name and order pair.
 */
#include "AppConfig.h"

#include "DelphiText.h"
#include "GbkXml.h"
#include "ProgramPaths.h"

#include <QFileInfo>

namespace AppConfig {

QString Path()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据\\AppConfig.xml"));
}

// Descends to a node's first child when it has one; otherwise climbs until a node with a next
// sibling, stopping at `node` so the walk never leaves its subtree. `node` itself is never
// compared.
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
        while (n && !n.next_sibling() && n != node)
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return {};
}

bool ReadTemplateOrder(const QString &path, QList<TemplateOrder> *entries, QString *error)
{
    entries->clear();
    // A missing file is not an error: true with an empty list.
    if (!QFileInfo(path).isFile())
        return true;
    pugi::xml_document doc;
    QString reason;
    if (!GbkXml::loadFile(doc, path, &reason)) {
        if (error)
            *error = QStringLiteral("无法读取“%1”：%2").arg(path, reason);
        return false;
    }
    // A missing appTemplates gives a null node whose first_child is null, so the loop does nothing
    // and the result is an empty list with true.
    const pugi::xml_node templates = FindElement(doc, "appTemplates");
    for (pugi::xml_node c = templates.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TemplateOrder t;
        t.name = GbkXml::str(c.attribute("name").value());
        // A missing or non-numeric "ord" becomes 0 through strToIntDef.
        t.ord = Delphi::strToIntDef(GbkXml::str(c.attribute("ord").value()), 0);
        entries->append(t);
    }
    return true;
}

} // namespace AppConfig
