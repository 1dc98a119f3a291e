#include "LxGrid.h"

#include "DelphiText.h"
#include "LxSettingFile.h"
#include "ProgramPaths.h"
#include "Workbook.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>

#include <algorithm>

// Maps the two alignment enums onto one Qt flag set; any horizontal value other than right or
// center falls back to left, and any vertical value other than top or bottom to vertical center,
// so (taCenter, vtaBottom) gives AlignHCenter | AlignBottom.
Qt::Alignment toQtAlignment(TAlignment alignment, TVAlignment vertical)
{
    Qt::Alignment a;
    switch (alignment) {
    case LxTypes::taRightJustify: a = Qt::AlignRight; break;
    case LxTypes::taCenter: a = Qt::AlignHCenter; break;
    default: a = Qt::AlignLeft; break;
    }
    switch (vertical) {
    case LxTypes::vtaTop: a |= Qt::AlignTop; break;
    case LxTypes::vtaBottom: a |= Qt::AlignBottom; break;
    default: a |= Qt::AlignVCenter; break;
    }
    return a;
}

// ------------------------------------------------------------------------------------------------
// TXFont

void TXFont::Assign(const TXFont &source)
{
    // Copies all four font fields; the colour stays in its stored integer form until color()
    // converts it.
    Color = source.Color;
    Name = source.Name;
    Size = source.Size;
    Style = source.Style;
}

QFont TXFont::toQFont() const
{
    QFont f(Name);
    // A size of zero or less falls back to 9 points, so a default-constructed font still yields a
    // usable QFont.
    f.setPointSize(Size > 0 ? Size : 9);
    // Style is a bit set; each flag is tested on its own, so bold and italic together both apply.
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    return f;
}

QColor TXFont::color() const
{
    // Color is stored as an integer and converted by Delphi::fromTColor each time it is read.
    return Delphi::fromTColor(quint32(Color));
}

// ------------------------------------------------------------------------------------------------
// TXColumn / TXColumns

TXColumn::TXColumn(TXColumns *collection)
    : m_collection(collection), m_font(std::make_unique<TXFont>()),
      m_columns(std::make_unique<TXColumns>(this))
{
}

TXColumn::~TXColumn()
{
    // The edit link is only cleared here; the destructor deletes nothing through it.
    EditLink = nullptr;
}

void TXColumn::SetVisible(bool visible)
{
    // Setting visibility also resets the computed shown state; computeShown later overrides
    // m_shown only for columns that carry VisibleKeys.
    m_visible = visible;
    m_shown = visible;
}

void TXColumn::Assign(const TXColumn &source)
{
    // Self-assignment returns early; otherwise every field, the font and the whole child tree are
    // copied, and EditLink is assigned as it stands, so both columns then hold the same link.
    if (&source == this)
        return;
    Alignment = source.Alignment;
    VerticalAlignment = source.VerticalAlignment;
    Color = source.Color;
    Enabled = source.Enabled;
    if (source.m_font)
        m_font->Assign(*source.m_font);
    Caption = source.Caption;
    Expression = source.Expression;
    Formula = source.Formula;
    ExpandColDs = source.ExpandColDs;
    NewExpandExpName = source.NewExpandExpName;
    FullCaption = source.FullCaption;
    Explain = source.Explain;
    AbsVisibleChild = source.AbsVisibleChild;
    MergeConditional = source.MergeConditional;
    Digit = source.Digit;
    m_visible = source.m_visible;
    Width = source.Width;
    WordWrap = source.WordWrap;
    DataKind = source.DataKind;
    TitleWordWrap = source.TitleWordWrap;
    Editor = source.Editor;
    ExEditor = source.ExEditor;
    ExEditorPath = source.ExEditorPath;
    ComboItems = source.ComboItems;
    VisibleKeys = source.VisibleKeys;
    EditLink = source.EditLink;
    // Children are copied through TXColumns::Assign, which recreates each one inside this column's
    // own child collection.
    m_columns->Assign(*source.m_columns);
    // m_shown is copied too, so the copy starts with the same computed visibility before any
    // RebuildLeaves.
    m_shown = source.m_shown;
}

TXColumns::TXColumns(QObject *owner) : m_owner(owner) {}
TXColumns::~TXColumns() = default;

TXColumn *TXColumns::Items(int i) const
{
    // Any index outside [0, Count()), including negative ones, gives nullptr rather than failing.
    return i >= 0 && i < Count() ? m_items[size_t(i)].get() : nullptr;
}

TXColumn *TXColumns::Add(const QString &caption, int width)
{
    // The collection owns the new column; the returned pointer is non-owning and stays valid until
    // the column is deleted or the collection cleared.
    m_items.push_back(std::make_unique<TXColumn>(this));
    TXColumn *c = m_items.back().get();
    c->Caption = caption;
    c->Width = width;
    return c;
}

TXColumn *TXColumns::Insert(int index)
{
    // The index is clamped into [0, Count()], so -3 inserts at the front and 99 on a four-item
    // list appends at position 4.
    index = std::clamp(index, 0, Count());
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TXColumn>(this));
    return it->get();
}

