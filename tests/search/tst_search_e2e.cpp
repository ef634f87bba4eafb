// The search panel against the reference service and its fixture corpus.
#include "left_panel.h"
#include "manual_clock.h"
#include "panel_widgets.h"

#include "body_editor.h"
#include "db_helper.h"
#include "finish_flows.h"
#include "first_use.h"
#include "kv_keys.h"
#include "home_page.h"
#include "http_mgr.h"
#include "overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Reads the reference service's per-path request counters into a map from path to count. A failed
// request or a non-object answer gives an empty map, and an entry whose value is not an integer is
// left out. Callers read with value(), so an absent path reads as 0.
QMap<QString, int> serviceStats()
{
    // QCoro::waitFor blocks here, running the event loop, until the request's coroutine has its
    // result.
    const HttpResult result = QCoro::waitFor(HttpMgr::instance().get(u"../test/stats"_s, true));
    QMap<QString, int> counts;
    if (!result.ok || !result.data.is_object())
        return counts;
    // nlohmann keys are std::string, so each key is converted with its explicit byte length rather
    // than relying on a terminating NUL.
    for (const auto &[path, count] : result.data.items()) {
        if (count.is_number_integer())
            counts.insert(QString::fromUtf8(path.data(), qsizetype(path.size())), count.get<int>());
    }
    return counts;
}

// Sets the service counters back to zero. init calls it before every test function and every data
// row, so each count a test compares covers only that test.
void resetStats()
{
    QCoro::waitFor(HttpMgr::instance().post(u"../test/stats/reset"_s, Json::object(), false, true, false));
}

// findChildren returns cards in child order, not screen order, so they are sorted by their y
// position before their texts are taken.
QStringList cardTexts(const LeftPanel *panel)
{
    // In layout order, top to bottom.
    QList<ParaCard *> cards = panel->findChildren<ParaCard *>();
    std::sort(cards.begin(), cards.end(), [](const ParaCard *a, const ParaCard *b) { return a->y() < b->y(); });
    QStringList texts;
    for (const ParaCard *card : cards)
        texts.append(card->text());
    return texts;
}

} // namespace

// End-to-end checks that drive a real LeftPanel, and in the last case the whole HomePage, against
// the reference service and its fixture corpus. Each test function opens its own panel. The
// service's per-path counters then show how many requests of each kind the panel made.
class TstSearchE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void twoKeywordFocusSearch();
    void focusPagingAsksEachPageOnce();
    void morePagingByPageNumber();
    void emptyResultClearsTheList();
    void checksSendNothing_data();
    void checksSendNothing();
    void modeSwitchSearchesAgain();
    void insertsAtCursorAndCopiesInSearchOnlyLayout();

private:
    void openPanel();
    void search(const QString &keywords);
    void waitIdle();
    QString attachedText(const QString &tag) const;

    // Owns the top-level window; destroying it also deletes the panel, because the layout
    // reparents the panel to the window.
    std::unique_ptr<QWidget> m_window;
    // Non-owning. Cleared whenever the window or page holding the panel goes away.
    LeftPanel *m_panel = nullptr;
    OverlayHost *m_host = nullptr;
    // Manual clock given to the overlay host, so toast timers and the toast debounce move only
    // when a test advances it.
    std::shared_ptr<ManualClock> m_clock;
    // Texts the panel handed to its tap callback, in order. Cleared per test.
    QStringList m_taps;
};

// Runs once for the whole executable. The service URL must come from the environment; without it
// every test fails here. The HttpMgr singleton is pointed at that URL once, with an optional extra
// CA file for its certificate.
void TstSearchE2e::initTestCase()
{
    // Makes QStandardPaths return test-only locations, so nothing is written to the user's real
    // data folders.
    QStandardPaths::setTestModeEnabled(true);
    const QString url = qEnvironmentVariable("YANQI_TEST_SERVICE_URL");
    QVERIFY2(!url.isEmpty(), "run under ctest: the reference service fixture sets YANQI_TEST_SERVICE_URL");
    HttpMgr::Options options;
    options.baseUrl = QUrl(url);
    options.extraCaCertPath = qEnvironmentVariable("YANQI_TEST_SERVICE_CA");
    HttpMgr::instance().init(options);
}

void TstSearchE2e::init()
{
    m_taps.clear();
    resetStats();
}

void TstSearchE2e::cleanup()
{
    // The window goes first, which deletes the panel. The pointer is then cleared so no helper can
    // reach a deleted widget.
    m_window.reset();
    m_panel = nullptr;
    finishQueuedFlows();
}

