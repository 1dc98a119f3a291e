#pragma once
// Display and colour formulas of a sheet ("定义单元显示公式", "定义单元颜色公式"): a formula
// over a block of cells, written for its top-left cell, whose relative references move with each
// cell of the block. A display formula's result is shown in place of the content of a cell that
// has content; a colour formula's numeric result, RGB(r, g, b), is the cell's text colour. The
// cell's own content and format stay as they are.
#include <QString>
#include <QVector>

namespace cellctrl {

struct FormulaRule {
    enum Kind { Display = 0, Color = 1 };
    int kind = Display;
    int col1 = 1, row1 = 1, col2 = 1, row2 = 1;
    QString formula;            // without "="; empty: the block has no such formula
    bool contains(int col, int row) const { return col >= col1 && col <= col2 && row >= row1 && row <= row2; }
    bool operator==(const FormulaRule &) const = default;
};

// The rule of `kind` that decides the cell: the last one defined over it; nullptr when none.
const FormulaRule *formulaRuleAt(const QVector<FormulaRule> &rules, int kind, int col, int row);
// The rule's formula as it reads in the cell (col, row) of its block.
QString formulaRuleText(const FormulaRule &rule, int col, int row);
// Adds a rule; rules of the same kind that lie wholly inside it are dropped, being covered.
void addFormulaRule(QVector<FormulaRule> &rules, const FormulaRule &rule);

} // namespace cellctrl
