#include "TCell.h"

#include "PaletteRemap.h"
#include "WorkbookIO.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <list>

using namespace cellctrl;

namespace {

constexpr int HeaderColWidth = 40;    // width of the row-number column
constexpr int HeaderRowHeight = 20;   // height of the column-letter row
constexpr qint64 MaxPictureFile = 64 << 20;

// What CopyRange/CutRange left for Paste: shared by every control of the process, so a range
// copied in one sheet view can be pasted into another.
struct ClipBoardRange {
    bool valid = false;
    int cols = 0, rows = 0;
    QVector<Cell> cells;              // row-major, cols * rows
    QVector<CellRange> merges;        // relative to the top-left, 0-based
    QString text;                     // what was put on the system clipboard
    // The source's palettes: the cells' font, colour and picture indexes point into these.
    // A paste into another workbook finds or adds the same entries there.
    PaletteSnapshot palettes;
    QPointer<Workbook> source;        // null for text from elsewhere, or once the source is gone
};

ClipBoardRange &clip()
{
    static ClipBoardRange c;
    return c;
}

// The sheet password is kept as a random 16-byte salt followed by SHA-256(salt + UTF-8 text),
// never as the text itself.
constexpr int SaltSize = 16;

QByteArray passwordHash(const QString &password, QByteArray salt = {})
{
    if (password.isEmpty())
        return {};
    if (salt.isEmpty()) {
        quint32 words[SaltSize / 4];
        QRandomGenerator::system()->fillRange(words);
        salt = QByteArray(reinterpret_cast<const char *>(words), SaltSize);
    }
    return salt + QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

bool passwordMatches(const QByteArray &stored, const QString &password)
{
    if (stored.isEmpty())
        return true;
    return stored.size() > SaltSize && passwordHash(password, stored.left(SaltSize)) == stored;
}

} // namespace

TCell::TCell(QWidget *parent) : QWidget(parent), book_(new Workbook(this))
{
    connect(book_, &Workbook::cellChanged, this, &TCell::OnChangeCell);
    connect(book_, &Workbook::changed, this, &TCell::onBookChanged);
}

TCell::~TCell() = default;

void TCell::onBookChanged(const Damage &damage)
{
    if (damage.kinds & (Damage::Structure | Damage::Everything))
        clampCurrent();
    if (!bulkOpen_)
        Q_EMIT repaintRequested();
}

void TCell::clampCurrent()
{
    const int count = book_->sheetCount();
    if (curSheet_ >= count) {
        curSheet_ = count - 1;
        selection_.clear();
        emptySelection_ = false;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    const Sheet &s = book_->sheet(curSheet_);
    curCol_ = std::clamp(curCol_, 1, s.cols - 1);
    curRow_ = std::clamp(curRow_, 1, s.rows - 1);
    QVector<CellRange> kept;
    for (CellRange r : std::as_const(selection_)) {
        r.col2 = std::min(r.col2, s.cols - 1);
        r.row2 = std::min(r.row2, s.rows - 1);
        if (r.isValid())
            kept.append(r);
    }
    selection_ = kept;
}

bool TCell::validCell(int col, int row, int sheet) const
{
    return book_->isValidCell(col, row, sheet);
}

Cell TCell::cellAt(int col, int row, int sheet) const
{
    return book_->cell(col, row, sheet);
}

template <class T, class F>
T TCell::readCell(int col, int row, int sheet, T fallback, F getter) const
{
    if (!validCell(col, row, sheet))
        return fallback;
    return getter(cellAt(col, row, sheet));
}

bool TCell::setCell(int col, int row, int sheet, const std::function<void(Cell &)> &change)
{
    return book_->modifyCell(col, row, sheet, change);
}

// ---------------------------------------------------------------- workbook as a whole

int TCell::SaveToBuffer(QByteArray &buffer)
{
    buffer = saveWorkbook(book_->data());
    return int(buffer.size());
}

bool TCell::LoadFromBuffer(const QByteArray &buffer)
{
    WorkbookData data;
    QString error;
    if (!loadWorkbook(buffer, data, &error)) {
        lastError_ = error;
        return false;
    }
    lastError_.clear();
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    const int oldSheet = curSheet_;
    curSheet_ = 0;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    book_->replaceData(std::move(data));
    if (oldSheet != 0)
        Q_EMIT OnSheetChanged(0);
    return true;
}

void TCell::ResetContent()
{
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    const int oldSheet = curSheet_;
    curSheet_ = 0;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    book_->reset();
    if (oldSheet != 0)
        Q_EMIT OnSheetChanged(0);
}

int TCell::IsModified() const
{
    return book_->isModified() ? 1 : 0;
}

void TCell::SetModified(int flag)
{
    book_->setModified(flag != 0);
}

void TCell::CommitCellEdit()
{
    if (editCol_ != 0)
        Q_EMIT commitEditRequested();
    editCol_ = editRow_ = 0;
}

void TCell::CellOp161(int flag)
{
    // A switch rather than a counter: callers close the bracket without having opened it.
    if (flag == 0 && !bulkOpen_) {
        bulkOpen_ = true;
        book_->beginBulk();
    } else if (flag != 0 && bulkOpen_) {
        // the changes the bracket held back are announced first; one repaint follows them all
        book_->endBulk();
        bulkOpen_ = false;
        Q_EMIT repaintRequested();
    }
}

void TCell::CellOp158()
{
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    book_->clearHistory();
}

void TCell::CellOp174()
{
    clampCurrent();
    Q_EMIT repaintRequested();
}

void TCell::CellOp164()
{
    Q_EMIT repaintRequested();
}

void TCell::CellOp267()
{
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    SetCurSheet(0);
    MoveToCell(1, 1);
}

void TCell::Invalidate()
{
    Q_EMIT repaintRequested();
}

// ---------------------------------------------------------------- sheets

int TCell::GetSheetCount() const
{
    return book_->sheetCount();
}

bool TCell::SetCurSheet(int sheet)
{
    if (!book_->isValidSheet(sheet))
        return false;
    if (sheet == curSheet_)
        return true;
    CommitCellEdit();
    curSheet_ = sheet;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    Q_EMIT OnSheetChanged(sheet);
    return true;
}

QString TCell::GetSheetLabel(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).label : QString();
}

bool TCell::SetSheetLabel(int sheet, const QString &label)
{
    return book_->setSheetLabel(sheet, label);
}

bool TCell::InsertSheet(int index, int count)
{
    const bool ok = book_->insertSheets(index, count);
    if (ok && index <= curSheet_) {
        curSheet_ += count;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    return ok;
}

bool TCell::DropSheets(int index, int count)
{
    const int dropped = std::min(count, GetSheetCount() - index);
    const int before = curSheet_;
    if (!book_->dropSheets(index, count))
        return false;
    int now = before;
    if (before >= index + dropped)
        now = before - dropped;
    else if (before >= index)
        now = std::min(index, GetSheetCount() - 1);
    // The view must show another sheet even when the number stayed: the sheet it showed is gone.
    if (now != curSheet_ || (before >= index && before < index + dropped)) {
        curSheet_ = now;
        curCol_ = curRow_ = 1;
        selection_.clear();
        emptySelection_ = false;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    return true;
}

int TCell::GetCols(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).cols : 0;
}

int TCell::GetRows(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).rows : 0;
}

bool TCell::SetCols(int cols, int sheet)
{
    return book_->isValidSheet(sheet) && book_->setSheetSize(sheet, cols, book_->sheet(sheet).rows);
}

bool TCell::SetRows(int rows, int sheet)
{
    return book_->isValidSheet(sheet) && book_->setSheetSize(sheet, book_->sheet(sheet).cols, rows);
}

bool TCell::InsertRows(int row, int count, int sheet) { return book_->insertRows(row, count, sheet); }
bool TCell::RemoveRows(int row, int count, int sheet) { return book_->removeRows(row, count, sheet); }
bool TCell::InsertCols(int col, int count, int sheet) { return book_->insertCols(col, count, sheet); }
bool TCell::RemoveCols(int col, int count, int sheet) { return book_->removeCols(col, count, sheet); }

bool TCell::SetScale(int sheet, double scale)
{
    if (!std::isfinite(scale) || scale < 0.1 || scale > 10.0)
        return false;
    return book_->setSheetViewState(sheet, [=](Sheet &s) { s.zoom = scale; });
}

double TCell::GetScale(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).zoom : 1.0;
}

