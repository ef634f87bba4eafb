#pragma once

#include "account_widgets.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

// The account details: e-mail and registration date of the current account, redrawn when it changes.
class UserInfoDialog : public AccountCard {
    Q_OBJECT
public:
    explicit UserInfoDialog(QWidget *parent = nullptr);
    QLabel *mailValue() const { return m_mail; }
    QLabel *dateValue() const { return m_date; }
    QPushButton *changePswButton() const { return m_changePsw; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *backButton() const { return m_back; }

    // Opens the password change dialog over this one, which stays open.
    QCoro::Task<> goChangePsw();

private:
    void redraw();

    QLabel *m_mail = nullptr;
    QLabel *m_date = nullptr;
    QPushButton *m_changePsw = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_back = nullptr;
    BusyFlag m_refreshing;
};

// Shows the account details (logged in) under "infodlg" until closed; otherwise asks for a login first.
QCoro::Task<> showUserInfoDialog();

// The Account menu's logout: asks, tells the service, and forgets the login only once the service agreed.
void goLogout();

// The login-expired alert: "好的" ends the login locally, then closes itself and every other dialog.
class TokenOutDialog : public AccountCard {
    Q_OBJECT
public:
    explicit TokenOutDialog(const QString &message, QWidget *parent = nullptr);
    QPushButton *okButton() const { return m_ok; }

private:
    QPushButton *m_ok = nullptr;
    bool m_closing = false;
};

// The login-expired dialog under "tod"; completes when it is closed.
QCoro::Task<> showTokenOutDialog(QString message);
