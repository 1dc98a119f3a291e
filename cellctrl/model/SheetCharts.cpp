/*
 * Turns a sheet block into chart series and keeps a chart's block as reference text. chartData
 * reads the block's computed values into categories and series, and chartBlockText writes a block
 * as an absolute reference. chartBlock lexes that text back into a block cut to the sheet.
 * currentChartData joins the two and marks the result blockGone when the text no longer names a
 * block.
 */
#include "SheetCharts.h"

#include "FormulaParser.h"
#include "Workbook.h"
#include "WorkbookFormulas.h"

#include <algorithm>

namespace cellctrl {

ChartData chartData(const Workbook &book, int sheet, const CellRange &range, bool seriesInColumns, bool labels)
{
    ChartData d;
    const CellRange r = range.normalized();
    if (!book.isValidSheet(sheet) || !r.isValid())
        return d;
    const int first = labels ? 1 : 0;
    // Example: B2:D6 with seriesInColumns and labels gives across 3 and along 5, so columns C and
    // D become two series over rows 3 to 6, which are four categories.
    const int across = seriesInColumns ? r.col2 - r.col1 + 1 : r.row2 - r.row1 + 1;   // series
    const int along = seriesInColumns ? r.row2 - r.row1 + 1 : r.col2 - r.col1 + 1;    // categories
    auto cellAt = [&](int s, int c) {
        return seriesInColumns ? std::pair(r.col1 + s, r.row1 + c) : std::pair(r.col1 + c, r.row1 + s);
    };
    for (int c = first; c < along; ++c) {
        const auto [col, row] = cellAt(0, c);
        // Without labels, names are generated from the row number or the column letters.
        d.categories << (labels ? book.displayText(col, row, sheet)
                                : (seriesInColumns ? QStringLiteral("第%1行").arg(row)
                                                   : QStringLiteral("%1列").arg(formula::columnLetters(col))));
    }
    for (int s = first; s < across; ++s) {
        ChartData::Series series;
        const auto [col, row] = cellAt(s, 0);
        series.name = labels ? book.displayText(col, row, sheet)
                             : (seriesInColumns ? QStringLiteral("%1列").arg(formula::columnLetters(col))
                                                : QStringLiteral("第%1行").arg(row));
        for (int c = first; c < along; ++c) {
            const auto [vc, vr] = cellAt(s, c);
            const formula::Value v = book.formulas().engine().value(sheet, vc, vr);
            // Any value that is not a number is charted as 0.
            series.values << (v.type == formula::Value::Number ? v.number : 0.0);
        }
        d.series << series;
    }
    return d;
}

QString chartBlockText(const CellRange &range)
{
    const CellRange r = range.normalized();
    // Both corners are absolute, giving text such as $B$2:$D$6.
    const formula::CellAddress a{r.col1, r.row1, true, true}, b{r.col2, r.row2, true, true};
    return formula::cellAddressText(a) + u':' + formula::cellAddressText(b);
}

std::optional<CellRange> chartBlock(const Workbook &book, int sheet, const SheetChart &chart)
{
    if (!book.isValidSheet(sheet))
        return std::nullopt;
    const formula::LexResult lexed = formula::lexFormula(chart.block);
    // The text must lex to exactly one reference token with no sheet name; anything else, such as
    // #REF!, yields nullopt.
    if (!lexed.ok || lexed.tokens.size() != 1 || lexed.tokens[0].kind != formula::Token::Reference
        || lexed.tokens[0].hasSheet)
        return std::nullopt;
    const formula::Token &t = lexed.tokens[0];
    CellRange r = CellRange(t.a.col, t.a.row, t.b.col, t.b.row).normalized();
    const Sheet &s = book.sheet(sheet);
    // Clipping can leave col2 or row2 below the start, which isValid then rejects, along with a
    // block that starts at column or row 0.
    r.col2 = std::min(r.col2, s.cols - 1);
    r.row2 = std::min(r.row2, s.rows - 1);
    if (r.col1 < 1 || r.row1 < 1 || !r.isValid())
        return std::nullopt;
    return r;
}

ChartData currentChartData(const Workbook &book, int sheet, const SheetChart &chart)
{
    const std::optional<CellRange> block = chartBlock(book, sheet, chart);
    if (!block) {
        ChartData gone;
        gone.blockGone = true;
        return gone;
    }
    return chartData(book, sheet, *block, chart.seriesInColumns, chart.labels);
}

} // namespace cellctrl
