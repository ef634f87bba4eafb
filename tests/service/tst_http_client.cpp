// HttpMgr against a loopback HTTPS server that answers as scripted or misbehaves on purpose.
#include "http_mgr.h"
#include "json_text.h"
#include "script_server.h"
#include "sign.h"
#include "test_certs.h"
#include "tiny_log.h"

#include "build_settings.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// Needed so Json can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Json)

namespace {

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

// Shared with captureMessages, which as a plain message handler cannot reach the test object.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

// Records every message, then passes it to the handler that was active before, so the usual output
// still appears.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    g_log.append(msg);
    if (g_previousHandler)
        g_previousHandler(type, context, msg);
}

} // namespace

class TstHttpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void response_data();
    void response();
    void newTokenFromAnyAcceptedResponse_data();
    void newTokenFromAnyAcceptedResponse();
    void renewedTokenGoesOnLaterRequests();
    void tokenHeaderSetAndRemoved();
    void postSendsTheSignedTextUnescaped();
    void unsignedPostAndGetCarryNoSignature();
    void showErrFalseSilencesTransportFailuresOnly();
    void tinyLogSendsSignedLine_data();
    void tinyLogSendsSignedLine();
    void tinyLogNeverShowsNetworkFailures();
    void connectTimeOut();
    void receiveTimeOut_data();
    void receiveTimeOut();
    void slowButSteadyResponseIsNotATimeOut();
    void badCertificate_data();
    void badCertificate();
    void connectionRefused();
    void droppedConnectionIsNeverRetried_data();
    void droppedConnectionIsNeverRetried();
    void reinitWhileARequestIsInFlight();
    void secretsNeverReachTheDebugOutput();

private:
    // QCoro::waitFor runs an event loop until the task finishes, so the scripted server answers
    // while the test waits.
    HttpResult run(QCoro::Task<HttpResult> task);
    void initClient(const QUrl &baseUrl, const QString &caPath, int connectMs = 2000, int receiveMs = 2000);

    std::unique_ptr<TestCert> m_cert;
    std::unique_ptr<ScriptServer> m_server;
    QStringList m_toasts;
};

// Enabling the service's debug category makes the client's debug lines reach the message handler,
// which secretsNeverReachTheDebugOutput relies on. Every notice the client presents is recorded in
// m_toasts, and each one must be a failure.
void TstHttpClient::initTestCase()
{
    QLoggingCategory::setFilterRules(u"yanqi.service.debug=true"_s);
    m_cert = std::make_unique<TestCert>();
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error()));
    HttpMgr::instance().setPresenter([this](const HttpResult &failure) {
        QVERIFY(!failure.ok);
        m_toasts.append(failureNotice(failure));
    });
}

// Runs before every data row, so each row gets a new server on a new port, a client pointed at it,
// no token and no earlier notices.
void TstHttpClient::init()
{
    m_toasts.clear();
    m_server = std::make_unique<ScriptServer>(m_cert->cert(), m_cert->key());
    QVERIFY(m_server->isListening());
    initClient(m_server->baseUrl(), m_cert->certPath());
    HttpMgr::instance().removeToken();
}

void TstHttpClient::cleanup()
{
    // Destroying the server also destroys the sockets and timers it owns.
    m_server.reset();
}

void TstHttpClient::initClient(const QUrl &baseUrl, const QString &caPath, int connectMs, int receiveMs)
{
    HttpMgr::Options options;
    options.baseUrl = baseUrl;
    options.extraCaCertPath = caPath;
    options.connectTimeoutMs = connectMs;
    options.receiveTimeoutMs = receiveMs;
    HttpMgr::instance().init(options);
}

HttpResult TstHttpClient::run(QCoro::Task<HttpResult> task)
{
    return QCoro::waitFor(std::move(task));
}

