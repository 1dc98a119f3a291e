#pragma once
// Small routines the project editor and its dialogs share: the record on every tree node, adding
// nodes to the two tree controls, node images, the file-name check and the launcher of the
// sheet designer.
#include "KyProjectUnit.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTreeWidgetItem>

#include <utility>

class QTreeWidget;
class QWidget;

// A tree node owning its record; the record goes with the node.
class TNodeItem : public QTreeWidgetItem
{
public:
    static constexpr int ItemType = QTreeWidgetItem::UserType + 17;
    explicit TNodeItem(const TNodeRec &rec) : QTreeWidgetItem(ItemType), Rec(rec) {}
    TNodeRec Rec;

    // The caption and image a node is created with are answered from here instead of being stored
    // value by value: large projects create thousands of nodes at once. Anything set on the node
    // later is stored and answered as usual.
    void setInitial(const QString &text, int imageIndex);
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    enum : unsigned { OwnText = 1, OwnImage = 2, OwnImageIndex = 4 };
    QString m_text;
    int m_imageIndex = -1;
    unsigned m_own = OwnText | OwnImage | OwnImageIndex;   // roles stored in the base item
};

// The record of a node; null for no node or a node without one.
TNodeRec *NodeRecOf(QTreeWidgetItem *item);
const TNodeRec *NodeRecOf(const QTreeWidgetItem *item);
// Kind of a node's record, 0 without one.
int NodeKind(const QTreeWidgetItem *item);

TNodeRec MakeNodeRec(int id, const QString &name, int kind, int parentId);

// The template view and the time view (one column). Without a parent the node goes to the top
// level; InsertTreeNode places it before `sibling`, under the same parent.
QTreeWidgetItem *AddTreeNode(const TNodeRec &rec, QTreeWidgetItem *parent, QTreeWidget *tree);
QTreeWidgetItem *InsertTreeNode(const TNodeRec &rec, QTreeWidgetItem *sibling, QTreeWidget *tree);
// The sequence view's list (name column 0, attachment mark column 1): the same placement.
QTreeWidgetItem *AddTreeListNode(const TNodeRec &rec, QTreeWidgetItem *parent, QTreeWidget *list);
QTreeWidgetItem *InsertTreeListNode(const TNodeRec &rec, QTreeWidgetItem *sibling, QTreeWidget *list);

// The nodes of a built view (EditorViews.h), made but in no control yet. Until a control takes
// them they are plain data, so they may be made on another thread and handed over. Whatever no
// control took goes with this.
struct TViewItems {
    QList<QTreeWidgetItem *> Nodes;   // one for each node of the view, in its order
    QList<QTreeWidgetItem *> Roots;

    TViewItems() = default;
    TViewItems(TViewItems &&other) noexcept
        : Nodes(std::exchange(other.Nodes, {})), Roots(std::exchange(other.Roots, {}))
    {
    }
    TViewItems &operator=(TViewItems &&other) noexcept
    {
        TViewItems gone(std::move(*this));
        Nodes = std::exchange(other.Nodes, {});
        Roots = std::exchange(other.Roots, {});
        return *this;
    }
    ~TViewItems() { qDeleteAll(Roots); }
    // The roots, for a control that takes them (and with them every node; Nodes stays readable).
    QList<QTreeWidgetItem *> TakeRoots() { return std::exchange(Roots, {}); }
};
struct TViewTree;
TViewItems MakeViewItems(const TViewTree &view);

// Index into the shared node images of a kind (1 -> 12, 2 -> 1, 3 -> 2, 4 -> 3, 5 -> 14,
// 6 -> 61); -1 for any other kind, which keeps the control's default image.
int NodeImageIndex(int kind);
// Role under which a node keeps its image index.
inline constexpr int NodeImageRole = Qt::UserRole + 41;
QIcon NodeImage(int index);
void SetNodeImage(QTreeWidgetItem *node);

// The hourglass while the project or a view is changed; restored on every way out.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// At most 260 characters and none of \ / : * ? " < > | (an empty name passes).
bool IsValidFileName(const QString &name);

// File name of the designer library in the program folder.
QString DesignerLibraryFile();

// Opens the sheet designer on `sheetText` (loaded from the program folder for this one call).
// True only when the user saved and the designer handed back non-empty text, which then
// replaces `sheetText`. A missing library, a failed load, a missing export or an error give
// false and leave `sheetText` alone, without a message.
bool DesignSheet(QWidget *owner, const QString &title, QByteArray &sheetText, int format, unsigned flags);
