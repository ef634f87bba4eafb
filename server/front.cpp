/*
 * Serves HTTPS with one loop thread (run) that polls a wake pipe, the listening socket and every
 * connection not held by a worker, and moves each connection through handshake, reading and
 * lingering phases with a deadline for each. Once RequestReader has a complete or refused request,
 * handOver queues the connection and marks it Busy. A worker then passes the rebuilt request to
 * cpp-httplib's process_request through a BufferStream, writes the answer with blocking writeAll,
 * and posts an Outcome to done_ before poking the pipe. Back on the loop, finishServe keeps the
 * connection alive, lingers or closes it. work_, done_ and the stop flag are shared under mutex_,
 * and only the loop thread adds to or erases from conns_. loadCertificate and bindLoopback must
 * succeed before run, or run returns false at once.
 */
#include "front.h"

#include "envelope.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace yq {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the reason text for the statuses a refusal can carry; any other status gets the generic
// word.
const char *reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// One buffered request for cpp-httplib to parse, with its answer going wherever `sink` sends it.
class BufferStream : public httplib::Stream {
public:
    // `in` is kept by reference, so the string passed in must outlive the stream.
    BufferStream(const std::string &in, std::function<bool(const char *, std::size_t)> sink, std::string ip, int port,
                 int fd)
        : in_(in), sink_(std::move(sink)), ip_(std::move(ip)), port_(port), fd_(fd)
    {
    }
    bool is_readable() const override { return pos_ < in_.size(); }
    bool is_writable() const override { return !failed_; }
    ssize_t read(char *ptr, size_t size) override
    {
        // Hands out the buffered bytes in order and returns 0 once all are used, which the parser
        // sees as end of input.
        const std::size_t n = std::min(size, in_.size() - pos_);
        std::copy_n(in_.data() + pos_, n, ptr);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        // Once the sink fails, every later write fails too, so a half-sent answer is never
        // continued.
        if (failed_ || !sink_(ptr, size)) {
            failed_ = true;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = ip_;
        port = port_;
    }
    // Always reports loopback with port 0, whatever the real socket is.
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 0;
    }
    // This is -1 for answerBytes, where there is no socket.
    socket_t socket() const override { return fd_; }
    bool failed() const { return failed_; }

private:
    const std::string &in_;
    std::size_t pos_ = 0;
    std::function<bool(const char *, std::size_t)> sink_;
    std::string ip_;
    int port_;
    int fd_;
    bool failed_ = false;
};

// Passed to process_request, since no per-request setup is needed.
const std::function<void(httplib::Request &)> noSetup = [](httplib::Request &) {};

// Rounds up by one millisecond so poll does not wake just before the deadline and spin. For
// example, 1.4 ms left truncates to 1 and becomes 2. A deadline already past gives 0, an immediate
// poll.
int msUntil(Clock::time_point t, Clock::time_point now)
{
    if (t <= now)
        return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count()) + 1;
}

// Formats a timeout for logs: 5000 ms gives "5 s" and 1500 ms gives "1500 ms".
std::string seconds(std::chrono::milliseconds ms)
{
    return ms.count() % 1000 == 0 ? std::to_string(ms.count() / 1000) + " s" : std::to_string(ms.count()) + " ms";
}

} // namespace

// Holds per-connection state, owned by conns_. While Busy, one worker uses it and the loop neither
// polls it nor checks its deadline.
struct Front::Conn {
    // A connection goes Handshake, Reading, Busy, then back to Reading when kept alive, or to
    // Lingering, or it is closed.
    enum class Phase { Handshake, Reading, Busy, Lingering };
    explicit Conn(const RequestLimits &limits) : reader(limits) {}
    int fd = -1;
    SSL *ssl = nullptr;
    std::string ip;
    int port = 0;
    Phase phase = Phase::Handshake;
    RequestReader reader;
    std::string in;
    // Marks when the current phase expires. Each loop round checks it, and it also bounds poll's
    // timeout.
    Clock::time_point deadline;
    // Set when OpenSSL must write before it can go on, so poll waits for POLLOUT as well.
    bool wantWrite = false;
    // Makes the next round handle the connection without waiting for poll. It is set after accept,
    // after keep-alive (the next request may already be in `in`), on lingering, and when the read
    // budget runs out.
    bool readAgain = false;
    // Counts requests answered on this connection, checked against maxRequestsPerConnection.
    std::size_t served = 0;
    std::string peer() const { return ip + ":" + std::to_string(port); }
};

