/*
 * Builds the bar at the top of the home page: a centred title label lies under a row holding the
 * logo, the menu bar, the layout button and the window buttons. Menu work is put off until first
 * use: style sheets on a menu's first opening, account items on first opening and then on each
 * login change, and the text-scale and font-size rows on the settings menu's first opening. Theme,
 * text-scale and font-size changes reach the bar through provider observers that call applyTheme
 * and syncSettings. The settings rows write back through UserStatusHelper. Menu actions check the
 * page before calling into it.
 */
#include "top_menu_bar.h"

#include "build_settings.h"
#include "bundled_picture.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "focus_scope.h"
#include "home_builders.h"
#include "home_page.h"
#include "login_or_regist_dialog.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "theme_style.h"
#include "user_status_helper.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QWidgetAction>

#include <cmath>
#include <future>

using namespace Qt::StringLiterals;

namespace {

// Height of the bar; also sets the logo's square and the window buttons' height.
constexpr int kBarHeight = 34;

QString colorName(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

QString menuStyleSheet(const ColorScheme &s)
{
    // Falls back to surface when the scheme has no valid surfaceContainer colour.
    const QColor bg = s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface;
    // %1 is the background, %2 the border and separator colour, %3 the text, %4 the selected
    // item's fill and %5 the disabled text.
    return uR"(
QMenu { background: %1; color: %3; border: 1px solid %2; border-radius: 4px; padding: 4px 0px; }
QMenu::item { padding: 14px 25px 14px 10px; min-height: 2px; min-width: 30px; color: %3; background: transparent;
              border-radius: 4px; }
QMenu::item:selected { background: %4; }
QMenu::item:disabled { color: %5; }
QMenu::separator { height: 1px; margin: 1px 0px; background: %2; }
QMenu::icon { width: 0px; }
)"_s.arg(colorName(bg), colorName(s.outlineVariant), colorName(s.onSurface), colorName(s.hover),
         colorName(s.outline));
}

QString menuBarStyleSheet(const ColorScheme &s)
{
    return uR"(
QMenuBar { background: transparent; border: none; spacing: 0px; }
QMenuBar::item { padding: 0px 8px; min-height: 30px; border-radius: 4px; color: %1; background: transparent; }
QMenuBar::item:selected, QMenuBar::item:pressed { background: %2; }
)"_s.arg(colorName(s.onSurface), colorName(s.hover));
}

QLabel *rowLabel(const QString &text, double size = 13)
{
    auto *label = new QLabel(text);
    label->setFont(homeFont(size));
    return label;
}

