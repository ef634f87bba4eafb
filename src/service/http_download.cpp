/*
 * Streams one HTTPS GET into a file on a thread of its own. run() moves a Worker onto a new
 * QThread, and the Worker drives a QSslSocket by hand: it writes the request, parses the head with
 * parseHead, and passes the body through fixed-length, chunked or until-close framing into batched
 * file writes. Every end goes through Worker::stop, which tears down the timer, socket and file
 * once and posts the Result to the owner's thread. There onWorkerEnded joins the thread and emits
 * finished, which run() awaits. Cancelling sets a shared atomic flag checked on each read and also
 * posts a stop.
 */
#include "http_download.h"

#include "http_result.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// A head that is still without its blank line past this many bytes ends the transfer.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Bounds one chunk-size, chunk-end or trailer line, counting partial pieces kept across feeds, so
// m_line cannot grow without limit.
constexpr qsizetype maxChunkLineBytes = 4096;
// Size of each socket read into m_buffer.
constexpr qsizetype readPieceBytes = 256 * 1024;
// The socket hands over each TLS record's few kilobytes on its own: they go to disk in pieces this large.
constexpr qsizetype writePieceBytes = 256 * 1024;
// What the socket holds before we take it; we take it on the same thread at once, so this only bounds
// how much one wake-up decrypts and keeps memory flat.
constexpr qint64 socketBufferBytes = 256 * 1024;

// Appends the reason in brackets to the name of NetFailure::BadResponse, e.g. badResponse("head
// too large") gives that name followed by " (head too large)".
QString badResponse(const QString &why)
{
    return netFailureName(NetFailure::BadResponse) + u" ("_s + why + u')';
}

