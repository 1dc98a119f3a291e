/*
 * Builds the tree items the editor's trees show and runs an external sheet designer library.
 * TNodeItem answers caption, icon and image index from the values given by setInitial until a
 * value for that role is stored through setData; after that the base item's stored value is
 * returned. Every node is made by makeNode, which takes its caption and image index from the
 * record's kind, and the add and insert helpers then place it under a parent, before a sibling or
 * at the top level. MakeViewItems builds a whole view unattached and links children by index.
 * DesignSheet loads the designer, passes it the sheet text and takes back the edited text only
 * when the designer reports a save.
 */
#include "EditorSupport.h"

#include "AppState.h"
#include "EditorViews.h"
#include "ProgramPaths.h"

#include <QColor>
#include <QFileInfo>
#include <QIcon>
#include <QHash>
#include <QLibrary>
#include <QTreeWidget>

#include <exception>

void TNodeItem::setInitial(const QString &text, int imageIndex)
{
    m_text = NodeCaption(text);
    m_imageIndex = imageIndex;
    // A negative index marks the icon and index roles as owned from the start, so data() never
    // serves an initial icon or the -1 index but falls through to the base item, which holds
    // nothing for them until set.
    m_own = imageIndex < 0 ? OwnImage | OwnImageIndex : 0;
}

QVariant TNodeItem::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The caption from setInitial is served only until a display or edit value is stored;
            // from then on the base item's value wins.
            if (!(m_own & OwnText))
                return m_text;
            break;
        case Qt::DecorationRole:
            if (!(m_own & OwnImage))
                return NodeImage(m_imageIndex);
            break;
        case NodeImageRole:
            if (!(m_own & OwnImageIndex))
                return m_imageIndex;
            break;
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void TNodeItem::setData(int column, int role, const QVariant &value)
{
    if (column == 0) {
        // The first value stored for a role takes over from the initial one.
        unsigned bit = 0;
        // Display and edit share one bit because QTreeWidgetItem keeps them as a single value; any
        // other role leaves bit 0, so m_own stays unchanged.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            bit = OwnText;
        else if (role == Qt::DecorationRole)
            bit = OwnImage;
        else if (role == NodeImageRole)
            bit = OwnImageIndex;
        m_own |= bit;
    }
    QTreeWidgetItem::setData(column, role, value);
}

TNodeRec *NodeRecOf(QTreeWidgetItem *item)
{
    // Null, or any item whose type is not TNodeItem::ItemType, gives null, so the static_cast runs
    // only on items that report that type.
    if (!item || item->type() != TNodeItem::ItemType)
        return nullptr;
    return &static_cast<TNodeItem *>(item)->Rec;
}

const TNodeRec *NodeRecOf(const QTreeWidgetItem *item)
{
    if (!item || item->type() != TNodeItem::ItemType)
        return nullptr;
    return &static_cast<const TNodeItem *>(item)->Rec;
}

int NodeKind(const QTreeWidgetItem *item)
{
    const TNodeRec *rec = NodeRecOf(item);
    // Items without a record, null included, count as kind 0.
    return rec ? rec->Kind : 0;
}

TNodeRec MakeNodeRec(int id, const QString &name, int kind, int parentId)
{
    return TNodeRec{kind, id, name, parentId};
}

namespace {

QTreeWidgetItem *makeNode(const TNodeRec &rec)
{
    auto *node = new TNodeItem(rec);
    node->setInitial(rec.Name, NodeImageIndex(rec.Kind));
    return node;
}

QTreeWidgetItem *addNode(const TNodeRec &rec, QTreeWidgetItem *parent, QTreeWidget *tree)
{
    // With neither a parent nor a tree the node is returned unattached, and the caller must place
    // or delete it.
    QTreeWidgetItem *node = makeNode(rec);
    if (parent)
        parent->addChild(node);
    else if (tree)
        tree->addTopLevelItem(node);
    return node;
}

QTreeWidgetItem *insertNode(const TNodeRec &rec, QTreeWidgetItem *sibling, QTreeWidget *tree)
{
    // Without a sibling the node is appended at the top level of `tree`, as addNode does.
    if (!sibling)
        return addNode(rec, nullptr, tree);
    QTreeWidgetItem *node = makeNode(rec);
    if (QTreeWidgetItem *parent = sibling->parent()) {
        // Inserting at the sibling's own index puts the new node directly before it.
        parent->insertChild(parent->indexOfChild(sibling), node);
    } else {
        // A sibling that is not yet in any tree widget falls back to the tree passed in.
        QTreeWidget *owner = sibling->treeWidget() ? sibling->treeWidget() : tree;
        owner->insertTopLevelItem(owner->indexOfTopLevelItem(sibling), node);
    }
    return node;
}

} // namespace

QTreeWidgetItem *AddTreeNode(const TNodeRec &rec, QTreeWidgetItem *parent, QTreeWidget *tree)
{
    return addNode(rec, parent, tree);
}

QTreeWidgetItem *InsertTreeNode(const TNodeRec &rec, QTreeWidgetItem *sibling, QTreeWidget *tree)
{
    return insertNode(rec, sibling, tree);
}

QTreeWidgetItem *AddTreeListNode(const TNodeRec &rec, QTreeWidgetItem *parent, QTreeWidget *list)
{
    return addNode(rec, parent, list);
}

QTreeWidgetItem *InsertTreeListNode(const TNodeRec &rec, QTreeWidgetItem *sibling, QTreeWidget *list)
{
    return insertNode(rec, sibling, list);
}

