// A 200 MB installer download from the reference service on loopback, beside curl fetching the same
// file in the same run; and how much the process's memory grows while the download streams to disk.
#include "bench_support.h"
#include "http_mgr.h"
#include "installer_download.h"
#include "reference_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 installerBytes = 200ll * 1024 * 1024;
constexpr int rounds = 3;

// User and system CPU time in ms of this process's reaped children.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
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
    bench::ReferenceService service;
    if (!service.start(/*testMode=*/true))
        return 1;
    const QUrl base = service.baseUrl();
    const QString cert = service.certPath();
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
    double rssBefore = bench::residentMb();
    double rssPeak = rssBefore;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(ours);
        InstallerDownload download(url, ours);
        QObject::connect(&download, &InstallerDownload::progress, &download,
                         [&rssPeak] { rssPeak = std::max(rssPeak, bench::residentMb()); });
        QElapsedTimer timer;
        const double cpuBefore = bench::processCpuMs();
        timer.start();
        const InstallerDownload::Result result = QCoro::waitFor(download.run());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        cpuOurs = std::min(cpuOurs, bench::processCpuMs() - cpuBefore);
        if (result.end != InstallerDownload::End::Done || QFileInfo(ours).size() != installerBytes) {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(result.message));
            return 1;
        }
        bestOurs = std::min(bestOurs, ms);

        QFile::remove(theirs);
        QProcess curl;
        const double childBefore = childrenCpuMs();
        timer.restart();
        curl.start(u"curl"_s, {u"-sS"_s, u"--cacert"_s, cert, u"-o"_s, theirs, url.toString()});
        if (!curl.waitForFinished(120000) || curl.exitCode() != 0 || QFileInfo(theirs).size() != installerBytes) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
        bestCurl = std::min(bestCurl, double(timer.nsecsElapsed()) / 1e6);
        // curl is the only child reaped so far: the service runs until the end.
        cpuCurl = std::min(cpuCurl, childrenCpuMs() - childBefore);
        if (round == 0 && !sameBytes(ours, theirs)) {
            std::fprintf(stderr, "our download differs from curl's\n");
            return 1;
        }
    }
    bench::report("update_download_200mb", bestOurs, "ms", bestCurl, 1);
    // CPU of the whole process over all its threads (the UI thread's share included) beside curl's.
    bench::report("update_download_cpu_200mb", cpuOurs, "ms", cpuCurl, 1);
    // Memory growth while streaming, beside the file's own size (what holding it in memory would cost).
    bench::report("update_download_rss_growth", rssPeak - rssBefore, "MB", double(installerBytes) / 1024.0 / 1024.0, 1);
    return 0;
}
