/*
 * Builds the {"ret", "msg", "data"} answer object, writes it to a cpp-httplib response as JSON,
 * and reads typed fields from a request body. A field that is missing or of the wrong type throws
 * a Refusal with retBadRequest and a message naming the key.
 */
#include "envelope.h"

#include <httplib.h>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json envelope(int ret, const std::string &msg, ordered_json data)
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
    // The -1 indent gives compact output. Invalid UTF-8 in any string is replaced instead of
    // making dump throw.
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
    // Only JSON integers pass, so 1.0 or "1" is refused. An unsigned value above INT64_MAX is
    // refused too, so the conversion below cannot wrap.
    if (it == body.end() || !it->is_number_integer()
        || (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        throw Refusal{retBadRequest, std::string("缺少参数或参数类型错误：") + key};
    return it->get<std::int64_t>();
}

} // namespace yq