void TXColumns::Delete(int index)
{
    // Deleting destroys the column and its child tree, so leaf pointers held by TLxSetting must be
    // rebuilt with RebuildLeaves before ColumnAt is used again.
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

void TXColumns::Move(int from, int to)
{
    // Both indexes must be valid and different; the item is taken out and reinserted, so moving 0
    // to 2 in [A,B,C,D] gives [B,C,A,D].
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    std::unique_ptr<TXColumn> item = std::move(m_items[size_t(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
}

void TXColumns::Clear()
{
    m_items.clear();
}

void TXColumns::Assign(const TXColumns &source)
{
    if (&source == this)
        return;
    // Contents are replaced by deep copies in the source's order; the self check above matters
    // because clearing first would empty the source.
    m_items.clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
}

// These three expose the collection through QObject and the TXColumn meta-object, so generic code
// can walk and create items without the concrete type.
QObject *TXColumns::ItemObject(int i) const { return Items(i); }
QObject *TXColumns::AddItemObject() { return Add(); }
const QMetaObject *TXColumns::ItemClass() const { return &TXColumn::staticMetaObject; }

// ------------------------------------------------------------------------------------------------
// TXColorID / TXColorIDs

void TXColorID::Assign(const TXColorID &source)
{
    // FindColorByKey later compares XKey exactly, case included.
    XName = source.XName;
    XKey = source.XKey;
    XColor = source.XColor;
}

TXColorID *TXColorIDs::Items(int i) const
{
    return i >= 0 && i < Count() ? m_items[size_t(i)].get() : nullptr;
}

TXColorID *TXColorIDs::Add(const QString &name, const QString &key, quint32 color)
{
    m_items.push_back(std::make_unique<TXColorID>());
    TXColorID *c = m_items.back().get();
    c->XName = name;
    c->XKey = key;
    // The unsigned colour is stored as int; readers such as FindColorByKey cast it back to
    // quint32, which restores the same bit pattern.
    c->XColor = int(color);
    return c;
}

void TXColorIDs::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

void TXColorIDs::Assign(const TXColorIDs &source)
{
    if (&source == this)
        return;
    m_items.clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
}

// ------------------------------------------------------------------------------------------------
// TLxSetting

TLxSetting::TLxSetting(QObject *owner)
    : m_columns(std::make_unique<TXColumns>(this)), m_colorIDs(std::make_unique<TXColorIDs>())
{
    // The setting drives a grid only when its owner is a TLxGrid; with any other owner m_grid
    // stays null and Apply, SetActive and the setters only store values.
    m_grid = qobject_cast<TLxGrid *>(owner);
}

TLxSetting::~TLxSetting() = default;

void TLxSetting::SetActive(bool active)
{
    // Activation applies at once unless the grid is still loading, in which case Loaded calls
    // LoadOrApply later; deactivating only clears the flag and leaves the built header as it is.
    m_active = active;
    if (active && m_grid && !m_grid->IsLoading())
        Apply();
}

void TLxSetting::SetADjustFixedAlign(bool on)
{
    // Header alignment is read at paint time, so a change only needs a repaint, which is skipped
    // while the grid loads.
    if (on == m_adjustFixedAlign)
        return;
    m_adjustFixedAlign = on;
    if (m_grid && !m_grid->IsLoading())
        m_grid->Repaint();
}

void TLxSetting::SetAutoRowHeight(bool on)
{
    if (on == m_autoRowHeight)
        return;
    // Auto row height also switches the grid's own word wrap, which GetCellWordWrap uses when no
    // column answers.
    m_autoRowHeight = on;
    if (m_grid)
        m_grid->setWordWrap(on);
}

void TLxSetting::Assign(const TLxSetting &source)
{
    if (&source == this)
        return;
    // The copy runs between Lock and Unlock; Apply returns early while the setting is locked, so
    // no half-copied state is applied.
    Lock();
    m_columns->Assign(*source.m_columns);
    m_colorIDs->Assign(*source.m_colorIDs);
    KeyList = source.KeyList;
    m_active = source.m_active; // a field copy: no Apply follows
    m_adjustFixedAlign = source.m_adjustFixedAlign;
    NotEditFontColor = source.NotEditFontColor;
    XFileName = source.XFileName;
    IsWritToFile = source.IsWritToFile;
    DispEqZeroToEmpty = source.DispEqZeroToEmpty;
    DefaultRowHeight = source.DefaultRowHeight;
    ActiveRowHeight = source.ActiveRowHeight;
    FixedCols = source.FixedCols;
    // Auto row height goes through its setter so the grid's word wrap follows the copied value.
    SetAutoRowHeight(source.m_autoRowHeight);
    ClickToChangeEditCol = source.ClickToChangeEditCol;
    FixedRowHeights = source.FixedRowHeights;
    Unlock();
}

void TLxSetting::GetSettingsFileName(bool fallback, QString &path) const
{
    // Builds the settings path for XName under the first program folder; with fallback set and no
    // file there, it switches to the same name under the second folder, whether or not that one
    // exists.
    const QString user = ProgramPaths::programPath(QStringLiteral("用户数据\\表格设置\\") + XName + QStringLiteral(".Xml"));
    path = user;
    if (fallback && !QFileInfo::exists(user))
        path = ProgramPaths::programPath(QStringLiteral("系统数据\\表格设置\\") + XName + QStringLiteral(".Xml"));
}

void TLxSetting::ResetDefaults()
{
    // Defaults used before a load; FixedCols = -1 makes Apply keep the grid's own fixed column
    // count, and the leaf list is emptied so ColumnAt returns nullptr until the next rebuild.
    NotEditFontColor = int(LxColors::clBlue);
    DispEqZeroToEmpty = true;
    FixedCols = -1;
    FixedRowHeights.clear();
    ClickToChangeEditCol = true;
    m_columns->Clear();
    m_colorIDs->Clear();
    KeyList.clear();
    m_leaves.clear();
    m_depth = 0;
}

TXColumn *TLxSetting::ColumnAt(int i) const
{
    // i is a grid column index: leaves are kept in display order, so column i is the i-th shown
    // leaf.
    return i >= 0 && i < int(m_leaves.size()) ? m_leaves[size_t(i)] : nullptr;
}

namespace {

// TStrings.Values: the first line whose name (before its first "=") equals key, ignoring case.
QString valueOfKey(const QStringList &lines, const QString &key)
{
    // A line without '=' is matched as a whole name but gives an empty value, so key Mode in
    // ["Mode", "Mode=2"] yields an empty string, not 2.
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        if (Delphi::sameText(name, key))
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return {};
}

} // namespace

// Sets m_shown for every column in the tree that has VisibleKeys: a visible column stays shown,
// and a hidden one is shown only when all of its key=value lines match KeyList. Columns without
// VisibleKeys keep what SetVisible set.
void TLxSetting::computeShown(TXColumns &columns)
{
    for (int i = 0; i < columns.Count(); ++i) {
        TXColumn *c = columns.Items(i);
        if (!c->VisibleKeys.isEmpty()) {
            bool shown = c->Visible();
            if (!shown) {
                shown = true;
                for (const QString &line : c->VisibleKeys) {
                    const int eq = line.indexOf(QLatin1Char('='));
                    const QString key = eq < 0 ? QString() : line.left(eq);
                    const QString value = eq < 0 ? QString() : line.mid(eq + 1);
                    // A VisibleKeys line Type=2 keeps a hidden column shown only while KeyList
                    // yields exactly "2" for Type (name matched ignoring case, value exactly); the
                    // first mismatch hides it.
                    if (valueOfKey(KeyList, key) != value) {
                        shown = false;
                        break;
                    }
                }
            }
            c->SetShown(shown);
        }
        // Recursion runs for every column, hidden or not, so children get their own shown state
        // even under a hidden parent.
        computeShown(*c->Columns());
    }
}

void TLxSetting::collectLeaves(TXColumns &columns, int level)
{
    // Walks the tree in order and appends each shown childless column as a grid column; m_depth
    // ends as the deepest leaf level, one header row per shown ancestor plus the leaf's own row.
    for (int i = 0; i < columns.Count(); ++i) {
        TXColumn *c = columns.Items(i);
        // A hidden column is skipped with its whole subtree unless AbsVisibleChild lets its
        // children still appear.
        if (!c->Shown() && !c->AbsVisibleChild)
            continue;
        if (c->Columns()->Count() > 0) {
            // A hidden group with AbsVisibleChild adds no header row, so its children stay on its
            // level; a shown group G at level 1 with leaves a and b puts both at level 2, giving
            // depth 2.
            collectLeaves(*c->Columns(), c->Shown() ? level + 1 : level);
        } else if (c->Shown()) {
            m_leaves.push_back(c);
            m_depth = std::max(m_depth, level);
        }
    }
}

void TLxSetting::RebuildLeaves()
{
    // Must run after any change to the tree or KeyList and before ColumnAt, fillHeader or m_depth
    // are used; the root level is 1, so a flat column list gives depth 1, one header row.
    computeShown(*m_columns);
    m_leaves.clear();
    m_depth = 0;
    collectLeaves(*m_columns, 1);
}

void TLxSetting::fillHeader(TXColumns &columns, int &col, int row)
{
    // Writes captions into header row `row` from grid column `col`, advancing col past each leaf;
    // it skips exactly what collectLeaves skips, so column numbers line up with m_leaves.
    TLxGrid *g = m_grid;
    for (int i = 0; i < columns.Count(); ++i) {
        TXColumn *c = columns.Items(i);
        if (!c->Shown() && !c->AbsVisibleChild)
            continue;
        if (c->Shown()) {
            g->SetCells(col, row, c->Caption);
            g->SetCellAlignment(col, row, Qt::AlignCenter);
            // Captions of disabled columns use NotEditFontColor; MouseDown switches between the
            // two colours on each header click.
            g->SetCellFontColor(col, row, c->Enabled ? g->palette().color(QPalette::ButtonText)
                                                     : Delphi::fromTColor(quint32(NotEditFontColor)));
        }
        if (c->Columns()->Count() > 0) {
            const int start = col;
            // After the children are filled, col has moved past all their leaves, and a shown
            // group's caption is merged across that range in its own row; a group starting at
            // column 2 with three leaves merges (2, row, 3, 1).
            fillHeader(*c->Columns(), col, c->Shown() ? row + 1 : row);
            if (c->Shown() && col > start)
                g->MergeCells(start, row, col - start, 1);
        } else if (c->Shown()) {
            g->SetColWidths(col, c->Width);
            // A leaf above the bottom header row is merged down to the last one, so with m_depth 3
            // a top-level leaf at row 0 spans rows 0 to 2.
            if (row < m_depth - 1)
                g->MergeCells(col, row, 1, m_depth - row);
            ++col;
        }
    }
}

void TLxSetting::Apply()
{
    // Rebuilds the grid's columns and header rows from the setting; returns at once without a
    // grid, while locked, or when reached again from inside its own run.
    if (!m_grid || m_lock > 0 || m_applying)
        return;
    TLxGrid *g = m_grid;
    // m_active is cleared during the rebuild so the per-cell methods give plain grid answers while
    // columns change; finish puts the saved value back.
    const bool wasActive = m_active;
    m_active = false;
    // Fixed columns, row count, header rows and header row height are read before anything
    // changes, because the rebuild resets all of them.
    const int f0 = g->FixedCols();
    const int r0 = g->RowCount();
    const int h0 = g->HeaderRowCount();
    const int fh = g->FixedRowHeight();
    m_applying = true;
    const bool updates = g->updatesEnabled();
    g->setUpdatesEnabled(false);
    int finalFixed = f0;

    // finish runs on both the normal and the exception path: it restores fixed columns, the active
    // flag, m_applying and updates, tells the grid SettingApplied and repaints.
    auto finish = [&] {
        g->SetFixedCols(finalFixed);
        g->FixedRowAlways = true;
        g->FixedColAlways = finalFixed > 0;
        m_active = wasActive;
        g->SettingApplied();
        m_applying = false;
        g->setUpdatesEnabled(updates);
        g->Repaint();
    };

    Lock();
    g->BeginUpdate();
    try {
        RebuildLeaves();
        const int n = int(m_leaves.size());
        const int d = m_depth;
        g->FixedColAlways = false;
        g->FixedRowAlways = false;
        // Fixed rows and columns go to zero before ClearAll, so the row and column changes below
        // are made against a grid with no header.
        g->SetFixedRows(0);
        g->SetFixedCols(0);
        g->ClearAll();
        if (ActiveRowHeight && DefaultRowHeight > 0)
            g->SetDefaultRowHeight(DefaultRowHeight);
        g->SetColCount(n);
        // Data rows are kept and the header resized to d rows: with 12 rows of which 2 are header
        // and a new depth of 3, the grid gets 12 + 3 - 2 = 13 rows; with no data rows it gets d +
        // 1, one empty data row.
        g->SetRowCount(r0 - h0 < 1 ? d + 1 : r0 + d - h0);
        g->FixedRowAlways = true;
        // Only now do the first d rows become the header that fillHeader writes into.
        g->SetFixedRows(d);
        int col = 0;
        fillHeader(*m_columns, col, 0);
        // The header row height read before the rebuild is restored when it differs from the
        // default row height.
        if (fh != g->DefaultRowHeight())
            g->SetFixedRowHeight(fh);
        // FixedCols of -1, or larger than the column count, keeps the old fixed column count;
        // FixedCols 2 with 10 columns gives 2, FixedCols 12 with 10 columns keeps the old value.
        finalFixed = (FixedCols != -1 && g->ColCount() >= FixedCols) ? FixedCols : f0;
        if (!FixedRowHeights.isEmpty()) {
            // A comma list sets header rows one by one: "20,30" with three header rows makes rows
            // 0 and 1 heights 20 and 30 and leaves row 2; an unparsable item falls back to the old
            // header height. A single number sets all header rows.
            if (FixedRowHeights.contains(QLatin1Char(','))) {
                const QStringList items = FixedRowHeights.split(QLatin1Char(','));
                for (int r = 0; r < g->FixedRows() && r < items.size(); ++r)
                    g->SetRowHeights(r, Delphi::strToIntDef(items[r], fh));
            } else {
                const int h = Delphi::strToIntDef(FixedRowHeights, fh);
                if (h != g->DefaultRowHeight())
                    g->SetFixedRowHeight(h);
            }
        }
    } catch (...) {
        // The update and the lock are released and finish runs before the exception is passed on,
        // so the grid is not left locked or with updates off.
        g->EndUpdate();
        Unlock();
        finish();
        throw;
    }
    g->EndUpdate();
    Unlock();
    finish();
}

bool TLxSetting::LoadFromFile(const QString &path, QString *error)
{
    // A missing file is not an error: defaults are applied and true is returned.
    bool ok = true;
    if (m_grid)
        m_grid->BeginUpdate();
    Lock();
    const QString fileName = XFileName;
    const QString name = XName;
    ResetDefaults();
    if (QFileInfo::exists(path)) {
        QString root;
        GetRootName(root);
        ok = LxSettingFile::read(*this, path, root, error);
    }
    // XFileName and XName are put back because ResetDefaults ran and the read may have changed
    // them.
    XFileName = fileName;
    XName = name;
    // Apply runs only after Unlock and EndUpdate, since it returns early while the setting is
    // locked.
    Unlock();
    if (m_grid)
        m_grid->EndUpdate();
    Apply();
    return ok;
}

void TLxSetting::LoadOrApply()
{
    // XFileName is resolved against the program path; an empty name, or a path that is not a
    // regular file, just applies the current setting.
    const QString path = ProgramPaths::programPath(XFileName);
    if (!XFileName.isEmpty() && QFileInfo(path).isFile())
        LoadFromFile(path);
    else
        Apply();
}

bool TLxSetting::SaveToFile(const QString &path, QString *error) const
{
    // The same root name from GetRootName is passed when reading, so files written here are read
    // back under the same root.
    QString root;
    GetRootName(root);
    return LxSettingFile::write(*this, path, root, error);
}

void TLxSetting::SaveIfWanted() const
{
    // Writes only when IsWritToFile is set and a file name is known; the target folder is created
    // first.
    if (!IsWritToFile || XFileName.isEmpty())
        return;
    const QString path = ProgramPaths::programPath(XFileName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    SaveToFile(path);
}

// ------------------------------------------------------------------------------------------------
// The item model the view paints: data rows and grid columns of the string grid.

class TLxGridModel : public QAbstractTableModel
{
public:
    // Holds no data of its own; every answer is read from the grid on demand, with model row r
    // standing for grid row r + HeaderRowCount().
    explicit TLxGridModel(TLxGrid *grid) : QAbstractTableModel(grid), g(grid) {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Header rows are not model rows; a grid with fewer rows than fixed rows gives 0, never a
        // negative count.
        return parent.isValid() ? 0 : std::max(0, g->RowCount() - g->HeaderRowCount());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : g->ColCount();
    }
    int gridRow(const QModelIndex &index) const { return index.row() + g->HeaderRowCount(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int col = index.column();
        const int row = gridRow(index);
        // Checkbox cells show no text; their state travels through CheckStateRole instead.
        const bool check = g->GetCellType(col, row) == LxTypes::ctDataCheckBox;
        switch (role) {
        case Qt::DisplayRole:
            // DisplayRole gives the digit-formatted text, EditRole the raw stored text.
            return check ? QVariant() : QVariant(g->GetDisplayText(col, row));
        case Qt::EditRole:
            return g->Cells(col, row);
        case Qt::CheckStateRole:
            if (!check)
                return {};
            return g->IsCellChecked(col, row) ? Qt::Checked : Qt::Unchecked;
        // Defaults are left and vertical center; GetCellAlignment only overwrites them when the
        // setting or a handler answers.
        case Qt::TextAlignmentRole: {
            TAlignment a = LxTypes::taLeftJustify;
            TVAlignment v = LxTypes::vtaCenter;
            g->GetCellAlignment(col, row, a, v);
            return QVariant::fromValue(toQtAlignment(a, v));
        }
        case Qt::BackgroundRole:
        case Qt::FontRole:
        // All three roles come from one GetCellColor call that starts from the grid font and no
        // brush; an untouched brush or invalid colour gives an empty QVariant, so the style's
        // defaults apply.
        case Qt::ForegroundRole: {
            QBrush brush;
            QFont font = g->font();
            QColor fontColor;
            g->GetCellColor(col, row, brush, font, fontColor);
            if (role == Qt::BackgroundRole)
                return brush.style() == Qt::NoBrush ? QVariant() : QVariant(brush);
            if (role == Qt::FontRole)
                return font;
            return fontColor.isValid() ? QVariant(QBrush(fontColor)) : QVariant();
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const int col = index.column();
        const int row = gridRow(index);
        // Checkbox cells become user-checkable instead of editable, so the view never opens a text
        // editor on them; both depend on CanEditCell.
        if (g->GetCellType(col, row) == LxTypes::ctDataCheckBox) {
            if (g->CanEditCell(col, row))
                f |= Qt::ItemIsUserCheckable;
        } else if (g->CanEditCell(col, row)) {
            f |= Qt::ItemIsEditable;
        }
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid())
            return false;
        // A check state change always toggles, so the value passed in is not read.
        if (role == Qt::CheckStateRole)
            return g->ToggleCheckCell(index.column(), gridRow(index));
        if (role == Qt::EditRole)
            return g->CommitCellText(index.column(), gridRow(index), value.toString());
        return false;
    }

    void cellChanged(int col, int row)
    {
        // Header rows and out-of-range columns are ignored; the header view repaints those itself.
        const int h = g->HeaderRowCount();
        if (row >= h && col >= 0 && col < g->ColCount()) {
            const QModelIndex i = index(row - h, col);
            Q_EMIT dataChanged(i, i);
        }
    }
    void rowsChanged(int first, int last)
    {
        const int h = g->HeaderRowCount();
        // The range is clipped to data rows: first 0 and last 4 with 2 header rows notify model
        // rows 0 to 2.
        first = std::max(first, h);
        if (last < first || g->ColCount() == 0)
            return;
        Q_EMIT dataChanged(index(first - h, 0), index(last - h, g->ColCount() - 1));
    }
    void everythingChanged()
    {
        if (rowCount() > 0 && columnCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginMoveRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endMoveRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    TLxGrid *g;
};

// ------------------------------------------------------------------------------------------------
// Cell painting and the inplace editors.

class TLxGridDelegate : public QStyledItemDelegate
{
public:
    explicit TLxGridDelegate(TLxGrid *grid) : QStyledItemDelegate(grid), g(grid) {}

    // The indicator gets the style's size, placed inside the cell inset by 2px left and right and
    // 1px top and bottom, aligned like the cell text; painting and click tests both use it, so
    // they agree.
    static QRect checkRect(const QStyleOptionViewItem &option, const QRect &cell, Qt::Alignment alignment)
    {
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
        return QStyle::alignedRect(option.direction, alignment, QSize(w, h), cell.adjusted(2, 1, -2, -1));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Word wrap is decided per cell by the grid, overriding what initStyleOption took from the
        // view.
        const int row = index.row() + g->HeaderRowCount();
        if (g->GetCellWordWrap(index.column(), row))
            opt.features |= QStyleOptionViewItem::WrapText;
        else
            opt.features &= ~QStyleOptionViewItem::WrapText;
        // All drawing goes to the grid's DrawGridCell with the data row index.
        g->DrawGridCell(painter, opt, index.column(), row, opt.rect);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int col = index.column();
        const int row = index.row() + g->HeaderRowCount();
        TEditorType type = LxTypes::edNormal;
        QStringList items;
        // The type starts as edNormal; GetCellEditor may change it from the column setting and the
        // handlers.
        g->GetCellEditor(col, row, true, type, items);
        switch (type) {
        // Checkbox and non-editable types get no editor; check boxes change through editorEvent
        // and the space key instead.
        case LxTypes::edDataCheckBox:
        case LxTypes::edNone:
            return nullptr;
        case LxTypes::edComboEdit:
        case LxTypes::edComboList: {
            auto *combo = new QComboBox(parent);
            combo->setEditable(type == LxTypes::edComboEdit);
            combo->addItems(items);
            combo->setFrame(false);
            return combo;
        }
        default: {
            auto *edit = new QLineEdit(parent);
            edit->setFrame(false);
            // Numeric gets an integer validator, float a double validator; other types accept any
            // text.
            if (type == LxTypes::edNumeric)
                edit->setValidator(new QIntValidator(edit));
            else if (type == LxTypes::edFloat)
                edit->setValidator(new QDoubleValidator(edit));
            return edit;
        }
        }
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The editor starts from the raw cell text, not the digit-formatted display text.
        const QString text = g->GetEditValue(index.column(), index.row() + g->HeaderRowCount());
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const int i = combo->findText(text);
            // A fixed list whose items lack the text gets index -1, which leaves nothing selected.
            if (combo->isEditable())
                combo->setEditText(text);
            else
                combo->setCurrentIndex(i);
        } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setText(text);
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        // The model argument is not used: the text goes straight to CommitCellText, which
        // validates, stores and may resize the row.
        QString text;
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            text = combo->currentText();
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            text = edit->text();
        else
            return;
        g->CommitCellText(index.column(), index.row() + g->HeaderRowCount(), text);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        const int col = index.column();
        const int row = index.row() + g->HeaderRowCount();
        // Only checkbox cells are handled here; presses and double clicks on them are consumed so
        // they never start editing.
        if (g->GetCellType(col, row) != LxTypes::ctDataCheckBox)
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QVariant a = index.data(Qt::TextAlignmentRole);
            // The box is found with the same alignment data() reports, which is where DrawGridCell
            // painted it.
            const QRect box = checkRect(option, option.rect, Qt::Alignment(a.toInt()));
            if (me->button() == Qt::LeftButton && box.contains(me->position().toPoint()))
                g->ToggleCheckCell(col, row);
            // Every release on a checkbox cell is consumed, including one outside the box or with
            // another button.
            return true;
        }
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }

private:
    TLxGrid *g;
};

// ------------------------------------------------------------------------------------------------
// The header: every header row of the string grid, with merged group captions.

class TLxHeaderView : public QHeaderView
{
public:
    explicit TLxHeaderView(TLxGrid *grid) : QHeaderView(Qt::Horizontal, grid), g(grid)
    {
        // Sections are not clickable, so the header never sorts or selects; clicks reach the grid
        // through mousePressEvent and MouseDown.
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
        setDefaultAlignment(Qt::AlignCenter);
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        // The height covers all header rows, summed from their row heights.
        s.setHeight(g->headerHeight());
        return s;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Paints every header row itself; a merged span is drawn once, from its top-left cell, so
        // a caption merged over columns 2 to 4 is drawn at column 2 and skipped at 3 and 4.
        QPainter painter(viewport());
        const int h = g->HeaderRowCount();
        QSet<quint64> done;
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < g->ColCount(); ++col) {
                QRect span;
                if (!g->CellSpan(col, row, span))
                    continue;
                // Top row in the high 32 bits and left column in the low 32 bits give one key per
                // span origin.
                const quint64 key = (quint64(quint32(span.top())) << 32) | quint32(span.left());
                if (done.contains(key))
                    continue;
                done.insert(key);
                paintCell(painter, span);
            }
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        QHeaderView::mousePressEvent(event);
        // The position is mapped into grid coordinates so MouseDown and CellAt treat header and
        // viewport clicks alike.
        g->MouseDown(event->button(), mapTo(g, event->position().toPoint()));
    }

private:
    void paintCell(QPainter &painter, const QRect &span)
    {
        // Width is the sum of the spanned sections, stopping at the last grid column.
        int x = sectionViewportPosition(span.left());
        int w = 0;
        for (int c = span.left(); c <= span.right() && c < g->ColCount(); ++c)
            w += sectionSize(c);
        const int y = g->headerRowTop(span.top());
        int hgt = 0;
        for (int r = span.top(); r <= span.bottom(); ++r)
            hgt += g->RowHeights(r);
        const QRect rect(x, y, w, hgt);
        // Spans outside the visible header area are skipped.
        if (!rect.intersects(viewport()->rect()))
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = span.left();
        // The style draws only the frame and background; the text is drawn below with the grid's
        // own alignment and colour.
        opt.text.clear();
        opt.position = QStyleOptionHeader::Middle;
        painter.save(); // the style may leave its clip behind
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        painter.restore();

        const int col = span.left();
        const int row = span.top();
        TAlignment a = LxTypes::taCenter;
        TVAlignment v = LxTypes::vtaCenter;
        Qt::Alignment align = Qt::AlignCenter;
        // Alignment comes from the cell's stored properties, set to center by fillHeader, and is
        // replaced by GetCellAlignment when ADjustFixedAlign is on.
        const auto *p = g->props(col, row);
        if (p && p->hasAlignment)
            align = p->alignment;
        if (g->LxSetting()->Active() && g->LxSetting()->ADjustFixedAlign()) {
            g->GetCellAlignment(col, row, a, v);
            align = toQtAlignment(a, v);
        }
        int flags = int(align);
        if (g->GetCellWordWrap(col, row))
            flags |= Qt::TextWordWrap;
        painter.save();
        painter.setFont(g->font());
        // A font colour stored by SetCellFontColor wins; otherwise the palette's button text
        // colour is used.
        const QColor color = p && p->fontColor.isValid() ? p->fontColor : palette().color(QPalette::ButtonText);
        painter.setPen(color);
        // Text is inset 3px horizontally and 1px vertically inside the span.
        painter.drawText(rect.adjusted(3, 1, -3, -1), flags, g->Cells(col, row));
        painter.restore();
    }

    TLxGrid *g;
};

// ------------------------------------------------------------------------------------------------
// TLxGrid

TLxGrid::TLxGrid(QWidget *parent) : QTableView(parent)
{
    // The setting is created first; its constructor takes this grid as the grid it drives.
    m_setting = std::make_unique<TLxSetting>(this);
    // Starts with five empty rows; the widths list gets one default width per initial column.
    m_rows.resize(5);
    m_colWidths = QList<int>(m_colCount, m_defaultColWidth);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);

    // Model, header and delegate each keep a pointer to this grid and read everything from it.
    m_model = new TLxGridModel(this);
    setModel(m_model);
    m_header = new TLxHeaderView(this);
    setHorizontalHeader(m_header);
    setItemDelegate(new TLxGridDelegate(this));
    // The vertical header is hidden but still holds the data row heights, which syncRowHeights
    // keeps in step with m_rows.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    // Column resizes by the user flow back into m_colWidths and the setting through
    // onSectionResized.
    connect(m_header, &QHeaderView::sectionResized, this, &TLxGrid::onSectionResized);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) {
        // Click handlers get grid row numbers, header rows included.
        if (OnClickCell)
            OnClickCell(i.column(), i.row() + HeaderRowCount());
    });
    syncHeader();
}

TLxGrid::~TLxGrid()
{
    // m_destroying is set first so GetCellColor and GetCellEditor stop reading the setting; the
    // setting is then saved if wanted and detached from the grid.
    m_destroying = true;
    BeginUpdate();
    m_setting->SaveIfWanted();
    m_setting->setGrid(nullptr);
}

void TLxGrid::Loaded()
{
    // Ends the loading phase and, for an active setting, loads its file or applies it; this is the
    // deferred step for a SetActive made during loading.
    m_loading = false;
    if (m_setting->Active())
        m_setting->LoadOrApply();
}

void TLxGrid::Assign(const TLxGrid &source)
{
    // The setting and the whole cell store are copied inside one model reset, then header sections
    // are resized from the copied widths.
    BeginUpdate();
    m_setting->Assign(*source.m_setting);
    m_model->beginResetModel();
    m_rows = source.m_rows;
    m_merges = source.m_merges;
    m_colCount = source.m_colCount;
    m_colWidths = source.m_colWidths;
    m_fixedRows = source.m_fixedRows;
    m_fixedCols = source.m_fixedCols;
    m_defaultRowHeight = source.m_defaultRowHeight;
    m_model->endResetModel();
    syncHeader();
    EndUpdate();
}

bool TLxGrid::modelAnswers() const
{
    // Per-column answers from the setting count only while it is active and the grid is not in an
    // update.
    return m_setting && m_setting->Active() && !IsUpdating();
}

// --- sizes and structure --------------------------------------------------------------------------

int TLxGrid::RowCount() const
{
    return int(m_rows.size());
}

int TLxGrid::HeaderRowCount() const
{
    // Fixed rows beyond the actual row count do not count, so a 2-row grid with 3 fixed rows has 2
    // header rows and no data rows.
    return std::min(m_fixedRows, RowCount());
}

void TLxGrid::SetColCount(int count)
{
    // Negative counts become 0; new columns get the default width, and the model is told the exact
    // column range added or removed.
    count = std::max(0, count);
    if (count == m_colCount)
        return;
    if (count > m_colCount) {
        m_model->beginInsertColumns({}, m_colCount, count - 1);
        m_colCount = count;
        while (m_colWidths.size() < count)
            m_colWidths.append(m_defaultColWidth);
        m_model->endInsertColumns();
    } else {
        m_model->beginRemoveColumns({}, count, m_colCount - 1);
        m_colCount = count;
        m_colWidths.resize(count);
        m_model->endRemoveColumns();
    }
    syncHeader();
}

void TLxGrid::SetRowCount(int count)
{
    count = std::max(0, count);
    const int old = RowCount();
    if (count == old)
        return;
    const int h = HeaderRowCount();
    // Incremental notices only fit when both the old and new counts keep all fixed rows; otherwise
    // the header/data split moves and the model resets. With 3 fixed rows, going from 10 to 12
    // rows inserts model rows 7 and 8.
    if (old >= m_fixedRows && count >= m_fixedRows) {
        if (count > old) {
            m_model->beginInsertRows({}, old - h, count - 1 - h);
            m_rows.resize(size_t(count));
            m_model->endInsertRows();
        } else {
            m_model->beginRemoveRows({}, count - h, old - 1 - h);
            m_rows.resize(size_t(count));
            m_model->endRemoveRows();
        }
    } else {
        m_model->beginResetModel();
        m_rows.resize(size_t(count));
        m_model->endResetModel();
    }
    syncRowHeights();
    syncHeader();
}

void TLxGrid::SetFixedRows(int count)
{
    count = std::max(0, count);
    if (count == m_fixedRows)
        return;
    // Changing the header size shifts every model row, so the model is reset.
    m_model->beginResetModel();
    m_fixedRows = count;
    m_model->endResetModel();
    syncRowHeights();
    syncHeader();
}

void TLxGrid::SetFixedCols(int count)
{
    // Fixed columns only affect painting and editability, so a repaint is enough.
    m_fixedCols = std::max(0, count);
    viewport()->update();
}

QString TLxGrid::Cells(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0)
        return {};
    // Rows store only as many cells as have been written; value() gives an empty string past the
    // end.
    return m_rows[size_t(row)].cells.value(col);
}

void TLxGrid::SetCells(int col, int row, const QString &text)
{
    if (row < 0 || row >= RowCount() || col < 0)
        return;
    QStringList &cells = m_rows[size_t(row)].cells;
    // Writing empty text past a row's stored cells changes nothing, so clearing never grows a row.
    if (col >= cells.size()) {
        if (text.isEmpty())
            return;
        while (cells.size() <= col)
            cells.append(QString());
    }
    cells[col] = text;
    // Header cells are painted by the header view, data cells are refreshed through a model change
    // notice.
    if (row < HeaderRowCount())
        m_header->viewport()->update();
    else
        m_model->cellChanged(col, row);
}

QStringList TLxGrid::Rows(int row) const
{
    // The stored list may be shorter than ColCount, since rows hold only written cells.
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].cells : QStringList();
}

void TLxGrid::ClearAll()
{
    // Row count, row heights and column widths are kept; texts, per-cell properties and merges are
    // dropped, and clearSpans removes the view's spans.
    for (GridRow &r : m_rows) {
        r.cells.clear();
        r.props.clear();
    }
    m_merges.clear();
    clearSpans();
    m_model->everythingChanged();
    m_header->viewport()->update();
}

void TLxGrid::ClearRows(int row, int count)
{
    // Rows stay; only their texts and properties are cleared. The range is clipped to existing
    // rows and rowsChanged leaves header rows out of the notice.
    for (int r = std::max(0, row); r < row + count && r < RowCount(); ++r) {
        m_rows[size_t(r)].cells.clear();
        m_rows[size_t(r)].props.clear();
    }
    m_model->rowsChanged(row, row + count - 1);
    m_header->viewport()->update();
}

int TLxGrid::AddRow()
{
    InsertRows(RowCount(), 1);
    // Returns the grid index of the new last row.
    return RowCount() - 1;
}

void TLxGrid::InsertRows(int row, int count)
{
    if (count <= 0 || row < 0 || row > RowCount())
        return;
    const int h = HeaderRowCount();
    // A row inserted at or below the header, with all fixed rows present, is reported as an
    // insert; inserting into the header area shifts data rows and resets the model.
    const bool fine = row >= h && RowCount() >= m_fixedRows;
    if (fine)
        m_model->beginInsertRows({}, row - h, row - h + count - 1);
    else
        m_model->beginResetModel();
    // New rows are empty and use the default height.
    m_rows.insert(m_rows.begin() + row, size_t(count), GridRow());
    if (fine)
        m_model->endInsertRows();
    else
        m_model->endResetModel();
    syncRowHeights();
    syncHeader();
}

void TLxGrid::RemoveRows(int row, int count)
{
    if (row < 0 || row >= RowCount() || count <= 0)
        return;
    count = std::min(count, RowCount() - row);
    const int h = HeaderRowCount();
    // Removal is reported incrementally only when it touches data rows alone and leaves all fixed
    // rows in place.
    const bool fine = row >= h && RowCount() - count >= m_fixedRows;
    if (fine)
        m_model->beginRemoveRows({}, row - h, row - h + count - 1);
    else
        m_model->beginResetModel();
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    if (fine)
        m_model->endRemoveRows();
    else
        m_model->endResetModel();
    syncRowHeights();
    syncHeader();
}

void TLxGrid::SwapRows(int a, int b)
{
    if (a < 0 || b < 0 || a >= RowCount() || b >= RowCount() || a == b)
        return;
    // Swapping contents changes no structure, so each row just gets a change notice; the header
    // repaints in case one of them is a header row.
    std::swap(m_rows[size_t(a)], m_rows[size_t(b)]);
    m_model->rowsChanged(std::min(a, b), std::min(a, b));
    m_model->rowsChanged(std::max(a, b), std::max(a, b));
    syncRowHeights();
    m_header->viewport()->update();
}

void TLxGrid::MoveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= RowCount() || to >= RowCount() || from == to)
        return;
    const int h = HeaderRowCount();
    const bool fine = from >= h && to >= h;
    // The destination is the row before which the moved row lands, so moving model row 2 down to 5
    // passes 6.
    if (fine)
        m_model->beginMoveRows({}, from - h, from - h, {}, to > from ? to - h + 1 : to - h);
    else
        m_model->beginResetModel();
    GridRow moving = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(moving));
    if (fine)
        m_model->endMoveRows();
    else
        m_model->endResetModel();
    syncRowHeights();
    m_header->viewport()->update();
}

