/*
 * Reads and writes sheets as delimited text. Bytes are decoded by looking for a byte-order mark,
 * then trying strict UTF-8, then falling back to GBK. The separator is guessed from the first
 * lines, and the text is split into rows of fields. workbookFromRows checks the rows against the
 * sheet limits and then fills a fresh sheet's cell store directly. importTextFile chains these
 * steps from a file and looks at a ReadProgress cancel between them. The other way, sheetAsText
 * joins the shown texts of the print area with the quoting that splitFields undoes.
 */
#include "CellTextIO.h"

#include "CellFiles.h"
#include "CellPrinting.h"
#include "GbkText.h"
#include "SystemErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace cellctrl {

QString decodeTextFile(const QByteArray &bytes, TextEncoding *found)
{
    // Records the chosen encoding when the caller asked for it; each return path below calls it
    // once before returning.
    auto as = [&](TextEncoding e) {
        if (found)
            *found = e;
    };
    // The mark's three bytes are dropped before decoding, so they never turn into a character at
    // the start of the first field.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        as(TextEncoding::Utf8);
        return QString::fromUtf8(bytes.mid(3));
    }
    // Either byte order of the mark; ConvertInitialBom lets the decoder take the byte order from
    // the mark and keeps the mark out of the text.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        as(TextEncoding::Utf16);
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
        return utf16(bytes);
    }
    // UTF-8 is strict enough that GBK text almost never passes as it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The whole buffer is decoded at once, so any invalid sequence anywhere sets hasError and
    // sends all of it to GBK. Text with no byte above 127 passes here and is reported as UTF-8.
    const QString text = utf8(bytes);
    if (!utf8.hasError()) {
        as(TextEncoding::Utf8);
        return text;
    }
    as(TextEncoding::Gbk);
    return Gbk::decode(bytes);
}

QByteArray encodeTextFile(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    // UTF-8 output always starts with the mark, so decodeTextFile reads it back as UTF-8 by its
    // first branch.
    case TextEncoding::Utf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16: {
        // Little-endian with a mark written first; decodeTextFile accepts either mark order.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return utf16(text);
    }
    default:
        // One encoding for the whole file, so that one reader reads all of it: GBK while every
        // character has a GBK code, else GB18030 throughout (its euro sign too).
        return Gbk::hasGbkCodes(text) ? Gbk::encode(text) : Gbk::encodeGb18030(text);
    }
}

// Scans at most the first 64K characters and stops at the twentieth line feed. For example, the
// line a,"x<tab>y",b counts two commas and no tab, because that tab lies inside a quoted field, so
// comma wins. One tab outside quotes picks tab, and so does text with neither separator.
QChar detectSeparator(const QString &text)
{
    // The first lines decide; a comma inside a quoted field of a tab file does not count. A
    // field starts a line or follows either separator; only there does a quote open one.
    const QString head = text.left(64 * 1024);
    qsizetype tabs = 0, commas = 0;
    bool quoted = false, fieldStart = true;
    int lines = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar ch = head[i];
        // Inside quotes only a quote matters: a doubled quote is an escaped quote and is stepped
        // over, and a single one closes the field.
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < head.size() && head[i + 1] == u'"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        // The decision is taken from the previous character before fieldStart is overwritten for
        // the next one, so a quote in mid-field stays an ordinary character.
        const bool opens = ch == u'"' && fieldStart;
        fieldStart = ch == u'\t' || ch == u',' || ch == u'\n' || ch == u'\r';
        if (opens)
            quoted = true;
        else if (ch == u'\t')
            ++tabs;
        else if (ch == u',')
            ++commas;
        else if (ch == u'\n' && ++lines >= 20)
            break;
    }
    return tabs > 0 || commas == 0 ? QChar(u'\t') : QChar(u',');
}

// One pass with a small state machine: quoted mode takes everything, separators and line breaks
// included, up to an unpaired quote. For example, with ',' the text a,"b,""c"""<CR><LF>d gives the
// rows [a, b,"c"] and [d].
QVector<QStringList> splitFields(const QString &text, QChar sep, ReadProgress *progress)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    // wasQuoted marks a field that was quoted. It lets a field written as "" survive at the end of
    // the text, and it makes a quote after the closing one a plain character.
    bool quoted = false, wasQuoted = false;
    const qsizetype n = text.size();
    auto endField = [&] {
        row << field;
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        rows << row;
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (ch == sep) {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            // CR LF is one line break; a lone CR or a lone LF also ends a row.
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            // Cancel is looked at only when the row count is a multiple of 1024; the rows split so
            // far are returned as they are.
            if (progress && (rows.size() & 0x3FF) == 0 && progress->cancel)
                return rows;
        } else {
            field += ch;
        }
    }
    // A last line without a break is still a row. After a final break both field and row are
    // empty, so no empty row is added. Empty text gives no rows.
    if (!field.isEmpty() || !row.isEmpty() || wasQuoted)
        endRow();
    return rows;
}

QString joinFields(const QStringList &fields, QChar sep)
{
    QStringList out;
    for (const QString &f : fields) {
        // Quoted when the field holds the separator, a quote or either line-break character, with
        // inner quotes doubled, which is the form splitFields reads back.
        if (f.contains(sep) || f.contains(u'"') || f.contains(u'\n') || f.contains(u'\r')) {
            QString q = f;
            q.replace(u'"', QStringLiteral("\"\""));
            out << u'"' + q + u'"';
        } else {
            out << f;
        }
    }
    return out.join(sep);
}

