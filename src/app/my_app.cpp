/*
 * Sets up the application's look and locale when constructed: a tool-tip naming filter, the
 * application style, translations, the theme and the bundled font. Later theme changes come from
 * isDarkProvider and text-scale changes from textScaleNumProvider, both observed here. The text
 * scale takes effect only once setMainWindow supplies a window with content. A theme switch while
 * that window is visible fades a grabbed picture of the old look out over the new one.
 */
#include "my_app.h"

#include "app_fonts.h"
#include "app_style.h"
#include "color_scheme.h"
#include "main_window.h"
#include "state_cells.h"
#include "text_scale.h"
#include "theme_style.h"
#include "tool_tip_names.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QPropertyAnimation>
#include <QTranslator>

using namespace Qt::StringLiterals;

MyApp::MyApp()
{
    // Parented to this object, so the filter ends with it; installed on the application, it sees
    // every object's events.
    QCoreApplication::instance()->installEventFilter(new ToolTipNames(this));
    QApplication::setStyle(new AppStyle);
    // What needs no font first: the font configuration may still be read on the other core.
    loadTranslations();
    // The start-up call is unanimated and always applies the theme, even when it equals the
    // initial m_dark.
    applyTheme(false);
    // This object is the connection context, so both observers are disconnected when it is
    // destroyed.
    isDarkProvider().observe(this, [this] { applyTheme(true); });
    textScaleNumProvider().observe(this, [this] { applyTextScale(); });
    AppFonts::ensureLoaded();
    QApplication::setFont(AppFonts::oppo());
}

MyApp::~MyApp()
{
    // Only an installed translator is removed; the translator itself is a child of this object.
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
}

QLocale MyApp::resolveLocale(const QLocale &system)
{
    // Only the language is tested, so English (United Kingdom) becomes en_US and French becomes
    // zh_CN.
    if (system.language() == QLocale::English)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Chinese, QLocale::China);
}

void MyApp::loadTranslations()
{
    m_locale = resolveLocale(QLocale::system());
    // Later default-constructed QLocale objects use this locale.
    QLocale::setDefault(m_locale);
    if (m_locale.language() == QLocale::English)
        return; // the toolkit's built-in texts are English already
    auto *translator = new QTranslator(this);
    // Dialog buttons and the text fields' menus; the package may be absent, then they stay English.
    if (translator->load(m_locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        m_translator = translator;
    } else {
        // A translator that failed to load is deleted, so m_translator stays null and
        // hasToolkitTranslation reports false.
        delete translator;
    }
}

void MyApp::setMainWindow(MainWindow *window)
{
    m_window = window;
    // The old scaler is destroyed first; a null window, or one without content, leaves none.
    m_textScale.reset();
    if (window && window->content()) {
        m_textScale = std::make_unique<TextScale>(window->content());
        // The current factor is applied at once, since the observer fires only on later changes.
        applyTextScale();
    }
}

void MyApp::applyTextScale()
{
    // Before a window with content is set, this does nothing.
    if (m_textScale)
        m_textScale->setFactor(textScaleNumProvider().get());
}

void MyApp::applyTheme(bool animated)
{
    const bool dark = isDarkProvider().get();
    // An animated call with an unchanged value returns early.
    if (animated && dark == m_dark)
        return;
    m_dark = dark;

    // The old look, as a picture over the window, fades out over the new one.
    QLabel *snapshot = nullptr;
    // The grab happens before ThemeStyle::apply, so the picture holds the old look.
    if (animated && m_window && m_window->isVisible()) {
        snapshot = new QLabel(m_window);
        snapshot->setObjectName(u"themeSnapshot"_s);
        // Clicks during the fade pass through to the widgets below.
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
        snapshot->setPixmap(m_window->grab());
        snapshot->setGeometry(m_window->rect());
        snapshot->show();
        snapshot->raise();
    }

    ThemeStyle::apply(dark);

    if (snapshot) {
        auto *effect = new QGraphicsOpacityEffect(snapshot);
        snapshot->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", snapshot);
        fade->setDuration(themeAnimationMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The effect and the animation are both children of the snapshot, so deleting it at the
        // end frees all three.
        connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
        fade->start();
    }
}
