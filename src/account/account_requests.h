#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

// What a raw-mode account request came back with.
struct AccountAnswer {
    enum Kind {
        NoAnswer, // transport failure (the client showed its toast), a status other than 200, or no envelope
        Accepted, // "ret" 0
        Refused,  // any other "ret"; msg is the service's message as text
    };
    Kind kind = NoAnswer;
    QString msg;
    nlohmann::ordered_json data;
};

// Posts body (keys in the caller's order) in raw mode with the loading indicator up while it runs.
QCoro::Task<AccountAnswer> postAccountRequest(QString path, nlohmann::ordered_json body);

// The login token of an accepted "auth/login" or "auth/regist" answer; empty when there is none.
QString tokenOf(const AccountAnswer &answer);

// JSON text of a QString, for request bodies.
inline std::string jsonText(const QString &text)
{
    return text.toStdString();
}
