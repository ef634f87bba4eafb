/*
 * Drives the application's start-up through startUp and MainWindow and checks what a user would
 * meet: window size and placement, the frameless resize edges, accessible names of icon buttons,
 * text scaling, theme switching, service failures shown as toasts, store failures shown as an
 * alert, and locale choice. One MyApp serves the whole run and is created in initTestCase, after
 * QStandardPaths test mode is on. Each test gets a fresh temporary folder whose store subfolder is
 * handed to startUp. cleanup then puts the shared dark and scale cells back, deletes the window,
 * closes the DbHelper singleton and drops the folder, so the next test starts from a closed store
 * and default settings. Many tests pass a factory whose widget takes the home page's place as the
 * window's content.
 */
#include "color_scheme.h"
#include "damaged_store.h"
#include "db_helper.h"
#include "home_page.h"
#include "http_mgr.h"
#include "main_window.h"
#include "my_app.h"
#include "overlay_host.h"
#include "script_server.h"
#include "start_up.h"
#include "state_cells.h"
#include "body_editor.h"
#include "top_menu_bar.h"
#include "test_certs.h"
#include "text_scale.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHelpEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Builds a label with an explicit pixel size, so a test can read back the size the text-scale
// logic derives from it, for example 14 becoming 17 at factor 1.2.
QLabel *sizedLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // A pixel size rather than a point size, because the scaled values the tests compare are whole
    // pixels.
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// Sets *shown when the widget it watches is first shown.
class ShowFlag : public QObject {
public:
    // The bool is not owned by the filter; the caller's flag must stay alive for as long as the
    // watched widget can still be shown.
    ShowFlag(bool *shown, QObject *parent) : QObject(parent), m_shown(shown) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Each Show sets the flag, not only the first one; the flag only ever becomes true, so a
        // later show changes nothing.
        if (event->type() == QEvent::Show)
            *m_shown = true;
        // Returning false lets the Show event reach the widget unchanged; the filter only observes
        // it.
        return false;
    }

private:
    bool *m_shown;
};

} // namespace

class TstApp : public QObject {
    Q_OBJECT
private:
    // Created once in initTestCase and shared by every test; startUp takes it by reference, so it
    // must outlive each window.
    std::unique_ptr<MyApp> m_app;
    // Recreated in init and removed in cleanup, so each start sees an empty store folder unless
    // the test fills it first.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A QPointer, so cleanup's delete does nothing when a test ended with no window or the window
    // is already gone.
    QPointer<MainWindow> m_window;

    // Every start within one test uses this same path, so data saved through DbHelper before
    // start() is what start() reads back.
    QString storeDir() const { return m_dir->filePath(u"store"_s); }

    // QCoro::waitFor runs an event loop until the startUp task finishes; the window is then
    // recorded so cleanup can delete it. An empty makeHome lets the real home page be built.
    MainWindow *start(std::function<QWidget *()> makeHome = {})
    {
        MainWindow *window = QCoro::waitFor(startUp(*m_app, {storeDir(), false, std::move(makeHome)}));
        m_window = window;
        return window;
    }

