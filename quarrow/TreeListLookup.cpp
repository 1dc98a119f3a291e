/*
 * Looks up a template node by id with an iterator over every item of the tree.
 */
#include "TreeListLookup.h"

#include "EditorSupport.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

QTreeWidgetItem *FindTemplateListNode(QTreeWidget *list, int templateId)
{
    // A null list gives null.
    if (!list)
        return nullptr;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        const TNodeRec *rec = NodeRecOf(*it);
        if (rec && rec->Kind == nkTemplate && rec->Id == templateId)
            return *it;
    }
    return nullptr;
}
