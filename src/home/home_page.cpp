/*
 * Builds the home screen: a top bar over a row holding the search-panel slot, a draggable divider
 * and the editing column. It keeps the layout mode and panel width in step with window resizes,
 * divider drags and the stored setting. Body edits flow from the editor's document through
 * BodyEditFeed into BodySaver, whose trimmed text and paragraph counts come back to the session
 * and the bottom bar; title edits go to the session directly. The constructor builds and wires the
 * widgets, and the first showEvent starts the work that touches the store. redraw applies
 * m_layoutMode and m_leftPanelWidth to the widgets and then emits layoutChanged.
 */
#include "home_page.h"

#include "left_panel.h"

#include "app_fonts.h"
#include "body_editor.h"
#include "body_mirror.h"
#include "body_saver.h"
#include "bottom_tool_bar.h"
#include "color_scheme.h"
#include "db_helper.h"
#include "dialog_kit.h"
#include "export_dialog.h"
#include "export_texts.h"
#include "format_clean.h"
#include "home_builders.h"
#include "home_divider.h"
#include "home_log.h"
#include "kv_keys.h"
#include "overlay_host.h"
#include "overlay_tags.h"
#include "state_cells.h"
#include "store_failure_notice.h"
#include "text_utils.h"
#include "theme_style.h"
#include "top_menu_bar.h"
#include "user_status_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The box the search panel shows in until the panel itself is put in.
class PanelPlaceholder : public QWidget {
public:
    // paintEvent reads the current scheme on every paint, so a repaint on each dark-mode change is
    // enough to follow the theme.
    PanelPlaceholder() { isDarkProvider().observe(this, [this] { update(); }); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &s = currentScheme();
        // Falls back to the plain surface colour when the scheme has no valid surfaceContainerLow.
        QPainter(this).fillRect(rect(), s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface);
    }
};

// A one-pixel line under the title row, drawn in the scheme's outlineVariant and repainted on each
// dark-mode change.
class HorizontalRule : public QWidget {
public:
    HorizontalRule()
    {
        setFixedHeight(1);
        isDarkProvider().observe(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), currentScheme().outlineVariant); }
};

} // namespace

// Widgets are built top to bottom: the top bar, then a row with the left slot, the divider and the
// main area. The main area takes stretch 1, so it gets the spare width while the slot keeps the
// fixed width that redraw gives it. The session's signals are connected after buildMainArea,
// because syncCurArticle and loadArticle use the editor and the feed it creates.
HomePage::HomePage(QWidget *parent) : QWidget(parent)
{
    setFont(AppFonts::oppo());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The window may be narrower than the parts' wishes (down to its own minimum); the resize handler
    // narrows the panel then, so the layout must not hold the window wide.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    m_topBar = new TopMenuBar(this);
    column->addWidget(m_topBar);

    auto *row = m_row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 lets the row take all the height below the top bar.
    column->addLayout(row, 1);

    m_leftBox = new QWidget;
    m_leftBox->setObjectName(u"leftPanelSlot"_s);
    m_leftBoxLayout = new QVBoxLayout(m_leftBox);
    m_leftBoxLayout->setContentsMargins(0, 0, 0, 0);
    // The placeholder makes m_leftPanel non-null, so setLeftPanel below takes it out of the slot
    // and schedules its deletion.
    m_leftPanel = new PanelPlaceholder;
    m_leftBoxLayout->addWidget(m_leftPanel);
    row->addWidget(m_leftBox);

    m_divider = new HomeDivider;
    connect(m_divider, &HomeDivider::dragUpdate, this, &HomePage::onDividerDrag);
    // Hover is forwarded straight to layoutChanged because dividerHovered is part of the state
    // that layout listeners read.
    connect(m_divider, &HomeDivider::hoveredChanged, this, &HomePage::layoutChanged);
    row->addWidget(m_divider);

    m_mainArea = buildMainArea();
    m_session = new ArticleSession(this);
    // Direct: the previous article's last edits may still be on the counting thread; they are stored
    // before the record is replaced.
    connect(m_session, &ArticleSession::aboutToChange, this, &HomePage::syncCurArticle);
    connect(m_session, &ArticleSession::loaded, this, &HomePage::loadArticle);
    connect(m_session, &ArticleSession::notice, this, &HomePage::showSessionNotice);
    // Parented to the page, so it lives as long as the page does; each episode's text arrives as a
    // toast.
    auto *storeNotice = new StoreFailureNotice(this);
    connect(storeNotice, &StoreFailureNotice::episodeStarted, this, [](const QString &message) { showToast(message); });
    row->addWidget(m_mainArea, 1);

    // Runs only after buildMainArea, because it styles m_titleEdit and m_bodyEditor.
    applyEditorTheme();
    isDarkProvider().observe(this, [this] {
        applyEditorTheme();
        update();
    });
    // Applies the current size now; the observer below reacts only to later changes.
    m_bodyEditor->setEditorFontPixelSize(editorFontSizeProvider().get());
    editorFontSizeProvider().observe(this, [this] { m_bodyEditor->setEditorFontPixelSize(editorFontSizeProvider().get()); });

    // Built in its place: a panel built alone has the style sheet worked through all of it again when
    // it is put in.
    setLeftPanel(new LeftPanel(insertionCallback(), m_leftBox));
    connectAccount();
    wireHelpEntries();
    // First layout in the default TwoPanels mode at the initial width of 220; initLayoutMode may
    // replace the mode once the stored value is read.
    redraw();
}

