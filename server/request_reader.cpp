/*
 * Reads HTTP/1.1 requests incrementally from a byte buffer and rebuilds each complete one with a
 * single Content-Length field and its decoded body. feed drives the states Idle, Head, Body, then
 * Done or Refused, taking only the bytes it needs so a pipelined next request stays in the
 * caller's buffer for after reset. parseHead checks the request line and fields, keeps ordinary
 * fields, and sets the body framing, decoder and Expect handling. takeBody and takeChunked pass
 * body bytes through append, which decodes and bounds them, and finishBody assembles the output.
 * Any violation calls refuse, which records a status and a reason and halts the reader.
 */
#include "request_reader.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace yq {

namespace {

// The longest chunk-size line accepted, extensions included.
constexpr std::size_t maxChunkLine = 1024;
// The number of header fields allowed per request, not counting the request line.
constexpr std::size_t maxHeaderCount = 100;

// Characters allowed in a method or field name.
bool isTokenChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view s)
{
    // NUL is checked on its own because strchr(…, 0) finds the string's terminator and would let
    // it pass isTokenChar.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c != '\0' && isTokenChar(c); });
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Trims only spaces and tabs.
std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Moves bytes up to and including the next line feed from `in` to `line`; false while the line is incomplete.
// Lines longer than `max` are cut there (the caller refuses them).
bool readLine(std::string &in, std::string &line, std::size_t max, std::size_t &consumed)
{
    // `room` is max+2 minus what `line` already holds. With max 0 (the line ending after chunk
    // data) "\r\n" fits, but "x\r\n" stops at "x\r" and returns false, which the caller refuses as
    // too long.
    const std::size_t lf = in.find('\n');
    const std::size_t take = lf == std::string::npos ? in.size() : lf + 1;
    const std::size_t room = max + 2 > line.size() ? max + 2 - line.size() : 0;
    const std::size_t n = std::min(take, room);
    line.append(in, 0, n);
    in.erase(0, n);
    // Every byte moved counts toward `consumed`, which takeChunked uses as its wire-byte total.
    consumed += n;
    return n == take && lf != std::string::npos;
}

// A complete line without its ending: "\r\n" or a bare "\n". False for a stray carriage return.
bool stripLineEnd(std::string &line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // For example, "a\rb\r\n" leaves a carriage return inside and fails.
    return line.find('\r') == std::string::npos;
}

} // namespace

