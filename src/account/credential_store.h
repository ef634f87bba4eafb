#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Where the login token is kept when the operating system offers a credential store.
class CredentialStore {
public:
    struct ReadResult {
        bool reachable = false;       // false: no credential store here, use the fallback
        std::optional<QString> token; // the stored token, when there is one
    };

    virtual ~CredentialStore() = default;
    virtual QCoro::Task<ReadResult> readToken() = 0;
    // false when the store cannot be reached (the caller falls back).
    virtual QCoro::Task<bool> writeToken(QString token) = 0;
    virtual QCoro::Task<bool> removeToken() = 0;
};

// The system's store through QtKeychain: Windows Credential Manager, the Secret Service on Linux.
// It never falls back to a file of its own: that fallback belongs to the caller.
std::shared_ptr<CredentialStore> makeSystemCredentialStore();