bool TCell::ShowGridLine(int show, int sheet)
{
    return book_->modifySheet(sheet, [=](Sheet &s) { s.showGrid = show != 0; });
}

int TCell::GetGridLineState(int sheet) const
{
    return book_->isValidSheet(sheet) && book_->sheet(sheet).showGrid ? 1 : 0;
}

int TCell::GetColWidth(int unit, int col, int sheet) const
{
    Q_UNUSED(unit);
    if (!book_->isValidSheet(sheet) || col < 0 || col >= book_->sheet(sheet).cols)
        return -1;
    if (col == 0)
        return HeaderColWidth;
    return book_->sheet(sheet).colWidth(col);
}

bool TCell::SetColWidth(int unit, int width, int col, int sheet)
{
    Q_UNUSED(unit);
    if (!book_->isValidSheet(sheet) || col < 1 || col >= book_->sheet(sheet).cols || width < 0 || width > 10000)
        return false;
    return book_->modifySheet(sheet, [=](Sheet &s) {
        if (width == DefaultColWidth)
            s.colWidths.remove(col);
        else
            s.colWidths.insert(col, width);
    });
}

int TCell::GetRowHeight(int unit, int row, int sheet) const
{
    Q_UNUSED(unit);
    if (!book_->isValidSheet(sheet) || row < 0 || row >= book_->sheet(sheet).rows)
        return -1;
    if (row == 0)
        return HeaderRowHeight;
    return book_->sheet(sheet).rowHeight(row);
}

bool TCell::SetRowHeight(int unit, int height, int row, int sheet)
{
    Q_UNUSED(unit);
    if (!book_->isValidSheet(sheet) || row < 1 || row >= book_->sheet(sheet).rows || height < 0 || height > 10000)
        return false;
    return book_->modifySheet(sheet, [=](Sheet &s) {
        if (height == DefaultRowHeight)
            s.rowHeights.remove(row);
        else
            s.rowHeights.insert(row, height);
    });
}

bool TCell::SetFixedCol(int col1, int col2)
{
    const int cols = GetCols(curSheet_);
    const int frozen = (col1 >= 1 && col2 >= col1) ? col2 : 0;
    if (frozen >= cols || col1 < 0)
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) { s.frozenCols = frozen; });
}

bool TCell::SetFixedRow(int row1, int row2)
{
    const int rows = GetRows(curSheet_);
    const int frozen = (row1 >= 1 && row2 >= row1) ? row2 : 0;
    if (frozen >= rows || row1 < 0)
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) { s.frozenRows = frozen; });
}

bool TCell::SetRowPageBreak(int row, int state)
{
    if (row < 1 || row >= GetRows(curSheet_))
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) {
        if (state)
            s.rowBreaks.insert(row);
        else
            s.rowBreaks.remove(row);
    });
}

bool TCell::SetColPageBreak(int col, int state)
{
    if (col < 1 || col >= GetCols(curSheet_))
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) {
        if (state)
            s.colBreaks.insert(col);
        else
            s.colBreaks.remove(col);
    });
}

int TCell::GetRowPageBreak(int row) const
{
    return book_->sheet(curSheet_).rowBreaks.contains(row) ? 1 : 0;
}

int TCell::GetColPageBreak(int col) const
{
    return book_->sheet(curSheet_).colBreaks.contains(col) ? 1 : 0;
}

static bool setLinesHidden(Workbook *book, int sheet, bool rows, int first, int last, bool hide)
{
    if (!book->isValidSheet(sheet))
        return false;
    const int count = rows ? book->sheet(sheet).rows : book->sheet(sheet).cols;
    if (first < 1 || last < first || last >= count)
        return false;
    return book->modifySheet(sheet, [=](Sheet &s) {
        QSet<int> &set = rows ? s.hiddenRows : s.hiddenCols;
        for (int i = first; i <= last; ++i) {
            if (hide)
                set.insert(i);
            else
                set.remove(i);
        }
    });
}

bool TCell::HideRow(int row1, int row2) { return setLinesHidden(book_, curSheet_, true, row1, row2, true); }
bool TCell::UnhideRow(int row1, int row2) { return setLinesHidden(book_, curSheet_, true, row1, row2, false); }
bool TCell::HideCol(int col1, int col2) { return setLinesHidden(book_, curSheet_, false, col1, col2, true); }
bool TCell::UnhideCol(int col1, int col2) { return setLinesHidden(book_, curSheet_, false, col1, col2, false); }

bool TCell::LockSheet(int sheet, const QString &password)
{
    return book_->modifySheet(sheet, [&](Sheet &s) {
        s.protect = true;
        s.passwordHash = passwordHash(password);
    });
}

bool TCell::UnlockSheet(int sheet, const QString &password)
{
    if (!book_->isValidSheet(sheet))
        return false;
    const Sheet &s = book_->sheet(sheet);
    if (!passwordMatches(s.passwordHash, password))
        return false;
    return book_->modifySheet(sheet, [](Sheet &t) {
        t.protect = false;
        t.passwordHash.clear();
    });
}

int TCell::IsSheetLocked(int sheet) const
{
    return book_->isValidSheet(sheet) && book_->sheet(sheet).protect ? 1 : 0;
}

