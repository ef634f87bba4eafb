#pragma once

#include <QString>

struct ColorScheme;

// The application-wide look of standard controls in the two themes.
namespace ThemeStyle {

// The stylesheet for scheme: windows, the kit's three button kinds, line and text edits, menus, tool tips,
// scroll bars, sliders. It sets no fonts, so text sizes stay with the widgets.
QString styleSheet(const ColorScheme &scheme, bool dark);

// Sets the application palette and stylesheet of the dark or light theme.
void apply(bool dark);

} // namespace ThemeStyle
