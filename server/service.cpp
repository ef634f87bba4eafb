#include "service.h"

#include "text_util.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Refusal codes ("ret") besides 0, -66 and -77.
enum Ret : int {
    retBadRequest = 1,
    retBadSign = 2,
    retStaleDate = 3,
    retTooLarge = 4,
    retBadKey = 10,
    retBadCursor = 11,
    retMailCodeTooSoon = 20,
    retMailCodeWrong = 21,
    retMailCodeExpired = 22,
    retAccountExists = 30,
    retAccountMissing = 31,
    retWrongPsw = 32,
    retBadPsw = 33,
    retTokenExpired = -66,
    retTokenInvalid = -77,
    retNotFound = 404,
    retBadMethod = 405,
    retInternal = 500,
    retUnavailable = 503,
};

struct Refusal {
    int ret;
    std::string msg;
};

ordered_json envelope(int ret, const std::string &msg, ordered_json data = nullptr)
{
    ordered_json out;
    out["ret"] = ret;
    out["msg"] = msg;
    out["data"] = std::move(data);
    return out;
}

void reply(httplib::Response &res, int status, const ordered_json &body)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

std::string needString(const json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        throw Refusal{retBadRequest, std::string("缺少参数或参数类型错误：") + key};
    return it->get<std::string>();
}

std::int64_t needInt(const json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()
        || (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        throw Refusal{retBadRequest, std::string("缺少参数或参数类型错误：") + key};
    return it->get<std::int64_t>();
}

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
    std::string &s;
    ~Wipe() { sodium_memzero(s.data(), s.size()); }
};

std::string hashPsw(const std::string &psw)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, psw.data(), psw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifyPsw(const std::string &hash, const std::string &psw)
{
    return crypto_pwhash_str_verify(hash.c_str(), psw.data(), psw.size()) == 0;
}

std::string makeCursor(const std::string &key, std::size_t page)
{
    ordered_json c;
    c["k"] = key;
    c["p"] = page;
    return base64Encode(c.dump());
}

} // namespace

struct Service::Call {
    const httplib::Request &req;
    json body;
    std::optional<std::string> token;
    TokenInfo tokenInfo;
    std::optional<User> user;
    std::int64_t now = 0;
};

Service::Service(ServiceConfig config, const Corpus &corpus, Store &store, UpdateHost &updates, Logger log)
    : config_(std::move(config)), corpus_(corpus), store_(store), updates_(updates), log_(std::move(log))
{
    routes_ = {
        {"para/focus/ls", {"POST", true, false, &Service::focusLs}},
        {"para/focus/len", {"POST", true, false, &Service::focusLen}},
        {"para/focus/next", {"POST", true, false, &Service::focusNext}},
        {"para/more/ls", {"POST", true, false, &Service::moreLs}},
        {"para/more/len", {"POST", true, false, &Service::moreLen}},
        {"tlog", {"POST", true, false, &Service::tlog}},
        {"auth/login", {"POST", false, false, &Service::login}},
        {"auth/regist", {"POST", false, false, &Service::regist}},
        {"auth/mail-code", {"POST", false, false, &Service::mailCode}},
        {"auth/reset-psw", {"POST", false, false, &Service::resetPsw}},
        {"user/update-psw", {"POST", false, true, &Service::updatePsw}},
        {"user/info", {"GET", false, true, &Service::info}},
        {"user/logout", {"GET", false, true, &Service::logout}},
        {"user/feedback", {"POST", false, true, &Service::feedback}},
        {"latest", {"GET", false, false, &Service::latest}},
    };
}

