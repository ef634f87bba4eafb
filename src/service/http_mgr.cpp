#include "http_mgr.h"

#include "build_settings.h"
#include "json_text.h"
#include "service_log.h"
#include "sign.h"

#include <QFile>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcService, "yanqi.service")

namespace {

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// A request body that can be read once and never rewound. Qt's HTTP stack quietly sends a request again
// (up to three more times, same date and signature) when its connection drops before the answer; it must
// rewind the body for that, and this body refuses, so the reply fails with ContentReSendError instead.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data, QObject *parent = nullptr) : QIODevice(parent), m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_pos; }
    bool atEnd() const override { return m_pos >= m_data.size(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (m_pos >= m_data.size())
            return -1;
        const qint64 n = std::min(max, qint64(m_data.size()) - m_pos);
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_pos = 0;
};

NetFailure classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return NetFailure::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return NetFailure::Cancel;
    case QNetworkReply::TimeoutError:
        return NetFailure::ConnectTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:   // the connection dropped and the body would have gone again
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return NetFailure::ConnectionError;
    default:
        return NetFailure::Unknown;
    }
}

} // namespace

HttpMgr::HttpMgr() = default;

HttpMgr &HttpMgr::instance()
{
    // Alive for the whole process; never destroyed, so no request outlives its client at exit.
    static HttpMgr *mgr = new HttpMgr;
    return *mgr;
}

HttpMgr::Options HttpMgr::defaultOptions()
{
    Options options;
    options.baseUrl = QUrl(QString::fromUtf8(BuildSettings::serviceUrl));
    options.extraCaCertPath = QString::fromUtf8(BuildSettings::extraCaCert);
    return options;
}

void HttpMgr::init(const Options &options)
{
    if (m_nam)
        retire(m_nam);
    m_nam = nullptr;
    m_sslConfig.reset();
    m_options = options;
    m_initialised = true;
}

QNetworkAccessManager *HttpMgr::network()
{
    if (!m_initialised)
        return nullptr;
    if (!m_nam) {
        m_nam = new QNetworkAccessManager(this);
        // Only 2xx is accepted: a redirect is a bad response, and the token never follows one elsewhere.
        m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return m_nam;
}

const QSslConfiguration &HttpMgr::sslConfiguration()
{
    if (m_sslConfig)
        return *m_sslConfig;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_options.extraCaCertPath.isEmpty()) {
        QFile file(m_options.extraCaCertPath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcService) << "no extra CA certificate at" << m_options.extraCaCertPath;
        } else {
            const QList<QSslCertificate> certs = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
            if (certs.isEmpty())
                qCWarning(lcService) << "no PEM certificate in" << m_options.extraCaCertPath;
            else
                config.addCaCertificates(certs);
        }
    }
    return m_sslConfig.emplace(std::move(config));
}

void HttpMgr::retire(QNetworkAccessManager *nam)
{
    // Requests suspended on the old manager own their replies (its children) and still await them:
    // the manager goes once the last of those replies is gone, never under them.
    const QList<QNetworkReply *> replies = nam->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    if (replies.isEmpty()) {
        nam->deleteLater();
        return;
    }
    auto left = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply *reply : replies) {
        QObject::connect(reply, &QObject::destroyed, nam, [nam, left] {
            if (--*left == 0)
                nam->deleteLater();
        });
    }
}

void HttpMgr::setPresenter(Presenter presenter)
{
    m_presenter = std::move(presenter);
}

void HttpMgr::present(const HttpResult &failure) const
{
    if (m_presenter)
        m_presenter(failure);
}

void HttpMgr::updateToken(const QString &token)
{
    m_token = token.toUtf8();
    qCDebug(lcService) << "update token";
}

void HttpMgr::removeToken()
{
    m_token.clear();
    qCDebug(lcService) << "remove token";
}

QNetworkReply *HttpMgr::getUrl(const QUrl &url)
{
    QNetworkAccessManager *nam = network();
    if (!nam)
        return nullptr;
    QNetworkRequest request(url);
    request.setSslConfiguration(sslConfiguration());
    request.setTransferTimeout(m_options.receiveTimeoutMs);
    return nam->get(request);
}

std::unique_ptr<HttpDownload> HttpMgr::download(const QUrl &url, const QString &filePath, qint64 maxBytes,
                                               int progressIntervalMs)
{
    if (!m_initialised)
        return nullptr;
    HttpDownload::Options options;
    options.sslConfig = sslConfiguration();
    options.sslConfig.setProtocol(QSsl::TlsV1_2OrLater);
    options.connectTimeoutMs = m_options.connectTimeoutMs;
    options.receiveTimeoutMs = m_options.receiveTimeoutMs;
    options.maxBytes = maxBytes;
    options.progressIntervalMs = progressIntervalMs;
    return std::make_unique<HttpDownload>(url, filePath, std::move(options));
}

bool HttpMgr::hasToken() const
{
    return !m_token.isEmpty();
}

