/*
 * Implements a tree whose nodes register in their tree's node set from construction, so the tree
 * can free every node, attached or not, when it is destroyed. A node's destructor frees its
 * children from last to first, unhooks itself from its parent and leaves the set. While the tree
 * itself is being destroyed, the destructor skips all of that, because the tree's loop frees every
 * node in set order. Visible rows are mapped by walking expanded children recursively, counting
 * each child plus its visible block. The tree's dispatchers forward to whichever callbacks are
 * assigned.
 */
#include "XBTree.h"

// --- TXNode ---------------------------------------------------------------------------------------

TXNode::TXNode(TXBTree *tree) : m_tree(tree)
{
    // A node without a tree is refused, since registration, destruction and colour lookup all go
    // through m_tree.
    if (!tree)
        throw EXBTreeException("A node needs its tree.");
    tree->m_nodes.insert(this);
}

TXNode::~TXNode()
{
    // A tree being destroyed frees every node itself; otherwise the subtree goes with the node.
    if (m_tree->m_destroying)
        return;
    // Taking the last child each time keeps DeleteChild off the front of the list. Each child's
    // destructor frees its own subtree the same way.
    while (!m_children.isEmpty())
        DeleteChild(int(m_children.size()) - 1);
    // detach does nothing when Delete or DeleteChild has already cleared the parent.
    detach();
    m_tree->m_nodes.erase(this);
}

void TXNode::detach()
{
    if (m_parent) {
        m_parent->m_children.removeOne(this);
        m_parent = nullptr;
    }
}

bool TXNode::GetNamedColor(const QString &key, quint32 &color) const
{
    return m_tree->GetColorByKey(key, color);
}

int TXNode::IndexOfChild(const TXNode *node) const
{
    // Returns -1 when node is not a direct child.
    return int(m_children.indexOf(const_cast<TXNode *>(node)));
}

int TXNode::Index() const
{
    return m_parent ? m_parent->IndexOfChild(this) : -1;
}

int TXNode::Level() const
{
    int level = 0;
    for (const TXNode *p = m_parent; p; p = p->m_parent)
        ++level;
    return level;
}

TXNode *TXNode::NextSibling() const
{
    if (!m_parent)
        return nullptr;
    // Child returns null for an index past the end, so the last child has no next sibling.
    return m_parent->Child(Index() + 1);
}

TXNode *TXNode::AddChild()
{
    // CreateNode returns null when the factory throws, and that null is returned without attaching
    // anything.
    TXNode *node = m_tree->CreateNode();
    if (node)
        AddChild(node);
    return node;
}

void TXNode::AddChild(TXNode *node)
{
    InsertChild(ChildCount(), node);
}

void TXNode::InsertChild(int index, TXNode *node)
{
    // All checks run before anything moves, so a refused insert leaves the tree unchanged. The
    // walk up from this node also refuses placing a node under one of its own descendants.
    if (!node || node->m_tree != m_tree)
        throw EXBTreeException("A node can only be placed in its own tree.");
    if (node == m_tree->Root())
        throw EXBTreeException("The root has no parent.");
    for (const TXNode *p = this; p; p = p->m_parent)
        if (p == node)
            throw EXBTreeException("A node cannot be placed under itself.");
    node->detach();
    node->m_parent = this;
    // The index is clamped after detach. For example, index 10 among 3 children appends at 3.
    // Within the same parent, positions are counted with the moved node already removed.
    m_children.insert(std::clamp(index, 0, ChildCount()), node);
}

void TXNode::Delete()
{
    // A non-root node without a parent was never attached, or was detached. It deletes itself, and
    // its destructor removes it from the tree's set.
    if (!m_parent) {
        if (this == m_tree->Root())
            throw EXBTreeException("Root can NOT be deleted.");
        delete this; // a node never attached
        return;
    }
    m_parent->DeleteChild(Index());
}

void TXNode::DeleteChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return;
    // The parent link is cleared first, so the destructor's detach leaves this list alone.
    TXNode *child = m_children.takeAt(index);
    child->m_parent = nullptr;
    delete child;
}

int TXNode::VisibleDescendantCount() const
{
    // The count depends only on this node's expanded state and its descendants', not on whether
    // this node is shown itself.
    if (!Expanded)
        return 0;
    int count = 0;
    for (const TXNode *child : m_children)
        count += 1 + child->VisibleDescendantCount();
    return count;
}

// Each child takes one row, followed by its visible block. For example, with children A (two rows
// below it) and B: k=0 is A, k=1 and k=2 are A's rows 0 and 1, and k=3 is B.
TXNode *TXNode::NodeAtVisibleIndex(int k) const
{
    if (k < 0 || !Expanded)
        return nullptr;
    int j = 0;
    for (TXNode *child : m_children) {
        if (k == j)
            return child;
        const int block = child->VisibleDescendantCount();
        if (k <= j + block)
            return child->NodeAtVisibleIndex(k - j - 1);
        j += block + 1;
    }
    return nullptr;
}