    // The store's failure alert, alone in a window of its own with its message: confirm it; the start then
    // ends with no window.
    static void confirmDbFailureAlert(QCoro::Task<MainWindow *> &task)
    {
        // Polled while the event loop runs, because the alert appears asynchronously after the
        // store fails; alt is the name under which the overlay reports it.
        QTRY_VERIFY(OverlayHost::instance() && OverlayHost::instance()->isShown(u"alt"_s));
        // Held as a QPointer so the last check can see the window destroyed once the alert is
        // confirmed.
        QPointer<QWidget> window = OverlayHost::instance()->hostedWindow();
        QVERIFY(window && window->isVisible());
        // The hosting window exists but its content is no HomePage: the page was never built or
        // has already gone.
        QVERIFY(!qobject_cast<HomePage *>(static_cast<MainWindow *>(window.data())->content()));
        bool messageShown = false;
        // Any one label carrying the exact store-failure text is enough.
        for (QLabel *label : window->findChildren<QLabel *>())
            messageShown = messageShown || label->text() == dbFailureMessage();
        QVERIFY(messageShown);
        QList<QPushButton *> confirms;
        // Only visible buttons count, so hidden buttons with the same text elsewhere in the window
        // cannot change the count of exactly one.
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->isVisible() && button->text() == u"确认"_s)
                confirms << button;
        }
        QCOMPARE(confirms.size(), 1);
        QTest::mouseClick(confirms.constFirst(), Qt::LeftButton);
        // After the confirmation the start task finishes and yields nullptr rather than a window.
        QCOMPARE(QCoro::waitFor(task), nullptr);
        // Polled, because the window may be destroyed only after further event processing.
        QTRY_VERIFY(!window);
    }

    // The centre of the primary screen's available area, which excludes task bars; every started
    // window is expected to centre its geometry exactly here.
    static QPoint screenCentre()
    {
        return QGuiApplication::primaryScreen()->availableGeometry().center();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before MyApp is created, so any standard paths it resolves point at the test
        // locations and not at the user's own.
        QStandardPaths::setTestModeEnabled(true);
        m_app = std::make_unique<MyApp>();
    }

    void init()
    {
        // QTemporaryDir deletes the folder and its contents again when it is reset in cleanup.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // These cells are process-wide, so a test that switched to light or scaled the text must
        // not leak into the next one; they return to dark and 1.0, the values the first-start test
        // expects.
        isDarkProvider().set(true);
        textScaleNumProvider().set(1.0);
        // The window goes first, then the store is closed, and only then is the folder removed,
        // when nothing holds it open any more.
        delete m_window.data();
        DbHelper::instance().close();
        m_dir.reset();
    }

    // With no stored size the window opens at 800 by 500, the size the edgesAt rows also assume.
    void firstStartOpensDefaultSizeCentred()
    {
        MainWindow *window = start();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(800, 500));
        QCOMPARE(window->geometry().center(), screenCentre());
        QCOMPARE(window->windowTitle(), u"砚栖"_s);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(qobject_cast<HomePage *>(window->content()));
        QVERIFY(OverlayHost::instance());
        QCOMPARE(OverlayHost::instance()->hostedWindow(), window);
        QVERIFY(m_app->isDark());
        QCOMPARE(m_app->textScale()->factor(), 1.0);
        // The text-scale root is the content widget, not the window, which keeps the overlay out
        // of its reach (see textScaleReachesMainScreenNotOverlay).
        QCOMPARE(m_app->textScale()->root(), window->content());

        // No application-wide sheet: the page's widgets stay out of Qt's rule engine (the first frame's
        // largest cost once), and only parts that carry a sheet of their own go through it.
        QVERIFY(qApp->styleSheet().isEmpty());
        auto *home = qobject_cast<HomePage *>(window->content());
        const QList<QWidget *> plain{window, home, home->topMenuBar(), home->leftPanel(), home->bodyEditor(),
                                     home->bodyEditor()->viewport()};
        for (QWidget *widget : plain)
            QVERIFY2(!widget->testAttribute(Qt::WA_StyleSheet), widget->metaObject()->className());
    }

    void storeOpeningBegunEarlyIsAwaited()
    {
        // As main does it: the store begins opening first and may be open before the page is built.
        const StartUpOptions options{storeDir(), false, {}};
        // beginOpeningStore starts opening on its own; the task is then handed to startUp, which
        // is expected to await it rather than open the store a second time.
        QCoro::Task<bool> opening = beginOpeningStore(options);
        // Waits until the store is already open, the case in which startUp receives an opening
        // that has already finished.
        QTRY_VERIFY(DbHelper::instance().isOpen());
        m_window = QCoro::waitFor(startUp(*m_app, options, std::move(opening)));
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QVERIFY(qobject_cast<HomePage *>(m_window->content()));
        QCOMPARE(m_window->size(), QSize(800, 500));
    }

    void iconButtonsAreSpokenByTheirToolTips()
    {
        MainWindow *window = start();
        QVERIFY(window);
        QStringList names;
        QAbstractButton *iconButton = nullptr;
        const auto buttons = window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // Only icon buttons are checked, meaning those with no text of their own but with a
            // tool tip.
            if (!button->text().isEmpty() || button->toolTip().isEmpty())
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible);
            // The accessible name must equal the tool tip, since a screen reader has no other text
            // to speak for such a button.
            QCOMPARE(accessible->text(QAccessible::Name), button->toolTip());
            names.append(button->toolTip());
            // The last one found is kept for the tool-tip change below.
            iconButton = button;
        }
        // The title row's buttons among those of the top bar, the bottom bar and the search panel.
        for (const QString &name : {u"切换文章"_s, u"格式清理"_s, u"导出"_s})
            QVERIFY2(names.contains(name), qPrintable(names.join(u", "_s)));
        // More than six names in total, so losing a whole bar's names shows up even while the
        // three title-row names remain.
        QVERIFY(names.size() > 6);

        // A tool tip that changes later (maximise becoming restore) carries the name along.
        iconButton->setToolTip(u"还原"_s);
        // Queried anew after the change, so the name reflects the tool tip as it is at the time of
        // the query.
        QCOMPARE(QAccessible::queryAccessibleInterface(iconButton)->text(QAccessible::Name), u"还原"_s);
    }

    void storedSizeOpensCentredAndKeepsMinimum()
    {
        // Writes a stored size through DbHelper before any start, then closes the store so that
        // startUp opens it itself and reads that size.
        QVERIFY(QCoro::waitFor(DbHelper::instance().init(storeDir())));
        QCoro::waitFor(DbHelper::instance().saveWindowSize(QSizeF(1024, 700)));
        DbHelper::instance().close();

        MainWindow *window = start([] { return new QWidget; });
        QCOMPARE(window->size(), QSize(1024, 700));
        QCOMPARE(window->geometry().center(), screenCentre());
        // A minimum of 360 by 200; Qt clamps any smaller resize to it, as the request for 100 by
        // 50 below shows.
        QCOMPARE(window->minimumSize(), QSize(360, 200));
        window->resize(100, 50);
        QCOMPARE(window->size(), QSize(360, 200));
    }

    void maximisedWindowIsRestoredBeforeSizing()
    {
        MainWindow *window = start([] { return new QWidget; });
        // Maximised first; applyWindowOptions has to leave that state, or the new size would not
        // take effect.
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        window->applyWindowOptions(QSizeF(640, 480));
        QVERIFY(!window->isMaximized());
        // Polled, because the window system applies the restore and the resize asynchronously.
        QTRY_COMPARE(window->size(), QSize(640, 480));
    }

    // Positions are in an 800 by 500 window. A thin band counts as an edge: x 0 and y 2 are edges,
    // while x 6 is not. Near a corner the second edge reaches further: (10, 498) lies in the
    // bottom band and still counts as left, and (798, 490) lies in the right band and still counts
    // as bottom.
    void edgesAt_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        QTest::addRow("inside") << QPoint(400, 250) << 0;
        QTest::addRow("top edge") << QPoint(400, 2) << int(Qt::TopEdge);
        QTest::addRow("right edge") << QPoint(799, 250) << int(Qt::RightEdge);
        QTest::addRow("bottom edge") << QPoint(400, 497) << int(Qt::BottomEdge);
        QTest::addRow("left edge") << QPoint(0, 250) << int(Qt::LeftEdge);
        QTest::addRow("top-left corner") << QPoint(2, 2) << int(Qt::TopEdge | Qt::LeftEdge);
        QTest::addRow("corner reaches along the bottom") << QPoint(10, 498) << int(Qt::LeftEdge | Qt::BottomEdge);
        QTest::addRow("corner reaches along the right") << QPoint(798, 490) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::addRow("just inside the border") << QPoint(6, 250) << 0;
    }
    void edgesAt()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        MainWindow window;
        window.resize(800, 500);
        // Cast to int, because the Qt::Edges result and the int data column must be compared as
        // one type.
        QCOMPARE(int(window.edgesAt(pos)), edges);
    }

    void dragFromCornerResizes()
    {
        MainWindow *window = start([] { return new QWidget; });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QWindow *handle = window->windowHandle();
        const QSize before = window->size();
        // Two pixels in from the bottom-right corner lies inside the resize band, so the press
        // begins a resize and not a move.
        const QPoint corner(before.width() - 2, before.height() - 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, corner);
        QTest::mouseMove(handle, corner + QPoint(50, 30));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, corner + QPoint(50, 30));
        // Moving by 50, 30 grows the window by exactly that much, so the corner follows the mouse.
        QTRY_COMPARE(window->size(), before + QSize(50, 30));

        // Dragging the left edge far to the right stops at the minimum width.
        const QPoint left(1, before.height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, left);
        QTest::mouseMove(handle, left + QPoint(2000, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, left + QPoint(2000, 0));
        QTRY_COMPARE(window->width(), 360);
    }

    void textScaleReachesMainScreenNotOverlay()
    {
        QPointer<QLabel> label;
        MainWindow *window = start([&label] {
            auto *home = new QWidget;
            // The label lives inside the content widget, which is the scale root.
            label = sizedLabel(u"正文"_s, 14, home);
            return home;
        });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // A label on the overlay host lies outside the root, so it must stay at 14 whatever the
        // factor.
        QLabel *overlayLabel = sizedLabel(u"提示"_s, 14, OverlayHost::instance());
        // A menu parented to a main-screen label is a window of its own, so it is checked by point
        // size against the application font for menus.
        auto *menu = new QMenu(label);
        // Read before any scaling, as the base against which the 1.2 and 1.0 values are compared.
        const double menuBase = QApplication::font(menu).pointSizeF();

        textScaleNumProvider().set(1.2);
        QCOMPARE(label->font().pixelSize(), 17); // 14 x 1.2, rounded
        QCOMPARE(overlayLabel->font().pixelSize(), 14);
        QCOMPARE(menu->font().pointSizeF(), menuBase * 1.2);

        // Widgets added later, and a widget setting a new size of its own, follow the scale.
        QLabel *later = sizedLabel(u"后来"_s, 20, window->content());
        later->show();
        // 20 x 1.2 = 24: a label created after the factor was set is scaled once it is shown.
        QCOMPARE(later->font().pixelSize(), 24);
        QFont own = label->font();
        own.setPixelSize(10);
        label->setFont(own);
        // 10 x 1.2 = 12: the widget's own new size becomes its new base and is not derived from
        // the 17 it already had.
        QCOMPARE(label->font().pixelSize(), 12);
        QLabel *overlayLater = sizedLabel(u"提示"_s, 20, OverlayHost::instance());
        overlayLater->show();
        // Overlay labels added later keep their own 20.
        QCOMPARE(overlayLater->font().pixelSize(), 20);

        // Tool tips of the main screen are scaled, those of the overlay are not.
        const QFont tipBase = QToolTip::font();
        QHelpEvent mainTip(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(label, &mainTip);
        // QToolTip's font is shared by the whole application; the help event sent to a main-screen
        // widget leaves it at the scaled size.
        QCOMPARE(QToolTip::font().pointSizeF(), tipBase.pointSizeF() * 1.2);
        QHelpEvent overlayTip(QEvent::ToolTip, QPoint(1, 1), overlayLabel->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(overlayLabel, &overlayTip);
        // A help event on the overlay puts the tool-tip font back to its unscaled size.
        QCOMPARE(QToolTip::font().pointSizeF(), tipBase.pointSizeF());
        // Hidden so the tool tip does not linger into later steps.
        QToolTip::hideText();

        // The factor replaces the previous one; it does not multiply it.
        textScaleNumProvider().set(0.8);
        // The base of 10 gives 10 x 0.8 = 8, not 12 x 0.8; the later label's base of 20 gives 16.
        QCOMPARE(label->font().pixelSize(), 8);
        QCOMPARE(later->font().pixelSize(), 16);
        textScaleNumProvider().set(1.0);
        // At 1.0 every size returns to its own base, the menu's included.
        QCOMPARE(label->font().pixelSize(), 10);
        QCOMPARE(later->font().pixelSize(), 20);
        QCOMPARE(menu->font().pointSizeF(), menuBase);
    }

    void inheritedFontsAreNotScaledTwice()
    {
        QPointer<QLabel> inner;
        QPointer<QWidget> box;
        start([&] {
            auto *home = new QWidget;
            box = new QWidget(home);
            QFont font = box->font();
            font.setPixelSize(16);
            box->setFont(font);
            inner = new QLabel(u"内"_s, box); // inherits 16 from box
            return home;
        });
        textScaleNumProvider().set(1.2);
        // 16 x 1.2 = 19.2, rounded to 19 and applied once; scaling the inherited font again on the
        // child would give 19 x 1.2 = 22.8, so 23.
        QCOMPARE(box->font().pixelSize(), 19);
        QCOMPARE(inner->font().pixelSize(), 19);
    }

    void themeSwitchChangesPaletteWithFade()
    {
        MainWindow *window = start([] { return new QWidget; });
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QColor darkWindow = ColorScheme::dark().toPalette().color(QPalette::Window);
        const QColor lightWindow = ColorScheme::light().toPalette().color(QPalette::Window);
        // The two palettes must differ in their Window colour, or the checks on the switch below
        // would pass without proving anything.
        QVERIFY(darkWindow != lightWindow);
        QCOMPARE(QApplication::palette().color(QPalette::Window), darkWindow);

        isDarkProvider().set(false);
        QVERIFY(!m_app->isDark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), lightWindow);
        // Right after the switch a label named themeSnapshot exists for the fade, and it must be
        // gone within two seconds.
        QVERIFY(window->findChild<QLabel *>(u"themeSnapshot"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QLabel *>(u"themeSnapshot"_s), 2000);

        isDarkProvider().set(true);
        // Switching back changes the palette at once as well, without waiting for a fade.
        QCOMPARE(QApplication::palette().color(QPalette::Window), darkWindow);
    }

    // A bad HTTP status with showErr true gives the generic network message followed by the
    // reason. A 200 reply whose JSON carries ret 4 still shows the server's msg as the toast, even
    // with showErr false.
    void serviceFailuresShowAsToasts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("showErr");
        QTest::addColumn<QString>("toast");
        QTest::addRow("bad status") << 404 << "{}"_ba << true << u"网络错误，请稍后再试 bad response"_s;
        QTest::addRow("refusal") << 200 << u"{\"ret\":4,\"msg\":\"操作过于频繁\"}"_s.toUtf8() << false
                                 << u"操作过于频繁"_s;
    }

    void serviceFailuresShowAsToasts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, showErr);
        QFETCH(QString, toast);
        // A test certificate and key for the local HTTPS server; the certificate's path is then
        // given to HttpMgr as an extra CA so the connection is accepted.
        const TestCert cert;
        QVERIFY2(cert.isValid(), qPrintable(cert.error()));
        ScriptServer server(cert.cert(), cert.key());
        // The canned reply that the server returns to each request.
        server.reply = {status, {}, body};
        QVERIFY(start([] { return new QWidget; }));
        HttpMgr::Options options;
        options.baseUrl = server.baseUrl();
        options.extraCaCertPath = cert.certPath();
        HttpMgr::instance().init(options);   // wired at start, kept across init
        // Waited on synchronously; in both rows the post must report that it failed.
        QVERIFY(!QCoro::waitFor(HttpMgr::instance().post(u"user/feedback"_s, nlohmann::ordered_json::object(),
                                                         false, false, showErr)).ok);
        // Exactly one request arrives, so the failure is not retried.
        QCOMPARE(server.requests.size(), 1);
        // Polled, because the toast appears through the event loop after the reply has been
        // handled.
        QTRY_COMPARE(OverlayHost::instance()->currentToast(), toast);
    }

    void dbFailureShowsAlertThenEnds()
    {
        // A plain file in the temporary folder; putting it in the store path as if it were a
        // folder makes opening the store fail.
        QFile blocker(m_dir->filePath(u"plain.txt"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("a file where the store folder should be");
        blocker.close();

        // Declares the expected warning, so QtTest neither prints it nor fails the test because of
        // it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^DbHelper.init failed: .+"_s));
        // Not waited on here: the task can only finish once the alert is confirmed, which
        // confirmDbFailureAlert does.
        QCoro::Task<MainWindow *> task = startUp(*m_app, {blocker.fileName() + u"/store"_s, false, {}});
        confirmDbFailureAlert(task);
    }

    // Damage that opening does not read into is found by the whole-file check, which runs behind the
    // first frame: the page shows at once, then gives way to the same alert, then the start ends.
    void damageFoundAfterTheFirstFrameShowsAlertThenEnds()
    {
        // Prepares a store file whose damage the opening step itself does not read.
        QVERIFY(makeDamagedStore(storeDir()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^The store file is damaged; closed untouched: .+"_s));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^the local database is damaged: .+"_s));
        bool pageShown = false;
        QPointer<HomePage> page;
        // The factory keeps the page in a QPointer and marks its first show, so the test can tell
        // that the page appeared and was later destroyed.
        QCoro::Task<MainWindow *> task = startUp(*m_app, {storeDir(), false, [&] {
            page = new HomePage;
            page->installEventFilter(new ShowFlag(&pageShown, page));
            return page.data();
        }});
        QTRY_VERIFY(OverlayHost::instance() && OverlayHost::instance()->isShown(u"alt"_s));
        QVERIFY(pageShown); // the first frame did not wait for the check
        QVERIFY(!page);     // nor did the page stay to tell of its own failed requests
        // The damaged store has been closed by the time the alert shows.
        QVERIFY(!DbHelper::instance().isOpen());
        confirmDbFailureAlert(task);
    }

    // Each Chinese variant resolves to zh_CN and each English one to en_US; any other language
    // gets zh_CN.
    void localeResolution_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::addRow("simplified Chinese") << u"zh_CN"_s << u"zh_CN"_s;
        QTest::addRow("traditional Chinese") << u"zh_TW"_s << u"zh_CN"_s;
        QTest::addRow("British English") << u"en_GB"_s << u"en_US"_s;
        QTest::addRow("anything else falls back to the first") << u"de_DE"_s << u"zh_CN"_s;
    }
    void localeResolution()
    {
        QFETCH(QString, system);
        QFETCH(QString, expected);
        QCOMPARE(MyApp::resolveLocale(QLocale(system)).name(), expected);
    }

    void toolkitTranslationLoadedWhenInstalled()
    {
        // Only a Chinese locale is expected to load the toolkit's translation.
        if (m_app->locale().language() != QLocale::Chinese)
            QSKIP("the system language is English");
        // The file that must be present in Qt's translations folder for the check to apply.
        const QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_zh_CN.qm"_s;
        if (!QFile::exists(qm))
            QSKIP("qtbase_zh_CN.qm is not installed");
        QVERIFY(m_app->hasToolkitTranslation());
    }
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(TstApp)
#include "tst_app.moc"