// The logo: the plain picture in dark mode, the light one drawn as a circle inset 6 units. From copies
// made for the bar's size, decoded and scaled once: the full pictures are many times larger. The one the
// first frame shows is decoded on another thread while the rest of the page is built.
class LogoView : public QWidget {
public:
    // Starts decoding the picture for the current mode on a separate thread through std::async.
    // That future is used by the first paint that needs the same path.
    LogoView()
    {
        setFixedSize(kBarHeight, kBarHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        isDarkProvider().observe(this, [this] { update(); });
        m_firstPath = pathFor(isDarkProvider().get());
        m_first = std::async(std::launch::async, [path = m_firstPath] { return bundledImage(path); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Dark mode draws the plain picture over the whole 34 by 34 box, with no clip.
        if (isDarkProvider().get()) {
            p.drawPixmap(rect(), picture(m_dark, pathFor(true), size()));
            return;
        }
        // An inset of 6 on every side turns the 34 box into a 22 by 22 circle.
        const QRectF inner = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPainterPath circle;
        circle.addEllipse(inner);
        p.setClipPath(circle);
        p.drawPixmap(inner.toRect(), picture(m_light, pathFor(false), inner.toRect().size()));
    }

private:
    static QString pathFor(bool dark) { return dark ? u":/image/logo_core_bar.png"_s : u":/image/logo_bar.png"_s; }

    // The cache is keyed by device pixels: a 34 box at a ratio of 2 needs 68 by 68. A change of
    // ratio or size decodes the picture again.
    QPixmap picture(QPixmap &cached, const QString &path, QSize box)
    {
        const QSize pixels = box * devicePixelRatioF();
        if (cached.isNull() || cached.size() != pixels) {
            QImage image;
            // get() waits for the thread if it has not finished and leaves the future invalid, so
            // the background result is used at most once; later rebuilds decode on the spot.
            if (m_first.valid() && path == m_firstPath)
                image = m_first.get();
            else
                image = bundledImage(path);
            cached = QPixmap::fromImage(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            // Setting the ratio makes the pixmap draw at its logical size rather than its pixel
            // size.
            cached.setDevicePixelRatio(devicePixelRatioF());
        }
        return cached;
    }

    QString m_firstPath;
    std::future<QImage> m_first;
    QPixmap m_dark;
    QPixmap m_light;
};

// The small text buttons of the font size row: at least 20 x 24, spacing 3 left and right, 2 above and
// below, a 17-unit glyph.
CIconButton *fontStepButton(const QString &label, const QString &icon)
{
    auto *button = new CIconButton(label, icon);
    button->setGlyphSize(17);
    // The box comes to qMax(20, 23) by qMax(24, 21), that is 23 wide and 24 tall.
    button->setBoxSize(QSize(qMax(20, 17 + 6), qMax(24, 17 + 4)));
    button->setColorRole([](const ColorScheme &s) { return s.primary; });
    return button;
}

// A click on the track goes straight to the step under the pointer (and can be dragged on from there),
// rather than moving one step towards it.
class StepSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press off the handle on a horizontal slider jumps; every other press goes to
        // QSlider unchanged.
        if (event->button() == Qt::LeftButton && orientation() == Qt::Horizontal) {
            QStyleOptionSlider opt;
            initStyleOption(&opt);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
            const QPoint pos = event->position().toPoint();
            if (!handle.contains(pos)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
                // span is how far the handle's left edge can travel, and x places the handle's
                // centre under the pointer. With a span of 92 and a range of 0 to 7, x = 46 maps
                // to 4 after rounding.
                const int span = groove.width() - handle.width();
                const int x = pos.x() - groove.x() - handle.width() / 2;
                setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown));
            }
        }
        // The base handler runs after the jump, so the press now lands on the handle and a drag
        // goes on from there.
        QSlider::mousePressEvent(event);
    }
};

} // namespace

