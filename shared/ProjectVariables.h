#pragma once
// Variables: named values written into workbook cells. One XML text holds them (root
// `ProjectInfos`, one element per variable, GBK with the GB2312 declaration): the variables file
// "系统数据\工程信息.xml" (system variables and the defaults of project variables) and, Base64
// encoded, a project's `ProjectInfo` attribute (its project variables).
//
// Readers take every child element of the root as a variable and match attribute names without
// regard to letter case. The dialogs rewrite a text through rebuild(), which keeps every element
// and attribute they did not edit, so `AutoFill`, `OptionalMatchingVars` and attributes unknown to
// us survive an edit.
//
// The variable-cell convention: a defined name of a workbook binds a cell to a variable when the
// name, trimmed and ASCII upper-cased, equals the variable's `Name` (same treatment) or one entry
// of its `OptionalMatchingVars`; "[AUTOID]" marks the running number, a name containing "[DATE]"
// a date cell.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <pugixml.hpp>

namespace Variables {

inline constexpr char CellTypeNormal[] = "普通";
inline constexpr char CellTypeDropDown[] = "下拉框";
inline constexpr char AutoIdName[] = "[AUTOID]";
inline constexpr char DateMarker[] = "[DATE]";

// <?xml version="1.0" encoding="GB2312"?><ProjectInfos></ProjectInfos>
QByteArray emptyText();

// Attribute lookup and update with the attribute name compared without regard to letter case.
// setAttribute changes an existing attribute in place (keeping its spelling) or appends one.
QString attribute(const pugi::xml_node &node, const char *name);
bool hasAttribute(const pugi::xml_node &node, const char *name);
void setAttribute(pugi::xml_node node, const char *name, const QString &value);

// Trimmed and ASCII upper-cased: how names, defined names and `VarType` are compared.
QString matchKey(const QString &text);
// `VarType` "PROJECT" after trimming and upper-casing (anything else, also empty, is a system variable).
bool isProjectVariable(const pugi::xml_node &node);
// `AutoFill` "FALSE" in any letter case switches filling off.
bool autoFillOff(const QString &autoFill);
// `AllowInput` read leniently: "True"/"False" in any case and blanks around, a number (0 false);
// an empty or unreadable value counts as True, as the dialogs show it.
bool readAllowInput(const QString &text);
// The entries of `OptionalMatchingVars`: trimmed, split at commas and blanks (a quoted entry may
// hold both), each entry trimmed and upper-cased; empty entries are dropped.
QStringList matchingEntries(const QString &optionalMatchingVars);

// "变量" followed by the smallest n >= 1 whose name no row has (compared by matchKey). Empty when
// every number up to 2147483647 is taken.
QString nextDefaultName(const QStringList &names);

// One row of a variables dialog. `origin` is the index of the element it came from (-1: new).
struct Row {
    QString name, content, cellType, dropItems, allowInput;
    QString autoFill; // written only when the dialog edits it (writeAutoFill)
    QString varType;
    int origin = -1;
};

class Document
{
public:
    Document();
    // Empty text: the empty variables text. False with a reason when the text is no XML.
    bool load(const QByteArray &text, QString *error = nullptr);
    // A missing file is the empty text; an unreadable or malformed one gives false and a reason.
    bool loadFile(const QString &path, QString *error = nullptr);
    QByteArray text() const;

    int count() const { return int(m_items.size()); }
    pugi::xml_node item(int i) const { return i >= 0 && i < count() ? m_items[size_t(i)] : pugi::xml_node(); }
    Row row(int i) const;

    // A new text from the dialog's rows, in row order: a row taken from an element keeps that
    // element (its tag, every other attribute, its children) with the edited attributes set;
    // a new row becomes an `Info`. Elements not shown as rows are kept after them when
    // keepUnshown says so. Edited attributes: Name, Content, CellType, DropItems, AllowInput,
    // AutoFill (when writeAutoFill), VarType.
    QByteArray rebuild(const QList<Row> &rows, bool writeAutoFill,
                       const std::function<bool(const pugi::xml_node &)> &keepUnshown = {}) const;

    // Removes every element whose `VarType` is not PROJECT (a new project's variables).
    void keepProjectVariablesOnly();

private:
    void index();
    pugi::xml_document m_doc;
    std::vector<pugi::xml_node> m_items;
};

// The variables text stored in a project (`ProjectInfo`, Base64 with line breaks) and back.
QByteArray decodeProjectInfo(const QString &projectInfo);
QString encodeProjectInfo(const QByteArray &xml);

// Which element a defined name selects in one variables text (the fill's matching rule): the
// first element whose own Name matches ends the scan; otherwise the last one matching through
// `OptionalMatchingVars` is taken. `blocked` is set when any selected element had AutoFill off.
struct Match {
    int index = -1;
    bool blocked = false;
};
Match findVariable(const Document &doc, const QString &definedName);

} // namespace Variables