int TLxGrid::ColWidths(int col) const
{
    // Out-of-range columns report the default width.
    return col >= 0 && col < m_colWidths.size() ? m_colWidths[col] : m_defaultColWidth;
}

void TLxGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    // Widths set here also reach the setting's leaf columns through ColWidthsChanged, unless it is
    // locked, updating or inactive.
    m_colWidths[col] = std::max(0, width);
    syncHeader();
    ColWidthsChanged();
}

int TLxGrid::RowHeights(int row) const
{
    if (row < 0 || row >= RowCount())
        return m_defaultRowHeight;
    const int h = m_rows[size_t(row)].height;
    // A negative stored height means the row uses the default height.
    return h < 0 ? m_defaultRowHeight : h;
}

void TLxGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= RowCount())
        return;
    m_rows[size_t(row)].height = std::max(0, height);
    // Header row heights change the header's height; data row heights go to the hidden vertical
    // header, with m_syncing set so the resize is not taken as a user change.
    if (row < HeaderRowCount()) {
        syncHeader();
    } else {
        m_syncing = true;
        verticalHeader()->resizeSection(row - HeaderRowCount(), RowHeights(row));
        m_syncing = false;
    }
}

void TLxGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    syncRowHeights();
    syncHeader();
}

int TLxGrid::FixedRowHeight() const
{
    // The first row's height stands for all header rows; with no header rows the default height is
    // returned.
    return RowCount() > 0 && m_fixedRows > 0 ? RowHeights(0) : m_defaultRowHeight;
}

