#pragma once
// A tree of nodes made to be shown in a grid, one row per visible node: expanded nodes show
// their children, and the tree maps its visible nodes to consecutive row numbers and back. The
// cell values of tree rows are not stored here: the tree's events supply and receive them.
//
// The tree owns every node it created (also nodes not yet attached under a parent); a node is
// freed by Delete/DeleteChild or with its tree. The grid that shows a tree is TLxExtGrid
// (LxExtGrid.h), which binds a TLxExtTree to it.
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_set>

class QBrush;
class QObject;
class QColor;
class QFont;
class TXBTree;
class TXColumn;
class TXNode;

class EXBTreeException : public std::runtime_error
{
public:
    explicit EXBTreeException(const char *what) : std::runtime_error(what) {}
};

enum class TXDrawStateFlag { xdSelected = 0x1, xdFocused = 0x2, xdFixed = 0x4 };
Q_DECLARE_FLAGS(TXDrawState, TXDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TXDrawState)

// One cell value of a tree row, asked (Kind 1 display text, 2 edit text) or handed back (0).
struct TXBCellParams {
    quint8 Kind = 0;
    int Row = 0;
    int Col = 0;
    QObject *Grid = nullptr;    // the TLxExtGrid
    TXColumn *Column = nullptr; // the column model's column of the grid column, or none
    TXNode *Node = nullptr;
    bool Valid = false;
    QString Caption;            // the column's caption
    QString Expression;         // the column's key
    QString Value;              // the cell value, in and out
};

// A cell of a row without a node (rows above the tree rows, blank rows below them).
struct TXBViewParams {
    quint8 Kind = 0;
    int Row = 0;
    int Col = 0;
    int RowCount = 0;
    QString Caption;
    QString Expression;
    QString Value;
};

class TXNode
{
public:
    // Every node belongs to a tree, which owns it from here on.
    explicit TXNode(TXBTree *tree);
    virtual ~TXNode();
    TXNode(const TXNode &) = delete;
    TXNode &operator=(const TXNode &) = delete;

    bool Selected = false;
    bool Expanded = true;
    int Key = 0;
    QString Text;

    // The row of a coalitioned node is shown as one merged cell.
    virtual bool Coalitioned() const { return m_coalitioned; }
    void SetCoalitioned(bool on) { m_coalitioned = on; }
    // A row whose node is read-only cannot be edited.
    virtual bool ReadOnly() const { return false; }
    // Two slots free for the user; cleared with the node.
    virtual void SetData(qintptr data) { m_data = data; }
    virtual void SetDataObject(std::shared_ptr<void> object) { m_object = std::move(object); }
    qintptr Data() const { return m_data; }
    const std::shared_ptr<void> &DataObject() const { return m_object; }
    // The colour named `key` by the tree's owner (the grid's named colours).
    virtual bool GetNamedColor(const QString &key, quint32 &color) const;

    TXBTree *Tree() const { return m_tree; }
    TXNode *Parent() const { return m_parent; }
    int ChildCount() const { return int(m_children.size()); }
    TXNode *Child(int index) const { return m_children.value(index); }
    bool HasChildren() const { return !m_children.isEmpty(); }
    int IndexOfChild(const TXNode *node) const;
    int Index() const; // -1 for the root
    int Level() const; // number of ancestors: the root is 0
    TXNode *NextSibling() const;

    // Children are created by the tree (CreateNode) and appended here; AddChild(node) moves a
    // node of the same tree under this one. Refused with EXBTreeException for a node of another
    // tree, the root, this node or one of its ancestors.
    TXNode *AddChild();
    void AddChild(TXNode *node);
    void InsertChild(int index, TXNode *node);
    // The root refuses with EXBTreeException "Root can NOT be deleted."; any other node is freed
    // by its parent with its whole subtree.
    void Delete();
    // Frees child `index` with its subtree; nothing for a bad index.
    void DeleteChild(int index);

    // Rows shown under this node: none when collapsed, else each child plus the rows under its
    // expanded children.
    int VisibleDescendantCount() const;
    // The node shown `k` rows below this one (0 = the first child); none outside.
    TXNode *NodeAtVisibleIndex(int k) const;
    // Asks the tree to repaint this node, its descendants when asked, and its ancestors.
    void Refresh(bool withChildren);

private:
    friend class TXBTree;
    void detach();