void TstHttpClient::response_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Json>("data");
    QTest::addColumn<QStringList>("toasts");
    // A null string means the row expects no tokenExpired signal at all.
    QTest::addColumn<QString>("tokenOutMsg");   // null: no login-expired dialog

    const QString noDialog;
    const QString badResponse = u"网络错误，请稍后再试 bad response"_s;
    QTest::addRow("envelope: ret 0 gives data")
        << false << 200 << utf8(u"{\"ret\":0,\"msg\":\"成功\",\"data\":{\"ls\":[\"春\"],\"id\":7}}"_s) << true
        << Json::parse(u8R"({"ls":["春"],"id":7})") << QStringList() << noDialog;
    QTest::addRow("envelope: ret 0 with a number") << false << 200 << "{\"ret\":0,\"msg\":\"\",\"data\":12}"_ba
                                                   << true << Json(12) << QStringList() << noDialog;
    // Success needs a non-null data member; a ret of 0 alone is not enough.
    QTest::addRow("envelope: ret 0 without data gives nothing")
        << false << 200 << "{\"ret\":0,\"msg\":\"ok\"}"_ba << false << Json() << QStringList() << noDialog;
    QTest::addRow("envelope: ret 0 with null data gives nothing")
        << false << 200 << "{\"ret\":0,\"msg\":\"ok\",\"data\":null}"_ba << false << Json() << QStringList() << noDialog;
    QTest::addRow("envelope: refusal shows msg unchanged")
        << false << 200 << utf8(u"{\"ret\":-1,\"msg\":\"验证码错误 (3)\",\"data\":null}"_s) << false << Json()
        << QStringList{u"验证码错误 (3)"_s} << noDialog;
    QTest::addRow("envelope: refusal with a number msg")
        << false << 200 << "{\"ret\":5,\"msg\":42}"_ba << false << Json() << QStringList{u"42"_s} << noDialog;
    // ret -66 and -77 emit tokenExpired with msg instead of showing a notice.
    QTest::addRow("envelope: -66 opens the login-expired dialog")
        << false << 200 << utf8(u"{\"ret\":-66,\"msg\":\"登录已过期\"}"_s) << false << Json() << QStringList()
        << u"登录已过期"_s;
    QTest::addRow("envelope: -77 opens the login-expired dialog")
        << false << 200 << utf8(u"{\"ret\":-77,\"msg\":\"账户已在别处登录\"}"_s) << false << Json() << QStringList()
        << u"账户已在别处登录"_s;
    QTest::addRow("envelope: accepted 201") << false << 201 << "{\"ret\":0,\"data\":\"x\"}"_ba << true << Json("x")
                                            << QStringList() << noDialog;
    // Raw mode returns the whole parsed body as data and leaves the ret codes to the caller.
    QTest::addRow("raw: whole body, -66 left to the caller")
        << true << 200 << "{\"ret\":-66,\"msg\":\"expired\"}"_ba << true
        << Json::parse(R"({"ret":-66,"msg":"expired"})") << QStringList() << noDialog;
    QTest::addRow("raw: refusal left to the caller")
        << true << 200 << utf8(u"{\"ret\":3,\"msg\":\"太频繁\"}"_s) << true << Json::parse(u8R"({"ret":3,"msg":"太频繁"})")
        << QStringList() << noDialog;
    QTest::addRow("robustness: envelope body not JSON is silent")
        << false << 200 << "<html>oops</html>"_ba << false << Json() << QStringList() << noDialog;
    QTest::addRow("robustness: raw body not JSON is silent")
        << true << 200 << "oops"_ba << false << Json() << QStringList() << noDialog;
    QTest::addRow("robustness: empty body is silent") << false << 200 << QByteArray() << false << Json()
                                                      << QStringList() << noDialog;
    QTest::addRow("robustness: JSON array is not an envelope")
        << false << 200 << "[0,1]"_ba << false << Json() << QStringList() << noDialog;
    // ret must be an integer; text or fractional values make the body fail with no notice.
    QTest::addRow("robustness: ret as text is not an envelope")
        << false << 200 << "{\"ret\":\"0\",\"data\":1}"_ba << false << Json() << QStringList() << noDialog;
    QTest::addRow("robustness: ret as fraction is not an envelope")
        << false << 200 << "{\"ret\":0.5,\"data\":1}"_ba << false << Json() << QStringList() << noDialog;
    // Any status outside the accepted range is a bad response, whatever the body holds.
    QTest::addRow("404 is a bad response") << false << 404 << "{\"ret\":0,\"data\":1}"_ba << false << Json()
                                           << QStringList{badResponse} << noDialog;
    QTest::addRow("404 in raw mode is a bad response")
        << true << 404 << "not found"_ba << false << Json() << QStringList{badResponse} << noDialog;
    QTest::addRow("redirect is a bad response, not followed")
        << false << 302 << "{\"ret\":0,\"data\":1}"_ba << false << Json() << QStringList{badResponse} << noDialog;
    QTest::addRow("500 with an envelope is a bad response")
        << false << 500 << "{\"ret\":-66,\"msg\":\"x\"}"_ba << false << Json() << QStringList{badResponse} << noDialog;
}

