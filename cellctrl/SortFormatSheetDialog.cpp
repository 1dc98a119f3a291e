#include "SortFormatSheetDialog.h"

#include "TCell.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace cellctrl {

SortFormatSheetDialog::SortFormatSheetDialog(TCell *cell) : QDialog(cell), plan(*cell->workbook()), cell_(cell)
{
    setObjectName(QStringLiteral("SortFormatSheetDialog"));
    setWindowTitle(QStringLiteral("格式页排序"));
    list = new QListWidget;
    list->setMinimumHeight(220);
    struct Move {
        const char16_t *caption;
        std::function<void()> run;
    };
    const Move moves[] = {
        {u"移到最前(&F)", [this] { moveSelectedTo(0); }},
        {u"上移(&U)", [this] { moveSelected(-1); }},
        {u"下移(&D)", [this] { moveSelected(1); }},
        {u"移到最后(&L)", [this] { moveSelectedTo(plan.count() - 1); }},
    };
    auto *side = new QVBoxLayout;
    for (const Move &m : moves) {
        auto *b = new QPushButton(QString::fromUtf16(m.caption));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, m.run);
        side->addWidget(b);
    }
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(list, 1);
    top->addLayout(side);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表页顺序:")));
    layout->addLayout(top);
    layout->addWidget(buttons);
    showPlan(cell->GetCurSheet());
}

void SortFormatSheetDialog::showPlan(int select)
{
    list->clear();
    list->addItems(plan.labels());
    list->setCurrentRow(select);
}

void SortFormatSheetDialog::moveSelected(int delta)
{
    const int to = plan.move(list->currentRow(), delta);
    if (to >= 0)
        showPlan(to);
}

void SortFormatSheetDialog::moveSelectedTo(int to)
{
    const int at = plan.moveTo(list->currentRow(), to);
    if (at >= 0)
        showPlan(at);
}

bool SortFormatSheetDialog::apply()
{
    if (plan.isUnchanged())
        return false;
    const int shown = cell_->GetCurSheet();
    if (!plan.apply(*cell_->workbook()))
        return false;
    cell_->SetCurSheet(plan.positionOf(shown));
    return true;
}

} // namespace cellctrl
