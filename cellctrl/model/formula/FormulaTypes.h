#pragma once
// Values and references of the cell surface's formula language. A formula computes one value;
// references name cells by sheet index and corners, 1-based like the workbook.
#include <QString>

#include <cstdint>

namespace cellctrl::formula {

// Error values a formula can give. The texts are the ones spreadsheets show and export.
enum class ErrorCode : std::uint8_t {
    None,
    Div0,       // "#DIV/0!"
    Value,      // "#VALUE!": wrong kind of argument
    Ref,        // "#REF!": a cell that is not there (deleted, past an edge, unknown sheet)
    Name,       // "#NAME?": unknown name or a formula that does not parse
    Num,        // "#NUM!": a number out of range
    NA,         // "#N/A": nothing found
    Cycle       // "#CYCLE!": the formula depends on its own result
};

QString errorText(ErrorCode code);
// The code of an error text ("#REF!"), ASCII case-insensitive; None when it is not one.
ErrorCode errorFromText(QStringView text);

struct Value {
    enum Type : std::uint8_t { Blank, Number, Text, Bool, Error };
    Type type = Blank;
    bool date = false;              // a number that is a date serial (shown as a date)
    ErrorCode error = ErrorCode::None;
    double number = 0;              // Number, Bool (0/1)
    QString text;                   // Text

    static Value num(double v, bool isDate = false)
    {
        Value r;
        r.type = Number;
        r.number = v;
        r.date = isDate;
        return r;
    }
    static Value str(const QString &t)
    {
        Value r;
        r.type = Text;
        r.text = t;
        return r;
    }
    static Value boolean(bool b)
    {
        Value r;
        r.type = Bool;
        r.number = b ? 1 : 0;
        return r;
    }
    static Value err(ErrorCode e)
    {
        Value r;
        r.type = Error;
        r.error = e;
        return r;
    }
    bool isError() const { return type == Error; }
    bool isNumber() const { return type == Number; }
    bool operator==(const Value &o) const
    {
        return type == o.type && date == o.date && error == o.error
            && (type != Number && type != Bool ? true : number == o.number) && text == o.text;
    }
    // What a cell showing this value displays: numbers with up to 15 significant digits,
    // dates as "yyyy-MM-dd", TRUE/FALSE, error texts; a blank result shows nothing.
    QString display() const;
};

// A rectangle of cells on one sheet, corners inclusive, 1-based.
struct Ref {
    int sheet = 0;
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;

    static Ref cell(int sheet, int col, int row) { return {sheet, col, row, col, row}; }
    bool isCell() const { return col1 == col2 && row1 == row2; }
    bool contains(int c, int r) const { return c >= col1 && c <= col2 && r >= row1 && r <= row2; }
    bool operator==(const Ref &) const = default;
};

// Limits of the formula language; they bound what outside bytes can make the engine do.
constexpr int MaxFormulaLength = 8192;   // characters
constexpr int MaxNesting = 64;           // parentheses, function calls and unary signs
constexpr int MaxFormulaCol = 16383;     // the last data column of the largest sheet (XFC)
constexpr int MaxFormulaRow = 1048575;

} // namespace cellctrl::formula
