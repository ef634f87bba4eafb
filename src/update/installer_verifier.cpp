/*
 * Implements the installer checks. On Windows, an Authenticode trust check runs on a worker
 * thread. Elsewhere, a libsodium Ed25519 detached signature is fetched from the address plus
 * ".sig", limited to 64 bytes, and checked against the file on a worker thread. platformDefault()
 * picks one at compile time; the Windows class is private to this file.
 */
#include "installer_verifier.h"

#include "build_settings.h"
#include "http_mgr.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// crypto_sign_BYTES is the Ed25519 signature size, 64 bytes.
constexpr qsizetype sigBytes = crypto_sign_BYTES;

#ifdef Q_OS_WIN
// WinVerifyTrust with the Authenticode policy: a valid signature whose chain ends in a trusted root, no UI.
bool verifyAuthenticode(const QString &path)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for every certificate in the chain, not only the signer's.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // INVALID_HANDLE_VALUE as the window means no interactive user; together with WTD_UI_NONE,
    // nothing is shown.
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE; // frees the state the check kept
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    if (status != ERROR_SUCCESS)
        qDebug().noquote() << "Authenticode check of" << path << "failed:" << Qt::hex << status;
    return status == ERROR_SUCCESS;
}

class AuthenticodeVerifier final : public InstallerVerifier {
public:
    QCoro::Task<bool> verify(QString path, QUrl) override
    {
        // Revocation checks may go to the network: off the UI thread.
        QFuture<bool> check = QtConcurrent::run([path] { return verifyAuthenticode(path); });
        co_return co_await check;
    }
};
#endif

// The reply is freed with deleteLater, so it is destroyed by the event loop after the coroutine
// drops it, not while it may still be delivering a signal.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace

std::shared_ptr<InstallerVerifier> InstallerVerifier::platformDefault()
{
#ifdef Q_OS_WIN
    return std::make_shared<AuthenticodeVerifier>();
#else
    return std::make_shared<SodiumSigVerifier>(QByteArray(BuildSettings::updatePubKey));
#endif
}

SodiumSigVerifier::SodiumSigVerifier(QByteArray publicKeyBase64) : m_publicKey(std::move(publicKeyBase64)) {}

bool SodiumSigVerifier::verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKeyBase64)
{
    // sodium_init returns 1 when already initialised, so only a negative result is a failure; a
    // signature of the wrong length is refused before any work.
    if (sodium_init() < 0 || signature.size() != sigBytes)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    size_t keyLen = 0;
    // The Base64 key must decode to exactly the public key size; keyLen catches a shorter key.
    if (sodium_base642bin(key, sizeof key, publicKeyBase64.constData(), size_t(publicKeyBase64.size()), nullptr,
                          &keyLen, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0
        || keyLen != sizeof key) {
        qDebug() << "The update key is no Ed25519 public key";
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Mapped, not read: an installer of any size costs no heap.
    const qint64 size = file.size();
    static const unsigned char empty = 0;
    // Mapping zero bytes fails, so an empty file is checked against a one-byte placeholder with
    // length 0.
    const uchar *bytes = size > 0 ? file.map(0, size) : &empty;
    if (!bytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), bytes,
                                       static_cast<unsigned long long>(size), key)
        == 0;
}

QCoro::Task<bool> SodiumSigVerifier::verify(QString path, QUrl url)
{
    QUrl sigUrl = url;
    sigUrl.setPath(url.path(QUrl::FullyEncoded) + u".sig"_s, QUrl::TolerantMode);
    QNetworkReply *sent = HttpMgr::instance().getUrl(sigUrl);
    if (!sent)
        co_return false;
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    // A signature is 64 bytes: anything longer is no signature, and is not read further.
    QByteArray signature;
    bool tooLong = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        // At most 65 bytes are ever kept: one byte over the limit is enough to know the body is
        // too long.
        signature += reply->read(sigBytes + 1 - signature.size());
        if (signature.size() > sigBytes) {
            tooLong = true;
            reply->abort();
        }
    });
    co_await qCoro(reply.get()).waitForFinished();
    if (!tooLong)
        signature += reply->read(sigBytes + 1 - signature.size());
    // The abort also leaves an error on the reply; tooLong and the size check refuse the answer
    // either way.
    if (reply->error() != QNetworkReply::NoError || tooLong || signature.size() != sigBytes) {
        qDebug().noquote() << "No signature for" << url.toString() << reply->errorString();
        co_return false;
    }
    // The key is copied and captured by value, so the worker thread never touches this object.
    const QByteArray key = m_publicKey;
    // Hashing the whole installer takes a while: off the UI thread.
    QFuture<bool> check = QtConcurrent::run([path, signature, key] { return verifyFile(path, signature, key); });
    const bool ok = co_await check;
    co_return ok;
}
