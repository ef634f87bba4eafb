#pragma once

#include <QColor>
#include <QPalette>

// Material 3 colour roles of the two themes, tonal spot generated from deep orange 0xFFFF5722.
struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor inverseOnSurface;
    QColor inversePrimary;
    QColor surfaceTint;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor hover; // pointer-over tint of buttons and menu rows

    static const ColorScheme &light();
    static const ColorScheme &dark();
    static const ColorScheme &forDark(bool dark) { return dark ? ColorScheme::dark() : ColorScheme::light(); }

    // The widget palette that carries these roles into standard controls.
    QPalette toPalette() const;
};
