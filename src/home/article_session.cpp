/*
 * Holds the article being edited as an optional record; every change of record goes through
 * updateCurArticle, which emits aboutToChange, replaces the record, stores its id under the
 * last-article key and emits loaded. initArticle, createNewArticle and switchToAtticle pick the
 * record from the store, and setTitle and setContent change its fields and hand the whole record
 * to saveArticle without waiting. Store errors are logged and reported as notices rather than
 * thrown, and each coroutine checks its QPointer after every wait.
 */
#include "article_session.h"

#include "db_helper.h"
#include "home_log.h"
#include "kv_keys.h"

#include <QPointer>

#include <exception>

ArticleSession::ArticleSession(QObject *parent) : QObject(parent) {}

void ArticleSession::updateCurArticle(const Article &article)
{
    // Emitted while m_cur still holds the old article, so edits handed over in reply are stored to
    // it; loaded comes after the swap, so the texts it loads compare equal and store nothing.
    Q_EMIT aboutToChange();
    m_cur = article;
    DbHelper::instance().setKV(KvKey::lastCurArticleId, QString::number(article.id));
    Q_EMIT loaded(article);
}

QCoro::Task<> ArticleSession::initArticle()
{
    QPointer<ArticleSession> self(this);
    DbHelper &db = DbHelper::instance();
    std::optional<Article> article;
    try {
        const std::optional<QString> lastId = co_await db.getKV(KvKey::lastCurArticleId);
        if (!self)
            co_return;
        // No stored key, as on a first start, creates a new article; createNewArticle with an
        // empty list always stores one.
        if (!lastId) {
            createNewArticle({});
            co_return;
        }
        bool ok = false;
        const qint64 id = lastId->toLongLong(&ok);
        // A key that is not a number, an article that is gone, or a failed read all end in
        // LastArticleMissing with no current article.
        if (ok)
            article = co_await db.getArticle(id);
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading the last article failed:" << e.what();
    }
    if (!self)
        co_return;
    if (article) {
        updateCurArticle(*article);
        co_return;
    }
    // The writer picks or creates an article; until then nothing typed is stored.
    Q_EMIT notice(Notice::LastArticleMissing);
}

// Reuses the first article in ls flagged empty instead of storing another. For example, with ids 3
// (not empty) and 7 (empty), article 7 is read and made current, then SwitchedToEmpty is emitted;
// if 7 is already current only the notice is sent.
QCoro::Task<> ArticleSession::createNewArticle(QList<AtcInfo> ls)
{
    QPointer<ArticleSession> self(this);
    DbHelper &db = DbHelper::instance();
    try {
        for (const AtcInfo &info : ls) {
            if (!info.isEmpty)
                continue;
            if (!m_cur || m_cur->id != info.id) {
                const std::optional<Article> article = co_await db.getArticle(info.id);
                if (!self)
                    co_return;
                if (!article)
                    break; // deleted since the list was read: make a new one instead
                updateCurArticle(*article);
            }
            Q_EMIT notice(Notice::SwitchedToEmpty);
            co_return;
        }
        // The new id is read back so the current record is the stored one.
        const qint64 id = co_await db.saveArticle(Article{});
        if (!self)
            co_return;
        const std::optional<Article> created = co_await db.getArticle(id);
        if (!self)
            co_return;
        if (created) {
            updateCurArticle(*created);
            co_return;
        }
        qCWarning(lcHome) << "the new article" << id << "is not in the store";
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "creating an article failed:" << e.what();
    }
    // Reached after any exception or when the new id cannot be read back.
    if (self)
        Q_EMIT notice(Notice::CreateFailed);
}

QCoro::Task<bool> ArticleSession::switchToAtticle(qint64 id)
{
    // Already current: true without reading the store.
    if (m_cur && m_cur->id == id)
        co_return true;
    QPointer<ArticleSession> self(this);
    std::optional<Article> article;
    try {
        article = co_await DbHelper::instance().getArticle(id);
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading article" << id << "failed:" << e.what();
    }
    // A failed read and a missing article both give false and leave the current article unchanged.
    if (!self || !article)
        co_return false;
    updateCurArticle(*article);
    co_return true;
}

QCoro::Task<std::optional<QList<AtcInfo>>> ArticleSession::readAtcInfoLs()
{
    QPointer<ArticleSession> self(this);
    try {
        co_return co_await DbHelper::instance().getAllAtcInfoLs();
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading the article list failed:" << e.what();
    }
    // ListFailed is emitted only when the read throws.
    if (self)
        Q_EMIT notice(Notice::ListFailed);
    co_return std::nullopt;
}

QCoro::Task<> ArticleSession::newArticleFromLs()
{
    QPointer<ArticleSession> self(this);
    const std::optional<QList<AtcInfo>> ls = co_await readAtcInfoLs();
    if (self && ls)
        createNewArticle(*ls);
}

void ArticleSession::setTitle(const QString &trimmed)
{
    // Unchanged text stores nothing; with no current article the text is dropped.
    if (!m_cur || trimmed == m_cur->title)
        return; // nothing is stored until an article is current
    m_cur->title = trimmed;
    save();
}

void ArticleSession::setContent(const QString &trimmed)
{
    if (!m_cur || trimmed == m_cur->content)
        return;
    m_cur->content = trimmed;
    save();
}

// m_cur must hold an article; setTitle and setContent check that first. The returned task is not
// awaited.
void ArticleSession::save()
{
    // Enqueued on the store's worker; typing never waits for the disk.
    DbHelper::instance().saveArticle(*m_cur);
}
