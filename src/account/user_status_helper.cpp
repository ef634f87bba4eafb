/*
 * Keeps the login and display settings in step between the running program and the stores. The
 * token goes to HttpMgr at once and to the credential store, falling back to the key-value store.
 * The account record is stored as JSON text, and the theme, text scale and editor font size are
 * stored as text. m_tokenSerial grows with every updateToken and logout. Each token operation
 * records it before awaiting a store and gives up if it has changed, so a slow write cannot
 * overwrite newer state. init restores the token, then the account, then the settings, one after
 * another.
 */
#include "user_status_helper.h"

#include "account_log.h"
#include "credential_store.h"
#include "db_helper.h"
#include "dialog_kit.h"
#include "http_mgr.h"
#include "kv_keys.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "text_utils.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString &tokenKey = KvKey::curToken;
const QString &accountKey = KvKey::curAccountInfo;

// A stored number the program did not write (hand-edited, or from a broken write) must not leave the
// interface unusable: non-numbers are ignored, numbers are kept within the range the menus offer.
std::optional<double> readBoundedNumber(const QString &text, double low, double high)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::clamp(value, low, high);
}

} // namespace

UserStatusHelper &UserStatusHelper::instance()
{
    static UserStatusHelper helper;
    return helper;
}

void UserStatusHelper::setCredentialStore(std::shared_ptr<CredentialStore> store)
{
    m_credentials = std::move(store);
}

// Creates the system store on first use unless setCredentialStore supplied one earlier. Each
// caller gets its own shared reference.
std::shared_ptr<CredentialStore> UserStatusHelper::credentials()
{
    if (!m_credentials)
        m_credentials = makeSystemCredentialStore();
    return m_credentials;
}

QCoro::Task<> UserStatusHelper::init()
{
    co_await restoreToken();
    co_await restoreAccount();

    DbHelper &db = DbHelper::instance();
    // Only the exact text "true" turns dark mode on; any other stored text means light. An absent
    // key leaves each cell at its default.
    if (const std::optional<QString> dark = co_await db.getKV(KvKey::isDark))
        isDarkProvider().set(*dark == u"true"_s);

    if (const std::optional<QString> scale = co_await db.getKV(KvKey::textScale)) {
        if (const auto value = readBoundedNumber(*scale, minTextScale, maxTextScale))
            textScaleNumProvider().set(*value);
        else
            qCDebug(lcAccount) << "ignoring unreadable text_scale" << *scale;
    }

    if (const std::optional<QString> size = co_await db.getKV(KvKey::editorFontSize)) {
        if (const auto value = readBoundedNumber(*size, minEditorFontSize, maxEditorFontSize))
            editorFontSizeProvider().set(*value);
        else
            qCDebug(lcAccount) << "ignoring unreadable editor_font_size" << *size;
    }
}

void UserStatusHelper::setDark(bool dark)
{
    isDarkProvider().set(dark);
    DbHelper::instance().setKV(KvKey::isDark, dark ? u"true"_s : u"false"_s);
}

void UserStatusHelper::setTextScale(double scale)
{
    textScaleNumProvider().set(scale);
    DbHelper::instance().setKV(KvKey::textScale, TextUtils::doubleText(scale));
}

void UserStatusHelper::setEditorFontSize(double size)
{
    editorFontSizeProvider().set(size);
    DbHelper::instance().setKV(KvKey::editorFontSize, TextUtils::doubleText(size));
}

