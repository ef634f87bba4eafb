#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

using SignClock = std::chrono::sys_time<std::chrono::microseconds>;

struct SignAndDate {
    QString sign;   // 64 lowercase hex digits
    QString date;   // the "ns-date" text
};

// UTC ISO 8601 with milliseconds, microseconds only when not zero, and "Z":
// 2024-03-05T08:09:10.123Z, 2024-03-05T08:09:10.123456Z.
QString signDateText(SignClock nowUtc);

// SHA-256 over date + bodyText + the build's signing suffix. bodyText must be the exact text sent.
SignAndDate getSignAndDateStr(const QByteArray &bodyText);   // now, to the microsecond
SignAndDate getSignAndDateStr(const QByteArray &bodyText, SignClock nowUtc);
SignAndDate getSignAndDateStr(const QByteArray &bodyText, const QDateTime &nowUtc);   // millisecond precision
// The same with an explicit suffix (the service side and tests).
QString signText(const QString &date, const QByteArray &bodyText, const QByteArray &suffix);