// The proxy QNetworkAccessManager would take for this address; the socket tunnels through it.
QNetworkProxy proxyFor(const QUrl &url)
{
    // Takes the first proxy in the system's list that can tunnel; a NoProxy or DefaultProxy entry
    // ends the search, and a list without a tunnelling proxy gives a direct connection.
    for (const QNetworkProxy &proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            break;
        if (proxy.capabilities() & QNetworkProxy::TunnelingCapability)
            return proxy;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

// Accepts digits only, with no sign, blanks or prefix; empty text or more than maxDigits
// characters gives nullopt. The digit limits keep the value inside qint64: 15 hex digits stay
// below 2^60, 18 decimal digits below 10^18.
std::optional<qint64> plainNumber(QByteArrayView text, int base, qsizetype maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        // -1 marks any character that is not a digit of the base, which rejects the whole text.
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// Undoes chunked framing as the bytes come, handing on the body's pieces.
class ChunkedBody {
public:
    // Size reads a chunk-size line, Data hands m_left bytes on, DataEnd expects the CRLF after
    // them, Trailer skips lines until an empty one, and Done and Bad are final.
    enum class State { Size, Data, DataEnd, Trailer, Done, Bad };
    State state() const { return m_state; }

    // Hands each piece of body in data to out (which returns false to stop); returns false when the
    // framing is broken or out stopped.
    template <typename Out>
    bool feed(const char *data, qsizetype size, Out &&out)
    {
        qsizetype at = 0;
        // The loop stops at Done even with bytes left over, so anything after the last chunk is
        // ignored.
        while (at < size && m_state != State::Done && m_state != State::Bad) {
            if (m_state == State::Data) {
                // Body bytes go straight to out without being copied into m_line, at most as many
                // as the current chunk still owes.
                const qsizetype take = qsizetype(std::min<qint64>(m_left, size - at));
                if (!out(data + at, take))
                    return false;
                at += take;
                m_left -= take;
                if (m_left == 0)
                    m_state = State::DataEnd;
                continue;
            }
            // The other states gather a line up to and including its '\n'; without one, the rest
            // of data waits in m_line for the next feed.
            const auto *nl = static_cast<const char *>(std::memchr(data + at, '\n', size_t(size - at)));
            const qsizetype take = nl ? qsizetype(nl - (data + at)) + 1 : size - at;
            if (m_line.size() + take > maxChunkLineBytes) {
                m_state = State::Bad;
                break;
            }
            m_line.append(data + at, take);
            at += take;
            if (nl)
                takeLine();
        }
        return m_state != State::Bad;
    }

private:
    void takeLine()
    {
        // Every framing line must end in CRLF; a bare LF makes the framing Bad.
        if (!m_line.endsWith("\r\n")) {
            m_state = State::Bad;
            return;
        }
        QByteArrayView line(m_line.constData(), m_line.size() - 2);
        switch (m_state) {
        case State::Size: {
            const qsizetype ext = line.indexOf(';');
            // Chunk extensions after ';' are dropped and blanks trimmed, so "1a;name=x" gives a
            // 26-byte chunk.
            const QByteArrayView digits = (ext < 0 ? line : line.first(ext)).trimmed();
            const std::optional<qint64> size = plainNumber(digits, 16, 15);
            if (!size)
                m_state = State::Bad;
            else if (*size == 0)
                m_state = State::Trailer;
            else {
                m_left = *size;
                m_state = State::Data;
            }
            break;
        }
        case State::DataEnd:
            m_state = line.isEmpty() ? State::Size : State::Bad;
            break;
        case State::Trailer:
            // Trailer lines other than the empty one are skipped unread.
            if (line.isEmpty())
                m_state = State::Done;
            break;
        default:
            break;
        }
        m_line.clear();
    }

    State m_state = State::Size;
    QByteArray m_line;
    qint64 m_left = 0;
};

} // namespace

// Splits head on CRLF into views, checks the status line, then reads only the headers that decide
// framing and encoding. The first problem found returns at once, with error naming the part
// refused.
HttpDownload::Head HttpDownload::parseHead(QByteArrayView head)
{
    Head out;
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> list;
        qsizetype from = 0;
        // Each CRLF-separated piece becomes a view into head, the last running to its end:
        // "A\r\nB" gives "A" and "B".
        while (from <= head.size()) {
            qsizetype end = head.indexOf("\r\n", from);
            if (end < 0)
                end = head.size();
            list.append(head.sliced(from, end - from));
            from = end + 2;
        }
        return list;
    }();
    // "HTTP/1.1 200 OK": the version, one space, three digits, then a space or nothing.
    const QByteArrayView statusLine = lines.value(0);
    // "HTTP/1.1 200" is exactly 12 bytes; anything longer must have a space after the code before
    // the reason text.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || statusLine[8] != ' '
        || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        out.error = u"status line"_s;
        return out;
    }
    const std::optional<qint64> status = plainNumber(statusLine.sliced(9, 3), 10, 3);
    // Three digits parse to 0 to 999; codes below 100 are refused.
    if (!status || *status < 100) {
        out.error = u"status line"_s;
        return out;
    }
    out.status = int(*status);

    bool hasLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A folded line or a name with blanks may be read differently by a proxy: not trusted.
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t')) {
            out.error = u"header line"_s;
            return out;
        }
        // Names are lowered so they compare without case; values are trimmed of blanks at both
        // ends.
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            const std::optional<qint64> length = plainNumber(value, 10, 18);
            // A repeated Content-Length is accepted only when it equals the first.
            if (!length || (hasLength && *length != out.contentLength)) {
                out.error = u"Content-Length"_s;
                return out;
            }
            hasLength = true;
            out.contentLength = *length;
        } else if (name == "transfer-encoding") {
            // Only a single "chunked" coding is accepted; a second Transfer-Encoding header is
            // refused even when it says the same.
            if (value.compare("chunked", Qt::CaseInsensitive) != 0 || out.chunked) {
                out.error = u"Transfer-Encoding"_s;
                return out;
            }
            out.chunked = true;
        } else if (name == "content-encoding") {
            // We ask for the bytes as they are: a coded body would be written to disk undecoded.
            if (value.compare("identity", Qt::CaseInsensitive) != 0) {
                out.error = u"Content-Encoding"_s;
                return out;
            }
        }
    }
    // Chunked framing decides where the body ends; a length beside it is ignored.
    if (out.chunked)
        out.contentLength = -1;
    return out;
}

// Lives on the download's thread: the socket, the file and the time-outs are all its own.
class HttpDownload::Worker : public QObject {
public:
    // Only stores its arguments; everything tied to a thread is made in start(), which runs on the
    // download thread.
    Worker(HttpDownload *owner, QUrl url, QString filePath, Options options, std::shared_ptr<std::atomic<bool>> cancelled)
        : m_owner(owner), m_url(std::move(url)), m_filePath(std::move(filePath)), m_options(std::move(options)),
          m_cancelled(std::move(cancelled))
    {
    }

