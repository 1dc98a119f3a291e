/*
 * Builds the editor's three views as index-linked TViewTree values from the template library, the
 * tables grouped by template and the table list, and answers the placement and move questions the
 * editor asks before it changes its controls. The builders add nodes only through TViewTree::add
 * and insert, which append to Nodes, so an index stays valid until pruneEmptyNodes compacts a
 * filtered template view. Each builder names its first root after the project as its last step,
 * after any pruning. FindMonthSlot, QuickCopyPosition, NewTablePosition and DecideMove work on
 * plain lists of captions, kinds or siblings and touch no tree.
 */
#include "EditorViews.h"

#include "DelphiText.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

// Set on attachment rows of the sequence view, and read back there to tell an attachment row from
// other containers when a template below it brings tables.
const QString kAttachmentMark = QStringLiteral("附");

// The library's type id becomes the node kind and its item id the node id; builders later look
// tables up and expand children by that id.
TNodeRec nodeRec(const TLibraryRecord &rec)
{
    return TNodeRec{rec.TypeId, rec.ItemId, rec.Name, rec.ParentId};
}

// Only Text changes, so the first node's record keeps its own name; a tree without roots is left
// as it is.
void nameFirstNode(TViewTree &tree, const QString &projectName)
{
    if (!tree.Roots.isEmpty())
        tree.Nodes[tree.Roots.first()].Text = projectName;
}

// Records other than templates pass, and so does every record when there is no key. A template
// passes when the key matches its spelling code ignoring case, or its name exactly as typed.
bool filterTakes(const TLibraryRecord &rec, const QString *key)
{
    if (!key || rec.TypeId != nkTemplate)
        return true;
    return Delphi::upperCase(rec.SpellingCode).contains(Delphi::upperCase(*key)) || rec.Name.contains(*key);
}

// The nodes still reachable from the roots, renumbered in depth-first order.
TViewTree compacted(const TViewTree &tree)
{
    // flatOrder lists a parent before its children, so renumbered already holds the parent's new
    // index when a child is copied, and nodes no longer linked from the roots are not listed and
    // drop out. Example: root 0 with children 1 and 2, where 1 was unlinked: 0 stays 0 and 2
    // becomes 1.
    TViewTree out;
    QHash<int, int> renumbered;
    for (int old : tree.flatOrder()) {
        const TViewNode &node = tree.Nodes[old];
        TViewNode copy = node;
        copy.Children.clear();
        copy.Parent = node.Parent < 0 ? -1 : renumbered.value(node.Parent);
        const int index = int(out.Nodes.size());
        renumbered.insert(old, index);
        out.Nodes.append(copy);
        out.childrenOf(copy.Parent).append(index);
    }
    return out;
}

// Deletes every node below the top level that is neither a template nor a table and has no
// children left, children before parents, so that branches emptied by the filter go.
void pruneEmptyNodes(TViewTree &tree)
{
    // Walking the depth-first order backwards visits each child before its parent, so a folder
    // whose only children were just removed is already empty when its turn comes. Example:
    // top-level R > F > G with G empty: G is unlinked, then F; R stays because it is top level.
    const QList<int> order = tree.flatOrder();
    bool pruned = false;
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        TViewNode &node = tree.Nodes[*it];
        if (node.Parent < 0 || node.Rec.Kind == nkTemplate || node.Rec.Kind == nkTable || !node.Children.isEmpty())
            continue;
        // The node stays in Nodes and is only unlinked from its parent; compacted then drops it
        // and renumbers, which invalidates any index taken before.
        tree.childrenOf(node.Parent).removeOne(*it);
        pruned = true;
    }
    if (pruned)
        tree = compacted(tree);
}

} // namespace

