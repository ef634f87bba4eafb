// The account functions that need neither the store nor the service.
#include "account_utils.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each `_data` slot fills a table, and QTest runs every row through the slot with the same name
// minus the suffix, one row at a time.
class TstAccountLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isEmailCases_data();
    void isEmailCases();
    void pswRule_data();
    void pswRule();
    void salsa20MatchesPublishedVector();
    void encryptPswRoundTripsWithFreshNonces();
    void encryptPswFailsOnBadKey_data();
    void encryptPswFailsOnBadKey();
    void registDate_data();
    void registDate();
};

// These rows show that isEmail searches for a match inside the text rather than requiring the
// whole text to match. The "only the first letter capital" and "address inside other text" rows
// pass because a valid match starts after the rejected part.
void TstAccountLogic::isEmailCases_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::addRow("nominal: small letters, dotted domain") << u"writer.one@mail.example.com"_s << true;
    QTest::addRow("capital letters in the domain") << u"writer@Mail.Example.com"_s << false;
    QTest::addRow("capital right before the at sign") << u"writerA@mail.example.com"_s << false;
    QTest::addRow("only the first letter capital: the search finds the rest") << u"Writer@mail.example.com"_s << true;
    QTest::addRow("domain without a dot") << u"writer@localhost"_s << false;
    QTest::addRow("space in the local part: the part after it matches") << u"two words@mail.example.com"_s << true;
    QTest::addRow("quoted local part") << u"\"a,b\"@example.com"_s << true;
    QTest::addRow("quoted local part with a space") << u"\"a b\"@example.com"_s << false;
    QTest::addRow("address literal") << u"x@[192.168.0.1]"_s << true;
    QTest::addRow("address literal out of range") << u"x@[192.168.0.256]"_s << false;
    QTest::addRow("3 characters, before the pattern") << u"a@b"_s << false;
    QTest::addRow("4 characters reach the pattern, no dot") << u"a@bc"_s << false;
    QTest::addRow("shortest that passes") << u"a@b.c"_s << true;
    // 42 letters plus the 9 characters of "@mail.com" make 51, which is rejected. The next row,
    // with 41 letters, makes 50 and passes, so 50 is the largest length the rows accept.
    QTest::addRow("51 characters") << QString(QString(42, u'a') + u"@mail.com"_s) << false;
    QTest::addRow("50 characters") << QString(QString(41, u'a') + u"@mail.com"_s) << true;
    QTest::addRow("empty") << QString() << false;
    QTest::addRow("Chinese text") << u"邮箱地址无效@例子.中国"_s << false;
    QTest::addRow("address inside other text") << u"mail me: a@b.cn please"_s << true;
}

// Fetches the current row's columns by name and type, then compares the function's result with the
// row's expected flag.
void TstAccountLogic::isEmailCases()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(isEmail(text), expected);
}

