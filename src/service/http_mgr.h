#pragma once

#include "http_download.h"
#include "http_result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

// The only client of the remote service: one QNetworkAccessManager for the whole process.
class HttpMgr : public QObject {
    Q_OBJECT
public:
    static HttpMgr &instance();

    struct Options {
        QUrl baseUrl;                 // HTTPS, path ending in /v1/
        QString extraCaCertPath;      // PEM file added to the trusted CAs; empty or missing: none
        int connectTimeoutMs = 3000;  // until the connection is established and encrypted
        int receiveTimeoutMs = 5000;  // longest wait without receiving anything
    };
    static Options defaultOptions();   // from the build settings

    // Shows a failure to the writer. Called for each failure told by a toast: a transport failure unless
    // showErr is false, and a refusal that carries a message (an expired login goes to tokenExpired).
    // Set once by the application at start and kept across init; without it nothing is shown.
    using Presenter = std::function<void(const HttpResult &failure)>;
    void setPresenter(Presenter presenter);

    // Run once at start-up before any request. Calling it again replaces the client for later requests;
    // those already sent finish on the old one.
    void init(const Options &options = defaultOptions());

    // path is relative to the base URL ("user/info"). Never signed.
    QCoro::Task<HttpResult> get(QString path, bool raw = false, bool showErr = true);
    // body is the exact JSON to send, keys in insertion order; sign adds "ns-sign" and "ns-date"
    // computed over the very text that is sent.
    QCoro::Task<HttpResult> post(QString path, std::optional<nlohmann::ordered_json> body = std::nullopt,
                                 bool sign = false, bool raw = false, bool showErr = true);
    // The routine behind get and post: extra headers go on top of the default ones.
    QCoro::Task<HttpResult> req(QString path, QByteArray method, std::optional<QByteArray> bodyText,
                                bool raw, HttpHeaders header, bool showErr);

    // A plain GET of an absolute address (a download) through the same client: its TLS trust, no token,
    // no redirects, the receive time-out as an inactivity limit. The caller reads and deletes the reply.
    // nullptr before init.
    QNetworkReply *getUrl(const QUrl &url);
    // A download of an absolute HTTPS address into filePath on a thread of its own, with this client's
    // TLS trust and time-outs; a body announced or sent larger than maxBytes is refused. nullptr before init.
    std::unique_ptr<HttpDownload> download(const QUrl &url, const QString &filePath, qint64 maxBytes,
                                           int progressIntervalMs);

    void updateToken(const QString &token);
    void removeToken();
    bool hasToken() const;

Q_SIGNALS:
    // A response carried "new-token"; the token is already in force for later requests.
    void newTokenReceived(const QString &token);
    // An envelope answered "ret" -66 or -77; message is the service's "msg" as text.
    void tokenExpired(const QString &message);

private:
    HttpMgr();
    void present(const HttpResult &failure) const;
    static void retire(QNetworkAccessManager *nam);
    // Made at the first request after init, not in init: loading the TLS library and the network
    // stack costs more than the rest of start-up before the first frame. Null before init.
    QNetworkAccessManager *network();
    const QSslConfiguration &sslConfiguration();

    bool m_initialised = false;
    QPointer<QNetworkAccessManager> m_nam;
    Options m_options;
    Presenter m_presenter;
    std::optional<QSslConfiguration> m_sslConfig;
    QByteArray m_token;   // the "ns-token" default header; empty while none is known
};
