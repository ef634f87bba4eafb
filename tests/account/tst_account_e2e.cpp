// Accounts against the reference service: registration, login, details, renewal, expiry, logout,
// password reset and change, feedback.
#include "fake_credential_store.h"

#include "home_window.h"
#include "manual_clock.h"

#include "body_editor.h"
#include "bottom_tool_bar.h"
#include "change_psw_dialog.h"
#include "db_helper.h"
#include "feedback_dialog.h"
#include "first_use.h"
#include "home_builders.h"
#include "home_page.h"
#include "http_mgr.h"
#include "kv_keys.h"
#include "login_or_regist_dialog.h"
#include "overlay_host.h"
#include "reset_psw_dialog.h"
#include "state_cells.h"
#include "top_menu_bar.h"
#include "user_info_dialog.h"
#include "user_status_helper.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QScopeGuard>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Every message logged while captureLog is installed, searched afterwards for tokens and
// passwords.
QStringList g_log;

// Drops the type and context and keeps only the text.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log.append(msg);
}

// Joins the label, the current milliseconds and a per-run counter, so each call, including two
// within one millisecond, gives a new account for the service.
QString freshMail(const char *what)
{
    static int serial = 0;
    return u"%1.%2.%3@mail.example.cn"_s.arg(QString::fromLatin1(what)).arg(QDateTime::currentMSecsSinceEpoch()).arg(++serial);
}

// Reads the service's per-path request counts since the last reset. It returns -1 when the stats
// cannot be read and 0 when the path is absent.
int requestCount(const QString &path)
{
    // QCoro::waitFor runs an event loop until the request completes, which lets this plain
    // function return the result.
    const HttpResult result = QCoro::waitFor(HttpMgr::instance().get(u"../test/stats"_s, true));
    if (!result.ok || !result.data.is_object())
        return -1;
    const auto it = result.data.find(path.toStdString());
    return it != result.data.end() && it->is_number_integer() ? it->get<int>() : 0;
}

void resetStats()
{
    // Zeroes the service's counters, so a later requestCount sees only the requests sent after
    // this point.
    QCoro::waitFor(HttpMgr::instance().post(u"../test/stats/reset"_s, Json::object(), false, true, false));
}

// Fetches the code the service issued for this address and purpose from its test endpoint. It
// returns an empty string when the reply is not an object or has no code.
QString serviceMailCode(const QString &mail, const QString &type)
{
    QUrlQuery query;
    // The address is percent-encoded before it is added, and the query is then rendered fully
    // encoded.
    query.addQueryItem(u"mail"_s, QString::fromLatin1(QUrl::toPercentEncoding(mail)));
    query.addQueryItem(u"type"_s, type);
    const HttpResult result
        = QCoro::waitFor(HttpMgr::instance().get(u"../test/mail-code?"_s + query.toString(QUrl::FullyEncoded), true));
    if (!result.ok || !result.data.is_object() || !result.data.contains("code"))
        return {};
    return QString::fromStdString(result.data["code"].get<std::string>());
}

// Puts the current token into the named state on the service. The tests use near, after which the
// next request brings a renewed token, and expired, after which requests are refused as expired.
void setTokenState(const char *state)
{
    QCoro::waitFor(HttpMgr::instance().post(u"../test/token?state="_s + QString::fromLatin1(state), Json::object(),
                                            false, true, false));
}

// Emits aboutToShow first so that a menu which rebuilds its actions on opening is up to date, then
// matches the exact text. It returns null when nothing matches, which the tests use to check that
// an entry is absent.
QAction *menuAction(QMenu *menu, const QString &text)
{
    Q_EMIT menu->aboutToShow();
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// End-to-end tests that drive the home page's account dialogs against the reference service. They
// use a manual clock for timed behaviour and a fake credential store for the token.
class TstAccountE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registerLoginDetailsAndLogout();
    void loginChecksSendNothing_data();
    void loginChecksSendNothing();
    void refusedLoginKeepsDialogAndFields();
    void mailCodeOnceWithCountdown();
    void tokenRenewalStoresNewTokenAndNeverLogsIt();
    void expiredTokenClosesEveryDialog();
    void failedLogoutKeepsLogin();
    void resetPasswordFromLoginDialog();
    void changePasswordEndsLogin();
    void feedbackDraftRefusalAndSubmission();

private:
    void openPage();
    void settle();
    bool sawToast(const QString &message);
    void drainToasts();
    template <typename T>
    T *dialog() const
    {
        // A closed dialog may linger until its deferred deletion: only a visible one counts.
        const QList<T *> all = m_host->findChildren<T *>();
        for (T *d : all) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }
    LoginOrRegistDialog *openLoginDialog();
    void registerAccount(const QString &mail, const QString &psw);
    void login(const QString &mail, const QString &psw);
    void click(QAbstractButton *button);

    // Recreated for every test; m_host is cleared together with m_page in cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HomePage> m_page;
    OverlayHost *m_host = nullptr;
    // Advanced by hand, so toast rotation, countdowns and delayed closing happen at exact clock
    // values.
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<FakeCredentialStore> m_store;
    DbHelper &db = DbHelper::instance();
};

