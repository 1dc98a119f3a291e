/*
 * Offers a grid of symbols that can be put into the current cell of a TCell. The constructor lays
 * the characters of one string out row by row, Columns to a row, in cells that cannot be edited
 * and allow a single selection. A double-click accepts the dialog. chosen() reads the current item
 * and choose() preselects a symbol. apply() adds the chosen symbol to the end of the current
 * cell's text, unless typing into that cell would be refused.
 */
#include "SpecialCharDialog.h"

#include "DialogButtons.h"
#include "TCell.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cellctrl {

namespace {

const char16_t Symbols[] =
    u"①②③④⑤⑥⑦⑧⑨⑩ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ"
    u"±×÷≈≠≤≥∞∑√∠⊥∥°′″℃‰§№※"
    u"→←↑↓↗↘☆★○●◎◇◆□■△▲▽▼〓"
    u"㎡㎥㎜㎝㎞㎏㎎ΦΩαβγδεθλμπσφ"
    u"Ⅰ【】〔〕《》「」『』〈〉、。·…—～￥";
constexpr int Columns = 10;

} // namespace

SpecialCharDialog::SpecialCharDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("SpecialCharDialog"));
    setWindowTitle(QStringLiteral("特殊字符"));
    // Each grid cell takes one UTF-16 unit of this string.
    const QString all = QString::fromUtf16(Symbols);
    // The row count rounds up, so the last row may be partly empty; for example 23 characters give
    // 3 rows.
    table = new QTableWidget(int((all.size() + Columns - 1) / Columns), Columns);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(20);
    table->setFont(f);
    for (int i = 0; i < all.size(); ++i) {
        auto *item = new QTableWidgetItem(QString(all.at(i)));
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(i / Columns, i % Columns, item);
    }
    // Sections are 32 pixels square, and the first size of the dialog is ten such columns plus 40
    // pixels for margins.
    table->horizontalHeader()->setDefaultSectionSize(32);
    table->verticalHeader()->setDefaultSectionSize(32);
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    QDialogButtonBox *buttons = okCancelButtons(this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("插入"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(Columns * 32 + 40, 320);
}

QString SpecialCharDialog::chosen() const
{
    const QTableWidgetItem *item = table->currentItem();
    // This is empty when no item is current, and apply() then returns false.
    return item ? item->text() : QString();
}

void SpecialCharDialog::choose(const QString &symbol)
{
    // Only an item whose whole text equals symbol is found; for an unknown symbol the selection
    // stays as it was.
    const QList<QTableWidgetItem *> found = table->findItems(symbol, Qt::MatchExactly);
    if (!found.isEmpty())
        table->setCurrentItem(found.first());
}

bool SpecialCharDialog::apply()
{
    const QString symbol = chosen();
    if (symbol.isEmpty())
        return false;
    // The target is the current cell of the current sheet at the time of confirming.
    const int sheet = cell_->GetCurSheet(), col = cell_->GetCurCol(), row = cell_->GetCurRow();
    // the same refusals as typing: a read-only preview, a locked cell of a protected sheet
    if (cell_->IsReadOnly() || (cell_->IsSheetLocked(sheet) && cell_->GetCellInputMode(col, row, sheet) == InputLocked))
        return false;
    // The symbol is appended to what the cell holds, as typing it at the end would.
    return cell_->SetCellText(col, row, sheet, cell_->GetCellText(col, row, sheet) + symbol);
}

} // namespace cellctrl
