/*
 * Account routes of the service: mail codes, registration, login, password reset and change,
 * account info, logout and feedback. Each route reads strings from call.body, refuses by throwing
 * a Refusal with a ret code and message, and on success returns an envelope with ret 0. Passwords
 * arrive base64-encoded and Salsa20-encrypted under config_.pswKey; decryptPsw turns them into a
 * string that a Wipe guard zeroes, and they are stored only as libsodium password hashes.
 * Registration and reset first pass checkMailCode against the code that mailCode stored for that
 * mail and type, and delete that code once they succeed.
 */
#include "service.h"

#include "envelope.h"
#include "text_util.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

bool isPlausibleMail(const std::string &mail)
{
    const std::size_t len = utf16Length(mail);
    if (len < 4 || len > 50 || !isPrintableLine(mail))
        return false;
    for (char32_t cp : decodeUtf8(mail)) {
        if (isWhiteSpace(cp))
            return false;
    }
    const std::size_t at = mail.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 >= mail.size())
        return false;
    const std::string domain = mail.substr(at + 1);
    const std::size_t dot = domain.find('.');
    return dot != std::string::npos && dot != 0 && domain.back() != '.';
}

// Needs 6 to 32 UTF-16 units and at least two of three classes, checked byte by byte: ASCII
// letters, ASCII digits and the listed specials. Other bytes count toward none. E.g. "abc123"
// passes with letter and digit, while "abcdef" fails with one class.
std::optional<std::string> pswRuleError(const std::string &psw)
{
    const std::size_t len = utf16Length(psw);
    if (len < 6 || len > 32)
        return "密码长度应在6-32位之间";
    bool letter = false, digit = false, special = false;
    const std::string specials = "!@#%^&*()_+";
    for (char c : psw) {
        letter |= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        digit |= c >= '0' && c <= '9';
        special |= specials.find(c) != std::string::npos;
    }
    if (int(letter) + int(digit) + int(special) < 2)
        return "密码必须包含字母、数字和特殊字符中的两种";
    return std::nullopt;
}

// Wipes a decrypted password when it goes out of scope.
struct Wipe {
    // Holds a reference, so a Wipe must be declared after the string it guards. It is then
    // destroyed first and zeroes the bytes before the string releases them.
    std::string &s;
    ~Wipe() { sodium_memzero(s.data(), s.size()); }
};

