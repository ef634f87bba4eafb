/*
 * Checks find and replace at two levels. Data tables test the plain functions findAllMatches and
 * currentMatchIndex, and the other slots drive a visible BodyEditor through its FindController and
 * find panel. Qt Test runs init before each slot and cleanup after it, so each editor test starts
 * from a fresh, exposed editor. Results arrive through the searchDelivered signal, not on return.
 * For that reason openWith and several tests wait for the signal, or poll isSearching, before
 * reading counterText or result.
 */
#include "body_editor.h"
#include "code_find_panel_view.h"
#include "find_controller.h"
#include "find_search.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace Qt::StringLiterals;

using Matches = QList<std::pair<int, int>>;

class TestFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findAll_data();
    void findAll();
    void currentMatch_data();
    void currentMatch();

    void init();
    void cleanup();
    void panelReservesItsHeight();
    void counterAndWrapAround();
    void openingRules();
    void invalidPatternGivesNoResult();
    void replaceCurrentMarksStaleUntilNewResult();
    void replacementIsLiteral();
    void replaceAllIsOneUndoStepAndKeepsCaret();
    void replaceAllWithEmptyMatchesTerminates();
    void resultForOldOptionsIsDropped();
    void noMatchMovesCaretToStartWhilePanelHasFocus();
    void highlightsMatchesOnScreen();

private:
    // Loads text, selects from selectionStart (the anchor) to selectionEnd, opens the find-only
    // panel and sets the pattern. It returns only once a search for that pattern has been
    // delivered and none is running.
    void openWith(const QString &text, int selectionStart, int selectionEnd, const QString &pattern);
    BodyEditor *m_editor = nullptr;
    FindController *m_find = nullptr;
};

// Matches are (start, length) pairs in UTF-16 code units. So the emoji row expects {3, 2}: the
// emoji takes two units and "a" takes one. After an empty match the search steps one unit on. So
// "x*" on "ab" reports empty matches at 0, 1 and 2, and "^" matches only once.
void TestFind::findAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<Matches>("expected");
    QTest::addRow("chinese literal") << u"\u6587\u7AE0\u548C\u6587\u7AE0"_s << u"\u6587\u7AE0"_s << false << false
                                     << Matches{{0, 2}, {3, 2}};
    QTest::addRow("case-insensitive by default") << u"Ab aB"_s << u"ab"_s << false << false << Matches{{0, 2}, {3, 2}};
    QTest::addRow("case-sensitive") << u"Ab ab"_s << u"ab"_s << true << false << Matches{{3, 2}};
    QTest::addRow("plain text escapes specials") << u"a.c abc"_s << u"a.c"_s << false << false << Matches{{0, 3}};
    QTest::addRow("regex") << u"a.c abc"_s << u"a.c"_s << false << true << Matches{{0, 3}, {4, 3}};
    QTest::addRow("non-overlapping") << u"aaaa"_s << u"aa"_s << false << false << Matches{{0, 2}, {2, 2}};
    // Neither row matches across the line feed: "^" anchors only to the text start, and "." does
    // not match "\n".
    QTest::addRow("not multi-line") << u"a\nb"_s << u"^b"_s << false << true << Matches{};
    QTest::addRow("dot does not match line feed") << u"a\nb"_s << u"a.b"_s << false << true << Matches{};
    QTest::addRow("invalid pattern") << u"a(b"_s << u"("_s << false << true << Matches{};
    // An empty pattern finds nothing, unlike "x*", which matches the empty string everywhere.
    QTest::addRow("empty pattern") << u"abc"_s << QString() << false << false << Matches{};
    QTest::addRow("empty matches stepped over") << u"ab"_s << u"x*"_s << false << true
                                                << Matches{{0, 0}, {1, 0}, {2, 0}};
    QTest::addRow("start anchor once") << u"aaa"_s << u"^"_s << false << true << Matches{{0, 0}};
    QTest::addRow("word boundaries") << u"ab cd"_s << u"\\b"_s << false << true
                                     << Matches{{0, 0}, {2, 0}, {3, 0}, {5, 0}};
    // A non-empty match does not hide an empty one at its end. The "x" at 0 ends at 1, where the
    // empty match before "a" is still reported, and the same happens at 3.
    QTest::addRow("mixed empty and non-empty") << u"xax"_s << u"x*"_s << false << true
                                               << Matches{{0, 1}, {1, 0}, {2, 1}, {3, 0}};
    QTest::addRow("emoji") << u"\U0001F600a\U0001F600"_s << u"\U0001F600"_s << false << false
                           << Matches{{0, 2}, {3, 2}};
}

