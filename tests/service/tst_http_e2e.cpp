// HttpMgr, signing and the remote log against the reference service started by the CTest fixture.
#include "http_mgr.h"
#include "sign.h"
#include "tiny_log.h"

#include "build_settings.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>
#include <sodium.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Needs the service URL and CA path from the environment; initTestCase fails the run without them.
class TstHttpE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void envelopeGivesThePayload();
    void signedSearchInBothModes_data();
    void signedSearchInBothModes();
    void refusalsShowTheServiceMessage();
    void badSignatureIsRefused_data();
    void badSignatureIsRefused();
    void missingLoginOpensTheExpiredDialog();
    void expiredLoginOpensTheExpiredDialog();
    void rawModeLeavesExpiredLoginToTheCaller();
    void renewedTokenIsAdoptedInEnvelopeMode();
    void renewedTokenIsAdoptedInRawModeWithRefusal();
    void unknownPathIsABadResponse();
    void remoteLogLinesAreStored();

private:
    // Blocks on the coroutine by spinning an event loop until it yields its result.
    HttpResult run(QCoro::Task<HttpResult> task) { return QCoro::waitFor(std::move(task)); }
    // The service's own test helpers, outside /v1/.
    QByteArray testCall(const QByteArray &method, const QString &pathAndQuery, const QByteArray &token = {});
    // Returns an empty string on any failure, so callers check the result with QVERIFY.
    QString login();
    static std::pair<QString, QString> encryptPsw(const QString &psw);
    static Json keyBody(const QString &key);

    // Service base URL read in initTestCase; testCall resolves absolute paths against it.
    QUrl m_base;
    QString m_caPath;
    // Used only by the helper requests in testCall; HttpMgr gets the CA file path through its own
    // options.
    QSslConfiguration m_ssl;
    // A separate access manager, so helper calls never go through HttpMgr and its token.
    QNetworkAccessManager m_helperNam;
    // Unique per run because it embeds the current time in milliseconds, so repeated runs against
    // one service never collide.
    QString m_mail;
    const QString m_psw = u"春眠abc123!"_s;
    // Failure notices handed to the presenter; cleared in init(), so each test sees only its own.
    QStringList m_toasts;
};

void TstHttpE2e::initTestCase()
{
    // sodium_init returns 0, or 1 when already initialised, and -1 on failure, so >= 0 accepts
    // both successes.
    QVERIFY(sodium_init() >= 0);
    m_base = QUrl(qEnvironmentVariable("YANQI_TEST_SERVICE_URL"));
    m_caPath = qEnvironmentVariable("YANQI_TEST_SERVICE_CA");
    // Both values come from the CTest fixture that starts the service.
    QVERIFY2(m_base.isValid() && !m_caPath.isEmpty(), "run under ctest: the reference service fixture is needed");
    m_ssl = QSslConfiguration::defaultConfiguration();
    // The CA file is read as PEM, so helper requests trust the service's certificate.
    m_ssl.addCaCertificates(m_caPath, QSsl::Pem);

    // QtTest calls init() only before test functions, not before initTestCase, so it is called
    // here to set up HttpMgr for the registration requests.
    init();
    // One account for the whole run, registered through the client itself.
    m_mail = u"client%1@example.com"_s.arg(QDateTime::currentMSecsSinceEpoch());
    Json codeBody;
    codeBody["mail"] = m_mail.toStdString();
    codeBody["type"] = BuildSettings::mailCodeTypeRegist;
    const HttpResult sent = run(HttpMgr::instance().post(u"auth/mail-code"_s, codeBody, false, true));
    QVERIFY(sent.ok);
    QCOMPARE(sent.data.value("ret", -1), 0);

    // A test-only helper returns the mail code the service just issued, standing in for reading
    // the mail.
    const Json code = Json::parse(testCall("GET", u"test/mail-code?mail="_s + m_mail).toStdString());
    const auto [psw, iv] = encryptPsw(m_psw);
    Json regist;
    regist["mail"] = m_mail.toStdString();
    regist["psw"] = psw.toStdString();
    // The code is copied as a JSON value, whatever type the helper reports it as.
    regist["code"] = code.at("code");
    regist["iv"] = iv.toStdString();
    const HttpResult registered = run(HttpMgr::instance().post(u"auth/regist"_s, regist, false, true));
    QVERIFY(registered.ok);
    QCOMPARE(registered.data.value("ret", -1), 0);
    // A successful registration returns a token, which is not kept here; each test logs in again.
    QVERIFY(registered.data.at("data").at("token").is_string());
}