// A streaming zlib/gzip or Brotli decoder for one request body. `ready` is false when the library
// could not set one up, and feed then always fails.
struct RequestReader::Decoder {
    enum class Kind { Zlib, Brotli };
    explicit Decoder(Kind k) : kind(k)
    {
        if (kind == Kind::Zlib)
            ready = inflateInit2(&z, 32 + MAX_WBITS) == Z_OK; // gzip or zlib header, found by itself
        else
            ready = (br = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) != nullptr;
    }
    ~Decoder()
    {
        if (kind == Kind::Zlib && ready)
            inflateEnd(&z);
        if (br)
            BrotliDecoderDestroyInstance(br);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Decodes into `out` until the input is used up or `out` grows past `limit`; false on corrupt data
    // or bytes after the end of the compressed stream.
    bool feed(const char *data, std::size_t size, std::string &out, std::size_t limit)
    {
        if (!ready)
            return false;
        // After the end of the stream only an empty feed succeeds, because further bytes are data
        // past the end.
        if (finished)
            return size == 0;
        unsigned char buf[16384];
        if (kind == Kind::Zlib) {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
            z.avail_in = static_cast<uInt>(size);
            while (true) {
                z.next_out = buf;
                z.avail_out = sizeof buf;
                const int ret = inflate(&z, Z_NO_FLUSH);
                const std::size_t produced = sizeof buf - z.avail_out;
                out.append(reinterpret_cast<const char *>(buf), produced);
                if (ret == Z_STREAM_END) {
                    finished = true;
                    // Input left over after Z_STREAM_END is data past the end, and is refused.
                    return z.avail_in == 0;
                }
                // Z_BUF_ERROR only means no progress is possible right now, not corrupt data.
                if (ret != Z_OK && ret != Z_BUF_ERROR)
                    return false;
                // Stops once `out` passes the limit, at most one 16 KiB buffer beyond it. append
                // turns this into a 413, so a small compressed body cannot expand without bound.
                if (out.size() > limit)
                    return true;
                // With output room left and no input remaining, everything given has been decoded.
                if (z.avail_out != 0 && z.avail_in == 0)
                    return true;
                // No output and no progress: returning here keeps the loop from spinning.
                if (produced == 0 && ret == Z_BUF_ERROR)
                    return true;
            }
        }
        const auto *next = reinterpret_cast<const std::uint8_t *>(data);
        std::size_t avail = size;
        while (true) {
            std::uint8_t *outNext = buf;
            std::size_t outAvail = sizeof buf;
            const BrotliDecoderResult r = BrotliDecoderDecompressStream(br, &avail, &next, &outAvail, &outNext, nullptr);
            out.append(reinterpret_cast<const char *>(buf), sizeof buf - outAvail);
            if (r == BROTLI_DECODER_RESULT_ERROR)
                return false;
            if (r == BROTLI_DECODER_RESULT_SUCCESS) {
                finished = true;
                return avail == 0;
            }
            // NEEDS_MORE_INPUT means all input was used. NEEDS_MORE_OUTPUT goes round again with a
            // fresh buffer.
            if (out.size() > limit || r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
                return true;
        }
    }

    Kind kind;
    bool ready = false;
    bool finished = false;
    z_stream z{};
    BrotliDecoderState *br = nullptr;
};

RequestReader::RequestReader(RequestLimits limits) : limits_(limits) {}

RequestReader::~RequestReader() = default;

// Returns to Idle for the next request on the same connection, keeping limits_.
void RequestReader::reset()
{
    state_ = State::Idle;
    head_.clear();
    keptHead_.clear();
    method_.clear();
    target_.clear();
    body_.clear();
    out_.clear();
    bodyKind_ = BodyKind::None;
    remaining_ = 0;
    wireBytes_ = 0;
    chunkStep_ = ChunkStep::Size;
    line_.clear();
    trailerBytes_ = 0;
    decoder_.reset();
    continueDue_ = false;
    refusalStatus_ = 0;
    refusalReason_.clear();
}

// Clears continueDue_ so no 100 Continue is sent for a refused request.
RequestReader::State RequestReader::refuse(int status, std::string reason)
{
    state_ = State::Refused;
    refusalStatus_ = status;
    refusalReason_ = std::move(reason);
    continueDue_ = false;
    return state_;
}

RequestReader::State RequestReader::feed(std::string &in)
{
    if (state_ == State::Idle) {
        // Empty lines before a request are allowed (some clients send one after a body).
        const std::size_t start = in.find_first_not_of("\r\n");
        in.erase(0, start == std::string::npos ? in.size() : start);
        if (in.empty())
            return state_;
        state_ = State::Head;
    }
    if (state_ == State::Head) {
        const std::size_t before = head_.size();
        // Copies at most 4 bytes past maxHeadBytes, enough for a blank line that ends right at the
        // limit. A head still unended beyond the limit gets 431.
        const std::size_t room = limits_.maxHeadBytes + 4 - before;
        head_.append(in, 0, std::min(room, in.size()));
        std::size_t end = std::string::npos;
        // The scan restarts two bytes back, so a terminator split across feeds is still found.
        // Both LF LF and LF CR LF end the head.
        for (std::size_t i = before > 2 ? before - 2 : 0; i < head_.size(); ++i) {
            if (head_[i] != '\n')
                continue;
            if (i + 1 < head_.size() && head_[i + 1] == '\n') {
                end = i + 2;
                break;
            }
            if (i + 2 < head_.size() && head_[i + 1] == '\r' && head_[i + 2] == '\n') {
                end = i + 3;
                break;
            }
        }
        if (end == std::string::npos) {
            // Removes from `in` only the bytes copied into head_.
            in.erase(0, head_.size() - before);
            if (head_.size() > limits_.maxHeadBytes)
                return refuse(431, "request head over " + std::to_string(limits_.maxHeadBytes) + " bytes");
            return state_;
        }
        // end - before is how many new bytes belong to the head. For example, before 10 and end 14
        // removes 4, and the rest (perhaps body) stays in `in`.
        in.erase(0, end - before);
        head_.resize(end);
        // A failed parse has already refused.
        if (!parseHead(head_))
            return state_;
        head_.clear();
        state_ = State::Body;
        // With no body, or Content-Length 0, the request completes at once.
        if (bodyKind_ == BodyKind::None || (bodyKind_ == BodyKind::Length && remaining_ == 0)) {
            finishBody();
            return state_;
        }
    }
    if (state_ == State::Body)
        takeBody(in);
    return state_;
}

bool RequestReader::parseHead(const std::string &head)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t lf = head.find('\n', start);
        // The head always ends with a line feed, so every find here succeeds.
        std::string line = head.substr(start, lf - start + 1);
        start = lf + 1;
        if (!stripLineEnd(line)) {
            refuse(400, "stray carriage return in the request head");
            return false;
        }
        lines.push_back(std::move(line));
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.empty()) {
        refuse(400, "empty request head");
        return false;
    }

