/*
 * Connects a TXBTree to the list grid so that its visible nodes become grid rows. TLxExtTree
 * answers the tree's callbacks by repainting, selecting or reading through the grid. TLxExtGrid
 * maps a row to a node by its offset from FirstTreeRow and rebuilds the rows from the tree's
 * visible count. It routes every shown, edited, validated and checked value through the tree's
 * value events, draws the connecting lines and the expand box, and toggles a node on a click in
 * its tree part. Most of this does nothing unless TreeActive() holds, that is, the tree is enabled
 * and neither side is updating.
 */
#include "LxExtGrid.h"

#include "DelphiText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

// --- TLxExtTree -----------------------------------------------------------------------------------

TLxExtTree::TLxExtTree(TLxExtGrid *grid) : m_grid(grid) {}

TLxExtTree::~TLxExtTree()
{
    // The tree is switched off before it goes, so code that tests Enable() stops treating the
    // grid's rows as nodes.
    SetEnable(false);
}

TXNode *TLxExtTree::CurrentNode() const
{
    // Uses the same row-to-node offset as NodeAtRow, so a header, kept or blank current row gives
    // whatever the tree returns for an index outside its nodes.
    return m_grid->NodeAtRow(m_grid->Row());
}

void TLxExtTree::SelectNode(TXNode *node)
{
    // RowOfNode gives -1 for a node that is not shown; -1 is below any header count, so such a
    // node is ignored.
    const int row = m_grid->RowOfNode(node);
    if (row < m_grid->HeaderRowCount() || row >= m_grid->RowCount())
        return;
    // The old selection is dropped, so exactly this row ends up selected.
    m_grid->ClearRowSelect();
    m_grid->SelectRow(row);
    // Col() can be -1 when no cell has focus; the focus then goes to column 0.
    m_grid->FocusCell(std::max(0, m_grid->Col()), row);
}

bool TLxExtTree::GetColorByKey(const QString &key, quint32 &color) const
{
    bool found = false;
    // FindColorByKey reports success through its out parameter; `color` is left to it.
    m_grid->FindColorByKey(key, color, found);
    return found;
}

void TLxExtTree::Changed()
{
    // Changes are ignored while the grid loads.
    if (m_grid->IsLoading())
        return;
    // Rows first, so that the fitted heights are those of the rebuilt rows.
    m_grid->Repaint();
    // Row heights are fitted only after the rows are rebuilt, so they measure the new rows.
    if (m_grid->LxSetting()->AutoRowHeight())
        m_grid->AutoSizeRows();
}

void TLxExtTree::NodeChanged(TXNode *)
{
    // The view repaints only what is on screen; finding the node's row would cost a scan.
    m_grid->viewport()->update();
}

void TLxExtTree::RefreshAll()
{
    if (!m_grid->IsLoading())
        m_grid->viewport()->update();
}

void TLxExtTree::GetSelectedNodes(QList<TXNode *> &list) const
{
    // Kept and blank rows have no node and are skipped.
    for (int row : m_grid->SelectedRows())
        if (TXNode *node = m_grid->NodeAtRow(row))
            list.append(node);
}

void TLxExtTree::BeginUpdate()
{
    // While the tree is updating, TreeActive() is false, so RebuildRows and the value routing do
    // nothing until the update ends.
    TXBTree::BeginUpdate();
}

void TLxExtTree::RefreshEditor()
{
    if (m_grid->IsEditing())
        m_grid->viewport()->update();
}

// --- TLxExtGrid -----------------------------------------------------------------------------------

TLxExtGrid::TLxExtGrid(QWidget *parent) : TLxGrid(parent), m_tree(std::make_unique<TLxExtTree>(this)) {}

TLxExtGrid::~TLxExtGrid()
{
    // The tree is destroyed here, while the grid it points to is still whole, rather than after
    // the base class is gone.
    m_tree.reset();
}

bool TLxExtGrid::TreeActive() const
{
    // m_tree is null once the destructor has reset it.
    return m_tree && m_tree->Enable() && !m_tree->IsUpdating() && !IsUpdating();
}

int TLxExtGrid::FirstTreeRow() const
{
    // Example: one header row and NodeRow 2 give 3; the tree's node 0 is grid row 3.
    return HeaderRowCount() + m_tree->NodeRow;
}

TXNode *TLxExtGrid::NodeAtRow(int row) const
{
    if (!m_tree)
        return nullptr;
    // A row above the first tree row gives the tree a negative index.
    return m_tree->NodeAtRow(row - FirstTreeRow());
}

