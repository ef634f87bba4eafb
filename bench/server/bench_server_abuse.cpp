// The reference service under abuse, as a separate process over HTTPS on loopback:
// - a normal signed search while 64 clients send a header line every 2 s and 64 sockets stay silent,
//   beside the same search on the idle service (median of 20 each, a fresh connection each time);
// - the service's peak resident memory while 4 clients send 40 MB chunked bodies, beside its resident
//   memory before.
// Usage: bench_server_abuse [SERVER_EXECUTABLE] (default: the one of this build tree).
#include "text_util.h"

#include "build_settings.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A started service: its process id and the port it reported; main treats a port of 0 or less as a
// start that failed.
struct Server {
    pid_t pid = -1;
    int port = 0;
};

// Forks the service with its stdout on a pipe and port 0, then reads its output line by line until
// the listening line gives the port; if the pipe ends first, because the child exited or exec
// failed, the port stays 0.
Server start(const char *exe, const std::string &dataDir)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's stdout becomes the pipe, so the parent reads whatever the service prints.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(exe, exe, "--port", "0", "--data-dir", dataDir.c_str(), "--no-default-corpus", "--corpus",
              YANQI_FIXTURE_CORPUS, static_cast<char *>(nullptr));
        // Reached only when execl fails; _exit leaves without running the exit handlers or
        // flushing the stdio buffers copied by fork.
        _exit(127);
    }
    // The parent must drop its write end, or fgets would never see end of file after the child has
    // gone.
    close(out[1]);
    FILE *in = fdopen(out[0], "r");
    char line[4096];
    Server s;
    s.pid = pid;
    while (fgets(line, sizeof line, in)) {
        if (std::sscanf(line, "listening on https://127.0.0.1:%d/v1/", &s.port) == 1)
            break;
    }
    // Keep draining the log so that the service never blocks on it.
    std::thread([in] {
        char buf[4096];
        while (fgets(buf, sizeof buf, in)) {
        }
        // The stream is closed only at end of file, once the service has exited; the thread is
        // detached, so nothing waits for it.
        fclose(in);
    }).detach();
    return s;
}

// Value of the first line starting with field, parsed after the field and one more character;
// "VmRSS:\t 20480 kB" gives 20480, since atol skips blanks and stops at " kB". Returns -1 when the
// file or the field is missing.
long statusKb(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    }
    return -1;
}

// Milliseconds for one signed search on a fresh connection; the time-out (3 s connect, 5 s read, as the
// app) when it does not come.
double searchMs(int port)
{
    const std::string body = R"({"key":"明月"})";
    const std::string date = yq::isoUtc(yq::nowMs());
    // The signature covers date and body, so the body posted must be exactly this string.
    const std::string sign = yq::sha256Hex(date + body + BuildSettings::signSuffix);
    httplib::SSLClient client("127.0.0.1", port);
    client.enable_server_certificate_verification(false);
    client.set_connection_timeout(3, 0);
    client.set_read_timeout(5, 0);
    // The clock starts after set-up, but the connection is made inside Post, so connecting and the
    // TLS handshake are timed.
    const auto t0 = Clock::now();
    const auto res = client.Post("/v1/para/focus/ls", {{"ns-sign", sign}, {"ns-date", date}}, body, "application/json");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A failed search counts as at least 3000 ms, so a refused connection after 2 ms still weighs
    // in the median as 3000.
    return res ? ms : std::max(ms, 3000.0);
}