bool TCell::CopySheet(int from, int to)
{
    const bool ok = book_->copySheet(from, to);
    if (ok && to <= curSheet_) {
        ++curSheet_;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    return ok;
}

// ---------------------------------------------------------------- cell content

QString TCell::GetCellText(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [&](const Cell &c) {
        return c.text.isEmpty() && c.number ? book_->displayText(col, row, sheet) : c.text;
    });
}

bool TCell::SetCellText(int col, int row, int sheet, const QString &text)
{
    return setCell(col, row, sheet, [&](Cell &c) {
        c.text = text;
        c.formula.clear();
        c.number.reset();
    });
}

QString TCell::GetCellDisplayText(int col, int row, int sheet) const
{
    return validCell(col, row, sheet) ? book_->displayText(col, row, sheet) : QString();
}

double TCell::GetCellDouble(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, 0.0, [](const Cell &c) {
        if (c.number)
            return *c.number;
        bool ok = false;
        const double v = c.text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    });
}

bool TCell::SetCellDouble(int col, int row, int sheet, double value)
{
    if (!std::isfinite(value))
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.number = value;
        c.text.clear();
        c.formula.clear();
    });
}

QString TCell::GetFormula(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.formula; });
}

int TCell::SetFormula(int col, int row, int sheet, const QString &formula)
{
    QString f = formula.trimmed();
    if (f.startsWith(u'='))
        f.remove(0, 1);
    const bool ok = setCell(col, row, sheet, [&](Cell &c) {
        c.formula = f;
        if (f.isEmpty())
            c.text.clear();
        c.number.reset();
    });
    return ok ? 1 : 0;
}

bool TCell::SetFormulaResult(int col, int row, int sheet, const QString &value)
{
    if (!validCell(col, row, sheet) || GetFormula(col, row, sheet).isEmpty())
        return false;
    return setCell(col, row, sheet, [&](Cell &c) { c.text = value; });
}

QString TCell::GetCellNote(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.note; });
}

bool TCell::SetCellNote(int col, int row, int sheet, const QString &note)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.note = note; });
}

QString TCell::GetCellTip(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.tip; });
}

bool TCell::SetCellTip(int col, int row, int sheet, const QString &tip)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.tip = tip; });
}

QString TCell::GetCellHyperlink(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.hyperlink; });
}

bool TCell::SetCellHyperlink(int col, int row, int sheet, const QString &link)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.hyperlink = link; });
}

bool TCell::MarkCell(int col, int row, int sheet, const QString &text, int style, const QString &extra, int kind)
{
    if (kind == 0 && text.isEmpty())
        return false;
    return setCell(col, row, sheet, [&](Cell &c) { c.mark = {text, style, extra, kind}; });
}

bool TCell::UnmarkCell(int col, int row, int sheet)
{
    return setCell(col, row, sheet, [](Cell &c) { c.mark = CellMark(); });
}

int TCell::IsCellMarked(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, 0, [](const Cell &c) { return c.mark.isSet() ? 1 : 0; });
}

bool TCell::SetDropCell(int col, int row, int sheet, const QString &items, int style)
{
    if (style != DropListOnly && style != DropEditable && style != 1)
        return false;
    QString text = items;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList list = text.split(u'\n');
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return setCell(col, row, sheet, [&](Cell &c) {
        c.kind = KindDropDown;
        c.dropItems = list;
        c.dropStyle = style;
    });
}

QString TCell::GetDropItems(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.dropItems.join(QStringLiteral("\r\n")); });
}

bool TCell::SetButtonCell(int col, int row, int sheet, const QString &caption)
{
    return setCell(col, row, sheet, [&](Cell &c) {
        c.kind = KindButton;
        c.buttonText = caption;
        c.dropItems.clear();
        c.dropStyle = DropListOnly;
    });
}

int TCell::GetCellKind(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, -1, [](const Cell &c) { return c.kind; });
}

bool TCell::ClearCell(int col, int row, int sheet, int code)
{
    if (code <= 0 || (code & ~(ClearContent | ClearFormula | ClearHyperlink | ClearFormat | ClearAll)) != 0)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        if (code & ClearAll) {
            c = Cell();
            return;
        }
        if (code & ClearContent) {
            c.text.clear();
            c.formula.clear();
            c.number.reset();
        }
        if (code & ClearFormula) {
            if (!c.formula.isEmpty())
                c.text.clear();
            c.formula.clear();
        }
        if (code & ClearHyperlink)
            c.hyperlink.clear();
        if (code & ClearFormat)
            c.format = CellFormat();
    });
}

// ---------------------------------------------------------------- cell format

#define CELL_INT_PROPERTY(Getter, Setter, field, fallback, valid)                         \
    int TCell::Getter(int col, int row, int sheet) const                                  \
    {                                                                                     \
        return readCell(col, row, sheet, fallback, [](const Cell &c) { return int(c.format.field); }); \
    }                                                                                     \
    bool TCell::Setter(int col, int row, int sheet, int value)                            \
    {                                                                                     \
        if (!(valid))                                                                     \
            return false;                                                                 \
        return setCell(col, row, sheet, [=](Cell &c) { c.format.field = value; });       \
    }

CELL_INT_PROPERTY(GetCellFont, SetCellFont, font, -1,
                  value >= -1 && value < book_->data().fonts.size())
CELL_INT_PROPERTY(GetCellFontSize, SetCellFontSize, fontSize, 0, value >= 1 && value <= MaxFontSize)
CELL_INT_PROPERTY(GetCellFontStyle, SetCellFontStyle, fontStyle, 0, value >= 0 && (value & ~FontStyleMask) == 0)
CELL_INT_PROPERTY(GetCellTextColor, SetCellTextColor, textColor, -1,
                  value >= -1 && value < book_->data().colors.size())
CELL_INT_PROPERTY(GetCellBackColor, SetCellBackColor, backColor, -1,
                  value >= -1 && value < book_->data().colors.size())
CELL_INT_PROPERTY(GetCellTextStyle, SetCellTextStyle, textStyle, 0, value >= 0 && value <= 3)
CELL_INT_PROPERTY(GetCellAlign, SetCellAlign, align, 0,
                  value >= 0 && (value & ~(AlignHorizontalMask | AlignVerticalMask)) == 0)
CELL_INT_PROPERTY(GetCellNumType, SetCellNumType, numType, 0, value >= 0 && value <= NumTypeMax)
CELL_INT_PROPERTY(GetCellDigital, SetCellDigital, decimals, -1, value >= -1 && value <= 30)
CELL_INT_PROPERTY(GetCellSeparator, SetCellSeparator, separator, 0, value >= 0 && value <= SeparatorOn)
CELL_INT_PROPERTY(GetCellDateStyle, SetCellDateStyle, dateStyle, 0, value >= 0 && value <= 255)
CELL_INT_PROPERTY(GetCellTimeStyle, SetCellTimeStyle, timeStyle, 0, value >= 0 && value <= 255)
CELL_INT_PROPERTY(GetCellInputMode, SetCellInputMode, inputMode, 0, value >= 0 && value <= 255)