Front::Front(FrontConfig config, Logger log) : config_(std::move(config)), log_(std::move(log))
{
    // Keeps cpp-httplib's payload limit equal to the reader's decoded-body limit.
    set_payload_max_length(config_.limits.maxBodyBytes);
    // The pipe wakes poll from stop() and from workers that finish. If it cannot be made, both
    // ends are -1 and run() refuses to start.
    if (::pipe2(wakeFds_, O_NONBLOCK | O_CLOEXEC) != 0)
        wakeFds_[0] = wakeFds_[1] = -1;
    // cpp-httplib stops streaming an answer (the installer files) once its listening socket is unset,
    // and it never gets one here: any open descriptor of ours stands in.
    svr_sock_ = wakeFds_[0];
}

Front::~Front()
{
    svr_sock_ = INVALID_SOCKET;
    // Frees the TLS state and socket of any connection still open.
    for (auto &[fd, conn] : conns_) {
        SSL_free(conn->ssl);
        ::close(fd);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    for (int fd : wakeFds_) {
        if (fd >= 0)
            ::close(fd);
    }
    SSL_CTX_free(ctx_);
}

bool Front::loadCertificate(const std::string &certPath, const std::string &keyPath, std::string &error)
{
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) {
        error = "cannot create a TLS context";
        return false;
    }
    // Accepts TLS 1.2 or newer, with compression and renegotiation turned off.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Partial writes let SSL_write return after part of a large buffer, and writeAll loops over
    // the rest. A moving buffer lets a retried SSL_write pass a different buffer address.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx_, certPath.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx_, keyPath.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx_) != 1) {
        // The same message covers an unreadable chain, an unreadable key, and a key that does not
        // match the certificate.
        error = "cannot load the certificate " + certPath;
        return false;
    }
    return true;
}

int Front::bindLoopback(int port)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return -1;
    const int one = 1;
    // Lets a restart bind the port while old connections still sit in TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname reads back the port actually bound, which differs from `port` when 0 asked the
    // kernel to choose one.
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 1024) != 0
        || getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return -1;
    }
    return ntohs(addr.sin_port);
}

// Only sets the atomic flag and writes one byte to the pipe, so any thread may call it. run() sees
// the flag at its next round.
void Front::stop()
{
    stopping_ = true;
    if (wakeFds_[1] >= 0) {
        const char c = 0;
        // The pipe is non-blocking. A full pipe already holds a pending wake-up, so a failed write
        // loses nothing.
        [[maybe_unused]] const auto n = ::write(wakeFds_[1], &c, 1);
    }
}

// Built by hand because a refused request never reaches cpp-httplib. Connection: close matches the
// connection being shut after it.
std::string Front::refusalAnswer(int status)
{
    const std::string body = statusEnvelope(status).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status)
        + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// Uses the same reader and dispatcher as a connection, but on one in-memory buffer. Each complete
// request is answered and the reader reset for the next. The loop stops at a refusal, at an
// incomplete request (returning the answers so far), or when the dispatcher ends the connection.
std::string Front::answerBytes(std::string_view bytes)
{
    RequestReader reader(config_.limits);
    std::string in(bytes);
    std::string out;
    while (true) {
        // feed removes only what it consumed, so the bytes of a later request stay in `in` for the
        // next round.
        const RequestReader::State state = reader.feed(in);
        // With Expect: 100-continue the interim answer comes first, as a connection would receive
        // it.
        if (reader.continueDue()) {
            out += "HTTP/1.1 100 Continue\r\n\r\n";
            reader.continueSent();
        }
        if (state == RequestReader::State::Refused) {
            logRefusal("memory", reader);
            out += refusalAnswer(reader.refusalStatus());
            return out;
        }
        if (state != RequestReader::State::Done)
            return out;
        bool closed = false;
        BufferStream stream(
            reader.request(),
            [&out](const char *data, std::size_t size) {
                out.append(data, size);
                return true;
            },
            "127.0.0.1", 0, -1);
        // false marks this as not the last request. `closed` comes back true when the answer ends
        // the connection.
        if (!process_request(stream, false, closed, noSetup) || closed)
            return out;
        reader.reset();
    }
}