// Writes the body's latest text into the session before the children are torn down. The filter is
// removed only while m_window still exists, as its QPointer reports.
HomePage::~HomePage()
{
    syncCurArticle();
    if (m_window)
        m_window->removeEventFilter(this);
}

QWidget *HomePage::buildMainArea()
{
    auto *area = new QWidget(this); // in place from the start, as the left panel
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    m_titleEdit = new QLineEdit;
    m_titleEdit->setObjectName(u"titleField"_s);
    m_titleEdit->setPlaceholderText(u"文章标题"_s);
    m_titleEdit->setFont(homeFont(16));
    m_titleEdit->setFrame(false);
    m_titleEdit->setTextMargins(10, 8, 10, 8);
    titleRow->addWidget(m_titleEdit, 1);
    titleRow->addSpacing(5);
    // The lambda reads m_switchButton only at click time, by which point the assignment has
    // finished; the menu is anchored to that button.
    m_switchButton = cIconBtn(u"切换文章"_s, u"topic"_s, [this] { showArticleSwitchMenu(m_switchButton); });
    m_cleanButton = cIconBtn(u"格式清理"_s, u"cleaning_services"_s, [this] { showCleanMenu(); });
    m_exportButton = cIconBtn(u"导出"_s, u"share"_s, [this] { onExport(); });
    titleRow->addWidget(m_switchButton);
    titleRow->addWidget(m_cleanButton);
    titleRow->addWidget(m_exportButton);
    layout->addLayout(titleRow);

    layout->addWidget(new HorizontalRule);

    auto *bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(6, 1, 8, 1);
    m_bodyEditor = new BodyEditor;
    m_bodyEditor->setObjectName(u"bodyEditor"_s);
    bodyBox->addWidget(m_bodyEditor);
    layout->addLayout(bodyBox, 1);
    // The feed watches the editor's document. Its edited and replaced signals go both to the saver
    // and to updateCounts, so the character count follows each edit at once. The paragraph count
    // is refreshed again when the saver reports paraCountChanged.
    m_feed = new BodyEditFeed(m_bodyEditor->document(), this);
    m_saver = new BodySaver(this);
    connect(m_feed, &BodyEditFeed::edited, m_saver, &BodySaver::apply);
    connect(m_feed, &BodyEditFeed::replaced, m_saver, &BodySaver::replaceAll);
    connect(m_feed, &BodyEditFeed::edited, this, &HomePage::updateCounts);
    connect(m_feed, &BodyEditFeed::replaced, this, &HomePage::updateCounts);
    connect(m_saver, &BodySaver::paraCountChanged, this, &HomePage::updateCounts);
    // Nothing is saved here: the edits already flow to the saver, so the shortcut only shows a
    // reminder toast.
    connect(m_bodyEditor, &BodyEditor::saveShortcutPressed, this, [] {
        showToast(u"砚栖会自动保存文章，无需手动保存哦"_s, std::nullopt, true);
    });

    m_bottomBar = new BottomToolBar;
    layout->addWidget(m_bottomBar);
    return area;
}

