// The designer's view: the zoom box, the grid-line and page-break buttons, the marks of the
// 视图(&V) menu, and the Cell control's edit hook for date cells.
#include "CellDesigner.h"

#include "About2.h"
#include "InsertTip.h"
#include "TCell.h"
#include "ViewToolbar.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

// A switch of the 视图 menu and the surface's setting of the current sheet behind it.
struct ViewSwitch {
    const char *command;
    bool (TCell::*show)(int show, int sheet);
    int (TCell::*state)(int sheet) const;
};

const ViewSwitch kViewSwitches[] = {
    {"ViewSheetLabel", &TCell::ShowSheetLabel, &TCell::GetSheetLabelState},
    {"ViewRowLabel", &TCell::ShowSideLabel, &TCell::GetSideLabelState},
    {"ViewColLabel", &TCell::ShowTopLabel, &TCell::GetTopLabelState},
    {"ViewHScroll", &TCell::ShowHScroll, &TCell::GetHScrollState},
    {"ViewVScroll", &TCell::ShowVScroll, &TCell::GetVScrollState},
};

} // namespace

void TCellDesignerFrm::ConnectViewCommands()
{
    // The four buttons pass whether they are down after the click.
    wire("BarGridBack", [this] {
        m_cell->ShowGridLine(Button("spdbtnGridBack")->isChecked() ? 1 : 0, m_cell->GetCurSheet());
        m_cell->Invalidate();
    });
    wire("TB_VScrollPageClick", [this] {
        m_cell->SetColPageBreak(m_cell->GetCurCol(), Button("TB_VScrollPage")->isChecked() ? 1 : 0);
        m_cell->Invalidate();
    });
    wire("TB_HScrollPageClick", [this] {
        m_cell->SetRowPageBreak(m_cell->GetCurRow(), Button("TB_HScrollPage")->isChecked() ? 1 : 0);
        m_cell->Invalidate();
    });
    wire("TB_ViewPageClick", [this] {
        m_cell->ShowPageBreak(Button("TB_ViewPage")->isChecked() ? 1 : 0);
        m_cell->Invalidate();
    });

    // The five switches of the 视图 menu: the check mark after the click is the new state of the
    // current sheet.
    for (const ViewSwitch &v : kViewSwitches) {
        wire(v.command, [this, v] {
            (m_cell->*v.show)(command(QLatin1String(v.command))->isChecked() ? 1 : 0, m_cell->GetCurSheet());
        });
    }
    wire("T6Click", [this] {
        TViewToolbarFrm dialog({m_toolBar1, m_toolBar2, m_toolBar3}, this);
        runDialog(dialog);
    });
    wire("mnuInsertTipClick", [this] { mnuInsertTipClick(); });
    wire("ViewGridPic", [this] { m_cell->BackPictureDialog(); });
    wire("HelpAbout", [this] {
        TAbout2Frm dialog(this);
        runDialog(dialog);
    });
}

void TCellDesignerFrm::mnuInsertTipClick()
{
    const int sheet = m_cell->GetCurSheet();
    if (m_cell->GetSheetCount() <= 0 || m_cell->GetRows(sheet) <= 0 || m_cell->GetCols(sheet) <= 0)
        return;
    const int col = m_cell->GetCurCol(), row = m_cell->GetCurRow();
    TInsertTipFrm dialog(this);
    dialog.Memo1->setPlainText(m_cell->GetCellTip(col, row, sheet));
    if (!runDialog(dialog))
        return;
    // An empty text removes the comment.
    m_cell->SetCellTip(col, row, sheet, dialog.Memo1->toPlainText());
}

void TCellDesignerFrm::ApplyZoom()
{
    QComboBox *zoom = findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    const QString text = zoom->currentText();
    bool ok = false;
    const int percent = text.left(text.indexOf(QLatin1Char('%'))).toInt(&ok);
    // Only the current sheet is zoomed.
    if (!ok || !m_cell->SetScale(m_cell->GetCurSheet(), percent / 100.0))
        Refuse();
}

void TCellDesignerFrm::UpdateViewMarks()
{
    const int sheet = m_cell->GetCurSheet();
    // The marks follow the sheet shown: the surface keeps these settings per sheet.
    for (const ViewSwitch &v : kViewSwitches)
        command(QLatin1String(v.command))->setChecked((m_cell->*v.state)(sheet) == 1);
    const bool frozen = IsSheetFrozen();
    command(QStringLiteral("ViewFreeze"))->setChecked(frozen);
    Button("ToolButton27")->setChecked(frozen);
    QComboBox *zoom = findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    const int index = zoom->findText(QString::number(qRound(m_cell->GetScale(sheet) * 100)) + QLatin1Char('%'));
    if (index >= 0)
        zoom->setCurrentIndex(index);
}
