#pragma once
// One table of an SQLite file as a data packet, and a delta applied to it where-key-only: the
// common work of the support libraries' stores. Only names from the caller's fixed field list
// ever reach SQL text; every value is a bound parameter.
#include "DataPacket.h"

#include <optional>

class SqliteDb;

namespace PacketTable {

// Turns what SQLite holds into a value the field can carry: files written by other tools may
// keep numbers as text or blobs as TEXT. An invalid QVariant (null) when it cannot.
QVariant coerce(const QVariant &value, Packet::FieldType type);

// Bounds of one read, so that a hostile or broken file fails instead of filling the memory.
// 0 means no bound.
struct ReadLimits
{
    qint64 maxRows = 0;
    qint64 maxBytes = 0;   // text and blob values together
};

// Reads every row of `table` with the fields in the given order; fields the file lacks travel
// as null. `orderBy` names one of the fields (or is empty for the table's own order). Only a
// table stored in the file is read: a view or a virtual table of that name is refused, since
// reading it runs whatever query the file brings. False with a reason when the table is missing,
// cannot be read or passes a limit.
bool read(SqliteDb &db, const QString &table, const QList<Packet::Field> &fields,
          Packet::DataPacket *packet, QString *error, const QString &orderBy = {},
          const ReadLimits &limits = {});

// Parses a delta meant for `table` (a delta naming another table is refused).
std::optional<Packet::Delta> parseDelta(const QByteArray &bytes, const QString &table, QString *error);

// Applies every change to `table` inside the caller's transaction, each on its own: a change
// that is refused, fails or finds no row (updates and deletes) is counted and the rest go on.
// The number that failed, or nullopt when the table is not there at all.
std::optional<int> applyDelta(SqliteDb &db, const QString &table, const QList<Packet::Field> &fields,
                              const Packet::Delta &delta, QString *error);

// applyDelta in a transaction of its own, taken with the write lock at once: the changes that
// succeed land together. nullopt (reason in *error) when the transaction or the table fails.
std::optional<int> applyDeltaInTransaction(SqliteDb &db, const QString &table,
                                           const QList<Packet::Field> &fields,
                                           const Packet::Delta &delta, QString *error);

// Library boundary helpers: bytes handed in by a caller, and a packet handed out in memory
// the caller frees with the library's free function (std::free).
QByteArray bytesFrom(const unsigned char *data, size_t size);
void clearOut(unsigned char **out, size_t *size);
bool handOut(const Packet::DataPacket &packet, unsigned char **out, size_t *size);

Packet::Field field(const char *name, Packet::FieldType type, int size = 0, bool key = false,
                    bool autoinc = false);

} // namespace PacketTable
