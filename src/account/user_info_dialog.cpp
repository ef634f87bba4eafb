/*
 * Builds the account details card and the login-expired alert, plus the coroutines that show them
 * as overlays under a tag, and the logout flow. UserInfoDialog fills its labels from
 * userInfoProvider once at construction and then again whenever the provider changes. Its refresh
 * button therefore only has to fetch the account with getUserInfo; storing the result through the
 * provider redraws the card. goLogout clears the login locally only after the service answers
 * user/logout successfully. TokenOutDialog's button runs the local logout to completion before it
 * closes itself and every other dialog.
 */
#include "user_info_dialog.h"

#include "account_texts.h"
#include "account_utils.h"
#include "change_psw_dialog.h"
#include "dialog_kit.h"
#include "http_mgr.h"
#include "login_or_regist_dialog.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "user_status_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The caption keeps its natural width and never wraps. The value takes every remaining pixel
// through stretch 1 and is right-aligned, so a long value is shortened within its own label rather
// than crowding the caption. Both sit 30 px apart.
QWidget *infoRow(const QString &label, QLabel *value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    QLabel *caption = CText(label, {.color = accountSecondaryColor(), .size = 14});
    caption->setWordWrap(false);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(caption);
    layout->addSpacing(30);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(value, 1);
    return row;
}

// A 1 px rule in the secondary colour at alpha 70 of 255. HexArgb keeps that alpha in the style
// sheet, because QColor::name() by default writes #RRGGBB and would drop it.
QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QColor color = accountSecondaryColor();
    color.setAlpha(70);
    line->setStyleSheet(u"background-color: %1; border: none;"_s.arg(color.name(QColor::HexArgb)));
    return line;
}

// Does nothing when there is no overlay host.
void dismiss(const QString &tag)
{
    if (OverlayHost *host = OverlayHost::instance())
        host->dismiss(tag);
}

} // namespace

UserInfoDialog::UserInfoDialog(QWidget *parent) : AccountCard(260, QMargins(15, 15, 15, 10), parent)
{
    QVBoxLayout *layout = content();
    layout->addWidget(cDialogTitile(u"账户详情"_s));
    layout->addSpacing(20);
    // A long address is shortened in the middle; the tool tip holds all of it.
    m_mail = CText(QString(), {.overflow = Qt::ElideMiddle, .size = 14});
    m_date = CText(QString(), {.overflow = Qt::ElideRight, .size = 14});
    layout->addWidget(infoRow(u"邮箱"_s, m_mail));
    layout->addWidget(divider());
    layout->addWidget(infoRow(u"注册时间"_s, m_date));
    layout->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    m_changePsw = cTextButton(u"修改密码"_s);
    m_refresh = cTextButton(u"刷新"_s);
    m_back = cFilledButton(u"返回"_s);
    buttons->addWidget(m_changePsw);
    buttons->addSpacing(5);
    buttons->addWidget(m_refresh);
    buttons->addSpacing(5);
    buttons->addWidget(m_back);
    layout->addLayout(buttons);

    // The returned task is started and not awaited; the click handler returns at once.
    connect(m_changePsw, &QPushButton::clicked, this, [this] { goChangePsw(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_refreshing.isBusy())
            return;
        // The coroutine takes the dialog as a parameter instead of capturing it. A lambda's
        // captures die with the temporary lambda at its first suspension, but parameters are
        // copied into the coroutine frame. The hold spans the await, so the busy check above
        // ignores clicks until the fetch ends.
        [](UserInfoDialog *self) -> QCoro::Task<> {
            BusyFlag::Hold hold(&self->m_refreshing, self);
            co_await getUserInfo();
        }(this);
    });
    connect(m_back, &QPushButton::clicked, this, [] { dismiss(AccountTexts::infoTag); });

    // Filled now for the current account, then again on each later change.
    redraw();
    userInfoProvider().observe(this, [this] { redraw(); });
}

void UserInfoDialog::redraw()
{
    const UserInfo info = userInfoProvider().get();
    m_mail->setText(info.mail);
    m_mail->setToolTip(info.mail);
    m_date->setText(registDateText(info.registDate));
}

QCoro::Task<> UserInfoDialog::goChangePsw()
{
    auto *dialog = new ChangePswDialog;
    co_await showAccountDialog(AccountTexts::changeTag, dialog, dialog->curPswField());
}

// Without an overlay host, nothing is shown. When nobody is logged in, the login dialog is shown
// instead, and the details do not open after that login completes.
QCoro::Task<> showUserInfoDialog()
{
    OverlayHost *host = OverlayHost::instance();
    if (!host)
        co_return;
    if (!userInfoProvider().get().isLoggedIn()) {
        showToast(AccountTexts::pleaseLogin);
        co_await showLoginOrRegistDialog();
        co_return;
    }
    auto *dialog = new UserInfoDialog;
    co_await showAccountDialog(AccountTexts::infoTag, dialog, dialog->backButton());
}

// The confirmation callback starts the request without awaiting it.
void goLogout()
{
    showVerifyDialog(u"确认退出登录吗？"_s, [] {
        []() -> QCoro::Task<> {
            // Declared outside the block so it outlives the loading guard. The spinner is
            // therefore gone before the toast appears, whether the request succeeded or not.
            HttpResult result;
            {
                LoadingGuard loading;
                result = co_await HttpMgr::instance().get(u"user/logout"_s);
            }
            // Only a confirmed logout ends the login here; a failure was already shown by the client.
            if (!result.ok)
                co_return;
            showToast(u"已退出登录"_s);
            UserStatusHelper::instance().logout();
        }();
    });
}

// The card has no side padding, so the title, text and button row each add their own 15 px at the
// sides.
TokenOutDialog::TokenOutDialog(const QString &message, QWidget *parent)
    : AccountCard(300, QMargins(0, 0, 0, 15), parent)
{
    QVBoxLayout *layout = content();
    auto *title = new QWidget;
    auto *titleLayout = new QVBoxLayout(title);
    titleLayout->setContentsMargins(15, 15, 15, 15);
    titleLayout->addWidget(cDialogTitile(u"提示"_s));
    layout->addWidget(title);
    auto *text = CText(message, {.size = 14});
    text->setContentsMargins(15, 0, 15, 0);
    layout->addWidget(text);
    layout->addSpacing(15);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(15, 0, 15, 0);
    row->addStretch(1);
    m_ok = cFilledButton(u"好的"_s);
    row->addWidget(m_ok);
    layout->addLayout(row);
    // m_closing turns a second click into a no-op. It is never reset, because the dialog is about
    // to be dismissed.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_closing)
            return;
        m_closing = true;
        []() -> QCoro::Task<> {
            // Awaited first, so the login is already cleared when the dialogs close.
            co_await UserStatusHelper::instance().logout();
            if (OverlayHost *host = OverlayHost::instance()) {
                host->dismiss(AccountTexts::tokenOutTag);
                host->dismissAllDialogs();
            }
        }();
    });
}

// The message is taken by value so the coroutine frame owns a copy while it waits.
QCoro::Task<> showTokenOutDialog(QString message)
{
    OverlayHost *host = OverlayHost::instance();
    // Requests that fail together would otherwise stack one expired-login dialog per request.
    if (!host || host->isShown(AccountTexts::tokenOutTag))
        co_return;
    auto *dialog = new TokenOutDialog(message);
    co_await showAccountDialog(AccountTexts::tokenOutTag, dialog, dialog->okButton());
}
