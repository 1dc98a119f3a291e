/*
 * Keeps block-wide display and colour formulas: the last rule added over a cell decides it, its
 * formula moved from the block's top-left cell.
 */
#include "FormulaRules.h"

#include "FormulaRewrite.h"

namespace cellctrl {

const FormulaRule *formulaRuleAt(const QVector<FormulaRule> &rules, int kind, int col, int row)
{
    // Searched from the end, so a later rule overrides an earlier overlapping one.
    for (auto it = rules.crbegin(); it != rules.crend(); ++it) {
        if (it->kind == kind && it->contains(col, row))
            return &*it;
    }
    return nullptr;
}

QString formulaRuleText(const FormulaRule &rule, int col, int row)
{
    return formula::shiftFormula(rule.formula, col - rule.col1, row - rule.row1);
}

void addFormulaRule(QVector<FormulaRule> &rules, const FormulaRule &rule)
{
    // An identical block counts as inside, so redefining it replaces the rule.
    rules.removeIf([&](const FormulaRule &r) {
        return r.kind == rule.kind && r.col1 >= rule.col1 && r.col2 <= rule.col2 && r.row1 >= rule.row1
            && r.row2 <= rule.row2;
    });
    rules.append(rule);
}

} // namespace cellctrl
