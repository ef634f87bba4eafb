#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// The e-mail check: 4 to 50 UTF-16 units, then the address pattern found anywhere in the text.
bool isEmail(const QString &text);

// The password rule for a trimmed password: (valid, message), the message empty when valid.
std::pair<bool, QString> isPswValid(const QString &psw);
// The first thing wrong with an e-mail and password pair, in the order the dialogs check them (empty
// address, empty password with its own prompt, bad address, weak password); empty when both are fine.
QString mailAndPswProblem(const QString &mail, const QString &psw, const QString &enterPswPrompt);

// Salsa20/20 from block 0 under a 32-byte key and an 8-byte nonce; nothing when either has another size.
std::optional<QByteArray> salsa20Xor(const QByteArray &data, const QByteArray &key, const QByteArray &nonce);

// Encrypts the UTF-8 password under the build's password key and a fresh random 8-byte nonce:
// (Base64 cipher text, Base64 nonce), or (nothing, "") after a failure.
std::pair<std::optional<QString>, QString> encryptPsw(const QString &psw);
// The same under a given Base64 key text (tests; a key that is not 32 bytes fails).
std::pair<std::optional<QString>, QString> encryptPswWithKey(const QString &psw, const QByteArray &keyBase64);

// The date of a registration time as yyyy-MM-dd: a zoned ISO 8601 text gives its UTC date, an unzoned one
// the date as written; any other text is shown as it came, trimmed.
QString registDateText(const QString &registDate);