void TestFind::findAll()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, regex);
    QFETCH(Matches, expected);
    Matches got;
    for (const FindMatch &m : findAllMatches(text, {pattern, caseSensitive, regex}))
        got.append({m.start, m.length});
    QCOMPARE(got, expected);
}

// The rows fit this rule: a match containing the whole selection is current; otherwise the last
// match ending at or before the selection start; otherwise the first. So caret 5 gives 0, and
// selection [7,11) also gives 0 because it leaves [6,8).
void TestFind::currentMatch_data()
{
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<int>("expected");
    // Matches at [2,4), [6,8), [10,12).
    QTest::addRow("caret before every match: the first") << 0 << 0 << 0;
    QTest::addRow("caret at a match start: that match") << 6 << 6 << 1;
    QTest::addRow("caret between matches: the one before") << 5 << 5 << 0;
    QTest::addRow("selection equal to a match") << 6 << 8 << 1;
    QTest::addRow("selection inside a match") << 7 << 7 << 1;
    QTest::addRow("selection reaching past a match") << 7 << 11 << 0;
    QTest::addRow("caret after every match: the last") << 13 << 13 << 2;
    QTest::addRow("caret inside the first, reaching out") << 3 << 5 << 0;
}

void TestFind::currentMatch()
{
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(int, expected);
    const QList<FindMatch> matches{{2, 2}, {6, 2}, {10, 2}};
    QCOMPARE(currentMatchIndex(matches, selectionStart, selectionEnd), expected);
}

void TestFind::init()
{
    m_editor = new BodyEditor;
    m_editor->resize(600, 300);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    m_find = m_editor->findController();
}

void TestFind::cleanup()
{
    delete m_editor;
    m_editor = nullptr;
}

// The spy exists before setFindText, so a delivery emitted during that call is still counted. The
// panel opens first, so the explicit pattern replaces any text prefilled from the selection.
void TestFind::openWith(const QString &text, int selectionStart, int selectionEnd, const QString &pattern)
{
    m_editor->loadText(text);
    QTextCursor c = m_editor->textCursor();
    c.setPosition(selectionStart);
    c.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    m_editor->openFindPanel(false);
    QSignalSpy delivered(m_find, &FindController::searchDelivered);
    m_find->setFindText(pattern);
    QVERIFY(delivered.wait(5000));
    QTRY_VERIFY(!m_find->isSearching());
}

// The panel takes 36 pixels in find mode and 72 with the replace row. The viewport top moves down
// by the same amount, so no text sits under the panel, which is 360 wide and flush right (right()
// is width - 1).
void TestFind::panelReservesItsHeight()
{
    QCOMPARE(m_editor->viewport()->geometry().top(), 0);
    m_editor->openFindPanel(false);
    QCOMPARE(m_editor->viewport()->geometry().top(), 36);
    QCOMPARE(m_editor->findPanel()->height(), 36);
    QCOMPARE(m_editor->findPanel()->geometry().right(), m_editor->width() - 1);
    QCOMPARE(m_editor->findPanel()->width(), 360);
    m_editor->openFindPanel(true);
    QCOMPARE(m_editor->viewport()->geometry().top(), 72);
    QCOMPARE(m_editor->findPanel()->height(), 72);
    QVERIFY(m_editor->findPanel()->replaceField()->isVisible());
    // Ctrl+F in replace mode keeps replace mode.
    m_editor->openFindPanel(false);
    QCOMPARE(m_editor->viewport()->geometry().top(), 72);
    m_find->close();
    QCOMPARE(m_editor->viewport()->geometry().top(), 0);
    QVERIFY(!m_editor->findPanel()->isVisible());
    QCOMPARE(m_editor->findPanel()->caseToggle()->toolTip(), u"是否大小写敏感"_s);
    QCOMPARE(m_editor->findPanel()->regexToggle()->toolTip(), u"是否使用正则"_s);
}

// Twelve copies of a two-character word plus a space make 36 units. A caret at the end lies after
// every match, so the last match is current and the counter reads "12/12".
void TestFind::counterAndWrapAround()
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += u"\u6587\u7AE0 "_s;
    openWith(text, int(text.size()), int(text.size()), u"\u6587\u7AE0"_s);
    QCOMPARE(m_find->counterText(), u"12/12"_s);
    CodeFindPanelView *panel = m_editor->findPanel();
    QCOMPARE(panel->counter()->text(), u"12/12"_s);
    // Clicking the panel's own buttons exercises their wiring. Next from the last match wraps to
    // the first and selects [0, 2); previous wraps back.
    QTest::mouseClick(panel->nextButton(), Qt::LeftButton);
    QCOMPARE(m_find->counterText(), u"1/12"_s);
    QCOMPARE(m_editor->textCursor().selectionStart(), 0);
    QCOMPARE(m_editor->textCursor().selectionEnd(), 2);
    QTest::mouseClick(panel->previousButton(), Qt::LeftButton);
    QCOMPARE(m_find->counterText(), u"12/12"_s);
    m_find->previousMatch();
    QCOMPARE(m_find->counterText(), u"11/12"_s);
}