#undef CELL_INT_PROPERTY

int TCell::GetCellNoPrint(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, 0, [](const Cell &c) { return c.format.noPrint ? 1 : 0; });
}

bool TCell::SetCellNoPrint(int col, int row, int sheet, int flag)
{
    if (flag != 0 && flag != 1)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) { c.format.noPrint = flag != 0; });
}

int TCell::GetCellBorder(int col, int row, int sheet, int side) const
{
    if (side < 0 || side >= BorderSideCount)
        return -1;
    return readCell(col, row, sheet, -1, [=](const Cell &c) { return c.format.border[side]; });
}

bool TCell::SetCellBorder(int col, int row, int sheet, int side, int lineCode, int colorIndex)
{
    if (side < 0 || side >= BorderSideCount || lineCode < 0 || lineCode > LineCodeMax
        || colorIndex < -1 || colorIndex >= book_->data().colors.size())
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.format.border[side] = lineCode;
        c.format.borderColor[side] = colorIndex;
    });
}

bool TCell::SetRangeBorder(int col1, int row1, int col2, int row2, int kind, int lineCode, int colorIndex)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    const int sheet = curSheet_;
    if (kind < LinesAll || kind > LinesDiagUp || lineCode < 0 || lineCode > LineCodeMax
        || colorIndex < -1 || colorIndex >= book_->data().colors.size()
        || !validCell(r.col1, r.row1, sheet) || !validCell(r.col2, r.row2, sheet))
        return false;
    book_->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            QVector<int> sides;
            switch (kind) {
            case LinesAll: sides = {SideLeft, SideTop, SideRight, SideBottom}; break;
            case LinesOuter:
                if (col == r.col1) sides << SideLeft;
                if (col == r.col2) sides << SideRight;
                if (row == r.row1) sides << SideTop;
                if (row == r.row2) sides << SideBottom;
                break;
            case LinesLeft: if (col == r.col1) sides << SideLeft; break;
            case LinesRight: if (col == r.col2) sides << SideRight; break;
            case LinesTop: if (row == r.row1) sides << SideTop; break;
            case LinesBottom: if (row == r.row2) sides << SideBottom; break;
            case LinesDiagDown: sides = {SideDiagDown}; break;
            case LinesDiagUp: sides = {SideDiagUp}; break;
            }
            for (int side : std::as_const(sides))
                SetCellBorder(col, row, sheet, side, lineCode, colorIndex);
        }
    }
    book_->endBulk();
    return true;
}

bool TCell::ClearRangeBorder(int col1, int row1, int col2, int row2, int kind)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    const int sheet = curSheet_;
    if (kind < LinesAll || kind > LinesDiagUp || !validCell(r.col1, r.row1, sheet) || !validCell(r.col2, r.row2, sheet))
        return false;
    book_->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            QVector<int> sides;
            switch (kind) {
            // Erasing every line also takes the diagonals and the neighbours' shared sides.
            case LinesAll: sides = {SideLeft, SideTop, SideRight, SideBottom, SideDiagDown, SideDiagUp}; break;
            case LinesOuter:
                if (col == r.col1) sides << SideLeft;
                if (col == r.col2) sides << SideRight;
                if (row == r.row1) sides << SideTop;
                if (row == r.row2) sides << SideBottom;
                break;
            case LinesLeft: if (col == r.col1) sides << SideLeft; break;
            case LinesRight: if (col == r.col2) sides << SideRight; break;
            case LinesTop: if (row == r.row1) sides << SideTop; break;
            case LinesBottom: if (row == r.row2) sides << SideBottom; break;
            case LinesDiagDown: sides = {SideDiagDown}; break;
            case LinesDiagUp: sides = {SideDiagUp}; break;
            }
            for (int side : std::as_const(sides))
                setCell(col, row, sheet, [=](Cell &c) {
                    c.format.border[side] = LineUnset;
                    c.format.borderColor[side] = -1;
                });
            // A line between two cells may be stored on either of them.
            auto clearNeighbour = [&](int c2, int r2, int side) {
                if (validCell(c2, r2, sheet))
                    setCell(c2, r2, sheet, [=](Cell &c) {
                        c.format.border[side] = LineUnset;
                        c.format.borderColor[side] = -1;
                    });
            };
            if (sides.contains(SideLeft)) clearNeighbour(col - 1, row, SideRight);
            if (sides.contains(SideRight)) clearNeighbour(col + 1, row, SideLeft);
            if (sides.contains(SideTop)) clearNeighbour(col, row - 1, SideBottom);
            if (sides.contains(SideBottom)) clearNeighbour(col, row + 1, SideTop);
        }
    }
    book_->endBulk();
    return true;
}

bool TCell::SetCellImage(int col, int row, int sheet, int image, int style, int halign, int valign)
{
    if (image < -1 || image >= book_->data().images.size() || style < 0 || halign < 0 || valign < 0
        || style > 255 || halign > 255 || valign > 255)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.image = image < 0 ? CellImage() : CellImage{image, style, halign, valign};
    });
}

int TCell::GetCellImage(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, -1, [](const Cell &c) { return c.image.image; });
}

// ---------------------------------------------------------------- palettes and pictures

int TCell::FindFontIndex(const QString &name, int add)
{
    return book_->findFontIndex(name, add != 0);
}

QString TCell::GetFontName(int index) const
{
    return book_->fontName(index);
}

int TCell::FindColorIndex(const QColor &color, int add)
{
    return book_->findColorIndex(color, add != 0);
}

QColor TCell::GetColor(int index) const
{
    return book_->color(index);
}

int TCell::AddImage(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxPictureFile)
        return -1;
    return book_->addImage(f.readAll());
}

int TCell::AddImageFromBuffer(const QByteArray &bytes)
{
    if (bytes.size() > MaxPictureFile)
        return -1;
    return book_->addImage(bytes);
}

bool TCell::AddFloatImage(int col, int row, int sheet, const QString &name, int image)
{
    FloatImage p;
    p.name = name;
    p.image = image;
    p.col = col;
    p.row = row;
    return book_->addFloatImage(sheet, p);
}

bool TCell::DeleteFloatImage(int sheet, const QString &name)
{
    return book_->deleteFloatImage(sheet, name);
}

QString TCell::GetFirstFloatImage(int sheet)
{
    floatWalkSheet_ = -1;
    if (!book_->isValidSheet(sheet) || book_->sheet(sheet).floatImages.isEmpty())
        return {};
    floatWalkSheet_ = sheet;
    floatWalkPos_ = 0;
    floatWalkName_ = book_->sheet(sheet).floatImages.first().name;
    return floatWalkName_;
}