bool Front::run()
{
    // Needs a loaded certificate, a bound socket and the wake pipe.
    if (listenFd_ < 0 || !ctx_ || wakeFds_[0] < 0)
        return false;
    // Starts at least one worker, even when the configuration says 0.
    for (std::size_t i = 0; i < std::max<std::size_t>(1, config_.workers); ++i)
        workers_.emplace_back([this] { workerLoop(); });

    std::vector<pollfd> fds;
    std::vector<int> polled;
    while (!stopping_) {
        // Takes the outcomes posted by workers under the lock and applies them on this thread,
        // which owns conns_.
        std::vector<std::pair<Conn *, Outcome>> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(done_);
        }
        for (auto &[conn, outcome] : done)
            finishServe(*conn, outcome);

        auto now = Clock::now();
        // Sleeps at most one second, lowered to the nearest deadline of any polled connection.
        int timeout = 1000;
        fds.clear();
        polled.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        // At the connection limit the listener is left out of poll, so new connections wait in the
        // kernel backlog.
        const bool accepting = conns_.size() < config_.maxConnections;
        if (accepting)
            fds.push_back({listenFd_, POLLIN, 0});
        for (auto &[fd, conn] : conns_) {
            // A worker owns a Busy connection: its socket is not polled and its deadline is not
            // checked.
            if (conn->phase == Conn::Phase::Busy)
                continue;
            fds.push_back({fd, static_cast<short>(POLLIN | (conn->wantWrite ? POLLOUT : 0)), 0});
            polled.push_back(fd);
            // readAgain forces a zero timeout, so that connection is handled at once.
            timeout = std::min(timeout, conn->readAgain ? 0 : msUntil(conn->deadline, now));
        }
        // EINTR from a signal just starts another round; any other poll error ends the loop.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char buf[64];
            // Drains the pipe so it stops waking poll. A wake-up only means "look again", so its
            // bytes carry nothing.
            while (::read(wakeFds_[0], buf, sizeof buf) > 0) {
            }
        }
        if (accepting && fds[1].revents)
            acceptAll();
        // fds holds the pipe, then the listener if accepting, then the connections in the same
        // order as `polled`, hence the offset.
        const std::size_t first = accepting ? 2 : 1;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const auto it = conns_.find(polled[i]);
            if (it == conns_.end())
                continue;
            if (fds[first + i].revents || it->second->readAgain)
                advance(*it->second);
        }
        now = Clock::now();
        // Late connections are collected first because onDeadline erases from conns_, which would
        // break iteration over it.
        std::vector<int> late;
        for (auto &[fd, conn] : conns_) {
            if (conn->phase != Conn::Phase::Busy && conn->deadline <= now)
                late.push_back(fd);
        }
        for (int fd : late)
            onDeadline(*conns_.at(fd));
    }

    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    // A worker returns only on an empty queue, so requests already queued are still served. The
    // outcomes they post are never applied, because every connection is closed next.
    for (std::thread &t : workers_)
        t.join();
    workers_.clear();
    std::vector<int> open;
    for (auto &[fd, conn] : conns_)
        open.push_back(fd);
    for (int fd : open)
        closeConn(fd);
    return true;
}

// Accepts until the non-blocking accept4 fails, normally because the backlog is empty, or until
// maxConnections is reached.
void Front::acceptAll()
{
    while (conns_.size() < config_.maxConnections) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Headers and body go out in separate writes: without this, Nagle holds the body back until the
        // client's delayed ACK (about 40 ms) on every kept-alive request.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto conn = std::make_unique<Conn>(config_.limits);
        conn->fd = fd;
        conn->ssl = SSL_new(ctx_);
        // A connection that gets no TLS state is dropped, and accepting goes on.
        if (!conn->ssl) {
            ::close(fd);
            continue;
        }
        SSL_set_fd(conn->ssl, fd);
        SSL_set_accept_state(conn->ssl);
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
        conn->ip = ip;
        conn->port = ntohs(addr.sin_port);
        conn->deadline = Clock::now() + config_.handshakeTimeout;
        // readAgain starts the handshake in this round, since the client's hello may already be
        // waiting.
        conn->readAgain = true;
        conns_[fd] = std::move(conn);
    }
}

