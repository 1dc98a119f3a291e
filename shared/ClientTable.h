#pragma once
// The host-side table a packet is read into (in place of a client dataset): rows, an ordering
// index on named fields, locate and filter, and edits kept in a change log that becomes a delta.
#include "DataPacket.h"

#include <QAbstractTableModel>
#include <functional>

class ClientTable
{
public:
    ClientTable() = default;
    explicit ClientTable(const Packet::DataPacket &packet) { load(packet); }

    void load(const Packet::DataPacket &packet);   // replaces everything, clears the change log
    void clear();

    QString tableName() const { return m_table; }
    const QList<Packet::Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;     // case-insensitive; -1 when absent

    // Rows in storage order (0 .. rowCount()-1), independent of index and filter.
    int rowCount() const { return int(m_rows.size()); }
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString &field) const;
    QVariantList row(int row) const;

    // Edits, logged for delta(). Names are checked; false when a name or row is unknown or a
    // value cannot be converted to its field's type (an empty text in a number field is null).
    int appendRow(const QList<QPair<QString, QVariant>> &values);   // new row index, -1 on error
    bool setValue(int row, const QString &field, const QVariant &value);
    bool removeRow(int row);

    bool hasChanges() const;
    Packet::Delta delta() const;   // insert/update/delete changes since load or mergeChangeLog
    void mergeChangeLog();         // accept the edits: the log becomes empty

    // "P_ItemID; iPartIndex": the order of view(); empty means storage order. Unknown names are
    // ignored. Nulls sort first, like the dataset did.
    void setIndexFieldNames(const QString &names);
    QString indexFieldNames() const { return m_indexNames; }
    void setFilter(std::function<bool(const ClientTable &, int row)> accept);
    void clearFilter();
    // Storage indexes of the rows that pass the filter, in index order.
    QList<int> view() const;

    // First row (storage index, in index order, filter respected) whose fields equal the given
    // values (text compared exactly); -1 when none.
    int locate(const QList<QPair<QString, QVariant>> &values) const;

    Packet::DataPacket toPacket() const;   // current rows with the same fields

private:
    struct RowState {
        QVariantList original;   // the row as loaded or last merged; empty for inserted rows
        bool inserted = false;
        qint64 stamp = 0;        // when the row was first edited, to order the delta's changes
    };
    void resolveIndex();

    QString m_table;
    QList<Packet::Field> m_fields;
    QList<QVariantList> m_rows;
    QList<RowState> m_state;                         // one per row of m_rows
    QList<QPair<qint64, Packet::Change>> m_deleted;  // deletes of loaded rows, with their stamp
    qint64 m_clock = 0;
    QString m_indexNames;
    QList<int> m_indexFields;
    std::function<bool(const ClientTable &, int)> m_filter;
};

// Shows a ClientTable's view() in a grid; editable cells write through setValue.
class ClientTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ClientTableModel(ClientTable *table, QObject *parent = nullptr);
    void reset();   // call after the table's rows, index or filter changed
    int tableRow(const QModelIndex &index) const;   // storage row of a model index

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    ClientTable *m_table;
    QList<int> m_rows;
};