void TLxGrid::SetFixedRowHeight(int height)
{
    for (int r = 0; r < HeaderRowCount(); ++r)
        m_rows[size_t(r)].height = std::max(0, height);
    syncHeader();
}

void TLxGrid::AutoSizeRow(int row)
{
    if (!inDataRow(row))
        return;
    // Takes the tallest text among the row's cells, measured in each cell's font with the column
    // width minus 8px and the cell's wrap setting, plus 6px; never below the default height, so a
    // bounding height of 24 gives 30 unless the default is taller.
    int need = m_defaultRowHeight;
    for (int col = 0; col < m_colCount; ++col) {
        const QString text = GetDisplayText(col, row);
        if (text.isEmpty())
            continue;
        QBrush brush;
        QFont font = this->font();
        QColor color;
        GetCellColor(col, row, brush, font, color);
        const QFontMetrics fm(font);
        const int width = std::max(1, ColWidths(col) - 8);
        const int flags = GetCellWordWrap(col, row) ? int(Qt::TextWordWrap) : 0;
        // The 1 << 20 height bound leaves room for any number of wrapped lines.
        const QRect r = fm.boundingRect(QRect(0, 0, width, 1 << 20), flags, text);
        need = std::max(need, r.height() + 6);
    }
    SetRowHeights(row, need);
}

