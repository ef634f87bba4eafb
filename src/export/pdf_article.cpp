#include "pdf_article.h"

#include "export_texts.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Device units per inch: whole pixel sizes for both text sizes (120 and 200), fine enough for positions.
constexpr int kDpi = 720;
constexpr double kUnitsPerPt = kDpi / 72.0;
constexpr double kUnitsPerMm = kDpi / 25.4;

QFont pdfFont(const QString &family, double points)
{
    QFont font(family);
    font.setPixelSize(qRound(points * kUnitsPerPt));
    // Unhinted outlines: glyph advances as designed, not snapped to a screen's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One paragraph laid out at the content width; lines are left at x 0 and stacked from y 0.
std::unique_ptr<QTextLayout> layOut(const QString &text, const QFont &font, QPaintDevice *device, double width)
{
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option;
    // Line breaking after Unicode's rules: CJK may break between any two characters, a Latin word only
    // when it is wider than the whole line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Draws lines top-down, starting a new page when the next line does not fit below the last one.
class PageFlow {
public:
    PageFlow(QPdfWriter &writer, QPainter &painter) : m_writer(writer), m_painter(painter) {}

    double y() const { return m_y; }
    void skip(double height) { m_y += height; }

    void line(const QTextLine &line, double x)
    {
        ensureRoom(line.height());
        line.draw(&m_painter, QPointF(x, m_y));
        m_y += line.height();
    }

    void rule(double width, double thickness)
    {
        ensureRoom(thickness);
        m_painter.fillRect(QRectF(0, m_y, width, thickness), Qt::black);
        m_y += thickness;
    }

private:
    void ensureRoom(double height)
    {
        if (m_y > 0 && m_y + height > m_painter.device()->height() + 0.01) {
            m_writer.newPage();
            m_y = 0;
        }
    }

    QPdfWriter &m_writer;
    QPainter &m_painter;
    double m_y = 0;
};

} // namespace

QString writeArticlePdf(QIODevice *device, const QString &title, const QString &content, const QString &fontFamily)
{
    QPdfWriter writer(device);
    writer.setResolution(kDpi);
    writer.setTitle(title);
    writer.setCreator(u"砚栖"_s);
    const double marginMm = PdfPage::margin / 72.0 * 25.4;
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter));

    QPainter painter;
    if (!painter.begin(&writer))
        return ExportTexts::pdfNotStarted();
    painter.setPen(Qt::black);
    const double width = painter.device()->width();
    PageFlow flow(writer, painter);

    // Heading: the title centred line by line across the content width, then the gap, the rule and the gap.
    const std::unique_ptr<QTextLayout> heading =
        layOut(title, pdfFont(fontFamily, PdfPage::headingSize), &writer, width);
    for (int i = 0; i < heading->lineCount(); ++i) {
        const QTextLine line = heading->lineAt(i);
        flow.line(line, (width - line.naturalTextWidth()) / 2);
    }
    flow.skip(PdfPage::titleGapMm * kUnitsPerMm);
    flow.rule(width, PdfPage::ruleWidth * kUnitsPerPt);
    flow.skip(PdfPage::bodyGapMm * kUnitsPerMm);

    // Body: every line feed starts a line; the block is as wide as its longest line and centred.
    if (!content.isEmpty()) {
        const QFont bodyFont = pdfFont(fontFamily, PdfPage::bodySize);
        std::vector<std::unique_ptr<QTextLayout>> paragraphs;
        double blockWidth = 0;
        for (const QStringView paragraph : QStringView(content).split(u'\n')) {
            paragraphs.push_back(layOut(paragraph.toString(), bodyFont, &writer, width));
            const QTextLayout &layout = *paragraphs.back();
            for (int i = 0; i < layout.lineCount(); ++i)
                blockWidth = std::max(blockWidth, layout.lineAt(i).naturalTextWidth());
        }
        const double x = (width - std::min(blockWidth, width)) / 2;
        for (const auto &layout : paragraphs) {
            for (int i = 0; i < layout->lineCount(); ++i)
                flow.line(layout->lineAt(i), x);
        }
    }
    if (!painter.end())
        return ExportTexts::pdfNotStarted();
    return {};
}
