/*
 * Checks the app's theme assets: the fonts and images are embedded uncompressed, the text and icon
 * fonts are registered under their expected families, and a bundled font is recognised among
 * installed copies. Icon names are drawn through the icon font's ligatures. LigatureTable's GSUB
 * lookup is compared against Qt's own shaping, and drawIcon's pixels against drawing the name as
 * text. shaped() and blank() give those comparisons their reference glyphs and images.
 */
#include "app_fonts.h"
#include "ligature_table.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QResource>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// What the shaper makes of the name in the icon font: one glyph index per glyph.
QList<quint32> shaped(const QString &name)
{
    // Laying out a single line lets glyphRuns() report what the shaper chose; an icon name that
    // forms a ligature yields one index, not one per letter.
    QTextLayout layout(name, AppFonts::iconFont(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += run.glyphIndexes();
    return glyphs;
}

QImage blank(int size)
{
    // The image is larger than the draw rect: for size 18 it is 24 x 22, while the rect spans x 2
    // to 23 and y 1 to 21.
    QImage image(size + 6, size + 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

class TstTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void assetIsEmbeddedUncompressed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("text font") << u":/font/oppo.ttf"_s;
        QTest::newRow("icon font") << u":/font/material_icons.ttf"_s;
        QTest::newRow("logo") << u":/image/logo.png"_s;
        QTest::newRow("logo core") << u":/image/logo_core.png"_s;
        QTest::newRow("tip") << u":/image/tip_tt.png"_s;
    }

    void assetIsEmbeddedUncompressed()
    {
        QFETCH(QString, path);
        const QResource resource(path);
        QVERIFY(resource.isValid());
        // A near-empty or placeholder resource of 1000 bytes or less fails here.
        QVERIFY(resource.size() > 1000);
        // The fonts are registered in place, which needs the raw bytes.
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    }

    void picturesDecode()
    {
        QVERIFY(!QImage(u":/image/logo.png"_s).isNull());
    }

    void oppoFontIsRegistered()
    {
        // The fonts must be loaded before any family can be resolved.
        QVERIFY(AppFonts::ensureLoaded());
        const QFontInfo info(AppFonts::oppo(14));
        QVERIFY(!AppFonts::textFamily().isEmpty());
        QCOMPARE(info.family(), AppFonts::textFamily());
        // "Oppo" is the program's name for it.
        QCOMPARE(QFontInfo(QFont(AppFonts::oppoFamily())).family(), AppFonts::textFamily());
    }

    void iconFontIsTheBundledOne()
    {
        // A system copy of the same family must not be drawn in its place: the engine's own name table
        // carries the name the bundled file was registered under.
        const QRawFont raw = QRawFont::fromFont(AppFonts::iconFont(24));
        QVERIFY(raw.isValid());
        const QByteArray names = raw.fontTable("name");
        // Name-table strings here are UTF-16 big-endian, so each character becomes a high byte
        // then a low byte: "Ab" gives 00 41 00 62.
        QByteArray wanted;
        for (QChar c : AppFonts::iconFamily())
            wanted.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QVERIFY(names.contains(wanted));
        QCOMPARE(QFontInfo(AppFonts::iconFont(24)).family(), AppFonts::iconFamily());
    }

    void installedCopyIsRecognised_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        // An empty family means no installed copy should match. The tail row expects a match
        // although its last byte differs, so the comparison must not reach that byte.
        QTest::newRow("the same file") << u"same.ttf"_s << u"Installed Family"_s;
        QTest::newRow("a table's checksum differs") << u"altered.ttf"_s << QString();
        QTest::newRow("differs past the compared start") << u"tail.ttf"_s << u"Installed Family"_s;
        QTest::newRow("shorter") << u"short.ttf"_s << QString();
        QTest::newRow("missing") << u"missing.ttf"_s << QString();
    }

    void installedCopyIsRecognised()
    {
        QFETCH(QString, file);
        QFETCH(QString, family);
        const QResource resource(u":/font/oppo.ttf"_s);
        const QByteArray font(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
        QTemporaryDir dir;
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile out(dir.filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(bytes), bytes.size());
        };
        write(u"same.ttf"_s, font);
        QByteArray altered = font;
        // Only the lowest bit of byte 16 is flipped, and the row expects no family back.
        altered[12 + 4] = char(altered.at(12 + 4) ^ 0x01); // in the header: a directory entry or a font's place
        write(u"altered.ttf"_s, altered);
        QByteArray tail = font;
        tail[tail.size() - 1] = char(tail.at(tail.size() - 1) ^ 0x01);
        write(u"tail.ttf"_s, tail);
        write(u"short.ttf"_s, font.first(font.size() - 1));
        // The bundled bytes are checked against each (path, family) candidate; the family of a
        // matching file comes back, otherwise an empty string.
        const std::string found = AppFonts::installedCopyFamily(
            {font.constData(), size_t(font.size())}, {{dir.filePath(file).toStdString(), "Installed Family"}});
        QCOMPARE(QString::fromStdString(found), family);
    }

    void installedCopyNeedsAFont()
    {
        // Bytes that are not a font, and no bytes at all, find nothing even with a readable
        // candidate file.
        QCOMPARE(AppFonts::installedCopyFamily("not a font", {{"/dev/null", "Any"}}), std::string());
        QCOMPARE(AppFonts::installedCopyFamily({}, {{"/dev/null", "Any"}}), std::string());
    }

    void ligatureTableAgreesWithTheShaper_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isIcon");
        // The names the app draws, and a few that must not pass for an icon.
        for (const char *name :
             {"search", "chevron_left", "chevron_right", "filter_center_focus", "zoom_out_map", "error_outline",
              "expand_more", "dashboard", "article", "visibility", "visibility_off", "close", "check_circle",
              "radio_button_unchecked", "auto_awesome", "cleaning_services", "crop_square", "feedback", "remove",
              "share", "topic", "close_fullscreen"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        // Each of these must give glyph 0: an unknown name, a prefix, a name with extra text, one
        // letter, and an empty string.
        QTest::newRow("unknown name") << u"no_such_icon"_s << false;
        QTest::newRow("a name's beginning") << u"searc"_s << false;
        QTest::newRow("a name and more") << u"search_more_text"_s << false;
        QTest::newRow("one letter") << u"s"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void ligatureTableAgreesWithTheShaper()
    {
        QFETCH(QString, name);
        QFETCH(bool, isIcon);
        const QRawFont raw = QRawFont::fromFont(AppFonts::iconFont(24));
        // ligature() takes the per-character glyphs and returns the glyph they combine into, or 0
        // when no ligature covers the whole sequence.
        const LigatureTable table(raw.fontTable("GSUB"));
        const quint32 glyph = table.ligature(raw.glyphIndexesForString(name));
        const QList<quint32> expected = shaped(name);
        // For icons the shaper must produce exactly one glyph, and the table must name that same
        // glyph.
        if (isIcon) {
            QCOMPARE(expected.size(), 1);
            QCOMPARE(glyph, expected.constFirst());
        } else {
            QCOMPARE(glyph, 0u);
        }
    }

    void damagedLigatureTableFindsNothing_data()
    {
        QTest::addColumn<int>("keep");
        // The table is cut to its first keep bytes: 0, 10 and 200.
        QTest::newRow("empty") << 0;
        QTest::newRow("header only") << 10;
        QTest::newRow("cut short") << 200;
    }

    void damagedLigatureTableFindsNothing()
    {
        QFETCH(int, keep);
        const QRawFont raw = QRawFont::fromFont(AppFonts::iconFont(24));
        const LigatureTable table(raw.fontTable("GSUB").first(keep));
        QCOMPARE(table.ligature(raw.glyphIndexesForString(u"search"_s)), 0u);
    }

    void drawIconMatchesDrawingTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::newRow("search 18") << u"search"_s << 18;
        QTest::newRow("close 15") << u"close"_s << 15;
        QTest::newRow("chevron_right 20") << u"chevron_right"_s << 20;
        QTest::newRow("check_circle 15") << u"check_circle"_s << 15;
        // Two names with a space form no single ligature; the test still requires drawIcon's
        // pixels to equal drawText of the whole string.
        QTest::newRow("two icons: drawn as text")
            << u"search close"_s << 16;
    }

    void drawIconMatchesDrawingTheName()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        const QRectF rect(2, 1, size + 3, size + 2);
        QImage expected = blank(size);
        {
            QPainter p(&expected);
            p.setPen(Qt::black);
            p.setFont(AppFonts::iconFont(size));
            p.drawText(rect, Qt::AlignCenter, name);
        }
        QImage drawn = blank(size);
        {
            QPainter p(&drawn);
            p.setPen(Qt::black);
            AppFonts::drawIcon(p, rect, name, size);
        }
        // Without this, two blank images would compare equal and the test would pass with nothing
        // drawn.
        QVERIFY(expected != blank(size));
        QCOMPARE(drawn, expected);
    }

    void iconLigatureIsOneGlyph()
    {
        // Without the icon font the name would be drawn as six letters.
        const QFontMetrics metrics(AppFonts::iconFont(24));
        // At size 24 one icon is at most 24 pixels wide. The message shows the measured advance
        // when the check fails.
        QVERIFY2(metrics.horizontalAdvance(u"search"_s) <= 24, qPrintable(QString::number(metrics.horizontalAdvance(u"search"_s))));
    }
};

// QTEST_MAIN is used rather than the guiless form because the fonts, layouts and painters here
// need a GUI application.
QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
