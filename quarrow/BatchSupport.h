#pragma once
// What the two batch dialogs (printing, Excel export) share: the check-box tree copied from a
// subtree of the editor's tree, its checking rules and the list of checked items, the progress
// shown while a batch runs, and the sheet texts a batch works on.
//
// TBatchTree is the widget-free model of the tree; TBatchCheckTree shows it with native check
// boxes and recollects the list after every change of a check, however it was made (mouse,
// keyboard, code).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include <optional>

class EditorModel;
class TMainStatusBar;
class QLabel;

// The record on each node of a batch dialog's tree: the node kind and id of the editor's node.
struct TPrintedFile {
    int Kind = 0;
    int Id = 0;
};

// One checked item of the list: its id and the text of its node.
struct TBatchEntry {
    int Id = 0;
    QString Text;
    bool operator==(const TBatchEntry &) const = default;
};

// Image of a node kind in the batch dialogs' own list: 1 -> 4, 2 -> 1, 3 -> 2, 4 -> 3, 5 -> 6,
// 6 -> 16; -1 for any other kind, which the dialogs refuse with "类型错误！".
int BatchNodeImage(int kind);

class TBatchTree
{
public:
    struct Node {
        TPrintedFile File;
        QString Text;
        int Parent = -1;
        QList<int> Children;
        bool Checked = false;
    };

    // Copies the subtree of `start`, depth first with children in order, every node checked.
    // Hidden nodes (the sequence view's templates) are left out with their subtrees, and so are
    // user tables (kind 5) when the dialog lists templates (item kind 4). A node of a kind
    // without an image makes the copy fail with "类型错误！" in `error`.
    static std::optional<TBatchTree> FromTree(const QTreeWidgetItem *start, int itemKind, QString *error = nullptr);

    const QList<Node> &Nodes() const { return m_nodes; }
    int Count() const { return int(m_nodes.size()); }
    const Node &At(int index) const { return m_nodes.at(index); }

    // Checking a node checks its ancestors; a node with children passes its new state to all
    // its descendants (checked or unchecked).
    void SetChecked(int index, bool checked);
    // The checked nodes of `itemKind`, in tree order.
    QList<TBatchEntry> Collect(int itemKind) const;

private:
    QList<Node> m_nodes;   // in tree order: a node's descendants follow it
};

// The tree of a batch dialog with native check boxes over a TBatchTree. Each change of a check
// box applies the checking rules to the model, sets every box from it and emits listChanged.
class TBatchCheckTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TBatchCheckTree(QWidget *parent = nullptr);

    void SetTree(const TBatchTree &tree);
    // Shows the subtree of `start` (TBatchTree::FromTree); false with `error` when it cannot be copied.
    bool SetStartNode(const QTreeWidgetItem *start, int itemKind, QString *error = nullptr);
    const TBatchTree &Tree() const { return m_tree; }
    // The node's item in the widget (by index in Tree()), and back.
    QTreeWidgetItem *ItemOf(int index) const;
    int IndexOf(const QTreeWidgetItem *item) const;

Q_SIGNALS:
    void listChanged();

private:
    void onItemChanged(QTreeWidgetItem *item, int column);
    void syncChecks();

    TBatchTree m_tree;
    QList<QTreeWidgetItem *> m_items;
    bool m_syncing = false;
};

// The picture panel of the batch dialogs: page "ZMode" shows a filled table ("最终表格"), page
// "MMode" an empty form ("样式表格").
class QStackedWidget;
QStackedWidget *MakeBatchPicturePanel(QWidget *parent);
// The panel under its `caption`, at the top of a column.
class QVBoxLayout;
QVBoxLayout *MakeBatchPictureColumn(QWidget *parent, const QString &caption, QStackedWidget *panel);

// The tree box of the batch dialogs: `title` over the check-box tree ("tvFiles") and the line
// that counts the checked files ("lblCountHint", showing `countText` until the first count).
class QGroupBox;
QGroupBox *MakeBatchTreeGroup(QWidget *parent, const QString &title, const QString &countText, TBatchCheckTree *&tree,
                              QLabel *&countHint);

// A batch's progress in the main window's status bar ("正在打印 3 / 300") under the hourglass;
// the panel gets its text back at the end.
class TBatchProgress
{
public:
    TBatchProgress(TMainStatusBar *statusBar, const QString &action, int total);
    ~TBatchProgress();
    TBatchProgress(const TBatchProgress &) = delete;
    TBatchProgress &operator=(const TBatchProgress &) = delete;

    void Step(int done);

private:
    TMainStatusBar *m_statusBar;
    QString m_action;
    int m_total;
    QString m_previous;
};

// The sheet text a batch prints or exports for an item: a user table's stored text (kind 5),
// or a template's workbook with its format selector (kind 4), and the name to report it by.
struct TBatchSheet {
    QByteArray Text;
    int Format = 0;
    QString Name;
};
TBatchSheet BatchSheetOf(const EditorModel &model, int itemKind, const TBatchEntry &entry);
// Empties `cell` and loads `sheet` into it. False when there is nothing to work on: an empty
// sheet text (skipped) or one that does not load (its name added to `unreadable`).
class TCell;
bool LoadBatchSheet(TCell *cell, const TBatchSheet &sheet, QStringList &unreadable);

// The line of a report that lists names: at most `limit` of them, then "等 n 个".
QString NameListText(const QStringList &names, int limit = 10);