void HomePage::applyEditorTheme()
{
    const ColorScheme &s = currentScheme();
    // The title's box is the sheet's on every platform; the body, with all below it, is left out of Qt's
    // rule engine (it would go through it at start) and takes its colours from the palette.
    m_titleEdit->setStyleSheet(u"QLineEdit { border: none; background: transparent; color: %1; padding: 6px 9px; "
                               "selection-background-color: %2; selection-color: %3; }"_s
                                   .arg(s.onSurface.name(QColor::HexArgb), s.primaryContainer.name(QColor::HexArgb),
                                        s.onPrimaryContainer.name(QColor::HexArgb)));
    ThemeStyle::setPaletteColor(m_titleEdit, QPalette::PlaceholderText, s.outline);
    // A transparent Base lets the page's painted surface show behind the text.
    QPalette body = m_bodyEditor->palette();
    body.setColor(QPalette::Base, Qt::transparent);
    body.setColor(QPalette::Text, s.onSurface);
    body.setColor(QPalette::Highlight, s.primaryContainer);
    body.setColor(QPalette::HighlightedText, s.onPrimaryContainer);
    m_bodyEditor->setPalette(body);
    // The scroll bars take the sheet one by one, which keeps the editor itself out of style-sheet
    // handling.
    const QString scrollBars = ThemeStyle::scrollBarRules(s, isDarkProvider().get());
    m_bodyEditor->verticalScrollBar()->setStyleSheet(scrollBars);
    m_bodyEditor->horizontalScrollBar()->setStyleSheet(scrollBars);
}

void HomePage::paintEvent(QPaintEvent *)
{
    // Fills the whole page with the scheme's surface colour; the editor's transparent Base relies
    // on this fill.
    QPainter(this).fillRect(rect(), currentScheme().surface);
}

// ---- start-up -------------------------------------------------------------------------------------------

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started makes later shows, such as a restore after minimising, skip the start-up work.
    if (!m_started) {
        m_started = true;
        m_bodyEditor->setFocus();
        // Where a closing overlay puts the focus when the widget that had it is gone.
        if (OverlayHost *host = OverlayHost::instance())
            host->setFocusFallback(m_bodyEditor);
        start();
    }
}

void HomePage::start()
{
    // Window events: only resizes matter.
    m_window = window();
    // When the page is itself the top-level widget, window() returns this, so the filter goes on
    // the page instead.
    if (m_window && m_window != this)
        m_window->installEventFilter(this);
    else
        installEventFilter(this);
    // Never waits for the steps below, nor they for it.
    checkDailyFirstUse();
    // initArticle and initLayoutMode are also coroutines started without co_await. Each runs to
    // its first suspension, and then the next call proceeds.
    initArticle();
    initEditorCtrls();
    UserStatusHelper::instance().init();
    initLayoutMode();
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    // Both sources are accepted because start installs the filter on either the window or the
    // page. Every event, resize or not, still goes on to the base filter.
    if (event->type() == QEvent::Resize && (watched == m_window || watched == this))
        onWindowResize();
    return QWidget::eventFilter(watched, event);
}

// ---- editing area ---------------------------------------------------------------------------------------

void HomePage::initEditorCtrls()
{
    // The guard makes a second call do nothing, so each title change and trimmed body reaches the
    // session through one connection only.
    if (m_listening)
        return;
    m_listening = true;
    connect(m_titleEdit, &QLineEdit::textChanged, this, &HomePage::onTitleChanged);
    connect(m_saver, &BodySaver::trimmedChanged, this, &HomePage::onTrimmedBody);
}

qsizetype HomePage::charCount() const
{
    // The character count comes from the feed, which follows the document on the UI thread; the
    // paragraph count comes from the saver instead.
    return m_feed->length();
}

