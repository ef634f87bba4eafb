// The panel's look, its checks, toasts and failure handling, against a loopback server that answers as told.
#include "left_panel.h"
#include "manual_clock.h"
#include "panel_widgets.h"
#include "search_texts.h"

#include "http_mgr.h"
#include "overlay_host.h"
#include "script_server.h"
#include "test_certs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds a service answer of the form {"ret":…,"msg":"…","data":…}. data goes in as raw JSON, and
// msg goes in without escaping, so callers pass only text with no quote or backslash.
QByteArray envelope(const QByteArray &data, int ret = 0, const QString &msg = {})
{
    return "{\"ret\":" + QByteArray::number(ret) + ",\"msg\":\"" + msg.toUtf8() + "\",\"data\":" + data + "}";
}

} // namespace

// Checks the panel's layout, keyword checks, toasts and failure handling against a loopback TLS
// ScriptServer. The server records each request and answers with whatever reply and mode a test
// sets. init builds a fresh server and panel for every test and data row.
class TstSearchPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyOnPageOneOfOne();
    void keywordChecksShowTheirMessageAndSendNothing_data();
    void keywordChecksShowTheirMessageAndSendNothing();
    void searchToastSitsBelowFieldAndPageToastAbovePageBar();
    void panelToastClosesAfterOneAndAHalfSeconds();
    void panelToastsShareOneDebounceInterval();
    void focusSearchSendsSignedFoldedKeyThenCount();
    void cardsShowTrimmedTextsAndClickHandsTextOn();
    void nextFocusPageSendsCursorText();
    void repeatingTheSearchOnShowIsRefused();
    void modeSwitchChangesTipAndSearchesAgain();
    void modeSwitchWithBlankFieldSendsNothing();
    void refusalShowsServiceMessageAsPlainToast_data();
    void refusalShowsServiceMessageAsPlainToast();
    void unusableAnswersChangeNothing_data();
    void unusableAnswersChangeNothing();
    void veilCoversTheListOnly();
    void answerForSupersededQueryIsDropped();
    void veilFollowsTheRequestWhoseAnswerIsOnShow_data();
    void veilFollowsTheRequestWhoseAnswerIsOnShow();
    void keepsResultsAtZeroWidth();

private:
    void search(const QString &keywords);
    QString attachedText(const QString &tag) const;

    // Made once for the whole run; every per-test server presents this certificate.
    std::unique_ptr<TestCert> m_cert;
    std::unique_ptr<ScriptServer> m_server;
    std::unique_ptr<QWidget> m_window;
    LeftPanel *m_panel = nullptr;
    OverlayHost *m_host = nullptr;
    std::shared_ptr<ManualClock> m_clock;
    QStringList m_taps;
};

// One test certificate serves every test. If it cannot be made, its error text is the failure
// message.
void TstSearchPanel::initTestCase()
{
    m_cert = std::make_unique<TestCert>();
    QVERIFY2(m_cert->isValid(), qPrintable(m_cert->error()));
}

// Each test gets a new listening server. HttpMgr is pointed at the server's base URL and trusts
// the test certificate as an extra CA. The window is 700×560 with the panel fixed at 300 px on the
// left.
void TstSearchPanel::init()
{
    m_server = std::make_unique<ScriptServer>(m_cert->cert(), m_cert->key());
    QVERIFY(m_server->isListening());
    HttpMgr::Options options;
    options.baseUrl = m_server->baseUrl();
    options.extraCaCertPath = m_cert->certPath();
    HttpMgr::instance().init(options);

    m_taps.clear();
    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 560);
    auto *layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new LeftPanel([this](const QString &text) { m_taps.append(text); });
    m_panel->setFixedWidth(300);
    layout->addWidget(m_panel);
    layout->addStretch(1);
    m_host = OverlayHost::install(m_window.get());
    m_clock = std::make_shared<ManualClock>();
    m_host->setClock(m_clock);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstSearchPanel::cleanup()
{
    // The window, and with it the panel, goes before the server, so no panel is left to react when
    // the server's connections close.
    m_window.reset();
    m_server.reset();
}

// Unlike the end-to-end helper, this one does not move the clock. Tests advance 300 ms themselves
// wherever a toast must pass the debounce.
void TstSearchPanel::search(const QString &keywords)
{
    m_panel->keywordField()->setText(keywords);
    QTest::keyClick(m_panel->keywordField(), Qt::Key_Return);
}

