#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Transport failure kinds, named in the network toast.
enum class NetFailure {
    ConnectTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancel,
    ConnectionError,
    Unknown,
};
QString netFailureName(NetFailure kind);
// "网络错误，请稍后再试 " followed by the kind's name.
QString networkErrorMessage(NetFailure kind);

// Why a request gave no result.
enum class HttpFailure {
    None,
    Network,        // a transport failure; netFailure says which
    BadBody,        // not JSON, or (envelope mode) not an envelope
    NoData,         // "ret" 0 without "data", or with null
    Refused,        // another non-zero "ret"; message is the service's "msg"
    LoginExpired,   // "ret" -66 or -77; message is the service's "msg"
};

struct HttpResult {
    bool ok = false;
    nlohmann::ordered_json data;   // raw mode: the whole decoded body; envelope mode: the envelope's "data"
    int status = 0;                // HTTP status as received; 0 when no response came
    HttpHeaders headers;           // response headers, names in lower case (raw mode)
    HttpFailure failure = HttpFailure::None;
    NetFailure netFailure = NetFailure::Unknown;   // meaningful for HttpFailure::Network only
    QString message;               // the service's "msg" as text, for Refused and LoginExpired
    QString newToken;              // first value of "new-token" of an accepted response; empty when none
};

// Turns a received response into the result, without any network: status outside 200..299 is a
// bad response; raw mode keeps the whole decoded body, envelope mode unwraps "ret"/"msg"/"data".
// headers as received (any case); never throws, whatever the bytes.
HttpResult parseEnvelope(int status, const HttpHeaders &headers, const QByteArray &body, bool raw);
