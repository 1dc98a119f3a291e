#pragma once
// The choice list a "选" cell keeps in its note, and the ".pklst" file that holds one:
//   <?xml version="1.0" encoding="GB2312"?><PickSet DisplayMode="0" Content="..."/>
// List mode (DisplayMode 0): `Content` holds the items in order, each trimmed (two blanks when
// empty), its GBK bytes Base64-encoded with line breaks, joined by ",". Tree mode (1): every
// element below the root is a node with `Name`, `Type` (0 category, 1 entry) and `Content`.
// Any other mode is an empty list. The text is GBK on its way through the XML reader, as the
// note's 8-bit text always was.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace ChoiceList {

struct Node {
    QString name;
    int type = -1;
    QString content;
    int parent = -1;   // index of the parent node in Document::nodes; -1 at the top
};

struct Document {
    int displayMode = 0;
    bool pickSet = true;  // the root is PickSet (an empty text counts as one); other XML is read alike
    QStringList items;    // list mode
    QList<Node> nodes;    // tree mode, each node after its parent, siblings in file order
    bool isList() const { return displayMode == 0; }
    bool isTree() const { return displayMode == 1; }
    // A text that building a list would not give back: another mode, or XML of another kind.
    bool isForeign() const { return !pickSet || (!isList() && !isTree()); }
};

// Elements nested deeper than this are not read: no list made by hand goes near it.
constexpr int MaxDepth = 256;

// An empty text is an empty list. Text the XML reader refuses gives nullopt and a reason.
std::optional<Document> parse(const QString &listXml, QString *error = nullptr);
// The list-mode text of these items.
QString build(const QStringList &items);

// One item as stored and back.
QString encodeItem(const QString &item);
QString decodeItem(const QString &piece);

// ".pklst" files. Writing is atomic; reading refuses what parse refuses.
bool saveFile(const QString &path, const QStringList &items, QString *error = nullptr);
std::optional<Document> loadFile(const QString &path, QString *error = nullptr);

} // namespace ChoiceList

// The list the dialog edits, with the rules of its commands. Rows are 0-based here; the grid
// shows row r as number r + 1. Each command returns the row to make current, or -1 when it did
// nothing; messages go through the message service.
class ChoiceRows
{
public:
    explicit ChoiceRows(QWidget *messageParent = nullptr) : m_parent(messageParent) {}

    QStringList items;

    int AddRow();
    // Asks "你确认要删除选定的信息内容吗？" first.
    int DeleteRows(const QList<int> &selectedRows);
    // Only one row at a time ("移动的行数只针对单行，请重新选择。").
    int MoveRow(int currentRow, const QList<int> &selectedRows, bool up);
    // The check of "插入": a row must be there and selected ("请选择有效的信息内容。").
    bool CanInsert(const QList<int> &selectedRows) const;

private:
    QWidget *m_parent;
};
