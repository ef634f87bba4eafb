#pragma once

#include <QString>

class QIODevice;

// Geometry of the exported page, in points: A4 portrait with 2 cm margins.
namespace PdfPage {
constexpr double width = 595.28;
constexpr double height = 841.89;
constexpr double margin = 56.69;
constexpr double headingSize = 20;
constexpr double bodySize = 12;
constexpr double titleGapMm = 1;  // below the heading's text, above the rule
constexpr double ruleWidth = 1;
constexpr double bodyGapMm = 5;   // below the rule
} // namespace PdfPage

// Writes the PDF of an article to device: the heading block, then the body, continued on further pages
// with the same margins when it does not fit. Any thread; the font family must be registered. Returns the
// error text, empty on success.
QString writeArticlePdf(QIODevice *device, const QString &title, const QString &content, const QString &fontFamily);
