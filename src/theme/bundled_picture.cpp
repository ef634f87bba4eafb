/*
 * Decodes bundled images only as PNG, with format detection off, and returns a null image when
 * that fails.
 */
#include "bundled_picture.h"

#include <QImageReader>

QImage bundledImage(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap bundledPicture(const QString &path)
{
    return QPixmap::fromImage(bundledImage(path));
}
