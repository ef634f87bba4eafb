/*
 * Implements the reset-password and change-password cards. The reset card prefills the last mail
 * and asks for a reset code with the row's countdown. It posts mail, code and the encrypted new
 * password, and on success closes itself. The change card checks current, new and repeated
 * password locally and posts both passwords encrypted with their own ivs; on success it logs out
 * and closes all dialogs. Both cards report problems in their error line and hold a BusyFlag while
 * a request is pending.
 */
#include "change_psw_dialog.h"
#include "reset_psw_dialog.h"

#include "account_requests.h"
#include "account_texts.h"
#include "account_utils.h"
#include "build_settings.h"
#include "db_helper.h"
#include "kv_keys.h"
#include "dialog_kit.h"
#include "overlay_host.h"
#include "user_status_helper.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Buttons are pushed to the right edge, 8 pixels apart.
QHBoxLayout *cancelOkRow(QPushButton *cancel, QPushButton *ok)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}

// Leaves 10 pixels under the field.
void addField(QVBoxLayout *layout, QWidget *field)
{
    layout->addWidget(field);
    layout->addSpacing(10);
}

} // namespace

ResetPswDialog::ResetPswDialog(QWidget *parent) : AccountCard(280, QMargins(20, 16, 20, 16), parent)
{
    QVBoxLayout *layout = content();
    layout->addWidget(cDialogTitile(u"重置密码"_s));
    layout->addSpacing(16);
    m_mail = new AccountField(AccountTexts::mailHint, u"mail"_s);
    addField(layout, m_mail);
    m_psw = new AccountField(u"请输入新密码"_s, u"lock"_s, AccountField::Password);
    addField(layout, m_psw);
    m_codeRow = new MailCodeRow;
    layout->addWidget(m_codeRow);
    m_errLine = new ErrorLineSlot;
    layout->addWidget(m_errLine);
    layout->addSpacing(14);
    m_cancel = cTextButton(u"取消"_s);
    m_ok = cFilledButton(u"确定"_s);
    layout->addLayout(cancelOkRow(m_cancel, m_ok));

    connect(m_codeRow->sendButton(), &QPushButton::clicked, this, [this] { goSendMailCode(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { goCheckAndResetPsw(); });
    // Stops the countdown first, then dismisses the overlay entry holding this card.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_codeRow->countdown()->stop();
        if (OverlayHost *host = OverlayHost::instance())
            host->dismissContaining(this);
    });
    // Not awaited; fills the mail field once the stored last mail arrives, if the card still
    // exists.
    initLastEmail();
}

QCoro::Task<> ResetPswDialog::initLastEmail()
{
    QPointer<ResetPswDialog> self(this);
    const std::optional<QString> stored = co_await DbHelper::instance().getKV(KvKey::lastEmail);
    if (self && stored)
        self->m_mail->setText(*stored);
}

// Unlike the login card, the problem goes to the error line and no toast is shown.
bool ResetPswDialog::checkMailAndPwd()
{
    const QString mail = m_mail->text().trimmed();
    const QString psw = m_psw->text().trimmed();
    const QString problem = mailAndPswProblem(mail, psw, u"请输入新密码"_s);
    if (problem.isEmpty())
        return true;
    m_errLine->setMessage(problem);
    return false;
}

QCoro::Task<> ResetPswDialog::goSendMailCode()
{
    // The same three guards as on the login card: a pending request, a running countdown, and a
    // failed mail or password check.
    if (m_busy.isBusy() || m_codeRow->countdown()->isCounting() || !checkMailAndPwd())
        co_return;
    QPointer<ResetPswDialog> self(this);
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["mail"] = jsonText(m_mail->text().trimmed());
    body["type"] = BuildSettings::mailCodeTypeReset;
    const AccountAnswer answer = co_await postAccountRequest(u"auth/mail-code"_s, std::move(body));
    if (!self)
        co_return;
    if (answer.kind == AccountAnswer::Refused) {
        m_errLine->setMessage(answer.msg);
        co_return;
    }
    // A success clears an earlier error. After a transport failure the countdown still starts
    // below, just as after a success.
    if (answer.kind == AccountAnswer::Accepted) {
        m_errLine->setMessage(QString());
        showToast(AccountTexts::codeSent);
    }
    m_codeRow->countdown()->start();
}

