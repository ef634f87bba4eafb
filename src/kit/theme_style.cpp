/*
 * Builds the theme's stylesheet from a colour scheme by replacing @role placeholders with CSS
 * colours, and keeps a registry of root widgets that carry that sheet. apply sets the application
 * and tool-tip palettes, rebuilds the sheet and sets it on every registered root; on its first
 * call it also installs an application-wide filter that turns newly polished windows into roots.
 * adopt registers a root, drops it when it is destroyed and gives it the current sheet; a root
 * adopted before the first apply gets an empty sheet until apply runs. keepOwnLook sets the
 * property the filter checks.
 */
#include "theme_style.h"

#include "color_scheme.h"

#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QString css(const QColor &color)
{
    // Opaque colours become #rrggbb; others become rgba with alpha as an integer from 0 to 255.
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor withAlpha(QColor color, double alpha)
{
    // Only the alpha changes; the RGB channels stay as they are.
    color.setAlphaF(float(alpha));
    return color;
}

// The colour of base with a state layer of overlay at the given opacity on top.
QColor layered(const QColor &base, const QColor &overlay, double opacity)
{
    // Each channel is a linear blend: base red 1.0, overlay red 0.0 at opacity 0.10 gives 0.9. The
    // base's alpha is kept.
    return QColor::fromRgbF(float(base.redF() * (1 - opacity) + overlay.redF() * opacity),
                            float(base.greenF() * (1 - opacity) + overlay.greenF() * opacity),
                            float(base.blueF() * (1 - opacity) + overlay.blueF() * opacity), base.alphaF());
}

constexpr const char *ownLookProperty = "yanqiOwnLook";

// The widgets that carry the sheet: their descendants take the look from them.
struct Roots {
    // The widgets that are given the sheet directly; each is removed again when it is destroyed.
    QSet<QWidget *> widgets;
    // The last sheet built by apply, handed to roots adopted later.
    QString sheet;
    // Created on the first apply and never replaced, so the filter is installed only once.
    QObject *windowFinder = nullptr;
};

Roots &roots()
{
    // One registry for the whole process, created on first use.
    static Roots instance;
    return instance;
}

bool isUnderRoot(const QWidget *widget)
{
    // The walk starts at the widget itself, so a root counts as under a root.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (roots().widgets.contains(const_cast<QWidget *>(w)))
            return true;
    }
    return false;
}

void adoptIfFree(QWidget *window)
{
    // Windows with a sheet of their own and windows already inside a root are left alone; the
    // latter inherit the sheet from their root.
    if (window->styleSheet().isEmpty() && !isUnderRoot(window))
        ThemeStyle::adopt(window);
}

// Windows (popup menus, dialogs made without a parent) become roots as they are first polished, or for
// menus as they are about to open, before their sizes are worked out; those with a sheet of their own,
// or marked, keep their own look. Tool tips are left to the app style: Qt replaces their sheet with one
// of its own as it shows them.
class WindowFinder : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every path returns false, so the polish event always goes on to the widget.
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // Child widgets, tool tips and windows marked by keepOwnLook never become roots here.
            if (!widget->isWindow() || widget->windowType() == Qt::ToolTip
                || widget->property(ownLookProperty).toBool())
                return false;
            if (auto *menu = qobject_cast<QMenu *>(widget)) {
                // Menus are often polished long before they open, if ever (the menu bar's overflow menu,
                // at start): the sheet comes when one is about to open, before its size is worked out.
                connect(menu, &QMenu::aboutToShow, menu, [menu] { adoptIfFree(menu); });
                return false;
            }
            adoptIfFree(widget);
        }
        return false;
    }
};

} // namespace

