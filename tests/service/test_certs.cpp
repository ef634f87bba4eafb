/*
 * Creates a self-signed P-256 certificate and an unencrypted key in the object's temporary folder
 * by running the openssl program named by YANQI_TEST_OPENSSL, then loads both. On any failure the
 * reason goes to m_error and the certificate or key stays null, which makes isValid false.
 */
#include "test_certs.h"

#include <QFile>
#include <QProcess>

TestCert::TestCert(const QString &san)
{
    const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral(YANQI_TEST_OPENSSL),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath(), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=yanqi test"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + san});
    // Waits at most 30 seconds. A time-out or a non-zero exit keeps openssl's standard error as
    // the message.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(openssl.readAllStandardError());
        return;
    }
    QFile certFile(certPath());
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read the generated files");
        return;
    }
    m_cert = QSslCertificate(certFile.readAll(), QSsl::Pem);
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
}
