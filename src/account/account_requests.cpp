/*
 * Sends account requests and sorts the reply envelope into an AccountAnswer; tokenOf takes the
 * login token out of an accepted answer.
 */
#include "account_requests.h"

#include "account_log.h"
#include "account_widgets.h"
#include "http_mgr.h"

#include <QDebug>

QCoro::Task<AccountAnswer> postAccountRequest(QString path, nlohmann::ordered_json body)
{
    HttpResult result;
    {
        // The guard's scope closes before the reply is examined.
        LoadingGuard loading;
        result = co_await HttpMgr::instance().post(path, std::move(body), false, true);
    }
    if (!result.ok || result.status != 200 || !result.data.is_object())
        co_return AccountAnswer{};
    const auto ret = result.data.find("ret");
    if (ret == result.data.end() || !ret->is_number_integer()) {
        qCDebug(lcAccount).noquote() << path << "answered without an envelope";
        co_return AccountAnswer{};
    }
    AccountAnswer answer;
    // ret 0 means accepted; data is copied only when present.
    if (ret->get<qint64>() == 0) {
        answer.kind = AccountAnswer::Accepted;
        if (const auto data = result.data.find("data"); data != result.data.end())
            answer.data = *data;
        co_return answer;
    }
    answer.kind = AccountAnswer::Refused;
    // A msg that is not a string is kept as its JSON text.
    if (const auto msg = result.data.find("msg"); msg != result.data.end())
        answer.msg = msg->is_string() ? QString::fromStdString(msg->get<std::string>())
                                      : QString::fromStdString(msg->dump());
    co_return answer;
}

QString tokenOf(const AccountAnswer &answer)
{
    if (!answer.data.is_object())
        return {};
    const auto token = answer.data.find("token");
    if (token == answer.data.end() || token->is_null())
        return {};
    // A token that is not a string becomes its JSON text; for example, 42 becomes "42".
    return token->is_string() ? QString::fromStdString(token->get<std::string>())
                              : QString::fromStdString(token->dump());
}
