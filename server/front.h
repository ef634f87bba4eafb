#pragma once

#include "request_reader.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace yq {

struct FrontConfig {
    RequestLimits limits;
    // From accepting a connection to the end of its TLS handshake.
    std::chrono::milliseconds handshakeTimeout{5000};
    // A kept-alive connection waiting for its next request.
    std::chrono::milliseconds idleTimeout{5000};
    // From the first byte of a request to the end of its head: a total, not a time-out per read.
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds bodyTimeout{10000};
    // Each write of an answer to a client that does not read.
    std::chrono::milliseconds writeTimeout{5000};
    // After a refusal the rest of the client's data is read and dropped this long, so that the client
    // gets the refusal instead of a reset.
    std::chrono::milliseconds lingerTimeout{2000};
    std::size_t workers = 8;
    std::size_t maxConnections = 1000;
    std::size_t maxRequestsPerConnection = 100;
};

// The HTTPS front of the service: accepts connections, does the TLS handshakes and reads every request
// on one thread that waits on all sockets at once, with a deadline for each phase; a complete request
// is handed to a worker, which runs it through the routes (cpp-httplib's parsing and dispatch, fed from
// memory) and writes the answer. A client that sends slowly or not at all costs one socket and never a
// worker, and a body is read only up to its limit.
class Front : public httplib::Server {
public:
    using Logger = std::function<void(const std::string &)>;
    Front(FrontConfig config, Logger log);
    ~Front() override;

    bool loadCertificate(const std::string &certPath, const std::string &keyPath, std::string &error);
    // Binds 127.0.0.1 (port 0 picks a free one); returns the port or -1.
    int bindLoopback(int port);
    // Serves until stop().
    bool run();
    void stop();

    // The raw bytes of one or more requests, answered in order without sockets: what a connection that
    // sent them would receive.
    std::string answerBytes(std::string_view bytes);

    // The complete answer for a refused request (status and envelope body), closing the connection.
    static std::string refusalAnswer(int status);

private:
    struct Conn;
    enum class Outcome { KeepAlive, Close, Linger };

    void acceptAll();
    void advance(Conn &conn);
    void readRequest(Conn &conn);
    void onDeadline(Conn &conn);
    void handOver(Conn &conn);
    void serve(Conn &conn);
    void finishServe(Conn &conn, Outcome outcome);
    void closeConn(int fd);
    void workerLoop();
    bool writeAll(Conn &conn, const char *data, std::size_t size);
    void logRefusal(const std::string &peer, const RequestReader &reader);

    FrontConfig config_;
    Logger log_;
    SSL_CTX *ctx_ = nullptr;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::map<int, std::unique_ptr<Conn>> conns_;

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::deque<Conn *> work_;
    std::vector<std::pair<Conn *, Outcome>> done_;
    std::vector<std::thread> workers_;
};

} // namespace yq
