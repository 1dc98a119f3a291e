/*
 * Lets the user choose the variable name for one cell in the 选取变量 dialog, either from two lists
 * filled from a variables XML file or by typing it. LoadVariables reads the file, and FillGrids
 * sorts each item into the system or project list by Variables::isProjectVariable, marking with √
 * the names m_cell already defines. SetVarName records the cell's current name. Confirm turns the
 * active tab's choice into m_chosen and accepts, asking first when another cell already uses that
 * name. UpdateOkState keeps 确定 enabled only while the active tab can yield a name.
 */
#include "VarPick.h"

#include "DelphiText.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "ProjectVariables.h"
#include "SystemVarsFrm.h"
#include "TCell.h"
#include "VarCells.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The first data row sits at index HeaderRowCount; any earlier selection is cleared before it is
// selected and focused in column 0.
void selectFirstRow(TLxGrid *grid)
{
    if (grid->DataRowCount() == 0)
        return;
    const int row = grid->HeaderRowCount();
    grid->ClearRowSelect();
    grid->SelectRow(row);
    grid->FocusCell(0, row);
}

} // namespace

TVarPickFrm::TVarPickFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VarPickFrm"));
    setWindowTitle(QStringLiteral("选取变量"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    edtCurName = new QLineEdit(this);
    edtCurName->setObjectName(QStringLiteral("edtCurName"));
    edtCurName->setReadOnly(true);
    lblNoVar = new QLabel(QStringLiteral("提示：本单元未设置变量。"), this);
    lblNoVar->setObjectName(QStringLiteral("lblNoVar"));
    lblNoVar->setStyleSheet(QStringLiteral("color: red;"));
    auto *current = new QHBoxLayout;
    current->addWidget(new QLabel(QStringLiteral("当前单元格的变量名称："), this));
    current->addWidget(edtCurName, 1);

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    pgc1->setDocumentMode(true);    // tabs that look like buttons
    auto *listPage = new QWidget(pgc1);
    pgc2 = new QTabWidget(listPage);
    pgc2->setObjectName(QStringLiteral("pgc2"));
    LxGrid1 = makeGrid("LxGrid1");
    LxGrid2 = makeGrid("LxGrid2");
    pgc2->addTab(LxGrid1, QStringLiteral("系统变量"));
    pgc2->addTab(LxGrid2, QStringLiteral("工程概况信息"));
    // The project list is the one shown first.
    pgc2->setCurrentWidget(LxGrid2);
    auto *listLayout = new QVBoxLayout(listPage);
    listLayout->addWidget(new QLabel(QStringLiteral("变量列表:"), listPage));
    listLayout->addWidget(pgc2, 1);
    auto *handPage = new QWidget(pgc1);
    edt1 = new QLineEdit(handPage);
    edt1->setObjectName(QStringLiteral("edt1"));
    auto *handLayout = new QVBoxLayout(handPage);
    handLayout->addWidget(new QLabel(QStringLiteral("当前单元格的变量:"), handPage));
    handLayout->addWidget(edt1);
    handLayout->addStretch(1);
    pgc1->addTab(listPage, QStringLiteral("列表选取"));
    pgc1->addTab(handPage, QStringLiteral("手工修改"));

    btn1 = new QPushButton(QStringLiteral("变量列表"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn5 = new QPushButton(QStringLiteral("确定"), this);
    btn5->setObjectName(QStringLiteral("btn5"));
    btn5->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("说明：用户可以任选一种方式设置变量。"), this), 1);
    buttons->addWidget(btn1);
    buttons->addWidget(btn5);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(current);
    layout->addWidget(lblNoVar);
    layout->addWidget(pgc1, 1);
    layout->addLayout(buttons);
    resize(460, 420);

    connect(pgc1, &QTabWidget::currentChanged, this, &TVarPickFrm::UpdateOkState);
    connect(pgc2, &QTabWidget::currentChanged, this, &TVarPickFrm::UpdateOkState);
    connect(btn1, &QPushButton::clicked, this, &TVarPickFrm::EditVariableList);
    connect(btn5, &QPushButton::clicked, this, &TVarPickFrm::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts in the no-variable state: both fields empty and the red hint visible.
    SetVarName(QString());
}

TLxGrid *TVarPickFrm::makeGrid(const char *name)
{
    auto *grid = new TLxGrid(this);
    grid->setObjectName(QLatin1String(name));
    TLxSetting &s = *grid->LxSetting();
    s.ClickToChangeEditCol = false;
    s.XColums().Add(QStringLiteral("名称"), 220);
    s.XColums().Add(QStringLiteral("单元类型"), 65)->Alignment = LxTypes::taCenter;
    s.XColums().Add(QStringLiteral("是否使用"), 65)->Alignment = LxTypes::taCenter;
    s.SetActive(true);
    // Only the header rows remain, so the list starts empty.
    grid->SetRowCount(grid->HeaderRowCount());
    // Every cell is read-only; choosing happens through selection and double click.
    grid->OnCanEditCell = [](int, int, bool &canEdit) { canEdit = false; };
    grid->OnDblClickCell = [this, grid](int, int row) {
        // Only a double click on a data row confirms; a header row is ignored.
        if (row >= grid->HeaderRowCount())
            Confirm();
    };
    return grid;
}

TLxGrid *TVarPickFrm::ShownGrid() const
{
    // Anything not LxGrid1 counts as LxGrid2.
    return pgc2->currentWidget() == LxGrid1 ? LxGrid1 : LxGrid2;
}

void TVarPickFrm::SetVarName(const QString &name)
{
    // Kept for Confirm, which skips the overwrite question when the user picks the cell's own name
    // again.
    m_oldName = name;
    edtCurName->setText(name);
    edt1->setText(name);
    lblNoVar->setVisible(name.isEmpty());
}

void TVarPickFrm::FillGrids(const QByteArray &xml)
{
    // Both lists are emptied before parsing, so a document that fails to load leaves them empty.
    for (TLxGrid *grid : {LxGrid1, LxGrid2})
        grid->SetRowCount(grid->HeaderRowCount());
    Variables::Document doc;
    QString error;
    if (!doc.load(xml, &error)) {
        Messages::warning(this, QStringLiteral("变量文件“%1”无法读取：%2").arg(QFileInfo(m_fileName).fileName(), error));
        return;
    }
    for (int i = 0; i < doc.count(); ++i) {
        const pugi::xml_node item = doc.item(i);
        TLxGrid *grid = Variables::isProjectVariable(item) ? LxGrid2 : LxGrid1;
        const QString name = Variables::attribute(item, "Name");
        const int row = grid->AddRow();
        grid->SetCells(0, row, name);
        grid->SetCells(1, row, Variables::attribute(item, "CellType"));
        // √ only when a cell is attached and the workbook already defines the name.
        grid->SetCells(2, row, m_cell && m_cell->FindName(name) >= 0 ? QStringLiteral("√") : QString());
    }
    selectFirstRow(LxGrid1);
    selectFirstRow(LxGrid2);
}

void TVarPickFrm::LoadVariables(const QString &fileName)
{
    m_fileName = fileName;
    // Only the system list is cleared here; a missing file returns quietly and leaves the project
    // list as it was.
    LxGrid1->SetRowCount(LxGrid1->HeaderRowCount());
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // When the file exists but cannot be opened, the project list is emptied too before the
        // warning.
        LxGrid2->SetRowCount(LxGrid2->HeaderRowCount());
        Messages::warning(this, QStringLiteral("变量文件“%1”无法读取：%2").arg(QFileInfo(fileName).fileName(),
                                                                           SystemErrors::of(file)));
        return;
    }
    FillGrids(file.readAll());
    UpdateOkState();
}

void TVarPickFrm::UpdateOkState()
{
    // The 手工修改 tab (index 1) always allows 确定; the list tab needs rows in the grid currently
    // shown.
    btn5->setEnabled(pgc1->currentIndex() == 1 || ShownGrid()->DataRowCount() > 0);
}

void TVarPickFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Run after the base handler so the button state is right whenever the dialog appears.
    UpdateOkState();
}

