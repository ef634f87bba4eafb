/*
 * Builds the two fixed colour schemes and turns a scheme into a widget palette. light() and dark()
 * each fill every role once inside a function-local static, so the first call builds the scheme
 * and every later call returns a reference to the same object; C++ makes that first initialization
 * thread-safe. toPalette() reads only the fields of the scheme it is called on, so it serves
 * either scheme, and forDark in the header just picks one of the two.
 */
#include "color_scheme.h"

const ColorScheme &ColorScheme::light()
{
    // The immediately invoked lambda sets the fields on a local and the result is stored as const;
    // the static lives until program exit, so the returned reference never dangles.
    static const ColorScheme scheme = [] {
        ColorScheme s;
        // QColor::fromRgb with a QRgb ignores the top (alpha) byte and makes the colour opaque, so
        // every role set this way is fully opaque.
        s.primary = QColor::fromRgb(0x8F4C38u);
        s.onPrimary = QColor::fromRgb(0xFFFFFFu);
        s.primaryContainer = QColor::fromRgb(0xFFDBD1u);
        s.onPrimaryContainer = QColor::fromRgb(0x723523u);
        s.secondary = QColor::fromRgb(0x77574Eu);
        s.onSecondary = QColor::fromRgb(0xFFFFFFu);
        s.secondaryContainer = QColor::fromRgb(0xFFDBD1u);
        s.onSecondaryContainer = QColor::fromRgb(0x5D4037u);
        s.tertiary = QColor::fromRgb(0x6C5D2Fu);
        s.onTertiary = QColor::fromRgb(0xFFFFFFu);
        s.tertiaryContainer = QColor::fromRgb(0xF5E1A7u);
        s.onTertiaryContainer = QColor::fromRgb(0x534619u);
        s.error = QColor::fromRgb(0xBA1A1Au);
        s.onError = QColor::fromRgb(0xFFFFFFu);
        s.errorContainer = QColor::fromRgb(0xFFDAD6u);
        s.onErrorContainer = QColor::fromRgb(0x93000Au);
        s.background = QColor::fromRgb(0xFFF8F6u);
        s.onBackground = QColor::fromRgb(0x231917u);
        s.surface = QColor::fromRgb(0xFFF8F6u);
        s.onSurface = QColor::fromRgb(0x231917u);
        s.surfaceVariant = QColor::fromRgb(0xF5DED8u);
        s.onSurfaceVariant = QColor::fromRgb(0x53433Fu);
        s.outline = QColor::fromRgb(0x85736Eu);
        s.outlineVariant = QColor::fromRgb(0xD8C2BCu);
        s.shadow = QColor::fromRgb(0x000000u);
        s.scrim = QColor::fromRgb(0x000000u);
        s.inverseSurface = QColor::fromRgb(0x392E2Bu);
        s.inverseOnSurface = QColor::fromRgb(0xFFEDE8u);
        s.inversePrimary = QColor::fromRgb(0xFFB5A0u);
        s.surfaceTint = QColor::fromRgb(0x8F4C38u);
        s.surfaceContainerLowest = QColor::fromRgb(0xFFFFFFu);
        s.surfaceContainerLow = QColor::fromRgb(0xFFF1EDu);
        s.surfaceContainer = QColor::fromRgb(0xFCEAE5u);
        s.surfaceContainerHigh = QColor::fromRgb(0xF7E4E0u);
        s.surfaceContainerHighest = QColor::fromRgb(0xF1DFDAu);
        // hover is the one role given as three 0–255 components instead of a packed value; it is
        // opaque as well.
        s.hover = QColor(0xF3, 0xE5, 0xE0);
        return s;
    }();
    return scheme;
}

