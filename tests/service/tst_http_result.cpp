// Reading a received response into a result, without any network.
#include "http_result.h"
#include "json_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

// HttpFailure is a test-data column, so it must be storable in a QVariant.
Q_DECLARE_METATYPE(HttpFailure)
Q_DECLARE_METATYPE(NetFailure)

class TstHttpResult : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureKinds_data();
    void failureKinds();
    void newTokenAndHeaders();
    void jsonTextForms_data();
    void jsonTextForms();
};

void TstHttpResult::failureKinds_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<HttpFailure>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data");   // compact text of data when ok

    // data is the inner object in compact form, with key order kept: b before a.
    QTest::addRow("envelope success") << 200 << "{\"ret\":0,\"msg\":\"\",\"data\":{\"b\":1,\"a\":[2]}}"_ba << false
                                      << HttpFailure::None << QString() << "{\"b\":1,\"a\":[2]}"_ba;
    // Raw mode accepts status 201 and keeps the whole body, even with a ret that envelope mode
    // would treat as expired.
    QTest::addRow("raw keeps the whole body") << 201 << "{\"ret\":-66,\"msg\":\"x\"}"_ba << true << HttpFailure::None
                                              << QString() << "{\"ret\":-66,\"msg\":\"x\"}"_ba;
    // ret 0 without data, or with null data as in the next row, fails as NoData.
    QTest::addRow("no data") << 200 << "{\"ret\":0}"_ba << false << HttpFailure::NoData << QString() << QByteArray();
    QTest::addRow("null data") << 200 << "{\"ret\":0,\"data\":null}"_ba << false << HttpFailure::NoData << QString()
                               << QByteArray();
    QTest::addRow("refusal carries msg") << 200 << u"{\"ret\":7,\"msg\":\"太频繁\"}"_s.toUtf8() << false
                                         << HttpFailure::Refused << u"太频繁"_s << QByteArray();
    // A msg that is not a string becomes its compact JSON text.
    QTest::addRow("refusal with object msg") << 200 << "{\"ret\":7,\"msg\":{\"k\":\"v\"}}"_ba << false
                                             << HttpFailure::Refused << u"{\"k\":\"v\"}"_s << QByteArray();
    // A null msg gives an empty message.
    QTest::addRow("refusal with null msg") << 200 << "{\"ret\":7,\"msg\":null}"_ba << false << HttpFailure::Refused
                                           << QString() << QByteArray();
    // ret -66 and -77 both count as login expiry, with msg carried when present.
    QTest::addRow("-66 expired") << 200 << "{\"ret\":-66,\"msg\":\"登录过期\"}"_ba << false
                                 << HttpFailure::LoginExpired << u"登录过期"_s << QByteArray();
    QTest::addRow("-77 expired without msg") << 200 << "{\"ret\":-77}"_ba << false << HttpFailure::LoginExpired
                                             << QString() << QByteArray();
    // A 404 fails as Network whatever the body says.
    QTest::addRow("404") << 404 << "{\"ret\":0,\"data\":1}"_ba << false << HttpFailure::Network << QString()
                         << QByteArray();
    QTest::addRow("no status") << 0 << QByteArray() << true << HttpFailure::Network << QString() << QByteArray();
    QTest::addRow("not JSON") << 200 << "<html>"_ba << true << HttpFailure::BadBody << QString() << QByteArray();
    // The \xff byte is not valid UTF-8, so the body fails as BadBody.
    QTest::addRow("invalid UTF-8") << 200 << "{\"ret\":1,\"msg\":\"\xff\"}"_ba << false << HttpFailure::BadBody
                                   << QString() << QByteArray();
    QTest::addRow("array is no envelope") << 200 << "[]"_ba << false << HttpFailure::BadBody << QString()
                                          << QByteArray();
    // ret must be a JSON integer: text, or a number beyond 64 bits as in the next row, fails as
    // BadBody.
    QTest::addRow("ret as text") << 200 << "{\"ret\":\"0\"}"_ba << false << HttpFailure::BadBody << QString()
                                 << QByteArray();
    QTest::addRow("ret beyond 64 bits") << 200 << "{\"ret\":1e30}"_ba << false << HttpFailure::BadBody << QString()
                                        << QByteArray();
    QTest::addRow("truncated") << 200 << "{\"ret\":0,\"data\":[1,"_ba << false << HttpFailure::BadBody << QString()
                               << QByteArray();
}

