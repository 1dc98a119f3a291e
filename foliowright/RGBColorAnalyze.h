#pragma once
// "单元格背景色组成": the background colour of the current cell and its red, green and blue
// parts. Shows only; nothing is changed.
#include <QColor>
#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;
class TCell;

class TfrmRGBColorAnalyze : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRGBColorAnalyze(QWidget *parent = nullptr);

    void ShowColor(const QColor &color);

    QFrame *pnlColor = nullptr;
    QLineEdit *edtRed = nullptr;
    QLineEdit *edtGreen = nullptr;
    QLineEdit *edtBlue = nullptr;
    QPushButton *btnClose = nullptr;
};

// The background colour a cell shows: its own colour, or white without one.
QColor CellBackgroundColor(const TCell *cell, int col, int row, int sheet);

// The command: the dialog on the current cell.
void RunRGBColorAnalyze(TCell *cell, QWidget *parent);
