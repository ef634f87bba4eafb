/*
 * Stores accounts, login tokens, mailed verification codes, feedback and client log lines in one
 * SQLite database. open creates the connection and the schema and must succeed before any other
 * method runs, since each of them uses db_ directly. Every public method holds mutex_ for its
 * whole run and builds a Stmt, which prepares the SQL, binds parameters by position, steps and
 * finalizes when it leaves scope, so no statement outlives its call. SQLite failures surface as
 * std::runtime_error, and a constraint failure as Stmt::ConstraintError, which createUser turns
 * into nullopt. Tokens are found and changed only through their SHA-256 hex digest.
 */
#include "store.h"

#include "text_util.h"

#include <sqlite3.h>

#include <stdexcept>

namespace yq {

// A prepared statement with positional binding; throws on SQLite errors.
class Store::Stmt {
public:
    // Length -1 makes SQLite read the SQL up to its terminating NUL; a failed prepare throws, so a
    // constructed Stmt always holds a statement.
    Stmt(sqlite3 *db, const char *sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    // Copying is disabled so that exactly one object finalizes each prepared statement.
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    Stmt &bind(int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so v may be a temporary such
        // as the result of sha256Hex; the explicit size keeps embedded NULs.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Stmt &bindNull(int i)
    {
        sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // True when a row is available.
    bool step()
    {
        // A query loops on step until it returns false, while a write is stepped once and its
        // result ignored.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // A constraint failure gets its own type so createUser can treat a UNIQUE clash on mail as
        // an expected outcome rather than an error.
        if (rc == SQLITE_CONSTRAINT)
            throw ConstraintError();
        // Any other code, such as SQLITE_BUSY once the busy timeout has run out, is thrown with
        // the connection's current message.
        throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(db_));
    }
    std::int64_t i64(int col) { return sqlite3_column_int64(stmt_, col); }
    bool isNull(int col) { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string text(int col)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
        // A NULL column yields a null pointer and so an empty string; the byte count is read after
        // sqlite3_column_text so it matches the converted text and keeps any embedded NULs.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

    struct ConstraintError : std::runtime_error {
        ConstraintError() : std::runtime_error("constraint") {}
    };

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

Store::~Store()
{
    // db_ stays null when open was never called; a failed open can still leave a handle, which is
    // closed here as well.
    if (db_)
        sqlite3_close(db_);
}

// Runs several semicolon-separated statements in one call, which open needs for its schema script;
// SQLite allocates err, so it is copied into msg and freed before the throw.
void Store::exec(const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

bool Store::open(const std::string &path, std::string &error)
{
    std::lock_guard lock(mutex_);
    // FULLMUTEX adds SQLite's own serialisation on top of mutex_; CREATE turns a missing file into
    // a new empty database that the script below fills.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // On failure db_ may still hold a handle carrying the message; it is null only when SQLite
        // could not allocate one.
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    // Waits up to 5000 ms for another connection's lock before a step fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    try {
        // Each CREATE uses IF NOT EXISTS, so the script can run on every start against an existing
        // file. foreign_keys is per connection and makes token and feedback inserts fail with a
        // constraint error when user_id has no users row; tlog.user_id has no such reference.
        // mail_codes is keyed on (mail, type), so an address holds at most one code per type.
        exec("PRAGMA journal_mode=WAL;"
             "PRAGMA foreign_keys=ON;"
             "CREATE TABLE IF NOT EXISTS users("
             "  id INTEGER PRIMARY KEY AUTOINCREMENT, mail TEXT NOT NULL UNIQUE,"
             "  psw_hash TEXT NOT NULL, regist_date TEXT NOT NULL);"
             "CREATE TABLE IF NOT EXISTS tokens("
             "  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),"
             "  expires_at INTEGER NOT NULL, renewed INTEGER NOT NULL DEFAULT 0);"
             "CREATE INDEX IF NOT EXISTS tokens_user ON tokens(user_id);"
             "CREATE TABLE IF NOT EXISTS mail_codes("
             "  mail TEXT NOT NULL, type TEXT NOT NULL, code TEXT NOT NULL, created_at INTEGER NOT NULL,"
             "  expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(mail, type));"
             "CREATE TABLE IF NOT EXISTS feedback("
             "  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL REFERENCES users(id),"
             "  name TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL);"
             "CREATE TABLE IF NOT EXISTS tlog("
             "  id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL, platform TEXT NOT NULL,"
             "  value TEXT, user_id INTEGER, created_at INTEGER NOT NULL);");
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    return true;
}

std::optional<User> Store::userByMail(const std::string &mail)
{
    std::lock_guard lock(mutex_);
    // mail is UNIQUE, so at most one row matches; the comparison uses SQLite's default byte-wise
    // collation, so letter case matters.
    Stmt s(db_, "SELECT id, mail, psw_hash, regist_date FROM users WHERE mail = ?1");
    s.bind(1, mail);
    if (!s.step())
        return std::nullopt;
    return User{s.i64(0), s.text(1), s.text(2), s.text(3)};
}

std::optional<User> Store::userById(std::int64_t id)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, mail, psw_hash, regist_date FROM users WHERE id = ?1");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return User{s.i64(0), s.text(1), s.text(2), s.text(3)};
}

std::optional<std::int64_t> Store::createUser(const std::string &mail, const std::string &pswHash,
                                              const std::string &registDate)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO users(mail, psw_hash, regist_date) VALUES(?1, ?2, ?3)");
    s.bind(1, mail).bind(2, pswHash).bind(3, registDate);
    try {
        s.step();
    } catch (const Stmt::ConstraintError &) {
        return std::nullopt;
    }
    // Read under mutex_ right after the insert, so no other insert through this Store can come
    // between; it is the new row's AUTOINCREMENT id.
    return sqlite3_last_insert_rowid(db_);
}

void Store::setPswHash(std::int64_t userId, const std::string &pswHash)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE users SET psw_hash = ?1 WHERE id = ?2");
    // An unknown userId matches no row and returns without any error.
    s.bind(1, pswHash).bind(2, userId).step();
}

std::string Store::issueToken(std::int64_t userId, std::int64_t expiresAt)
{
    // 32 random bytes give 64 hex digits, made before locking since no database state is needed.
    // Only sha256Hex(token) is stored, so the raw token exists only in the returned value; an
    // unknown userId fails the foreign key and step throws ConstraintError.
    const std::string token = randomHex(32);
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO tokens(token_hash, user_id, expires_at) VALUES(?1, ?2, ?3)");
    s.bind(1, sha256Hex(token)).bind(2, userId).bind(3, expiresAt).step();
    return token;
}

TokenInfo Store::checkToken(const std::string &token, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT user_id, expires_at, renewed FROM tokens WHERE token_hash = ?1");
    s.bind(1, sha256Hex(token));
    // An unknown hash returns the default TokenInfo, whose state is Unknown and whose fields are
    // zero.
    if (!s.step())
        return {};
    TokenInfo info;
    info.userId = s.i64(0);
    info.expiresAt = s.i64(1);
    info.renewed = s.i64(2) != 0;
    // The bound is inclusive: with expiresAt 1000 and now 1000 the token is already Expired.
    info.state = info.expiresAt <= now ? TokenState::Expired : TokenState::Valid;
    return info;
}

void Store::markRenewed(const std::string &token)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE tokens SET renewed = 1 WHERE token_hash = ?1");
    s.bind(1, sha256Hex(token)).step();
}

void Store::deleteToken(const std::string &token)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM tokens WHERE token_hash = ?1");
    s.bind(1, sha256Hex(token)).step();
}

void Store::deleteUserTokens(std::int64_t userId)
{
    std::lock_guard lock(mutex_);
    // Removes all of the user's tokens in one statement; zero matches is not an error.
    Stmt s(db_, "DELETE FROM tokens WHERE user_id = ?1");
    s.bind(1, userId).step();
}

bool Store::setTokenExpiry(const std::string &token, std::int64_t expiresAt)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "UPDATE tokens SET expires_at = ?1 WHERE token_hash = ?2");
    s.bind(1, expiresAt).bind(2, sha256Hex(token)).step();
    // sqlite3_changes counts rows touched by the last statement on this connection, and with
    // mutex_ held that is this UPDATE; false means no stored token has this hash.
    return sqlite3_changes(db_) > 0;
}