void TVarPickFrm::Confirm()
{
    QString chosen;
    if (pgc1->currentIndex() == 0) {
        TLxGrid *grid = ShownGrid();
        if (grid->DataRowCount() == 0) {
            Messages::information(this, QStringLiteral("请选择要被填充的变量名称。"));
            return;
        }
        // A current row above the data, for example before any row was focused, falls back to the
        // first data row.
        int row = grid->Row();
        if (row < grid->HeaderRowCount())
            row = grid->HeaderRowCount();
        chosen = Delphi::trim(grid->Cells(0, row));
        if (chosen.isEmpty()) {
            Messages::information(this, QStringLiteral("变量名称不能为空，请重新选择。"));
            return;
        }
    } else {
        chosen = Delphi::trim(edt1->text());
        if (chosen.isEmpty()) {
            Messages::information(this, QStringLiteral("变量名称不能为空，请重新输入。"));
            edt1->setFocus();
            return;
        }
    }
    // Asked only when the name differs from the cell's own name and is already defined; the
    // default answer is No.
    if (m_cell && !Delphi::sameText(chosen, m_oldName) && m_cell->FindName(chosen) >= 0) {
        if (Messages::ask(this, QStringLiteral("变量“%1”已经被使用，是否要覆盖？").arg(chosen), QStringLiteral("确认"),
                          Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
            != Messages::Yes)
            return;
        int col = 0, row = 0, sheet = 0;
        // The cell holding the name loses its variable comment; the name itself is not deleted
        // here.
        if (VarCells::NameCell(m_cell, chosen, col, row, sheet))
            VarCells::ClearVarTip(m_cell, col, row, sheet);
    }
    m_chosen = chosen;
    accept();
}

void TVarPickFrm::EditVariableList()
{
    QByteArray xml;
    QString error;
    switch (EditVariablesFile(m_fileName, this, &xml, &error)) {
    case VariablesFileEdit::Failed:
        Messages::warning(this, error);
        return;
    case VariablesFileEdit::Edited:
        FillGrids(xml);
        // After an edit, 确定 is enabled when either list has rows, not only the list shown.
        btn5->setEnabled(pgc1->currentIndex() == 1 || LxGrid1->DataRowCount() > 0 || LxGrid2->DataRowCount() > 0);
        return;
    // Any other result leaves the lists and button as they are.
    default:
        return;
    }
}
