#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

// Checks that a downloaded installer comes from us before anything starts it.
class InstallerVerifier {
public:
    virtual ~InstallerVerifier() = default;
    // path: the installer on disk; url: where it was downloaded from. True only for a valid signature.
    virtual QCoro::Task<bool> verify(QString path, QUrl url) = 0;

    // Windows: the system's Authenticode trust check. Elsewhere: SodiumSigVerifier with the build's key.
    static std::shared_ptr<InstallerVerifier> platformDefault();
};

// The detached Ed25519 signature served beside the installer (url + ".sig", 64 raw bytes), checked with
// libsodium against a Base64 public key.
class SodiumSigVerifier final : public InstallerVerifier {
public:
    explicit SodiumSigVerifier(QByteArray publicKeyBase64);
    QCoro::Task<bool> verify(QString path, QUrl url) override;

    // The check itself, blocking: the whole file against a 64-byte signature.
    static bool verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKeyBase64);

private:
    QByteArray m_publicKey;
};
