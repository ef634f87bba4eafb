/*
 * Declares the record types that Store returns and Store itself, which wraps one SQLite connection
 * behind a mutex. User, MailCode, FeedbackRow and LogRow mirror query columns one to one;
 * TokenInfo carries a token's owner, expiry and renewed flag with a state that defaults to
 * Unknown, the value checkToken gives when no row matches.
 */
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The forward declaration keeps sqlite3.h out of every file that includes this header; only
// store.cpp needs the full type.
struct sqlite3;

namespace yq {

struct User {
    std::int64_t id = 0;
    std::string mail;
    std::string pswHash;
    std::string registDate;
};

enum class TokenState { Valid, Expired, Unknown };

struct TokenInfo {
    TokenState state = TokenState::Unknown;
    std::int64_t userId = 0;
    std::int64_t expiresAt = 0;
    bool renewed = false;
};

struct MailCode {
    std::string code;
    std::int64_t createdAt = 0;
    std::int64_t expiresAt = 0;
    int attempts = 0;
};

struct FeedbackRow {
    std::string mail;
    std::string name;
    std::string content;
    std::int64_t createdAt = 0;
};

struct LogRow {
    std::int64_t type = 0;
    std::string platform;
    // Empty when the stored value was SQL NULL, as distinct from an empty string.
    std::optional<std::string> value;
    std::int64_t createdAt = 0;
};

// The service's SQLite store: accounts, tokens (kept only as SHA-256 hashes), verification codes,
// feedback and remote log lines. One connection, serialised by a mutex; statements are always prepared.
class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Must return true before any other member is called; on false, error holds the SQLite or
    // schema message.
    bool open(const std::string &path, std::string &error);

    std::optional<User> userByMail(const std::string &mail);
    std::optional<User> userById(std::int64_t id);
    // nullopt when the address is taken.
    std::optional<std::int64_t> createUser(const std::string &mail, const std::string &pswHash,
                                           const std::string &registDate);
    void setPswHash(std::int64_t userId, const std::string &pswHash);

    // Returns the new token (64 hex digits); only its hash is stored.
    std::string issueToken(std::int64_t userId, std::int64_t expiresAt);
    // now must use the same unit as the expiresAt given to issueToken, since the two are compared
    // directly.
    TokenInfo checkToken(const std::string &token, std::int64_t now);
    void markRenewed(const std::string &token);
    void deleteToken(const std::string &token);
    void deleteUserTokens(std::int64_t userId);
    // True only when a stored token matched.
    bool setTokenExpiry(const std::string &token, std::int64_t expiresAt);

    std::optional<MailCode> mailCode(const std::string &mail, const std::string &type);
    void putMailCode(const std::string &mail, const std::string &type, const MailCode &code);
    void bumpMailCodeAttempts(const std::string &mail, const std::string &type);
    void deleteMailCode(const std::string &mail, const std::string &type);

    void addFeedback(std::int64_t userId, const std::string &name, const std::string &content, std::int64_t now);
    void addLog(std::int64_t type, const std::string &platform, const std::optional<std::string> &value,
                std::optional<std::int64_t> userId, std::int64_t now);
    std::vector<FeedbackRow> feedback();
    std::vector<LogRow> logs();

private:
    // Defined only in store.cpp, so statement handling stays private to it.
    class Stmt;
    void exec(const char *sql);

    // Held by each public method for its whole run, so calls from several threads never interleave
    // on db_.
    std::mutex mutex_;
    sqlite3 *db_ = nullptr;
};

} // namespace yq