void TXNode::Refresh(bool withChildren)
{
    m_tree->RefreshNode(this, withChildren, true);
}

// --- TXBTree --------------------------------------------------------------------------------------

TXBTree::TXBTree(NodeFactory nodeFactory) : m_factory(std::move(nodeFactory))
{
    // The root comes from the same factory. If the factory fails, the root stays null and row
    // mapping returns nothing.
    m_root = CreateNode();
}

TXBTree::~TXBTree()
{
    // The flag is set first so node destructors return at once. The set is moved out so the loop
    // never iterates the member itself.
    m_destroying = true;
    const std::unordered_set<TXNode *> nodes = std::move(m_nodes);
    m_nodes.clear();
    for (TXNode *node : nodes)
        delete node;
}

void TXBTree::SetEnable(bool on)
{
    m_enable = on;
    EnableChanged();
}

TXNode *TXBTree::CreateNode()
{
    try {
        // Exceptions from the factory or from the node constructor become a null result.
        return m_factory ? m_factory(this) : new TXNode(this);
    } catch (...) {
        return nullptr;
    }
}

void TXBTree::DoDFTLeaf()
{
    if (OnDFTLeaf)
        OnDFTLeaf(this);
}

void TXBTree::DoWFTLeaf()
{
    if (OnWFTLeaf)
        OnWFTLeaf(this);
}

void TXBTree::EndUpdate()
{
    // Surplus calls don't drive the count below zero, and each call made at zero still fires
    // Changed.
    if (m_update > 0)
        --m_update;
    if (m_update == 0)
        Changed();
}

void TXBTree::RefreshNode(TXNode *node, bool withChildren, bool withAncestors)
{
    if (!node)
        return;
    NodeChanged(node);
    if (withChildren) {
        // Depth first, without recursion.
        QList<TXNode *> stack;
        // Children are pushed in reverse order, so they pop in child order, which gives the same
        // preorder as recursion would.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.append(node->Child(i));
        while (!stack.isEmpty()) {
            TXNode *n = stack.takeLast();
            NodeChanged(n);
            for (int i = n->ChildCount() - 1; i >= 0; --i)
                stack.append(n->Child(i));
        }
    }
    if (withAncestors)
        for (TXNode *p = node->Parent(); p; p = p->Parent())
            NodeChanged(p);
}

void TXBTree::DoCollapsed(TXNode *node)
{
    if (OnCollapsed)
        OnCollapsed(node);
}

void TXBTree::DoExpanded(TXNode *node)
{
    if (OnExpanded)
        OnExpanded(node);
}

void TXBTree::GetBCellValue(TXBCellParams *params)
{
    // OnGetBCellValue takes precedence. The caption fallback fills params->Value through its
    // reference argument.
    if (OnGetBCellValue)
        OnGetBCellValue(params);
    else if (OnCaptionToValue)
        OnCaptionToValue(params->Node, params->Caption, params->Expression, params->Value);
}

void TXBTree::SetBCellValue(TXBCellParams *params)
{
    // Only the first assigned handler runs, and only OnSetValueByCaptionEx can report validity,
    // through params->Valid.
    if (OnSetBCellValue)
        OnSetBCellValue(params);
    else if (OnSetValueByCaptionEx)
        OnSetValueByCaptionEx(params->Node, params->Caption, params->Expression, params->Value, params->Valid);
    else if (OnSetValueByCaption)
        OnSetValueByCaption(params->Node, params->Caption, params->Expression, params->Value);
}

void TXBTree::DoBlankRowCaptionToValue(TXBViewParams *params)
{
    if (OnBlankRowCaptionToValue)
        OnBlankRowCaptionToValue(params);
}

int TXBTree::VisibleCount() const
{
    if (!m_root)
        return 0;
    // With EnableRoot the root takes row 0, so NodeAtRow subtracts one before asking the root.
    return m_root->VisibleDescendantCount() + (EnableRoot ? 1 : 0);
}

TXNode *TXBTree::NodeAtRow(int row) const
{
    if (row < 0 || !m_root)
        return nullptr;
    if (EnableRoot) {
        if (row == 0)
            return m_root;
        --row;
    }
    return m_root->NodeAtVisibleIndex(row);
}

void TXBTree::DoCheckSelect(TXNode *node, const QString &caption, bool state, const QString &expression)
{
    // The handler takes expression before state, the reverse of this method's parameter order.
    if (OnCheckSelect)
        OnCheckSelect(node, caption, expression, state);
}
