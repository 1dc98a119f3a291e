#pragma once
// "超级链接": the link of the current cell and the text it shows.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class TCell;

namespace cellctrl {

class HyperlinkDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HyperlinkDialog(TCell *cell);
    bool apply();

    QLineEdit *text = nullptr;      // shown text; empty keeps the cell's text
    QLineEdit *address = nullptr;   // empty removes the link

private:
    TCell *cell_;
};

} // namespace cellctrl
