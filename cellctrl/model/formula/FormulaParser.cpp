/*
 * Compiles spreadsheet formula text into a Program in two passes. lexFormula splits the text into
 * tokens such as numbers, quoted strings, error literals, cell or range references with an
 * optional sheet prefix, defined names, function names and operators, and stops at the first bad
 * character with a position and message. The Parser then walks the tokens by recursive descent and
 * emits ops in postfix order, keeping numbers, strings and refs in side tables indexed by op
 * operands. Sheet names and defined names are resolved through the CompileContext. The address and
 * sheet-prefix helpers at the top handle A1-style text in both directions.
 */
#include "FormulaParser.h"

#include "FormulaEval.h"

#include <algorithm>
#include <cmath>

namespace cellctrl::formula {

namespace {

bool isSpace(QChar c)
{
    // The full-width space U+3000 counts as whitespace too, so spaces typed in CJK input separate
    // tokens just like ASCII ones.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == QChar(0x3000);
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

bool isWordChar(QChar c)
{
    // Both '.' and '$' may appear inside a word, so "Sheet.1" and "$A$1" are each read as one
    // word; the lexer decides afterwards whether a word is an address.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.';
}

bool isAsciiLetter(QChar c)
{
    // Column letters must be ASCII, unlike isWordStart, which also accepts CJK letters for names.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A word that runs into "[": a variable's name such as "开工日期[DATE]".
bool bracketedName(QStringView text, int from)
{
    int j = from;
    // '$' ends the scan, so "$A[1]" is not treated as a bracketed name.
    while (j < text.size() && isWordChar(text[j]) && text[j] != u'$')
        ++j;
    return j < text.size() && text[j] == u'[';
}

// A plain word needs no quotes as a sheet name: letters, digits, "_" and ".", not starting
// with a digit, and not readable as a cell address itself.
bool plainSheetName(const QString &label)
{
    // The label must start with a letter or '_', and every later character must be a letter,
    // digit, '_' or '.'. Anything else, such as a space or '-', forces quoting.
    if (label.isEmpty() || !isWordStart(label[0]) || label[0] == u'$')
        return false;
    for (QChar c : label) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.'))
            return false;
    }
    // Labels that parse as an address, such as "B12", and TRUE or FALSE in any letter case are
    // also quoted.
    CellAddress a;
    if (parseCellAddress(label, a))
        return false;
    const QString upper = label.toUpper();
    return upper != u"TRUE" && upper != u"FALSE";
}

} // namespace

QString columnLetters(int col)
{
    // Columns are numbered with bijective base 26, where 1 is "A", 26 is "Z" and 27 is "AA".
    // Out-of-range input gives an empty string.
    if (col < 1 || col > MaxFormulaCol + 1)
        return {};
    QString out;
    while (col > 0) {
        // Worked example for col 28: rem = 27 % 26 = 1 prepends 'B', col becomes 27 / 26 = 1, then
        // rem 0 prepends 'A', giving "AB".
        const int rem = (col - 1) % 26;
        out.prepend(QChar(u'A' + rem));
        col = (col - 1) / 26;
    }
    return out;
}

QString cellAddressText(const CellAddress &a)
{
    QString s;
    // For {col 2, row 12, absCol, absRow} this builds "$B$12". Each '$' is written only when its
    // flag is set.
    if (a.absCol)
        s += u'$';
    s += columnLetters(a.col);
    if (a.absRow)
        s += u'$';
    s += QString::number(a.row);
    return s;
}

QString cellAddressText(int col, int row)
{
    // Always writes the relative form, with no '$' marks.
    return columnLetters(col) + QString::number(row);
}

QString sheetPrefix(const QString &label)
{
    // Examples: "Data" gives "Data!", while "Q1 Plan" gives "'Q1 Plan'!".
    if (plainSheetName(label))
        return label + u'!';
    QString q = label;
    // An apostrophe inside the label is doubled, so "It's" becomes "'It''s'!". The lexer undoes
    // this when it reads the sheet prefix.
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + QStringLiteral("'!");
}

bool parseCellAddress(QStringView text, CellAddress &out)
{
    // Reads an optional '$', one to three letters, an optional '$' and one to eight digits, and
    // the text must contain nothing more. `out` is written only on success.
    int i = 0;
    const int n = int(text.size());
    CellAddress a;
    if (i < n && text[i] == u'$') {
        a.absCol = true;
        ++i;
    }
    const int letters = i;
    int col = 0;
    // Letters stop after three, so "ZZZ" reaches at most 26*26*26 + 26*26 + 26 = 18278 before the
    // MaxFormulaCol check. "AAAA1" fails because its fourth letter is not a digit.
    while (i < n && isAsciiLetter(text[i]) && i - letters < 3) {
        col = col * 26 + (text[i].toUpper().unicode() - u'A' + 1);
        ++i;
    }
    if (i == letters)
        return false;
    if (i < n && text[i] == u'$') {
        a.absRow = true;
        ++i;
    }
    const int digits = i;
    qint64 row = 0;
    // The eight-digit cap keeps row at or below 99,999,999 before the MaxFormulaRow check.
    while (i < n && isDigit(text[i]) && i - digits < 8) {
        row = row * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    // The whole view must be used up, so "A1x" fails. A leading zero is rejected, so "A01" and
    // "A0" are not addresses.
    if (i == digits || i != n || text[digits] == u'0')
        return false;
    if (col < 1 || col > MaxFormulaCol || row < 1 || row > MaxFormulaRow)
        return false;
    a.col = col;
    a.row = int(row);
    out = a;
    return true;
}

// ---------------------------------------------------------------- lexer

LexResult lexFormula(QStringView text)
{
    LexResult res;
    const int n = int(text.size());
    // Returns a copy of res carrying the tokens lexed so far. Each error path returns at once, so
    // only the first error is reported.
    auto fail = [&](int pos, const QString &why) {
        res.ok = false;
        res.errorPos = pos;
        res.error = why;
        return res;
    };
    // The reported error position is the length limit itself, not the end of the text.
    if (n > MaxFormulaLength)
        return fail(MaxFormulaLength, QStringLiteral("公式太长（最多%1个字符）。").arg(MaxFormulaLength));

    int i = 0;
    // Reads the cell or range address that follows a sheet prefix or starts a word at `i`.
    auto readAddress = [&](int from, Token &t) -> int {
        // Returns the index just past the address, or -1. If a ':' follows but no valid second
        // address comes after it, the result is -1, so "A1:" and "A1:5" fail instead of falling
        // back to one cell.
        int j = from;
        while (j < n && (isAsciiLetter(text[j]) || isDigit(text[j]) || text[j] == u'$'))
            ++j;
        if (!parseCellAddress(text.mid(from, j - from), t.a))
            return -1;
        t.b = t.a;
        if (j < n && text[j] == u':') {
            int k = j + 1;
            while (k < n && (isAsciiLetter(text[k]) || isDigit(text[k]) || text[k] == u'$'))
                ++k;
            CellAddress b;
            if (parseCellAddress(text.mid(j + 1, k - j - 1), b)) {
                t.b = b;
                t.isRange = true;
                j = k;
            } else {
                return -1;
            }
        }
        return j;
    };

    while (i < n) {
        const QChar c = text[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        Token t;
        t.start = i;
        // A number may start with a digit or with '.' followed by a digit, as in ".5".
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(text[i + 1]))) {
            int j = i;
            while (j < n && isDigit(text[j]))
                ++j;
            if (j < n && text[j] == u'.') {
                ++j;
                while (j < n && isDigit(text[j]))
                    ++j;
            }
            // The exponent is taken only when digits follow it, so in "1e" the 'e' is left over
            // for the check below.
            if (j < n && (text[j] == u'e' || text[j] == u'E')) {
                int k = j + 1;
                if (k < n && (text[k] == u'+' || text[k] == u'-'))
                    ++k;
                if (k < n && isDigit(text[k])) {
                    while (k < n && isDigit(text[k]))
                        ++k;
                    j = k;
                }
            }
            // A number that runs straight into a word character fails, as in "2A" or "1e". A
            // trailing '.' is allowed here, so "1.2.3" lexes as 1.2 and .3, and the parser then
            // reports the extra token.
            if (j < n && (isWordChar(text[j]) && text[j] != u'.'))
                return fail(i, QStringLiteral("第%1个字符处的数字写法不对。").arg(i + 1));
            bool ok = false;
            t.kind = Token::Number;
            t.number = text.mid(i, j - i).toString().toDouble(&ok);
            // Overflowing literals such as "1e999" convert to infinity and are rejected.
            if (!ok || !std::isfinite(t.number))
                return fail(i, QStringLiteral("第%1个字符处的数字写法不对。").arg(i + 1));
            t.end = j;
            i = j;
        } else if (c == u'"') {
            int j = i + 1;
            QString s;
            bool closed = false;
            while (j < n) {
                if (text[j] == u'"') {
                    // A doubled quote inside a string is one literal quote, so "say ""hi"""
                    // yields: say "hi".
                    if (j + 1 < n && text[j + 1] == u'"') {
                        s += u'"';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                s += text[j++];
            }
            if (!closed)
                return fail(i, QStringLiteral("第%1个字符开始的文字缺少结尾的引号。").arg(i + 1));
            t.kind = Token::String;
            t.text = s;
            t.end = j;
            i = j;
        } else if (c == u'#') {
            // The longest error text written here: "#N/A/2" is #N/A divided by 2.
            ErrorCode e = ErrorCode::None;
            int len = 0;
            // The match ignores case, so "#div/0!" is accepted. The loop assumes the codes from
            // Div0 through Cycle are contiguous in ErrorCode.
            for (int code = int(ErrorCode::Div0); code <= int(ErrorCode::Cycle); ++code) {
                const QString known = errorText(ErrorCode(code));
                if (known.size() > len && text.mid(i).startsWith(known, Qt::CaseInsensitive)) {
                    e = ErrorCode(code);
                    len = int(known.size());
                }
            }
            if (e == ErrorCode::None)
                return fail(i, QStringLiteral("第%1个字符处的错误值写法不对。").arg(i + 1));
            t.kind = Token::Error;
            t.error = e;
            t.end = i + len;
            i = t.end;
        } else if (c == u'\'') {
            // 'sheet name'!A1
            int j = i + 1;
            QString name;
            bool closed = false;
            while (j < n) {
                if (text[j] == u'\'') {
                    // A doubled apostrophe stands for one, which reverses the quoting done by
                    // sheetPrefix.
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        name += u'\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                name += text[j++];
            }
            // The '!' must come right after the closing quote, and the name cannot be empty, so
            // "''!A1" and "'S' !A1" both fail.
            if (!closed || j >= n || text[j] != u'!' || name.isEmpty())
                return fail(i, QStringLiteral("第%1个字符处的表页引用写法不对。").arg(i + 1));
            const int end = readAddress(j + 1, t);
            if (end < 0)
                return fail(j + 1, QStringLiteral("第%1个字符处应是单元格地址。").arg(j + 2));
            t.kind = Token::Reference;
            t.hasSheet = true;
            t.text = name;
            t.end = end;
            i = end;
        } else if (c == u'[' || (isWordStart(c) && bracketedName(text, i))) {
            // A defined name as variables are named: "[AUTOID]", "开工日期[DATE]", "[DATE][3]".
            int j = i;
            // At each '[' the scan jumps to the next ']', so anything inside brackets, including
            // spaces and operators, becomes part of the name. "[DATE][3]" is read as one token.
            while (j < n && (text[j] == u'[' || (isWordChar(text[j]) && text[j] != u'$'))) {
                if (text[j] == u'[') {
                    const int close = int(text.indexOf(u']', j));
                    if (close < 0)
                        return fail(j, QStringLiteral("第%1个字符开始的名称缺少“]”。").arg(j + 1));
                    j = close;
                }
                ++j;
            }
            t.kind = Token::Name;
            // The name text keeps its brackets, and it is passed to nameRef exactly as written.
            t.text = text.mid(i, j - i).toString();
            t.end = j;
            i = j;
        } else if (isWordStart(c)) {
            int j = i;
            while (j < n && isWordChar(text[j]))
                ++j;
            const QStringView word = text.mid(i, j - i);
            int k = j;
            // Spaces are skipped only for this look-ahead, so "SUM (A1)" is still read as a
            // function call.
            while (k < n && isSpace(text[k]))
                ++k;
            if (j < n && text[j] == u'!') {
                const int end = readAddress(j + 1, t);
                // A sheet word containing '$' is rejected, as in "$S!A1".
                if (end < 0 || word.contains(u'$'))
                    return fail(j + 1, QStringLiteral("第%1个字符处应是单元格地址。").arg(j + 2));
                t.kind = Token::Reference;
                t.hasSheet = true;
                t.text = word.toString();
                t.end = end;
                i = end;
            } else if (k < n && text[k] == u'(') {
                t.kind = Token::Function;
                t.text = word.toString();
                t.end = j;
                i = j;
            } else {
                const int end = readAddress(i, t);
                // end == j means the whole word is an address, as in "B12". end > j with ':' at j
                // is a range such as "A1:B2", because ':' ends the word. "A1.5" gives end 2 but j
                // 4, so it falls through to a name.
                if (end == j || (end > j && text[j] == u':')) {
                    t.kind = Token::Reference;
                    t.end = end;
                    i = end;
                } else if (word.compare(u"TRUE", Qt::CaseInsensitive) == 0
                           || word.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
                    t.kind = Token::Bool;
                    t.number = word.compare(u"TRUE", Qt::CaseInsensitive) == 0 ? 1 : 0;
                    t.end = j;
                    i = j;
                } else if (word.contains(u'$')) {
                    return fail(i, QStringLiteral("第%1个字符处的单元格地址写法不对。").arg(i + 1));
                } else {
                    t.kind = Token::Name;
                    t.text = word.toString();
                    t.end = j;
                    i = j;
                }
            }
        } else {
            t.end = i + 1;
            switch (c.unicode()) {
            case u'(': t.kind = Token::LParen; break;
            case u')': t.kind = Token::RParen; break;
            case u',': t.kind = Token::Comma; break;
            case u'+': case u'-': case u'*': case u'/': case u'^': case u'&': case u'%': case u'=':
                t.kind = Token::Operator;
                t.text = QString(c);
                break;
            case u'<':
            case u'>':
                t.kind = Token::Operator;
                t.text = QString(c);
                // Only "<=", ">=" and "<>" form two-character operators. "=>" lexes as '='
                // followed by '>'.
                if (i + 1 < n && (text[i + 1] == u'=' || (c == u'<' && text[i + 1] == u'>'))) {
                    t.text += text[i + 1];
                    t.end = i + 2;
                }
                break;
            default:
                return fail(i, QStringLiteral("第%1个字符“%2”不能用在公式里。").arg(i + 1).arg(c));
            }
            i = t.end;
        }
        res.tokens.push_back(std::move(t));
    }
    return res;
}

// ---------------------------------------------------------------- parser

namespace {

// Recursive-descent parser over the tokens. Each level parses its operands through the next,
// tighter level and emits its opcode after them, so ops come out in postfix order. Precedence,
// from loosest to tightest, is comparison, '&', '+' and '-', '*' and '/', '^', unary sign, then
// postfix '%'. Each binary level is left-associative.
class Parser
{
public:
    Parser(const std::vector<Token> &tokens, int textLength, int sheet, const CompileContext &ctx)
        : t_(tokens), length_(textLength), sheet_(sheet), ctx_(ctx) {}

    CompileResult run()
    {
        CompileResult res;
        if (t_.empty()) {
            error(0, QStringLiteral("公式是空的。"));
        } else {
            parseComparison();
            // Any token left after a whole expression is an error, as in "1 2" or "A1)".
            if (ok_ && pos_ < int(t_.size()))
                error(t_[pos_].start, QStringLiteral("第%1个字符处多出了“%2”。").arg(t_[pos_].start + 1).arg(tokenText(t_[pos_])));
        }
        res.ok = ok_;
        res.errorPos = errorPos_;
        res.error = error_;
        // The program is handed over only on success; on failure res.program stays default.
        if (ok_)
            res.program = std::move(p_);
        return res;
    }

private:
    static QString tokenText(const Token &t)
    {
        switch (t.kind) {
        case Token::LParen: return QStringLiteral("(");
        case Token::RParen: return QStringLiteral(")");
        case Token::Comma: return QStringLiteral(",");
        // Tokens that carry no text, such as numbers, show as "…" in messages.
        default: return t.text.isEmpty() ? QStringLiteral("…") : t.text;
        }
    }
    void error(int pos, const QString &why)
    {
        // Only the first error is kept, so the outer levels that unwind after it cannot overwrite
        // the inner message.
        if (!ok_)
            return;
        ok_ = false;
        errorPos_ = pos;
        error_ = why;
    }
    const Token *peek() const { return pos_ < int(t_.size()) ? &t_[pos_] : nullptr; }
    bool peekOp(const char16_t *op) const
    {
        const Token *t = peek();
        return t && t->kind == Token::Operator && t->text == QStringView(op);
    }
    // The position used by errors: the start of the next token, or the text length once all tokens
    // are used.
    int endPos() const { return pos_ < int(t_.size()) ? t_[pos_].start : length_; }
    // The meaning of a and b depends on the opcode: a table index, a boolean, an error code, a
    // jump target or a function id and argument count.
    void emit(OpCode code, int a = 0, int b = 0) { p_.ops.push_back({code, a, b}); }

    // Nesting is counted on every way down, so no text can run the parser out of stack.
    bool enter()
    {
        // On failure depth_ is left raised. This is harmless because ok_ is now false and parsing
        // winds down.
        if (++depth_ > MaxNesting) {
            error(endPos(), QStringLiteral("公式嵌套太深（最多%1层）。").arg(MaxNesting));
            return false;
        }
        return true;
    }

    void parseComparison()
    {
        if (!enter())
            return;
        parseConcat();
        while (ok_) {
            // The lexer already joined "<=", ">=" and "<>" into single tokens, so at most one
            // entry matches.
            static const struct { const char16_t *text; OpCode code; } kOps[] = {
                {u"=", OpCode::Eq}, {u"<>", OpCode::Ne}, {u"<", OpCode::Lt}, {u">", OpCode::Gt},
                {u"<=", OpCode::Le}, {u">=", OpCode::Ge}};
            const OpCode *found = nullptr;
            for (const auto &op : kOps) {
                if (peekOp(op.text))
                    found = &op.code;
            }
            if (!found)
                break;
            // Comparisons chain from the left, so "1<2<3" compares the result of 1<2 with 3.
            ++pos_;
            parseConcat();
            emit(*found);
        }
        --depth_;
    }
    void parseConcat()
    {
        parseAdd();
        while (ok_ && peekOp(u"&")) {
            ++pos_;
            parseAdd();
            emit(OpCode::Concat);
        }
    }
    void parseAdd()
    {
        parseMul();
        while (ok_ && (peekOp(u"+") || peekOp(u"-"))) {
            // The sign is read before advancing, because peekOp looks only at the current token.
            const bool add = peekOp(u"+");
            ++pos_;
            parseMul();
            emit(add ? OpCode::Add : OpCode::Sub);
        }
    }
    void parseMul()
    {
        parsePow();
        while (ok_ && (peekOp(u"*") || peekOp(u"/"))) {
            const bool mul = peekOp(u"*");
            ++pos_;
            parsePow();
            emit(mul ? OpCode::Mul : OpCode::Div);
        }
    }
    void parsePow()
    {
        // '^' binds looser than unary sign and chains left. "-2^2" emits Number 2, Neg, Number 2,
        // Pow, giving 4, and "2^3^2" gives 64.
        parseUnary();
        while (ok_ && peekOp(u"^")) {
            ++pos_;
            parseUnary();
            emit(OpCode::Pow);
        }
    }
    void parseUnary()
    {
        // Repeated signs recurse, and each one passes through enter(), so a long "----1" cannot
        // exhaust the stack. A unary '+' emits nothing.
        if (peekOp(u"-") || peekOp(u"+")) {
            const bool neg = peekOp(u"-");
            ++pos_;
            if (!enter())
                return;
            parseUnary();
            --depth_;
            if (neg)
                emit(OpCode::Neg);
            return;
        }
        parsePrimary();
        // '%' is postfix and may repeat, so "50%%" emits Percent twice.
        while (ok_ && peekOp(u"%")) {
            ++pos_;
            emit(OpCode::Percent);
        }
    }

    void parsePrimary()
    {
        const Token *t = peek();
        if (!t) {
            error(length_, QStringLiteral("公式不完整：结尾缺少数值或单元格。"));
            return;
        }
        switch (t->kind) {
        case Token::Number:
            // The operand is the index of the value in the numbers table, pushed right after, so
            // ops and table stay aligned.
            emit(OpCode::Number, int(p_.numbers.size()));
            p_.numbers.push_back(t->number);
            ++pos_;
            return;
        case Token::String:
            emit(OpCode::String, int(p_.strings.size()));
            p_.strings.push_back(t->text);
            ++pos_;
            return;
        case Token::Bool:
            emit(OpCode::Bool, t->number != 0 ? 1 : 0);
            ++pos_;
            return;
        case Token::Error:
            emit(OpCode::Error, int(t->error));
            ++pos_;
            return;
        case Token::Reference: {
            int sheet = sheet_;
            if (t->hasSheet)
                sheet = ctx_.sheetIndex(t->text);
            ++pos_;
            // An unknown sheet still compiles, and the formula evaluates to the Ref error instead
            // of failing to parse.
            if (sheet < 0) {
                emit(OpCode::Error, int(ErrorCode::Ref));
                return;
            }
            // Corners are normalized, so "B5:A1" gives the same Ref as "A1:B5". The '$' flags are
            // not kept in the Ref.
            Ref r{sheet, std::min(t->a.col, t->b.col), std::min(t->a.row, t->b.row),
                  std::max(t->a.col, t->b.col), std::max(t->a.row, t->b.row)};
            emit(OpCode::Reference, int(p_.refs.size()));
            p_.refs.push_back(r);
            return;
        }
        case Token::Name: {
            Ref r;
            ++pos_;
            // An unknown name also compiles, to the Name error value.
            if (ctx_.nameRef(t->text, r)) {
                emit(OpCode::Reference, int(p_.refs.size()));
                p_.refs.push_back(r);
            } else {
                emit(OpCode::Error, int(ErrorCode::Name));
            }
            return;
        }
        case Token::Function:
            parseCall();
            return;
        case Token::LParen: {
            ++pos_;
            // Parenthesized groups re-enter parseComparison, which counts them against MaxNesting.
            parseComparison();
            if (!ok_)
                return;
            const Token *close = peek();
            if (!close || close->kind != Token::RParen) {
                error(endPos(), QStringLiteral("第%1个字符处缺少右括号“)”。").arg(endPos() + 1));
                return;
            }
            ++pos_;
            return;
        }
        default:
            error(t->start, QStringLiteral("第%1个字符处的“%2”放错了位置。").arg(t->start + 1).arg(tokenText(*t)));
            return;
        }
    }

    // Arguments up to the closing parenthesis; an empty one ("If(A1,,2)") is Missing.
    void parseCall()
    {
        // Unknown function names stop compilation, unlike unknown sheets or names, which become
        // error values.
        const Token &fn = t_[pos_];
        const int id = findFunction(fn.text);
        if (id < 0) {
            error(fn.start, QStringLiteral("没有名为“%1”的函数。").arg(fn.text));
            return;
        }
        const FunctionInfo &info = functionInfo(id);
        // A Function token is lexed only when '(' follows it, and spaces are not tokens, so the
        // next token is always that LParen.
        pos_ += 2;   // the name and "("
        if (!enter())
            return;
        int argc = 0;
        std::vector<size_t> jumps;   // If: the places to patch
        const Token *t = peek();
        // An empty list such as "NOW()" gives argc 0.
        if (t && t->kind == Token::RParen) {
            ++pos_;
        } else {
            for (;;) {
                t = peek();
                // An empty slot before ',' or ')' emits Missing, so "F(,)" has two Missing
                // arguments.
                if (t && (t->kind == Token::Comma || t->kind == Token::RParen))
                    emit(OpCode::Missing);
                else
                    parseComparison();
                if (!ok_)
                    return;
                ++argc;
                // For If, a JumpIfFalse follows the condition and a Jump follows the then-branch.
                // Their indices are recorded for patching once the end is known.
                if (id == FnIf && argc <= 2) {
                    jumps.push_back(p_.ops.size());
                    emit(argc == 1 ? OpCode::JumpIfFalse : OpCode::Jump);
                }
                t = peek();
                if (t && t->kind == Token::Comma) {
                    ++pos_;
                    continue;
                }
                if (t && t->kind == Token::RParen) {
                    ++pos_;
                    break;
                }
                error(endPos(), QStringLiteral("第%1个字符处缺少右括号“)”或逗号。").arg(endPos() + 1));
                return;
            }
        }
        --depth_;
        // A negative maxArgs means there is no upper limit. The message says exactly N, at least
        // N, or N to M arguments.
        if (argc < info.minArgs || (info.maxArgs >= 0 && argc > info.maxArgs)) {
            QString count;
            if (info.maxArgs == info.minArgs)
                count = QString::number(info.minArgs);
            else if (info.maxArgs < 0)
                count = QStringLiteral("至少%1").arg(info.minArgs);
            else
                count = QStringLiteral("%1到%2").arg(info.minArgs).arg(info.maxArgs);
            error(fn.start, QStringLiteral("函数%1要%2个参数，这里有%3个。").arg(fn.text, count).arg(argc));
            return;
        }
        if (info.isVolatile)
            p_.isVolatile = true;
        if (id == FnIf) {
            // cond JumpIfFalse(else) then Jump(end) else end; a missing else gives FALSE.
            if (argc == 2)
                emit(OpCode::Bool, 0);
            // Example for If(A1,1,2): ops are 0 Reference, 1 JumpIfFalse, 2 Number, 3 Jump, 4
            // Number. JumpIfFalse gets 4, the start of the else branch, and Jump gets 5, the end.
            // Both patches assume two jumps exist, so If must require at least two arguments.
            p_.ops[jumps[0]].a = int(jumps[1]) + 1;
            p_.ops[jumps[1]].a = int(p_.ops.size());
            return;
        }
        // Operands are the function id and the argument count, so a call pops its arguments from
        // the values emitted before it.
        emit(OpCode::Call, id, argc);
    }

    // The Parser holds only a reference to the tokens, so they must outlive it; compileFormula
    // keeps them in a local LexResult.
    const std::vector<Token> &t_;
    int length_;
    int sheet_;
    const CompileContext &ctx_;
    Program p_;
    // pos_ is the index of the next unread token.
    int pos_ = 0;
    int depth_ = 0;
    bool ok_ = true;
    // The value -1 marks that no error has been recorded.
    int errorPos_ = -1;
    QString error_;
};

} // namespace

CompileResult compileFormula(QStringView text, int sheet, const CompileContext &context)
{
    // Lexer errors are copied into the CompileResult with their position and message, and no
    // parsing is tried.
    const LexResult lex = lexFormula(text);
    if (!lex.ok) {
        CompileResult res;
        res.errorPos = lex.errorPos;
        res.error = lex.error;
        return res;
    }
    // The text length lets the parser place errors found after the last token.
    return Parser(lex.tokens, int(text.size()), sheet, context).run();
}

} // namespace cellctrl::formula
