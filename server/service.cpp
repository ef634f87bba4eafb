/*
 * Routes every /v1/ request through one dispatcher. The dispatcher looks up the path in a fixed
 * table, checks the method, verifies the signature on signed routes, parses a POST body as a JSON
 * object, resolves the caller's token and, where needed, the logged-in user, and then calls the
 * handler. A Refusal thrown at any of these steps becomes an HTTP 200 envelope with its ret code,
 * while any other exception becomes a 500 envelope. After the handler runs, a token close to
 * expiry is replaced and the new one is sent in the "new-token" header. Answers produced by the
 * HTTP server itself get envelopes through its error and exception handlers.
 */
#include "service.h"

#include "envelope.h"
#include "text_util.h"

#include <httplib.h>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

Service::Service(ServiceConfig config, const Corpus &corpus, Store &store, UpdateHost &updates, Logger log)
    : config_(std::move(config)), corpus_(corpus), store_(store), updates_(updates), log_(std::move(log))
{
    // Each entry gives the HTTP method, whether the request must carry an ns-sign signature, and
    // whether a logged-in user is required. The search routes and tlog are signed; the user/
    // routes need login.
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
    // All four methods go to the dispatcher, so a known path with the wrong method answers 405
    // from the route table instead of falling through to the server's own 404.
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
        // The handler also sees error statuses set by dispatch. A reply that already has a body,
        // such as the 404, 405 and 500 envelopes from dispatch, is left as it is and not logged a
        // second time.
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
            // Rethrowing is the only way to read the message out of an exception_ptr; anything not
            // derived from std::exception is logged as "unknown".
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
    // Handlers can run on several server threads at once, so counts_ is only touched while
    // countMutex_ is held.
    std::lock_guard lock(countMutex_);
    ++counts_[key];
}

void Service::dispatch(const httplib::Request &req, httplib::Response &res)
{
    const std::string path = req.matches[1];
    // The count is taken before the lookup, so unknown paths and wrong methods are tallied too,
    // under the raw path text.
    count(path);
    const auto it = routes_.find(path);
    if (it == routes_.end()) {
        reply(res, 404, envelope(retNotFound, "接口不存在"));
        // An unknown path is written into the log only if it is printable and valid UTF-8;
        // otherwise "?" is logged in its place.
        log_(req.method + " /v1/" + (isPrintableLine(path) && isValidUtf8(path) ? path : "?") + " -> 404");
        return;
    }
    const Route &route = it->second;
    if (req.method != route.method) {
        reply(res, 405, envelope(retBadMethod, "请求方法不支持"));
        log_(req.method + " /v1/" + path + " -> 405");
        return;
    }
    // body stays JSON null for GET routes, and token, tokenInfo and user fill in as the steps
    // below succeed. now is read once, so every check in this call uses the same time.
    Call call{req, json(), std::nullopt, {}, std::nullopt, nowMs()};
    ordered_json out;
    try {
        // The signature is checked against the raw body before it is parsed, so an unsigned or
        // altered request is refused without any JSON work.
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
    // Runs after refusals too, so a request that its handler refused can still hand out a renewed
    // token.
    renewIfDue(call, res, call.now);
    log_(req.method + " /v1/" + path + " -> 200 ret " + std::to_string(out["ret"].get<int>()));
    reply(res, 200, out);
}

// The signature is the SHA-256 hex of ns-date, the raw body and config_.signSuffix joined in that
// order, compared in constant time. The date is parsed first only to reject a malformed one. Its
// distance from now is checked after the hash, and the same window applies before or after now.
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
    // Without the header, token stays empty and tokenInfo keeps its default. A header that is
    // present but empty still sets token to "", which requireLogin treats as not logged in.
    if (!call.req.has_header("ns-token"))
        return;
    call.token = call.req.get_header_value("ns-token");
    call.tokenInfo = store_.checkToken(*call.token, now);
}

// Refuses in this order: no token, a token the store does not know, an expired token, and last a
// token whose user can no longer be found. Only after all of these pass is call.user set for the
// handler.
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

// Renews only a valid token, not yet renewed, that expires within tokenRenewWindowMs. With the
// default one-day window, a token with 20 hours left is renewed and one with 30 hours left is not.
void Service::renewIfDue(Call &call, httplib::Response &res, std::int64_t now)
{
    if (!call.token || call.tokenInfo.state != TokenState::Valid || call.tokenInfo.renewed
        || call.tokenInfo.expiresAt - now > config_.tokenRenewWindowMs)
        return;
    // The handler may have ended this login (logout, password change).
    const TokenInfo current = store_.checkToken(*call.token, now);
    if (current.state != TokenState::Valid || current.renewed)
        return;
    // The new token gets a full tokenLifetimeMs from now. Marking the old token renewed stops a
    // second request that carries it from getting yet another token.
    const std::string fresh = store_.issueToken(current.userId, now + config_.tokenLifetimeMs);
    store_.markRenewed(*call.token);
    res.set_header("new-token", fresh);
    log_("token renewed for user " + std::to_string(current.userId));
}

} // namespace yq