    const std::string &requestLine = lines.front();
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // Requires exactly two single spaces, as in "GET / HTTP/1.1"; a double space or a space inside
    // the target is refused.
    if (sp2 == std::string::npos || requestLine.find(' ', sp2 + 1) != std::string::npos) {
        refuse(400, "malformed request line");
        return false;
    }
    const std::string method = requestLine.substr(0, sp1);
    const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = requestLine.substr(sp2 + 1);
    // The method is kept even when the target is bad, so the refusal log can name it.
    if (isToken(method))
        method_ = method;
    if (!isToken(method) || target.empty() || target.front() != '/'
        || !std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; })) {
        refuse(400, "malformed request line");
        return false;
    }
    target_ = target;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        refuse(505, "unsupported HTTP version");
        return false;
    }

    std::vector<std::string> lengths, transfers, encodings, expects;
    // keptHead_ is rebuilt with CRLF endings and trimmed values.
    keptHead_ = requestLine + "\r\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const std::size_t colon = line.find(':');
        // i counts fields from 1, so the 101st field is refused.
        if (i > maxHeaderCount) {
            refuse(431, "too many header fields");
            return false;
        }
        // Folded continuation lines are refused outright rather than guessed at.
        if (colon == std::string::npos || !isToken(std::string_view(line).substr(0, colon))) {
            refuse(400, "malformed header field");
            return false;
        }
        const std::string_view value = trimSpaces(std::string_view(line).substr(colon + 1));
        if (std::any_of(value.begin(), value.end(),
                        [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; })) {
            refuse(400, "control character in a header field");
            return false;
        }
        const std::string name = lower(std::string_view(line).substr(0, colon));
        if (name == "content-length")
            lengths.emplace_back(value);
        else if (name == "transfer-encoding")
            transfers.emplace_back(value);
        else if (name == "content-encoding")
            encodings.emplace_back(value);
        else if (name == "expect")
            expects.emplace_back(value);
        else
            keptHead_.append(line, 0, colon).append(": ").append(value).append("\r\n");
    }

    if (!transfers.empty()) {
        if (!lengths.empty()) {
            refuse(400, "both Content-Length and Transfer-Encoding");
            return false;
        }
        // Only one field whose value is exactly chunked is accepted, and not on HTTP/1.0.
        if (transfers.size() > 1 || lower(transfers.front()) != "chunked" || version == "HTTP/1.0") {
            refuse(400, "unsupported Transfer-Encoding");
            return false;
        }
        bodyKind_ = BodyKind::Chunked;
    } else if (!lengths.empty()) {
        const std::string &len = lengths.front();
        if (lengths.size() > 1) {
            refuse(400, "more than one Content-Length");
            return false;
        }
        // At most 18 digits, so stoull cannot overflow: 10^18 − 1 is below 2^64.
        if (len.empty() || len.size() > 18
            || !std::all_of(len.begin(), len.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            refuse(400, "Content-Length is not a number");
            return false;
        }
        remaining_ = std::stoull(len);
        // A declared length over the limit is refused before any body byte is read.
        if (remaining_ > limits_.maxBodyBytes) {
            refuse(413, "body of " + len + " bytes");
            return false;
        }
        bodyKind_ = BodyKind::Length;
    }

    if (encodings.size() > 1) {
        refuse(415, "more than one Content-Encoding");
        return false;
    }
    if (!encodings.empty()) {
        const std::string enc = lower(encodings.front());
        if (enc == "gzip" || enc == "x-gzip" || enc == "deflate")
            decoder_ = std::make_unique<Decoder>(Decoder::Kind::Zlib);
        else if (enc == "br")
            decoder_ = std::make_unique<Decoder>(Decoder::Kind::Brotli);
        else if (enc != "identity" && !enc.empty()) {
            refuse(415, "unsupported Content-Encoding");
            return false;
        }
    }

    if (!expects.empty()) {
        if (expects.size() > 1 || lower(expects.front()) != "100-continue") {
            refuse(417, "unsupported Expect");
            return false;
        }
        // A 100 Continue is due only when a body is expected.
        continueDue_ = bodyKind_ == BodyKind::Chunked || remaining_ > 0;
    }
    return true;
}

bool RequestReader::takeBody(std::string &in)
{
    if (bodyKind_ == BodyKind::Length) {
        const std::size_t take = std::min(remaining_, in.size());
        const bool ok = append(in.data(), take);
        in.erase(0, take);
        remaining_ -= take;
        if (!ok)
            return false;
        // Completes when the last declared byte arrives.
        return remaining_ > 0 || finishBody();
    }
    return takeChunked(in);
}

