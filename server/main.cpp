// yanqi-server: the local reference service (HTTPS on loopback).
#include "corpus.h"
#include "front.h"
#include "service.h"
#include "store.h"
#include "text_util.h"
#include "tls_cert.h"
#include "update_host.h"

#include "build_settings.h"

#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The signal handler sets this and the watcher thread reads it. The handler touches nothing else.
std::atomic<bool> stopRequested{false};

void onSignal(int)
{
    stopRequested = true;
}

std::mutex logMutex;

// Writes one log line with a UTC timestamp. Lines from the loop, the workers and the service are
// kept whole by logMutex.
void logLine(const std::string &line)
{
    // Client text reaches many of these lines (paths, addresses, log values): escaped here, once for all.
    const std::string safe = yq::escapeLogText(line);
    std::lock_guard lock(logMutex);
    std::cout << yq::isoUtc(yq::nowMs()) << ' ' << safe << std::endl;
}

// Help goes to stdout when the code is 0 and to stderr otherwise. Returns the code for main to
// return.
int usage(const char *argv0, int code)
{
    (code == 0 ? std::cout : std::cerr)
        << "Usage: " << argv0 << " --data-dir DIR [--port N] [--corpus FILE]... [--no-default-corpus] [--test-mode]\n"
        << "  --port N             loopback port (default 18443; 0 picks a free one)\n"
        << "  --data-dir DIR       certificate, key, database and update files live here\n"
        << "  --corpus FILE        a UTF-8 text file of paragraphs separated by blank lines (repeatable)\n"
        << "  --no-default-corpus  do not load the fortunes-zh texts\n"
        << "  --test-mode          enable the /test/ helpers used by the automated tests\n";
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    int port = 18443;
    std::string dataDir;
    std::vector<std::string> corpusFiles;
    bool defaultCorpus = true;
    bool testMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the unknown-argument
        // branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            char *end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            // The whole argument must be a number from 0 to 65535, so "80x" or "70000" ends with
            // exit code 2.
            if (*end != '\0' || p < 0 || p > 65535) {
                std::cerr << "invalid port: " << argv[i] << '\n';
                return 2;
            }
            port = static_cast<int>(p);
        } else if (arg == "--data-dir" && hasValue) {
            dataDir = argv[++i];
        } else if (arg == "--corpus" && hasValue) {
            corpusFiles.push_back(argv[++i]);
        } else if (arg == "--no-default-corpus") {
            defaultCorpus = false;
        } else if (arg == "--test-mode") {
            testMode = true;
        } else if (arg == "--help" || arg == "-h") {
            return usage(argv[0], 0);
        } else {
            std::cerr << "unknown or incomplete argument: " << arg << '\n';
            return usage(argv[0], 2);
        }
    }
    // --data-dir is the only required option.
    if (dataDir.empty())
        return usage(argv[0], 2);

    // libsodium must be initialised before any of its functions are used.
    if (sodium_init() < 0) {
        std::cerr << "libsodium cannot be initialised\n";
        return 1;
    }
#ifdef SIGPIPE
    // A client that hangs up mid-answer must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    std::error_code ec;
    // Parent directories are created too, and an existing directory is not an error.
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::cerr << "cannot create " << dataDir << ": " << ec.message() << '\n';
        return 1;
    }
