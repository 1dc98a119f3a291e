#pragma once
// The private choice-list dialog "私有信息": the list of a "选" cell in a grid (list mode) or a
// tree (tree mode, read only), with row commands, ".pklst" import and export, and "插入" to
// choose the current row's text. The rules of the commands live in ChoiceRows.
#include "ChoiceList.h"

#include <QDialog>

class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeWidget;
class TLxGrid;

class TfrmSelfDefSelectItems : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelfDefSelectItems(QWidget *parent = nullptr);
    ~TfrmSelfDefSelectItems() override;

    // Loads a list (a parsed list text and the text itself, handed back unchanged unless the
    // dialog rebuilds it).
    void LoadList(const ChoiceList::Document &doc, const QString &listText);
    bool IsTreeMode() const { return m_treeMode; }

    // The list text to hand back: rebuilt by "插入" and "取消", as loaded otherwise.
    QString ListText() const { return m_listText; }
    // The item text of the current row, untrimmed.
    QString ChosenItem() const;

    // The items as the grid holds them.
    QStringList Items() const;
    int CurrentItem() const;
    QList<int> SelectedItems() const;
    void SelectItem(int item, int column = 1);

    // The commands; import and export take the file chosen in their file dialogs.
    void AddRow();
    void DeleteRows();
    void MoveRow(bool up);
    void Insert();
    void CancelList();
    bool ImportFile(const QString &path);
    bool ExportFile(const QString &path);

    TLxGrid *grdItems = nullptr;
    QTreeWidget *tvItems = nullptr;
    QWidget *pnlTree = nullptr;
    QSplitter *splitter = nullptr;
    QToolButton *btnAddRow = nullptr, *btnDeleteRow = nullptr, *btnMoveUp = nullptr, *btnMoveDown = nullptr;
    QPushButton *btnImport = nullptr, *btnExport = nullptr, *btnInsert = nullptr, *btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fillGrid(const QStringList &items);
    void fillTree(const QList<ChoiceList::Node> &nodes);
    void setTreeMode(bool tree);
    void buildListText();
    void onImport();
    void onExport();

    bool m_treeMode = false;
    QString m_listText;
    // A text the dialog does not own (ChoiceList::Document::isForeign) goes back as it came
    // unless the list shown for it was changed.
    bool m_foreign = false;
    QStringList m_loadedItems;
};

// The dialog for one list text, modal to `owner`. 1 when an item was chosen (*chosen holds it),
// 0 when not, -1 when the list text could not be read (the user was told; *listOut is the input
// unchanged). *listOut receives the list to store back.
int RunCustomItemDialog(QWidget *owner, const QString &listXml, QString *listOut, QString *chosen);
