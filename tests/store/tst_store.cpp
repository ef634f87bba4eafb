/*
 * Tests DbHelper, the shared article and key-value store on SQLite in WAL mode, through its
 * coroutine API. init gives each test a fresh temporary folder, and cleanup closes the store
 * before that folder goes. Helper functions open a second read-only connection to inspect the file
 * the way another tool would. An article save is either written whole or stored as an edit in the
 * article_edit journal, which is later folded back into article.content. The tests cover replay,
 * when folding happens, coalescing of queued writes, failure and recovery signals, file
 * permissions, and unopenable or damaged files being left byte-for-byte as found.
 */
#include "article_journal.h"
#include "await_task.h"
#include "damaged_store.h"
#include "kill_trials.h"
#include "db_helper.h"
#include "sqlite_db.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file can't be opened, so an unreadable path digests the same
// before and after.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A second connection to the store file, as an outside tool would open it.
qint64 scalar(const QString &path, const char *sql)
{
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadOnly);
    SqliteStmt stmt = db.prepare(sql);
    // Returns -1 when the query yields no row. The duplicate-key check relies on this, since its
    // GROUP BY … HAVING query returns no rows when every key is unique.
    return stmt.step() ? stmt.int64At(0) : -1;
}

// What a reader holds once the journal is replayed over the folded body, through a second connection.
QString replayedContent(const QString &path, qint64 id)
{
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadOnly);
    SqliteStmt row = db.prepare("SELECT content FROM article WHERE id = ?1");
    row.bind(1, id);
    if (!row.step())
        return u"<missing>"_s;
    QString text = row.textAt(0);
    SqliteStmt edits = db.prepare("SELECT position, removed, inserted FROM article_edit WHERE article_id = ?1 ORDER BY seq");
    edits.bind(1, id);
    // Edits are applied in seq order, and each one's position refers to the text as the previous
    // edit left it.
    while (edits.step())
        applyEdit(text, JournalEdit{edits.int64At(0), edits.int64At(1), edits.textAt(2)});
    return text;
}

qint64 journalRows(const QString &path, qint64 id)
{
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadOnly);
    SqliteStmt stmt = db.prepare("SELECT count(*) FROM article_edit WHERE article_id = ?1");
    stmt.bind(1, id);
    return stmt.step() ? stmt.int64At(0) : -1;
}

QString foldedContent(const QString &path, qint64 id)
{
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadOnly);
    SqliteStmt row = db.prepare("SELECT content FROM article WHERE id = ?1");
    row.bind(1, id);
    return row.step() ? row.textAt(0) : u"<missing>"_s;
}

// A marker used only in journalReplaysEveryEditShape rows. When met, the test reads another
// article instead of saving a body.
const QString kFold = u"<fold>"_s;

} // namespace

class TstStore : public QObject {
    Q_OBJECT
private:
    // Recreated in init, so each test starts with an empty folder; cleanup resets it only after
    // the store is closed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // DbHelper is one shared instance, so each test must leave it closed for the next init to
    // reopen it in a new folder.
    DbHelper &db = DbHelper::instance();

    QString storeDir() const { return m_dir->filePath(u"store"_s); }