// Each row is run twice against the same scripted reply, first as a GET and then as an unsigned
// POST. The spy and the notices are cleared between the two runs so each is checked on its own.
void TstHttpClient::response()
{
    QFETCH(bool, raw);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(Json, data);
    QFETCH(QStringList, toasts);
    QFETCH(QString, tokenOutMsg);

    m_server->reply = {status, {{"Content-Type", "application/json"}}, body};
    // The redirect points back at this server, so following it would produce a third request; the
    // count of exactly two below shows it was not followed.
    if (status / 100 == 3)
        m_server->reply.headers.append({"Location", m_server->baseUrl().resolved(QUrl(u"latest"_s)).toEncoded()});
    QSignalSpy tokenOut(&HttpMgr::instance(), &HttpMgr::tokenExpired);
    for (const bool viaGet : {true, false}) {
        m_toasts.clear();
        tokenOut.clear();
        const HttpResult result = viaGet ? run(HttpMgr::instance().get(u"user/info"_s, raw))
                                         : run(HttpMgr::instance().post(u"user/feedback"_s, Json::object(), false, raw));
        QCOMPARE(result.ok, ok);
        // data and status are compared only on success; failures are judged by their notices and
        // signals.
        if (ok) {
            QCOMPARE(jsonBytes(result.data), jsonBytes(data));
            QCOMPARE(result.status, status);
        }
        QCOMPARE(m_toasts, toasts);
        QCOMPARE(tokenOut.size(), tokenOutMsg.isNull() ? 0 : 1);
        if (!tokenOutMsg.isNull())
            QCOMPARE(tokenOut.first().first().toString(), tokenOutMsg);
    }
    QCOMPARE(m_server->requests.size(), 2);
    QCOMPARE(m_server->requests[0].path, "/v1/user/info"_ba);
    QCOMPARE(m_server->requests[1].path, "/v1/user/feedback"_ba);
}

void TstHttpClient::newTokenFromAnyAcceptedResponse_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("headerName");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("adopted");
    QTest::addRow("envelope, ret 0") << false << 200 << "new-token"_ba << "{\"ret\":0,\"data\":1}"_ba << true;
    QTest::addRow("envelope, refusal") << false << 200 << "new-token"_ba << "{\"ret\":9,\"msg\":\"no\"}"_ba << true;
    QTest::addRow("envelope, -66") << false << 200 << "new-token"_ba << "{\"ret\":-66,\"msg\":\"x\"}"_ba << true;
    QTest::addRow("raw, -77") << true << 200 << "new-token"_ba << "{\"ret\":-77,\"msg\":\"x\"}"_ba << true;
    QTest::addRow("name matched without regard to case") << true << 200 << "New-Token"_ba << "{\"ret\":0}"_ba << true;
    QTest::addRow("body not JSON") << false << 200 << "new-token"_ba << "oops"_ba << true;
    // Example: a 401 carrying new-token leaves hasToken false and emits nothing, while a 200 with
    // a refusal or a body that is not JSON still adopts the token.
    QTest::addRow("not from a refused status") << false << 401 << "new-token"_ba << "{\"ret\":0}"_ba << false;
}

void TstHttpClient::newTokenFromAnyAcceptedResponse()
{
    QFETCH(bool, raw);
    QFETCH(int, status);
    QFETCH(QByteArray, headerName);
    QFETCH(QByteArray, body);
    QFETCH(bool, adopted);

    // The token value is the same in every row; only the header name, status and body vary.
    m_server->reply = {status, {{headerName, "tk-renewed_01"}}, body};
    QSignalSpy renewed(&HttpMgr::instance(), &HttpMgr::newTokenReceived);
    run(HttpMgr::instance().post(u"para/focus/ls"_s, Json::object(), true, raw));
    QCOMPARE(renewed.size(), adopted ? 1 : 0);
    // hasToken depends on init having removed any token left by an earlier row.
    QCOMPARE(HttpMgr::instance().hasToken(), adopted);
    if (adopted)
        QCOMPARE(renewed.first().first().toString(), u"tk-renewed_01"_s);
}