QString TstSearchPanel::attachedText(const QString &tag) const
{
    if (!m_host->isShown(tag))
        return {};
    const auto labels = m_host->findChildren<QLabel *>(tag);
    for (const QLabel *label : labels) {
        if (label->isVisible())
            return label->text();
    }
    return {};
}

// Before any search: page 1 of 1, focus mode with its tooltip, a 31 px page bar with 42×31 arrows,
// 12 px and 13 px fonts, no veil, no cards, and a focus id of "0".
void TstSearchPanel::startsEmptyOnPageOneOfOne()
{
    QCOMPARE(m_panel->pageCounter()->text(), u"第 1 / 1 页"_s);
    QCOMPARE(m_panel->keywordField()->placeholderText(), u"关键词 空格分隔"_s);
    QCOMPARE(m_panel->modeButton()->toolTip(), u"精度优先"_s);
    QCOMPARE(m_panel->searchButton()->toolTip(), u"点击或回车键查询"_s);
    QCOMPARE(m_panel->pageBar()->height(), 31);
    QCOMPARE(m_panel->prevButton()->size(), QSize(42, 31));
    QCOMPARE(m_panel->nextButton()->size(), QSize(42, 31));
    QCOMPARE(m_panel->pageCounter()->font().pixelSize(), 12);
    QCOMPARE(m_panel->keywordField()->font().pixelSize(), 13);
    QVERIFY(!m_panel->veil()->isVisible());
    QVERIFY(m_panel->findChildren<ParaCard *>().isEmpty());
    QCOMPARE(m_panel->searchMode(), int(LeftPanel::FocusMode));
    QCOMPARE(m_panel->focusId(), u"0"_s);
    // The page bar sits at the foot, the search row at the top.
    QCOMPARE(m_panel->pageBar()->geometry().bottom(), m_panel->height() - 1);
    QVERIFY(m_panel->keywordField()->mapTo(m_panel, QPoint()).y() <= 6 + 1);
}

void TstSearchPanel::keywordChecksShowTheirMessageAndSendNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addRow("empty") << QString() << u"请输入关键词"_s;
    QTest::addRow("blank with ideographic space") << u" \u3000\t"_s << u"请输入关键词"_s;
    QTest::addRow("one character") << u"学"_s << u"关键词至少2个字"_s;
    QTest::addRow("five characters") << u"人工智能技术"_s << u"关键词最多4个字，\n否则请用空格拆分为两个词"_s;
    QTest::addRow("four keywords") << u"教育 发展 科技 文化"_s << u"关键词最多3个"_s;
    QTest::addRow("typed double ampersand") << u"教育&&发展"_s << u"关键词至少2个字"_s;
}

// The message appears under the field, and focus stays in the field. After the toast is dismissed
// and 300 ms pass, the search button gives the same message. The 50 ms wait gives any stray
// request time to reach the server before the empty check.
void TstSearchPanel::keywordChecksShowTheirMessageAndSendNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    search(field);
    QCOMPARE(attachedText(u"ttSearch"_s), message);
    QVERIFY(m_panel->keywordField()->hasFocus());
    // The search button checks the same way.
    m_clock->advance(300);
    m_host->dismiss(u"ttSearch"_s);
    QTest::mouseClick(m_panel->searchButton(), Qt::LeftButton);
    QCOMPARE(attachedText(u"ttSearch"_s), message);
    QTest::qWait(50);
    QVERIFY(m_server->requests.isEmpty());
}

void TstSearchPanel::searchToastSitsBelowFieldAndPageToastAbovePageBar()
{
    // An empty field makes the panel show its search toast, which gives a label to measure.
    search({});
    const auto searchToasts = m_host->findChildren<QLabel *>(u"ttSearch"_s);
    QCOMPARE(searchToasts.size(), 1);
    const QLabel *below = searchToasts.constFirst();
    const QRect field(m_panel->keywordField()->mapToGlobal(QPoint()), m_panel->keywordField()->size());
    // The search toast sits at least 5 px below the field's bottom edge, centred on the field
    // within 1 px.
    QTRY_VERIFY(below->mapToGlobal(QPoint()).y() >= field.bottom() + 5);
    QVERIFY(qAbs(below->mapToGlobal(below->rect().center()).x() - field.center().x()) <= 1);
    QCOMPARE(below->font().pixelSize(), 14);

    m_clock->advance(300);
    m_panel->prevButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是第一页了"_s);
    const QLabel *above = m_host->findChildren<QLabel *>(u"ttPage"_s).constFirst();
    const int barTop = m_panel->pageBar()->mapToGlobal(QPoint()).y();
    // The page toast's bottom edge sits at least 5 px above the page bar's top.
    QTRY_VERIFY(above->mapToGlobal(QPoint(0, above->height())).y() <= barTop - 5);

    // The hint lets clicks through: the search button still works under it.
    m_clock->advance(300);
    // The next-arrow click still reaches its button while the previous hint is on show.
    m_panel->nextButton()->click();
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是最后一页了"_s);
}

