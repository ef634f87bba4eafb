// HttpDownload against a loopback HTTPS peer that answers with exact bytes or misbehaves on purpose.
#include "http_download.h"
#include "http_result.h"
#include "script_server.h"
#include "test_certs.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// HttpDownload::End is a data-table column below, and QFETCH/QTEST carry column values through
// QVariant, so the enum must be registered as a metatype.
Q_DECLARE_METATYPE(HttpDownload::End)

class TstHttpDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all test functions, so one certificate is shared by every server the run
    // starts.
    void initTestCase();
    // Runs before each test function and before each data row, so every case gets a new server
    // with an empty request list and its own temporary directory.
    void init();
    void cleanup();

    void parseHead_data();
    void parseHead();
    void framing_data();
    void framing();
    void sendsOnePlainGet();
    void progressIsThrottledAndEndsWithTheTotal();
    void timeOuts_data();
    void timeOuts();
    void untrustedCertificateRefused();
    void cancel();
    void cancelBeforeRun();

private:
    // Receive timeout defaults to 2000 ms; timeOuts() passes 600 ms so a stalled peer fails
    // quickly.
    HttpDownload::Options options(int receiveMs = 2000) const;
    // The path lies inside the per-test temporary directory, so leftovers from one case never
    // reach the next.
    QString target() const { return m_dir->filePath(u"file.bin"_s); }
    // The relative reference is resolved against the server's base URL; sendsOnePlainGet checks
    // that the request path comes out as /files/setup.exe?v=2 with the query kept.
    QUrl fileUrl() const { return m_server->baseUrl().resolved(QUrl(u"../files/setup.exe?v=2"_s)); }

    // Lives for the whole run; init() reads its certificate and key for every new server.
    std::unique_ptr<TestCert> m_cert;
    // Replaced in init() and dropped in cleanup(), so requests and mode settings never leak
    // between cases.
    std::unique_ptr<ScriptServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstHttpDownload::initTestCase()
{
    m_cert = std::make_unique<TestCert>();
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error()));
}

void TstHttpDownload::init()
{
    m_server = std::make_unique<ScriptServer>(m_cert->cert(), m_cert->key());
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstHttpDownload::cleanup()
{
    // The server is dropped before the directory.
    m_server.reset();
    m_dir.reset();
}

HttpDownload::Options TstHttpDownload::options(int receiveMs) const
{
    HttpDownload::Options o;
    o.sslConfig = QSslConfiguration::defaultConfiguration();
    // VerifyPeer together with the test certificate added as a CA lets the loopback server pass
    // verification; untrustedCertificateRefused keeps VerifyPeer but leaves out the CA, so the
    // handshake must fail.
    o.sslConfig.setPeerVerifyMode(QSslSocket::VerifyPeer);
    o.sslConfig.addCaCertificate(m_cert->cert());
    o.connectTimeoutMs = 2000;
    o.receiveTimeoutMs = receiveMs;
    return o;
}

void TstHttpDownload::parseHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("chunked");
    // An empty error string means parsing succeeded; otherwise it holds the name of the part that
    // broke the parse.
    QTest::addColumn<QString>("error");

    // -1 in the length column means no usable Content-Length, as in the HTTP/1.0 row below that
    // has no headers.
    QTest::newRow("length") << "HTTP/1.1 200 OK\r\nContent-Length: 42"_ba << 200 << 42ll << false << QString();
    // Header names match case-insensitively, blanks around the value are trimmed, and only the
    // first colon splits a line, so "a:b" stays the value of X-Other.
    QTest::newRow("names in any case, blanks around values")
        << "HTTP/1.1 200 OK\r\ncontent-LENGTH:  7 \r\nX-Other: a:b"_ba << 200 << 7ll << false << QString();
    QTest::newRow("no reason phrase, HTTP/1.0") << "HTTP/1.0 404"_ba << 404 << -1ll << false << QString();
    // A repeated Content-Length with the same value is accepted; the "two lengths" row shows that
    // differing values are refused.
    QTest::newRow("same length twice") << "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 3"_ba << 200
                                       << 3ll << false << QString();
    // The coding name matches case-insensitively, and a chunked body reports length -1 even when
    // Content-Length is present.
    QTest::newRow("chunked overrides a length")
        << "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked"_ba << 200 << -1ll << true << QString();
    QTest::newRow("identity coding") << "HTTP/1.1 200 OK\r\nContent-Encoding: identity"_ba << 200 << -1ll << false
                                     << QString();
    // On an error row parseHead() stops after comparing the error, so the 3 here and the other
    // fields of error rows are never checked.
    QTest::newRow("two lengths") << "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4"_ba << 200 << 3ll
                                 << false << u"Content-Length"_s;
    QTest::newRow("signed length") << "HTTP/1.1 200 OK\r\nContent-Length: +3"_ba << 200 << -1ll << false
                                   << u"Content-Length"_s;
    // 1234567890123456789 has 19 digits, so it is refused even though it would still fit in a
    // qint64.
    QTest::newRow("length past 18 digits") << "HTTP/1.1 200 OK\r\nContent-Length: 1234567890123456789"_ba << 200
                                           << -1ll << false << u"Content-Length"_s;
    // Only a plain chunked coding is accepted; a list that adds another coding is refused.
    QTest::newRow("other transfer coding") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked"_ba << 200
                                           << -1ll << false << u"Transfer-Encoding"_s;
    QTest::newRow("compressed body") << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip"_ba << 200 << -1ll << false
                                     << u"Content-Encoding"_s;
    // A line starting with a blank (an old-style continuation) is refused rather than joined to
    // the line before.
    QTest::newRow("folded header") << "HTTP/1.1 200 OK\r\nX-A: 1\r\n 2"_ba << 200 << -1ll << false
                                   << u"header line"_s;
    QTest::newRow("blank in a name") << "HTTP/1.1 200 OK\r\nContent-Length : 3"_ba << 200 << -1ll << false
                                     << u"header line"_s;
    // Status lines are accepted for HTTP/1.0 and HTTP/1.1 only, with exactly three status digits,
    // as the next row shows.
    QTest::newRow("HTTP/2 status line") << "HTTP/2 200"_ba << 0 << -1ll << false << u"status line"_s;
    QTest::newRow("status of two digits") << "HTTP/1.1 20 OK"_ba << 0 << -1ll << false << u"status line"_s;
    QTest::newRow("not HTTP") << "SSH-2.0-OpenSSH"_ba << 0 << -1ll << false << u"status line"_s;
}