namespace ThemeStyle {

QString styleSheet(const ColorScheme &s, bool dark)
{
    const QColor hover = s.hover;
    // Pressed is the hover colour with onSurface laid 10% over it.
    const QColor pressed = layered(hover, s.onSurface, 0.10);
    const QColor disabledText = withAlpha(s.onSurface, 0.38);
    const QColor disabledFill = withAlpha(s.onSurface, 0.12);
    const QColor filledHover = ThemeStyle::filledHover(s);
    const QColor filledPressed = layered(s.primary, s.onPrimary, 0.14);
    // Fields use the highest container in the dark theme and the lowest in the light one.
    const QColor fieldFill = dark ? s.surfaceContainerHighest : s.surfaceContainerLowest;

    QString sheet = uR"(
QMainWindow, QDialog {
    background-color: @surface;
    color: @onSurface;
}

QPushButton {
    background-color: @surfaceContainerHigh;
    color: @onSurface;
    border: 1px solid transparent;
    border-radius: 8px;
    padding: 6px 16px;
    min-height: 20px;
}
QPushButton:hover { background-color: @hover; }
QPushButton:pressed { background-color: @pressed; }
QPushButton:focus { border: 1px solid @outline; }
QPushButton:disabled { background-color: @disabledFill; color: @disabledText; }

QPushButton[kind="filled"] {
    background-color: @primary;
    color: @onPrimary;
    border: 2px solid transparent;
    border-radius: 18px;
    padding: 6px 22px;
    min-height: 20px;
}
QPushButton[kind="filled"]:hover { background-color: @filledHover; }
QPushButton[kind="filled"]:pressed { background-color: @filledPressed; }
QPushButton[kind="filled"]:focus { border: 2px solid @onSurface; }
QPushButton[kind="filled"]:disabled { background-color: @disabledFill; color: @disabledText; }

QPushButton[kind="outlined"] {
    background-color: transparent;
    color: @primary;
    border: 1px solid @outline;
    border-radius: 18px;
    padding: 7px 22px;
    min-height: 20px;
}
QPushButton[kind="outlined"]:hover { background-color: @hover; }
QPushButton[kind="outlined"]:pressed { background-color: @pressed; }
QPushButton[kind="outlined"]:focus { border: 2px solid @primary; padding: 6px 21px; }
QPushButton[kind="outlined"]:disabled { color: @disabledText; border-color: @disabledFill; }

QPushButton[kind="text"] {
    background-color: transparent;
    color: @primary;
    border: 2px solid transparent;
    border-radius: 18px;
    padding: 6px 14px;
    min-height: 20px;
}
QPushButton[kind="text"]:hover { background-color: @hover; }
QPushButton[kind="text"]:pressed { background-color: @pressed; }
QPushButton[kind="text"]:focus { border: 2px solid @outline; }
QPushButton[kind="text"]:disabled { color: @disabledText; }

QLineEdit {
    background-color: @fieldFill;
    color: @onSurface;
    border: 1px solid @outline;
    border-radius: 6px;
    padding: 6px 9px;
    selection-background-color: @primaryContainer;
    selection-color: @onPrimaryContainer;
}
QLineEdit:hover { border-color: @onSurfaceVariant; }
QLineEdit:focus { border: 2px solid @primary; padding: 5px 8px; }
QLineEdit:disabled { color: @disabledText; border-color: @disabledFill; }

QMenuBar { background: transparent; color: @onSurface; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }
QMenuBar::item:selected { background-color: @hover; }
QMenuBar::item:pressed { background-color: @pressed; }

QMenu {
    background-color: @surfaceContainer;
    color: @onSurface;
    border: 1px solid @outlineVariant;
    border-radius: 8px;
    padding: 4px;
}
QMenu::item { padding: 6px 28px 6px 14px; border-radius: 4px; background: transparent; }
QMenu::item:selected { background-color: @hover; }
QMenu::item:disabled { color: @disabledText; }
QMenu::separator { height: 1px; background: @outlineVariant; margin: 4px 8px; }
QMenu::indicator { width: 14px; height: 14px; padding-left: 4px; }

QSlider::groove:horizontal { height: 4px; background: @secondaryContainer; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @primary; border-radius: 2px; }
QSlider::handle:horizontal { background: @primary; width: 16px; height: 16px; margin: -6px 0; border-radius: 8px; }
QSlider::handle:horizontal:hover { background: @filledHover; }
QSlider::groove:vertical { width: 4px; background: @secondaryContainer; border-radius: 2px; }
QSlider::add-page:vertical { background: @primary; border-radius: 2px; }
QSlider::handle:vertical { background: @primary; width: 16px; height: 16px; margin: 0 -6px; border-radius: 8px; }
QSlider:disabled { color: @disabledText; }
)"_s;

