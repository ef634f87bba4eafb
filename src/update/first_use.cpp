/*
 * Decides, once per home-page start, whether this is the first use ever, the first use on a new
 * day, or a repeat on the same day, using the stored latest-open time. checkDailyFirstUse gives
 * each unset action its default, awaits the stored value, and writes the new time only on a first
 * start or a new day. The logging and follow-up actions run only after that write has finished.
 */
#include "first_use.h"

#include "build_settings.h"
#include "db_helper.h"
#include "dialog_kit.h"
#include "kv_keys.h"
#include "tiny_log.h"
#include "update_check.h"
#include "use_tip_dialog.h"

#include <QDebug>

using namespace Qt::StringLiterals;

bool isTheSameDay(const QDateTime &a, const QDateTime &b)
{
    // Both values are converted to local time before their dates are compared, so 23:59 and 00:01
    // of the next day count as different days.
    return a.toLocalTime().date() == b.toLocalTime().date();
}

QString openDateText(const QDateTime &local)
{
    return local.toLocalTime().toString(Qt::ISODateWithMs);
}

QCoro::Task<FirstUse> checkDailyFirstUse(FirstUseActions actions)
{
    if (!actions.now)
        actions.now = [] { return QDateTime::currentDateTime(); };
    if (!actions.sendLog)
        actions.sendLog = [](const QString &text) { TinyLog::sendLog(text); };
    if (!actions.offerTips) {
        actions.offerTips = [] {
            showVerifyDialog(u"这可能是您第一次使用砚栖，是否查看一份简单的使用说明？后续您也可随时在菜单中浏览。"_s,
                             [] { showUseTipDialog(); });
        };
    }
    if (!actions.checkUpdate)
        actions.checkUpdate = [] { goCheckUpdateAuto(); };

    // Named tasks: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<std::optional<QString>> read = DbHelper::instance().getKV(KvKey::latestOpenDate);
    const std::optional<QString> stored = co_await read;
    const QDateTime now = actions.now();
    const QString version = QString::fromUtf8(BuildSettings::appVersion);
    const QString nowText = openDateText(now);
    if (!stored) {
        QCoro::Task<> write = DbHelper::instance().setKV(KvKey::latestOpenDate, nowText);
        co_await write;
        actions.sendLog(u"App first use, "_s + version);
        actions.offerTips();
        co_return FirstUse::FirstStart;
    }
    // Parsed with the same format openDateText writes.
    const QDateTime last = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!last.isValid()) {
        qDebug().noquote() << "Unreadable latest_open_date:" << *stored;
        // This function never overwrites an unreadable value, so it returns Unreadable on each
        // later call as well.
        co_return FirstUse::Unreadable;
    }
    // A same-day start writes nothing, so the stored time stays that of the day's first start.
    if (isTheSameDay(last, now))
        co_return FirstUse::SameDay;
    QCoro::Task<> write = DbHelper::instance().setKV(KvKey::latestOpenDate, nowText);
    co_await write;
    actions.sendLog(version);
    actions.checkUpdate();
    co_return FirstUse::NewDay;
}
