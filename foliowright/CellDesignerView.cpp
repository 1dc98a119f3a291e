// The designer's view: the zoom box, the grid-line and page-break buttons, the marks of the
// 视图(&V) menu, and the Cell control's edit hook for date cells.
#include "CellDesigner.h"

#include "TCell.h"

#include <QAction>
#include <QComboBox>
#include <QToolButton>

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
    const bool frozen = IsSheetFrozen();
    command(QStringLiteral("ViewFreeze"))->setChecked(frozen);
    Button("ToolButton27")->setChecked(frozen);
    QComboBox *zoom = findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    const int index = zoom->findText(QString::number(qRound(m_cell->GetScale(sheet) * 100)) + QLatin1Char('%'));
    if (index >= 0)
        zoom->setCurrentIndex(index);
}
