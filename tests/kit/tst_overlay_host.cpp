/*
 * Tests of OverlayHost, the layer over a window that shows toasts, modal dialogs, attached
 * overlays and a loading mask. Every test gets an 800x500 window with a line edit and an expanding
 * button below it, a host driven by a ManualClock, and focus in the line edit. cleanup() deletes
 * the window and checks that the host instance went with it. Toast queuing and debouncing are
 * stepped with ManualClock::advance(). Clicks go through the window handle, so the host's own hit
 * testing decides which widget receives them.
 */
#include "c_toast.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "manual_clock.h"
#include "overlay_host.h"
#include "theme_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Clicks through the window's own hit testing, as a real pointer would.
void clickWindowAt(QWidget *window, QPoint pos)
{
    // Passing the QWindow instead of a widget lets Qt deliver the click to whatever widget lies at
    // pos.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pos);
}

// Returns an unparented 220x160 fixed-size widget that stacks the given controls vertically.
QWidget *plainDialog(const QList<QWidget *> &controls)
{
    auto *dialog = new QWidget;
    auto *layout = new QVBoxLayout(dialog);
    for (QWidget *c : controls)
        layout->addWidget(c);
    dialog->setFixedSize(220, 160);
    return dialog;
}

QCoro::Task<> showThenMark(OverlayHost *host, QString tag, QWidget *dialog, bool *resumed)
{
    // resumed is set only after the dialog's task completes, so a test can see exactly when the
    // awaiting caller resumes.
    co_await host->showDialog(tag, dialog);
    *resumed = true;
}

} // namespace

class TstOverlayHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(800, 500);
        auto *layout = new QVBoxLayout(m_window);
        m_field = new QLineEdit(m_window);
        m_button = new QPushButton(u"behind"_s, m_window);
        // The button fills the space under the field, so points in the lower window and the
        // toast's position both fall on it.
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(m_field);
        layout->addWidget(m_button, 1);
        m_host = OverlayHost::install(m_window);
        m_clock = std::make_shared<ManualClock>();
        m_host->setClock(m_clock);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        // Focus starts in the line edit so tests can check that a dialog takes it and gives it
        // back.
        m_field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_field);
    }

    void cleanup()
    {
        delete m_window;
        // The host is destroyed together with its window.
        QVERIFY(!OverlayHost::instance());
    }

    void hostCoversTheWindowAndFollowsItsSize()
    {
        QCOMPARE(m_host->geometry(), m_window->rect());
        m_window->resize(640, 420);
        // The host follows the resize asynchronously, hence the polling compare.
        QTRY_COMPARE(m_host->geometry(), QRect(0, 0, 640, 420));
    }

    void toastsAreShownOneAfterAnotherInRequestOrder()
    {
        m_host->showToast(u"一"_s);
        m_host->showToast(u"二"_s);
        m_host->showToast(u"三"_s);
        QCOMPARE(m_host->currentToast(), u"一"_s);
        QCOMPARE(m_host->pendingToastCount(), 2);
        // 200 ms in, 2 s shown, 200 ms out: each toast holds the place for 2.4 s.
        m_clock->advance(2399);
        QCOMPARE(m_host->currentToast(), u"一"_s);
        m_clock->advance(1);
        QCOMPARE(m_host->currentToast(), u"二"_s);
        m_clock->advance(2400);
        QCOMPARE(m_host->currentToast(), u"三"_s);
        m_clock->advance(2400);
        // After three slots, 7.2 s in all, the queue is empty and the host hides itself.
        QCOMPARE(m_host->currentToast(), QString());
        QVERIFY(m_host->isHidden());
    }

    void toastDisplayTimeCanBeGiven()
    {
        // 5000 ms shown plus 200 ms in and 200 ms out gives a 5.4 s slot, so 5399 ms is its last
        // millisecond.
        m_host->showToast(u"长"_s, 5000);
        m_clock->advance(5399);
        QCOMPARE(m_host->currentToast(), u"长"_s);
        m_clock->advance(1);
        QCOMPARE(m_host->currentToast(), QString());
    }

    void toastSitsAtTheBottomCentre()
    {
        m_host->showToast(u"位置"_s);
        auto *toast = m_host->findChild<CToast *>();
        QVERIFY(toast);
        QTRY_VERIFY(toast->isVisible());
        // The toast's bottom edge sits 50 px above the window's bottom. The +1 turns QRect's
        // inclusive bottom into an edge.
        QCOMPARE(toast->geometry().bottom() + 1, m_window->height() - 50);
        // The centre may be off by 1 px to allow for rounding.
        QVERIFY(qAbs(toast->geometry().center().x() - m_window->width() / 2) <= 1);
    }

    void debounceDropsRequestsWithin300msOfThePreviousDebouncedOne_data()
    {
        QTest::addColumn<QList<int>>("offsets");   // ms after the previous request
        QTest::addColumn<QList<bool>>("debounced");
        // shown lists the distinct toasts that appear, in order, by index of request.
        QTest::addColumn<QStringList>("shown");
        QTest::addRow("nominal: 100 ms apart, the second is dropped")
            << QList<int>{0, 100} << QList<bool>{true, true} << QStringList{u"0"_s};
        // The requests land at 0, 100 and 350 ms. The third is 350 ms after the shown first but
        // only 250 ms after the dropped second, so a dropped request still restarts the 300 ms
        // window.
        QTest::addRow("nominal: a third 250 ms after the dropped second is dropped too")
            << QList<int>{0, 100, 250} << QList<bool>{true, true, true} << QStringList{u"0"_s};
        QTest::addRow("boundary: exactly 300 ms apart both show")
            << QList<int>{0, 300} << QList<bool>{true, true} << QStringList{u"0"_s, u"1"_s};
        QTest::addRow("boundary: 299 ms apart the second is dropped")
            << QList<int>{0, 299} << QList<bool>{true, true} << QStringList{u"0"_s};
        // The requests land at 0, 50, 100 and 350 ms. Request 2 is 100 ms after debounced request
        // 0 and is dropped. Requests 1 and 3 carry no flag, so they always show and never restart
        // the window.
        QTest::addRow("nominal: requests without the flag never drop and never count")
            << QList<int>{0, 50, 50, 250} << QList<bool>{true, false, true, false}
            << QStringList{u"0"_s, u"1"_s, u"3"_s};
        QTest::addRow("nominal: a plain toast just before does not drop a debounced one")
            << QList<int>{0, 10} << QList<bool>{false, true} << QStringList{u"0"_s, u"1"_s};
    }
    void debounceDropsRequestsWithin300msOfThePreviousDebouncedOne()
    {
        QFETCH(QList<int>, offsets);
        QFETCH(QList<bool>, debounced);
        QFETCH(QStringList, shown);
        QStringList seen;
        // Appends the current toast only when it differs from the last one seen, so a toast
        // observed many times is listed once.
        auto record = [&] {
            const QString current = m_host->currentToast();
            if (!current.isEmpty() && (seen.isEmpty() || seen.constLast() != current))
                seen.append(current);
        };
        for (int i = 0; i < offsets.size(); ++i) {
            m_clock->advance(offsets.at(i));
            record();
            // std::nullopt keeps the default display time.
            m_host->showToast(QString::number(i), std::nullopt, debounced.at(i));
            record();
        }
        // 200 steps of 100 ms give 20 s, far more than the longest queue here, which is three 2.4
        // s toasts.
        for (int step = 0; step < 200; ++step) {
            m_clock->advance(100);
            record();
        }
        QCOMPARE(seen, shown);
    }

    void toastsLetClicksThrough()
    {
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        m_host->showToast(u"不挡点击"_s);
        auto *toast = m_host->findChild<CToast *>();
        QVERIFY(toast);
        QTRY_VERIFY(toast->isVisible());
        const QPoint onToast = toast->geometry().center();
        // The click point lies on the button behind, so a click reaching the button proves the
        // toast let it through.
        QVERIFY(m_button->geometry().contains(onToast));
        clickWindowAt(m_window, onToast);
        QCOMPARE(clicked.count(), 1);
    }

    void maskTakesClicksAndClosesNothing()
    {
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        auto task = m_host->showDialog(u"d"_s, plainDialog({new QPushButton(u"ok"_s)}));
        // A point on the button behind, near its lower-left corner. Both a click and a double
        // click there must be swallowed.
        const QPoint outside(m_button->geometry().left() + 5, m_button->geometry().bottom() - 5);
        clickWindowAt(m_window, outside);
        QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, outside);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(m_host->isShown(u"d"_s));
        // The dialog's task stays pending because nothing dismissed it.
        QVERIFY(!task.isReady());
    }

    void showCompletesWhenDismissedEvenBeforeBeingAwaited()
    {
        // dismiss() completes the task even though nothing has awaited it yet.
        auto early = m_host->showDialog(u"a"_s, plainDialog({}));
        m_host->dismiss(u"a"_s);
        QVERIFY(early.isReady());

        bool resumed = false;
        // The caller suspends inside showDialog, and dismiss() resumes it before the next line
        // runs.
        auto waiter = showThenMark(m_host, u"b"_s, plainDialog({}), &resumed);
        QVERIFY(!resumed);
        m_host->dismiss(u"b"_s);
        QVERIFY(resumed);
        QVERIFY(!m_host->isShown(u"b"_s));
    }

    void dismissByTagClosesTheTopmostOfThatTagOnly()
    {
        auto first = m_host->showDialog(u"x"_s, plainDialog({}));
        auto second = m_host->showDialog(u"y"_s, plainDialog({}));
        // Two dialogs share tag x, and dismiss closes only the most recently shown one.
        auto third = m_host->showDialog(u"x"_s, plainDialog({}));
        m_host->dismiss(u"x"_s);
        QVERIFY(third.isReady());
        QVERIFY(!first.isReady());
        QCOMPARE(m_host->shownTags(), (QStringList{u"x"_s, u"y"_s}));
        // An unknown tag changes nothing.
        m_host->dismiss(u"nothing"_s);
        QCOMPARE(m_host->shownTags().size(), 2);
    }

    void dismissAllDialogsLeavesToastsMenusAndLoading()
    {
        auto d1 = m_host->showDialog(u"fb"_s, plainDialog({}));
        auto d2 = m_host->showDialog(u"exp"_s, plainDialog({}));
        // An attached overlay is not a dialog, so dismissAllDialogs leaves it and its task
        // pending.
        auto menu = m_host->showAttached(u"menu"_s, m_button, plainDialog({}));
        m_host->showToast(u"留下"_s);
        m_host->showLoading();
        m_host->dismissAllDialogs();
        QVERIFY(d1.isReady());
        QVERIFY(d2.isReady());
        QVERIFY(!menu.isReady());
        QCOMPARE(m_host->shownTags(), QStringList{u"menu"_s});
        QVERIFY(m_host->isLoading());
        QCOMPARE(m_host->currentToast(), u"留下"_s);
        m_host->dismissLoading();
        QVERIFY(!m_host->isLoading());
    }

    void loadingTakesClicksUntilDismissed()
    {
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        m_host->showLoading();
        // Loading is shown twice, yet the single dismissLoading below is enough to clear it.
        m_host->showLoading();
        clickWindowAt(m_window, m_button->geometry().center());
        QCOMPARE(clicked.count(), 0);
        m_host->dismissLoading();
        // The host hides once nothing is left on it, and clicks then reach the button again.
        QTRY_VERIFY(m_host->isHidden());
        clickWindowAt(m_window, m_button->geometry().center());
        QCOMPARE(clicked.count(), 1);
    }

    void tabStaysInsideTheTopmostDialog()
    {
        auto *a = new QPushButton(u"a"_s);
        auto *b = new QLineEdit;
        auto *c = new QPushButton(u"c"_s);
        auto task = m_host->showDialog(u"d"_s, plainDialog({a, b, c}));
        // The first control takes focus when the dialog opens.
        QTRY_COMPARE(QApplication::focusWidget(), a);
        // Tab cycles b, c, a and wraps without ever leaving the dialog's three controls.
        const QList<QWidget *> forward{b, c, a, b};
        for (QWidget *expected : forward) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), a);
        // Backtab from a wraps round to the last control, c.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), c);

        // Focus given to the window behind by code goes back into the dialog.
        m_field->setFocus();
        // Focus is pulled back into the dialog at once, without waiting for the event loop.
        QCOMPARE(QApplication::focusWidget(), c);

        m_host->dismiss(u"d"_s);
        // Dismissing gives focus back to the widget that held it before the dialog opened.
        QTRY_COMPARE(QApplication::focusWidget(), m_field);
    }

    void windowBehindGetsNoKeysOrShortcuts()
    {
        auto *shortcut = new QShortcut(QKeySequence(u"Ctrl+S"_s), m_window);
        QSignalSpy activated(shortcut, &QShortcut::activated);
        // Baseline: with no overlay, the shortcut fires once.
        QTest::keyClick(m_field, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(activated.count(), 1);

        auto *inside = new QPushButton(u"in"_s);
        auto task = m_host->showDialog(u"d"_s, plainDialog({inside}));
        QTRY_COMPARE(QApplication::focusWidget(), inside);
        QTest::keyClick(inside, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(inside, Qt::Key_X);
        // With the dialog open, neither the shortcut nor typed text reaches the window behind.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(m_field->text(), QString());
    }

    void attachedMenuStaysInsideTheWindowNearItsEdges_data()
    {
        // The menu is 150x200 inside the 800x500 window. In the bottom-edge row the anchor spans y
        // 470 to 499, leaving no room below, so the menu must flip above and end at y 469.
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("side");
        QTest::addRow("nominal: below, centred") << QRect(300, 100, 40, 30) << int(Qt::BottomEdge);
        QTest::addRow("robustness: anchor at the right edge") << QRect(770, 100, 30, 30) << int(Qt::BottomEdge);
        QTest::addRow("robustness: anchor at the left edge") << QRect(0, 100, 30, 30) << int(Qt::BottomEdge);
        QTest::addRow("robustness: anchor at the bottom edge flips above") << QRect(400, 470, 40, 30)
                                                                         << int(Qt::BottomEdge);
        QTest::addRow("robustness: above an anchor at the top flips below") << QRect(400, 0, 40, 30)
                                                                            << int(Qt::TopEdge);
        QTest::addRow("robustness: right of an anchor at the right edge") << QRect(770, 200, 30, 30)
                                                                          << int(Qt::RightEdge);
    }
    void attachedMenuStaysInsideTheWindowNearItsEdges()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, side);
        auto *anchorWidget = new QWidget(m_window);
        anchorWidget->setGeometry(anchor);
        anchorWidget->show();
        auto *menu = new QWidget;
        menu->setFixedSize(150, 200);
        auto task = m_host->showAttached(u"menu"_s, anchorWidget, menu, Qt::Edge(side));
        const QRect placed = menu->geometry();
        // When the check fails, the message prints the placed rectangle.
        QVERIFY2(m_host->rect().contains(placed), qPrintable(u"%1,%2 %3x%4"_s.arg(placed.x()).arg(placed.y())
                                                                  .arg(placed.width()).arg(placed.height())));
        // The menu may flip sides, but it must never cover its anchor and must touch it with no
        // gap, since these rows set none.
        QVERIFY(!placed.intersects(anchor));
        const bool vertical = side == Qt::BottomEdge || side == Qt::TopEdge;
        if (vertical)
            QVERIFY(placed.top() == anchor.bottom() + 1 || placed.bottom() + 1 == anchor.top());
        else
            QVERIFY(placed.left() == anchor.right() + 1 || placed.right() + 1 == anchor.left());
    }

    void attachedMenuIsCentredBelowItsAnchorAndClosesOnAClickOutside()
    {
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        auto *menu = new QWidget;
        menu->setFixedSize(100, 80);
        AttachOptions options;
        // A gap of 5 px moves the menu's top 5 px below the anchor's bottom.
        options.gap = 5;
        auto task = m_host->showAttached(u"layout"_s, m_field, menu, options);
        const QRect anchor = m_field->geometry();
        QCOMPARE(menu->geometry().top(), anchor.bottom() + 1 + 5);
        QVERIFY(qAbs(menu->geometry().center().x() - anchor.center().x()) <= 1);

        // A click inside the menu leaves it open. A click on the button behind closes it.
        clickWindowAt(m_window, menu->geometry().center());
        QVERIFY(m_host->isShown(u"layout"_s));
        clickWindowAt(m_window, m_button->geometry().center());
        QVERIFY(!m_host->isShown(u"layout"_s));
        QVERIFY(task.isReady());
        QCOMPARE(clicked.count(), 0); // the closing click is taken by the mask
    }

    void hintLetsClicksThroughAndStays()
    {
        QSignalSpy clicked(m_button, &QPushButton::clicked);
        auto *hint = new CToast(u"提示"_s);
        AttachOptions options;
        // With maskClosesIt off, clicks pass through to the window and the hint stays until it is
        // dismissed by tag.
        options.maskClosesIt = false;
        auto task = m_host->showAttached(u"ttSearch"_s, m_field, hint, options);
        clickWindowAt(m_window, m_button->geometry().center());
        QCOMPARE(clicked.count(), 1);
        QVERIFY(m_host->isShown(u"ttSearch"_s));
        m_host->dismiss(u"ttSearch"_s);
        QVERIFY(task.isReady());
    }

    void freeToastFunctionGoesThroughTheInstalledHost()
    {
        // The host from init() is the global instance, so the free showToast() reaches it.
        QCOMPARE(OverlayHost::instance(), m_host);
        showToast(u"经由实例"_s);
        QCOMPARE(m_host->currentToast(), u"经由实例"_s);
    }

    // The theme's sheet is carried by overlays and windows; the page under the main window stays out of
    // the rule engine. Last here: the window finder stays installed once the theme has been applied.
    void theThemeSheetGoesToOverlaysAndWindowsNotThePage()
    {
        // The window keeps its own look, so the theme sheet stays off it and off the widgets under
        // it.
        ThemeStyle::keepOwnLook(m_window);
        ThemeStyle::apply(false);
        const QString light = ThemeStyle::styleSheet(ColorScheme::forDark(false), false);
        // The sheet is never set application-wide.
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(!m_field->testAttribute(Qt::WA_StyleSheet));
        QVERIFY(m_host->styleSheet().isEmpty()); // nothing shown over the page yet

        auto *button = new QPushButton(u"确定"_s);
        auto task = m_host->showDialog(u"ttStyled"_s, plainDialog({button}));
        // Showing a dialog puts the light sheet on the host.
        QCOMPARE(m_host->styleSheet(), light);
        QTRY_VERIFY(button->testAttribute(Qt::WA_StyleSheet));

        auto *menu = new QMenu(m_field); // a popup window under the page: a root of its own, once it opens
        menu->addAction(u"撤销"_s);
        menu->ensurePolished();
        // Before it opens, the menu has no sheet.
        QVERIFY(menu->styleSheet().isEmpty());
        menu->popup(m_field->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(menu->styleSheet(), light);
        menu->hide();
        auto *inner = new QWidget(menu, Qt::Popup); // a window under a root takes the root's sheet
        inner->ensurePolished();
        QVERIFY(inner->styleSheet().isEmpty());
        // It has no sheet of its own, yet it is styled through its root menu's sheet.
        QVERIFY(inner->testAttribute(Qt::WA_StyleSheet));
        QWidget own;
        own.setStyleSheet(u"QWidget { color: red; }"_s);
        own.ensurePolished();
        // A widget that sets its own sheet keeps it.
        QCOMPARE(own.styleSheet(), u"QWidget { color: red; }"_s);
        QWidget marked;
        ThemeStyle::keepOwnLook(&marked);
        marked.ensurePolished();
        // A widget marked with keepOwnLook gets no sheet even as a top-level window.
        QVERIFY(marked.styleSheet().isEmpty());
        QWidget tip(nullptr, Qt::ToolTip);
        tip.ensurePolished();
        // Tool tip windows get no sheet.
        QVERIFY(tip.styleSheet().isEmpty());

        // Switching to dark replaces the sheet on the host and the open menu, and also sets the
        // application and tool tip palettes.
        ThemeStyle::apply(true);
        const QString dark = ThemeStyle::styleSheet(ColorScheme::forDark(true), true);
        QCOMPARE(m_host->styleSheet(), dark);
        QCOMPARE(menu->styleSheet(), dark);
        QCOMPARE(QApplication::palette().color(QPalette::Window), ColorScheme::forDark(true).surface);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), ColorScheme::forDark(true).inverseSurface);
        // The light theme is restored before the dialog closes.
        ThemeStyle::apply(false);
        m_host->dismiss(u"ttStyled"_s);
        QVERIFY(task.isReady());
    }

private:
    QWidget *m_window = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_button = nullptr;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
};

QTEST_MAIN(TstOverlayHost)
#include "tst_overlay_host.moc"
