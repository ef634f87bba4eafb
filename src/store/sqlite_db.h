#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database engine, carried to the awaiting caller.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, int code = 0, int systemErrno = 0);
    QString message() const;
    int code() const { return m_code; } // the engine's extended result code; 0 when it did not come from it
    int systemErrno() const { return m_systemErrno; }

private:
    int m_code;
    int m_systemErrno;
};

class SqliteDb;

// A prepared statement borrowed from the connection's cache; reset and unbound when it goes out of scope.
class SqliteStmt {
public:
    SqliteStmt(SqliteDb &db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    SqliteStmt(const SqliteStmt &) = delete;
    SqliteStmt &operator=(const SqliteStmt &) = delete;
    ~SqliteStmt();

    SqliteStmt &bind(int index, qint64 value);
    SqliteStmt &bind(int index, const QString &value);
    SqliteStmt &bindNull(int index);

    bool step(); // true while a row is ready; throws DbError on failure
    void exec(); // steps to completion

    qint64 int64At(int column) const;
    QString textAt(int column) const; // a NULL reads as the empty text
    bool isNull(int column) const;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_stmt;
};

// A single SQLite connection; used on one thread only.
class SqliteDb {
public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    SqliteDb() = default;
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;
    ~SqliteDb();

    void open(const QString &path, Mode mode); // throws DbError
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const;

    // Statements are compiled once per text and reused.
    SqliteStmt prepare(const char *sql);
    void exec(const char *sql); // one or more statements without parameters or results
    // Runs fn inside BEGIN IMMEDIATE .. COMMIT; anything it throws rolls the whole transaction back.
    template <typename Fn>
    void transaction(Fn &&fn);
    bool inTransaction() const;
    qint64 lastInsertId() const;

    QString errorText() const;
    [[noreturn]] void fail(const char *what) const;

private:
    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_cache;
};

template <typename Fn>
void SqliteDb::transaction(Fn &&fn)
{
    exec("BEGIN IMMEDIATE");
    try {
        fn();
        exec("COMMIT");
    } catch (...) {
        // The engine may already have rolled back (a full disk does that).
        if (inTransaction()) {
            try {
                exec("ROLLBACK");
            } catch (const DbError &) {
            }
        }
        throw;
    }
}
