/*
 * Keeps the update description and the installer files under the data directory, and signs
 * installers with Ed25519. loadKey reads a PEM private key through OpenSSL, takes its 32-byte seed
 * and turns it into a libsodium key pair; until it succeeds, hasKey_ stays false and no signature
 * is made. latest reads update.json, checks it and builds the client payload, adding a Base64
 * signature when the named file exists. publish rewrites the description and can generate a test
 * installer, signing it while its bytes are in memory. Signatures are cached per file name under
 * mutex_, keyed by size and modification time, so a file is read again only when it changes.
 */
#include "update_host.h"

#include "text_util.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace yq {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const char *const descriptionName = "update.json";

// The bytes go to a sibling ".tmp" file, which the rename then moves over the target, so readers
// do not see a partly written target; the inner block closes the stream before the rename.
bool writeFileAtomically(const fs::path &path, std::string_view bytes, std::string &error)
{
    // For example, update.json is first written as update.json.tmp.
    const fs::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    // fs::rename replaces an existing target, so this works the same for a first write and for an
    // update.
    fs::rename(tmp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

UpdateHost::UpdateHost(fs::path dataDir, std::string signingKeyPath)
    : dataDir_(std::move(dataDir)), keyPath_(std::move(signingKeyPath))
{
}

bool UpdateHost::loadKey(std::string &error)
{
    std::FILE *f = std::fopen(keyPath_.c_str(), "rb");
    if (!f) {
        error = "cannot open the update signing key " + keyPath_;
        return false;
    }
    // Any PEM private key type parses here; the Ed25519 type is checked below.
    EVP_PKEY *key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key) {
        error = "cannot read the update signing key " + keyPath_;
        return false;
    }
    unsigned char seed[32];
    size_t seedLen = sizeof seed;
    // The raw private key of an Ed25519 key is its 32-byte seed; any other key type or length
    // fails the whole check.
    const bool ok = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519
        && EVP_PKEY_get_raw_private_key(key, seed, &seedLen) == 1 && seedLen == sizeof seed;
    EVP_PKEY_free(key);
    if (!ok) {
        error = "the update signing key is not an Ed25519 key";
        return false;
    }
    // libsodium expands the seed into its 64-byte secret key and the 32-byte public key; the local
    // seed copy is wiped right after.
    crypto_sign_seed_keypair(publicKey_, secretKey_, seed);
    sodium_memzero(seed, sizeof seed);
    hasKey_ = true;
    return true;
}

// Meaningful only after loadKey has succeeded.
std::string UpdateHost::publicKeyBase64() const
{
    return base64Encode(std::string_view(reinterpret_cast<const char *>(publicKey_), sizeof publicKey_));
}

// Creates the files directory on every call, then leaves an existing update.json untouched. Only
// when it is absent does it write a default description: version 1.0.1, ver_num 1001, and a setup
// file name.
bool UpdateHost::ensureDescription(std::string &error)
{
    const fs::path path = dataDir_ / descriptionName;
    std::error_code ec;
    fs::create_directories(dataDir_ / "files", ec);
    if (fs::exists(path, ec))
        return true;
    // ordered_json keeps keys in insertion order, so the file lists them as written here.
    ordered_json desc;
    desc["version"] = "1.0.1";
    desc["ver_num"] = 1001;
    desc["desc"] = "首个公开测试版本：素材检索、文章写作与导出、账户与反馈。";
    desc["file"] = "yanqi-setup-1.0.1.exe";
    return writeFileAtomically(path, desc.dump(2) + "\n", error);
}

std::optional<ordered_json> UpdateHost::latest(int port, std::string &error)
{
    std::ifstream in(dataDir_ / descriptionName, std::ios::binary);
    if (!in) {
        error = "update.json is missing";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, broken JSON parses to a discarded value, which is not an object, so it
    // ends in the error below.
    const json desc = json::parse(text, nullptr, false);
    // ver_num is copied whatever its type; only version and desc must be strings.
    if (!desc.is_object() || !desc.contains("version") || !desc["version"].is_string()
        || !desc.contains("ver_num") || !desc.contains("desc")
        || !desc["desc"].is_string()) {
        error = "update.json needs \"version\" (text), \"ver_num\" and \"desc\" (text)";
        return std::nullopt;
    }
    ordered_json data;
    data["version"] = desc["version"];
    data["ver_num"] = desc["ver_num"];
    std::optional<std::string> file;
    // A file name that fails isSafeFileName is treated as absent, so it gives neither a URL nor a
    // signature.
    if (desc.contains("file") && desc["file"].is_string() && isSafeFileName(desc["file"].get<std::string>()))
        file = desc["file"].get<std::string>();
    if (desc.contains("url") && desc["url"].is_string()) {
        data["url"] = desc["url"];
    } else if (file) {
        data["url"] = "https://127.0.0.1:" + std::to_string(port) + "/files/" + *file;
    } else {
        error = "update.json needs \"url\" or a plain \"file\" name";
        return std::nullopt;
    }
    data["desc"] = desc["desc"];
    // sig is added only when the key is loaded and the file exists under files/; otherwise the
    // payload goes out without it.
    if (file) {
        if (auto sig = signature(*file))
            data["sig"] = base64Encode(*sig);
    }
    return data;
}

bool UpdateHost::publish(const json &desc, std::string &error)
{
    if (!desc.is_object()) {
        error = "description must be an object";
        return false;
    }
    // The stored description is the given object without "size"; "size" only drives generating an
    // installer.
    json stored = desc;
    stored.erase("size");
    if (desc.contains("size")) {
        // 256u << 20 is 268435456 bytes. The content is one text line naming the file, repeated
        // and cut to exactly size bytes; size 0 gives an empty file.
        if (!desc["size"].is_number_unsigned() || !desc.contains("file") || !desc["file"].is_string()
            || !isSafeFileName(desc["file"].get<std::string>()) || desc["size"].get<std::uint64_t>() > (256u << 20)) {
            error = "\"size\" needs a plain \"file\" name and at most 256 MB";
            return false;
        }
        const auto size = desc["size"].get<std::size_t>();
        std::string bytes;
        bytes.reserve(size);
        const std::string pattern = "yanqi installer " + desc["file"].get<std::string>() + "\n";
        while (bytes.size() < size)
            bytes += pattern;
        bytes.resize(size);
        std::error_code ec;
        fs::create_directories(dataDir_ / "files", ec);
        const std::string name = desc["file"].get<std::string>();
        const fs::path path = dataDir_ / "files" / name;
        // When the installer write fails, update.json is left as it was.
        if (!writeFileAtomically(path, bytes, error))
            return false;
        // Signed now, while the bytes are at hand: the next "latest" answers at once however large the file.
        if (hasKey_)
            remember(name, path, sign(bytes));
    }
    // Written last, so a description naming a generated file appears only after that file is in
    // place.
    return writeFileAtomically(dataDir_ / descriptionName, stored.dump(2) + "\n", error);
}

// Accepts only ASCII letters, digits, '.', '-' and '_', 1 to 128 characters, with no leading dot
// and no "..", so the name cannot leave the files directory. For example, "setup-1.0.exe" passes,
// while "../x", ".env" and "a/b" fail.
bool UpdateHost::isSafeFileName(const std::string &name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return name.find("..") == std::string::npos;
}

// Gives a path only when the name passes the check and a regular file is there at the time of the
// call.
std::optional<fs::path> UpdateHost::filePath(const std::string &name) const
{
    if (!isSafeFileName(name))
        return std::nullopt;
    const fs::path path = dataDir_ / "files" / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

std::optional<std::string> UpdateHost::signature(const std::string &name)
{
    if (!hasKey_)
        return std::nullopt;
    const auto path = filePath(name);
    if (!path)
        return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(*path, ec);
    const auto mtime = fs::last_write_time(*path, ec);
    if (ec)
        return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        // A cached signature is used only while the file's size and mtime equal the recorded ones.
        if (auto it = sigCache_.find(name); it != sigCache_.end() && it->second.size == size && it->second.mtime == mtime)
            return it->second.sig;
    }
    // A file put there by hand: read in one piece and signed outside the lock, so that one large file
    // holds up no other request.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream in(*path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Besides a short read, any byte left after size bytes means the file grew while it was read.
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size()) || in.peek() != std::ifstream::traits_type::eof())
        return std::nullopt; // unreadable, or replaced while we read it
    std::string sig = sign(bytes);
    std::lock_guard lock(mutex_);
    // Two requests for the same uncached file may both sign it; the later store wins.
    sigCache_[name] = {size, mtime, sig};
    return sig;
}

// Detached signature of crypto_sign_BYTES (64) bytes under secretKey_; both callers check hasKey_
// before calling it.
std::string UpdateHost::sign(std::string_view bytes) const
{
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), secretKey_);
    return sig;
}

// Size and mtime are read after the write, so the entry matches what signature() will see. On an
// error nothing is cached, and the file is signed on its first request instead.
void UpdateHost::remember(const std::string &name, const fs::path &path, std::string sig)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    const auto mtime = fs::last_write_time(path, ec);
    if (ec)
        return;
    std::lock_guard lock(mutex_);
    sigCache_[name] = {size, mtime, std::move(sig)};
}

} // namespace yq
