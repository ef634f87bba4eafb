/*
 * Widget tests for the dialog helpers, toasts, text labels and the about dialog. Each test gets a
 * fresh 800x500 window with an OverlayHost installed and driven by a ManualClock. init() builds
 * the window and waits until it is active. cleanup() deletes it, finishes queued flows, and resets
 * the URL opener and the dark theme so every test starts alike. Tests find controls by their
 * visible text with buttonIn() and observe the host through isShown(), shownTags() and
 * currentToast().
 */
#include "app_fonts.h"
#include "build_settings.h"
#include "c_toast.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "finish_flows.h"
#include "manual_clock.h"
#include "overlay_host.h"
#include "state_cells.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns the first visible push button under root whose text matches exactly, or null. Hidden
// buttons are skipped, so a button that is not on screen never counts.
QPushButton *buttonIn(QWidget *root, const QString &text)
{
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

// A caller that waits for the alert; parameters live in the coroutine frame, unlike a lambda's captures.
QCoro::Task<> alertThenMark(QString message, bool *continued)
{
    // continued is set only after the alert completes, so a test can check that the caller is
    // still suspended while the alert is open.
    co_await showAlertDialog(message);
    *continued = true;
}

// Notes, when the alert's caller continues, whether the window is gone by then.
QCoro::Task<> alertThenCheckWindow(QString message, QPointer<QWidget> window, bool *continued, bool *windowGone)
{
    // The window pointer is read on resumption, so windowGone records whether the window was
    // already destroyed when the alert finished.
    co_await showAlertDialog(message);
    *windowGone = window.isNull();
    *continued = true;
}

} // namespace

