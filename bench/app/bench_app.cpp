// Start-up to the first painted frame, the CPU time spent by then over all threads, and resident memory
// of the app, beside a bare QWidget application; also with a 1,000,000-character article to reopen.
// The bare application is this program (so loading it costs the same as the app: the figures compare what
// happens after `main`), and, in the last lines, a separately built bare QWidget program, beside which the
// app's own libraries count too. The parent runs each kind as a fresh child process (offscreen) 15 times,
// interleaved, and reports the medians: one start is short enough for the machine's other work to move it
// by a third.
#include "app_fonts.h"
#include "bench_support.h"
#include "db_helper.h"
#include "first_paint.h"
#include "main_window.h"
#include "my_app.h"
#include "start_up.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif


using namespace Qt::StringLiterals;

namespace {

// A store whose last article has a million characters, so start-up reopens it.
int prepareLarge(int argc, char *argv[], const QString &dir)
{
    QCoreApplication app(argc, argv);
    DbHelper &db = DbHelper::instance();
    if (!QCoro::waitFor(db.init(dir)))
        return 1;
    QString body;
    body.reserve(1'000'000);
    const QString paragraph = u"春风拂过原野，万物在细雨中悄然苏醒，远山如黛，近水含烟。"_s;
    while (body.size() < 1'000'000)
        body += paragraph + (body.size() % 2000 < paragraph.size() ? u"\n"_s : QString());
    body.truncate(1'000'000);
    Article article;
    article.title = u"长文"_s;
    article.content = body;
    const qint64 id = QCoro::waitFor(db.saveArticle(article));
    QCoro::waitFor(db.setKV(u"last_cur_article_id"_s, QString::number(id)));
    db.close();
    return 0;
}

int probe(int argc, char *argv[], bool bare, const QString &storeDir = {})
{
    if (!bare)
        AppFonts::prepareInBackground(); // as main does
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    if (bare) {
        QWidget window;
        window.resize(800, 500);
        window.show();
        return QApplication::exec();
    }
    QTemporaryDir dir;
    const StartUpOptions options{storeDir.isEmpty() ? dir.filePath(u"store"_s) : storeDir, true, {}};
    QCoro::Task<bool> opening = beginOpeningStore(options); // as main does
    MyApp myApp;
    startUp(myApp, options, std::move(opening));
    return QApplication::exec();
}

struct Sample {
    double ms = 0;
    double mb = 0;
    double cpu = 0;
};

bool runChild(const QString &program, const QStringList &arguments, Sample *sample)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    while (child.waitForReadyRead(30000)) {
        const QByteArray line = child.readLine();
        if (line.startsWith("painted ")) {
            sample->ms = timer.nsecsElapsed() / 1e6;
            const QList<QByteArray> values = line.mid(8).trimmed().split(' ');
            sample->mb = values.value(0).toDouble();
            sample->cpu = values.value(1).toDouble();
            child.waitForFinished(10000);
            return true;
        }
    }
    child.kill();
    child.waitForFinished();
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--probe-app") == 0)
        return probe(argc, argv, false, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (argc > 1 && qstrcmp(argv[1], "--probe-bare") == 0)
        return probe(argc, argv, true);
    if (argc > 2 && qstrcmp(argv[1], "--prepare-large") == 0)
        return prepareLarge(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QTemporaryDir large;
    QProcess prepare;
    prepare.start(QCoreApplication::applicationFilePath(), {u"--prepare-large"_s, large.filePath(u"store"_s)});
    if (!prepare.waitForFinished(120000) || prepare.exitCode() != 0) {
        std::fprintf(stderr, "the large store could not be prepared\n");
        return 1;
    }
    // Each probe of the large article gets its own copy (a start-up may write to the store). All copies are
    // made and written out before the first start is timed: the disk's work on them would otherwise fall
    // into whichever starts follow each copy.
    const QString largeStore = large.filePath(u"store"_s);
    constexpr int kRounds = 15;
    std::vector<std::unique_ptr<QTemporaryDir>> copies;
    for (int i = 0; i < kRounds; ++i) {
        copies.push_back(std::make_unique<QTemporaryDir>());
        for (const QString &name : QDir(largeStore).entryList(QDir::Files))
            QFile::copy(largeStore + u'/' + name, copies.back()->filePath(name));
    }
#if defined(Q_OS_UNIX)
    ::sync();
#endif
    const QString self = QCoreApplication::applicationFilePath();
    const QString bareProgram = QDir(QCoreApplication::applicationDirPath()).filePath(u"bare_widget_probe"_s);
    std::vector<double> appMs, appMb, appCpu, bareMs, bareMb, bareCpu, largeMs, programMs, programMb;
    for (int i = 0; i < kRounds; ++i) {
        Sample a, b, l, p;
        // Each kind takes each place in the round in turn, so none always follows the same other.
        std::vector<std::function<bool()>> kinds = {
            [&] { return runChild(self, {u"--probe-bare"_s}, &b); },
            [&] { return runChild(self, {u"--probe-app"_s}, &a); },
            [&, i] { return runChild(self, {u"--probe-app"_s, copies[i]->path()}, &l); },
            [&] { return runChild(bareProgram, {}, &p); },
        };
        std::rotate(kinds.begin(), kinds.begin() + i % kinds.size(), kinds.end());
        if (!std::all_of(kinds.begin(), kinds.end(), [](const auto &run) { return run(); })) {
            std::fprintf(stderr, "a probe did not paint\n");
            return 1;
        }
        appMs.push_back(a.ms);
        appMb.push_back(a.mb);
        appCpu.push_back(a.cpu);
        bareMs.push_back(b.ms);
        bareMb.push_back(b.mb);
        bareCpu.push_back(b.cpu);
        largeMs.push_back(l.ms);
        programMs.push_back(p.ms);
        programMb.push_back(p.mb);
    }
    const double bareMedian = bench::median(bareMs);
    bench::report("startup_first_frame", bench::median(appMs), "ms", bareMedian, 3);
    bench::report("startup_first_frame_1m_article", bench::median(largeMs), "ms", bareMedian, 3);
    bench::report("startup_cpu_all_threads", bench::median(appCpu), "ms", bench::median(bareCpu), 3);
    bench::report("resident_memory", bench::median(appMb), "MB", bench::median(bareMb), 3);
    bench::report("startup_first_frame_vs_bare_program", bench::median(appMs), "ms", bench::median(programMs), 3);
    bench::report("resident_memory_vs_bare_program", bench::median(appMb), "MB", bench::median(programMb), 3);
    return 0;
}
