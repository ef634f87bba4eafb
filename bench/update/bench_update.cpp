// A 200 MB installer download from the reference service on loopback, beside curl fetching the same
// file in the same run; and how much the process's memory grows while the download streams to disk.
#include "http_mgr.h"
#include "installer_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 installerBytes = 200ll * 1024 * 1024;
constexpr int rounds = 3;

double rssMb()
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

// User and system CPU time in ms, of this process (all its threads) or of its reaped children.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"yanqi.service.debug=false"_s);
    QTemporaryDir dataDir;
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(YANQI_BENCH_SERVER),
                 {u"--port"_s, u"0"_s, u"--data-dir"_s, dataDir.filePath(u"data"_s), u"--no-default-corpus"_s,
                  u"--corpus"_s, QStringLiteral(YANQI_BENCH_CORPUS), u"--test-mode"_s});
    const QRegularExpression listening(u"listening on (https://127\\.0\\.0\\.1:\\d+/v1/)"_s);
    QUrl base;
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (base.isEmpty() && waited.elapsed() < 20000 && server.waitForReadyRead(20000)) {
        output += server.readAll();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            base = QUrl(match.captured(1));
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "the reference service did not start:\n%s\n", output.constData());
        return 1;
    }
    // The service's log lines are not read from here on.
    server.setStandardOutputFile(QProcess::nullDevice());
    const QString cert = dataDir.filePath(u"data/cert.pem"_s);
    HttpMgr::Options options;
    options.baseUrl = base;
    options.extraCaCertPath = cert;
    HttpMgr::instance().init(options);
    const HttpResult published = QCoro::waitFor(HttpMgr::instance().post(
        u"../test/update"_s,
        nlohmann::ordered_json{{"version", "9.0.0"}, {"ver_num", 9000}, {"desc", "bench"},
                               {"file", "bench-setup.exe"}, {"size", installerBytes}},
        false, true, false));
    if (!published.ok) {
        std::fprintf(stderr, "could not publish the installer\n");
        return 1;
    }
    const QUrl url = base.resolved(QUrl(u"../files/bench-setup.exe"_s));
    QTemporaryDir out;
    const QString ours = out.filePath(u"qirsen/bench-setup.exe"_s);
    const QString theirs = out.filePath(u"curl-setup.exe"_s);

    double bestOurs = 1e18;
    double bestCurl = 1e18;
    double cpuOurs = 1e18;
    double cpuCurl = 1e18;
    double rssBefore = rssMb();
    double rssPeak = rssBefore;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(ours);
        InstallerDownload download(url, ours);
        QObject::connect(&download, &InstallerDownload::progress, &download,
                         [&rssPeak] { rssPeak = std::max(rssPeak, rssMb()); });
        QElapsedTimer timer;
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        timer.start();
        const InstallerDownload::Result result = QCoro::waitFor(download.run());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        cpuOurs = std::min(cpuOurs, cpuMs(RUSAGE_SELF) - cpuBefore);
        if (result.end != InstallerDownload::End::Done || QFileInfo(ours).size() != installerBytes) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(result.message));
            return 1;
        }
        bestOurs = std::min(bestOurs, ms);

        QFile::remove(theirs);
        QProcess curl;
        const double childBefore = cpuMs(RUSAGE_CHILDREN);
        timer.restart();
        curl.start(u"curl"_s, {u"-sS"_s, u"--cacert"_s, cert, u"-o"_s, theirs, url.toString()});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0 || QFileInfo(theirs).size() != installerBytes) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
        bestCurl = std::min(bestCurl, double(timer.nsecsElapsed()) / 1e6);
        // curl is the only child reaped so far: the service runs until the end.
        cpuCurl = std::min(cpuCurl, cpuMs(RUSAGE_CHILDREN) - childBefore);
        if (round == 0 && !sameBytes(ours, theirs)) {
            std::fprintf(stderr, "our download differs from curl's\n");
            return 1;
        }
    }
    server.terminate();
    server.waitForFinished(5000);

    std::printf("update_download_200mb %.1f ms baseline %.1f ratio %.2f\n", bestOurs, bestCurl, bestOurs / bestCurl);
    // CPU of the whole process over all its threads (the UI thread's share included) beside curl's.
    std::printf("update_download_cpu_200mb %.1f ms baseline %.1f ratio %.2f\n", cpuOurs, cpuCurl, cpuOurs / cpuCurl);
    // Memory growth while streaming, beside the file's own size (what holding it in memory would cost).
    const double grown = rssPeak - rssBefore;
    const double fileMb = double(installerBytes) / 1024.0 / 1024.0;
    std::printf("update_download_rss_growth %.1f MB baseline %.1f ratio %.3f\n", grown, fileMb, grown / fileMb);
    return 0;
}
