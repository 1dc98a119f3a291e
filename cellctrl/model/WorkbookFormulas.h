#pragma once
// The workbook as the formula engine's host: formulas read the stored cells, and each computed
// value is written back as the formula cell's shown text (the cached value the workbook bytes,
// the painter and the exports use). Writing a computed value is no edit: it makes no undo step
// and leaves the modified flag alone.
#include "FormulaEngine.h"

#include <QColor>
#include <QHash>

namespace cellctrl {

class Workbook;
struct Cell;
struct Sheet;

class WorkbookFormulas : public formula::FormulaHost
{
public:
    explicit WorkbookFormulas(Workbook &book);

    formula::FormulaEngine &engine() { return engine_; }
    const formula::FormulaEngine &engine() const { return engine_; }

    // A cell's content changed from `before` to `after`.
    void cellChanged(int col, int row, int sheet, const Cell &before, const Cell &after);
    void cellReplaced(int col, int row, int sheet) { engine_.cellChanged(sheet, col, row); }
    void structureChanged()
    {
        engine_.rebuildLater();
        rulesChanged();
    }
    void rulesChanged() { looks_.clear(); }

    // What the display and colour formulas over a cell make it show; computed from the values
    // as they stand and kept until the next change.
    struct RuleLook {
        bool hasText = false;
        QString text;
        bool hasColor = false;
        QRgb color = 0;
    };
    RuleLook ruleLook(const Sheet &sheet, int col, int row) const;

    // Rewrites every stored formula with `rewrite(formula, sheet)`; true when one changed.
    bool rewriteFormulas(const std::function<QString(const QString &formula, int sheet)> &rewrite);

    // --- formula::FormulaHost
    int sheetIndex(QStringView label) const override;
    bool nameRef(QStringView name, formula::Ref &ref) const override;
    int sheetCount() const override;
    QString sheetLabel(int sheet) const override;
    int sheetCols(int sheet) const override;
    int sheetRows(int sheet) const override;
    bool cellInput(int sheet, int col, int row, formula::CellInput &out) const override;
    void visitInputs(const formula::Ref &range,
                     const std::function<void(int col, int row, const formula::CellInput &)> &visit) const override;
    QString formulaAt(int sheet, int col, int row) const override;
    void visitFormulas(const std::function<void(int sheet, int col, int row, const QString &formula)> &visit) const override;
    void formulaResult(int sheet, int col, int row, const formula::Value &value) override;

private:
    Workbook &book_;
    formula::FormulaEngine engine_;
    mutable QHash<quint64, RuleLook> looks_;
};

} // namespace cellctrl
