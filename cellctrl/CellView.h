#pragma once
// The visible surface of a TCell: headers, sheet tabs, scroll bars, frozen panes, zoom,
// selection, keyboard navigation and the in-cell editor. All state that callers read (current
// cell, selection, editing cell) lives in the TCell; the view drives it and raises the TCell's
// events.
#include "SheetPainter.h"
#include "TextLayoutCache.h"

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QListWidget;
class QMenu;
class QTabBar;
class QToolButton;
class TCell;

namespace cellctrl {

class CellView;

// The in-cell editor: a frameless text box that reports keys to its view first. Enter ends
// the edit; Alt+Enter starts a new line, so multi-line cells keep their lines.
class CellEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CellEditor(CellView *view);
    // Opened by typing: arrow keys end the edit and move, as in a spreadsheet.
    bool typedEntry = false;
    QString text() const { return toPlainText(); }
    void setText(const QString &text);
    // Horizontal alignment and wrapping of the cell being edited.
    void setLayout(Qt::Alignment alignment, bool wrap);
    // A single line sits in the middle of a tall cell, where the cell shows it.
    void placeLine();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    CellView *view_;
    bool wrap_ = false;
};

class CellView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Menu sections passed with OnMenuStart.
    enum Section { SectionCells = 1, SectionRowHeader = 2, SectionColHeader = 3, SectionCorner = 4,
                   SectionSheetTab = 5, SectionSheetList = 6 };

    explicit CellView(TCell *cell, QWidget *parent = nullptr);
    ~CellView() override;

    TCell *cell() const { return cell_; }
    // Forgets the texts laid out by earlier paints: the next paint lays every text out again,
    // as the first paint of a sheet does.
    void clearTextLayouts() { texts_.clear(); }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool isReadOnly() const { return readOnly_; }

    // --- geometry in viewport coordinates
    QRect cellRect(int col, int row, bool merged) const;
    QRect rangeRect(const CellRange &range) const;
    // Cell under a viewport point, and which part of the surface it is (Section).
    bool hitTest(QPoint pos, int &col, int &row, int &section) const;
    int headerWidth() const;
    int headerHeight() const;

    // --- outline groups (CellViewOutline.cpp): the bars left of the row numbers and above the
    // column letters, with a button per group and the level buttons.
    struct OutlineButton {
        bool rows = true;
        int first = 0, last = 0;   // the group's span; level buttons: 0, 0
        int level = 0;             // level buttons: the level they show
        bool collapsed = false;
        QRect rect;                // viewport coordinates, inside its pane
    };
    QVector<OutlineButton> outlineButtons() const;
    int outlineBarWidth() const;    // 0 without row groups
    int outlineBarHeight() const;   // 0 without column groups

    // --- editing
    bool isEditing() const { return editor_ && editor_->isVisible(); }
    CellEditor *editor() const { return editor_; }
    // Starts editing the current cell: `initial` replaces the text (typing), else the cell's
    // own text is shown (F2, double click). False when refused.
    bool beginEdit(const QString *initial = nullptr);
    // Writes the in-cell editor's text. A text the host refuses (OnCommitCellEdit) is not
    // written: with `keepOnRefusal` the editor stays open with it for another try, else the edit
    // ends. False when the text was refused.
    bool commitEdit(bool keepOnRefusal = false);
    void cancelEdit();
    // The list of a drop-down cell; false when the cell is none or refuses editing.
    bool openDropDown();
    QListWidget *dropDownList() const { return dropList_; }
    void chooseDropItem(const QString &text);

    // --- navigation
    void moveCurrent(int dCol, int dRow, bool extend);
    void ensureVisible(int col, int row);

    // --- context menu: OnMenuStart, items added through AddPopupMenuItem, OnMenuCommand.
    void runContextMenu(int section, int col, int row, QPoint globalPos);
    // Tests pick the menu entry here instead of a modal QMenu::exec.
    using MenuChooser = std::function<QAction *(QMenu &menu, QPoint globalPos)>;
    void setMenuChooser(MenuChooser chooser) { menuChooser_ = std::move(chooser); }

    // Whether the user may change the cell: not in a read-only preview, not refused by the
    // control (TCell::changeRefusal).
    bool canEditCell(int col, int row) const;
    // The same for every cell of a range: no locked cell that refuses changes may lie in it.
    bool canEditRange(const CellRange &range) const;
    // The user's attempt to change the range: true when refused, and the reason goes to the
    // host through TCell::editRefused (a read-only preview refuses without a word).
    bool refusedChange(const CellRange &range);
    // The same for changes to the sheet as a whole (undo, clearing, resizing).
    bool sheetRefused();
    // Windows virtual-key code and shift bits (1 shift, 2 alt, 4 ctrl) of a key event.
    static int virtualKey(const QKeyEvent *event);
    static int shiftState(Qt::KeyboardModifiers mods);
    // Raises OnKeyDown2; false when a handler refused the key.
    bool approveKey(QKeyEvent *event);

    QTabBar *tabBar() const { return tabs_; }
    void refreshTabs();

    // --- floating pictures (CellViewPictures.cpp): a click selects one (a frame shows it),
    // Delete or Backspace removes it as one undo step, a drag moves it, Esc or a click on a
    // cell drops the selection. With locked cells read-only (the main program's sheet) pictures
    // named with FixedPictureMark belong to the form: a click goes through them to the cell.
    static const QString FixedPictureMark;
    static const QString ReadOnlyPictureRefusal;
    static const QString ProtectedPictureRefusal;
    QString selectedPicture() const { return selectedPicture_; }
    // Empty name or one not on the current sheet: no picture selected.
    void selectPicture(const QString &name);
    // The topmost picture the user may select at a viewport point; empty when none.
    QString pictureAt(QPoint pos) const;
    // Where a picture of the current sheet shows, in viewport coordinates.
    QRect pictureRect(const QString &name) const;
    // Removes the selected picture unless refused (the reason goes to TCell::editRefused).
    bool deleteSelectedPicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class CellEditor;
    int sheetIndex() const;
    const Sheet &sheet() const;
    double zoom() const;
    const SheetGeometry &geometry() const;
    int colX(int col, int pane = -1) const;   // viewport x of a column's left edge
    int rowY(int row, int pane = -1) const;
    int frozenWidth() const;
    int frozenHeight() const;
    void updateScrollBars();
    void placeTabs();
    void paintHeaders(QPainter &p, const QRect &dirty);
    int rowLabelWidth() const;
    int colLabelHeight() const;
    void paintOutline(QPainter &p);
    // A press on the outline bars: a button collapses or expands its group. True when the
    // press landed on a bar (used or not).
    bool outlinePress(QPoint pos);
    // Page breaks (CellViewPages.cpp): where pages start by the page setup and the set breaks.
    void paintPageBreaks(QPainter &p);
    void applySheetBars();
    void paintSelection(QPainter &p, bool frozenCol, bool frozenRow);
    void paintPictureSelection(QPainter &p);
    // Why the user may not change or remove pictures here; empty when allowed.
    QString pictureRefusal() const;
    bool picturePress(QPoint pos);
    void pictureDragEnd(QPoint pos);
    bool pictureKey(QKeyEvent *event);
    QRect paneRect(const CellRange &range, bool frozenCol, bool frozenRow) const;
    void placeEditor();
    CellRange expandToMerges(CellRange r) const;
    void selectTo(int col, int row, bool extend, bool add);
    void onBookChanged(const Damage &damage);
    bool editorKey(QKeyEvent *event);
    void clearSelection();
    void copySelection(bool cut);
    void paste();
    bool buttonHit(int col, int row, QPoint pos, bool dropArrow) const;
    // A button cell, or a marked cell while the control gives marked cells a button.
    bool actsAsButton(const Cell &c) const;
    void autoScroll();
    static QString editText(const Cell &cell);

    TCell *cell_;
    mutable SheetGeometry geo_;
    mutable int geoSheet_ = -1;
    mutable bool geoDirty_ = true;
    mutable ImageCache images_;   // also read to place pictures
    TextLayoutCache texts_;   // layouts of the cell and header texts, for the next paint
    struct PageStarts { QVector<int> cols, rows; };   // first column / row of each later page
    mutable std::optional<PageStarts> pageStarts_;      // dropped on every change
    QTabBar *tabs_ = nullptr;
    QToolButton *sheetList_ = nullptr;
    CellEditor *editor_ = nullptr;
    int editCol_ = 0, editRow_ = 0, editSheet_ = -1;
    QListWidget *dropList_ = nullptr;
    int dropCol_ = 0, dropRow_ = 0;
    bool readOnly_ = false;
    bool forwarding_ = false;
    bool committing_ = false;     // OnCommitCellEdit is being answered (a message may be open)
    MenuChooser menuChooser_;

    enum class Drag { None, Cells, Rows, Cols, ResizeCol, ResizeRow, Picture };
    Drag drag_ = Drag::None;
    int anchorCol_ = 1, anchorRow_ = 1;    // where a shift or drag selection started
    int endCol_ = 1, endRow_ = 1;          // the moving corner
    int pressCol_ = 0, pressRow_ = 0;
    // A press on a button cell: the button is clicked on the release, unless the mouse went to
    // another cell first (a drag selects, also over button cells).
    bool buttonPressed_ = false;
    int buttonCol_ = 0, buttonRow_ = 0;
    // The cell at `pos` of the cells area, a merged range standing for its top-left cell; false
    // outside the cells.
    bool cellOfMerge(QPoint pos, int &col, int &row) const;
    bool addingRange_ = false;
    QTimer scrollTimer_;
    int resizeIndex_ = 0, resizeStart_ = 0, resizeOrigin_ = 0, resizeNow_ = 0;
    QString selectedPicture_;
    int pictureSheet_ = -1;
    QPoint pictureGrab_, pictureNow_;   // a picture drag: where it was pressed, where it is
};

} // namespace cellctrl
