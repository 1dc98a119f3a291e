// Formula texts come with workbook bytes from project files and template libraries: any text
// must compile or be refused with a message, compute to a value without hanging or running out
// of stack, and survive every reference rewrite as a text that reads the same way.
#include "FormulaRewrite.h"
#include "Workbook.h"
#include "WorkbookFormulas.h"

#include <cstdint>
#include <cstdlib>

using namespace cellctrl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static Workbook *book = [] {
        auto *b = new Workbook;
        b->insertSheets(1, 1);
        b->setSheetLabel(1, QStringLiteral("第2页"));
        for (int r = 1; r <= 4; ++r)
            b->modifyCell(1, r, 0, [r](Cell &c) { c.text = QString::number(r); });
        b->defineName(QStringLiteral("金额"), 0, CellRange(1, 1, 1, 4));
        return b;
    }();
    const QString why = book->checkFormula(text, 0);
    const formula::CompileResult compiled = formula::compileFormula(text, 0, book->formulas());
    if (compiled.ok != why.isEmpty() || (!compiled.ok && compiled.error.isEmpty()))
        std::abort();
    // Stored as a formula it computes (a cycle or an error is a value too).
    book->modifyCell(2, 2, 0, [&](Cell &c) { c.formula = text; });
    book->modifyCell(3, 3, 1, [&](Cell &c) { c.formula = text; });
    (void)book->displayText(2, 2, 0);
    (void)book->formulas().engine().evaluate(text, 0, 4, 4);

    // Rewritten references still read: a formula that compiled compiles after each rewrite.
    const QString rewritten[] = {
        formula::adjustForLines(text, QStringLiteral("Sheet1"), QStringLiteral("Sheet1"), true, 2, 3),
        formula::adjustForLines(text, QStringLiteral("Sheet1"), QStringLiteral("第2页"), false, 1, -2),
        formula::adjustForSheetRename(text, QStringLiteral("第2页"), QStringLiteral("it's")),
        formula::adjustForSheetRemoval(text, {QStringLiteral("第2页")}),
        formula::shiftFormula(text, -3, 5),
    };
    for (const QString &r : rewritten) {
        if (compiled.ok && !formula::compileFormula(r, 0, book->formulas()).ok
            && r.size() <= formula::MaxFormulaLength)
            std::abort();
    }
    const QString excel = formula::excelFormula(text, 0, 2, 2, book->formulas());
    if (!excel.isEmpty() && !compiled.ok)
        std::abort();
    book->clearHistory();
    return 0;
}
