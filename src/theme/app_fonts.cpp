#include "app_fonts.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPalette>
#include <QPainter>
#include <QPixmap>
#include <QResource>

#include <thread>

#if defined(YANQI_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString g_iconFamily;
QString g_textFamily;

// Fontconfig reads the whole system font configuration the first time anything asks for a font: a
// quarter of the work before the first frame, and work that needs no part of the toolkit.
struct WarmUp {
    std::thread thread;
    void wait()
    {
        if (thread.joinable())
            thread.join();
    }
    ~WarmUp() { wait(); }
};

WarmUp &warmUp()
{
    static WarmUp instance;
    return instance;
}

quint32 bigEndian(const QByteArray &data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// Renames the family inside a TrueType font's name table, in place and at the same length (both the
// one-byte and the UTF-16 records). Returns false when the table is not found.
bool renameFamily(QByteArray &ttf, const QString &from, const QString &to)
{
    Q_ASSERT(from.size() == to.size());
    if (ttf.size() < 12)
        return false;
    const quint32 tables = bigEndian(ttf, 4, 2);
    for (quint32 i = 0; i < tables; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (record + 16 > ttf.size())
            return false;
        if (ttf.mid(record, 4) != "name")
            continue;
        const qsizetype begin = bigEndian(ttf, record + 8, 4);
        const qsizetype end = begin + qsizetype(bigEndian(ttf, record + 12, 4));
        if (end > ttf.size())
            return false;
        auto utf16 = [](const QString &text) {
            QByteArray bytes;
            for (QChar c : text)
                bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
            return bytes;
        };
        const std::pair<QByteArray, QByteArray> forms[] = {{from.toLatin1(), to.toLatin1()}, {utf16(from), utf16(to)}};
        for (const auto &[old, renamed] : forms) {
            for (qsizetype at = ttf.indexOf(old, begin); at >= 0 && at + old.size() <= end; at = ttf.indexOf(old, at + 1))
                ttf.replace(at, old.size(), renamed);
        }
        return true;
    }
    return false;
}

// An uncompressed resource is read in place from the mapped binary: no 4 MB copy on the heap.
QByteArray resourceBytes(const QString &path)
{
    const QResource file(path);
    if (!file.isValid())
        return {};
    if (file.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
    return file.uncompressedData();
}

class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(QGuiApplication::palette().color(group, QPalette::ButtonText));
        painter->setFont(AppFonts::iconFont(qMax(1, qMin(rect.width(), rect.height()))));
        painter->drawText(rect, Qt::AlignCenter, m_name);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_name); }

private:
    QString m_name;
};

QString loadFont(QByteArray data)
{
    const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.constFirst();
}

} // namespace

namespace AppFonts {

void prepareInBackground()
{
#if defined(YANQI_HAVE_FONTCONFIG)
    WarmUp &w = warmUp();
    if (!w.thread.joinable())
        w.thread = std::thread([] { FcInit(); });
#endif
}

bool ensureLoaded()
{
    static const bool loaded = [] {
        warmUp().wait();
        g_textFamily = loadFont(resourceBytes(u":/font/oppo.ttf"_s));
        // Under a name of its own: a system copy of the icon font (another version, or a slow web
        // format) would otherwise win the family and draw in its place.
        QByteArray icons = resourceBytes(u":/font/material_icons.ttf"_s);
        icons.detach();
        renameFamily(icons, u"Material Icons"_s, iconFamily());
        g_iconFamily = loadFont(icons);
        // The bundled file names its own family; the program asks for "Oppo" everywhere.
        if (!g_textFamily.isEmpty())
            QFont::insertSubstitution(oppoFamily(), g_textFamily);
        return !g_textFamily.isEmpty() && !g_iconFamily.isEmpty();
    }();
    return loaded;
}

QString iconFamily()
{
    return u"Yanqi MatIcons"_s;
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
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon icon(const QString &name, const QColor &color, int pixelSize)
{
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

QIcon glyphIcon(const QString &name)
{
    return QIcon(new GlyphIconEngine(name));
}

} // namespace AppFonts