void TstHttpResult::failureKinds()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, raw);
    QFETCH(HttpFailure, failure);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);

    // Empty headers, since this test checks only the status and body path.
    const HttpResult result = parseEnvelope(status, {}, body, raw);
    QCOMPARE(result.failure, failure);
    QCOMPARE(result.ok, failure == HttpFailure::None);
    QCOMPARE(result.message, message);
    QCOMPARE(result.status, status);
    // In these rows a Network failure always carries BadResponse as its network reason.
    if (failure == HttpFailure::Network)
        QCOMPARE(result.netFailure, NetFailure::BadResponse);
    if (result.ok)
        QCOMPARE(jsonBytes(result.data), data);
}

void TstHttpResult::newTokenAndHeaders()
{
    // Header names differ only in case, and the first new-token header holds two comma-separated
    // values.
    const HttpHeaders headers{{"Content-Type", "application/json"}, {"NEW-Token", "tk-1, tk-2"}, {"new-token", "tk-3"}};
    const HttpResult refused = parseEnvelope(200, headers, "{\"ret\":3}"_ba, false);
    // The token is the first value of the first matching header: "tk-1", not "tk-2" or "tk-3".
    QCOMPARE(refused.newToken, u"tk-1"_s);
    // Envelope mode does not keep headers.
    QVERIFY(refused.headers.isEmpty());

    const HttpResult raw = parseEnvelope(200, headers, "not json"_ba, true);
    QCOMPARE(raw.failure, HttpFailure::BadBody);
    // The token is read from the headers even when the body fails to parse.
    QCOMPARE(raw.newToken, u"tk-1"_s);

    const HttpResult whole = parseEnvelope(200, headers, "{}"_ba, true);
    // Raw mode keeps every header, names lowercased.
    QCOMPARE(whole.headers.first().first, "content-type"_ba);
    QCOMPARE(whole.headers.size(), 3);

    // A 500 status carries no token, even with the headers present.
    QVERIFY(parseEnvelope(500, headers, "{}"_ba, true).newToken.isEmpty());
}

void TstHttpResult::jsonTextForms_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // jsonText gives a string's content without quotes, while jsonBytes keeps it as quoted JSON
    // text.
    QTest::addRow("string as itself") << u"\"春 \\\"x\\\"\""_s.toUtf8() << u"春 \"x\""_s << u"\"春 \\\"x\\\"\""_s.toUtf8();
    QTest::addRow("object compact, order kept") << "{ \"z\" : 1 , \"a\" : [ true , null ] }"_ba
                                                << u"{\"z\":1,\"a\":[true,null]}"_s
                                                << "{\"z\":1,\"a\":[true,null]}"_ba;
    QTest::addRow("null") << "null"_ba << u"null"_s << "null"_ba;
    QTest::addRow("number") << "-12"_ba << u"-12"_s << "-12"_ba;
    QTest::addRow("non-ASCII unescaped") << "{\"k\":\"\\u660e\"}"_ba << u"{\"k\":\"明\"}"_s
                                         << u"{\"k\":\"明\"}"_s.toUtf8();
}

void TstHttpResult::jsonTextForms()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // ordered_json keeps keys in input order, which the compact object row depends on.
    const auto value = nlohmann::ordered_json::parse(json.cbegin(), json.cend());
    QCOMPARE(jsonText(value), text);
    QCOMPARE(jsonBytes(value), bytes);
}

QTEST_GUILESS_MAIN(TstHttpResult)
#include "tst_http_result.moc"