void Front::advance(Conn &conn)
{
    // Cleared first; readRequest sets it again if its budget runs out.
    conn.readAgain = false;
    if (conn.phase == Conn::Phase::Handshake) {
        // OpenSSL's error queue is per thread, and stale entries would change what SSL_get_error
        // reports, so it is cleared before each TLS call here and below.
        ERR_clear_error();
        const int r = SSL_accept(conn.ssl);
        if (r != 1) {
            const int err = SSL_get_error(conn.ssl, r);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                conn.wantWrite = err == SSL_ERROR_WANT_WRITE;
                return;
            }
            closeConn(conn.fd);
            return;
        }
        conn.wantWrite = false;
        conn.phase = Conn::Phase::Reading;
        // The handshake deadline gives way to the idle one. Control falls through to Reading, so
        // data already sent is read now.
        conn.deadline = Clock::now() + config_.idleTimeout;
    }
    // Reads and drops whatever the client still sends. EOF or an error closes the connection;
    // otherwise the linger deadline does.
    if (conn.phase == Conn::Phase::Lingering) {
        char buf[16384];
        while (true) {
            const ssize_t n = ::recv(conn.fd, buf, sizeof buf, 0);
            if (n > 0)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return;
            closeConn(conn.fd);
            return;
        }
    }
    if (conn.phase == Conn::Phase::Reading)
        readRequest(conn);
}

// Alternates between feeding the reader from conn.in and refilling conn.in with SSL_read. Feeding
// comes first, so a pipelined request already buffered is parsed before any read.
void Front::readRequest(Conn &conn)
{
    // One connection may not hold the loop for long; it goes on in the next round.
    std::size_t budget = 256 * 1024;
    while (true) {
        const RequestReader::State before = conn.reader.state();
        const RequestReader::State state = conn.reader.feed(conn.in);
        const auto now = Clock::now();
        // The deadline restarts at each phase change: the first byte of a request starts
        // headTimeout, and the end of the head starts bodyTimeout. Each is a total for the phase,
        // not a time per read.
        if (before == RequestReader::State::Idle && state != RequestReader::State::Idle)
            conn.deadline = now + config_.headTimeout;
        if (state == RequestReader::State::Body && before != RequestReader::State::Body)
            conn.deadline = now + config_.bodyTimeout;
        if (conn.reader.continueDue()) {
            static const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ERR_clear_error();
            // The interim answer is written on the loop thread; a short or failed write closes the
            // connection.
            if (SSL_write(conn.ssl, interim, sizeof interim - 1) != int(sizeof interim - 1)) {
                closeConn(conn.fd);
                return;
            }
            conn.reader.continueSent();
        }
        // A refused request also goes to a worker, which sends the refusal.
        if (state == RequestReader::State::Done || state == RequestReader::State::Refused) {
            handOver(conn);
            return;
        }
        // Once 256 KiB (16 full reads) have been read, readAgain brings the connection back next
        // round without waiting for the socket.
        if (budget == 0) {
            conn.readAgain = true;
            return;
        }
        char buf[16384];
        ERR_clear_error();
        const int n = SSL_read(conn.ssl, buf, sizeof buf);
        if (n > 0) {
            conn.in.append(buf, static_cast<std::size_t>(n));
            budget -= std::min(budget, static_cast<std::size_t>(n));
            continue;
        }
        const int err = SSL_get_error(conn.ssl, n);
        // Nothing more to read now. poll waits for the socket, and for POLLOUT too when OpenSSL
        // needs to write.
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            conn.wantWrite = err == SSL_ERROR_WANT_WRITE;
            return;
        }
        // EOF, a TLS alert or a socket error closes the connection, even in the middle of a
        // request.
        closeConn(conn.fd);
        return;
    }
}

// An idle, handshake or lingering deadline closes the connection. A request stuck in its head or
// body first gets a 408 attempt.
void Front::onDeadline(Conn &conn)
{
    switch (conn.phase) {
    case Conn::Phase::Handshake:
        log_("closed " + conn.peer() + ": no TLS handshake within " + seconds(config_.handshakeTimeout));
        break;
    case Conn::Phase::Reading:
        if (conn.reader.state() != RequestReader::State::Idle) {
            const bool head = conn.reader.state() == RequestReader::State::Head;
            log_("closed " + conn.peer() + ": request " + (head ? "head" : "body") + " not complete within "
                 + seconds(head ? config_.headTimeout : config_.bodyTimeout));
            // Best effort: a client that stalls may not read either.
            const std::string answer = refusalAnswer(408);
            ERR_clear_error();
            SSL_write(conn.ssl, answer.data(), static_cast<int>(answer.size()));
        }
        break;
    default:
        break;
    }
    closeConn(conn.fd);
}

// Marks the connection Busy before queueing it, so the loop stops polling it. From here only the
// worker touches it until finishServe.
void Front::handOver(Conn &conn)
{
    conn.phase = Conn::Phase::Busy;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(&conn);
    }
    workAvailable_.notify_one();
}