void TstAccountE2e::initTestCase()
{
    // Test mode points QStandardPaths at test-specific locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const QString url = qEnvironmentVariable("YANQI_TEST_SERVICE_URL");
    // A failure here in initTestCase skips every test in the class.
    QVERIFY2(!url.isEmpty(), "run under ctest: the reference service fixture sets YANQI_TEST_SERVICE_URL");
    HttpMgr::Options options;
    options.baseUrl = QUrl(url);
    options.extraCaCertPath = qEnvironmentVariable("YANQI_TEST_SERVICE_CA");
    HttpMgr::instance().init(options);
    // Failures reach the writer as the app wires them at start.
    HttpMgr::instance().setPresenter([](const HttpResult &failure) { showToast(failureNotice(failure)); });
}

void TstAccountE2e::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test starts on a new database inside its own temporary directory.
    QVERIFY(QCoro::waitFor(db.init(m_dir->path())));
    // Started before today: no first-use question over the page.
    QCoro::waitFor(db.setKV(KvKey::latestOpenDate, openDateText(QDateTime::currentDateTime())));
    m_store = std::make_shared<FakeCredentialStore>();
    // The fake store is installed before the logout, so the logout clears the fake and no login
    // from an earlier test carries over.
    UserStatusHelper::instance().setCredentialStore(m_store);
    QCoro::waitFor(UserStatusHelper::instance().logout());
    // Counters start from zero for each test, so requestCount checks cover only this test's
    // requests.
    resetStats();
    openPage();
}

void TstAccountE2e::cleanup()
{
    // The order is the page, then the logout, then closing the database, and only then the
    // directory, which QTemporaryDir deletes when it is destroyed.
    m_page.reset();
    m_host = nullptr;
    QCoro::waitFor(UserStatusHelper::instance().logout());
    db.close();
    m_dir.reset();
}

void TstAccountE2e::openPage()
{
    QVERIFY(showHomePage(m_page, m_host, m_clock));
    settle();
}

void TstAccountE2e::settle()
{
    // Eight rounds of flushing the database and processing events let chained asynchronous steps
    // finish. The round count is a fixed margin, not a wait on a condition.
    for (int i = 0; i < 8; ++i) {
        db.flush();
        QCoreApplication::processEvents();
    }
}

bool TstAccountE2e::sawToast(const QString &message)
{
    // Toasts are queued: step through them in order until the message shows or none is left.
    for (int i = 0; i < 20; ++i) {
        if (m_host->currentToast() == message)
            return true;
        // An empty current toast with nothing pending means the queue is used up, so the message
        // can no longer appear.
        if (m_host->currentToast().isEmpty() && m_host->pendingToastCount() == 0)
            return false;
        // Each step moves the manual clock 2500 ms; the 20 steps bound the search at 50 000 ms of
        // clock time.
        m_clock->advance(2500);
    }
    return false;
}

void TstAccountE2e::drainToasts()
{
    // Moves the clock until no toast is shown or queued, for at most 20 steps, so an earlier toast
    // cannot satisfy a following check.
    for (int i = 0; i < 20 && (!m_host->currentToast().isEmpty() || m_host->pendingToastCount() > 0); ++i)
        m_clock->advance(2500);
}

void TstAccountE2e::click(QAbstractButton *button)
{
    // A failed QVERIFY returns from this helper only. QTest still records the failure, but the
    // calling test continues.
    QVERIFY(button);
    // QTRY_VERIFY polls while processing events, up to its default timeout, which gives the button
    // time to appear and be enabled.
    QTRY_VERIFY(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

LoginOrRegistDialog *TstAccountE2e::openLoginDialog()
{
    // Opens the dialog through the account menu entry; the result is null when the entry is
    // missing, as it is while logged in.
    QAction *action = menuAction(m_page->topMenuBar()->accountMenu(), u"登录/注册"_s);
    if (!action)
        return nullptr;
    action->trigger();
    settle();
    return dialog<LoginOrRegistDialog>();
}

void TstAccountE2e::registerAccount(const QString &mail, const QString &psw)
{
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    // Index 1 is the tab with the code row, the register tab.
    dlg->tabBar()->setCurrentIndex(1);
    dlg->mailField()->setText(mail);
    dlg->pswField()->setText(psw);
    click(dlg->codeRow()->sendButton());
    // The countdown only starts once the send request succeeds, so waiting on it waits for the
    // mail code.
    QTRY_VERIFY(dlg->codeRow()->countdown()->isCounting());
    const QString code = serviceMailCode(mail, u"regist"_s);
    // Six characters are expected; an empty result from a failed fetch shows up here as size 0.
    QCOMPARE(code.size(), 6);
    QTest::keyClicks(dlg->codeRow()->field(), code);
    click(dlg->submitButton());
    // The new address in the user info provider shows that registration also logged the account
    // in.
    QTRY_COMPARE(userInfoProvider().get().mail, mail);
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));
    QVERIFY(sawToast(u"注册成功"_s));
}

