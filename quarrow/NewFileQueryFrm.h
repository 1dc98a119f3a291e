#pragma once
// "新建文件": the template browser of the sequence and time views. The library as a tree with a
// filter, a preview of the selected template and the new table's name.
#include "EditorLibrary.h"
#include "KyProjectUnit.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCell;

// A node of the template tree: a library record as a tree node (kind = TypeID).
struct TTemplateTreeNode {
    TNodeRec Rec;
    QList<TTemplateTreeNode> Children;
};

// The whole library from the records under parent id -1, in index order.
QList<TTemplateTreeNode> BuildTemplateTree(const TemplateLibrary &library);
// Templates whose SpellingCode (upper-cased) holds the upper-cased key, or whose Name holds the
// key as typed; other records are kept; then branches without templates or tables are pruned
// below the top level.
QList<TTemplateTreeNode> FilterTemplateTree(const TemplateLibrary &library, const QString &key);

class TNewFileQueryFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewFileQueryFrm(const TemplateLibrary &library, QWidget *parent = nullptr);

    // Rebuilds the tree (the whole library, or filtered by the key box) and selects the first node.
    void btnFilterClick();
    void btnCancelFilterClick();
    void done(int result) override;

    // The chosen template (valid after OK).
    int TemplateId() const;

    QLineEdit *edtKey = nullptr;
    QTreeWidget *tvTemplates = nullptr;
    QStackedWidget *pgPreview = nullptr;
    TCell *clPreview = nullptr;
    QLabel *lblNoTable = nullptr;
    QLineEdit *edtFileName = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(const QList<TTemplateTreeNode> &roots);
    void selectFirst();
    void onCurrentChanged(QTreeWidgetItem *current);

    const TemplateLibrary &m_library;
    bool m_built = false;
};

// Runs the browser over `library`. OK: the name as typed, the chosen template's sheet text and its
// ItemID; true. Cancel: false.
bool AskNewFile(const TemplateLibrary &library, QString &name, QByteArray &sheetText, int &templateId,
                QWidget *parent = nullptr);
