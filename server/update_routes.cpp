/*
 * Two HTTP handlers of Service for updates. latest wraps UpdateHost's payload in an envelope, or
 * refuses with an unavailable code. serveFile answers from the files directory: NAME.sig gives the
 * raw 64-byte signature of NAME, and any other name is streamed in pieces of at most 64 KiB
 * through one shared file stream held by the content provider.
 */
#include "service.h"

#include "envelope.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace yq {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json Service::latest(Call &)
{
    std::string error;
    std::optional<ordered_json> data = updates_.latest(port_, error);
    if (!data) {
        log_("latest: " + error);
        // The cause goes only to the log; the client gets a fixed message.
        throw Refusal{retUnavailable, "暂时无法获取更新信息，请稍后再试"};
    }
    return envelope(0, "ok", std::move(*data));
}

void Service::serveFile(const httplib::Request &req, httplib::Response &res)
{
    std::string name = req.matches[1];
    count("files/" + name);
    // The name must be longer than ".sig" itself, so a request for ".sig" alone is looked up as a
    // file.
    const bool wantsSig = name.size() > 4 && name.ends_with(".sig");
    if (wantsSig)
        name.resize(name.size() - 4);
    const auto path = updates_.filePath(name);
    if (!path) {
        reply(res, 404, envelope(retNotFound, "文件不存在"));
        // Only a name that passes the file-name check is logged as sent; any other appears as "?".
        log_("GET /files/" + std::string(UpdateHost::isSafeFileName(name) ? name : "?") + " -> 404");
        return;
    }
    if (wantsSig) {
        const std::optional<std::string> sig = updates_.signature(name);
        if (!sig) {
            reply(res, 404, envelope(retNotFound, "签名不可用"));
            return;
        }
        res.set_content(*sig, "application/octet-stream");
        log_("GET /files/" + name + ".sig -> 200");
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*path, ec);
    // Shared, because the provider lambdas keep the stream after this handler returns.
    auto in = std::make_shared<std::ifstream>(*path, std::ios::binary);
    if (ec || !*in) {
        reply(res, 500, envelope(retInternal, "文件读取失败"));
        return;
    }
    // Reads the piece at offset; 0 at the end of the file.
    const auto readPiece = [in](std::size_t offset, std::size_t length, std::string &buf) {
        // clear() resets the end-of-file state left by an earlier piece so the seek works; each
        // call reads at most 64 KiB, fewer at the end.
        buf.assign(std::min<std::size_t>(length, 64 * 1024), '\0');
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        return static_cast<std::size_t>(in->gcount());
    };
    // Tests ask for a file without a length ("?chunked=1"): what a server that announces no size sends.
    if (config_.testMode && req.get_param_value("chunked") == "1") {
        res.set_chunked_content_provider("application/octet-stream",
                                         [readPiece, size](std::size_t offset, httplib::DataSink &sink) {
                                             std::string buf;
                                             // An offset at or past size ends the stream. For
                                             // example, size 100000 sends 65536 bytes, then 34464,
                                             // then done.
                                             const std::size_t got = offset < size ? readPiece(offset, size - offset, buf) : 0;
                                             if (got == 0) {
                                                 sink.done();
                                                 return true;
                                             }
                                             return sink.write(buf.data(), got);
                                         });
        log_("GET /files/" + name + " -> 200 (chunked)");
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                             [readPiece](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                 std::string buf;
                                 const std::size_t got = readPiece(offset, length, buf);
                                 // When nothing was read, this returns false, which stops the
                                 // response instead of sending fewer bytes than announced.
                                 return got != 0 && sink.write(buf.data(), got);
                             });
    log_("GET /files/" + name + " -> 200 (" + std::to_string(size) + " bytes)");
}

} // namespace yq
