#pragma once
// The list grid of the dialogs and its column model.
//
// A dialog describes its columns once in a TLxSetting (captions, widths, editability, alignment,
// fonts, editors, hidden columns, header groups), then activates it. The model then builds the
// grid's header rows, column count, widths and merged header cells, and answers the grid's
// per-cell questions (may this cell be edited, colour, alignment, editor, word wrap, combo, check
// box, number display) before the form's own handler runs, so the form always has the last word.
//
// The grid keeps the string-grid addressing the dialogs are written in: Cells(col, row) with the
// header rows first (row 0 .. HeaderRowCount()-1) and the data rows below them. Cells past the
// last grid column keep their text without being shown; dialogs keep per-row values there (the
// leaves of a column model that are not shown have no grid column). Check-box columns hold the
// texts "True" and "False".
//
// The model's classes are QObjects whose Q_PROPERTYs follow the published properties in their
// declaration order; a declared default is given as class info "default:<Property>", so a
// writer driven by the properties can leave such values out.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QStyleOptionViewItem;
class TLxGrid;
class TLxSetting;
class TXColumn;

// TColor values (0x00BBGGRR, system colours 0xFF0000nn) the column model works with.
namespace LxColors {
inline constexpr quint32 clNone = 0x1FFFFFFF;
inline constexpr quint32 clBlue = 0x00FF0000;
inline constexpr quint32 clBlack = 0x00000000;
inline constexpr quint32 clWindow = 0xFF000005;
inline constexpr quint32 clWindowText = 0xFF000008;
}

// Enumerations of the column model, with the names a stored model uses.
class LxTypes
{
    Q_GADGET
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    enum TVAlignment { vtaTop, vtaCenter, vtaBottom };
    Q_ENUM(TVAlignment)
    // The inplace editors a column can ask for.
    enum TEditorType { edNormal, edNumeric, edFloat, edComboEdit, edComboList, edDataCheckBox, edNone };
    Q_ENUM(TEditorType)
    enum TExEditorType { eeNone, eeXGraphicFile };
    Q_ENUM(TExEditorType)
    // What a cell shows besides its text.
    enum TCellType { ctEmpty, ctDataCheckBox };
    Q_ENUM(TCellType)
};
using TAlignment = LxTypes::TAlignment;
using TVAlignment = LxTypes::TVAlignment;
using TEditorType = LxTypes::TEditorType;
using TExEditorType = LxTypes::TExEditorType;
using TCellType = LxTypes::TCellType;

Qt::Alignment toQtAlignment(TAlignment alignment, TVAlignment vertical);

// The font of a column's data cells.
class TXFont : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("default:Color", "-16777208")
    Q_CLASSINFO("default:Style", "0")
    Q_PROPERTY(int Color MEMBER Color)
    Q_PROPERTY(QString Name MEMBER Name WRITE setName)
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(int Style MEMBER Style)
public:
    enum StyleBit { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

    int Color = int(LxColors::clWindowText); // TColor bits
    QString Name = QStringLiteral("宋体");
    int Size = 9;
    int Style = 0;

    // A file naming no font keeps the form's font: an empty name is never written, so taking it
    // would turn into the form's font at the next reading anyway.
    void setName(const QString &name) { Name = name.isEmpty() ? QStringLiteral("宋体") : name; }
    void Assign(const TXFont &source);
    QFont toQFont() const;
    QColor color() const;
};

// A collection of model items, owned by the model or by a parent column. The base lets a
// property-driven reader and writer walk any of them.
class TXCollection : public QObject
{
    Q_OBJECT
public:
    virtual int Count() const = 0;
    virtual QObject *ItemObject(int i) const = 0;
    virtual QObject *AddItemObject() = 0;
    virtual const QMetaObject *ItemClass() const = 0;
    virtual void Clear() = 0;
};

class TXColumn;

class TXColumns : public TXCollection
{
    Q_OBJECT
public:
    // owner: the TLxSetting (top level) or the parent TXColumn.
    explicit TXColumns(QObject *owner);
    ~TXColumns() override;

    int Count() const override { return int(m_items.size()); }
    TXColumn *Items(int i) const;
    TXColumn *operator[](int i) const { return Items(i); }
    // Appends a column with a caption and a width (80 when not given).
    TXColumn *Add(const QString &caption = {}, int width = 80);
    TXColumn *Insert(int index);
    void Delete(int index);
    void Move(int from, int to);
    void Clear() override;
    void Assign(const TXColumns &source);
    QObject *Owner() const { return m_owner; }

