/*
 * Fetches the "latest" description from the service and shows the update dialog when it names a
 * newer build, through two entry points. The manual path shows and dismisses a loading indicator
 * around the request and toasts each outcome after a successful request. The automatic path
 * expects an object with an integer "ret" of 0 and the description under "data", and logs every
 * other outcome to the "yanqi.update" category.
 */
#include "update_check.h"

#include "http_mgr.h"
#include "overlay_host.h"
#include "update_dialog.h"
#include "update_hooks.h"
#include "update_texts.h"

#include <QDebug>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcUpdate, "yanqi.update")
const QString latestPath = u"latest"_s;
} // namespace

QCoro::Task<> goCheckUpdateHandly()
{
    OverlayHost *host = OverlayHost::instance();
    if (host)
        host->showLoading();
    QCoro::Task<HttpResult> request = HttpMgr::instance().get(latestPath);
    const HttpResult result = co_await request;
    // The host is looked up again after the await, so a host that went away during the request is
    // not used.
    if (OverlayHost *h = OverlayHost::instance())
        h->dismissLoading();
    // A failed request ends here with nothing more shown by this function.
    if (!result.ok)
        co_return;
    // The manual path reads the description from the whole answer, not from a "data" member.
    const std::optional<UpdateInfo> info = UpdateInfo::fromJson(result.data);
    if (!info) {
        UpdateSys::toast(UpdateTexts::parseFailed());
        co_return;
    }
    if (!info->isNewer()) {
        UpdateSys::toast(UpdateTexts::upToDate());
        co_return;
    }
    QCoro::Task<> dialog = showUpdateDialog(*info);
    co_await dialog;
}

QCoro::Task<> goCheckUpdateAuto()
{
    QCoro::Task<HttpResult> request = HttpMgr::instance().get(latestPath, true);
    const HttpResult result = co_await request;
    if (!result.ok || result.status != 200 || !result.data.is_object()) {
        qCDebug(lcUpdate) << "automatic check: no usable answer, status" << result.status;
        co_return;
    }
    const auto ret = result.data.find("ret");
    // A missing, non-integer or non-zero "ret" counts as a refusal.
    if (ret == result.data.end() || !ret->is_number_integer() || ret->get<qint64>() != 0) {
        qCDebug(lcUpdate) << "automatic check: refused";
        co_return;
    }
    const auto data = result.data.find("data");
    const std::optional<UpdateInfo> info =
        data == result.data.end() ? std::nullopt : UpdateInfo::fromJson(*data);
    if (!info) {
        qCDebug(lcUpdate) << "automatic check: unreadable update description";
        co_return;
    }
    if (!info->isNewer()) {
        qCDebug(lcUpdate) << "automatic check: up to date";
        co_return;
    }
    QCoro::Task<> dialog = showUpdateDialog(*info, true);
    co_await dialog;
}