int TLxExtGrid::RowOfNode(const TXNode *node) const
{
    if (!node)
        return -1;
    // A linear scan over the tree rows, which is why NodeChanged repaints instead of looking the
    // row up.
    for (int row = FirstTreeRow(); row < RowCount(); ++row)
        if (NodeAtRow(row) == node)
            return row;
    return -1;
}

int TLxExtGrid::NodeLevel(const TXNode *node) const
{
    // With the root hidden, a node whose Level() is 1 is drawn at level 0.
    return node->Level() - (m_tree->EnableRoot ? 0 : 1);
}

QRect TLxExtGrid::CalcNodeTextRect(const QRect &rect, int level) const
{
    // Example: level 2 and indent 12 move the left edge 40 px; the extra 16 clears the 9-px expand
    // box that starts 2 px into the level.
    return rect.adjusted(level * m_tree->NodeIndent + 16, 0, 0, 0);
}

void TLxExtGrid::RebuildRows()
{
    if (!TreeActive())
        return;
    // Painting and grid updates are held off while every row is cleared and recounted, and resumed
    // before OnRowsRebuilt runs.
    setUpdatesEnabled(false);
    BeginUpdate();
    const int h = HeaderRowCount();
    // Only the header rows are kept.
    ClearRows(h, RowCount() - h);
    // Example: 10 visible nodes, NodeRow 2, one header row and BlankLine 3 give 16 rows.
    SetRowCount(m_tree->VisibleCount() + m_tree->NodeRow + h + m_tree->BlankLine);
    // Coalitioned rows are one cell from the first column that is no check box.
    int first = FixedCols();
    // If every column from FixedCols() on is a check box, `first` stays FixedCols().
    for (int c = FixedCols(); c < ColCount(); ++c) {
        const TXColumn *column = LxSetting()->ColumnAt(c);
        if (!column || column->Editor != LxTypes::edDataCheckBox) {
            first = c;
            break;
        }
    }
    const int firstTree = FirstTreeRow();
    // Stops before the blank rows at the bottom.
    for (int row = firstTree; row < RowCount() - m_tree->BlankLine; ++row) {
        const TXNode *node = m_tree->NodeAtRow(row - firstTree);
        if (!node)
            continue;
        QRect span;
        const bool merged = CellSpan(first, row, span) && (span.width() > 1 || span.height() > 1);
        // A coalitioned node gets one cell over the remaining columns, but only when there are at
        // least two of them. Any other row has each span found on it reset to a single cell, so a
        // row that held a coalitioned node before does not stay merged.
        if (node->Coalitioned() && !merged && ColCount() - first > 1)
            MergeCells(first, row, ColCount() - first, 1);
        else if (!node->Coalitioned())
            for (int c = 0; c < ColCount(); ++c)
                if (CellSpan(c, row, span) && (span.width() > 1 || span.height() > 1))
                    MergeCells(c, row, 1, 1);
    }
    EndUpdate();
    setUpdatesEnabled(true);
    if (OnRowsRebuilt)
        OnRowsRebuilt(this);
}

void TLxExtGrid::Repaint()
{
    // The rows are rebuilt first, so the base repaint shows the current tree.
    RebuildRows();
    TLxGrid::Repaint();
}

bool TLxExtGrid::IsRowExpanded(int row) const
{
    const TXNode *node = NodeAtRow(row);
    return node && node->Expanded;
}

void TLxExtGrid::SetRowExpanded(int row, bool expanded)
{
    TXNode *node = NodeAtRow(row);
    // Setting the state a node already has would add or remove its rows a second time.
    if (!node || !node->HasChildren() || node->Expanded == expanded)
        return;
    if (expanded) {
        node->Expanded = true;
        // Expanded is set before counting, so the count is the rows to insert under the node.
        InsertRows(row + 1, node->VisibleDescendantCount());
        m_tree->DoExpanded(node);
    } else {
        // Counted while the node is still expanded, so it matches the rows on screen that are
        // removed.
        const int shown = node->VisibleDescendantCount();
        node->Expanded = false;
        RemoveRows(row + 1, shown);
        m_tree->DoCollapsed(node);
    }
    node->Refresh(true);
}

// --- values of tree rows --------------------------------------------------------------------------