std::string hashPsw(const std::string &psw)
{
    // crypto_pwhash_str writes a NUL-terminated string into this buffer, which the return converts
    // to std::string.
    char out[crypto_pwhash_STRBYTES];
    // Failure throws std::runtime_error rather than a Refusal.
    if (crypto_pwhash_str(out, psw.data(), psw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPsw(const std::string &hash, const std::string &psw)
{
    // False both for a wrong password and for a stored hash that libsodium cannot parse.
    return crypto_pwhash_str_verify(hash.c_str(), psw.data(), psw.size()) == 0;
}

} // namespace

std::string Service::decryptPsw(const std::string &cipher, const std::string &iv) const
{
    // One refusal serves every failure, so the answer does not tell which check failed.
    const Refusal bad{retBadRequest, "密码解密失败，请检查"};
    const std::optional<std::string> nonce = base64Decode(iv);
    std::optional<std::string> bytes = base64Decode(cipher);
    // The nonce must be exactly the Salsa20 nonce size and the cipher 1 to 256 bytes. Salsa20 is a
    // stream cipher, so the plaintext has the cipher's length.
    if (!nonce || nonce->size() != crypto_stream_salsa20_NONCEBYTES || !bytes || bytes->empty() || bytes->size() > 256)
        throw bad;
    std::string plain(bytes->size(), '\0');
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char *>(plain.data()),
                              reinterpret_cast<const unsigned char *>(bytes->data()), bytes->size(),
                              reinterpret_cast<const unsigned char *>(nonce->data()),
                              reinterpret_cast<const unsigned char *>(config_.pswKey.data()));
    // Plaintext that is not valid UTF-8 is zeroed before the refusal, since no Wipe guards it yet.
    if (!isValidUtf8(plain)) {
        sodium_memzero(plain.data(), plain.size());
        throw bad;
    }
    return plain;
}

void Service::checkMailCode(const std::string &mail, const std::string &type, const std::string &code,
                            std::int64_t now)
{
    // The format check comes first, so malformed codes never count as attempts.
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Refusal{retMailCodeWrong, "验证码格式不正确"};
    const std::optional<MailCode> stored = store_.mailCode(mail, type);
    if (!stored)
        throw Refusal{retMailCodeWrong, "请先获取邮箱验证码"};
    // Expiry and the attempt limit both delete the stored code, so the client must request a new
    // one. A correct code is not deleted here; callers delete it once their own work succeeds.
    if (stored->expiresAt <= now) {
        store_.deleteMailCode(mail, type);
        throw Refusal{retMailCodeExpired, "验证码已过期，请重新获取"};
    }
    // The limit is checked before the comparison, so once attempts reach it even the right code is
    // refused. E.g. with a limit of 3, three wrong codes bump attempts to 3, and the fourth call
    // deletes the code.
    if (stored->attempts >= config_.mailCodeMaxAttempts) {
        store_.deleteMailCode(mail, type);
        throw Refusal{retMailCodeExpired, "验证码错误次数过多，请重新获取"};
    }
    // Compares in constant time; each mismatch raises the stored attempt count.
    if (!constantTimeEquals(stored->code, code)) {
        store_.bumpMailCodeAttempts(mail, type);
        throw Refusal{retMailCodeWrong, "验证码错误"};
    }
}

ordered_json Service::mailCode(Call &call)
{
    const std::string mail = trimText(needString(call.body, "mail"));
    const std::string type = needString(call.body, "type");
    if (!isPlausibleMail(mail))
        throw Refusal{retBadRequest, "邮箱地址无效，请检查"};
    // The type must equal one of the two configured type strings. Registration codes need an
    // unused mail, and reset codes need an existing one.
    const bool forRegist = type == config_.mailCodeTypeRegist;
    if (!forRegist && type != config_.mailCodeTypeReset)
        throw Refusal{retBadRequest, "验证码类型无效"};
    const bool exists = store_.userByMail(mail).has_value();
    if (forRegist && exists)
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
    if (!forRegist && !exists)
        throw Refusal{retAccountMissing, "该邮箱尚未注册"};
    // Throttled by the previous code's creation time. With an interval of 60000 ms, a code made at
    // 1000 blocks new requests until now reaches 61000.
    if (const auto previous = store_.mailCode(mail, type);
        previous && call.now - previous->createdAt < config_.mailCodeIntervalMs)
        throw Refusal{retMailCodeTooSoon, "验证码发送过于频繁，请稍后再试"};
    // The fields are the six digits, the creation time, the expiry at now plus the lifetime, and
    // zero attempts.
    const MailCode code{randomDigits(6), call.now, call.now + config_.mailCodeLifetimeMs, 0};
    store_.putMailCode(mail, type, code);
    // Nothing is mailed here: the log is where the code can be read.
    log_("mail code for " + mail + ": " + code.code);
    return envelope(0, "验证码已发送");
}

ordered_json Service::login(Call &call)
{
    const std::string mail = trimText(needString(call.body, "mail"));
    const std::string cipher = needString(call.body, "psw");
    const std::string iv = needString(call.body, "iv");
    // The password is decrypted before the user lookup, so a malformed cipher or nonce gets the
    // decryption refusal even for an unknown mail.
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    const std::optional<User> user = store_.userByMail(mail);
    // An unknown mail and a wrong password share one refusal. The log writes "?" for a mail that
    // is not a printable line.
    if (!user || !verifyPsw(user->pswHash, psw)) {
        log_("login refused for " + (isPrintableLine(mail) ? mail : std::string("?")));
        throw Refusal{retWrongPsw, "邮箱或密码错误"};
    }
    ordered_json data;
    // The token is issued with an expiry of now plus config_.tokenLifetimeMs and returned as
    // data.token.
    data["token"] = store_.issueToken(user->id, call.now + config_.tokenLifetimeMs);
    log_("login " + mail);
    return envelope(0, "登录成功", std::move(data));
}

ordered_json Service::regist(Call &call)
{
    const std::string mail = trimText(needString(call.body, "mail"));
    const std::string cipher = needString(call.body, "psw");
    const std::string code = trimText(needString(call.body, "code"));
    const std::string iv = needString(call.body, "iv");
    if (!isPlausibleMail(mail))
        throw Refusal{retBadRequest, "邮箱地址无效，请检查"};
    // The mail check, the password rules and the existing-account check all run before
    // checkMailCode, so those failures neither use the code nor bump its attempts.
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    if (const auto err = pswRuleError(psw))
        throw Refusal{retBadPsw, *err};
    if (store_.userByMail(mail))
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
    checkMailCode(mail, config_.mailCodeTypeRegist, code, call.now);
    // When createUser returns no id, the result is reported as an existing account, which covers a
    // mail registered after the earlier check.
    const std::optional<std::int64_t> userId = store_.createUser(mail, hashPsw(psw), isoUtc(call.now));
    if (!userId)
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
    // The code is deleted only after the user exists, so a failed insert leaves it usable.
    store_.deleteMailCode(mail, config_.mailCodeTypeRegist);
    ordered_json data;
    data["token"] = store_.issueToken(*userId, call.now + config_.tokenLifetimeMs);
    log_("registered " + mail);
    return envelope(0, "注册成功", std::move(data));
}

ordered_json Service::resetPsw(Call &call)
{
    const std::string mail = trimText(needString(call.body, "mail"));
    const std::string code = trimText(needString(call.body, "code"));
    const std::string cipher = needString(call.body, "new_psw");
    const std::string iv = needString(call.body, "iv");
    // Unlike login, an unknown mail is refused before decryption, with its own ret code.
    const std::optional<User> user = store_.userByMail(mail);
    if (!user)
        throw Refusal{retAccountMissing, "该邮箱尚未注册"};
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    if (const auto err = pswRuleError(psw))
        throw Refusal{retBadPsw, *err};
    checkMailCode(mail, config_.mailCodeTypeReset, code, call.now);
    store_.setPswHash(user->id, hashPsw(psw));
    // All of the user's tokens are deleted once the new hash is stored, which ends every session.
    store_.deleteUserTokens(user->id);
    store_.deleteMailCode(mail, config_.mailCodeTypeReset);
    log_("password reset for " + mail);
    return envelope(0, "密码重置成功");
}

ordered_json Service::updatePsw(Call &call)
{
    const std::string oldCipher = needString(call.body, "old_psw");
    const std::string newCipher = needString(call.body, "new_psw");
    const std::string iv1 = needString(call.body, "iv_1");
    const std::string iv2 = needString(call.body, "iv_2");
    // Both ciphers are decrypted with their own nonces before any check. call.user and its hash
    // must already be set by the caller.
    std::string oldPsw = decryptPsw(oldCipher, iv1);
    Wipe wipeOld{oldPsw};
    std::string newPsw = decryptPsw(newCipher, iv2);
    Wipe wipeNew{newPsw};
    if (!verifyPsw(call.user->pswHash, oldPsw))
        throw Refusal{retWrongPsw, "当前密码错误"};
    // Compares the plaintexts, so reusing the current password is refused before the rule check.
    if (newPsw == oldPsw)
        throw Refusal{retBadPsw, "新密码不能和当前密码相同"};
    if (const auto err = pswRuleError(newPsw))
        throw Refusal{retBadPsw, *err};
    store_.setPswHash(call.user->id, hashPsw(newPsw));
    // The deleted tokens include the token this call was made with.
    store_.deleteUserTokens(call.user->id);
    log_("password changed for " + call.user->mail);
    return envelope(0, "密码修改成功");
}

ordered_json Service::info(Call &call)
{
    ordered_json data;
    data["mail"] = call.user->mail;
    data["regist_date"] = call.user->registDate;
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::logout(Call &call)
{
    // Deletes only the token this call carries; the user's other tokens stay valid.
    store_.deleteToken(*call.token);
    log_("logout " + call.user->mail);
    return envelope(0, "已退出登录", true);
}

ordered_json Service::feedback(Call &call)
{
    // Both fields are trimmed before the emptiness check, so whitespace-only input is refused.
    const std::string name = trimText(needString(call.body, "name"));
    const std::string content = trimText(needString(call.body, "content"));
    if (name.empty() || content.empty())
        throw Refusal{retBadRequest, "昵称和反馈内容不能为空"};
    // Content length is counted in UTF-16 units, 8 to 200 inclusive; the name has no upper bound
    // here.
    const std::size_t len = utf16Length(content);
    if (len < 8)
        throw Refusal{retBadRequest, "反馈内容太少啦，请多说一点吧"};
    if (len > 200)
        throw Refusal{retBadRequest, "反馈内容太多啦，请勿超过200字哦"};
    store_.addFeedback(call.user->id, name, content, call.now);
    log_("feedback from " + call.user->mail);
    return envelope(0, "反馈提交成功", true);
}

} // namespace yq