// Each reply's new-token becomes the ns-token of the next request. The third reply has no such
// header, and only the token sent with it is checked.
void TstHttpClient::renewedTokenGoesOnLaterRequests()
{
    HttpMgr::instance().updateToken(u"first"_s);
    m_server->reply = {200, {{"new-token", "second"}}, "{\"ret\":0,\"data\":1}"_ba};
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    m_server->reply = {200, {{"new-token", "third"}}, "{\"ret\":0,\"data\":1}"_ba};
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":1}"_ba};
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(m_server->requests.size(), 3);
    QCOMPARE(m_server->requests[0].headers.value("ns-token"), "first"_ba);
    QCOMPARE(m_server->requests[1].headers.value("ns-token"), "second"_ba);
    QCOMPARE(m_server->requests[2].headers.value("ns-token"), "third"_ba);
}

void TstHttpClient::tokenHeaderSetAndRemoved()
{
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":1}"_ba};
    // The first request runs after init's removeToken, so it must carry no ns-token header.
    run(HttpMgr::instance().get(u"user/info"_s));
    HttpMgr::instance().updateToken(u"abc.DEF-123"_s);
    run(HttpMgr::instance().post(u"user/feedback"_s, Json::object()));
    HttpMgr::instance().removeToken();
    run(HttpMgr::instance().get(u"user/info"_s));
    QCOMPARE(m_server->requests.size(), 3);
    QVERIFY(!m_server->requests[0].headers.contains("ns-token"));
    QCOMPARE(m_server->requests[1].headers.value("ns-token"), "abc.DEF-123"_ba);
    QVERIFY(!m_server->requests[2].headers.contains("ns-token"));
}

// The received body must be exactly the text that was signed. Ordered JSON keeps key before page,
// and the non-ASCII text and the ampersand arrive as plain UTF-8, not escaped.
void TstHttpClient::postSendsTheSignedTextUnescaped()
{
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":1}"_ba};
    Json body;
    body["key"] = "春风&明月";
    body["page"] = 2;
    run(HttpMgr::instance().post(u"para/more/ls"_s, body, /*sign=*/true, /*raw=*/true));
    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &got = m_server->requests.first();
    QCOMPARE(got.method, "POST"_ba);
    QCOMPARE(got.path, "/v1/para/more/ls"_ba);
    QCOMPARE(got.headers.value("content-type"), "application/json"_ba);
    QCOMPARE(got.body, utf8(u"{\"key\":\"春风&明月\",\"page\":2}"_s));
    const QString date = QString::fromLatin1(got.headers.value("ns-date"));
    // Accepts a UTC timestamp with three or six fractional digits, for example
    // 2000-01-02T03:04:05.678Z.
    static const QRegularExpression form(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z$"_s);
    QVERIFY2(form.match(date).hasMatch(), qPrintable(date));
    // The signature is recomputed from the date and body the server received, so a mismatch in
    // either shows up here.
    QCOMPARE(QString::fromLatin1(got.headers.value("ns-sign")),
             signText(date, got.body, QByteArray(BuildSettings::signSuffix)));
}

void TstHttpClient::unsignedPostAndGetCarryNoSignature()
{
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":1}"_ba};
    Json body;
    body["mail"] = "a@b.c";
    run(HttpMgr::instance().post(u"auth/mail-code"_s, body, false, true));
    run(HttpMgr::instance().get(u"latest"_s, true));
    QCOMPARE(m_server->requests.size(), 2);
    for (const ReceivedRequest &got : std::as_const(m_server->requests)) {
        QVERIFY(!got.headers.contains("ns-sign"));
        QVERIFY(!got.headers.contains("ns-date"));
    }
    QCOMPARE(m_server->requests[0].body, "{\"mail\":\"a@b.c\"}"_ba);
    QCOMPARE(m_server->requests[1].method, "GET"_ba);
    QVERIFY(m_server->requests[1].body.isEmpty());
    // The GET is sent with no body and no query string.
    QVERIFY(!m_server->requests[1].path.contains('?'));
}

