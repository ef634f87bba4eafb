/*
 * Registers two bundled font files once and hands out text fonts and icon images built from them.
 * The family names that the files declare are kept in file-level strings filled by ensureLoaded.
 * Every other function calls ensureLoaded first, so any of them can safely be the first call. Text
 * fonts ask for the program's own family name, which a substitution maps to the loaded family.
 * Icons are names drawn as text with the icon font into a pixmap.
 */
#include "app_fonts.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace {

QString g_iconFamily;
QString g_textFamily;

QString loadFont(const QString &resource)
{
    // The result is an empty string when the file fails to register or declares no family;
    // otherwise it is the first declared family.
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.constFirst();
}

} // namespace

namespace AppFonts {

bool ensureLoaded()
{
    // The lambda runs only once per process, and later calls return its stored result, so a failed
    // load is never retried.
    static const bool loaded = [] {
        g_textFamily = loadFont(u":/font/oppo.ttf"_s);
        g_iconFamily = loadFont(u":/font/material_icons.ttf"_s);
        // The bundled file names its own family; the program asks for "Oppo" everywhere.
        if (!g_textFamily.isEmpty())
            QFont::insertSubstitution(oppoFamily(), g_textFamily);
        // The result is true only when both families loaded.
        return !g_textFamily.isEmpty() && !g_iconFamily.isEmpty();
    }();
    return loaded;
}

QString oppoFamily()
{
    return u"Oppo"_s;
}

QString textFamily()
{
    ensureLoaded();
    return g_textFamily;
}

QFont oppo(double pointSize, int weight)
{
    ensureLoaded();
    QFont font(oppoFamily());
    if (!g_textFamily.isEmpty())
        font.setFamilies({oppoFamily(), g_textFamily});
    // A pointSize of zero or below keeps the default size.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont iconFont(int pixelSize)
{
    ensureLoaded();
    QFont font(g_iconFamily);
    font.setPixelSize(pixelSize);
    // This stops a missing glyph from being drawn in some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon icon(const QString &name, const QColor &color, int pixelSize)
{
    // Without a GUI application the ratio is 1. At ratio 2, a 24-pixel icon is a 48x48 pixmap
    // drawn in 24 logical units.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color);
    painter.setFont(iconFont(pixelSize));
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, name);
    return QIcon(pixmap);
}

} // namespace AppFonts
