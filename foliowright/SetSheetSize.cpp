/*
 * Resizes the current sheet. Confirm checks the typed row and column counts against 65535 and 256.
 * It asks before a smaller size would drop content found by SheetHasContentBeyond, then sets both
 * sizes. Each size is one more than typed because the sheet counts its header row and column.
 */
#include "SetSheetSize.h"

#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMaxRows = 65535;
constexpr int kMaxCols = 256;
}

bool SheetHasContentBeyond(const TCell *cell, int sheet, int cols, int rows)
{
    const cellctrl::Workbook *book = cell->workbook();
    // An invalid sheet index has nothing to lose, so it reports false.
    if (!book->isValidSheet(sheet))
        return false;
    const cellctrl::Sheet &s = book->sheet(sheet);
    // Walks only the cells actually stored, row by row.
    for (const cellctrl::CellStore::Row &r : s.cells.rows()) {
        for (const cellctrl::CellSlot &slot : r.cells) {
            // Cells inside the kept area are skipped: with rows 11 and cols 6, row 10 column 5 is
            // kept, while any cell in row 11 or column 6 is checked.
            if (r.row < rows && slot.col < cols)
                continue;
            if (slot.text != 0 || slot.hasNumber())
                return true;
            // Formats alone do not count, only the extras tested below; an image index below 0
            // means no picture.
            if (s.cells.hasExtras(slot)) {
                const cellctrl::CellExtras &x = s.cells.extras(slot);
                if (!x.formula.isEmpty() || !x.note.isEmpty() || !x.tip.isEmpty() || x.image.image >= 0
                    || x.kind != cellctrl::KindNormal)
                    return true;
            }
        }
    }
    // Floating pictures are judged by their anchor cell alone.
    for (const cellctrl::FloatImage &picture : s.floatImages)
        if (picture.col >= cols || picture.row >= rows)
            return true;
    return false;
}

TSetSheetSizeFrm::TSetSheetSizeFrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("SetSheetSizeFrm"));
    setWindowTitle(QStringLiteral("设置表页尺寸"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The arrows stop at 32767, while Confirm accepts a typed count up to kMaxRows.
    edtRows = new TNumberEdit(1, 1, 32767, this);
    edtRows->setObjectName(QStringLiteral("edtRows"));
    edtCols = new TNumberEdit(1, 1, 256, this);
    edtCols->setObjectName(QStringLiteral("edtCols"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("行数(&R)"), edtRows);
    form->addRow(QStringLiteral("列数(&C)"), edtCols);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("说明: 有效行数1~65535，有效列数1~256。"), this));
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TSetSheetSizeFrm::Confirm);
}

void TSetSheetSizeFrm::Confirm()
{
    const std::optional<int> rows = edtRows->value();
    const std::optional<int> cols = edtCols->value();
    // Rows are checked before columns, so only the first bad box gets the message and the focus.
    if (!rows || *rows < 1 || *rows > kMaxRows) {
        Messages::information(this, QStringLiteral("行数必须是1~65535之间的整数，请重新输入。"));
        edtRows->setFocus();
        return;
    }
    if (!cols || *cols < 1 || *cols > kMaxCols) {
        Messages::information(this, QStringLiteral("列数必须是1~256之间的整数，请重新输入。"));
        edtCols->setFocus();
        return;
    }
    const int sheet = m_cell->GetCurSheet();
    // One is added to each count for the header: 10 rows typed means 11 stored rows, so cells from
    // row 11 on would be lost. Any answer but Yes leaves the dialog open, and No is the default.
    if (SheetHasContentBeyond(m_cell, sheet, *cols + 1, *rows + 1)
        && Messages::ask(this,
                         QStringLiteral("表页改为 %1 行 %2 列后，超出部分单元格中的内容将被删除。\n\n是否继续？")
                             .arg(*rows)
                             .arg(*cols),
                         QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
               != Messages::Yes)
        return;
    {
        // The bulk object lives only around the two size calls and ends before accept; columns are
        // set before rows.
        const CellBulkUpdate bulk(m_cell);
        m_cell->SetCols(*cols + 1, sheet);
        m_cell->SetRows(*rows + 1, sheet);
    }
    accept();
}
