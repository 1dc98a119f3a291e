#pragma once
// Printing a workbook through QtPrintSupport: page layout from the sheet's print settings,
// pagination across pages and page breaks, copies printed one set after the other. The
// pages are painted by SheetPainter, so paper and PDF show what the screen shows.
#include "SheetPainter.h"

#include <QList>
#include <QMarginsF>
#include <QPageLayout>

class QPrinter;

namespace cellctrl {

// The cells of a sheet that print: from cell (1, 1) to the last cell that holds anything (text,
// format, merge). They alone set where a sheet lands on paper and at what scale, so a form
// prints on the same spot in every print of it, whatever pictures it holds.
CellRange printedCells(const Workbook &book, int sheet);

// The print area of the Excel export: the printed cells grown to hold every floating picture
// and chart whole. A picture may reach past the sheet's last row or column (a seal on a form's
// signature row): the area then goes on past the sheet, counting 20-pixel rows and 64-pixel
// columns there.
CellRange printArea(const Workbook &book, int sheet);

// Page layout (paper, orientation, margins) of a sheet's print settings.
QPageLayout pageLayoutFor(const PrintSettings &settings);

// The papers a sheet can be set up for, by the codes the Windows printer settings give them
// (the code kept in PrintSettings::paper); an unknown code prints on A4.
struct PaperKind {
    int code;
    QString caption;
    QPageSize::PageSizeId size;
};
const QList<PaperKind> &paperKinds();

// Limits of the page setup: margins in millimetres, the scale in percent, pages to fit to.
inline constexpr int MaxMargin = 200;
inline constexpr int MinScalePercent = 10, MaxScalePercent = 400;
inline constexpr int MaxFitPages = 99;
// Empty when the settings can print; else why not, in Chinese (margins that leave no room on
// the paper, a scale or page count out of range).
QString checkPageSetup(const PrintSettings &settings);

// What the four print flags switch on: lines, texts, pictures, backgrounds.
PaintOptions printPaintOptions(const PrintSettings &settings);

// One printed page of a sheet. Device rectangles are in the painter's coordinates, (0, 0) at
// the top-left of the paper's printable area.
struct PrintPage {
    CellRange cells;          // invalid on a page added only for pictures reaching past the paper
    double zoom = 1.0;        // device pixels per sheet pixel
    QPointF origin;           // device position of sheet point (0, 0)
    QRect cellClip;           // the page's cells: what they draw is cut at its breaks
    QRect pictureClip;        // the page's share of the floating pictures: up to its breaks, and
                              // out to the paper's edge where no page follows
};

// Splits a sheet onto pages of `paintRect` device pixels at `dpi`, with `margins` (device
// pixels) between that area and the paper's edges: columns first across, then down; a page
// break starts a new page; every page holds at least one column and row. The cells alone set
// the scale (fitting shrinks to them) and the place (centring centres them). A floating picture
// reaching past the cells prints into the margin; what lies past the paper's edge goes onto
// pages added after the cells' pages, one paper width (or height) each, as far as pictures reach.
QList<PrintPage> paginate(const Workbook &book, int sheet, const SheetGeometry &geometry,
                          QSizeF paintRect, double dpi, QMarginsF margins = {});

// Prints the sheets, `copies` times the whole set. Returns the pages printed, -1 when the
// printer could not be opened. With `sheetLayouts` each sheet prints on its own paper and
// orientation; without, the printer's layout (as a print dialog left it) holds for all.
int printSheets(const Workbook &book, const QList<int> &sheets, QPrinter &printer, int copies,
                bool sheetLayouts = true);

// One print job that several prints add their pages to: a batch of tables comes out as one
// document (one PDF file, one spooled job). The printer is opened with the first page.
class PrintSession
{
public:
    explicit PrintSession(QPrinter &printer);
    ~PrintSession();
    Q_DISABLE_COPY_MOVE(PrintSession)

    // As printSheets, the pages going on after those printed before. -1 when the printer could
    // not be opened or a new page could not be started.
    int print(const Workbook &book, const QList<int> &sheets, int copies, bool sheetLayouts = true);
    // Ends the job; false when the output could not be finished. Pages printed so far.
    bool finish();
    int pages() const { return pages_; }

private:
    QPrinter &printer_;
    QPainter *painter_ = nullptr;
    int pages_ = 0;
    bool failed_ = false;
};

} // namespace cellctrl