QString TCell::GetNextFloatImage(int sheet)
{
    if (sheet != floatWalkSheet_ || !book_->isValidSheet(sheet))
        return {};
    const auto &list = book_->sheet(sheet).floatImages;
    // The picture returned last may have been deleted since; then the one after it now
    // stands at its place.
    int pos = floatWalkPos_;
    if (pos < list.size() && list[pos].name == floatWalkName_)
        ++pos;
    else {
        const int at = book_->floatImageIndex(sheet, floatWalkName_);
        if (at >= 0)
            pos = at + 1;
    }
    if (pos >= list.size()) {
        floatWalkSheet_ = -1;
        return {};
    }
    floatWalkPos_ = pos;
    floatWalkName_ = list[pos].name;
    return floatWalkName_;
}

int TCell::GetFloatImageCount(int sheet) const
{
    return book_->isValidSheet(sheet) ? int(book_->sheet(sheet).floatImages.size()) : 0;
}

// ---------------------------------------------------------------- merges

int TCell::GetMergeRange(int col, int row, int &col1, int &row1, int &col2, int &row2) const
{
    const auto m = book_->mergeAt(col, row, curSheet_);
    if (!m) {
        col1 = col2 = col;
        row1 = row2 = row;
        return 0;
    }
    col1 = m->col1;
    row1 = m->row1;
    col2 = m->col2;
    row2 = m->row2;
    return 1;
}

bool TCell::MergeCells(int col1, int row1, int col2, int row2)
{
    return book_->mergeCells({col1, row1, col2, row2}, curSheet_);
}

bool TCell::UnmergeCells(int col1, int row1, int col2, int row2)
{
    return book_->unmergeCells({col1, row1, col2, row2}, curSheet_);
}

// ---------------------------------------------------------------- defined names

int TCell::GetNameCount() const
{
    return int(book_->data().names.size());
}

bool TCell::GetNameInfo(int index, QString &name, int &kind) const
{
    const auto &names = book_->data().names;
    if (index < 0 || index >= names.size())
        return false;
    name = names[index].name;
    kind = names[index].kind;
    return true;
}

bool TCell::GetNameCell(const QString &name, int &col, int &row, int &sheet) const
{
    const int i = book_->findName(name);
    if (i < 0 || book_->data().names[i].kind != NameCell)
        return false;
    const DefinedName &n = book_->data().names[i];
    col = n.range.col1;
    row = n.range.row1;
    sheet = n.sheet;
    return true;
}

bool TCell::GetNameRange(const QString &name, int &col1, int &row1, int &col2, int &row2, int &sheet) const
{
    const int i = book_->findName(name);
    if (i < 0 || book_->data().names[i].kind != NameRange)
        return false;
    const DefinedName &n = book_->data().names[i];
    col1 = n.range.col1;
    row1 = n.range.row1;
    col2 = n.range.col2;
    row2 = n.range.row2;
    sheet = n.sheet;
    return true;
}

QString TCell::GetCellName(int col, int row, int sheet) const
{
    return validCell(col, row, sheet) ? book_->cellName(col, row, sheet) : QString();
}

bool TCell::DefineName(const QString &name, int col, int row, int sheet)
{
    return book_->defineName(name, sheet, CellRange::cell(col, row));
}

bool TCell::DefineNameRange(const QString &name, int col1, int row1, int col2, int row2, int sheet)
{
    return book_->defineName(name, sheet, {col1, row1, col2, row2});
}

int TCell::FindName(const QString &name) const
{
    return book_->findName(name);
}

bool TCell::DeleteName(int index)
{
    return book_->deleteName(index);
}

// ---------------------------------------------------------------- current cell and selection

bool TCell::MoveToCell(int col, int row)
{
    if (!validCell(col, row, curSheet_))
        return false;
    curCol_ = col;
    curRow_ = row;
    selection_.clear();
    emptySelection_ = false;
    Q_EMIT OnSelChanged(col, row, col, row);
    return true;
}

bool TCell::SelectRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (!validCell(r.col1, r.row1, curSheet_) || !validCell(r.col2, r.row2, curSheet_))
        return false;
    selection_ = {r};
    emptySelection_ = false;
    curCol_ = r.col1;
    curRow_ = r.row1;
    Q_EMIT OnSelChanged(r.col1, r.row1, r.col2, r.row2);
    return true;
}

bool TCell::AddSelectRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (!validCell(r.col1, r.row1, curSheet_) || !validCell(r.col2, r.row2, curSheet_))
        return false;
    // Without a selection the current cell counts as selected (a ctrl-click keeps it), unless
    // UnselectAll emptied the selection: then the added ranges are all that is selected.
    if (selection_.isEmpty() && !emptySelection_)
        selection_.append(CellRange::cell(curCol_, curRow_));
    emptySelection_ = false;
    selection_.append(r);
    Q_EMIT OnSelChanged(r.col1, r.row1, r.col2, r.row2);
    return true;
}

void TCell::UnselectAll()
{
    selection_.clear();
    emptySelection_ = true;
    Q_EMIT OnSelChanged(curCol_, curRow_, curCol_, curRow_);
}

bool TCell::GetSelectRange(int &col1, int &row1, int &col2, int &row2) const
{
    const CellRange r = selection_.isEmpty() ? CellRange::cell(curCol_, curRow_) : selection_.last();
    col1 = r.col1;
    row1 = r.row1;
    col2 = r.col2;
    row2 = r.row2;
    return true;
}

int TCell::GetFirstSelectedCell(int &col, int &row)
{
    walkActive_ = true;
    walkRange_ = 0;
    const QVector<CellRange> ranges = selection_.isEmpty()
        ? QVector<CellRange>{CellRange::cell(curCol_, curRow_)} : selection_;
    walkCol_ = ranges.first().col1;
    walkRow_ = ranges.first().row1;
    return GetNextSelectedCell(col, row);
}

int TCell::GetNextSelectedCell(int &col, int &row)
{
    if (!walkActive_)
        return 1;
    const QVector<CellRange> ranges = selection_.isEmpty()
        ? QVector<CellRange>{CellRange::cell(curCol_, curRow_)} : selection_;
    while (walkRange_ < ranges.size()) {
        const CellRange &r = ranges[walkRange_];
        if (walkRow_ > r.row2) {
            if (++walkRange_ < ranges.size()) {
                walkCol_ = ranges[walkRange_].col1;
                walkRow_ = ranges[walkRange_].row1;
            }
            continue;
        }
        const int c = walkCol_, rw = walkRow_;
        if (++walkCol_ > r.col2) {
            walkCol_ = r.col1;
            ++walkRow_;
        }
        // A cell covered by an earlier range was given already.
        bool seen = false;
        for (int i = 0; i < walkRange_ && !seen; ++i)
            seen = ranges[i].contains(c, rw);
        if (!seen && validCell(c, rw, curSheet_)) {
            col = c;
            row = rw;
            return 0;
        }
    }
    walkActive_ = false;
    return 1;
}

