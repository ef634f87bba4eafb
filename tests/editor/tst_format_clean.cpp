/*
 * Tests text clean-up at two levels: the string functions str2SBC, str2DBC and replaceAllLiteral
 * directly, and four editor clean-ups, chosen by index through runItem, on a real BodyEditor.
 * Editor runs check the committed text, the committedTextChanged signal, the caret and the undo
 * stack. A change must undo in exactly one step. A run that changes nothing must return false,
 * emit nothing and record no undo entry, even when thousands of edits are made.
 */
#include "body_editor.h"
#include "format_clean.h"
#include "text_edits.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;

class TestFormatClean : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toFullWidth_data();
    void toFullWidth();
    void toHalfWidth_data();
    void toHalfWidth();
    void conversionsMapEveryAsciiCodeUnit();
    void replaceAllKeepsCaretRelativeToTextBefore_data();
    void replaceAllKeepsCaretRelativeToTextBefore();
    void cleanUps_data();
    void cleanUps();
    void cleanUpThatChangesNothingRecordsNoUndoStep_data();
    void cleanUpThatChangesNothingRecordsNoUndoStep();
    void widthConversionPutsCaretAtStartAndUndoesInOneStep();
    void manyEditsStillOneUndoStep();
    void manyConvertedRunsStillOneUndoStep();
};

// str2SBC turns ASCII punctuation into full-width forms, but "." becomes the ideographic full stop
// U+3002 rather than U+FF0E. Letters, digits, spaces, control characters and the listed non-ASCII
// characters, including a surrogate pair, pass through.
void TestFormatClean::toFullWidth_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addRow("full stop becomes ideographic full stop") << u"a.b"_s << u"a\u3002b"_s;
    QTest::addRow("comma") << u","_s << u"\uFF0C"_s;
    QTest::addRow("latin text with digits keeps letters, digits, spaces")
        << u"Hello, World 2024!"_s << u"Hello\uFF0C World 2024\uFF01"_s;
    QTest::addRow("brackets and symbols") << u"(a)[b]{c}~"_s << u"\uFF08a\uFF09\uFF3Bb\uFF3D\uFF5Bc\uFF5D\uFF5E"_s;
    QTest::addRow("colon to at sign") << u":;<=>?@"_s << u"\uFF1A\uFF1B\uFF1C\uFF1D\uFF1E\uFF1F\uFF20"_s;
    QTest::addRow("chinese quotes and brackets unchanged") << u"\u201C\u4E2D\u201D\u3010\u3011\u2026"_s
                                                           << u"\u201C\u4E2D\u201D\u3010\u3011\u2026"_s;
    QTest::addRow("surrogate pair passes through") << u"\U0001F600."_s << u"\U0001F600\u3002"_s;
    QTest::addRow("control characters unchanged") << u"\t\n\u007F"_s << u"\t\n\u007F"_s;
    QTest::addRow("empty") << QString() << QString();
}

void TestFormatClean::toFullWidth()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(str2SBC(input), expected);
}

// str2DBC subtracts 0xFEE0 from U+FF01..U+FF5E, so U+FF01 gives "!". It also folds U+3001 and
// U+FF0C to ",", U+3000 to a space, and U+3002 and U+FF0E to ".", while U+FF00 and U+FF5F stay as
// they are.
void TestFormatClean::toHalfWidth_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addRow("full-width digits and letters to ascii") << u"\uFF11\uFF12\uFF41\uFF3A"_s << u"12aZ"_s;
    QTest::addRow("both commas become a comma") << u"\u3001\uFF0C"_s << u",,"_s;
    QTest::addRow("ideographic space and full stop") << u"\u3000\u3002"_s << u" ."_s;
    QTest::addRow("full-width full stop") << u"\uFF0E"_s << u"."_s;
    QTest::addRow("range ends") << u"\uFF01\uFF5E\uFF00\uFF5F"_s << u"!~\uFF00\uFF5F"_s;
    QTest::addRow("chinese quotes, book marks, ellipsis unchanged")
        << u"\u201C\u300A\u300B\u2026\u2014"_s << u"\u201C\u300A\u300B\u2026\u2014"_s;
}

void TestFormatClean::toHalfWidth()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(str2DBC(input), expected);
}

