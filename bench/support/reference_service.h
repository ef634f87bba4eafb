#pragma once

// The reference service on a free loopback port for one benchmark, stopped when this goes. The target
// is set up with yanqi_bench_uses_service (bench/CMakeLists.txt), which names the binary and the corpus.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace bench {

class ReferenceService {
public:
    ReferenceService() = default;
    ReferenceService(const ReferenceService &) = delete;
    ReferenceService &operator=(const ReferenceService &) = delete;
    ~ReferenceService()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // Starts it with the fixture corpus, in test mode when asked; false, with what it printed on
    // stderr, when it is not listening within 20 s.
    bool start(bool testMode = false)
    {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                              m_dataDir.filePath(QStringLiteral("data")), QStringLiteral("--no-default-corpus"),
                              QStringLiteral("--corpus"), QStringLiteral(YANQI_BENCH_CORPUS)};
        if (testMode)
            arguments << QStringLiteral("--test-mode");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(YANQI_BENCH_SERVER), arguments);
        const QRegularExpression listening(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+/v1/)"));
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (m_base.isEmpty() && waited.elapsed() < 20000 && m_process.waitForReadyRead(20000)) {
            output += m_process.readAll();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch())
                m_base = QUrl(match.captured(1));
        }
        if (m_base.isEmpty()) {
            std::fprintf(stderr, "the reference service did not start:\n%s\n", output.constData());
            return false;
        }
        // Its log is not read from here on, only drained, so a full pipe never stalls it.
        QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] { m_process.readAll(); });
        return true;
    }

    QUrl baseUrl() const { return m_base; }
    // The certificate it made for itself, which the client must trust.
    QString certPath() const { return m_dataDir.filePath(QStringLiteral("data/cert.pem")); }

private:
    QTemporaryDir m_dataDir;
    QProcess m_process;
    QUrl m_base;
};

} // namespace bench