TXBCellParams TLxExtGrid::cellParams(int col, int row, TXNode *node, quint8 kind, bool valid, const QString &value)
{
    TXBCellParams params;
    params.Kind = kind;
    params.Row = row;
    params.Col = col;
    params.Grid = this;
    // GetColumnInfo also fills the caption and the expression through the out parameters.
    params.Column = GetColumnInfo(col, params.Caption, params.Expression);
    params.Node = node;
    params.Valid = valid;
    params.Value = value;
    return params;
}

void TLxExtGrid::applyTreeValue(int col, int row, quint8 kind, QString &text)
{
    if (!TreeActive())
        return;
    const int first = FirstTreeRow();
    QString caption, expression;
    TXColumn *column = nullptr;
    TXNode *node = nullptr;
    // Header and kept rows get an empty caption and expression. Like blank rows, whose node is
    // null, they are answered by DoBlankRowCaptionToValue instead of the cell events.
    if (row >= first) {
        column = GetColumnInfo(col, caption, expression);
        node = NodeAtRow(row);
    }
    if (!node) {
        TXBViewParams params;
        params.Kind = kind;
        params.Row = row;
        params.Col = col;
        params.RowCount = RowCount();
        params.Caption = caption;
        params.Expression = expression;
        params.Value = text;
        m_tree->DoBlankRowCaptionToValue(&params);
        text = params.Value;
        return;
    }
    const bool check = column && column->Editor == LxTypes::edDataCheckBox;
    // With CheckSelect, a check column shows the node's Selected flag before the events see the
    // value.
    if (check && m_tree->CheckSelect)
        text = node->Selected ? CheckTrue : CheckFalse;
    // Example: FirstTreeRow 3 and row 5 give "3".
    if (m_tree->AutoRowNumber && caption == QStringLiteral("序号"))
        text = QString::number(row - first + 1);
    TXBCellParams params = cellParams(col, row, node, kind, false, text);
    // No expression library is loaded: a formula column is answered by the value events too.
    m_tree->GetBCellValue(&params);
    text = params.Value;
    double value = 0;
    // Example: with DispEqZeroToEmpty, "0.00" in a digit column shows as empty; check columns keep
    // their text.
    if (!check && LxSetting()->DispEqZeroToEmpty && !text.isEmpty() && IsNumberText(text, &value) && value == 0 &&
        IsDigitColumn(col))
        text.clear();
}

void TLxExtGrid::pushTreeValue(int col, int row, const QString &text)
{
    if (!TreeActive() || row < FirstTreeRow())
        return;
    // The value is passed as valid; only ValidateCell passes on the editor's verdict.
    TXBCellParams params = cellParams(col, row, NodeAtRow(row), 0, true, text);
    m_tree->SetBCellValue(&params);
}

QString TLxExtGrid::GetDisplayText(int col, int row)
{
    QString text = TLxGrid::GetDisplayText(col, row);
    // Kind 1 marks a shown value; GetEditValue passes 2.
    applyTreeValue(col, row, 1, text);
    return text;
}

QString TLxExtGrid::GetEditValue(int col, int row)
{
    QString text = TLxGrid::GetEditValue(col, row);
    applyTreeValue(col, row, 2, text);
    return text;
}

void TLxExtGrid::StoreCellText(int col, int row, const QString &text)
{
    // The base grid stores the text first; only then does it go to the tree.
    TLxGrid::StoreCellText(col, row, text);
    // A check box is stored only by its click, whose handling hands the change to the value
    // events itself, and only with CheckSelectValue.
    QString caption, expression;
    if (const TXColumn *column = GetColumnInfo(col, caption, expression);
        column && column->Editor == LxTypes::edDataCheckBox)
        return;
    pushTreeValue(col, row, text);
}

void TLxExtGrid::ValidateCell(int col, int row, bool &valid, QString &text)
{
    if (TreeActive() && row >= FirstTreeRow()) {
        // The events may change both the text and Valid, and the base validation sees what they
        // leave.
        TXBCellParams params = cellParams(col, row, NodeAtRow(row), 0, valid, text);
        m_tree->SetBCellValue(&params);
        text = params.Value;
        valid = params.Valid;
        if (params.Node)
            params.Node->Refresh(true);
        else
            viewport()->update();
    }
    TLxGrid::ValidateCell(col, row, valid, text);
}

bool TLxExtGrid::CanEditCell(int col, int row)
{
    bool can = TLxGrid::CanEditCell(col, row);
    if (can && TreeActive() && row >= FirstTreeRow()) {
        // A read-only node refuses editing even where the base grid would allow it.
        if (const TXNode *node = NodeAtRow(row); node && node->ReadOnly())
            can = false;
    }
    return can;
}

