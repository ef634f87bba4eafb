/*
 * Builds the "ns-date" text and a SHA-256 signature over date, body and suffix. Each public
 * overload reduces its time to a microsecond SignClock first.
 */
#include "sign.h"

#include "build_settings.h"

#include <QCryptographicHash>

#include <cinttypes>
#include <cstdio>

using namespace std::chrono;

QString signDateText(SignClock nowUtc)
{
    // Flooring to days keeps the time of day non-negative even before the epoch.
    const auto day = floor<days>(nowUtc);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> tod{nowUtc - day};
    // Sub-second part in microseconds. For example, .123456 prints ".123" and then "456", while
    // .123000 prints ".123" only.
    const auto micros = tod.subseconds().count();

    char buf[40];
    // The longest output is 27 characters plus "Z", well inside 40.
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", int(ymd.year()),
                          unsigned(ymd.month()), unsigned(ymd.day()), int(tod.hours().count()),
                          int(tod.minutes().count()), int(tod.seconds().count()), int(micros / 1000));
    if (micros % 1000 != 0)
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "%03d", int(micros % 1000));
    std::snprintf(buf + n, sizeof buf - size_t(n), "Z");
    return QString::fromLatin1(buf);
}

QString signText(const QString &date, const QByteArray &bodyText, const QByteArray &suffix)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(date.toUtf8());
    hash.addData(bodyText);
    hash.addData(suffix);
    // A 32-byte digest gives 64 lowercase hex characters.
    return QString::fromLatin1(hash.result().toHex());
}

SignAndDate getSignAndDateStr(const QByteArray &bodyText, SignClock nowUtc)
{
    const QString date = signDateText(nowUtc);
    return {signText(date, bodyText, QByteArray(BuildSettings::signSuffix)), date};
}

SignAndDate getSignAndDateStr(const QByteArray &bodyText)
{
    // The system clock may tick finer than microseconds; flooring truncates it.
    return getSignAndDateStr(bodyText, floor<microseconds>(system_clock::now()));
}

SignAndDate getSignAndDateStr(const QByteArray &bodyText, const QDateTime &nowUtc)
{
    // Milliseconds only, so the date text never carries the extra microsecond digits.
    return getSignAndDateStr(bodyText, SignClock{milliseconds{nowUtc.toMSecsSinceEpoch()}});
}
