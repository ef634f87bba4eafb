/*
 * Derives a local file name and path for a downloaded installer from its HTTPS address, refusing
 * any name that could point outside the installer folder.
 */
#include "installer_path.h"

#include "export_files.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace InstallerPath {

std::optional<QString> fileName(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return std::nullopt;
    // Split before decoding, so an encoded "/" stays inside the segment and is refused below.
    const QString encoded = url.path(QUrl::FullyEncoded);
    // With no "/" in the path, lastIndexOf gives -1 and the whole path is the segment.
    // "/dl/a%2Fb.exe" gives the segment "a%2Fb.exe", which decodes to "a/b.exe" and is refused.
    const QString segment = encoded.mid(encoded.lastIndexOf(u'/') + 1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return std::nullopt;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
    }
    return name;
}

std::optional<QString> forUrl(const QString &tempDir, const QUrl &url)
{
    const std::optional<QString> name = fileName(url);
    // An empty temporary directory also gives nothing, so no path is built relative to the working
    // directory.
    if (!name || tempDir.isEmpty())
        return std::nullopt;
    return joinDir(joinDir(tempDir, QString::fromLatin1(folderName)), *name);
}

} // namespace InstallerPath