void TstHttpE2e::init()
{
    m_toasts.clear();
    HttpMgr::Options options;
    options.baseUrl = m_base;
    options.extraCaCertPath = m_caPath;
    // HttpMgr is a singleton, so it is re-initialised before every test to undo changes from the
    // previous one.
    HttpMgr::instance().init(options);
    // Notices are collected instead of shown, letting tests compare the exact text the user would
    // see.
    HttpMgr::instance().setPresenter([this](const HttpResult &failure) { m_toasts.append(failureNotice(failure)); });
    // Every test starts logged out; tests that need an account call login().
    HttpMgr::instance().removeToken();
}

QByteArray TstHttpE2e::testCall(const QByteArray &method, const QString &pathAndQuery, const QByteArray &token)
{
    // The leading slash makes the path absolute, replacing any path in the base URL, so helpers
    // sit beside /v1/ rather than under it.
    QNetworkRequest request(m_base.resolved(QUrl(u"/"_s + pathAndQuery)));
    request.setSslConfiguration(m_ssl);
    if (!token.isEmpty())
        request.setRawHeader("ns-token", token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // The unique_ptr owns the reply and deletes it on return; any method other than GET is sent as
    // a POST with an empty body.
    std::unique_ptr<QNetworkReply> reply(method == "GET" ? m_helperNam.get(request)
                                                         : m_helperNam.post(request, QByteArray()));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    const QByteArray body = reply->readAll();
    // A failed call is only logged; the body is still returned, so a failure shows up where the
    // caller parses it.
    if (reply->error() != QNetworkReply::NoError)
        qWarning() << "test helper" << pathAndQuery << reply->errorString();
    return body;
}

std::pair<QString, QString> TstHttpE2e::encryptPsw(const QString &psw)
{
    // The shared password key is built in and stored as base64.
    const QByteArray key = QByteArray::fromBase64(QByteArray(BuildSettings::pswKey));
    // A new random nonce per call, so the same password encrypts to different bytes each time.
    QByteArray nonce(crypto_stream_salsa20_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    const QByteArray plain = psw.toUtf8();
    QByteArray cipher(plain.size(), '\0');
    // Salsa20 XORs a keystream over the UTF-8 bytes, so the ciphertext has exactly the plaintext's
    // length.
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char *>(cipher.data()),
                              reinterpret_cast<const unsigned char *>(plain.constData()), quint64(plain.size()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()),
                              reinterpret_cast<const unsigned char *>(key.constData()));
    // The nonce is returned as the second value and sent as the "iv" field next to the ciphertext.
    return {QString::fromLatin1(cipher.toBase64()), QString::fromLatin1(nonce.toBase64())};
}

QString TstHttpE2e::login()
{
    const auto [psw, iv] = encryptPsw(m_psw);
    Json body;
    body["mail"] = m_mail.toStdString();
    body["psw"] = psw.toStdString();
    body["iv"] = iv.toStdString();
    const HttpResult result = run(HttpMgr::instance().post(u"auth/login"_s, body, false, true));
    // Raw mode keeps ret in the body, so a refusal is detected here rather than turned into a
    // toast.
    if (!result.ok || result.data.value("ret", -1) != 0)
        return {};
    const QString token = QString::fromStdString(result.data.at("data").at("token").get<std::string>());
    // HttpMgr sends this token on later requests until removeToken() or a renewal replaces it.
    HttpMgr::instance().updateToken(token);
    return token;
}

Json TstHttpE2e::keyBody(const QString &key)
{
    Json body;
    body["key"] = key.toStdString();
    return body;
}

void TstHttpE2e::envelopeGivesThePayload()
{
    QVERIFY(!login().isEmpty());
    // Envelope mode returns only the payload, so "mail" sits at the top level of data.
    const HttpResult info = run(HttpMgr::instance().get(u"user/info"_s));
    QVERIFY(info.ok);
    QCOMPARE(QString::fromStdString(info.data.at("mail").get<std::string>()), m_mail);
    QVERIFY(info.data.at("regist_date").is_string());
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::signedSearchInBothModes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("focusPageMax");
    QTest::addColumn<int>("morePageMax");
    QTest::addColumn<QString>("firstFocusPara");
    QTest::addRow("one keyword") << u"春风"_s << 2 << 2 << u"春风拂过江南的柳岸，新绿一层层铺开，行人放慢了脚步。"_s;
    // "&" joins two keywords in one key, and the page counts differ from the single-keyword row.
    QTest::addRow("two keywords joined by &") << u"春风&明月"_s << 0 << 2 << QString();
    QTest::addRow("four characters") << u"人工智能"_s << 0 << 0 << QString();
    QTest::addRow("no hits") << u"火星"_s << 0 << 0 << QString();
}

void TstHttpE2e::signedSearchInBothModes()
{
    // Chinese keys are signed over their UTF-8 bytes and sent as the same text: the service checks both.
    QFETCH(QString, key);
    QFETCH(int, focusPageMax);
    QFETCH(int, morePageMax);
    QFETCH(QString, firstFocusPara);

    // Envelope mode: page_max is read directly from the unwrapped payload.
    const HttpResult focusLen = run(HttpMgr::instance().post(u"para/focus/len"_s, keyBody(key), true));
    QVERIFY(focusLen.ok);
    QCOMPARE(focusLen.data.at("page_max").get<int>(), focusPageMax);
    const HttpResult moreLen = run(HttpMgr::instance().post(u"para/more/len"_s, keyBody(key), true));
    QVERIFY(moreLen.ok);
    QCOMPARE(moreLen.data.at("page_max").get<int>(), morePageMax);

    // Raw mode keeps the whole body, so status, ret and data.ls are all visible to the caller.
    const HttpResult focusLs = run(HttpMgr::instance().post(u"para/focus/ls"_s, keyBody(key), true, /*raw=*/true));
    QVERIFY(focusLs.ok);
    QCOMPARE(focusLs.status, 200);
    QCOMPARE(focusLs.data.at("ret").get<int>(), 0);
    const Json &ls = focusLs.data.at("data").at("ls");
    QVERIFY(ls.is_array());
    if (!firstFocusPara.isEmpty())
        QCOMPARE(QString::fromStdString(ls.at(0).get<std::string>()), firstFocusPara);
    // Only the no-hits row expects an empty list.
    QCOMPARE(ls.empty(), key == u"火星"_s);

    Json page = keyBody(key);
    page["page"] = 0;
    // Page numbering starts at 0.
    const HttpResult moreLs = run(HttpMgr::instance().post(u"para/more/ls"_s, page, true, true));
    QVERIFY(moreLs.ok);
    QCOMPARE(moreLs.data.at("ret").get<int>(), 0);
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::refusalsShowTheServiceMessage()
{
    // A one-character keyword is refused: envelope mode toasts the service's words, raw mode hands them over.
    const HttpResult raw = run(HttpMgr::instance().post(u"para/focus/ls"_s, keyBody(u"春"_s), true, true));
    // In raw mode a refusal is still ok, because the body arrived and parsed.
    QVERIFY(raw.ok);
    QVERIFY(raw.data.at("ret").get<int>() != 0);
    const QString msg = QString::fromStdString(raw.data.at("msg").get<std::string>());
    QVERIFY(!msg.isEmpty());
    QCOMPARE(m_toasts, QStringList());

    // The same key in envelope mode fails, and the presenter receives the service's msg exactly as
    // raw mode returned it.
    QVERIFY(!run(HttpMgr::instance().post(u"para/focus/len"_s, keyBody(u"春"_s), true)).ok);
    QCOMPARE(m_toasts, QStringList{msg});
}

void TstHttpE2e::badSignatureIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("signedBody");
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<int>("ret");
    const QByteArray unescaped = QString(u"{\"key\":\"春风\"}"_s).toUtf8();
    // ret 0: the body is exactly the signed bytes and the date is current.
    QTest::addRow("valid signature is accepted") << unescaped << unescaped << 0LL << 0;
    QTest::addRow("escaped text is not the signed text") << "{\"key\":\"\\u6625\\u98ce\"}"_ba << unescaped << 0LL << 2;
    QTest::addRow("signature of another body") << unescaped << "{\"key\":\"明月\"}"_ba << 0LL << 2;
    // A date 600 seconds old is refused with ret 3 even though the signature matches the body.
    QTest::addRow("stale date") << unescaped << unescaped << 600LL << 3;
}

void TstHttpE2e::badSignatureIsRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, signedBody);
    QFETCH(qint64, ageSeconds);
    QFETCH(int, ret);
    // The signature is computed over signedBody with a back-dated time, while body is what is
    // sent, so each row can mismatch one part.
    const SignAndDate sd = getSignAndDateStr(
        signedBody, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    // The sign and date headers are given explicitly, so the request carries exactly this
    // signature and date.
    const HttpResult result = run(HttpMgr::instance().req(
        u"para/focus/len"_s, "POST"_ba, body, /*raw=*/true,
        {{"ns-sign"_ba, sd.sign.toLatin1()}, {"ns-date"_ba, sd.date.toLatin1()}}, true));
    QVERIFY(result.ok);
    QCOMPARE(result.data.at("ret").get<int>(), ret);
}

