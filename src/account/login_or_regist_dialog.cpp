/*
 * Runs the two-tab login and registration card. m_curTab mirrors the tab index. redraw shows the
 * code row only on the registration tab and the forgot link only on login. The submit button sends
 * either tab through submit, which checks the entries, encrypts the password, posts it and, on
 * success, stores the token, loads the user info and closes the card. All requests share one
 * BusyFlag, so a press while one is pending does nothing.
 */
#include "login_or_regist_dialog.h"

#include "account_log.h"
#include "account_requests.h"
#include "account_texts.h"
#include "account_utils.h"
#include "app_fonts.h"
#include "build_settings.h"
#include "color_scheme.h"
#include "db_helper.h"
#include "kv_keys.h"
#include "dialog_kit.h"
#include "overlay_host.h"
#include "reset_psw_dialog.h"
#include "state_cells.h"
#include "user_status_helper.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The reset card reads this same key, so both cards prefill the last mail tried here.
const QString &lastEmailKey = KvKey::lastEmail;

// The selected tab is larger and bold, in the primary color with a 2-pixel underline; the others
// use the secondary surface color.
QString tabBarStyle()
{
    const ColorScheme &s = ColorScheme::forDark(isDarkProvider().get());
    return u"QTabBar::tab { background: transparent; border: none; padding: 6px 0px; color: %1; font-size: 14px; }"
           u"QTabBar::tab:selected { color: %2; font-size: 17px; font-weight: bold; border-bottom: 2px solid %2; }"_s
        .arg(s.onSurfaceVariant.name(), s.primary.name());
}

} // namespace

LoginOrRegistDialog::LoginOrRegistDialog(QWidget *parent) : AccountCard(280, QMargins(20, 12, 20, 16), parent)
{
    QVBoxLayout *layout = content();
    m_tabs = new QTabBar;
    m_tabs->addTab(u"登录"_s);
    m_tabs->addTab(u"注册"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFont(AppFonts::oppo());
    // Tab focus only: the tab bar joins the card's Tab cycle, but a click does not move focus to
    // it.
    m_tabs->setFocusPolicy(Qt::TabFocus);
    m_tabs->setStyleSheet(tabBarStyle());
    // Tied to the tab bar, so the restyling stops when the tab bar is destroyed.
    isDarkProvider().observe(m_tabs, [tabs = m_tabs] { tabs->setStyleSheet(tabBarStyle()); });
    layout->addWidget(m_tabs);
    layout->addSpacing(14);

    m_mail = new AccountField(AccountTexts::mailHint, u"mail"_s);
    layout->addWidget(m_mail);
    layout->addSpacing(10);
    m_psw = new AccountField(u"请输入密码"_s, u"lock"_s, AccountField::Password);
    layout->addWidget(m_psw);
    layout->addSpacing(10);
    m_codeRow = new MailCodeRow;
    layout->addWidget(m_codeRow);

    m_forgotRow = new QWidget;
    auto *forgotLayout = new QHBoxLayout(m_forgotRow);
    forgotLayout->setContentsMargins(0, 0, 0, 0);
    forgotLayout->addStretch(1);
    m_forgot = cTextButton(u"忘记密码?"_s);
    QFont small = m_forgot->font();
    small.setPixelSize(12);
    m_forgot->setFont(small);
    m_forgot->setStyleSheet(u"color: %1;"_s.arg(accountSecondaryColor().name()));
    forgotLayout->addWidget(m_forgot);
    layout->addWidget(m_forgotRow);

    m_errLine = new ErrorLineSlot;
    layout->addWidget(m_errLine);
    layout->addSpacing(14);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_back = cTextButton(u"返回"_s);
    m_submit = cFilledButton(QString());
    row->addWidget(m_back);
    row->addWidget(m_submit, 1);
    layout->addLayout(row);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_curTab = index;
        redraw();
    });
    connect(m_codeRow->sendButton(), &QPushButton::clicked, this, [this] { goSendMailCode(); });
    connect(m_forgot, &QPushButton::clicked, this, [this] { goResetPsw(); });
    connect(m_submit, &QPushButton::clicked, this, [this] {
        if (m_curTab == 0)
            goLogin();
        else
            goRegist();
    });
    // Stops a running countdown, then closes whatever is shown under the login tag.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_codeRow->countdown()->stop();
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(AccountTexts::loginTag);
    });

    // initLastEmail is not awaited; the mail field fills in once the stored value arrives.
    redraw();
    initLastEmail();
}

void LoginOrRegistDialog::redraw()
{
    const bool regist = m_curTab == 1;
    m_codeRow->setVisible(regist);
    m_forgotRow->setVisible(!regist);
    m_submit->setText(regist ? u"立即注册"_s : u"立刻登录"_s);
}

void LoginOrRegistDialog::setErrMsg(const QString &message)
{
    m_errLine->setMessage(message);
}

QCoro::Task<> LoginOrRegistDialog::initLastEmail()
{
    // The key-value read may finish after the card is gone; without a stored value the field keeps
    // what it had.
    QPointer<LoginOrRegistDialog> self(this);
    const std::optional<QString> stored = co_await DbHelper::instance().getKV(lastEmailKey);
    if (self && stored)
        self->m_mail->setText(*stored);
}

