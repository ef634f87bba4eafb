#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Reads a PDF back with poppler's command-line tools, as a writer's PDF viewer would.
namespace PdfProbe {

struct Word {
    int page = 0;
    QRectF box; // points, origin at the page's top left
    QString text;
};

int pageCount(const QString &pdf);
QString pageSize(const QString &pdf);     // pdfinfo's "Page size" value
QString text(const QString &pdf);         // pdftotext, pages joined
QStringList fontLines(const QString &pdf); // pdffonts' rows, header left out
QList<Word> words(const QString &pdf);    // pdftotext -bbox

} // namespace PdfProbe