void TstHttpDownload::parseHead()
{
    QFETCH(QByteArray, head);
    const HttpDownload::Head parsed = HttpDownload::parseHead(head);
    // The error is compared first, because the other fields only carry meaning when parsing
    // succeeded.
    QTEST(parsed.error, "error");
    if (!parsed.error.isEmpty())
        return;
    QTEST(parsed.status, "status");
    QTEST(parsed.contentLength, "length");
    QTEST(parsed.chunked, "chunked");
}

void TstHttpDownload::framing_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<HttpDownload::End>("end");
    QTest::addColumn<QString>("message");
    // Empty on every error row, since framing() reads the file only when the download ends Done.
    QTest::addColumn<QByteArray>("file");   // what the file holds after a complete download

    using End = HttpDownload::End;
    // 2 << 30 is 2147483648 bytes, the size limit most rows pass as maxBytes.
    const qint64 gb2 = qint64(2) << 30;
    // Framing faults are reported as this failure name followed by the part that broke, in
    // parentheses.
    const QString bad = netFailureName(NetFailure::BadResponse);
    QTest::newRow("length") << "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"_ba << gb2 << End::Done << QString()
                            << "hello"_ba;
    QTest::newRow("empty body") << "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"_ba << gb2 << End::Done << QString()
                                << QByteArray();
    // Chunk sizes are hex: 5 carries "hello" and A (10) carries ", world!!!"; the ";x=1" extension
    // and the trailer after the zero chunk are skipped, so the file is 15 bytes.
    QTest::newRow("chunked, extension and trailer")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA;x=1\r\n, world!!!\r\n0\r\nX-T: 1\r\n\r\n"_ba
        << gb2 << End::Done << QString() << "hello, world!!!"_ba;
    // With neither a length nor chunked coding, everything until the peer closes is the body, and
    // that close counts as Done.
    QTest::newRow("no size: the body ends with the connection")
        << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"_ba << gb2 << End::Done << QString()
        << "until the end"_ba;
    // The 100 interim answer and its blank line are skipped, and the second head is the one that
    // counts.
    QTest::newRow("interim answer first")
        << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"_ba << gb2 << End::Done
        << QString() << "ok"_ba;
    // Only the 2 announced bytes are written; "EXTRA" is left unread.
    QTest::newRow("bytes past the length are not the body")
        << "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA"_ba << gb2 << End::Done << QString() << "ok"_ba;
    // 10 bytes announced and 5 delivered before close gives TransferError with the incomplete-file
    // message.
    QTest::newRow("length larger than the body") << "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"_ba << gb2
                                                 << End::TransferError << u"文件不完整"_s << QByteArray();
    QTest::newRow("chunked body cut short")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"_ba << gb2 << End::TransferError
        << u"文件不完整"_s << QByteArray();
    // A body that ends without its zero-size chunk is incomplete, even though each chunk sent was
    // whole.
    QTest::newRow("chunked without its last chunk")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"_ba << gb2 << End::TransferError
        << u"文件不完整"_s << QByteArray();
    QTest::newRow("chunk size not hex") << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"_ba
                                        << gb2 << End::TransferError << bad + u" (chunked framing)"_s << QByteArray();
    // After 2 bytes of data the next bytes must be CRLF; the extra "c" breaks the framing.
    QTest::newRow("chunk longer than its size")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"_ba << gb2
        << End::TransferError << bad + u" (chunked framing)"_s << QByteArray();
    // Any non-2xx status ends the transfer with "HTTP " plus the code, and the error body is not
    // written to the file.
    QTest::newRow("status 404") << "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"_ba << gb2
                                << End::TransferError << u"HTTP 404"_s << QByteArray();
    // A redirect is treated like any other non-2xx status, so the Location is never requested.
    QTest::newRow("redirect to http is not followed")
        << "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/setup.exe\r\nContent-Length: 0\r\n\r\n"_ba << gb2
        << End::TransferError << u"HTTP 302"_s << QByteArray();
    QTest::newRow("two lengths") << "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"_ba
                                 << gb2 << End::TransferError << bad + u" (Content-Length)"_s << QByteArray();
    // 3000000000 exceeds 2147483648, so the announced length alone fails the download before the
    // two body bytes matter.
    QTest::newRow("announced over the limit") << "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\nab"_ba << gb2
                                              << End::TransferError << u"文件超过 2 GB"_s << QByteArray();
    // Chunk size 10 hex is 16 bytes against maxBytes 8; without an announced size the limit is
    // enforced on the bytes as they arrive.
    QTest::newRow("sent over the limit without a size")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n"_ba << qint64(8)
        << End::TransferError << u"文件大小超出预期"_s << QByteArray();
    // A peer that closes without sending any head is reported as a connection error, not as a bad
    // response.
    QTest::newRow("no head at all") << QByteArray() << gb2 << End::TransferError
                                    << netFailureName(NetFailure::ConnectionError) << QByteArray();
    QTest::newRow("head cut short") << "HTTP/1.1 200 OK\r\nContent-Le"_ba << gb2 << End::TransferError
                                    << netFailureName(NetFailure::ConnectionError) << QByteArray();
}

