#pragma once
// The colour-scheme dialog "变量格背景色的颜色方案": which background colour marks variable
// cells, and whether the dialog is offered before an Excel import. 确定 writes both settings.
#include <QColor>
#include <QDialog>

class QCheckBox;
class QFrame;
class QPushButton;
class QSpinBox;
class QToolButton;

// The sixteen standard colours, 8 by 2; at most one is marked, none when the colour is another.
class TColorGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TColorGrid(QWidget *parent = nullptr);
    static QList<QColor> StandardColors();
    // Marks the entry of `color`, or none.
    void SetMarked(const QColor &color);
    int MarkedIndex() const;
    QToolButton *Entry(int index) const;

Q_SIGNALS:
    void colorPicked(const QColor &color);

private:
    QList<QToolButton *> m_entries;
};

class TVarCellColorSchemeFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TVarCellColorSchemeFrm(QWidget *parent = nullptr);

    QColor CurrentColor() const { return m_color; }
    // "更多..." and a double click on the preview: the colour dialog, then its colour.
    void PickMoreColor();

    TColorGrid *clrgrdStandardColors = nullptr;
    QPushButton *btnMore = nullptr;
    QSpinBox *pbspndtRed = nullptr;
    QSpinBox *pbspndtGreen = nullptr;
    QSpinBox *pbspndtBlue = nullptr;
    QFrame *pnlCurColor = nullptr;
    QCheckBox *chkAutoHint = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Grid marking, spin boxes and preview follow the colour, without running their handlers.
    void SetCurrentColor(const QColor &color);
    void SpinChanged();
    void Confirm();

    QColor m_color;
};
