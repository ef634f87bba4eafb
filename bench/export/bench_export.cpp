// PDF export of a one-page article and of a 100,000-character article beside QTextDocument::print of the
// same text to a QPdfWriter with the same page, font and resolution, in the same run.
//
// CPU is the whole process's (all threads), per export, median of alternating runs, so drift on a shared
// machine hits both sides alike. Bytes are the size of the file each side produces. The UI-thread stall is
// the longest gap between two turns of the event loop while the long export runs through saveStr2PDFFile,
// beside the same gap while the baseline prints on the UI thread.
#include "app_fonts.h"
#include "export_files.h"
#include "pdf_article.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QString makeBody(qsizetype size)
{
    const QString paragraph =
        u"春风又绿江南岸，明月何时照我还。写作是一件需要耐心的事情，a few Latin words keep together here. "_s;
    QString body;
    while (body.size() < size) {
        body += paragraph.repeated(3);
        body += u'\n';
    }
    body.truncate(size);
    return body;
}

qint64 ours(const QString &title, const QString &body, const QString &family)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QString error = writeArticlePdf(&buffer, title, body, family);
    if (!error.isEmpty())
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
    return buffer.size();
}

qint64 baseline(const QString &title, const QString &body, const QString &family)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(720);
    const double marginMm = PdfPage::margin / 72.0 * 25.4;
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter));
    QTextDocument doc;
    QFont font(family);
    font.setPointSizeF(PdfPage::bodySize);
    doc.setDefaultFont(font);
    doc.setPlainText(title + u'\n' + body);
    doc.print(&writer);
    return buffer.size();
}

struct Figures {
    double oursMs;
    double baseMs;
    qint64 oursBytes;
    qint64 baseBytes;
};

Figures compare(const QString &body, int runs, const QString &family)
{
    std::vector<double> a, b;
    qint64 oursBytes = 0, baseBytes = 0;
    for (int i = 0; i < runs; ++i) {
        double t = processCpuMs();
        oursBytes = ours(u"春日随笔"_s, body, family);
        a.push_back(processCpuMs() - t);
        t = processCpuMs();
        baseBytes = baseline(u"春日随笔"_s, body, family);
        b.push_back(processCpuMs() - t);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2], oursBytes, baseBytes};
}

void line(const char *name, double value, const char *unit, double base)
{
    std::printf("%s %.2f %s baseline %.2f ratio %.2f\n", name, value, unit, base, base > 0 ? value / base : 0.0);
}

// The longest gap between event-loop turns while work runs; work calls done() when it has finished.
double longestStall(const std::function<void(std::function<void()>)> &work)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    tick.start();
    last = clock.nsecsElapsed();
    QTimer::singleShot(0, [&] { work([&] { QTimer::singleShot(0, &loop, &QEventLoop::quit); }); });
    loop.exec();
    return worst / 1e6;
}

QCoro::Task<> exportThenSignal(QString body, QString folder, std::function<void()> done)
{
    co_await saveStr2PDFFile(u"春日随笔"_s, body, folder);
    done();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString family = pdfFontFamily();
    if (family.isEmpty()) {
        std::fprintf(stderr, "the bundled font did not load\n");
        return 1;
    }
    const QString onePage = makeBody(600);
    const QString longBody = makeBody(100000);
    std::printf("# bodies: %lld and %lld characters\n", qlonglong(onePage.size()), qlonglong(longBody.size()));

    compare(onePage, 2, family); // warm the font caches of both sides
    const Figures small = compare(onePage, 15, family);
    line("export_pdf_one_page_cpu", small.oursMs, "ms", small.baseMs);
    line("export_pdf_one_page_bytes", double(small.oursBytes), "B", double(small.baseBytes));
    const Figures large = compare(longBody, 5, family);
    line("export_pdf_100k_chars_cpu", large.oursMs, "ms", large.baseMs);
    line("export_pdf_100k_chars_bytes", double(large.oursBytes), "B", double(large.baseBytes));

    QTemporaryDir dir;
    QElapsedTimer workerTime;
    workerTime.start();
    const double worker = longestStall([&](std::function<void()> done) {
        exportThenSignal(longBody, dir.path(), std::move(done));
    });
    // The same loop left idle as long: on a shared machine the scheduler alone makes gaps too.
    const int idleMs = int(workerTime.elapsed());
    const double idle = longestStall([&](std::function<void()> done) { QTimer::singleShot(idleMs, done); });
    std::printf("# idle event loop over %d ms: longest gap %.2f ms\n", idleMs, idle);
    const double onUiThread = longestStall([&](std::function<void()> done) {
        baseline(u"春日随笔"_s, longBody, family);
        done();
    });
    line("export_pdf_100k_chars_ui_stall", worker, "ms", onUiThread);
    return 0;
}