void TLxExtGrid::GetCellColor(int col, int row, QBrush &brush, QFont &font, QColor &fontColor)
{
    TLxGrid::GetCellColor(col, row, brush, font, fontColor);
    // The base colours stand unless OnSetXColor is set; the handler may overwrite brush, font and
    // font colour.
    if (!TreeActive() || !m_tree->OnSetXColor || row < HeaderRowCount())
        return;
    TXNode *node = NodeAtRow(row);
    if (!node)
        return;
    QString caption, expression;
    GetColumnInfo(col, caption, expression);
    TXDrawState state;
    if (IsRowSelected(row))
        state |= TXDrawStateFlag::xdSelected;
    if (Row() == row && Col() == col)
        state |= TXDrawStateFlag::xdFocused;
    if (col < FixedCols())
        state |= TXDrawStateFlag::xdFixed;
    m_tree->OnSetXColor(node, caption, expression, state, brush, font, fontColor);
}

bool TLxExtGrid::IsCellChecked(int col, int row)
{
    // The check of a tree row is what its value says (the node's Selected, or the events).
    if (TreeActive() && row >= HeaderRowCount())
        return GetDisplayText(col, row) == CheckTrue;
    return TLxGrid::IsCellChecked(col, row);
}

void TLxExtGrid::setNodeChecked(TXNode *node, int col, int row, bool state, const QString &text)
{
    TXBCellParams params = cellParams(col, row, node, 0, false, text);
    // Order: Selected, then the DoCheckSelect event, then the value event if CheckSelectValue is
    // set, then a repaint.
    if (m_tree->CheckSelect)
        node->Selected = state;
    m_tree->DoCheckSelect(node, params.Caption, state, params.Expression);
    if (m_tree->CheckSelectValue)
        m_tree->SetBCellValue(&params);
    m_tree->NodeChanged(node);
}

void TLxExtGrid::CheckBoxClicked(int col, int row, bool state)
{
    TLxGrid::CheckBoxClicked(col, row, state);
    if (!TreeActive() || row < HeaderRowCount())
        return;
    TXNode *node = NodeAtRow(row);
    if (!node)
        return;
    // `state` is the new state of the click.
    const QString text = state ? CheckTrue : CheckFalse;
    setNodeChecked(node, col, row, state, text);
    if (m_tree->CheckChilds) {
        // Every descendant is visited depth first with an explicit stack; children are pushed in
        // reverse so that the first child is handled first. Each gets the clicked cell's col and
        // row.
        QList<TXNode *> stack;
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.append(node->Child(i));
        while (!stack.isEmpty()) {
            TXNode *n = stack.takeLast();
            setNodeChecked(n, col, row, state, text);
            for (int i = n->ChildCount() - 1; i >= 0; --i)
                stack.append(n->Child(i));
        }
    }
    // Only unchecking climbs to the ancestors; checking leaves them as they are.
    if (m_tree->CheckParents && !state)
        for (TXNode *p = node->Parent(); p; p = p->Parent())
            setNodeChecked(p, col, row, state, text);
}

bool TLxExtGrid::IsFreeCell(int, int row)
{
    // Row 0 is never free.
    if (!TreeActive() || row <= 0)
        return false;
    // Example: one header row and NodeRow 2 make rows 1 and 2 free.
    if (m_tree->NodeRow > 0 && row <= FirstTreeRow() - 1)
        return true;
    // Example: 16 rows and BlankLine 3 make rows 13 to 15 free.
    return m_tree->BlankLine > 0 && row >= RowCount() - m_tree->BlankLine;
}

bool TLxExtGrid::GetCheckValue(int col, int row)
{
    if (!TreeActive() || row < HeaderRowCount())
        return false;
    TXNode *node = NodeAtRow(Row());
    if (!node)
        return false;
    TXBCellParams params = cellParams(col, row, node, 0, true, {});
    m_tree->GetBCellValue(&params);
    if (params.Value.isEmpty())
        return false;
    // A text that is no Boolean reads as unchecked instead of raising.
    int number = 0;
    // "1" reads as checked and "0" as unchecked; other text counts only if sameText matches it to
    // "True".
    if (Delphi::tryStrToInt(params.Value, &number))
        return number != 0;
    return Delphi::sameText(params.Value, QStringLiteral("True"));
}

// --- painting and the mouse -----------------------------------------------------------------------

