#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// What the service says of its newest build ("latest").
struct UpdateInfo {
    QString version;   // shown with a leading "V"
    qint64 verNum = 0; // build number, compared with the running one
    QString url;       // absolute address of the installer
    QString desc;      // what is new, line breaks kept

    // All four keys with their exact types, or nothing: a number given as text or as a fraction is
    // unreadable.
    static std::optional<UpdateInfo> fromJson(const nlohmann::ordered_json &data);
    // Newer than the running build.
    bool isNewer() const;
};
