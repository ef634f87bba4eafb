#pragma once

#include "article.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

// The article being edited and the flows that change it: the start-up choice, switching, creating and
// storing each change. The home page and the article manager share one; it touches no widget: the page
// loads the texts when told and decides how each notice is shown.
class ArticleSession : public QObject {
    Q_OBJECT
public:
    enum class Notice {
        SwitchedToEmpty,    // an empty article existed and is now current instead of a new one
        LastArticleMissing, // start-up: the last article could not be loaded; none is current
        CreateFailed,       // no new article could be made current
        ListFailed,         // the article list could not be read
    };
    Q_ENUM(Notice)

    explicit ArticleSession(QObject *parent = nullptr);

    const std::optional<Article> &curArticle() const { return m_cur; }

    QCoro::Task<> initArticle();
    // Makes article current and has it loaded; has no wait of its own.
    void updateCurArticle(const Article &article);
    QCoro::Task<> createNewArticle(QList<AtcInfo> ls);
    // False when the article cannot be loaded (gone, or the read failed).
    QCoro::Task<bool> switchToAtticle(qint64 id);
    // The article list for a menu; absent (after ListFailed) when it cannot be read.
    QCoro::Task<std::optional<QList<AtcInfo>>> readAtcInfoLs();
    // Reads the list, then creates or reuses an empty article (the File menu's "新建文章").
    QCoro::Task<> newArticleFromLs();

    // The editing area's trimmed texts. A change of the record is stored at once, without waiting; a
    // failed store keeps the record, and the next change stores it whole again.
    void setTitle(const QString &trimmed);
    void setContent(const QString &trimmed);

Q_SIGNALS:
    // Before the current article is replaced: the view hands over the edits it has not reported yet.
    void aboutToChange();
    // The new current article for the view to load. It is already current, so the loaded texts compare
    // equal to the record and store nothing.
    void loaded(const Article &article);
    void notice(ArticleSession::Notice notice);

private:
    void save();

    std::optional<Article> m_cur;
};