void TestFormatClean::conversionsMapEveryAsciiCodeUnit()
{
    // Exactly the 32 ASCII punctuation characters change under str2SBC.
    int changed = 0;
    // Each of the 128 code units is converted on its own and must stay one unit long.
    for (char16_t c = 0; c < 0x80; ++c) {
        const QString in(QChar{c});
        const QString out = str2SBC(in);
        QCOMPARE(out.size(), 1);
        if (out != in)
            ++changed;
        // The four ranges hold 15, 7, 6 and 4 characters, 32 in all.
        const bool punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
            || (c >= 0x7B && c <= 0x7E);
        QCOMPARE(out != in, punct);
    }
    QCOMPARE(changed, 32);
    // Every full-width form comes back to ASCII.
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c)
        QCOMPARE(str2DBC(QString(QChar{c})), QString(QChar{char16_t(c - 0xFEE0)}));
}

// The caret moves by the length change of each match ending at or before it, and ignores a match
// containing it. In the first row, runs [1,4) and [5,9) shrink by 2 and 3, so caret 10 becomes 5,
// still before "|".
void TestFormatClean::replaceAllKeepsCaretRelativeToTextBefore_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    QTest::addRow("caret after two shrunk runs") << u"a   b    c|d"_s << u" {2,}"_s << u" "_s << 10 << u"a b c|d"_s << 5;
    QTest::addRow("caret before every match") << u"ab   c"_s << u" {2,}"_s << u" "_s << 1 << u"ab c"_s << 1;
    QTest::addRow("caret at match end counts it") << u"a   b"_s << u" {2,}"_s << u" "_s << 4 << u"a b"_s << 2;
    // Caret 3 lies inside [1,5), so it stays 3, the end of "a b".
    QTest::addRow("caret inside a match does not count it")
        << u"a    b"_s << u" {2,}"_s << u" "_s << 3 << u"a b"_s << 3;
    QTest::addRow("blank lines") << u"a\n\n\n\nb\nc"_s << u"\n{3,}"_s << u"\n\n"_s << 7 << u"a\n\nb\nc"_s << 5;
    QTest::addRow("growth moves caret right") << u"x.y.z"_s << u"\\."_s << u"..."_s << 5 << u"x...y...z"_s << 9;
    QTest::addRow("dollar-one is literal") << u"ab"_s << u"(a)"_s << u"$1"_s << 2 << u"$1b"_s << 3;
    // Empty matches at 0 and 1 both end at or before caret 1 and each grow by one, giving 3, still
    // before "b".
    QTest::addRow("empty matches stepped over") << u"ab"_s << u"x*"_s << u"-"_s << 1 << u"-a-b-"_s << 3;
    QTest::addRow("start anchor replaced once") << u"aaa"_s << u"^"_s << u">"_s << 0 << u">aaa"_s << 1;
}

void TestFormatClean::replaceAllKeepsCaretRelativeToTextBefore()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    const ReplaceAllResult result = replaceAllLiteral(text, QRegularExpression(pattern), replacement, caret);
    QCOMPARE(result.text, expected);
    QCOMPARE(result.caret, expectedCaret);
}

// The item column picks the clean-up: 0 blank lines, 1 spaces, 2 full width, 3 half width.
void TestFormatClean::cleanUps_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Three or more line feeds collapse to two; a line holding a space is not empty, so it breaks
    // the run.
    QTest::addRow("four line feeds become two") << 0 << u"a\n\n\n\nb"_s << u"a\n\nb"_s;
    QTest::addRow("line of spaces is not empty") << 0 << u"a\n\n \n\nb"_s << u"a\n\n \n\nb"_s;
    QTest::addRow("three spaces become one") << 1 << u"one   two"_s << u"one two"_s;
    // Only runs of ASCII spaces collapse. Tabs and ideographic spaces stay, an indent becomes one
    // space, and a no-break space is kept.
    QTest::addRow("tab between spaces untouched") << 1 << u"a \t b\u3000\u3000c"_s << u"a \t b\u3000\u3000c"_s;
    QTest::addRow("indent becomes one space") << 1 << u"    para"_s << u" para"_s;
    QTest::addRow("to full width") << 2 << u"Hi, 3.5!"_s << u"Hi\uFF0C 3\u30025\uFF01"_s;
    QTest::addRow("to half width") << 3 << u"\uFF21\uFF11\u3001\uFF0C"_s << u"A1,,"_s;
    QTest::addRow("nbsp kept") << 1 << u"a\u00A0  b"_s << u"a\u00A0 b"_s;
}

// Any item above 2 runs the half-width conversion. The bool is true when the text changed.
static bool runItem(int item, QPlainTextEdit *editor)
{
    switch (item) {
    case 0:
        return cleanExtraBlankLines(editor);
    case 1:
        return cleanExtraSpaces(editor);
    case 2:
        return convertPunctuationToFullWidth(editor);
    default:
        return convertPunctuationToHalfWidth(editor);
    }
}

