#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

class QThread;

// One GET of an absolute HTTPS address streamed into a file by a thread of its own, which owns the
// connection, decrypts and writes to disk without handing each block to the UI thread; the UI thread
// hears of progress at most every progressIntervalMs. One request, no redirects, no retries.
class HttpDownload : public QObject {
    Q_OBJECT
public:
    struct Options {
        QSslConfiguration sslConfig;  // the service client's trust: its extra CA, peer verification
        int connectTimeoutMs = 3000;  // until the connection is up and encrypted
        int receiveTimeoutMs = 5000;  // longest wait without receiving anything
        qint64 maxBytes = qint64(2) * 1024 * 1024 * 1024;  // a body announced or sent larger is refused
        int progressIntervalMs = 100;
    };

    enum class End { Done, Cancelled, TransferError, FileError };
    struct Result {
        End end = End::TransferError;
        QString message;   // the error's text for TransferError and FileError
        qint64 received = 0;
    };

    // filePath is created or truncated by run(); whatever the end, the file is closed when run() ends.
    HttpDownload(QUrl url, QString filePath, Options options, QObject *parent = nullptr);
    // Stops a running transfer and waits for its thread.
    ~HttpDownload() override;

    // Runs the transfer to its end; call once.
    QCoro::Task<Result> run();
    // Stops the transfer; run() then ends with Cancelled. Safe before run() and after its end.
    void cancel();

    // The status line and headers of an answer, as far as a download needs them.
    struct Head {
        int status = 0;
        qint64 contentLength = -1;  // -1: none announced
        bool chunked = false;
        QString error;              // non-empty: the head is unusable
    };
    // head holds the bytes up to and without the empty line that ends it.
    static Head parseHead(QByteArrayView head);

Q_SIGNALS:
    // received and total in bytes; total is -1 when the server announced no size. At most one report
    // every progressIntervalMs, and always one when the last byte has arrived.
    void progress(qint64 received, qint64 total);
    void finished(const HttpDownload::Result &result);

private:
    class Worker;
    void onWorkerEnded(Result result);

    QUrl m_url;
    QString m_filePath;
    Options m_options;
    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    Worker *m_worker = nullptr;
};