// Each toast closes 1500 ms after it is shown. The search toast shows at 0 and the page toast at
// 1000, so at 1499 the search toast is still up and at 1500 it closes. A second page toast at 1900
// stays past 2500, when the first page toast's time is over, and closes at 3400.
void TstSearchPanel::panelToastClosesAfterOneAndAHalfSeconds()
{
    m_panel->showSearchToast(u"一"_s);
    m_clock->advance(1000);
    m_panel->showPageToast(u"二"_s);
    m_clock->advance(499);
    QVERIFY(m_host->isShown(u"ttSearch"_s));
    m_clock->advance(1);
    QTRY_VERIFY(!m_host->isShown(u"ttSearch"_s));
    QVERIFY(m_host->isShown(u"ttPage"_s));
    // A newer toast of the same kind is not closed by the older one's timer.
    m_clock->advance(400);
    m_panel->showPageToast(u"三"_s);
    m_clock->advance(100);   // the first page toast's 1.5 s are over
    QCOMPARE(attachedText(u"ttPage"_s), u"三"_s);
    m_clock->advance(1400);
    QTRY_VERIFY(!m_host->isShown(u"ttPage"_s));
}

// Search and page toasts share one debounce. Shown at 0, dropped at 299, dropped again at 598 (299
// after the drop), and shown at 898, 300 ms after the last drop.
void TstSearchPanel::panelToastsShareOneDebounceInterval()
{
    m_panel->showSearchToast(u"一"_s);
    m_clock->advance(299);
    m_panel->showPageToast(u"二"_s);
    QVERIFY(!m_host->isShown(u"ttPage"_s));
    m_clock->advance(299);   // 598 ms after the shown one, 299 after the dropped one
    m_panel->showPageToast(u"三"_s);
    QVERIFY(!m_host->isShown(u"ttPage"_s));
    m_clock->advance(300);
    m_panel->showPageToast(u"四"_s);
    QCOMPARE(attachedText(u"ttPage"_s), u"四"_s);

    // A mode-switch toast followed at once by a check message: only the first shows.
    m_clock->advance(2000);
    // A check message right after the mode toast is dropped, so the mode toast stays on show.
    m_panel->modeButton()->click();
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为广度优先模式"_s);
    search(u"学"_s);
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为广度优先模式"_s);
}

// The padded field is sent folded as "教育&发展": first as the list request, then as the count
// request. Both are signed, with a 64-byte ns-sign header and a non-empty ns-date header. Both get
// the same reply, so page_max 3, the highest index, reads as 4 pages. The id becomes the focus id,
// and the field keeps what the writer typed.
void TstSearchPanel::focusSearchSendsSignedFoldedKeyThenCount()
{
    m_server->reply.body = envelope(R"({"id":42,"ls":["第一段"],"page_max":3})");
    search(u" 教育 \t\u3000发展 "_s);
    QTRY_COMPARE(m_server->requests.size(), 2);
    const ReceivedRequest &first = m_server->requests.at(0);
    QCOMPARE(first.method, "POST");
    QCOMPARE(first.path, "/v1/para/focus/ls");
    QCOMPARE(QString::fromUtf8(first.body), u"{\"key\":\"教育&发展\"}"_s);
    QVERIFY(first.headers.value("ns-sign").size() == 64);
    QVERIFY(!first.headers.value("ns-date").isEmpty());
    const ReceivedRequest &count = m_server->requests.at(1);
    QCOMPARE(count.path, "/v1/para/focus/len");
    QCOMPARE(QString::fromUtf8(count.body), u"{\"key\":\"教育&发展\"}"_s);
    QVERIFY(count.headers.contains("ns-sign"));
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 4 页"_s);
    QCOMPARE(m_panel->focusId(), u"42"_s);
    QCOMPARE(m_panel->pages().searchKey(), u"教育&发展"_s);
    QCOMPARE(m_panel->keywordField()->text(), u" 教育 \t\u3000发展 "_s);   // kept after the search
}

