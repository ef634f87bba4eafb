/*
 * Reads a PDF back through poppler's pdfinfo, pdftotext and pdffonts. Each call starts the tool
 * anew through run(), which returns its standard output. If the tool fails or times out, run()
 * returns an empty string, so every accessor yields an empty or zero value rather than an error.
 */
#include "pdf_probe.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Waits up to 60 s. waitForFinished() is also false when the program never started, so a missing
// tool gives an empty string, as does a non-zero exit code.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdfinfo prints lines such as "Pages:          1". The text after "Pages:" is trimmed and
// returned as "1". An absent field gives an empty string.
QString infoField(const QString &pdf, const QString &field)
{
    const QStringList lines = run(u"pdfinfo"_s, {pdf}).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

} // namespace

namespace PdfProbe {

int pageCount(const QString &pdf)
{
    // An empty field converts to 0.
    return infoField(pdf, u"Pages"_s).toInt();
}

QString pageSize(const QString &pdf)
{
    return infoField(pdf, u"Page size"_s);
}

QString text(const QString &pdf)
{
    // The "-" output name sends the text to standard output; pdftotext marks page breaks with form
    // feeds.
    return run(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
}

QStringList fontLines(const QString &pdf)
{
    QStringList lines = run(u"pdffonts"_s, {pdf}).split(u'\n', Qt::SkipEmptyParts);
    // pdffonts starts with a column-name line and a dashed line, which mid(2) drops.
    return lines.mid(2);
}

QList<Word> words(const QString &pdf)
{
    const QString html = run(u"pdftotext"_s, {u"-bbox"_s, u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
    // The pattern matches either the start of a page element or a whole word element with its four
    // coordinates and its text.
    static const QRegularExpression tag(
        uR"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    QList<Word> result;
    // The counter starts at -1, so the first page tag makes it 0 and pages count from zero.
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(u"<page"_s)) {
            ++page;
            continue;
        }
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        // The box is built from its two corners in the top-left-origin points that pdftotext
        // reports.
        result.append({page, QRectF(QPointF(x0, y0), QPointF(x1, y1)), m.captured(5)});
    }
    return result;
}

} // namespace PdfProbe
