#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace yq {

struct RequestLimits {
    std::size_t maxHeadBytes = 16 * 1024;
    // The body as the routes see it: after the chunked framing and any content encoding are undone.
    std::size_t maxBodyBytes = 64 * 1024;
    // The body as it travels (chunk framing, compressed bytes).
    std::size_t maxWireBodyBytes = 256 * 1024;
};

// Reads one HTTP/1.x request from bytes as they arrive, without any I/O of its own. Refuses a request as
// soon as it breaks a limit or is ambiguous (a length that is not a plain number, two lengths, a length
// beside chunked framing), so an oversized body is never buffered. A complete request comes out in
// one plain form: the head as received minus the framing and encoding headers, then "Content-Length"
// and the decoded body.
class RequestReader {
public:
    enum class State { Idle, Head, Body, Done, Refused };

    explicit RequestReader(RequestLimits limits = {});
    ~RequestReader();
    RequestReader(const RequestReader &) = delete;
    RequestReader &operator=(const RequestReader &) = delete;

    // Takes what it needs from the front of `in` (bytes past the end of this request stay there).
    State feed(std::string &in);
    State state() const { return state_; }
    // Starts over for the next request on the same connection.
    void reset();

    // "Expect: 100-continue" was asked and the body is acceptable so far: the interim answer is due.
    bool continueDue() const { return continueDue_; }
    void continueSent() { continueDue_ = false; }

    const std::string &request() const { return out_; }
    // For the log; empty until the request line has been read.
    const std::string &method() const { return method_; }
    const std::string &target() const { return target_; }

    int refusalStatus() const { return refusalStatus_; }
    const std::string &refusalReason() const { return refusalReason_; }

private:
    struct Decoder;
    enum class BodyKind { None, Length, Chunked };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    State refuse(int status, std::string reason);
    bool parseHead(const std::string &head);
    bool takeBody(std::string &in);
    bool takeChunked(std::string &in);
    bool append(const char *data, std::size_t size);
    bool finishBody();

    RequestLimits limits_;
    State state_ = State::Idle;
    std::string head_;
    std::string keptHead_;
    std::string method_;
    std::string target_;
    std::string body_;
    std::string out_;
    BodyKind bodyKind_ = BodyKind::None;
    std::size_t remaining_ = 0;
    std::size_t wireBytes_ = 0;
    ChunkStep chunkStep_ = ChunkStep::Size;
    std::string line_;
    std::size_t trailerBytes_ = 0;
    std::unique_ptr<Decoder> decoder_;
    bool continueDue_ = false;
    int refusalStatus_ = 0;
    std::string refusalReason_;
};

} // namespace yq
