#pragma once

#include <QString>

#include <functional>
#include <memory>

class InstallerVerifier;
class QUrl;

// The update flow's ties to the system, each replaceable by tests; an empty member means the default.
struct UpdateHooks {
    std::function<QString()> tempDir;           // QStandardPaths' temporary directory
    std::function<bool(const QUrl &)> openFile; // QDesktopServices::openUrl: hands a file to its application
    std::function<void(const QString &)> toast; // the overlay host's toast
    std::shared_ptr<InstallerVerifier> verifier; // the platform's signature check
};

UpdateHooks &updateHooks();

namespace UpdateSys {
QString tempDir();
bool openFile(const QUrl &url);
void toast(const QString &message);
InstallerVerifier &verifier();
} // namespace UpdateSys