void TLxGrid::AutoSizeRows()
{
    for (int row = HeaderRowCount(); row < RowCount(); ++row)
        AutoSizeRow(row);
}

void TLxGrid::MergeCells(int col, int row, int width, int height)
{
    if (col < 0 || row < 0 || width < 1 || height < 1)
        return;
    const QRect area(col, row, width, height);
    const int h = HeaderRowCount();
    // Any merge overlapping the new area is dropped first, and data-row merges among them give
    // their span back to the view.
    m_merges.erase(std::remove_if(m_merges.begin(), m_merges.end(),
                                  [&](const QRect &m) {
                                      if (!m.intersects(area))
                                          return false;
                                      // A merge of data rows that is split gives its cells back to the view.
                                      if (m.top() >= h)
                                          setSpan(m.top() - h, m.left(), 1, 1);
                                      return true;
                                  }),
                   m_merges.end());
    // A 1x1 area only clears overlaps; larger areas are stored, and become view spans when they
    // start below the header.
    if (width == 1 && height == 1)
        return;
    m_merges.append(area);
    if (row >= h)
        setSpan(row - h, col, height, width);
    m_header->viewport()->update();
}

bool TLxGrid::CellSpan(int col, int row, QRect &span) const
{
    // Returns the first stored merge containing the cell, or a 1x1 span; false only for cells
    // outside the grid.
    if (col < 0 || row < 0 || row >= RowCount() || col >= m_colCount)
        return false;
    for (const QRect &m : m_merges) {
        if (m.contains(col, row)) {
            span = m;
            return true;
        }
    }
    span = QRect(col, row, 1, 1);
    return true;
}

