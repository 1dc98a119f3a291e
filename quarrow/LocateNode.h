#pragma once
// Finding a node of the editor's tree by its text ("查找"). The dialog keeps a find state from
// its creation: each "查找下一个(&F)" goes on from the last hit in the chosen direction, without
// wrapping; a change of direction, whole-text flag or key starts again at the current node.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmEditor;

struct FindState {
    int direction = -1;   // 0 down, 1 up; -1 before the first search
    bool whole = false;
    QString key;
    int hits = 0;         // nodes found since direction, flag or key last changed
};

// One search over the nodes' texts in flat order; `current` is the current node's index or -1.
// Returns the index found (and counts the hit) or -1 (the state is then left as it was, so the
// next search covers the same range). A key of blanks only finds nothing.
int FindNextIndex(FindState &state, int direction, bool whole, const QString &key, const QStringList &texts,
                  int current);

class TLocateNodeFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TLocateNodeFrm(QWidget *parent = nullptr);

    void SetTree(QTreeWidget *tree) { m_tree = tree; }
    // The handler of "查找下一个(&F)".
    void FindNextNode();
    const FindState &State() const { return m_state; }

    QLineEdit *edtKey = nullptr;
    QPushButton *btnFindNext = nullptr;
    QPushButton *btnCancel = nullptr;
    QRadioButton *rbDown = nullptr;
    QRadioButton *rbUp = nullptr;
    QCheckBox *cbWholeWord = nullptr;

private:
    QTreeWidget *m_tree = nullptr;
    FindState m_state;
};

// Shows the dialog for `tree` modally, 40 pixels right of and 50 below the top-left corner of
// `mainWindow`, and frees it afterwards.
void ShowFindNode(QWidget *mainWindow, QTreeWidget *tree);

// The editor's "查找文件": the tree of the view on screen (the list in the sequence view, the tree
// in the template and time views); nothing in any other view.
void ShowFindNode(TfrmEditor *editor);
