#pragma once
// The demo forms: realistic construction record sheets laid out on a TCell (bordered, merged,
// with cells bound to variables by defined names) and turned into sheet text.
#include "TCell.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Demo {

// What a form shows in its input cells: nothing (the template), or sample contents (the
// example and the sample project's tables).
struct FormFill {
    bool filled = false;
    QMap<QString, QString> variables;   // variable name -> value for the bound cells
    QString date;                       // "yyyy-mm-dd" written into date cells
};

// Builds one form row by row on a grid of columns. Cells are placed left to right, skipping
// cells that a taller cell of an earlier row already covers.
class FormBuilder
{
public:
    FormBuilder(const QString &title, const FormFill &fill, int columns = 8);
    ~FormBuilder();
    FormBuilder(const FormBuilder &) = delete;
    FormBuilder &operator=(const FormBuilder &) = delete;

    int columns() const { return m_columns; }
    bool filled() const { return m_fill.filled; }

    // Starts the next row. Unbordered rows hold the notes above and below the table.
    FormBuilder &row(int height = 28, bool bordered = true);
    // A fixed caption (locked, centred, wrapped).
    FormBuilder &label(const QString &text, int span = 1, int rowSpan = 1);
    // A caption aligned left, for notes and statements.
    FormBuilder &note(const QString &text, int span = 0, int rowSpan = 1);
    // A cell bound to a variable: its defined name is the variable's name.
    FormBuilder &var(const QString &name, int span = 1);
    // A date cell ("[DATE][n]").
    FormBuilder &date(int span = 1);
    // The running number cell ("[AUTOID]").
    FormBuilder &autoId(int span = 1);
    // An input area; `sample` is shown when the form is filled.
    FormBuilder &input(int span = 1, int rowSpan = 1, const QString &sample = {});
    // A choice cell: a "选" button whose note holds a private choice list of `items`.
    FormBuilder &choice(const QStringList &items, int span = 1);
    // A whole-width titled area: caption row then an input block of `lines` rows.
    FormBuilder &section(const QString &caption, int lines, const QString &sample = {});
    // The usual head: project name, builder, supervisor and a date.
    FormBuilder &standardHead();
    // A grid of column captions followed by `rows` input rows; samples fill rows in order.
    FormBuilder &table(const QList<QPair<QString, int>> &captions, int rows,
                       const QList<QStringList> &samples = {});
    // Signature line with the given roles.
    FormBuilder &signatures(const QStringList &roles);

    TCell &cell() { return *m_cell; }
    // Finishes the layout (outer frame, row count) and returns the sheet text.
    QByteArray sheetText();

private:
    // A text the layout must show whole: a caption, or what the sample fill puts into a cell.
    struct PlacedText {
        int col, row, span, rowSpan;
        QString text;
    };

    int place(int span, int rowSpan);
    void format(int col, int row, int span, int rowSpan, bool locked, int align);
    void keepWhole(int col, int span, int rowSpan, const QString &text);
    // Grows rows until every placed text fits its cell, wrapped, in the font the sheet paints.
    void fitRowsToTexts();

    std::unique_ptr<TCell> m_cell;
    std::optional<CellBulkUpdate> m_bulk;   // open while the layout is built
    FormFill m_fill;
    int m_columns;
    int m_row = 1;
    int m_col = 1;
    int m_rowHeight = 0;
    int m_dateCount = 0;
    int m_tableTop = 0;
    bool m_bordered = true;
    int m_font = -1;
    QMap<QPair<int, int>, bool> m_covered;
    // The samples are measured for the template as well, so that a template and its example
    // share one layout.
    QMap<QString, QString> m_sampleValues;
    QList<PlacedText> m_texts;
};

// One entry of a template library: a category (kind 2), a template (4) or an attached table (3).
struct LibraryEntry {
    qint64 itemId = 0;
    qint64 parentId = -1;
    int typeId = 4;
    int partIndex = 0;
    QString name;
    QString spellingCode;
    QByteArray fileObj;   // sheet text; empty for categories
    QByteArray fileObjX;  // example sheet text; empty when there is none (stored as NULL)
};

using FormLayout = std::function<void(FormBuilder &)>;

struct FormDef {
    QString name;
    QString spellingCode;
    FormLayout layout;
    bool hasExample = false;
    QList<QPair<QString, QString>> attachments;   // (name, spelling code) of attached tables
};

struct CategoryDef {
    QString name;
    QString spellingCode;
    QList<FormDef> forms;
};

// The two demo libraries: the building works library and a small municipal one.
QList<CategoryDef> buildingCatalogue();
QList<CategoryDef> municipalCatalogue();

// The sample values of the demo project's variables.
FormFill sampleFill(const QString &date);

// Lays out every form of a catalogue (template, example, attachments) as library entries under
// one top-level root entry; `ItemID` 0 holds the blank workbook. Without sheets only ids, kinds
// and names are filled.
QList<LibraryEntry> libraryEntries(const QString &rootName, const QString &rootCode,
                                   const QList<CategoryDef> &catalogue, bool withSheets = true);

// The sheet text of one form filled with sample contents.
QByteArray filledSheet(const FormDef &form, const FormFill &fill);

// The blank workbook of new empty tables.
QByteArray blankSheet();

} // namespace Demo
