/*
 * Checks BodyEditor's keyboard handling through a marked-text notation. parse turns a string
 * containing '[' and '|' into text plus anchor and caret, load puts that state into the editor,
 * and describe writes the editor's state back in the same notation, so each case is a pair of
 * before and after strings. One editor, built in initTestCase, is shared by every test, and each
 * test starts by loading its own text, which also clears undo. Beyond the key table it checks
 * exact modifier matching in the shared shortcut table, undo and redo, the clipboard keys, Ctrl+S,
 * input-method composition and the find-panel keys.
 */
#include "body_editor.h"
#include "code_shortcuts.h"
#include "find_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// "[" marks the selection's anchor and "|" the caret; without "[" the selection is empty.
struct Marked {
    // Plain text with both cursor ends as indices into it; anchor equals position when nothing is
    // selected.
    QString text;
    int anchor = 0;
    int position = 0;
};

// Markers are dropped as they are met, so each one's index is the length of the text before it:
// 'a[bc|d' gives text abcd, anchor 1 and position 3. Without '|' the caret stays at 0, and if a
// marker appears twice the last one wins.
Marked parse(const QString &marked)
{
    Marked m;
    int anchor = -1;
    for (const QChar c : marked) {
        if (c == u'|')
            m.position = int(m.text.size());
        else if (c == u'[')
            anchor = int(m.text.size());
        else
            m.text += c;
    }
    // No '[' means an empty selection at the caret.
    m.anchor = anchor < 0 ? m.position : anchor;
    return m;
}

// The inverse of parse. Marks are inserted from the highest position down, so inserting one does
// not shift the other's index: anchor 1 and caret 3 in abcd give 'a[bc|d'. With no selection no
// '[' is written.
QString describe(const BodyEditor &editor)
{
    QString text = editor.committedText();
    const QTextCursor c = editor.textCursor();
    QList<std::pair<int, QChar>> marks{{c.position(), u'|'}};
    if (c.hasSelection())
        marks.append({c.anchor(), u'['});
    std::sort(marks.begin(), marks.end(), [](auto a, auto b) { return a.first > b.first; });
    for (const auto &[pos, mark] : marks)
        text.insert(pos, mark);
    return text;
}

// Sets the anchor first and then moves to the caret with KeepAnchor, which keeps the selection's
// direction: 'a|bc[d' gives anchor 3 and caret 1, a backward selection.
void load(BodyEditor &editor, const QString &marked)
{
    const Marked m = parse(marked);
    editor.loadText(m.text);
    QTextCursor c = editor.textCursor();
    c.setPosition(m.anchor);
    c.setPosition(m.position, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
}

} // namespace

class TestEditorKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keyTable_data();
    void keyTable();
    void tableMatchesModifiersExactly_data();
    void tableMatchesModifiersExactly();
    void redoIsCtrlShiftZOnly();
    void copyAndCutWithoutSelectionTakeTheWholeLine();
    void copyCutPasteWithSelection();
    void pasteWithEmptyClipboardChangesNothing();
    void ctrlSIsLeftToTheEditingArea();
    void noActionDuringComposition();
    void findKeysWorkOnlyWithAFindPanel();

private:
    // One editor serves all tests; it is created and shown in initTestCase, so key clicks reach a
    // real window.
    BodyEditor *m_editor = nullptr;
};

void TestEditorKeys::initTestCase()
{
    m_editor = new BodyEditor;
    m_editor->resize(600, 400);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
}