    QObject *ItemObject(int i) const override;
    QObject *AddItemObject() override;
    const QMetaObject *ItemClass() const override;

private:
    QObject *m_owner;
    std::vector<std::unique_ptr<TXColumn>> m_items;
};

class TXColumn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("default:Alignment", "taLeftJustify")
    Q_CLASSINFO("default:VerticalAlignment", "vtaCenter")
    Q_CLASSINFO("default:Color", "536870911")
    Q_CLASSINFO("default:Enabled", "True")
    Q_CLASSINFO("default:AbsVisibleChild", "False")
    Q_CLASSINFO("default:Digit", "-1")
    Q_CLASSINFO("default:Visible", "True")
    Q_CLASSINFO("default:Width", "80")
    Q_CLASSINFO("default:WordWrap", "False")
    Q_CLASSINFO("default:DataKind", "0")
    Q_CLASSINFO("default:TitleWordWrap", "False")
    Q_CLASSINFO("default:Editor", "edNormal")
    Q_CLASSINFO("default:ExEditor", "eeNone")
    Q_PROPERTY(LxTypes::TAlignment Alignment MEMBER Alignment)
    Q_PROPERTY(LxTypes::TVAlignment VerticalAlignment MEMBER VerticalAlignment)
    Q_PROPERTY(int Color MEMBER Color)
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(TXFont *Font READ Font)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QString Expression MEMBER Expression)
    Q_PROPERTY(QString Formula MEMBER Formula)
    Q_PROPERTY(QString ExpandColDs MEMBER ExpandColDs)
    Q_PROPERTY(QString NewExpandExpName MEMBER NewExpandExpName)
    Q_PROPERTY(QString FullCaption MEMBER FullCaption)
    Q_PROPERTY(QString Explain MEMBER Explain)
    Q_PROPERTY(bool AbsVisibleChild MEMBER AbsVisibleChild)
    Q_PROPERTY(QString MergeConditional MEMBER MergeConditional)
    Q_PROPERTY(int Digit MEMBER Digit)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(bool WordWrap MEMBER WordWrap)
    Q_PROPERTY(int DataKind MEMBER DataKind)
    Q_PROPERTY(bool TitleWordWrap MEMBER TitleWordWrap)
    Q_PROPERTY(LxTypes::TEditorType Editor MEMBER Editor)
    Q_PROPERTY(LxTypes::TExEditorType ExEditor MEMBER ExEditor)
    Q_PROPERTY(QString ExEditorPath MEMBER ExEditorPath)
    Q_PROPERTY(QStringList ComboItems MEMBER ComboItems)
    Q_PROPERTY(QStringList VisibleKeys MEMBER VisibleKeys)
    Q_PROPERTY(QObject *EditLink MEMBER EditLink)
    Q_PROPERTY(TXColumns *Columns READ Columns)
public:
    explicit TXColumn(TXColumns *collection = nullptr);
    ~TXColumn() override;

    TAlignment Alignment = LxTypes::taLeftJustify;
    TVAlignment VerticalAlignment = LxTypes::vtaCenter;
    int Color = int(LxColors::clNone);
    bool Enabled = true;
    QString Caption;
    QString Expression;
    QString Formula, ExpandColDs, NewExpandExpName, FullCaption, Explain; // kept, no behaviour
    bool AbsVisibleChild = false;
    QString MergeConditional; // kept, no behaviour
    int Digit = -1;
    int Width = 80;
    bool WordWrap = false;
    int DataKind = 0; // kept, no behaviour
    bool TitleWordWrap = false;
    TEditorType Editor = LxTypes::edNormal;
    TExEditorType ExEditor = LxTypes::eeNone; // kept, no behaviour
    QString ExEditorPath;                      // kept, no behaviour
    QStringList ComboItems;
    QStringList VisibleKeys; // key=value lines
    QObject *EditLink = nullptr; // plain reference, not used by the grid

    TXFont *Font() const { return m_font.get(); }
    TXColumns *Columns() const { return m_columns.get(); }
    TXColumns *Collection() const { return m_collection; }

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Effective visibility: Visible, or recomputed from VisibleKeys by TLxSetting::Apply.
    bool Shown() const { return m_shown; }
    void SetShown(bool shown) { m_shown = shown; }

    // Copies every property and the shown flag; Columns deeply.
    void Assign(const TXColumn &source);

private:
    TXColumns *m_collection = nullptr;
    bool m_visible = true;
    bool m_shown = true;
    std::unique_ptr<TXFont> m_font;
    std::unique_ptr<TXColumns> m_columns;
};

class TXColorID : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString XName MEMBER XName)
    Q_PROPERTY(QString XKey MEMBER XKey)
    Q_PROPERTY(int XColor MEMBER XColor)