    void start()
    {
        // Made as children of the worker, so they belong to the download thread and are deleted
        // with the worker.
        m_file = new QFile(m_filePath, this);
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });
        // A cancel that came before the thread started ends here, before the file is opened and
        // truncated.
        if (m_cancelled->load())
            return stop(End::Cancelled);
        if (m_url.scheme() != u"https"_s || m_url.host().isEmpty())
            return stop(End::TransferError, u"only HTTPS addresses"_s);
        // Unbuffered, because writes are already gathered into pieces of writePieceBytes in
        // m_pending.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return stop(End::FileError, m_file->errorString());
        m_buffer.resize(readPieceBytes);
        m_pending.reserve(writePieceBytes);

        m_socket = new QSslSocket(this);
        m_socket->setProxy(proxyFor(m_url));
        m_socket->setReadBufferSize(socketBufferBytes);
        m_socket->setSslConfiguration(m_options.sslConfig);
        connect(m_socket, &QSslSocket::encrypted, this, [this] { onEncrypted(); });
        connect(m_socket, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QSslSocket::disconnected, this, [this] { onClosed(); });
        // A remote close reported as an error is handled as an ordinary close, so a body that ends
        // with the connection can still complete.
        connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                onClosed();
            else
                stop(End::TransferError, m_socket->errorString());
        });
        // The connect time-out covers both the TCP connection and the TLS handshake; onEncrypted
        // re-arms the same timer for receiving.
        m_timer->start(m_options.connectTimeoutMs);
        m_socket->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
    }

    // Runs at most once; later calls return at once, such as a queued cancel arriving after the
    // end. The socket is disconnected from the worker before abort so none of its signals
    // re-enter. The Result is posted so onWorkerEnded runs on the owner's thread.
    void stop(End end, const QString &message = {})
    {
        if (m_phase == Phase::Ended)
            return;
        m_phase = Phase::Ended;
        if (m_timer)
            m_timer->stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        if (m_file && m_file->isOpen())
            m_file->close();
        // received counts every body byte taken so far, including bytes still waiting in m_pending
        // when the end is an error.
        const Result result{end, message, m_received};
        QMetaObject::invokeMethod(m_owner, [owner = m_owner, result] { owner->onWorkerEnded(result); },
                                  Qt::QueuedConnection);
    }

