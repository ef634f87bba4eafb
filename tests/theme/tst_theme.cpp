#include "app_fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QResource>
#include <QTest>

using namespace Qt::StringLiterals;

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
        QVERIFY(AppFonts::ensureLoaded());
        const QFontInfo info(AppFonts::oppo(14));
        QVERIFY2(info.family().contains(u"Droid"_s) || info.family() == AppFonts::oppoFamily(),
                 qPrintable(info.family()));
    }

    void iconFontIsTheBundledOne()
    {
        // A system copy of the same family must not be drawn in its place: the engine's own name table
        // carries the name the bundled file was registered under.
        const QRawFont raw = QRawFont::fromFont(AppFonts::iconFont(24));
        QVERIFY(raw.isValid());
        const QByteArray names = raw.fontTable("name");
        QByteArray wanted;
        for (QChar c : AppFonts::iconFamily())
            wanted.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QVERIFY(names.contains(wanted));
        QCOMPARE(QFontInfo(AppFonts::iconFont(24)).family(), AppFonts::iconFamily());
    }

    void iconLigatureIsOneGlyph()
    {
        // Without the icon font the name would be drawn as six letters.
        const QFontMetrics metrics(AppFonts::iconFont(24));
        QVERIFY2(metrics.horizontalAdvance(u"search"_s) <= 24, qPrintable(QString::number(metrics.horizontalAdvance(u"search"_s))));
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
