/*
 * One dialog serves both find and replace, switching by showing or hiding the replace widgets.
 * Every button reads its choices fresh through options(), commits the cell being edited, and hands
 * the workbook to findNext, replaceable, replacedText or replaceAll. Results are reached through
 * GotoCell, so the next search starts from the cell just found. changed_ collects whether any
 * replace wrote text.
 */
#include "FindDialog.h"

#include "MessageService.h"
#include "TCell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cellctrl {

FindDialog::FindDialog(TCell *cell, int mode) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("FindDialog"));
    what = new QLineEdit;
    with = new QLineEdit;
    withLabel_ = new QLabel(QStringLiteral("替换为(&E):"));
    withLabel_->setBuddy(with);
    auto *whatLabel = new QLabel(QStringLiteral("查找内容(&N):"));
    whatLabel->setBuddy(what);
    matchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"));
    wholeCell = new QCheckBox(QStringLiteral("单元格匹配(&O)"));
    scope = new QComboBox;
    scope->addItems({QStringLiteral("工作表"), QStringLiteral("工作簿")});
    auto *scopeLabel = new QLabel(QStringLiteral("范围(&H):"));
    scopeLabel->setBuddy(scope);

    auto *grid = new QGridLayout;
    grid->addWidget(whatLabel, 0, 0);
    grid->addWidget(what, 0, 1);
    grid->addWidget(withLabel_, 1, 0);
    grid->addWidget(with, 1, 1);
    grid->addWidget(scopeLabel, 2, 0);
    grid->addWidget(scope, 2, 1);
    grid->addWidget(matchCase, 3, 1);
    grid->addWidget(wholeCell, 4, 1);

    findButton = new QPushButton(QStringLiteral("查找下一个(&F)"));
    findButton->setDefault(true);
    replaceButton = new QPushButton(QStringLiteral("替换(&R)"));
    replaceAllButton = new QPushButton(QStringLiteral("全部替换(&A)"));
    switchButton = new QPushButton(QStringLiteral("替换(&R)>>"));
    auto *closeButton = new QPushButton(QStringLiteral("关闭"));
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {findButton, replaceButton, replaceAllButton, switchButton, closeButton})
        buttons->addWidget(b);
    buttons->addStretch();
    connect(findButton, &QPushButton::clicked, this, [this] { findNext(); });
    connect(replaceButton, &QPushButton::clicked, this, [this] { replaceOne(); });
    connect(replaceAllButton, &QPushButton::clicked, this, [this] { replaceEverywhere(); });
    connect(switchButton, &QPushButton::clicked, this, [this] { setReplaceMode(true); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    // A single selected cell's text is what one usually looks for next.
    const int sheet = cell->GetCurSheet();
    // Only the first line of the current cell's display text is taken, since a line edit holds one
    // line.
    what->setText(cell->GetCellDisplayText(cell->GetCurCol(), cell->GetCurRow(), sheet).section(u'\n', 0, 0));
    what->selectAll();
    setReplaceMode(mode == 1);
    resize(460, sizeHint().height());
}

void FindDialog::setReplaceMode(bool on)
{
    replaceMode_ = on;
    setWindowTitle(on ? QStringLiteral("替换") : QStringLiteral("查找"));
    withLabel_->setVisible(on);
    with->setVisible(on);
    replaceButton->setVisible(on);
    replaceAllButton->setVisible(on);
    // 替换>> appears only in find mode and never on a read-only control.
    switchButton->setVisible(!on && !cell_->IsReadOnly());
}

FindOptions FindDialog::options() const
{
    FindOptions o;
    o.what = what->text();
    o.matchCase = matchCase->isChecked();
    o.wholeCell = wholeCell->isChecked();
    // Index 1 of scope is 工作簿, searching every sheet.
    o.allSheets = scope->currentIndex() == 1;
    return o;
}

bool FindDialog::currentMatches() const
{
    return cellMatches(*cell_->workbook(), cell_->GetCurCol(), cell_->GetCurRow(), cell_->GetCurSheet(), options());
}

bool FindDialog::findNext()
{
    const FindOptions o = options();
    if (o.what.isEmpty()) {
        Messages::information(this, QStringLiteral("请输入要查找的内容。"));
        what->setFocus();
        return false;
    }
    cell_->CommitCellEdit();
    // The search starts from the current cell's sheet, column and row.
    const auto found = cellctrl::findNext(*cell_->workbook(), {cell_->GetCurSheet(), cell_->GetCurCol(), cell_->GetCurRow()}, o);
    if (!found) {
        Messages::information(this, QStringLiteral("找不到“%1”。").arg(o.what));
        return false;
    }
    cell_->GotoCell(found->col, found->row, found->sheet);
    return true;
}

bool FindDialog::replaceOne()
{
    // An empty search text or a non-matching current cell hands the press to findNext, which shows
    // its own message. The press then answers false, since nothing was replaced even if a cell was
    // found.
    const FindOptions o = options();
    // The first press finds; a press on a cell that shows the text replaces it and moves on.
    if (o.what.isEmpty() || !currentMatches())
        return findNext() && false;
    cell_->CommitCellEdit();
    if (cell_->IsReadOnly())
        return false;
    const int sheet = cell_->GetCurSheet(), col = cell_->GetCurCol(), row = cell_->GetCurRow();
    // A cell whose shown text comes from a formula, number or button cannot be edited as text, so
    // the press skips on to the next match.
    if (!replaceable(*cell_->workbook(), col, row, sheet, o)) {
        Messages::information(this, QStringLiteral("单元格%1显示的是公式、数值或按钮的结果，不能替换。")
                                        .arg(cell_->GetCellAddress(col, row)));
        findNext();
        return false;
    }
    if (const QString why = cell_->changeRefusal(CellRange::cell(col, row), sheet); !why.isEmpty()) {
        cell_->reportRefusal(why);
        Messages::information(this, why);
        return false;
    }
    // The new text is built from the cell's stored text, not its shown text.
    const bool done = cell_->SetCellText(col, row, sheet, *replacedText(cell_->GetCellText(col, row, sheet), o, with->text()));
    // changed_ is only ever set, never cleared, so it answers for the dialog's whole life.
    changed_ = changed_ || done;
    // the cell written may still show the text (replacing a with aa): look past it
    findNext();
    return done;
}

int FindDialog::replaceEverywhere()
{
    const FindOptions o = options();
    if (o.what.isEmpty()) {
        Messages::information(this, QStringLiteral("请输入要查找的内容。"));
        what->setFocus();
        return 0;
    }
    cell_->CommitCellEdit();
    if (cell_->IsReadOnly())
        return 0;
    if (!cell_->EditRefusal().isEmpty()) {
        cell_->reportRefusal(cell_->EditRefusal());
        Messages::information(this, cell_->EditRefusal());
        return 0;
    }
    // The predicate lets replaceAll pass over locked cells of a protected sheet, which the result
    // reports as refused.
    const ReplaceResult r = replaceAll(*cell_->workbook(), cell_->GetCurSheet(), o, with->text(),
                                       [this](int col, int row, int sheet) { return !cell_->refusesChange(col, row, sheet); });
    // 找不到 is shown only when nothing matched at all. Matches that were locked or not text still
    // produce the summary, so the user learns why nothing changed.
    if (r.replaced == 0 && r.refused == 0 && r.notText == 0) {
        Messages::information(this, QStringLiteral("找不到“%1”。").arg(o.what));
        return 0;
    }
    changed_ = changed_ || r.replaced > 0;
    // For example, 3 replaced and 1 locked gives two lines: the count, then the locked cells left
    // alone.
    QString text = QStringLiteral("全部替换完毕，共替换了%1处。").arg(r.replaced);
    if (r.refused)
        text += QStringLiteral("\n%1个单元格已加锁，没有替换。").arg(r.refused);
    if (r.notText)
        text += QStringLiteral("\n%1个单元格显示的是公式、数值或按钮的结果，没有替换。").arg(r.notText);
    Messages::information(this, text);
    return r.replaced;
}

} // namespace cellctrl