void Service::install(httplib::Server &server)
{
    server.set_payload_max_length(config_.maxBodyBytes);
    auto dispatcher = [this](const httplib::Request &req, httplib::Response &res) { dispatch(req, res); };
    server.Get(R"(/v1/(.*))", dispatcher);
    server.Post(R"(/v1/(.*))", dispatcher);
    server.Put(R"(/v1/(.*))", dispatcher);
    server.Delete(R"(/v1/(.*))", dispatcher);
    server.Get(R"(/files/([^/]+))", [this](const httplib::Request &req, httplib::Response &res) { serveFile(req, res); });
    if (config_.testMode)
        installTestEndpoints(server);
    // Answers the server gives by itself (unknown paths, oversized or unreadable requests) still carry an envelope.
    server.set_error_handler([this](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 413) {
            reply(res, 413, envelope(retTooLarge, "请求内容过大"));
        } else if (res.status == 404) {
            reply(res, 404, envelope(retNotFound, "接口不存在"));
        } else {
            reply(res, res.status, envelope(retBadRequest, "请求格式错误"));
        }
        log_(req.method + " " + req.path + " -> " + std::to_string(res.status));
    });
    server.set_exception_handler([this](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
        std::string what = "unknown";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        log_("error on " + req.path + ": " + what);
        reply(res, 500, envelope(retInternal, "服务器内部错误，请稍后再试"));
    });
}

void Service::count(const std::string &key)
{
    std::lock_guard lock(countMutex_);
    ++counts_[key];
}

void Service::dispatch(const httplib::Request &req, httplib::Response &res)
{
    const std::string path = req.matches[1];
    count(path);
    const auto it = routes_.find(path);
    if (it == routes_.end()) {
        reply(res, 404, envelope(retNotFound, "接口不存在"));
        log_(req.method + " /v1/" + (isPrintableLine(path) && isValidUtf8(path) ? path : "?") + " -> 404");
        return;
    }
    const Route &route = it->second;
    if (req.method != route.method) {
        reply(res, 405, envelope(retBadMethod, "请求方法不支持"));
        log_(req.method + " /v1/" + path + " -> 405");
        return;
    }
    Call call{req, json(), std::nullopt, {}, std::nullopt, nowMs()};
    ordered_json out;
    try {
        if (route.isSigned)
            checkSignature(req, call.now);
        if (req.method == "POST") {
            if (req.body.empty())
                throw Refusal{retBadRequest, "请求内容不能为空"};
            call.body = json::parse(req.body, nullptr, false);
            if (call.body.is_discarded())
                throw Refusal{retBadRequest, "请求内容不是有效的 JSON"};
            if (!call.body.is_object())
                throw Refusal{retBadRequest, "请求内容必须是 JSON 对象"};
        }
        resolveToken(call, call.now);
        if (route.needsLogin)
            requireLogin(call);
        out = (this->*route.handler)(call);
    } catch (const Refusal &r) {
        out = envelope(r.ret, r.msg);
    } catch (const std::exception &e) {
        log_("error on " + path + ": " + e.what());
        reply(res, 500, envelope(retInternal, "服务器内部错误，请稍后再试"));
        return;
    }
    renewIfDue(call, res, call.now);
    log_(req.method + " /v1/" + path + " -> 200 ret " + std::to_string(out["ret"].get<int>()));
    reply(res, 200, out);
}

void Service::checkSignature(const httplib::Request &req, std::int64_t now) const
{
    const std::string sign = req.get_header_value("ns-sign");
    const std::string date = req.get_header_value("ns-date");
    if (sign.empty() || date.empty())
        throw Refusal{retBadSign, "请求缺少签名"};
    const std::optional<std::int64_t> when = parseSignDate(date);
    if (!when)
        throw Refusal{retBadSign, "请求时间格式错误"};
    if (!constantTimeEquals(sha256Hex(date + req.body + config_.signSuffix), sign))
        throw Refusal{retBadSign, "请求签名校验失败"};
    const std::int64_t skew = now * 1000 - *when;
    if (skew > config_.signWindowMs * 1000 || -skew > config_.signWindowMs * 1000)
        throw Refusal{retStaleDate, "请求已过期，请检查系统时间"};
}

void Service::resolveToken(Call &call, std::int64_t now)
{
    if (!call.req.has_header("ns-token"))
        return;
    call.token = call.req.get_header_value("ns-token");
    call.tokenInfo = store_.checkToken(*call.token, now);
}

