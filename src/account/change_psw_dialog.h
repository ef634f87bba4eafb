/*
 * Declares the password-change card: three password fields, an error line, and cancel and confirm
 * buttons, all reachable through accessors. goCheckAndChangePsw runs the checks and sends the
 * request.
 */
#pragma once

#include "account_widgets.h"

#include <QCoro/QCoroTask>

class QPushButton;

// Changes the password of the logged-in account, then ends the login.
class ChangePswDialog : public AccountCard {
    Q_OBJECT
public:
    explicit ChangePswDialog(QWidget *parent = nullptr);

    AccountField *curPswField() const { return m_cur; }
    AccountField *newPswField() const { return m_new; }
    AccountField *rePswField() const { return m_re; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *okButton() const { return m_ok; }
    QString errMsg() const { return m_errLine->message(); }

    QCoro::Task<> goCheckAndChangePsw();

private:
    AccountField *m_cur = nullptr;
    AccountField *m_new = nullptr;
    AccountField *m_re = nullptr;
    ErrorLineSlot *m_errLine = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_ok = nullptr;
    // Set while the change request is on its way, so another confirm press sends nothing.
    BusyFlag m_busy;
};
