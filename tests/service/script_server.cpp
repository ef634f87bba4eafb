/*
 * Runs a loopback TLS server for tests. incomingConnection accepts each socket and buffers its
 * bytes until parseRequest yields one whole request. The request is then stored in requests,
 * requestReceived is emitted, and serve answers according to the public mode and reply fields.
 * mode is read at accept time, to decide whether TLS starts at all, and again for each parsed
 * request, so a test can change it between two requests on one kept-alive connection.
 */
#include "script_server.h"

#include <QSslSocket>
#include <QTimer>

#include <memory>

ScriptServer::ScriptServer(const QSslCertificate &cert, const QSslKey &key, QObject *parent)
    : QTcpServer(parent), m_cert(cert), m_key(key)
{
    // Port 0 lets the system pick a free port. The result of listen is not checked here, so
    // callers check isListening.
    listen(QHostAddress::LocalHost, 0);
}

QUrl ScriptServer::baseUrl() const
{
    // serverPort is the port chosen in the constructor. The trailing slash makes relative paths
    // such as user/info resolve under /v1/.
    return QUrl(QStringLiteral("https://127.0.0.1:%1/v1/").arg(serverPort()));
}

namespace {

// Parses one complete request from buffer; false while more bytes are needed.
bool parseRequest(const QByteArray &buffer, ReceivedRequest &out)
{
    // Nothing is parsed until the blank line after the headers has arrived, so a partial request
    // returns false and the caller keeps buffering.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Lines were split on \n only, so trimmed removes the trailing \r. Method and target are the
    // first two space-separated words.
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() < 2)
        return false;
    out.method = start[0];
    out.path = start[1];
    out.headers.clear();
    // Header names are lower-cased so lookups ignore case. A repeated name keeps its last value,
    // and a line with no colon, or starting with one, is skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length counts as 0. Example: if the headers end at index 40
    // with Content-Length 5, the request is complete only once the buffer holds 49 bytes (40 + 4 +
    // 5).
    const qsizetype length = out.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < end + 4 + length)
        return false;
    out.body = buffer.mid(end + 4, length);
    return true;
}

// Content-Length always matches the body, and Connection: close is added unless keepAlive is set.
// Scripted headers are appended verbatim after these.
QByteArray head(const ScriptedReply &reply, bool keepAlive = false)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!keepAlive)
        text += "Connection: close\r\n";
    for (const auto &[name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

} // namespace

void ScriptServer::incomingConnection(qintptr socketDescriptor)
{
    // The plain TCP socket is a child of the server, so it stays open until the server is
    // destroyed.
    if (mode == Mode::NeverHandshake) {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(socketDescriptor);
        return;   // held open, never read, never answered
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_cert);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Shared with the lambda so the bytes collected for this connection persist between readyRead
    // calls.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        ReceivedRequest request;
        if (!parseRequest(*buffer, request))
            return;
        // Cleared after each parsed request, so the next request on a kept-alive connection starts
        // from an empty buffer.
        buffer->clear();
        requests.append(request);
        // Emitted before serving, so a listener sees the request even in modes that never answer.
        Q_EMIT requestReceived();
        serve(socket, request);
    });
    // A socket that never disconnects is not deleted here; it stays a child of the server until
    // the server is destroyed.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void ScriptServer::serve(QTcpSocket *socket, const ReceivedRequest &)
{
    switch (mode) {
    case Mode::NeverHandshake:
    case Mode::Silent:
        return;
    case Mode::Drop:
        socket->disconnectFromHost();
        return;
    case Mode::Reset:
        socket->abort();
        return;
    case Mode::Raw:
        socket->write(raw);
        socket->disconnectFromHost();
        return;
    case Mode::Answer:
        socket->write(head(reply, keepAlive) + reply.body);
        if (!keepAlive)
            socket->disconnectFromHost();
        return;
    // Drip always closes after the last byte, because head is called without keepAlive. Each tick
    // of the socket-owned timer writes one byte; with an empty body the first tick writes nothing
    // and stops.
    case Mode::Drip: {
        socket->write(head(reply));
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = reply.body;
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
            socket->write(body.mid(*sent, 1));
            if (++*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(dripIntervalMs);
        return;
    }
    }
}