// get and post are plain functions handing over req's task: no temporaries live across a co_await here.
QCoro::Task<HttpResult> HttpMgr::get(QString path, bool raw, bool showErr)
{
    return req(std::move(path), "GET"_ba, std::nullopt, raw, HttpHeaders(), showErr);
}

QCoro::Task<HttpResult> HttpMgr::post(QString path, std::optional<nlohmann::ordered_json> body, bool sign,
                                      bool raw, bool showErr)
{
    std::optional<QByteArray> text;
    if (body)
        text = jsonBytes(*body);
    HttpHeaders header;
    if (sign) {
        // The signed text is the sent text, byte for byte.
        const SignAndDate sd = getSignAndDateStr(text.value_or(QByteArray()));
        header.append({"ns-sign"_ba, sd.sign.toLatin1()});
        header.append({"ns-date"_ba, sd.date.toLatin1()});
    }
    return req(std::move(path), "POST"_ba, std::move(text), raw, std::move(header), showErr);
}

QCoro::Task<HttpResult> HttpMgr::req(QString path, QByteArray method, std::optional<QByteArray> bodyText,
                                     bool raw, HttpHeaders header, bool showErr)
{
    QNetworkAccessManager *nam = network();
    if (!nam) {
        qCWarning(lcService) << method << path << "before the client was initialised";
        HttpResult failed;
        failed.failure = HttpFailure::Network;
        if (showErr)
            present(failed);
        co_return failed;
    }

    QNetworkRequest request(m_options.baseUrl.resolved(QUrl(path)));
    request.setSslConfiguration(sslConfiguration());
    // One request per connection step that we can time: HTTP/1.1 reports when the request went out.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!m_token.isEmpty())
        request.setRawHeader("ns-token"_ba, m_token);
    for (const auto &[name, value] : header)
        request.setRawHeader(name, value);

    // Every request, GET included, goes out with a one-shot body: one call, at most one request sent.
    if (method != "GET")
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    auto *body = new OneShotBody(bodyText.value_or(QByteArray()));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QNetworkReply *sent = nam->sendCustomRequest(request, method, body);
    body->setParent(sent);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);

    // Connect time-out while a new connection is being made, up to its TLS handshake or the request
    // written; otherwise the receive time-out, restarted by everything that arrives. A request on a
    // connection kept from before has no connect step. (Qt says nothing when a GET, whose body is empty,
    // has been written, so the handshake is what ends the connect step.)
    std::optional<NetFailure> timedOut;
    bool connecting = false;
    bool sslFailed = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&] {
        timedOut = connecting ? NetFailure::ConnectTimeout : NetFailure::ReceiveTimeout;
        reply->abort();
    });
    const int receiveMs = m_options.receiveTimeoutMs;
    const auto onProgress = [&connecting, &timer, receiveMs] {
        connecting = false;
        timer.start(receiveMs);
    };
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &timer,
                     [&connecting, &timer, connectMs = m_options.connectTimeoutMs] {
                         connecting = true;
                         timer.start(connectMs);
                     });
    QObject::connect(reply.get(), &QNetworkReply::encrypted, &timer, onProgress);
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &timer, onProgress);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &timer, onProgress);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &timer, onProgress);
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &timer, [&sslFailed] { sslFailed = true; });
    timer.start(receiveMs);

    co_await qCoro(reply.get()).waitForFinished();
    timer.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const bool refusedStatus = status != 0 && (status < 200 || status > 299);

    HttpResult result;
    if (timedOut || sslFailed || (reply->error() != QNetworkReply::NoError && !refusedStatus)) {
        result.failure = HttpFailure::Network;
        result.netFailure = timedOut ? *timedOut : sslFailed ? NetFailure::BadCertificate : classify(reply->error());
        result.status = status;
    } else {
        result = parseEnvelope(status, reply->rawHeaderPairs(), reply->readAll(), raw);
        if (!result.newToken.isEmpty()) {
            updateToken(result.newToken);
            Q_EMIT newTokenReceived(result.newToken);
        }
    }

    QString outcome;
    switch (result.failure) {
    case HttpFailure::None:
        break;
    case HttpFailure::Network:
        // The reply's error text names the URL at most, never a header or the body.
        outcome = u"failed: "_s + netFailureName(result.netFailure) + u", "_s + reply->errorString();
        if (showErr)
            present(result);
        break;
    case HttpFailure::BadBody:
        outcome = u"answered no JSON envelope"_s;
        break;
    case HttpFailure::NoData:
        outcome = u"ret 0 without data"_s;
        break;
    case HttpFailure::LoginExpired:
        outcome = u"login expired"_s;
        Q_EMIT tokenExpired(result.message);
        break;
    case HttpFailure::Refused:
        outcome = u"refused"_s;
        if (!result.message.isEmpty())
            present(result);
        break;
    }
    qCDebug(lcService).noquote() << method << path << "status" << status << outcome;
    co_return result;
}
