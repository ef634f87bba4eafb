// The store's cost beside the same work done with raw SQLite statements, in the same run and on the same disk.
#include "bench_support.h"
#include "db_helper.h"
#include "kill_trials.h"
#include "sqlite_db.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The raw side's table, with the columns the statements below name.
const char *kSchema = "CREATE TABLE article (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, content TEXT)";

// Times each run on its own and returns the middle time after sorting: element 15 of 30, element 7
// of 15.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void openRaw(SqliteDb &raw, const QString &path)
{
    raw.open(path, SqliteDb::Mode::ReadWriteCreate);
    // With WAL and synchronous FULL, each statement outside a transaction syncs its commit before
    // returning.
    raw.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

QString body(int bytes, int salt)
{
    // Mixed CJK and ASCII text, about `bytes` bytes in UTF-8.
    QString text;
    // The salt makes each article's text differ; the loop stops once the UTF-8 size reaches bytes,
    // so the result is at most one piece over.
    const QString piece = u"写作的素材，paragraph "_s + QString::number(salt) + u"。\n"_s;
    while (text.toUtf8().size() < bytes)
        text += piece;
    return text;
}

// SIGKILL at random moments while typing; the table goes to the output as comment lines.
void killTrials(int count)
{
    std::printf("# kill trials: trial seed killed_after_step reopened_at_step lost integrity\n");
    // A fixed seed, so the trial seeds and kill points repeat from run to run.
    QRandomGenerator random(7);
    int lost = 0;
    int damaged = 0;
    for (int trial = 0; trial < count; ++trial) {
        const quint32 seed = random.generate();
        // bounded gives 0 to steps - 2, so a kill is never drawn after the last step.
        const KillTrials::Result r = KillTrials::runTrial(seed, random.bounded(KillTrials::steps - 1));
        lost += r.lost() ? 1 : 0;
        damaged += r.integrityOk ? 0 : 1;
        std::printf("# %3d %10u %3d %3d %s %s\n", trial + 1, seed, r.killedAfter, r.found, r.lost() ? "LOST" : "0",
                    r.integrityOk ? "ok" : "DAMAGED");
        std::fflush(stdout);
    }
    std::printf("# kill trials: %d, lost beyond the last acknowledged change: %d, integrity failures: %d\n", count,
                lost, damaged);
    // With count as the baseline, the ratio is the share of trials affected; 0 of 120 gives 0.
    bench::report("store_kill_trials_lost", lost, "trials", count, 3);
    bench::report("store_kill_trials_integrity_failures", damaged, "trials", count, 3);
}

} // namespace

int main(int argc, char *argv[])
{
    // When this process runs as a kill-trial child, it returns that result before any application
    // or store exists.
    if (const std::optional<int> code = KillTrials::childMain(argc, argv))
        return *code;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    DbHelper &db = DbHelper::instance();
    const QString storeDir = dir.filePath(u"store"_s);
    if (!QCoro::waitFor(db.init(storeDir))) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(db.errorString()));
        return 1;
    }

    // ---- saveArticle of a 100 KB article (each save awaited, so every one is committed to disk)
    const QString big = body(100 * 1024, 1);
    Article article{Article::autoId, u"标题"_s, big};
    // The id returned is kept in article, so each timed save carries it.
    article.id = QCoro::waitFor(db.saveArticle(article));
    int n = 0;
    const double storeSave = medianMs(30, [&] {
        // n grows on every save here and in the raw loop, so no write repeats the content before
        // it.
        article.content = big + QString::number(++n);
        QCoro::waitFor(db.saveArticle(article));
    });

    SqliteDb raw;
    openRaw(raw, dir.filePath(u"raw.db"_s));
    raw.exec(kSchema);
    // One plain insert creates the row; the timed upserts then overwrite it through rawId.
    raw.prepare("INSERT INTO article (title, content) VALUES (?1, ?2)").bind(1, article.title).bind(2, big).exec();
    const qint64 rawId = raw.lastInsertId();
    const double rawSave = medianMs(30, [&] {
        raw.prepare("INSERT INTO article (id, title, content) VALUES (?1, ?2, ?3)"
                    " ON CONFLICT (id) DO UPDATE SET title = excluded.title, content = excluded.content")
            .bind(1, rawId)
            .bind(2, article.title)
            .bind(3, big + QString::number(++n))
            .exec();
    });
    bench::report("saveArticle_100KB", storeSave, "ms", rawSave, 3);

    // ---- getAllAtcInfoLs over 10,000 articles of about 4 KB each
    db.close();
    {
        SqliteDb fill;
        // ReadWrite without create: the store's file must already exist under storeDir.
        fill.open(QDir(storeDir).filePath(u"yanqi.db"_s), SqliteDb::Mode::ReadWrite);
        // Each side fills inside one transaction, so its 10,000 inserts are committed once instead
        // of once per row.
        fill.exec("BEGIN");
        raw.exec("BEGIN");
        for (int i = 0; i < 10000; ++i) {
            // Every tenth title and every twentieth content is empty; rows 0, 20, 40 and so on
            // have both empty, 500 of them.
            const QString title = i % 10 == 0 ? QString() : u"文章 "_s + QString::number(i);
            const QString content = i % 20 == 0 ? QString() : body(4096, i);
            fill.prepare("INSERT INTO article (title, content) VALUES (?1, ?2)").bind(1, title).bind(2, content).exec();
            raw.prepare("INSERT INTO article (title, content) VALUES (?1, ?2)").bind(1, title).bind(2, content).exec();
        }
        fill.exec("COMMIT");
        raw.exec("COMMIT");
    }
    if (!QCoro::waitFor(db.init(storeDir)))
        return 1;
    QCoro::waitFor(db.getAllAtcInfoLs()); // warm the page cache for both sides alike
    const double storeList = medianMs(15, [&] { QCoro::waitFor(db.getAllAtcInfoLs()); });

    // The same list the plain way: read every row with its content and test the lengths.
    const double rawList = medianMs(15, [&] {
        QList<AtcInfo> list;
        SqliteStmt stmt = raw.prepare("SELECT id, title, content FROM article ORDER BY id");
        while (stmt.step()) {
            const QString title = stmt.textAt(1);
            // The third field is true exactly when both title and content are empty, found here by
            // reading the full content.
            list.append(AtcInfo{stmt.int64At(0), title, title.isEmpty() && stmt.textAt(2).isEmpty()});
        }
    });
    bench::report("getAllAtcInfoLs_10k", storeList, "ms", rawList, 3);
    db.close();

    // Trials come from YANQI_KILL_TRIALS when it is set, otherwise 120; a value that is not a
    // number reads as 0, so no trials run.
    killTrials(qEnvironmentVariableIsSet("YANQI_KILL_TRIALS") ? qEnvironmentVariableIntValue("YANQI_KILL_TRIALS") : 120);
    return 0;
}