void TstHttpDownload::framing()
{
    QFETCH(QByteArray, raw);
    QFETCH(qint64, maxBytes);
    QFETCH(QByteArray, file);
    // In Raw mode the server replies with exactly the bytes in raw, so each row controls framing
    // down to the byte.
    m_server->mode = ScriptServer::Mode::Raw;
    m_server->raw = raw;
    HttpDownload::Options o = options();
    o.maxBytes = maxBytes;
    HttpDownload download(fileUrl(), target(), o);
    // waitFor spins an event loop until the coroutine finishes, so sockets and timers run inside
    // this call.
    const HttpDownload::Result result = QCoro::waitFor(download.run());
    QTEST(result.end, "end");
    QTEST(result.message, "message");
    // Failed or cancelled runs leave the file unchecked; only Done guarantees it holds the body.
    if (result.end != HttpDownload::End::Done)
        return;
    QFile written(target());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), file);
}

void TstHttpDownload::sendsOnePlainGet()
{
    m_server->mode = ScriptServer::Mode::Raw;
    m_server->raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"_ba;
    HttpDownload download(fileUrl(), target(), options());
    QCOMPARE(QCoro::waitFor(download.run()).end, HttpDownload::End::Done);
    // Exactly one request reaches the server: no retries and no second connection.
    QCOMPARE(m_server->requests.size(), 1);
    const ReceivedRequest &request = m_server->requests.first();
    QCOMPARE(request.method, "GET"_ba);
    QCOMPARE(request.path, "/files/setup.exe?v=2"_ba);
    // The Host header carries the explicit port, since the loopback server listens on a
    // non-default one.
    QCOMPARE(request.headers.value("host"), "127.0.0.1:"_ba + QByteArray::number(m_server->serverPort()));
    // Identity encoding is requested, matching parseHead's refusal of compressed bodies.
    QCOMPARE(request.headers.value("accept-encoding"), "identity"_ba);
    // Connection: close asks the peer to end the connection after the reply.
    QCOMPARE(request.headers.value("connection"), "close"_ba);
    // The download never sends the ns-token header.
    QVERIFY(!request.headers.contains("ns-token"));
}