bool LoginOrRegistDialog::checkMailAndPwd()
{
    const QString mail = m_mail->text().trimmed();
    const QString psw = m_psw->text().trimmed();
    const QString problem = mailAndPswProblem(mail, psw, u"请输入密码"_s);
    if (problem.isEmpty())
        return true;
    // The problem is shown as a toast, not in the error line.
    showToast(problem);
    return false;
}

QCoro::Task<> LoginOrRegistDialog::goSendMailCode()
{
    // No request goes out while one is pending, while the countdown still runs, or while mail or
    // password fail the checks.
    if (m_busy.isBusy() || m_codeRow->countdown()->isCounting() || !checkMailAndPwd())
        co_return;
    QPointer<LoginOrRegistDialog> self(this);
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["mail"] = jsonText(m_mail->text().trimmed());
    body["type"] = BuildSettings::mailCodeTypeRegist;
    const AccountAnswer answer = co_await postAccountRequest(u"auth/mail-code"_s, std::move(body));
    if (!self)
        co_return;
    // A refusal shows the service's message and leaves the countdown off, so the send button works
    // again.
    if (answer.kind == AccountAnswer::Refused) {
        showToast(answer.msg);
        co_return;
    }
    if (answer.kind == AccountAnswer::Accepted)
        showToast(AccountTexts::codeSent);
    // Also after a transport failure: the code may have been sent all the same.
    m_codeRow->countdown()->start();
}

QCoro::Task<> LoginOrRegistDialog::goLogin()
{
    co_await submit(false);
}

QCoro::Task<> LoginOrRegistDialog::goRegist()
{
    co_await submit(true);
}

// Shared by both tabs; regist adds the code checks and the code field and picks the endpoint.
QCoro::Task<> LoginOrRegistDialog::submit(bool regist)
{
    if (m_busy.isBusy())
        co_return;
    const QString mail = m_mail->text().trimmed();
    // Remembered at every attempt, before any check; not waited for.
    if (mail.isEmpty())
        DbHelper::instance().delKV(lastEmailKey);
    else
        DbHelper::instance().setKV(lastEmailKey, mail);

    if (!checkMailAndPwd())
        co_return;
    const QString code = m_codeRow->code();
    // The code row takes digits only, at most 6, so for example "12345" fails here on length.
    if (regist) {
        if (code.isEmpty()) {
            showToast(u"请输入邮箱验证码"_s);
            co_return;
        }
        if (code.size() != 6) {
            showToast(u"验证码长度不对"_s);
            co_return;
        }
    }
    // encryptPsw yields the cipher text, absent on failure, paired with the iv sent beside it.
    const auto encrypted = encryptPsw(m_psw->text().trimmed());
    const std::optional<QString> psw = encrypted.first;
    const QString iv = encrypted.second;
    if (!psw) {
        setErrMsg(regist ? AccountTexts::encryptFailed : u"密码加密失败，可能是使用了非常规字符"_s);
        co_return;
    }
    setErrMsg(QString());

    QPointer<LoginOrRegistDialog> self(this);
    // Taken only after all local checks, so a refused entry never leaves the flag set.
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["mail"] = jsonText(mail);
    body["psw"] = jsonText(*psw);
    if (regist)
        body["code"] = jsonText(code);
    body["iv"] = jsonText(iv);
    const AccountAnswer answer = co_await postAccountRequest(regist ? u"auth/regist"_s : u"auth/login"_s, std::move(body));
    // With no answer the card stays as it is, without a new error line.
    if (answer.kind == AccountAnswer::NoAnswer)
        co_return;
    if (answer.kind == AccountAnswer::Refused) {
        if (self)
            self->setErrMsg(answer.msg);
        co_return;
    }
    const QString token = tokenOf(answer);
    if (token.isEmpty()) {
        // Storing a missing token would log the writer in with nothing; the service broke its contract.
        qCDebug(lcAccount) << "accepted login answer without a token";
        if (self)
            self->setErrMsg(u"登录失败，请稍后再试"_s);
        co_return;
    }
    // The token, the toast and the user-info load do not use the card, so a login completes even
    // if the card was closed meanwhile. Only the error line and the dismissal need self.
    UserStatusHelper::instance().updateToken(token);
    showToast(regist ? u"注册成功"_s : u"登录成功"_s);
    co_await getUserInfo();
    if (OverlayHost *host = OverlayHost::instance(); host && self)
        host->dismissContaining(self);
}

// Opens the reset card over this one and waits until it is dismissed. It then switches back to the
// login tab, which redraws through currentChanged.
QCoro::Task<> LoginOrRegistDialog::goResetPsw()
{
    OverlayHost *host = OverlayHost::instance();
    if (!host)
        co_return;
    QPointer<LoginOrRegistDialog> self(this);
    auto *dialog = new ResetPswDialog;
    co_await showAccountDialog(AccountTexts::resetTag, dialog, dialog->mailField());
    if (self)
        self->m_tabs->setCurrentIndex(0);
}

QCoro::Task<> showLoginOrRegistDialog()
{
    auto *dialog = new LoginOrRegistDialog;
    co_await showAccountDialog(AccountTexts::loginTag, dialog, dialog->mailField());
}
