// Every overlay gives the keyboard focus back when it closes, and never to the title with its text selected.
#include "body_editor.h"
#include "dialog_kit.h"
#include "focus_scope.h"
#include "format_clean.h"
#include "manual_clock.h"
#include "menu_items.h"
#include "overlay_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each value pairs one kind of overlay with the way the test closes it. open() and close() switch
// on it, and the data rows store it as an int that the test casts back.
enum class Overlay {
    CleanMenuChosen,
    CleanMenuClickOutside,
    CleanMenuEscape,
    ContextMenuEscape,
    ContextMenuClickOutside,
    ContextMenuChosen,
    BarMenuEscape,
    Dialog,
    DialogOverGoneWidget,
    Alert,
    Confirmation,
    Toast,
    Loading,
};

} // namespace

// init() builds one window for every row: a menu bar, a title line edit with a clean-up button, an
// extra field and the body editor. It installs an overlay host driven by a manual clock, with the
// body as its focus fallback.
class TstOverlayFocus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void focusGoesBackWhenTheOverlayCloses_data();
    void focusGoesBackWhenTheOverlayCloses();
    void undoRightAfterACleanUpUndoesIt_data();
    void undoRightAfterACleanUpUndoesIt();

private:
    // Calls must run open(), then close(), for the same value. Both helpers use QVERIFY, which
    // returns only from the helper, so the caller must check QTest::currentTestFailed() after each
    // call.
    void open(Overlay overlay);
    void close(Overlay overlay);
    // The key goes to the window handle, so whichever widget holds the focus at that moment
    // receives it.
    void type(char key) { QTest::keyClick(m_window->windowHandle(), key); }
    void clickWindowAt(QPoint pos) { QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, pos); }
    // Returns the first visible button whose text matches. Failing that, it returns a host menu
    // row named editorMenuHintItem whose first editorMenuLabel child shows that text. It returns
    // nullptr when neither matches.
    QAbstractButton *buttonIn(QWidget *root, const QString &text) const;

    QWidget *m_window = nullptr;
    QMenuBar *m_bar = nullptr;
    QMenu *m_barMenu = nullptr;
    QLineEdit *m_title = nullptr;
    QToolButton *m_cleanButton = nullptr;
    BodyEditor *m_body = nullptr;
    QLineEdit *m_extra = nullptr;
    OverlayHost *m_host = nullptr;
    // The clock is shared with the host, so toast timing only moves when the test calls advance().
    std::shared_ptr<ManualClock> m_clock;
    // Holds the coroutine of a dialog or alert, so close() can wait until it has finished.
    std::unique_ptr<QCoro::Task<>> m_waiting;
};

void TstOverlayFocus::init()
{
    m_window = new QWidget;
    m_window->resize(800, 520);
    auto *column = new QVBoxLayout(m_window);
    m_bar = new QMenuBar(m_window);
    m_barMenu = m_bar->addMenu(u"文件"_s);
    m_barMenu->addAction(u"新建文章"_s);
    // The menu-bar rows rely on this hook to close the menu on Escape and restore the focus.
    closeOnEscapeGivingFocusBack(m_barMenu);
    column->addWidget(m_bar);
    auto *titleRow = new QHBoxLayout;
    m_title = new QLineEdit(u"标题"_s, m_window);
    m_cleanButton = new QToolButton(m_window);
    // With tab-only focus, a mouse click on the button does not take the focus from the body or
    // the title.
    m_cleanButton->setFocusPolicy(Qt::TabFocus);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_cleanButton);
    column->addLayout(titleRow);
    m_extra = new QLineEdit(m_window);
    column->addWidget(m_extra);
    m_body = new BodyEditor(m_window);
    column->addWidget(m_body, 1);
    m_host = OverlayHost::install(m_window);
    m_clock = std::make_shared<ManualClock>();
    m_host->setClock(m_clock);
    // When the widget that held the focus has been deleted, the focus goes here; the gone-opener
    // dialog row expects the body for this reason.
    m_host->setFocusFallback(m_body);
    m_window->show();
    // Until the window is active, setFocus() does not make a widget the application's focus
    // widget.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The double space is what the clean-up entry collapses: "a  b" becomes "a b".
    m_body->loadText(u"a  b"_s);
    // With the cursor at the end, a typed 'x' appends: "a  b" becomes "a  bx", as the data rows
    // expect.
    m_body->moveCursor(QTextCursor::End);
    // The title's cursor is also put at its end, so a typed 'x' there gives "标题x".
    m_title->setCursorPosition(m_title->text().size());
    m_body->setFocus();
    // The focus change arrives through events, so the test polls for it.
    QTRY_COMPARE(QApplication::focusWidget(), m_body);
}