void TstAccountE2e::login(const QString &mail, const QString &psw)
{
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    dlg->mailField()->setText(mail);
    dlg->pswField()->setText(psw);
    click(dlg->submitButton());
    QTRY_COMPARE(userInfoProvider().get().mail, mail);
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));
    QVERIFY(sawToast(u"登录成功"_s));
}

void TstAccountE2e::registerLoginDetailsAndLogout()
{
    const QString mail = freshMail("reg");
    // Focus goes to the title editor first, so the test can check that it comes back there after
    // the dialogs close.
    m_page->titleEdit()->setFocus();
    // The password has spaces on both sides; the later login with abc123! succeeds, which shows
    // they were trimmed.
    registerAccount(mail, u"  abc123!  "_s);
    QCOMPARE(QApplication::focusWidget(), m_page->titleEdit());
    QVERIFY(m_store->token && !m_store->token->isEmpty());
    // Once logged in, last_email holds the registered address and cur_account_info is present.
    QCOMPARE(QCoro::waitFor(db.getKV(u"last_email"_s)), std::optional<QString>(mail));
    QVERIFY(QCoro::waitFor(db.getKV(u"cur_account_info"_s)));

    // The Account menu shows the account and offers the logout.
    QMenu *menu = m_page->topMenuBar()->accountMenu();
    QVERIFY(!menuAction(menu, u"登录/注册"_s));
    QVERIFY(menuAction(menu, u"登出"_s));

    // Details: the address, the date, the focus on "返回"; "刷新" corrects a stale record in place.
    menuAction(menu, u"账户详情"_s)->trigger();
    settle();
    auto *info = dialog<UserInfoDialog>();
    QVERIFY(info);
    QCOMPARE(info->mailValue()->text(), mail);
    QVERIFY(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2}$"_s).match(info->dateValue()->text()).hasMatch());
    // Overwriting the provider changes the open dialog at once, so the dialog follows the provider
    // live.
    userInfoProvider().set({u"stale@x.cn"_s, u"2000-01-01T00:00:00Z"_s});
    QCOMPARE(info->mailValue()->text(), u"stale@x.cn"_s);
    resetStats();
    // Two quick clicks on refresh must produce exactly one user/info request.
    QTest::mouseClick(info->refreshButton(), Qt::LeftButton);
    QTest::mouseClick(info->refreshButton(), Qt::LeftButton);
    QTRY_COMPARE(info->mailValue()->text(), mail);
    // Refresh updates the dialog already open instead of opening another one.
    QCOMPARE(dialog<UserInfoDialog>(), info);
    QCOMPARE(requestCount(u"user/info"_s), 1);
    click(info->backButton());
    QTRY_VERIFY(!m_host->isShown(u"infodlg"_s));
    QCOMPARE(QApplication::focusWidget(), m_page->titleEdit());

    // Logout, confirmed by the service.
    menuAction(menu, u"登出"_s)->trigger();
    QTRY_VERIFY(m_host->isShown(u"vrf"_s));
    QPushButton *confirm = nullptr;
    // The confirm button is found by its text among the visible buttons; if several match, the
    // last one wins.
    for (QPushButton *b : m_host->findChildren<QPushButton *>()) {
        if (b->text() == u"确认"_s && b->isVisible())
            confirm = b;
    }
    click(confirm);
    QTRY_VERIFY(!userInfoProvider().get().isLoggedIn());
    QVERIFY(sawToast(u"已退出登录"_s));
    settle();
    // After logout the client holds no token, the account record is gone from the database and the
    // store is empty.
    QVERIFY(!HttpMgr::instance().hasToken());
    QCOMPARE(QCoro::waitFor(db.getKV(u"cur_account_info"_s)), std::nullopt);
    QCOMPARE(m_store->token, std::nullopt);
    QVERIFY(menuAction(menu, u"登录/注册"_s));

    // Logging in again; a double click sends one request.
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    // The dialog is prefilled from last_email and puts the focus in the mail field.
    QTRY_COMPARE(dlg->mailField()->text(), mail); // "last_email"
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg->mailField()));
    dlg->pswField()->setText(u"abc123!"_s);
    resetStats();
    QTest::mouseClick(dlg->submitButton(), Qt::LeftButton);
    QTest::mouseClick(dlg->submitButton(), Qt::LeftButton);
    QTRY_COMPARE(userInfoProvider().get().mail, mail);
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));
    // Two clicks on submit produced one login request.
    QCOMPARE(requestCount(u"auth/login"_s), 1);
    QVERIFY(sawToast(u"登录成功"_s));
}

