/*
 * Declares the HTTP service: its configuration, the route table that maps /v1/ paths to handler
 * methods, and the per-request Call record that dispatch builds and passes to each handler. The
 * service holds the corpus, store and update host by reference, so they must outlive it. It
 * reports through a logger supplied by the caller. install registers its routes and handlers on a
 * given server.
 */
#pragma once

#include "corpus.h"
#include "store.h"
#include "update_host.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace yq {

struct ServiceConfig {
    bool testMode = false;
    std::string signSuffix;
    std::string pswKey; // 32 raw bytes
    std::string mailCodeTypeRegist;
    std::string mailCodeTypeReset;
    // All durations here are in milliseconds; by default a token lives seven days and the renewal
    // window is one day.
    std::int64_t tokenLifetimeMs = 7LL * 24 * 3600 * 1000;
    std::int64_t tokenRenewWindowMs = 24LL * 3600 * 1000;
    std::int64_t signWindowMs = 5LL * 60 * 1000;
    std::int64_t mailCodeIntervalMs = 60LL * 1000;
    std::int64_t mailCodeLifetimeMs = 10LL * 60 * 1000;
    int mailCodeMaxAttempts = 5;
    // Passed to the HTTP server as its payload limit, so larger bodies are answered with 413 by
    // the error handler.
    std::size_t maxBodyBytes = 64 * 1024;
    // Paragraphs per page for every search route; page indexes start at zero.
    std::size_t pageSize = 10;
};

// Every endpoint of the service under /v1/, the installer files under /files/, and with test mode
// the /test/ helpers. Each answer is the envelope {"ret", "msg", "data"}.
class Service {
public:
    using Logger = std::function<void(const std::string &)>;
    Service(ServiceConfig config, const Corpus &corpus, Store &store, UpdateHost &updates, Logger log);

    void install(httplib::Server &server);
    void setPort(int port) { port_ = port; }

private:
    // One request on its way through a route: the parsed body and the caller's login.
    struct Call {
        // Refers to the request owned by the server and is valid only while dispatch runs.
        const httplib::Request &req;
        nlohmann::json body;
        std::optional<std::string> token;
        // Filled by resolveToken whenever an ns-token header is sent, even on routes that do not
        // need login.
        TokenInfo tokenInfo;
        // Set only by requireLogin, so handlers of routes without needsLogin find it empty.
        std::optional<User> user;
        std::int64_t now = 0;
    };
    using Handler = nlohmann::ordered_json (Service::*)(Call &);
    struct Route {
        // Compared exactly with the request method; a mismatch answers 405.
        const char *method;
        bool isSigned;
        bool needsLogin;
        Handler handler;
    };

    void dispatch(const httplib::Request &req, httplib::Response &res);
    void serveFile(const httplib::Request &req, httplib::Response &res);
    void count(const std::string &key);

    void checkSignature(const httplib::Request &req, std::int64_t now) const;
    void resolveToken(Call &call, std::int64_t now);
    void requireLogin(Call &call);
    void renewIfDue(Call &call, httplib::Response &res, std::int64_t now);
    std::vector<std::string> parseKey(const std::string &key) const;
    nlohmann::ordered_json page(const std::vector<std::uint32_t> &ids, std::size_t page) const;
    std::string decryptPsw(const std::string &cipher, const std::string &iv) const;
    void checkMailCode(const std::string &mail, const std::string &type, const std::string &code, std::int64_t now);

    nlohmann::ordered_json focusLs(Call &call);
    nlohmann::ordered_json focusLen(Call &call);
    nlohmann::ordered_json focusNext(Call &call);
    nlohmann::ordered_json moreLs(Call &call);
    nlohmann::ordered_json moreLen(Call &call);
    nlohmann::ordered_json tlog(Call &call);
    nlohmann::ordered_json mailCode(Call &call);
    nlohmann::ordered_json login(Call &call);
    nlohmann::ordered_json regist(Call &call);
    nlohmann::ordered_json resetPsw(Call &call);
    nlohmann::ordered_json updatePsw(Call &call);
    nlohmann::ordered_json info(Call &call);
    nlohmann::ordered_json logout(Call &call);
    nlohmann::ordered_json feedback(Call &call);
    nlohmann::ordered_json latest(Call &call);

    void installTestEndpoints(httplib::Server &server);

    ServiceConfig config_;
    const Corpus &corpus_;
    Store &store_;
    UpdateHost &updates_;
    Logger log_;
    int port_ = 0;
    // Filled once in the constructor and only read afterwards, keyed by the path without the /v1/
    // prefix.
    std::map<std::string, Route> routes_;
    std::mutex countMutex_;
    // Requests per raw path, unknown ones included; guarded by countMutex_.
    std::map<std::string, long> counts_;
};

} // namespace yq