const TLxGrid::CellProps *TLxGrid::props(int col, int row) const
{
    // Null when the cell has no stored properties.
    if (row < 0 || row >= RowCount())
        return nullptr;
    const auto &p = m_rows[size_t(row)].props;
    auto it = p.constFind(col);
    return it == p.constEnd() ? nullptr : &it.value();
}

TLxGrid::CellProps &TLxGrid::propsFor(int col, int row)
{
    // Creates an empty property entry on first use; callers must have checked the row index.
    return m_rows[size_t(row)].props[col];
}

void TLxGrid::SetCellFontColor(int col, int row, const QColor &color)
{
    if (row < 0 || row >= RowCount() || col < 0)
        return;
    propsFor(col, row).fontColor = color;
    if (row < HeaderRowCount())
        m_header->viewport()->update();
    else
        m_model->cellChanged(col, row);
}

void TLxGrid::SetCellAlignment(int col, int row, Qt::Alignment alignment)
{
    if (row < 0 || row >= RowCount() || col < 0)
        return;
    // Alignment is stored without a repaint; hasAlignment tells the header painter the value was
    // set.
    CellProps &p = propsFor(col, row);
    p.alignment = alignment;
    p.hasAlignment = true;
}

QColor TLxGrid::CellFontColor(int col, int row) const
{
    const CellProps *p = props(col, row);
    return p ? p->fontColor : QColor();
}

int TLxGrid::headerRowTop(int row) const
{
    // Sums the heights of the header rows above row, so heights 20, 30, 20 put row 2 at y = 50.
    int y = 0;
    for (int r = 0; r < row && r < HeaderRowCount(); ++r)
        y += RowHeights(r);
    return y;
}

int TLxGrid::headerHeight() const
{
    return headerRowTop(HeaderRowCount());
}

void TLxGrid::syncHeader()
{
    // Pushes m_colWidths into the header sections with m_syncing set so onSectionResized does not
    // write back; the header is hidden when there are no header rows, and geometry is refreshed
    // for the new header height.
    m_syncing = true;
    for (int c = 0; c < m_colCount; ++c) {
        if (m_header->sectionSize(c) != ColWidths(c))
            m_header->resizeSection(c, ColWidths(c));
    }
    m_syncing = false;
    m_header->setVisible(HeaderRowCount() > 0);
    m_header->updateGeometry();
    updateGeometries();
    m_header->viewport()->update();
}

void TLxGrid::syncRowHeights()
{
    m_syncing = true;
    const int h = HeaderRowCount();
    // Data row heights map to vertical header sections shifted by HeaderRowCount.
    for (int r = h; r < RowCount(); ++r) {
        if (verticalHeader()->sectionSize(r - h) != RowHeights(r))
            verticalHeader()->resizeSection(r - h, RowHeights(r));
    }
    m_syncing = false;
}

void TLxGrid::onSectionResized(int logical, int, int newSize)
{
    // Only user or view resizes get through; changes made by syncHeader are filtered by m_syncing.
    if (m_syncing || logical < 0 || logical >= m_colWidths.size())
        return;
    m_colWidths[logical] = newSize;
    ColWidthsChanged();
}

QRect TLxGrid::CellRect(int col, int row) const
{
    QRect span;
    if (!CellSpan(col, row, span))
        return {};
    // Header cells are measured from the header's sections and the header row heights; data cells
    // from the view's visualRect of the span's top-left cell, all in grid widget coordinates.
    const int h = HeaderRowCount();
    int x = m_header->sectionViewportPosition(span.left());
    int w = 0;
    for (int c = span.left(); c <= span.right(); ++c)
        w += m_header->sectionSize(c);
    if (row < h) {
        const QPoint origin = m_header->mapTo(this, QPoint(0, 0));
        int hgt = 0;
        for (int r = span.top(); r <= span.bottom(); ++r)
            hgt += RowHeights(r);
        return QRect(origin.x() + x, origin.y() + headerRowTop(span.top()), w, hgt);
    }
    const QRect vr = visualRect(m_model->index(span.top() - h, span.left()));
    if (!vr.isValid())
        return {};
    return QRect(viewport()->mapTo(this, vr.topLeft()), vr.size());
}

bool TLxGrid::CellAt(const QPoint &pos, int &col, int &row) const
{
    // A header hit finds its row by walking row heights, so heights 20 and 30 put y = 35 in row 1.
    if (m_header->isVisible()) {
        const QPoint hp = m_header->mapFrom(this, pos);
        if (m_header->rect().contains(hp)) {
            col = m_header->logicalIndexAt(hp.x());
            row = -1;
            for (int r = 0, y = 0; r < HeaderRowCount(); ++r) {
                y += RowHeights(r);
                if (hp.y() < y) {
                    row = r;
                    break;
                }
            }
            return col >= 0 && row >= 0;
        }
    }
    // A viewport hit adds HeaderRowCount to the model row to give the grid row.
    const QPoint vp = viewport()->mapFrom(this, pos);
    const QModelIndex i = indexAt(vp);
    if (!i.isValid())
        return false;
    col = i.column();
    row = i.row() + HeaderRowCount();
    return true;
}

// --- current cell and selection -------------------------------------------------------------------

int TLxGrid::Row() const
{
    const QModelIndex i = currentIndex();
    // Row and Col are grid indexes and -1 when there is no current index.
    return i.isValid() ? i.row() + HeaderRowCount() : -1;
}

int TLxGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void TLxGrid::FocusCell(int col, int row)
{
    if (!inDataRow(row) || col < 0 || col >= m_colCount)
        return;
    const QModelIndex i = m_model->index(row - HeaderRowCount(), col);
    // Only the current index moves; the selection is left as it is.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
    setFocus();
}

