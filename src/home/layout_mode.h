#pragma once

#include <QString>

#include <optional>

// The home page's three layouts. The setting "layout_mode" stores the number as decimal text, so the
// numbers are part of the stored format.
enum class LayoutMode {
    TwoPanels = 0,   // search panel, divider, editing area
    WritingOnly = 1, // the search panel keeps its results at zero width
    SearchOnly = 2,  // the search panel fills the page; a chosen result is copied
};

inline QString layoutModeText(LayoutMode mode)
{
    return QString::number(int(mode));
}

// Absent for anything the program does not store itself.
inline std::optional<LayoutMode> layoutModeFromText(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < int(LayoutMode::TwoPanels) || value > int(LayoutMode::SearchOnly))
        return std::nullopt;
    return LayoutMode(value);
}
