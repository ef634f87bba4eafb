/*
 * Checks the request-signing helpers. It covers how a microsecond clock value becomes an ISO-8601
 * UTC date, and how signText hashes date, body and suffix into a lowercase 64-character hex
 * digest. It checks that getSignAndDateStr pairs that date with a signature made with the build's
 * suffix. It also checks that JSON and log bodies serialise to exact bytes, since the signature
 * covers those bytes. Each data-driven check pairs a _data slot that adds named rows with a slot
 * that fetches them by column name.
 */
#include "build_settings.h"
#include "http_mgr.h"
#include "json_text.h"
#include "sign.h"
#include "tiny_log.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono;

class TstSign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateText_data();
    void dateText();
    void dateFromQDateTimeHasMilliseconds();
    void nowHasTheDateForm();
    void signature_data();
    void signature();
    void signatureUsesBuildSuffix();
    void bodyTextIsExact_data();
    void bodyTextIsExact();
    void logBody_data();
    void logBody();
};

// The rows pin the fraction rule: six digits when the sub-millisecond part is non-zero, otherwise
// exactly three. So 1709626150123000 gives .123Z, while 1709626150123400 keeps .123400Z and does
// not trim its zeros.
void TstSign::dateText_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("expected");
    QTest::addRow("microseconds shown when not zero") << 1709626150123456LL << u"2024-03-05T08:09:10.123456Z"_s;
    QTest::addRow("milliseconds only when microseconds are zero") << 1709626150123000LL << u"2024-03-05T08:09:10.123Z"_s;
    QTest::addRow("zero milliseconds still written") << 1709626150000000LL << u"2024-03-05T08:09:10.000Z"_s;
    QTest::addRow("one microsecond") << 1709626150000001LL << u"2024-03-05T08:09:10.000001Z"_s;
    QTest::addRow("trailing zeros of microseconds kept") << 1709626150123400LL << u"2024-03-05T08:09:10.123400Z"_s;
    QTest::addRow("last microsecond of a century") << 946684799999999LL << u"1999-12-31T23:59:59.999999Z"_s;
    QTest::addRow("epoch") << 0LL << u"1970-01-01T00:00:00.000Z"_s;
    QTest::addRow("leap day") << 1709251199500000LL << u"2024-02-29T23:59:59.500Z"_s;
    QTest::addRow("four-digit year far ahead") << 4107542400000000LL << u"2100-03-01T00:00:00.000Z"_s;
}

void TstSign::dateText()
{
    QFETCH(qint64, micros);
    QFETCH(QString, expected);
    // SignClock is built from a microseconds count since the epoch, as the epoch row shows: 0
    // gives 1970-01-01T00:00:00.000Z.
    QCOMPARE(signDateText(SignClock{microseconds{micros}}), expected);
}

void TstSign::dateFromQDateTimeHasMilliseconds()
{
    // QDateTime holds only milliseconds, so the date from this overload carries three fraction
    // digits, as in the millisecond rows of dateText.
    const QDateTime t(QDate(2024, 3, 5), QTime(8, 9, 10, 123), Qt::UTC);
    QCOMPARE(getSignAndDateStr("{}"_ba, t).date, u"2024-03-05T08:09:10.123Z"_s);
    // A local time is signed as the same instant in UTC.
    QCOMPARE(getSignAndDateStr("{}"_ba, t.toOffsetFromUtc(8 * 3600)).date, u"2024-03-05T08:09:10.123Z"_s);
}

void TstSign::nowHasTheDateForm()
{
    // One second of slack on each side covers the clock read inside getSignAndDateStr and the
    // truncated fraction.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const SignAndDate sd = getSignAndDateStr("{}"_ba);
    // Accepts both fraction widths that dateText allows, three or six digits.
    static const QRegularExpression form(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?Z$"_s);
    QVERIFY2(form.match(sd.date).hasMatch(), qPrintable(sd.date));
    // Only the first 23 characters, through the milliseconds, are parsed, because ISODateWithMs
    // reads no further; the Z is put back so the result is UTC.
    const QDateTime parsed = QDateTime::fromString(sd.date.left(23) + u'Z', Qt::ISODateWithMs);
    QVERIFY(parsed >= before && parsed <= QDateTime::currentDateTimeUtc().addSecs(1));
}

void TstSign::signature_data()
{
    // Expected digests computed independently with sha256sum over date + body + suffix.
    QTest::addColumn<QString>("date");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QString>("expected");
    // Bodies are raw bytes, so a Chinese body is hashed over its UTF-8 encoding, not over QString
    // code units.
    QTest::addRow("Chinese body signed over its UTF-8 bytes")
        << u"2024-03-05T08:09:10.123456Z"_s << QString(u"{\"key\":\"春风&明月\"}"_s).toUtf8() << "abcdefghijklmnop"_ba
        << u"a3cb9f912005d48e0b5fe5c1140eb2032d4cb1f6d17ddc10bafad06542d9c98d"_s;
    QTest::addRow("log body, millisecond date")
        << u"2024-03-05T08:09:10.123Z"_s << "{\"type\":0,\"platform\":\"Windows\"}"_ba << "0123456789ABCDEF"_ba
        << u"ad425defe77e3ca64fb965511331660eddc502e0d9ccc708525c4ce98c2ae22d"_s;
    // An empty body still gives a digest, taken over the date and suffix alone.
    QTest::addRow("empty body")
        << u"1999-12-31T23:59:59.000001Z"_s << QByteArray() << "abcdefghijklmnop"_ba
        << u"b691308b9f26d290943b4917dc0b9ee828a4a99efc7bac91584d6923a3081c24"_s;
}

void TstSign::signature()
{
    QFETCH(QString, date);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, suffix);
    QFETCH(QString, expected);
    QCOMPARE(signText(date, body, suffix), expected);
}