QList<int> TLxGrid::SelectedRows() const
{
    // Grid rows of fully selected model rows, sorted ascending.
    QList<int> rows;
    const int h = HeaderRowCount();
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows.append(i.row() + h);
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TLxGrid::SelectedRowCount() const
{
    return int(SelectedRows().size());
}

bool TLxGrid::IsRowSelected(int row) const
{
    return inDataRow(row) && selectionModel()->isRowSelected(row - HeaderRowCount(), {});
}

void TLxGrid::SelectRow(int row, bool selected)
{
    if (!inDataRow(row) || m_colCount == 0)
        return;
    const QModelIndex i = m_model->index(row - HeaderRowCount(), 0);
    // Selecting column 0 with the Rows flag marks the whole row.
    selectionModel()->select(i, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                    QItemSelectionModel::Rows);
}

void TLxGrid::ClearRowSelect()
{
    selectionModel()->clearSelection();
}

void TLxGrid::InvalidateRow(int row)
{
    if (row < HeaderRowCount())
        m_header->viewport()->update();
    else
        m_model->rowsChanged(row, row);
}

void TLxGrid::Repaint()
{
    // Only schedules repaints of header and data areas.
    m_header->viewport()->update();
    viewport()->update();
}

// --- per-cell answers -----------------------------------------------------------------------------

bool TLxGrid::CanEditCell(int col, int row)
{
    // Base rule: editing on, a data row and a column past the fixed ones; an active setting then
    // replaces this with the column's Enabled flag, even for fixed columns, and OnCanEditCell has
    // the last word.
    bool can = m_editing && row >= HeaderRowCount() && col >= m_fixedCols;
    if (modelAnswers()) {
        if (TXColumn *c = m_setting->ColumnAt(col))
            can = c->Enabled;
    }
    if (OnCanEditCell)
        OnCanEditCell(col, row, can);
    return can;
}

void TLxGrid::GetCellColor(int col, int row, QBrush &brush, QFont &font, QColor &fontColor)
{
    // Column font, font colour and background apply only to data rows of an active setting; clNone
    // and clWindow mean no background, so the view's default shows.
    if (!m_destroying && !m_loading && modelAnswers() && row >= HeaderRowCount()) {
        if (TXColumn *c = m_setting->ColumnAt(col)) {
            font = c->Font()->toQFont();
            fontColor = c->Font()->color();
            const quint32 color = quint32(c->Color);
            if (color != LxColors::clNone && color != LxColors::clWindow)
                brush = QBrush(Delphi::fromTColor(color));
        }
    }
    // Fixed columns in data rows get the button colour unless a background was already chosen.
    if (col < m_fixedCols && row >= HeaderRowCount() && brush.style() == Qt::NoBrush)
        brush = palette().button();
    if (OnGetCellColor)
        OnGetCellColor(col, row, brush, font, fontColor);
}

void TLxGrid::GetCellAlignment(int col, int row, TAlignment &alignment, TVAlignment &vertical)
{
    // The outputs keep their incoming values unless the setting or the handler changes them.
    if (modelAnswers()) {
        if (row >= HeaderRowCount()) {
            if (TXColumn *c = m_setting->ColumnAt(col)) {
                alignment = c->Alignment;
                vertical = c->VerticalAlignment;
            }
        } else if (m_setting->ADjustFixedAlign()) {
            alignment = LxTypes::taCenter;
            vertical = LxTypes::vtaCenter;
        }
    }
    if (OnGetAlignment)
        OnGetAlignment(col, row, alignment, vertical);
}

void TLxGrid::GetCellEditor(int col, int row, bool fillItems, TEditorType &editor, QStringList &items)
{
    // For cells where IsFreeCell holds, the method returns before the handlers, so the caller's
    // editor type and items stay as passed in.
    if (!m_destroying && !m_loading && m_setting->Active()) {
        if (IsFreeCell(col, row))
            return;
        if (row >= HeaderRowCount()) {
            if (TXColumn *c = m_setting->ColumnAt(col)) {
                editor = c->Editor;
                if (fillItems)
                    items = c->ComboItems;
            }
        }
    }
    if (OnGetEditorType)
        OnGetEditorType(col, row, editor);
    if (fillItems && OnGetEditorProp)
        OnGetEditorProp(col, row, items);
}

bool TLxGrid::GetCellWordWrap(int col, int row)
{
    // Header rows always wrap under ADjustFixedAlign and otherwise follow TitleWordWrap; data rows
    // follow WordWrap; without a column the grid's wordWrap() is used.
    bool wrap = wordWrap();
    if (modelAnswers()) {
        if (TXColumn *c = m_setting->ColumnAt(col)) {
            if (row < HeaderRowCount())
                wrap = m_setting->ADjustFixedAlign() ? true : c->TitleWordWrap;
            else
                wrap = c->WordWrap;
        }
    }
    if (OnGetWordWrap)
        OnGetWordWrap(col, row, wrap);
    return wrap;
}

bool TLxGrid::HasCombo(int col, int row)
{
    bool combo = false;
    if (modelAnswers() && row >= HeaderRowCount()) {
        if (TXColumn *c = m_setting->ColumnAt(col))
            combo = c->Editor == LxTypes::edComboEdit || c->Editor == LxTypes::edComboList;
    }
    if (OnHasComboBox)
        OnHasComboBox(col, row, combo);
    return combo;
}

TCellType TLxGrid::GetCellType(int col, int row)
{
    // Only data cells whose column uses the checkbox editor are checkbox cells; during updates or
    // with an inactive setting every cell is ctEmpty.
    if (!m_setting || IsUpdating() || IsFreeCell(col, row) || !m_setting->Active())
        return LxTypes::ctEmpty;
    if (row < HeaderRowCount() || row >= RowCount() || col < 0 || col >= m_colCount)
        return LxTypes::ctEmpty;
    TXColumn *c = m_setting->ColumnAt(col);
    return c && c->Editor == LxTypes::edDataCheckBox ? LxTypes::ctDataCheckBox : LxTypes::ctEmpty;
}

bool TLxGrid::IsNumberText(const QString &text, double *value)
{
    // Accepts an optional leading '-', ASCII digits, at most one locale decimal point, and group
    // separators only before the point; with '.' and ',' the text "-1,234.5" gives -1234.5, while
    // "1.2,3" and "." are rejected.
    const QLocale locale;
    const QString dec = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QString s = text;
    if (s.isEmpty())
        return false;
    int i = 0;
    if (s.startsWith(QLatin1Char('-')))
        i = 1;
    bool digits = false;
    bool sep = false;
    QString plain = i ? QStringLiteral("-") : QString();
    for (; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch.isDigit() && ch.unicode() < 128) {
            digits = true;
            plain += ch;
        } else if (QString(ch) == dec) {
            if (sep)
                return false;
            sep = true;
            plain += QLatin1Char('.');
        } else if (!group.isEmpty() && QString(ch) == group && !sep) {
            continue;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    if (value)
        *value = plain.toDouble();
    return true;
}

QString TLxGrid::FormatFloat(const QString &format, double value)
{
    // "#0." followed by '#' per optional decimal: at most that many decimals, no trailing zeros.
    const int dot = format.indexOf(QLatin1Char('.'));
    // decimals counts every character after the dot, so "#0.###" gives 3 and a format without a
    // dot gives 0.
    const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
    QString s = cellctrl::fixedNumberText(value, decimals);
    if (s.contains(QLatin1Char('.'))) {
        // Trailing zeros and a bare point are dropped: 2.500 with 3 decimals becomes "2.5", 3.000
        // becomes "3".
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A small negative value that rounds to zero would print "-0"; it is shown as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    // The point is then turned into the locale's decimal separator.
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString TLxGrid::GetDisplayText(int col, int row)
{
    // Header cells, an inactive setting and columns with Digit below 0 show the raw text.
    const QString text = Cells(col, row);
    if (!modelAnswers() || row < HeaderRowCount())
        return text;
    TXColumn *c = m_setting->ColumnAt(col);
    if (!c || c->Digit < 0)
        return text;
    // Digit 2 gives "#0.##", so "2.500" shows as "2.5"; OnGetFloatFormat may change both the
    // format and whether the text counts as a number.
    QString format = QStringLiteral("#0.") + QString(c->Digit, QLatin1Char('#'));
    double value = 0;
    bool isFloat = IsNumberText(text, &value);
    if (OnGetFloatFormat)
        OnGetFloatFormat(col, row, isFloat, format);
    return isFloat ? FormatFloat(format, value) : text;
}

QString TLxGrid::GetColumnCaption(int col) const
{
    // Row 0 text unless an active setting has a leaf for the column.
    QString caption = Cells(col, 0);
    if (m_setting->Active()) {
        if (TXColumn *c = m_setting->ColumnAt(col))
            caption = c->Caption;
    }
    return caption;
}

TXColumn *TLxGrid::GetColumnInfo(int col, QString &caption, QString &expression) const
{
    // Returns the leaf for an active setting outside updates; otherwise null, with the row-0 text
    // as caption and an empty expression.
    if (m_setting->Active() && !IsUpdating()) {
        if (TXColumn *c = m_setting->ColumnAt(col)) {
            caption = c->Caption;
            expression = c->Expression;
            return c;
        }
    }
    caption = Cells(col, 0);
    expression.clear();
    return nullptr;
}

bool TLxGrid::IsDigitColumn(int col) const
{
    TXColumn *c = m_setting->Active() ? m_setting->ColumnAt(col) : nullptr;
    return c && c->Digit >= 0;
}

void TLxGrid::FindColorByKey(const QString &key, quint32 &color, bool &found) const
{
    // The loop does not stop at the first hit, so with duplicate keys the last match's colour
    // wins; color is left untouched when nothing matches.
    found = false;
    const TXColorIDs *ids = m_setting->ColorIDs();
    for (int i = 0; i < ids->Count(); ++i) {
        if (ids->Items(i)->XKey == key) {
            found = true;
            color = quint32(ids->Items(i)->XColor);
        }
    }
}

// --- editing --------------------------------------------------------------------------------------

QString TLxGrid::GetEditValue(int col, int row)
{
    return Cells(col, row);
}

void TLxGrid::ValidateCell(int col, int row, bool &valid, QString &text)
{
    // Without OnCellValidate every value passes unchanged; the handler may alter the text that
    // gets stored.
    if (OnCellValidate)
        OnCellValidate(col, row, text, valid);
}

void TLxGrid::StoreCellText(int col, int row, const QString &text)
{
    SetCells(col, row, text);
}

void TLxGrid::CheckBoxClicked(int col, int row, bool state)
{
    if (OnCheckBoxClick)
        OnCheckBoxClick(col, row, state);
}

bool TLxGrid::CommitCellText(int col, int row, const QString &text)
{
    // Order: range and editability check, validation, store, optional auto row height, then
    // OnEditCellDone; false means nothing was stored.
    if (!inDataRow(row) || col < 0 || col >= m_colCount || !CanEditCell(col, row))
        return false;
    bool valid = true;
    QString value = text;
    ValidateCell(col, row, valid, value);
    if (!valid)
        return false;
    StoreCellText(col, row, value);
    if (m_setting->AutoRowHeight())
        AutoSizeRow(row);
    if (OnEditCellDone)
        OnEditCellDone(col, row);
    return true;
}

bool TLxGrid::ToggleCheckCell(int col, int row)
{
    if (!inDataRow(row) || GetCellType(col, row) != LxTypes::ctDataCheckBox || !CanEditCell(col, row))
        return false;
    const bool was = IsCellChecked(col, row);
    // CheckTrue and CheckFalse are the stored texts for the two states; the handler is told the
    // new state.
    StoreCellText(col, row, was ? CheckFalse : CheckTrue);
    CheckBoxClicked(col, row, !was);
    return true;
}

void TLxGrid::DrawGridCell(QPainter *painter, const QStyleOptionViewItem &option, int col, int row, QRect rect)
{
    // Checkbox cells are drawn as an empty item background plus a separately placed indicator,
    // greyed out when the cell cannot be edited.
    QStyleOptionViewItem opt = option;
    opt.rect = rect;
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    if (GetCellType(col, row) == LxTypes::ctDataCheckBox) {
        const Qt::CheckState state = IsCellChecked(col, row) ? Qt::Checked : Qt::Unchecked;
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QStyleOptionViewItem box = opt;
        box.rect = TLxGridDelegate::checkRect(opt, rect, opt.displayAlignment);
        box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) |
                    (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        if (!CanEditCell(col, row))
            box.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
        return;
    }
    const bool combo = HasCombo(col, row);
    if (combo)
        opt.rect.setRight(opt.rect.right() - 12);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (combo) {
        QStyleOption arrow;
        arrow.initFrom(this);
        // A 10x10 arrow, vertically centred, in the 12px strip kept free on the right of combo
        // cells.
        arrow.rect = QRect(rect.right() - 12, rect.top() + (rect.height() - 10) / 2, 10, 10);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, this);
    }
}

void TLxGrid::commitData(QWidget *editor)
{
    // A validation message box takes the focus from the editor; the focus-out must not commit
    // (and ask) a second time.
    if (m_committing)
        return;
    m_committing = true;
    // The base class ends in setModelData, that is in CommitCellText with its validation.
    QTableView::commitData(editor);
    m_committing = false;
}

void TLxGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // OnRowChanged fires only when the model row changes, not when the current index moves along
    // the same row, and passes -1 for a side without an index.
    if (OnRowChanged && current.row() != previous.row()) {
        const int h = HeaderRowCount();
        OnRowChanged(previous.isValid() ? previous.row() + h : -1, current.isValid() ? current.row() + h : -1);
    }
}

// --- mouse and keys -------------------------------------------------------------------------------

void TLxGrid::mousePressEvent(QMouseEvent *event)
{
    // The base handler runs first, so selection and current index are updated before MouseDown
    // checks for header clicks.
    QTableView::mousePressEvent(event);
    MouseDown(event->button(), viewport()->mapTo(this, event->position().toPoint()));
}

void TLxGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    // The event position is in viewport coordinates, which indexAt expects.
    const QModelIndex i = indexAt(event->position().toPoint());
    if (i.isValid() && event->button() == Qt::LeftButton && OnDblClickCell)
        OnDblClickCell(i.column(), i.row() + HeaderRowCount());
}

void TLxGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex i = currentIndex();
    if (i.isValid() && state() != EditingState) {
        const int col = i.column();
        const int row = i.row() + HeaderRowCount();
        // Space on a checkbox cell toggles it instead of starting an edit.
        if (GetCellType(col, row) == LxTypes::ctDataCheckBox && event->key() == Qt::Key_Space &&
            event->modifiers() == Qt::NoModifier) {
            ToggleCheckCell(col, row);
            event->accept();
            return;
        }
        // A typed character on a cell that cannot be edited goes nowhere (no search jump).
        if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            !(m_model->flags(i) & Qt::ItemIsEditable)) {
            event->accept();
            return;
        }
    }
    // Everything else, editor keys included, goes to the view.
    QTableView::keyPressEvent(event);
}

void TLxGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
}

QSize TLxGrid::sizeHint() const
{
    return QTableView::sizeHint();
}

void TLxGrid::MouseDown(Qt::MouseButton button, const QPoint &pos)
{
    // A header click toggles a column between editable and read-only: left button only, an active
    // setting with ClickToChangeEditCol, not during updates, and only in header rows.
    if (button != Qt::LeftButton || !m_setting || !m_setting->Active() || !m_setting->ClickToChangeEditCol ||
        IsUpdating())
        return;
    int col = -1;
    int row = -1;
    if (!CellAt(pos, col, row) || col < 0 || row < 0 || row >= HeaderRowCount())
        return;
    const QRect rect = CellRect(col, row);
    // Clicks within 5px of either edge are ignored, so a cell from x = 100 to 179 reacts only for
    // x from 105 to 175.
    if (pos.x() - rect.left() < 5 || rect.right() + 1 - pos.x() < 5)
        return;
    TXColumn *c = m_setting->ColumnAt(col);
    if (!c)
        return;
    c->Enabled = !c->Enabled;
    QRect span;
    CellSpan(col, row, span);
    // The colour is set on the span's top-left cell, where the header painter reads it; then every
    // data row is refreshed for the changed editability.
    SetCellFontColor(span.left(), span.top(),
                     c->Enabled ? c->Font()->color() : Delphi::fromTColor(quint32(m_setting->NotEditFontColor)));
    m_model->rowsChanged(HeaderRowCount(), RowCount() - 1);
}

void TLxGrid::ColWidthsChanged()
{
    // Writes current widths back into the leaf columns so a later save keeps them; skipped while
    // loading, updating, inactive or locked, as during Apply.
    if (m_loading || IsUpdating() || !m_setting->Active() || m_setting->IsLocked())
        return;
    for (int i = 0; i < m_colCount; ++i) {
        if (TXColumn *c = m_setting->ColumnAt(i))
            c->Width = ColWidths(i);
    }
}

void TLxGrid::ColumnMoved(int from, int to)
{
    if (m_loading || IsUpdating() || !m_setting->Active() || m_setting->IsLocked())
        return;
    // The leaf moves only within its own parent collection, the target clamped to that
    // collection's last index; the leaves are then rebuilt and the top visible row is kept in
    // view.
    TXColumn *moved = m_setting->ColumnAt(from);
    if (!moved)
        return;
    TXColumns *owner = moved->Collection();
    int index = -1;
    for (int i = 0; i < owner->Count(); ++i) {
        if (owner->Items(i) == moved)
            index = i;
    }
    const int top = rowAt(0);
    setUpdatesEnabled(false);
    owner->Move(index, std::min(to, owner->Count() - 1));
    m_setting->RebuildLeaves();
    if (top >= 0)
        scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
    setUpdatesEnabled(true);
    Repaint();
}
