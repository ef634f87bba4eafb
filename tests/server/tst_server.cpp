// The reference service over HTTPS, started by the CTest fixture.
#include "text_util.h"
#include "zlib_compress.h"

#include "build_settings.h"

#include <QTest>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// One answer as seen through httplib: status stays 0 when the request never got an answer, body is
// parsed without throwing (non-JSON text yields a discarded value), raw keeps the exact bytes for
// downloads such as the installer, and newToken is empty unless the answer carried a new-token
// header.
struct Reply {
    int status = 0;
    json body;
    std::string raw;
    std::string newToken;
};

// Formats the time as milliseconds since the epoch through yq::isoUtc; signing() shifts the time
// point before calling this to build dates outside the accepted window.
std::string signDate(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    return yq::isoUtc(ms);
}

// The signature is the SHA-256 hex of date, body and suffix joined with no separator, so the body
// must be the exact text sent: signedPost() signs the same dump it transmits.
std::string sign(const std::string &date, const std::string &body, const std::string &suffix = BuildSettings::signSuffix)
{
    return yq::sha256Hex(date + body + suffix);
}

// The app's password encryption: Salsa20 under the shared key with a fresh 8-byte nonce.
std::pair<std::string, std::string> encryptPsw(const std::string &psw)
{
    // The build setting must hold Base64 that decodes to a key of crypto_stream_salsa20_KEYBYTES,
    // because the stream call reads that many bytes from key.data().
    const std::string key = *yq::base64Decode(BuildSettings::pswKey);
    // A fresh random nonce per call means two encryptions of the same password give different
    // ciphertexts, so every psw field in the tests is sent with the iv made in the same call.
    std::string nonce(crypto_stream_salsa20_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), nonce.size());
    // Salsa20 is a plain XOR stream with no tag, so the ciphertext has exactly the password's
    // length.
    std::string cipher(psw.size(), '\0');
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char *>(cipher.data()),
                              reinterpret_cast<const unsigned char *>(psw.data()), psw.size(),
                              reinterpret_cast<const unsigned char *>(nonce.data()),
                              reinterpret_cast<const unsigned char *>(key.data()));
    // Returned as (ciphertext, nonce), both Base64, matching the psw and iv fields the auth routes
    // take.
    return {yq::base64Encode(cipher), yq::base64Encode(nonce)};
}

// Current milliseconds plus a counter that persists across calls make each address differ even for
// two calls in the same millisecond; the flows need fresh mail because a second registration of
// one address is refused with 30 and mail codes have a resend limit.
std::string uniqueMail(const char *prefix)
{
    static int n = 0;
    return std::string(prefix) + std::to_string(yq::nowMs()) + "." + std::to_string(++n) + "@example.com";
}

