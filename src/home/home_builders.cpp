/*
 * Provides shared pieces of the home page: the colour scheme in force, the page font, and two
 * button types built on CHoverButton with factory functions for them. Both buttons read
 * currentScheme() on every paint and call followTheme on themselves. The factories create a button
 * and attach its click action through onClicked.
 */
#include "home_builders.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "state_cells.h"

#include <QPainter>

const ColorScheme &currentScheme()
{
    // The scheme is chosen by the current value of isDarkProvider each time, so callers never hold
    // a stale theme.
    return ColorScheme::forDark(isDarkProvider().get());
}

QFont homeFont(double pixelSize, int weight)
{
    QFont font = AppFonts::oppo(0, weight);
    // The size is rounded to whole pixels: 12.5 gives 13.
    font.setPixelSize(qRound(pixelSize));
    return font;
}

// ---------------------------------------------------------------------------------------------------------

CIconButton::CIconButton(const QString &label, const QString &iconName, QWidget *parent)
    : CHoverButton(parent), m_icon(iconName)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Clicking the button never takes keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

void CIconButton::setIconName(const QString &name)
{
    m_icon = name;
    update();
}

void CIconButton::setGlyphSize(int pixelSize)
{
    m_glyph = pixelSize;
    // The glyph size sets the default box, so the layout must ask for the size again.
    updateGeometry();
    update();
}

void CIconButton::setColorRole(std::function<QColor(const ColorScheme &)> role)
{
    m_role = std::move(role);
    update();
}

void CIconButton::setBoxSize(QSize size)
{
    m_box = size;
    updateGeometry();
}

QSize CIconButton::sizeHint() const
{
    // With no box size set, the button is the glyph plus 8 on each side: a 15-unit glyph gives 31
    // by 31.
    return m_box.isValid() ? m_box : QSize(m_glyph + 16, m_glyph + 16);
}

void CIconButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (isDown() || isHovered()) {
        // The highlight is a circle as wide as the shorter side, centred, so a wide box still gets
        // a round highlight.
        const qreal d = qMin(r.width(), r.height());
        const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? pressedTint(scheme) : scheme.hover);
        p.drawEllipse(circle);
    }
    QColor color = m_role ? m_role(scheme) : scheme.onSurfaceVariant;
    // Disabled buttons draw the glyph at 38% opacity.
    if (!isEnabled())
        color.setAlphaF(0.38);
    p.setPen(color);
    AppFonts::drawIcon(p, rect(), m_icon, m_glyph);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// Icon size, gap between icon and label, and inner padding, shared by sizing and painting.
constexpr int kSwitchIcon = 15;
constexpr int kSwitchGap = 5;
const QMargins kSwitchPadding(8, 5, 8, 5);
} // namespace

ArticleSwitchItem::ArticleSwitchItem(const QString &label, bool selected, QWidget *parent)
    : CHoverButton(parent), m_selected(selected)
{
    setText(label);
    setToolTip(label);
    setFont(homeFont(13));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

QSize ArticleSwitchItem::sizeHint() const
{
    const QFontMetrics fm(font());
    // Height is the taller of icon and font plus 10 of padding; width is 36 plus the label, so an
    // 18-unit font gives 28 high.
    const int h = qMax(kSwitchIcon, fm.height()) + kSwitchPadding.top() + kSwitchPadding.bottom();
    const int w = kSwitchPadding.left() + kSwitchIcon + kSwitchGap + fm.horizontalAdvance(text())
        + kSwitchPadding.right();
    return {w, h};
}

QSize ArticleSwitchItem::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // The minimum leaves out the label, 8+15+5+8 = 36 wide, so a narrow menu elides titles instead
    // of growing.
    return {kSwitchPadding.left() + kSwitchIcon + kSwitchGap + kSwitchPadding.right(), hint.height()};
}

void ArticleSwitchItem::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    // Press beats hover; keyboard focus shows the hover tint too, so tabbing through the rows is
    // visible.
    if (isDown())
        p.fillRect(rect(), pressedTint(scheme));
    else if (isHovered() || hasFocus())
        p.fillRect(rect(), scheme.hover);
    const QRect inner = rect().marginsRemoved(kSwitchPadding);
    const QRect iconRect(inner.left(), inner.center().y() - kSwitchIcon / 2, kSwitchIcon, kSwitchIcon);
    p.setPen(m_selected ? scheme.primary : scheme.onSurfaceVariant);
    const QString icon = m_selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked");
    AppFonts::drawIcon(p, iconRect, icon, kSwitchIcon);
    QRect textRect = inner;
    // QRect::right() is inclusive, hence the +1 before the gap.
    textRect.setLeft(iconRect.right() + 1 + kSwitchGap);
    p.setFont(font());
    p.setPen(scheme.onSurface);
    // The label is cut with an ellipsis to the width left after the icon.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---------------------------------------------------------------------------------------------------------

CIconButton *cIconBtn(const QString &label, const QString &iconName, std::function<void()> action)
{
    auto *button = new CIconButton(label, iconName);
    onClicked(button, std::move(action));
    return button;
}

ArticleSwitchItem *articleSwitchItem(const QString &label, bool selected, std::function<void()> action)
{
    auto *item = new ArticleSwitchItem(label, selected);
    onClicked(item, std::move(action));
    return item;
}