    // The extended code of the DbError the save ends with, 0 when it succeeds. (A task that throws would
    // never end a test's local event loop.)
    QCoro::Task<int> saveErrorCode(Article article)
    {
        try {
            co_await db.saveArticle(std::move(article));
        } catch (const DbError &e) {
            // Returns the full extended code; callers mask it with 0xff to get the primary result.
            co_return e.code();
        }
        co_return 0;
    }
    // The -wal, -shm and -journal sibling files are addressed by appending their suffix to this
    // path.
    QString storeFile() const { return QDir(storeDir()).filePath(u"yanqi.db"_s); }

private Q_SLOTS:
    // QStandardPaths test mode moves writable locations to test folders, so
    // defaultFolderIsApplicationSupport never touches the real data folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // await runs the task to completion; a failed init leaves its reason in errorString.
        QVERIFY2(await(db.init(storeDir())), qPrintable(db.errorString()));
    }

    void cleanup()
    {
        db.close();
        m_dir.reset();
    }

    // Each row: a script of "set k v" / "del k" steps, then what getKV returns for one key.
    void keyValueEdgeCases_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected"); // invalid QVariant: absent

        QTest::addRow("nominal: stored value is read back")
            << QStringList{u"set layout_mode 1"_s} << u"layout_mode"_s << QVariant(u"1"_s);
        QTest::addRow("nominal: a second set replaces the first")
            << QStringList{u"set layout_mode 1"_s, u"set layout_mode 2"_s} << u"layout_mode"_s << QVariant(u"2"_s);
        QTest::addRow("robustness: keys are case-sensitive")
            << QStringList{u"set Layout_Mode 1"_s} << u"layout_mode"_s << QVariant();
        QTest::addRow("nominal: missing key is absent") << QStringList{} << u"is_dark"_s << QVariant();
        QTest::addRow("nominal: delete removes the key")
            << QStringList{u"set is_dark true"_s, u"del is_dark"_s} << u"is_dark"_s << QVariant();
        QTest::addRow("robustness: deleting an unknown key does nothing")
            << QStringList{u"set is_dark false"_s, u"del never_stored"_s} << u"is_dark"_s << QVariant(u"false"_s);
        // The trailing space splits into an empty third word, so the stored value is an empty
        // string, and it must read back as present.
        QTest::addRow("robustness: empty value is not absent")
            << QStringList{u"set last_email "_s} << u"last_email"_s << QVariant(QString());
        QTest::addRow("robustness: set after delete")
            << QStringList{u"set text_scale 1.1"_s, u"del text_scale"_s, u"set text_scale 1.2"_s} << u"text_scale"_s
            << QVariant(u"1.2"_s);
        QTest::addRow("robustness: quotes and SQL stay plain text")
            << QStringList{u"set cur_token x');DROP_TABLE_key_value;--"_s} << u"cur_token"_s
            << QVariant(u"x');DROP_TABLE_key_value;--"_s);
        QTest::addRow("nominal: non-ASCII value")
            << QStringList{u"set last_email 写作者@例子.中国"_s} << u"last_email"_s << QVariant(u"写作者@例子.中国"_s);
    }
    void keyValueEdgeCases()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        for (const QString &step : std::as_const(steps)) {
            // The value is every word after the key, joined again with spaces, so values may
            // contain spaces.
            const QStringList words = step.split(u' ');
            if (words[0] == u"set"_s)
                await(db.setKV(words[1], words.mid(2).join(u' ')));
            else
                await(db.delKV(words[1]));
        }
        const std::optional<QString> value = await(db.getKV(key));
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toString());

        // flush puts queued writes in the file so the second connection can see them.
        db.flush();
        QCOMPARE(scalar(storeFile(), "SELECT count(*) FROM key_value GROUP BY key HAVING count(*) > 1"), -1);
    }

    void newArticleGetsFreshIdAndReadsBack()
    {
        // A body of 35,000 non-ASCII code units, each repetition holding a line feed.
        const QString body = QString(u"第一段\n第二段"_s).repeated(5000);
        const qint64 id = await(db.saveArticle(Article{Article::autoId, u"标题"_s, body}));
        QVERIFY(id > 0);
        const std::optional<Article> read = await(db.getArticle(id));
        QVERIFY(read);
        QCOMPARE(read->id, id);
        QCOMPARE(read->title, u"标题"_s);
        QCOMPARE(read->content, body);
        // An id that was never assigned reads as nullopt and does not throw.
        QVERIFY(!await(db.getArticle(id + 1)).has_value());
    }

    void replacingKeepsPlaceInList()
    {
        const qint64 a = await(db.saveArticle(Article{Article::autoId, u"a"_s, u"1"_s}));
        const qint64 b = await(db.saveArticle(Article{Article::autoId, u"b"_s, u"2"_s}));
        const qint64 c = await(db.saveArticle(Article{Article::autoId, u"c"_s, u"3"_s}));
        // Replacing returns the same id and leaves b between a and c in the list, with its new
        // title.
        QCOMPARE(await(db.saveArticle(Article{b, u"b2"_s, u"22"_s})), b);
        const QList<AtcInfo> list = await(db.getAllAtcInfoLs());
        const QList<AtcInfo> expected{{a, u"a"_s, false}, {b, u"b2"_s, false}, {c, u"c"_s, false}};
        QCOMPARE(list, expected);
        QCOMPARE(await(db.getArticle(b))->content, u"22"_s);
    }

    void emptyDatabaseHasNoArticles() { QVERIFY(await(db.getAllAtcInfoLs()).isEmpty()); }

    void isEmptyFlag_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isEmpty");
        QTest::addRow("both empty") << QString() << QString() << true;
        QTest::addRow("title only") << u"题"_s << QString() << false;
        QTest::addRow("body only") << QString() << u"正文"_s << false;
        QTest::addRow("both") << u"题"_s << u"正文"_s << false;
        // The empty flag does not trim, so a lone line feed counts as content.
        QTest::addRow("untrimmed line feed is content") << QString() << u"\n"_s << false;
    }
    void isEmptyFlag()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(bool, isEmpty);
        const qint64 id = await(db.saveArticle(Article{Article::autoId, title, content}));
        const QList<AtcInfo> list = await(db.getAllAtcInfoLs());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].id, id);
        QCOMPARE(list[0].title, title);
        QCOMPARE(list[0].isEmpty, isEmpty);

        // Emptying a stored article updates the flag too.
        await(db.saveArticle(Article{id, QString(), QString()}));
        QCOMPARE(await(db.getAllAtcInfoLs())[0].isEmpty, true);
    }

    void valuesWrittenByOtherToolsAsNullReadAsEmpty()
    {
        // The store is closed while a raw connection writes NULL title, content and value straight
        // into the tables. Reopening must read them as empty strings.
        db.close();
        {
            SqliteDb raw;
            raw.open(storeFile(), SqliteDb::Mode::ReadWrite);
            raw.exec("INSERT INTO article (title, content) VALUES (NULL, NULL);"
                     "INSERT INTO key_value (key, value) VALUES ('k', NULL)");
        }
        QVERIFY(await(db.init(storeDir())));
        const QList<AtcInfo> list = await(db.getAllAtcInfoLs());
        QCOMPARE(list.size(), 1);
        QVERIFY(list[0].isEmpty);
        const std::optional<Article> article = await(db.getArticle(list[0].id));
        QVERIFY(article && article->title.isEmpty() && article->content.isEmpty());
        // A NULL value is present, read as an empty string, not absent.
        QCOMPARE(await(db.getKV(u"k"_s)), std::optional<QString>(QString()));
    }

    void deletedIdsAreNeverReused()
    {
        const qint64 a = await(db.saveArticle(Article{Article::autoId, u"a"_s, {}}));
        const qint64 b = await(db.saveArticle(Article{Article::autoId, u"b"_s, {}}));
        await(db.delArticle(b));
        await(db.delArticle(b)); // a second delete of the same id does nothing
        // An id that never existed is ignored as well.
        await(db.delArticle(9999));
        QVERIFY(!await(db.getArticle(b)).has_value());
        const qint64 c = await(db.saveArticle(Article{Article::autoId, u"c"_s, {}}));
        // Ids grow past deleted ones instead of reusing b's.
        QVERIFY(c > b);
        db.close();
        // Reopening the store must not reset the id counter either.
        QVERIFY(await(db.init(storeDir())));
        const qint64 d = await(db.saveArticle(Article{Article::autoId, u"d"_s, {}}));
        QVERIFY(d > c);
        const QList<AtcInfo> list = await(db.getAllAtcInfoLs());
        QCOMPARE(list.size(), 3);
        // The list comes back in id order and leaves out the deleted b.
        QCOMPARE(list[0].id, a);
        QCOMPARE(list[1].id, c);
        QCOMPARE(list[2].id, d);
    }

    void queuedWritesOfOneArticleOrKeyCoalesce()
    {
        const qint64 id = await(db.saveArticle(Article{Article::autoId, u"t"_s, u"v0"_s}));
        // Flushed so the row is in the file before the second connection installs its triggers.
        db.flush();
        // A trigger counts the real writes; a second connection holds the write lock so that the saves
        // pile up in the queue behind the first one.
        SqliteDb other;
        other.open(storeFile(), SqliteDb::Mode::ReadWrite);
        // The writes trigger counts UPDATEs of article and kv_writes counts INSERTs into
        // key_value, so each real write shows up as one increment.
        other.exec("CREATE TABLE writes (n INTEGER);"
                   "INSERT INTO writes VALUES (0);"
                   "CREATE TRIGGER count_writes AFTER UPDATE ON article BEGIN UPDATE writes SET n = n + 1; END;"
                   "CREATE TABLE kv_writes (n INTEGER);"
                   "INSERT INTO kv_writes VALUES (0);"
                   "CREATE TRIGGER count_kv_writes AFTER INSERT ON key_value BEGIN UPDATE kv_writes SET n = n + 1; END;");
        // BEGIN IMMEDIATE takes the write lock, so every save started below waits in DbHelper's
        // queue until COMMIT.
        other.exec("BEGIN IMMEDIATE");

        std::vector<QCoro::Task<qint64>> dropped;
        for (int i = 1; i < 50; ++i) {
            dropped.push_back(db.saveArticle(Article{id, u"t"_s, u"v"_s + QString::number(i)}));
            (void)db.saveWindowSize(QSizeF(400 + i, 300));
        }
        QCoro::Task<qint64> last = db.saveArticle(Article{id, u"t"_s, u"v50"_s});
        (void)db.saveWindowSize(QSizeF(1280, 720));
        // Once the lock is released the queue runs. The checks below accept one or two real writes
        // per table, not 50.
        other.exec("COMMIT");

        QCOMPARE(await(std::move(last)), id);
        // Superseded saves still resolve with the article id, even though their own write never
        // reaches the file.
        for (auto &task : dropped)
            QCOMPARE(await(std::move(task)), id);
        // The newest queued body wins.
        QCOMPARE(await(db.getArticle(id))->content, u"v50"_s);
        db.flush();
        const qint64 writes = scalar(storeFile(), "SELECT n FROM writes");
        QVERIFY2(writes >= 1 && writes <= 2, qPrintable(QString::number(writes)));
        const qint64 kvWrites = scalar(storeFile(), "SELECT n FROM kv_writes");
        QVERIFY2(kvWrites >= 1 && kvWrites <= 2, qPrintable(QString::number(kvWrites)));
        QCOMPARE(await(db.getWindowSize()), QSizeF(1280, 720));
    }

    void newArticlesNeverCoalesce()
    {
        // Both saves start before either is awaited. Unlike saves of one id, saves with autoId
        // must stay two separate rows.
        QCoro::Task<qint64> first = db.saveArticle(Article{Article::autoId, u"same"_s, {}});
        QCoro::Task<qint64> second = db.saveArticle(Article{Article::autoId, u"same"_s, {}});
        const qint64 a = await(std::move(first));
        const qint64 b = await(std::move(second));
        QVERIFY(a != b);
        QCOMPARE(await(db.getAllAtcInfoLs()).size(), 2);
    }

    void droppedWritesSurviveCloseAndReopen()
    {
        // Started and never awaited, as the editing area and the settings menu do.
        (void)db.setKV(u"is_dark"_s, u"false"_s);
        (void)db.saveArticle(Article{Article::autoId, u"标题"_s, u"正文"_s});
        (void)db.saveWindowSize(QSizeF(1024, 700));
        // close must drain the queue of un-awaited tasks, because the article is in the file right
        // after it and before any reopen.
        db.close();
        QCOMPARE(scalar(storeFile(), "SELECT count(*) FROM article"), 1);

        QVERIFY(await(db.init(storeDir())));
        QCOMPARE(await(db.getKV(u"is_dark"_s)), std::optional<QString>(u"false"_s));
        QCOMPARE(await(db.getWindowSize()), QSizeF(1024, 700));
        const QList<AtcInfo> list = await(db.getAllAtcInfoLs());
        QCOMPARE(list.size(), 1);
        QCOMPARE(await(db.getArticle(list[0].id))->content, u"正文"_s);
    }

    void storeFileIsReadableByOtherTools()
    {
        await(db.saveArticle(Article{Article::autoId, u"t"_s, u"c"_s}));
        db.flush();
        SqliteDb raw;
        raw.open(storeFile(), SqliteDb::Mode::ReadOnly);
        // SQLite keeps WAL mode in the file itself, so a fresh read-only connection reports it.
        SqliteStmt mode = raw.prepare("PRAGMA journal_mode");
        QVERIFY(mode.step());
        QCOMPARE(mode.textAt(0), u"wal"_s);
        SqliteStmt row = raw.prepare("SELECT id, title, content FROM article");
        QVERIFY(row.step());
        QCOMPARE(row.textAt(2), u"c"_s);
    }

    // Also when they already exist with wider permissions.
    void storeFolderAndFilesAreUserOnly()
    {
#ifdef Q_OS_UNIX
        // Owner read and write plus group and other read, which is wider than the store should
        // leave.
        const auto wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        await(db.saveArticle(Article{Article::autoId, u"t"_s, u"c"_s}));
        db.close();
        QFile(storeFile() + u"-journal"_s).open(QIODevice::WriteOnly); // a leftover of another journal mode
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
            if (QFileInfo::exists(storeFile() + suffix))
                QVERIFY(QFile::setPermissions(storeFile() + suffix, wide));
        }
        QVERIFY(QFile::setPermissions(storeDir(), wide | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));

        QVERIFY(await(db.init(storeDir())));
        await(db.saveArticle(Article{Article::autoId, u"t"_s, u"c"_s}));
        // The owner, group and other bits; the "user" ones depend on who runs the test.
        const auto mode = [](const QString &path) { return int(QFile::permissions(path)) & 0x7077; };
        // 0x7000 is owner read, write and execute with nothing for group or other; for files,
        // 0x6000 below is owner read and write only.
        QCOMPARE(mode(storeDir()), 0x7000);
        for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
            if (!QFileInfo::exists(storeFile() + suffix)) {
                QCOMPARE(suffix, u"-journal"_s); // the engine may remove an empty one
                continue;
            }
            QCOMPARE(mode(storeFile() + suffix), 0x6000);
        }