// Card texts lose leading and trailing spaces, ideographic spaces and newlines. Card order is not
// checked, so the card is found by its text. One click hands its text to the callback exactly
// once.
void TstSearchPanel::cardsShowTrimmedTextsAndClickHandsTextOn()
{
    m_server->reply.body = envelope(R"({"id":"c1","ls":["  \u3000春风化雨\n ","润物无声"]})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_panel->findChildren<ParaCard *>().size(), 2);
    const auto cards = m_panel->findChildren<ParaCard *>();
    QStringList texts;
    for (const ParaCard *card : cards)
        texts.append(card->text());
    QVERIFY(texts.contains(u"春风化雨"_s));
    QVERIFY(texts.contains(u"润物无声"_s));
    ParaCard *first = cards.constFirst()->text() == u"春风化雨"_s ? cards.constFirst() : cards.constLast();
    QVERIFY(first->height() > 2 * ParaCard::padding);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    QCOMPARE(m_taps, QStringList{u"春风化雨"_s});
}

// An object id is kept as its compact JSON text and sent back as a string in the next-page
// request. page_max 1 gives 2 pages and a third request.
void TstSearchPanel::nextFocusPageSendsCursorText()
{
    m_server->reply.body = envelope(R"({"id":{"k":1},"ls":["段"],"page_max":1})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 2 页"_s);
    QCOMPARE(m_panel->focusId(), u"{\"k\":1}"_s);
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 2 / 2 页"_s);
    QCOMPARE(m_server->requests.size(), 3);
    QCOMPARE(m_server->requests.at(2).path, "/v1/para/focus/next");
    QCOMPARE(m_server->requests.at(2).body, R"({"id":"{\"k\":1}"})");
}

// page_max 0 gives a single page. The same key typed with an ideographic space is refused, and no
// new request follows.
void TstSearchPanel::repeatingTheSearchOnShowIsRefused()
{
    m_server->reply.body = envelope(R"({"id":1,"ls":["段"],"page_max":0})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_server->requests.size(), 2);
    QTRY_VERIFY(!m_panel->isLoading());
    m_clock->advance(300);
    search(u"教育　发展"_s);   // the same key through an ideographic space
    QCOMPARE(attachedText(u"ttSearch"_s), u"关键词未变化"_s);
    QTest::qWait(50);
    QCOMPARE(m_server->requests.size(), 2);
}

// The switch searches again in the new mode: a numbered list request for page 0, then a count
// request. Switching back sends the focus list request as the fifth request.
void TstSearchPanel::modeSwitchChangesTipAndSearchesAgain()
{
    m_server->reply.body = envelope(R"({"id":1,"ls":["段"],"page_max":0})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_server->requests.size(), 2);
    m_clock->advance(300);
    m_panel->modeButton()->click();
    QCOMPARE(m_panel->searchMode(), int(LeftPanel::MoreMode));
    QCOMPARE(m_panel->modeButton()->toolTip(), u"广度优先"_s);
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为广度优先模式"_s);
    QTRY_COMPARE(m_server->requests.size(), 4);
    QCOMPARE(m_server->requests.at(2).path, "/v1/para/more/ls");
    QCOMPARE(QString::fromUtf8(m_server->requests.at(2).body), u"{\"key\":\"教育&发展\",\"page\":0}"_s);
    QCOMPARE(m_server->requests.at(3).path, "/v1/para/more/len");

    m_clock->advance(300);
    m_panel->modeButton()->click();
    QCOMPARE(m_panel->modeButton()->toolTip(), u"精度优先"_s);
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为精度优先模式"_s);
    QTRY_COMPARE(m_server->requests.size(), 6);
    QCOMPARE(m_server->requests.at(4).path, "/v1/para/focus/ls");
}

// The mode toast still shows, but a blank field sends no search.
void TstSearchPanel::modeSwitchWithBlankFieldSendsNothing()
{
    m_panel->keywordField()->setText(u"\u3000 "_s);
    m_panel->modeButton()->click();
    QCOMPARE(attachedText(u"ttSearch"_s), u"已切换为广度优先模式"_s);
    QTest::qWait(50);
    QVERIFY(m_server->requests.isEmpty());
}

// Two rows use ret values -66 and -77, and one uses a plain refusal code.
void TstSearchPanel::refusalShowsServiceMessageAsPlainToast_data()
{
    QTest::addColumn<int>("ret");
    QTest::addRow("expired -66") << -66;
    QTest::addRow("expired -77") << -77;
    QTest::addRow("refused") << 3;
}

// Any non-zero ret shows the service's msg as a plain toast, and tokenExpired is not emitted for
// any row. Only the list request is sent, with no count request. The panel is left as it started:
// not loading, page 1 of 1, no cache and focus id "0".
void TstSearchPanel::refusalShowsServiceMessageAsPlainToast()
{
    QFETCH(int, ret);
    QSignalSpy expired(&HttpMgr::instance(), &HttpMgr::tokenExpired);
    m_server->reply.body = envelope("null", ret, u"请求过于频繁"_s);
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_host->currentToast(), u"请求过于频繁"_s);
    QVERIFY(!m_panel->isLoading());
    QVERIFY(!m_panel->veil()->isVisible());
    QCOMPARE(expired.count(), 0);
    QCOMPARE(m_server->requests.size(), 1);
    QCOMPARE(m_panel->pageCounter()->text(), u"第 1 / 1 页"_s);
    QVERIFY(!m_panel->pages().hasCache());
    QCOMPARE(m_panel->focusId(), u"0"_s);
}

// The first four answers are unusable and show no toast. A 500 status shows the network-error
// toast.
void TstSearchPanel::unusableAnswersChangeNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("networkToast");
    QTest::addRow("accepted status other than 200") << 203 << envelope(R"({"id":1,"ls":["段"]})") << false;
    QTest::addRow("empty body") << 200 << QByteArray() << false;
    QTest::addRow("not an envelope") << 200 << QByteArray("[1,2]") << false;
    QTest::addRow("list missing") << 200 << envelope(R"({"id":1})") << false;
    QTest::addRow("server error") << 500 << envelope(R"({"id":1,"ls":["段"]})") << true;
}

void TstSearchPanel::unusableAnswersChangeNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, networkToast);
    // A first search that worked, then the failing step forward.
    m_server->reply.body = envelope(R"({"id":"c0","ls":["原有"],"page_max":2})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    m_server->reply.status = status;
    m_server->reply.body = body;
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_server->requests.size(), 3);
    QTRY_VERIFY(!m_panel->isLoading());
    if (networkToast)
        QTRY_VERIFY(m_host->currentToast().startsWith(u"网络错误，请稍后再试 "_s));
    else
        QVERIFY(m_host->currentToast().isEmpty());
    // Page, list and focus id are all unchanged, so the failed answer did not replace the cursor
    // id.
    QCOMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
    QCOMPARE(m_panel->pages().paraLs(), QStringList{u"原有"_s});
    QCOMPARE(m_panel->focusId(), u"c0"_s);
    // The page was not received, so it may be asked for again.
    m_server->reply.status = 200;
    m_server->reply.body = envelope(R"({"id":"c1","ls":["下一页"]})");
    m_panel->nextButton()->click();
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 2 / 3 页"_s);
    // The retry is the fourth request and still sends the first search's id.
    QCOMPARE(m_server->requests.at(3).body, R"({"id":"c0"})");
}