// Positions 6 to 10 cover "beta" on one line, so opening the panel copies it into the find field
// and selects it there.
void TestFind::openingRules()
{
    m_editor->loadText(u"alpha beta\ngamma"_s);
    QTextCursor c = m_editor->textCursor();
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    m_editor->openFindPanel(false);
    QCOMPARE(m_find->findText(), u"beta"_s);
    QCOMPARE(m_editor->findPanel()->findField()->text(), u"beta"_s);
    QCOMPARE(m_editor->findPanel()->findField()->selectedText(), u"beta"_s);
    m_find->toggleCaseSensitive();
    m_find->toggleRegex();
    m_find->setReplaceText(u"X"_s);
    m_find->close();
    // A selection over two lines leaves the field as it was; the options start over.
    c.setPosition(2);
    c.setPosition(13, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    m_editor->openFindPanel(false);
    // Find and replace texts survive close and reopen, while case sensitivity, regex and replace
    // mode reset.
    QCOMPARE(m_find->findText(), u"beta"_s);
    QCOMPARE(m_find->replaceText(), u"X"_s);
    QVERIFY(!m_find->isCaseSensitive());
    QVERIFY(!m_find->isRegex());
    QVERIFY(!m_find->isReplaceMode());
    QVERIFY(!m_editor->findPanel()->caseToggle()->isChecked());
}

// As plain text, "(" matches the literal bracket once; as a regex it is invalid.
void TestFind::invalidPatternGivesNoResult()
{
    openWith(u"a(b"_s, 0, 0, u"("_s);
    QCOMPARE(m_find->counterText(), u"1/1"_s);
    m_find->toggleRegex();
    QTRY_VERIFY(!m_find->isSearching());
    // An invalid pattern leaves no result and a "none" counter, and disables every navigation and
    // replace button while close stays usable.
    QVERIFY(!m_find->result());
    QCOMPARE(m_find->counterText(), u"none"_s);
    CodeFindPanelView *panel = m_editor->findPanel();
    QVERIFY(!panel->nextButton()->isEnabled());
    QVERIFY(!panel->previousButton()->isEnabled());
    QVERIFY(!panel->replaceButton()->isEnabled());
    QVERIFY(!panel->replaceAllButton()->isEnabled());
    QVERIFY(panel->closeButton()->isEnabled());
    // Toggling back to plain text finds the literal bracket.
    m_find->toggleRegex();
    QTRY_COMPARE(m_find->counterText(), u"1/1"_s);
}

// Replacing the first "a" with "bb" gives "bb a a". The counter moves to "2/3" at once while the
// old result is flagged stale.
void TestFind::replaceCurrentMarksStaleUntilNewResult()
{
    openWith(u"a a a"_s, 0, 0, u"a"_s);
    QCOMPARE(m_find->counterText(), u"1/3"_s);
    m_find->setReplaceText(u"bb"_s);
    m_find->replaceCurrent();
    QCOMPARE(m_editor->committedText(), u"bb a a"_s);
    QCOMPARE(m_find->counterText(), u"2/3"_s);
    QVERIFY(m_find->result()->stale);
    // The old result does nothing more until the new one arrives.
    m_find->nextMatch();
    m_find->replaceCurrent();
    QCOMPARE(m_find->counterText(), u"2/3"_s);
    QCOMPARE(m_editor->committedText(), u"bb a a"_s);
    // The fresh result has two matches, at 3 and 5, and the first is current, so the next
    // replacement hits position 3.
    QTRY_VERIFY(m_find->result() && !m_find->result()->stale);
    QCOMPARE(m_find->counterText(), u"1/2"_s);
    m_find->replaceCurrent();
    QCOMPARE(m_editor->committedText(), u"bb bb a"_s);
}

void TestFind::replacementIsLiteral()
{
    openWith(u"ab ab"_s, 0, 0, u"(a)b"_s);
    m_find->toggleRegex();
    QTRY_COMPARE(m_find->counterText(), u"1/2"_s);
    // The C++ literal holds "$", "1", a backslash and "n"; the expected texts show that neither
    // the group reference nor the escape is expanded.
    m_find->setReplaceText(u"$1\\n"_s);
    m_find->replaceCurrent();
    QCOMPARE(m_editor->committedText(), u"$1\\n ab"_s);
    QTRY_VERIFY(m_find->result() && !m_find->result()->stale);
    m_find->replaceAll();
    QCOMPARE(m_editor->committedText(), u"$1\\n $1\\n"_s);
}

// Caret 5 is the start of the second "xx", so that match is current ("2/3") and the panel selects
// it.
void TestFind::replaceAllIsOneUndoStepAndKeepsCaret()
{
    openWith(u"xx a xx a xx"_s, 5, 5, u"xx"_s);
    QCOMPARE(m_find->counterText(), u"2/3"_s);
    // The panel moved the selection onto the current match; put the caret back after the second "a".
    QTextCursor c = m_editor->textCursor();
    // Position 9 is just after the second "a". The two "xx" before it each shrink by one, so the
    // caret should end at 7, still just after that "a".
    c.setPosition(9);
    m_editor->setTextCursor(c);
    QTRY_VERIFY(!m_find->isSearching());
    m_find->setReplaceText(u"y"_s);
    m_find->replaceAll();
    QCOMPARE(m_editor->committedText(), u"y a y a y"_s);
    QCOMPARE(m_editor->textCursor().position(), 7);
    QVERIFY(m_find->result()->stale);
    m_editor->undo();
    QCOMPARE(m_editor->committedText(), u"xx a xx a xx"_s);
    // One undo restores everything and leaves nothing to undo, so the whole replacement was a
    // single step.
    QVERIFY(!m_editor->document()->isUndoAvailable());
}

// "x*" on "ab" has empty matches at 0, 1 and 2, so replaceAll must step past each to finish. It
// gives three dashes, and "^" later adds just one.
void TestFind::replaceAllWithEmptyMatchesTerminates()
{
    openWith(u"ab"_s, 0, 0, u"x*"_s);
    m_find->toggleRegex();
    QTRY_COMPARE(m_find->counterText(), u"1/3"_s);
    m_find->setReplaceText(u"-"_s);
    m_find->replaceAll();
    QCOMPARE(m_editor->committedText(), u"-a-b-"_s);
    m_find->setFindText(u"^"_s);
    QTRY_COMPARE(m_find->counterText(), u"1/1"_s);
    m_find->replaceAll();
    QCOMPARE(m_editor->committedText(), u"--a-b-"_s);
}

// 20000 repeats of "Ab ab " give 40000 case-insensitive matches of "ab". That makes the text large
// enough for the searches below to overlap.
void TestFind::resultForOldOptionsIsDropped()
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += u"Ab ab "_s;
    openWith(text, 0, 0, u"ab"_s);
    QCOMPARE(m_find->result()->matches.size(), 40000);
    // Change the options while searches are in flight: only the last options may show.
    m_find->setFindText(u"aB"_s);
    m_find->toggleCaseSensitive();
    m_find->setFindText(u"Ab"_s);
    QTRY_VERIFY(!m_find->isSearching() && m_find->result());
    QCOMPARE(m_find->result()->matches.size(), 20000);
    QCOMPARE(m_find->result()->matches.first().start, 0);
}

