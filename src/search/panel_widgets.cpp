/*
 * Draws the search panel's pieces: paragraph cards that size their height to their wrapped text
 * and run their action on a left click released inside them; a translucent veil whose spinning arc
 * turns only while it is visible; and the page bar, which paints the surface colour and hands its
 * mouse events to WindowDrag so the bar drags the window.
 */
#include "panel_widgets.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "state_cells.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

const ColorScheme &scheme()
{
    return ColorScheme::forDark(isDarkProvider().get());
}

QFont cardFont()
{
    QFont font = AppFonts::oppo();
    font.setPixelSize(ParaCard::textPixelSize);
    return font;
}

// Measuring and painting share these flags, so the height found in heightForWidth fits the text
// that is drawn.
constexpr int textFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
// Room at the card's sides and foot for its shadow.
constexpr int shadowSide = 1;
constexpr int shadowBelow = 3;

} // namespace

ParaCard::ParaCard(const QString &text, std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_text(text), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
    setFont(cardFont());
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip({});
}

int ParaCard::heightForWidth(int width) const
{
    // A card 200 pixels wide with padding p wraps its text at 198 - 2p pixels; at least 1 pixel
    // remains on a narrow card.
    const int textWidth = qMax(1, width - 2 * shadowSide - 2 * padding);
    // A rectangle about a million pixels tall means only the width limits the wrapping.
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, 1 << 20), textFlags, m_text);
    return bounds.height() + 2 * padding + shadowBelow;
}

QSize ParaCard::sizeHint() const
{
    // A nominal width; layouts take the real height from heightForWidth.
    const int width = 200;
    return {width, heightForWidth(width)};
}

QSize ParaCard::minimumSizeHint() const
{
    return {2 * padding + 2 * shadowSide, 2 * padding + shadowBelow};
}

QRect ParaCard::cardRect() const
{
    return rect().adjusted(shadowSide, 0, -shadowSide, -shadowBelow);
}

QRect ParaCard::textRect(const QRect &card) const
{
    return card.adjusted(padding, padding, -padding, -padding);
}

void ParaCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the antialiased edges on whole pixels.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Elevation 2: a soft key shadow below and a faint ambient one around.
    QColor shadow = colors.shadow;
    // Three layers drawn from faintest to strongest: layer i is pushed down i * 0.8 pixels and
    // widened 0.5 * (i - 1) on each side. In dark mode the alphas are 0.073, 0.11 and 0.22.
    for (int i = 3; i >= 1; --i) {
        shadow.setAlphaF(isDarkProvider().get() ? 0.22 / i : 0.10 / i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(card.adjusted(-0.5 * i + 0.5, i * 0.8, 0.5 * i - 0.5, i * 0.8), radius, radius);
    }

    // Elevation 2 is the surface-container tone; hover and press go one and two tones up.
    QColor fill = colors.surfaceContainer;
    if (m_pressed)
        fill = colors.surfaceContainerHighest;
    else if (m_hovered)
        fill = colors.surfaceContainerHigh;
    painter.setBrush(fill);
    painter.drawRoundedRect(card, radius, radius);

    painter.setPen(colors.onSurface);
    painter.setFont(font());
    painter.drawText(textRect(cardRect()), textFlags, m_text);
}

void ParaCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ParaCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // Leaving the card drops a press, so a release outside it never clicks.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ParaCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    // Presses are accepted with any button and do not go on to the parent.
    event->accept();
}

void ParaCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    event->accept();
    // The action runs after the press state is reset and the event accepted.
    if (click && m_action)
        m_action();
}

LoadingVeil::LoadingVeil(QWidget *parent) : QWidget(parent), m_spin(new QVariantAnimation(this))
{
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // A loop count of -1 repeats forever, one full turn per 1000 ms.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void LoadingVeil::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An alpha of 77 out of 255 darkens the list by about 30%.
    painter.fillRect(rect(), QColor(0, 0, 0, 77));

    const qreal size = 36;
    const QRectF ring(QPointF(width() / 2.0 - size / 2, height() / 2.0 - size / 2), QSizeF(size, size));
    QPen pen(scheme().primary, 4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt's angles run counter-clockwise in sixteenths of a degree; turn the arc clockwise.
    painter.drawArc(ring, int(-m_angle * 16), int(270 * 16));
}

void LoadingVeil::showEvent(QShowEvent *event)
{
    // The spin runs only while the veil is shown and stops when it is hidden.
    m_spin->start();
    QWidget::showEvent(event);
}

void LoadingVeil::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

PageBar::PageBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
}

void PageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), scheme().surface);
}

void PageBar::mousePressEvent(QMouseEvent *event)
{
    // A press WindowDrag does not take, such as with another button, goes to the base handler.
    if (!m_drag.press(this, event))
        QWidget::mousePressEvent(event);
}

void PageBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void PageBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release ends a manual drag, whatever the button.
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}
