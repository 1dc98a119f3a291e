#pragma once
// "插入图片": a picture file placed floating at the current cell or as its background.
#include <QByteArray>
#include <QDialog>

class QLineEdit;
class QRadioButton;
class TCell;

namespace cellctrl {

class InsertPictureDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InsertPictureDialog(TCell *cell);
    // Places the picture read when 确定 was pressed (or reads the file now); false after telling
    // the user why when it cannot be placed.
    bool apply();

    QLineEdit *file = nullptr;
    QRadioButton *floating = nullptr;
    QRadioButton *background = nullptr;   // the cell's background picture

private:
    // Reads the chosen file and checks it against the workbook's limits; false after telling the
    // user why it is refused.
    bool readChosenPicture();

    TCell *cell_;
    QByteArray bytes_;
};

} // namespace cellctrl
