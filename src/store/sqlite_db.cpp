/*
 * Wraps the SQLite C API for one thread. SqliteDb owns one connection and a cache of compiled
 * statements keyed by their SQL text, and prepare lends them out as SqliteStmt objects that reset
 * and unbind on destruction, so the cached statement is ready for its next borrower. Failures in
 * open, prepare, bind, step, exec and fail are thrown as DbError with the extended result code
 * and, where known, the OS errno. open must come before prepare or exec, and close finalizes the
 * cached statements before it closes the connection.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

DbError::DbError(const QString &message, int code, int systemErrno)
    : std::runtime_error(message.toStdString()), m_code(code), m_systemErrno(systemErrno)
{
}

QString DbError::message() const
{
    return QString::fromStdString(what());
}

SqliteStmt::~SqliteStmt()
{
    // Resetting lets the next prepare of the same text start again from the first row, and
    // clearing drops this use's parameters so none leak into the next.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

SqliteStmt &SqliteStmt::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_db.fail("bind");
    return *this;
}

SqliteStmt &SqliteStmt::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the text, which is needed because utf8 is destroyed
    // when this returns.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_db.fail("bind");
    return *this;
}

SqliteStmt &SqliteStmt::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        m_db.fail("bind");
    return *this;
}

bool SqliteStmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail is [[noreturn]], so no return value is needed here.
    m_db.fail("step");
}

void SqliteStmt::exec()
{
    while (step()) {
    }
}

qint64 SqliteStmt::int64At(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqliteStmt::textAt(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return {};
    // The byte count is read after the text call, so it counts the UTF-8 form and keeps any
    // embedded NUL characters.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

bool SqliteStmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

SqliteDb::~SqliteDb()
{
    close();
}

void SqliteDb::open(const QString &path, Mode mode)
{
    close();
    int flags = SQLITE_OPEN_NOMUTEX; // one connection, used by one thread
    switch (mode) {
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle carrying the message; when none was
        // allocated, only the code's generic text is available. Either way the handle is closed.
        const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(u"open: "_s + reason, code);
    }
    // From here on, result codes returned by the engine carry extended detail, not just the
    // primary code.
    sqlite3_extended_result_codes(m_db, 1);
}

void SqliteDb::close()
{
    // Statements must be finalized first: closing a connection that still has statements fails and
    // leaves it open.
    for (sqlite3_stmt *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool SqliteDb::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

SqliteStmt SqliteDb::prepare(const char *sql)
{
    if (!m_db)
        throw DbError(u"the database is not open"_s);
    // The lookup wraps the caller's text without copying; the insert copies it so the key outlives
    // the caller's pointer.
    const QByteArray key = QByteArray::fromRawData(sql, qstrlen(sql));
    sqlite3_stmt *stmt = m_cache.value(key);
    if (!stmt) {
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        m_cache.insert(QByteArray(sql), stmt);
    }
    return SqliteStmt(*this, stmt);
}

void SqliteDb::exec(const char *sql)
{
    if (!m_db)
        throw DbError(u"the database is not open"_s);
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(err ? err : sqlite3_errmsg(m_db));
        sqlite3_free(err);
        throw DbError(reason, sqlite3_extended_errcode(m_db), sqlite3_system_errno(m_db));
    }
}

bool SqliteDb::inTransaction() const
{
    // Autocommit off means a BEGIN is still open, which transaction uses to decide whether a
    // rollback is needed.
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

QString SqliteDb::errorText() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"the database is not open"_s;
}

void SqliteDb::fail(const char *what) const
{
    // With no connection the codes are 0, matching DbError's meaning of a failure not from the
    // engine.
    throw DbError(QString::fromLatin1(what) + u": "_s + errorText(), m_db ? sqlite3_extended_errcode(m_db) : 0,
                  m_db ? sqlite3_system_errno(m_db) : 0);
}
