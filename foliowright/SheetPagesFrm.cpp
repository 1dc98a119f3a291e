/*
 * Adds sheets to the workbook. The constructor builds a count box, three content choices and a
 * file row that UpdateFileBox enables only for 来自文件, and Browse fills that file row. Confirm
 * checks the count against cellctrl::MaxSheets minus the sheets already there. It then either
 * loads the sheets from the file, or inserts blank sheets and optionally copies the current sheet
 * onto each. The Place value fixes the position: insert puts the new sheets at the current sheet's
 * index, append puts them after the last sheet.
 */
#include "SheetPagesFrm.h"

#include "CellFileDialogs.h"
#include "CellTypes.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSheetPagesFrm::TSheetPagesFrm(Place place, TCell *cell, QWidget *parent) : QDialog(parent), m_place(place), m_cell(cell)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const bool insert = place == Place::Insert;
    // The arrows run from 1 to 100; only Confirm checks the real upper limit, which depends on the
    // sheet count.
    Edit1 = new TNumberEdit(1, 1, 100, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto *count = new QHBoxLayout;
    count->addWidget(new QLabel(insert ? QStringLiteral("插入页数") : QStringLiteral("追加页数"), this));
    count->addWidget(Edit1);

    auto *group = new QGroupBox(QStringLiteral("新表页的内容"), this);
    rbBlank = new QRadioButton(QStringLiteral("空页"), group);
    rbBlank->setObjectName(QStringLiteral("rbBlank"));
    rbTemplate = new QRadioButton(QStringLiteral("以当前页为模板"), group);
    rbTemplate->setObjectName(QStringLiteral("rbTemplate"));
    rbFile = new QRadioButton(QStringLiteral("来自文件"), group);
    rbFile->setObjectName(QStringLiteral("rbFile"));
    rbBlank->setChecked(true);
    Edit2 = new QLineEdit(group);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    btnBrowse = new QPushButton(QStringLiteral("..."), group);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(32);
    auto *file = new QHBoxLayout;
    file->addWidget(rbFile);
    file->addWidget(Edit2, 1);
    file->addWidget(btnBrowse);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(rbBlank);
    groupLayout->addWidget(rbTemplate);
    groupLayout->addLayout(file);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(count);
    layout->addWidget(group);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    // Each radio change runs UpdateFileBox, which reads only the current state, so the second call
    // from the button being unchecked does no harm.
    for (QRadioButton *b : {rbBlank, rbTemplate, rbFile})
        connect(b, &QRadioButton::toggled, this, &TSheetPagesFrm::UpdateFileBox);
    connect(btnBrowse, &QPushButton::clicked, this, &TSheetPagesFrm::Browse);
    connect(btnOK, &QPushButton::clicked, this, &TSheetPagesFrm::Confirm);
    // rbBlank was checked before these connections existed, so the file row is disabled here once
    // by hand.
    UpdateFileBox();
    // Fixed width of 360, height taken from the laid-out contents.
    resize(360, sizeHint().height());
}

void TSheetPagesFrm::UpdateFileBox()
{
    // The file box is white and usable only while 来自文件 is chosen.
    const bool fromFile = rbFile->isChecked();
    Edit2->setEnabled(fromFile);
    btnBrowse->setEnabled(fromFile);
}

void TSheetPagesFrm::Browse()
{
    const QString title = m_place == Place::Insert ? QStringLiteral("插入表页") : QStringLiteral("追加表页");
    // Both filters match *.cll; only their label differs between insert and append.
    const QString kind = m_place == Place::Insert ? QStringLiteral("表单文件 (*.cll)") : QStringLiteral("表格文件 (*.cll)");
    const QString file = cellctrl::chooseOpenFile(this, QStringLiteral("OpenDialog1"), title,
                                                  {kind, QStringLiteral("所有文件 (*)")});
    // An empty result, as on cancel, keeps the box's previous text.
    if (!file.isEmpty())
        Edit2->setText(file);
}

void TSheetPagesFrm::Confirm()
{
    const bool insert = m_place == Place::Insert;
    const std::optional<int> n = Edit1->value();
    const int sheets = m_cell->GetSheetCount();
    QString refusal;
    // Checks run in order, so only the first failure is reported: unreadable text, a count below
    // 1, or more than MaxSheets minus the current count.
    if (!n)
        refusal = insert ? QStringLiteral("插入页数不是合法的数值，请重新输入。") : QStringLiteral("追加页数不是合法的数值，请重新输入。");
    else if (*n < 1)
        refusal = insert ? QStringLiteral("插入页数必须大于 0，请重新输入。") : QStringLiteral("追加页数必须大于 0，请重新输入。");
    else if (*n > cellctrl::MaxSheets - sheets)
        refusal = QStringLiteral("一个表格最多只能有 %1 张表页，请重新输入。").arg(cellctrl::MaxSheets);
    if (!refusal.isEmpty()) {
        Messages::information(this, refusal);
        Edit1->setFocus();
        return;
    }
    const int cur = m_cell->GetCurSheet();
    // Insert uses the current index, so the new sheets go before the current sheet; append uses
    // the count, so they go after the last one.
    const int at = insert ? cur : sheets;
    if (rbFile->isChecked()) {
        const QString file = Edit2->text().trimmed();
        // A blank path, or one that is not an existing file, keeps the dialog open without moving
        // the focus.
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            Messages::information(this, QStringLiteral("选取的文件不存在，请重新选择。"));
            return;
        }
        // A file that is no workbook is refused by the control, which says why.
        const int inserted = insert ? m_cell->InsertSheetsFromFile(file, 0, *n, at) : m_cell->AppendSheetsFromFile(file, 0, *n);
        // If no sheets were loaded the dialog stays open; this branch returns before SetCurSheet,
        // so it does not change the current sheet.
        if (inserted == 0)
            return;
        accept();
        return;
    }
    {
        const CellBulkUpdate bulk(m_cell);
        m_cell->InsertSheet(at, *n);
        if (rbTemplate->isChecked()) {
            // The former current sheet stands behind the new ones when they went in before it.
            const int source = insert ? cur + *n : cur;
            // With 3 sheets, current sheet 1 and 2 inserted, the new sheets are 1 and 2 and the
            // source is 1 + 2 = 3; each new sheet gets its own copy.
            for (int i = 0; i < *n; ++i)
                m_cell->CopySheet(at + i, source);
        }
    }
    // The first new sheet becomes current, after the bulk block has ended.
    m_cell->SetCurSheet(at);
    accept();
}