std::optional<MailCode> Store::mailCode(const std::string &mail, const std::string &type)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT code, created_at, expires_at, attempts FROM mail_codes WHERE mail = ?1 AND type = ?2");
    s.bind(1, mail).bind(2, type);
    if (!s.step())
        return std::nullopt;
    return MailCode{s.text(0), s.i64(1), s.i64(2), static_cast<int>(s.i64(3))};
}

void Store::putMailCode(const std::string &mail, const std::string &type, const MailCode &code)
{
    std::lock_guard lock(mutex_);
    // INSERT OR REPLACE on the (mail, type) key replaces any earlier code and resets attempts to
    // 0, whatever code.attempts holds.
    Stmt s(db_, "INSERT OR REPLACE INTO mail_codes(mail, type, code, created_at, expires_at, attempts)"
                " VALUES(?1, ?2, ?3, ?4, ?5, 0)");
    s.bind(1, mail).bind(2, type).bind(3, code.code).bind(4, code.createdAt).bind(5, code.expiresAt).step();
}

void Store::bumpMailCodeAttempts(const std::string &mail, const std::string &type)
{
    std::lock_guard lock(mutex_);
    // Counting in SQL makes the read-modify-write one statement; a missing row stays missing.
    Stmt s(db_, "UPDATE mail_codes SET attempts = attempts + 1 WHERE mail = ?1 AND type = ?2");
    s.bind(1, mail).bind(2, type).step();
}