// Each row gives the text before, the key, the modifiers and the text after, in the marked
// notation. Notable groups: Backspace and Delete with Ctrl or Alt remove one character, not a
// word. Ctrl with Left or Right goes to the line's start or end, while Ctrl with Up, Down, Home or
// End goes to the body's start or end. Tab, Page Up and Page Down do nothing.
void TestEditorKeys::keyTable_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<QString>("after");
    // Named once so the rows stay short; they are combined with | into flags.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    QTest::addRow("typing inserts text") << u"ab|"_s << int(Qt::Key_X) << none << u"abx|"_s;
    QTest::addRow("typing replaces the selection") << u"a[bc|d"_s << int(Qt::Key_X) << none << u"ax|d"_s;
    QTest::addRow("ctrl+a selects all") << u"ab|c"_s << int(Qt::Key_A) << ctrl << u"[abc|"_s;
    // Adding Shift turns Ctrl+A's select-all off, because the table matches modifier sets exactly.
    QTest::addRow("ctrl+shift+a selects nothing") << u"ab|c"_s << int(Qt::Key_A) << (ctrl | shift) << u"ab|c"_s;
    QTest::addRow("meta+a selects nothing") << u"ab|c"_s << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::MetaModifier)
                                            << u"ab|c"_s;
    QTest::addRow("ctrl+h does nothing") << u"ab|c"_s << int(Qt::Key_H) << ctrl << u"ab|c"_s;
    QTest::addRow("ctrl+k does nothing") << u"ab|c"_s << int(Qt::Key_K) << ctrl << u"ab|c"_s;
    QTest::addRow("insert does nothing") << u"ab|c"_s << int(Qt::Key_Insert) << none << u"ab|c"_s;
    QTest::addRow("backspace") << u"ab|c"_s << int(Qt::Key_Backspace) << none << u"a|c"_s;
    QTest::addRow("ctrl+backspace deletes one character") << u"hello world|"_s << int(Qt::Key_Backspace) << ctrl
                                                          << u"hello worl|"_s;
    QTest::addRow("alt+backspace deletes one character") << u"hello world|"_s << int(Qt::Key_Backspace) << alt
                                                         << u"hello worl|"_s;
    QTest::addRow("shift+alt+backspace") << u"ab|"_s << int(Qt::Key_Backspace) << (shift | alt) << u"a|"_s;
    QTest::addRow("ctrl+shift+backspace") << u"ab|"_s << int(Qt::Key_Backspace) << (ctrl | shift) << u"a|"_s;
    QTest::addRow("backspace at start") << u"|ab"_s << int(Qt::Key_Backspace) << none << u"|ab"_s;
    QTest::addRow("backspace joins lines") << u"a\n|b"_s << int(Qt::Key_Backspace) << none << u"a|b"_s;
    QTest::addRow("backspace deletes the selection") << u"a[bc|d"_s << int(Qt::Key_Backspace) << none << u"a|d"_s;
    // An emoji takes two UTF-16 units, and Backspace removes both, never leaving half a pair.
    QTest::addRow("backspace deletes a whole surrogate pair") << u"a\U0001F600|"_s << int(Qt::Key_Backspace)
                                                              << none << u"a|"_s;
    QTest::addRow("delete") << u"|hello world"_s << int(Qt::Key_Delete) << none << u"|ello world"_s;
    QTest::addRow("ctrl+delete deletes one character") << u"|hello world"_s << int(Qt::Key_Delete) << ctrl
                                                       << u"|ello world"_s;
    QTest::addRow("shift+delete deletes one character") << u"|ab"_s << int(Qt::Key_Delete) << shift << u"|b"_s;
    QTest::addRow("alt+delete") << u"|ab"_s << int(Qt::Key_Delete) << alt << u"|b"_s;
    QTest::addRow("ctrl+shift+delete") << u"|ab"_s << int(Qt::Key_Delete) << (ctrl | shift) << u"|b"_s;
    QTest::addRow("shift+alt+delete") << u"|ab"_s << int(Qt::Key_Delete) << (shift | alt) << u"|b"_s;
    // Ctrl+L widens the selection to the whole lines it touches, stopping before the last line's
    // break.
    QTest::addRow("ctrl+l selects whole lines") << u"o[ne\ntw|o\nx"_s << int(Qt::Key_L) << ctrl << u"[one\ntwo|\nx"_s;
    QTest::addRow("ctrl+d deletes the line, caret keeps its column on the next")
        << u"one\ntw|o\nthree"_s << int(Qt::Key_D) << ctrl << u"one\nth|ree"_s;
    QTest::addRow("ctrl+d caret at the end of a shorter next line") << u"one\nlong|er\nx"_s << int(Qt::Key_D) << ctrl
                                                                    << u"one\nx|"_s;
    QTest::addRow("ctrl+d deletes every touched line") << u"a\nb[b\ncc|c\nd"_s << int(Qt::Key_D) << ctrl
                                                       << u"a\nd|"_s;
    // With no next line, the caret moves up to the previous line at its column, so 'tw|o' gives
    // 'on|e'.
    QTest::addRow("ctrl+d on the last line") << u"one\ntw|o"_s << int(Qt::Key_D) << ctrl << u"on|e"_s;
    QTest::addRow("ctrl+d on the only line") << u"ab|c"_s << int(Qt::Key_D) << ctrl << u"|"_s;
    // A body that is already one empty line stays as it is.
    QTest::addRow("ctrl+d leaves one empty line alone") << u"|"_s << int(Qt::Key_D) << ctrl << u"|"_s;
    // The line moves up, and the caret keeps its column within it.
    QTest::addRow("alt+up moves the line up") << u"one\ntw|o"_s << int(Qt::Key_Up) << alt << u"tw|o\none"_s;
    QTest::addRow("alt+up on the first line") << u"o|ne\ntwo"_s << int(Qt::Key_Up) << alt << u"o|ne\ntwo"_s;
    QTest::addRow("alt+down moves touched lines down with the selection")
        << u"[a\nb|\nc"_s << int(Qt::Key_Down) << alt << u"c\n[a\nb|"_s;
    QTest::addRow("up") << u"abc\nab|c"_s << int(Qt::Key_Up) << none << u"ab|c\nabc"_s;
    QTest::addRow("down") << u"a|bc\nabc"_s << int(Qt::Key_Down) << none << u"abc\na|bc"_s;
    QTest::addRow("left") << u"ab|c"_s << int(Qt::Key_Left) << none << u"a|bc"_s;
    QTest::addRow("right") << u"ab|c"_s << int(Qt::Key_Right) << none << u"abc|"_s;
    QTest::addRow("home") << u"x\nab|c"_s << int(Qt::Key_Home) << none << u"x\n|abc"_s;
    // Ctrl+Left goes to the line start, not to a word boundary.
    QTest::addRow("ctrl+left is line start") << u"x\nab c|d"_s << int(Qt::Key_Left) << ctrl << u"x\n|ab cd"_s;
    QTest::addRow("end") << u"a|bc\nx"_s << int(Qt::Key_End) << none << u"abc|\nx"_s;
    QTest::addRow("ctrl+right is line end") << u"a|b cd\nx"_s << int(Qt::Key_Right) << ctrl << u"ab cd|\nx"_s;
    QTest::addRow("ctrl+up is body start") << u"ab\nc|d"_s << int(Qt::Key_Up) << ctrl << u"|ab\ncd"_s;
    QTest::addRow("ctrl+home is body start") << u"ab\nc|d"_s << int(Qt::Key_Home) << ctrl << u"|ab\ncd"_s;
    QTest::addRow("ctrl+down is body end") << u"a|b\ncd"_s << int(Qt::Key_Down) << ctrl << u"ab\ncd|"_s;
    QTest::addRow("ctrl+end is body end") << u"a|b\ncd"_s << int(Qt::Key_End) << ctrl << u"ab\ncd|"_s;
    QTest::addRow("alt+left moves nothing") << u"ab c|d"_s << int(Qt::Key_Left) << alt << u"ab c|d"_s;
    QTest::addRow("alt+right moves nothing") << u"a|b cd"_s << int(Qt::Key_Right) << alt << u"a|b cd"_s;
    // Shift+Up leaves the anchor at the old caret, shown as '[' after the move.
    QTest::addRow("shift+up") << u"abc\nab|c"_s << int(Qt::Key_Up) << shift << u"ab|c\nab[c"_s;
    QTest::addRow("shift+down") << u"a|bc\nabc"_s << int(Qt::Key_Down) << shift << u"a[bc\na|bc"_s;
    QTest::addRow("shift+right") << u"a|bc"_s << int(Qt::Key_Right) << shift << u"a[b|c"_s;
    QTest::addRow("shift+left") << u"ab|c"_s << int(Qt::Key_Left) << shift << u"a|b[c"_s;
    QTest::addRow("ctrl+shift+home") << u"ab\nc|d"_s << int(Qt::Key_Home) << (ctrl | shift) << u"|ab\nc[d"_s;
    QTest::addRow("ctrl+shift+end") << u"a|b\ncd"_s << int(Qt::Key_End) << (ctrl | shift) << u"a[b\ncd|"_s;
    QTest::addRow("shift+home") << u"x\nab|c"_s << int(Qt::Key_Home) << shift << u"x\n|ab[c"_s;
    QTest::addRow("shift+end") << u"a|bc"_s << int(Qt::Key_End) << shift << u"a[bc|"_s;
    // Leading ASCII spaces are copied onto the new line.
    QTest::addRow("enter keeps the space indent") << u"    abc|"_s << int(Qt::Key_Return) << none
                                                  << u"    abc\n    |"_s;
    QTest::addRow("enter after an ideographic-space indent has no indent")
        << u"\u3000abc|"_s << int(Qt::Key_Return) << none << u"\u3000abc\n|"_s;
    QTest::addRow("enter in the middle of the indent") << u"  |  abc"_s << int(Qt::Key_Return) << none
                                                       << u"  \n  |  abc"_s;
    QTest::addRow("enter between brackets opens a line") << u"  f(|)"_s << int(Qt::Key_Return) << none
                                                         << u"  f(\n    |\n  )"_s;
    QTest::addRow("enter between braces with spaces") << u"{ | }"_s << int(Qt::Key_Return) << none
                                                      << u"{ \n  |\n }"_s;
    QTest::addRow("enter replaces the selection between brackets") << u"([x|)"_s << int(Qt::Key_Return) << none
                                                                   << u"(\n  |\n)"_s;
    // ( and ] do not match, so Enter inserts an ordinary line break.
    QTest::addRow("enter between unmatched brackets") << u"(|]"_s << int(Qt::Key_Return) << none << u"(\n|]"_s;
    // Enter with Shift, with Ctrl or from the keypad still inserts a line break.
    QTest::addRow("shift+enter") << u"a|b"_s << int(Qt::Key_Return) << shift << u"a\n|b"_s;
    QTest::addRow("ctrl+enter") << u"a|b"_s << int(Qt::Key_Return) << ctrl << u"a\n|b"_s;
    QTest::addRow("ctrl+shift+enter") << u"a|b"_s << int(Qt::Key_Return) << (ctrl | shift) << u"a\n|b"_s;
    QTest::addRow("keypad enter") << u"a|b"_s << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << u"a\n|b"_s;
    // Ctrl+T swaps the characters on either side of the caret and steps the caret past both:
    // 'ab|cd' becomes 'acb|d'.
    QTest::addRow("ctrl+t swaps around the caret") << u"ab|cd"_s << int(Qt::Key_T) << ctrl << u"acb|d"_s;
    QTest::addRow("ctrl+t at the start does nothing") << u"|ab"_s << int(Qt::Key_T) << ctrl << u"|ab"_s;
    QTest::addRow("ctrl+t with a selection does nothing") << u"[ab|c"_s << int(Qt::Key_T) << ctrl << u"[ab|c"_s;
    // At the end nothing follows the caret, so the last two characters swap instead.
    QTest::addRow("ctrl+t at the end swaps the last two") << u"abc|"_s << int(Qt::Key_T) << ctrl << u"acb|"_s;
    QTest::addRow("ctrl+slash changes nothing") << u"ab|"_s << int(Qt::Key_Slash) << ctrl << u"ab|"_s;
    QTest::addRow("escape collapses onto the moving end") << u"a[bc|d"_s << int(Qt::Key_Escape) << none
                                                          << u"abc|d"_s;
    QTest::addRow("escape collapses a backward selection") << u"a|bc[d"_s << int(Qt::Key_Escape) << none
                                                           << u"a|bcd"_s;
    QTest::addRow("tab inserts nothing") << u"ab|"_s << int(Qt::Key_Tab) << none << u"ab|"_s;
    QTest::addRow("shift+tab does nothing") << u"  ab|"_s << int(Qt::Key_Backtab) << shift << u"  ab|"_s;
    QTest::addRow("page up does nothing") << u"a\nb\nc|"_s << int(Qt::Key_PageUp) << none << u"a\nb\nc|"_s;
    QTest::addRow("page down does nothing") << u"|a\nb\nc"_s << int(Qt::Key_PageDown) << none << u"|a\nb\nc"_s;
    // Ctrl+Alt+C is a find-panel key; with the panel closed it leaves text and caret alone.
    QTest::addRow("ctrl+alt+c with the panel closed") << u"ab|"_s << int(Qt::Key_C) << (ctrl | alt) << u"ab|"_s;
}

