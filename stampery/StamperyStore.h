#pragma once
// The seal table `Stampery` of the system database "<program folder>/系统数据/SystemData.db".
// Every operation opens its own connection and closes it again; nothing stays open between
// calls, and no operation ever creates a missing database or table.
#include "DataPacket.h"

#include <QString>
#include <optional>

class SqliteDb;

class TStampery
{
public:
    // Time SQLite waits for a lock held by the other caller (the designer inside the program).
    static constexpr int BusyTimeoutMs = 3000;

    enum class Status { Ok, Missing, Error };

    // An empty path means the database of the program folder.
    explicit TStampery(const QString &databasePath = {});

    static QString defaultDatabasePath();
    QString databasePath() const { return m_path; }

    // Every row ordered by `ID`, with the seal fields in their documented order.
    Status GetData(Packet::DataPacket *packet);
    // Each change is tried on its own, where-key-only; the number of changes that failed, or
    // nullopt when nothing could be applied at all (missing database or table, bad delta, lock).
    std::optional<int> UpdateData(const QByteArray &delta);
    // Largest `ID` + 1 and largest `SortX` + 1 (1 for an empty table); -1 on any error.
    int NextKey();
    int NextSort();

    QString errorText() const { return m_error; }

    static QList<Packet::Field> stamperyFields();

private:
    Status open(SqliteDb &db, bool forWriting);
    int nextValue(const QString &sql);

    QString m_path;
    QString m_error;
};
