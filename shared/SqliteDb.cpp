/*
 * Wraps the SQLite C API in three RAII types that share one error state. SqliteDb owns the
 * connection and keeps the last error text and extended code. Each SqliteStatement it prepares
 * points back to it and records bind and step failures there, so callers read the reason from the
 * database object. SqliteTransaction begins when it is built and rolls back in its destructor
 * unless commit() succeeded. A work limit, counted by a progress handler, and a value-size limit
 * are applied to the connection at open and whenever either setter runs.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

// --- SqliteStatement ---------------------------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    finalize();
}

// The moved-from statement is left empty, so its destructor finalizes nothing and the handle is
// finalized only once.
SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void SqliteStatement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    // The handle is nulled after finalizing, so a second finalize() or the destructor does
    // nothing.
    m_stmt = nullptr;
}

bool SqliteStatement::bind(int index, const QVariant &value)
{
    if (!m_stmt)
        return false;
    int rc = SQLITE_OK;
    // An invalid QVariant and one holding nullptr both bind SQL NULL.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            // Unsigned values above the int64 maximum bind as REAL, so 2^63 is stored as the
            // double 9.223372036854776e18 rather than as an integer.
            rc = v <= qulonglong(std::numeric_limits<qint64>::max())
                     ? sqlite3_bind_int64(m_stmt, index, qint64(v))
                     : sqlite3_bind_double(m_stmt, index, double(v));
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because this local
            // array ends with the case.
            const QByteArray bytes = value.toByteArray();
            // A zero-length blob, not NULL: sqlite binds NULL for a null data pointer.
            rc = sqlite3_bind_blob64(m_stmt, index, bytes.isNull() ? "" : bytes.constData(),
                                     sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Every other type, QString included, binds as its toString() text in UTF-8. An empty
            // text binds as a zero-length string, not NULL.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, index, text.isNull() ? "" : text.constData(),
                                     sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) {
        if (m_db)
            m_db->setError(rc);
        return false;
    }
    return true;
}

bool SqliteStatement::bindAll(const QVariantList &values)
{
    if (!m_stmt)
        return false;
    // The number of values must equal the parameter count exactly. Values bind to parameters 1..n
    // in order, and the first failing bind stops the rest.
    if (values.size() != parameterCount()) {
        if (m_db)
            m_db->setError(QStringLiteral("%1 values for %2 parameters")
                               .arg(values.size()).arg(parameterCount()), SQLITE_RANGE);
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        if (!bind(i + 1, values.at(i)))
            return false;
    }
    return true;
}

int SqliteStatement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

SqliteStatement::Step SqliteStatement::step()
{
    if (!m_stmt)
        return Step::Error;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    if (m_db)
        m_db->setError(rc);
    return Step::Error;
}

bool SqliteStatement::exec()
{
    for (;;) {
        switch (step()) {
        case Step::Row:
            continue;
        case Step::Done:
            return true;
        case Step::Error:
            return false;
        }
    }
}

bool SqliteStatement::reset()
{
    // Returns false when there is no statement or the reset reports an error, such as the failure
    // of the last step.
    return m_stmt && sqlite3_reset(m_stmt) == SQLITE_OK;
}

void SqliteStatement::clearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString SqliteStatement::columnName(int column) const
{
    if (!m_stmt || column < 0 || column >= columnCount())
        return {};
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant SqliteStatement::value(int column) const
{
    if (!m_stmt || column < 0 || column >= columnCount())
        return {};
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // The text is read by its byte count, so it does not stop at an embedded NUL.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        // A zero-length blob comes back as a non-null empty array, so it stays apart from SQL
        // NULL, which yields an invalid QVariant.
        return QVariant(size > 0 ? QByteArray(data, size) : QByteArray(""));
    }
    default:
        return {};
    }
}

QVariantList SqliteStatement::row() const
{
    QVariantList values;
    const int n = columnCount();
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(value(i));
    return values;
}

// --- SqliteDb ----------------------------------------------------------------------------------

SqliteDb::~SqliteDb()
{
    close();
}

bool SqliteDb::open(const QString &path, OpenMode mode, int busyTimeoutMs)
{
    // Any earlier connection is closed first, so a failed open leaves the object closed with the
    // reason set.
    close();
    clearError();
    if (path.isEmpty()) {
        // SQLite would open a private temporary database for an empty name.
        setError(QStringLiteral("no database file given"), SQLITE_CANTOPEN);
        return false;
    }
    int flags = SQLITE_OPEN_EXRESCODE;
    switch (mode) {
    case OpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case OpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    // A relative name such as ":memory:" or "file:x" must stay a file name.
    QString name = path;
    if (name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        name.prepend(QLatin1String("./"));

    // SQLite takes UTF-8 names on every platform and converts for the file system itself.
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // On failure SQLite may still hand back a handle. Its message is the more specific one,
        // and the handle is closed either way, since closing null does nothing.
        const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        setError(text, rc);
        return false;
    }
    sqlite3_extended_result_codes(db, 1);
    // A zero or negative timeout turns the busy wait off, so a locked file fails at once.
    sqlite3_busy_timeout(db, busyTimeoutMs > 0 ? busyTimeoutMs : 0);
    m_db = db;
    m_path = path;
    // Limits set before open reach the new connection here, and the work count restarts.
    applyLimits();
    return true;
}

void SqliteDb::close()
{
    if (m_db) {
        // close_v2 defers the close until every statement a caller still holds is finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

bool SqliteDb::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool SqliteDb::exec(const QString &sql)
{
    if (!m_db) {
        setError(QStringLiteral("database not open"), SQLITE_MISUSE);
        return false;
    }
    char *message = nullptr;
    // sqlite3_exec runs each statement in the text in turn; the error message it allocates is
    // freed with sqlite3_free.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        setError(message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)),
                 sqlite3_extended_errcode(m_db));
        sqlite3_free(message);
        return false;
    }
    clearError();
    return true;
}

bool SqliteDb::exec(const QString &sql, const QVariantList &params)
{
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid() || !statement.bindAll(params))
        return false;
    if (!statement.exec())
        return false;
    clearError();
    return true;
}

SqliteStatement SqliteDb::prepare(const QString &sql)
{
    if (!m_db) {
        setError(QStringLiteral("database not open"), SQLITE_MISUSE);
        return {};
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // No tail pointer is requested, so only the first statement of sql is compiled.
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
    // Text holding no statement, only blanks or comments, gives SQLITE_OK with no handle and is
    // reported as misuse.
    if (rc != SQLITE_OK || !stmt) {
        if (stmt)
            sqlite3_finalize(stmt);
        if (rc != SQLITE_OK)
            setError(rc);
        else
            setError(QStringLiteral("no statement in SQL text"), SQLITE_MISUSE);
        return {};
    }
    return SqliteStatement(this, stmt);
}

std::optional<QVariant> SqliteDb::scalar(const QString &sql, const QVariantList &params)
{
    SqliteStatement statement = prepare(sql);
    if (!statement.isValid() || !statement.bindAll(params))
        return std::nullopt;
    // No row gives an invalid QVariant, and so does a NULL in the first column, so the two read
    // the same; nullopt means an error.
    switch (statement.step()) {
    case SqliteStatement::Step::Row:
        return statement.value(0);
    case SqliteStatement::Step::Done:
        return QVariant();
    case SqliteStatement::Step::Error:
        break;
    }
    return std::nullopt;
}

bool SqliteDb::begin(bool immediate)
{
    // IMMEDIATE takes the write lock at BEGIN, so a busy file fails there rather than at the first
    // write.
    return exec(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

bool SqliteDb::commit()
{
    return exec(QStringLiteral("COMMIT"));
}

bool SqliteDb::rollback()
{
    // Outside a transaction there is nothing to undo, so this succeeds without running any SQL.
    if (!inTransaction())
        return true;
    return exec(QStringLiteral("ROLLBACK"));
}

bool SqliteDb::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

std::optional<QStringList> SqliteDb::columns(const QString &table)
{
    SqliteStatement statement = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    if (!statement.isValid() || !statement.bind(1, table))
        return std::nullopt;
    QStringList names;
    for (;;) {
        switch (statement.step()) {
        case SqliteStatement::Step::Row:
            names.append(statement.value(0).toString());
            continue;
        case SqliteStatement::Step::Done:
            return names;
        case SqliteStatement::Step::Error:
            return std::nullopt;
        }
    }
}

bool SqliteDb::tableExists(const QString &table)
{
    // Virtual tables also carry type 'table' in sqlite_master, so they count here, while views do
    // not. Names compare without regard to ASCII letter case.
    const auto found = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                             "AND name = ?1 COLLATE NOCASE"), {table});
    return found && found->toLongLong() > 0;
}

bool SqliteDb::isStoredTable(const QString &table)
{
    const auto found = scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                             "AND name = ?1 COLLATE NOCASE "
                                             "AND upper(ltrim(sql)) NOT LIKE 'CREATE VIRTUAL%'"), {table});
    return found && found->toLongLong() > 0;
}

namespace {
// The progress handler runs after this many virtual-machine steps; the work is counted in these.
constexpr int kProgressSteps = 1000;
}

int SqliteDb::progress(void *self)
{
    auto *db = static_cast<SqliteDb *>(self);
    // The count grows by 1000 per call and runs across statements until applyLimits resets it.
    // Example: with a limit of 5000, the sixth call brings the count to 6000 and interrupts the
    // statement, which then fails with SQLITE_INTERRUPT.
    db->m_workDone += kProgressSteps;
    if (db->m_workLimit > 0 && db->m_workDone > db->m_workLimit) {
        db->m_workExceeded = true;
        return 1;   // interrupts the running statement
    }
    return 0;
}

void SqliteDb::setWorkLimit(qint64 steps)
{
    // Zero or a negative number removes the bound, and in either case the work count restarts.
    m_workLimit = steps > 0 ? steps : 0;
    applyLimits();
}

void SqliteDb::setValueSizeLimit(int bytes)
{
    m_valueSizeLimit = bytes > 0 ? bytes : 0;
    applyLimits();
}

void SqliteDb::applyLimits()
{
    m_workDone = 0;
    m_workExceeded = false;
    if (!m_db)
        return;
    if (m_workLimit > 0)
        sqlite3_progress_handler(m_db, kProgressSteps, &SqliteDb::progress, this);
    else
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    // Only a positive size is applied, so setting 0 later leaves the connection's length limit as
    // it was last set.
    if (m_valueSizeLimit > 0)
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_valueSizeLimit);
}

qint64 SqliteDb::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDb::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool SqliteDb::isBusyError() const
{
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT (517) gives 5,
    // which is SQLITE_BUSY.
    const int primary = m_errorCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString SqliteDb::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void SqliteDb::setError(int code)
{
    // m_workExceeded stays set until applyLimits runs, so an interrupt after the limit was passed
    // is reported as the work limit rather than as a plain interrupt.
    if (m_workExceeded && (code & 0xff) == SQLITE_INTERRUPT) {
        setError(QStringLiteral("the statement needed more work than allowed"), code);
        return;
    }
    // With an open connection, the message and extended code come from the connection rather than
    // from the code passed in.
    setError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code)),
             m_db ? sqlite3_extended_errcode(m_db) : code);
}

void SqliteDb::setError(const QString &text, int code)
{
    m_error = text;
    m_errorCode = code;
}

void SqliteDb::clearError()
{
    m_error.clear();
    m_errorCode = 0;
}

// --- SqliteTransaction -------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDb &db, bool immediate)
    : m_db(db), m_active(db.begin(immediate))
{
}

SqliteTransaction::~SqliteTransaction()
{
    // A transaction still active when the object is destroyed, because it was never committed, is
    // rolled back.
    rollback();
}

bool SqliteTransaction::commit()
{
    // A transaction whose BEGIN failed never becomes active, so commit() returns false.
    if (!m_active)
        return false;
    if (!m_db.commit()) {
        // A failed COMMIT (e.g. busy) leaves the transaction open; roll it back.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void SqliteTransaction::rollback()
{
    if (m_active) {
        m_db.rollback();
        m_active = false;
    }
}
