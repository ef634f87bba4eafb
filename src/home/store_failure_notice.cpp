/*
 * Turns the store's failure and recovery signals into one notice per episode. onFailed emits
 * episodeStarted only for the first failure after construction or after a recovery, and
 * onRecovered arms it again.
 */
#include "store_failure_notice.h"

#include "db_helper.h"
#include "store_failure.h"

using namespace Qt::StringLiterals;

StoreFailureNotice::StoreFailureNotice(QObject *parent) : QObject(parent)
{
    DbHelper &db = DbHelper::instance();
    connect(&db, &DbHelper::storeFailed, this, &StoreFailureNotice::onFailed);
    connect(&db, &DbHelper::storeRecovered, this, &StoreFailureNotice::onRecovered);
}

QString StoreFailureNotice::message(const StoreFailure &failure)
{
    // A full disk gets its own text; any other failure shows failure.reason inside the general
    // message.
    if (failure.diskFull())
        return u"磁盘空间已满，暂时无法保存；文字仍保留在编辑区，腾出空间后再次修改即会保存"_s;
    return u"保存失败：%1；文字仍保留在编辑区，再次修改时会重新保存"_s.arg(failure.reason);
}

void StoreFailureNotice::onFailed(const StoreFailure &failure)
{
    if (m_inEpisode)
        return;
    m_inEpisode = true;
    Q_EMIT episodeStarted(message(failure));
}

void StoreFailureNotice::onRecovered()
{
    m_inEpisode = false;
}
