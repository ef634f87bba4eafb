/*
 * Stands in for the credential store in tests and keeps the token in memory. While reachable is
 * false, every call fails, and writes counts only the successful writes.
 */
#pragma once

#include "credential_store.h"

// An in-memory credential store that a test can make unreachable.
class FakeCredentialStore final : public CredentialStore {
public:
    bool reachable = true;
    std::optional<QString> token;
    int writes = 0;

    QCoro::Task<ReadResult> readToken() override
    {
        // An empty ReadResult marks an unreachable store, unlike {true, nullopt}, which is a
        // reachable store without a token.
        if (!reachable)
            co_return ReadResult{};
        co_return ReadResult{true, token};
    }
    QCoro::Task<bool> writeToken(QString value) override
    {
        if (!reachable)
            co_return false;
        ++writes;
        token = value;
        co_return true;
    }
    QCoro::Task<bool> removeToken() override
    {
        if (!reachable)
            co_return false;
        token.reset();
        co_return true;
    }
};
