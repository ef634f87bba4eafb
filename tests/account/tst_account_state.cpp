// The login state across the state cell, the client's token header, the credential store and the local store.
#include "fake_credential_store.h"

#include "await_task.h"
#include "db_helper.h"
#include "http_mgr.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "user_status_helper.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// DbHelper and UserStatusHelper are singletons that live across all test functions. For that
// reason init and cleanup reset the database, providers, token and credential store before each
// test.
class TstAccountState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void initRestoresLoginAndSettings();
    void darkFlagRestore_data();
    void darkFlagRestore();
    void unreadableStoredAccount_data();
    void unreadableStoredAccount();
    void tokenWithoutAccountIsNotLoggedIn();
    void tokenFallsBackToKeyWithoutCredentialStore();
    void fallbackTokenMovesIntoReachableStore();
    void updateUserInfoStoresRecordInKeyOrder();
    void logoutForgetsEverythingLocally();

private:
    // Blocks on the asynchronous read. std::nullopt means the key is absent, which lets tests
    // check that a key was removed.
    std::optional<QString> kv(const QString &key) { return await(db.getKV(key)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    // Shared with the helper through setCredentialStore, so tests can flip `reachable` and inspect
    // `token` directly.
    std::shared_ptr<FakeCredentialStore> m_store;
    DbHelper &db = DbHelper::instance();
    UserStatusHelper &helper = UserStatusHelper::instance();
};

void TstAccountState::initTestCase()
{
    // Qt's test mode points the standard locations at test directories instead of the user's real
    // ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TstAccountState::init()
{
    // Each test function gets an empty database in a new temporary directory, so stored keys never
    // leak between tests.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(await(db.init(m_dir->path())));
    m_window = std::make_unique<QWidget>();
    m_window->resize(600, 400);
    // OverlayHost needs a shown window so the tests can ask whether the "alt" overlay appeared.
    OverlayHost::install(m_window.get());
    m_window->show();
    m_store = std::make_shared<FakeCredentialStore>();
    helper.setCredentialStore(m_store);
    // Start every test logged out and with no token, with the dark flag set to true so
    // darkFlagRestore can tell a restored value from this default.
    userInfoProvider().set(UserInfo::empty());
    isDarkProvider().set(true);
    HttpMgr::instance().removeToken();
}

void TstAccountState::cleanup()
{
    // The database is closed before the temporary directory holding it is deleted.
    m_window.reset();
    db.close();
    m_dir.reset();
    userInfoProvider().set(UserInfo::empty());
}

void TstAccountState::initRestoresLoginAndSettings()
{
    // The extra "x" field is ignored. Only mail and regist_date come back in the user info.
    await(db.setKV(u"cur_account_info"_s, u"{\"mail\":\"a@b.cn\",\"regist_date\":\"2024-03-05T08:09:10.123Z\",\"x\":1}"_s));
    await(db.setKV(u"text_scale"_s, u"1.1"_s));
    await(db.setKV(u"editor_font_size"_s, u"16.0"_s));
    m_store->token = u"tok-A"_s;
    await(helper.init());
    QVERIFY(HttpMgr::instance().hasToken());
    QCOMPARE(userInfoProvider().get(), (UserInfo{u"a@b.cn"_s, u"2024-03-05T08:09:10.123Z"_s}));
    QCOMPARE(textScaleNumProvider().get(), 1.1);
    QCOMPARE(editorFontSizeProvider().get(), 16.0);
    // A readable record does not show the "alt" overlay; compare unreadableStoredAccount.
    QVERIFY(!OverlayHost::instance()->isShown(u"alt"_s));
}

void TstAccountState::darkFlagRestore_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("expected");
    QTest::addRow("true") << std::optional<QString>(u"true"_s) << false << true;
    QTest::addRow("false") << std::optional<QString>(u"false"_s) << true << false;
    // Only the exact text "true" gives dark. Any other stored text gives light, and a missing key
    // leaves the value set before init.
    QTest::addRow("any other text is light") << std::optional<QString>(u"yes"_s) << true << false;
    QTest::addRow("absent keeps the initial value") << std::optional<QString>() << true << true;
}

void TstAccountState::darkFlagRestore()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, before);
    QFETCH(bool, expected);
    isDarkProvider().set(before);
    if (stored)
        await(db.setKV(u"is_dark"_s, *stored));
    await(helper.init());
    QCOMPARE(isDarkProvider().get(), expected);
}

