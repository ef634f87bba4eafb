#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

// Same year, month and day of the month in local time; the time of day does not matter.
bool isTheSameDay(const QDateTime &a, const QDateTime &b);
// How "latest_open_date" is stored: local time, ISO 8601 extended, no zone, with milliseconds.
QString openDateText(const QDateTime &local);

enum class FirstUse {
    FirstStart, // nothing stored: log line, the question about the tips
    SameDay,    // nothing to do
    NewDay,     // log line and the automatic update check
    Unreadable, // a stored value that is no date-time: left alone
};

// What the check does besides the store; each empty member has the application's default.
struct FirstUseActions {
    std::function<QDateTime()> now;                 // the local clock
    std::function<void(const QString &)> sendLog;   // TinyLog::sendLog, not waited for
    std::function<void()> offerTips;                // the first-use question leading to the tips
    std::function<void()> checkUpdate;              // goCheckUpdateAuto, not waited for
};

// Once per start of the home page: reads and, on the first start of a day, rewrites "latest_open_date".
QCoro::Task<FirstUse> checkDailyFirstUse(FirstUseActions actions = {});
