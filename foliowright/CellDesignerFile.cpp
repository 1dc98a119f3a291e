// The designer's 文件 menu beside 保存 and 返回 (CellDesigner.cpp): printing and its preview.
#include "CellDesigner.h"

#include "TCell.h"

void TCellDesignerFrm::ConnectFileCommands()
{
    // The toolbar's 打印 shows the print dialog as the menu item does.
    wire("FilePrintWithDlg", [this] { m_cell->PrintSheet(1, m_cell->GetCurSheet()); });
    wire("FilePrintWithoutDlg", [this] { m_cell->PrintSheet(1, m_cell->GetCurSheet()); });
    wire("FilePrintPreview", [this] { m_cell->PrintPreview(0, m_cell->GetCurSheet()); });
}
