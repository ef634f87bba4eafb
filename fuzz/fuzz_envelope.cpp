// The client's reading of a service response: status, headers and body bytes to the result the callers
// see. Input: one byte of flags (bit 0: raw mode; bits 1-3: the HTTP status), the "new-token" header's
// value up to the first NUL, then the body.
#include "http_result.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finding(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int statuses[] = {200, 200, 200, 204, 299, 199, 300, 404};
    const bool raw = data[0] & 1;
    const int status = statuses[(data[0] >> 1) & 7];
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype nul = rest.indexOf('\0');
    HttpHeaders headers;
    QByteArray body = rest;
    if (nul >= 0) {
        headers.append({QByteArrayLiteral("New-Token"), rest.left(nul)});
        body = rest.mid(nul + 1);
    }

    const HttpResult result = parseEnvelope(status, headers, body, raw);
    if (result.ok != (result.failure == HttpFailure::None))
        finding("ok and failure disagree");
    if (status < 200 || status > 299) {
        if (result.ok || result.failure != HttpFailure::Network)
            finding("a status outside 200..299 was accepted");
        return 0;
    }
    const auto json = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (json.is_discarded()) {
        if (result.ok)
            finding("a body that is not JSON was accepted");
        return 0;
    }
    if (raw) {
        if (!result.ok || result.data != json)
            finding("raw mode did not keep the whole body");
        return 0;
    }
    const bool success = json.is_object() && json.contains("ret") && json["ret"].is_number_integer()
        && json["ret"].get<std::int64_t>() == 0 && json.contains("data") && !json["data"].is_null();
    if (result.ok != success)
        finding("envelope mode disagrees on success");
    if (result.ok && result.data != json["data"])
        finding("envelope mode changed the data");
    return 0;
}
