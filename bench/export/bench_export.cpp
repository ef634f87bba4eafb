// PDF export of a one-page article and of a 100,000-character article beside QTextDocument::print of the
// same text to a QPdfWriter with the same page, font and resolution, in the same run.
//
// CPU is the whole process's (all threads), per export, median of alternating runs, so drift on a shared
// machine hits both sides alike. Bytes are the size of the file each side produces. The UI-thread stall is
// the longest gap between two turns of the event loop while the long export runs through saveStr2PDFFile,
// beside the same gap while the baseline prints on the UI thread.
#include "app_fonts.h"
#include "bench_support.h"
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
        double t = bench::processCpuMs();
        oursBytes = ours(u"春日随笔"_s, body, family);
        a.push_back(bench::processCpuMs() - t);
        t = bench::processCpuMs();
        baseBytes = baseline(u"春日随笔"_s, body, family);
        b.push_back(bench::processCpuMs() - t);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2], oursBytes, baseBytes};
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
    bench::report("export_pdf_one_page_cpu", small.oursMs, "ms", small.baseMs);
    bench::report("export_pdf_one_page_bytes", double(small.oursBytes), "B", double(small.baseBytes));
    const Figures large = compare(longBody, 5, family);
    bench::report("export_pdf_100k_chars_cpu", large.oursMs, "ms", large.baseMs);
    bench::report("export_pdf_100k_chars_bytes", double(large.oursBytes), "B", double(large.baseBytes));

    QTemporaryDir dir;
    QElapsedTimer workerTime;
    workerTime.start();
    const double worker = bench::longestStall([&](std::function<void()> done) {
        exportThenSignal(longBody, dir.path(), std::move(done));
    });
    // The same loop left idle as long: on a shared machine the scheduler alone makes gaps too.
    const int idleMs = int(workerTime.elapsed());
    const double idle = bench::longestStall([&](std::function<void()> done) { QTimer::singleShot(idleMs, done); });
    std::printf("# idle event loop over %d ms: longest gap %.2f ms\n", idleMs, idle);
    const double onUiThread = bench::longestStall([&](std::function<void()> done) {
        baseline(u"春日随笔"_s, longBody, family);
        done();
    });
    bench::report("export_pdf_100k_chars_ui_stall", worker, "ms", onUiThread);
    return 0;
}
