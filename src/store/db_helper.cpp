#include "db_helper.h"

#include "article_journal.h"
#include "kv_keys.h"
#include "sqlite_db.h"
#include "text_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <coroutine>
#include <exception>
#include <future>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStore, "yanqi.store")

namespace {

constexpr int kSchemaVersion = 2;
const auto kFileName = u"yanqi.db"_s;

struct Done {};

struct OpenResult {
    bool ok = false;
    QString error;
    QString path;
    bool wholeFileCheckLeft = false; // see checkExisting
};

// The folder and the files hold the writer's articles and the login token: user-only, also when an older
// version or a copy made them wider. (Windows folders under the profile are private already.)
void makeUserOnly(const QString &path, bool folder)
{
#ifdef Q_OS_UNIX
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (folder)
        permissions |= QFile::ExeOwner;
    if (QFileInfo::exists(path) && QFile::permissions(path) != permissions && !QFile::setPermissions(path, permissions))
        qCWarning(lcStore).noquote() << "Cannot make" << path << "user-only";
#else
    Q_UNUSED(path);
    Q_UNUSED(folder);
#endif
}

void makeStoreFilesUserOnly(const QString &databasePath)
{
    for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s})
        makeUserOnly(databasePath + suffix, false);
}

// Creates dir (and missing parents); the last level is made user-only, as it holds the writer's articles.
bool makeStoreDir(const QString &dir, QString *error)
{
    const QFileInfo info(dir);
    if (info.exists()) {
        if (info.isDir()) {
            makeUserOnly(dir, true);
            return true;
        }
        *error = u"not a folder: "_s + dir;
        return false;
    }
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    if (!QDir().mkpath(parent) || !QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = u"cannot create the folder "_s + dir;
        return false;
    }
    return true;
}

bool hasSqliteHeader(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read "_s + path + u": "_s + file.errorString();
        return false;
    }
    static const QByteArray magic("SQLite format 3\0", 16);
    if (file.read(16) != magic) {
        *error = u"not a database: "_s + path;
        return false;
    }
    return true;
}

bool tableHasColumns(SqliteDb &db, const char *table, const QStringList &columns)
{
    SqliteStmt stmt = db.prepare("SELECT name FROM pragma_table_xinfo(?1)");
    stmt.bind(1, QString::fromLatin1(table));
    QStringList found;
    while (stmt.step())
        found << stmt.textAt(0);
    for (const QString &column : columns) {
        if (!found.contains(column))
            return false;
    }
    return true;
}

// Reads every page of the file: throws when it is damaged.
void checkWholeFile(SqliteDb &db)
{
    SqliteStmt check = db.prepare("PRAGMA quick_check(1)");
    if (!check.step() || check.textAt(0) != u"ok"_s)
        throw DbError(u"the database is damaged: "_s + check.textAt(0));
}

// Everything an existing file must pass, through a read-only connection, before we open it for writing.
// The whole-file check reads every page, so its time grows with the store: when neither opening nor closing
// writes to the file (it is in WAL mode with an empty log, so a close has nothing to copy back; its schema
// is current; no edits are left to fold), it is left for later and this returns true; DbHelper then runs it
// behind the first frame and before the first write.
bool checkExisting(const QString &path)
{
    const QFileInfo log(path + u"-wal"_s);
    const bool logEmpty = !log.exists() || log.size() == 0;
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadOnly);
    SqliteStmt version = db.prepare("PRAGMA user_version");
    if (!version.step())
        db.fail("user_version");
    const qint64 userVersion = version.int64At(0);
    const auto hasTables = [&] {
        return tableHasColumns(db, "article", {u"id"_s, u"title"_s, u"content"_s, u"is_empty"_s})
               && tableHasColumns(db, "key_value", {u"id"_s, u"key"_s, u"value"_s})
               && (userVersion < 2
                   || tableHasColumns(db, "article_edit",
                                      {u"seq"_s, u"article_id"_s, u"position"_s, u"removed"_s, u"inserted"_s,
                                       u"title"_s}));
    };
    const auto opensWithoutWriting = [&] {
        SqliteStmt mode = db.prepare("PRAGMA journal_mode");
        if (!mode.step() || mode.textAt(0) != u"wal"_s)
            return false;
        SqliteStmt edits = db.prepare("SELECT EXISTS (SELECT 1 FROM article_edit)");
        return edits.step() && edits.int64At(0) == 0;
    };
    if (logEmpty && userVersion == kSchemaVersion && hasTables() && opensWithoutWriting())
        return true;
    checkWholeFile(db);
    if (userVersion > kSchemaVersion)
        throw DbError(u"the database was made by a newer version (schema %1)"_s.arg(userVersion));
    if (userVersion == 0) {
        SqliteStmt tables = db.prepare("SELECT count(*) FROM sqlite_schema");
        if (tables.step() && tables.int64At(0) > 0)
            throw DbError(u"the file holds another program's database"_s);
        return false;
    }
    if (!hasTables())
        throw DbError(u"the database is missing its tables"_s);
    return false;
}

