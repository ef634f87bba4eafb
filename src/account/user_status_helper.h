#pragma once

#include <QCoro/QCoroTask>

// Restores the login state and the display settings stored by earlier runs into the global state cells.
class UserStatusHelper {
public:
    static UserStatusHelper &instance();

    // Started, not awaited, by the home page; each store read is awaited before the next.
    QCoro::Task<> init();

    // Bounds of the two numeric display settings; the Settings menu keeps within them too.
    static constexpr double minTextScale = 0.8;
    static constexpr double maxTextScale = 1.2;
    static constexpr double minEditorFontSize = 11.0;
    static constexpr double maxEditorFontSize = 20.0;

private:
    UserStatusHelper() = default;
};