void TstAccountE2e::loginChecksSendNothing_data()
{
    // Each row gives the tab (0 login, 1 register), the entries and the toast expected from the
    // client-side check.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("psw");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("toast");
    QTest::addRow("mail empty") << 0 << u"  "_s << u"abc123"_s << QString() << u"请输入邮箱"_s;
    QTest::addRow("password empty") << 0 << u"a@b.cn"_s << u"   "_s << QString() << u"请输入密码"_s;
    QTest::addRow("bad address") << 0 << u"a@localhost"_s << u"abc123"_s << QString() << u"邮箱地址无效，请检查"_s;
    QTest::addRow("short password") << 0 << u"a@b.cn"_s << u"ab1"_s << QString() << u"密码长度应在6-32位之间"_s;
    QTest::addRow("one class") << 0 << u"a@b.cn"_s << u"abcdefg"_s << QString()
                               << u"密码必须包含字母、数字和特殊字符中的两种"_s;
    QTest::addRow("code empty") << 1 << u"a@b.cn"_s << u"abc123"_s << QString() << u"请输入邮箱验证码"_s;
    QTest::addRow("five digits") << 1 << u"a@b.cn"_s << u"abc123"_s << u"12345"_s << u"验证码长度不对"_s;
}

void TstAccountE2e::loginChecksSendNothing()
{
    QFETCH(int, tab);
    QFETCH(QString, mail);
    QFETCH(QString, psw);
    QFETCH(QString, code);
    QFETCH(QString, toast);
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    dlg->tabBar()->setCurrentIndex(tab);
    QCOMPARE(dlg->curTab(), tab);
    dlg->mailField()->setText(mail);
    dlg->pswField()->setText(psw);
    // A letter is appended to every code and refused by the field, so the field holds exactly the
    // row's code; for example, 12345x leaves 12345.
    QTest::keyClicks(dlg->codeRow()->field(), code + u"x"_s); // a letter is refused
    QCOMPARE(dlg->codeRow()->code(), code);
    click(dlg->submitButton());
    QVERIFY(sawToast(toast));
    settle();
    // Neither auth endpoint was called, so the problem was caught in the client.
    QCOMPARE(requestCount(u"auth/login"_s), 0);
    QCOMPARE(requestCount(u"auth/regist"_s), 0);
    QVERIFY(m_host->isShown(u"rld"_s));
    // Client-side problems appear as toasts and leave the dialog's error line empty.
    QCOMPARE(dlg->errMsg(), QString());
    // Every attempt remembers the address, or forgets it when the field is blank.
    const std::optional<QString> stored = QCoro::waitFor(db.getKV(u"last_email"_s));
    QCOMPARE(stored, mail.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(mail.trimmed()));
    click(dlg->backButton());
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));
}

void TstAccountE2e::refusedLoginKeepsDialogAndFields()
{
    const QString mail = freshMail("refused");
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    dlg->mailField()->setText(mail);
    dlg->pswField()->setText(u"abc123"_s);
    click(dlg->submitButton());
    // A refusal by the service goes into the error line and leaves the fields, the login state and
    // the token as they were.
    QTRY_VERIFY(!dlg->errMsg().isEmpty());   // no such account: the service's message
    QVERIFY(!m_host->isLoading());
    QCOMPARE(dlg->mailField()->text(), mail);
    QCOMPARE(dlg->pswField()->text(), u"abc123"_s);
    QVERIFY(!userInfoProvider().get().isLoggedIn());
    QVERIFY(!HttpMgr::instance().hasToken());
    QVERIFY(dlg->findChild<QLabel *>(u"inDialogErrMsgText"_s)->isVisible());

    // Switching tabs keeps the fields and the error line.
    dlg->tabBar()->setCurrentIndex(1);
    // On the register tab, the submit text changes, the code row appears and the forgot button
    // hides.
    QCOMPARE(dlg->submitButton()->text(), u"立即注册"_s);
    QVERIFY(dlg->codeRow()->isVisible());
    QVERIFY(!dlg->forgotButton()->isVisible());
    QCOMPARE(dlg->mailField()->text(), mail);
    QVERIFY(!dlg->errMsg().isEmpty());
}