    // Example: if @surface came first, it would turn @surfaceContainerHigh into a colour followed
    // by ContainerHigh.
    const std::pair<const char16_t *, QColor> roles[] = {
        // Longer names first, so that no name is replaced inside another one.
        {u"@surfaceContainerHighest", s.surfaceContainerHighest},
        {u"@surfaceContainerHigh", s.surfaceContainerHigh},
        {u"@surfaceContainer", s.surfaceContainer},
        {u"@onSurfaceVariant", s.onSurfaceVariant},
        {u"@onSurface", s.onSurface},
        {u"@surface", s.surface},
        {u"@onPrimaryContainer", s.onPrimaryContainer},
        {u"@primaryContainer", s.primaryContainer},
        {u"@onPrimary", s.onPrimary},
        {u"@primary", s.primary},
        {u"@secondaryContainer", s.secondaryContainer},
        {u"@outlineVariant", s.outlineVariant},
        {u"@outline", s.outline},
        {u"@inverseOnSurface", s.inverseOnSurface},
        {u"@inverseSurface", s.inverseSurface},
        {u"@filledHover", filledHover},
        {u"@filledPressed", filledPressed},
        {u"@hover", hover},
        {u"@pressed", pressed},
        {u"@disabledText", disabledText},
        {u"@disabledFill", disabledFill},
        {u"@fieldFill", fieldFill},
    };
    // Each replace changes every occurrence of the name in the sheet.
    for (const auto &[name, color] : roles)
        sheet.replace(QStringView(name).toString(), css(color));
    // The scroll bar rules are appended after the substitution and carry colours of their own, so
    // they contain no placeholders.
    return sheet + scrollBarRules(s, dark);
}

QColor filledHover(const ColorScheme &s)
{
    // The primary colour with onPrimary laid 8% over it; the slider handle's hover uses the same
    // colour.
    return layered(s.primary, s.onPrimary, 0.08);
}

QString scrollBarRules(const ColorScheme &s, bool dark)
{
    // Handles are onSurfaceVariant at 35% in the dark theme and 30% in the light one, and 55%
    // under the pointer.
    return uR"(
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; margin: 2px; }
QScrollBar::handle:vertical:hover { background: %2; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 28px; margin: 2px; }
QScrollBar::handle:horizontal:hover { background: %2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)"_s.arg(css(withAlpha(s.onSurfaceVariant, dark ? 0.35 : 0.30)), css(withAlpha(s.onSurfaceVariant, 0.55)));
}

void setPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    // The widget's palette is copied, changed in the one role and set back, so every other role
    // keeps its value.
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

void apply(bool dark)
{
    Roots &r = roots();
    const ColorScheme &scheme = ColorScheme::forDark(dark);
    const QPalette palette = scheme.toPalette();
    // The tool-tip palette is set as well, because tool tips take the app style rather than the
    // sheet.
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    r.sheet = styleSheet(scheme, dark);
    const QSet<QWidget *> current = r.widgets; // a new sheet may polish windows that become roots
    // Setting a sheet on a root restyles its whole subtree.
    for (QWidget *root : current)
        root->setStyleSheet(r.sheet);
    if (!r.windowFinder) {
        // The filter is parented to the application, which owns and deletes it.
        r.windowFinder = new WindowFinder(qApp);
        qApp->installEventFilter(r.windowFinder);
    }
}

void adopt(QWidget *root)
{
    Roots &r = roots();
    // A root already registered is not registered again and gets no second destroyed connection.
    if (r.widgets.contains(root))
        return;
    r.widgets.insert(root);
    // The lambda only removes the pointer and never uses the widget, which is already being
    // destroyed; qApp is the connection's context.
    QObject::connect(root, &QObject::destroyed, qApp, [root] { roots().widgets.remove(root); });
    root->setStyleSheet(r.sheet);
}

void keepOwnLook(QWidget *window)
{
    // The filter reads this property when the window is polished, so it only takes effect if set
    // before that.
    window->setProperty(ownLookProperty, true);
}

} // namespace ThemeStyle
