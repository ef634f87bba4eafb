#pragma once

// What the benchmarks share: the line scripts/bench reads, and what the whole process has spent.

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace bench {

// "<name> <value> <unit> baseline <value> ratio <value>", flushed at once so a long run shows progress.
inline void report(const char *name, double value, const char *unit, double baseline, int decimals = 2)
{
    const double ratio = baseline > 0 ? value / baseline : 0.0;
    std::printf("%s %.*f %s baseline %.*f ratio %.*f\n", name, decimals, value, unit, decimals, baseline,
                ratio > 0 && ratio < 0.1 ? 3 : 2, ratio);
    std::fflush(stdout);
}

// User plus system time of the whole process, over all its threads.
inline double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A field of one of /proc/self's "name: value" files, or 0.
inline qint64 procField(const char *file, const QByteArray &field)
{
    QFile in(QString::fromLatin1(file));
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline double residentMb()
{
    return double(procField("/proc/self/status", "VmRSS:")) / 1024.0;
}

// Bytes this process has caused to be written to the disk so far.
inline qint64 writtenBytes()
{
    return procField("/proc/self/io", "write_bytes:");
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The longest gap between event-loop turns while work runs, in ms; work calls done() when it has finished.
inline double longestStall(const std::function<void(std::function<void()>)> &work)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    QTimer::singleShot(0, [&] { work([&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); }); });
    loop.exec();
    return double(worst) / 1e6;
}

} // namespace bench
