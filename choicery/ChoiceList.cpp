/*
 * Reads and writes the choice-list XML and applies the dialog's row commands to a plain string
 * list. Text is turned into GBK bytes before pugixml parses it. parseBytes then picks list or tree
 * mode from DisplayMode: it either splits Content into decoded items or flattens the element tree
 * into nodes that point to their parent by index. Writing always goes through listDocument, which
 * produces a list-mode PickSet root, so build and saveFile differ only in where the text goes.
 * ChoiceRows works on its own copy of the items, asks for confirmation through its message parent,
 * and each command returns the row to select or -1.
 */
#include "ChoiceList.h"

#include "Base64.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "MessageService.h"
#include "RowCommands.h"
#include "SystemErrors.h"

#include <QFile>
#include <algorithm>

namespace ChoiceList {

namespace {

// Stores the message only when the caller asked for one; a null error pointer drops it.
void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A missing attribute, or one that strToIntDef cannot read, gives def; for example,
// DisplayMode="x" reads as 0, which is list mode.
int intAttribute(const pugi::xml_node &node, const char *name, int def)
{
    const pugi::xml_attribute a = node.attribute(name);
    return a ? Delphi::strToIntDef(GbkXml::str(a.value()), def) : def;
}

// The tree below the root, walked without recursion so that deep nesting cannot exhaust the
// stack.
bool readTree(const pugi::xml_node &root, QList<Node> *nodes, QString *error)
{
    // Each pending element carries the index its parent got in nodes, and its depth, with the
    // root's children at depth 1. Children are pushed in reverse so that popping from the end
    // takes the first child first, giving preorder: every node is appended after its parent and
    // siblings keep file order.
    struct Pending { pugi::xml_node element; int parent; int depth; };
    QList<Pending> stack;
    QList<Pending> top;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            top.append({child, -1, 1});
    }
    std::reverse(top.begin(), top.end());
    stack = top;
    while (!stack.isEmpty()) {
        const Pending p = stack.takeLast();
        // One element deeper than MaxDepth fails the whole read, even though shallower nodes were
        // already appended to nodes.
        if (p.depth > MaxDepth) {
            fail(error, QStringLiteral("the tree is nested deeper than %1 levels").arg(MaxDepth));
            return false;
        }
        Node node;
        node.name = GbkXml::str(p.element.attribute("Name").value());
        node.type = intAttribute(p.element, "Type", -1);
        node.content = GbkXml::str(p.element.attribute("Content").value());
        node.parent = p.parent;
        nodes->append(node);
        const int index = int(nodes->size()) - 1;
        QList<Pending> children;
        for (pugi::xml_node child = p.element.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element)
                children.append({child, index, p.depth + 1});
        }
        std::reverse(children.begin(), children.end());
        stack += children;
    }
    return true;
}

std::optional<Document> parseBytes(const QByteArray &bytes, QString *error)
{
    pugi::xml_document doc;
    if (!GbkXml::load(doc, bytes, error))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    Document result;
    // A missing DisplayMode reads as 0, so a bare PickSet root is an empty list.
    result.displayMode = intAttribute(root, "DisplayMode", 0);
    // The root name is matched case-insensitively; any other root is still read by its mode but
    // makes the document foreign.
    result.pickSet = QString::fromUtf8(root.name()).compare(QLatin1String("PickSet"), Qt::CaseInsensitive) == 0;
    if (result.isList()) {
        const QString content = GbkXml::str(root.attribute("Content").value());
        // Empty pieces are dropped, so "a,,b" gives two items; encodeItem writes two blanks for an
        // empty item so that its row is not lost here.
        for (const QString &piece : content.split(QLatin1Char(','), Qt::SkipEmptyParts))
            result.items.append(decodeItem(piece));
    } else if (result.isTree()) {
        if (!readTree(root, &result.nodes, error))
            return std::nullopt;
    }
    return result;
}

