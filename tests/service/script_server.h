#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <utility>

// What the loopback server answers.
struct ScriptedReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// A request as the server received it; header names in lower case.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

// A small HTTPS server on loopback that answers as told, or misbehaves on purpose.
class ScriptServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Mode {
        Answer,           // answers reply
        NeverHandshake,   // takes the TCP connection but never speaks TLS
        Silent,           // completes TLS, reads the request, never answers
        Drip,             // answers reply's body one byte every dripIntervalMs
        Drop,             // completes TLS, reads the request, closes the connection without a word
        Reset,            // completes TLS, reads the request, resets the connection
        Raw,              // writes raw as it is, status line and framing included, then closes
    };
    Q_ENUM(Mode)

    ScriptServer(const QSslCertificate &cert, const QSslKey &key, QObject *parent = nullptr);
    QUrl baseUrl() const;

    Mode mode = Mode::Answer;
    ScriptedReply reply;
    QByteArray raw;
    int dripIntervalMs = 100;
    bool keepAlive = false;   // Answer mode: keep the connection open for the next request
    QList<ReceivedRequest> requests;

Q_SIGNALS:
    void requestReceived();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(QTcpSocket *socket, const ReceivedRequest &request);

    QSslCertificate m_cert;
    QSslKey m_key;
};
