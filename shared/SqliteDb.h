#pragma once
// A small RAII layer over the SQLite 3 C API. Values cross as QVariant: invalid (QVariant()) for
// NULL, qint64, double, QString or QByteArray. Every value reaches SQL through a bound parameter;
// identifiers must come from the caller's fixed lists (quoteIdentifier only for those).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class SqliteDb;

// A prepared statement; it must not outlive the SqliteDb that made it.
class SqliteStatement
{
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1 as in SQLite. A value of another type than the five above
    // is bound through its string form; false when the index is out of range.
    bool bind(int index, const QVariant &value);
    bool bindAll(const QVariantList &values);   // 1..n in order
    int parameterCount() const;

    Step step();
    bool exec();        // steps until done; true when no step failed
    bool reset();       // ready to step again; bindings stay
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const;   // of the current row
    QVariantList row() const;

private:
    friend class SqliteDb;
    SqliteStatement(SqliteDb *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    void finalize();

    SqliteDb *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteDb
{
public:
    enum class OpenMode {
        ReadOnly,
        ReadWrite,         // falls back to read-only when the file is not writable (as SQLite does)
        ReadWriteCreate,   // the only mode that creates a missing file
    };

    static constexpr int DefaultBusyTimeoutMs = 5000;

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    // Opens `path` (a file-system path; never read as a "file:" URI). Closes a previous database
    // first. False with errorText() set when it cannot be opened; SQLite reads lazily, so a file
    // that is not a database only fails at the first statement.
    bool open(const QString &path, OpenMode mode, int busyTimeoutMs = DefaultBusyTimeoutMs);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const;
    QString path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // Runs SQL text without parameters (may hold several statements): fixed texts only.
    bool exec(const QString &sql);
    // Runs one statement with its parameters to the end.
    bool exec(const QString &sql, const QVariantList &params);
    // Prepares one statement; an invalid statement (and errorText()) on failure.
    SqliteStatement prepare(const QString &sql);
    // First column of the first row; nullopt on error, an invalid QVariant for NULL or no row.
    std::optional<QVariant> scalar(const QString &sql, const QVariantList &params = {});

    bool begin(bool immediate = false);
    bool commit();
    bool rollback();
    bool inTransaction() const;

    // Column names of a table in their order (PRAGMA table_info); nullopt on error, empty when
    // the table does not exist.
    std::optional<QStringList> columns(const QString &table);
    bool tableExists(const QString &table);
    // True for a table whose rows are stored in the file: not a view, not a virtual table. Only
    // such a table can be read without running code the file brings along.
    bool isStoredTable(const QString &table);

    // Bounds the work of the statements on this connection to about `steps` steps of SQLite's
    // virtual machine, counted from this call (and again from each open): a statement that goes
    // on longer is interrupted and fails, so a file cannot make a read run for ever. 0 lifts it.
    void setWorkLimit(qint64 steps);
    bool workLimitReached() const { return m_workExceeded; }
    // The largest text or blob value a statement may make or read (SQLite's length limit);
    // 0 keeps SQLite's default. Applied now and at each open.
    void setValueSizeLimit(int bytes);

    qint64 lastInsertRowId() const;
    int changes() const;   // rows changed by the last INSERT, UPDATE or DELETE

    QString errorText() const { return m_error; }
    int errorCode() const { return m_errorCode; }   // extended SQLite result code of the last failure
    bool isBusyError() const;

    // "name" with embedded quotes doubled; for identifiers from the caller's fixed lists.
    static QString quoteIdentifier(const QString &name);

private:
    friend class SqliteStatement;
    void setError(int code);
    void setError(const QString &text, int code);
    void clearError();
    void applyLimits();
    static int progress(void *self);

    sqlite3 *m_db = nullptr;
    qint64 m_workLimit = 0;
    qint64 m_workDone = 0;
    bool m_workExceeded = false;
    int m_valueSizeLimit = 0;
    QString m_path;
    QString m_error;
    int m_errorCode = 0;
};

// Begins a transaction and rolls it back on destruction unless commit() succeeded.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDb &db, bool immediate = false);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    bool isActive() const { return m_active; }
    bool commit();
    void rollback();

private:
    SqliteDb &m_db;
    bool m_active = false;
};