// Builds a 640×480 window with the panel fixed at 280 px on the left and a stretch taking the
// rest. A fresh overlay host and manual clock are installed on it. The function waits for the
// window to be exposed, because later checks read widget visibility and geometry.
void TstSearchE2e::openPanel()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 480);
    auto *layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new LeftPanel([this](const QString &text) { m_taps.append(text); });
    m_panel->setFixedWidth(280);
    layout->addWidget(m_panel);
    layout->addStretch(1);
    m_host = OverlayHost::install(m_window.get());
    m_clock = std::make_shared<ManualClock>();
    m_host->setClock(m_clock);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstSearchE2e::search(const QString &keywords)
{
    // Moving the clock on 1000 ms each time keeps a check message from being dropped for following
    // too soon after an earlier toast.
    m_clock->advance(1000);   // past the toasts' debounce interval
    m_panel->keywordField()->setText(keywords);
    QTest::keyClick(m_panel->keywordField(), Qt::Key_Return);
}

void TstSearchE2e::waitIdle()
{
    // Polls, with the event loop running, until the panel reports no request in flight.
    QTRY_VERIFY(!m_panel->isLoading());
}

// Returns the text of the visible overlay label named by the tag, or an empty string when the host
// does not report that tag as shown. More than one label may carry the same name, so only a
// visible one counts.
QString TstSearchE2e::attachedText(const QString &tag) const
{
    if (!m_host->isShown(tag))
        return {};
    for (const QLabel *label : m_host->findChildren<QLabel *>(tag)) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

// Two keywords in focus mode give 7 paragraphs on a single page, and each one holds both words and
// is already trimmed.
void TstSearchE2e::twoKeywordFocusSearch()
{
    openPanel();
    search(u"春风 明月"_s);
    QTRY_COMPARE(cardTexts(m_panel).size(), 7);
    // The count request can be answered after the list, so this waits for it rather than reading
    // the counter once.
    QTRY_COMPARE(serviceStats().value(u"para/focus/len"_s), 1);
    QCOMPARE(m_panel->pageCounter()->text(), u"第 1 / 1 页"_s);
    for (const QString &text : cardTexts(m_panel)) {
        QVERIFY2(text.contains(u"春风"_s) && text.contains(u"明月"_s), qPrintable(text));
        QCOMPARE(text, text.trimmed());
    }
    QCOMPARE(serviceStats().value(u"para/focus/ls"_s), 1);
    QVERIFY(!m_panel->veil()->isVisible());
    // The one page: both arrows only say so.
    m_clock->advance(300);
    // Each arrow click comes 300 ms after the last toast so its hint passes the debounce. At the
    // only page, neither arrow sends a next-page request.
    m_panel->nextButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是最后一页了"_s);
    m_clock->advance(300);
    m_panel->prevButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是第一页了"_s);
    QCOMPARE(serviceStats().value(u"para/focus/next"_s), 0);
}

// "春风" in focus mode gives 23 hits over 3 pages (10, 10 and 3). Moving forward asks the service
// only for pages not yet received. Moving back and forward again is served from the cache.
void TstSearchE2e::focusPagingAsksEachPageOnce()
{
    openPanel();
    search(u"春风"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    const QStringList first = cardTexts(m_panel);
    QCOMPARE(first.size(), 10);
    QCOMPARE(first.constFirst(), u"春风拂过江南的柳岸，新绿一层层铺开，行人放慢了脚步。"_s);

    // resultList is used as a QScrollArea here. Scrolling to the bottom before each forward move
    // shows that a newly shown page starts at its top, with value 0.
    QScrollBar *scroll = static_cast<QScrollArea *>(m_panel->resultList())->verticalScrollBar();
    QTRY_VERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 2 / 3 页"_s);
    waitIdle();
    const QStringList second = cardTexts(m_panel);
    QCOMPARE(second.size(), 10);
    QVERIFY(second.constFirst() != first.constFirst());
    QCOMPARE(scroll->value(), 0);
    scroll->setValue(scroll->maximum());
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 3 / 3 页"_s);
    waitIdle();
    QCOMPARE(cardTexts(m_panel).size(), 3);
    // One next request each for pages 2 and 3.
    QCOMPARE(serviceStats().value(u"para/focus/next"_s), 2);

    m_clock->advance(300);
    m_panel->nextButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是最后一页了"_s);

    // Back and forward again over pages already received: from the cache, each from its top.
    m_panel->prevButton()->click();
    // No QTRY here: a cached page is shown at once, with no request.
    QCOMPARE(m_panel->pageCounter()->text(), u"第 2 / 3 页"_s);
    QCOMPARE(cardTexts(m_panel), second);
    QCOMPARE(scroll->value(), 0);
    m_panel->prevButton()->click();
    QCOMPARE(cardTexts(m_panel), first);
    m_clock->advance(300);
    m_panel->prevButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是第一页了"_s);
    m_panel->nextButton()->click();
    QCOMPARE(cardTexts(m_panel), second);
    QCOMPARE(scroll->value(), 0);
    m_panel->nextButton()->click();
    QCOMPARE(m_panel->pageCounter()->text(), u"第 3 / 3 页"_s);
    QVERIFY(!m_panel->isLoading());

    // Totals after all the moves: one list, one count and two next requests, so no page was
    // fetched twice.
    const QMap<QString, int> stats = serviceStats();
    QCOMPARE(stats.value(u"para/focus/ls"_s), 1);
    QCOMPARE(stats.value(u"para/focus/len"_s), 1);
    QCOMPARE(stats.value(u"para/focus/next"_s), 2);
}

// The mode button switches to the mode whose tooltip is "广度优先", where pages are asked for by
// number. There the same two words give 28 hits over 3 pages (10, 10 and 8), and each hit holds at
// least one of the words.
void TstSearchE2e::morePagingByPageNumber()
{
    openPanel();
    m_panel->modeButton()->click();
    QCOMPARE(m_panel->modeButton()->toolTip(), u"广度优先"_s);
    search(u"春风 明月"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    QCOMPARE(cardTexts(m_panel).size(), 10);
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 2 / 3 页"_s);
    waitIdle();
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 3 / 3 页"_s);
    waitIdle();
    QCOMPARE(cardTexts(m_panel).size(), 8);   // 28 hits
    for (const QString &text : cardTexts(m_panel))
        QVERIFY2(text.contains(u"春风"_s) || text.contains(u"明月"_s), qPrintable(text));
    m_panel->prevButton()->click();
    m_panel->prevButton()->click();
    m_panel->nextButton()->click();
    m_panel->nextButton()->click();
    QCOMPARE(m_panel->pageCounter()->text(), u"第 3 / 3 页"_s);
    const QMap<QString, int> stats = serviceStats();
    // The back-and-forth moves added no list requests, and no focus-mode request was made.
    QCOMPARE(stats.value(u"para/more/ls"_s), 3);   // pages 0, 1 and 2, once each
    QCOMPARE(stats.value(u"para/more/len"_s), 1);
    QCOMPARE(stats.value(u"para/focus/ls"_s), 0);
}

// A keyword with no hits clears the list, sets the counter back to page 1 of 1 and sends no count
// request. Because the cache is gone, the earlier keywords are not refused as unchanged and can be
// searched again.
void TstSearchE2e::emptyResultClearsTheList()
{
    openPanel();
    search(u"春风"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    search(u"火星"_s);
    QTRY_COMPARE(attachedText(u"ttSearch"_s), u"查询为空，换个关键词试试吧"_s);
    QVERIFY(cardTexts(m_panel).isEmpty());
    QCOMPARE(m_panel->pageCounter()->text(), u"第 1 / 1 页"_s);
    QCOMPARE(serviceStats().value(u"para/focus/len"_s), 1);   // no count for an empty search
    // The earlier keywords can be searched again, and page again.
    search(u"春风"_s);
    QTRY_COMPARE(cardTexts(m_panel).size(), 10);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
}

// Each row pairs a field the checks reject with the message expected under the field. With a
// double ampersand, the empty part between the ampersands is what counts as too short.
void TstSearchE2e::checksSendNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addRow("empty") << QString() << u"请输入关键词"_s;
    QTest::addRow("blank") << u"\u3000\t "_s << u"请输入关键词"_s;
    QTest::addRow("one character") << u"学"_s << u"关键词至少2个字"_s;
    QTest::addRow("five characters") << u"人工智能技术"_s << u"关键词最多4个字，\n否则请用空格拆分为两个词"_s;
    QTest::addRow("four keywords") << u"春风 明月 秋雨 故乡"_s << u"关键词最多3个"_s;
    QTest::addRow("double ampersand") << u"春风&&明月"_s << u"关键词至少2个字"_s;
}

void TstSearchE2e::checksSendNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    openPanel();
    search(field);
    QCOMPARE(attachedText(u"ttSearch"_s), message);
    // An empty map means the service counted no request since the reset.
    QVERIFY(serviceStats().isEmpty());

    // The same key again, while its results are on show.
    if (qstrcmp(QTest::currentDataTag(), "empty") == 0) {
        // Only for the empty row: after a real search, the same key with a trailing ideographic
        // space folds to the same key. It is refused as unchanged while its 3 results are on show,
        // so the list count stays at 1.
        search(u"人工智能"_s);
        QTRY_COMPARE(cardTexts(m_panel).size(), 3);
        search(u"人工智能\u3000"_s);
        QCOMPARE(attachedText(u"ttSearch"_s), u"关键词未变化"_s);
        QCOMPARE(serviceStats().value(u"para/focus/ls"_s), 1);
    }
}

// Switching mode searches the current field again in the new mode: 7 focus hits, then page 1 of 3
// in the other mode, then the same 7 focus hits again.
void TstSearchE2e::modeSwitchSearchesAgain()
{
    openPanel();
    search(u"春风 明月"_s);
    QTRY_COMPARE(cardTexts(m_panel).size(), 7);
    // 300 ms keeps each mode-switch toast from being dropped by the debounce after the previous
    // toast.
    m_clock->advance(300);
    m_panel->modeButton()->click();
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为广度优先模式"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    QCOMPARE(cardTexts(m_panel).size(), 10);
    m_clock->advance(300);
    m_panel->modeButton()->click();
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为精度优先模式"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 1 页"_s);
    QTRY_COMPARE(cardTexts(m_panel).size(), 7);
    const QMap<QString, int> stats = serviceStats();
    QCOMPARE(stats.value(u"para/focus/ls"_s), 2);
    QCOMPARE(stats.value(u"para/more/ls"_s), 1);
}

// Runs the whole home page with a database in a temporary folder. Clicking a card inserts its text
// at the body editor's cursor in the two-panel layout. Switching to writing only and back keeps
// the results. In the search-only layout, a click copies the text to the clipboard and leaves the
// body unchanged.
void TstSearchE2e::insertsAtCursorAndCopiesInSearchOnlyLayout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QCoro::waitFor(DbHelper::instance().init(dir.path())));
    // Started before today: no first-use question over the page.
    QCoro::waitFor(DbHelper::instance().setKV(KvKey::latestOpenDate, openDateText(QDateTime::currentDateTime())));
    {
        HomePage page;
        page.resize(1000, 640);
        // The page's own overlay host and a new manual clock replace the ones from openPanel,
        // which this test does not call.
        m_host = OverlayHost::install(&page);
        m_clock = std::make_shared<ManualClock>();
        m_host->setClock(m_clock);
        auto *panel = qobject_cast<LeftPanel *>(page.leftPanel());
        // qobject_cast gives null when the page's left panel is not a LeftPanel; QVERIFY2 then
        // stops the test before anything uses the pointer.
        QVERIFY2(panel, "the home page holds the search panel");
        m_panel = panel;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Waits until the page has a current article before editing its body.
        QTRY_VERIFY(page.curArticle().has_value());

        search(u"人工智能"_s);
        QTRY_COMPARE(cardTexts(panel).size(), 3);
        BodyEditor *body = page.bodyEditor();
        body->insertAtCursor(u"开头结尾"_s);
        QTextCursor cursor = body->textCursor();
        // Position 2 falls between the first two and the last two characters of "开头结尾", so the
        // card text must land in the middle.
        cursor.setPosition(2);
        body->setTextCursor(cursor);
        QList<ParaCard *> cards = panel->findChildren<ParaCard *>();
        ParaCard *card = cards.constFirst();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QCOMPARE(body->committedText(), u"开头"_s + card->text() + u"结尾"_s);

        // Writing only: the panel takes no space and keeps its results.
        page.updateLayoutMode(LayoutMode::WritingOnly);
        // Either hiding the panel or squeezing it to zero width meets "takes no space".
        QTRY_VERIFY(!panel->isVisible() || panel->width() == 0);
        page.updateLayoutMode(LayoutMode::TwoPanels);
        QTRY_VERIFY(panel->isVisible() && panel->width() > 0);
        QCOMPARE(cardTexts(panel).size(), 3);

        page.updateLayoutMode(LayoutMode::SearchOnly);
        // A minute on the clock takes any earlier toast well past its lifetime and the debounce
        // before the copy toast is checked.
        m_clock->advance(60000);
        cards = panel->findChildren<ParaCard *>();
        card = cards.constLast();
        QTRY_VERIFY(card->isVisible());
        const QString before = body->committedText();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        QCOMPARE(QApplication::clipboard()->text(), card->text());
        QCOMPARE(m_host->currentToast(), u"已复制到剪贴板"_s);
        QCOMPARE(body->committedText(), before);
        // Cleared before the closing brace destroys the page, and with it the panel.
        m_panel = nullptr;
    }
    // Runs once the page is destroyed; the database is flushed through the callback given to
    // finishQueuedFlows, then closed.
    finishQueuedFlows([] { DbHelper::instance().flush(); });
    DbHelper::instance().close();
}

QTEST_MAIN(TstSearchE2e)
#include "tst_search_e2e.moc"