// Each row loads its own text first, so no row depends on another.
void TestEditorKeys::keyTable()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(QString, after);
    load(*m_editor, before);
    // Converted with Qt::Key because the data column holds an int.
    QTest::keyClick(m_editor, Qt::Key(key), mods);
    QCOMPARE(describe(*m_editor), after);
}

// Whether the shared shortcut table claims a key and modifier set. Ctrl+Z and Ctrl+Shift+Z are
// listed but Ctrl+Alt+Z is not; the keypad modifier on its own does not stop Left from matching;
// Ctrl+Alt+F is listed while Ctrl+Shift+F is not.
void TestEditorKeys::tableMatchesModifiersExactly_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("mods");
    QTest::addColumn<bool>("listed");
    QTest::addRow("ctrl+z") << int(Qt::Key_Z) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::addRow("ctrl+shift+z") << int(Qt::Key_Z) << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::addRow("ctrl+alt+z") << int(Qt::Key_Z) << (Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::addRow("ctrl+y") << int(Qt::Key_Y) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::addRow("ctrl+h") << int(Qt::Key_H) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::addRow("ctrl+s is not in the table") << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                                << false;
    QTest::addRow("ctrl+meta+a") << int(Qt::Key_A) << (Qt::ControlModifier | Qt::MetaModifier) << false;
    QTest::addRow("keypad arrow") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::addRow("page down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers() << false;
    QTest::addRow("ctrl+alt+f") << int(Qt::Key_F) << (Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::addRow("ctrl+shift+f") << int(Qt::Key_F) << (Qt::ControlModifier | Qt::ShiftModifier) << false;
}

void TestEditorKeys::tableMatchesModifiersExactly()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, mods);
    QFETCH(bool, listed);
    // The event is never sent anywhere; it only feeds the lookup.
    const QKeyEvent event(QEvent::KeyPress, key, mods);
    // shared() gives the one table the lookup runs against, and has_value tells whether any action
    // matched.
    QCOMPARE(CustomCodeShortcutsActivatorsBuilder::shared().actionFor(&event).has_value(), listed);
}