QCoro::Task<> ResetPswDialog::goCheckAndResetPsw()
{
    // Checks in order: mail and password, then an empty code, then a code length other than 6. An
    // encryption failure also stops before any request.
    if (m_busy.isBusy() || !checkMailAndPwd())
        co_return;
    const QString code = m_codeRow->code();
    if (code.isEmpty()) {
        m_errLine->setMessage(u"验证码不能为空"_s);
        co_return;
    }
    if (code.size() != 6) {
        m_errLine->setMessage(u"验证码长度不正确"_s);
        co_return;
    }
    const auto encrypted = encryptPsw(m_psw->text().trimmed());
    const std::optional<QString> psw = encrypted.first;
    const QString iv = encrypted.second;
    if (!psw) {
        m_errLine->setMessage(AccountTexts::encryptFailed);
        co_return;
    }
    QPointer<ResetPswDialog> self(this);
    // Taken after the local checks, so those never leave the flag set.
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["mail"] = jsonText(m_mail->text().trimmed());
    body["code"] = jsonText(code);
    body["new_psw"] = jsonText(*psw);
    body["iv"] = jsonText(iv);
    const AccountAnswer answer = co_await postAccountRequest(u"auth/reset-psw"_s, std::move(body));
    // Without an answer, or with the card gone, nothing more happens.
    if (!self || answer.kind == AccountAnswer::NoAnswer)
        co_return;
    if (answer.kind == AccountAnswer::Refused) {
        m_errLine->setMessage(answer.msg);
        co_return;
    }
    // The alert is awaited first, then the countdown is stopped and the card dismissed.
    co_await showAlertDialog(u"密码重置成功，请重新登录"_s);
    if (!self)
        co_return;
    self->m_codeRow->countdown()->stop();
    if (OverlayHost *host = OverlayHost::instance())
        host->dismissContaining(self);
}

// No code row here. The repeat field has no spacing under it, so the error line sits right below.
ChangePswDialog::ChangePswDialog(QWidget *parent) : AccountCard(280, QMargins(20, 16, 20, 16), parent)
{
    QVBoxLayout *layout = content();
    layout->addWidget(cDialogTitile(u"修改密码"_s));
    layout->addSpacing(16);
    m_cur = new AccountField(u"请输入当前密码"_s, u"lock_open"_s, AccountField::Password);
    addField(layout, m_cur);
    m_new = new AccountField(u"请输入新密码"_s, u"lock"_s, AccountField::Password);
    addField(layout, m_new);
    m_re = new AccountField(u"请再次输入新密码"_s, u"lock"_s, AccountField::Password);
    layout->addWidget(m_re);
    m_errLine = new ErrorLineSlot;
    layout->addWidget(m_errLine);
    layout->addSpacing(14);
    m_cancel = cTextButton(u"取消"_s);
    m_ok = cFilledButton(u"确定"_s);
    layout->addLayout(cancelOkRow(m_cancel, m_ok));

    connect(m_ok, &QPushButton::clicked, this, [this] { goCheckAndChangePsw(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (OverlayHost *host = OverlayHost::instance())
            host->dismissContaining(this);
    });
}

QCoro::Task<> ChangePswDialog::goCheckAndChangePsw()
{
    if (m_busy.isBusy())
        co_return;
    const QString cur = m_cur->text().trimmed();
    const QString next = m_new->text().trimmed();
    const QString re = m_re->text().trimmed();
    QString problem;
    // The first check that hits wins: any field empty, new and repeat differ, new equals current,
    // then the password rules. Example: current "abc12345", new "xyz12345" and repeat "xyz12346"
    // stop on the mismatch before the rules are tried.
    if (cur.isEmpty() || next.isEmpty() || re.isEmpty())
        problem = u"当前密码和新密码不能为空"_s;
    else if (next != re)
        problem = u"两次输入的新密码不一致"_s;
    else if (next == cur)
        problem = u"新密码不能和当前密码相同"_s;
    else if (const auto rule = isPswValid(next); !rule.first)
        problem = rule.second;
    if (!problem.isEmpty()) {
        m_errLine->setMessage(problem);
        co_return;
    }
    // Each password is encrypted on its own and gets its own iv, sent as iv_1 and iv_2.
    const auto oldEncrypted = encryptPsw(cur);
    const auto newEncrypted = encryptPsw(next);
    const std::optional<QString> oldPsw = oldEncrypted.first;
    const std::optional<QString> newPsw = newEncrypted.first;
    const QString iv1 = oldEncrypted.second;
    const QString iv2 = newEncrypted.second;
    // If either encryption fails, no request is sent.
    if (!oldPsw || !newPsw) {
        m_errLine->setMessage(AccountTexts::encryptFailed);
        co_return;
    }
    QPointer<ChangePswDialog> self(this);
    BusyFlag::Hold hold(&m_busy, this);
    nlohmann::ordered_json body;
    body["old_psw"] = jsonText(*oldPsw);
    body["new_psw"] = jsonText(*newPsw);
    body["iv_1"] = jsonText(iv1);
    body["iv_2"] = jsonText(iv2);
    const AccountAnswer answer = co_await postAccountRequest(u"user/update-psw"_s, std::move(body));
    // No answer, or a closed card, ends here without a message.
    if (!self || answer.kind == AccountAnswer::NoAnswer)
        co_return;
    if (answer.kind == AccountAnswer::Refused) {
        m_errLine->setMessage(answer.msg);
        co_return;
    }
    co_await showAlertDialog(u"密码修改成功，请重新登录"_s);
    // The logout is awaited before the dialogs close. The change card is dismissed by its tag,
    // then every other dialog.
    co_await UserStatusHelper::instance().logout();
    if (OverlayHost *host = OverlayHost::instance()) {
        host->dismiss(AccountTexts::changeTag);
        host->dismissAllDialogs();
    }
}