void TstSearchPanel::veilCoversTheListOnly()
{
    // In Silent mode the server never answers, so the list request stays out and the veil stays
    // up.
    m_server->mode = ScriptServer::Mode::Silent;
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_server->requests.size(), 1);
    QVERIFY(m_panel->veil()->isVisible());
    // The veil covers exactly the result list: below the field, and clear of the page bar.
    const QRect veil(m_panel->veil()->mapTo(m_panel, QPoint()), m_panel->veil()->size());
    const QRect list(m_panel->resultList()->mapTo(m_panel, QPoint()), m_panel->resultList()->size());
    QCOMPARE(veil, list);
    QVERIFY(!veil.intersects(m_panel->pageBar()->geometry()));
    QVERIFY(veil.top() >= m_panel->keywordField()->mapTo(m_panel, QPoint(0, m_panel->keywordField()->height())).y());
    // The row and the bar stay usable meanwhile.
    m_clock->advance(300);
    // The arrows and the keyword checks still work while the request is out.
    QTest::mouseClick(m_panel->prevButton(), Qt::LeftButton);
    QCOMPARE(attachedText(u"ttPage"_s), u"已经是第一页了"_s);
    m_clock->advance(300);
    search(u"学"_s);
    QCOMPARE(attachedText(u"ttSearch"_s), u"关键词至少2个字"_s);
    // Dropping the server ends the open request, and the veil goes.
    m_server.reset();   // the connection drops: the veil goes
    QTRY_VERIFY(!m_panel->veil()->isVisible());
}

