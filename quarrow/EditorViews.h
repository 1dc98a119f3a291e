#pragma once
// The three views of the project editor built as plain trees of node records (no widgets), and
// the rules that act on what a view shows: the filter, where a new or copied table goes, the
// month groups of the time view, and which moves of a table are allowed.
//
// The editor window turns a built tree into its tree controls and asks these rules before it
// changes them; tests call them directly.
#include "EditorLibrary.h"
#include "KyProjectUnit.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a tree, a status line or a message shows of a node's name: the name, cut to
// NodeCaptionLength characters (ending in "…") when it is longer. A damaged or hostile file may
// hold names of many megabytes, which no control can show without freezing; the record and the
// file keep the whole name.
inline constexpr int NodeCaptionLength = 260;
QString NodeCaption(const QString &name);

// The views, as TfrmEditor::ViewMode numbers them.
enum TEditorViewMode { vmTemplate = 0, vmSequence = 1, vmTime = 2 };

// One node of a built view.
struct TViewNode {
    TNodeRec Rec;
    QString Text;          // the caption (the first node of a view shows the project's name), cut
                           // as NodeCaption cuts it
    QString Mark;          // second column of the sequence view: "附" on attachment rows
    bool Hidden = false;   // the sequence view hides templates and attachment rows without tables
    int Parent = -1;       // index into TViewTree::Nodes; -1 at the top level
    QList<int> Children;   // indexes into TViewTree::Nodes, in order
};

// A built view: nodes referring to each other by index.
struct TViewTree {
    QList<TViewNode> Nodes;
    QList<int> Roots;

    // Adds a node with the record's name as caption as the last child of `parent` (-1: top level),
    // or before position `position` among its siblings; returns its index.
    int add(const TNodeRec &rec, int parent);
    int insert(const TNodeRec &rec, int parent, int position);
    // The children of `parent`, Roots for -1.
    QList<int> &childrenOf(int parent) { return parent < 0 ? Roots : Nodes[parent].Children; }
    const QList<int> &childrenOf(int parent) const { return parent < 0 ? Roots : Nodes[parent].Children; }
    // The node's position among its siblings.
    int position(int node) const { return int(childrenOf(Nodes[node].Parent).indexOf(node)); }
    // Every node, depth-first in order (hidden ones included).
    QList<int> flatOrder() const;
};

// The tables of the shown library by template, each list in file order.
using TTablesByTemplate = QHash<int, QList<TTableRecord>>;

// In every view the first node shows `projectName` as its caption.
// Template view: the library's tree from parent id -1; under each template first its tables,
// then its own library children. With a filter key, a template is taken only when its spelling
// code (upper-cased) contains the key upper-cased, or its name contains the key as typed; other
// records are always taken; afterwards the branches left without a template or table are pruned
// below the top level.
TViewTree BuildTemplateView(const TemplateLibrary &library, const TTablesByTemplate &tables,
                            const QString &projectName, const QString *filterKey = nullptr);
// Sequence view: templates are hidden and their tables stand in their place; the attached-table
// entries of a template follow it, named "<template> - <entry>", in reverse library order, marked
// "附" and hidden unless a table stands below them.
TViewTree BuildSequenceView(const TemplateLibrary &library, const TTablesByTemplate &tables,
                            const QString &projectName);
// Time view: a root, one month group "yyyy年mm月" per month that a table of `tables` was created
// in (sorted as text), and the tables under their months in file order. Tables whose creation date
// does not read are left out.
TViewTree BuildMonthView(const QList<TTableRecord> &tables, const QString &projectName);

// The month group's caption of a date: "%.4d年%.2d月".
QString MonthText(const QDate &date);
// Where the month group of `date` stands among the existing groups (their captions, in order):
// the index of the group with the same caption (exists), else the index before which a new group
// goes (the first caption that sorts after it; the count when none does).
struct TMonthSlot {
    QString Text;
    int Index = 0;
    bool Exists = false;
};
TMonthSlot FindMonthSlot(const QStringList &monthCaptions, const QDate &date);

// Where a table goes among a template node's children (their kinds, in order) in the template
// view; -1 means after the last child.
// A quick copy stands after the template's last table, where a rebuilt view puts it.
int QuickCopyPosition(const QList<int> &childKinds);
// A new table stands before the template's first attached-table entry.
int NewTablePosition(const QList<int> &childKinds);

// The moves of a table among its siblings. `Hidden` only matters in the sequence view, whose
// hidden rows are stepped over.
struct TMoveSibling {
    int Kind = 0;
    int Id = 0;
    int ParentId = 0;
    bool Hidden = false;
};
struct TMoveDecision {
    QString Refusal;      // why the move is refused ("已经是第一个节点。" ...); empty when allowed
    int FirstId = 0;      // the two tables to swap in the project file, the earlier one first
    int SecondId = 0;
    int NewPosition = -1; // where the moved node goes among its siblings, counted before the move
    bool allowed() const { return Refusal.isEmpty(); }
};
// `at` is the position of the table to move.
TMoveDecision DecideMove(int viewMode, const QList<TMoveSibling> &siblings, int at, bool down);
