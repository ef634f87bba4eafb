/*
 * Tests the body mirror that follows a QTextDocument. A BodyEditFeed reports each text edit or
 * whole-text replacement, and a BodyText applies them to its own copy and keeps a count of
 * paragraphs. Follower wires the two together the way the saver's thread does. Each test compares
 * that copy, the feed's length and the paragraph count with values worked out from the editor's
 * whole text. The cases cover fixed texts, 600 random edits mixed with undo and redo, and a change
 * of formatting alone.
 */
#include "body_mirror.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

qsizetype referenceParaCount(const QString &text)
{
    // Counts non-empty lines, and a line of spaces is not empty: "ab\n\nc" splits into ab, an
    // empty line and c, giving 2.
    qsizetype count = 0;
    for (const QString &line : text.split(u'\n'))
        count += line.isEmpty() ? 0 : 1;
    return count;
}

// The body as the editor holds it, block separators as line feeds, nothing else changed.
QString referenceText(QTextDocument *doc)
{
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    // selectedText returns block breaks as U+2029, so they are turned back into line feeds.
    return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

// The feed's edits applied at once to a copy, as the saver's thread does.
struct Follower {
    explicit Follower(QTextDocument *doc) : feed(doc)
    {
        // The copy starts from the feed's whole text, then follows edits one by one and starts
        // over on each replacement; the feed is the connections' context, so they end with it.
        text.reset(feed.wholeText());
        QObject::connect(&feed, &BodyEditFeed::edited, &feed, [this](const BodyEdit &e) { text.apply(e); });
        QObject::connect(&feed, &BodyEditFeed::replaced, &feed, [this](const QString &t) { text.reset(t); });
    }
    BodyEditFeed feed;
    BodyText text;
};

} // namespace

class TstBodyMirror : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsOfWholeTexts_data();
    void countsOfWholeTexts();
    void followsEveryKindOfEdit();
    void formatChangeIsNoTextChange();
};

void TstBodyMirror::countsOfWholeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("chars");
    QTest::addColumn<qsizetype>("paras");
    QTest::addRow("empty") << QString() << qsizetype(0) << qsizetype(0);
    QTest::addRow("two letters, empty line, one letter") << u"ab\n\nc"_s << qsizetype(5) << qsizetype(2);
    QTest::addRow("three empty lines") << u"\n\n"_s << qsizetype(2) << qsizetype(0);
    QTest::addRow("line of spaces counts") << u"  \nx"_s << qsizetype(4) << qsizetype(2);
    // Lengths are counted in UTF-16 units: the emoji counts 2, so two visible characters give 3.
    QTest::addRow("outside the BMP counts 2") << u"😀字"_s << qsizetype(3) << qsizetype(1);
    QTest::addRow("ideographic space and nbsp kept") << u"\u3000a\u00A0"_s << qsizetype(3) << qsizetype(1);
}

void TstBodyMirror::countsOfWholeTexts()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, chars);
    QFETCH(qsizetype, paras);
    QPlainTextEdit edit;
    Follower mirror(edit.document());
    edit.setPlainText(text);
    QCOMPARE(mirror.text.text(), text);
    QCOMPARE(mirror.feed.length(), chars);
    QCOMPARE(mirror.text.paraCount(), paras);
}

void TstBodyMirror::followsEveryKindOfEdit()
{
    // Random inserts, deletions, replacements, undo and redo: the copy and the counts always match a
    // count of the whole text.
    QPlainTextEdit edit;
    Follower mirror(edit.document());
    edit.setPlainText(u"第一段\n\n  \n第三段 some words\n"_s);
    // A fixed seed makes every run take the same sequence of edits.
    QRandomGenerator rng(20240305);
    const QStringList pieces = {u"a"_s, u"\n"_s, u"\n\n"_s, u" "_s, u"字词"_s, u"😀"_s, u"x\ny"_s, QString()};
    for (int i = 0; i < 600; ++i) {
        QTextCursor cursor(edit.document());
        // characterCount includes the document's final block separator, so 1 is taken off;
        // positions then run from 0 to length inclusive.
        const int length = edit.document()->characterCount() - 1;
        const int a = int(rng.bounded(length + 1));
        const int b = int(rng.bounded(length + 1));
        switch (rng.bounded(5)) {
        // Two of the five cases insert, so inserts and replacements come up twice as often; equal
        // positions give a plain insert, and the empty piece gives a pure deletion.
        case 0:
        case 1:
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.insertText(pieces.at(rng.bounded(pieces.size())));
            break;
        case 2:
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 3:
            edit.undo();
            break;
        default:
            edit.redo();
            break;
        }
        const QString expected = referenceText(edit.document());
        QCOMPARE(mirror.text.text(), expected);
        QCOMPARE(mirror.feed.length(), expected.size());
        QCOMPARE(mirror.text.paraCount(), referenceParaCount(expected));
    }
}

void TstBodyMirror::formatChangeIsNoTextChange()
{
    QPlainTextEdit edit;
    Follower mirror(edit.document());
    edit.setPlainText(u"abc\ndef"_s);
    QList<bool> reports;
    connect(&mirror.feed, &BodyEditFeed::edited, this,
            [&](const BodyEdit &e) { reports.append(BodyText(mirror.text).apply(e)); });
    QTextCursor cursor(edit.document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    QVERIFY(!reports.isEmpty());
    QVERIFY(!reports.contains(true));
    QCOMPARE(mirror.text.text(), u"abc\ndef"_s);
}

QTEST_MAIN(TstBodyMirror)
#include "tst_body_mirror.moc"