qsizetype HomePage::paraCount() const
{
    return m_saver->paraCount();
}

bool HomePage::isBodyIdle() const
{
    return m_saver->isIdle();
}

void HomePage::updateCounts()
{
    m_bottomBar->setCounts(paraCount(), charCount());
}

void HomePage::onTitleChanged(const QString &text)
{
    // The session gets the trimmed title, while the field keeps the spaces as typed.
    m_session->setTitle(TextUtils::trimmed(text));
}

void HomePage::onTrimmedBody(const QString &trimmed)
{
    // trimmedChanged already carries trimmed text, so it is passed on unchanged.
    m_session->setContent(trimmed);
}

void HomePage::syncCurArticle()
{
    // With no current article there is nothing to update. Otherwise the whole text is read from
    // the feed and trimmed here, without waiting for the saver's counting thread.
    if (curArticle())
        m_session->setContent(TextUtils::trimmed(m_feed->wholeText()));
}

void HomePage::insertText(const QString &text)
{
    // In SearchOnly the editing column is hidden, so a chosen result goes to the clipboard with a
    // toast instead of into the body.
    if (m_layoutMode == LayoutMode::SearchOnly) {
        QApplication::clipboard()->setText(text);
        showToast(u"已复制到剪贴板"_s);
        return;
    }
    m_bodyEditor->insertAtCursor(text);
    m_bodyEditor->setFocus();
}

std::function<void(const QString &)> HomePage::insertionCallback()
{
    // The search panel holds this callback. Through the QPointer, a call made after the page is
    // gone does nothing.
    QPointer<HomePage> self(this);
    return [self](const QString &text) {
        if (self)
            self->insertText(text);
    };
}

void HomePage::showCleanMenu()
{
    showFormatCleanMenu(m_cleanButton, m_bodyEditor);
}

void HomePage::onExport()
{
    if (!curArticle())
        return;
    // Syncing first makes the emptiness test see text typed a moment ago. Export is refused only
    // when both the title and the content are empty.
    syncCurArticle();
    if (curArticle()->title.isEmpty() && curArticle()->content.isEmpty()) {
        showToast(ExportTexts::emptyArticle());
        return;
    }
    showExportDialog(curArticle()->id);
}

// ---- layout ---------------------------------------------------------------------------------------------

void HomePage::setLeftPanel(QWidget *panel)
{
    // A null panel, or the panel already in place, is ignored; re-adding the current one would
    // otherwise schedule it for deletion.
    if (!panel || panel == m_leftPanel)
        return;
    if (m_leftPanel) {
        m_leftBoxLayout->removeWidget(m_leftPanel);
        // The old panel is deleted later, from the event loop, after it has left the slot's
        // layout.
        m_leftPanel->deleteLater();
    }
    m_leftPanel = panel;
    m_leftBoxLayout->addWidget(panel);
}

bool HomePage::dividerHovered() const
{
    return m_divider->isHovered();
}

void HomePage::redraw()
{
    // TwoPanels shows all three parts. WritingOnly hides the slot and the divider. SearchOnly
    // hides the divider and the main area, so the divider shows only in TwoPanels.
    m_leftBox->setVisible(m_layoutMode != LayoutMode::WritingOnly);
    m_divider->setVisible(m_layoutMode == LayoutMode::TwoPanels);
    m_mainArea->setVisible(m_layoutMode != LayoutMode::SearchOnly);
    if (m_layoutMode == LayoutMode::SearchOnly) {
        // In SearchOnly the fixed width is lifted and stretch 1 lets the slot fill the row. In the
        // other modes the slot is fixed to the rounded panel width, so 220.4 becomes 220.
        m_leftBox->setMinimumWidth(0);
        m_leftBox->setMaximumWidth(QWIDGETSIZE_MAX);
        m_row->setStretchFactor(m_leftBox, 1);
    } else {
        m_leftBox->setFixedWidth(qRound(m_leftPanelWidth));
        m_row->setStretchFactor(m_leftBox, 0);
    }
    updateCounts();
    Q_EMIT layoutChanged();
}

