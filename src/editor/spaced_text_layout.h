#pragma once

#include <QPlainTextDocumentLayout>

// The plain-text layout with a fixed line pitch. QPlainTextDocumentLayout ignores a block format's line
// height, so every laid-out line is placed on a grid of lineSpacing() and each block is as tall as its
// lines times that pitch. Placing lines is cheap (no shaping), so it is redone on every query.
class SpacedTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit SpacedTextLayout(QTextDocument *document);

    // Distance between the tops of two lines in pixels; 0 keeps the font's natural pitch.
    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return m_spacing; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;

private:
    qreal m_spacing = 0;
};