TopMenuBar::TopMenuBar(HomePage *page) : DragBar(page), m_page(page)
{
    setFixedHeight(kBarHeight);

    // Back layer: the title across the whole bar; it lets clicks through to the drag area.
    m_title = new QLabel(QString::fromUtf8(BuildSettings::appTitle), this);
    m_title->setFont(homeFont(13, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Front layer: the row of controls. Its free parts let presses through to the bar.
    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    row->addWidget(new LogoView);

    m_menuBar = new QMenuBar(m_row);
    // Turning off the native menu bar keeps the menus inside this bar on platforms that have a
    // global menu bar.
    m_menuBar->setNativeMenuBar(false);
    m_menuBar->setFont(homeFont(13));
    // Maximum makes the menu bar take only the width of its menus, so the stretch after it takes
    // the rest.
    m_menuBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // Styled before the menus exist: a style sheet set on a parent later is worked out again for every
    // widget below it.
    m_menuBar->setStyleSheet(menuBarStyleSheet(currentScheme()));
    row->addWidget(m_menuBar, 0, Qt::AlignVCenter);
    buildFileMenu();
    m_accountMenu = createMenu(u"账户"_s);
    // Its items are made each time it opens, and kept up with the login once made.
    connect(m_accountMenu, &QMenu::aboutToShow, this, &TopMenuBar::rebuildAccountMenu);
    // Once built, the account menu follows login changes even while it is closed; until then only
    // its opening builds it.
    userInfoProvider().observe(this, [this] {
        if (m_accountMenuBuilt)
            rebuildAccountMenu();
    });
    buildSettingsMenu();
    buildHelpMenu();

    row->addStretch(1);

    // The layout button and the three window buttons all share this 32 by 34 box.
    const QSize windowButtonBox(32, kBarHeight);
    m_layoutButton = cIconBtn(u"布局"_s, u"dashboard"_s, [this] {
        if (m_page)
            m_page->showLayoutMenu(m_layoutButton);
    });
    m_layoutButton->setGlyphSize(17);
    m_layoutButton->setBoxSize(windowButtonBox);
    m_layoutButton->setColorRole([](const ColorScheme &s) { return s.secondary; });
    row->addWidget(m_layoutButton);
    row->addSpacing(5);

    const auto onSurface = [](const ColorScheme &s) { return s.onSurface; };
    m_minimizeButton = cIconBtn(u"最小化"_s, u"remove"_s, [this] { window()->showMinimized(); });
    m_minimizeButton->setGlyphSize(17);
    m_maximizeButton = cIconBtn(u"最大化"_s, u"crop_square"_s, [this] { DragBar::toggleMaximized(window()); });
    m_maximizeButton->setGlyphSize(14);
    m_closeButton = cIconBtn(u"关闭"_s, u"close"_s, [this] {
        if (m_page)
            m_page->showCloseDialog();
    });
    m_closeButton->setGlyphSize(17);
    for (CIconButton *button : {m_minimizeButton, m_maximizeButton, m_closeButton}) {
        button->setBoxSize(windowButtonBox);
        button->setColorRole(onSurface);
        row->addWidget(button);
    }

    // Both run once now and again on each dark-mode change; text-scale and font-size changes need
    // only syncSettings.
    applyTheme();
    syncSettings();
    isDarkProvider().observe(this, [this] {
        applyTheme();
        syncSettings();
    });
    textScaleNumProvider().observe(this, [this] { syncSettings(); });
    editorFontSizeProvider().observe(this, [this] { syncSettings(); });
}

void TopMenuBar::resizeEvent(QResizeEvent *event)
{
    // Both layers cover the whole bar, and DragBar then does its own resize handling.
    m_title->setGeometry(rect());
    m_row->setGeometry(rect());
    DragBar::resizeEvent(event);
}

QMenu *TopMenuBar::createMenu(const QString &title)
{
    QMenu *menu = m_menuBar->addMenu(title);
    // Its sheet comes when it first opens: set now, it would be worked out for the first frame.
    ThemeStyle::keepOwnLook(menu);
    // The sheet is set only on a menu's first opening. Later theme changes go through applyTheme,
    // which skips menus that were never opened.
    connect(menu, &QMenu::aboutToShow, this, [menu] {
        if (menu->styleSheet().isEmpty())
            menu->setStyleSheet(menuStyleSheet(currentScheme()));
    });
    // A window of its own with its own font; the app's text scale follows the page's child windows too.
    menu->setFont(homeFont(13));
    closeOnEscapeGivingFocusBack(menu);
    return menu;
}

void TopMenuBar::buildFileMenu()
{
    m_fileMenu = createMenu(u"文件"_s);
    // Held by QPointer, so each action does nothing once the page is gone.
    QPointer<HomePage> page = m_page;
    m_fileMenu->addAction(u"新建文章"_s, this, [page] {
        if (page)
            page->newArticleFromMenu();
    });
    m_fileMenu->addAction(u"管理文章"_s, this, [page] {
        if (page)
            page->showManageAtcDialog();
    });
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(u"退出 "_s + QString::fromUtf8(BuildSettings::appTitle), this, [page] {
        if (page)
            page->showCloseDialog();
    });
}

// Builds the items on demand, so a caller gets a filled menu even before it has ever opened.
QMenu *TopMenuBar::accountMenu()
{
    if (!m_accountMenuBuilt)
        rebuildAccountMenu();
    return m_accountMenu;
}

void TopMenuBar::rebuildAccountMenu()
{
    const UserInfo info = userInfoProvider().get();
    m_accountMenuBuilt = true;
    m_accountMenu->clear();
    // A logged-out user sees the login entry first; a logged-in one gets the logout entry last.
    // The account line and details entry are always present.
    if (!info.isLoggedIn()) {
        m_accountMenu->addAction(u"登录/注册"_s, this, [] { showLoginOrRegistDialog(); });
        m_accountMenu->addSeparator();
    }
    auto *line = new QWidgetAction(m_accountMenu);
    line->setDefaultWidget(accountLine(u"当前账户："_s + (info.isLoggedIn() ? info.mail : u"未登录"_s)));
    m_accountMenu->addAction(line);
    m_accountMenu->addSeparator();
    m_accountMenu->addAction(u"账户详情"_s, this, [page = m_page] {
        if (page)
            page->showUserInfoDialog();
    });
    if (info.isLoggedIn()) {
        m_accountMenu->addSeparator();
        m_accountMenu->addAction(u"登出"_s, this, [page = m_page] {
            if (page)
                page->goLogout();
        });
    }
}

QWidget *TopMenuBar::accountLine(const QString &text)
{
    const ColorScheme &s = currentScheme();
    auto *w = new QWidget;
    w->setObjectName(u"accountLine"_s);
    w->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps this background from cascading to the label inside.
    w->setStyleSheet(u"#accountLine { background: %1; }"_s.arg(colorName(s.onSecondary)));
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(8);
    auto *bar = new QWidget;
    bar->setFixedSize(3, 38);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(u"background: %1;"_s.arg(colorName(s.secondary)));
    layout->addWidget(bar);
    QLabel *label = rowLabel(text);
    label->setObjectName(u"accountText"_s);
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colorName(s.onSurface)));
    layout->addWidget(label, 1);
    return w;
}