void migrate(SqliteDb &db)
{
    db.transaction([&] {
        SqliteStmt version = db.prepare("PRAGMA user_version");
        if (!version.step())
            db.fail("user_version");
        const qint64 from = version.int64At(0);
        if (from < 1) {
            // is_empty is computed when a row is written and sits before content in the record, so the
            // article list never has to read article bodies.
            db.exec("CREATE TABLE article ("
                    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " title TEXT,"
                    " is_empty INTEGER GENERATED ALWAYS AS (coalesce(title, '') = '' AND coalesce(content, '') = '') STORED,"
                    " content TEXT);"
                    "CREATE TABLE key_value ("
                    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                    " key TEXT NOT NULL UNIQUE,"
                    " value TEXT);");
        }
        if (from < 2) {
            // The edits made since an article was last folded into article.content, in order: position and
            // removed count in UTF-16 units, title only when it changed. No index and no AUTOINCREMENT, so an
            // appended row touches a single page.
            db.exec("CREATE TABLE article_edit ("
                    " seq INTEGER PRIMARY KEY,"
                    " article_id INTEGER NOT NULL,"
                    " position INTEGER NOT NULL,"
                    " removed INTEGER NOT NULL,"
                    " inserted TEXT NOT NULL,"
                    " title TEXT);"
                    "PRAGMA user_version = 2;");
        }
    });
}

OpenResult openStore(SqliteDb &db, const QString &dir)
{
    OpenResult result;
    db.close();
    if (dir.isEmpty()) {
        result.error = u"the application-support folder cannot be found"_s;
        return result;
    }
    if (!makeStoreDir(dir, &result.error))
        return result;
    result.path = QDir(dir).absoluteFilePath(kFileName);
    try {
        const QFileInfo info(result.path);
        const bool fresh = !info.exists() || (info.isFile() && info.size() == 0);
        if (info.exists() && !info.isFile())
            throw DbError(u"not a file: "_s + result.path);
        if (!fresh) {
            if (!hasSqliteHeader(result.path, &result.error))
                return result;
            result.wholeFileCheckLeft = checkExisting(result.path);
        }
        db.open(result.path, fresh ? SqliteDb::Mode::ReadWriteCreate : SqliteDb::Mode::ReadWrite);
        if (db.isReadOnly())
            throw DbError(u"the database file is read-only"_s);
        makeStoreFilesUserOnly(result.path);
        db.exec("PRAGMA busy_timeout = 5000");
        {
            SqliteStmt journal = db.prepare("PRAGMA journal_mode = WAL");
            if (journal.step() && journal.textAt(0) != u"wal"_s)
                qCInfo(lcStore) << "WAL journal not available; using" << journal.textAt(0);
        }
        // Every commit reaches the disk before the write counts as done.
        db.exec("PRAGMA synchronous = FULL");
        // A short WAL: checkpoints copy little at a time and the file is cut back after each.
        db.exec("PRAGMA wal_autocheckpoint = 100; PRAGMA journal_size_limit = 1048576");
        // Builds that zero every freed page by default would write a folded body's old pages again, doubling
        // the bytes of each fold; deleted rows are still cleared where that costs no extra write.
        db.exec("PRAGMA secure_delete = FAST");
        migrate(db);
        makeStoreFilesUserOnly(result.path); // the WAL files may be new
        result.ok = true;
    } catch (const DbError &e) {
        db.close();
        result.error = e.message();
    }
    return result;
}

} // namespace

