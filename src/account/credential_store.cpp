#include "credential_store.h"

#include "account_log.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"yanqi"_s;
const QString tokenKey = u"cur_token"_s;

// Entry not found is an answer from a reachable store; everything else means the store is not usable.
bool storeUnreachable(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

// The Secret Service is reached over the session bus; without one, asking would only start a bus (or
// wait for one) to learn that there is no store.
bool sessionBusPresent()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(u"bus"_s));
#else
    return true;
#endif
}

template <typename JobT>
QCoro::Task<QKeychain::Error> runJob(JobT *job)
{
    if (!sessionBusPresent())
        co_return QKeychain::NoBackendAvailable;
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(tokenKey);
    QPointer<JobT> guard(job);
    // A backend may finish inside start(); the flag keeps the wait from missing that.
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done)
        co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = guard ? guard->error() : QKeychain::OtherError;
    if (guard && storeUnreachable(error))
        qCDebug(lcAccount).noquote() << "credential store:" << guard->errorString();
    co_return error;
}

class KeychainCredentialStore final : public CredentialStore {
public:
    QCoro::Task<ReadResult> readToken() override
    {
        std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(serviceName));
        const QKeychain::Error error = co_await runJob(job.get());
        if (storeUnreachable(error))
            co_return ReadResult{};
        if (error == QKeychain::EntryNotFound)
            co_return ReadResult{true, std::nullopt};
        co_return ReadResult{true, job->textData()};
    }

    QCoro::Task<bool> writeToken(QString token) override
    {
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(serviceName));
        job->setTextData(token);
        co_return !storeUnreachable(co_await runJob(job.get()));
    }

    QCoro::Task<bool> removeToken() override
    {
        std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(serviceName));
        co_return !storeUnreachable(co_await runJob(job.get()));
    }
};

} // namespace

std::shared_ptr<CredentialStore> makeSystemCredentialStore()
{
    return std::make_shared<KeychainCredentialStore>();
}
