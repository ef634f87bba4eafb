#include "search_pages.h"

bool SearchPages::applyFirstPage(const QString &key, const QStringList &ls)
{
    m_curPage = 0;
    m_paraLs = ls;
    if (ls.isEmpty()) {
        m_pageMax = 0;
        dropCache();
        return false;
    }
    ++m_generation;
    m_received.clear();
    m_fetching.clear();
    m_received.insert(0, ls);
    m_cacheSize = 1;
    m_searchKey = key;
    m_cacheKey = key;
    return true;
}

bool SearchPages::applyPageCount(qint64 pageMax)
{
    if (pageMax < 0 || pageMax > maxPageMax || !hasCache())
        return false;
    m_pageMax = int(pageMax);
    m_cacheSize = m_pageMax + 1;
    // Only the first page can be on show before the count arrives; anything past the count is forgotten.
    for (auto it = m_received.begin(); it != m_received.end();) {
        if (it.key() >= m_cacheSize)
            it = m_received.erase(it);
        else
            ++it;
    }
    if (m_curPage >= m_cacheSize) {
        m_curPage = m_cacheSize - 1;
        m_paraLs = m_received.value(m_curPage);
    }
    return true;
}

SearchPages::Step SearchPages::stepForward()
{
    const int next = m_curPage + 1;
    // Until the count of a new search arrives, pageMax may still be the previous search's: the cache
    // bounds the step too, so nothing past it is ever read.
    if (m_curPage >= m_pageMax || next >= m_cacheSize)
        return Step::AtLast;
    if (const auto it = m_received.constFind(next); it != m_received.constEnd()) {
        m_curPage = next;
        m_paraLs = it.value();
        return Step::Moved;
    }
    if (m_fetching.contains(next))
        return Step::Waiting;
    m_fetching.insert(next);
    return Step::Fetch;
}

bool SearchPages::stepBack()
{
    const int prev = m_curPage - 1;
    if (prev < 0 || !m_received.contains(prev))
        return false;
    m_curPage = prev;
    m_paraLs = m_received.value(prev);
    return true;
}

bool SearchPages::applyFetchedPage(int page, const QStringList &ls)
{
    m_fetching.remove(page);
    if (page <= 0 || page >= m_cacheSize)
        return false;
    m_received.insert(page, ls);
    if (m_curPage != page - 1)
        return false;
    m_curPage = page;
    m_paraLs = ls;
    return true;
}

void SearchPages::applyEmptyNumberedPage()
{
    m_curPage = 0;
    m_pageMax = 0;
    m_paraLs.clear();
    dropCache();
}

void SearchPages::dropCache()
{
    ++m_generation;
    m_received.clear();
    m_fetching.clear();
    m_cacheSize = 0;
    m_cacheKey.clear();
}