QCoro::Task<> UserStatusHelper::restoreToken()
{
    // The token lives in the credential store where there is one, and under "cur_token" only where there
    // was none when it was written; such a token moves into the store once the store can be reached.
    const std::shared_ptr<CredentialStore> store = credentials();
    const quint64 serial = m_tokenSerial;
    const CredentialStore::ReadResult fromStore = co_await store->readToken();
    const std::optional<QString> fromKV = co_await DbHelper::instance().getKV(tokenKey);
    if (m_tokenSerial != serial)
        co_return; // a login or renewal came first; it is newer than anything stored

    // A token under the key-value key exists only when its write could not reach the credential
    // store, which makes it newer than whatever the store holds. It therefore wins, and an empty
    // token is never applied.
    std::optional<QString> token = fromKV ? fromKV : fromStore.token;
    if (token && !token->isEmpty())
        HttpMgr::instance().updateToken(*token);
    if (fromKV && fromStore.reachable && co_await store->writeToken(*fromKV)) {
        // Checked again because writeToken was awaited. A newer updateToken may meanwhile have put
        // its own fallback token under the key, and deleting it would lose that token.
        if (m_tokenSerial == serial)
            co_await DbHelper::instance().delKV(tokenKey);
    }
}

QCoro::Task<> UserStatusHelper::restoreAccount()
{
    const std::optional<QString> stored = co_await DbHelper::instance().getKV(accountKey);
    if (!stored)
        co_return;
    const QByteArray bytes = stored->toUtf8();
    // With exceptions off, malformed text parses to a discarded value that is not an object, so it
    // takes the same path as a record UserInfo rejects.
    const auto json = nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    const std::optional<UserInfo> account = json.is_object() ? UserInfo::fromJson(json) : std::nullopt;
    if (!account) {
        // The stored text stays: a login, refresh or logout replaces it.
        qCDebug(lcAccount) << "stored account is not a valid account record";
        showAlertDialog(u"解析账户信息失败"_s);
        co_return;
    }
    userInfoProvider().set(*account);
}

QCoro::Task<> UserStatusHelper::updateToken(QString token)
{
    // Applied before any await, so a request sent while the stores are still writing already
    // carries the new token.
    HttpMgr::instance().updateToken(token);
    const quint64 serial = ++m_tokenSerial;
    const std::shared_ptr<CredentialStore> store = credentials();
    const bool inStore = co_await store->writeToken(token);
    if (serial != m_tokenSerial)
        co_return; // a later token (or a logout) owns the stores now
    // A successful store write also removes any older fallback copy; a failed one keeps the token
    // in the key-value store instead.
    if (inStore)
        co_await DbHelper::instance().delKV(tokenKey);
    else
        co_await DbHelper::instance().setKV(tokenKey, token);
}

QCoro::Task<> UserStatusHelper::updateUserInfo(UserInfo account)
{
    userInfoProvider().set(account);
    const nlohmann::ordered_json json = account.toJson();
    co_await DbHelper::instance().setKV(accountKey, QString::fromStdString(json.dump()));
}

QCoro::Task<> UserStatusHelper::logout()
{
    // Everything visible is cleared synchronously. Raising the serial makes any updateToken or
    // restoreToken still waiting on a store stop before touching either store again.
    userInfoProvider().set(UserInfo::empty());
    HttpMgr::instance().removeToken();
    ++m_tokenSerial;
    const std::shared_ptr<CredentialStore> store = credentials();
    DbHelper &db = DbHelper::instance();
    co_await db.delKV(accountKey);
    co_await db.delKV(tokenKey);
    co_await store->removeToken();
}

QCoro::Task<> getUserInfo()
{
    // The host is looked up again after the request, so a host that is gone by then is not
    // touched.
    if (OverlayHost *host = OverlayHost::instance())
        host->showLoading();
    const HttpResult result = co_await HttpMgr::instance().get(u"user/info"_s);
    if (OverlayHost *host = OverlayHost::instance())
        host->dismissLoading();
    if (!result.ok)
        co_return;
    const std::optional<UserInfo> account = UserInfo::fromJson(result.data);
    if (!account) {
        qCDebug(lcAccount) << "user/info answered something that is not an account";
        showToast(u"解析用户信息失败"_s);
        co_return;
    }
    co_await UserStatusHelper::instance().updateUserInfo(*account);
}
