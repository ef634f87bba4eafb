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

ordered_json statusEnvelope(int status)
{
    switch (status) {
    case 404: return envelope(retNotFound, "接口不存在");
    case 408: return envelope(retBadRequest, "请求超时");
    case 413: return envelope(retTooLarge, "请求内容过大");
    case 415: return envelope(retBadRequest, "不支持的内容编码");
    default: return envelope(retBadRequest, "请求格式错误");
    }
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

} // namespace yq