void Service::requireLogin(Call &call)
{
    if (!call.token || call.token->empty())
        throw Refusal{retTokenInvalid, "请先登录"};
    if (call.tokenInfo.state == TokenState::Unknown)
        throw Refusal{retTokenInvalid, "登录状态无效，请重新登录"};
    if (call.tokenInfo.state == TokenState::Expired)
        throw Refusal{retTokenExpired, "登录已过期，请重新登录"};
    call.user = store_.userById(call.tokenInfo.userId);
    if (!call.user)
        throw Refusal{retTokenInvalid, "登录状态无效，请重新登录"};
}

void Service::renewIfDue(Call &call, httplib::Response &res, std::int64_t now)
{
    if (!call.token || call.tokenInfo.state != TokenState::Valid || call.tokenInfo.renewed
        || call.tokenInfo.expiresAt - now > config_.tokenRenewWindowMs)
        return;
    // The handler may have ended this login (logout, password change).
    const TokenInfo current = store_.checkToken(*call.token, now);
    if (current.state != TokenState::Valid || current.renewed)
        return;
    const std::string fresh = store_.issueToken(current.userId, now + config_.tokenLifetimeMs);
    store_.markRenewed(*call.token);
    res.set_header("new-token", fresh);
    log_("token renewed for user " + std::to_string(current.userId));
}

