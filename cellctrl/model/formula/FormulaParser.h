#pragma once
// Reading formula text: the tokens (kept with their places in the text, so references can be
// rewritten without touching the rest) and the compiled program the evaluator runs.
//
// The language: numbers, "texts" ("" for a quote), TRUE/FALSE, error values (#REF!), cell
// references A1 $A$1 A$1, ranges B2:B5, references to other sheets Sheet2!A1 and 'My sheet'!A1:B2,
// defined names, function calls with case-insensitive names (Sum(B2:B5)), the operators
// + - * / ^ & % = <> < > <= >= and parentheses. A formula is stored without its leading "=".
#include "FormulaTypes.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace cellctrl::formula {

struct CellAddress {
    int col = 0, row = 0;
    bool absCol = false, absRow = false;
};

struct Token {
    enum Kind : std::uint8_t {
        Number, String, Bool, Error, Reference, Name, Function, Operator, LParen, RParen, Comma
    };
    Kind kind = Number;
    int start = 0, end = 0;       // [start, end) in the formula text
    double number = 0;            // Number; Bool 0/1
    QString text;                 // String value, Name, Function (as typed), Operator, sheet name
    ErrorCode error = ErrorCode::None;
    // Reference
    bool hasSheet = false;        // text holds the sheet name, unquoted
    bool isRange = false;
    CellAddress a, b;             // b == a for a single cell
};

struct LexResult {
    bool ok = true;
    std::vector<Token> tokens;
    int errorPos = -1;
    QString error;
};
LexResult lexFormula(QStringView text);

// "A" for 1, "AB" for 28; empty for a column out of range.
QString columnLetters(int col);
// The address text of a cell ("B7", "$B$7") and of a range ("B2:D6").
QString cellAddressText(const CellAddress &a);
QString cellAddressText(int col, int row);
// A sheet name as a reference writes it: quoted with '' when it is not a plain word.
QString sheetPrefix(const QString &label);
// Parses "B7" or "$B$7"; false when the text is not exactly one cell address.
bool parseCellAddress(QStringView text, CellAddress &out);

// What compiling needs to know about the workbook: sheet labels and defined names.
class CompileContext
{
public:
    virtual ~CompileContext() = default;
    virtual int sheetIndex(QStringView label) const = 0;   // -1 when no sheet has it
    virtual bool nameRef(QStringView name, Ref &ref) const = 0;
};

enum class OpCode : std::uint8_t {
    Number, String, Bool, Error, Reference, Missing,
    Neg, Percent, Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge,
    Call, JumpIfFalse, Jump
};

struct Op {
    OpCode code;
    int a = 0;      // constant/reference index, function id, jump target, Bool value, ErrorCode
    int b = 0;      // Call: argument count
};

// A formula in postfix order. "If" branches are jumps, so only the taken branch is read.
struct Program {
    std::vector<Op> ops;
    std::vector<double> numbers;
    std::vector<QString> strings;
    std::vector<Ref> refs;
    bool isVolatile = false;     // reads the clock, or reaches cells through computed offsets
};

struct CompileResult {
    bool ok = false;
    Program program;
    int errorPos = -1;           // character index, for the input dialog
    QString error;               // a sentence in Chinese for the user
};

// Compiles a formula (without "=") of the cell (col, row) of `sheet`.
CompileResult compileFormula(QStringView text, int sheet, const CompileContext &context);

} // namespace cellctrl::formula
