// Choosing, creating and switching the current article, and the article switch menu.
#include "home_page.h"

#include "body_editor.h"
#include "body_mirror.h"
#include "body_saver.h"
#include "dialog_kit.h"
#include "home_builders.h"
#include "overlay_host.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The tallest the article list grows; past this the list scrolls inside the menu.
constexpr int kSwitchListMaxHeight = 300;
} // namespace

void HomePage::loadArticle(const Article &article)
{
    m_titleEdit->setText(article.title);
    // A fresh undo history per article: undo never brings one article's text into another's record.
    m_bodyEditor->loadText(article.content);
    // The saver starts from the editor's own text (block separators as line feeds), while
    // article.content serves as the saved trimmed body that later edits are compared against.
    m_saver->reset(m_feed->wholeText(), article.content);
    updateCounts();
    redraw();
    // A titled article puts the caret at the end of the body, scrolled into view; an untitled one
    // sends focus to the title field.
    if (!article.title.isEmpty()) {
        m_bodyEditor->setFocus();
        m_bodyEditor->moveCursor(QTextCursor::End);
        m_bodyEditor->ensureCursorVisible();
    } else {
        m_titleEdit->setFocus();
    }
    Q_EMIT curArticleChanged();
}

void HomePage::showSessionNotice(ArticleSession::Notice notice)
{
    switch (notice) {
    case ArticleSession::Notice::SwitchedToEmpty:
        showToast(u"已切换至新的空白文章"_s);
        // Also dismisses the overlay named "menu" if one is shown.
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(u"menu"_s);
        return;
    case ArticleSession::Notice::LastArticleMissing:
        showAlertDialog(u"获取上次打开文章失败，请手动选择或新建文章"_s);
        return;
    case ArticleSession::Notice::CreateFailed:
        showAlertDialog(u"新建文章失败，请稍后重试"_s);
        return;
    case ArticleSession::Notice::ListFailed:
        showToast(u"获取文章列表失败，请稍后重试"_s);
        return;
    }
}

// This and the article operations below are forwarded to the session, which holds the current
// article.
const std::optional<Article> &HomePage::curArticle() const
{
    return m_session->curArticle();
}

QCoro::Task<> HomePage::initArticle()
{
    return m_session->initArticle();
}

void HomePage::updateCurArticle(const Article &article)
{
    m_session->updateCurArticle(article);
}

QCoro::Task<> HomePage::createNewArticle(QList<AtcInfo> ls)
{
    return m_session->createNewArticle(std::move(ls));
}

QCoro::Task<bool> HomePage::switchToAtticle(qint64 id)
{
    return m_session->switchToAtticle(id);
}

QCoro::Task<> HomePage::newArticleFromMenu()
{
    return m_session->newArticleFromLs();
}

double HomePage::getAtcSwtichMenuWidth(const QStringList &titles)
{
    qsizetype longest = 0;
    for (const QString &title : titles)
        longest = std::max(longest, title.size());
    // 18 units per character of the longest title plus 20, held between 120 and 200: 5 characters
    // give 110, raised to 120; 8 give 164; 12 give 236, cut to 200.
    return std::clamp(18.0 * double(longest) + 20.0, 120.0, 200.0);
}

QCoro::Task<> HomePage::showArticleSwitchMenu(QWidget *anchor)
{
    QPointer<HomePage> self(this);
    QPointer<QWidget> anchorGuard(anchor);
    const std::optional<QList<AtcInfo>> read = co_await m_session->readAtcInfoLs();
    OverlayHost *host = OverlayHost::instance();
    // The page, the anchor or the overlay host may be gone once the list arrives, so each is
    // checked after the await; a failed read or a hidden page shows nothing.
    if (!self || !read || !anchorGuard || !host || !isVisible())
        co_return;
    const QList<AtcInfo> &ls = *read;

    QStringList titles;
    for (const AtcInfo &info : ls)
        titles.append(info.title);

    auto *card = new CMenuCard;
    card->setObjectName(u"articleSwitchMenu"_s);
    card->setFixedWidth(qRound(getAtcSwtichMenuWidth(titles)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The list is captured by value, so the action still has it after the menu and this coroutine
    // are gone.
    column->addWidget(cMenuItemBtn(u"新建文章"_s, [self, ls] {
        if (!self)
            return;
        self->createNewArticle(ls);
        if (OverlayHost *h = OverlayHost::instance())
            h->dismiss(u"menu"_s);
    }));
    column->addWidget(cMenuDivider());

    auto *list = new QWidget;
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    const std::optional<Article> &cur = curArticle();
    // With no current article no row is marked, because the selected flag also requires cur.
    const qint64 currentId = cur ? cur->id : -1;
    for (const AtcInfo &info : ls) {
        // An empty title gets a fixed label, so the row is never blank.
        const QString label = info.title.isEmpty() ? u"【空标题】"_s : info.title;
        const qint64 id = info.id;
        listLayout->addWidget(articleSwitchItem(label, cur && info.id == currentId, [self, id] {
            if (self)
                self->switchFromMenu(id);
        }));
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"articleSwitchList"_s);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // The list is sized first so its hint is its real height; the scroll area takes that height up
    // to kSwitchListMaxHeight.
    list->adjustSize();
    scroll->setFixedHeight(std::min(list->sizeHint().height(), kSwitchListMaxHeight));
    column->addWidget(scroll);

    column->addWidget(cMenuDivider());
    column->addWidget(cMenuItemBtn(u"管理文章"_s, [] {
        // The article manager comes with its own dialog.
        if (OverlayHost *h = OverlayHost::instance())
            h->dismiss(u"menu"_s);
    }));

    AttachOptions options;
    options.side = Qt::BottomEdge;
    options.align = Qt::AlignCenter;
    options.maskClosesIt = true;
    options.dimMask = false;
    // Shown below the anchor and centred on it, over an undimmed mask whose click closes it.
    co_await host->showAttached(u"menu"_s, anchorGuard, card, options);
}

QCoro::Task<> HomePage::switchFromMenu(qint64 id)
{
    QPointer<HomePage> self(this);
    const bool switched = co_await switchToAtticle(id);
    // The page may be destroyed while the switch is under way.
    if (!self)
        co_return;
    // A successful switch closes the menu; a failed one leaves it open and shows the alert.
    if (switched) {
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(u"menu"_s);
        co_return;
    }
    showAlertDialog(u"切换文章失败，该篇文章可能已损坏"_s);
}