void TestEditorKeys::redoIsCtrlShiftZOnly()
{
    load(*m_editor, u"|"_s);
    // Two typed characters; the single Ctrl+Z below removes both.
    QTest::keyClicks(m_editor, u"ab"_s);
    QTest::keyClick(m_editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_editor->committedText(), QString());
    // Ctrl+Y is not redo here, so the text stays empty.
    QTest::keyClick(m_editor, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_editor->committedText(), QString());
    // Ctrl+Shift+Z brings both characters back.
    QTest::keyClick(m_editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_editor->committedText(), u"ab"_s);
}

void TestEditorKeys::copyAndCutWithoutSelectionTakeTheWholeLine()
{
    load(*m_editor, u"one\ntw|o\nthree"_s);
    QTest::keyClick(m_editor, Qt::Key_C, Qt::ControlModifier);
    // With no selection Ctrl+C copies the caret's whole line with its break, and the caret stays
    // where it was.
    QCOMPARE(QApplication::clipboard()->text(), u"two\n"_s);
    QCOMPARE(describe(*m_editor), u"one\ntw|o\nthree"_s);
    QTest::keyClick(m_editor, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"two\n"_s);
    // Ctrl+X removes that line, and the caret keeps column 2 on the line that follows.
    QCOMPARE(describe(*m_editor), u"one\nth|ree"_s);
}

