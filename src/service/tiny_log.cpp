#include "tiny_log.h"

#include "http_mgr.h"
#include "text_utils.h"

namespace TinyLog {

nlohmann::ordered_json logBody(const QString &text)
{
    nlohmann::ordered_json body;
    body["type"] = 0;
    body["platform"] = "Windows";
    const QString value = TextUtils::trimmed(text);
    if (!value.isEmpty())
        body["value"] = value.toUtf8().toStdString();
    return body;
}

QCoro::Task<> sendLog(const QString &text)
{
    // Signed by post over the exact text it sends; network failures stay silent,
    // an envelope refusal is still shown.
    co_await HttpMgr::instance().post(QStringLiteral("tlog"), logBody(text), /*sign=*/true,
                                      /*raw=*/false, /*showErr=*/false);
}

} // namespace TinyLog
