/*
 * Shows the proposals of one scan in a grid so the user can uncheck them or pick another name
 * before they are applied. RunAutoIdentVar takes the shared manager, warns when its file failed to
 * load, attaches the workbook, runs Identify and shows the dialog modally. Each grid row carries
 * its proposal's index in a hidden last column, and grid callbacks use IdentOfRow to write edits
 * straight into m_idents. OK runs Confirm, which commits any open editor and applies the accepted
 * proposals inside a bulk update.
 */
#include "AutoIdentVarFrm.h"

#include "LxGrid.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAutoIdentVar::TfrmAutoIdentVar(const TAutoIdentManage &manager, QWidget *parent)
    : QDialog(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("frmAutoIdentVar"));
    setWindowTitle(QStringLiteral("自动标记变量"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    grdData = new TLxGrid(this);
    grdData->setObjectName(QStringLiteral("grdData"));
    TLxSetting &s = *grdData->LxSetting();
    s.ClickToChangeEditCol = false;     // read-only columns stay read-only
    const struct { const char *caption; int width; LxTypes::TAlignment align; } columns[] = {
        {"序号", 32, LxTypes::taCenter},      {"表", 36, LxTypes::taLeftJustify},
        {"位置", 40, LxTypes::taCenter},      {"上/左内容", 68, LxTypes::taLeftJustify},
        {"内容", 158, LxTypes::taLeftJustify}, {"标记", 39, LxTypes::taCenter},
        {"变量名", 151, LxTypes::taLeftJustify},
    };
    for (const auto &c : columns) {
        TXColumn *column = s.XColums().Add(QString::fromUtf8(c.caption), c.width);
        column->Alignment = c.align;
    }
    s.XColums().Items(colLabel)->WordWrap = true;     // labels and values are shown whole
    s.XColums().Items(colValue)->WordWrap = true;
    s.XColums().Items(colAccepted)->Editor = LxTypes::edDataCheckBox;
    s.XColums().Items(colVarName)->Editor = LxTypes::edComboList;
    // The hidden index column is added last, so FillGrid writes it and IdentOfRow reads it at
    // ColCount().
    s.XColums().Add(QStringLiteral("Index"))->SetVisible(false);    // the proposal a row shows
    s.SetActive(true);
    grdData->SetFixedCols(1);
    // The grid starts with header rows only.
    grdData->SetRowCount(grdData->HeaderRowCount());
    grdData->setMinimumSize(560, 320);

    // Only the check box and the name column can be edited.
    grdData->OnCanEditCell = [](int col, int, bool &canEdit) {
        canEdit = col == colAccepted || col == colVarName;
    };
    grdData->OnCheckBoxClick = [this](int col, int row, bool state) {
        if (TAIdent *ident = col == colAccepted ? IdentOfRow(row) : nullptr)
            ident->Accepted = state;
    };
    // The combo lists the manager's keys in file order, with an empty first choice.
    grdData->OnGetEditorProp = [this](int col, int, QStringList &items) {
        if (col != colVarName)
            return;
        m_manager.GetNameVariables(items);
        items.prepend(QString());   // an empty name drops the proposal
    };
    // Any column other than the check box and the name is rejected. For the name column, the
    // chosen value goes into the proposal and valid is left as the grid passed it.
    grdData->OnCellValidate = [this](int col, int row, QString &value, bool &valid) {
        if (col != colVarName) {
            valid = col == colAccepted;
            return;
        }
        if (TAIdent *ident = IdentOfRow(row))
            ident->VarName = value;
    };

    QHBoxLayout *buttons = okCancelButtons(this, &btnOK, &btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAutoIdentVar::Confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdData, 1);
    layout->addLayout(buttons);
}

TAIdent *TfrmAutoIdentVar::IdentOfRow(int row)
{
    bool ok = false;
    // Rows whose hidden cell is not a number, or holds an index out of range, give null, so
    // callbacks do nothing for them.
    const int index = grdData->Cells(grdData->ColCount(), row).toInt(&ok);
    return ok && index >= 0 && index < m_idents.Count() ? &m_idents.Items(index) : nullptr;
}

void TfrmAutoIdentVar::Identify()
{
    // FindIdents appends, so the list is cleared first; otherwise a repeated Identify would
    // duplicate proposals.
    m_idents.Clear();
    if (m_cell)
        m_manager.FindIdents(m_cell, m_idents);
    FillGrid();
}

void TfrmAutoIdentVar::FillGrid()
{
    grdData->SetRowCount(grdData->HeaderRowCount());
    for (int i = 0; i < m_idents.Count(); ++i) {
        const TAIdent &ident = m_idents.Items(i);
        const int row = grdData->AddRow();
        // The shown number is 1-based and the hidden index 0-based, so the row showing "3" maps to
        // proposal 2.
        grdData->SetCells(colNo, row, QString::number(i + 1));
        // The sheet is shown 0-based, as stored.
        grdData->SetCells(colSheet, row, QString::number(ident.Sheet));
        grdData->SetCells(colAddress, row, ident.Address);
        grdData->SetCells(colLabel, row, ident.LabelText);
        grdData->SetCells(colValue, row, ident.ValueText);
        grdData->SetCells(colAccepted, row, ident.Accepted ? grdData->CheckTrue : grdData->CheckFalse);
        grdData->SetCells(colVarName, row, ident.VarName);
        grdData->SetCells(grdData->ColCount(), row, QString::number(i));
    }
    grdData->AutoSizeRows();
}

void TfrmAutoIdentVar::Confirm()
{
    // A name still in its editor counts.
    if (QWidget *editor = grdData->indexWidget(grdData->currentIndex()))
        QMetaObject::invokeMethod(grdData, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, editor));
    if (m_cell) {
        // The bulk-update guard covers only the ApplyIdents call.
        const CellBulkUpdate bulk(m_cell);
        ApplyIdents(m_cell, m_idents);
    }
    // The dialog is accepted even when no cell is attached.
    accept();
}

bool RunAutoIdentVar(TCell *cell, QWidget *parent)
{
    TAutoIdentManage &manager = AutoIdentManager();
    // The dialog still opens after the warning, but a failed load leaves no entries, so there are
    // no proposals and no names to choose from.
    if (!manager.LoadError().isEmpty())
        Messages::warning(parent, manager.LoadError() + QStringLiteral("\n没有可用的变量名称。"));
    TfrmAutoIdentVar frm(manager, parent);
    frm.AttachCell(cell);
    frm.Identify();
    // True only when the dialog ends through Confirm's accept.
    return Messages::execDialog(&frm) == QDialog::Accepted;
}
