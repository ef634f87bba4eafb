/*
 * Draws the kit's menu pieces by hand from the current colour scheme: entry buttons, the rounded
 * card that holds them, and a divider. Each widget calls followTheme, and each paint looks the
 * scheme up afresh, so a theme change only needs a repaint. CHoverButton keeps a hover flag from
 * enter and leave events and re-measures on a font change. CMenuItemButton derives its size hints
 * from its font metrics and padding. cMenuItemBtn and onClicked tie a std::function to the click
 * signal.
 */
#include "menu_items.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "state_cells.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>

namespace {

const ColorScheme &scheme()
{
    return ColorScheme::forDark(isDarkProvider().get());
}

} // namespace

QColor pressedTint(const ColorScheme &scheme)
{
    QColor c = scheme.onSurface;
    c.setAlphaF(0.16);
    return c;
}

void followTheme(QWidget *w)
{
    // This only repaints; paintEvent picks up the new colours by calling scheme() again.
    isDarkProvider().observe(w, [w] { w->update(); });
}

// ---------------------------------------------------------------------------------------------------------

bool CHoverButton::event(QEvent *event)
{
    // The size hints depend on the font, so the layout must ask for them again after setFont.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QAbstractButton::event(event);
}

void CHoverButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------------------

CMenuItemButton::CMenuItemButton(const QString &label, bool isDense, QWidget *parent)
    : CHoverButton(parent), m_dense(isDense)
{
    setText(label);
    QFont labelFont = AppFonts::oppo();
    labelFont.setPixelSize(13);
    setFont(labelFont);
    setAttribute(Qt::WA_Hover);
    // The button is reached by Tab but not by a click, so clicking an entry leaves the focus where
    // it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

QMargins CMenuItemButton::padding() const
{
    return {10, 14, m_dense ? 10 : 25, 14};
}

QSize CMenuItemButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = padding();
    // Example: with text 60 wide, a font height of 17 and dense off, the size is 60+10+25 = 95 by
    // 17+14+14 = 45; expandedTo keeps it at least 30 x 30.
    return QSize(fm.horizontalAdvance(text()) + m.left() + m.right(), fm.height() + m.top() + m.bottom())
        .expandedTo(QSize(30, 30));
}

QSize CMenuItemButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = padding();
    // The width is only 30 because paintEvent elides the label to whatever width it gets.
    return QSize(30, fm.height() + m.top() + m.bottom()).expandedTo(QSize(30, 30));
}

void CMenuItemButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = scheme();
    QPainter p(this);
    // Pressed takes precedence over hover and focus, and keyboard focus gets the same fill as
    // hover.
    if (isDown())
        p.fillRect(rect(), pressedTint(colors));
    else if (isHovered() || hasFocus())
        p.fillRect(rect(), colors.hover);
    p.setPen(isEnabled() ? colors.onSurface : colors.outline);
    p.setFont(font());
    const QRect textRect = rect().marginsRemoved(padding());
    // A label wider than the padded rect ends in an ellipsis instead of being cut off.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---------------------------------------------------------------------------------------------------------

CMenuCard::CMenuCard(QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    followTheme(this);
}

void CMenuCard::paintEvent(QPaintEvent *)
{
    const ColorScheme &colors = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors.outlineVariant, 1));
    p.setBrush(colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface);
    // The half-unit inset keeps the 1-unit antialiased outline inside the widget's rect.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void CMenuCard::resizeEvent(QResizeEvent *event)
{
    // The rounded corners clip the rows' hover fill too.
    QBitmap mask(size());
    // In a mask, color0 areas are hidden; only the rounded rect painted in color1 stays visible.
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(rect(), 4, 4);
    p.end();
    // The mask also clips child widgets, which the painted corners alone would not.
    setMask(mask);
    QFrame::resizeEvent(event);
}

// ---------------------------------------------------------------------------------------------------------

void onClicked(QAbstractButton *button, std::function<void()> action)
{
    // The action is moved into the lambda, and the button serves as the connection's context.
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
}

CMenuItemButton *cMenuItemBtn(const QString &label, std::function<void()> action, bool isDense)
{
    auto *button = new CMenuItemButton(label, isDense);
    onClicked(button, std::move(action));
    return button;
}

namespace {

class MenuDivider : public QWidget {
public:
    MenuDivider()
    {
        // The height is 3 units: the 1-unit line drawn at y=1, with one clear unit above it and
        // one below.
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 1, width(), 1), scheme().outlineVariant);
    }
};

} // namespace

QWidget *cMenuDivider()
{
    return new MenuDivider;
}
