#pragma once
// Data packets and deltas: how tables travel between the support libraries and their hosts.
//   packet: {"fmt":"packet","v":1,"table":T,"fields":[F...],"rows":[[v...]...]}
//     F = {"name":N,"type":"int"|"float"|"text"|"memo"|"blob","size":n,"key":b,"autoinc":b}
//   delta:  {"fmt":"delta","v":1,"table":T,"changes":[{"op":..,"key":{N:v},"values":{N:v}}...]}
// Values are null, integer, float, text or bytes. In memory a value is a QVariant: invalid
// (QVariant()) for null, qint64, double, QString or QByteArray.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace Packet {

enum class FieldType { Int, Float, Text, Memo, Blob };

struct Field {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;
    bool key = false;
    bool autoinc = false;
    friend bool operator==(const Field &, const Field &) = default;
};

struct DataPacket {
    QString table;
    QList<Field> fields;        // in the table's documented order
    QList<QVariantList> rows;   // each row has fields.size() values

    int fieldIndex(const QString &name) const; // case-insensitive; -1 when absent
    QByteArray toCbor() const;
    // Refuses (nullopt, reason in *error) anything that is not a well-formed packet: wrong
    // "fmt" or version, a row of the wrong width, a value of a type the field cannot hold.
    static std::optional<DataPacket> fromCbor(const QByteArray &bytes, QString *error = nullptr);
};

enum class ChangeOp { Insert, Update, Delete };

struct Change {
    ChangeOp op = ChangeOp::Update;
    QList<QPair<QString, QVariant>> key;     // the row's key fields, values before the change
    QList<QPair<QString, QVariant>> values;  // insert: every assigned field; update: changed ones
};

struct Delta {
    QString table;
    QList<Change> changes;

    QByteArray toCbor() const;
    static std::optional<Delta> fromCbor(const QByteArray &bytes, QString *error = nullptr);

    // Every field name of every change must be one of `schema` (case-insensitive) and key names
    // must be key fields; checked before any SQL is built from the delta.
    bool checkAgainst(const QList<Field> &schema, QString *error = nullptr) const;
};

QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(const QString &name);

} // namespace Packet