void TstHttpClient::showErrFalseSilencesTransportFailuresOnly()
{
    m_server->reply = {404, {}, "{}"_ba};
    // showErr false suppresses the notice for a 404.
    QVERIFY(!run(HttpMgr::instance().post(u"tlog"_s, Json::object(), true, false, /*showErr=*/false)).ok);
    QCOMPARE(m_toasts, QStringList());
    // An envelope refusal is the service talking, not the network: shown even so.
    m_server->reply = {200, {}, utf8(u"{\"ret\":1,\"msg\":\"签名错误\"}"_s)};
    QVERIFY(!run(HttpMgr::instance().post(u"tlog"_s, Json::object(), true, false, false)).ok);
    QCOMPARE(m_toasts, QStringList{u"签名错误"_s});
}

// The Windows platform and type 0 are fixed parts of every log line.
void TstHttpClient::tinyLogSendsSignedLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("first use") << u"App first use, 1.0.1"_s
                               << "{\"type\":0,\"platform\":\"Windows\",\"value\":\"App first use, 1.0.1\"}"_ba;
    // Whitespace-only text leaves out the value member entirely rather than sending an empty
    // string.
    QTest::addRow("blank line sends no value") << u"  \n "_s << "{\"type\":0,\"platform\":\"Windows\"}"_ba;
}

void TstHttpClient::tinyLogSendsSignedLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":null}"_ba};
    QSignalSpy received(m_server.get(), &ScriptServer::requestReceived);
    // sendLog's task is not awaited here, so the test waits on the server's signal, for up to 5
    // seconds.
    TinyLog::sendLog(text);   // started without waiting
    QVERIFY(received.wait(5000));
    const ReceivedRequest &got = m_server->requests.first();
    QCOMPARE(got.path, "/v1/tlog"_ba);
    QCOMPARE(got.body, body);
    QCOMPARE(QString::fromLatin1(got.headers.value("ns-sign")),
             signText(QString::fromLatin1(got.headers.value("ns-date")), body, QByteArray(BuildSettings::signSuffix)));
}

void TstHttpClient::tinyLogNeverShowsNetworkFailures()
{
    m_server->reply = {503, {}, "{}"_ba};
    // Exactly one request with a 503 answer and no notice: the log neither retries nor shows the
    // failure.
    QCoro::waitFor(TinyLog::sendLog(u"1.0.1"_s));
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_toasts, QStringList());
}

void TstHttpClient::connectTimeOut()
{
    // In this mode the TCP connection is accepted but TLS never begins, so only the connect
    // time-out can end the request.
    m_server->mode = ScriptServer::Mode::NeverHandshake;
    initClient(m_server->baseUrl(), m_cert->certPath(), /*connectMs=*/300, /*receiveMs=*/5000);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(m_toasts, QStringList{u"网络错误，请稍后再试 connect time-out"_s});
    // 300 ms connect time-out against a 5000 ms receive time-out: finishing under 5000 ms shows
    // the connect limit was the one applied.
    QVERIFY(elapsed.elapsed() < 5000);
}

void TstHttpClient::receiveTimeOut_data()
{
    QTest::addColumn<bool>("get");
    QTest::newRow("POST") << false;
    QTest::newRow("GET") << true;
}

void TstHttpClient::receiveTimeOut()
{
    QFETCH(bool, get);
    // In this mode TLS completes and the request is read, but no answer is ever sent.
    m_server->mode = ScriptServer::Mode::Silent;
    initClient(m_server->baseUrl(), m_cert->certPath(), /*connectMs=*/5000, /*receiveMs=*/300);
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!run(get ? HttpMgr::instance().get(u"user/info"_s)
                     : HttpMgr::instance().post(u"user/feedback"_s, Json::object()))
                 .ok);
    // The request went out: from then on only the receive time-out counts.
    QVERIFY(elapsed.elapsed() < 4000);
    // The server saw the request, so the failure happened after it was sent, in the receive phase.
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_toasts, QStringList{u"网络错误，请稍后再试 receive time-out"_s});
}

