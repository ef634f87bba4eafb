/*
 * Stores articles in SQLite as one whole row each plus a journal of small text edits. This keeps
 * frequent saves cheap. The cached Active state holds one article's latest title and content. Each
 * save diffs against that state and appends one article_edit row. Once enough rows or inserted
 * units accumulate, fold rewrites the whole row and clears the journal. A distrusted or new cache
 * is always written whole first, so no edit is ever relative to unknown disk content. Reads replay
 * the edits in seq order on top of the stored row, and recover folds any journal left from a
 * previous run.
 */
#include "article_journal.h"

#include "sqlite_db.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

constexpr qsizetype kChunk = 256; // compared with memcmp before the unit-by-unit tail

// Compares 256 QChars per memcmp while a full chunk fits within limit, then finishes one unit at a
// time. The result is the count of equal leading units.
qsizetype commonPrefix(const QChar *a, const QChar *b, qsizetype limit)
{
    qsizetype i = 0;
    while (i + kChunk <= limit && std::memcmp(a + i, b + i, kChunk * sizeof(QChar)) == 0)
        i += kChunk;
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// Mirror of commonPrefix, counting backwards from the two end pointers.
qsizetype commonSuffix(const QChar *aEnd, const QChar *bEnd, qsizetype limit)
{
    qsizetype i = 0;
    while (i + kChunk <= limit && std::memcmp(aEnd - i - kChunk, bEnd - i - kChunk, kChunk * sizeof(QChar)) == 0)
        i += kChunk;
    while (i < limit && aEnd[-i - 1] == bEnd[-i - 1])
        ++i;
    return i;
}

} // namespace

// Finds the single replaced span. Example: "abcd" to "abXd" gives prefix 2 and suffix 1, so the
// edit is {2, removed 1, "X"}.
JournalEdit diffTexts(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = commonPrefix(before.data(), after.data(), shorter);
    // Steps back so the prefix does not end between the two halves of a surrogate pair.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate())
        --prefix;
    // Limiting the suffix to shorter minus prefix keeps prefix and suffix from overlapping. For
    // example, "aa" to "aaa" gives prefix 2, suffix 0, and an insert of "a" at 2.
    qsizetype suffix = commonSuffix(before.data() + before.size(), after.data() + after.size(), shorter - prefix);
    // If the suffix would start on a low surrogate, it gives up one unit so the pair stays whole
    // in the edit.
    if (suffix > 0 && before[before.size() - suffix].isLowSurrogate())
        --suffix;
    return JournalEdit{prefix, before.size() - prefix - suffix,
                    after.sliced(prefix, after.size() - prefix - suffix).toString()};
}

void applyEdit(QString &text, const JournalEdit &edit)
{
    // Clamping keeps a mismatched edit inside the text. On text of length 3, position 5 becomes 3
    // and removed becomes 0.
    const qsizetype position = std::clamp<qsizetype>(edit.position, 0, text.size());
    const qsizetype removed = std::clamp<qsizetype>(edit.removed, 0, text.size() - position);
    text.replace(position, removed, edit.inserted);
}

void ArticleJournal::reset()
{
    m_active.reset();
}

void ArticleJournal::distrust()
{
    if (m_active)
        m_active->trusted = false;
}

void ArticleJournal::writeWhole(qint64 id, const QString &title, const QString &content)
{
    // Both steps share one transaction: the whole row now contains every journaled edit, so its
    // edits are dropped together with the rewrite.
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO article (id, title, content) VALUES (?1, ?2, ?3)"
                     " ON CONFLICT (id) DO UPDATE SET title = excluded.title, content = excluded.content")
            .bind(1, id)
            .bind(2, title)
            .bind(3, content)
            .exec();
        m_db.prepare("DELETE FROM article_edit WHERE article_id = ?1").bind(1, id).exec();
    });
}

std::optional<Article> ArticleJournal::readStored(qint64 id, int *edits)
{
    std::optional<Article> article;
    {
        SqliteStmt row = m_db.prepare("SELECT title, content FROM article WHERE id = ?1");
        row.bind(1, id);
        // Without an article row the result is empty, even if journal rows exist for that id.
        if (!row.step())
            return std::nullopt;
        article = Article{id, row.textAt(0), row.textAt(1)};
    }
    SqliteStmt rows = m_db.prepare(
        "SELECT title, position, removed, inserted FROM article_edit WHERE article_id = ?1 ORDER BY seq");
    rows.bind(1, id);
    int replayed = 0;
    while (rows.step()) {
        // A NULL title in an edit row keeps the previous title; only title-changing saves store
        // one.
        if (!rows.isNull(0))
            article->title = rows.textAt(0);
        applyEdit(article->content, JournalEdit{rows.int64At(1), rows.int64At(2), rows.textAt(3)});
        ++replayed;
    }
    // The replay count lets get start its fold accounting from the edits already on disk.
    if (edits)
        *edits = replayed;
    return article;
}

void ArticleJournal::checkpoint()
{
    // Not needed for the data to be safe, only to keep the WAL file small: a failure is only noted.
    try {
        SqliteStmt stmt = m_db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        stmt.exec();
    } catch (const DbError &e) {
        qCInfo(lcStore).noquote() << "WAL checkpoint skipped:" << e.message();
    }
}

