#pragma once
// The list grid that can show a tree in its rows: one row per visible node below the header
// (after NodeRow kept rows, followed by BlankLine empty rows), the node column drawn with
// indentation, connecting lines and a 9 x 9 expand box; a click left of a node's text expands or
// collapses it. Tree rows keep no cell texts: every value shown or edited is asked from the
// tree's events, and edited values go back through them. Check-box columns follow the nodes'
// Selected flags, with propagation to children and parents; a column captioned "序号" can number
// the rows.
//
// Tree().Enable() switches all of it: while it is off (as in the borrow dialog) the grid is a
// plain TLxGrid. Formula columns are not computed here: an expression is always answered by the
// value events.
#include "LxGrid.h"
#include "XBTree.h"

class TLxExtGrid;

class TLxExtTree : public TXBTree
{
public:
    explicit TLxExtTree(TLxExtGrid *grid);
    ~TLxExtTree() override;

    TLxExtGrid *Grid() const { return m_grid; }

    int NodeCol = -1;                 // grid column drawn as the tree; -1 none
    quint32 NodeLineColor = 0;        // TColor of the lines and the expand box frame
    int NodeIndent = 12;              // pixels per level
    bool ShowLines = true;
    bool AutoRowNumber = true;        // a column captioned "序号" shows the row number
    int BlankLine = 0;                // empty rows kept below the tree rows
    int NodeRow = 0;                  // rows kept between the header and the first tree row
    bool CheckSelect = true;          // check-box columns show and set Selected
    bool CheckChilds = true;          // a check click also sets every descendant
    bool CheckParents = true;         // unchecking also unchecks every ancestor
    bool CheckSelectValue = false;    // a check change also goes to SetBCellValue
    bool EnableCalecExp = false;      // kept; formulas are answered by the value events

    TXNode *CurrentNode() const override;
    void SelectNode(TXNode *node) override;
    bool GetColorByKey(const QString &key, quint32 &color) const override;
    void Changed() override;
    void NodeChanged(TXNode *node) override;
    void RefreshAll() override;
    void GetSelectedNodes(QList<TXNode *> &list) const override;
    void BeginUpdate() override;
    void RefreshEditor() override;

private:
    TLxExtGrid *m_grid;
};

class TLxExtGrid : public TLxGrid
{
    Q_OBJECT
public:
    explicit TLxExtGrid(QWidget *parent = nullptr);
    ~TLxExtGrid() override;

    TLxExtTree *Tree() const { return m_tree.get(); }
    std::function<void(TLxExtGrid *sender)> OnRowsRebuilt;

    // Tree on, and neither the tree nor the grid updating.
    bool TreeActive() const;
    int FirstTreeRow() const;
    TXNode *NodeAtRow(int row) const;
    int RowOfNode(const TXNode *node) const; // -1 when not shown
    int NodeLevel(const TXNode *node) const; // 0 for the first shown level

    // Rows from the tree: RowCount, emptied tree rows, merged rows of coalitioned nodes.
    void RebuildRows();
    bool IsRowExpanded(int row) const;
    void SetRowExpanded(int row, bool expanded);
    // `rect` with its left edge moved right past the tree part of a node at `level`.
    QRect CalcNodeTextRect(const QRect &rect, int level) const;
    bool IsEditing() const { return state() == EditingState; }

    void Repaint() override;
    void DrawGridCell(QPainter *painter, const QStyleOptionViewItem &option, int col, int row, QRect rect) override;
    QString GetDisplayText(int col, int row) override;
    QString GetEditValue(int col, int row) override;
    void StoreCellText(int col, int row, const QString &text) override;
    void ValidateCell(int col, int row, bool &valid, QString &text) override;
    bool CanEditCell(int col, int row) override;
    void GetCellColor(int col, int row, QBrush &brush, QFont &font, QColor &fontColor) override;
    void CheckBoxClicked(int col, int row, bool state) override;
    bool IsCellChecked(int col, int row) override;
    bool IsFreeCell(int col, int row) override;
    bool GetCheckValue(int col, int row) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The params of a tree cell, with the column's caption, key and model column.
    TXBCellParams cellParams(int col, int row, TXNode *node, quint8 kind, bool valid, const QString &value);
    void applyTreeValue(int col, int row, quint8 kind, QString &text);
    void pushTreeValue(int col, int row, const QString &text);
    void drawNode(QPainter *painter, const TXNode *node, const QRect &rect) const;
    void setNodeChecked(TXNode *node, int col, int row, bool state, const QString &text);
    void repaintRow(int row);

    std::unique_ptr<TLxExtTree> m_tree;
};
