/*
 * Holds a table read from a packet and turns edits made to it back into a delta. load() converts
 * every packet value to its field's type and keeps a copy of each row as that row's original.
 * Edits change m_rows, while m_state records for each row its original, whether it was inserted
 * and the clock stamp of its first edit; deletes of loaded rows go to m_deleted. delta() compares
 * each row with its original and orders the changes by stamp, and mergeChangeLog() accepts them.
 * view() applies the filter and then the index order; ClientTableModel shows a snapshot of view()
 * that stays as it is until reset().
 */
#include "ClientTable.h"

#include <algorithm>
#include <cmath>

using Packet::ChangeOp;
using Packet::FieldType;

namespace {

// Converts what a host or an editor hands in to what a field of `type` holds: qint64, double,
// QString or QByteArray; an invalid QVariant is null. An empty text in a number field is null,
// as a cleared grid cell means. False when the value does not convert.
bool coerce(FieldType type, const QVariant &in, QVariant *out)
{
    // An invalid QVariant counts as null for every field type, so this case never fails.
    if (!in.isValid()) {
        *out = QVariant();
        return true;
    }
    bool ok = true;
    switch (type) {
    case FieldType::Int: {
        // This test comes before the generic conversion because toLongLong on an empty string sets
        // ok to false, which would turn a cleared cell into an error instead of a null.
        if (in.typeId() == QMetaType::QString && in.toString().trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        if (in.typeId() == QMetaType::Double || in.typeId() == QMetaType::Float) {
            // Refuse to round silently: 2.5 is not an integer. Range first: converting NaN or a
            // double beyond 64 bits to an integer is undefined.
            const double d = in.toDouble();
            // Worked cases: 3.0 passes and becomes 3, 2.5 fails the trunc test, NaN fails both
            // comparisons so the negated range test rejects it, and 2^63 is excluded by the strict
            // upper bound because it is one past qint64's maximum.
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
                return false;
            *out = QVariant(qint64(d));
            return true;
        }
        // Text is trimmed first, so " 42 " gives 42, while "4 2" or "abc" leaves ok false and the
        // value is refused.
        const qint64 n = in.typeId() == QMetaType::QString ? in.toString().trimmed().toLongLong(&ok)
                                                            : in.toLongLong(&ok);
        if (!ok)
            return false;
        *out = QVariant(n);
        return true;
    }
    case FieldType::Float: {
        if (in.typeId() == QMetaType::QString && in.toString().trimmed().isEmpty()) {
            *out = QVariant();
            return true;
        }
        // Floats are trimmed the same way, so " 1.5 " gives 1.5. Values that are not text go
        // through QVariant's own conversion, which reports failure in ok.
        const double d = in.typeId() == QMetaType::QString ? in.toString().trimmed().toDouble(&ok)
                                                            : in.toDouble(&ok);
        if (!ok)
            return false;
        *out = QVariant(d);
        return true;
    }
    case FieldType::Text:
    case FieldType::Memo:
        // Bytes are read as UTF-8 text. Anything QVariant can turn into a string is accepted, so a
        // number given to a text field is stored as its digits.
        if (in.typeId() == QMetaType::QByteArray)
            *out = QVariant(QString::fromUtf8(in.toByteArray()));
        else if (in.canConvert<QString>())
            *out = QVariant(in.toString());
        else
            return false;
        return true;
    case FieldType::Blob:
        // Blob fields take raw bytes unchanged or a string as its UTF-8 bytes. Numbers and other
        // types are refused.
        if (in.typeId() == QMetaType::QByteArray)
            *out = in;
        else if (in.typeId() == QMetaType::QString)
            *out = QVariant(in.toString().toUtf8());
        else
            return false;
        return true;
    }
    // Reached only for a FieldType value outside the listed cases.
    return false;
}

// Equality of two stored values: null equals only null, text is compared exactly.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // When either side is null, the result is true only if both are null, so an edit from null to
    // empty text counts as a change.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Different stored types never compare equal, for example qint64 5 and double 5.0. coerce
    // stores a single type per field, so the values of one field are compared like with like.
    if (a.typeId() != b.typeId())
        return false;
    return a == b;
}

// Index order: nulls first, then by value.
int compareValues(const QVariant &a, const QVariant &b)
{
    // A null sorts before any value: null against 7 gives 0 - 1 = -1, 7 against null gives 1, and
    // two nulls give 0.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    const bool aInt = a.typeId() == QMetaType::LongLong, bInt = b.typeId() == QMetaType::LongLong;
    const bool aNum = aInt || a.typeId() == QMetaType::Double;
    const bool bNum = bInt || b.typeId() == QMetaType::Double;
    // Two integers are compared as qint64, which keeps the precision a double loses beyond 2^53.
    if (aInt && bInt) {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // An integer against a double is compared as doubles, so 2 sorts before 2.5.
    if (aNum && bNum) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Blobs are compared byte by byte.
    if (a.typeId() == QMetaType::QByteArray && b.typeId() == QMetaType::QByteArray) {
        const int c = a.toByteArray().compare(b.toByteArray());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Everything else, text included, is compared by its string form with case, so "B" sorts
    // before "a".
    const int c = a.toString().compare(b.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Loading drops all edits and deletes and restarts the clock at 0, so every loaded row starts with
// stamp 0 and no change.
void ClientTable::load(const Packet::DataPacket &packet)
{
    m_table = packet.table;
    m_fields = packet.fields;
    m_rows.clear();
    m_state.clear();
    m_deleted.clear();
    m_clock = 0;
    m_rows.reserve(packet.rows.size());
    m_state.reserve(packet.rows.size());
    for (QVariantList row : packet.rows) {
        // Every row has exactly one value per field, whatever the packet held.
        row.resize(m_fields.size());
        for (int i = 0; i < row.size(); ++i) {
            QVariant v;
            // A value that will not convert becomes null rather than failing the load. The
            // converted row also becomes the row's original, so the conversion alone never shows
            // up as a change.
            row[i] = coerce(m_fields.at(i).type, row.at(i), &v) ? v : QVariant();
        }
        m_rows.append(row);
        m_state.append(RowState{row, false, 0});
    }
    // Index names are kept across loads and resolved again against the new fields; a name the new
    // packet lacks drops out of the order.
    resolveIndex();
}

void ClientTable::clear()
{
    // Loading an empty packet clears the rows, fields and log, but the index names and the filter
    // stay set.
    load(Packet::DataPacket{});
}

int ClientTable::fieldIndex(const QString &name) const
{
    // Names are trimmed and matched without case, so " p_itemid" finds "P_ItemID". The first match
    // wins.
    const QString trimmed = name.trimmed();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ClientTable::value(int row, int field) const
{
    // Out-of-range rows or fields, including the -1 from a failed fieldIndex, return an invalid
    // QVariant, which looks the same as a null value.
    if (row < 0 || row >= m_rows.size() || field < 0 || field >= m_fields.size())
        return {};
    return m_rows.at(row).at(field);
}

QVariant ClientTable::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

QVariantList ClientTable::row(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row);
}

int ClientTable::appendRow(const QList<QPair<QString, QVariant>> &values)
{
    // Fields not named stay null. Every value is converted before the row is appended, so a bad
    // name or value leaves both the rows and the clock untouched.
    QVariantList row(m_fields.size());
    for (const auto &[name, v] : values) {
        const int f = fieldIndex(name);
        if (f < 0 || !coerce(m_fields.at(f).type, v, &row[f]))
            return -1;
    }
    m_rows.append(row);
    // An inserted row has no original and is stamped at once. Its stamp places its insert among
    // the other changes in delta().
    m_state.append(RowState{{}, true, ++m_clock});
    return int(m_rows.size()) - 1;
}

bool ClientTable::setValue(int row, const QString &field, const QVariant &value)
{
    const int f = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || f < 0)
        return false;
    QVariant v;
    // A value that does not convert leaves the cell unchanged.
    if (!coerce(m_fields.at(f).type, value, &v))
        return false;
    m_rows[row][f] = v;
    // Only the first edit stamps a row: a row edited at clock 1 and again at clock 4 keeps its
    // place at 1 in the delta. Inserted rows already have a stamp and keep it.
    if (m_state.at(row).stamp == 0)
        m_state[row].stamp = ++m_clock;
    return true;
}

bool ClientTable::removeRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const RowState &state = m_state.at(row);
    // Removing an inserted row just drops it, with no delete logged, so its insert disappears from
    // the delta.
    if (!state.inserted) {
        // Where-key-only: the row is found by the key it had when loaded, not by later edits.
        Packet::Change change;
        change.op = ChangeOp::Delete;
        for (int f = 0; f < m_fields.size(); ++f) {
            if (m_fields.at(f).key)
                change.key.append({m_fields.at(f).name, state.original.value(f)});
        }
        // The delete takes the next stamp, so it follows every change made before it, including
        // changes to other rows.
        m_deleted.append({++m_clock, change});
    }
    // Every later storage index shifts down by one, so indexes taken from view() or from a
    // ClientTableModel are stale until rebuilt.
    m_rows.removeAt(row);
    m_state.removeAt(row);
    return true;
}

bool ClientTable::hasChanges() const
{
    // A logged delete is a change even when no rows remain.
    if (!m_deleted.isEmpty())
        return true;
    for (int r = 0; r < m_rows.size(); ++r) {
        const RowState &state = m_state.at(r);
        if (state.inserted)
            return true;
        for (int f = 0; f < m_fields.size(); ++f) {
            // A loaded row counts as changed only if some value differs from its original, so an
            // edit set back to the old value is no change.
            if (!sameValue(m_rows.at(r).at(f), state.original.value(f)))
                return true;
        }
    }
    return false;
}

Packet::Delta ClientTable::delta() const
{
    // Starts from the logged deletes, which already carry their stamps.
    QList<QPair<qint64, Packet::Change>> stamped = m_deleted;
    for (int r = 0; r < m_rows.size(); ++r) {
        const RowState &state = m_state.at(r);
        const QVariantList &current = m_rows.at(r);
        Packet::Change change;
        // An insert names every key field with its current value, null included, but lists only
        // the non-null values.
        if (state.inserted) {
            change.op = ChangeOp::Insert;
            for (int f = 0; f < m_fields.size(); ++f) {
                if (m_fields.at(f).key)
                    change.key.append({m_fields.at(f).name, current.at(f)});
                if (current.at(f).isValid())
                    change.values.append({m_fields.at(f).name, current.at(f)});
            }
        } else {
            // An update lists only the fields that differ from the original; a row edited back to
            // its loaded values is skipped.
            change.op = ChangeOp::Update;
            for (int f = 0; f < m_fields.size(); ++f) {
                if (!sameValue(current.at(f), state.original.value(f)))
                    change.values.append({m_fields.at(f).name, current.at(f)});
            }
            if (change.values.isEmpty())
                continue;
            // Key values come from the original row, so an update that changes a key field is
            // still matched by its old key.
            for (int f = 0; f < m_fields.size(); ++f) {
                if (m_fields.at(f).key)
                    change.key.append({m_fields.at(f).name, state.original.value(f)});
            }
        }
        // Example: after a load, setValue on row 0 (stamp 1), removeRow on row 1 (stamp 2) and
        // appendRow (stamp 3) give update, delete and insert, in that order.
        stamped.append({state.stamp, change});
    }
    // The changes go out in the order they were first made, as the change log had them: a
    // delete that frees a key comes before the insert that takes it.
    std::stable_sort(stamped.begin(), stamped.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    Packet::Delta d;
    d.table = m_table;
    for (const auto &entry : stamped)
        d.changes.append(entry.second);
    return d;
}

void ClientTable::mergeChangeLog()
{
    // Each current row becomes its own original, inserted rows become loaded rows, logged deletes
    // are dropped and the clock restarts.
    for (int r = 0; r < m_rows.size(); ++r)
        m_state[r] = RowState{m_rows.at(r), false, 0};
    m_deleted.clear();
    m_clock = 0;
}

void ClientTable::setIndexFieldNames(const QString &names)
{
    m_indexNames = names;
    // Names are resolved against the current fields now, and again on every load.
    resolveIndex();
}

void ClientTable::resolveIndex()
{
    m_indexFields.clear();
    // Example: "P_ItemID; iPartIndex" splits into "P_ItemID" and " iPartIndex", and fieldIndex
    // trims the second. A name given twice keeps only its first position.
    const QStringList parts = m_indexNames.split(QLatin1Char(';'));
    for (const QString &part : parts) {
        const int f = fieldIndex(part);
        if (f >= 0 && !m_indexFields.contains(f))
            m_indexFields.append(f);
    }
}

void ClientTable::setFilter(std::function<bool(const ClientTable &, int)> accept)
{
    // The filter gets the table and a storage row index. It is called again on every view() and
    // locate(), with no result cached.
    m_filter = std::move(accept);
}

void ClientTable::clearFilter()
{
    m_filter = nullptr;
}

QList<int> ClientTable::view() const
{
    QList<int> rows;
    rows.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r) {
        // An empty std::function means no filter, so every row passes.
        if (!m_filter || m_filter(*this, r))
            rows.append(r);
    }
    if (!m_indexFields.isEmpty()) {
        // The sort is stable, so rows equal on every index field keep storage order. Fields are
        // compared in the order the index lists them, each later one breaking ties.
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
            for (int f : m_indexFields) {
                const int c = compareValues(m_rows.at(a).at(f), m_rows.at(b).at(f));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    return rows;
}

int ClientTable::locate(const QList<QPair<QString, QVariant>> &values) const
{
    // Search values are converted to their fields' types first, so "42" matches an Int value 42.
    // An unknown name or a value that does not convert gives -1.
    QList<QPair<int, QVariant>> wanted;
    for (const auto &[name, v] : values) {
        const int f = fieldIndex(name);
        QVariant typed;
        if (f < 0 || !coerce(m_fields.at(f).type, v, &typed))
            return -1;
        wanted.append({f, typed});
    }
    // The search runs in view order, so with an index set the first match is first in that order,
    // not in storage. With no values given, every row matches and the first row of the view is
    // returned.
    for (int r : view()) {
        const bool match = std::all_of(wanted.cbegin(), wanted.cend(), [&](const auto &w) {
            return sameValue(m_rows.at(r).at(w.first), w.second);
        });
        if (match)
            return r;
    }
    return -1;
}

Packet::DataPacket ClientTable::toPacket() const
{
    Packet::DataPacket p;
    p.table = m_table;
    p.fields = m_fields;
    // Rows go out as they are now, with edits applied and removed rows absent; the change log is
    // not part of the packet.
    p.rows = m_rows;
    return p;
}

// ---------------------------------------------------------------------------------------------

ClientTableModel::ClientTableModel(ClientTable *table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // The model keeps a snapshot of view(): rows added, removed or reordered in the table don't
    // appear until reset().
    if (m_table)
        m_rows = m_table->view();
}

void ClientTableModel::reset()
{
    beginResetModel();
    m_rows = m_table ? m_table->view() : QList<int>();
    endResetModel();
}

int ClientTableModel::tableRow(const QModelIndex &index) const
{
    // An index from another model, or one outside the snapshot, maps to -1, which data(), flags()
    // and setData() all treat as no cell.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_rows.size())
        return -1;
    return m_rows.at(index.row());
}

int ClientTableModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ClientTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_table ? 0 : int(m_table->fields().size());
}

QVariant ClientTableModel::data(const QModelIndex &index, int role) const
{
    const int row = tableRow(index);
    if (row < 0 || !m_table || index.column() >= m_table->fields().size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The edit role returns the stored value itself, so an editor gets numbers as numbers and null
    // as an invalid QVariant.
    const QVariant v = m_table->value(row, index.column());
    // Pictures and other binary data have no text; a grid shows that there is something.
    if (role == Qt::DisplayRole && m_table->fields().at(index.column()).type == FieldType::Blob)
        return v.isValid() ? QVariant(QStringLiteral("(BLOB)")) : QVariant();
    return v;
}

QVariant ClientTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_table)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_table->fields().size() ? QVariant(m_table->fields().at(section).name)
                                                                  : QVariant();
    // Vertical headers number the grid rows from 1 by their position in the view, not by storage
    // index.
    return section + 1;
}

bool ClientTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int row = tableRow(index);
    // flags() returns no flags when m_table is null, so a table is present once this check passes.
    if (role != Qt::EditRole || row < 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A value that does not convert leaves the cell alone and reports false to the editor.
    if (!m_table->setValue(row, m_table->fields().at(index.column()).name, value))
        return false;
    // Only this cell is reported. If the edit moves the row in the index order, the grid keeps the
    // old order until reset().
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags ClientTableModel::flags(const QModelIndex &index) const
{
    const int row = tableRow(index);
    if (row < 0 || !m_table || index.column() >= m_table->fields().size())
        return Qt::NoItemFlags;
    const Packet::Field &field = m_table->fields().at(index.column());
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Blob columns show only a marker, and neither they nor autoinc columns can be edited.
    if (field.type != FieldType::Blob && !field.autoinc)
        f |= Qt::ItemIsEditable;
    return f;
}
