// What a typed character and a paste cost the whole process (CPU over all threads) and the disk (bytes
// written, from /proc/self/io), at a steady 20 keys a second, into articles of growing size. Beside it, in
// the same run: the same edits on a bare QPlainTextEdit (CPU) and a raw SQLite UPDATE of the whole body per
// change (bytes), which is what saving the body whole costs the disk.
//
// Each window of edits ends with the writer's pause, so the folds the store makes after it are counted
// too: the figure is what the writing costs in all, not only the part paid while typing.
#include "app_fonts.h"
#include "bench_support.h"
#include "body_editor.h"
#include "db_helper.h"
#include "home_page.h"
#include "sqlite_db.h"
#include "typing_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kKeyIntervalMs = 50; // 20 keys a second

// Runs the event loop for ms without spinning.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Cost {
    double cpuUs = 0;
    double bytes = 0;
};

// count edits at the typing pace, then the writer's pause; the mean per edit.
Cost paced(const std::function<void()> &edit, int count, int pauseMs)
{
    const double cpu = bench::processCpuMs() * 1e3;
    const qint64 bytes = bench::writtenBytes();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        edit();
        const qint64 next = qint64(i + 1) * kKeyIntervalMs;
        idle(int(qMax<qint64>(1, next - clock.elapsed())));
    }
    idle(pauseMs);
    DbHelper::instance().flush();
    return Cost{(bench::processCpuMs() * 1e3 - cpu) / count, double(bench::writtenBytes() - bytes) / count};
}

// Bytes per change when every change writes the whole body, as the store did before it kept a journal.
double rawUpdateBytes(const QString &dir, const QString &body, int changes, qsizetype pasteSize)
{
    const QString path = QDir(dir).filePath(u"raw.db"_s);
    SqliteDb db;
    db.open(path, SqliteDb::Mode::ReadWriteCreate);
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
            "CREATE TABLE article (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, content TEXT)");
    QString text = body;
    db.prepare("INSERT INTO article (title, content) VALUES ('基准', ?1)").bind(1, text).exec();
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const qint64 bytes = bench::writtenBytes();
    for (int i = 0; i < changes; ++i) {
        text.insert(text.size() / 2, pasteSize > 0 ? QString(pasteSize, u'贴') : u"字"_s);
        db.prepare("UPDATE article SET content = ?1 WHERE id = 1").bind(1, text).exec();
    }
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)"); // the copy a checkpoint makes sooner or later
    const double perChange = double(bench::writtenBytes() - bytes) / changes;
    db.close();
    QFile::remove(path);
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);
    return perChange;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!openBenchStore(dir.path()))
        return 1;
    DbHelper &db = DbHelper::instance();
    // A short run for a quick look: YANQI_BENCH_KEYS=100.
    const int keys = qEnvironmentVariableIsSet("YANQI_BENCH_KEYS") ? qEnvironmentVariableIntValue("YANQI_BENCH_KEYS") : 1000;
    const int bareKeys = qMax(20, keys / 5);
    const int pastes = 20;
    const int pauseMs = DbHelper::pauseBeforeFold + 500;

    HomePage page;
    page.resize(1000, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return 1;
    QPlainTextEdit bare;
    bare.setFont(page.bodyEditor()->font());
    bare.resize(page.bodyEditor()->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;
    const QString paste = u"粘贴进来的一段素材文字，带有标点。\n第二行素材，继续写下去。"_s.repeated(40);
    QApplication::clipboard()->setText(paste);

    double typed1k = 0;
    for (const int size : {1000, 100000, 1000000}) {
        const QString body = makeBody(size);
        const qint64 id = QCoro::waitFor(db.saveArticle(Article{Article::autoId, u"基准"_s, body}));
        QCoro::waitFor(page.switchToAtticle(id));
        bare.setPlainText(body);
        BodyEditor *editor = page.bodyEditor();
        placeCursorMiddle(editor);
        placeCursorMiddle(&bare);
        editor->setFocus();
        idle(pauseMs);
        db.flush();

        const Cost bareType = paced([&] { typeChar(&bare, u"字"_s); }, bareKeys, 0);
        const Cost type = paced([&] { typeChar(editor, u"字"_s); }, keys, pauseMs);
        const Cost barePaste = paced([&] { bare.paste(); }, pastes, 0);
        const Cost pasted = paced([&] { editor->paste(); }, pastes, pauseMs);
        const double rawType = rawUpdateBytes(dir.path(), body, size >= 1000000 ? 20 : 100, 0);
        const double rawPaste = rawUpdateBytes(dir.path(), body, size >= 1000000 ? 10 : 40, paste.size());

        const QByteArray n = QByteArray::number(size);
        bench::report(QByteArray("typing_process_cpu_char_" + n).constData(), type.cpuUs, "us", bareType.cpuUs, 1);
        bench::report(QByteArray("typing_bytes_char_" + n).constData(), type.bytes / 1024, "KB", rawType / 1024, 1);
        bench::report(QByteArray("typing_process_cpu_paste_" + n).constData(), pasted.cpuUs, "us", barePaste.cpuUs, 1);
        bench::report(QByteArray("typing_bytes_paste_" + n).constData(), pasted.bytes / 1024, "KB", rawPaste / 1024, 1);
        if (size == 1000)
            typed1k = type.cpuUs;
        else
            bench::report(QByteArray("typing_process_cpu_char_" + n + "_over_1000").constData(), type.cpuUs - typed1k, "us", typed1k, 1);

        const std::optional<Article> stored = QCoro::waitFor(db.getArticle(id));
        if (!page.isBodyIdle() || !stored || stored->content != page.curArticle()->content) {
            std::fprintf(stderr, "the edits did not reach the store\n");
            return 1;
        }
    }
    db.close();
    return 0;
}