bool TCell::lockedCell(int col, int row, int sheet) const
{
    if (!book_->isValidSheet(sheet) || !book_->sheet(sheet).protect)
        return false;
    const CellSlot *slot = book_->slot(col, row, sheet);
    return slot && book_->style(slot->style).inputMode == InputLocked;
}

bool TCell::rangeHasLockedCell(const CellRange &input, int sheet) const
{
    if (!book_->isValidSheet(sheet) || !book_->sheet(sheet).protect)
        return false;
    const CellRange r = input.normalized();
    // only stored cells can be locked: a huge range costs no more than the cells it holds
    for (const CellRowEntry &entry : book_->sheet(sheet).cells.rows()) {
        if (entry.row < r.row1 || entry.row > r.row2)
            continue;
        for (const CellSlot &slot : entry.cells) {
            if (slot.col >= r.col1 && slot.col <= r.col2 && lockedCell(slot.col, entry.row, sheet))
                return true;
        }
    }
    return false;
}

bool TCell::ClearSelectedCells(int code)
{
    if (code <= 0)
        return false;
    book_->beginBulk();
    int col = 0, row = 0;
    bool ok = true;
    // On a protected sheet the locked cells keep theirs, as with Delete in the view.
    for (int got = GetFirstSelectedCell(col, row); got == 0; got = GetNextSelectedCell(col, row)) {
        if (!lockedCell(col, row, curSheet_))
            ok = ClearCell(col, row, curSheet_, code) && ok;
    }
    book_->endBulk();
    return ok;
}

// ---------------------------------------------------------------- clipboard and history

bool TCell::CopyRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (!validCell(r.col1, r.row1, curSheet_) || !validCell(r.col2, r.row2, curSheet_))
        return false;
    ClipBoardRange c;
    c.valid = true;
    c.cols = r.col2 - r.col1 + 1;
    c.rows = r.row2 - r.row1 + 1;
    if (qint64(c.cols) * c.rows > 4'000'000)
        return false;
    c.cells.resize(c.cols * c.rows);
    QStringList lines;
    for (int row = r.row1; row <= r.row2; ++row) {
        QStringList fields;
        for (int col = r.col1; col <= r.col2; ++col) {
            c.cells[(row - r.row1) * c.cols + (col - r.col1)] = cellAt(col, row, curSheet_);
            fields << book_->displayText(col, row, curSheet_);
        }
        lines << fields.join(u'\t');
    }
    for (const CellRange &m : book_->sheet(curSheet_).merges) {
        if (r.contains(m.col1, m.row1) && r.contains(m.col2, m.row2))
            c.merges.append({m.col1 - r.col1, m.row1 - r.row1, m.col2 - r.col1, m.row2 - r.row1});
    }
    c.text = lines.join(QStringLiteral("\r\n"));
    c.palettes = PaletteSnapshot::of(*book_);
    c.source = book_;
    if (QGuiApplication::instance())
        QGuiApplication::clipboard()->setText(c.text);
    clip() = c;
    return true;
}

bool TCell::CutRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    // On a protected sheet a cut that would empty a locked cell is refused whole, as in the view.
    if (rangeHasLockedCell(r, curSheet_) || !CopyRange(col1, row1, col2, row2))
        return false;
    book_->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col)
            ClearCell(col, row, curSheet_, ClearAll);
    }
    book_->endBulk();
    return true;
}

bool TCell::Paste(int col, int row, int mode, int sizeFlag, int blankFlag)
{
    if (!validCell(col, row, curSheet_) || mode < 0 || mode > 3)
        return false;
    ClipBoardRange c = clip();
    // Text copied elsewhere: take it as tab-separated values.
    if (QGuiApplication::instance()) {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty() && (!c.valid || text != c.text)) {
            QString t = text;
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (t.endsWith(u'\n'))
                t.chop(1);
            const QStringList lines = t.split(u'\n');
            c = ClipBoardRange();
            c.valid = true;
            c.rows = int(lines.size());
            for (const QString &l : lines)
                c.cols = std::max(c.cols, int(l.count(u'\t')) + 1);
            if (qint64(c.cols) * c.rows > 4'000'000)
                return false;
            c.cells.resize(c.cols * c.rows);
            for (int r = 0; r < c.rows; ++r) {
                const QStringList fields = lines[r].split(u'\t');
                for (int k = 0; k < fields.size(); ++k)
                    c.cells[r * c.cols + k].text = fields[k];
            }
        }
    }
    if (!c.valid)
        return false;
    const Sheet &s = book_->sheet(curSheet_);
    // Size flag 0: a larger selection is filled by repeating the copied block.
    int fillCols = c.cols, fillRows = c.rows;
    if (sizeFlag == 0 && !selection_.isEmpty()) {
        const CellRange sel = selection_.last();
        if (sel.col1 == col && sel.row1 == row) {
            fillCols = std::max(c.cols, (sel.col2 - sel.col1 + 1) / c.cols * c.cols);
            fillRows = std::max(c.rows, (sel.row2 - sel.row1 + 1) / c.rows * c.rows);
        }
    }
    // On a protected sheet a block that would land on a locked cell is refused whole, as in
    // the view: a template's fixed texts and formats stay.
    if (rangeHasLockedCell({col, row, std::min(s.cols - 1, col + fillCols - 1),
                            std::min(s.rows - 1, row + fillRows - 1)}, curSheet_))
        return false;
    // Formats from another workbook name its fonts, colours and pictures: find or add the same
    // entries here. Within one workbook whose palettes still hold them, the indexes stand.
    std::optional<PaletteRemap> remap;
    if ((mode == 0 || mode == 3) && !(c.source == book_ && c.palettes.isPrefixOf(*book_)))
        remap.emplace(c.palettes, *book_);
    book_->beginBulk();
    for (int dr = 0; dr < fillRows && row + dr < s.rows; ++dr) {
        for (int dc = 0; dc < fillCols && col + dc < s.cols; ++dc) {
            Cell src = c.cells[(dr % c.rows) * c.cols + (dc % c.cols)];
            if (blankFlag == 0 && src.text.isEmpty() && src.formula.isEmpty() && !src.number)
                continue;
            if (remap && mode == 0)
                remap->apply(src);
            else if (remap)
                remap->apply(src.format);
            setCell(col + dc, row + dr, curSheet_, [&](Cell &dst) {
                switch (mode) {
                case 0: dst = src; break;
                case 1: {
                    const QString shown = src.text.isEmpty() && src.number ? QString::number(*src.number, 'g', 15) : src.text;
                    dst.text = shown;
                    dst.formula.clear();
                    dst.number = src.formula.isEmpty() ? src.number : std::nullopt;
                    if (!src.formula.isEmpty())
                        dst.text = src.text;
                    break;
                }
                case 2:
                    dst.text = src.text;
                    dst.formula = src.formula;
                    dst.number = src.number;
                    break;
                case 3: dst.format = src.format; break;
                }
            });
        }
    }
    if (mode == 0 || mode == 3) {
        for (int tr = 0; tr < fillRows; tr += c.rows) {
            for (int tc = 0; tc < fillCols; tc += c.cols) {
                for (const CellRange &m : std::as_const(c.merges))
                    book_->mergeCells({col + tc + m.col1, row + tr + m.row1, col + tc + m.col2, row + tr + m.row2}, curSheet_);
            }
        }
    }
    book_->endBulk();
    return true;
}

