// Raw bytes as a client sends them, through the reference service's request reader, cpp-httplib's
// parsing and the routes, to the answer. Every answer must be well-formed HTTP, and every refusal must
// carry the envelope. The first byte of the input chooses a mode: odd, the rest is "<path>\n<body>" sent
// as a correctly signed POST under /v1/ (so the search and log routes are reached past the signature);
// even, the rest is sent as it is.
#include "corpus.h"
#include "front.h"
#include "service.h"
#include "store.h"
#include "text_util.h"
#include "update_host.h"

#include "build_settings.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Fixture {
    yq::Corpus corpus;
    yq::Store store;
    std::unique_ptr<yq::UpdateHost> updates;
    std::unique_ptr<yq::Service> service;
    std::unique_ptr<yq::Front> front;
};

Fixture *fixture = nullptr;

[[noreturn]] void finding(const char *what, const std::string &answer)
{
    std::fprintf(stderr, "%s\n--- answer ---\n%s\n", what, answer.substr(0, 2000).c_str());
    std::abort();
}

std::string signedRequest(std::string_view rest)
{
    const std::size_t lf = rest.find('\n');
    std::string path(rest.substr(0, lf));
    const std::string body(lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1));
    for (char &c : path) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '_';
    }
    const std::string date = yq::isoUtc(yq::nowMs());
    const std::string sign = yq::sha256Hex(date + body + BuildSettings::signSuffix);
    return "POST /v1/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nns-date: " + date + "\r\nns-sign: " + sign
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Checks the first answer (after any interim "100 Continue").
void checkAnswer(const std::string &raw, const std::string &answer)
{
    std::string rest = answer;
    while (rest.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0) == 0)
        rest.erase(0, 25);
    if (rest.empty())
        return; // an incomplete request: a connection would wait for the rest
    if (rest.rfind("HTTP/1.1 ", 0) != 0 || rest.size() < 12)
        finding("answer without a status line", answer);
    const int status = std::atoi(rest.c_str() + 9);
    if (status < 200 || status > 599)
        finding("answer with an impossible status", answer);
    const std::size_t end = rest.find("\r\n\r\n");
    if (end == std::string::npos)
        finding("answer head without its end", answer);
    const std::string head = rest.substr(0, end + 2);
    // HEAD answers carry no body, compressed and ranged ones are not ours to read here.
    yq::RequestReader reader;
    std::string in = raw;
    reader.feed(in);
    if (reader.method() == "HEAD" || head.find("Content-Encoding:") != std::string::npos || status == 206
        || status == 416)
        return;
    const std::size_t len = head.find("Content-Length: ");
    if (len == std::string::npos)
        finding("answer without a length", answer);
    const std::size_t size = std::strtoull(head.c_str() + len + 16, nullptr, 10);
    if (rest.size() < end + 4 + size)
        finding("answer shorter than its length", answer);
    if (head.find("application/json") == std::string::npos)
        return;
    const auto body = nlohmann::json::parse(rest.substr(end + 4, size), nullptr, false);
    if (body.is_discarded())
        finding("answer that is not JSON", answer);
    if (status >= 400 || reader.target().rfind("/v1/", 0) == 0) {
        if (!body.is_object() || !body.contains("ret") || !body["ret"].is_number_integer() || !body.contains("msg")
            || !body["msg"].is_string() || !body.contains("data"))
            finding("answer without the envelope", answer);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (sodium_init() < 0)
        std::abort();
    char dir[] = "/tmp/yanqi-fuzz-XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    fixture = new Fixture;
    std::string error;
    if (!fixture->store.open(std::string(dir) + "/service.db", error) || fixture->corpus.loadTextFile(YANQI_FIXTURE_CORPUS) < 0)
        std::abort();
    fixture->updates = std::make_unique<yq::UpdateHost>(dir, BuildSettings::devUpdateSigningKey);
    fixture->updates->loadKey(error);
    fixture->updates->ensureDescription(error);
    yq::ServiceConfig config;
    config.signSuffix = BuildSettings::signSuffix;
    config.mailCodeTypeRegist = BuildSettings::mailCodeTypeRegist;
    config.mailCodeTypeReset = BuildSettings::mailCodeTypeReset;
    config.pswKey = yq::base64Decode(BuildSettings::pswKey).value_or(std::string(32, '\0'));
    const auto quiet = [](const std::string &line) { yq::escapeLogText(line); };
    fixture->service = std::make_unique<yq::Service>(config, fixture->corpus, fixture->store, *fixture->updates, quiet);
    fixture->front = std::make_unique<yq::Front>(yq::FrontConfig{}, quiet);
    fixture->service->install(*fixture->front);
    fixture->service->setPort(18443);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::string raw = (data[0] & 1) ? signedRequest(rest) : std::string(rest);
    checkAnswer(raw, fixture->front->answerBytes(raw));
    return 0;
}
