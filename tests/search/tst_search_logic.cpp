/*
 * Unit checks for the search logic behind the panel, with no widgets. SearchQuery folds the
 * keyword field into a key and checks it, yielding either a key or a message from SearchTexts.
 * ToastDebounce decides which toasts may show. SearchPages holds the key, the page cache, the
 * current page and the page count. The SearchPages cases follow the panel's call order:
 * applyFirstPage, then applyPageCount, then stepForward answered by applyFetchedPage or
 * fetchFailed. A changed generation marks answers for an older search.
 */
#include "search_pages.h"
#include "search_query.h"
#include "search_texts.h"
#include "toast_debounce.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstSearchLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Any run of spaces, tabs or ideographic spaces becomes one "&", and the ends are trimmed.
    // Ampersands the writer typed are kept as they are. A field that is all blank folds to a null
    // string.
    void foldKeyJoinsWhiteSpaceRuns_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addRow("nominal: one space") << u"教育 发展"_s << u"教育&发展"_s;
        QTest::addRow("nominal: several spaces") << u"教育   发展"_s << u"教育&发展"_s;
        QTest::addRow("nominal: tab") << u"教育\t发展"_s << u"教育&发展"_s;
        QTest::addRow("nominal: ideographic spaces") << u"教育\u3000\u3000发展"_s << u"教育&发展"_s;
        QTest::addRow("nominal: mixed run") << u"教育 \t\u3000 发展 科技"_s << u"教育&发展&科技"_s;
        QTest::addRow("robustness: ends trimmed") << u"\u3000 教育 \t"_s << u"教育"_s;
        QTest::addRow("robustness: typed ampersands kept") << u"教育&&发展"_s << u"教育&&发展"_s;
        QTest::addRow("robustness: blank") << u" \t\u3000"_s << QString();
    }
    void foldKeyJoinsWhiteSpaceRuns()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QCOMPARE(SearchQuery::foldKey(field), key);
    }

    // The rows fix the order of the checks. Empty or blank comes first. Next comes "unchanged",
    // meaning the same key while results are on show. Then the keyword count, at most 3. Then each
    // part in turn, which must be 2 to 4 UTF-16 units, and the first part that fails decides the
    // message. An empty message means the check passed and key holds the folded key.
    void checkGivesKeyOrMessage_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("searchKey");
        QTest::addColumn<bool>("hasResults");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        const QString none;
        QTest::addRow("nominal: two and four characters") << u"教育 人工智能"_s << none << false << u"教育&人工智能"_s << none;
        QTest::addRow("nominal: three keywords") << u"教育 发展 科技"_s << none << false << u"教育&发展&科技"_s << none;
        QTest::addRow("empty") << QString() << none << false << none << SearchTexts::emptyField();
        QTest::addRow("blank") << u" \t\u3000 "_s << none << false << none << SearchTexts::emptyField();
        QTest::addRow("one character") << u"学"_s << none << false << none << SearchTexts::keywordTooShort();
        QTest::addRow("five characters") << u"人工智能技术"_s << none << false << none << SearchTexts::keywordTooLong();
        QTest::addRow("four keywords") << u"教育 发展 科技 文化"_s << none << false << none << SearchTexts::tooManyKeywords();
        QTest::addRow("count checked before lengths") << u"学 发展 科技 文化"_s << none << false << none << SearchTexts::tooManyKeywords();
        QTest::addRow("first failing part decides: short") << u"学 人工智能技术"_s << none << false << none << SearchTexts::keywordTooShort();
        QTest::addRow("first failing part decides: long") << u"人工智能技术 学"_s << none << false << none << SearchTexts::keywordTooLong();
        QTest::addRow("empty part between ampersands") << u"教育&&发展"_s << none << false << none << SearchTexts::keywordTooShort();
        // Two spaces fold to the same key as the one on show, and results are on show, so the
        // search is refused.
        QTest::addRow("same key on show") << u"教育  发展"_s << u"教育&发展"_s << true << none << SearchTexts::unchanged();
        // The same key with nothing on show is searched again.
        QTest::addRow("same key, nothing on show") << u"教育 发展"_s << u"教育&发展"_s << false << u"教育&发展"_s << none;
        QTest::addRow("unchanged checked before lengths") << u"学"_s << u"学"_s << true << none << SearchTexts::unchanged();
        // UTF-16 code units: one character outside the BMP counts twice.
        QTest::addRow("surrogate pair counts two") << u"\U00020000"_s << none << false << u"\U00020000"_s << none;
        // Latin letters are counted like any other UTF-16 unit: "ab" has 2 and "abcd" has 4.
        QTest::addRow("latin keyword") << u"ab abcd"_s << none << false << u"ab&abcd"_s << none;
    }
    void checkGivesKeyOrMessage()
    {
        QFETCH(QString, field);
        QFETCH(QString, searchKey);
        QFETCH(bool, hasResults);
        QFETCH(QString, key);
        QFETCH(QString, message);
        const SearchQuery::Check check = SearchQuery::check(field, searchKey, hasResults);
        QCOMPARE(check.message, message);
        QCOMPARE(check.key, key);
        // ok() must agree with an empty message in every row.
        QCOMPARE(check.ok(), message.isEmpty());
    }

    void messagesAreExact()
    {
        QCOMPARE(SearchTexts::keywordTooLong(), u"关键词最多4个字，\n否则请用空格拆分为两个词"_s);
        // pageCounter takes the zero-based current page and the highest page index. (0, 0) reads
        // as page 1 of 1, and (2, 9) as page 3 of 10.
        QCOMPARE(SearchTexts::pageCounter(0, 0), u"第 1 / 1 页"_s);
        QCOMPARE(SearchTexts::pageCounter(2, 9), u"第 3 / 10 页"_s);
    }

    // admit(t) passes only when at least 300 ms have gone by since the previous call, whether or
    // not that call passed. Trace: 1000 passes; 1299 comes 299 later and is dropped; 1400 is 101
    // after the dropped call and is dropped; 1700 is 300 after 1400 and passes; 2000 is exactly
    // 300 later and passes, so the bound is inclusive.
    void debounceMeasuresFromPreviousRequest()
    {
        ToastDebounce debounce;
        QVERIFY(debounce.admit(1000));
        QVERIFY(!debounce.admit(1299));   // dropped, yet it restarts the interval
        QVERIFY(!debounce.admit(1400));   // 101 ms after the dropped one
        QVERIFY(debounce.admit(1700));
        QVERIFY(debounce.admit(2000));    // exactly 300 ms later
    }

    // The count is the highest page index, so a count of 2 grows the cache to 3 slots, pages 0 to
    // 2. stepForward returns Fetch for a slot not yet filled, or Waiting while that fetch is out.
    // applyFetchedPage moves onto the new page. Once a page is cached, stepForward returns Moved.
    // At pageMax it returns AtLast.
    void firstPageReplacesCacheAndCountExtendsIt()
    {
        SearchPages pages;
        QVERIFY(!pages.hasCache());
        QVERIFY(pages.applyFirstPage(u"a&b"_s, {u"p0"_s}));
        QCOMPARE(pages.cacheSize(), 1);
        QCOMPARE(pages.searchKey(), u"a&b"_s);
        QVERIFY(pages.applyPageCount(2));
        QCOMPARE(pages.pageMax(), 2);
        QCOMPARE(pages.cacheSize(), 3);

        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
        QCOMPARE(pages.fetchIndex(), 1);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Waiting);   // never asked for twice
        QVERIFY(pages.applyFetchedPage(1, {u"p1"_s}));
        QCOMPARE(pages.curPage(), 1);
        QCOMPARE(pages.paraLs(), QStringList{u"p1"_s});

        QVERIFY(pages.stepBack());
        QCOMPARE(pages.paraLs(), QStringList{u"p0"_s});
        QVERIFY(!pages.stepBack());
        QCOMPARE(pages.stepForward(), SearchPages::Step::Moved);   // from the cache
        QCOMPARE(pages.paraLs(), QStringList{u"p1"_s});
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
        QVERIFY(pages.applyFetchedPage(2, {}));                      // an empty page is still a page
        QCOMPARE(pages.curPage(), 2);
        QCOMPARE(pages.stepForward(), SearchPages::Step::AtLast);
        QVERIFY(pages.stepBack());
        QCOMPARE(pages.stepForward(), SearchPages::Step::Moved);
    }

    // A new first page starts a new generation but keeps the old count of 5 until its own count
    // arrives. Forward still stops at AtLast, because only one page is cached.
    void forwardBeforeCountNeverReadsPastCache()
    {
        SearchPages pages;
        QVERIFY(pages.applyFirstPage(u"old"_s, {u"o0"_s}));
        QVERIFY(pages.applyPageCount(5));
        const quint64 oldGeneration = pages.generation();
        QVERIFY(pages.applyFirstPage(u"new"_s, {u"n0"_s}));
        QVERIFY(pages.generation() != oldGeneration);
        QCOMPARE(pages.pageMax(), 5);   // the previous count until the new one arrives
        QCOMPARE(pages.stepForward(), SearchPages::Step::AtLast);
        QCOMPARE(pages.curPage(), 0);
        QVERIFY(pages.applyPageCount(0));
        QCOMPARE(pages.stepForward(), SearchPages::Step::AtLast);
    }

    // A page that arrives after the writer has stepped back is stored, but the view stays where
    // the writer is. applyFetchedPage returns false, and the page is shown later from the cache.
    void fetchedPageWaitsWhenWriterMovedBack()
    {
        SearchPages pages;
        pages.applyFirstPage(u"k"_s, {u"p0"_s});
        pages.applyPageCount(3);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
        pages.applyFetchedPage(1, {u"p1"_s});
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);   // page 2 on its way
        QVERIFY(pages.stepBack());                                  // writer back on page 0
        QVERIFY(!pages.applyFetchedPage(2, {u"p2"_s}));
        QCOMPARE(pages.curPage(), 0);
        QCOMPARE(pages.paraLs(), QStringList{u"p0"_s});
        QVERIFY(pages.hasPage(2));
        QCOMPARE(pages.stepForward(), SearchPages::Step::Moved);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Moved);
        QCOMPARE(pages.paraLs(), QStringList{u"p2"_s});
    }

    // fetchFailed leaves the writer on the current page and lets the same page be fetched again.
    void failedFetchMayBeRetried()
    {
        SearchPages pages;
        pages.applyFirstPage(u"k"_s, {u"p0"_s});
        pages.applyPageCount(1);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
        pages.fetchFailed(1);
        QCOMPARE(pages.curPage(), 0);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
    }

    // An empty first page for "b" returns false. It starts a new generation and clears the list,
    // page and count. searchKey stays "a", but with no cache on show the check does not treat "a"
    // as unchanged.
    void emptyFirstPageClearsViewAndLetsSameKeyAgain()
    {
        SearchPages pages;
        pages.applyFirstPage(u"a"_s, {u"p0"_s});
        pages.applyPageCount(3);
        const quint64 generation = pages.generation();
        QVERIFY(!pages.applyFirstPage(u"b"_s, {}));
        QVERIFY(pages.generation() != generation);   // a late count for "a" is stale
        QVERIFY(pages.paraLs().isEmpty());
        QCOMPARE(pages.curPage(), 0);
        QCOMPARE(pages.pageMax(), 0);
        QCOMPARE(pages.searchKey(), u"a"_s);
        QVERIFY(!pages.hasCache());
        QVERIFY(SearchQuery::check(u"a"_s, pages.searchKey(), pages.hasCache()).message != SearchTexts::unchanged());
        QCOMPARE(pages.stepForward(), SearchPages::Step::AtLast);
        QVERIFY(!pages.stepBack());
    }

    // An empty page that was asked for by number leaves a single empty page 0, with no count and
    // no cache.
    void emptyNumberedPageResetsToOneEmptyPage()
    {
        SearchPages pages;
        pages.applyFirstPage(u"k"_s, {u"p0"_s});
        pages.applyPageCount(4);
        QCOMPARE(pages.stepForward(), SearchPages::Step::Fetch);
        pages.applyEmptyNumberedPage();
        QCOMPARE(pages.curPage(), 0);
        QCOMPARE(pages.pageMax(), 0);
        QVERIFY(pages.paraLs().isEmpty());
        QVERIFY(!pages.hasCache());
    }

    // Counts below 0 or above maxPageMax are refused. qint64 lets the largest value be passed
    // without wrapping first.
    void badCountsAreRefused_data()
    {
        QTest::addColumn<qint64>("pageMax");
        QTest::addRow("negative") << qint64(-1);
        QTest::addRow("beyond bound") << qint64(SearchPages::maxPageMax) + 1;
        QTest::addRow("huge") << std::numeric_limits<qint64>::max();
    }
    void badCountsAreRefused()
    {
        QFETCH(qint64, pageMax);
        SearchPages pages;
        pages.applyFirstPage(u"k"_s, {u"p0"_s});
        QVERIFY(!pages.applyPageCount(pageMax));
        QCOMPARE(pages.pageMax(), 0);
        // A refused count leaves the count at 0 and the cache at its single first page.
        QCOMPARE(pages.cacheSize(), 1);
    }

    // A count arriving before any first page has nothing to extend and is refused.
    void countWithoutCacheIsIgnored()
    {
        SearchPages pages;
        QVERIFY(!pages.applyPageCount(3));
        QCOMPARE(pages.pageMax(), 0);
    }
};

// Runs with a QCoreApplication only; nothing here needs widgets.
QTEST_GUILESS_MAIN(TstSearchLogic)
#include "tst_search_logic.moc"
