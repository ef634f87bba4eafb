#pragma once

#include "main_window.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

#include <memory>

class QTranslator;
class TextScale;

// The application around the screens: the two themes (dark unless the writer chose light), the
// "Oppo" font, the locale with the toolkit's own translations, and the writer's text scale on the
// main screen (not on the overlay layer above it). Follows isDarkProvider and textScaleNumProvider.
class MyApp : public QObject {
    Q_OBJECT
public:
    MyApp();
    ~MyApp() override;

    static constexpr int themeAnimationMs = 200;

    // The window whose content gets the text scale and whose theme changes are animated.
    void setMainWindow(MainWindow *window);
    MainWindow *mainWindow() const { return m_window; }
    TextScale *textScale() const { return m_textScale.get(); }

    bool isDark() const { return m_dark; }
    QLocale locale() const { return m_locale; }
    bool hasToolkitTranslation() const { return m_translator != nullptr; }

    // zh_CN or en_US: the system's language when it is one of them, Chinese otherwise.
    static QLocale resolveLocale(const QLocale &system);

private:
    void applyTheme(bool animated);
    void applyTextScale();
    void loadTranslations();

    QPointer<MainWindow> m_window;
    std::unique_ptr<TextScale> m_textScale;
    QTranslator *m_translator = nullptr;
    QLocale m_locale;
    bool m_dark = true;
};