const ColorScheme &ColorScheme::dark()
{
    // Built the same way as light(). Several roles mirror the light scheme: this primary is
    // light's inversePrimary, this inversePrimary is light's primary, and the primary container
    // pair is light's pair swapped.
    static const ColorScheme scheme = [] {
        ColorScheme s;
        s.primary = QColor::fromRgb(0xFFB5A0u);
        s.onPrimary = QColor::fromRgb(0x561F0Fu);
        s.primaryContainer = QColor::fromRgb(0x723523u);
        s.onPrimaryContainer = QColor::fromRgb(0xFFDBD1u);
        s.secondary = QColor::fromRgb(0xE7BDB2u);
        s.onSecondary = QColor::fromRgb(0x442A22u);
        s.secondaryContainer = QColor::fromRgb(0x5D4037u);
        s.onSecondaryContainer = QColor::fromRgb(0xFFDBD1u);
        s.tertiary = QColor::fromRgb(0xD8C58Du);
        s.onTertiary = QColor::fromRgb(0x3B2F05u);
        s.tertiaryContainer = QColor::fromRgb(0x534619u);
        s.onTertiaryContainer = QColor::fromRgb(0xF5E1A7u);
        s.error = QColor::fromRgb(0xFFB4ABu);
        s.onError = QColor::fromRgb(0x690005u);
        s.errorContainer = QColor::fromRgb(0x93000Au);
        s.onErrorContainer = QColor::fromRgb(0xFFDAD6u);
        s.background = QColor::fromRgb(0x1A110Fu);
        s.onBackground = QColor::fromRgb(0xF1DFDAu);
        s.surface = QColor::fromRgb(0x1A110Fu);
        s.onSurface = QColor::fromRgb(0xF1DFDAu);
        s.surfaceVariant = QColor::fromRgb(0x53433Fu);
        s.onSurfaceVariant = QColor::fromRgb(0xD8C2BCu);
        s.outline = QColor::fromRgb(0xA08C87u);
        s.outlineVariant = QColor::fromRgb(0x53433Fu);
        s.shadow = QColor::fromRgb(0x000000u);
        s.scrim = QColor::fromRgb(0x000000u);
        s.inverseSurface = QColor::fromRgb(0xF1DFDAu);
        s.inverseOnSurface = QColor::fromRgb(0x392E2Bu);
        s.inversePrimary = QColor::fromRgb(0x8F4C38u);
        s.surfaceTint = QColor::fromRgb(0xFFB5A0u);
        s.surfaceContainerLowest = QColor::fromRgb(0x140C0Au);
        s.surfaceContainerLow = QColor::fromRgb(0x231917u);
        s.surfaceContainer = QColor::fromRgb(0x271D1Bu);
        s.surfaceContainerHigh = QColor::fromRgb(0x322825u);
        s.surfaceContainerHighest = QColor::fromRgb(0x3D322Fu);
        s.hover = QColor::fromRgb(0x5E4D46u);
        return s;
    }();
    return scheme;
}

// Roles not set here stay as the default-constructed palette has them; the Disabled group gets
// only the text and background roles set below.
QPalette ColorScheme::toPalette() const
{
    QPalette p;
    // Active and Inactive get identical colours, so a window looks the same whether or not it has
    // focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::WindowText, onSurface);
        // Base and Window both take surface, so text fields and item views share the window's
        // background; alternating rows differ only by surfaceContainerLow.
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, surfaceContainerLow);
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::PlaceholderText, onSurfaceVariant);
        p.setColor(group, QPalette::Button, surfaceContainer);
        p.setColor(group, QPalette::ButtonText, onSurface);
        p.setColor(group, QPalette::BrightText, onError);
        // Selection uses the primary container pair, and HighlightedText is its matching on-
        // colour, so selected text keeps the scheme's contrast.
        p.setColor(group, QPalette::Highlight, primaryContainer);
        p.setColor(group, QPalette::HighlightedText, onPrimaryContainer);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::ToolTipBase, inverseSurface);
        p.setColor(group, QPalette::ToolTipText, inverseOnSurface);
        // The four bevel roles take the container tones and outlines, and Shadow takes the
        // scheme's shadow role.
        p.setColor(group, QPalette::Light, surfaceContainerHighest);
        p.setColor(group, QPalette::Midlight, surfaceContainerHigh);
        p.setColor(group, QPalette::Mid, outlineVariant);
        p.setColor(group, QPalette::Dark, outline);
        p.setColor(group, QPalette::Shadow, shadow);
    }
    // Disabled text is onSurface at 38% opacity, so over a surface background it blends 38 parts
    // text colour to 62 parts background.
    QColor disabled = onSurface;
    disabled.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabled);
    // The Disabled backgrounds repeat the active ones, so a disabled control keeps its background
    // and only its text fades.
    p.setColor(QPalette::Disabled, QPalette::Window, surface);
    p.setColor(QPalette::Disabled, QPalette::Base, surface);
    p.setColor(QPalette::Disabled, QPalette::Button, surfaceContainer);
    return p;
}
