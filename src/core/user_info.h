#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The account record; logged in means that mail is not empty.
struct UserInfo {
    QString mail;
    QString registDate;

    static UserInfo empty() { return {}; }
    bool isLoggedIn() const { return !mail.isEmpty(); }

    // Takes "mail" and "regist_date", both required texts; other keys are ignored.
    static std::optional<UserInfo> fromJson(const nlohmann::ordered_json &json);
    // {"mail": …, "regist_date": …}, keys in this order.
    nlohmann::ordered_json toJson() const;

    bool operator==(const UserInfo &) const = default;
};
