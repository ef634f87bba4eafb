#pragma once

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAccount)

// Restores the login state and the display settings stored by earlier runs into the global state cells,
// and is where those settings are changed: each change replaces the cell and is stored without waiting.
class UserStatusHelper {
public:
    static UserStatusHelper &instance();

    // Started, not awaited, by the home page; each store read is awaited before the next.
    QCoro::Task<> init();

    void setDark(bool dark);
    void setTextScale(double scale);
    void setEditorFontSize(double size);

    // Bounds of the two numeric display settings; the Settings menu keeps within them too.
    static constexpr double minTextScale = 0.8;
    static constexpr double maxTextScale = 1.2;
    static constexpr double minEditorFontSize = 11.0;
    static constexpr double maxEditorFontSize = 20.0;

private:
    UserStatusHelper() = default;
};
