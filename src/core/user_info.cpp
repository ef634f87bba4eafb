/*
 * Converts the account record to and from a JSON object with the keys mail and regist_date.
 */
#include "user_info.h"

#include <nlohmann/json.hpp>

std::optional<UserInfo> UserInfo::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto mail = json.find("mail");
    const auto date = json.find("regist_date");
    // A missing key or a non-string value gives nullopt rather than a partial record.
    if (mail == json.end() || date == json.end() || !mail->is_string() || !date->is_string())
        return std::nullopt;
    return UserInfo{QString::fromStdString(mail->get<std::string>()),
                    QString::fromStdString(date->get<std::string>())};
}

nlohmann::ordered_json UserInfo::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["mail"] = mail.toStdString();
    json["regist_date"] = registDate.toStdString();
    return json;
}