void Front::workerLoop()
{
    while (true) {
        Conn *conn = nullptr;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            // Only an empty queue ends a worker, so work queued before stop is still served.
            if (work_.empty())
                return;
            conn = work_.front();
            work_.pop_front();
        }
        serve(*conn);
    }
}

// Runs on a worker thread. A refusal is written, and the connection lingers if that succeeds.
// Otherwise cpp-httplib parses and routes the rebuilt request, its writes going straight to the
// client through writeAll.
void Front::serve(Conn &conn)
{
    Outcome outcome = Outcome::Close;
    if (conn.reader.state() == RequestReader::State::Refused) {
        logRefusal(conn.peer(), conn.reader);
        const std::string answer = refusalAnswer(conn.reader.refusalStatus());
        if (writeAll(conn, answer.data(), answer.size()))
            outcome = Outcome::Linger;
    } else {
        // With maxRequestsPerConnection 100, the request served when served is 99 (the 100th) is
        // the last. Any request served while stopping is also answered as the last one.
        const bool last = conn.served + 1 >= config_.maxRequestsPerConnection || stopping_;
        bool closed = false;
        BufferStream stream(
            conn.reader.request(), [this, &conn](const char *data, std::size_t size) { return writeAll(conn, data, size); },
            conn.ip, conn.port, conn.fd);
        const bool ok = process_request(stream, last, closed, noSetup);
        ++conn.served;
        // Keeps the connection alive only if dispatch succeeded, nothing asked to close, and every
        // write got through.
        if (ok && !closed && !last && !stream.failed())
            outcome = Outcome::KeepAlive;
    }
    {
        std::lock_guard lock(mutex_);
        // The loop applies the outcome; the pipe byte wakes its poll.
        done_.emplace_back(&conn, outcome);
    }
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(wakeFds_[1], &c, 1);
}

// Runs on the loop thread for each outcome a worker posted.
void Front::finishServe(Conn &conn, Outcome outcome)
{
    switch (outcome) {
    case Outcome::KeepAlive:
        conn.phase = Conn::Phase::Reading;
        conn.reader.reset();
        conn.deadline = Clock::now() + config_.idleTimeout;
        // Bytes of a pipelined next request may already sit in conn.in, so the connection is read
        // again without waiting.
        conn.readAgain = true;
        break;
    case Outcome::Linger:
        ERR_clear_error();
        // Sends close_notify and half-closes the socket, so the client sees the end of the refusal
        // while its remaining upload is drained.
        SSL_shutdown(conn.ssl);
        ::shutdown(conn.fd, SHUT_WR);
        conn.phase = Conn::Phase::Lingering;
        conn.deadline = Clock::now() + config_.lingerTimeout;
        conn.readAgain = true;
        break;
    case Outcome::Close:
        ERR_clear_error();
        SSL_shutdown(conn.ssl);
        closeConn(conn.fd);
        break;
    }
}

// Ignores unknown fds, so closing the same connection twice does nothing. Erasing destroys the
// Conn, so callers must not touch it afterwards.
void Front::closeConn(int fd)
{
    const auto it = conns_.find(fd);
    if (it == conns_.end())
        return;
    SSL_free(it->second->ssl);
    ::close(fd);
    conns_.erase(it);
}

// Blocks the worker. On WANT_WRITE or WANT_READ it polls the socket for up to writeTimeout per
// wait and retries; an error or timeout returns false.
bool Front::writeAll(Conn &conn, const char *data, std::size_t size)
{
    while (size > 0) {
        ERR_clear_error();
        // Each call writes at most 1 MiB, so the length fits the int that SSL_write takes.
        const int n = SSL_write(conn.ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        const int err = SSL_get_error(conn.ssl, n);
        if (err != SSL_ERROR_WANT_WRITE && err != SSL_ERROR_WANT_READ)
            return false;
        pollfd p{conn.fd, static_cast<short>(err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
        if (::poll(&p, 1, static_cast<int>(config_.writeTimeout.count())) <= 0)
            return false;
    }
    return true;
}

void Front::logRefusal(const std::string &peer, const RequestReader &reader)
{
    // Names the request by method and target when parsing got that far, otherwise by the peer.
    const std::string what = reader.method().empty() ? "request from " + peer : reader.method() + " " + reader.target();
    log_(what + " -> " + std::to_string(reader.refusalStatus()) + " (" + reader.refusalReason() + ")");
}

} // namespace yq