public:
    QString XName;
    QString XKey;
    int XColor = 0; // TColor bits
    void Assign(const TXColorID &source);
};

class TXColorIDs : public TXCollection
{
    Q_OBJECT
public:
    int Count() const override { return int(m_items.size()); }
    TXColorID *Items(int i) const;
    TXColorID *Add(const QString &name = {}, const QString &key = {}, quint32 color = 0);
    void Delete(int index);
    void Clear() override { m_items.clear(); }
    void Assign(const TXColorIDs &source);

    QObject *ItemObject(int i) const override { return Items(i); }
    QObject *AddItemObject() override { return Add(); }
    const QMetaObject *ItemClass() const override { return &TXColorID::staticMetaObject; }

private:
    std::vector<std::unique_ptr<TXColorID>> m_items;
};

// The column model of one grid, created and owned by it.
class TLxSetting : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("default:DispEqZeroToEmpty", "True")
    Q_CLASSINFO("default:DefaultRowHeight", "0")
    Q_CLASSINFO("default:FixedCols", "-1")
    Q_CLASSINFO("default:ClickToChangeEditCol", "True")
    Q_PROPERTY(QString XName MEMBER XName)
    Q_PROPERTY(QStringList KeyList MEMBER KeyList)
    Q_PROPERTY(TXColumns *XColums READ Columns)
    Q_PROPERTY(TXColorIDs *XColorIDs READ ColorIDs)
    Q_PROPERTY(bool ADjustFixedAlign READ ADjustFixedAlign WRITE SetADjustFixedAlign)
    Q_PROPERTY(int NotEditFontColor MEMBER NotEditFontColor)
    Q_PROPERTY(QString XFileName MEMBER XFileName)
    Q_PROPERTY(QString FixedRowHeights MEMBER FixedRowHeights)
    Q_PROPERTY(bool IsWritToFile MEMBER IsWritToFile)
    Q_PROPERTY(bool DispEqZeroToEmpty MEMBER DispEqZeroToEmpty)
    Q_PROPERTY(int DefaultRowHeight MEMBER DefaultRowHeight)
    Q_PROPERTY(bool ActiveRowHeight MEMBER ActiveRowHeight)
    Q_PROPERTY(bool AutoRowHeight READ AutoRowHeight WRITE SetAutoRowHeight)
    Q_PROPERTY(int FixedCols MEMBER FixedCols)
    Q_PROPERTY(bool ClickToChangeEditCol MEMBER ClickToChangeEditCol)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    explicit TLxSetting(QObject *owner = nullptr);
    ~TLxSetting() override;

    QString XName;
    QStringList KeyList;            // key=value lines that VisibleKeys are tested against
    int NotEditFontColor = int(LxColors::clBlue);
    QString XFileName;              // settings file, relative to the program folder
    QString FixedRowHeights;        // one height, or heights separated by commas
    bool IsWritToFile = false;
    bool DispEqZeroToEmpty = true;
    int DefaultRowHeight = 0;
    bool ActiveRowHeight = false;
    int FixedCols = -1;             // -1 keeps the grid's own
    bool ClickToChangeEditCol = true;

    TXColumns *Columns() const { return m_columns.get(); }
    TXColumns &XColums() const { return *m_columns; }
    TXColorIDs *ColorIDs() const { return m_colorIDs.get(); }
    TLxGrid *Grid() const { return m_grid; }

    bool Active() const { return m_active; }
    // True applies the model at once (unless the grid is still loading); False hands every
    // question back to the plain grid and leaves the cells alone.
    void SetActive(bool active);
    bool ADjustFixedAlign() const { return m_adjustFixedAlign; }
    void SetADjustFixedAlign(bool on);
    bool AutoRowHeight() const { return m_autoRowHeight; }
    void SetAutoRowHeight(bool on);

    virtual void Assign(const TLxSetting &source);
    virtual void GetSettingsFileName(bool fallback, QString &path) const;
    virtual void GetRootName(QString &name) const { name = XName; }

    // Rebuilds the grid from the model: header rows, column count, widths, merges; keeps the
    // number of data rows and clears every cell.
    void Apply();
    void ResetDefaults();
    // Leaf i of the shown leaf list (grid column i), or nullptr.
    TXColumn *ColumnAt(int i) const;
    int LeafCount() const { return int(m_leaves.size()); }
    int HeaderDepth() const { return m_depth; }
    // Effective visibility, leaf list and header depth without touching a grid.
    void RebuildLeaves();

    // The settings file. LoadFromFile and SaveToFile read and write through LxSettingFile.
    bool LoadFromFile(const QString &path, QString *error = nullptr);
    void LoadOrApply();
    bool SaveToFile(const QString &path, QString *error = nullptr) const;
    void SaveIfWanted() const;

    bool IsLocked() const { return m_lock > 0; }
    void Lock() { ++m_lock; }
    void Unlock() { if (m_lock > 0) --m_lock; }