void ArticleJournal::recover()
{
    // All ids are read before any are folded, because folding deletes from the table being
    // queried.
    QList<qint64> ids;
    {
        SqliteStmt stmt = m_db.prepare("SELECT DISTINCT article_id FROM article_edit");
        while (stmt.step())
            ids.append(stmt.int64At(0));
    }
    if (ids.isEmpty())
        return;
    for (const qint64 id : std::as_const(ids)) {
        // A journal whose article row is gone is deleted instead of folded.
        if (const std::optional<Article> article = readStored(id))
            writeWhole(id, article->title, article->content);
        else
            m_db.prepare("DELETE FROM article_edit WHERE article_id = ?1").bind(1, id).exec();
    }
    checkpoint();
}

void ArticleJournal::fold()
{
    // A trusted cache with no journal rows already matches the whole row, so there is nothing to
    // fold.
    if (!m_active || (m_active->trusted && m_active->rows == 0))
        return;
    Active &active = *m_active;
    if (active.trusted) {
        writeWhole(active.id, active.title, active.content);
    } else if (const std::optional<Article> stored = readStored(active.id)) {
        writeWhole(active.id, stored->title, stored->content);
        active.title = stored->title;
        active.content = stored->content;
    } else {
        m_db.prepare("DELETE FROM article_edit WHERE article_id = ?1").bind(1, active.id).exec();
        m_active.reset();
        return;
    }
    active.rows = 0;
    active.units = 0;
    active.trusted = true;
    checkpoint();
}

qint64 ArticleJournal::save(const Article &article)
{
    // A new article is inserted whole and gets its id from the database; the cache is left as it
    // was after folding.
    if (article.id == Article::autoId) {
        fold();
        m_db.prepare("INSERT INTO article (title, content) VALUES (?1, ?2)")
            .bind(1, article.title)
            .bind(2, article.content)
            .exec();
        return m_db.lastInsertId();
    }
    // Switching to another article first folds the previous one, so at most one article has its
    // state held in memory.
    if (!m_active || m_active->id != article.id) {
        fold();
        m_active.emplace();
        m_active->id = article.id;
    }
    Active &active = *m_active;
    if (!active.trusted) {
        // The first save of an article, or the first after a failure: no edit is relative to a state that
        // may never have reached the disk.
        writeWhole(article.id, article.title, article.content);
        active = Active{article.id, article.title, article.content, 0, 0, true};
        return article.id;
    }
    const JournalEdit edit = diffTexts(active.content, article.content);
    const bool titleChanged = article.title != active.title;
    // An unchanged save appends no row.
    if (edit.isEmpty() && !titleChanged)
        return article.id;
    SqliteStmt append = m_db.prepare(
        "INSERT INTO article_edit (article_id, position, removed, inserted, title) VALUES (?1, ?2, ?3, ?4, ?5)");
    append.bind(1, article.id).bind(2, edit.position).bind(3, edit.removed).bind(4, edit.inserted);
    if (titleChanged)
        append.bind(5, article.title);
    else
        append.bindNull(5);
    append.exec();
    // The cache moves to the new text only after the row has been appended.
    active.title = article.title;
    active.content = article.content;
    ++active.rows;
    // Counts inserted UTF-16 units, so one large paste can trigger a fold even with few rows.
    active.units += edit.inserted.size();
    if (active.rows >= foldRows || active.units >= foldUnits)
        fold();
    return article.id;
}

std::optional<Article> ArticleJournal::current(qint64 id)
{
    // Unlike get, this read never adopts the article as the cached state.
    if (m_active && m_active->id == id && m_active->trusted)
        return Article{id, m_active->title, m_active->content};
    return readStored(id);
}

std::optional<Article> ArticleJournal::get(qint64 id)
{
    if (m_active && m_active->id == id && m_active->trusted)
        return Article{id, m_active->title, m_active->content};
    int edits = 0;
    std::optional<Article> article = readStored(id, &edits);
    // The read article becomes the cache only while hasUnfolded() is false. Its replayed edit
    // count becomes rows, and units restart at 0.
    if (article && !hasUnfolded())
        m_active = Active{id, article->title, article->content, edits, 0, true};
    return article;
}

QList<AtcInfo> ArticleJournal::list()
{
    QList<AtcInfo> list;
    {
        SqliteStmt stmt = m_db.prepare("SELECT id, title, is_empty FROM article ORDER BY id");
        while (stmt.step())
            list.append(AtcInfo{stmt.int64At(0), stmt.textAt(1), stmt.int64At(2) != 0});
    }
    // Rows with journal edits show their current title and emptiness, not the folded ones.
    QList<qint64> journaled;
    {
        SqliteStmt stmt = m_db.prepare("SELECT DISTINCT article_id FROM article_edit");
        while (stmt.step())
            journaled.append(stmt.int64At(0));
    }
    for (const qint64 id : std::as_const(journaled)) {
        // The list is ordered by id, so a binary search finds each journaled row; ids with no
        // article row are skipped.
        const auto it = std::lower_bound(list.begin(), list.end(), id,
                                         [](const AtcInfo &info, qint64 value) { return info.id < value; });
        if (it == list.end() || it->id != id)
            continue;
        if (const std::optional<Article> article = current(id)) {
            it->title = article->title;
            it->isEmpty = article->title.isEmpty() && article->content.isEmpty();
        }
    }
    return list;
}

void ArticleJournal::remove(qint64 id)
{
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM article WHERE id = ?1").bind(1, id).exec();
        m_db.prepare("DELETE FROM article_edit WHERE article_id = ?1").bind(1, id).exec();
    });
    // Dropping the cache stops a later fold or save from writing the removed article back.
    if (m_active && m_active->id == id)
        m_active.reset();
}
