// One signed request round trip on loopback through HttpMgr, beside a bare QNetworkAccessManager request
// to the same endpoint with the same body and headers, in the same run against a reference service
// started here on a free port with a temporary data folder.
#include "http_mgr.h"
#include "json_text.h"
#include "sign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int warmUp = 25;
constexpr int rounds = 400;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    double managed = 0;
    double bare = 0;
    bool ok = true;
};

QCoro::Task<Result> measure(QUrl base, QString caPath)
{
    Result result;
    HttpMgr::Options options;
    options.baseUrl = base;
    options.extraCaCertPath = caPath;
    HttpMgr &mgr = HttpMgr::instance();
    mgr.setPresenter([&result](const HttpResult &failure) {
        std::fprintf(stderr, "request failed: %s\n", qPrintable(failureNotice(failure)));
        result.ok = false;
    });
    mgr.init(options);

    nlohmann::ordered_json body;
    body["key"] = "春风&明月";
    const QByteArray text = jsonBytes(body);

    QNetworkAccessManager nam;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(caPath, QSsl::Pem);
    QNetworkRequest bareRequest(base.resolved(QUrl(u"para/focus/len"_s)));
    bareRequest.setSslConfiguration(ssl);
    bareRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    bareRequest.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);

    // Each kind runs in blocks on its own kept-alive connection; the blocks alternate so that both
    // see the same machine load.
    constexpr int block = 25;
    std::vector<double> managed, bare;
    QElapsedTimer clock;
    for (int i = 0; i < warmUp + rounds && result.ok; i += block) {
        for (int j = 0; j < block && result.ok; ++j) {
            clock.start();
            const HttpResult r = co_await mgr.post(u"para/focus/len"_s, body, /*sign=*/true);
            if (!r.ok)
                result.ok = false;
            else if (i >= warmUp)
                managed.push_back(double(clock.nsecsElapsed()) / 1000.0);
        }
        for (int j = 0; j < block && result.ok; ++j) {
            clock.start();
            const SignAndDate sd = getSignAndDateStr(text);
            bareRequest.setRawHeader("ns-sign", sd.sign.toLatin1());
            bareRequest.setRawHeader("ns-date", sd.date.toLatin1());
            std::unique_ptr<QNetworkReply> reply(nam.post(bareRequest, text));
            co_await qCoro(reply.get()).waitForFinished();
            const QByteArray answer = reply->readAll();
            if (reply->error() != QNetworkReply::NoError || !answer.startsWith("{\"ret\":0")) {
                std::fprintf(stderr, "bare request failed: %s %s\n", qPrintable(reply->errorString()),
                             answer.constData());
                result.ok = false;
            } else if (i >= warmUp) {
                bare.push_back(double(clock.nsecsElapsed()) / 1000.0);
            }
        }
    }
    mgr.setPresenter({});
    if (result.ok) {
        result.managed = median(managed);
        result.bare = median(bare);
    }
    co_return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines go to a console here; measure the client, not the terminal.
    QLoggingCategory::setFilterRules(u"yanqi.service.debug=false"_s);
    QTemporaryDir dataDir;
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(YANQI_BENCH_SERVER),
                 {u"--port"_s, u"0"_s, u"--data-dir"_s, dataDir.filePath(u"data"_s), u"--no-default-corpus"_s,
                  u"--corpus"_s, QStringLiteral(YANQI_BENCH_CORPUS)});
    const QRegularExpression listening(u"listening on (https://127\\.0\\.0\\.1:\\d+/v1/)"_s);
    QUrl base;
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (base.isEmpty() && waited.elapsed() < 20000 && server.waitForReadyRead(20000)) {
        output += server.readAll();
        const auto match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch())
            base = QUrl(match.captured(1));
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "the reference service did not start:\n%s\n", output.constData());
        return 1;
    }

    const Result result = QCoro::waitFor(measure(base, dataDir.filePath(u"data/cert.pem"_s)));
    server.terminate();
    server.waitForFinished(5000);
    if (!result.ok)
        return 1;
    std::printf("http_signed_roundtrip %.1f us baseline %.1f ratio %.2f\n", result.managed, result.bare,
                result.managed / result.bare);
    return 0;
}
