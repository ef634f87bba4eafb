// Start-up to the first painted frame and resident memory of the app, beside a bare QWidget application.
// The parent runs each kind as a fresh child process (offscreen) several times and reports the medians.
#include "main_window.h"
#include "my_app.h"
#include "start_up.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double residentMb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Reports once, after the first paint of any widget of the top-level window has finished.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_done = true;
            QTimer::singleShot(0, this, [] {
                std::printf("painted %.3f\n", residentMb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

int probe(int argc, char *argv[], bool bare)
{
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
    MyApp myApp;
    startUp(myApp, {dir.filePath(u"store"_s), true, {}});
    return QApplication::exec();
}

struct Sample {
    double ms = 0;
    double mb = 0;
};

bool runChild(const QString &mode, Sample *sample)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    while (child.waitForReadyRead(30000)) {
        const QByteArray line = child.readLine();
        if (line.startsWith("painted ")) {
            sample->ms = timer.nsecsElapsed() / 1e6;
            sample->mb = line.mid(8).trimmed().toDouble();
            child.waitForFinished(10000);
            return true;
        }
    }
    child.kill();
    child.waitForFinished();
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void print(const char *name, double value, const char *unit, double baseline)
{
    std::printf("%s %.3f %s baseline %.3f ratio %.2f\n", name, value, unit, baseline, baseline > 0 ? value / baseline : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--probe-app") == 0)
        return probe(argc, argv, false);
    if (argc > 1 && qstrcmp(argv[1], "--probe-bare") == 0)
        return probe(argc, argv, true);

    QCoreApplication app(argc, argv);
    std::vector<double> appMs, appMb, bareMs, bareMb;
    for (int i = 0; i < 5; ++i) {
        Sample a, b;
        if (!runChild(u"--probe-bare"_s, &b) || !runChild(u"--probe-app"_s, &a)) {
            std::fprintf(stderr, "a probe did not paint\n");
            return 1;
        }
        appMs.push_back(a.ms);
        appMb.push_back(a.mb);
        bareMs.push_back(b.ms);
        bareMb.push_back(b.mb);
    }
    print("startup_first_frame", median(appMs), "ms", median(bareMs));
    print("resident_memory", median(appMb), "MB", median(bareMb));
    return 0;
}
