#pragma once
// What the seal manager shows and does, without a window: the seals of the seal store in their
// display order, and the commands of the dialog (add, delete, move, rename, load a picture, the
// check before "插入"). Every change is written to the store at once; changes the store could
// not take are reported to the user and the list is read again, so it never looks saved when
// it is not. Messages go through the message service with the given parent.
#include "ClientTable.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// A seal as the insertion needs it.
struct SealRecord {
    qint64 id = 0;
    QString name;
    QByteArray picture;   // the bytes of the picture file; empty when it has none
    QString extension;    // `MoreX`, with its dot
};

class SealList
{
public:
    // The grid's columns: three shown, then the key and the order kept as text.
    enum Column { NameColumn = 0, UnitColumn = 1, DescColumn = 2, IdColumn = 3, SortColumn = 4, ColumnCount = 5 };

    enum class EditResult { Saved, EmptyName, DuplicateName, Unchanged };

    explicit SealList(QWidget *messageParent = nullptr) : m_parent(messageParent) {}

    // Reads the store. False (and a message) when the seal database cannot be read; the list
    // is then empty.
    bool load();

    int rowCount() const { return int(m_ids.size()); }
    QString text(int row, int column) const;
    qint64 id(int row) const { return m_ids.value(row, -1); }
    int rowOfId(qint64 id) const { return int(m_ids.indexOf(id)); }
    // The picture bytes of a row; empty when it has none.
    QByteArray picture(int row) const;

    // "印章" followed by the smallest n >= 1 that no row's name equals (ASCII case ignored).
    QString NewSealName() const;
    bool IsSealNameUsed(const QString &name, int exceptRow) const;

    // Each returns the row to make current afterwards, or -1 when nothing happened.
    int AddSeal();
    // Asks first; walks the selected rows from the bottom up.
    int DeleteSeals(const QList<int> &selectedRows);
    // With more than one selected row: the information box and -1.
    int MoveSeal(int currentRow, const QList<int> &selectedRows, bool up);

    // The end of an edit of a shown cell: trimmed, checked, stored.
    EditResult EndEdit(int row, int column, const QString &text);
    // Stores a loaded picture with its file's extension (".jpg").
    bool SaveSealPicture(int row, const QByteArray &bytes, const QString &extension);

    // The check of "插入": with no seals or a seal without a picture, a message and false.
    bool CanInsert(int currentRow) const;
    SealRecord record(int row) const;

    // Changes the store refused since load (for the tests and the closing note).
    int failedChanges() const { return m_failed; }

private:
    int recordOf(int row) const;   // ClientTable row of a grid row, -1 when none
    bool SendSealDelta();
    void reportFailure(int failed);

    QWidget *m_parent;
    ClientTable m_ds;
    QList<qint64> m_ids;   // grid rows in display order
    int m_failed = 0;
};
