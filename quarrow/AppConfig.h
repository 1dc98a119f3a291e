#pragma once
// The application settings file "系统数据\AppConfig.xml": an XML document whose root may have any
// name; `appSettings` (key/value entries) and `appTemplates` (the order of the template libraries)
// are each the first element of that name found depth-first, letter case ignored. The program
// only reads it.
#include <QList>
#include <QString>

#include <pugixml.hpp>

namespace AppConfig {

// Program folder + "系统数据\AppConfig.xml".
QString Path();

// Depth-first search for the first element named `name`, letter case ignored.
pugi::xml_node FindElement(const pugi::xml_node &node, const char *name);

// One child of `appTemplates`: a library's base name (compared exactly) and its 0-based place
// (missing or not a number: 0).
struct TemplateOrder {
    QString name;
    int ord = 0;
};

// The `appTemplates` entries in file order and the number of slots (one per child element).
// A missing file or element gives no entries and 0 slots; a file the XML reader rejects gives
// false and the reader's reason.
bool ReadTemplateOrder(const QString &path, QList<TemplateOrder> *entries, QString *error = nullptr);

} // namespace AppConfig