void Store::deleteMailCode(const std::string &mail, const std::string &type)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM mail_codes WHERE mail = ?1 AND type = ?2");
    s.bind(1, mail).bind(2, type).step();
}

void Store::addFeedback(std::int64_t userId, const std::string &name, const std::string &content, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO feedback(user_id, name, content, created_at) VALUES(?1, ?2, ?3, ?4)");
    s.bind(1, userId).bind(2, name).bind(3, content).bind(4, now).step();
}

void Store::addLog(std::int64_t type, const std::string &platform, const std::optional<std::string> &value,
                   std::optional<std::int64_t> userId, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "INSERT INTO tlog(type, platform, value, user_id, created_at) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, type).bind(2, platform);
    // An empty optional becomes SQL NULL rather than empty text or 0, so logs can tell an absent
    // value from an empty one.
    if (value)
        s.bind(3, *value);
    else
        s.bindNull(3);
    if (userId)
        s.bind(4, *userId);
    else
        s.bindNull(4);
    s.bind(5, now).step();
}

std::vector<FeedbackRow> Store::feedback()
{
    std::lock_guard lock(mutex_);
    // The inner JOIN drops feedback whose user row is missing; ordering by the AUTOINCREMENT id
    // returns rows in insertion order.
    Stmt s(db_, "SELECT users.mail, feedback.name, feedback.content, feedback.created_at"
                " FROM feedback JOIN users ON users.id = feedback.user_id ORDER BY feedback.id");
    std::vector<FeedbackRow> rows;
    while (s.step())
        rows.push_back({s.text(0), s.text(1), s.text(2), s.i64(3)});
    return rows;
}

std::vector<LogRow> Store::logs()
{
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT type, platform, value, created_at FROM tlog ORDER BY id");
    std::vector<LogRow> rows;
    while (s.step()) {
        LogRow row{s.i64(0), s.text(1), std::nullopt, s.i64(3)};
        // NULL is tested explicitly because text() turns it into an empty string, which would lose
        // the difference addLog stored.
        if (!s.isNull(2))
            row.value = s.text(2);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace yq