// A raw connection to the service: TCP only, or TLS (without checking the certificate: these tests are
// about what the service does with the bytes it gets).
class RawConn {
public:
    // Connects plain TCP to the loopback port; on failure fd_ is -1, which the idle-client test
    // checks through fd(). TLS starts only with handshake(), so a connection can stay raw TCP.
    explicit RawConn(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Frees the SSL object before the context it was made from, and closes the socket last.
    ~RawConn()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (ctx_)
            SSL_CTX_free(ctx_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted because the object owns the socket and the OpenSSL handles; tests keep
    // many of them through unique_ptr instead.
    RawConn(const RawConn &) = delete;
    RawConn &operator=(const RawConn &) = delete;

    // The context loads no CA and sets no verify mode, so any certificate is accepted. Returns
    // false if the earlier connect failed or the TLS handshake fails; from then on ssl_ switches
    // answer() and closedByPeer() to TLS reads.
    bool handshake()
    {
        ctx_ = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return fd_ >= 0 && SSL_connect(ssl_) == 1;
    }
    // SSL_write may take only part of the buffer, so this loops until all bytes are out; it
    // returns false on the first error, e.g. once the service has closed the connection, which
    // initTestCase turns from SIGPIPE into an error.
    bool send(const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // OpenSSL can hold decrypted bytes that no longer show on the socket, so SSL_pending is
    // checked before poll; a timeout of 0 checks without waiting.
    bool readable(int timeoutMs) const
    {
        if (ssl_ && SSL_pending(ssl_) > 0)
            return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    // True once answer bytes (or the end of the connection) are waiting; TLS messages of the handshake's
    // tail, such as session tickets, do not count.
    bool answerWaiting()
    {
        // After the handshake the socket can become readable with only TLS records such as session
        // tickets; SSL_peek consumes those and reports WANT_READ, which is what separates them
        // from answer bytes.
        if (SSL_pending(ssl_) > 0)
            return true;
        if (!readable(0))
            return false;
        // The socket is made non-blocking just for the peek so it cannot wait for data, and the
        // old flags are restored so later reads block again.
        const int flags = fcntl(fd_, F_GETFL);
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        char c;
        const int n = SSL_peek(ssl_, &c, 1);
        // Any result other than WANT_READ counts as waiting, including a closed or failed
        // connection, so the chunked-body loop also stops sending when the service hangs up.
        const bool waiting = n > 0 || SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ;
        fcntl(fd_, F_SETFL, flags);
        return waiting;
    }
    // Everything up to the end of the connection or of the first complete answer.
    std::string answer(int timeoutMs = 10000)
    {
        // Reads until the timeout passes with nothing to read, the peer closes, or a full answer
        // is in; completeness is known only from Content-Length, so an answer without one is read
        // until close or timeout.
        std::string out;
        char buf[16384];
        while (readable(timeoutMs)) {
            const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
            if (n <= 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = out.find("\r\n\r\n");
            const std::size_t len = out.find("Content-Length: ");
            // The length header must lie before the blank line so body text cannot be mistaken for
            // it; e.g. with the blank line starting at offset 100 and "Content-Length: 20",
            // reading stops once 124 bytes are in. stoul reads the digits after the 16-character
            // header name and stops at the CR.
            if (end != std::string::npos && len != std::string::npos && len < end
                && out.size() >= end + 4 + std::stoul(out.substr(len + 16)))
                break;
        }
        return out;
    }
    // True once the service has ended the connection.
    bool closedByPeer(int timeoutMs)
    {
        // A read of 0 or less means closed or failed. If bytes arrive instead (such as an error
        // answer sent before closing), the call recurses with timeout 0 to drain them, returning
        // false once nothing more is readable and the connection is still open.
        if (!readable(timeoutMs))
            return false;
        char buf[4096];
        const int n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(::recv(fd_, buf, sizeof buf, 0));
        return n <= 0 || closedByPeer(0);
    }
    // Raw handles for the polling loop in slowAndIdleClientsBlockNoOne; ssl() is null for
    // connections that never did the handshake.
    int fd() const { return fd_; }
    SSL *ssl() const { return ssl_; }

private:
    int fd_ = -1;
    SSL_CTX *ctx_ = nullptr;
    SSL *ssl_ = nullptr;
};

struct RawAnswer {
    int status = 0;
    json body;
};

// The status comes from the digits after the nine-character "HTTP/1.1 " prefix, 0 for any other
// start; the body after the blank line is parsed without throwing, so a missing or non-JSON body
// gives a discarded value.
RawAnswer parseAnswer(const std::string &raw)
{
    RawAnswer a;
    if (raw.rfind("HTTP/1.1 ", 0) == 0)
        a.status = std::atoi(raw.c_str() + 9);
    const std::size_t end = raw.find("\r\n\r\n");
    if (end != std::string::npos)
        a.body = json::parse(raw.substr(end + 4), nullptr, false);
    return a;
}

// Returns every line of the file without its newline; a missing file simply gives an empty list.
std::vector<std::string> readLines(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// QtTest runs these slots in declaration order against one running service, so state carries over
// between them: request counters, stored feedback and logs, tokens and the published version;
// requestsAreCounted resets counters and latestServesSignedInstaller restores the version for that
// reason. Each _data slot supplies rows to the slot of the same name.
class TstServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signing_data();
    void signing();
    void searchCounts_data();
    void searchCounts();
    void focusPagingFollowsCursor();
    void morePagingByNumber();
    void badSearchInput_data();
    void badSearchInput();
    void requestsAreCounted();
    void registrationLoginAndTokenLifecycle();
    void passwordResetAndChange();
    void feedbackAndLogAreStored();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void latestServesSignedInstaller();
    void unclearBodyLengthIsRefused_data();
    void unclearBodyLengthIsRefused();
    void chunkedBodyIsRefusedEarly();
    void compressedBodyIsLimitedWhenDecoded();
    void slowAndIdleClientsBlockNoOne();
    void clientTextCannotForgeLogLines_data();
    void clientTextCannotForgeLogLines();

private:
    // send() does the request; post(), signedPost() and get() add the /v1/ prefix and the ns-token
    // or ns-sign/ns-date headers.
    Reply send(const std::string &method, const std::string &path, const std::string &body = {},
               httplib::Headers headers = {});
    Reply post(const std::string &path, const ordered_json &body, const std::string &token = {});
    Reply signedPost(const std::string &path, const ordered_json &body);
    Reply get(const std::string &path, const std::string &token = {});
    std::string registerAccount(const std::string &mail, const std::string &psw);

    // client_ verifies the service certificate against the fixture CA; port_ is reused for raw
    // connections that bypass httplib.
    std::unique_ptr<httplib::SSLClient> client_;
    int port_ = 0;
};

void TstServer::initTestCase()
{
    // libsodium must be initialised before randombytes_buf and the other sodium calls used below.
    QVERIFY(sodium_init() >= 0);
    // Writing to a connection that the service has closed must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    const char *url = std::getenv("YANQI_TEST_SERVICE_URL");
    const char *ca = std::getenv("YANQI_TEST_SERVICE_CA");
    QVERIFY2(url && ca, "run under the reference service fixture");
    const std::string u = url;
    QVERIFY(u.rfind("https://127.0.0.1:", 0) == 0 && u.ends_with("/v1/"));
    const int port = std::stoi(u.substr(u.rfind(':') + 1));
    port_ = port;
    client_ = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    client_->set_ca_cert_path(ca);
    client_->enable_server_certificate_verification(true);
    client_->set_read_timeout(10, 0);
}

Reply TstServer::send(const std::string &method, const std::string &path, const std::string &body,
                      httplib::Headers headers)
{
    // Only "GET" and "PUT" are matched by name; any other method string is sent as POST, each body
    // labelled application/json even when gzip-encoded.
    httplib::Result res = method == "GET" ? client_->Get(path.c_str(), headers)
        : method == "PUT"                 ? client_->Put(path.c_str(), headers, body, "application/json")
                                          : client_->Post(path.c_str(), headers, body, "application/json");
    Reply r;
    // A transport failure returns status 0 and a null body, so the caller's next QCOMPARE fails
    // instead of reading stale data.
    if (!res) {
        qWarning("request failed: %s", httplib::to_string(res.error()).c_str());
        return r;
    }
    r.status = res->status;
    r.raw = res->body;
    r.body = json::parse(res->body, nullptr, false);
    r.newToken = res->get_header_value("new-token");
    return r;
}

Reply TstServer::post(const std::string &path, const ordered_json &body, const std::string &token)
{
    httplib::Headers h;
    // The token header is added only when non-empty, so passing an empty token exercises the
    // not-logged-in path.
    if (!token.empty())
        h.emplace("ns-token", token);
    return send("POST", "/v1/" + path, body.dump(), h);
}

Reply TstServer::signedPost(const std::string &path, const ordered_json &body)
{
    // Dumped once so the signed text and the sent text are the same bytes; the signature covers
    // those bytes exactly.
    const std::string text = body.dump();
    const std::string date = signDate(std::chrono::system_clock::now());
    return send("POST", "/v1/" + path, text, {{"ns-sign", sign(date, text)}, {"ns-date", date}});
}

Reply TstServer::get(const std::string &path, const std::string &token)
{
    httplib::Headers h;
    if (!token.empty())
        h.emplace("ns-token", token);
    // A path that starts with a slash is used as is, which reaches the /test/ and /files/ routes;
    // any other path goes under /v1/.
    return send("GET", path.rfind("/", 0) == 0 ? path : "/v1/" + path, {}, h);
}

std::string TstServer::registerAccount(const std::string &mail, const std::string &psw)
{
    // Runs the full sign-up: request a code, read it back through the test route, send the
    // encrypted password; returns an empty string on any refusal so callers can QVERIFY the token.
    Reply r = post("auth/mail-code", {{"mail", mail}, {"type", BuildSettings::mailCodeTypeRegist}});
    if (r.body.value("ret", -1) != 0)
        return {};
    const std::string code = get("/test/mail-code?mail=" + mail).body.value("code", "");
    const auto [cipher, iv] = encryptPsw(psw);
    r = post("auth/regist", {{"mail", mail}, {"psw", cipher}, {"code", code}, {"iv", iv}});
    if (r.body.value("ret", -1) != 0)
        return {};
    return r.body["data"]["token"].get<std::string>();
}

void TstServer::signing_data()
{
    // ret 0 means accepted, 2 a signature that does not match and 3 a date outside the window; the
    // rows place that window between four minutes (accepted) and six minutes (refused) in either
    // direction.
    QTest::addColumn<int>("skewSeconds");
    QTest::addColumn<bool>("micros");
    QTest::addColumn<bool>("wrongSuffix");
    QTest::addColumn<bool>("alterBody");
    QTest::addColumn<bool>("upperHex");
    QTest::addColumn<int>("ret");
    QTest::addRow("nominal: milliseconds") << 0 << false << false << false << false << 0;
    QTest::addRow("nominal: microseconds") << 0 << true << false << false << false << 0;
    QTest::addRow("nominal: four minutes old") << -240 << false << false << false << false << 0;
    QTest::addRow("robustness: other suffix") << 0 << false << true << false << false << 2;
    QTest::addRow("robustness: body changed after signing") << 0 << false << false << true << false << 2;
    QTest::addRow("robustness: upper-case digits") << 0 << false << false << false << true << 2;
    QTest::addRow("robustness: six minutes old") << -360 << false << false << false << false << 3;
    QTest::addRow("robustness: six minutes ahead") << 360 << false << false << false << false << 3;
}

void TstServer::signing()
{
    QFETCH(int, skewSeconds);
    QFETCH(bool, micros);
    QFETCH(bool, wrongSuffix);
    QFETCH(bool, alterBody);
    QFETCH(bool, upperHex);
    QFETCH(int, ret);
    const std::string body = R"({"key":"春风"})";
    // The skew shifts the signed date itself, so the signature stays correct and only the date
    // check can refuse the request.
    std::string date = signDate(std::chrono::system_clock::now() + std::chrono::seconds(skewSeconds));
    // Three more digits at offset 23 lengthen the fractional part, and the signature is made over
    // the lengthened string, so the service must sign over the date as the header carries it.
    if (micros)
        date.insert(23, "456");
    // A different suffix gives a well-formed hex digest that the service must still refuse with 2.
    std::string signature = sign(date, body, wrongSuffix ? std::string("0123456789abcdef") : BuildSettings::signSuffix);
    if (upperHex)
        std::transform(signature.begin(), signature.end(), signature.begin(), ::toupper);
    // With alterBody the signature made over one body is sent with another, so only the body check
    // can fail.
    const Reply r = send("POST", "/v1/para/focus/ls", alterBody ? R"({"key":"明月"})" : body,
                         {{"ns-sign", signature}, {"ns-date", date}});
    // Refusals still come with HTTP 200; the outcome is in ret, and any refusal must carry a
    // non-empty msg.
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body["ret"].get<int>(), ret);
    if (ret != 0)
        QVERIFY(!r.body["msg"].get<std::string>().empty());
}

void TstServer::searchCounts_data()
{
    // The numbers describe the fixture's text collection: first-page sizes and page_max for both
    // search kinds. page_max is the last zero-based page index: 23 hits for one keyword come in
    // pages of 10, 10 and 3, hence 2, while exactly 10 hits give 0.
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("focusFirstPage");
    QTest::addColumn<int>("focusPageMax");
    QTest::addColumn<int>("moreFirstPage");
    QTest::addColumn<int>("morePageMax");
    QTest::addRow("one keyword, three pages") << QStringLiteral("春风") << 10 << 2 << 10 << 2;
    QTest::addRow("exactly one full page") << QStringLiteral("秋雨") << 10 << 0 << 10 << 0;
    // For the same pair of keywords the focus search finds 7 while the more search finds 28 over
    // three pages, so the two searches combine keywords differently.
    QTest::addRow("two keywords") << QStringLiteral("春风&明月") << 7 << 0 << 10 << 2;
    QTest::addRow("three keywords") << QStringLiteral("春风&明月&秋雨") << 2 << 0 << 10 << 3;
    QTest::addRow("four characters") << QStringLiteral("人工智能") << 3 << 0 << 3 << 0;
    QTest::addRow("word split over two lines") << QStringLiteral("故乡") << 1 << 0 << 1 << 0;
    QTest::addRow("no hits") << QStringLiteral("火星") << 0 << 0 << 0 << 0;
}

// The focus search answers with a first page plus an id string for paging on; the more search
// takes a page number; the two len routes report page_max for the same key.
void TstServer::searchCounts()
{
    QFETCH(QString, key);
    QFETCH(int, focusFirstPage);
    QFETCH(int, focusPageMax);
    QFETCH(int, moreFirstPage);
    QFETCH(int, morePageMax);
    const std::string k = key.toStdString();
    Reply r = signedPost("para/focus/ls", {{"key", k}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QCOMPARE(int(r.body["data"]["ls"].size()), focusFirstPage);
    QVERIFY(r.body["data"]["id"].is_string());
    r = signedPost("para/focus/len", {{"key", k}});
    QCOMPARE(r.body["data"]["page_max"].get<int>(), focusPageMax);
    r = signedPost("para/more/ls", {{"key", k}, {"page", 0}});
    QCOMPARE(int(r.body["data"]["ls"].size()), moreFirstPage);
    r = signedPost("para/more/len", {{"key", k}});
    QCOMPARE(r.body["data"]["page_max"].get<int>(), morePageMax);
}

void TstServer::focusPagingFollowsCursor()
{
    // The first hit is checked word for word, so the service must return results in a fixed order.
    Reply r = signedPost("para/focus/ls", {{"key", "春风"}});
    QCOMPARE(r.body["data"]["ls"][0].get<std::string>(),
             std::string("春风拂过江南的柳岸，新绿一层层铺开，行人放慢了脚步。"));
    std::set<std::string> seen;
    std::vector<int> sizes;
    json data = r.body["data"];
    // Each step follows the id from the previous answer; the fourth step checks that an exhausted
    // cursor gives an empty page with ret 0, not an error.
    for (int step = 0; step < 4; ++step) {
        sizes.push_back(int(data["ls"].size()));
        for (const auto &p : data["ls"]) {
            QVERIFY(p.get<std::string>().find("春风") != std::string::npos);
            seen.insert(p.get<std::string>());
        }
        r = signedPost("para/focus/next", {{"id", data["id"]}});
        QCOMPARE(r.body["ret"].get<int>(), 0);
        data = r.body["data"];
    }
    // 10 + 10 + 3 = 23 distinct paragraphs, so pages never repeat a hit.
    QCOMPARE(sizes, (std::vector<int>{10, 10, 3, 0}));
    QCOMPARE(seen.size(), std::size_t(23));
    QVERIFY(data["ls"].empty());

    // An unknown cursor string is refused with 11, while an id that is not a string is a type
    // error with 1.
    r = signedPost("para/focus/next", {{"id", "not a cursor"}});
    QCOMPARE(r.body["ret"].get<int>(), 11);
    r = signedPost("para/focus/next", {{"id", 1}});
    QCOMPARE(r.body["ret"].get<int>(), 1);
}

void TstServer::morePagingByNumber()
{
    std::set<std::string> seen;
    std::vector<int> sizes;
    // Page 3 is past page_max 2 and must come back empty with ret 0; the 28 distinct hits equal 10
    // + 10 + 8, so pages do not overlap.
    for (int page = 0; page <= 3; ++page) {
        const Reply r = signedPost("para/more/ls", {{"key", "春风&明月"}, {"page", page}});
        QCOMPARE(r.body["ret"].get<int>(), 0);
        sizes.push_back(int(r.body["data"]["ls"].size()));
        for (const auto &p : r.body["data"]["ls"]) {
            const std::string s = p.get<std::string>();
            QVERIFY(s.find("春风") != std::string::npos || s.find("明月") != std::string::npos);
            seen.insert(s);
        }
    }
    QCOMPARE(sizes, (std::vector<int>{10, 10, 8, 0}));
    QCOMPARE(seen.size(), std::size_t(28));
}

void TstServer::badSearchInput_data()
{
    // ret 10 refuses the shape of the key (empty, one character, an empty keyword between
    // ampersands, four keywords, five characters), while ret 1 refuses wrong or missing types;
    // two- and four-character keywords and up to three keywords are accepted in searchCounts_data.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("ret");
    QTest::addRow("empty key") << QStringLiteral("para/focus/ls") << QByteArray(R"({"key":""})") << 10;
    QTest::addRow("one character") << QStringLiteral("para/focus/ls") << QByteArray(R"({"key":"春"})") << 10;
    QTest::addRow("empty keyword between ampersands")
        << QStringLiteral("para/more/len") << QByteArrayLiteral("{\"key\":\"春风&&明月\"}") << 10;
    QTest::addRow("four keywords") << QStringLiteral("para/focus/len")
                                   << QByteArrayLiteral("{\"key\":\"春风&明月&秋雨&冬雪\"}") << 10;
    QTest::addRow("five characters") << QStringLiteral("para/more/ls")
                                     << QByteArrayLiteral("{\"key\":\"人工智能技\",\"page\":0}") << 10;
    QTest::addRow("negative page") << QStringLiteral("para/more/ls")
                                   << QByteArrayLiteral("{\"key\":\"春风\",\"page\":-1}") << 1;
    QTest::addRow("page as text") << QStringLiteral("para/more/ls")
                                  << QByteArrayLiteral("{\"key\":\"春风\",\"page\":\"1\"}") << 1;
    QTest::addRow("fractional page") << QStringLiteral("para/more/ls")
                                     << QByteArrayLiteral("{\"key\":\"春风\",\"page\":1.5}") << 1;
    QTest::addRow("key as number") << QStringLiteral("para/focus/ls") << QByteArray(R"({"key":12})") << 1;
    QTest::addRow("key missing") << QStringLiteral("para/focus/len") << QByteArray(R"({"word":"春风"})") << 1;
}

void TstServer::badSearchInput()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, ret);
    // Signed properly so that the refusal can only come from the input check; the text is parsed
    // and dumped again, which keeps -1, "1" and 1.5 as their JSON types.
    const Reply r = signedPost(path.toStdString(), json::parse(body.toStdString()));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body["ret"].get<int>(), ret);
    QVERIFY(!r.body["msg"].get<std::string>().empty());
}

void TstServer::requestsAreCounted()
{
    // Earlier slots already made requests, so the counters are reset first; the reset route needs
    // no signature.
    QCOMPARE(send("POST", "/test/stats/reset").status, 200);
    signedPost("para/focus/ls", {{"key", "明月"}});
    signedPost("para/focus/ls", {{"key", "秋雨"}});
    get("latest");
    const json stats = get("/test/stats").body;
    // Counters are keyed by the path after /v1/, and only requests since the reset count: two
    // focus searches, one latest, and no next.
    QCOMPARE(stats.value("para/focus/ls", 0), 2);
    QCOMPARE(stats.value("latest", 0), 1);
    QCOMPARE(stats.value("para/focus/next", 0), 0);
}

void TstServer::registrationLoginAndTokenLifecycle()
{
    const std::string mail = uniqueMail("writer");
    const std::string psw = "abc123!";
    Reply r = post("auth/mail-code", {{"mail", mail}, {"type", BuildSettings::mailCodeTypeRegist}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    // A second code request right after the first is refused with 20.
    r = post("auth/mail-code", {{"mail", mail}, {"type", BuildSettings::mailCodeTypeRegist}});
    QCOMPARE(r.body["ret"].get<int>(), 20); // resend limit
    const std::string code = get("/test/mail-code?mail=" + mail).body["code"].get<std::string>();
    QCOMPARE(code.size(), std::size_t(6));

    auto [cipher, iv] = encryptPsw(psw);
    // Picks six digits guaranteed to differ from the real code, so the registration must fail with
    // 21.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    r = post("auth/regist", {{"mail", mail}, {"psw", cipher}, {"code", wrong}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 21);
    // The right code but a letters-only password must be refused with 33 and the exact message, so
    // the code is not used up by a refused registration.
    std::tie(cipher, iv) = encryptPsw("abcdefg");
    r = post("auth/regist", {{"mail", mail}, {"psw", cipher}, {"code", code}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 33); // letters only break the password rule
    QCOMPARE(r.body["msg"].get<std::string>(), std::string("密码必须包含字母、数字和特殊字符中的两种"));
    std::tie(cipher, iv) = encryptPsw(psw);
    r = post("auth/regist", {{"mail", mail}, {"psw", cipher}, {"code", code}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    const std::string registToken = r.body["data"]["token"].get<std::string>();
    QCOMPARE(registToken.size(), std::size_t(64));
    // Registering the same mail again with a valid code is refused with 30.
    r = post("auth/regist", {{"mail", mail}, {"psw", cipher}, {"code", code}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 30);

    std::tie(cipher, iv) = encryptPsw("abc123!x");
    r = post("auth/login", {{"mail", mail}, {"psw", cipher}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 32);
    std::tie(cipher, iv) = encryptPsw(psw);
    r = post("auth/login", {{"mail", mail}, {"psw", cipher}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    // Login issues a new token that differs from the one from registration; both stay valid, as
    // the logout checks at the end show.
    const std::string token = r.body["data"]["token"].get<std::string>();
    QVERIFY(token != registToken);

    r = get("user/info", token);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QCOMPARE(r.body["data"]["mail"].get<std::string>(), mail);
    QVERIFY(yq::parseSignDate(r.body["data"]["regist_date"].get<std::string>()).has_value());
    // An ordinary request on a fresh token carries no new-token header.
    QVERIFY(r.newToken.empty());

    // Renewal: once, through the header, also on a refused request; the old token stays usable.
    QCOMPARE(send("POST", "/test/token?state=near", {}, {{"ns-token", token}}).status, 200);
    r = post("user/feedback", {{"name", "x"}, {"content", "short"}}, token);
    QVERIFY(r.body["ret"].get<int>() != 0);
    const std::string renewed = r.newToken;
    QCOMPARE(renewed.size(), std::size_t(64));
    r = get("user/info", token);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QVERIFY(r.newToken.empty());
    r = get("user/info", renewed);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QVERIFY(r.newToken.empty());

    // Once expired, the token is refused with -66 and gets no replacement; a made-up token and a
    // missing token are both refused with -77.
    QCOMPARE(send("POST", "/test/token?state=expired", {}, {{"ns-token", renewed}}).status, 200);
    r = get("user/info", renewed);
    QCOMPARE(r.body["ret"].get<int>(), -66);
    QVERIFY(r.newToken.empty());
    QCOMPARE(get("user/info", std::string(64, 'a')).body["ret"].get<int>(), -77);
    QCOMPARE(get("user/info").body["ret"].get<int>(), -77);

    // Logout ends only the token it was called with: the registration token is then refused with
    // -77 while the login token still works.
    r = get("user/logout", registToken);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QVERIFY(!r.body["data"].is_null());
    QCOMPARE(get("user/info", registToken).body["ret"].get<int>(), -77);
    QCOMPARE(get("user/info", token).body["ret"].get<int>(), 0);
}

void TstServer::passwordResetAndChange()
{
    const std::string mail = uniqueMail("reset");
    const std::string token = registerAccount(mail, "first1!");
    QVERIFY(!token.empty());

    // A reset code for an address with no account is refused with 31, and an unknown type with 1.
    Reply r = post("auth/mail-code", {{"mail", uniqueMail("nobody")}, {"type", BuildSettings::mailCodeTypeReset}});
    QCOMPARE(r.body["ret"].get<int>(), 31);
    r = post("auth/mail-code", {{"mail", mail}, {"type", "other"}});
    QCOMPARE(r.body["ret"].get<int>(), 1);
    r = post("auth/mail-code", {{"mail", mail}, {"type", BuildSettings::mailCodeTypeReset}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    // The reset code is read back with its type in the query, separately from the registration
    // code.
    const std::string code =
        get("/test/mail-code?mail=" + mail + "&type=" + BuildSettings::mailCodeTypeReset).body["code"].get<std::string>();
    auto [cipher, iv] = encryptPsw("second2!");
    r = post("auth/reset-psw", {{"mail", mail}, {"code", code}, {"new_psw", cipher}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QCOMPARE(get("user/info", token).body["ret"].get<int>(), -77); // reset ends every login
    // Reusing the same code must fail because it is single-use.
    r = post("auth/reset-psw", {{"mail", mail}, {"code", code}, {"new_psw", cipher}, {"iv", iv}});
    QVERIFY(r.body["ret"].get<int>() != 0); // the code is used up

    std::tie(cipher, iv) = encryptPsw("first1!");
    QCOMPARE(post("auth/login", {{"mail", mail}, {"psw", cipher}, {"iv", iv}}).body["ret"].get<int>(), 32);
    std::tie(cipher, iv) = encryptPsw("second2!");
    r = post("auth/login", {{"mail", mail}, {"psw", cipher}, {"iv", iv}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    const std::string login = r.body["data"]["token"].get<std::string>();

    // Old and new passwords are encrypted in separate calls, each with its own nonce, sent as iv_1
    // and iv_2.
    auto change = [&](const std::string &oldPsw, const std::string &newPsw, const std::string &tok) {
        const auto [c1, i1] = encryptPsw(oldPsw);
        const auto [c2, i2] = encryptPsw(newPsw);
        return post("user/update-psw", {{"old_psw", c1}, {"new_psw", c2}, {"iv_1", i1}, {"iv_2", i2}}, tok);
    };
    // A wrong old password gives 32, reusing the old one as the new one gives 33, no token gives
    // -77, and success ends the login used for it.
    QCOMPARE(change("wrong1!", "third3!", login).body["ret"].get<int>(), 32);
    QCOMPARE(change("second2!", "second2!", login).body["ret"].get<int>(), 33);
    QCOMPARE(change("second2!", "third3!", std::string()).body["ret"].get<int>(), -77);
    QCOMPARE(change("second2!", "third3!", login).body["ret"].get<int>(), 0);
    QCOMPARE(get("user/info", login).body["ret"].get<int>(), -77);
    std::tie(cipher, iv) = encryptPsw("third3!");
    QCOMPARE(post("auth/login", {{"mail", mail}, {"psw", cipher}, {"iv", iv}}).body["ret"].get<int>(), 0);
}

void TstServer::feedbackAndLogAreStored()
{
    const std::string mail = uniqueMail("fb");
    const std::string token = registerAccount(mail, "feed12!");
    QVERIFY(!token.empty());
    const std::string content = "  希望能加入更多古诗词素材。  ";
    // Without a token feedback is refused with -77; content that is too short and a blank name are
    // refused with 1.
    QCOMPARE(post("user/feedback", {{"name", "读者"}, {"content", content}}).body["ret"].get<int>(), -77);
    QCOMPARE(post("user/feedback", {{"name", "读者"}, {"content", "太短了"}}, token).body["ret"].get<int>(), 1);
    QCOMPARE(post("user/feedback", {{"name", " "}, {"content", content}}, token).body["ret"].get<int>(), 1);
    Reply r = post("user/feedback", {{"name", "读者"}, {"content", content}}, token);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QVERIFY(!r.body["data"].is_null());
    bool found = false;
    for (const auto &row : get("/test/feedback").body)
        found |= row["mail"] == mail && row["name"] == "读者" && row["content"] == "希望能加入更多古诗词素材。";
    QVERIFY(found);

    const std::string value = "App first use, " + std::to_string(yq::nowMs());
    // The log route needs a signature but no login; value is optional.
    r = signedPost("tlog", {{"type", 0}, {"platform", "Windows"}, {"value", value}});
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QCOMPARE(signedPost("tlog", {{"type", 0}, {"platform", "Windows"}}).body["ret"].get<int>(), 0);
    // The same body without ns-sign and ns-date is refused with 2, the code used for a bad
    // signature.
    r = send("POST", "/v1/tlog", R"({"type":0,"platform":"Windows"})");
    QCOMPARE(r.body["ret"].get<int>(), 2);
    const json logs = get("/test/tlog").body;
    QVERIFY(std::any_of(logs.begin(), logs.end(), [&](const json &row) { return row.value("value", "") == value; }));
    // The last stored row must be the value-less entry, which shows the unsigned request was not
    // stored.
    QVERIFY(!logs.back().contains("value"));
}

void TstServer::badInputIsRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ret");
    // 20000 opening brackets followed by 20000 closing ones nest that deep, to check that parsing
    // refuses rather than fails.
    const QByteArray deep = QByteArray(20000, '[') + QByteArray(20000, ']');
    QTest::addRow("malformed JSON") << QByteArray("POST") << QByteArray("auth/login") << QByteArray("{\"mail\":") << 200 << 1;
    QTest::addRow("array body") << QByteArray("POST") << QByteArray("auth/login") << QByteArray("[1,2]") << 200 << 1;
    QTest::addRow("empty body") << QByteArray("POST") << QByteArray("auth/mail-code") << QByteArray() << 200 << 1;
    QTest::addRow("deeply nested") << QByteArray("POST") << QByteArray("auth/login") << deep << 200 << 1;
    QTest::addRow("invalid UTF-8") << QByteArray("POST") << QByteArray("auth/mail-code")
                                   << QByteArray("{\"mail\":\"\xff\xfe@a.cn\",\"type\":\"x\"}") << 200 << 1;
    QTest::addRow("mail as number") << QByteArray("POST") << QByteArray("auth/mail-code")
                                    << QByteArray(R"({"mail":5,"type":"regist"})") << 200 << 1;
    QTest::addRow("password not Base64") << QByteArray("POST") << QByteArray("auth/login")
                                         << QByteArray(R"({"mail":"a@b.cn","psw":"%%%","iv":"AAAAAAAAAAA="})") << 200 << 1;
    QTest::addRow("nonce of wrong length") << QByteArray("POST") << QByteArray("auth/login")
                                           << QByteArray(R"({"mail":"a@b.cn","psw":"YWJj","iv":"YWJj"})") << 200 << 1;
    // A 70000-letter body is refused with HTTP 413 and ret 4 before any field is looked at;
    // unknown paths and wrong methods carry the HTTP status as ret too, all other rows answer 200
    // with ret 1.
    QTest::addRow("oversized body") << QByteArray("POST") << QByteArray("auth/login")
                                    << ("{\"mail\":\"" + QByteArray(70000, 'a') + "\"}") << 413 << 4;
    QTest::addRow("unknown path") << QByteArray("POST") << QByteArray("para/nothing") << QByteArray("{}") << 404 << 404;
    QTest::addRow("wrong method") << QByteArray("GET") << QByteArray("auth/login") << QByteArray() << 405 << 405;
    QTest::addRow("unsupported method") << QByteArray("PUT") << QByteArray("latest") << QByteArray("{}") << 405 << 405;
}

void TstServer::badInputIsRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, ret);
    // Sent unsigned, so every row must be refused for its input before any signature check could
    // apply.
    const Reply r = send(method.toStdString(), "/v1/" + path.toStdString(), body.toStdString());
    QCOMPARE(r.status, status);
    QCOMPARE(r.body["ret"].get<int>(), ret);
    QVERIFY(!r.body["msg"].get<std::string>().empty());
    // Still answering afterwards.
    QCOMPARE(get("latest").body["ret"].get<int>(), 0);
}

void TstServer::latestServesSignedInstaller()
{
    const std::string file = "yanqi-setup-1.0.2.exe";
    // The test route publishes version 1.0.2 with a generated installer of the given size; latest
    // must then describe it.
    const Reply published = send("POST", "/test/update",
                                 ordered_json{{"version", "1.0.2"}, {"ver_num", 1002}, {"desc", "修复若干问题\n新增导出"},
                                              {"file", file}, {"size", 100000}}
                                     .dump());
    QCOMPARE(published.status, 200);
    const Reply r = get("latest");
    QCOMPARE(r.body["ret"].get<int>(), 0);
    const json data = r.body["data"];
    QCOMPARE(data["version"].get<std::string>(), std::string("1.0.2"));
    QCOMPARE(data["ver_num"].get<int>(), 1002);
    QCOMPARE(data["desc"].get<std::string>(), std::string("修复若干问题\n新增导出"));
    const std::string url = data["url"].get<std::string>();
    QVERIFY(url.ends_with("/files/" + file));
    // The download link is absolute and points at the service itself on loopback.
    QVERIFY(url.rfind("https://127.0.0.1:", 0) == 0);

    const Reply installer = get("/files/" + file);
    QCOMPARE(installer.status, 200);
    QCOMPARE(installer.raw.size(), std::size_t(100000));
    // The Base64 signature in the latest answer must equal the bytes of the .sig file next to the
    // installer.
    const std::string sig = *yq::base64Decode(data["sig"].get<std::string>());
    QCOMPARE(get("/files/" + file + ".sig").raw, sig);
    const std::string pub = *yq::base64Decode(BuildSettings::updatePubKey);
    // crypto_sign_verify_detached returns 0 only if the signature matches the downloaded installer
    // under the public key from the build settings.
    QCOMPARE(crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.data()),
                                         reinterpret_cast<const unsigned char *>(installer.raw.data()),
                                         installer.raw.size(), reinterpret_cast<const unsigned char *>(pub.data())),
             0);

    // An encoded parent-directory step and an unknown name both give 404, so only published files
    // are served.
    QCOMPARE(get("/files/..%2Fservice.db").status, 404);
    QCOMPARE(get("/files/missing.exe").status, 404);
    // Put the current version back for the other tests of this run.
    send("POST", "/test/update",
         ordered_json{{"version", "1.0.1"}, {"ver_num", 1001}, {"desc", "当前版本"}, {"file", "yanqi-setup-1.0.1.exe"}}.dump());
}

void TstServer::unclearBodyLengthIsRefused_data()
{
    // Each row frames the body ambiguously: non-numeric, exponent or negative length, repeated
    // lengths, a length beside chunked, or a transfer coding other than chunked.
    QTest::addColumn<QByteArray>("headers");
    QTest::addRow("length not a number") << QByteArray("Content-Length: abc\r\n");
    QTest::addRow("length in exponent form") << QByteArray("Content-Length: 1e9\r\n");
    QTest::addRow("negative length") << QByteArray("Content-Length: -1\r\n");
    QTest::addRow("two equal lengths") << QByteArray("Content-Length: 2\r\nContent-Length: 2\r\n");
    QTest::addRow("two lengths") << QByteArray("Content-Length: 2\r\nContent-Length: 5\r\n");
    QTest::addRow("length beside chunked") << QByteArray("Content-Length: 2\r\nTransfer-Encoding: chunked\r\n");
    QTest::addRow("unknown transfer coding") << QByteArray("Transfer-Encoding: gzip\r\n");
}

void TstServer::unclearBodyLengthIsRefused()
{
    QFETCH(QByteArray, headers);
    // Written by hand over raw TLS so the headers reach the service exactly as listed.
    RawConn conn(port_);
    QVERIFY(conn.handshake());
    QVERIFY(conn.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers.toStdString() + "\r\n{}"));
    const RawAnswer a = parseAnswer(conn.answer());
    QCOMPARE(a.status, 400);
    QCOMPARE(a.body["ret"].get<int>(), 1);
    QVERIFY(!a.body["msg"].get<std::string>().empty());
    // After an unclear length the rest of the bytes cannot be framed, so the service must also
    // close the connection.
    QVERIFY(conn.closedByPeer(10000));
}

void TstServer::chunkedBodyIsRefusedEarly()
{
    RawConn conn(port_);
    QVERIFY(conn.handshake());
    QVERIFY(conn.send("POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Up to 40 MB in 64 KB chunks; the refusal must come long before the end.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    // 40 << 20 is 41943040 bytes, i.e. 640 chunks.
    const std::size_t total = 40u << 20;
    // Stops as soon as an answer or a close is waiting, or when a write fails; sent counts only
    // chunks written in full.
    while (sent < total && !conn.answerWaiting()) {
        if (!conn.send(chunk))
            break;
        sent += 0x10000;
    }
    const RawAnswer a = parseAnswer(conn.answer());
    QCOMPARE(a.status, 413);
    QCOMPARE(a.body["ret"].get<int>(), 4);
    // The refusal must come before half the 40 MB has been sent; the message shows how far the
    // upload got.
    QVERIFY2(sent < total / 2, std::to_string(sent).c_str());
    QCOMPARE(get("latest").body["ret"].get<int>(), 0);
}

void TstServer::compressedBodyIsLimitedWhenDecoded()
{
    // 60 MB of one letter squeezes into about 60 KB, under the limit on the wire.
    const std::string bomb = gzip("{\"mail\":\"" + std::string(60u << 20, 'a') + "\"}");
    QVERIFY(bomb.size() < 64 * 1024);
    Reply r = send("POST", "/v1/auth/login", bomb, {{"Content-Encoding", "gzip"}});
    QCOMPARE(r.status, 413);
    QCOMPARE(r.body["ret"].get<int>(), 4);

    // A compressed body within the limit is still read, and signed over its decoded text.
    const std::string text = R"({"key":"春风"})";
    const std::string date = signDate(std::chrono::system_clock::now());
    // The signature is computed over the uncompressed text, not the gzip bytes; page_max 2 matches
    // the plain search in searchCounts_data.
    r = send("POST", "/v1/para/focus/len", gzip(text),
             {{"Content-Encoding", "gzip"}, {"ns-sign", sign(date, text)}, {"ns-date", date}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body["ret"].get<int>(), 0);
    QCOMPARE(r.body["data"]["page_max"].get<int>(), 2);

    // A body that claims gzip but does not decode is refused with 400 and ret 1.
    r = send("POST", "/v1/auth/login", "not gzip at all", {{"Content-Encoding", "gzip"}});
    QCOMPARE(r.status, 400);
    QCOMPARE(r.body["ret"].get<int>(), 1);
}

void TstServer::slowAndIdleClientsBlockNoOne()
{
    std::vector<std::unique_ptr<RawConn>> slow, idle;
    // 64 idle connections stay plain TCP and never start TLS.
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<RawConn>(port_));
        QVERIFY(idle.back()->fd() >= 0);
    }
    // 64 slow connections finish TLS and send a request line and one header without the blank line
    // that ends the head.
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawConn>(port_));
        QVERIFY(slow.back()->handshake());
        QVERIFY(slow.back()->send("POST /v1/para/focus/ls HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }

    // A client with the app's connect time-out gets its answer while all of them hang on.
    httplib::SSLClient normal("127.0.0.1", port_);
    // A separate client without certificate checks, with a 3-second connect and 5-second read
    // time-out, must get a full answer while all 128 connections stay open.
    normal.enable_server_certificate_verification(false);
    normal.set_connection_timeout(3, 0);
    normal.set_read_timeout(5, 0);
    const std::string body = R"({"key":"明月"})";
    const std::string date = signDate(std::chrono::system_clock::now());
    const auto res = normal.Post("/v1/para/focus/ls", {{"ns-sign", sign(date, body)}, {"ns-date", date}}, body,
                                 "application/json");
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QCOMPARE(json::parse(res->body)["ret"].get<int>(), 0);

    // The slow ones keep sending a header line now and then, yet are closed after a few seconds, as are
    // the silent ones.
    std::vector<RawConn *> open;
    for (auto &c : slow)
        open.push_back(c.get());
    for (auto &c : idle)
        open.push_back(c.get());
    // Polls at most once a second for up to 30 seconds; each open connection is checked for a
    // close, TLS ones send one more header line so they keep trickling, and idle ones send
    // nothing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!open.empty() && std::chrono::steady_clock::now() < until) {
        std::vector<pollfd> fds;
        for (RawConn *c : open)
            fds.push_back({c->fd(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1000);
        std::vector<RawConn *> still;
        for (RawConn *c : open) {
            if (c->closedByPeer(0))
                continue;
            if (c->ssl())
                c->send("x-more: 1\r\n");
            still.push_back(c);
        }
        open.swap(still);
    }
    // Every connection, trickling or silent, must have been closed by the service within the 30
    // seconds.
    QCOMPARE(open.size(), std::size_t(0));
}

void TstServer::clientTextCannotForgeLogLines_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("escaped");
    // Each path percent-encodes the character named by its row and then text shaped like the start
    // of a log entry; escaped is the form in which the log must show that character, with a
    // literal backslash.
    QTest::addRow("line feed") << QByteArray("/v1/%0A2020-01-01T00:00:00.000Z mail code for ") << QByteArray("\\u{0a}");
    QTest::addRow("carriage return") << QByteArray("/v1/x%0D2020-01-01T00:00:00.000Z mail code for ")
                                     << QByteArray("\\u{0d}");
    QTest::addRow("outside /v1/") << QByteArray("/x%0A2020-01-01T00:00:00.000Z mail code for ") << QByteArray("\\u{0a}");
    QTest::addRow("line separator") << QByteArray("/y%E2%80%A82020-01-01T00:00:00.000Z mail code for ")
                                    << QByteArray("\\u{2028}");
    QTest::addRow("escape sequence") << QByteArray("/z%1B[2K2020-01-01T00:00:00.000Z mail code for ")
                                     << QByteArray("\\u{1b}");
}

void TstServer::clientTextCannotForgeLogLines()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, escaped);
    const char *logPath = std::getenv("YANQI_TEST_SERVICE_LOG");
    QVERIFY(logPath);
    const std::string victim = uniqueMail("victim");
    // The mail address ends the path with ":%20123456", a space and six digits, mimicking a logged
    // mail code; the route does not exist, so the answer is 404.
    const Reply r = get(path.toStdString() + victim + ":%20123456");
    QCOMPARE(r.status, 404);
    // The request is logged before its answer goes out.
    const auto lines = readLines(logPath);
    bool logged = false;
    for (const std::string &line : lines) {
        // No log line may begin with the timestamp prefix carried in the path, since that would
        // mean the path's control character started a new line.
        QVERIFY2(line.rfind("2020-01-01T", 0) != 0, line.c_str());
        if (line.find(victim) != std::string::npos) {
            // The line that mentions the victim address must contain the escaped form of the
            // character.
            QVERIFY2(line.find(escaped.toStdString()) != std::string::npos, line.c_str());
            logged = true;
        }
    }
    QVERIFY(logged);
}

// Builds main for a test that needs no GUI and runs every TstServer slot in declaration order.
QTEST_GUILESS_MAIN(TstServer)
#include "tst_server.moc"
