// One signed request round trip on loopback through HttpMgr, beside a bare QNetworkAccessManager request
// to the same endpoint with the same body and headers, in the same run against a reference service
// started here on a free port with a temporary data folder.
#include "bench_support.h"
#include "http_mgr.h"
#include "json_text.h"
#include "reference_service.h"
#include "sign.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int warmUp = 25;
constexpr int rounds = 400;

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
        result.managed = bench::median(managed);
        result.bare = bench::median(bare);
    }
    co_return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug lines go to a console here; measure the client, not the terminal.
    QLoggingCategory::setFilterRules(u"yanqi.service.debug=false"_s);
    bench::ReferenceService service;
    if (!service.start())
        return 1;

    const Result result = QCoro::waitFor(measure(service.baseUrl(), service.certPath()));
    if (!result.ok)
        return 1;
    bench::report("http_signed_roundtrip", result.managed, "us", result.bare, 1);
    return 0;
}