void TestFind::noMatchMovesCaretToStartWhilePanelHasFocus()
{
    m_editor->activateWindow();
    openWith(u"one two three"_s, 6, 6, u"two"_s);
    // Caret 6 lies inside "two" at [4, 7), so opening selects that match.
    QCOMPARE(m_editor->textCursor().selectionStart(), 4);
    QCOMPARE(m_editor->textCursor().selectionEnd(), 7);
    QSignalSpy delivered(m_find, &FindController::searchDelivered);
    m_find->setFindText(u"zzz"_s);
    QTRY_VERIFY(!delivered.isEmpty() && !m_find->isSearching());
    QCOMPARE(m_find->counterText(), u"none"_s);
    QCOMPARE(m_editor->textCursor().position(), 0);
    QVERIFY(!m_editor->textCursor().hasSelection());
}

// 3000 lines give 3000 matches. The limit of 100 extra selections checks that only matches near
// the visible part are highlighted, and closing removes them all.
void TestFind::highlightsMatchesOnScreen()
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u"line with word\n"_s;
    openWith(text, 0, 0, u"word"_s);
    QCOMPARE(m_find->result()->matches.size(), 3000);
    const QList<QTextEdit::ExtraSelection> shown = m_editor->extraSelections();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 100);
    QCOMPARE(shown.first().cursor.selectedText(), u"word"_s);
    m_find->close();
    QVERIFY(m_editor->extraSelections().isEmpty());
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