#ifndef _WIN32
    // Restricts the directory to its owner, since it holds the key, the database and the update
    // files.
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
#endif

    yq::ServiceConfig config;
    config.testMode = testMode;
    config.signSuffix = BuildSettings::signSuffix;
    config.mailCodeTypeRegist = BuildSettings::mailCodeTypeRegist;
    config.mailCodeTypeReset = BuildSettings::mailCodeTypeReset;
    // The key must decode to exactly 32 bytes, or the service does not start.
    const auto key = yq::base64Decode(BuildSettings::pswKey);
    if (!key || key->size() != 32) {
        std::cerr << "the password key build setting is not Base64 of 32 bytes\n";
        return 1;
    }
    config.pswKey = *key;

    yq::Store store;
    std::string error;
    const std::string dbPath = (std::filesystem::path(dataDir) / "service.db").string();
    if (!store.open(dbPath, error)) {
        std::cerr << "cannot open " << dbPath << ": " << error << '\n';
        return 1;
    }

    yq::Corpus corpus;
    const auto loadStart = std::chrono::steady_clock::now();
    // A missing default corpus file is only logged, while a --corpus file that cannot be read ends
    // startup with exit code 1.
    if (defaultCorpus) {
        for (const char *name : {"tang300", "song100", "chinese"}) {
            const std::string path = std::string("/usr/share/games/fortunes/") + name;
            const int n = corpus.loadFortuneFile(path);
            if (n < 0)
                logLine("corpus file not found (install fortunes-zh): " + path);
            else
                logLine("corpus " + path + ": " + std::to_string(n) + " paragraphs");
        }
    }
    for (const std::string &path : corpusFiles) {
        const int n = corpus.loadTextFile(path);
        if (n < 0) {
            std::cerr << "cannot read corpus file " << path << '\n';
            return 1;
        }
        logLine("corpus " + path + ": " + std::to_string(n) + " paragraphs");
    }
    // Times loading of all corpus files, default and named, for the log line below.
    const auto loadMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loadStart);
    logLine("material index: " + std::to_string(corpus.size()) + " paragraphs in " + std::to_string(loadMs.count()) + " ms");

    // Without a signing key, installers are still served unsigned. A key whose public half differs
    // from the build's update key only causes a warning.
    yq::UpdateHost updates(dataDir, BuildSettings::devUpdateSigningKey);
    if (!updates.loadKey(error))
        logLine("installers are served unsigned: " + error);
    else if (updates.publicKeyBase64() != BuildSettings::updatePubKey)
        logLine("warning: the update signing key does not match the app's update public key");
    if (!updates.ensureDescription(error))
        logLine("warning: " + error);

    bool generated = false;
    // `generated` comes back true when a new self-signed certificate was made.
    if (!yq::ensureCertificate(dataDir, error, generated)) {
        std::cerr << "certificate: " << error << '\n';
        return 1;
    }
    const std::string certPath = (std::filesystem::path(dataDir) / "cert.pem").string();
    const std::string keyPath = (std::filesystem::path(dataDir) / "key.pem").string();
    if (generated)
        logLine("generated a self-signed certificate: " + certPath);

    // Uses the default FrontConfig timeouts and limits.
    yq::Front server(yq::FrontConfig{}, logLine);
    if (!server.loadCertificate(certPath, keyPath, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    yq::Service service(config, corpus, store, updates, logLine);
    // Routes are installed on the server before its socket is bound.
    service.install(server);

    // Keeps the requested port for the error message, since `port` is overwritten with the result.
    const int requested = port;
    port = server.bindLoopback(port);
    if (port < 0) {
        std::cerr << "cannot listen on 127.0.0.1" << (requested ? ":" + std::to_string(requested) + " (in use?)" : "")
                  << '\n';
        return 1;
    }
    // The service learns the actual port, which differs from the requested one when 0 was given.
    service.setPort(port);
    if (testMode)
        logLine("test mode: /test/ helpers enabled");
    // The socket is bound and listening, so connections queue from here on.
    {
        std::lock_guard lock(logMutex);
        std::cout << "listening on https://127.0.0.1:" << port << "/v1/" << std::endl;
    }

    // Signal handlers only set a flag; this thread checks it every 100 ms and turns it into
    // server.stop().
    std::thread watcher([&server] {
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.stop();
    });
    const bool ok = server.run();
    // Lets the watcher exit when run returns for some other reason, such as a poll failure.
    stopRequested = true;
    watcher.join();
    logLine("stopped");
    return ok ? 0 : 1;
}