pugi::xml_document listDocument(const QStringList &items)
{
    pugi::xml_document doc;
    // Always list mode with DisplayMode 0: no tree or foreign text is produced here.
    pugi::xml_node root = doc.append_child("PickSet");
    root.append_attribute("DisplayMode") = "0";
    QStringList encoded;
    encoded.reserve(items.size());
    for (const QString &item : items)
        encoded.append(encodeItem(item));
    root.append_attribute("Content") = GbkXml::utf8(encoded.join(QLatin1Char(','))).constData();
    return doc;
}

} // namespace

// An empty or all-blank item becomes two blanks before encoding, because an empty Base64 piece
// would be skipped on reading; such an item therefore decodes to "  ", not to an empty string.
QString encodeItem(const QString &item)
{
    QString text = Delphi::trim(item);
    if (text.isEmpty())
        text = QStringLiteral("  ");
    return QString::fromLatin1(Base64Encode(Gbk::encode(text), true));
}

QString decodeItem(const QString &piece)
{
    return Gbk::decode(Base64Decode(piece.toLatin1()));
}

// An empty text yields a default Document (mode 0, PickSet, no items), which is neither an error
// nor foreign.
std::optional<Document> parse(const QString &listXml, QString *error)
{
    if (listXml.isEmpty())
        return Document{};
    return parseBytes(Gbk::encode(listXml), error);
}

QString build(const QStringList &items)
{
    return Gbk::decode(GbkXml::save(listDocument(items), false));
}

bool saveFile(const QString &path, const QStringList &items, QString *error)
{
    return GbkXml::saveFile(listDocument(items), path, false, error);
}

// A file that cannot be opened reports the system's reason; the bytes read go straight to the
// parser without a QString round trip.
std::optional<Document> loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, SystemErrors::of(file));
        return std::nullopt;
    }
    return parseBytes(file.readAll(), error);
}

} // namespace ChoiceList

namespace {

// An information box with only an Ok button, titled 提示.
void inform(QWidget *parent, const QString &text)
{
    Messages::ask(parent, text, QStringLiteral("提示"), Messages::Icon::Information, Messages::Ok);
}

} // namespace

// The new empty row always goes last, and its index is the row to select.
int ChoiceRows::AddRow()
{
    items.append(QString());
    return int(items.size()) - 1;
}

// Nothing is asked when deletionOrder gives no rows. The confirmation defaults to No, and any
// answer but Yes leaves items untouched and returns -1. Rows are then removed one at a time in the
// order deletionOrder returns.
int ChoiceRows::DeleteRows(const QList<int> &selectedRows)
{
    const QList<int> rows = RowCommands::deletionOrder(selectedRows, int(items.size()));
    if (rows.isEmpty())
        return -1;
    if (Messages::ask(m_parent, QStringLiteral("你确认要删除选定的信息内容吗？"), QStringLiteral("确认"),
                      Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No) != Messages::Yes)
        return -1;
    for (int row : rows)
        items.removeAt(row);
    return RowCommands::rowAfterDeletion(rows, int(items.size()));
}

int ChoiceRows::MoveRow(int currentRow, const QList<int> &selectedRows, bool up)
{
    // An empty list returns -1 without a message; whether the selection allows a move is left to
    // singleRowForMove, which is given the message parent.
    if (items.isEmpty() || !RowCommands::singleRowForMove(m_parent, int(selectedRows.size())))
        return -1;
    const int target = RowCommands::moveTarget(currentRow, up, int(items.size()));
    // A negative target leaves items unchanged and is returned as it is.
    if (target >= 0)
        items.swapItemsAt(currentRow, target);
    return target;
}

bool ChoiceRows::CanInsert(const QList<int> &selectedRows) const
{
    // Only selected indexes inside items count: with three items, a selection of {5} alone is
    // rejected with a message.
    const bool any = std::any_of(selectedRows.begin(), selectedRows.end(),
                                 [this](int row) { return row >= 0 && row < items.size(); });
    if (items.isEmpty() || !any) {
        inform(m_parent, QStringLiteral("请选择有效的信息内容。"));
        return false;
    }
    return true;
}
