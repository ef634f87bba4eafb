/*
 * Runs the search panel: the keyword field and mode button start a first-page request, its answer
 * is unpacked from the envelope into paragraph texts, SearchPages stores them, and redraw rebuilds
 * the cards, page counter and loading veil from that state. Each request is a coroutine guarded
 * three ways: a QPointer for the panel's life, a LoadingScope entry for the veil, and a query
 * serial or pages generation that drops late answers. A successful first page then asks for the
 * page count. Toasts are debounced, tagged by kind and taken down by a timer per tag.
 */
#include "left_panel.h"

#include "app_fonts.h"
#include "color_scheme.h"
#include "http_mgr.h"
#include "json_text.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "panel_widgets.h"
#include "search_log.h"
#include "search_query.h"
#include "search_texts.h"
#include "state_cells.h"
#include "text_utils.h"
#include "theme_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

constexpr int iconSize = 15;
constexpr int cardGap = 6;
// Used as the list's bottom margin in place of cardGap, leaving more room under the last card.
constexpr int lastCardExtra = 10;
constexpr int arrowWidth = 42;

// Looked up on every call, so code running after a dark-mode change gets the new colours.
const ColorScheme &scheme()
{
    return ColorScheme::forDark(isDarkProvider().get());
}

QFont pixelFont(int pixelSize)
{
    QFont font = AppFonts::oppo();
    font.setPixelSize(pixelSize);
    return font;
}