QString NodeCaption(const QString &name)
{
    if (name.size() <= NodeCaptionLength)
        return name;
    // Example: a 300-unit name keeps 259 units plus the ellipsis, 260 in all; when unit 258 is a
    // high surrogate only 258 units are kept, so the result is 259 and no surrogate pair is split.
    qsizetype keep = NodeCaptionLength - 1;
    if (name.at(keep - 1).isHighSurrogate())   // never half a character
        --keep;
    return name.left(keep) + QChar(0x2026);
}

int TViewTree::add(const TNodeRec &rec, int parent)
{
    // Inserting at the current child count appends.
    return insert(rec, parent, int(childrenOf(parent).size()));
}

int TViewTree::insert(const TNodeRec &rec, int parent, int position)
{
    TViewNode node;
    node.Rec = rec;
    node.Text = NodeCaption(rec.Name);
    node.Parent = parent;
    // New nodes always go to the end of Nodes, so existing indexes never shift; only the parent's
    // child list takes the position.
    const int index = int(Nodes.size());
    Nodes.append(node);
    childrenOf(parent).insert(position, index);
    return index;
}

QList<int> TViewTree::flatOrder() const
{
    QList<int> order;
    order.reserve(Nodes.size());
    // An explicit stack keeps deep trees off the call stack; children are pushed in reverse so the
    // first child is popped first, giving pre-order.
    std::vector<int> stack(Roots.crbegin(), Roots.crend());
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        order.append(node);
        const QList<int> &children = Nodes[node].Children;
        stack.insert(stack.end(), children.crbegin(), children.crend());
    }
    return order;
}

// The builders walk the library depth-first with a stack of their own (a library may be damaged
// into any depth), each item's children placed once per build: a library whose item ids repeat
// or whose parents form a loop still gives a finite tree.

TViewTree BuildTemplateView(const TemplateLibrary &library, const TTablesByTemplate &tables,
                            const QString &projectName, const QString *filterKey)
{
    TViewTree tree;
    QSet<int> expanded;
    struct Level {
        int parentId;
        int node;
    };
    // Each Level pairs a library parent id with the tree node its children go under; {-1, -1}
    // starts at the library's top level and the top of the tree.
    std::vector<Level> stack{{-1, -1}};
    while (!stack.empty()) {
        const Level level = stack.back();
        stack.pop_back();
        // A parent id already expanded is skipped: with repeated ids only the first item popped
        // gets the children, and a loop of parents stops here.
        if (expanded.contains(level.parentId))
            continue;
        expanded.insert(level.parentId);
        QList<int> created;
        for (int index : library.children(level.parentId)) {
            const TLibraryRecord &rec = library.records()[index];
            if (!filterTakes(rec, filterKey))
                continue;
            // A record the filter refuses is neither added nor pushed, so its library children are
            // never visited.
            const int node = tree.add(nodeRec(rec), level.node);
            // Under a template its tables come first, then its own library children.
            if (rec.TypeId == nkTemplate) {
                for (const TTableRecord &table : tables.value(rec.ItemId))
                    tree.add(table.NodeRec(), node);
            }
            created.append(node);
        }
        // Pushed in reverse so the first created node is expanded first, keeping the library order
        // depth-first.
        for (auto it = created.crbegin(); it != created.crend(); ++it)
            stack.push_back({tree.Nodes[*it].Rec.Id, *it});
    }
    // Pruning comes before naming because compacting renumbers the nodes.
    if (filterKey)
        pruneEmptyNodes(tree);
    nameFirstNode(tree, projectName);
    return tree;
}

