/*
 * Reads the service's description of its newest build from JSON into UpdateInfo. An object that
 * lacks one of the four keys, or gives one with the wrong type, yields nothing. The parsed build
 * number can then be compared with the running build's.
 */
#include "update_info.h"

#include "build_settings.h"

#include <nlohmann/json.hpp>

namespace {

// Yields text only for a present key holding a JSON string; the UTF-8 bytes are decoded with their
// stored length.
std::optional<QString> textField(const nlohmann::ordered_json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    const auto &text = it->get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<UpdateInfo> UpdateInfo::fromJson(const nlohmann::ordered_json &data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto num = data.find("ver_num");
    if (num == data.end() || !num->is_number_integer())
        return std::nullopt;
    auto version = textField(data, "version");
    auto url = textField(data, "url");
    auto desc = textField(data, "desc");
    if (!version || !url || !desc)
        return std::nullopt;
    UpdateInfo info;
    info.version = std::move(*version);
    // An unsigned beyond the signed range is no build number we could ever be behind.
    if (num->is_number_unsigned() && num->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    // Reached only when the value fits in qint64, because an unsigned value above INT64_MAX was
    // refused just before.
    info.verNum = num->get<qint64>();
    info.url = std::move(*url);
    info.desc = std::move(*desc);
    return info;
}

// Strictly greater, so a build number equal to the running one counts as not newer.
bool UpdateInfo::isNewer() const
{
    return verNum > BuildSettings::buildNumber;
}
