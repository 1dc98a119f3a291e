#pragma once
// "插入图片": a picture file placed floating at the current cell or as its background.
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
    bool apply();

    QLineEdit *file = nullptr;
    QRadioButton *floating = nullptr;
    QRadioButton *background = nullptr;   // the cell's background picture

private:
    TCell *cell_;
};

} // namespace cellctrl