TViewTree BuildSequenceView(const TemplateLibrary &library, const TTablesByTemplate &tables,
                            const QString &projectName)
{
    TViewTree tree;
    QSet<int> expanded;
    // Building a level places the records of one parent; each node placed is visited in turn
    // afterwards: a template's tables go in before it, then its own level is built.
    const auto buildLevel = [&](int parentId, int parentNode) {
        QList<int> created;
        if (expanded.contains(parentId))
            return created;
        expanded.insert(parentId);
        // A template's library children are its attached-table entries; they become rows beside
        // the template instead of children.
        const bool underTemplate = parentNode >= 0 && tree.Nodes[parentNode].Rec.Kind == nkTemplate;
        for (int index : library.children(parentId)) {
            const TLibraryRecord &rec = library.records()[index];
            TNodeRec r = nodeRec(rec);
            int node;
            if (underTemplate) {
                // An attachment row stands right after its template: the later one in library
                // order comes first.
                r.Name = tree.Nodes[parentNode].Rec.Name + QStringLiteral(" - ") + rec.Name;
                const int container = tree.Nodes[parentNode].Parent;
                // With entries A then B under template T the siblings read T, T - B, T - A. The
                // container is read before the insert, which may grow Nodes.
                node = tree.insert(r, container, tree.position(parentNode) + 1);
                tree.Nodes[node].Mark = kAttachmentMark;
                tree.Nodes[node].Hidden = true;
            } else {
                node = tree.add(r, parentNode);
                // Only templates start hidden here; their tables are inserted as visible siblings
                // when the template is popped from the stack.
                tree.Nodes[node].Hidden = rec.TypeId == nkTemplate;
            }
            created.append(node);
        }
        return created;
    };
    std::vector<int> stack;
    // Top-level records are placed first, then visited in library order through the stack.
    const QList<int> top = buildLevel(-1, -1);
    stack.assign(top.crbegin(), top.crend());
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        // Copied, not referenced: the inserts below append to Nodes, which may move its elements.
        const TNodeRec rec = tree.Nodes[node].Rec;
        if (rec.Kind == nkTemplate) {
            const QList<TTableRecord> own = tables.value(rec.Id);
            const int container = tree.Nodes[node].Parent;
            for (const TTableRecord &table : own)
                tree.insert(table.NodeRec(), container, tree.position(node));
            // A template directly under an attachment row makes that row visible once it brings
            // tables. The tables themselves are not pushed, so they are never expanded.
            if (!own.isEmpty() && container >= 0 && tree.Nodes[container].Mark == kAttachmentMark)
                tree.Nodes[container].Hidden = false;
        }
        const QList<int> created = buildLevel(rec.Id, node);
        stack.insert(stack.end(), created.crbegin(), created.crend());
    }
    nameFirstNode(tree, projectName);
    return tree;
}

TViewTree BuildMonthView(const QList<TTableRecord> &tables, const QString &projectName)
{
    TViewTree tree;
    // The root's record keeps this caption; only its shown Text becomes the project name at the
    // end.
    const int root = tree.add(TNodeRec{nkTimeRoot, 0, QStringLiteral("年份视图"), -1}, -1);
    struct Dated {
        const TTableRecord *table;
        QString month;
    };
    QList<Dated> dated;
    QStringList months;
    for (const TTableRecord &table : tables) {
        const QDate date = table.Created();
        if (!date.isValid())
            continue;
        // Holds a pointer into `tables`, which outlives this function.
        Dated entry{&table, MonthText(date)};
        if (!months.contains(entry.month))
            months.append(entry.month);
        dated.append(entry);
    }
    // The captions pad the year to four digits and the month to two, so text order follows the
    // date, e.g. 2023年09月 sorts before 2023年10月.
    std::sort(months.begin(), months.end());
    QHash<QString, int> monthNodes;
    for (int i = 0; i < months.size(); ++i)
        monthNodes.insert(months[i], tree.add(TNodeRec{nkMonth, i + 1, months[i], 0}, root));
    for (const Dated &entry : dated)
        tree.add(entry.table->NodeRec(), monthNodes.value(entry.month));
    nameFirstNode(tree, projectName);
    return tree;
}

QString MonthText(const QDate &date)
{
    return QStringLiteral("%1年%2月").arg(Delphi::formatDigits(date.year(), 4), Delphi::formatDigits(date.month(), 2));
}

