#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

// The export dialog (tag "exp") for the stored article id: reads the article, names the Downloads folder
// and offers the two formats. Completes when the dialog is closed, or after the alert when it cannot open.
QCoro::Task<> showExportDialog(qint64 id);

// Where exports go; the default asks QStandardPaths for the Downloads folder. Tests put their own in place
// (an empty function restores the default).
using DownloadsLocator = std::function<QString()>;
void setDownloadsLocator(DownloadsLocator locator);

// Hands a folder to the system's file opener (QDesktopServices); tests put their own in place.
using FolderOpener = std::function<void(const QString &folder)>;
void setFolderOpener(FolderOpener opener);