#endif
    }

    // The file is capped at its size, so the engine answers SQLITE_FULL for real, as on a full disk.
    void failedSaveIsReportedAndRetriedWithTheWholeText()
    {
        const qint64 id = await(db.saveArticle(Article{Article::autoId, u"标题"_s, u"开头"_s}));
        // In memory and written whole: the next save would be an edit against it.
        await(db.saveArticle(Article{id, u"标题"_s, u"开头"_s}));
        QSignalSpy failed(&db, &DbHelper::storeFailed);
        QSignalSpy recovered(&db, &DbHelper::storeRecovered);
        // max_page_count 1 on DbHelper's own connection caps the file, so the next write that
        // needs a page fails with SQLITE_FULL.
        await(db.withConnection(u"cap"_s, [](SqliteDb &c) { c.exec("PRAGMA max_page_count = 1"); }));

        // 200,000 characters need far more than the capped file can hold.
        const Article big{id, u"新标题"_s, u"满"_s.repeated(200000)};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DbHelper.saveArticle failed: .*full"_s));
        // Masking with 0xff strips the extended part of the code, leaving the primary result.
        QCOMPARE(await(saveErrorCode(big)) & 0xff, 13); // SQLITE_FULL
        // QTRY_COMPARE spins the event loop until the signal is seen or the timeout passes.
        QTRY_COMPARE(failed.size(), 1);
        const auto failure = failed[0][0].value<StoreFailure>();
        QCOMPARE(failure.operation, u"saveArticle"_s);
        QVERIFY(failure.diskFull());
        QVERIFY(!failure.reason.isEmpty());
        QCOMPARE(recovered.size(), 0);
        // Nothing half-written: the article still reads as before the failed save.
        QCOMPARE(*await(db.getArticle(id)), (Article{id, u"标题"_s, u"开头"_s}));

        await(db.withConnection(u"uncap"_s, [](SqliteDb &c) { c.exec("PRAGMA max_page_count = 1073741823"); }));
        // Once the cap is lifted, storeRecovered must arrive once, before any new save is made.
        QTRY_COMPARE(recovered.size(), 1);
        const Article next{id, big.title, big.content + u"再"_s};
        await(db.saveArticle(next));
        QCOMPARE(*await(db.getArticle(id)), next);
        // Written whole, not as an edit against a state that never reached the disk.
        QCOMPARE(journalRows(storeFile(), id), 0);
        QCOMPARE(foldedContent(storeFile(), id), next.content);
        db.close();
        QVERIFY(await(db.init(storeDir())));
        QCOMPARE(*await(db.getArticle(id)), next);
        // Reopening emits neither signal again.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(recovered.size(), 1);
    }

    void diskFull_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("systemErrno");
        QTest::addColumn<bool>("full");
        QTest::addRow("SQLITE_FULL") << 13 << 0 << true;