std::vector<std::string> Service::parseKey(const std::string &key) const
{
    if (trimText(key).empty())
        throw Refusal{retBadKey, "请输入关键词"};
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = key.find('&', start);
        parts.push_back(key.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    if (parts.size() > 3)
        throw Refusal{retBadKey, "关键词最多3个"};
    for (const std::string &p : parts) {
        const std::size_t len = utf16Length(p);
        if (len < 2)
            throw Refusal{retBadKey, "关键词至少2个字"};
        if (len > 4)
            throw Refusal{retBadKey, "关键词最多4个字，\n否则请用空格拆分为两个词"};
    }
    return parts;
}

ordered_json Service::page(const std::vector<std::uint32_t> &ids, std::size_t pageIndex) const
{
    ordered_json ls = ordered_json::array();
    if (pageIndex > ids.size() / config_.pageSize)
        return ls;
    const std::size_t begin = pageIndex * config_.pageSize;
    const std::size_t end = std::min(ids.size(), begin + config_.pageSize);
    for (std::size_t i = begin; i < end; ++i)
        ls.push_back(corpus_.paragraph(ids[i]));
    return ls;
}

namespace {
std::int64_t pageMax(std::size_t hits, std::size_t pageSize)
{
    return hits == 0 ? 0 : static_cast<std::int64_t>((hits - 1) / pageSize);
}

ordered_json pageMaxEnvelope(std::size_t hits, std::size_t pageSize)
{
    ordered_json data;
    data["page_max"] = pageMax(hits, pageSize);
    return envelope(0, "ok", std::move(data));
}
} // namespace

ordered_json Service::focusLs(Call &call)
{
    const std::string key = needString(call.body, "key");
    const auto ids = corpus_.findAll(parseKey(key));
    ordered_json data;
    data["id"] = makeCursor(key, 1);
    data["ls"] = page(ids, 0);
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::focusLen(Call &call)
{
    return pageMaxEnvelope(corpus_.findAll(parseKey(needString(call.body, "key"))).size(), config_.pageSize);
}

ordered_json Service::focusNext(Call &call)
{
    const std::string id = needString(call.body, "id");
    const Refusal bad{retBadCursor, "查询游标无效，请重新查询"};
    const std::optional<std::string> raw = base64Decode(id);
    if (!raw)
        throw bad;
    const json cursor = json::parse(*raw, nullptr, false);
    if (!cursor.is_object() || !cursor.contains("k") || !cursor["k"].is_string() || !cursor.contains("p")
        || !cursor["p"].is_number_unsigned())
        throw bad;
    const std::string key = cursor["k"].get<std::string>();
    const auto pageIndex = cursor["p"].get<std::uint64_t>();
    const auto ids = corpus_.findAll(parseKey(key));
    ordered_json data;
    const bool past = pageIndex > static_cast<std::uint64_t>(pageMax(ids.size(), config_.pageSize));
    data["id"] = makeCursor(key, past ? pageIndex : pageIndex + 1);
    data["ls"] = past ? ordered_json::array() : page(ids, pageIndex);
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::moreLs(Call &call)
{
    const std::string key = needString(call.body, "key");
    const std::int64_t pageIndex = needInt(call.body, "page");
    if (pageIndex < 0)
        throw Refusal{retBadRequest, "页码无效"};
    const auto ids = corpus_.findAny(parseKey(key));
    ordered_json data;
    data["ls"] = page(ids, static_cast<std::size_t>(pageIndex));
    return envelope(0, "ok", std::move(data));
}

ordered_json Service::moreLen(Call &call)
{
    return pageMaxEnvelope(corpus_.findAny(parseKey(needString(call.body, "key"))).size(), config_.pageSize);
}

ordered_json Service::tlog(Call &call)
{
    const std::int64_t type = needInt(call.body, "type");
    const std::string platform = needString(call.body, "platform");
    std::optional<std::string> value;
    if (call.body.contains("value") && !call.body["value"].is_null())
        value = needString(call.body, "value");
    std::optional<std::int64_t> userId;
    if (call.tokenInfo.state == TokenState::Valid)
        userId = call.tokenInfo.userId;
    store_.addLog(type, platform, value, userId, call.now);
    std::string line = "log line type " + std::to_string(type);
    if (isPrintableLine(platform) && platform.size() <= 32)
        line += " from " + platform;
    if (value && isPrintableLine(*value) && value->size() <= 200)
        line += ": " + *value;
    log_(line);
    return envelope(0, "ok", true);
}

std::string Service::decryptPsw(const std::string &cipher, const std::string &iv) const
{
    const Refusal bad{retBadRequest, "密码解密失败，请检查"};
    const std::optional<std::string> nonce = base64Decode(iv);
    std::optional<std::string> bytes = base64Decode(cipher);
    if (!nonce || nonce->size() != crypto_stream_salsa20_NONCEBYTES || !bytes || bytes->empty() || bytes->size() > 256)
        throw bad;
    std::string plain(bytes->size(), '\0');
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char *>(plain.data()),
                              reinterpret_cast<const unsigned char *>(bytes->data()), bytes->size(),
                              reinterpret_cast<const unsigned char *>(nonce->data()),
                              reinterpret_cast<const unsigned char *>(config_.pswKey.data()));
    if (!isValidUtf8(plain)) {
        sodium_memzero(plain.data(), plain.size());
        throw bad;
    }
    return plain;
}

void Service::checkMailCode(const std::string &mail, const std::string &type, const std::string &code,
                            std::int64_t now)
{
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw Refusal{retMailCodeWrong, "验证码格式不正确"};
    const std::optional<MailCode> stored = store_.mailCode(mail, type);
    if (!stored)
        throw Refusal{retMailCodeWrong, "请先获取邮箱验证码"};
    if (stored->expiresAt <= now) {
        store_.deleteMailCode(mail, type);
        throw Refusal{retMailCodeExpired, "验证码已过期，请重新获取"};
    }
    if (stored->attempts >= config_.mailCodeMaxAttempts) {
        store_.deleteMailCode(mail, type);
        throw Refusal{retMailCodeExpired, "验证码错误次数过多，请重新获取"};
    }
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
    const bool forRegist = type == config_.mailCodeTypeRegist;
    if (!forRegist && type != config_.mailCodeTypeReset)
        throw Refusal{retBadRequest, "验证码类型无效"};
    const bool exists = store_.userByMail(mail).has_value();
    if (forRegist && exists)
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
    if (!forRegist && !exists)
        throw Refusal{retAccountMissing, "该邮箱尚未注册"};
    if (const auto previous = store_.mailCode(mail, type);
        previous && call.now - previous->createdAt < config_.mailCodeIntervalMs)
        throw Refusal{retMailCodeTooSoon, "验证码发送过于频繁，请稍后再试"};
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
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    const std::optional<User> user = store_.userByMail(mail);
    if (!user || !verifyPsw(user->pswHash, psw)) {
        log_("login refused for " + (isPrintableLine(mail) ? mail : std::string("?")));
        throw Refusal{retWrongPsw, "邮箱或密码错误"};
    }
    ordered_json data;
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
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    if (const auto err = pswRuleError(psw))
        throw Refusal{retBadPsw, *err};
    if (store_.userByMail(mail))
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
    checkMailCode(mail, config_.mailCodeTypeRegist, code, call.now);
    const std::optional<std::int64_t> userId = store_.createUser(mail, hashPsw(psw), isoUtc(call.now));
    if (!userId)
        throw Refusal{retAccountExists, "该邮箱已注册，请直接登录"};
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
    const std::optional<User> user = store_.userByMail(mail);
    if (!user)
        throw Refusal{retAccountMissing, "该邮箱尚未注册"};
    std::string psw = decryptPsw(cipher, iv);
    Wipe wipe{psw};
    if (const auto err = pswRuleError(psw))
        throw Refusal{retBadPsw, *err};
    checkMailCode(mail, config_.mailCodeTypeReset, code, call.now);
    store_.setPswHash(user->id, hashPsw(psw));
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
    std::string oldPsw = decryptPsw(oldCipher, iv1);
    Wipe wipeOld{oldPsw};
    std::string newPsw = decryptPsw(newCipher, iv2);
    Wipe wipeNew{newPsw};
    if (!verifyPsw(call.user->pswHash, oldPsw))
        throw Refusal{retWrongPsw, "当前密码错误"};
    if (newPsw == oldPsw)
        throw Refusal{retBadPsw, "新密码不能和当前密码相同"};
    if (const auto err = pswRuleError(newPsw))
        throw Refusal{retBadPsw, *err};
    store_.setPswHash(call.user->id, hashPsw(newPsw));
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
    store_.deleteToken(*call.token);
    log_("logout " + call.user->mail);
    return envelope(0, "已退出登录", true);
}

ordered_json Service::feedback(Call &call)
{
    const std::string name = trimText(needString(call.body, "name"));
    const std::string content = trimText(needString(call.body, "content"));
    if (name.empty() || content.empty())
        throw Refusal{retBadRequest, "昵称和反馈内容不能为空"};
    const std::size_t len = utf16Length(content);
    if (len < 8)
        throw Refusal{retBadRequest, "反馈内容太少啦，请多说一点吧"};
    if (len > 200)
        throw Refusal{retBadRequest, "反馈内容太多啦，请勿超过200字哦"};
    store_.addFeedback(call.user->id, name, content, call.now);
    log_("feedback from " + call.user->mail);
    return envelope(0, "反馈提交成功", true);
}

ordered_json Service::latest(Call &)
{
    std::string error;
    std::optional<ordered_json> data = updates_.latest(port_, error);
    if (!data) {
        log_("latest: " + error);
        throw Refusal{retUnavailable, "暂时无法获取更新信息，请稍后再试"};
    }
    return envelope(0, "ok", std::move(*data));
}

void Service::serveFile(const httplib::Request &req, httplib::Response &res)
{
    std::string name = req.matches[1];
    count("files/" + name);
    const bool wantsSig = name.size() > 4 && name.ends_with(".sig");
    if (wantsSig)
        name.resize(name.size() - 4);
    const auto path = updates_.filePath(name);
    if (!path) {
        reply(res, 404, envelope(retNotFound, "文件不存在"));
        log_("GET /files/" + std::string(UpdateHost::isSafeFileName(name) ? name : "?") + " -> 404");
        return;
    }
    if (wantsSig) {
        const std::optional<std::string> sig = updates_.signature(name);
        if (!sig) {
            reply(res, 404, envelope(retNotFound, "签名不可用"));
            return;
        }
        res.set_content(*sig, "application/octet-stream");
        log_("GET /files/" + name + ".sig -> 200");
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*path, ec);
    auto in = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (ec || !*in) {
        reply(res, 500, envelope(retInternal, "文件读取失败"));
        return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [in](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            std::string buf(std::min<std::size_t>(length, 64 * 1024), '\0');
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
            const auto got = static_cast<std::size_t>(in->gcount());
            if (got == 0)
                return false;
            return sink.write(buf.data(), got);
        });
    log_("GET /files/" + name + " -> 200 (" + std::to_string(size) + " bytes)");
}

void Service::installTestEndpoints(httplib::Server &server)
{
    server.Get("/test/stats", [this](const httplib::Request &, httplib::Response &res) {
        ordered_json counts = ordered_json::object();
        std::lock_guard lock(countMutex_);
        for (const auto &[path, n] : counts_)
            counts[path] = n;
        reply(res, 200, counts);
    });
    server.Post("/test/stats/reset", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(countMutex_);
        counts_.clear();
        reply(res, 200, envelope(0, "ok", true));
    });
    server.Get("/test/mail-code", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string mail = req.get_param_value("mail");
        std::vector<std::string> types{config_.mailCodeTypeRegist, config_.mailCodeTypeReset};
        if (req.has_param("type"))
            types = {req.get_param_value("type")};
        std::optional<MailCode> best;
        for (const std::string &type : types) {
            const auto code = store_.mailCode(mail, type);
            if (code && (!best || code->createdAt >= best->createdAt))
                best = code;
        }
        if (!best) {
            reply(res, 404, envelope(retNotFound, "没有验证码"));
            return;
        }
        ordered_json data;
        data["code"] = best->code;
        reply(res, 200, data);
    });
    // state=near puts the token into its renewal window, state=expired past its end.
    server.Post("/test/token", [this](const httplib::Request &req, httplib::Response &res) {
        const std::string token = req.get_header_value("ns-token");
        const std::string state = req.get_param_value("state");
        const std::int64_t now = nowMs();
        std::int64_t expiresAt = 0;
        if (state == "near")
            expiresAt = now + config_.tokenRenewWindowMs / 2;
        else if (state == "expired")
            expiresAt = now - 1000;
        else {
            reply(res, 400, envelope(retBadRequest, "state must be near or expired"));
            return;
        }
        const bool ok = store_.setTokenExpiry(token, expiresAt);
        reply(res, ok ? 200 : 404, envelope(ok ? 0 : retNotFound, ok ? "ok" : "unknown token", ok));
    });
    server.Get("/test/feedback", [this](const httplib::Request &, httplib::Response &res) {
        ordered_json rows = ordered_json::array();
        for (const FeedbackRow &row : store_.feedback()) {
            ordered_json r;
            r["mail"] = row.mail;
            r["name"] = row.name;
            r["content"] = row.content;
            rows.push_back(std::move(r));
        }
        reply(res, 200, rows);
    });
    server.Get("/test/tlog", [this](const httplib::Request &, httplib::Response &res) {
        ordered_json rows = ordered_json::array();
        for (const LogRow &row : store_.logs()) {
            ordered_json r;
            r["type"] = row.type;
            r["platform"] = row.platform;
            if (row.value)
                r["value"] = *row.value;
            rows.push_back(std::move(r));
        }
        reply(res, 200, rows);
    });
    server.Post("/test/update", [this](const httplib::Request &req, httplib::Response &res) {
        const json desc = json::parse(req.body, nullptr, false);
        std::string error;
        if (!updates_.publish(desc, error)) {
            reply(res, 400, envelope(retBadRequest, error));
            return;
        }
        log_("update description replaced");
        reply(res, 200, envelope(0, "ok", true));
    });
}

} // namespace yq
