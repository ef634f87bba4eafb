#include "spaced_text_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

SpacedTextLayout::SpacedTextLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

void SpacedTextLayout::setLineSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing + 1, m_spacing + 1))
        return;
    m_spacing = spacing;
    requestUpdate();
    Q_EMIT documentSizeChanged(documentSize());
}

QRectF SpacedTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    // The base lays the block out when needed and gives its width.
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (m_spacing <= 0 || !block.isValid() || !block.isVisible())
        return rect;
    QTextLayout *layout = block.layout();
    const int lines = layout->lineCount();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout->lineAt(i);
        // The glyph box sits in the middle of its pitch, as extra leading split above and below.
        const qreal top = i * m_spacing + (m_spacing - line.height()) / 2;
        if (line.y() != top)
            line.setPosition(QPointF(line.x(), top));
    }
    qreal height = lines * m_spacing;
    if (!block.next().isValid())
        height += document()->documentMargin();
    rect.setHeight(height);
    return rect;
}