void TopMenuBar::buildSettingsMenu()
{
    m_settingsMenu = createMenu(u"设置"_s);
    // The text is left empty here; syncSettings sets it from the dark-mode state.
    m_darkAction = m_settingsMenu->addAction(QString(), this, &TopMenuBar::toggleDarkMode);
    connect(m_settingsMenu, &QMenu::aboutToShow, this, &TopMenuBar::ensureSettingsRows);
}

void TopMenuBar::ensureSettingsRows()
{
    // m_scaleSlider serves as the flag that the rows exist; styleSettingsRows and syncSettings
    // check it too.
    if (m_scaleSlider)
        return;
    m_settingsMenu->addSeparator();
    auto *scale = new QWidgetAction(m_settingsMenu);
    scale->setDefaultWidget(textScaleRow());
    m_settingsMenu->addAction(scale);
    m_settingsMenu->addSeparator();
    auto *font = new QWidgetAction(m_settingsMenu);
    font->setDefaultWidget(fontSizeRow());
    m_settingsMenu->addAction(font);
    // The rows are styled first and then filled with the current values before the menu shows.
    styleSettingsRows();
    syncSettings();
}

QWidget *TopMenuBar::textScaleRow()
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(10, 6, 5, 6);
    layout->setSpacing(0);
    layout->addWidget(rowLabel(u"缩放比："_s));
    m_scaleLabel = rowLabel(QString());
    m_scaleLabel->setObjectName(u"textScaleValue"_s);
    layout->addWidget(m_scaleLabel);
    layout->addSpacing(4);
    m_scaleSlider = new StepSlider(Qt::Horizontal);
    m_scaleSlider->setObjectName(u"textScaleSlider"_s);
    // The range is in tenths: a scale of 1.5 is step 15, and each single or page step is 0.1.
    m_scaleSlider->setRange(qRound(UserStatusHelper::minTextScale * 10), qRound(UserStatusHelper::maxTextScale * 10));
    m_scaleSlider->setSingleStep(1);
    m_scaleSlider->setPageStep(1);
    m_scaleSlider->setTickInterval(1);
    m_scaleSlider->setFixedWidth(100);
    // syncSettings moves the slider under a QSignalBlocker, so only the user's moves reach
    // setTextScaleStep.
    connect(m_scaleSlider, &QSlider::valueChanged, this, &TopMenuBar::setTextScaleStep);
    layout->addWidget(m_scaleSlider);
    return w;
}

QWidget *TopMenuBar::fontSizeRow()
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(10, 6, 5, 6);
    layout->setSpacing(0);
    layout->addWidget(rowLabel(u"写作区字体大小："_s));
    m_fontMinus = fontStepButton(u"减小字号"_s, u"remove"_s);
    connect(m_fontMinus, &QAbstractButton::clicked, this, [] { stepEditorFontSize(-1); });
    layout->addWidget(m_fontMinus);
    m_fontSizeLabel = rowLabel(QString());
    m_fontSizeLabel->setObjectName(u"fontSizeValue"_s);
    m_fontSizeLabel->setContentsMargins(3, 0, 3, 0);
    layout->addWidget(m_fontSizeLabel);
    m_fontPlus = fontStepButton(u"增大字号"_s, u"add"_s);
    connect(m_fontPlus, &QAbstractButton::clicked, this, [] { stepEditorFontSize(1); });
    layout->addWidget(m_fontPlus);
    layout->addStretch(1);
    return w;
}

void TopMenuBar::buildHelpMenu()
{
    m_helpMenu = createMenu(u"帮助"_s);
    // The home page connects the usage tips and the update check; the feedback dialog comes with its own.
    m_useTipAction = m_helpMenu->addAction(u"使用说明"_s);
    m_helpMenu->addSeparator();
    m_checkUpdateAction = m_helpMenu->addAction(u"检查更新"_s);
    m_helpMenu->addAction(u"提交反馈"_s, this, [page = m_page] {
        if (page)
            page->showFeedbackDialog();
    });
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(u"关于"_s, this, [] { goShowAboutDialog(); });
}

