#pragma once

#include "account_widgets.h"

#include <QCoro/QCoroTask>

class QPushButton;
class QTabBar;

// Login and registration in one card with two tabs; a link opens the password reset.
class LoginOrRegistDialog : public AccountCard {
    Q_OBJECT
public:
    explicit LoginOrRegistDialog(QWidget *parent = nullptr);

    int curTab() const { return m_curTab; }
    QTabBar *tabBar() const { return m_tabs; }
    AccountField *mailField() const { return m_mail; }
    AccountField *pswField() const { return m_psw; }
    MailCodeRow *codeRow() const { return m_codeRow; }
    QPushButton *forgotButton() const { return m_forgot; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *submitButton() const { return m_submit; }
    QString errMsg() const { return m_errLine->message(); }

    QCoro::Task<> initLastEmail();
    // The first two fields, trimmed: true when both pass, otherwise one toast.
    bool checkMailAndPwd();
    QCoro::Task<> goSendMailCode();
    QCoro::Task<> goLogin();
    QCoro::Task<> goRegist();
    QCoro::Task<> goResetPsw();

private:
    void redraw();
    void setErrMsg(const QString &message);
    QCoro::Task<> submit(bool regist);

    QTabBar *m_tabs = nullptr;
    int m_curTab = 0;
    AccountField *m_mail = nullptr;
    AccountField *m_psw = nullptr;
    MailCodeRow *m_codeRow = nullptr;
    QWidget *m_forgotRow = nullptr;
    QPushButton *m_forgot = nullptr;
    ErrorLineSlot *m_errLine = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_submit = nullptr;
    BusyFlag m_busy;
};

// Shows the login and registration dialog under "rld"; completes when it is closed.
QCoro::Task<> showLoginOrRegistDialog();
