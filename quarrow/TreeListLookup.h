#pragma once
// Finding nodes in the sequence view's list.
class QTreeWidget;
class QTreeWidgetItem;

// The first node, in the list's flat order over all levels (hidden ones included), whose kind is
// template and whose id is `templateId`; null when there is none.
QTreeWidgetItem *FindTemplateListNode(QTreeWidget *list, int templateId);