#ifndef Q_OS_WIN
        // SQLITE_IOERR_WRITE is primary code 10 with extended code 3 in the next byte. Paired with
        // ENOSPC it counts as a full disk; this row is added only off Windows.
        QTest::addRow("I/O error, no space") << (10 | (3 << 8)) << int(ENOSPC) << true;
#endif
        QTest::addRow("I/O error, other") << (10 | (3 << 8)) << int(EIO) << false;
        // By these rows, the errno decides fullness only alongside an I/O error: SQLITE_READONLY
        // (8) with ENOSPC is not full.
        QTest::addRow("read-only") << 8 << int(ENOSPC) << false;
    }
    void diskFull()
    {
        QFETCH(int, code);
        QFETCH(int, systemErrno);
        QFETCH(bool, full);
        QCOMPARE((StoreFailure{u"saveArticle"_s, code, u"x"_s, systemErrno}.diskFull()), full);
    }

    // Each row: successive bodies of one article, saved one by one; kFold makes the store fold (a read of
    // another article does). After every step, what a second connection replays is the newest body.
    void journalReplaysEveryEditShape_data()
    {
        QTest::addColumn<QStringList>("bodies");
        const QString emoji = u"😀"_s; // D83D DE00
        QTest::addRow("insert at start, middle, end")
            << QStringList{u"春风"_s, u"又春风"_s, u"又春x风"_s, u"又春x风。"_s, kFold, u"「又春x风。"_s, u"「又春x风。」"_s};
        QTest::addRow("delete at start, middle, end")
            << QStringList{u"一二三四五"_s, u"二三四五"_s, kFold, u"二四五"_s, u"二四"_s, u"二"_s, u""_s};
        QTest::addRow("replace, whole and partial")
            << QStringList{u"明月何时照我还"_s, u"明日何时照我还"_s, u"完全不同"_s, kFold, u"完全相同"_s, u"x"_s};
        QTest::addRow("across a surrogate pair")
            << QStringList{u"a"_s + emoji + u"b"_s, u"a😁b"_s, u"a😁😁b"_s, kFold, u"a😁😂b"_s, u"a😂b"_s,
                           u"ab"_s, u"😀"_s, u"😁"_s, u"😀😀"_s, u"😀"_s};
        QTest::addRow("line feeds (CRLF already normalised)")
            << QStringList{u"一\n二"_s, u"一\n\n二"_s, u"一\n二\n"_s, kFold, u"\n一\n二\n"_s, u"一二"_s};
        // Repeated text lets the diff place the edit at more than one position; only the replayed
        // result is checked.
        QTest::addRow("repeated text, ambiguous edit position")
            << QStringList{u"aaaa"_s, u"aaaaa"_s, u"aaa"_s, u"abababab"_s, u"ababab"_s, kFold, u"abab"_s, u"bab"_s};
        QTest::addRow("long body, small edits")
            << QStringList{u"长"_s.repeated(5000), u"长"_s.repeated(2500) + u"中"_s + u"长"_s.repeated(2500),
                           u"长"_s.repeated(2500) + u"中"_s + u"长"_s.repeated(2499), kFold, u"开"_s + u"长"_s.repeated(5000),
                           u"开"_s + u"长"_s.repeated(4999)};
    }
    void journalReplaysEveryEditShape()
    {
        QFETCH(QStringList, bodies);
        // other exists so that reading it folds id's journal.
        const qint64 id = await(db.saveArticle(Article{Article::autoId, u"题"_s, u""_s}));
        const qint64 other = await(db.saveArticle(Article{Article::autoId, u"另一篇"_s, u"别的"_s}));
        QString current;
        for (const QString &body : std::as_const(bodies)) {
            // After the fold, id has no journal rows and article.content holds the last body
            // saved.
            if (body == kFold) {
                QCOMPARE(await(db.getArticle(other))->content, u"别的"_s);
                QCOMPARE(journalRows(storeFile(), id), 0);
                QCOMPARE(foldedContent(storeFile(), id), current);
                continue;
            }
            await(db.saveArticle(Article{id, u"题"_s, body}));
            current = body;
            QCOMPARE(replayedContent(storeFile(), id), current);
            QCOMPARE(await(db.getArticle(id))->content, current);
        }
        // The bodies after the last kFold leave edits in the journal, and close must fold them.
        QVERIFY(journalRows(storeFile(), id) > 0);
        db.close();
        QCOMPARE(journalRows(storeFile(), id), 0);
        QCOMPARE(foldedContent(storeFile(), id), current);
    }

    void editsNeverCutASurrogatePair_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addRow("same high surrogate") << u"x😀y"_s << u"x😁y"_s;
        QTest::addRow("same low surrogate") << u"x\U0001F600y"_s << u"x\U0001F400y"_s;
        QTest::addRow("pair inserted beside a pair") << u"😀"_s << u"😀😀"_s;
        QTest::addRow("pair removed at the end") << u"ab😀"_s << u"ab"_s;
        QTest::addRow("nothing changed") << u"一二"_s << u"一二"_s;
        QTest::addRow("from empty") << u""_s << u"新"_s;
        QTest::addRow("to empty") << u"旧"_s << u""_s;
    }
    void editsNeverCutASurrogatePair()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // diffTexts gives one edit: a position, a removed count and the inserted text, all in
        // UTF-16 units.
        const JournalEdit edit = diffTexts(before, after);
        QString replayed = before;
        applyEdit(replayed, edit);
        QCOMPARE(replayed, after);
        // A lone surrogate would not survive the UTF-8 round trip, so this checks that inserted
        // holds only whole pairs.
        QCOMPARE(QString::fromUtf8(edit.inserted.toUtf8()), edit.inserted);
        // Neither end of the edit may fall between the halves of a surrogate pair.
        QVERIFY(edit.position == 0 || !before.at(edit.position - 1).isHighSurrogate());
        const qsizetype tail = edit.position + edit.removed;
        QVERIFY(tail == before.size() || !before.at(tail).isLowSurrogate());
        // An unchanged text gives an empty edit, and any change gives a non-empty one.
        QCOMPARE(edit.isEmpty(), before == after);
    }

    // Switching to another article, quitting, and a killed run's leftovers all leave article.content whole.
    void switchingAndQuittingFoldTheJournal()
    {
        const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u""_s}));
        const qint64 b = await(db.saveArticle(Article{Article::autoId, u"乙"_s, u""_s}));
        QString bodyA;
        for (int i = 0; i < 5; ++i) {
            bodyA += u"字"_s;
            await(db.saveArticle(Article{a, u"甲"_s + QString::number(i), bodyA}));
        }
        QVERIFY(journalRows(storeFile(), a) > 0);
        // The list shows the journal's title while it is unfolded.
        QCOMPARE(await(db.getAllAtcInfoLs()).at(0).title, u"甲4"_s);

        // Saving b folds a's journal.
        await(db.saveArticle(Article{b, u"乙"_s, u"一"_s}));
        QCOMPARE(journalRows(storeFile(), a), 0);
        QCOMPARE(foldedContent(storeFile(), a), bodyA);
        await(db.saveArticle(Article{b, u"乙"_s, u"一二"_s}));
        await(db.saveArticle(Article{b, u""_s, u""_s}));
        QVERIFY(journalRows(storeFile(), b) > 0);
        // b now has an empty title and empty content, so the list marks it empty even while its
        // journal is unfolded.
        QCOMPARE(await(db.getAllAtcInfoLs()).at(1), (AtcInfo{b, u""_s, true}));

        // A copy taken now is what a killed run leaves: the journal is in the WAL, unfolded.
        const QString crashed = m_dir->filePath(u"crashed"_s);
        QVERIFY(QDir().mkpath(crashed));
        // Only the main file and its WAL are copied; SQLite rebuilds the -shm index from the WAL
        // on open.
        for (const QString &suffix : {u""_s, u"-wal"_s})
            QVERIFY(QFile::copy(storeFile() + suffix, QDir(crashed).filePath(u"yanqi.db"_s + suffix)));

        db.close();
        QCOMPARE(journalRows(storeFile(), b), 0);
        QCOMPARE(foldedContent(storeFile(), b), u""_s);
        // The query hard-codes 2, which must be b's id for this check to test b.
        QCOMPARE(scalar(storeFile(), "SELECT is_empty FROM article WHERE id = 2"), 1);

        // Opening the copy must fold the journal left in its WAL. Afterwards article_edit is empty
        // and both articles read back with their latest titles and bodies.
        QVERIFY(await(db.init(crashed)));
        const QString copy = QDir(crashed).filePath(u"yanqi.db"_s);
        QCOMPARE(scalar(copy, "SELECT count(*) FROM article_edit"), 0);
        QCOMPARE(*await(db.getArticle(a)), (Article{a, u"甲4"_s, bodyA}));
        QCOMPARE(*await(db.getArticle(b)), (Article{b, u""_s, u""_s}));
        QCOMPARE(foldedContent(copy, b), u""_s);
    }

    // A few trials here; the benchmark runs many more and prints their table.
    void killedWhileTypingLosesNothingAcknowledged()
    {
        db.close();
        // A fixed seed makes the trials repeatable, and each failure message prints its own seed
        // so that trial can be rerun alone.
        QRandomGenerator random(20261216);
        for (int trial = 0; trial < 6; ++trial) {
            const quint32 seed = random.generate();
            // bounded gives a kill step from 0 to steps - 2. result.found is the step the reopened
            // store shows.
            const KillTrials::Result result = KillTrials::runTrial(seed, random.bounded(KillTrials::steps - 1));
            const QByteArray where = "seed " + QByteArray::number(seed) + " killed after step "
                + QByteArray::number(result.killedAfter) + ", reopened at step " + QByteArray::number(result.found);
            QVERIFY2(result.integrityOk, where.constData());
            QVERIFY2(!result.lost(), where.constData());
        }
    }

    void readingAnArticleMakesItsFirstSaveAnEdit()
    {
        const qint64 a = await(db.saveArticle(Article{Article::autoId, u"甲"_s, u"一"_s}));
        const qint64 b = await(db.saveArticle(Article{Article::autoId, u"乙"_s, u"二"_s}));
        await(db.saveArticle(Article{a, u"甲"_s, u"一一"_s}));
        QCOMPARE(journalRows(storeFile(), a), 0); // the first save of an article is written whole
        await(db.saveArticle(Article{a, u"甲"_s, u"一一一"_s}));
        // The next save after a whole write is an edit, so it adds one journal row.
        QCOMPARE(journalRows(storeFile(), a), 1);
        // Reading b folds a's journal. Because b was just read, its next save becomes a journal
        // edit and is not written whole.
        QCOMPARE(*await(db.getArticle(b)), (Article{b, u"乙"_s, u"二"_s}));
        QCOMPARE(journalRows(storeFile(), a), 0);
        await(db.saveArticle(Article{b, u"乙"_s, u"二二"_s}));
        QCOMPARE(journalRows(storeFile(), b), 1);
        QCOMPARE(foldedContent(storeFile(), a), u"一一一"_s);
        QCOMPARE(replayedContent(storeFile(), b), u"二二"_s);
    }

    void journalIsFoldedAfterAPauseAndWhenLong()
    {
        const qint64 id = await(db.saveArticle(Article{Article::autoId, u"题"_s, u""_s}));
        await(db.saveArticle(Article{id, u"题"_s, u"一"_s}));
        await(db.saveArticle(Article{id, u"题"_s, u"一二"_s}));
        QCOMPARE(journalRows(storeFile(), id), 1);
        // With no further saves, the fold happens on a timer; five pauses bound the wait.
        QTRY_COMPARE_WITH_TIMEOUT(journalRows(storeFile(), id), 0, DbHelper::pauseBeforeFold * 5);
        QCOMPARE(foldedContent(storeFile(), id), u"一二"_s);

        // A paste of foldUnits characters makes the journal long enough to fold at once, without
        // waiting for the pause.
        const QString paste = u"贴"_s.repeated(ArticleJournal::foldUnits);
        await(db.saveArticle(Article{id, u"题"_s, u"一二"_s + paste}));
        QCOMPARE(journalRows(storeFile(), id), 0);
        QCOMPARE(foldedContent(storeFile(), id), u"一二"_s + paste);
        // The WAL is cut back after a fold instead of keeping the pasted body twice.
        QVERIFY(QFileInfo(storeFile() + u"-wal"_s).size() < 1024 * 1024);
    }

    void defaultFolderIsApplicationSupport()
    {
        db.close();
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(await(db.init()));
        // With no folder given, init opens the store under AppLocalDataLocation, which test mode
        // has redirected.
        QCOMPARE(QFileInfo(db.databasePath()).absolutePath(), QFileInfo(base).absoluteFilePath());
    }

    void windowSizeRoundTrip_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("stored");
        // Whole numbers are written with .0.
        QTest::addRow("whole numbers") << QSizeF(1280, 720) << u"1280.0,720.0"_s;
        QTest::addRow("fractions") << QSizeF(1024.5, 700.25) << u"1024.5,700.25"_s;
        // Stored with the shortest text that reads back exactly, 16 or 17 significant digits here.
        QTest::addRow("long fraction") << QSizeF(1000.0 / 3.0, 0.1 + 0.2) << u"333.3333333333333,0.30000000000000004"_s;
        QTest::addRow("minimum") << QSizeF(360, 200) << u"360.0,200.0"_s;
    }
    void windowSizeRoundTrip()
    {
        QFETCH(QSizeF, size);
        QFETCH(QString, stored);
        // 800 by 500 is what a fresh store reports before any size is saved.
        QCOMPARE(await(db.getWindowSize()), QSizeF(800, 500));
        await(db.saveWindowSize(size));
        QCOMPARE(await(db.getKV(u"window_size"_s)), std::optional<QString>(stored));
        const QSizeF read = await(db.getWindowSize());
        QVERIFY(read.width() == size.width() && read.height() == size.height()); // exact, not fuzzy
    }

    void unreadableWindowSizeFallsBack_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addRow("not numbers") << u"wide,tall"_s;
        QTest::addRow("one part") << u"1280.0"_s;
        QTest::addRow("three parts") << u"1,2,3"_s;
        QTest::addRow("empty") << QString();
        // A negative size or inf is rejected like unparsable text, falling back to 800 by 500 with
        // a warning.
        QTest::addRow("negative") << u"-5.0,10.0"_s;
        QTest::addRow("not finite") << u"inf,720.0"_s;
    }
    void unreadableWindowSizeFallsBack()
    {
        QFETCH(QString, stored);
        await(db.setKV(u"window_size"_s, stored));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Unreadable window size"_s));
        QCOMPARE(await(db.getWindowSize()), QSizeF(800, 500));
    }

    void operationsOnClosedStoreFail()
    {
        db.close();
        // The lambda turns the thrown DbError into true, since a throw would not end the local
        // event loop that await runs.
        auto probe = [this]() -> QCoro::Task<bool> {
            try {
                co_await db.getKV(u"is_dark"_s);
            } catch (const DbError &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(await(probe()));
    }

    // The file (or what stands in the way) must be left exactly as it was.
    void unopenableStoreIsLeftIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("corrupt file") << u"corrupt"_s;
        QTest::addRow("damaged pages") << u"damaged"_s;
        QTest::addRow("another program's database") << u"foreign"_s;
        QTest::addRow("newer schema") << u"newer"_s;
        QTest::addRow("folder path runs through a file") << u"unwritable"_s;
        QTest::addRow("database path is a folder") << u"folder"_s;
    }
    void unopenableStoreIsLeftIntact()
    {
        QFETCH(QString, kind);
        db.close();
        const QString dir = m_dir->filePath(u"broken"_s);
        QVERIFY(QDir().mkpath(dir));
        // watched is the path whose bytes, modification time and folder listing must not change;
        // initDir is what init receives.
        QString initDir = dir;
        QString watched = QDir(dir).filePath(u"yanqi.db"_s);

        if (kind == u"corrupt"_s) {
            QFile file(watched);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray junk;
            // Fixed bytes, so the digest is the same on every run.
            for (int i = 0; i < 8192; ++i)
                junk.append(char((i * 7919) & 0xff));
            file.write(junk);
        } else if (kind == u"damaged"_s || kind == u"newer"_s || kind == u"foreign"_s) {
            SqliteDb raw;
            raw.open(watched, SqliteDb::Mode::ReadWriteCreate);
            if (kind == u"foreign"_s) {
                raw.exec("CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('keep me')");
            } else {
                raw.exec("CREATE TABLE article (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, "
                         "is_empty INTEGER GENERATED ALWAYS AS (coalesce(title, '') = '' AND coalesce(content, '') = '') STORED, "
                         "content TEXT);"
                         "CREATE TABLE key_value (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT);"
                         "CREATE INDEX article_title ON article (title);");
                // Only the newer-schema case sets user_version to 99; the damaged case keeps 1.
                raw.exec(kind == u"newer"_s ? "PRAGMA user_version = 99" : "PRAGMA user_version = 1");
                for (int i = 0; i < 200; ++i)
                    raw.prepare("INSERT INTO article (title, content) VALUES (?1, ?2)")
                        .bind(1, u"标题"_s + QString::number(i))
                        .bind(2, u"正文"_s.repeated(50))
                        .exec();
            }
            raw.close();
            if (kind == u"damaged"_s) {
                QFile file(watched);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // More than four 4096-byte pages exist, so overwriting the third page leaves the
                // first page intact.
                QVERIFY(file.size() > 4 * 4096);
                file.seek(2 * 4096); // inside the tables' pages, past the header
                file.write(QByteArray(4096, '\x5a'));
            }
        } else if (kind == u"unwritable"_s) {
            watched = m_dir->filePath(u"plain.txt"_s);
            QFile file(watched);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder");
            // The folder path passes through a regular file, so the store folder can't be created.
            initDir = watched + u"/store"_s;
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(watched + u"/inside"_s));
        }

        // These snapshots must all match after init, so init may not create a -wal or -shm file,
        // repair anything or rewrite the file.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray digest = fileDigest(watched);
        const QDateTime modified = QFileInfo(watched).lastModified();

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DbHelper.init failed: .+"_s));
        // A failed init returns false, sets errorString and leaves the store closed.
        QVERIFY(!await(db.init(initDir)));
        QVERIFY(!db.errorString().isEmpty());
        QVERIFY(!db.isOpen());

        QCOMPARE(fileDigest(watched), digest);
        QCOMPARE(QFileInfo(watched).lastModified(), modified);
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // Opening a store of our own that needs no write leaves the whole-file check for later (it reads every
    // page); it still comes before the first write, and a damaged file is closed as it was found.
    void damageIsFoundBeforeTheFirstWrite_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("verifyFirst");
        QTest::addRow("damaged, verified") << true << true;
        QTest::addRow("damaged, written at once") << true << false;
        QTest::addRow("sound, verified") << false << true;
        QTest::addRow("sound, written at once") << false << false;
    }
    void damageIsFoundBeforeTheFirstWrite()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, verifyFirst);
        const QString dir = m_dir->filePath(u"kept"_s);
        if (damaged) {
            QVERIFY(makeDamagedStore(dir));
        } else {
            QVERIFY(await(db.init(dir)));
            await(db.setKV(u"sound"_s, u"yes"_s));
            db.close();
        }
        const QString path = QDir(dir).filePath(u"yanqi.db"_s);
        const QByteArray digest = fileDigest(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QVERIFY(await(db.init(dir))); // the pages opening reads are sound
        if (damaged) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The store file is damaged; closed untouched: .+"_s));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DbHelper\\.setKV failed: .+"_s));
        }
        bool written = false;
        if (verifyFirst) {
            // verify runs the whole-file check at once; on damage it returns false, closes the
            // store and sets errorString.
            QCOMPARE(await(db.verify()), !damaged);
            QCOMPARE(db.isOpen(), !damaged);
            QCOMPARE(db.errorString().isEmpty(), !damaged);
        }
        // Without an earlier verify, the first write runs the check itself. On damage it throws
        // DbError and closes the store.
        try {
            await(db.setKV(u"after"_s, u"open"_s));
            written = true;
        } catch (const DbError &) {
        }
        QCOMPARE(written, !damaged);
        QCOMPARE(db.isOpen(), !damaged);
        db.close();
        // A damaged file must be byte-identical and its folder listing unchanged, so no -wal or
        // -shm file is left behind.
        if (damaged) {
            QCOMPARE(fileDigest(path), digest);
            QCOMPARE(QFileInfo(path).lastModified(), modified);
            QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        }
    }

    // A log left with changes in it (a killed run) would be copied into the file when the store closes: the
    // whole-file check then runs before opening, and the damaged file and its log stay as they were.
    void damagedStoreWithChangesInItsLogIsRefusedAtOpen()
    {
        const QString dir = m_dir->filePath(u"killed"_s);
        QVERIFY(makeDamagedStore(dir));
        const QString path = QDir(dir).filePath(u"yanqi.db"_s);
        const QString log = path + u"-wal"_s;
        {
            // A change committed to the log and not yet copied back, as a killed run leaves it.
            SqliteDb raw;
            raw.open(path, SqliteDb::Mode::ReadWrite);
            // With automatic checkpoints off, the insert stays in the log and is not copied into
            // the main file.
            raw.exec("PRAGMA wal_autocheckpoint = 0");
            raw.exec("INSERT INTO key_value (key, value) VALUES ('left', 'in the log')");
            QFile kept(log);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            const QByteArray bytes = kept.readAll();
            QVERIFY(!bytes.isEmpty());
            kept.close();
            raw.close(); // copies the change back and removes the log: put the log back as it was
            // The log is written back byte for byte so the folder looks the way a killed run
            // leaves it.
            QFile restored(log);
            QVERIFY(restored.open(QIODevice::WriteOnly));
            QCOMPARE(restored.write(bytes), bytes.size());
        }
        const QByteArray digest = fileDigest(path);
        const QByteArray logDigest = fileDigest(log);
        const QDateTime modified = QFileInfo(path).lastModified();

        // Both the file and the restored log must keep their digests, so init neither copied the
        // log into the file nor removed it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DbHelper.init failed: the database is damaged.*"_s));
        QVERIFY(!await(db.init(dir)));
        QVERIFY(!db.isOpen());
        QCOMPARE(fileDigest(path), digest);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
        QCOMPARE(fileDigest(log), logDigest);
    }
};

int main(int argc, char **argv)
{
    // childMain returns a code when this process was started as a KillTrials child; that child
    // then exits without running any test.
    if (const std::optional<int> code = KillTrials::childMain(argc, argv))
        return *code;
    QCoreApplication app(argc, argv);
    TstStore test;
    // QTEST_SET_MAIN_SOURCE_PATH lets QFINDTESTDATA resolve paths relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_store.moc"