void TLxExtGrid::DrawGridCell(QPainter *painter, const QStyleOptionViewItem &option, int col, int row, QRect rect)
{
    // This tests Enable() rather than TreeActive(), so the tree part is still drawn while an
    // update runs.
    if (m_tree && m_tree->Enable() && row >= FirstTreeRow() && col == m_tree->NodeCol) {
        if (const TXNode *node = NodeAtRow(row)) {
            // The cell's background first, so the tree part is drawn on it.
            QStyleOptionViewItem background = option;
            // Text and check indicator are removed, so this draws only the panel; the base class
            // draws the text afterwards.
            background.text.clear();
            background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
            const QStyle *style = option.widget ? option.widget->style() : this->style();
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
            drawNode(painter, node, rect);
            // The base draw gets the narrowed rect, so the text starts right of the tree part.
            rect = CalcNodeTextRect(rect, NodeLevel(node));
        }
    }
    TLxGrid::DrawGridCell(painter, option, col, row, rect);
}

void TLxExtGrid::drawNode(QPainter *painter, const TXNode *node, const QRect &rect) const
{
    const int level = NodeLevel(node);
    const int indent = m_tree->NodeIndent;
    const int left = rect.left();
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    const QColor lineColor = Delphi::fromTColor(m_tree->NodeLineColor);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (m_tree->ShowLines) {
        painter->setPen(lineColor);
        const TXNode *walked = node;
        // Walks from the node up through its ancestors, one indent column per step. A column gets
        // a full vertical line where that ancestor has a next sibling; the node's own column gets
        // a half line ending at the middle when it is the last child.
        for (int i = level - 1; i >= 0 && walked; --i, walked = walked->Parent()) {
            const int x = left + i * indent + 6;
            if (walked->NextSibling())
                painter->drawLine(x, top - 1, x, bottom);
            else if (i == level - 1)
                painter->drawLine(x, top - 1, x, top + (bottom - top) / 2);
        }
        if (level > 0) {
            const int y = int(std::nearbyint(top + (bottom - top) / 2.0)) - 1;
            const int x0 = left + indent * (level - 1) + 6;
            // The connector stops at the expand box when there are children, else 7 px in.
            const int x1 = left + indent * (level - 1) + (node->HasChildren() ? indent + 2 : 7);
            painter->drawLine(x0, y, x1 - 1, y);
        }
    }
    if (node->HasChildren()) {
        // Example: level 1 and indent 12 put the box 14 px in, vertically centred.
        const QRect box(left + level * indent + 2, top + (bottom - top) / 2 - 4, 9, 9);
        if (m_tree->ShowLines && node->Expanded) {
            painter->setPen(lineColor);
            // The line from the box down to the cell's bottom leads to the first child's row.
            painter->drawLine(box.left() + 4, box.bottom() + 1, box.left() + 4, bottom);
        }
        painter->setPen(lineColor);
        painter->setBrush(Qt::NoBrush);
        // Shrunk by one so the frame covers exactly 9 x 9 pixels.
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        painter->setPen(Qt::black);
        painter->drawLine(box.left() + 2, box.top() + 4, box.right() - 2, box.top() + 4);
        // The vertical bar turns the minus into a plus for a collapsed node.
        if (!node->Expanded)
            painter->drawLine(box.left() + 4, box.top() + 2, box.left() + 4, box.bottom() - 2);
    }
    painter->restore();
}

void TLxExtGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && TreeActive()) {
        // CellAt takes widget coordinates, so the viewport position is mapped.
        const QPoint pos = viewport()->mapTo(this, event->position().toPoint());
        int col = -1;
        int row = -1;
        if (CellAt(pos, col, row) && col == m_tree->NodeCol && row >= FirstTreeRow()) {
            const TXNode *node = NodeAtRow(row);
            const QRect cell = CellRect(col, row);
            // Only a press left of the text rect, in the lines or box, toggles the node.
            if (node && pos.x() < CalcNodeTextRect(cell, NodeLevel(node)).left()) {
                // An open editor keeps what was typed before the rows move.
                if (state() == EditingState) {
                    const auto editors = viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
                    for (QWidget *editor : editors) {
                        if (editor->isVisible()) {
                            commitData(editor);
                            closeEditor(editor, QAbstractItemDelegate::NoHint);
                            break;
                        }
                    }
                }
                FocusCell(col, row);
                // FocusCell runs before the rows move, so the focus stays on the clicked node's
                // row.
                SetRowExpanded(row, !IsRowExpanded(row));
                event->accept();
                return;
            }
        }
    }
    // Any other press goes to the base grid.
    TLxGrid::mousePressEvent(event);
}