void TestEditorKeys::copyCutPasteWithSelection()
{
    // The selection spans a line break: b, LF and c.
    load(*m_editor, u"a[b\nc|d"_s);
    QTest::keyClick(m_editor, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"b\nc"_s);
    QTest::keyClick(m_editor, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(describe(*m_editor), u"a|d"_s);
    // Clipboard text with CRLF and a lone CR is normalised to LF on paste.
    QApplication::clipboard()->setText(u"x\r\ny\rz"_s);
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    // The paste lands at the caret left by the cut, and the caret ends after the pasted text.
    QCOMPARE(describe(*m_editor), u"ax\ny\nz|d"_s);
    // Pasting is one undo step.
    QTest::keyClick(m_editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_editor->committedText(), u"ad"_s);
}

void TestEditorKeys::pasteWithEmptyClipboardChangesNothing()
{
    load(*m_editor, u"a[b|c"_s);
    // With an empty clipboard, paste must neither record an undo step nor emit a change.
    QApplication::clipboard()->clear();
    QSignalSpy changed(m_editor, &BodyEditor::committedTextChanged);
    QTest::keyClick(m_editor, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(describe(*m_editor), u"a[b|c"_s);
    QVERIFY(changed.isEmpty());
    QVERIFY(!m_editor->document()->isUndoAvailable());
}

void TestEditorKeys::ctrlSIsLeftToTheEditingArea()
{
    load(*m_editor, u"ab|"_s);
    // Ctrl+S is not in the shortcut table; the editor reports it through saveShortcutPressed
    // instead.
    QSignalSpy save(m_editor, &BodyEditor::saveShortcutPressed);
    QTest::keyClick(m_editor, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(save.size(), 1);
    QTest::keyClick(m_editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+S emits nothing more, and neither key inserts any text.
    QCOMPARE(save.size(), 1);
    QCOMPARE(describe(*m_editor), u"ab|"_s);
}

void TestEditorKeys::noActionDuringComposition()
{
    load(*m_editor, u"ab|"_s);
    // A preedit string of ni with no attributes starts composition; it is not part of
    // committedText.
    QInputMethodEvent preedit(u"ni"_s, {});
    QApplication::sendEvent(m_editor, &preedit);
    QVERIFY(m_editor->isComposing());
    QCOMPARE(m_editor->committedText(), u"ab"_s);
    // While composing, Backspace and Ctrl+A are ignored, so text and caret stay unchanged.
    QTest::keyClick(m_editor, Qt::Key_Backspace);
    QTest::keyClick(m_editor, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(describe(*m_editor), u"ab|"_s);
    QSignalSpy changed(m_editor, &BodyEditor::committedTextChanged);
    // A commit with no preedit ends composition and inserts the committed character after ab.
    QInputMethodEvent commit;
    commit.setCommitString(u"\u4F60"_s);
    QApplication::sendEvent(m_editor, &commit);
    QVERIFY(!m_editor->isComposing());
    QCOMPARE(m_editor->committedText(), u"ab\u4F60"_s);
    QVERIFY(!changed.isEmpty());
    // Once composition is over Backspace works again and removes that character.
    QTest::keyClick(m_editor, Qt::Key_Backspace);
    QCOMPARE(describe(*m_editor), u"ab|"_s);
}

void TestEditorKeys::findKeysWorkOnlyWithAFindPanel()
{
    load(*m_editor, u"ab|"_s);
    // With find disabled, Ctrl+F does not open the panel.
    m_editor->setFindEnabled(false);
    QTest::keyClick(m_editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!m_editor->findController()->isOpen());
    m_editor->setFindEnabled(true);
    QTest::keyClick(m_editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_editor->findController()->isOpen());
    QVERIFY(!m_editor->findController()->isReplaceMode());
    // While the panel is open, Ctrl+Alt with C, R and F turn on case sensitivity, regular
    // expressions and replace mode.
    QTest::keyClick(m_editor, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(m_editor->findController()->isCaseSensitive());
    QTest::keyClick(m_editor, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(m_editor->findController()->isRegex());
    QTest::keyClick(m_editor, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(m_editor->findController()->isReplaceMode());
    // Escape in the body closes the panel and keeps the selection.
    load(*m_editor, u"a[b|"_s);
    QTest::keyClick(m_editor, Qt::Key_Escape);
    QVERIFY(!m_editor->findController()->isOpen());
    // The selection is kept, unlike in the Escape row of the key table, which collapses it when no
    // panel is open.
    QCOMPARE(describe(*m_editor), u"a[b|"_s);
}

// QTEST_MAIN creates a QApplication, which the editor widget needs.
QTEST_MAIN(TestEditorKeys)
#include "tst_editor_keys.moc"
