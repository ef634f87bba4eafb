#pragma once

#include "account_widgets.h"

#include <QCoro/QCoroTask>

class QPushButton;

// Sets a new password for a forgotten one, with a verification code sent to the account's address.
class ResetPswDialog : public AccountCard {
    Q_OBJECT
public:
    explicit ResetPswDialog(QWidget *parent = nullptr);

    AccountField *mailField() const { return m_mail; }
    AccountField *pswField() const { return m_psw; }
    MailCodeRow *codeRow() const { return m_codeRow; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *okButton() const { return m_ok; }
    QString errMsg() const { return m_errLine->message(); }

    QCoro::Task<> initLastEmail();
    // The e-mail and new password, trimmed: true when both pass, otherwise the error line says why.
    bool checkMailAndPwd();
    QCoro::Task<> goSendMailCode();
    QCoro::Task<> goCheckAndResetPsw();

private:
    AccountField *m_mail = nullptr;
    AccountField *m_psw = nullptr;
    MailCodeRow *m_codeRow = nullptr;
    ErrorLineSlot *m_errLine = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    BusyFlag m_busy;
};