// The signal must fire exactly when the text changes, and then one undo must restore the original
// and leave nothing to undo.
void TestFormatClean::cleanUps()
{
    QFETCH(int, item);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    BodyEditor editor;
    editor.loadText(text);
    QSignalSpy changed(&editor, &BodyEditor::committedTextChanged);
    runItem(item, &editor);
    QCOMPARE(editor.committedText(), expected);
    QCOMPARE(changed.isEmpty(), text == expected);
    if (text != expected) {
        editor.undo();
        QCOMPARE(editor.committedText(), text);
        QVERIFY(!editor.document()->isUndoAvailable());
    }
}

void TestFormatClean::cleanUpThatChangesNothingRecordsNoUndoStep_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    QTest::addRow("blank lines: two line feeds stay") << 0 << u"a\n\nb"_s;
    QTest::addRow("spaces: single spaces") << 1 << u"a b c"_s;
    QTest::addRow("full width: nothing to convert") << 2 << u"\u4E2D\u6587\u3002"_s;
    QTest::addRow("half width: nothing to convert") << 3 << u"abc"_s;
    QTest::addRow("empty body") << 1 << QString();
}

void TestFormatClean::cleanUpThatChangesNothingRecordsNoUndoStep()
{
    QFETCH(int, item);
    QFETCH(QString, text);
    BodyEditor editor;
    editor.loadText(text);
    QTextCursor caret = editor.textCursor();
    caret.setPosition(int(text.size()) / 2);
    editor.setTextCursor(caret);
    QSignalSpy changed(&editor, &BodyEditor::committedTextChanged);
    QVERIFY(!runItem(item, &editor));
    QVERIFY(changed.isEmpty());
    QVERIFY(!editor.document()->isUndoAvailable());
    // The caret is checked only for the blank-line and space clean-ups.
    if (item <= 1)
        QCOMPARE(editor.textCursor().position(), int(text.size()) / 2);
}

// Full-width conversion rewrites both marks, moves the caret from 6 to 0 with no selection, and
// undoes in one step.
void TestFormatClean::widthConversionPutsCaretAtStartAndUndoesInOneStep()
{
    BodyEditor editor;
    editor.loadText(u"a,b\nc.d"_s);
    QTextCursor caret = editor.textCursor();
    caret.setPosition(6);
    editor.setTextCursor(caret);
    QVERIFY(convertPunctuationToFullWidth(&editor));
    QCOMPARE(editor.committedText(), u"a\uFF0Cb\nc\u3002d"_s);
    QCOMPARE(editor.textCursor().position(), 0);
    QVERIFY(!editor.textCursor().hasSelection());
    editor.undo();
    QCOMPARE(editor.committedText(), u"a,b\nc.d"_s);
    QVERIFY(!editor.document()->isUndoAvailable());
}

void TestFormatClean::manyEditsStillOneUndoStep()
{
    // Past the separate-edit limit the edits fold into one replacement; the outcome must be the same.
    QString text;
    QString expected;
    for (int i = 0; i < 5000; ++i) {
        text += u"\u4E2D  \u6587\n"_s;
        expected += u"\u4E2D \u6587\n"_s;
    }
    BodyEditor editor;
    editor.loadText(text);
    QTextCursor caret = editor.textCursor();
    caret.setPosition(int(text.size()) - 1); // end of the last line: every match before it
    editor.setTextCursor(caret);
    QVERIFY(cleanExtraSpaces(&editor));
    QCOMPARE(editor.committedText(), expected);
    // All 5000 one-unit shrinks lie before the caret, so it moves back by 5000 to the last line's
    // end (each line drops from 6 to 5 units).
    QCOMPARE(editor.textCursor().position(), int(expected.size()) - 1);
    editor.undo();
    QCOMPARE(editor.committedText(), text);
    QVERIFY(!editor.document()->isUndoAvailable());
}

// Two marks on each of 3000 lines give 6000 converted characters; the result must equal str2SBC of
// the whole text.
void TestFormatClean::manyConvertedRunsStillOneUndoStep()
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u"\u4E2D,\u6587.\n"_s;
    text += u"tail"_s;
    BodyEditor editor;
    editor.loadText(text);
    QVERIFY(convertPunctuationToFullWidth(&editor));
    QCOMPARE(editor.committedText(), str2SBC(text));
    // 3000 line feeds plus the "tail" line make 3001 blocks, so the conversion loses or adds no
    // line break.
    QCOMPARE(editor.document()->blockCount(), 3001);
    editor.undo();
    QCOMPARE(editor.committedText(), text);
    QVERIFY(!editor.document()->isUndoAvailable());
}

QTEST_MAIN(TestFormatClean)
#include "tst_format_clean.moc"