private:
    // Connecting lasts until TLS is up, Head while the status line and headers gather, Body while
    // writing, and Ended after stop().
    enum class Phase { Connecting, Head, Body, Ended };

    void onEncrypted()
    {
        // The Host header carries the encoded host, in brackets when it is an IPv6 literal, with a
        // port only when one other than 443 was given.
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (m_url.port() != -1 && m_url.port() != 443)
            host += ':' + QByteArray::number(m_url.port());
        // The request target is the encoded path, "/" when the path is empty, followed by any
        // query.
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        // Asking for identity matches parseHead's refusal of other codings, and Connection: close
        // lets a body without framing end with the connection.
        m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " + host
                        + "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
        m_phase = Phase::Head;
        m_sinceActivity.start();
        m_sinceReport.start();
        m_timer->start(m_options.receiveTimeoutMs);
    }

    // The timer's first arming is the connect time-out, so firing while Connecting ends the
    // transfer. After that, the wait is measured from m_sinceActivity: with 5000 ms and the last
    // read 3200 ms after arming, the firing at 5000 re-arms for 3200 ms.
    void onTimer()
    {
        if (m_phase == Phase::Connecting)
            return stop(End::TransferError, netFailureName(NetFailure::ConnectTimeout));
        // One timer for the whole transfer, re-armed only when it fires: no timer work per read.
        const qint64 left = m_options.receiveTimeoutMs - m_sinceActivity.elapsed();
        if (left > 0)
            m_timer->start(int(left));
        else
            stop(End::TransferError, netFailureName(NetFailure::ReceiveTimeout));
    }

    // Checks the cancel flag first, then drains the socket in reads of readPieceBytes until it is
    // empty or consume has ended the transfer. Progress is reported last, throttled by report().
    void onReadyRead()
    {
        if (m_cancelled->load())
            return stop(End::Cancelled);
        if (m_phase != Phase::Head && m_phase != Phase::Body)
            return;
        // Any readyRead counts as activity, including bytes that arrive while the head is still
        // gathering.
        m_sinceActivity.restart();
        while (m_phase == Phase::Head || m_phase == Phase::Body) {
            const qint64 n = m_socket->read(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                break;
            consume(m_buffer.constData(), n);
        }
        if (m_phase == Phase::Body)
            report(false);
    }

    // Reads what came with the close first. A close before the body is a connection error. In
    // Body, the close completes the file only when the answer had neither chunking nor a length.
    void onClosed()
    {
        if (m_phase == Phase::Head || m_phase == Phase::Body)
            onReadyRead(); // what came with the close
        if (m_phase == Phase::Connecting || m_phase == Phase::Head)
            return stop(End::TransferError, netFailureName(NetFailure::ConnectionError));
        if (m_phase != Phase::Body)
            return;
        // A framed body that had not completed when the connection closed is incomplete; a
        // completed one is already Ended and returned above.
        if (m_head.chunked || m_head.contentLength >= 0)
            return stop(End::TransferError, u"文件不完整"_s);
        complete(); // no framing: the body ends with the connection
    }

    // In Head, bytes pile up in m_headBytes until the blank line. The search restarts three bytes
    // before the old end, so a CRLFCRLF split across reads is still found.
    void consume(const char *data, qint64 size)
    {
        if (m_phase == Phase::Head) {
            const qsizetype searchFrom = std::max<qsizetype>(0, m_headBytes.size() - 3);
            m_headBytes.append(data, size);
            const qsizetype end = m_headBytes.indexOf("\r\n\r\n", searchFrom);
            if (end < 0) {
                if (m_headBytes.size() > maxHeadBytes)
                    stop(End::TransferError, badResponse(u"head too large"_s));
                return;
            }
            // Bytes after the blank line start the body, or the next head after an interim answer.
            const QByteArray rest = m_headBytes.sliced(end + 4);
            m_head = parseHead(QByteArrayView(m_headBytes).first(end));
            m_headBytes.clear();
            if (!m_head.error.isEmpty())
                return stop(End::TransferError, badResponse(m_head.error));
            // A 1xx answer other than 101 is skipped by parsing the rest as a new head; 101 falls
            // through to the check for 200.
            if (m_head.status >= 100 && m_head.status < 200 && m_head.status != 101)
                return consume(rest.constData(), rest.size()); // an interim answer: the real one follows
            if (m_head.status != 200)
                return stop(End::TransferError, u"HTTP "_s + QString::number(m_head.status));
            // An announced length over maxBytes is refused before any body byte is written; the
            // message shows maxBytes in whole GiB, 2 for the default.
            if (m_head.contentLength > m_options.maxBytes)
                return stop(End::TransferError, u"文件超过 %1 GB"_s.arg(m_options.maxBytes >> 30));
            m_phase = Phase::Body;
            // A zero length completes at once, leaving an empty file.
            if (m_head.contentLength == 0)
                return complete();
            if (!rest.isEmpty())
                consume(rest.constData(), rest.size());
            return;
        }
        if (m_phase != Phase::Body)
            return;
        if (m_head.chunked) {
            // feed returns false both for broken framing and when write has stopped the transfer.
            // The phase check keeps the first reason, because a write failure has already ended
            // the transfer.
            if (!m_chunked.feed(data, size, [this](const char *piece, qsizetype n) { return write(piece, n); })) {
                if (m_phase == Phase::Body)
                    stop(End::TransferError, badResponse(u"chunked framing"_s));
                return;
            }
            if (m_chunked.state() == ChunkedBody::State::Done)
                complete();
            return;
        }
        // A fixed length ends the body; whatever follows it is not ours.
        const qint64 take = m_head.contentLength >= 0 ? std::min(size, m_head.contentLength - m_received) : size;
        if (write(data, take) && m_received == m_head.contentLength)
            complete();
    }

    // Counts bytes before storing them, so the size limit also bounds chunked and unframed bodies.
    // It flushes once m_pending reaches writePieceBytes and returns false whenever it stopped the
    // transfer.
    bool write(const char *data, qint64 size)
    {
        m_received += size;
        // No installer is larger, whatever the framing says.
        if (m_received > m_options.maxBytes) {
            stop(End::TransferError, u"文件大小超出预期"_s);
            return false;
        }
        m_pending.append(data, size);
        return m_pending.size() < writePieceBytes || flushPending();
    }

    bool flushPending()
    {
        if (!m_pending.isEmpty() && m_file->write(m_pending) != m_pending.size()) {
            stop(End::FileError, m_file->errorString());
            return false;
        }
        m_pending.resize(0); // keeps its capacity
        return true;
    }

    // Flushes pending bytes and the file before closing, so a failed disk write ends as FileError
    // rather than Done. The forced report is posted before stop posts the Result, so the last
    // progress arrives before finished.
    void complete()
    {
        if (!flushPending())
            return;
        if (!m_file->flush()) {
            stop(End::FileError, m_file->errorString());
            return;
        }
        m_file->close();
        report(true);
        stop(End::Done);
    }

    void report(bool force)
    {
        // Only the first report and forced ones skip the throttle.
        if (!force && m_reported && m_sinceReport.elapsed() < m_options.progressIntervalMs)
            return;
        m_reported = true;
        m_sinceReport.restart();
        const qint64 received = m_received;
        // total is the announced length: -1 for chunked bodies and bodies without a length.
        const qint64 total = m_head.contentLength;
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, received, total] { Q_EMIT owner->progress(received, total); },
            Qt::QueuedConnection);
    }

    HttpDownload *const m_owner; // only ever posted to: it outlives this thread
    const QUrl m_url;
    const QString m_filePath;
    const Options m_options;
    const std::shared_ptr<std::atomic<bool>> m_cancelled;
    QFile *m_file = nullptr;
    QSslSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    Phase m_phase = Phase::Connecting;
    QByteArray m_buffer;
    QByteArray m_pending; // received, not yet written
    QByteArray m_headBytes;
    Head m_head;
    ChunkedBody m_chunked;
    qint64 m_received = 0;
    QElapsedTimer m_sinceActivity;
    QElapsedTimer m_sinceReport;
    bool m_reported = false;
};

