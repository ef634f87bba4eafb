#include "home_builders.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "state_cells.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

const ColorScheme &currentScheme()
{
    return ColorScheme::forDark(isDarkProvider().get());
}

QFont homeFont(double pixelSize, int weight)
{
    QFont font = AppFonts::oppo(0, weight);
    font.setPixelSize(qRound(pixelSize));
    return font;
}

namespace {

// Repaints w whenever the theme changes.
void followTheme(QWidget *w)
{
    isDarkProvider().observe(w, [w] { w->update(); });
}

QColor pressedTint(const ColorScheme &scheme)
{
    QColor c = scheme.onSurface;
    c.setAlphaF(0.16);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

CIconButton::CIconButton(const QString &label, const QString &iconName, QWidget *parent)
    : QAbstractButton(parent), m_icon(iconName)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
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
    return m_box.isValid() ? m_box : QSize(m_glyph + 16, m_glyph + 16);
}

void CIconButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CIconButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CIconButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (isDown() || m_hovered) {
        const qreal d = qMin(r.width(), r.height());
        const QRectF circle(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? pressedTint(scheme) : scheme.hover);
        p.drawEllipse(circle);
    }
    QColor color = m_role ? m_role(scheme) : scheme.onSurfaceVariant;
    if (!isEnabled())
        color.setAlphaF(0.38);
    p.setPen(color);
    p.setFont(AppFonts::iconFont(m_glyph));
    p.drawText(rect(), Qt::AlignCenter, m_icon);
}

// ---------------------------------------------------------------------------------------------------------

CMenuItemButton::CMenuItemButton(const QString &label, bool isDense, QWidget *parent)
    : QAbstractButton(parent), m_dense(isDense)
{
    setText(label);
    setFont(homeFont(13));
    setAttribute(Qt::WA_Hover);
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
    return QSize(fm.horizontalAdvance(text()) + m.left() + m.right(), fm.height() + m.top() + m.bottom())
        .expandedTo(QSize(30, 30));
}

QSize CMenuItemButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = padding();
    return QSize(30, fm.height() + m.top() + m.bottom()).expandedTo(QSize(30, 30));
}

bool CMenuItemButton::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QAbstractButton::event(event);
}

void CMenuItemButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CMenuItemButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CMenuItemButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    if (isDown())
        p.fillRect(rect(), pressedTint(scheme));
    else if (m_hovered || hasFocus())
        p.fillRect(rect(), scheme.hover);
    p.setPen(isEnabled() ? scheme.onSurface : scheme.outline);
    p.setFont(font());
    const QRect textRect = rect().marginsRemoved(padding());
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
constexpr int kSwitchIcon = 15;
constexpr int kSwitchGap = 5;
const QMargins kSwitchPadding(8, 5, 8, 5);
} // namespace

ArticleSwitchItem::ArticleSwitchItem(const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected)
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
    const int h = qMax(kSwitchIcon, fm.height()) + kSwitchPadding.top() + kSwitchPadding.bottom();
    const int w = kSwitchPadding.left() + kSwitchIcon + kSwitchGap + fm.horizontalAdvance(text())
        + kSwitchPadding.right();
    return {w, h};
}

QSize ArticleSwitchItem::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {kSwitchPadding.left() + kSwitchIcon + kSwitchGap + kSwitchPadding.right(), hint.height()};
}

bool ArticleSwitchItem::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QAbstractButton::event(event);
}

void ArticleSwitchItem::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ArticleSwitchItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ArticleSwitchItem::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    if (isDown())
        p.fillRect(rect(), pressedTint(scheme));
    else if (m_hovered || hasFocus())
        p.fillRect(rect(), scheme.hover);
    const QRect inner = rect().marginsRemoved(kSwitchPadding);
    const QRect iconRect(inner.left(), inner.center().y() - kSwitchIcon / 2, kSwitchIcon, kSwitchIcon);
    p.setFont(AppFonts::iconFont(kSwitchIcon));
    p.setPen(m_selected ? scheme.primary : scheme.onSurfaceVariant);
    p.drawText(iconRect, Qt::AlignCenter,
               m_selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"));
    QRect textRect = inner;
    textRect.setLeft(iconRect.right() + 1 + kSwitchGap);
    p.setFont(font());
    p.setPen(scheme.onSurface);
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
    const ColorScheme &scheme = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(scheme.outlineVariant, 1));
    p.setBrush(scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : scheme.surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void CMenuCard::resizeEvent(QResizeEvent *event)
{
    // The rounded corners clip the rows' hover fill too.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(rect(), 4, 4);
    p.end();
    setMask(mask);
    QFrame::resizeEvent(event);
}

// ---------------------------------------------------------------------------------------------------------

CIconButton *cIconBtn(const QString &label, const QString &iconName, std::function<void()> action)
{
    auto *button = new CIconButton(label, iconName);
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

CMenuItemButton *cMenuItemBtn(const QString &label, std::function<void()> action, bool isDense)
{
    auto *button = new CMenuItemButton(label, isDense);
    if (action)
        QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

ArticleSwitchItem *articleSwitchItem(const QString &label, bool selected, std::function<void()> action)
{
    auto *item = new ArticleSwitchItem(label, selected);
    if (action)
        QObject::connect(item, &QAbstractButton::clicked, item, [action = std::move(action)] { action(); });
    return item;
}

namespace {

class MenuDivider : public QWidget {
public:
    MenuDivider()
    {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 1, width(), 1), currentScheme().outlineVariant);
    }
};

} // namespace

QWidget *cMenuDivider()
{
    return new MenuDivider;
}
