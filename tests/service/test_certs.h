#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A throwaway self-signed certificate made with openssl in a temporary folder.
class TestCert {
public:
    // san is the subjectAltName, e.g. "IP:127.0.0.1".
    explicit TestCert(const QString &san = QStringLiteral("IP:127.0.0.1"));
    bool isValid() const { return !m_cert.isNull() && !m_key.isNull(); }
    QString certPath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    const QSslCertificate &cert() const { return m_cert; }
    const QSslKey &key() const { return m_key; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QSslCertificate m_cert;
    QSslKey m_key;
    QString m_error;
};
