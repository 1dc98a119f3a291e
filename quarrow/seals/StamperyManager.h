#pragma once
// The seal manager "电子印签": lists the seals of the seal store, adds, deletes, reorders and
// renames them, loads their pictures, and serves as the seal picker. Every change is written to
// the store at once (SealList). On "插入" the chosen seal is the grid's current row.
#include "SealList.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class TLxGrid;

class TfrmStamperyManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmStamperyManager(QWidget *parent = nullptr);
    ~TfrmStamperyManager() override;

    // The seal of the current row after "插入".
    SealRecord ChosenSeal() const;
    const SealList &Seals() const { return m_seals; }

    // Loads a picture file into the preview and stores it for the current seal ("选择印章"
    // after its file dialog). False, after a message, when the file is no readable picture.
    bool LoadSealPicture(const QString &path);
    // The grid row (0-based seal row) that is current, -1 when none.
    int CurrentSeal() const;
    QList<int> SelectedSeals() const;
    // Makes a seal row current and selected, alone.
    void SelectSeal(int sealRow);

    TLxGrid *LxGrid1 = nullptr;
    QLabel *imgPreview = nullptr;
    QCheckBox *CheckBox1 = nullptr;   // "固定印章": hidden unless a caller shows it
    QPushButton *btnInsert = nullptr;
    QPushButton *btnCancel = nullptr;
    QToolButton *btnInsPic = nullptr;
    QAction *actNew = nullptr;
    QAction *actDelete = nullptr;
    QAction *actMoveUp = nullptr;
    QAction *actMoveDown = nullptr;
    QAction *actInsPic = nullptr;

private:
    void fillGrid();
    void ShowSealPicture();
    void onNew();
    void onDelete();
    void onMove(bool up);
    void onInsPic();
    void onInsert();

    SealList m_seals;
    bool m_refill = false;
};