void TstOverlayFocus::cleanup()
{
    // The pending task is released while the window and its overlay host still exist.
    m_waiting.reset();
    delete m_window;
    m_window = nullptr;
}

QAbstractButton *TstOverlayFocus::buttonIn(QWidget *root, const QString &text) const
{
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : buttons) {
        if (b->isVisible() && b->text() == text)
            return b;
    }
    const QList<QPushButton *> rows = root->findChildren<QPushButton *>(u"editorMenuHintItem"_s);
    for (QPushButton *row : rows) {
        const QList<QWidget *> labels = row->findChildren<QWidget *>(u"editorMenuLabel"_s);
        if (row->isVisible() && !labels.isEmpty() && labels.first()->property("text").toString() == text)
            return row;
    }
    return nullptr;
}

void TstOverlayFocus::open(Overlay overlay)
{
    switch (overlay) {
    case Overlay::CleanMenuChosen:
    case Overlay::CleanMenuClickOutside:
    case Overlay::CleanMenuEscape:
        // The clean-up menu is shown synchronously, so a plain QVERIFY suffices here.
        showFormatCleanMenu(m_cleanButton, m_body);
        QVERIFY(m_host->isShown(u"menu"_s));
        break;
    case Overlay::ContextMenuEscape:
    case Overlay::ContextMenuClickOutside:
    case Overlay::ContextMenuChosen:
        // A right click inside the body's viewport opens its context menu. That menu appears after
        // event processing, hence QTRY.
        QTest::mouseClick(m_body->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        QTRY_VERIFY(m_host->isShown(u"menu"_s));
        break;
    case Overlay::BarMenuEscape:
        // This clicks the centre of the menu's entry in the bar. That menu is a real Qt popup
        // rather than a host overlay, so activePopupWidget() is the check.
        QTest::mouseClick(m_bar, Qt::LeftButton, {}, m_bar->actionGeometry(m_barMenu->menuAction()).center());
        QTRY_COMPARE(QApplication::activePopupWidget(), m_barMenu);
        break;
    case Overlay::Dialog:
    case Overlay::DialogOverGoneWidget: {
        // The dialog has no parent here; the host takes it over in showDialog().
        auto *dialog = new QWidget;
        dialog->setObjectName(u"dialog"_s);
        auto *layout = new QVBoxLayout(dialog);
        auto *field = new QLineEdit;
        field->setObjectName(u"dialogField"_s);
        auto *done = new QPushButton(u"完成"_s);
        // The button asks the host to dismiss the overlay that contains it. Using done as the
        // context ties the connection to the button's lifetime.
        connect(done, &QPushButton::clicked, done, [done] { OverlayHost::instance()->dismissContaining(done); });
        layout->addWidget(field);
        layout->addWidget(done);
        dialog->setFixedSize(240, 120);
        m_waiting = std::make_unique<QCoro::Task<>>(m_host->showDialog(u"dlg"_s, dialog));
        // The host moves the focus into the dialog's first field during showDialog() itself, so no
        // polling is needed.
        QCOMPARE(QApplication::focusWidget(), field);
        // The 'y' lands in the dialog field, not the body. This is why the dialog rows' expected
        // body text has no 'y'.
        type('y'); // keys go into the dialog meanwhile
        QCOMPARE(field->text(), u"y"_s);
        // Deleting the widget that had the focus leaves only the host's fallback to return to.
        if (overlay == Overlay::DialogOverGoneWidget) {
            delete m_extra;
            m_extra = nullptr;
        }
        break;
    }
    case Overlay::Alert:
        m_waiting = std::make_unique<QCoro::Task<>>(showAlertDialog(u"切换文章失败"_s));
        QTRY_COMPARE(QApplication::focusWidget(), buttonIn(m_host, u"确认"_s));
        break;
    case Overlay::Confirmation:
        // The confirmation's callback does nothing. Only the focus on its confirm button matters,
        // and Return in close() activates that button.
        showVerifyDialog(u"确定删除？"_s, [] {});
        QTRY_COMPARE(QApplication::focusWidget(), buttonIn(m_host, u"确认"_s));
        break;
    case Overlay::Toast:
        m_host->showToast(u"已复制到剪贴板"_s);
        QCOMPARE(m_host->currentToast(), u"已复制到剪贴板"_s);
        break;
    case Overlay::Loading:
        m_host->showLoading();
        // The 'z' must reach neither the body nor the title, so no row expects a 'z'.
        type('z'); // swallowed while loading
        break;
    }
}

void TstOverlayFocus::close(Overlay overlay)
{
    switch (overlay) {
    case Overlay::CleanMenuChosen:
        // Choosing the space clean-up entry rewrites the body to "a b", then closes the menu.
        QTest::mouseClick(buttonIn(m_host, u"清除多余空格"_s), Qt::LeftButton);
        break;
    case Overlay::CleanMenuClickOutside:
    case Overlay::ContextMenuClickOutside:
        // The click lands on the title, in window coordinates, yet the rows still expect the focus
        // back where the menu was opened.
        clickWindowAt(m_title->mapTo(m_window, m_title->rect().center()));
        break;
    case Overlay::CleanMenuEscape:
    case Overlay::ContextMenuEscape:
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
        break;
    case Overlay::ContextMenuChosen:
        QTest::mouseClick(buttonIn(m_host, u"复制"_s), Qt::LeftButton);
        break;
    case Overlay::BarMenuEscape:
        // The bar menu is a Qt popup that grabs the keyboard, so Escape is sent to the menu
        // itself, and the test waits until no popup remains.
        QTest::keyClick(m_barMenu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        break;
    case Overlay::Dialog:
    case Overlay::DialogOverGoneWidget:
        QTest::mouseClick(buttonIn(m_host, u"完成"_s), Qt::LeftButton);
        break;
    case Overlay::Alert:
    case Overlay::Confirmation:
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        break;
    case Overlay::Toast:
        // This advances past the display time plus a fade in and a fade out, plus 1 ms. For
        // example, with a display of 2000 and a fade of 300, it advances 2601 ms.
        m_clock->advance(m_host->toastTimings().defaultDisplayMs + 2 * m_host->toastTimings().fadeMs + 1);
        QVERIFY(m_host->currentToast().isEmpty());
        break;
    case Overlay::Loading:
        m_host->dismissLoading();
        break;
    }
    // Whatever closed it, no overlay tag may remain, the loading state must be off, and any
    // awaited dialog task must finish.
    QVERIFY(m_host->shownTags().isEmpty());
    QVERIFY(!m_host->isLoading());
    if (m_waiting)
        QTRY_VERIFY(m_waiting->isReady());
}

void TstOverlayFocus::focusGoesBackWhenTheOverlayCloses_data()
{
    // The enum is stored as an int, since the column type must be known to Qt's meta-type system.
    QTest::addColumn<int>("overlay");
    QTest::addColumn<QString>("startIn");  // "body", "title" or "extra"
    QTest::addColumn<QString>("focusAfter");
    QTest::addColumn<QString>("bodyAfterX");
    QTest::addColumn<QString>("titleAfterX");
    auto row = [](const char *name, Overlay overlay, const QString &startIn, const QString &focusAfter,
                  const QString &body, const QString &title) {
        QTest::addRow("%s", name) << int(overlay) << startIn << focusAfter << body << title;
    };
    // The title's initial text; a row expects it whenever the 'x' went to the body.
    const QString untouched = u"标题"_s;
    row("clean-up menu, entry chosen", Overlay::CleanMenuChosen, u"body"_s, u"body"_s, u"a bx"_s, untouched);
    row("clean-up menu, closed by a click outside", Overlay::CleanMenuClickOutside, u"body"_s, u"body"_s,
        u"a  bx"_s, untouched);
    row("clean-up menu, closed by Escape", Overlay::CleanMenuEscape, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    // Escape from a menu opened in the title returns the focus there, so the 'x' goes to the title
    // and the body stays "a  b".
    row("clean-up menu opened from the title, closed by Escape", Overlay::CleanMenuEscape, u"title"_s, u"title"_s,
        u"a  b"_s, u"标题x"_s);
    // Here a clean-up chosen from the title hands the focus to the body it changed, so "a b" gets
    // the 'x'.
    row("clean-up from the title: the body takes the focus", Overlay::CleanMenuChosen, u"title"_s, u"body"_s,
        u"a bx"_s, untouched);
    row("context menu, closed by Escape", Overlay::ContextMenuEscape, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("context menu, closed by a click outside", Overlay::ContextMenuClickOutside, u"body"_s, u"body"_s,
        u"a  bx"_s, untouched);
    row("context menu, entry chosen", Overlay::ContextMenuChosen, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("menu bar menu, closed by Escape", Overlay::BarMenuEscape, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("menu bar menu from the title, closed by Escape", Overlay::BarMenuEscape, u"title"_s, u"title"_s, u"a  b"_s,
        u"标题x"_s);
    row("dialog", Overlay::Dialog, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("dialog opened from the title", Overlay::Dialog, u"title"_s, u"title"_s, u"a  b"_s, u"标题x"_s);
    // The extra field is deleted while the dialog is open, so the fallback body takes the 'x'.
    row("dialog whose opener is gone when it closes", Overlay::DialogOverGoneWidget, u"extra"_s, u"body"_s,
        u"a  bx"_s, untouched);
    row("alert", Overlay::Alert, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("confirmation", Overlay::Confirmation, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("toast", Overlay::Toast, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("loading indicator", Overlay::Loading, u"body"_s, u"body"_s, u"a  bx"_s, untouched);
    row("loading indicator over the title", Overlay::Loading, u"title"_s, u"title"_s, u"a  b"_s, u"标题x"_s);
}

void TstOverlayFocus::focusGoesBackWhenTheOverlayCloses()
{
    QFETCH(int, overlay);
    QFETCH(QString, startIn);
    QFETCH(QString, focusAfter);
    QFETCH(QString, bodyAfterX);
    QFETCH(QString, titleAfterX);
    // The hash is built after init(), so it holds the current pointers; value() gives nullptr for
    // an unknown name.
    const QHash<QString, QWidget *> widgets{{u"body"_s, m_body}, {u"title"_s, m_title}, {u"extra"_s, m_extra}};
    // A mouse focus reason keeps QLineEdit from selecting all its text, as a Tab focus reason
    // would.
    widgets.value(startIn)->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), widgets.value(startIn));

    open(Overlay(overlay));
    // A failure inside the helper only returned from the helper, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    close(Overlay(overlay));
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(QApplication::focusWidget(), widgets.value(focusAfter));
    // A selected title would be replaced by the typed key: "标题" would become "x".
    QVERIFY(!m_title->hasSelectedText());
    type('x');
    QCOMPARE(m_body->committedText(), bodyAfterX);
    QCOMPARE(m_title->text(), titleAfterX);
}

void TstOverlayFocus::undoRightAfterACleanUpUndoesIt_data()
{
    QTest::addColumn<bool>("fromTitle");
    QTest::addRow("opened from the body") << false;
    QTest::addRow("opened from the title") << true;
}

void TstOverlayFocus::undoRightAfterACleanUpUndoesIt()
{
    QFETCH(bool, fromTitle);
    // The menu is opened from the title, yet the clean-up still changes the body.
    if (fromTitle)
        m_title->setFocus(Qt::MouseFocusReason);
    open(Overlay::CleanMenuChosen);
    close(Overlay::CleanMenuChosen);
    QCOMPARE(m_body->committedText(), u"a b"_s);
    // Ctrl+Z goes to the focused widget. After the clean-up that is the body, so the undo restores
    // the double space and leaves the title alone.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_body->committedText(), u"a  b"_s);
    QCOMPARE(m_title->text(), u"标题"_s);
}

QTEST_MAIN(TstOverlayFocus)
#include "tst_overlay_focus.moc"