// Takes a copy to sort; for the 20 samples it always gets, this is element 10, the upper of the
// two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Blocking connect to loopback; -1 when it fails.
int connectTcp(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The fd is kept even when the handshake fails and ssl is null, so main can still close it.
struct Tls {
    int fd = -1;
    SSL *ssl = nullptr;
};

Tls connectTls(SSL_CTX *ctx, int port)
{
    Tls t;
    t.fd = connectTcp(port);
    if (t.fd < 0)
        return t;
    // Three-second send and receive time-outs bound every blocking SSL call, so a service that
    // accepts but never answers cannot hang a client thread.
    timeval tv{3, 0};
    setsockopt(t.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(t.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    t.ssl = SSL_new(ctx);
    SSL_set_fd(t.ssl, t.fd);
    if (SSL_connect(t.ssl) != 1) {
        SSL_free(t.ssl);
        t.ssl = nullptr;
    }
    return t;
}

// True only when the whole string went out; a false result ends a sender's chunk loop.
bool sendAll(SSL *ssl, const std::string &s)
{
    return SSL_write(ssl, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Writing to a connection the service has closed then fails with an error, instead of killing
    // the benchmark.
    signal(SIGPIPE, SIG_IGN);
    const char *exe = argc > 1 ? argv[1] : YANQI_SERVER_EXE;
    // mkdtemp fills in the XXXXXX in place, so dir holds the real path that is removed at the end.
    char dir[] = "/tmp/yanqi-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const Server server = start(exe, dir);
    if (server.port <= 0) {
        std::fprintf(stderr, "the service did not start: %s\n", exe);
        return 1;
    }
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());

    searchMs(server.port); // warm up
    std::vector<double> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(searchMs(server.port));

    // Plain TCP with no handshake; each one holds a connection open on the service.
    std::vector<int> silent;
    for (int i = 0; i < 64; ++i)
        silent.push_back(connectTcp(server.port));
    std::vector<Tls> slow;
    std::atomic<bool> done{false};
    // Each slow client sends a request line and one header but never the blank line that ends the
    // headers, then one more header line every 2 s.
    std::thread trickle([&] {
        for (int i = 0; i < 64; ++i) {
            Tls t = connectTls(ctx, server.port);
            if (t.ssl)
                sendAll(t.ssl, "POST /v1/para/focus/ls HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            // Failed connections are kept too, so their sockets are closed after the join.
            slow.push_back(t);
        }
        for (int round = 0; !done; ++round) {
            for (Tls &t : slow) {
                if (t.ssl)
                    sendAll(t.ssl, "x-line-" + std::to_string(round) + ": 1\r\n");
            }
            // Sleeping in 100 ms steps means done is noticed within 100 ms instead of after up to
            // 2 s.
            for (int i = 0; i < 20 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Let the slow ones connect (or queue up behind each other on a service that cannot take them).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<double> loaded;
    for (int i = 0; i < 20; ++i)
        loaded.push_back(searchMs(server.port));
    done = true;
    trickle.join();
    // slow was filled by the trickle thread without a lock; it is read here only after the join.
    for (Tls &t : slow) {
        if (t.ssl)
            SSL_free(t.ssl);
        if (t.fd >= 0)
            close(t.fd);
    }
    for (int fd : silent)
        close(fd);

    // VmHWM, read later, is the peak since the service started, set against the resident size just
    // before this load.
    const long rssBefore = statusKb(server.pid, "VmRSS:");
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([&] {
            Tls t = connectTls(ctx, server.port);
            if (!t.ssl)
                return;
            sendAll(t.ssl, "POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
            // The size line is hexadecimal: 10000 is 0x10000, 65,536 bytes, matching the data that
            // follows.
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
            // 40u << 20 is 41,943,040 bytes, sent as 640 chunks, stopping early when a write
            // fails.
            for (std::size_t sent = 0; sent < (40u << 20); sent += 0x10000) {
                if (!sendAll(t.ssl, chunk))
                    break;
            }
            // The zero-size chunk ends the body; the single read waits up to 3 s for the answer
            // before the connection is dropped.
            sendAll(t.ssl, "0\r\n\r\n");
            char buf[4096];
            SSL_read(t.ssl, buf, sizeof buf);
            SSL_free(t.ssl);
            close(t.fd);
        });
    }
    for (std::thread &t : senders)
        t.join();
    const long rssPeak = statusKb(server.pid, "VmHWM:");

    // The service is reaped before its directory is removed; its exit also ends the log-draining
    // thread.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    SSL_CTX_free(ctx);
    std::filesystem::remove_all(dir);

    const double a = median(loaded), b = median(idle);
    std::printf("# %s; slowest loaded search %.1f ms\n", exe, *std::max_element(loaded.begin(), loaded.end()));
    // A ratio above 1 means the search was slower with slow clients connected than on the idle
    // service.
    std::printf("server_search_under_slow_clients %.2f ms baseline %.2f ratio %.3f\n", a, b, a / b);
    std::printf("server_rss_under_chunked_bodies %.1f MB baseline %.1f ratio %.3f\n", rssPeak / 1024.0,
                rssBefore / 1024.0, double(rssPeak) / double(rssBefore));
    return 0;
}