void TstAccountE2e::mailCodeOnceWithCountdown()
{
    const QString mail = freshMail("code");
    LoginOrRegistDialog *dlg = openLoginDialog();
    QVERIFY(dlg);
    dlg->tabBar()->setCurrentIndex(1);
    dlg->mailField()->setText(mail);
    QPushButton *send = dlg->codeRow()->sendButton();

    // Without a password nothing is sent.
    click(send);
    QVERIFY(sawToast(u"请输入密码"_s));
    QCOMPARE(requestCount(u"auth/mail-code"_s), 0);

    dlg->pswField()->setText(u"abc123"_s);
    // The password toast is cleared, so the toast checked after the send is the one the send
    // produced.
    drainToasts();
    // Two rapid clicks must still send only one request.
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_VERIFY(dlg->codeRow()->countdown()->isCounting());
    QCOMPARE(requestCount(u"auth/mail-code"_s), 1);
    QCOMPARE(m_host->currentToast(), u"邮件验证码已发送，请注意查收"_s);
    QVERIFY(!send->isEnabled());
    // The countdown starts at 120 seconds, and one clock second later the label reads 119.
    QCOMPARE(send->text(), u"120 秒后重新发送"_s);
    m_clock->advance(1000);
    QCOMPARE(send->text(), u"119 秒后重新发送"_s);
    // The code field takes six digits and nothing else.
    QTest::keyClicks(dlg->codeRow()->field(), u"12a34567"_s);
    // In 12a34567 the letter is dropped and the field stops at six digits, leaving 123456.
    QCOMPARE(dlg->codeRow()->code(), u"123456"_s);
    // The countdown runs on while the login tab is shown.
    dlg->tabBar()->setCurrentIndex(0);
    // Another 118 000 ms leave 1 second on the label; the last second restores the label and
    // enables the button, all while the login tab is shown.
    m_clock->advance(118'000);
    QCOMPARE(send->text(), u"1 秒后重新发送"_s);
    m_clock->advance(1000);
    QCOMPARE(send->text(), u"发送验证码"_s);
    QVERIFY(send->isEnabled());
    dlg->tabBar()->setCurrentIndex(1);

    // A second request within the service's minute is refused: its message, and no countdown.
    drainToasts();
    click(send);
    // The second request reaches the service and counts as the second call, but it is refused: no
    // countdown starts and the toast is not the success message.
    QTRY_COMPARE(requestCount(u"auth/mail-code"_s), 2);
    settle();
    QTRY_VERIFY(!m_host->isLoading());
    QVERIFY(!dlg->codeRow()->countdown()->isCounting());
    QVERIFY(!m_host->currentToast().isEmpty());
    QVERIFY(m_host->currentToast() != u"邮件验证码已发送，请注意查收"_s);

    // Closing during a countdown stops it; the next opening starts afresh.
    dlg->codeRow()->countdown()->start();
    click(dlg->backButton());
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));
    m_clock->advance(5000);
    LoginOrRegistDialog *again = openLoginDialog();
    QVERIFY(again);
    QCOMPARE(again->curTab(), 0);
    QCOMPARE(again->codeRow()->sendButton()->text(), u"发送验证码"_s);
}

void TstAccountE2e::tokenRenewalStoresNewTokenAndNeverLogsIt()
{
    const QString mail = freshMail("renew");
    g_log.clear();
    // Messages from registration, renewal and expiry are captured, and the previous handler is put
    // back before the log is checked.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    registerAccount(mail, u"abc123"_s);
    settle();
    const std::optional<QString> first = m_store->token;
    QVERIFY(first);

    // With near, the next request renews the token, so the store must then hold a different one.
    setTokenState("near");
    QCoro::waitFor(getUserInfo());
    settle();
    QTRY_VERIFY(m_store->token && *m_store->token != *first);
    const QString renewed = *m_store->token;
    // The renewed token is the one in force: expiring the token the client sends now (the first one
    // stays valid) makes the next request fail as expired.
    setTokenState("expired");
    QCoro::waitFor(getUserInfo());
    settle();
    qInstallMessageHandler(previous);
    QTRY_VERIFY(m_host->isShown(u"tod"_s));
    const QString log = g_log.join(u'\n');
    // The log is not empty, so the absence checks below searched real output.
    QVERIFY(!g_log.isEmpty());
    QVERIFY2(!log.contains(*first), "the login token reached the log");
    QVERIFY2(!log.contains(renewed), "the renewed token reached the log");
    // The password must not appear in the log either.
    QVERIFY(!log.contains(u"abc123"_s));
}

void TstAccountE2e::expiredTokenClosesEveryDialog()
{
    const QString mail = freshMail("expired");
    registerAccount(mail, u"abc123"_s);
    m_page->titleEdit()->setFocus();
    m_page->showUserInfoDialog();
    settle();
    auto *info = dialog<UserInfoDialog>();
    QVERIFY(info);
    setTokenState("expired");
    // Refreshing with an expired token opens the tod dialog over the info dialog.
    click(info->refreshButton());
    QTRY_VERIFY(m_host->isShown(u"tod"_s));
    auto *tod = dialog<TokenOutDialog>();
    QVERIFY(tod);
    // The OK button takes the focus, and the login is kept until that button is pressed.
    QTRY_COMPARE(QApplication::focusWidget(), tod->okButton());
    QVERIFY(userInfoProvider().get().isLoggedIn()); // nothing happens before "好的"
    // Return on the focused button confirms. Every overlay closes, the account and token records
    // are removed, and the focus goes back to the title editor.
    QTest::keyClick(tod->okButton(), Qt::Key_Return);
    QTRY_VERIFY(m_host->shownTags().isEmpty());
    QVERIFY(!userInfoProvider().get().isLoggedIn());
    settle();
    QCOMPARE(QCoro::waitFor(db.getKV(u"cur_account_info"_s)), std::nullopt);
    QCOMPARE(QCoro::waitFor(db.getKV(u"cur_token"_s)), std::nullopt);
    QCOMPARE(m_store->token, std::nullopt);
    QVERIFY(!m_host->isShown(u"rld"_s)); // no login dialog of its own accord
    QCOMPARE(QApplication::focusWidget(), m_page->titleEdit());
}