// The length check comes before the character-class check. "ab12c" has letters and digits but only
// 5 characters, so it gets the length message, and so does the empty text. The rows count "!" and
// "_" as special characters but not "$" or "-".
void TstAccountLogic::pswRule_data()
{
    const QString lengthMsg = u"密码长度应在6-32位之间"_s;
    const QString classesMsg = u"密码必须包含字母、数字和特殊字符中的两种"_s;
    QTest::addColumn<QString>("psw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    QTest::addRow("five letters and digits") << u"ab12c"_s << false << lengthMsg;
    QTest::addRow("six letters") << u"abcdef"_s << false << classesMsg;
    QTest::addRow("six digits") << u"123456"_s << false << classesMsg;
    QTest::addRow("letters with digits") << u"abc123"_s << true << QString();
    QTest::addRow("digits with an exclamation mark") << u"12345!"_s << true << QString();
    QTest::addRow("letters with an underscore") << u"abcde_"_s << true << QString();
    QTest::addRow("letters with dollar signs only") << u"abc$$$"_s << false << classesMsg;
    QTest::addRow("dash is no special character") << u"abc---"_s << false << classesMsg;
    // 31 letters plus one digit is 32 characters and passes. The next row has 32 letters plus one
    // digit, which is 33 characters and fails on length.
    QTest::addRow("32 characters") << QString(QString(31, u'a') + u"1"_s) << true << QString();
    QTest::addRow("33 characters") << QString(QString(32, u'a') + u"1"_s) << false << lengthMsg;
    // The text is 7 characters: two Chinese characters, a space, two more, "a" and "1". That
    // clears the length of 6, and the two classes come only from "a" and "1".
    QTest::addRow("Chinese and a space count towards length only") << u"密码 密码a1"_s << true << QString();
    QTest::addRow("Chinese alone") << u"汉字汉字汉字"_s << false << classesMsg;
    QTest::addRow("empty") << QString() << false << lengthMsg;
}

void TstAccountLogic::pswRule()
{
    QFETCH(QString, psw);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    // isPswValid returns a pair of the verdict and a message. The message is empty whenever the
    // password is valid.
    const auto [isValid, why] = isPswValid(psw);
    QCOMPARE(isValid, valid);
    QCOMPARE(why, message);
}

void TstAccountLogic::salsa20MatchesPublishedVector()
{
    // ECRYPT/eSTREAM Salsa20/20 verified test vectors, set 1, vector 0 (256-bit key):
    // key = 80 00 .. 00, IV = 0; the key stream is the encryption of zeros.
    QByteArray key(32, '\0');
    key[0] = char(0x80);
    const QByteArray nonce(8, '\0');
    const QByteArray expected = QByteArray::fromHex(
        "E3BE8FDD8BECA2E3EA8EF9475B29A6E7003951E1097A5C38D23B7A5FAD9F6844"
        "B22C97559E2723C7CBBD3FE4FC8D9A0744652A83E72A9C461876AF4D7EF1A117");
    // Sixty-four zero bytes are exactly one block. XOR with zeros leaves the key stream unchanged,
    // so the output must equal the expected bytes.
    const std::optional<QByteArray> stream = salsa20Xor(QByteArray(64, '\0'), key, nonce);
    QVERIFY(stream);
    QCOMPARE(stream->toHex().toUpper(), expected.toHex().toUpper());
    // XOR: plain text in, cipher text of the same length out.
    const QByteArray plain("hello");
    QCOMPARE(salsa20Xor(plain, key, nonce)->size(), plain.size());
    // XOR with the same key and nonce undoes itself, so encrypting twice gives back the plain
    // text.
    QCOMPARE(*salsa20Xor(*salsa20Xor(plain, key, nonce), key, nonce), plain);
    // The key must be 32 bytes and the nonce 8 bytes. A 16-byte key or a 12-byte nonce gives an
    // empty optional instead of output.
    QVERIFY(!salsa20Xor(plain, key.left(16), nonce));
    QVERIFY(!salsa20Xor(plain, key, QByteArray(12, '\0')));
}

void TstAccountLogic::encryptPswRoundTripsWithFreshNonces()
{
    // The key bytes are 1, 8, 15, 22 and so on, wrapping in char. This is any fixed non-zero
    // 32-byte key, so the test can decrypt with the same bytes later.
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i * 7 + 1);
    const QByteArray keyText = key.toBase64();
    const QString psw = u"密码abc123!"_s;
    const auto [c1, n1] = encryptPswWithKey(psw, keyText);
    const auto [c2, n2] = encryptPswWithKey(psw, keyText);
    QVERIFY(c1 && c2);
    // Two calls with the same password and key differ in both cipher text and nonce, which shows
    // that each call picks a new nonce.
    QVERIFY(*c1 != *c2);
    QVERIFY(n1 != n2);
    // Eight nonce bytes encode to 12 Base64 characters: three groups of four, the last one padded.
    QCOMPARE(n1.size(), 12);
    const QByteArray nonce = QByteArray::fromBase64(n1.toLatin1());
    QCOMPARE(nonce.size(), 8);
    const QByteArray cipher = QByteArray::fromBase64(c1->toLatin1());
    // The length is counted in UTF-8 bytes, not QString characters. The two Chinese characters
    // take 3 bytes each, so "密码abc123!" is 6 + 7 = 13 bytes.
    QCOMPARE(cipher.size(), psw.toUtf8().size());
    QCOMPARE(QString::fromUtf8(*salsa20Xor(cipher, key, nonce)), psw);
    // The build's own key works too.
    QVERIFY(encryptPsw(psw).first);
}

void TstAccountLogic::encryptPswFailsOnBadKey_data()
{
    QTest::addColumn<QByteArray>("keyText");
    QTest::addRow("not Base64") << QByteArray("not base64 at all!!");
    QTest::addRow("16 bytes") << QByteArray(16, 'k').toBase64();
    QTest::addRow("empty") << QByteArray();
}

void TstAccountLogic::encryptPswFailsOnBadKey()
{
    QFETCH(QByteArray, keyText);
    // The row fails unless encryptPswWithKey logs a debug message starting with this text.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^加密密码失败，"_s));
    const auto [cipher, nonce] = encryptPswWithKey(u"abc123"_s, keyText);
    QVERIFY(!cipher);
    // On failure, both parts of the returned pair are empty: no cipher text and an empty nonce
    // string.
    QCOMPARE(nonce, QString());
}

// When a zone is given, the date is the UTC date. 01:30 at +08:00 is 17:30 UTC on the day before,
// and 22:30 at −05:00 is 03:30 UTC on the day after.
void TstAccountLogic::registDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("UTC late in the day stays that day") << u"2024-03-05T23:30:00Z"_s << u"2024-03-05"_s;
    QTest::addRow("milliseconds and Z") << u"2024-03-05T08:09:10.123Z"_s << u"2024-03-05"_s;
    QTest::addRow("offset east gives the UTC date before") << u"2024-03-05T01:30:00+08:00"_s << u"2024-03-04"_s;
    QTest::addRow("offset west gives the UTC date after") << u"2024-03-05T22:30:00-05:00"_s << u"2024-03-06"_s;
    QTest::addRow("no zone: the date as written") << u"2024-03-05T23:30:00"_s << u"2024-03-05"_s;
    QTest::addRow("date only") << u"2024-03-05"_s << u"2024-03-05"_s;
    // Text that does not parse is returned unchanged instead of being dropped.
    QTest::addRow("not ISO 8601: shown as it came") << u"yesterday"_s << u"yesterday"_s;
    QTest::addRow("empty when logged out") << QString() << QString();
}

void TstAccountLogic::registDate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(registDateText(text), expected);
}

// These checks need no widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TstAccountLogic)
#include "tst_account_logic.moc"