QCoro::Task<> HomePage::initLayoutMode()
{
    // The page may be destroyed while the store read is pending, so self is checked after the
    // await.
    QPointer<HomePage> self(this);
    std::optional<QString> stored;
    try {
        // A failed read is logged and treated like a missing value, which leaves the current
        // layout in place.
        stored = co_await DbHelper::instance().getKV(KvKey::layoutMode);
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading the layout mode failed:" << e.what();
    }
    if (!self || !stored)
        co_return;
    // Not one of ours: stay in the two-panel layout.
    if (const std::optional<LayoutMode> mode = layoutModeFromText(*stored)) {
        m_layoutMode = *mode;
        redraw();
    }
}

void HomePage::updateLayoutMode(LayoutMode mode)
{
    m_layoutMode = mode;
    redraw();
    // The new mode is written to the store after the redraw; the write is not awaited.
    DbHelper::instance().setKV(KvKey::layoutMode, layoutModeText(mode));
}

void HomePage::showLayoutMenu(QWidget *anchor)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host || !anchor)
        return;
    // A new card is built on every opening and handed to the overlay host with the layout tag.
    auto *card = new CMenuCard;
    card->setFixedWidth(100);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    QPointer<HomePage> self(this);
    // item captures layout by reference and is called only below, while layout is alive. Each
    // row's click lambda captures self and mode by value, because it runs later.
    const auto item = [&](const QString &label, LayoutMode mode) {
        layout->addWidget(articleSwitchItem(label, m_layoutMode == mode, [self, mode] {
            if (!self)
                return;
            self->updateLayoutMode(mode);
            // Tells the user once, as the mode is chosen, that clicking a card in SearchOnly
            // copies instead of inserting.
            if (mode == LayoutMode::SearchOnly)
                showToast(u"仅查询模式下，点击卡片为复制内容\n不会添加到文章中"_s);
            // Dismissing by tag closes only this layout overlay.
            if (OverlayHost *h = OverlayHost::instance())
                h->dismiss(OverlayTag::layout);
        }));
    };
    item(u"双栏布局"_s, LayoutMode::TwoPanels);
    item(u"仅写作"_s, LayoutMode::WritingOnly);
    item(u"仅查询"_s, LayoutMode::SearchOnly);
    AttachOptions options;
    options.side = Qt::BottomEdge;
    options.align = Qt::AlignCenter;
    options.maskClosesIt = true;
    options.dimMask = true;
    host->showAttached(OverlayTag::layout, anchor, card, options);
}

void HomePage::onWindowResize()
{
    const QWidget *win = m_window ? m_window.data() : window();
    // The maximum is half the window width: a 900-wide window allows up to 450. A wider current
    // panel is cut back to that maximum before the redraw.
    m_leftPanelMaxWidth = win->width() * 0.5;
    if (m_leftPanelWidth > m_leftPanelMaxWidth)
        m_leftPanelWidth = m_leftPanelMaxWidth;
    redraw();
    // The window size is written to the store on every resize event.
    DbHelper::instance().saveWindowSize(QSizeF(win->size()));
}

void HomePage::onDividerDrag(double delta, double windowX)
{
    // A step is ignored while the pointer is 15 or more units from the panel's right edge. For
    // example, with a width of 220 a pointer at 236 is out of reach.
    if (std::abs(windowX - m_leftPanelWidth) >= dividerReach)
        return; // the pointer has left the divider
    const double width = m_leftPanelWidth + delta;
    // Both bounds are exclusive, and a step that would reach 175 or the maximum is dropped whole,
    // not clamped, so the width stays where it was.
    if (width <= leftPanelMinWidth || width >= m_leftPanelMaxWidth)
        return;
    m_leftPanelWidth = width;
    redraw();
}

void HomePage::showCloseDialog()
{
    // The confirmation runs later, so the window is held through a QPointer and is closed only if
    // it still exists.
    QPointer<QWidget> win = window();
    showVerifyDialog(u"确认退出吗？文章将保存在本地数据库中。"_s, [win] {
        if (win)
            win->close();
    });
}