QString cssColor(const QColor &color)
{
    // HexArgb keeps the alpha channel, so translucent scheme colours stay translucent in style
    // sheets.
    return color.name(QColor::HexArgb);
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// The payload of a raw answer when its envelope says success. A refusal shows the service's message as a
// plain toast, whatever its "ret" (an expired login included: these requests open no dialog). A missing
// answer or one that is not an envelope changes nothing and shows nothing more.
std::optional<ordered_json> rawPayload(const HttpResult &result)
{
    if (!result.ok || result.status != 200)
        return std::nullopt;
    const ordered_json &body = result.data;
    if (!body.is_object() || body.empty()) {
        qCDebug(lcSearch) << "search: answer without an envelope";
        return std::nullopt;
    }
    const auto ret = body.find("ret");
    if (ret == body.end() || !ret->is_number_integer()) {
        qCDebug(lcSearch) << "search: answer without an integer ret";
        return std::nullopt;
    }
    // Any nonzero ret counts as a refusal; a missing msg gives an empty text to the toast.
    if (ret->get<qint64>() != 0) {
        const auto msg = body.find("msg");
        showToast(msg == body.end() ? QString() : jsonText(*msg));
        return std::nullopt;
    }
    const auto data = body.find("data");
    if (data == body.end() || !data->is_object()) {
        qCDebug(lcSearch) << "search: answer without a data object";
        return std::nullopt;
    }
    return *data;
}

// The texts of "ls"; nothing when it is not a list (an answer that is not understood changes nothing).
std::optional<QStringList> paragraphTexts(const ordered_json &data)
{
    QStringList texts;
    const auto ls = data.find("ls");
    if (ls == data.end() || !ls->is_array()) {
        qCDebug(lcSearch) << "search: answer without a list of paragraphs";
        return std::nullopt;
    }
    // Items that are not strings are skipped without a log, so the list can be shorter than ls or
    // empty; an empty list is still returned as a list.
    for (const ordered_json &item : *ls) {
        if (item.is_string())
            texts.append(jsonText(item));
    }
    return texts;
}

QString cursorText(const ordered_json &data)
{
    const auto id = data.find("id");
    // A missing id yields an empty string, which the next focus-mode page request then sends as
    // its cursor.
    return id == data.end() ? QString() : jsonText(*id);
}

QToolButton *iconButton(const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click on the button leaves the keyboard focus where it was, such as in the
    // keyword field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// Registers a request on its way, and forgets it on every way out.
class LeftPanel::LoadingScope {
public:
    // Ids come from the panel's own counter, so each entry is unique; the redraw right after the
    // append shows the veil at once when the request counts for isLoading.
    LoadingScope(LeftPanel *panel, bool firstPage, quint64 token) : m_panel(panel), m_id(++panel->m_pendingSerial)
    {
        m_panel->m_pending.append({m_id, firstPage, token});
        m_panel->redraw();
    }
    ~LoadingScope() { end(); }
    void end()
    {
        // end runs once: called early by a coroutine and again by the destructor, it removes the
        // entry and redraws only the first time.
        if (m_ended)
            return;
        m_ended = true;
        // Null when the panel was destroyed while the request was out; the scope then touches
        // nothing.
        if (m_panel) {
            m_panel->m_pending.removeIf([this](const Pending &p) { return p.id == m_id; });
            m_panel->redraw();
        }
    }

private:
    QPointer<LeftPanel> m_panel;
    quint64 m_id;
    bool m_ended = false;
};

LeftPanel::LeftPanel(OnParaTap onParaTap, QWidget *parent) : QWidget(parent), m_onParaTap(std::move(onParaTap))
{
    // Widgets must exist before applyTheme styles them; the first redraw sets the counter, mode
    // icon and veil.
    buildUi();
    applyTheme();
    redraw();
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

LeftPanel::~LeftPanel() = default;

void LeftPanel::buildUi()
{
    setMinimumWidth(0);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_searchRow = new QWidget(this);
    m_searchRow->setObjectName(u"searchRow"_s);
    m_searchRow->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(m_searchRow);
    row->setContentsMargins(5, 6, 5, 6);
    row->setSpacing(4);

    m_modeButton = iconButton(SearchTexts::focusModeTip(), m_searchRow);
    m_modeButton->setObjectName(u"modeButton"_s);
    m_modeButton->setFixedSize(iconSize + 16, iconSize + 16);
    m_modeButton->setIconSize(QSize(iconSize, iconSize));
    connect(m_modeButton, &QToolButton::clicked, this, &LeftPanel::switchMode);

    m_keywordField = new QLineEdit(m_searchRow);
    m_keywordField->setObjectName(u"keywordField"_s);
    m_keywordField->setPlaceholderText(SearchTexts::keywordHint());
    m_keywordField->setAlignment(Qt::AlignCenter);
    m_keywordField->setFont(pixelFont(13));
    m_keywordField->setFixedHeight(30);
    m_keywordField->setMinimumWidth(0);
    // An ignored horizontal policy lets the field shrink to any width the panel is given.
    m_keywordField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_keywordField, &QLineEdit::returnPressed, this, [this] {
        goQuery();
        // Focus is put back on the field after the search starts.
        m_keywordField->setFocus(Qt::OtherFocusReason);
    });

    m_searchButton = iconButton(SearchTexts::searchTip(), m_searchRow);
    m_searchButton->setObjectName(u"searchButton"_s);
    m_searchButton->setFixedSize(iconSize + 16, iconSize + 16);
    m_searchButton->setIconSize(QSize(iconSize + 3, iconSize + 3));
    connect(m_searchButton, &QToolButton::clicked, this, &LeftPanel::goQuery);

    row->addWidget(m_modeButton);
    row->addWidget(m_keywordField, 1);
    row->addWidget(m_searchButton);
    column->addWidget(m_searchRow);

    // The list and its veil share one cell, so the veil covers the list and nothing else.
    auto *listBox = new QWidget(this);
    auto *stack = new QGridLayout(listBox);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_scroll = new QScrollArea(listBox);
    m_scroll->setObjectName(u"resultList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumWidth(0);
    m_cardBox = new QWidget(m_scroll);
    m_cardBox->setObjectName(u"cardBox"_s);
    m_cardBox->setAutoFillBackground(true);
    m_cardLayout = new QVBoxLayout(m_cardBox);
    m_cardLayout->setContentsMargins(cardGap, cardGap, cardGap, lastCardExtra);
    m_cardLayout->setSpacing(cardGap);
    // The trailing stretch keeps the cards packed at the top; rebuildCards inserts cards before it
    // and never removes it.
    m_cardLayout->addStretch(1);
    m_scroll->setWidget(m_cardBox);
    m_veil = new LoadingVeil(listBox);
    m_veil->setObjectName(u"loadingVeil"_s);
    // Hidden until redraw finds a request that counts for isLoading.
    m_veil->hide();
    stack->addWidget(m_scroll, 0, 0);
    // Added after the scroll area into the same cell, so it sits above the list; redraw also
    // raises it each time it is shown.
    stack->addWidget(m_veil, 0, 0);
    column->addWidget(listBox, 1);

    m_pageBar = new PageBar(this);
    m_pageBar->setObjectName(u"pageBar"_s);
    auto *bar = new QHBoxLayout(m_pageBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    m_prevButton = iconButton({}, m_pageBar);
    m_prevButton->setObjectName(u"prevPage"_s);
    m_prevButton->setFixedSize(arrowWidth, PageBar::barHeight);
    m_nextButton = iconButton({}, m_pageBar);
    m_nextButton->setObjectName(u"nextPage"_s);
    m_nextButton->setFixedSize(arrowWidth, PageBar::barHeight);
    m_counter = new QLabel(m_pageBar);
    m_counter->setObjectName(u"pageCounter"_s);
    m_counter->setFont(pixelFont(12));
    m_counter->setAlignment(Qt::AlignCenter);
    // Clicks on the counter fall through to the bar, which drags the window.
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_prevButton, &QToolButton::clicked, this, &LeftPanel::prevPage);
    connect(m_nextButton, &QToolButton::clicked, this, &LeftPanel::goNextPage);
    bar->addStretch(1);
    bar->addWidget(m_prevButton);
    bar->addWidget(m_counter);
    bar->addWidget(m_nextButton);
    bar->addStretch(1);
    column->addWidget(m_pageBar);
}

// Answers to an older search, or to the pages a newer search replaced, are dropped on arrival: they
// keep no veil up over the answer on show.
bool LeftPanel::isLoading() const
{
    // A first page counts only for the newest query, a next page only for the pages on show. With
    // the query serial at 3, a pending first page carrying 2 is ignored, and so is a next page
    // from an older generation.
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [this](const Pending &p) {
        return p.firstPage ? p.token == m_querySerial : p.token == m_pages.generation();
    });
}

QWidget *LeftPanel::resultList() const
{
    return m_scroll;
}

QWidget *LeftPanel::veil() const
{
    return m_veil;
}

void LeftPanel::applyTheme()
{
    const ColorScheme &colors = scheme();
    const QString hover = cssColor(colors.hover);
    // Backgrounds and the counter by palette; the controls that need a box of their own carry their own
    // sheets. A sheet over the whole panel would put every widget of it through Qt's rule engine at start.
    for (QWidget *area : {m_searchRow, static_cast<QWidget *>(m_scroll), m_cardBox})
        ThemeStyle::setPaletteColor(area, QPalette::Window, colors.background);
    ThemeStyle::setPaletteColor(m_counter, QPalette::WindowText, colors.onSurfaceVariant);
    m_keywordField->setStyleSheet(
        u"#keywordField { background: transparent; color: %1; border: 1px solid %2; border-radius: 6px;"
        " padding: 0 6px; selection-background-color: %3; selection-color: %4; }"
        "#keywordField:focus { border: 1px solid %3; }"_s.arg(cssColor(colors.onSurface),
                                                             cssColor(colors.outlineVariant),
                                                             cssColor(colors.primary), cssColor(colors.onPrimary)));
    // A 15px radius on a button of iconSize + 16 = 31 pixels draws it nearly round.
    m_modeButton->setStyleSheet(u"#modeButton { background: %1; border: none; border-radius: 15px; }"
                                "#modeButton:hover { background: %2; }"_s.arg(
                                    cssColor(colors.secondaryContainer),
                                    cssColor(colors.secondaryContainer.darker(110))));
    m_searchButton->setStyleSheet(u"#searchButton { background: transparent; border: none; border-radius: 15px; }"
                                  "#searchButton:hover { background: %1; }"_s.arg(hover));
    const QString arrow = u"QToolButton { background: transparent; border: none; border-radius: 0; }"
                          "QToolButton:hover { background: %1; }"_s.arg(hover);
    m_prevButton->setStyleSheet(arrow);
    m_nextButton->setStyleSheet(arrow);
    m_scroll->verticalScrollBar()->setStyleSheet(
        u"QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s.arg(
            cssColor(colors.outline)));
    m_searchButton->setIcon(AppFonts::icon(u"search"_s, colors.onSurfaceVariant, iconSize + 3));
    m_prevButton->setIcon(AppFonts::icon(u"chevron_left"_s, colors.onSurfaceVariant, 20));
    m_nextButton->setIcon(AppFonts::icon(u"chevron_right"_s, colors.onSurfaceVariant, 20));
    m_prevButton->setIconSize(QSize(20, 20));
    m_nextButton->setIconSize(QSize(20, 20));
    // Redraw recolours the mode icon, which is set there rather than here.
    redraw();
    update();
}

void LeftPanel::redraw()
{
    const bool focus = m_searchMode == FocusMode;
    m_modeButton->setToolTip(focus ? SearchTexts::focusModeTip() : SearchTexts::moreModeTip());
    m_modeButton->setIcon(AppFonts::icon(focus ? u"filter_center_focus"_s : u"zoom_out_map"_s,
                                         scheme().onSecondaryContainer, iconSize));
    // The counter, the veil and the cards all follow m_pages and m_pending, so redraw can be
    // called after any change to either.
    m_counter->setText(SearchTexts::pageCounter(m_pages.curPage(), m_pages.pageMax()));
    m_veil->setVisible(isLoading());
    if (m_veil->isVisible())
        m_veil->raise();
    rebuildCards();
    Q_EMIT redrawn();
}

void LeftPanel::rebuildCards()
{
    const QStringList &ls = m_pages.paraLs();
    // The first call always builds, even for an empty list; after that the cards are rebuilt only
    // when the texts change, so frequent redraws stay cheap.
    if (m_cardsBuilt && ls == m_shownParaLs)
        return;
    m_cardsBuilt = true;
    m_shownParaLs = ls;
    // Removes every item except the last one, the stretch, deleting each card and its layout item.
    while (m_cardLayout->count() > 1) {
        QLayoutItem *item = m_cardLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const QString &para : ls) {
        const QString text = TextUtils::trimmed(para);
        // The trimmed text is captured by value, so the tap hands over what the card shows; a
        // missing callback makes the tap do nothing.
        auto *card = new ParaCard(text, [this, text] {
            if (m_onParaTap)
                m_onParaTap(text);
        }, m_cardBox);
        m_cardLayout->insertWidget(index++, card);
    }
}

void LeftPanel::scrollToTop()
{
    m_scroll->verticalScrollBar()->setValue(0);
}

void LeftPanel::goQuery()
{
    const SearchQuery::Check check =
        SearchQuery::check(m_keywordField->text(), m_pages.searchKey(), m_pages.hasCache());
    if (!check.ok()) {
        showSearchToast(check.message);
        return;
    }
    // The mode button's current mode picks the request; the returned task is not awaited.
    if (m_searchMode == FocusMode)
        getLsFocus(check.key);
    else
        getLsMore(check.key);
}

QCoro::Task<> LeftPanel::getLsFocus(QString key)
{
    return fetchFirstPage(u"para/focus/ls"_s, std::move(key), FocusMode);
}

QCoro::Task<> LeftPanel::getLsMore(QString key, bool isGetNext)
{
    if (isGetNext)
        return fetchNextPage(MoreMode);
    return fetchFirstPage(u"para/more/ls"_s, std::move(key), MoreMode);
}

QCoro::Task<> LeftPanel::getPageFocus(QString key)
{
    return getPageCount(u"para/focus/len"_s, std::move(key));
}

QCoro::Task<> LeftPanel::getPageMore(QString key)
{
    return getPageCount(u"para/more/len"_s, std::move(key));
}

QCoro::Task<> LeftPanel::fetchFirstPage(QString path, QString key, int mode)
{
    QPointer<LeftPanel> self(this);
    // The serial rises before the request goes out, so the answer to any earlier query sees a
    // mismatch when it arrives.
    const quint64 query = ++m_querySerial;
    ordered_json body;
    body["key"] = utf8(key);
    // More mode asks for page 0 explicitly; focus mode sends only the key.
    if (mode == MoreMode)
        body["page"] = 0;
    LoadingScope loading(this, true, query);
    // No temporaries across the co_await: the task is made in a statement of its own.
    QCoro::Task<HttpResult> request = HttpMgr::instance().post(path, body, true, true);
    const HttpResult result = co_await std::move(request);
    // The panel was destroyed during the wait: no member may be touched.
    if (!self)
        co_return;
    // The entry is removed before the staleness check, so a dropped answer also releases its place
    // in m_pending.
    loading.end();
    // A newer search was started meanwhile: its answer decides what is shown.
    if (query != m_querySerial)
        co_return;
    const std::optional<ordered_json> payload = rawPayload(result);
    const std::optional<QStringList> ls = payload ? paragraphTexts(*payload) : std::nullopt;
    // A refused or unreadable answer leaves the pages, cursor and cache mode as they were.
    if (!ls)
        co_return;
    // Focus mode keeps the answer's id as the cursor that next-page requests send.
    if (mode == FocusMode)
        m_focusId = cursorText(*payload);
    const bool found = m_pages.applyFirstPage(key, *ls);
    // When applyFirstPage reports nothing found, the panel shows the empty-result toast and
    // redraws without scrolling or asking for a count.
    if (!found) {
        showSearchToast(SearchTexts::emptyResult());
        redraw();
        co_return;
    }
    // Set only when something was found, so paging later follows the mode that built the pages on
    // show.
    m_cacheMode = mode;
    redraw();
    scrollToTop();
    // Every fresh cache needs its count before it can be paged through.
    if (mode == FocusMode)
        getPageFocus(key);
    else
        getPageMore(key);
}

QCoro::Task<> LeftPanel::getPageCount(QString path, QString key)
{
    QPointer<LeftPanel> self(this);
    // The generation at the start lets a count that arrives after a newer search be dropped.
    const quint64 generation = m_pages.generation();
    ordered_json body;
    body["key"] = utf8(key);
    QCoro::Task<HttpResult> request = HttpMgr::instance().post(path, body, true, false);
    const HttpResult result = co_await std::move(request);
    if (!self || !result.ok || generation != m_pages.generation())
        co_return;
    // The count is read straight from result.data, without the ret and data envelope that
    // rawPayload unpacks, and without a status check.
    const ordered_json &payload = result.data;
    const auto pageMax = payload.is_object() ? payload.find("page_max") : payload.end();
    if (!payload.is_object() || pageMax == payload.end() || !pageMax->is_number_integer()) {
        qCDebug(lcSearch) << "search: page count without an integer page_max";
        co_return;
    }
    // A rejected count is only logged; the redraw still runs.
    if (!m_pages.applyPageCount(pageMax->get<qint64>()))
        qCDebug(lcSearch) << "search: page count out of range";
    redraw();
}

void LeftPanel::goNextPage()
{
    // Paging continues the search on show, even when the mode was switched since.
    if (m_cacheMode == FocusMode)
        nextPageFocus();
    else
        getLsMore(m_pages.searchKey(), true);
}

QCoro::Task<> LeftPanel::nextPageFocus()
{
    return fetchNextPage(FocusMode);
}

QCoro::Task<> LeftPanel::fetchNextPage(int mode)
{
    // Only Fetch goes on to a request: AtLast shows a toast, Moved shows a page already held
    // without asking the service, and Waiting does nothing.
    switch (m_pages.stepForward()) {
    case SearchPages::Step::AtLast:
        showPageToast(SearchTexts::lastPage());
        co_return;
    case SearchPages::Step::Moved:
        redraw();
        scrollToTop();
        co_return;
    case SearchPages::Step::Waiting:
        co_return;
    case SearchPages::Step::Fetch:
        break;
    }

    QPointer<LeftPanel> self(this);
    const int page = m_pages.fetchIndex();
    const quint64 generation = m_pages.generation();
    ordered_json body;
    QString path;
    // Focus mode pages by the stored cursor id; more mode sends the cache key with the page
    // number.
    if (mode == FocusMode) {
        path = u"para/focus/next"_s;
        body["id"] = utf8(m_focusId);
    } else {
        path = u"para/more/ls"_s;
        body["key"] = utf8(m_pages.cacheKey());
        body["page"] = page;
    }
    // Carries the pages' generation, so the veil stays up only while these pages are on show.
    LoadingScope loading(this, false, generation);
    // No temporaries across the co_await: the task is made in a statement of its own.
    QCoro::Task<HttpResult> request = HttpMgr::instance().post(path, body, true, true);
    const HttpResult result = co_await std::move(request);
    if (!self)
        co_return;
    loading.end();
    // A new search replaced the pages meanwhile; this page belongs to none of them.
    if (generation != m_pages.generation())
        co_return;
    const std::optional<ordered_json> payload = rawPayload(result);
    const std::optional<QStringList> fetched = payload ? paragraphTexts(*payload) : std::nullopt;
    if (!fetched) {
        // An unreadable answer is handed back to the pages as a failed fetch of this page, with no
        // redraw.
        m_pages.fetchFailed(page);
        co_return;
    }
    const QStringList &ls = *fetched;
    if (mode == FocusMode) {
        m_focusId = cursorText(*payload);
    } else if (ls.isEmpty()) {
        m_pages.applyEmptyNumberedPage();
        showSearchToast(SearchTexts::emptyResult());
        redraw();
        co_return;
    }
    const bool shown = m_pages.applyFetchedPage(page, ls);
    redraw();
    // Scrolls to the top only when the fetched page is the one now shown; otherwise only the
    // counter and cards are refreshed.
    if (shown)
        scrollToTop();
}

void LeftPanel::prevPage()
{
    // Returns false at the first page, which is then reported by a page toast.
    if (!m_pages.stepBack()) {
        showPageToast(SearchTexts::firstPage());
        return;
    }
    redraw();
    scrollToTop();
}

void LeftPanel::switchMode()
{
    if (m_searchMode == FocusMode) {
        m_searchMode = MoreMode;
        showSearchToast(SearchTexts::switchedToMore());
    } else {
        m_searchMode = FocusMode;
        showSearchToast(SearchTexts::switchedToFocus());
    }
    // With an empty field only the mode and its toast change; no search is started.
    if (!TextUtils::trimmed(m_keywordField->text()).isEmpty()) {
        // The search key is forgotten first, so the check in goQuery is given a cleared key
        // instead of the previous search's.
        m_pages.forgetSearchKey();
        goQuery();
    }
    redraw();
}

void LeftPanel::showSearchToast(const QString &text)
{
    // Search toasts hang below the keyword field, page toasts above the page bar.
    showAnchoredToast(OverlayTag::ttSearch, text, m_keywordField, Qt::BottomEdge);
}

void LeftPanel::showPageToast(const QString &text)
{
    showAnchoredToast(OverlayTag::ttPage, text, m_pageBar, Qt::TopEdge);
}

void LeftPanel::showAnchoredToast(const QString &tag, const QString &text, QWidget *anchor, Qt::Edge side)
{
    OverlayHost *host = OverlayHost::instance();
    // Without a host the text is only logged.
    if (!host) {
        qCDebug(lcSearch) << "search toast without an overlay host:" << text;
        return;
    }
    // Both kinds share one interval, measured from the previous request whether it was shown or not.
    if (!m_toastDebounce.admit(host->clock().nowMs()))
        return;
    // An earlier toast of the same kind is taken down first, so each kind shows at most one.
    host->dismiss(tag);

    const bool dark = isDarkProvider().get();
    const ColorScheme &colors = scheme();
    auto *badge = new QLabel(text);
    badge->setObjectName(tag);
    badge->setFont(pixelFont(14));
    badge->setAlignment(Qt::AlignCenter);
    // Light mode uses a fixed dark translucent background with white text; dark mode uses the
    // scheme's inverse colours.
    badge->setStyleSheet(u"QLabel { background: %1; color: %2; border-radius: 15px; padding: 6px 15px; }"_s.arg(
        cssColor(dark ? colors.inverseSurface : QColor(0x32, 0x2f, 0x2d, 0xee)),
        cssColor(dark ? colors.inverseOnSurface : QColor(Qt::white))));
    // The badge is sized to its text before the host attaches it.
    badge->adjustSize();

    AttachOptions options;
    options.side = side;
    options.align = Qt::AlignCenter;
    options.gap = 5;
    options.maskClosesIt = false;
    // Each kind counts its own toasts. Toast A gets serial 1; toast B of the same kind, shown 500
    // ms later, gets 2. A's timer then finds 2 and returns, and B is taken down at 2000 ms.
    const quint64 serial = ++m_toastSerial[tag];
    host->showAttached(tag, anchor, badge, options);
    host->clock().callAfter(toastMs, this, [this, tag, serial] {
        // A newer toast of the same kind has its own timer.
        if (m_toastSerial.value(tag) != serial)
            return;
        // The host is looked up again when the timer fires rather than reused from the time of
        // showing.
        if (OverlayHost *current = OverlayHost::instance())
            current->dismiss(tag);
    });
}