void TstAccountE2e::failedLogoutKeepsLogin()
{
    const QString mail = freshMail("logoutfail");
    registerAccount(mail, u"abc123"_s);
    settle();
    // The working options are rebuilt from the same environment as initTestCase, so they can be
    // restored afterwards.
    const HttpMgr::Options working = [] {
        HttpMgr::Options o;
        o.baseUrl = QUrl(qEnvironmentVariable("YANQI_TEST_SERVICE_URL"));
        o.extraCaCertPath = qEnvironmentVariable("YANQI_TEST_SERVICE_CA");
        return o;
    }();
    HttpMgr::Options down = working;
    down.baseUrl = QUrl(u"https://127.0.0.1:9/v1/"_s); // nothing listens on the discard port
    HttpMgr::instance().init(down);
    // The guard restores the working service and the token when the scope ends, including when a
    // check fails early. The token is also set right after each init.
    const auto restore = qScopeGuard([working, token = *m_store->token] {
        HttpMgr::instance().init(working);
        HttpMgr::instance().updateToken(token);
    });
    HttpMgr::instance().updateToken(*m_store->token);
    m_page->goLogout();
    QTRY_VERIFY(m_host->isShown(u"vrf"_s));
    QPushButton *confirm = nullptr;
    for (QPushButton *b : m_host->findChildren<QPushButton *>()) {
        if (b->text() == u"确认"_s && b->isVisible())
            confirm = b;
    }
    drainToasts();
    click(confirm);
    // The unreachable service produces the network-error toast, while the login, the account
    // record and the stored token all remain.
    QTRY_VERIFY(m_host->currentToast().startsWith(u"网络错误，请稍后再试 "_s));
    QTRY_VERIFY(!m_host->isLoading());
    QCOMPARE(userInfoProvider().get().mail, mail);
    QVERIFY(QCoro::waitFor(db.getKV(u"cur_account_info"_s)));
    QVERIFY(m_store->token);
}

void TstAccountE2e::resetPasswordFromLoginDialog()
{
    const QString mail = freshMail("reset");
    registerAccount(mail, u"abc123"_s);
    // Logs out directly rather than through the menu, leaving last_email at the registered
    // address.
    QCoro::waitFor(UserStatusHelper::instance().logout());

    LoginOrRegistDialog *login = openLoginDialog();
    QVERIFY(login);
    QTRY_COMPARE(login->mailField()->text(), mail);
    login->tabBar()->setCurrentIndex(1);
    // The forgot button is offered only on the login tab.
    QVERIFY(!login->forgotButton()->isVisible());
    login->tabBar()->setCurrentIndex(0);
    click(login->forgotButton());
    QTRY_VERIFY(m_host->isShown(u"resetdlg"_s));
    auto *reset = dialog<ResetPswDialog>();
    QVERIFY(reset);
    QTRY_COMPARE(reset->mailField()->text(), mail);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(reset->mailField()));

    // Problems go into the error line, never into a toast; nothing is sent.
    drainToasts();
    reset->mailField()->setText(u"not-an-address"_s);
    reset->pswField()->setText(u"xyz789!"_s);
    // An invalid address stops the send and shows the error line, with no toast.
    click(reset->codeRow()->sendButton());
    QCOMPARE(reset->errMsg(), u"邮箱地址无效，请检查"_s);
    QVERIFY(m_host->currentToast().isEmpty());
    reset->mailField()->setText(mail);
    QTest::keyClicks(reset->codeRow()->field(), u"12345"_s);
    // A five-digit code stops the submit in the client as well.
    click(reset->okButton());
    QCOMPARE(reset->errMsg(), u"验证码长度不正确"_s);
    QCOMPARE(requestCount(u"auth/mail-code"_s), 1); // the registration's only

    click(reset->codeRow()->sendButton());
    QTRY_VERIFY(reset->codeRow()->countdown()->isCounting());
    QCOMPARE(reset->errMsg(), QString());
    // Uses the purpose resetpw, distinct from the regist used for registration.
    const QString code = serviceMailCode(mail, u"resetpw"_s);
    QCOMPARE(code.size(), 6);
    reset->codeRow()->field()->clear();
    QTest::keyClicks(reset->codeRow()->field(), code);
    click(reset->okButton());
    QTRY_VERIFY(m_host->isShown(u"alt"_s));
    // The overlays are stacked in order, with the alert on top.
    QCOMPARE(m_host->shownTags(), (QStringList{u"rld"_s, u"resetdlg"_s, u"alt"_s}));
    QTRY_VERIFY(QApplication::focusWidget() && qobject_cast<QPushButton *>(QApplication::focusWidget()));
    // Return on the alert's focused button closes the reset dialog too and leaves the login dialog
    // on its login tab.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!m_host->isShown(u"resetdlg"_s));
    QVERIFY(m_host->isShown(u"rld"_s));
    QCOMPARE(login->curTab(), 0);
    QCOMPARE(login->mailField()->text(), mail);
    // The editing in the reset dialog did not change the stored address.
    QCOMPARE(QCoro::waitFor(db.getKV(u"last_email"_s)), std::optional<QString>(mail));

    // The old password is refused now, the new one accepted.
    login->pswField()->setText(u"abc123"_s);
    click(login->submitButton());
    // The service refuses the old password and accepts the new one.
    QTRY_VERIFY(!login->errMsg().isEmpty());
    login->pswField()->setText(u"xyz789!"_s);
    click(login->submitButton());
    QTRY_COMPARE(userInfoProvider().get().mail, mail);
}