bool RequestReader::takeChunked(std::string &in)
{
    while (!in.empty()) {
        // Counts size lines, line endings and data before decoding, which bounds a body of many
        // tiny chunks. The check runs at each step, so the total may pass the limit by one step
        // first.
        if (wireBytes_ > limits_.maxWireBodyBytes) {
            refuse(413, "chunked body over " + std::to_string(limits_.maxWireBodyBytes) + " bytes on the wire");
            return false;
        }
        if (chunkStep_ == ChunkStep::Data) {
            const std::size_t take = std::min(remaining_, in.size());
            const bool ok = append(in.data(), take);
            in.erase(0, take);
            wireBytes_ += take;
            remaining_ -= take;
            if (!ok)
                return false;
            if (remaining_ == 0)
                chunkStep_ = ChunkStep::DataEnd;
            continue;
        }
        // The line after chunk data must be empty, so it may hold only its line ending.
        const std::size_t max = chunkStep_ == ChunkStep::DataEnd ? 0 : maxChunkLine;
        if (!readLine(in, line_, max, wireBytes_)) {
            // A line still unended past max+1 bytes cannot be valid.
            if (line_.size() > max + 1) {
                refuse(400, "malformed chunk framing");
                return false;
            }
            return true;
        }
        if (!stripLineEnd(line_)) {
            refuse(400, "malformed chunk framing");
            return false;
        }
        std::string line = std::move(line_);
        line_.clear();
        if (chunkStep_ == ChunkStep::DataEnd) {
            if (!line.empty()) {
                refuse(400, "malformed chunk framing");
                return false;
            }
            chunkStep_ = ChunkStep::Size;
        } else if (chunkStep_ == ChunkStep::Size) {
            std::size_t digits = 0;
            std::size_t size = 0;
            // Hex digits are counted as they are read. More than 8 is refused, so the size stays
            // below 2^32. For example, "1a;x" gives 26, and its extension is ignored.
            for (; digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])); ++digits) {
                const char c = char(std::tolower(static_cast<unsigned char>(line[digits])));
                size = size * 16 + static_cast<std::size_t>(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            const std::string_view rest = trimSpaces(std::string_view(line).substr(digits));
            if (digits == 0 || digits > 8 || (!rest.empty() && rest.front() != ';')) {
                refuse(400, "malformed chunk size");
                return false;
            }
            // A zero-size chunk ends the data; trailer lines follow until an empty one.
            if (size == 0) {
                chunkStep_ = ChunkStep::Trailer;
            } else {
                remaining_ = size;
                chunkStep_ = ChunkStep::Data;
            }
        } else {
            // Trailer fields are read past and dropped.
            if (line.empty())
                return finishBody();
            trailerBytes_ += line.size();
            if (trailerBytes_ > limits_.maxHeadBytes) {
                refuse(431, "trailer over " + std::to_string(limits_.maxHeadBytes) + " bytes");
                return false;
            }
        }
    }
    return true;
}

// Without a decoder, a body that would pass the limit is resized to limit+1 bytes instead of
// copied, only so the check below refuses it.
bool RequestReader::append(const char *data, std::size_t size)
{
    if (decoder_) {
        if (!decoder_->feed(data, size, body_, limits_.maxBodyBytes)) {
            refuse(400, "corrupt compressed body");
            return false;
        }
    } else {
        if (body_.size() + size <= limits_.maxBodyBytes)
            body_.append(data, size);
        else
            body_.resize(limits_.maxBodyBytes + 1);
    }
    if (body_.size() > limits_.maxBodyBytes) {
        refuse(413, "decoded body over " + std::to_string(limits_.maxBodyBytes) + " bytes");
        return false;
    }
    return true;
}

bool RequestReader::finishBody()
{
    // A compressed body must reach its stream end. A Content-Encoding on a request with no body is
    // let through.
    if (decoder_ && !decoder_->finished && bodyKind_ != BodyKind::None) {
        refuse(400, "compressed body cut short");
        return false;
    }
    out_ = std::move(keptHead_);
    keptHead_.clear();
    // For a body-less request with one Host field, the output is "GET /x HTTP/1.1\r\nHost:
    // a\r\nContent-Length: 0\r\n\r\n".
    out_.append("Content-Length: ").append(std::to_string(body_.size())).append("\r\n\r\n").append(body_);
    body_.clear();
    decoder_.reset();
    continueDue_ = false; // the body is here already
    state_ = State::Done;
    return true;
}

} // namespace yq
