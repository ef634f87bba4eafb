#pragma once

#include "article.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SqliteDb;

// One change between two bodies: `removed` UTF-16 units at `position` replaced by `inserted`.
struct JournalEdit {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted;

    bool isEmpty() const { return removed == 0 && inserted.isEmpty(); }
    bool operator==(const JournalEdit &) const = default;
};

// The edit that turns before into after: what lies between their common start and common end. It never
// cuts a surrogate pair, so the inserted text is always valid to store as UTF-8.
JournalEdit diffTexts(QStringView before, QStringView after);
// Applies an edit; positions outside the text are clamped, as a stored row is not trusted blindly.
void applyEdit(QString &text, const JournalEdit &edit);

// The articles' side of the store, on the store's thread. The article being written is kept in memory as
// last stored; each save of it appends one small row (the edit, and the title when it changed) to
// article_edit in its own transaction, so a keystroke costs the edit, not the article. The rows are folded
// into article.content (one transaction, then a WAL checkpoint) when asked to: after a pause, on a switch
// to another article, on close, and once the journal passes a size. Readers always see the current text.
class ArticleJournal {
public:
    // A journal longer than this is folded at once.
    static constexpr int foldRows = 1000;
    static constexpr qsizetype foldUnits = 256 * 1024;

    explicit ArticleJournal(SqliteDb &db) : m_db(db) {}

    // Forgets the article in memory (the connection is about to close or was reopened).
    void reset();
    // Folds every journal left by an interrupted run (at open).
    void recover();

    // Returns the id (a new one for autoId).
    qint64 save(const Article &article);
    // An article read becomes the one in memory (it is about to be written) unless that one still has edits
    // to fold; so its first save is already an edit.
    std::optional<Article> get(qint64 id);
    QList<AtcInfo> list();
    void remove(qint64 id);

    // Folds the article in memory when it has journal rows.
    void fold();
    bool hasUnfolded() const { return m_active && (m_active->rows > 0 || !m_active->trusted); }
    qint64 activeId() const { return m_active ? m_active->id : Article::autoId; }
    // After a failed write nothing is trusted about the stored state: the next save writes it whole.
    void distrust();

private:
    struct Active {
        qint64 id = 0;
        QString title;
        QString content;
        int rows = 0; // journal rows not yet folded
        qsizetype units = 0; // their inserted text
        bool trusted = false; // title and content are what the store holds
    };

    void writeWhole(qint64 id, const QString &title, const QString &content); // and drops its journal
    // The row with its journal replayed; edits, when given, receives how many rows were replayed.
    std::optional<Article> readStored(qint64 id, int *edits = nullptr);
    std::optional<Article> current(qint64 id); // from memory when it is the article there
    void checkpoint();
    void leaveActiveFor(qint64 id); // a read or write of another article folds the one in memory

    SqliteDb &m_db;
    std::optional<Active> m_active;
};