void TstHttpDownload::progressIsThrottledAndEndsWithTheTotal()
{
    // Drip mode sends the body a little at a time; at 15 ms intervals the 40 bytes arrive over
    // about 600 ms.
    m_server->mode = ScriptServer::Mode::Drip;
    m_server->dripIntervalMs = 15;
    m_server->reply.body = QByteArray(40, 'x');
    HttpDownload download(fileUrl(), target(), options());
    QList<std::pair<qint64, qint64>> reports;
    connect(&download, &HttpDownload::progress, this,
            [&reports](qint64 received, qint64 total) { reports.append({received, total}); });
    QCOMPARE(QCoro::waitFor(download.run()).end, HttpDownload::End::Done);
    // 40 bytes over about 600 ms: a report every 100 ms or so, never one per byte.
    QVERIFY2(reports.size() >= 2 && reports.size() < 20, qPrintable(QString::number(reports.size())));
    // The final report is the full count against the known total, 40 of 40, whatever the throttle
    // has dropped.
    QCOMPARE(reports.last(), (std::pair<qint64, qint64>(40, 40)));
    // Reports may repeat a count but never go backwards.
    for (qsizetype i = 1; i < reports.size(); ++i)
        QVERIFY(reports[i].first >= reports[i - 1].first);
}

void TstHttpDownload::timeOuts_data()
{
    QTest::addColumn<ScriptServer::Mode>("mode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no TLS handshake") << ScriptServer::Mode::NeverHandshake
                                      << netFailureName(NetFailure::ConnectTimeout);
    QTest::newRow("no answer") << ScriptServer::Mode::Silent << netFailureName(NetFailure::ReceiveTimeout);
}

void TstHttpDownload::timeOuts()
{
    QFETCH(ScriptServer::Mode, mode);
    m_server->mode = mode;
    // Both timeouts are 600 ms so each row fails within about a second; the row name decides which
    // timeout's name must be reported.
    HttpDownload::Options o = options(600);
    o.connectTimeoutMs = 600;
    HttpDownload download(fileUrl(), target(), o);
    const HttpDownload::Result result = QCoro::waitFor(download.run());
    QCOMPARE(result.end, HttpDownload::End::TransferError);
    QTEST(result.message, "message");
}

void TstHttpDownload::untrustedCertificateRefused()
{
    m_server->mode = ScriptServer::Mode::Raw;
    m_server->raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"_ba;
    HttpDownload::Options o = options();
    o.sslConfig = QSslConfiguration::defaultConfiguration();   // without the test CA
    HttpDownload download(fileUrl(), target(), o);
    const HttpDownload::Result result = QCoro::waitFor(download.run());
    QCOMPARE(result.end, HttpDownload::End::TransferError);
    // Certificate refusal happens during the handshake, before any request bytes are sent.
    QVERIFY(m_server->requests.isEmpty());
    // QFileInfo::size() is 0 both for a missing file and for an empty one, so this holds whether
    // or not the target was created.
    QCOMPARE(QFileInfo(target()).size(), 0);
}

void TstHttpDownload::cancel()
{
    m_server->mode = ScriptServer::Mode::Drip;
    m_server->dripIntervalMs = 20;
    // At 20 ms per step, 1000 bytes would take far longer than the 5000 ms bound checked below, so
    // finishing in time shows the cancel took effect.
    m_server->reply.body = QByteArray(1000, 'x');
    HttpDownload download(fileUrl(), target(), options());
    // The slot takes only the received count, which Qt allows for a two-argument signal; it
    // cancels at the first report with data.
    connect(&download, &HttpDownload::progress, &download, [&download](qint64 received) {
        if (received > 0)
            download.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    const HttpDownload::Result result = QCoro::waitFor(download.run());
    QCOMPARE(result.end, HttpDownload::End::Cancelled);
    // Fewer than all 1000 bytes were received, so the body was cut off rather than finished.
    QVERIFY(result.received < 1000);
    QVERIFY(clock.elapsed() < 5000);
    // The file is closed: it can go at once.
    QVERIFY(QFile::remove(target()));
}

void TstHttpDownload::cancelBeforeRun()
{
    HttpDownload download(fileUrl(), target(), options());
    // A cancel before run() makes run() end as Cancelled at once, and the server never sees a
    // request.
    download.cancel();
    QCOMPARE(QCoro::waitFor(download.run()).end, HttpDownload::End::Cancelled);
    QVERIFY(m_server->requests.isEmpty());
}

// A QCoreApplication is enough: the sockets, timers and coroutines need an event loop but no GUI.
QTEST_GUILESS_MAIN(TstHttpDownload)
#include "tst_http_download.moc"