void TstSearchPanel::answerForSupersededQueryIsDropped()
{
    // Drip mode sends the first answer slowly, in pieces 5 ms apart, while the second search is
    // answered at once.
    m_server->mode = ScriptServer::Mode::Drip;
    m_server->dripIntervalMs = 5;
    m_server->reply.body = envelope(R"({"id":"old","ls":["旧的结果"],"page_max":5})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_server->requests.size(), 1);
    m_server->mode = ScriptServer::Mode::Answer;
    m_server->reply.body = envelope(R"({"id":"new","ls":["新的结果"],"page_max":1})");
    search(u"科技 文化"_s);
    // page_max 1 from the newer answer gives page 1 of 2.
    QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 2 页"_s);
    // Waits for the slow answer as well. When it arrives it changes neither the list, the focus id
    // nor the key.
    QTRY_COMPARE(m_panel->pendingRequests(), 0);   // the slow answer has arrived too
    QCOMPARE(m_panel->pages().paraLs(), QStringList{u"新的结果"_s});
    QCOMPARE(m_panel->focusId(), u"new"_s);
    QCOMPARE(m_panel->pages().searchKey(), u"科技&文化"_s);
    // Old list request, new list request and new count request. The dropped answer did not lead to
    // a count request.
    QCOMPARE(m_server->requests.size(), 3);
}

void TstSearchPanel::veilFollowsTheRequestWhoseAnswerIsOnShow_data()
{
    // The older request still out is either a first search or a next page of a search that is
    // about to be replaced.
    QTest::addColumn<bool>("olderIsNextPage");
    QTest::addRow("an older search still out") << false;
    QTest::addRow("a next page of the replaced search still out") << true;
}

void TstSearchPanel::veilFollowsTheRequestWhoseAnswerIsOnShow()
{
    QFETCH(bool, olderIsNextPage);
    // Counts the first search's list and count requests, so the wait below looks for exactly one
    // more.
    qsizetype sent = 0;
    if (olderIsNextPage) {
        m_server->reply.body = envelope(R"({"id":"c0","ls":["第一次"],"page_max":2})");
        search(u"教育 发展"_s);
        QTRY_COMPARE(m_panel->pageCounter()->text(), u"第 1 / 3 页"_s);
        sent = m_server->requests.size();
    }
    // The older request is never answered while the newer one is.
    m_server->mode = ScriptServer::Mode::Silent;
    if (olderIsNextPage)
        m_panel->nextButton()->click();
    else
        search(u"教育 发展"_s);
    QTRY_COMPARE(m_server->requests.size(), sent + 1);
    QVERIFY(m_panel->veil()->isVisible());

    m_server->mode = ScriptServer::Mode::Answer;
    m_server->reply.body = envelope(R"({"id":"new","ls":["新的结果"],"page_max":0})");
    search(u"科技 文化"_s);
    QTRY_COMPARE(m_panel->pages().paraLs(), QStringList{u"新的结果"_s});
    QVERIFY(!m_panel->isLoading());
    QVERIFY(!m_panel->veil()->isVisible());
    // The veil follows the answer on show, so it is down even though the older request is still
    // out.
    QCOMPARE(m_panel->pendingRequests(), 1);

    // The older answer never arrives: dropping it changes nothing on show.
    m_server.reset();
    // Dropping the server fails the older request. Nothing on show changes, and the veil stays
    // down.
    QTRY_COMPARE(m_panel->pendingRequests(), 0);
    QVERIFY(!m_panel->veil()->isVisible());
    QCOMPARE(m_panel->pages().paraLs(), QStringList{u"新的结果"_s});
    QCOMPARE(m_panel->pages().searchKey(), u"科技&文化"_s);
}

// Squeezing the panel to zero width and widening it again keeps its card and its cached page.
void TstSearchPanel::keepsResultsAtZeroWidth()
{
    m_server->reply.body = envelope(R"({"id":1,"ls":["段落"],"page_max":0})");
    search(u"教育 发展"_s);
    QTRY_COMPARE(m_panel->findChildren<ParaCard *>().size(), 1);
    m_panel->setFixedWidth(0);
    QTRY_COMPARE(m_panel->width(), 0);
    m_panel->setFixedWidth(260);
    QTRY_COMPARE(m_panel->width(), 260);
    QCOMPARE(m_panel->findChildren<ParaCard *>().size(), 1);
    QCOMPARE(m_panel->pages().paraLs(), QStringList{u"段落"_s});
}

QTEST_MAIN(TstSearchPanel)
#include "tst_search_panel.moc"