void TstHttpE2e::missingLoginOpensTheExpiredDialog()
{
    QSignalSpy expired(&HttpMgr::instance(), &HttpMgr::tokenExpired);
    // init() removed the token, so this request is refused as expired.
    QVERIFY(!run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(expired.size(), 1);
    // The signal carries a non-empty text for the expired dialog, and no toast is raised, since
    // expiry goes to the signal and not the presenter.
    QVERIFY(!expired.first().first().toString().isEmpty());
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::expiredLoginOpensTheExpiredDialog()
{
    const QString token = login();
    QVERIFY(!token.isEmpty());
    // The helper marks this token as expired on the service side.
    testCall("POST", u"test/token?state=expired"_s, token.toLatin1());
    QSignalSpy expired(&HttpMgr::instance(), &HttpMgr::tokenExpired);
    QVERIFY(!run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(expired.size(), 1);
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::rawModeLeavesExpiredLoginToTheCaller()
{
    QSignalSpy expired(&HttpMgr::instance(), &HttpMgr::tokenExpired);
    const HttpResult result = run(HttpMgr::instance().get(u"user/info"_s, /*raw=*/true));
    QVERIFY(result.ok);
    const int ret = result.data.at("ret").get<int>();
    // -66 and -77 are the two ret values treated as login expiry (see tst_http_result); raw mode
    // hands them back as ok data without emitting tokenExpired.
    QVERIFY(ret == -66 || ret == -77);
    QCOMPARE(expired.size(), 0);
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::renewedTokenIsAdoptedInEnvelopeMode()
{
    const QString old = login();
    QVERIFY(!old.isEmpty());
    // The helper marks the token as near its end, so the service sends a renewed token in its next
    // answer.
    testCall("POST", u"test/token?state=near"_s, old.toLatin1());
    QSignalSpy renewed(&HttpMgr::instance(), &HttpMgr::newTokenReceived);
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(renewed.size(), 1);
    const QString fresh = renewed.first().first().toString();
    QVERIFY(!fresh.isEmpty() && fresh != old);

    // With the old token ended, only the renewed one can still get the account.
    testCall("POST", u"test/token?state=expired"_s, old.toLatin1());
    // Succeeds only if HttpMgr switched to the renewed token when it emitted newTokenReceived.
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpE2e::renewedTokenIsAdoptedInRawModeWithRefusal()
{
    const QString old = login();
    QVERIFY(!old.isEmpty());
    testCall("POST", u"test/token?state=near"_s, old.toLatin1());
    QSignalSpy renewed(&HttpMgr::instance(), &HttpMgr::newTokenReceived);
    // A refused call in raw mode still carries the renewed token, and it is adopted as well.
    const HttpResult refused = run(HttpMgr::instance().post(u"para/focus/ls"_s, keyBody(u"春"_s), true, true));
    QVERIFY(refused.ok);
    QVERIFY(refused.data.at("ret").get<int>() != 0);
    QCOMPARE(renewed.size(), 1);
    testCall("POST", u"test/token?state=expired"_s, old.toLatin1());
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
}

void TstHttpE2e::unknownPathIsABadResponse()
{
    QVERIFY(!run(HttpMgr::instance().get(u"no/such/path"_s)).ok);
    // A path the service does not know gives a bad response, and the toast is the generic network
    // notice plus that failure's name.
    QCOMPARE(m_toasts, QStringList{u"网络错误，请稍后再试 bad response"_s});
}

void TstHttpE2e::remoteLogLinesAreStored()
{
    // The timestamp makes the line unique, so it can be found among lines stored by earlier runs.
    const QString line = u"App first use, 1.0.1 · 测试 %1"_s.arg(QDateTime::currentMSecsSinceEpoch());
    // The leading blanks and trailing newline are trimmed: the stored value must equal the bare
    // line.
    QCoro::waitFor(TinyLog::sendLog(u"  "_s + line + u"\n"_s));
    // A line of only blanks is still sent, but stored without a value field.
    QCoro::waitFor(TinyLog::sendLog(u" \t "_s));
    QCOMPARE(m_toasts, QStringList());

    const Json stored = Json::parse(testCall("GET", u"test/tlog"_s).toStdString());
    QVERIFY(stored.is_array() && stored.size() >= 2);
    // The second-to-last record is the padded line, since the blank one was sent after it.
    const Json &withValue = stored.at(stored.size() - 2);
    QCOMPARE(withValue.at("type").get<int>(), 0);
    QCOMPARE(QString::fromStdString(withValue.at("platform").get<std::string>()), u"Windows"_s);
    QCOMPARE(QString::fromStdString(withValue.at("value").get<std::string>()), line);
    QVERIFY(!stored.back().contains("value"));
}

QTEST_GUILESS_MAIN(TstHttpE2e)
#include "tst_http_e2e.moc"
