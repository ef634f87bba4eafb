#pragma once

#include "user_info.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class CredentialStore;

// Keeps the two halves of the login (the token and the account record) in step across the state cell,
// the client's default headers and the store, and restores the display settings at start.
class UserStatusHelper {
public:
    static UserStatusHelper &instance();

    // Started, not awaited, by the home page; each store read is awaited before the next.
    QCoro::Task<> init();
    // Adopts a new login token: in force for the next request at once, then stored.
    QCoro::Task<> updateToken(QString token);
    // Makes account current (observers redraw), then stores it.
    QCoro::Task<> updateUserInfo(UserInfo account);
    // Forgets the login locally; tells the service nothing.
    QCoro::Task<> logout();

    // Where the token is kept when the system offers a credential store; the default is the system's.
    void setCredentialStore(std::shared_ptr<CredentialStore> store);

    // Each change replaces the cell and is stored without waiting.
    void setDark(bool dark);
    void setTextScale(double scale);
    void setEditorFontSize(double size);

    // Bounds of the two numeric display settings; the Settings menu keeps within them too.
    static constexpr double minTextScale = 0.8;
    static constexpr double maxTextScale = 1.2;
    static constexpr double minEditorFontSize = 11.0;
    static constexpr double maxEditorFontSize = 20.0;

private:
    UserStatusHelper() = default;
    QCoro::Task<> restoreToken();
    QCoro::Task<> restoreAccount();
    // Held by the running operation too, so a store swapped meanwhile stays alive until it is done.
    std::shared_ptr<CredentialStore> credentials();

    std::shared_ptr<CredentialStore> m_credentials;
    quint64 m_tokenSerial = 0; // the newest token write wins, whichever store answers last
};

// Fetches the account from the service and makes it current; the service client has told the writer
// about any failure of the request itself.
QCoro::Task<> getUserInfo();
