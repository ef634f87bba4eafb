#include "app_fonts.h"

#include "ligature_table.h"

#include <QColor>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPalette>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QResource>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(YANQI_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString g_iconFamily;
QString g_textFamily;

// Fontconfig reads the whole system font configuration the first time anything asks for a font: a
// quarter of the work before the first frame, and work that needs no part of the toolkit. The thread is
// joined when the application object goes away at the latest, before Qt's globals do: a process that
// ends early (a bad argument) must not pull them from under it.
struct WarmUp {
    std::thread thread;
    bool searched = false;
    std::string installedTextFamily; // UTF-8; set by the thread, read after the join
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

QString iconResource()
{
    return u":/font/material_icons.ttf"_s;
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
        AppFonts::drawIcon(*painter, rect, m_name, qMax(1, qMin(rect.width(), rect.height())));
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

#if defined(YANQI_HAVE_FONTCONFIG)
// The installed font files fontconfig knows, with their first family names (UTF-8).
std::vector<std::pair<std::string, std::string>> installedFonts()
{
    std::vector<std::pair<std::string, std::string>> fonts;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    if (FcFontSet *set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8 *file = nullptr;
            FcChar8 *family = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch
                && FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && index == 0
                && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                fonts.emplace_back(reinterpret_cast<const char *>(file), reinterpret_cast<const char *>(family));
        }
        FcFontSetDestroy(set);
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return fonts;
}
#endif

// Where the system has the bundled text font installed already (a Linux package), that copy is used:
// registering the bundled one would index its tens of thousands of glyphs again, a seventh of the work
// before the first frame.
std::string installedTextFamily(std::string_view font)
{
#if defined(YANQI_HAVE_FONTCONFIG)
    return AppFonts::installedCopyFamily(font, installedFonts());
#else
    Q_UNUSED(font);
    return {};
#endif
}

std::string_view bundledTextFont()
{
    static const QByteArray bytes = resourceBytes(u":/font/oppo.ttf"_s);
    return {bytes.constData(), size_t(bytes.size())};
}

// FreeType's light hinting runs its auto-hinter over every glyph measured, and over the whole character
// map of each face first: a tenth of the start for differences of a fraction of a pixel (layout uses
// unhinted advances either way). Elsewhere the system renderer hints as it always does.
QFont::HintingPreference hintingPreference()
{
#if defined(YANQI_HAVE_FONTCONFIG)
    return QFont::PreferNoHinting;
#else
    return QFont::PreferDefaultHinting;
#endif
}

void setHinting(QFont &font)
{
    font.setHintingPreference(hintingPreference());
}

// The icon font as raw fonts, one per pixel size, all copies of the first one's engine (a new size
// through QFont costs a font engine set up by fontconfig each), and the glyph of each name drawn so far.
// Painting happens on the GUI thread only.
class IconGlyphs {
public:
    QRawFont font(int pixelSize)
    {
        auto found = m_sizes.constFind(pixelSize);
        if (found != m_sizes.constEnd())
            return *found;
        QRawFont raw;
        if (m_sizes.isEmpty()) {
            // Straight from the bundled bytes: no registration, no family to match.
            raw = QRawFont(resourceBytes(iconResource()), pixelSize, hintingPreference());
            m_ligatures.emplace(raw.fontTable("GSUB"));
        } else {
            raw = m_sizes.constBegin().value();
            raw.setPixelSize(pixelSize);
        }
        m_sizes.insert(pixelSize, raw);
        return raw;
    }

    // 0 when the name is no single glyph of the font.
    quint32 glyph(const QString &name, const QRawFont &raw)
    {
        auto found = m_glyphs.constFind(name);
        if (found != m_glyphs.constEnd())
            return *found;
        quint32 glyph = 0;
        if (raw.isValid() && m_ligatures) {
            const QList<quint32> letters = raw.glyphIndexesForString(name);
            if (!letters.contains(0u))
                glyph = m_ligatures->ligature(letters);
        }
        m_glyphs.insert(name, glyph);
        return glyph;
    }

private:
    QHash<int, QRawFont> m_sizes;
    std::optional<LigatureTable> m_ligatures;
    QHash<QString, quint32> m_glyphs;
};

IconGlyphs &iconGlyphs()
{
    static IconGlyphs glyphs;
    return glyphs;
}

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
    if (w.thread.joinable())
        return;
    w.thread = std::thread([&w] {
        FcInit();
        w.installedTextFamily = installedTextFamily(bundledTextFont());
        w.searched = true;
    });
    qAddPostRoutine([] { warmUp().wait(); });
#endif
}

std::string installedCopyFamily(std::string_view font,
                                const std::vector<std::pair<std::string, std::string>> &installed)
{
    // The start of a font file holds its table directory (or a collection's, and its fonts'), with every
    // table's checksum, offset and length: with the same size and the same start, the same font.
    constexpr size_t kCompared = 64 * 1024;
    if (font.size() < 12)
        return {};
    const std::string_view start = font.substr(0, std::min(font.size(), kCompared));
    std::string read(start.size(), '\0');
    for (const auto &[path, family] : installed) {
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        if (!file || size_t(file.tellg()) != font.size())
            continue;
        file.seekg(0);
        if (file.read(read.data(), std::streamsize(read.size())) && read == start)
            return family;
    }
    return {};
}

bool ensureLoaded()
{
    static const bool loaded = [] {
        WarmUp &w = warmUp();
        w.wait();
        const std::string installed = w.searched ? w.installedTextFamily : installedTextFamily(bundledTextFont());
        g_textFamily = QString::fromStdString(installed);
        if (g_textFamily.isEmpty())
            g_textFamily = loadFont(resourceBytes(u":/font/oppo.ttf"_s));
        // The bundled file names its own family; the program asks for "Oppo" everywhere.
        if (!g_textFamily.isEmpty())
            QFont::insertSubstitution(oppoFamily(), g_textFamily);
        // Icons are drawn from the file itself (drawIcon); the icon family is registered when first
        // asked for.
        return !g_textFamily.isEmpty() && !resourceBytes(iconResource()).isEmpty();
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
    // By the font's own family, which "Oppo" stands for: naming "Oppo" would make the substitution a
    // fallback list, and each new size and script would then ask fontconfig for fallbacks up front.
    QFont font(g_textFamily.isEmpty() ? oppoFamily() : g_textFamily);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setWeight(QFont::Weight(weight));
    setHinting(font);
    return font;
}

QFont iconFont(int pixelSize)
{
    static const bool registered = [] {
        ensureLoaded();
        // Under a name of its own: a system copy of the icon font (another version, or a slow web
        // format) would otherwise win the family and draw in its place.
        QByteArray icons = resourceBytes(iconResource());
        icons.detach();
        renameFamily(icons, u"Material Icons"_s, iconFamily());
        g_iconFamily = loadFont(icons);
        return !g_iconFamily.isEmpty();
    }();
    Q_UNUSED(registered);
    QFont font(g_iconFamily);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    setHinting(font);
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
    drawIcon(painter, QRectF(0, 0, pixelSize, pixelSize), name, pixelSize);
    return QIcon(pixmap);
}

void drawIcon(QPainter &painter, const QRectF &rect, const QString &name, int pixelSize)
{
    IconGlyphs &glyphs = iconGlyphs();
    const QRawFont raw = glyphs.font(pixelSize);
    const quint32 glyph = glyphs.glyph(name, raw);
    if (!glyph) { // not a ligature of the font: let the shaper draw whatever it makes of the name
        painter.save();
        painter.setFont(iconFont(pixelSize));
        painter.drawText(rect, Qt::AlignCenter, name);
        painter.restore();
        return;
    }
    // Placed as drawText places a one-line text centred in a rectangle.
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(QList<quint32>{glyph});
    const qreal width = advances.isEmpty() ? 0 : advances.constFirst().x();
    const qreal height = raw.ascent() + raw.descent();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    const QPointF baseline(rect.x() + (rect.width() - width) / 2,
                           rect.y() + (rect.height() - height) / 2 + raw.ascent());
    painter.drawGlyphRun(baseline, run);
}

QIcon glyphIcon(const QString &name)
{
    return QIcon(new GlyphIconEngine(name));
}

} // namespace AppFonts
