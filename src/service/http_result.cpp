/*
 * Turns a transport failure kind into its display name and message, and turns a received status,
 * header list and body into an HttpResult. parseEnvelope first rejects any status outside 2xx. It
 * then reads the token header and parses the body once. Raw mode returns the whole decoded JSON.
 * Envelope mode sorts the "ret" code into one of four outcomes: accepted data, no data, refusal or
 * expired login.
 */
#include "http_result.h"

#include "json_text.h"

using namespace Qt::StringLiterals;

// Unknown, and any value the switch does not list, falls through to the same "unknown" name.
QString netFailureName(NetFailure kind)
{
    switch (kind) {
    case NetFailure::ConnectTimeout: return u"connect time-out"_s;
    case NetFailure::SendTimeout: return u"send time-out"_s;
    case NetFailure::ReceiveTimeout: return u"receive time-out"_s;
    case NetFailure::BadCertificate: return u"bad certificate"_s;
    case NetFailure::BadResponse: return u"bad response"_s;
    case NetFailure::Cancel: return u"cancel"_s;
    case NetFailure::ConnectionError: return u"connection error"_s;
    case NetFailure::Unknown: break;
    }
    return u"unknown"_s;
}

QString networkErrorMessage(NetFailure kind)
{
    // A fixed prefix followed by the kind's name; for example, ConnectTimeout ends in "connect
    // time-out".
    return u"网络错误，请稍后再试 "_s + netFailureName(kind);
}

namespace {

// The result's ok stays false and its data stays null; only the failure kind and the status are
// set.
HttpResult failed(HttpFailure failure, int status)
{
    HttpResult result;
    result.failure = failure;
    result.status = status;
    return result;
}

} // namespace

HttpResult parseEnvelope(int status, const HttpHeaders &headers, const QByteArray &body, bool raw)
{
    // The check runs before headers or body are read, so a rejected status never carries a new
    // token. For example, a 302 becomes a Network failure of kind BadResponse.
    if (status < 200 || status > 299) {
        HttpResult result = failed(HttpFailure::Network, status);
        result.netFailure = NetFailure::BadResponse;
        return result;
    }

    // Adopted from every accepted response, whatever its mode and "ret": the first value only.
    QString newToken;
    for (const auto &[name, value] : headers) {
        if (name.compare("new-token", Qt::CaseInsensitive) == 0) {
            // Multiple values arrive joined by commas, so "abc, def" adopts "abc" only.
            newToken = QString::fromLatin1(value.split(',').first().trimmed());
            break;
        }
    }

    HttpResult result = [&] {
        try {
            // With exceptions disabled, a syntax error yields a discarded value instead of
            // throwing. The surrounding catch still turns any other library exception into
            // BadBody.
            auto json = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
            if (json.is_discarded())
                return failed(HttpFailure::BadBody, status);

            if (raw) {
                HttpResult accepted;
                accepted.ok = true;
                accepted.status = status;
                // Header names are lower-cased here and only in raw mode; values are kept as
                // received.
                for (const auto &[name, value] : headers)
                    accepted.headers.append({name.toLower(), value});
                accepted.data = std::move(json);
                return accepted;
            }

            const auto ret = json.is_object() ? json.find("ret") : json.end();
            if (!json.is_object() || ret == json.end() || !ret->is_number_integer())
                return failed(HttpFailure::BadBody, status);
            const auto code = ret->get<qint64>();
            if (code == 0) {
                const auto data = json.find("data");
                // Only a missing or null "data" is refused. Values such as 0, false or {} are
                // accepted as data.
                if (data == json.end() || data->is_null())
                    return failed(HttpFailure::NoData, status);
                HttpResult accepted;
                accepted.ok = true;
                accepted.status = status;
                accepted.data = std::move(*data);
                return accepted;
            }
            // Every non-zero code other than these two becomes a plain Refused.
            HttpResult refused = failed(code == -66 || code == -77 ? HttpFailure::LoginExpired : HttpFailure::Refused, status);
            const auto msg = json.find("msg");
            if (msg != json.end() && !msg->is_null())
                refused.message = jsonText(*msg);
            return refused;
        } catch (const std::exception &) {
            return failed(HttpFailure::BadBody, status);
        }
    }();
    // Set on every result that passed the status check, including BadBody, NoData and refusals.
    result.newToken = newToken;
    return result;
}
