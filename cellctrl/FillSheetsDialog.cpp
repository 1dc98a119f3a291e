/*
 * Lists every sheet but the current one, each ticked at first, and on 确定 copies the selected block
 * into the ticked sheets through fillBetweenSheets. apply() checks every target before writing
 * anything. A sheet that is too small or locked stops the whole fill, with one message naming all
 * such sheets.
 */
#include "FillSheetsDialog.h"

#include "CellFill.h"
#include "DialogButtons.h"
#include "MessageService.h"
#include "TCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace cellctrl {

FillSheetsDialog::FillSheetsDialog(TCell *cell, const CellRange &block)
    : QDialog(cell), cell_(cell), block_(block.normalized())
{
    setObjectName(QStringLiteral("FillSheetsDialog"));
    setWindowTitle(QStringLiteral("垂直填充"));
    // The caption shows one address for a single cell, else the block's two corners joined by a
    // colon.
    const QString from = cell->GetCellAddress(block_.col1, block_.row1)
        + (block_.isSingleCell() ? QString() : QStringLiteral(":") + cell->GetCellAddress(block_.col2, block_.row2));
    auto *caption = new QLabel(QStringLiteral("把表页“%1”的区域 %2 填充到下列表页：")
                                   .arg(cell->GetSheetLabel(cell->GetCurSheet()), from));
    caption->setWordWrap(true);
    sheets = new QListWidget;
    for (int s = 0; s < cell->GetSheetCount(); ++s) {
        if (s == cell->GetCurSheet())
            continue;
        auto *item = new QListWidgetItem(cell->GetSheetLabel(s), sheets);
        // The item keeps the real sheet index because skipping the current sheet shifts rows: with
        // sheet 1 current out of three, rows 0 and 1 hold sheets 0 and 2.
        item->setData(Qt::UserRole, s);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    auto *all = new QPushButton(QStringLiteral("全选(&A)"));
    auto *none = new QPushButton(QStringLiteral("全不选(&N)"));
    // tickAll is copied into both button lambdas; it captures only this, so it stays usable as
    // long as the dialog lives.
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < sheets->count(); ++i)
            sheets->item(i)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(all);
    ticks->addWidget(none);
    ticks->addStretch();
    auto *buttons = okCancelButtons(this, [this] { return apply(); });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(sheets);
    layout->addLayout(ticks);
    layout->addWidget(buttons);
    resize(360, 320);
}

QVector<int> FillSheetsDialog::chosenSheets() const
{
    QVector<int> chosen;
    for (int i = 0; i < sheets->count(); ++i) {
        if (sheets->item(i)->checkState() == Qt::Checked)
            chosen.append(sheets->item(i)->data(Qt::UserRole).toInt());
    }
    return chosen;
}

// Ticks exactly the listed sheets and unticks the rest; listed indices with no item, such as the
// current sheet, are ignored.
void FillSheetsDialog::choose(const QVector<int> &chosen)
{
    for (int i = 0; i < sheets->count(); ++i)
        sheets->item(i)->setCheckState(chosen.contains(sheets->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                                                     : Qt::Unchecked);
}

bool FillSheetsDialog::apply()
{
    const QVector<int> targets = chosenSheets();
    if (targets.isEmpty()) {
        Messages::warning(this, QStringLiteral("请选择要填充的表页。"));
        return false;
    }
    cell_->CommitCellEdit();
    // A refusal for the whole control ends the fill here, before any sheet is looked at.
    if (!cell_->EditRefusal().isEmpty()) {
        cell_->reportRefusal(cell_->EditRefusal());
        Messages::warning(this, cell_->EditRefusal());
        return false;
    }
    // Every ticked sheet is checked before any is written: the fill is all or nothing.
    QStringList small, locked;
    for (int t : targets) {
        // Indices are zero-based, so a block ending at column 9 needs at least 10 columns: a sheet
        // with 8 is listed as too small.
        if (block_.col2 >= cell_->GetCols(t) || block_.row2 >= cell_->GetRows(t))
            small << cell_->GetSheetLabel(t);
        else if (cell_->refusesChange(block_, t))
            locked << cell_->GetSheetLabel(t);
    }
    if (!small.isEmpty()) {
        Messages::warning(this, QStringLiteral("表页“%1”没有所选区域那么大，不能填充。").arg(small.join(QStringLiteral("”、“"))));
        return false;
    }
    if (!locked.isEmpty()) {
        Messages::warning(this, QStringLiteral("表页“%1”受保护，所选区域中有加锁的单元格，不能填充。")
                                    .arg(locked.join(QStringLiteral("”、“"))));
        return false;
    }
    filled_ = fillBetweenSheets(*cell_->workbook(), cell_->GetCurSheet(), block_, targets);
    // Zero sheets filled counts as failure too.
    return filled_ > 0;
}

} // namespace cellctrl