void TstSign::signatureUsesBuildSuffix()
{
    const QByteArray body = QString(u"{\"key\":\"春风\"}"_s).toUtf8();
    const SignClock t{microseconds{1709626150123456LL}};
    const SignAndDate sd = getSignAndDateStr(body, t);
    QCOMPARE(sd.date, u"2024-03-05T08:09:10.123456Z"_s);
    // The signature must match signText called with BuildSettings::signSuffix and differ from one
    // made with a fixed test suffix. That shows the build value is what reaches the hash.
    QCOMPARE(sd.sign, signText(sd.date, body, QByteArray(BuildSettings::signSuffix)));
    // 64 hex characters is a 32-byte SHA-256 digest.
    QCOMPARE(sd.sign.size(), 64);
    QCOMPARE(sd.sign, sd.sign.toLower());
    QVERIFY(sd.sign != signText(sd.date, body, "abcdefghijklmnop"_ba));
}

void TstSign::bodyTextIsExact_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");
    // ordered_json keeps keys in insertion order; sorted keys would change the bytes that get
    // signed.
    nlohmann::ordered_json focus;
    focus["key"] = "春风&明月";
    focus["page"] = 3;
    QTest::addRow("insertion order, Chinese unescaped, plain integer")
        << jsonBytes(focus) << QString(u"{\"key\":\"春风&明月\",\"page\":3}"_s).toUtf8();
    nlohmann::ordered_json reversed;
    reversed["z"] = -1;
    reversed["a"] = nlohmann::ordered_json::array({1, "二"});
    reversed["m"] = true;
    QTest::addRow("keys not sorted")
        << jsonBytes(reversed) << QString(u"{\"z\":-1,\"a\":[1,\"二\"],\"m\":true}"_s).toUtf8();
    nlohmann::ordered_json quoting;
    quoting["t"] = "a\"b\\c\nd/e";
    // Quote, backslash and newline are escaped; the slash stays as it is.
    QTest::addRow("JSON escapes only where required")
        << jsonBytes(quoting) << "{\"t\":\"a\\\"b\\\\c\\nd/e\"}"_ba;
    QTest::addRow("empty object") << jsonBytes(nlohmann::ordered_json::object()) << "{}"_ba;
}

void TstSign::bodyTextIsExact()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    QCOMPARE(json, expected);
}

void TstSign::logBody_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("first use line") << u"App first use, 1.0.1"_s
                                    << "{\"type\":0,\"platform\":\"Windows\",\"value\":\"App first use, 1.0.1\"}"_ba;
    // Trimming covers the ideographic space U+3000 as well as ASCII space, tab and newline.
    QTest::addRow("trimmed at both ends") << u" \t1.0.1\u3000\n"_s
                                          << "{\"type\":0,\"platform\":\"Windows\",\"value\":\"1.0.1\"}"_ba;
    // Text that is blank after trimming, U+FEFF included, drops the value key entirely instead of
    // writing an empty string.
    QTest::addRow("blank text has no value") << u" \n\u3000\uFEFF"_s << "{\"type\":0,\"platform\":\"Windows\"}"_ba;
    QTest::addRow("empty text has no value") << QString() << "{\"type\":0,\"platform\":\"Windows\"}"_ba;
    QTest::addRow("Chinese value unescaped") << u"首次启动"_s
                                             << QString(u"{\"type\":0,\"platform\":\"Windows\",\"value\":\"首次启动\"}"_s).toUtf8();
}

void TstSign::logBody()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // logBody always adds type 0 and platform Windows ahead of the optional value, in that key
    // order.
    QCOMPARE(jsonBytes(TinyLog::logBody(text)), expected);
}

QTEST_GUILESS_MAIN(TstSign)
#include "tst_sign.moc"