void TstAccountState::unreadableStoredAccount_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addRow("not JSON") << u"{mail"_s;
    QTest::addRow("an array") << u"[\"a@b.cn\"]"_s;
    QTest::addRow("no regist_date") << u"{\"mail\":\"a@b.cn\"}"_s;
    QTest::addRow("mail not a text") << u"{\"mail\":7,\"regist_date\":\"2024-03-05\"}"_s;
}

void TstAccountState::unreadableStoredAccount()
{
    QFETCH(QString, stored);
    await(db.setKV(u"cur_account_info"_s, stored));
    await(db.setKV(u"editor_font_size"_s, u"18.0"_s));
    // Each bad record must produce exactly this debug line, or the row fails.
    QTest::ignoreMessage(QtDebugMsg, "stored account is not a valid account record");
    await(helper.init());
    // A bad record shows the "alt" overlay and leaves the user empty. The stored text stays in
    // place rather than being deleted.
    QVERIFY(OverlayHost::instance()->isShown(u"alt"_s));
    QCOMPARE(userInfoProvider().get(), UserInfo::empty());
    QCOMPARE(kv(u"cur_account_info"_s), std::optional<QString>(stored));
    // The restore went on past the bad record.
    QCOMPARE(editorFontSizeProvider().get(), 18.0);
}

void TstAccountState::tokenWithoutAccountIsNotLoggedIn()
{
    // A token restored from the key is enough for requests, but being logged in also requires a
    // stored account.
    m_store->reachable = false;
    await(db.setKV(u"cur_token"_s, u"tok-only"_s));
    await(helper.init());
    QVERIFY(HttpMgr::instance().hasToken());
    QVERIFY(!userInfoProvider().get().isLoggedIn());
}

void TstAccountState::tokenFallsBackToKeyWithoutCredentialStore()
{
    m_store->reachable = false;
    // With the store unreachable, the token is written to the "cur_token" key instead.
    await(helper.updateToken(u"tok-1"_s));
    QVERIFY(HttpMgr::instance().hasToken());
    QCOMPARE(kv(u"cur_token"_s), std::optional<QString>(u"tok-1"_s));

    // Once a store is there, a new token goes into it and the key is cleared.
    m_store->reachable = true;
    await(helper.updateToken(u"tok-2"_s));
    QCOMPARE(m_store->token, std::optional<QString>(u"tok-2"_s));
    QCOMPARE(kv(u"cur_token"_s), std::nullopt);
}

void TstAccountState::fallbackTokenMovesIntoReachableStore()
{
    // On init, a token found under the key replaces the one already in a reachable store, and the
    // key is then removed.
    await(db.setKV(u"cur_token"_s, u"tok-from-key"_s));
    m_store->token = u"older"_s;
    await(helper.init());
    QCOMPARE(m_store->token, std::optional<QString>(u"tok-from-key"_s));
    QCOMPARE(kv(u"cur_token"_s), std::nullopt);
    QVERIFY(HttpMgr::instance().hasToken());

    // A store that cannot be reached leaves the key where it is.
    await(db.setKV(u"cur_token"_s, u"tok-2"_s));
    m_store->reachable = false;
    await(helper.init());
    QCOMPARE(kv(u"cur_token"_s), std::optional<QString>(u"tok-2"_s));
}

void TstAccountState::updateUserInfoStoresRecordInKeyOrder()
{
    // The record is saved as compact JSON with mail before regist_date, and the comparison depends
    // on that exact order.
    await(helper.updateUserInfo({u"w@x.cn"_s, u"2024-01-02T03:04:05Z"_s}));
    QCOMPARE(userInfoProvider().get().mail, u"w@x.cn"_s);
    QCOMPARE(kv(u"cur_account_info"_s),
             std::optional<QString>(u"{\"mail\":\"w@x.cn\",\"regist_date\":\"2024-01-02T03:04:05Z\"}"_s));
}

void TstAccountState::logoutForgetsEverythingLocally()
{
    await(helper.updateToken(u"tok"_s));
    await(helper.updateUserInfo({u"w@x.cn"_s, u"2024-01-02T03:04:05Z"_s}));
    // A stale key token is added even though the store already holds one. Logout must clear both
    // places as well as the account record.
    await(db.setKV(u"cur_token"_s, u"stale"_s));
    await(helper.logout());
    QCOMPARE(userInfoProvider().get(), UserInfo::empty());
    QVERIFY(!HttpMgr::instance().hasToken());
    QCOMPARE(kv(u"cur_account_info"_s), std::nullopt);
    QCOMPARE(kv(u"cur_token"_s), std::nullopt);
    QCOMPARE(m_store->token, std::nullopt);
}

// The window and overlays are widgets, so this needs the full application rather than the GUI-less
// one.
QTEST_MAIN(TstAccountState)
#include "tst_account_state.moc"
