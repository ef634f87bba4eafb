/*
 * Registers HTTP endpoints under /test that let tests read and steer the service's state: request
 * counters, the newest mailed code, a token's expiry, stored feedback and log lines, and the
 * published update description. Handlers reach data through store_, counts_, config_ and updates_,
 * and answer through reply, mostly with an envelope. counts_ is guarded by countMutex_, while
 * store_ does its own locking.
 */
#include "service.h"

#include "envelope.h"
#include "text_util.h"

#include <httplib.h>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

void Service::installTestEndpoints(httplib::Server &server)
{
    server.Get("/test/stats", [this](const httplib::Request &, httplib::Response &res) {
        ordered_json counts = ordered_json::object();
        // The lock is held while copying, so the snapshot shows counts_ at a single moment.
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
        // Without a type parameter both configured code types are searched; with one, only that
        // type.
        std::vector<std::string> types{config_.mailCodeTypeRegist, config_.mailCodeTypeReset};
        if (req.has_param("type"))
            types = {req.get_param_value("type")};
        std::optional<MailCode> best;
        for (const std::string &type : types) {
            const auto code = store_.mailCode(mail, type);
            // >= lets the later type win a tie, so with equal createdAt the reset code beats the
            // regist code; a mail with no codes ends in 404.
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
        // near sets expiry to half the renew window ahead, e.g. a window of 600000 ms gives now +
        // 300000, inside the window but not yet expired; expired sets it one second back, so
        // checkToken reports Expired.
        if (state == "near")
            expiresAt = now + config_.tokenRenewWindowMs / 2;
        else if (state == "expired")
            expiresAt = now - 1000;
        else {
            reply(res, 400, envelope(retBadRequest, "state must be near or expired"));
            return;
        }
        // The header value is hashed inside setTokenExpiry; false means no stored token matched
        // and becomes 404.
        const bool ok = store_.setTokenExpiry(token, expiresAt);
        reply(res, ok ? 200 : 404, envelope(ok ? 0 : retNotFound, ok ? "ok" : "unknown token", ok));
    });
    server.Get("/test/feedback", [this](const httplib::Request &, httplib::Response &res) {
        ordered_json rows = ordered_json::array();
        for (const FeedbackRow &row : store_.feedback()) {
            // createdAt is left out of each row.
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
            // value is omitted, not written as null, when the stored value was NULL.
            if (row.value)
                r["value"] = *row.value;
            rows.push_back(std::move(r));
        }
        reply(res, 200, rows);
    });
    server.Post("/test/update", [this](const httplib::Request &req, httplib::Response &res) {
        // Parsing with exceptions off yields a discarded value on malformed JSON instead of
        // throwing, so publish alone decides whether the body is accepted.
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