TViewItems MakeViewItems(const TViewTree &view)
{
    // Made detached and joined here: a control told of every insertion is several times slower
    // on large projects.
    TViewItems items;
    items.Nodes.reserve(view.Nodes.size());
    for (const TViewNode &node : view.Nodes) {
        QTreeWidgetItem *item = makeNode(node.Rec);
        // setText goes through TNodeItem::setData and sets OwnText, so a node named "A" with Text
        // "A (3)" shows "A (3)" rather than the caption.
        if (node.Text != node.Rec.Name)
            item->setText(0, node.Text);
        if (!node.Mark.isEmpty())
            item->setText(1, node.Mark);
        items.Nodes.append(item);
    }
    // Children are indexes into view.Nodes; they are linked only after every item exists, so a
    // child may come before or after its parent in the list.
    for (int i = 0; i < view.Nodes.size(); ++i) {
        const QList<int> &children = view.Nodes[i].Children;
        if (children.isEmpty())
            continue;
        QList<QTreeWidgetItem *> kids;
        kids.reserve(children.size());
        for (int child : children)
            kids.append(items.Nodes[child]);
        items.Nodes[i]->addChildren(kids);
    }
    items.Roots.reserve(view.Roots.size());
    // Roots are indexes as well; the caller adds the returned roots to its control.
    for (int root : view.Roots)
        items.Roots.append(items.Nodes[root]);
    return items;
}

int NodeImageIndex(int kind)
{
    switch (kind) {
    // Kinds without a mapping give -1, which setInitial treats as having no icon.
    case nkTimeRoot: return 12;
    case nkCategory: return 1;
    case nkAttachment: return 2;
    case nkTemplate: return 3;
    case nkTable: return 14;
    case nkMonth: return 61;
    default: return -1;
    }
}

QIcon NodeImage(int index)
{
    // Each icon is built once per index and kept for the program's life; an unknown index caches
    // an empty icon.
    static QHash<int, QIcon> cache;
    if (const auto it = cache.constFind(index); it != cache.constEnd())
        return *it;
    QIcon icon;
    switch (index) {
    case 12: icon = GlyphIcon(QStringLiteral("年"), QColor(0x6a, 0x4c, 0x93), 16); break;
    case 1: icon = GlyphIcon(QStringLiteral("类"), QColor(0xc0, 0x8a, 0x1e), 16); break;
    case 2: icon = GlyphIcon(QStringLiteral("附"), QColor(0x7a, 0x7a, 0x7a), 16); break;
    case 3: icon = GlyphIcon(QStringLiteral("模"), QColor(0x2f, 0x6e, 0xba), 16); break;
    case 14: icon = GlyphIcon(QStringLiteral("表"), QColor(0x2e, 0x8b, 0x57), 16); break;
    case 61: icon = GlyphIcon(QStringLiteral("月"), QColor(0xb2, 0x3a, 0x48), 16); break;
    default: break;
    }
    cache.insert(index, icon);
    return icon;
}

void SetNodeImage(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const int index = NodeImageIndex(NodeKind(node));
    // Kinds without an image leave the node as it is.
    if (index < 0)
        return;
    // Both calls store through TNodeItem::setData, so the node owns its index and icon afterwards.
    node->setData(0, NodeImageRole, index);
    node->setIcon(0, NodeImage(index));
}

bool IsValidFileName(const QString &name)
{
    // Names longer than 260 characters or holding any of the nine listed characters are rejected;
    // an empty name passes.
    if (name.size() > 260)
        return false;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (forbidden.contains(c))
            return false;
    return true;
}

QString DesignerLibraryFile()
{
#ifdef Q_OS_WIN
    return ProgramPaths::programFolder() + QStringLiteral("/Foliowright.dll");
#else
    return ProgramPaths::programFolder() + QStringLiteral("/libFoliowright.so");
#endif
}

bool DesignSheet(QWidget *owner, const QString &title, QByteArray &sheetText, int format, unsigned flags)
{
    const QString file = DesignerLibraryFile();
    // A missing library returns false just as a cancelled design does, leaving sheetText
    // untouched.
    if (!QFileInfo(file).isFile())
        return false;
    using DesignFn = int (*)(void *, const char *, const char *, char **, int, unsigned);
    using FreeFn = void (*)(void *);
    QLibrary library(file);
    // The designer's Qt objects may leave deferred work behind; keeping the code mapped avoids
    // running into an unmapped library when that work runs.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load())
        return false;
    auto design = reinterpret_cast<DesignFn>(library.resolve("DesignFolio2"));
    auto release = reinterpret_cast<FreeFn>(library.resolve("FoliowrightFree"));
    bool saved = false;
    if (design) {
        char *out = nullptr;
        try {
            const QByteArray titleUtf8 = title.toUtf8();
            const QByteArray in = sheetText;
            const int result = design(owner, titleUtf8.constData(), in.constData(), &out, format, flags);
            // Only result 1 with non-empty output counts as saved; any other outcome keeps
            // sheetText as it was.
            if (result == 1 && out && *out) {
                sheetText = QByteArray(out);
                saved = true;
            }
        } catch (...) {
            saved = false;
        }
        // The output buffer is handed back to the library's own free function, and only when the
        // library exports it.
        if (out && release)
            release(out);
    }
    // Because of PreventUnloadHint this call leaves the library's code in memory.
    library.unload();
    return saved;
}
