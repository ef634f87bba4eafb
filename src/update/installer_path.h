#pragma once

#include <QString>

#include <optional>

class QUrl;

namespace InstallerPath {

// The folder of our own under the temporary directory that holds downloaded installers.
inline constexpr char folderName[] = "qirsen";

// The installer's file name: the last segment of the address's path, without query or fragment. Nothing
// when the address is not HTTPS or the name could leave the folder (empty, ".", "..", a separator, a
// drive or stream colon, a control character).
std::optional<QString> fileName(const QUrl &url);
// tempDir + "qirsen" + the file name, or nothing as above.
std::optional<QString> forUrl(const QString &tempDir, const QUrl &url);

} // namespace InstallerPath