// Only stores the arguments; nothing runs until run().
HttpDownload::HttpDownload(QUrl url, QString filePath, Options options, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_filePath(std::move(filePath)), m_options(std::move(options))
{
}

HttpDownload::~HttpDownload()
{
    // Without a thread, nothing was started.
    if (!m_thread)
        return;
    // Sets the cancel flag and posts a stop, then joins the thread; the worker is deleted through
    // the finished connection made in run().
    cancel();
    m_thread->quit();
    m_thread->wait();
}

QCoro::Task<HttpDownload::Result> HttpDownload::run()
{
    // run() may be called once; a second call would find m_thread set.
    Q_ASSERT(!m_thread);
    m_thread = new QThread(this);
    m_thread->setObjectName(u"download"_s);
    // The worker shares the cancel flag, so cancel() can signal it without touching the worker
    // across threads.
    m_worker = new Worker(this, m_url, m_filePath, m_options, m_cancelled);
    m_worker->moveToThread(m_thread);
    // start() runs on the new thread, where the worker now lives.
    connect(m_thread, &QThread::started, m_worker, [worker = m_worker] { worker->start(); });
    // The socket and the file go with the thread, closed on it.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // The coroutine resumes when onWorkerEnded emits finished on the owner's thread.
    const Result result = co_await qCoro(this, &HttpDownload::finished);
    co_return result;
}

void HttpDownload::cancel()
{
    // The flag stops a worker before start or at its next read; the queued stop also ends one that
    // is waiting without data.
    m_cancelled->store(true);
    if (m_worker && m_thread && m_thread->isRunning())
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(End::Cancelled); }, Qt::QueuedConnection);
}

void HttpDownload::onWorkerEnded(Result result)
{
    // Joins the thread before emitting, so by the time finished is seen the thread has stopped and
    // stop() has already closed the file.
    m_thread->quit();
    m_thread->wait();
    // Cleared so a later cancel() only sets the flag.
    m_worker = nullptr;
    // A cancel asked for before the end wins over what the transfer did meanwhile.
    if (m_cancelled->load())
        result = Result{End::Cancelled, {}, result.received};
    Q_EMIT finished(result);
}
