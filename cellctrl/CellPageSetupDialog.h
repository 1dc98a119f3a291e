#pragma once
// "页面设置": paper, orientation, margins, scaling or fitting to pages, centring, header and
// footer of the current sheet (or of every sheet), kept in the workbook and used by printing,
// the preview and the PDF export.
#include "Workbook.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace cellctrl {

class CellPageSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CellPageSetupDialog(const PrintSettings &settings, QWidget *parent = nullptr);

    // The settings as the fields give them; the print flags, copies and printer of the sheet
    // stay as they were.
    PrintSettings settings() const;
    // Empty when the fields can print; else the message the dialog shows.
    QString problem() const;
    bool forAllSheets() const;
    void accept() override;

    QComboBox *paper = nullptr;          // item data: the paper code
    QRadioButton *portrait = nullptr, *landscape = nullptr;
    QSpinBox *top = nullptr, *bottom = nullptr, *left = nullptr, *right = nullptr;   // millimetres
    QRadioButton *byScale = nullptr, *byPages = nullptr;
    QSpinBox *scale = nullptr;           // percent
    QSpinBox *pagesWide = nullptr, *pagesTall = nullptr;   // 0: as many as needed
    QCheckBox *hcenter = nullptr, *vcenter = nullptr;
    QLineEdit *header = nullptr, *footer = nullptr;
    QCheckBox *allSheets = nullptr;

private:
    PrintSettings base_;
};

} // namespace cellctrl