// Each slot gets a new window and host from init(). m_clock is installed here, but no test in this
// class advances it.
class TstDialogKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Forces the dark theme so colour checks start from a known state. cleanup() restores the
        // same value.
        isDarkProvider().set(true);
        m_window = new QWidget;
        m_window->resize(800, 500);
        m_host = OverlayHost::install(m_window);
        m_clock = std::make_shared<ManualClock>();
        // The host's time now moves only through m_clock.advance().
        m_host->setClock(m_clock);
        m_window->show();
        // Focus assertions below need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup()
    {
        // m_window is null when a test has already closed the window itself, and deleting null
        // does nothing.
        delete m_window;
        finishQueuedFlows();
        // An empty opener undoes the recording opener that aboutVisitSite installs.
        setUrlOpener({});
        isDarkProvider().set(true);
    }

    // Each row sends one key to the focused alert button. Return, keypad Enter and Space must each
    // confirm the alert.
    void alertTakesFocusAndItsKeyCompletesTheWaitingCaller_data()
    {
        QTest::addColumn<int>("key");
        QTest::addRow("Return") << int(Qt::Key_Return);
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::addRow("Space") << int(Qt::Key_Space);
    }
    void alertTakesFocusAndItsKeyCompletesTheWaitingCaller()
    {
        QFETCH(int, key);
        bool continued = false;
        // The coroutine runs at once and stops at the alert, so the alert is already shown on the
        // next line. caller keeps the task alive.
        auto caller = alertThenMark(u"初始化本地数据库失败，请检查系统版本"_s, &continued);
        QVERIFY(m_host->isShown(u"alt"_s));
        QPushButton *confirm = buttonIn(m_host, u"确认"_s);
        QVERIFY(confirm);
        // Focus reaches the confirm button only after a while, so the compare polls for up to one
        // second.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), confirm, 1000);
        QVERIFY(!continued);
        // The key goes to whichever widget has focus, so focus alone routes it to confirm.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(continued);
        QVERIFY(!m_host->isShown(u"alt"_s));
    }

    void closingTheWindowUnderAnOpenAlertResumesItsCallerAfterwards()
    {
        bool continued = false;
        bool windowGone = false;
        auto caller = alertThenCheckWindow(u"获取上次打开文章失败"_s, m_window, &continued, &windowGone);
        QTRY_VERIFY(buttonIn(m_host, u"确认"_s) && buttonIn(m_host, u"确认"_s)->hasFocus());
        QPointer<QWidget> window = m_window;
        // WA_DeleteOnClose makes close() destroy the window. m_window is nulled straight away so
        // cleanup() does not delete it a second time.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->close();
        m_window = nullptr;
        QTRY_VERIFY(continued);
        QVERIFY(window.isNull());
        QVERIFY(windowGone); // not resumed while the window was being torn down
        // Destroying the window also took the installed host with it.
        QVERIFY(!OverlayHost::instance());
        QVERIFY(caller.isReady());
    }

    void alertShowsTitleAndMessage()
    {
        // The task is kept but never completed. The labels are read while the alert is still open.
        auto task = showAlertDialog(u"切换文章失败，该篇文章可能已损坏"_s);
        QStringList texts;
        const QList<QLabel *> labels = m_host->findChildren<QLabel *>();
        for (QLabel *label : labels)
            texts.append(label->text());
        // Both the fixed title label and the message label must be among the host's labels.
        QVERIFY(texts.contains(u"提示"_s));
        QVERIFY(texts.contains(u"切换文章失败，该篇文章可能已损坏"_s));
    }

    void verifyCancelRunsNothing()
    {
        int runs = 0;
        showVerifyDialog(u"确定删除？"_s, [&] { ++runs; });
        QVERIFY(m_host->isShown(u"vrf"_s));
        QPushButton *cancel = buttonIn(m_host, u"取消"_s);
        QVERIFY(cancel);
        // Cancel closes the dialog right away, and the action never runs.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(!m_host->isShown(u"vrf"_s));
        QCOMPARE(runs, 0);
    }

    void verifyConfirmClosesFirstThenRunsOnce()
    {
        int runs = 0;
        // Starts as true so the final check fails unless the action really saw the dialog closed.
        bool shownDuringAction = true;
        showVerifyDialog(u"确定删除？"_s, [&] {
            ++runs;
            shownDuringAction = m_host->isShown(u"vrf"_s);
        });
        QPushButton *confirm = buttonIn(m_host, u"确认"_s);
        QVERIFY(confirm);
        // Unlike the alert, confirm must hold focus as soon as showVerifyDialog returns, with no
        // polling.
        QCOMPARE(QApplication::focusWidget(), confirm);
        QTest::keyClick(confirm, Qt::Key_Return);
        QTest::mouseClick(confirm, Qt::LeftButton); // a late second press on the closing dialog
        // The Return and the late click together still produce a single run.
        QCOMPARE(runs, 1);
        QVERIFY(!shownDuringAction);
    }

    void confirmActionMayOpenAnotherConfirmation()
    {
        int secondRuns = 0;
        // The first action opens a second verify dialog from inside its own run.
        showVerifyDialog(u"第一个"_s, [&] { showVerifyDialog(u"第二个"_s, [&] { ++secondRuns; }); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Only one vrf dialog remains: the first closed before its action opened the second.
        QCOMPARE(m_host->shownTags(), QStringList{u"vrf"_s});
        // Return now reaches the second dialog's confirm, which took focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(secondRuns, 1);
        QVERIFY(!m_host->isShown(u"vrf"_s));
    }

    void dialogBodyScrollsWhenTallerThanTheWindow()
    {
        auto *tall = new QWidget;
        // At 1200 px the body is taller than the 500 px window, so it has to scroll.
        tall->setFixedHeight(1200);
        auto task = showCDialog(u"exp"_s, u"导出"_s, {tall});
        auto *scroll = m_host->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QWidget *frame = scroll->parentWidget();
        // The dialog frame stays inside the host even though its content does not fit.
        QVERIFY(m_host->rect().contains(frame->geometry()));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    void dialogGrowsWhenItsContentDoes()
    {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The dialog opens around an empty layout, and content is added afterwards.
        auto task = showCDialog(u"rld"_s, u"登录"_s, {holder});
        auto *scroll = m_host->findChild<QScrollArea *>();
        QWidget *frame = scroll->parentWidget();
        const int before = frame->height();
        // The error line added after showing must make the frame taller rather than add scrolling.
        // The scrollbar maximum of 0 below confirms this.
        layout->addWidget(inDialogErrMsg(u"验证码错误"_s));
        QTRY_VERIFY(frame->height() > before);
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    }

    void errorLineWrapsWithTheIconAtTheLeft()
    {
        QWidget *line = inDialogErrMsg(u"这是一条很长的错误信息，它比对话框还要宽，所以应当折行显示而图标仍然留在左边。"_s);
        // 200 px is narrower than the message, so the text label must wrap.
        line->setFixedWidth(200);
        line->show();
        auto *text = line->findChild<QLabel *>(u"inDialogErrMsgText"_s);
        QVERIFY(text);
        // A height above 1.5 line heights means at least two lines were laid out.
        QTRY_VERIFY(text->height() > text->fontMetrics().height() * 3 / 2);
        const QList<QLabel *> labels = line->findChildren<QLabel *>();
        QLabel *icon = nullptr;
        // Any label other than the text label is taken as the icon.
        for (QLabel *l : labels) {
            if (l != text)
                icon = l;
        }
        QVERIFY(icon);
        QCOMPARE(icon->width(), 16);
        // The icon lies wholly to the left of the wrapped text.
        QVERIFY(icon->geometry().right() < text->geometry().left());
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFEF5350));
        QCOMPARE(text->font().pixelSize(), 13);
        delete line;
    }

    void textOptionsAreApplied()
    {
        QLabel *plain = CText(u"正文"_s);
        // The requested family is the app font. QFontInfo then checks that the family actually
        // resolved is AppFonts::textFamily().
        QCOMPARE(plain->font().family(), AppFonts::oppo().family());
        QCOMPARE(QFontInfo(plain->font()).family(), AppFonts::textFamily());
        QVERIFY(plain->wordWrap());
        // Designated initialisers set only the listed options, and the rest keep their defaults.
        QLabel *styled = CText(u"标题"_s, {.align = Qt::AlignCenter, .color = QColor(Qt::red), .size = 18, .weight = 700});
        QCOMPARE(styled->font().pixelSize(), 18);
        // A weight of 700 maps to QFont::Bold.
        QCOMPARE(styled->font().weight(), QFont::Bold);
        QCOMPARE(styled->alignment(), Qt::AlignCenter);
        QCOMPARE(styled->palette().color(QPalette::WindowText), QColor(Qt::red));
        QLabel *elided = CText(u"一段会被省略的很长的文字"_s, {.overflow = Qt::ElideRight});
        // Asking for elision turns off the word wrap that a default label has.
        QVERIFY(!elided->wordWrap());
        delete plain;
        delete styled;
        delete elided;
    }

    void toastColoursFollowTheTheme()
    {
        isDarkProvider().set(false);
        CToast toast(u"主题"_s);
        QCOMPARE(toast.fillColor(), ColorScheme::light().primaryContainer);
        // Switching the theme after construction recolours the existing toast. Dark uses
        // secondaryContainer where light used primaryContainer.
        isDarkProvider().set(true);
        QCOMPARE(toast.fillColor(), ColorScheme::dark().secondaryContainer);
        QCOMPARE(toast.findChild<QLabel *>()->palette().color(QPalette::WindowText),
                 ColorScheme::dark().onSecondaryContainer);
    }

    // Light and dark pick different colour roles. The theme provider is set to match the argument
    // as well.
    void editTextContainerColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("expected");
        QTest::addRow("dark: secondary container") << true << ColorScheme::dark().secondaryContainer;
        QTest::addRow("light: on-secondary") << false << ColorScheme::light().onSecondary;
    }
    void editTextContainerColour()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, expected);
        isDarkProvider().set(dark);
        QCOMPARE(getEditTextContainerBgColor(dark), expected);
    }

    void aboutDialogFocusesBackAndCopiesTheMail()
    {
        // Opens the about dialog without returning a task to hold.
        goShowAboutDialog();
        QVERIFY(m_host->isShown(u"about"_s));
        QPushButton *back = buttonIn(m_host, u"返回"_s);
        QVERIFY(back);
        // Polled because focus may reach the back button after the dialog appears.
        QTRY_COMPARE(QApplication::focusWidget(), back);
        // The version line must appear as a label, not as a button.
        QVERIFY(buttonIn(m_host, u"砚栖 V1.0.1"_s) == nullptr);
        QStringList texts;
        const QList<QLabel *> labels = m_host->findChildren<QLabel *>();
        for (QLabel *label : labels)
            texts.append(label->text());
        QVERIFY(texts.contains(u"砚栖 V1.0.1"_s));
        QVERIFY(texts.contains(u"纯粹专注，快人一步"_s));
        QVERIFY(texts.contains(QString::fromUtf8(BuildSettings::aboutFooter)));
        auto *logo = m_host->findChild<QLabel *>(u"aboutLogo"_s);
        QVERIFY(logo);
        // The logo is 72x72 in device-independent pixels, so the check holds at any screen scale.
        QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(), QSize(72, 72));

        // Copying both fills the clipboard with BuildSettings::supportMail and shows a
        // confirmation toast.
        QTest::mouseClick(buttonIn(m_host, u"复制邮箱"_s), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(BuildSettings::supportMail));
        QCOMPARE(m_host->currentToast(), u"邮箱已复制"_s);

        // Return on the back button closes the about dialog.
        QTest::keyClick(back, Qt::Key_Return);
        QVERIFY(!m_host->isShown(u"about"_s));
    }

    void aboutVisitSite_data()
    {
        // One row has the opener report success and the other failure.
        QTest::addColumn<bool>("browserStarts");
        QTest::addRow("nominal: browser opens") << true;
        QTest::addRow("robustness: no browser, the address is toasted") << false;
    }
    void aboutVisitSite()
    {
        QFETCH(bool, browserStarts);
        QList<QUrl> opened;
        // Records each URL it is asked to open and returns the row's result, as if a browser did
        // or did not start.
        setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return browserStarts;
        });
        goShowAboutDialog();
        QTest::mouseClick(buttonIn(m_host, u"访问官网"_s), Qt::LeftButton);
        // The expected address adds a scheme and a trailing slash to BuildSettings::website, and
        // exactly one open is expected.
        const QString address = u"https://"_s + QString::fromUtf8(BuildSettings::website) + u"/"_s;
        QCOMPARE(opened, QList<QUrl>{QUrl(address)});
        // A toast appears only when the opener fails, and it carries the full address.
        QCOMPARE(m_host->currentToast(), browserStarts ? QString() : u"无法拉起浏览器，请访问 "_s + address);
        // The about dialog stays open in both cases.
        QVERIFY(m_host->isShown(u"about"_s));
    }

private:
    // Deleted in cleanup(), and null when a test has already closed the window.
    QWidget *m_window = nullptr;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
};

QTEST_MAIN(TstDialogKit)
#include "tst_dialog_kit.moc"
