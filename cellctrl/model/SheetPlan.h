#pragma once
// The sheets of a workbook as the sheet dialogs edit them before anything is written: their
// order, labels, sheets to insert and sheets to delete. The dialogs change a plan; confirming
// applies it to the workbook as one undo step, cancelling leaves the workbook untouched.
#include <QString>
#include <QStringList>
#include <QVector>

namespace cellctrl {

class Workbook;

// Why `label` cannot name sheet `index` among `labels` (the labels of every sheet, in order),
// empty when it can. Formulas name sheets by label, so two sheets may not share one (letter
// case aside, as formulas read it).
QString sheetLabelProblem(const QStringList &labels, int index, const QString &label);

// The refusal shown when the user would delete the workbook's only sheet.
QString lastSheetRefusal();

class SheetPlan
{
public:
    struct Entry {
        int source = -1;     // the sheet's index in the workbook the plan was made from; -1 new
        QString label;
    };

    SheetPlan() = default;
    explicit SheetPlan(const Workbook &book);

    const QVector<Entry> &entries() const { return entries_; }
    int count() const { return int(entries_.size()); }
    QStringList labels() const;
    QString label(int i) const { return entries_.value(i).label; }
    // The position of the workbook's sheet `source` in the plan; -1 when it is to be deleted.
    int positionOf(int source) const;

    // Each change answers with the problem that refused it, empty when it was made.
    QString rename(int i, const QString &label);
    // A new blank sheet before position `at` (count() appends), with a free label "SheetN".
    QString insert(int at);
    QString remove(int i);
    // Moves the entry at i to i + delta; the new position, or -1 when it cannot move so.
    int move(int i, int delta);
    // Moves the entry at i to position `to` (clamped); the new position, or -1 for a bad i.
    int moveTo(int i, int to);

    // True when applying would change nothing.
    bool isUnchanged() const;
    // Writes the plan into `book`, which must still be the workbook it was made from (same
    // sheets, same labels): new sheets added, deleted ones dropped (formulas naming them turn
    // into #REF!), the order and labels set (formulas and names follow their sheets). One undo
    // step. False, with nothing changed, when the plan does not fit the workbook.
    bool apply(Workbook &book) const;

private:
    QString freeLabel() const;

    QVector<Entry> entries_;
    QStringList originalLabels_;
};

// A sheet's background picture, drawn tiled behind its cells. Empty bytes clear it. One undo
// step. False when the bytes are no picture the workbook can keep, or the sheet is missing.
bool setSheetBackPicture(Workbook &book, int sheet, const QByteArray &bytes);
// Reads a picture file for a background; empty, with `problem` set (in Chinese), when the file
// cannot be read, is too large or holds no picture.
QByteArray readPictureFile(const QString &path, QString *problem);
// The most pixels a picture may have: the image reader decodes at four bytes a pixel and refuses
// to allocate more than its limit, so a larger picture could never be shown.
qint64 maxPicturePixels();
// Empty when the picture in `bytes` (from the file `name`) has at most maxPicturePixels(); else
// what to tell the user. Read from the picture's header, before anything is decoded.
QString picturePixelRefusal(const QByteArray &bytes, const QString &name);

} // namespace cellctrl