void TstAccountE2e::changePasswordEndsLogin()
{
    const QString mail = freshMail("change");
    registerAccount(mail, u"abc123"_s);
    m_page->titleEdit()->setFocus();
    m_page->showUserInfoDialog();
    settle();
    auto *info = dialog<UserInfoDialog>();
    QVERIFY(info);
    click(info->changePswButton());
    QTRY_VERIFY(m_host->isShown(u"cpswdlg"_s));
    auto *change = dialog<ChangePswDialog>();
    QVERIFY(change);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(change->curPswField()));

    // Each row holds the entries and the error line expected. An empty message stands for a
    // refusal by the service, whose text is not fixed.
    struct Row {
        QString cur, next, re, message;
    };
    // The abc/abc/abc row expects the same-password message, not a length or class message, so
    // that check comes first.
    const QList<Row> rows{
        {u"abc123"_s, QString(), u"x"_s, u"当前密码和新密码不能为空"_s},
        {u"abc123"_s, u"a1"_s, u"b2"_s, u"两次输入的新密码不一致"_s},
        {u"abc"_s, u"abc"_s, u"abc"_s, u"新密码不能和当前密码相同"_s},
        {u"abc123"_s, u"abcdef"_s, u"abcdef"_s, u"密码必须包含字母、数字和特殊字符中的两种"_s},
        {u"wrong9!"_s, u"new456!"_s, u"new456!"_s, QString()}, // refused by the service
    };
    for (const Row &row : rows) {
        change->curPswField()->setText(row.cur);
        change->newPswField()->setText(row.next);
        change->rePswField()->setText(row.re);
        click(change->okButton());
        // A refusal by the service arrives later and is awaited with the loading state cleared;
        // local checks show at once.
        if (row.message.isEmpty())
            QTRY_VERIFY(!change->errMsg().isEmpty() && !m_host->isLoading());
        else
            QCOMPARE(change->errMsg(), row.message);
        QVERIFY(m_host->isShown(u"cpswdlg"_s));
        QVERIFY(userInfoProvider().get().isLoggedIn());
    }
    QCOMPARE(change->newPswField()->text(), u"new456!"_s); // the fields keep their contents

    // The current password is accepted with spaces around it, so it is trimmed before it is sent.
    change->curPswField()->setText(u" abc123 "_s);
    click(change->okButton());
    QTRY_VERIFY(m_host->isShown(u"alt"_s));
    QVERIFY(userInfoProvider().get().isLoggedIn()); // waits for the alert
    QTRY_VERIFY(QApplication::focusWidget() && qobject_cast<QPushButton *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Confirming the alert ends the login: the overlays close, no token remains and the focus
    // returns to the title editor.
    QTRY_VERIFY(m_host->shownTags().isEmpty());
    QVERIFY(!userInfoProvider().get().isLoggedIn());
    QVERIFY(!HttpMgr::instance().hasToken());
    QCOMPARE(QApplication::focusWidget(), m_page->titleEdit());

    // The new password now logs in.
    login(mail, u"new456!"_s);
}

