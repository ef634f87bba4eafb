#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// A PNG picture from the bundled resources. Read by the built-in PNG reader only: letting Qt guess
// the format loads every image-format plugin on the system first, a tenth of start-up.
QPixmap bundledPicture(const QString &path);

// The same as an image, which may be read on any thread.
QImage bundledImage(const QString &path);