// Lives on the store thread; a functor posted to it runs there, in posting order.
class DbWorker : public QObject {};

struct DbHelper::SaveTicket {
    std::atomic<bool> superseded{false};
};

template <typename T>
struct DbHelper::JobAwaiter {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };

    DbHelper *helper;
    std::function<T(SqliteDb &)> fn;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        SqliteDb *db = helper->m_db.get();
        DbHelper *target = helper;
        helper->post([db, target, handle, job = std::move(fn), result = state] {
            try {
                result->value.emplace(job(*db));
            } catch (...) {
                result->error = std::current_exception();
            }
            // Back to the caller's thread; results arrive in the order the jobs ran.
            QMetaObject::invokeMethod(target, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }

    T await_resume()
    {
        if (state->error)
            std::rethrow_exception(state->error);
        return std::move(*state->value);
    }
};

DbHelper &DbHelper::instance()
{
    // Never destroyed: the store thread is stopped by a post routine while the application still exists.
    static DbHelper *helper = new DbHelper;
    return *helper;
}

DbHelper::DbHelper() : m_db(std::make_unique<SqliteDb>()), m_journal(std::make_unique<ArticleJournal>(*m_db)) {}

DbHelper::~DbHelper()
{
    close();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void DbHelper::ensureThread()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(u"yanqi-store"_s);
    m_worker = new DbWorker;
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // The queue is drained and the database closed before the application object goes away.
    qAddPostRoutine([] {
        DbHelper &self = DbHelper::instance();
        self.close();
        if (self.m_thread) {
            self.m_thread->quit();
            self.m_thread->wait();
            delete self.m_thread;
            self.m_thread = nullptr;
            self.m_worker = nullptr;
            self.m_foldTimer = nullptr;
        }
    });
}

void DbHelper::post(std::function<void()> job)
{
    ensureThread();
    QMetaObject::invokeMethod(m_worker, std::move(job), Qt::QueuedConnection);
}

template <typename T>
DbHelper::JobAwaiter<T> DbHelper::run(std::function<T(SqliteDb &)> fn)
{
    return JobAwaiter<T>{this, std::move(fn)};
}

template <typename T>
DbHelper::JobAwaiter<T> DbHelper::write(QString operation, std::function<T(SqliteDb &)> fn)
{
    return run<T>([this, operation, fn = std::move(fn)](SqliteDb &db) -> T {
        try {
            checkWholeFileNow();
            T result = fn(db);
            onWriteDone(operation, nullptr);
            return result;
        } catch (const DbError &e) {
            m_journal->distrust();
            onWriteDone(operation, &e);
            throw;
        }
    });
}

void DbHelper::checkWholeFileNow()
{
    if (!m_wholeFileCheckLeft)
        return;
    m_wholeFileCheckLeft = false;
    try {
        checkWholeFile(*m_db);
    } catch (const DbError &e) {
        // Nothing was written: closing leaves the file as it was found.
        m_journal->reset();
        m_db->close();
        const QString reason = e.message();
        qCWarning(lcStore).noquote() << "The store file is damaged; closed untouched:" << reason;
        QMetaObject::invokeMethod(this, [this, reason] {
            m_open = false;
            m_error = reason;
        }, Qt::QueuedConnection);
        throw;
    }
}

void DbHelper::foldJournal()
{
    if (!m_journal->hasUnfolded() || !m_db->isOpen())
        return;
    try {
        m_journal->fold();
        onWriteDone(u"saveArticle"_s, nullptr);
    } catch (const DbError &e) {
        m_journal->distrust();
        onWriteDone(u"saveArticle"_s, &e);
    }
}

void DbHelper::foldWhenPaused()
{
    if (!m_journal->hasUnfolded())
        return;
    if (!m_foldTimer) {
        m_foldTimer = new QTimer(m_worker);
        m_foldTimer->setSingleShot(true);
        m_foldTimer->setInterval(pauseBeforeFold);
        connect(m_foldTimer, &QTimer::timeout, m_worker, [this] { foldJournal(); });
    }
    m_foldTimer->start();
}

void DbHelper::onWriteDone(const QString &operation, const DbError *error)
{
    if (!error) {
        if (m_failing) {
            m_failing = false;
            qCInfo(lcStore) << "Store writes succeed again";
            QMetaObject::invokeMethod(this, [this] { Q_EMIT storeRecovered(); }, Qt::QueuedConnection);
        }
        return;
    }
    m_failing = true;
    const StoreFailure failure{operation, error->code(), error->message(), error->systemErrno()};
    qCWarning(lcStore).noquote() << u"DbHelper."_s + failure.operation << "failed:" << failure.reason
                                 << "(code" << failure.sqliteCode << ")";
    QMetaObject::invokeMethod(this, [this, failure] { Q_EMIT storeFailed(failure); }, Qt::QueuedConnection);
}

QCoro::Task<bool> DbHelper::init(QString dir)
{
    if (m_open)
        close();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // GCC 12 mishandles temporaries with destructors inside a co_await expression: keep jobs in named locals.
    auto job = run<OpenResult>([this, dir](SqliteDb &db) {
        m_journal->reset();
        OpenResult result = openStore(db, dir);
        m_wholeFileCheckLeft = result.ok && result.wholeFileCheckLeft;
        if (result.ok) {
            // Edits a killed run left unfolded; until this succeeds, readers replay them.
            try {
                m_journal->recover();
            } catch (const DbError &e) {
                qCWarning(lcStore).noquote() << "Folding the edit journal failed:" << e.message();
            }
        }
        return result;
    });
    const OpenResult result = co_await job;
    m_open = result.ok;
    m_error = result.error;
    m_path = result.path;
    if (!result.ok)
        qCWarning(lcStore).noquote() << "DbHelper.init failed:" << result.error;
    co_return result.ok;
}

QCoro::Task<bool> DbHelper::verify()
{
    auto job = run<bool>([this](SqliteDb &) {
        try {
            checkWholeFileNow();
        } catch (const DbError &) {
            return false;
        }
        return true;
    });
    const bool sound = co_await job;
    co_return sound && m_open; // a damaged file's closing reached this thread before this answer
}

QString DbHelper::errorString() const
{
    return m_error;
}

QString DbHelper::databasePath() const
{
    return m_path;
}

bool DbHelper::isOpen() const
{
    return m_open;
}

QCoro::Task<std::optional<QString>> DbHelper::getKV(QString key)
{
    auto job = run<std::optional<QString>>([key](SqliteDb &db) -> std::optional<QString> {
        SqliteStmt stmt = db.prepare("SELECT value FROM key_value WHERE key = ?1 LIMIT 1");
        stmt.bind(1, key);
        if (!stmt.step())
            return std::nullopt;
        return stmt.textAt(0);
    });
    co_return co_await job;
}

QCoro::Task<> DbHelper::setKV(QString key, QString value)
{
    // Like article saves, a queued value is dropped when a newer one for the same key is queued behind it
    // (a window resize stores its size many times a second).
    auto ticket = std::make_shared<SaveTicket>();
    if (const auto queued = m_queuedKVs.value(key))
        queued->superseded = true;
    m_queuedKVs.insert(key, ticket);
    const auto forget = qScopeGuard([this, key, ticket] {
        if (m_queuedKVs.value(key) == ticket)
            m_queuedKVs.remove(key);
    });
    auto job = write<Done>(u"setKV"_s, [key, value, ticket](SqliteDb &db) {
        if (ticket->superseded.load())
            return Done{};
        db.prepare("INSERT OR REPLACE INTO key_value (key, value) VALUES (?1, ?2)").bind(1, key).bind(2, value).exec();
        return Done{};
    });
    co_await job;
}

QCoro::Task<> DbHelper::delKV(QString key)
{
    auto job = write<Done>(u"delKV"_s, [key](SqliteDb &db) {
        db.prepare("DELETE FROM key_value WHERE key = ?1").bind(1, key).exec();
        return Done{};
    });
    co_await job;
}

QCoro::Task<std::optional<Article>> DbHelper::getArticle(qint64 id)
{
    auto job = run<std::optional<Article>>([this, id](SqliteDb &) {
        if (m_journal->activeId() != id)
            foldJournal();
        return m_journal->get(id);
    });
    co_return co_await job;
}

QCoro::Task<qint64> DbHelper::saveArticle(Article article)
{
    std::shared_ptr<SaveTicket> ticket;
    const qint64 givenId = article.id;
    if (givenId != Article::autoId) {
        ticket = std::make_shared<SaveTicket>();
        if (const auto queued = m_queuedSaves.value(givenId))
            queued->superseded = true;
        m_queuedSaves.insert(givenId, ticket);
    }
    const auto forget = qScopeGuard([this, givenId, ticket] {
        if (ticket && m_queuedSaves.value(givenId) == ticket)
            m_queuedSaves.remove(givenId);
    });
    auto job = write<qint64>(u"saveArticle"_s, [this, article = std::move(article), ticket](SqliteDb &) {
        // A newer save of the same article is queued behind this one and writes a later state.
        if (ticket && ticket->superseded.load())
            return article.id;
        const qint64 id = m_journal->save(article);
        foldWhenPaused();
        return id;
    });
    co_return co_await job;
}

QCoro::Task<> DbHelper::delArticle(qint64 id)
{
    auto job = write<Done>(u"delArticle"_s, [this, id](SqliteDb &) {
        m_journal->remove(id);
        return Done{};
    });
    co_await job;
}

QCoro::Task<QList<AtcInfo>> DbHelper::getAllAtcInfoLs()
{
    auto job = run<QList<AtcInfo>>([this](SqliteDb &) { return m_journal->list(); });
    co_return co_await job;
}

QCoro::Task<QSizeF> DbHelper::getWindowSize()
{
    const std::optional<QString> text = co_await getKV(KvKey::windowSize);
    if (!text)
        co_return defaultWindowSize();
    if (const auto size = parseWindowSize(*text))
        co_return *size;
    qCWarning(lcStore).noquote() << "Unreadable window size" << *text << "- using the default";
    co_return defaultWindowSize();
}

QCoro::Task<> DbHelper::saveWindowSize(QSizeF size)
{
    return setKV(KvKey::windowSize, windowSizeText(size));
}

QString DbHelper::windowSizeText(QSizeF size)
{
    return TextUtils::doubleText(size.width()) + u',' + TextUtils::doubleText(size.height());
}

std::optional<QSizeF> DbHelper::parseWindowSize(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    bool okWidth = false;
    bool okHeight = false;
    const double width = parts[0].trimmed().toDouble(&okWidth);
    const double height = parts[1].trimmed().toDouble(&okHeight);
    if (!okWidth || !okHeight || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
        return std::nullopt;
    return QSizeF(width, height);
}

QCoro::Task<> DbHelper::withConnection(QString operation, std::function<void(SqliteDb &)> fn)
{
    auto job = write<Done>(operation, [fn = std::move(fn)](SqliteDb &db) {
        fn(db);
        return Done{};
    });
    co_await job;
}

void DbHelper::waitForWorker(std::function<void()> job)
{
    // Shared with the worker: the waiting side may return while the worker is still inside set_value.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // FIFO: everything queued before runs first.
    post([done, job = std::move(job)] {
        job();
        done->set_value();
    });
    finished.wait();
}

void DbHelper::flush()
{
    if (!m_thread || !m_thread->isRunning() || QThread::currentThread() == m_thread)
        return;
    waitForWorker([] {});
}

void DbHelper::close()
{
    if (!m_thread || !m_thread->isRunning() || QThread::currentThread() == m_thread)
        return;
    waitForWorker([this] {
        foldJournal();
        if (m_foldTimer)
            m_foldTimer->stop();
        m_journal->reset();
        m_db->close();
        m_wholeFileCheckLeft = false;
    });
    m_open = false;
}
