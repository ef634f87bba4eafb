#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace yq {

// The update description (DIR/update.json) and the installer files it names (DIR/files/), each served
// with a detached Ed25519 signature over the file's bytes made with the development signing key.
class UpdateHost {
public:
    UpdateHost(std::filesystem::path dataDir, std::string signingKeyPath);

    // Loads the PEM signing key; without it installers are served unsigned.
    bool loadKey(std::string &error);
    bool hasKey() const { return hasKey_; }
    std::string publicKeyBase64() const;

    // Creates the default description (the current version) when missing.
    bool ensureDescription(std::string &error);
    // The "latest" payload: "version", "ver_num", "url", "desc", and "sig" (Base64) when the file is here.
    std::optional<nlohmann::ordered_json> latest(int port, std::string &error);
    // Writes a description and, when "size" is given, an installer of that many bytes (tests).
    bool publish(const nlohmann::json &desc, std::string &error);

    static bool isSafeFileName(const std::string &name);
    std::optional<std::filesystem::path> filePath(const std::string &name) const;
    // Raw 64-byte signature of the named file.
    std::optional<std::string> signature(const std::string &name);

private:
    std::string sign(std::string_view bytes) const;
    void remember(const std::string &name, const std::filesystem::path &path, std::string sig);

    std::filesystem::path dataDir_;
    std::string keyPath_;
    bool hasKey_ = false;
    unsigned char secretKey_[64] = {};
    unsigned char publicKey_[32] = {};
    std::mutex mutex_;
    struct CachedSig {
        std::uintmax_t size;
        std::filesystem::file_time_type mtime;
        std::string sig;
    };
    std::map<std::string, CachedSig> sigCache_;
};

} // namespace yq
