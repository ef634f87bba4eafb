#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The pages of the search on show: the page cache, the page on show and the count of pages.
// Pure state, so every step of the panel can be tested without a service.
class SearchPages {
public:
    // Sanity bound on the service's page count, so a bad answer cannot overflow the counter.
    static constexpr int maxPageMax = 1 << 24;

    enum class Step {
        Moved,    // the next page came from the cache and is on show
        Fetch,    // the next page must be asked for: fetchIndex() names it, now marked as on its way
        Waiting,  // the next page is already on its way
        AtLast,   // no further page (as far as the count known so far tells)
    };

    const QStringList &paraLs() const { return m_paraLs; }
    int curPage() const { return m_curPage; }
    int pageMax() const { return m_pageMax; }
    const QString &searchKey() const { return m_searchKey; }
    // The key whose pages the cache holds (searchKey may have been forgotten by a mode switch since).
    const QString &cacheKey() const { return m_cacheKey; }
    // The number of entries of the cache: 1 after a first page, pageMax + 1 once its count arrived.
    int cacheSize() const { return m_cacheSize; }
    bool hasCache() const { return m_cacheSize > 0; }
    bool hasPage(int page) const { return m_received.contains(page); }
    // Changes whenever the cache is replaced or dropped; answers sent for an older one are stale.
    quint64 generation() const { return m_generation; }

    // A mode switch forgets the key, so the same keywords are searched again.
    void forgetSearchKey() { m_searchKey.clear(); }

    // The first page of a search for key arrived. With paragraphs it replaces the cache and returns true
    // (the caller then asks for the count); without, the list empties, the counter reads 1 / 1 and the
    // cache is dropped, so that the same keywords may be searched again.
    bool applyFirstPage(const QString &key, const QStringList &ls);
    // The page count of the current cache arrived. False when it is out of range (then nothing changes).
    bool applyPageCount(qint64 pageMax);

    Step stepForward();
    int fetchIndex() const { return m_curPage + 1; }
    // Moves to the previous page; false on the first page.
    bool stepBack();

    // Page `page` arrived: it is cached, and shown when the page before it is still on show.
    // Returns true when it is now on show.
    bool applyFetchedPage(int page, const QStringList &ls);
    // The request for `page` gave nothing: it may be asked for again.
    void fetchFailed(int page) { m_fetching.remove(page); }
    // The service says a numbered page beyond the first is empty: shown like an empty first page.
    void applyEmptyNumberedPage();

private:
    void dropCache();

    QStringList m_paraLs;
    QHash<int, QStringList> m_received;
    QSet<int> m_fetching;
    int m_cacheSize = 0;
    int m_curPage = 0;
    int m_pageMax = 0;
    QString m_searchKey;
    QString m_cacheKey;
    quint64 m_generation = 0;
};
