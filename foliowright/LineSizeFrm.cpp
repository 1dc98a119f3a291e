/*
 * Dialog shared by the row-height and column-width commands. It shows the current line's size,
 * takes a new size in a unit chosen from 毫米 or 象素, and applies it to every row or column of the
 * selection. Confirm saves the old sizes, sets each line and, if the sheet refuses any, restores
 * all of them before reporting.
 */
#include "LineSizeFrm.h"

#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TLineSizeFrm::TLineSizeFrm(Lines lines, TCell *cell, QWidget *parent) : QDialog(parent), m_lines(lines), m_cell(cell)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const int sheet = cell->GetCurSheet();
    const bool rows = lines == Lines::Rows;
    // The current size is shown in pixels, the unit the list starts with.
    const int current = rows ? cell->GetRowHeight(1, cell->GetCurRow(), sheet) : cell->GetColWidth(1, cell->GetCurCol(), sheet);
    Edit1 = new TNumberEdit(current, rows ? 1 : 0, rows ? 256 : 100, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("毫米"), QStringLiteral("象素")});
    ComboBox1->setCurrentIndex(1);
    auto *form = new QFormLayout;
    form->addRow(rows ? QStringLiteral("行高") : QStringLiteral("列宽"), Edit1);
    form->addRow(QStringLiteral("单位"), ComboBox1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TLineSizeFrm::Confirm);
}

int TLineSizeFrm::Unit() const
{
    // Index 0 (毫米) maps to unit 0; any other index maps to 1 (象素), including -1 with nothing
    // selected.
    return ComboBox1->currentIndex() == 0 ? 0 : 1;
}

void TLineSizeFrm::Confirm()
{
    const bool rows = m_lines == Lines::Rows;
    const std::optional<int> size = Edit1->value();
    // A missing or negative number is refused before the sheet is touched.
    if (!size || *size < 0) {
        Messages::information(this, rows ? QStringLiteral("行高必须是不小于 0 的整数，请重新输入。")
                                         : QStringLiteral("列宽必须是不小于 0 的整数，请重新输入。"));
        Edit1->setFocus();
        return;
    }
    const int sheet = m_cell->GetCurSheet();
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    m_cell->GetSelectRange(col1, row1, col2, row2);
    // The selection's corners choose the lines: rows use row1..row2, and columns use col1..col2.
    const int first = rows ? row1 : col1;
    const int last = rows ? row2 : col2;
    auto sizeOf = [&](int line) {
        return rows ? m_cell->GetRowHeight(1, line, sheet) : m_cell->GetColWidth(1, line, sheet);
    };
    auto resize = [&](int unit, int value, int line) {
        return rows ? m_cell->SetRowHeight(unit, value, line, sheet) : m_cell->SetColWidth(unit, value, line, sheet);
    };
    bool refused = false;
    {
        // The bulk update ends with this block, before the message box or Invalidate.
        const CellBulkUpdate bulk(m_cell);
        // Sizes are saved and restored in unit 1, so the restore does not depend on the unit
        // chosen. For rows 4..6, before[0..2] holds rows 4, 5 and 6.
        QList<int> before;
        for (int line = first; line <= last; ++line)
            before << sizeOf(line);
        // Stops at the first line the sheet rejects. Lines before it have already changed, and the
        // loop below puts them back.
        for (int line = first; line <= last && !refused; ++line)
            refused = !resize(Unit(), *size, line);
        // A size the sheet cannot take is refused whole: no line keeps half of a change.
        if (refused)
            for (int line = first; line <= last; ++line)
                resize(1, before[line - first], line);
    }
    if (refused) {
        Messages::information(this, rows ? QStringLiteral("行高 %1 超出了允许的范围，请重新输入。").arg(*size)
                                         : QStringLiteral("列宽 %1 超出了允许的范围，请重新输入。").arg(*size));
        Edit1->setFocus();
        return;
    }
    // Only reached after every line took the new size.
    m_cell->Invalidate();
    accept();
}