    TXBTree *m_tree;
    TXNode *m_parent = nullptr;
    QList<TXNode *> m_children;
    bool m_coalitioned = false;
    qintptr m_data = 0;
    std::shared_ptr<void> m_object;
};

class TXBTree
{
public:
    // `nodeFactory` makes the nodes (the root included); TXNode when not given.
    using NodeFactory = std::function<TXNode *(TXBTree *)>;
    explicit TXBTree(NodeFactory nodeFactory = {});
    virtual ~TXBTree();
    TXBTree(const TXBTree &) = delete;
    TXBTree &operator=(const TXBTree &) = delete;

    // Null only when the node factory failed.
    TXNode *Root() const { return m_root; }

    bool Enable() const { return m_enable; }
    void SetEnable(bool on);
    bool EnableRoot = false; // the root itself is the first row

    // --- events of the form (the value events carry the cell's params)
    std::function<void(TXBTree *sender)> OnDFTLeaf, OnWFTLeaf;
    std::function<void(TXNode *node, const QString &caption, const QString &expression, QString &value)> OnCaptionToValue;
    std::function<void(TXNode *node, const QString &caption, const QString &expression, const QString &value)>
        OnSetValueByCaption;
    std::function<void(TXNode *node, const QString &caption, const QString &expression, QString &value, bool &valid)>
        OnSetValueByCaptionEx;
    std::function<void(TXNode *node, const QString &caption, const QString &expression, TXDrawState state,
                       QBrush &brush, QFont &font, QColor &fontColor)>
        OnSetXColor;
    std::function<void(TXNode *node, const QString &caption, const QString &expression, bool state)> OnCheckSelect;
    std::function<void(TXBViewParams *params)> OnBlankRowCaptionToValue;
    std::function<void(TXNode *node)> OnExpanded, OnCollapsed;
    std::function<void(TXBCellParams *params)> OnGetBCellValue, OnSetBCellValue;

    // --- what a bound grid answers (the base tree has no grid)
    virtual TXNode *CurrentNode() const { return nullptr; }
    virtual void SelectNode(TXNode *) {}
    virtual void EnableChanged() {}
    virtual bool GetColorByKey(const QString &, quint32 &) const { return false; }
    // A node of the factory's class; none when its creation fails.
    virtual TXNode *CreateNode();
    virtual void DoDFTLeaf();
    virtual void DoWFTLeaf();
    // Called when the outermost EndUpdate ends.
    virtual void Changed() {}
    virtual void NodeChanged(TXNode *) {}
    virtual void RefreshAll() {}
    virtual void GetSelectedNodes(QList<TXNode *> &) const {}
    virtual void BeginUpdate() { ++m_update; }
    virtual void EndUpdate();
    // NodeChanged for the node, and for all its descendants (depth first) and ancestors when asked.
    virtual void RefreshNode(TXNode *node, bool withChildren, bool withAncestors);
    virtual void RefreshEditor() {}
    virtual void DoCollapsed(TXNode *node);
    virtual void DoExpanded(TXNode *node);
    // OnGetBCellValue alone when assigned, else OnCaptionToValue.
    virtual void GetBCellValue(TXBCellParams *params);
    // The first assigned of OnSetBCellValue, OnSetValueByCaptionEx, OnSetValueByCaption.
    virtual void SetBCellValue(TXBCellParams *params);
    virtual void DoBlankRowCaptionToValue(TXBViewParams *params);

    // Rows: the root's visible descendants, plus the root itself with EnableRoot.
    int VisibleCount() const;
    TXNode *NodeAtRow(int row) const;
    bool IsUpdating() const { return m_update > 0; }
    void DoCheckSelect(TXNode *node, const QString &caption, bool state, const QString &expression);
    bool IsDestroying() const { return m_destroying; }
    // Every node of the tree, attached or not.
    int NodeCount() const { return int(m_nodes.size()); }

private:
    friend class TXNode;

    NodeFactory m_factory;
    std::unordered_set<TXNode *> m_nodes;
    TXNode *m_root = nullptr;
    int m_update = 0;
    bool m_enable = false;
    bool m_destroying = false;
};
