/*
 * Routes the update flow's system calls through one shared UpdateHooks instance. Each wrapper uses
 * the hook that a test installed. Without one, it falls back to Qt's temporary location,
 * QDesktopServices, the overlay toast or the platform verifier.
 */
#include "update_hooks.h"

#include "installer_verifier.h"
#include "overlay_host.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

UpdateHooks &updateHooks()
{
    // A function-local static, built on first use, so the app and the tests reach the same hooks.
    static UpdateHooks hooks;
    return hooks;
}

namespace UpdateSys {

QString tempDir()
{
    if (updateHooks().tempDir)
        return updateHooks().tempDir();
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

bool openFile(const QUrl &url)
{
    if (updateHooks().openFile)
        return updateHooks().openFile(url);
    return QDesktopServices::openUrl(url);
}

void toast(const QString &message)
{
    if (updateHooks().toast)
        updateHooks().toast(message);
    else
        showToast(message);
}

InstallerVerifier &verifier()
{
    // The default verifier is made on the first request and kept in the hooks, so later calls
    // reuse it.
    if (!updateHooks().verifier)
        updateHooks().verifier = InstallerVerifier::platformDefault();
    return *updateHooks().verifier;
}

} // namespace UpdateSys