void TstHttpClient::slowButSteadyResponseIsNotATimeOut()
{
    // Every byte arrives within the receive time-out while the whole answer takes longer than it.
    m_server->mode = ScriptServer::Mode::Drip;
    // The body is 23 bytes, so at 150 ms per byte the answer takes about 3.45 s. No gap between
    // bytes exceeds the 1500 ms receive time-out.
    m_server->dripIntervalMs = 150;
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":123456}"_ba};
    initClient(m_server->baseUrl(), m_cert->certPath(), 5000, /*receiveMs=*/1500);
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResult result = run(HttpMgr::instance().get(u"user/info"_s));
    // Elapsed time above the receive time-out proves the limit applies between bytes, not to the
    // whole response.
    QVERIFY(elapsed.elapsed() > 1500);
    QCOMPARE(m_toasts, QStringList());
    QVERIFY(result.ok);
    QCOMPARE(jsonBytes(result.data), "123456"_ba);
}

void TstHttpClient::badCertificate_data()
{
    QTest::addColumn<bool>("trustOtherCert");
    QTest::addColumn<QString>("caPath");
    QTest::addRow("untrusted self-signed certificate") << false << QString();
    QTest::addRow("extra CA file missing") << false << u"/nonexistent/cert.pem"_s;
    QTest::addRow("trusted certificate for another host") << true << QString();
}

void TstHttpClient::badCertificate()
{
    QFETCH(bool, trustOtherCert);
    QFETCH(QString, caPath);
    const TestCert otherHost(u"DNS:service.invalid"_s);
    QVERIFY(otherHost.isValid());
    if (trustOtherCert) {
        // Replaces the server made in init with one presenting the other certificate, and trusts
        // that certificate as the extra CA.
        m_server = std::make_unique<ScriptServer>(otherHost.cert(), otherHost.key());
        caPath = otherHost.certPath();
    }
    m_server->reply = {200, {{"new-token", "must-not-be-taken"}}, "{\"ret\":0,\"data\":1}"_ba};
    initClient(m_server->baseUrl(), caPath);
    QSignalSpy renewed(&HttpMgr::instance(), &HttpMgr::newTokenReceived);
    QVERIFY(!run(HttpMgr::instance().get(u"user/info"_s, true)).ok);
    QCOMPARE(m_toasts, QStringList{u"网络错误，请稍后再试 bad certificate"_s});
    // No request reaches the server and no token is taken, because the failure happens during the
    // TLS handshake.
    QCOMPARE(m_server->requests.size(), 0);
    QCOMPARE(renewed.size(), 0);
}

void TstHttpClient::connectionRefused()
{
    // Binding and then closing a listener yields a local port with nothing listening on it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    initClient(QUrl(u"https://127.0.0.1:%1/v1/"_s.arg(port)), m_cert->certPath());
    QVERIFY(!run(HttpMgr::instance().get(u"user/info"_s)).ok);
    QCOMPARE(m_toasts, QStringList{u"网络错误，请稍后再试 connection error"_s});
}

void TstHttpClient::droppedConnectionIsNeverRetried_data()
{
    QTest::addColumn<ScriptServer::Mode>("mode");
    QTest::addColumn<bool>("viaGet");
    // When set, a first request is answered while the connection stays open, so the failing
    // request travels on that reused connection.
    QTest::addColumn<bool>("reused");   // a first request answered on a kept-alive connection
    QTest::addRow("POST, closed") << ScriptServer::Mode::Drop << false << false;
    QTest::addRow("POST, reset") << ScriptServer::Mode::Reset << false << false;
    QTest::addRow("GET, closed") << ScriptServer::Mode::Drop << true << false;
    QTest::addRow("POST on a kept-alive connection, closed") << ScriptServer::Mode::Drop << false << true;
    QTest::addRow("POST on a kept-alive connection, reset") << ScriptServer::Mode::Reset << false << true;
}