void TopMenuBar::applyTheme()
{
    const ColorScheme &s = currentScheme();
    ThemeStyle::setPaletteColor(m_title, QPalette::WindowText, s.onSurface);
    m_menuBar->setStyleSheet(menuBarStyleSheet(s));
    // Only menus already opened have a sheet and are restyled; the others get the current scheme's
    // sheet when they first open.
    for (QMenu *menu : {m_fileMenu, m_accountMenu, m_settingsMenu, m_helpMenu}) {
        if (!menu->styleSheet().isEmpty())
            menu->setStyleSheet(menuStyleSheet(s));
    }
    styleSettingsRows();
    // The account line's colours are fixed in its sheets when it is built, so a built menu is
    // rebuilt to pick up the new scheme.
    if (m_accountMenuBuilt)
        rebuildAccountMenu();
}

void TopMenuBar::styleSettingsRows()
{
    if (!m_scaleSlider)
        return;
    const ColorScheme &s = currentScheme();
    // Every label in the settings menu gets onSurface first; the two value labels are then
    // overridden with primary.
    for (QLabel *label : m_settingsMenu->findChildren<QLabel *>())
        label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colorName(s.onSurface)));
    const QString primary = u"color: %1; background: transparent;"_s.arg(colorName(s.primary));
    m_scaleLabel->setStyleSheet(primary);
    m_fontSizeLabel->setStyleSheet(primary);
    m_scaleSlider->setStyleSheet(uR"(
QSlider { background: transparent; min-height: 16px; }
QSlider::groove:horizontal { height: 2px; background: %2; border: none; border-radius: 2px; }
QSlider::sub-page:horizontal { height: 2px; background: %1; border-radius: 2px; }
QSlider::add-page:horizontal { height: 2px; background: %2; }
QSlider::handle:horizontal { width: 8px; height: 8px; margin: -3px 0px; border-radius: 4px; background: %1; }
QSlider::handle:horizontal:hover { border: 2px solid %3; margin: -5px -2px; border-radius: 6px; background: %4; }
)"_s.arg(colorName(s.primary), colorName(s.secondaryContainer), colorName(s.hover),
             colorName(ThemeStyle::filledHover(s))));
}

void TopMenuBar::syncSettings()
{
    // The dark-mode text is kept current even before the rows exist, because the action is created
    // with the menu.
    m_darkAction->setText(isDarkProvider().get() ? u"夜间模式：开"_s : u"夜间模式：关"_s);
    if (!m_scaleSlider)
        return;
    const double scale = textScaleNumProvider().get();
    {
        // The blocker stops valueChanged, so showing the stored scale does not write it back
        // through setTextScaleStep.
        const QSignalBlocker blocker(m_scaleSlider);
        m_scaleSlider->setValue(qRound(scale * 10));
    }
    m_scaleLabel->setText(QString::number(scale, 'f', 1));
    // The font size is shown as a whole number, so 16.6 reads 17.
    m_fontSizeLabel->setText(QString::number(std::round(editorFontSizeProvider().get()), 'f', 0));
}

void TopMenuBar::toggleDarkMode()
{
    const bool wasDark = isDarkProvider().get();
    UserStatusHelper::instance().setDark(!wasDark);
    showToast(wasDark ? u"已关闭夜间模式"_s : u"已打开夜间模式"_s);
}

void TopMenuBar::setTextScaleStep(int step)
{
    // Clamped to the slider's range in tenths, then turned back into a scale.
    const int bounded = std::clamp(step, qRound(UserStatusHelper::minTextScale * 10),
                                   qRound(UserStatusHelper::maxTextScale * 10));
    // From the integer step, so the value is the double nearest to the decimal (1.1, not 1.1000000000000001).
    const double value = bounded / 10.0;
    UserStatusHelper::instance().setTextScale(value);
}

void TopMenuBar::stepEditorFontSize(int delta)
{
    const double current = editorFontSizeProvider().get();
    // At or beyond a bound, a step towards it shows a toast and changes nothing. Otherwise the
    // size moves by exactly delta, for example from 16 to 17.
    if (delta < 0 && current <= UserStatusHelper::minEditorFontSize) {
        showToast(u"已经是最小字号了"_s);
        return;
    }
    if (delta > 0 && current >= UserStatusHelper::maxEditorFontSize) {
        showToast(u"已经是最大字号了"_s);
        return;
    }
    const double next = current + delta;
    UserStatusHelper::instance().setEditorFontSize(next);
}
