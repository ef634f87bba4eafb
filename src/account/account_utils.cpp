/*
 * Input checks and password encryption for the account dialogs. isEmail and isPswValid apply
 * length limits before the pattern and character-class checks, and mailAndPswProblem runs them in
 * the dialogs' order. The password is XORed with libsodium's Salsa20 stream under the build's key
 * and a random nonce, and both are returned in Base64; libsodium is initialised once, on first
 * use. registDateText turns a registration timestamp into a date for display.
 */
#include "account_utils.h"

#include "account_log.h"
#include "account_texts.h"
#include "build_settings.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// Written as a raw string so every character of the pattern stays as it is (446 characters).
const QRegularExpression &emailPattern()
{
    // Built once, on first use. The pattern is unanchored and has no case option, so the match may
    // be any part of the text.
    static const QRegularExpression pattern(QString::fromUtf8(
        R"RE((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RE"));
    return pattern;
}

bool sodiumReady()
{
    // sodium_init runs only once; a failure is remembered, and every later call reports false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

bool isEmail(const QString &text)
{
    // The bounds count UTF-16 units.
    if (text.size() < 4 || text.size() > 50)
        return false;
    return emailPattern().match(text).hasMatch();
}

std::pair<bool, QString> isPswValid(const QString &psw)
{
    if (psw.size() < 6 || psw.size() > 32)
        return {false, u"密码长度应在6-32位之间"_s};
    bool letter = false;
    bool digit = false;
    bool special = false;
    const QString specials = u"!@#%^&*()_+"_s;
    // Only ASCII letters, ASCII digits and the eleven listed specials count; other characters
    // neither count nor are refused. For example, "abc123" and "abcdef!" pass, while "abcdefg"
    // fails.
    for (const QChar c : psw) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
            letter = true;
        else if (u >= u'0' && u <= u'9')
            digit = true;
        else if (specials.contains(c))
            special = true;
    }
    if (int(letter) + int(digit) + int(special) >= 2)
        return {true, QString()};
    return {false, u"密码必须包含字母、数字和特殊字符中的两种"_s};
}

std::optional<QByteArray> salsa20Xor(const QByteArray &data, const QByteArray &key, const QByteArray &nonce)
{
    // The stream XOR is its own inverse, so the same call decrypts.
    if (!sodiumReady() || key.size() != qsizetype(crypto_stream_salsa20_KEYBYTES)
        || nonce.size() != qsizetype(crypto_stream_salsa20_NONCEBYTES))
        return std::nullopt;
    QByteArray out(data.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    if (crypto_stream_salsa20_xor(reinterpret_cast<unsigned char *>(out.data()), in, quint64(data.size()),
                                  reinterpret_cast<const unsigned char *>(nonce.constData()),
                                  reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    return out;
}

std::pair<std::optional<QString>, QString> encryptPswWithKey(const QString &psw, const QByteArray &keyBase64)
{
    const auto failed = [](const char *why) {
        qCDebug(lcAccount).noquote() << QString(u"加密密码失败，"_s + QString::fromUtf8(why));
        return std::pair<std::optional<QString>, QString>{std::nullopt, QString()};
    };
    // AbortOnBase64DecodingErrors makes any invalid character fail instead of being skipped.
    const auto key = QByteArray::fromBase64Encoding(keyBase64, QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != qsizetype(crypto_stream_salsa20_KEYBYTES))
        return failed("the password key is not the Base64 text of 32 bytes");
    if (!sodiumReady())
        return failed("the cryptography library could not be initialised");
    QByteArray nonce(qsizetype(crypto_stream_salsa20_NONCEBYTES), Qt::Uninitialized);
    // Each call gets a fresh nonce, so one password gives a different cipher text each time under
    // the same key.
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    const std::optional<QByteArray> cipher = salsa20Xor(psw.toUtf8(), key.decoded, nonce);
    if (!cipher)
        return failed("the cipher refused the key or nonce");
    // The nonce is returned with the cipher text because the stream cannot be rebuilt from the key
    // alone.
    return {QString::fromLatin1(cipher->toBase64()), QString::fromLatin1(nonce.toBase64())};
}

std::pair<std::optional<QString>, QString> encryptPsw(const QString &psw)
{
    return encryptPswWithKey(psw, QByteArray(BuildSettings::pswKey));
}

QString registDateText(const QString &registDate)
{
    const QString text = registDate.trimmed();
    if (text.isEmpty())
        return {};
    // A text ending in Z or an offset is moved to UTC before its date is taken.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid()) {
        // Qt reads a text without a zone as local time: that date is the one written.
        const bool zoned = time.timeSpec() != Qt::LocalTime;
        return (zoned ? time.toUTC().date() : time.date()).toString(u"yyyy-MM-dd"_s);
    }
    // Next comes a bare ISO date with no time.
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date.toString(u"yyyy-MM-dd"_s);
    // Any other text is returned trimmed, as it came.
    return text;
}

QString mailAndPswProblem(const QString &mail, const QString &psw, const QString &enterPswPrompt)
{
    // Order: empty address, then empty password, then a bad address, then a weak password; the
    // first problem found is returned.
    if (mail.isEmpty())
        return AccountTexts::enterMail;
    if (psw.isEmpty())
        return enterPswPrompt;
    if (!isEmail(mail))
        return AccountTexts::badMail;
    if (const auto [valid, message] = isPswValid(psw); !valid)
        return message;
    return {};
}