bool workbookFromRows(const QVector<QStringList> &rows, const QString &label, WorkbookData &out, QString *error,
                      ReadProgress *progress)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Counted before anything is built: the widest row sets the column count (at least 1), and
    // only non-empty fields count as cells, so the store can be sized once.
    qsizetype cols = 1, cells = 0;
    for (const QStringList &r : rows) {
        cols = std::max(cols, r.size());
        for (const QString &f : r) {
            if (!f.isEmpty())
                ++cells;
            if (f.size() > MaxTextLength)
                return fail(QStringLiteral("文件中有太长的内容，不能读入。"));
        }
    }
    if (rows.size() >= MaxRows || cols >= MaxCols)
        return fail(QStringLiteral("文件有%1行%2列，超出表页的大小，不能读入。").arg(rows.size()).arg(cols));
    if (cells > MaxStoredCells)
        return fail(QStringLiteral("文件中的内容太多，不能读入。"));
    Workbook book;
    book.beginBulk();
    book.setSheetLabel(0, label.isEmpty() ? QStringLiteral("Sheet1") : label.left(MaxLabelLength));
    // The sizes are one above the data, since cells are placed from row and column 1. An empty
    // rows list still gets room for one row.
    book.setSheetSize(0, int(cols) + 1, int(std::max<qsizetype>(rows.size(), 1)) + 1);
    book.endBulk();
    // The texts go straight into the sheet's store, row by row as it keeps them: a workbook
    // built only to be handed over keeps no undo history.
    WorkbookData d = book.data();
    CellStore &store = d.sheets[0].cells;
    // Room for every non-empty cell, with at most one row entry per input row, and no more row
    // entries than cells.
    CellSlot *const room = store.beginFill(cells, std::min<qsizetype>(cells, rows.size()));
    qsizetype used = 0;
    for (int r = 0; r < rows.size(); ++r) {
        // Every 1024 rows the fill looks at cancel and publishes the cells stored so far. On
        // cancel the store is closed at what was filled, and `out` is left untouched.
        if (progress && (r & 0x3FF) == 0) {
            if (progress->cancel) {
                store.finishFill(used);
                return fail(QStringLiteral("读入已取消。"));
            }
            progress->cellsRead = used;
        }
        bool started = false;
        for (int c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].isEmpty())
                continue;
            // A row entry starts only at the row's first non-empty field, so blank lines store
            // nothing; startRow is given the index of that row's first slot.
            if (!started) {
                store.startRow(r + 1, used);
                started = true;
            }
            CellSlot &slot = room[used++];
            slot = CellSlot{c + 1, 0, 0, 0, 0};
            slot.text = store.addText(rows[r][c]);
        }
    }
    store.finishFill(used);
    // `out` is replaced only on success, so a failed or cancelled read leaves the caller's
    // workbook as it was.
    out = std::move(d);
    return true;
}

bool importTextFile(const QString &path, WorkbookData &out, QString *error, ReadProgress *progress)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件“%1”不能读取：%2").arg(path, SystemErrors::of(in)));
    // The size limit is checked before the bytes are read into memory.
    if (in.size() > MaxWorkbookFileSize)
        return fail(QStringLiteral("文件“%1”太大，不能读入。").arg(path));
    const QString text = decodeTextFile(in.readAll());
    const QVector<QStringList> rows = splitFields(text, detectSeparator(text), progress);
    // splitFields hands back partial rows on cancel, so the flag is checked here before a sheet is
    // built from them.
    if (progress && progress->cancel)
        return fail(QStringLiteral("读入已取消。"));
    // completeBaseName drops only the last suffix: "data.v2.csv" is labelled "data.v2".
    return workbookFromRows(rows, QFileInfo(path).completeBaseName(), out, error, progress);
}

QString sheetAsText(const Workbook &book, int sheet, QChar sep)
{
    if (!book.isValidSheet(sheet))
        return {};
    // the cells of the print area: the room it keeps for pictures past the sheet holds no text
    CellRange area = printArea(book, sheet);
    // The print area may go on past the sheet for pictures, so it is cut back to the last real
    // column and row.
    area.col2 = std::min(area.col2, book.sheet(sheet).cols - 1);
    area.row2 = std::min(area.row2, book.sheet(sheet).rows - 1);
    QString out;
    for (int row = area.row1; row <= area.row2; ++row) {
        QStringList fields;
        for (int col = area.col1; col <= area.col2; ++col) {
            const auto m = book.mergeAt(col, row, sheet);
            // Covered cells of a merge give empty fields, so the merged text appears once, in its
            // top-left cell.
            fields << (m && (m->col1 != col || m->row1 != row) ? QString() : book.displayText(col, row, sheet));
        }
        // Trailing empty fields are dropped, so a blank row becomes a bare CR LF and rows carry no
        // separators out to the area's right edge.
        while (!fields.isEmpty() && fields.last().isEmpty())
            fields.removeLast();
        out += joinFields(fields, sep) + QStringLiteral("\r\n");
    }
    return out;
}

} // namespace cellctrl
