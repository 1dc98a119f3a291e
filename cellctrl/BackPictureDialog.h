#pragma once
// "表格背景图片": the picture drawn tiled behind the cells of the current sheet. The user picks
// a picture file or clears the picture; confirming writes it into the workbook (one undo step).
#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;
class TCell;

namespace cellctrl {

class BackPictureDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BackPictureDialog(TCell *cell);
    // False when the picture is as it was.
    bool apply();

    // Reads the file as the new picture; a file that is no picture is refused with a message
    // and the choice stays as it was. True when taken.
    bool choosePictureFile(const QString &path);
    void clearPicture();
    void browse();                      // the file dialog "BackPictureFileDialog"

    QByteArray picture;                 // the chosen picture's bytes; empty: none
    QLabel *preview = nullptr;
    QLabel *source = nullptr;           // where the picture comes from
    QPushButton *clearButton = nullptr;

private:
    TCell *cell_;
    QByteArray shown_;                  // the sheet's picture when the dialog opened
    void showPicture();
};

} // namespace cellctrl
