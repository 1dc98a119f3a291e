#pragma once
// A small workbook for the engine's tests: sheets of cells keyed by position, each a typed text,
// a number or a formula, with the values the engine reports written back beside them.
#include "FormulaEngine.h"
#include "FormulaParser.h"
#include "FormulaRewrite.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <tuple>

namespace testhost {

using namespace cellctrl::formula;

struct TestCell {
    QString text;
    std::optional<double> number;
    QString formula;
    QString shown;      // what the engine reported
    bool asText = false;   // a text cell: digits and dates stay text
};

class TestHost : public FormulaHost
{
public:
    QStringList labels{QStringLiteral("Sheet1"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3")};
    int cols = 30, rows = 200;
    // (sheet, row, col) -> cell; rows before columns so a walk goes row by row.
    QMap<std::tuple<int, int, int>, TestCell> cells;
    QMap<QString, Ref> names;
    int results = 0;

    FormulaEngine engine{*this};

    static std::tuple<int, int, int> key(int sheet, int col, int row) { return {sheet, row, col}; }

    // "A1" style on a sheet: a leading "=" makes a formula, a number-looking text stays text
    // (as typed cells are).
    void set(int sheet, const QString &address, const QString &content)
    {
        CellAddress a;
        parseCellAddress(address, a);
        TestCell &c = cells[key(sheet, a.col, a.row)];
        c = TestCell();
        if (content.startsWith(u'='))
            c.formula = content.mid(1);
        else
            c.text = content;
        if (content.isEmpty())
            cells.remove(key(sheet, a.col, a.row));
        engine.cellChanged(sheet, a.col, a.row);
    }
    void set(const QString &address, const QString &content) { set(0, address, content); }
    // A cell of the text number type, as date cells and digits kept as text are.
    void setText(const QString &address, const QString &text)
    {
        set(address, text);
        CellAddress a;
        parseCellAddress(address, a);
        cells[key(0, a.col, a.row)].asText = true;
    }
    void setNumber(int sheet, int col, int row, double v)
    {
        TestCell &c = cells[key(sheet, col, row)];
        c = TestCell();
        c.number = v;
        engine.cellChanged(sheet, col, row);
    }
    void setFormula(int sheet, int col, int row, const QString &f)
    {
        TestCell &c = cells[key(sheet, col, row)];
        c = TestCell();
        c.formula = f;
        engine.cellChanged(sheet, col, row);
    }
    QString shown(int sheet, const QString &address)
    {
        engine.recalc();
        CellAddress a;
        parseCellAddress(address, a);
        auto it = cells.find(key(sheet, a.col, a.row));
        return it == cells.end() ? QString() : it->formula.isEmpty() ? it->text : it->shown;
    }
    QString shown(const QString &address) { return shown(0, address); }

    // ---- host
    int sheetIndex(QStringView label) const override
    {
        for (int i = 0; i < labels.size(); ++i) {
            if (labels[i].compare(label, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    bool nameRef(QStringView name, Ref &ref) const override
    {
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                ref = it.value();
                return true;
            }
        }
        return false;
    }
    QString sheetLabel(int sheet) const override { return labels.value(sheet); }
    int sheetCount() const override { return int(labels.size()); }
    int sheetCols(int) const override { return cols; }
    int sheetRows(int) const override { return rows; }
    bool cellInput(int sheet, int col, int row, CellInput &out) const override
    {
        auto it = cells.find(key(sheet, col, row));
        if (it == cells.end())
            return false;
        out.text = it->formula.isEmpty() ? it->text : it->shown;
        out.number = it->number;
        out.asText = it->asText;
        return true;
    }
    void visitInputs(const Ref &r, const std::function<void(int, int, const CellInput &)> &visit) const override
    {
        for (auto it = cells.lowerBound(key(r.sheet, r.col1, r.row1)); it != cells.end(); ++it) {
            const auto [s, row, col] = it.key();
            if (s != r.sheet || row > r.row2)
                break;
            if (col < r.col1 || col > r.col2)
                continue;
            CellInput in;
            cellInput(s, col, row, in);
            visit(col, row, in);
        }
    }
    QString formulaAt(int sheet, int col, int row) const override
    {
        auto it = cells.find(key(sheet, col, row));
        return it == cells.end() ? QString() : it->formula;
    }
    void visitFormulas(const std::function<void(int, int, int, const QString &)> &visit) const override
    {
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (!it->formula.isEmpty())
                visit(std::get<0>(it.key()), std::get<2>(it.key()), std::get<1>(it.key()), it->formula);
        }
    }
    void formulaResult(int sheet, int col, int row, const Value &v) override
    {
        ++results;
        auto it = cells.find(key(sheet, col, row));
        if (it != cells.end())
            it->shown = v.display();
    }
};

} // namespace testhost