void TCell::FormatPainter()
{
    painterArmed_ = true;
    painterFormat_ = cellAt(curCol_, curRow_, curSheet_).format;
}

bool TCell::ApplyFormatPainter(int col1, int row1, int col2, int row2)
{
    if (!painterArmed_)
        return false;
    painterArmed_ = false;
    const CellFormat f = painterFormat_;
    return book_->modifyRange({col1, row1, col2, row2}, curSheet_, [&](Cell &c) { c.format = f; });
}

int TCell::CanUndo() const
{
    return book_->canUndo() ? 1 : 0;
}

int TCell::CanRedo() const
{
    return book_->canRedo() ? 1 : 0;
}

void TCell::Undo()
{
    CommitCellEdit();
    book_->undo();
}

void TCell::Redo()
{
    CommitCellEdit();
    book_->redo();
}

// ---------------------------------------------------------------- view-facing state

int TCell::IsCellEditing(int col, int row) const
{
    return editCol_ != 0 && editCol_ == col && editRow_ == row ? 1 : 0;
}

void TCell::setEditingCell(int col, int row)
{
    editCol_ = col;
    editRow_ = row;
}

bool TCell::GetCellRect(int col, int row, int &left, int &top, int &right, int &bottom, bool merged, bool clip) const
{
    Q_UNUSED(clip);
    if (!validCell(col, row, curSheet_))
        return false;
    QRect rect;
    if (rectProvider_) {
        if (!rectProvider_(col, row, merged, rect))
            return false;
    } else {
        const Sheet &s = book_->sheet(curSheet_);
        CellRange r = CellRange::cell(col, row);
        if (merged) {
            if (const auto m = book_->mergeAt(col, row, curSheet_))
                r = *m;
        }
        auto edge = [&](bool cols, int upTo) {
            int v = cols ? (s.showSideLabel ? HeaderColWidth : 0) : (s.showTopLabel ? HeaderRowHeight : 0);
            for (int i = 1; i < upTo; ++i) {
                if (!(cols ? s.hiddenCols : s.hiddenRows).contains(i))
                    v += cols ? s.colWidth(i) : s.rowHeight(i);
            }
            return v;
        };
        const double z = s.zoom;
        rect.setCoords(int(edge(true, r.col1) * z) - scrollX_, int(edge(false, r.row1) * z) - scrollY_,
                       int(edge(true, r.col2 + 1) * z) - scrollX_ - 1, int(edge(false, r.row2 + 1) * z) - scrollY_ - 1);
    }
    left = rect.left();
    top = rect.top();
    right = rect.right() + 1;
    bottom = rect.bottom() + 1;
    return true;
}

void TCell::AddPopupMenuItem(int id, const QString &caption, int flags)
{
    popup_.append({id, caption, flags});
}

QVector<TCell::PopupItem> TCell::takePopupMenuItems()
{
    QVector<PopupItem> items;
    items.swap(popup_);
    return items;
}

// ---------------------------------------------------------------- Excel export

