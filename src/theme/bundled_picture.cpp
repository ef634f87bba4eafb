#include "bundled_picture.h"

#include <QImageReader>

QPixmap bundledPicture(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