void TstHttpClient::droppedConnectionIsNeverRetried()
{
    QFETCH(ScriptServer::Mode, mode);
    QFETCH(bool, viaGet);
    QFETCH(bool, reused);
    // mode is still Answer here; serve reads mode again per request, so changing it below affects
    // the next request on the same connection.
    if (reused) {
        m_server->keepAlive = true;
        m_server->reply = {200, {}, "{\"ret\":0,\"data\":1}"_ba};
        QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    }
    const qsizetype before = m_server->requests.size();
    m_server->mode = mode;
    Json body;
    body["content"] = "一条反馈";
    const HttpResult result = viaGet ? run(HttpMgr::instance().get(u"user/info"_s))
                                     : run(HttpMgr::instance().post(u"user/feedback"_s, body, /*sign=*/true));
    QVERIFY(!result.ok);
    QCOMPARE(result.failure, HttpFailure::Network);
    // Exactly one new request shows the client never resent the request after the drop or reset.
    QCOMPARE(m_server->requests.size() - before, 1);
    // The notice must match the text for the failure the client reported, whichever kind it was.
    QCOMPARE(m_toasts, QStringList{networkErrorMessage(result.netFailure)});
    QVERIFY(m_toasts.first().startsWith(u"网络错误，请稍后再试 "_s));
}

void TstHttpClient::reinitWhileARequestIsInFlight()
{
    m_server->mode = ScriptServer::Mode::Drip;
    // The 19-byte body drips for about 380 ms, leaving time to re-init while the reply is still
    // arriving.
    m_server->dripIntervalMs = 20;
    m_server->reply = {200, {}, "{\"ret\":0,\"data\":42}"_ba};
    QSignalSpy received(m_server.get(), &ScriptServer::requestReceived);
    std::optional<HttpResult> result;
    // done keeps the continuation alive; result is filled when the in-flight request finishes.
    auto done = HttpMgr::instance().get(u"user/info"_s).then([&result](HttpResult r) { result = std::move(r); });
    QVERIFY(received.wait(5000));
    // Re-init happens after the server has the request but before the answer is complete; the
    // request must still succeed unchanged.
    initClient(m_server->baseUrl(), m_cert->certPath());
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
    QVERIFY(result->ok);
    QCOMPARE(jsonBytes(result->data), "42"_ba);
    QCOMPARE(m_toasts, QStringList());
    // The old manager goes once its reply is done; a new one is made for the next request.
    QTRY_COMPARE(HttpMgr::instance().findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly).size(), 0);
    m_server->mode = ScriptServer::Mode::Answer;
    QVERIFY(run(HttpMgr::instance().get(u"user/info"_s)).ok);
    // Exactly one manager exists again after a single new request.
    QCOMPARE(HttpMgr::instance().findChildren<QNetworkAccessManager *>(Qt::FindDirectChildrenOnly).size(), 1);
}

void TstHttpClient::secretsNeverReachTheDebugOutput()
{
    g_log.clear();
    // The scope guard restores the earlier handler even when a check below fails and returns
    // early.
    g_previousHandler = qInstallMessageHandler(captureMessages);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });

    HttpMgr::instance().updateToken(u"SECRET-TOKEN-1"_s);
    // The -66 reply also carries a renewed token, so both the old and the new token pass through
    // the client.
    m_server->reply = {200, {{"new-token", "SECRET-TOKEN-2"}}, "{\"ret\":-66,\"msg\":\"x\"}"_ba};
    Json body;
    body["mail"] = "a@b.c";
    body["psw"] = "SECRET-PASSWORD";
    run(HttpMgr::instance().post(u"auth/login"_s, body));
    m_server->reply = {500, {}, "SECRET-BODY"_ba};
    // An unsigned raw request whose 500 body must not be logged either.
    run(HttpMgr::instance().post(u"auth/login"_s, body, false, true));
    HttpMgr::instance().removeToken();

    // The token changes are logged by name only, and the request path is logged, while none of the
    // secret values appear anywhere.
    QVERIFY(g_log.contains(u"update token"_s));
    QVERIFY(g_log.contains(u"remove token"_s));
    const QString all = g_log.join(u'\n');
    QVERIFY2(all.contains(u"auth/login"_s), qPrintable(all));
    for (const QString &secret : {u"SECRET-TOKEN-1"_s, u"SECRET-TOKEN-2"_s, u"SECRET-PASSWORD"_s, u"SECRET-BODY"_s})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
}

// Runs with a core application only, so no GUI is needed.
QTEST_GUILESS_MAIN(TstHttpClient)
#include "tst_http_client.moc"
