#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace httplib {
struct Response;
}

// The answer envelope {"ret", "msg", "data"} and the refusals every route group shares.
namespace yq {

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

nlohmann::ordered_json envelope(int ret, const std::string &msg, nlohmann::ordered_json data = nullptr);
void reply(httplib::Response &res, int status, const nlohmann::ordered_json &body);
// The named field of a request body, or a refusal when it is missing or of another type.
std::string needString(const nlohmann::json &body, const char *key);
std::int64_t needInt(const nlohmann::json &body, const char *key);

} // namespace yq
