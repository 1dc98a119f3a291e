#pragma once
// One template library file (".dbx", an SQLite database): its template table `Patternkit`, its
// part data `PartData` and the schema version in `DVer`. Every operation opens its own
// connection and closes it again; nothing stays open between calls, and no operation ever
// creates a missing file.
#include "DataPacket.h"
#include "PacketTable.h"

#include <QString>
#include <optional>

class SqliteDb;

class TPatternkit
{
public:
    // Time SQLite waits for a lock held by another connection before giving up.
    static constexpr int BusyTimeoutMs = 3000;

    enum class Status { Ok, Missing, Error };

    // Bounds of every operation, far above what a real library needs: a damaged or hostile file
    // (a view over an endless recursive query, millions of rows, giant values) fails instead of
    // hanging the caller or filling its memory.
    struct Limits
    {
        qint64 maxRows = 200000;               // rows of one table
        qint64 maxBytes = qint64(512) << 20;   // text and blob bytes of one table
        qint64 workSteps = 100000000;          // SQLite virtual-machine steps of one operation (about a second)
        int maxValueBytes = 256 << 20;         // one text or blob value
    };

    explicit TPatternkit(const QString &fileName = {}) : m_fileName(fileName) {}

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // The packet of the template table. Missing: the file does not exist; Error: it is no
    // database, has no `DVer` or `Patternkit`, or cannot be read.
    Status GetData(Packet::DataPacket *packet);
    // Applies a delta to the template table, each change on its own; the number of changes that
    // failed, or nullopt when nothing could be applied at all (missing file, bad delta, no lock).
    std::optional<int> UpdateData(const QByteArray &delta);
    // Largest `ItemID` + 1, 1 for an empty table, -1 on any error or a missing file.
    int NextKey();

    // The packet of `PartData` and the `P_ItemID` of its first root row (0 when there is none).
    bool GetPartData(const QString &fileName, int *rootParentId, Packet::DataPacket *packet);
    std::optional<int> UpdatePartData(const QString &fileName, const QByteArray &delta);

    QString errorText() const { return m_error; }

    Limits limits() const { return m_limits; }
    void setLimits(const Limits &limits) { m_limits = limits; }

    static QList<Packet::Field> patternkitFields();
    static QList<Packet::Field> partDataFields();

private:
    bool open(SqliteDb &db, const QString &fileName, bool readOnly);
    bool requireStoredTable(SqliteDb &db, const QString &table);
    PacketTable::ReadLimits readLimits() const;
    Status openTemplate(SqliteDb &db, bool forWriting);
    bool upgradeSchema(SqliteDb &db);

    QString m_fileName;
    QString m_error;
    Limits m_limits;
};
