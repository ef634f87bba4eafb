/*
 * Draws a toast badge: a centred, word-wrapped label inset by fixed padding over a rounded
 * rectangle filled with a theme colour. Both colours are recomputed whenever the dark flag
 * changes. The size comes from the widest line of the message, capped by the allowed width.
 */
#include "c_toast.h"

#include "color_scheme.h"
#include "dialog_kit.h"
#include "state_cells.h"
#include "theme_style.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {
// Padding and corner radius, all in pixels.
constexpr int padX = 16;
constexpr int padY = 8;
constexpr int radius = 24;
} // namespace

CToast::CToast(const QString &message, QWidget *parent) : QWidget(parent), m_message(message)
{
    m_label = CText(message, {.align = Qt::AlignCenter, .size = 14});
    m_label->setParent(this);
    m_label->setWordWrap(true);
    applyTheme();
    // The observer uses this as its context and re-applies the text colour, then repaints, on
    // every theme change.
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

QColor CToast::fillColor() const
{
    const bool dark = isDarkProvider().get();
    const ColorScheme &scheme = ColorScheme::forDark(dark);
    // When the scheme leaves the container colour invalid, the plain role colour is used instead.
    if (dark)
        return scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : scheme.secondary;
    return scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
}

QColor CToast::textColor() const
{
    const bool dark = isDarkProvider().get();
    const ColorScheme &scheme = ColorScheme::forDark(dark);
    return dark ? scheme.onSecondaryContainer : scheme.onPrimaryContainer;
}

void CToast::applyTheme()
{
    ThemeStyle::setPaletteColor(m_label, QPalette::WindowText, textColor());
    update();
}

QSize CToast::sizeForWidth(int maxWidth) const
{
    // The text width is kept at least 1, so heightForWidth never gets zero or a negative width.
    const int textMax = std::max(1, maxWidth - 2 * padX);
    const QFontMetrics metrics(m_label->font());
    int textWidth = 0;
    for (const QString &line : m_message.split(u'\n'))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // One pixel of slack is added. With 480 allowed, the cap is 448: a 500-pixel line is clamped
    // to 448 and wraps, while a 100-pixel line gives 101, for a badge 133 wide.
    textWidth = std::min(textWidth + 1, textMax);
    const int textHeight = m_label->heightForWidth(textWidth);
    // The height is never less than one line of text.
    return {textWidth + 2 * padX, std::max(textHeight, metrics.height()) + 2 * padY};
}

QSize CToast::sizeHint() const
{
    return sizeForWidth(480);
}

void CToast::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect().adjusted(padX, padY, -padX, -padY));
}

void CToast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    // The radius is capped at half the height, so a badge 32 tall gets radius 16 and becomes a
    // pill.
    const qreal r = std::min<qreal>(radius, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), r, r);
}
