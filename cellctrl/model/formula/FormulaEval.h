#pragma once
// Running compiled formulas: the evaluation context the engine gives, the stack items and the
// function table. Internal to the formula engine and its tests.
#include "FormulaParser.h"
#include "FormulaTypes.h"

#include <functional>

namespace cellctrl::formula {

// What a running formula reads. The engine answers from its computed results and the stored
// cells; a cell it still has to compute is noted, `waiting` is set, and the run stops there: no
// branch is chosen on a value not yet known. The engine computes the cell and runs it again.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual Value cellValue(int sheet, int col, int row) = 0;
    // Every non-blank cell of the range, in rows then columns order.
    virtual void visitRange(const Ref &range, const std::function<void(int col, int row, const Value &)> &visit) = 0;
    virtual int sheetCount() const = 0;
    virtual int sheetCols(int sheet) const = 0;   // counts with header column 0
    virtual int sheetRows(int sheet) const = 0;
    virtual double today() const;                  // date serial of the current day
    virtual double now() const;                    // date serial with the time of day

    int sheet = 0, col = 1, row = 1;               // the cell whose formula runs
    bool waiting = false;                          // a cell read is still to be computed
};

struct Item {
    Value v;
    Ref ref;
    bool isRef = false;
};

struct FunctionInfo {
    const char *name;           // upper case
    int minArgs;
    int maxArgs;                // -1: any number
    bool isVolatile;
};

enum FunctionId : int { FnIf = 0, FnCurCell, FnOffsetCell };   // the rest follow in the table

int findFunction(QStringView name);             // -1 when unknown
const FunctionInfo &functionInfo(int id);
int functionCount();
Item callFunction(int id, EvalContext &ctx, Item *args, int argc);

// Runs the program; a reference result is read as the value of its cell.
Value runProgram(const Program &program, EvalContext &ctx);

// --- coercions shared by operators and functions
Value derefScalar(const Item &item, EvalContext &ctx);
// A value as a number: blank 0, TRUE 1, numeric or date text; false with an error in `err`.
// `isDate`, when given, says whether the number is a date (a date value or a date text).
bool toNumber(const Value &v, double &out, ErrorCode &err, bool *isDate = nullptr);
QString toText(const Value &v);
// A number as formulas write it (the general form): 15 significant digits, "1E+20", "1E-05",
// never "-0"; "#NUM!" for infinities and NaN. Whatever shows a general number uses this.
QString numberText(double v);
// A value where a logical is wanted (If, Not, And, Or): numbers and logicals as they are, blank
// FALSE, and of texts only "TRUE" and "FALSE" in any case; any other text is #VALUE!.
bool toLogical(const Value &v, bool &out, ErrorCode &err);
// Numbers as comparisons see them: equal when they agree to 15 significant digits, so that
// 0.1+0.2 equals 0.3 as the digits shown say.
bool sameNumber(double a, double b);
// Numbers in text as a clerk types them: "12", "-3.5", "1,234.50", "2024-01-05", "2024年1月5日".
bool numberFromText(QStringView text, double &out, bool *isDate = nullptr);

// Rounds to `digits` decimals (negative: tens, hundreds...) as the shown digits read: 2.675 to
// 2 places is 2.68. mode 0 to nearest (halves away from zero), 1 away from zero, -1 towards it.
double roundDigits(double x, int digits, int mode = 0);

// Date serials count days from 1899-12-30, as spreadsheets do for dates after February 1900.
double dateSerial(int year, int month, int day);
bool serialToDate(double serial, int &year, int &month, int &day);

} // namespace cellctrl::formula
