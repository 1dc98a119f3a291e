/*
 * Rewrites stored formula text so that references keep naming the right cells after lines, sheets
 * or blocks move, and translates formulas into Excel's form. Every adjust function lexes once
 * through rewriteReferences, which passes each reference token to a lambda that edits it in place
 * and answers Keep, Changed or Invalid. Only edited tokens are spelled anew with refText; the text
 * between them is copied by character span, so spacing and case survive. excelFormula first
 * requires that the formula compiles, then walks the token list with lookahead, replacing
 * CurCell/OffsetCell patterns, defined names and sheet-qualified references, and returns an empty
 * string whenever Excel gets no formula.
 */
#include "FormulaRewrite.h"

#include "FormulaEval.h"

#include <algorithm>
#include <cmath>

namespace cellctrl::formula {

namespace {

// Spells a reference from its possibly edited fields; the $ flags live in each CellAddress, so
// absolute parts keep their $.
QString refText(const Token &t)
{
    QString s;
    if (t.hasSheet)
        s = sheetPrefix(t.text);
    s += cellAddressText(t.a);
    if (t.isRange)
        s += u':' + cellAddressText(t.b);
    return s;
}

bool sameLabel(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Puts the smaller coordinate of each axis into `a`, its $ going along.
void normalise(Token &t)
{
    // The lexer keeps corners as typed, so B$5:B2 arrives with a.row 5; after the swap it reads
    // B2:B$5 and the line arithmetic below can assume first <= last.
    if (t.a.col > t.b.col) {
        std::swap(t.a.col, t.b.col);
        std::swap(t.a.absCol, t.b.absCol);
    }
    if (t.a.row > t.b.row) {
        std::swap(t.a.row, t.b.row);
        std::swap(t.a.absRow, t.b.absRow);
    }
}

} // namespace

QString rewriteReferences(QStringView formula, const std::function<RefEdit(Token &)> &edit)
{
    const LexResult lex = lexFormula(formula);
    if (!lex.ok)
        return formula.toString();
    QString out;
    int copied = 0;
    bool changed = false;
    // Each token is a copy, so the lambda may change it freely without touching lex.tokens.
    for (Token t : lex.tokens) {
        if (t.kind != Token::Reference)
            continue;
        const RefEdit e = edit(t);
        if (e == RefEdit::Keep)
            continue;
        // The text from the end of the previous rewritten token up to this one is copied
        // unchanged; moving `copied` to t.end drops the token's old spelling.
        out += formula.mid(copied, t.start - copied);
        out += e == RefEdit::Invalid ? errorText(ErrorCode::Ref) : refText(t);
        copied = t.end;
        changed = true;
    }
    if (!changed)
        return formula.toString();
    out += formula.mid(copied);
    return out;
}

QString adjustForLines(QStringView formula, const QString &ownSheet, const QString &changedSheet,
                       bool rows, int at, int count)
{
    return rewriteReferences(formula, [&](Token &t) {
        // A reference without a sheet name stands on the formula's own sheet, so ownSheet is
        // compared in its place.
        if (!sameLabel(t.hasSheet ? t.text : ownSheet, changedSheet))
            return RefEdit::Keep;
        normalise(t);
        int &first = rows ? t.a.row : t.a.col;
        int &last = rows ? t.b.row : t.b.col;
        const int f0 = first, l0 = last;
        const int limit = rows ? MaxFormulaRow : MaxFormulaCol;
        // Insertion, e.g. two rows at 5: B3:B7 keeps first 3 and moves last to 9, giving B3:B9.
        // Only last is checked against the limit, since first <= last.
        if (count > 0) {
            if (first >= at)
                first += count;
            if (last >= at)
                last += count;
            if (last > limit)
                return RefEdit::Invalid;
        } else {
            // Removal of n lines from `at` through `end`. With rows 5..7 removed (end 7): B3:B9
            // becomes B3:B6; B5:B10 becomes B5:B7; B6:B7 gives f 5, l 4, so the whole range is
            // gone and becomes #REF!.
            const int n = -count;
            const int end = at + n - 1;
            const int f = first < at ? first : (first > end ? first - n : at);
            const int l = last < at ? last : (last > end ? last - n : at - 1);
            if (l < f)
                return RefEdit::Invalid;
            first = f;
            last = l;
        }
        // A single cell keeps b equal to a, so refText writes one address.
        if (!t.isRange)
            (rows ? t.b.row : t.b.col) = first;
        // Keep drops the edited copy, so a reversed range whose lines did not move keeps the
        // corner order it was typed with.
        return first == f0 && last == l0 ? RefEdit::Keep : RefEdit::Changed;
    });
}

QString adjustForSheetRename(QStringView formula, const QString &oldLabel, const QString &newLabel)
{
    return rewriteReferences(formula, [&](Token &t) {
        if (!t.hasSheet || !sameLabel(t.text, oldLabel))
            return RefEdit::Keep;
        t.text = newLabel;
        return RefEdit::Changed;
    });
}

QString adjustForSheetRemoval(QStringView formula, const QStringList &removedLabels)
{
    return rewriteReferences(formula, [&](Token &t) {
        // References without a sheet name are kept: they name the formula's own sheet.
        if (!t.hasSheet)
            return RefEdit::Keep;
        for (const QString &l : removedLabels) {
            if (sameLabel(t.text, l))
                return RefEdit::Invalid;
        }
        return RefEdit::Keep;
    });
}

QString dropSheetPrefix(QStringView formula, const QString &label)
{
    return rewriteReferences(formula, [&](Token &t) {
        if (!t.hasSheet || !sameLabel(t.text, label))
            return RefEdit::Keep;
        t.hasSheet = false;
        return RefEdit::Changed;
    });
}

QString shiftFormula(QStringView formula, int dcol, int drow)
{
    if (dcol == 0 && drow == 0)
        return formula.toString();
    return rewriteReferences(formula, [&](Token &t) {
        bool moved = false;
        // Both corners move. Example: A1:$B2 with dcol 1 and drow 2 becomes B3:$B4. If either
        // corner leaves the sheet, the whole reference becomes #REF!.
        for (CellAddress *a : {&t.a, &t.b}) {
            if (!a->absCol && dcol != 0) {
                a->col += dcol;
                moved = true;
            }
            if (!a->absRow && drow != 0) {
                a->row += drow;
                moved = true;
            }
            if (a->col < 1 || a->col > MaxFormulaCol || a->row < 1 || a->row > MaxFormulaRow)
                return RefEdit::Invalid;
        }
        // When the only non-zero shift falls on $ parts, nothing moved and the text is kept.
        return moved ? RefEdit::Changed : RefEdit::Keep;
    });
}

QString adjustForMove(QStringView formula, const QString &wasOn, const QString &nowOn, const BlockMove &move)
{
    return rewriteReferences(formula, [&](Token &t) {
        const QString sheet = t.hasSheet ? t.text : wasOn;
        const Ref &b = move.from;
        // min and max make the test work for ranges typed with reversed corners.
        const bool inside = sameLabel(sheet, move.fromSheet) && std::min(t.a.col, t.b.col) >= b.col1
            && std::max(t.a.col, t.b.col) <= b.col2 && std::min(t.a.row, t.b.row) >= b.row1
            && std::max(t.a.row, t.b.row) <= b.row2;
        if (!inside) {
            // References to the block's sheet that stay outside the block lose their cells once
            // that sheet is deleted; references inside still follow the block.
            if (move.fromGone && sameLabel(sheet, move.fromSheet))
                return RefEdit::Invalid;
            // When the formula moved to another sheet, its other unqualified references get the
            // old sheet's name, so they still name what they meant.
            if (t.hasSheet || sameLabel(sheet, nowOn))
                return RefEdit::Keep;
            t.hasSheet = true;
            t.text = sheet;
            return RefEdit::Changed;
        }
        if (move.dcol == 0 && move.drow == 0 && sameLabel(move.toSheet, sheet))
            return RefEdit::Keep;
        // Inside the block, $ is ignored: both corners shift by the block's offset.
        for (CellAddress *a : {&t.a, &t.b}) {
            a->col += move.dcol;
            a->row += move.drow;
            if (a->col < 1 || a->col > MaxFormulaCol || a->row < 1 || a->row > MaxFormulaRow)
                return RefEdit::Invalid;
        }
        // The target sheet is written whenever the formula does not stand on it, and it replaces
        // any sheet name the reference had.
        if (t.hasSheet || !sameLabel(move.toSheet, nowOn)) {
            t.hasSheet = true;
            t.text = move.toSheet;
        }
        return RefEdit::Changed;
    });
}

// ---------------------------------------------------------------- Excel

namespace {

// Always quotes and doubles apostrophes, e.g. it's becomes 'it''s'!.
QString quotedPrefix(const QString &label)
{
    QString q = label;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + QStringLiteral("'!");
}

QString excelRef(const Ref &r, int ownSheet, const std::function<QString(int)> &name)
{
    QString s;
    // The sheet is named only when the cell lies on another sheet; corners are written without $.
    if (r.sheet != ownSheet)
        s = quotedPrefix(name(r.sheet));
    s += cellAddressText(r.col1, r.row1);
    if (!r.isCell())
        s += u':' + cellAddressText(r.col2, r.row2);
    return s;
}

} // namespace

QString excelFormula(QStringView formula, int sheet, int col, int row, const FormulaHost &ctx,
                     const QStringList *sheetNames)
{
    auto name = [&](int s) {
        // An entry in sheetNames, when present for that index, replaces the workbook label.
        return sheetNames && s < sheetNames->size() ? sheetNames->at(s) : ctx.sheetLabel(s);
    };
    // The lex below only runs on text that compiles, so its token list is complete.
    if (!compileFormula(formula, sheet, ctx).ok)
        return {};
    const LexResult lex = lexFormula(formula);
    const std::vector<Token> &t = lex.tokens;
    const int n = int(t.size());
    QString out;
    int copied = 0;
    // Replaces the tokens fromToken through toToken, inclusive, with `text`, after copying the
    // untouched text before them.
    auto put = [&](int fromToken, int toToken, const QString &text) {
        out += formula.mid(copied, t[size_t(fromToken)].start - copied);
        out += text;
        copied = t[size_t(toToken)].end;
    };
    auto is = [&](int i, Token::Kind k) { return i < n && t[size_t(i)].kind == k; };
    auto isCurCell = [&](int i) {
        return is(i, Token::Function) && t[size_t(i)].text.compare(u"CurCell", Qt::CaseInsensitive) == 0
            && is(i + 1, Token::LParen) && is(i + 2, Token::RParen);
    };
    // A constant offset: a number with any signs before it; `i` moves past it.
    auto signedNumber = [&](int &i, double &v) {
        double sign = 1;
        while (i < n && t[size_t(i)].kind == Token::Operator && (t[size_t(i)].text == u"-" || t[size_t(i)].text == u"+")) {
            if (t[size_t(i)].text == u"-")
                sign = -sign;
            ++i;
        }
        if (!is(i, Token::Number))
            return false;
        v = sign * t[size_t(i)].number;
        ++i;
        return true;
    };
    auto resolve = [&](const Token &tok, Ref &r) {
        // An unknown sheet label gives index -1 and makes resolve fail.
        r.sheet = tok.hasSheet ? ctx.sheetIndex(tok.text) : sheet;
        r.col1 = std::min(tok.a.col, tok.b.col);
        r.col2 = std::max(tok.a.col, tok.b.col);
        r.row1 = std::min(tok.a.row, tok.b.row);
        r.row2 = std::max(tok.a.row, tok.b.row);
        return r.sheet >= 0;
    };

    for (int i = 0; i < n; ++i) {
        const Token &tok = t[size_t(i)];
        switch (tok.kind) {
        case Token::Function: {
            if (isCurCell(i)) {
                put(i, i + 2, cellAddressText(col, row));
                i += 2;
                break;
            }
            if (tok.text.compare(u"OffsetCell", Qt::CaseInsensitive) == 0) {
                // Skips the function name and its opening parenthesis.
                int j = i + 2;
                Ref base;
                if (isCurCell(j)) {
                    base = Ref::cell(sheet, col, row);
                    // CurCell() takes three tokens.
                    j += 3;
                } else if (is(j, Token::Reference) && resolve(t[size_t(j)], base)) {
                    ++j;
                } else {
                    return {};
                }
                double d[3] = {0, 0, 0};
                int k = 0;
                // Up to three offsets are read, in the order columns, rows, sheets; fewer than
                // two, or no ")" after them, means no export. Example: OffsetCell(B2, 1, -1)
                // becomes C1.
                while (k < 3 && is(j, Token::Comma)) {
                    ++j;
                    if (!signedNumber(j, d[k++]))
                        return {};
                }
                if (k < 2 || !is(j, Token::RParen))
                    return {};
                Ref r = base;
                r.sheet += int(std::trunc(d[2]));
                r.col1 += int(std::trunc(d[0]));
                r.col2 += int(std::trunc(d[0]));
                r.row1 += int(std::trunc(d[1]));
                r.row2 += int(std::trunc(d[1]));
                const bool inside = r.sheet >= 0 && r.sheet < ctx.sheetCount() && r.col1 >= 1 && r.row1 >= 1
                                    && r.col2 < ctx.sheetCols(r.sheet) && r.row2 < ctx.sheetRows(r.sheet);
                // A target outside the sheets or their bounds is written as #REF! text in place of
                // the call.
                put(i, j, inside ? excelRef(r, sheet, name) : errorText(ErrorCode::Ref));
                i = j;
                break;
            }
            if (tok.text.compare(u"RGB", Qt::CaseInsensitive) == 0)
                return {};   // the surface's own colour function
            put(i, i, tok.text.toUpper());
            // Moving `copied` to the "(" drops any blanks between the name and its parenthesis.
            copied = t[size_t(i) + 1].start;   // Excel reads a blank before "(" as an operator
            break;
        }
        case Token::Reference: {
            // Unqualified references are left as typed.
            if (!tok.hasSheet)
                break;
            Ref r;
            if (!resolve(tok, r)) {
                put(i, i, errorText(ErrorCode::Ref));
                break;
            }
            // The typed corners are kept with their $ marks; only the sheet name is replaced with
            // its name in the file.
            QString s = quotedPrefix(name(r.sheet)) + cellAddressText(tok.a);
            if (tok.isRange)
                s += u':' + cellAddressText(tok.b);
            put(i, i, s);
            break;
        }
        case Token::Name: {
            Ref r;
            if (!ctx.nameRef(tok.text, r))
                return {};
            put(i, i, excelRef(r, sheet, name));
            break;
        }
        case Token::Error:
            // A #CYCLE! constant in the text makes the formula unexportable.
            if (tok.error == ErrorCode::Cycle)
                return {};
            break;
        case Token::Bool:
            // Booleans are written in upper case, whatever case they were typed in.
            put(i, i, tok.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            break;
        default:
            break;
        }
    }
    out += formula.mid(copied);
    return out;
}

} // namespace cellctrl::formula