private:
    friend class TLxGrid;
    void setGrid(TLxGrid *grid) { m_grid = grid; }
    void computeShown(TXColumns &columns);
    void collectLeaves(TXColumns &columns, int level);
    void fillHeader(TXColumns &columns, int &col, int row);

    std::unique_ptr<TXColumns> m_columns;
    std::unique_ptr<TXColorIDs> m_colorIDs;
    TLxGrid *m_grid = nullptr;
    bool m_active = false;
    bool m_adjustFixedAlign = false;
    bool m_autoRowHeight = false;
    std::vector<TXColumn *> m_leaves;
    int m_depth = 0;
    int m_lock = 0;
    bool m_applying = false;
};

class TLxGridModel;

// The list grid. Rows and columns are grid coordinates: header rows first.
class TLxGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TLxGrid(QWidget *parent = nullptr);
    ~TLxGrid() override;

    TLxSetting *LxSetting() const { return m_setting.get(); }

    // --- form life: a grid starts loaded; BeginLoading/Loaded bracket a form's set-up when the
    // model is to be applied (or read from its settings file) only once it is complete.
    void BeginLoading() { m_loading = true; }
    virtual void Loaded();
    bool IsLoading() const { return m_loading; }
    bool IsDestroying() const { return m_destroying; }
    virtual void Assign(const TLxGrid &source);

    // --- the string grid
    int ColCount() const { return m_colCount; }
    void SetColCount(int count);
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int count);
    bool FixedRowAlways = false;
    bool FixedColAlways = false;
    // The header rows: the last requested FixedRows, never more than RowCount.
    int HeaderRowCount() const;
    int DataRowCount() const { return RowCount() - HeaderRowCount(); }

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);
    QStringList Rows(int row) const; // every cell of a row, hidden values included
    void ClearAll();                                  // every cell, past the columns too
    void ClearRows(int row, int count);

    int AddRow(); // a data row at the end; returns its row
    void InsertRows(int row, int count);
    void RemoveRows(int row, int count);
    void SwapRows(int a, int b);
    void MoveRow(int from, int to);

    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int FixedRowHeight() const;
    void SetFixedRowHeight(int height);
    // Fit a data row's height to its wrapped text (never below DefaultRowHeight).
    void AutoSizeRow(int row);
    void AutoSizeRows();

    void MergeCells(int col, int row, int width, int height);
    // The merged area containing (col, row), or the cell itself; false when it is no cell.
    bool CellSpan(int col, int row, QRect &span) const;
    // Per-cell look of header cells (and data cells that want one).
    void SetCellFontColor(int col, int row, const QColor &color);
    void SetCellAlignment(int col, int row, Qt::Alignment alignment);
    QColor CellFontColor(int col, int row) const;

    // Rectangle of a cell (its merged area) in this widget's coordinates; the cell under a
    // point in them. Cells not on screen give an empty rectangle / false.
    QRect CellRect(int col, int row) const;
    bool CellAt(const QPoint &pos, int &col, int &row) const;

    // Current cell and row selection. Row() is -1 when the grid has no data row.
    int Row() const;
    int Col() const;
    void FocusCell(int col, int row);
    int SelectedRowCount() const;
    QList<int> SelectedRows() const; // ascending
    bool IsRowSelected(int row) const;
    void SelectRow(int row, bool selected = true);
    void ClearRowSelect();
    // Plain grid option: cells may be edited at all (the column model and the form refine it).
    bool Editing() const { return m_editing; }
    void SetEditing(bool on) { m_editing = on; }

    QString CheckTrue = QStringLiteral("True");
    QString CheckFalse = QStringLiteral("False");

    void BeginUpdate() { ++m_update; }
    void EndUpdate() { if (m_update > 0) --m_update; }
    bool IsUpdating() const { return m_update > 0; }
    void InvalidateRow(int row);
    virtual void Repaint();

    // --- per-cell answers: the column model first, then the form's event
    virtual bool CanEditCell(int col, int row);
    virtual void GetCellColor(int col, int row, QBrush &brush, QFont &font, QColor &fontColor);
    virtual void GetCellAlignment(int col, int row, TAlignment &alignment, TVAlignment &vertical);
    virtual void GetCellEditor(int col, int row, bool fillItems, TEditorType &editor, QStringList &items);
    virtual bool GetCellWordWrap(int col, int row);
    virtual bool HasCombo(int col, int row);
    virtual TCellType GetCellType(int col, int row);
    virtual QString GetDisplayText(int col, int row);
    // Whether a check-box cell shows checked (its text is CheckTrue; the tree grid asks its tree).
    virtual bool IsCellChecked(int col, int row) { return Cells(col, row) == CheckTrue; }
    virtual bool IsFreeCell(int, int) { return false; }
    virtual bool GetCheckValue(int, int) { return false; }
    virtual void SettingApplied() {}
    QString GetColumnCaption(int col) const;
    TXColumn *GetColumnInfo(int col, QString &caption, QString &expression) const;
    bool IsDigitColumn(int col) const;
    void FindColorByKey(const QString &key, quint32 &color, bool &found) const;

    // --- editing steps a descendant may extend
    virtual QString GetEditValue(int col, int row);
    virtual void ValidateCell(int col, int row, bool &valid, QString &text);
    virtual void StoreCellText(int col, int row, const QString &text);
    virtual void CheckBoxClicked(int col, int row, bool state);
    // Paints one data cell in rect (a descendant may draw before and narrow the rectangle).
    virtual void DrawGridCell(QPainter *painter, const QStyleOptionViewItem &option, int col, int row, QRect rect);
    // Ends an edit with a text as the user would: validation, store, done event. False when refused.
    bool CommitCellText(int col, int row, const QString &text);
    // Toggles a check-box cell as a click would; false when the cell refuses it.
    bool ToggleCheckCell(int col, int row);

    // Header click rule, after the grid's own handling of a press at pos (widget coordinates).
    virtual void MouseDown(Qt::MouseButton button, const QPoint &pos);
    // Width write-back and column move of the model.
    virtual void ColWidthsChanged();
    virtual void ColumnMoved(int from, int to);

    // --- the form's events
    std::function<void(int col, int row, bool &canEdit)> OnCanEditCell;
    std::function<void(int col, int row, QBrush &brush, QFont &font, QColor &fontColor)> OnGetCellColor;
    std::function<void(int col, int row, TAlignment &alignment, TVAlignment &vertical)> OnGetAlignment;
    std::function<void(int col, int row, TEditorType &editor)> OnGetEditorType;
    std::function<void(int col, int row, QStringList &items)> OnGetEditorProp;
    std::function<void(int col, int row, bool &wrap)> OnGetWordWrap;
    std::function<void(int col, int row, bool &hasCombo)> OnHasComboBox;
    std::function<void(int col, int row, bool &isFloat, QString &format)> OnGetFloatFormat;
    std::function<void(int col, int row, QString &value, bool &valid)> OnCellValidate;
    std::function<void(int col, int row)> OnEditCellDone;
    std::function<void(int col, int row, bool state)> OnCheckBoxClick;
    std::function<void(int col, int row)> OnClickCell;
    std::function<void(int col, int row)> OnDblClickCell;
    std::function<void(int oldRow, int newRow)> OnRowChanged;

    // "#0." plus digits times "#" applied to a number text; the text itself when no number.
    static bool IsNumberText(const QString &text, double *value = nullptr);
    static QString FormatFloat(const QString &format, double value);

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void commitData(QWidget *editor) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class TLxGridModel;
    friend class TLxGridDelegate;
    friend class TLxHeaderView;
    friend class TLxSetting;

    struct CellProps { QColor fontColor; Qt::Alignment alignment; bool hasAlignment = false; };
    struct GridRow { QStringList cells; QHash<int, CellProps> props; int height = -1; };

    bool modelAnswers() const;
    bool inDataRow(int row) const { return row >= HeaderRowCount() && row < RowCount(); }
    void syncHeader();
    void syncRowHeights();
    void onSectionResized(int logical, int oldSize, int newSize);
    int headerRowTop(int row) const;
    int headerHeight() const;
    const CellProps *props(int col, int row) const;
    CellProps &propsFor(int col, int row);

    std::unique_ptr<TLxSetting> m_setting;
    TLxGridModel *m_model = nullptr;
    class TLxHeaderView *m_header = nullptr;
    std::vector<GridRow> m_rows;
    QList<QRect> m_merges;
    QList<int> m_colWidths;
    int m_colCount = 5;
    int m_fixedRows = 1;
    int m_fixedCols = 0;
    int m_defaultRowHeight = 22;
    int m_defaultColWidth = 64;
    int m_update = 0;
    bool m_loading = false;
    bool m_destroying = false;
    bool m_editing = true;
    bool m_committing = false;
    bool m_syncing = false;
};
