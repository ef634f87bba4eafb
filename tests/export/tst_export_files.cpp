/*
 * Tests the export writers directly in a fresh temporary folder per test: name cleaning, path
 * joining, the text file, write failures and the PDF. PDF layout is checked from outside: PdfProbe
 * reads the written file back with poppler, and word boxes are compared with the page constants in
 * points.
 */
#include "app_fonts.h"
#include "await_task.h"
#include "export_files.h"
#include "pdf_article.h"
#include "pdf_probe.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as a marker, so a comparison with expected content fails instead of
    // matching an empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString withoutSpace(QString text)
{
    // Removing all whitespace ignores the breaks that line wrapping and page breaks add to the
    // extracted text.
    text.remove(QRegularExpression(u"\\s"_s));
    return text;
}

// The content area lies between the margins, in points with the origin at the top left, as
// PdfProbe::Word boxes use.
constexpr double pageCentre = PdfPage::width / 2;
constexpr double contentTop = PdfPage::margin;
constexpr double contentBottom = PdfPage::height - PdfPage::margin;

} // namespace

class TstExportFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void fileNameReplacesOnlyTheForbiddenCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addRow("empty title") << u""_s << u"【空标题】"_s;
        QTest::addRow("colon, slash, question mark") << u"论文:初稿/第一版?"_s << u"论文-初稿-第一版-"_s;
        QTest::addRow("all nine") << u"a\\b/c:d*e?f\"g<h>i|j"_s << u"a-b-c-d-e-f-g-h-i-j"_s;
        QTest::addRow("spaces and dots kept") << u" 题目 . "_s << u" 题目 . "_s;
        QTest::addRow("full-width look-alikes kept") << u"问：何？"_s << u"问：何？"_s;
    }
    void fileNameReplacesOnlyTheForbiddenCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(cleanFileName(displayTitle(title)), name);
    }

    void joinDirPutsExactlyOneSeparator_data()
    {
        const QString sep = QDir::separator();
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("joined");
        // A separator is added only when the folder lacks one: "/home/w/Downloads" gives
        // "/home/w/Downloads/a.txt" on Unix, and "/" gives "/a.txt".
        QTest::addRow("no trailing separator") << u"/home/w/Downloads"_s
                                               << QDir::toNativeSeparators(u"/home/w/Downloads"_s) + sep + u"a.txt"_s;
        QTest::addRow("trailing separator") << u"/home/w/Downloads/"_s
                                            << QDir::toNativeSeparators(u"/home/w/Downloads/"_s) + u"a.txt"_s;
        QTest::addRow("root") << u"/"_s << QDir::toNativeSeparators(u"/"_s) + u"a.txt"_s;
    }
    void joinDirPutsExactlyOneSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, joined);
        QCOMPARE(joinDir(folder, u"a.txt"_s), joined);
    }

    void txtHoldsTheBodyOnlyAndReplacesTheLastExport()
    {
        const QString body = u"第一段 with Latin\n\n第二段"_s;
        // The first export holds an extra paragraph. The second, with the same title, must replace
        // it entirely and leave a single file.
        ExportResult first = await(saveStr2TxtFile(u"题:目"_s, body + u"\n多出的一段"_s, m_dir->path()));
        QVERIFY2(first.ok, qPrintable(first.error));
        const ExportResult second = await(saveStr2TxtFile(u"题:目"_s, body, m_dir->path()));
        QVERIFY2(second.ok, qPrintable(second.error));
        QCOMPARE(second.path, joinDir(m_dir->path(), u"题-目.txt"_s));
        // Byte for byte: UTF-8 without a byte-order mark, line feeds only, no title line.
        QCOMPARE(readAll(second.path), body.toUtf8());
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"题-目.txt"_s});
    }

    void failedWriteGivesTheReasonAndLeavesNothing_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addRow("txt") << false;
        QTest::addRow("pdf") << true;
    }
    void failedWriteGivesTheReasonAndLeavesNothing()
    {
        QFETCH(bool, pdf);
        // Longer than any file system takes for one name: the system refuses it, as Windows does its own.
        const QString title = u"长"_s.repeated(300);
        const ExportResult result = pdf ? await(saveStr2PDFFile(title, u"正文"_s, m_dir->path()))
                                        : await(saveStr2TxtFile(title, u"正文"_s, m_dir->path()));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void pdfWithoutItsFontFails()
    {
        // The family is never loaded, so the writer must fail before creating any file.
        const ExportResult result = writePdfFile(u"标题"_s, u"正文"_s, m_dir->path(), u"No Such Family 42"_s);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, u"无法加载字体 font/oppo.ttf"_s);
        QVERIFY(QDir(m_dir->path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void shortPdfIsOneA4PageWithTheFontEmbeddedAsASubset()
    {
        const ExportResult result = await(saveStr2PDFFile(u"春日:随笔"_s, u"春风又绿江南岸。\nSpring again."_s, m_dir->path()));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.path, joinDir(m_dir->path(), u"春日-随笔.pdf"_s));
        QCOMPARE(PdfProbe::pageCount(result.path), 1);
        // Qt writes the page box in whole points: 595 x 842 is its A4.
        QVERIFY2(PdfProbe::pageSize(result.path).endsWith(u"(A4)"_s), qPrintable(PdfProbe::pageSize(result.path)));
        const QStringList fonts = PdfProbe::fontLines(result.path);
        QVERIFY(!fonts.isEmpty());
        // The bundled font's PostScript name is its family without spaces.
        const QString postScriptName = AppFonts::textFamily().remove(u' ');
        QVERIFY2(fonts.first().startsWith(postScriptName + u' '), qPrintable(fonts.first()));
        for (const QString &line : fonts) // embedded, with a map back to Unicode
            QVERIFY2(line.contains(QRegularExpression(u"\\syes\\s+\\S+\\s+yes\\s"_s)), qPrintable(line));
        // Only the glyphs used: the descriptor names a subset, and the file is a sliver of the multi-megabyte font.
        const QByteArray bytes = readAll(result.path);
        // A subset font's name carries a six-capital tag and "+"; Latin-1 reads any byte as a
        // character.
        QVERIFY(QRegularExpression(u"/FontName /[A-Z]{6}\\+"_s + postScriptName).match(QString::fromLatin1(bytes)).hasMatch());
        QCOMPARE_LT(bytes.size(), 200 * 1024);
        const QString text = PdfProbe::text(result.path);
        QVERIFY2(text.contains(u"春日:随笔"_s), qPrintable(text));
        QVERIFY2(text.contains(u"春风又绿江南岸。"_s), qPrintable(text));
        QVERIFY2(text.contains(u"Spring again."_s), qPrintable(text));
    }

    void headingAndBodyAreCentredBlocks()
    {
        const QString path = writeFixture(u"标题"_s, u"短短\n长一些的第二行"_s);
        const QList<PdfProbe::Word> words = PdfProbe::words(path);
        const auto find = [&](const QString &text) {
            for (const PdfProbe::Word &w : words) {
                if (w.text == text)
                    return w.box;
            }
            return QRectF();
        };
        // find() gives a null rectangle for a missing word, which the next check catches.
        const QRectF title = find(u"标题"_s), shortLine = find(u"短短"_s), longLine = find(u"长一些的第二行"_s);
        QVERIFY(!title.isNull() && !shortLine.isNull() && !longLine.isNull());
        // The title may not start above the top margin, with 1 point of tolerance.
        QCOMPARE_GE(title.top(), contentTop - 1);
        QVERIFY(qAbs(title.center().x() - pageCentre) < 1);
        // Heading 20 pt, then 1 mm, the 1-point rule and 5 mm: the body starts about 8 mm further down.
        QVERIFY2(shortLine.top() - title.bottom() > 5 && shortLine.top() - title.bottom() < 30,
                 qPrintable(QString::number(shortLine.top() - title.bottom())));
        // Lines left aligned within the block; the block, as wide as its longest line, centred.
        QVERIFY(qAbs(shortLine.left() - longLine.left()) < 0.5);
        // The longest line's centre also fixes the block's centre, because the block is exactly as
        // wide as that line.
        QVERIFY(qAbs(longLine.center().x() - pageCentre) < 1);
        QCOMPARE_GT(longLine.top(), shortLine.top());
    }

    void chineseBreaksAnywhereLatinWordsKeepTogether()
    {
        // 12-point characters across 481.89 points: 40 to a line.
        const QString cjk = u"永"_s.repeated(100);
        QStringList latin;
        for (int i = 0; i < 60; ++i)
            latin.append(i % 2 ? u"internationalisation"_s : u"word"_s);
        const QString path = writeFixture(u"换行"_s, cjk + u'\n' + latin.join(u' '));
        QStringList lines = PdfProbe::text(path).split(u'\n', Qt::SkipEmptyParts);
        lines.removeAll(u"\f"_s);
        QCOMPARE(lines.value(1), u"永"_s.repeated(40));
        QCOMPARE(lines.value(2), u"永"_s.repeated(40));
        QCOMPARE(lines.value(3), u"永"_s.repeated(20));
        QCOMPARE_GT(lines.size(), 5); // the Latin paragraph took more than one line
        // Every token must be a whole word; a word split across lines would leave a fragment.
        for (qsizetype i = 4; i < lines.size(); ++i) {
            const QStringList tokens = lines.at(i).split(u' ', Qt::SkipEmptyParts);
            for (const QString &token : tokens)
                QVERIFY2(token == u"word"_s || token == u"internationalisation"_s, qPrintable(lines.at(i)));
        }
    }

    void longBodyContinuesOnFurtherPagesWithinTheMargins()
    {
        QString body;
        for (int i = 0; i < 60; ++i)
            body += QString::number(i) + u"：" + u"山高月小，水落石出。"_s.repeated(9) + u'\n';
        body += u"终"_s;
        const QString path = writeFixture(u"长文"_s, body);
        QCOMPARE_GE(PdfProbe::pageCount(path), 3);
        // Nothing is cut off: every character reads back, in order.
        QCOMPARE(withoutSpace(PdfProbe::text(path)), withoutSpace(u"长文"_s + body));
        const QList<PdfProbe::Word> words = PdfProbe::words(path);
        QVERIFY(!words.isEmpty());
        QSet<int> pages;
        for (const PdfProbe::Word &w : words) {
            pages.insert(w.page);
            QVERIFY2(w.box.top() >= contentTop - 1 && w.box.bottom() <= contentBottom + 1,
                     qPrintable(w.text + u" on page "_s + QString::number(w.page)));
            QVERIFY2(w.box.left() >= PdfPage::margin - 1 && w.box.right() <= PdfPage::width - PdfPage::margin + 1,
                     qPrintable(w.text));
        }
        // Every page must carry at least one word.
        QCOMPARE(pages.size(), PdfProbe::pageCount(path));
    }

private:
    QString writeFixture(const QString &title, const QString &body)
    {
        // On failure the error is logged and the returned path is passed on; the probes then read
        // nothing and the checks fail.
        const ExportResult result = writePdfFile(title, body, m_dir->path(), pdfFontFamily());
        if (!result.ok)
            qWarning().noquote() << result.error;
        return result.path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(TstExportFiles)
#include "tst_export_files.moc"
