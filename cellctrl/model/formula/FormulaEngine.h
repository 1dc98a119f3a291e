#pragma once
// The formula engine of the cell surface: keeps every formula of a workbook compiled, knows
// which formulas read which cells, and after a change computes exactly the formulas the change
// reaches. A formula that depends on its own result gets #CYCLE!; chains of any length are
// computed without recursion.
//
// The engine owns no cells: it reads them through FormulaHost and hands each computed value
// back to it. The workbook model is one host; the tests use a small one.
#include "FormulaParser.h"
#include "FormulaTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cellctrl::formula {

// A stored cell as formulas read it.
struct CellInput {
    QString text;                     // typed text; for a formula cell its last shown value
    std::optional<double> number;     // a value stored as a number
    bool asText = false;              // the cell's number type is text: digits stay text
    bool date = false;                // the cell shows its number as a date
};

class FormulaHost : public CompileContext
{
public:
    virtual int sheetCount() const = 0;
    virtual QString sheetLabel(int sheet) const = 0;
    virtual int sheetCols(int sheet) const = 0;      // with header column 0
    virtual int sheetRows(int sheet) const = 0;
    // false when nothing is stored there
    virtual bool cellInput(int sheet, int col, int row, CellInput &out) const = 0;
    // Every stored cell of the range.
    virtual void visitInputs(const Ref &range,
                             const std::function<void(int col, int row, const CellInput &)> &visit) const = 0;
    // The formula text of a cell (without "="); empty when it has none.
    virtual QString formulaAt(int sheet, int col, int row) const = 0;
    // Every formula of the workbook.
    virtual void visitFormulas(const std::function<void(int sheet, int col, int row, const QString &formula)> &visit) const = 0;
    // A computed value that differs from the one reported before.
    virtual void formulaResult(int sheet, int col, int row, const Value &value) = 0;
};

// The value a stored, non-formula cell gives a formula.
Value inputValue(const CellInput &in);

class FormulaEngine
{
public:
    explicit FormulaEngine(FormulaHost &host);
    ~FormulaEngine();
    FormulaEngine(const FormulaEngine &) = delete;
    FormulaEngine &operator=(const FormulaEngine &) = delete;

    // Everything moved (rows, sheets, names, a load): read every formula again on the next
    // recalc, and compute them all.
    void rebuildLater();
    // The content of one cell changed (its value, its formula, or it was cleared).
    void cellChanged(int sheet, int col, int row);
    bool hasPendingWork() const;
    // Computes what the changes since the last call reach, and reports changed values.
    void recalc();
    // Computes every formula again (the clock functions included).
    void calculateAll();

    bool hasFormula(int sheet, int col, int row) const;
    // The value of a cell as formulas see it: a formula's computed value or the stored input.
    Value value(int sheet, int col, int row) const;
    // The value of a formula given as text, read in the place of (sheet, col, row); the
    // workbook is brought up to date first. A formula that does not compile gives #NAME?
    // and its message in `error`.
    Value evaluate(QStringView text, int sheet, int col, int row, QString *error = nullptr);
    // The same, reading the values as they stand without computing what changed first.
    Value evaluateAsIs(QStringView text, int sheet, int col, int row, QString *error = nullptr);

    struct Problem {
        int sheet = 0, col = 0, row = 0;
        Value value;
        QString message;     // why it does not compile; empty for a computed error value
    };
    // Formulas whose value is an error, by sheet, row and column.
    std::vector<Problem> problems();

    int formulaCount() const;
    // Formula results computed since the engine was made (tests and benchmarks watch it).
    quint64 evaluations() const;

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace cellctrl::formula
