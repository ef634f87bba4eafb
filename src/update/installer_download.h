#pragma once

#include "http_download.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

// One download of an installer, streamed to disk: the bytes go to "<path>.part" as they arrive and the
// file is renamed to path only when complete; a failed or cancelled download leaves no file behind.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    // Whatever the server announces, no installer is larger.
    static constexpr qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int progressIntervalMs = 100;

    enum class End { Done, Cancelled, TransferError, OtherError };
    struct Result {
        End end = End::OtherError;
        QString message; // the error's text for TransferError and OtherError
    };

    InstallerDownload(QUrl url, QString path, QObject *parent = nullptr);
    ~InstallerDownload() override;

    // Runs the download to its end; call once.
    QCoro::Task<Result> run();
    // Stops a running download; run() then ends with Cancelled.
    void cancel();

    static QString partialPath(const QString &path) { return path + QStringLiteral(".part"); }

Q_SIGNALS:
    // received and total in bytes; total is -1 when the server announced no size. At most one report
    // every progressIntervalMs, and always one when the last byte has arrived.
    void progress(qint64 received, qint64 total);

private:
    QUrl m_url;
    QString m_path;
    std::unique_ptr<HttpDownload> m_transfer;
    bool m_running = false;
    bool m_cancelRequested = false;
};