TMonthSlot FindMonthSlot(const QStringList &monthCaptions, const QDate &date)
{
    TMonthSlot slot;
    slot.Text = MonthText(date);
    // The captions must already be sorted as text for the first larger one to mark the slot.
    // Example: groups 2023年01月, 2023年05月 and a March 2023 date give Index 1 without Exists; a June
    // date gives Index 2, the count.
    slot.Index = int(monthCaptions.size());
    for (int i = 0; i < monthCaptions.size(); ++i) {
        if (monthCaptions[i] == slot.Text) {
            slot.Index = i;
            slot.Exists = true;
            break;
        }
        if (monthCaptions[i] > slot.Text) {
            slot.Index = i;
            break;
        }
    }
    return slot;
}

int QuickCopyPosition(const QList<int> &childKinds)
{
    // Stops at the first child that is not a table, the end of the leading run of tables; all
    // tables or no children give -1, after the last child. Example: table, table, attachment gives
    // 2.
    for (int i = 0; i < childKinds.size(); ++i)
        if (childKinds[i] != nkTable)
            return i;
    return -1;
}

int NewTablePosition(const QList<int> &childKinds)
{
    // indexOf gives -1 when there is no attached-table entry, which places the table after the
    // last child.
    return int(childKinds.indexOf(nkAttachment));
}

TMoveDecision DecideMove(int viewMode, const QList<TMoveSibling> &siblings, int at, bool down)
{
    TMoveDecision decision;
    // A position out of range or a node that is not a table gets the end-of-list refusal for the
    // direction; the ids stay 0.
    if (at < 0 || at >= siblings.size() || siblings[at].Kind != nkTable) {
        decision.Refusal = down ? QStringLiteral("已经是最后一个节点。") : QStringLiteral("已经是第一个节点。");
        return decision;
    }
    const TMoveSibling &self = siblings[at];
    int other = -1;
    if (viewMode == vmSequence) {
        // Hidden rows are stepped over; only a table of the same template is a partner.
        const int step = down ? 1 : -1;
        // Scans outward from the table until the first visible row or either end.
        for (int i = at + step; i >= 0 && i < siblings.size() && other < 0; i += step)
            if (!siblings[i].Hidden)
                other = i;
        if (other < 0) {
            decision.Refusal = down ? QStringLiteral("已经是最后一个节点。") : QStringLiteral("已经是第一个节点。");
            return decision;
        }
        if (siblings[other].Kind != nkTable || siblings[other].ParentId != self.ParentId) {
            decision.Refusal = QStringLiteral("只能在同一个模板之间进行移动。");
            return decision;
        }
    } else if (down) {
        if (at + 1 >= siblings.size()) {
            decision.Refusal = QStringLiteral("已经是最后一个节点。");
            return decision;
        }
        other = at + 1;
        if (siblings[other].Kind == nkAttachment) {
            decision.Refusal = QStringLiteral("主表要在附表前面。");
            return decision;
        }
        // Only tables have places in the project file to swap with.
        if (siblings[other].Kind != nkTable) {
            decision.Refusal = QStringLiteral("已经是最后一个节点。");
            return decision;
        }
    } else {
        // Only a table above has a place in the project file to swap with.
        if (at <= 0 || siblings[at - 1].Kind != nkTable) {
            decision.Refusal = QStringLiteral("已经是第一个节点。");
            return decision;
        }
        other = at - 1;
    }
    // FirstId is always the earlier of the two in sibling order. NewPosition counts the moving
    // node itself: moving down from 2 past 3 gives 4, moving up from 2 to 1 gives 1; in the
    // sequence view, stepping over a hidden row at 3 to the table at 4 gives 5.
    decision.FirstId = down ? self.Id : siblings[other].Id;
    decision.SecondId = down ? siblings[other].Id : self.Id;
    decision.NewPosition = down ? other + 1 : other;
    return decision;
}
