#pragma once
// "画线/抹线": draws or erases chosen lines of the selection in a chosen style and colour.
#include <QColor>
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QToolButton;
class TCell;

namespace cellctrl {

// Which lines of each selected rectangle a line command reaches.
enum LinePart {
    LinePartTop = 1, LinePartBottom = 2, LinePartLeft = 4, LinePartRight = 8,
    LinePartInnerH = 16, LinePartInnerV = 32, LinePartDiagDown = 64, LinePartDiagUp = 128,
    LinePartOuter = LinePartTop | LinePartBottom | LinePartLeft | LinePartRight,
    LinePartInner = LinePartInnerH | LinePartInnerV,
    LinePartGrid = LinePartOuter | LinePartInner
};

struct LineChoice {
    bool erase = false;        // erase the lines instead of drawing them
    int parts = 0;             // LinePart bits
    int lineCode = 2;          // LineCode of the drawn lines ("细线")
    QColor color;              // invalid: the default line colour
};

// Draws or erases the chosen lines on every selected rectangle of the current sheet through the
// control's border operations, as one undo step. False when nothing was chosen or the selection
// refuses changes (told through TCell::editRefused).
bool applyLineChoice(TCell *cell, const LineChoice &choice);

class DrawLineDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DrawLineDialog(TCell *cell);
    bool apply();
    LineChoice choice() const;

    QRadioButton *draw = nullptr, *erase = nullptr;
    QComboBox *lineStyle = nullptr;          // lineStyleBoxItems(), "细线" first
    QCheckBox *top = nullptr, *bottom = nullptr, *left = nullptr, *right = nullptr;
    QCheckBox *innerH = nullptr, *innerV = nullptr, *diagDown = nullptr, *diagUp = nullptr;
    QColor color;                            // invalid: default colour
    // The quick choices: 外框, 内部, 全部, 无 set the boxes above.
    void setParts(int parts);
    int parts() const;
    void chooseColor();                      // the colour dialog "DrawLineColorDialog"

private:
    TCell *cell_;
    QToolButton *colorButton_ = nullptr;
    void showColor();
};

} // namespace cellctrl
