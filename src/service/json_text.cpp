/*
 * Produces the compact bytes that are sent and signed: non-ASCII stays raw UTF-8 and invalid UTF-8
 * is replaced. String values become their bare text, without quotes.
 */
#include "json_text.h"

#include <nlohmann/json.hpp>

QByteArray jsonBytes(const nlohmann::ordered_json &value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString jsonText(const nlohmann::ordered_json &value)
{
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return QString::fromUtf8(jsonBytes(value));
}