namespace {

constexpr int XlsxMaxText = 32767;    // characters a cell of the format holds

uint8_t xlsxLine(int code)
{
    switch (code) {
    case LineThin: return LXW_BORDER_THIN;
    case LineMedium: return LXW_BORDER_MEDIUM;
    case LineThick: return LXW_BORDER_THICK;
    case LineDash: return LXW_BORDER_DASHED;
    case LineDot: return LXW_BORDER_DOTTED;
    case LineDashDot: return LXW_BORDER_DASH_DOT;
    case LineDashDotDot: return LXW_BORDER_DASH_DOT_DOT;
    case LineThickDash:
    case LineThickDot: return LXW_BORDER_MEDIUM_DASHED;
    case LineThickDashDot: return LXW_BORDER_MEDIUM_DASH_DOT;
    case LineThickDashDotDot: return LXW_BORDER_MEDIUM_DASH_DOT_DOT;
    default: return LXW_BORDER_NONE;
    }
}

// The file format's own colour value: plain black must be told apart from "no colour".
lxw_color_t xlsxColor(const WorkbookData &d, int index, lxw_color_t fallback)
{
    if (index < 0 || index >= d.colors.size())
        return fallback;
    const lxw_color_t rgb = d.colors[index] & 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;
}

// A worksheet name the format accepts: no []:*?/\, no quote at either end, at most 31
// characters, and unique without regard to case.
QString xlsxSheetName(QString label, int index, QStringList &used)
{
    for (QChar &ch : label) {
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32)
            ch = u'_';
    }
    while (label.startsWith(u'\''))
        label.remove(0, 1);
    label = label.left(LXW_SHEETNAME_MAX);
    while (label.endsWith(u'\''))
        label.chop(1);
    if (label.trimmed().isEmpty())
        label = QStringLiteral("Sheet%1").arg(index + 1);
    const QString base = label;
    for (int n = 2; used.contains(label, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        label = base.left(LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    used.append(label);
    return label;
}

QString xlsxNumberFormat(const CellFormat &f)
{
    if (f.numType == NumText)
        return QStringLiteral("@");
    if (f.numType != NumNumber && f.numType != NumCurrency && f.numType != NumPercent)
        return {};
    QString fmt = f.separator == SeparatorOn ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (f.decimals > 0)
        fmt += u'.' + QString(f.decimals, u'0');
    if (f.numType == NumPercent)
        fmt += u'%';
    else if (f.numType == NumCurrency)
        fmt.prepend(QStringLiteral("\"¥\""));
    return (f.decimals < 0 && f.separator != SeparatorOn && f.numType == NumNumber) ? QString() : fmt;
}

} // namespace

bool TCell::ExportExcelFile(const QString &fileName)
{
    CommitCellEdit();
    if (fileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *xl = workbook_new(path.constData());
    if (!xl)
        return false;
    const WorkbookData &d = book_->data();

    // Formats are made once per distinct cell format and owned by the file.
    QHash<QByteArray, lxw_format *> formats;
    auto formatFor = [&](const CellFormat &f) -> lxw_format * {
        if (f == CellFormat())
            return nullptr;
        QByteArray key;
        {
            QDataStream s(&key, QIODevice::WriteOnly);
            s << f.font << f.fontSize << f.fontStyle << f.textColor << f.backColor << f.align << f.textStyle
              << f.numType << f.decimals << f.separator;
            for (int i = 0; i < BorderSideCount; ++i)
                s << f.border[i] << f.borderColor[i];
        }
        if (lxw_format *known = formats.value(key))
            return known;
        lxw_format *x = workbook_add_format(xl);
        if (f.font >= 0 && f.font < d.fonts.size())
            format_set_font_name(x, d.fonts[f.font].toUtf8().constData());
        if (f.fontSize > 0)
            format_set_font_size(x, f.fontSize);
        if (f.fontStyle & FontBold)
            format_set_bold(x);
        if (f.fontStyle & FontItalic)
            format_set_italic(x);
        if (f.fontStyle & FontUnderline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.textColor >= 0)
            format_set_font_color(x, xlsxColor(d, f.textColor, LXW_COLOR_BLACK));
        if (f.backColor >= 0) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, xlsxColor(d, f.backColor, LXW_COLOR_WHITE));
        }
        if (f.align & AlignLeft)
            format_set_align(x, LXW_ALIGN_LEFT);
        else if (f.align & AlignHCenter)
            format_set_align(x, LXW_ALIGN_CENTER);
        else if (f.align & AlignRight)
            format_set_align(x, LXW_ALIGN_RIGHT);
        if (f.align & AlignTop)
            format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        else if (f.align & AlignVCenter)
            format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        else if (f.align & AlignBottom)
            format_set_align(x, LXW_ALIGN_VERTICAL_BOTTOM);
        if (f.textStyle == TextWrap)
            format_set_text_wrap(x);
        const QString num = xlsxNumberFormat(f);
        if (!num.isEmpty())
            format_set_num_format(x, num.toUtf8().constData());
        auto side = [&](int s, void (*setLine)(lxw_format *, uint8_t), void (*setColor)(lxw_format *, lxw_color_t)) {
            if (f.border[s] <= LineNone)
                return;
            setLine(x, xlsxLine(f.border[s]));
            if (f.borderColor[s] >= 0)
                setColor(x, xlsxColor(d, f.borderColor[s], LXW_COLOR_BLACK));
        };
        side(SideLeft, format_set_left, format_set_left_color);
        side(SideTop, format_set_top, format_set_top_color);
        side(SideRight, format_set_right, format_set_right_color);
        side(SideBottom, format_set_bottom, format_set_bottom_color);
        const bool down = f.border[SideDiagDown] > LineNone, up = f.border[SideDiagUp] > LineNone;
        if (down || up) {
            format_set_diag_type(x, down && up ? LXW_DIAGONAL_BORDER_UP_DOWN
                                               : down ? LXW_DIAGONAL_BORDER_DOWN : LXW_DIAGONAL_BORDER_UP);
            const int s = down ? SideDiagDown : SideDiagUp;
            format_set_diag_border(x, xlsxLine(f.border[s]));
            if (f.borderColor[s] >= 0)
                format_set_diag_color(x, xlsxColor(d, f.borderColor[s], LXW_COLOR_BLACK));
        }
        formats.insert(key, x);
        return x;
    };
    // The format's text limit; longer cell texts are cut rather than dropping the whole file.
    auto utf8 = [](const QString &t) { return t.left(XlsxMaxText).toUtf8(); };

    std::list<QByteArray> pictures;    // must outlive workbook_close
    QStringList usedNames;
    for (int si = 0; si < d.sheets.size(); ++si) {
        const Sheet &s = d.sheets[si];
        lxw_worksheet *ws = workbook_add_worksheet(xl, utf8(xlsxSheetName(s.label, si, usedNames)).constData());
        if (!ws)
            ws = workbook_add_worksheet(xl, nullptr);
        if (!ws)
            break;
        if (!s.showGrid)
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_zoom(ws, uint16_t(std::clamp(qRound(s.zoom * 100), 10, 400)));
        for (int c = 1; c < s.cols; ++c) {
            lxw_row_col_options opt{};
            opt.hidden = s.hiddenCols.contains(c) ? 1 : 0;
            worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(s.colWidth(c)), nullptr, &opt);
        }
        QSet<int> sizedRows(s.rowHeights.keyBegin(), s.rowHeights.keyEnd());
        sizedRows.unite(s.hiddenRows);
        for (int r : std::as_const(sizedRows)) {
            if (r < 1 || r >= s.rows)
                continue;
            lxw_row_col_options opt{};
            opt.hidden = s.hiddenRows.contains(r) ? 1 : 0;
            worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(s.rowHeight(r)), nullptr, &opt);
        }
        for (const CellRange &m : s.merges) {
            if (m.isSingleCell())
                continue;
            const Cell top = book_->cell(m.col1, m.row1, si);
            worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                                  lxw_col_t(m.col2 - 1), "", formatFor(top.format));
        }
        for (const CellRowEntry &entry : s.cells.rows()) {
            for (const CellSlot &slot : entry.cells) {
                const int col = slot.col, row = entry.row;
                if (!book_->isValidCell(col, row, si))
                    continue;
                const Cell c = book_->cell(col, row, si);
                lxw_format *fmt = formatFor(c.format);
                const lxw_row_t r = lxw_row_t(row - 1);
                const lxw_col_t cc = lxw_col_t(col - 1);
                // Values only: the formula language is this control's own; its last result is
                // what the reader of the file sees.
                bool numeric = false;
                double value = 0;
                if (c.formula.isEmpty() && c.number) {
                    numeric = true;
                    value = *c.number;
                } else if (!c.formula.isEmpty() && c.format.numType != NumText) {
                    value = c.text.trimmed().toDouble(&numeric);
                }
                const QString shown = c.formula.isEmpty() && !c.number ? c.text : book_->displayText(col, row, si);
                if (numeric && std::isfinite(value) && c.format.numType != NumDate && c.format.numType != NumTime)
                    worksheet_write_number(ws, r, cc, value, fmt);
                else if (!shown.isEmpty())
                    worksheet_write_string(ws, r, cc, utf8(shown).constData(), fmt);
                else if (fmt)
                    worksheet_write_blank(ws, r, cc, fmt);
            }
        }
        for (const FloatImage &p : s.floatImages) {
            if (p.image < 0 || p.image >= d.images.size())
                continue;
            const QImage img = QImage::fromData(d.images[p.image]);
            if (img.isNull())
                continue;
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            pictures.push_back(png);
            lxw_image_options opt{};
            opt.x_offset = p.dx;
            opt.y_offset = p.dy;
            opt.x_scale = p.width > 0 ? double(p.width) / img.width() : 1.0;
            opt.y_scale = p.height > 0 ? double(p.height) / img.height() : 1.0;
            worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.row - 1), lxw_col_t(p.col - 1),
                                              reinterpret_cast<const unsigned char *>(pictures.back().constData()),
                                              size_t(pictures.back().size()), &opt);
        }
    }
    return workbook_close(xl) == LXW_NO_ERROR;
}
