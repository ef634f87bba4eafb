#pragma once

#include "article.h"
#include "store_failure.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ArticleJournal;
class QThread;
class QTimer;
class DbError;
class SqliteDb;
class DbWorker;

// The only code that touches the local database. One SQLite connection lives on the store's own worker
// thread; every operation is queued there in call order (FIFO) and completes back on the calling (UI)
// thread. Writes are queued the moment they are called, so a task dropped without awaiting still writes.
// Saves of the same stored article (and values of the same key) still queued coalesce into the newest one.
// A save of the article being written stores only its edit (see ArticleJournal); the full body is folded
// into article.content after a pause of pauseBeforeFold, on a switch, on delete and on close.
class DbHelper : public QObject {
    Q_OBJECT
public:
    static DbHelper &instance();
    ~DbHelper() override;

    // Opens (creating when missing) the database in dir, or in the application-support folder when dir is
    // empty. A file that cannot be opened as our database is left exactly as it was. The check that reads
    // the whole file may be left to run after init, in queue order: verify awaits it, and the first write
    // runs it at the latest (a damaged file then fails that write and is closed untouched).
    QCoro::Task<bool> init(QString dir = {});
    // False when the store is not open, or when the whole-file check init left finds the file damaged; the
    // store is then closed and errorString says why.
    QCoro::Task<bool> verify();
    QString errorString() const; // why init or verify failed
    QString databasePath() const;
    bool isOpen() const;

    QCoro::Task<std::optional<QString>> getKV(QString key);
    QCoro::Task<> setKV(QString key, QString value);
    QCoro::Task<> delKV(QString key);

    QCoro::Task<std::optional<Article>> getArticle(qint64 id);
    // Returns the id (a new one for autoId). New articles (autoId) never coalesce: each gets its own row.
    QCoro::Task<qint64> saveArticle(Article article);
    QCoro::Task<> delArticle(qint64 id);
    // Every article in ascending id order.
    QCoro::Task<QList<AtcInfo>> getAllAtcInfoLs();

    // 800 x 500 when nothing (or nothing readable) is stored.
    QCoro::Task<QSizeF> getWindowSize();
    QCoro::Task<> saveWindowSize(QSizeF size);

    // Runs fn on the store's connection, in queue order, as a write (maintenance and tests).
    QCoro::Task<> withConnection(QString operation, std::function<void(SqliteDb &)> fn);

    void flush(); // blocks until every queued operation has run (at exit and in tests)
    void close(); // flush, then close the connection; init may open it again

    static QString windowSizeText(QSizeF size);
    static std::optional<QSizeF> parseWindowSize(const QString &text);
    static constexpr QSizeF defaultWindowSize() { return {800.0, 500.0}; }
    static constexpr int pauseBeforeFold = 1000; // ms

Q_SIGNALS:
    // On the UI thread. A failed write is logged too; the awaiting caller still gets its DbError. A failed
    // save never loses the text the caller holds: its next save writes that article's whole state.
    void storeFailed(const StoreFailure &failure);
    // The first write that succeeds after one or more failed.
    void storeRecovered();

private:
    DbHelper();

    struct SaveTicket;
    template <typename T>
    struct JobAwaiter;

    // Queues fn on the worker; the returned awaiter resumes on this object's thread with its result.
    template <typename T>
    JobAwaiter<T> run(std::function<T(SqliteDb &)> fn);
    // Like run, for a job that writes: its failure is logged and signalled, its success after failures too.
    template <typename T>
    JobAwaiter<T> write(QString operation, std::function<T(SqliteDb &)> fn);
    void onWriteDone(const QString &operation, const DbError *error); // worker thread
    void checkWholeFileNow(); // worker thread; throws DbError (and closes) when the file is damaged
    void foldJournal(); // worker thread; a failure is reported like a failed save
    void foldWhenPaused(); // worker thread
    void post(std::function<void()> job);
    void ensureThread();
    void waitForWorker(std::function<void()> job); // blocks the caller until job has run on the worker

    QThread *m_thread = nullptr;
    DbWorker *m_worker = nullptr;
    std::unique_ptr<SqliteDb> m_db; // touched only on the worker thread once open
    std::unique_ptr<ArticleJournal> m_journal; // worker thread
    QTimer *m_foldTimer = nullptr; // worker thread
    bool m_open = false;
    QString m_error;
    QString m_path;
    bool m_failing = false; // worker thread: the last write failed
    bool m_wholeFileCheckLeft = false; // worker thread: init left the whole-file check to run later
    // Writes still queued, by article id and by key; UI thread only.
    QHash<qint64, std::shared_ptr<SaveTicket>> m_queuedSaves;
    QHash<QString, std::shared_ptr<SaveTicket>> m_queuedKVs;
};
