#pragma once

#include <QPalette>
#include <QString>

class QColor;
class QWidget;
struct ColorScheme;

// The look of standard controls in the two themes. It is a stylesheet, but not the application's: under
// an application-wide sheet Qt puts every widget through its rule engine, and the page built at start
// would pay for it in its first frame. The sheet goes to roots instead (overlays, windows other than the
// main one) and the page's own widgets are styled by the palette and sheets of their own.
namespace ThemeStyle {

// The stylesheet for scheme: windows, the kit's three button kinds, line and text edits, menus, scroll
// bars, sliders (tool tips are the app style's). It sets no fonts, so text sizes stay with the widgets.
QString styleSheet(const ColorScheme &scheme, bool dark);
// A primary fill under the pointer.
QColor filledHover(const ColorScheme &scheme);
// Its scroll bars alone, for the sheets of the page's scrolling widgets.
QString scrollBarRules(const ColorScheme &scheme, bool dark);
// One colour of widget's own palette; the others stay as they are.
void setPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color);

// Sets the application palette of the dark or light theme and gives every root the sheet. From the first
// call on, every window without a sheet of its own becomes a root when it is first polished.
void apply(bool dark);
// Gives root the sheet of the current theme, now and at every change of theme.
void adopt(QWidget *root);
// The window draws its own look or sets a sheet of its own later: it does not become a root.
void keepOwnLook(QWidget *window);

} // namespace ThemeStyle
