// How the reference service reads requests off the wire, and how client text reaches its log.
#include "request_reader.h"
#include "text_util.h"
#include "zlib_compress.h"

#include <QTest>

#include <string>

namespace {

using State = yq::RequestReader::State;

// chunked() frames body in the HTTP chunked transfer coding. Each slice of up to piece bytes is
// preceded by its size in lowercase hex plus CRLF and followed by CRLF, and a zero-size chunk with
// an empty trailer ends the body. For example, 10 bytes with piece 4 give chunks of sizes 4, 4 and
// 2.
std::string chunked(const std::string &body, std::size_t piece)
{
    std::string out;
    for (std::size_t i = 0; i < body.size(); i += piece) {
        const std::string part = body.substr(i, piece);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        out += std::string(size) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// The explicit length keeps embedded NUL bytes, such as those in compressed output. Building the
// array from a C string would stop at the first one.
QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The head is left open, so each row appends its own header fields and the blank line.
const std::string post = "POST /v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";

} // namespace

class TstServerReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void oversizedBodyIsRefusedWithoutReadingIt_data();
    void oversizedBodyIsRefusedWithoutReadingIt();
    void pipelinedRequestsStayApart();
    void logTextIsEscaped_data();
    void logTextIsEscaped();
};

void TstServerReader::accepted_data()
{
    // raw is the bytes on the wire; body is what must come out after de-chunking and
    // decompression.
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("body");
    const std::string json = R"({"mail":"a@b.cn","psw":"春风"})";
    QTest::addRow("no body") << bytes("GET /v1/latest HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArray();
    QTest::addRow("length") << bytes(post + "Content-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json)
                            << bytes(json);
    // Bare LF line ends are accepted. The check below still finds CRLF, so the reader rewrites the
    // head with CRLF.
    QTest::addRow("bare line feeds") << bytes("POST /v1/tlog HTTP/1.1\nContent-Length: 2\n\n{}") << QByteArray("{}");
    // The chunk extension ";x=y" is ignored, the "Chunked" spelling still matches, and the trailer
    // field X-Sum is dropped.
    QTest::addRow("chunked, with extension and trailer")
        << bytes(post + "Transfer-Encoding: Chunked\r\n\r\n5;x=y\r\n{\"a\":\r\n3\r\n12}\r\n0\r\nX-Sum: 1\r\n\r\n")
        << QByteArray("{\"a\":12}");
    // In zlib's windowBits convention, adding 16 to MAX_WBITS writes a gzip wrapper, while plain
    // MAX_WBITS writes the zlib wrapper sent as deflate.
    QTest::addRow("gzip") << bytes(post + "Content-Encoding: gzip\r\nContent-Length: "
                                   + std::to_string(zlibCompress(json, 16 + MAX_WBITS).size()) + "\r\n\r\n"
                                   + zlibCompress(json, 16 + MAX_WBITS))
                          << bytes(json);
    // A piece size of 7 splits the compressed stream across several chunks, so decompression must
    // resume across chunk borders.
    QTest::addRow("deflate, chunked") << bytes(post + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               + chunked(zlibCompress(json, MAX_WBITS), 7))
                                      << bytes(json);
    // 65536 bytes is accepted while 65537 is refused with 413 in refused_data, so the body limit
    // is inclusive.
    QTest::addRow("body of exactly the limit")
        << bytes(post + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'a')) << bytes(std::string(65536, 'a'));
    QTest::addRow("expect continue") << bytes(post + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}")
                                     << QByteArray("{}");
}

void TstServerReader::accepted()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, body);
    // Whole, and byte by byte as a slow client sends it: the same request either way.
    for (const bool byByte : {false, true}) {
        yq::RequestReader reader;
        std::string in;
        // When feeding whole, the step equals raw.size(), so the loop runs once.
        for (qsizetype i = 0; i < raw.size(); i += byByte ? 1 : raw.size()) {
            in.append(raw.constData() + i, byByte ? 1 : std::size_t(raw.size()));
            // feed takes the bytes it uses out of in. The in.empty() check below confirms that
            // nothing is left over once a request completes.
            reader.feed(in);
            // When the reader reports that a 100-continue answer is due, the test marks it sent,
            // as a server would after writing it.
            if (reader.continueDue())
                reader.continueSent();
        }
        QCOMPARE(reader.state(), State::Done);
        QVERIFY(in.empty());
        const std::string &out = reader.request();
        // request() is the rebuilt request: a CRLF head, a blank line, then the decoded body.
        const std::size_t end = out.find("\r\n\r\n");
        QVERIFY(end != std::string::npos);
        // The head keeps the CRLF of its last field, so the Content-Length search can require a
        // line end after the number.
        const std::string head = out.substr(0, end + 2);
        QCOMPARE(bytes(out.substr(end + 4)), body);
        // Even a request with no body must now carry a length field, "Content-Length: 0".
        QVERIFY(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n") != std::string::npos);
        // The framing and coding fields, the Expect field and trailer fields are all removed. What
        // remains is a plain length-delimited request.
        for (const char *gone : {"Transfer-Encoding", "Content-Encoding", "Expect", "X-Sum"})
            QVERIFY2(head.find(gone) == std::string::npos, gone);
    }
}

void TstServerReader::refused_data()
{
    QTest::addColumn<QByteArray>("raw");
    // The statuses follow HTTP meanings: 400 malformed, 413 body too large, 415 unsupported
    // coding, 417 expectation, 431 head too large, 505 version.
    QTest::addColumn<int>("status");
    // Content-Length must be plain digits and appear once. Even two equal copies, or a repeated
    // list, are refused.
    QTest::addRow("length not a number") << bytes(post + "Content-Length: abc\r\n\r\n") << 400;
    QTest::addRow("length in exponent form") << bytes(post + "Content-Length: 1e9\r\n\r\n") << 400;
    QTest::addRow("signed length") << bytes(post + "Content-Length: +2\r\n\r\n{}") << 400;
    QTest::addRow("length list") << bytes(post + "Content-Length: 2, 2\r\n\r\n{}") << 400;
    QTest::addRow("two equal lengths") << bytes(post + "Content-Length: 2\r\ncontent-length: 2\r\n\r\n{}") << 400;
    // A length field beside chunked framing is refused, as is chunked framing listed twice.
    QTest::addRow("length beside chunked") << bytes(post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n")
                                           << 400;
    QTest::addRow("chunked twice") << bytes(post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n")
                                   << 400;
    QTest::addRow("unknown transfer coding") << bytes(post + "Transfer-Encoding: gzip, chunked\r\n\r\n") << 400;
    QTest::addRow("chunked in HTTP/1.0")
        << bytes("POST /v1/tlog HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 400;
    QTest::addRow("bad chunk size") << bytes(post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n") << 400;
    // A chunk size nine hex digits long is refused before any chunk data arrives.
    QTest::addRow("chunk size too long") << bytes(post + "Transfer-Encoding: chunked\r\n\r\n123456789\r\n") << 400;
    QTest::addRow("chunk without its line end") << bytes(post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx") << 400;
    QTest::addRow("length over the limit") << bytes(post + "Content-Length: 65537\r\n\r\n") << 413;
    QTest::addRow("chunked body over the limit")
        << bytes(post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(std::string(70000, 'a'), 4096)) << 413;
    // The decoded body is 50000 bytes, under the limit. But each byte costs six bytes on the wire
    // ("1\r\n", the byte, "\r\n"), and the status is still 413, so framing counts against a limit
    // too.
    QTest::addRow("tiny chunks, much framing")
        << bytes(post + "Transfer-Encoding: chunked\r\n\r\n" + chunked(std::string(50000, 'a'), 1)) << 413;
    // Ten MiB of one letter compresses very small. The 413 shows decoded output is bounded, not
    // only the bytes received.
    const std::string bomb = zlibCompress(std::string(10 << 20, 'a'), 16 + MAX_WBITS);
    QTest::addRow("gzip expanding over the limit")
        << bytes(post + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb)
        << 413;
    // Input that is not gzip, and a gzip stream cut short, both give 400 rather than a partial
    // body.
    QTest::addRow("corrupt gzip") << bytes(post + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd") << 400;
    QTest::addRow("gzip cut short") << bytes(post + "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\n"
                                             + zlibCompress("{\"a\":1}", 16 + MAX_WBITS).substr(0, 5))
                                    << 400;
    QTest::addRow("unknown content coding") << bytes(post + "Content-Encoding: zstd\r\nContent-Length: 2\r\n\r\n{}")
                                            << 415;
    // Obsolete line folding, a lone CR, control characters and whitespace before the colon are
    // each refused.
    QTest::addRow("folded header") << bytes(post + "X-A: 1\r\n  2\r\n\r\n") << 400;
    QTest::addRow("stray carriage return") << bytes(post + "X-A: 1\r2\r\n\r\n") << 400;
    QTest::addRow("control character in a value") << bytes(post + "X-A: 1\x01\r\n\r\n") << 400;
    QTest::addRow("space before the colon") << bytes(post + "Content-Length : 2\r\n\r\n{}") << 400;
    QTest::addRow("head too large") << bytes(post + "X-A: " + std::string(20000, 'a') + "\r\n\r\n") << 431;
    QTest::addRow("other expectation") << bytes(post + "Expect: 200-ok\r\n\r\n") << 417;
    QTest::addRow("unknown version") << bytes("GET /v1/latest HTTP/2.0\r\n\r\n") << 505;
    QTest::addRow("target not a path") << bytes("GET http://x/v1/latest HTTP/1.1\r\n\r\n") << 400;
    QTest::addRow("space in the target") << bytes("GET /v1/a b HTTP/1.1\r\n\r\n") << 400;
}

void TstServerReader::refused()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    yq::RequestReader reader;
    std::string in = raw.toStdString();
    // The whole request goes into one feed call, whose return value is the reader's new state.
    QCOMPARE(reader.feed(in), State::Refused);
    QCOMPARE(reader.refusalStatus(), status);
    QVERIFY(!reader.refusalReason().empty());
}

void TstServerReader::oversizedBodyIsRefusedWithoutReadingIt_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    // Each piece is one full chunk of 0x4000 = 16384 bytes, so the limit is crossed within a few
    // pieces.
    QTest::addRow("chunked") << bytes(post + "Transfer-Encoding: chunked\r\n\r\n")
                             << bytes("4000\r\n" + std::string(0x4000, 'a') + "\r\n");
    // Dropping the last 5 bytes, "0\r\n\r\n", means the body never ends. Each feed then resends
    // the same small chunk, which inflates to a megabyte.
    const std::string zeros = zlibCompress(std::string(1 << 20, '\0'), MAX_WBITS);
    // A megabyte of zeros squeezed into one small chunk: the reader stops at the limit of the decoded text.
    QTest::addRow("gzip inside chunked") << bytes(post + "Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n")
                                         << bytes(chunked(zeros, 1 << 20).substr(0, chunked(zeros, 1 << 20).size() - 5));
}

void TstServerReader::oversizedBodyIsRefusedWithoutReadingIt()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    yq::RequestReader reader;
    std::string in = head.toStdString();
    // The head alone leaves the reader waiting in Body.
    QCOMPARE(reader.feed(in), State::Body);
    std::size_t given = 0;
    // The 40 MiB cap ends the loop if the reader never refuses, so that failure shows up as a
    // wrong state rather than a hang.
    while (reader.state() == State::Body && given < (40u << 20)) {
        in = piece.toStdString();
        given += in.size();
        reader.feed(in);
    }
    QCOMPARE(reader.state(), State::Refused);
    QCOMPARE(reader.refusalStatus(), 413);
    // Keeping given under 1 MiB proves the refusal came after a few pieces, not after the whole
    // stream was read.
    QVERIFY2(given < 1024 * 1024, std::to_string(given).c_str());
}

void TstServerReader::pipelinedRequestsStayApart()
{
    // Three requests sit back to back in one buffer; the third has an unfinished head.
    std::string in = "GET /v1/latest HTTP/1.1\r\n\r\n" + post + "Content-Length: 2\r\n\r\n{}GET /v1/user/info HTTP/1.1\r\n";
    yq::RequestReader reader;
    // feed stops at the end of the first request and leaves the remaining bytes in in.
    QCOMPARE(reader.feed(in), State::Done);
    QVERIFY(reader.request().rfind("GET /v1/latest ", 0) == 0);
    // reset() clears the finished request, and the next feed continues from what is left in in.
    reader.reset();
    QCOMPARE(reader.feed(in), State::Done);
    QVERIFY(reader.request().ends_with("\r\n\r\n{}"));
    reader.reset();
    // The third head is incomplete. Its bytes are taken into the reader, but no method is known
    // yet.
    QCOMPARE(reader.feed(in), State::Head);
    QVERIFY(in.empty());
    QCOMPARE(reader.method(), std::string());
}

void TstServerReader::logTextIsEscaped_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("logged");
    QTest::addRow("plain, Chinese kept") << QByteArray("GET /v1/春风 -> 404") << QByteArray("GET /v1/春风 -> 404");
    QTest::addRow("line feed") << QByteArray("a\nb") << QByteArray("a\\u{0a}b");
    QTest::addRow("carriage return and tab") << QByteArray("a\r\tb") << QByteArray("a\\u{0d}\\u{09}b");
    QTest::addRow("backslash") << QByteArray("a\\u{0a}") << QByteArray("a\\\\u{0a}");
    QTest::addRow("escape sequence") << QByteArray("\x1b[2K") << QByteArray("\\u{1b}[2K");
    // U+0085 arrives as two UTF-8 bytes but is escaped once, by its code point.
    QTest::addRow("next line (C1)") << QByteArray("a\xc2\x85" "b") << QByteArray("a\\u{85}b");
    QTest::addRow("line separator") << QByteArray("a\xe2\x80\xa8" "b") << QByteArray("a\\u{2028}b");
    QTest::addRow("right-to-left override") << QByteArray("a\xe2\x80\xae" "b") << QByteArray("a\\u{202e}b");
    // 0xff is never valid UTF-8, and 0xc3 is a lead byte with nothing after it, so each is escaped
    // as a raw byte.
    QTest::addRow("not UTF-8") << QByteArray("a\xff\xc3") << QByteArray("a\\xff\\xc3");
}

void TstServerReader::logTextIsEscaped()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, logged);
    QCOMPARE(bytes(yq::escapeLogText(text.toStdString())), logged);
}

QTEST_GUILESS_MAIN(TstServerReader)
#include "tst_server_reader.moc"