void TstAccountE2e::feedbackDraftRefusalAndSubmission()
{
    // Logged out: a login first.
    click(m_page->bottomToolBar()->feedbackButton());
    // While logged out, the feedback button toasts and then opens the login dialog.
    QVERIFY(sawToast(u"请先登录"_s));
    QTRY_VERIFY(m_host->isShown(u"rld"_s));
    click(dialog<LoginOrRegistDialog>()->backButton());
    QTRY_VERIFY(!m_host->isShown(u"rld"_s));

    const QString mail = freshMail("fb");
    registerAccount(mail, u"abc123"_s);
    m_page->titleEdit()->setFocus();
    menuAction(m_page->topMenuBar()->helpMenu(), u"提交反馈"_s)->trigger();
    settle();
    auto *fb = dialog<FeedbackDialog>();
    QVERIFY(fb);
    // The dialog has a fixed size of 340 by 230.
    QCOMPARE(fb->size(), QSize(340, 230));
    QTRY_COMPARE(QApplication::focusWidget(), fb->nameField());

    // Typing, "取消", reopening: the same entries, trimmed.
    fb->nameField()->insert(u"  小明 "_s);
    fb->contentEditor()->insertAtCursor(u"  太短了  "_s);
    click(fb->cancelButton());
    QTRY_VERIFY(!m_host->isShown(u"fb"_s));
    QCOMPARE(QApplication::focusWidget(), m_page->titleEdit());
    // Cancel keeps the entries on the page as a trimmed draft, which refills the next opening.
    QCOMPARE(m_page->feedbackDraft(), (FeedbackDraft{u"小明"_s, u"太短了"_s}));
    m_page->showFeedbackDialog();
    settle();
    fb = dialog<FeedbackDialog>();
    QCOMPARE(fb->nameField()->text(), u"小明"_s);
    QCOMPARE(fb->contentEditor()->committedText(), u"太短了"_s);

    // The checks of "提交".
    struct Row {
        QString name, content, toast;
    };
    // Seven characters are refused as too few; the accepted submission below has exactly eight.
    const QList<Row> rows{
        {u"  "_s, u"内容足够长了吧，八个字"_s, u"昵称和反馈内容不能为空"_s},
        {u"小明"_s, u"七个字的内容啊"_s, u"反馈内容太少啦，请多说一点吧"_s},
    };
    for (const Row &row : rows) {
        drainToasts();
        fb->nameField()->setText(row.name);
        fb->contentEditor()->selectAll();
        fb->contentEditor()->insertAtCursor(row.content);
        click(fb->commitButton());
        QVERIFY(sawToast(row.toast));
    }
    // Neither rejected row reached the service.
    QCOMPARE(requestCount(u"user/feedback"_s), 0);

    // Pasting 250 units keeps the first 200, the cursor at the end, with the toast.
    drainToasts();
    fb->contentEditor()->selectAll();
    fb->contentEditor()->insertAtCursor(QString(250, u'长'));
    QCOMPARE(fb->contentEditor()->committedText(), QString(200, u'长'));
    QCOMPARE(fb->contentEditor()->textCursor().position(), 200);
    QVERIFY(sawToast(u"反馈内容太多啦，请勿超过200字哦"_s));

    // A refused submission (expired login) keeps the dialog and its text until "好的".
    fb->contentEditor()->selectAll();
    fb->contentEditor()->insertAtCursor(u"八个字的反馈内容"_s);
    // With the token expired, the submission is refused: the tod dialog opens over the feedback
    // dialog, which keeps its text.
    setTokenState("expired");
    click(fb->commitButton());
    QTRY_VERIFY(m_host->isShown(u"tod"_s));
    QVERIFY(m_host->isShown(u"fb"_s));
    QCOMPARE(fb->contentEditor()->committedText(), u"八个字的反馈内容"_s);
    click(dialog<TokenOutDialog>()->okButton());
    QTRY_VERIFY(m_host->shownTags().isEmpty());
    // Closed by code: the draft was not updated.
    QCOMPARE(m_page->feedbackDraft(), (FeedbackDraft{u"小明"_s, u"太短了"_s}));

    // Accepted: exactly 8 units, the alert, then closed 200 ms later; the next opening is empty.
    login(mail, u"abc123"_s);
    m_page->showFeedbackDialog();
    settle();
    fb = dialog<FeedbackDialog>();
    fb->contentEditor()->selectAll();
    // With the surrounding spaces the text is 10 units long; trimming leaves the 8 that pass.
    fb->contentEditor()->insertAtCursor(u" 八个字的反馈内容 "_s);
    resetStats();
    QTest::mouseClick(fb->commitButton(), Qt::LeftButton);
    QTest::mouseClick(fb->commitButton(), Qt::LeftButton);
    QTRY_VERIFY(m_host->isShown(u"alt"_s));
    // Two clicks on commit produced one feedback request.
    QCOMPARE(requestCount(u"user/feedback"_s), 1);
    QTRY_VERIFY(QApplication::focusWidget() && qobject_cast<QPushButton *>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!m_host->isShown(u"alt"_s));
    QVERIFY(m_host->isShown(u"fb"_s));
    // After the alert the name field is already empty, and the dialog stays for 200 ms of clock
    // time: it is still shown at 199 and closes at 200.
    QCOMPARE(fb->nameField()->text(), QString());
    m_clock->advance(199);
    QVERIFY(m_host->isShown(u"fb"_s));
    m_clock->advance(1);
    QTRY_VERIFY(!m_host->isShown(u"fb"_s));
    QCOMPARE(m_page->feedbackDraft(), FeedbackDraft{});

    // The service's stored feedback ends with this submission, trimmed, under the account's
    // address.
    const HttpResult stored = QCoro::waitFor(HttpMgr::instance().get(u"../test/feedback"_s, true));
    QVERIFY(stored.ok && stored.data.is_array() && !stored.data.empty());
    const Json last = stored.data.back();
    QCOMPARE(QString::fromStdString(last["mail"].get<std::string>()), mail);
    QCOMPARE(QString::fromStdString(last["name"].get<std::string>()), u"小明"_s);
    QCOMPARE(QString::fromStdString(last["content"].get<std::string>()), u"八个字的反馈内容"_s);

    // The cleared draft makes the next opening start empty.
    m_page->showFeedbackDialog();
    settle();
    QCOMPARE(dialog<FeedbackDialog>()->nameField()->text(), QString());
}

// QTEST_MAIN creates a QApplication, which the widget-based tests need.
QTEST_MAIN(TstAccountE2e)
#include "tst_account_e2e.moc"
