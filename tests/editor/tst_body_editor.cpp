/*
 * Checks BodyEditor inside a plain 640 by 480 window that also hosts the overlay its menus use. It
 * covers line spacing, faithful text round trips, how loadText and insertAtCursor treat line
 * breaks and undo, the caret rectangle given to input methods, and the context and format-clean
 * menus. init builds a new window, editor and overlay for each test, and cleanup deletes the
 * window, so nothing carries over from one test to the next. menuRow finds a visible menu row by
 * its label text, which is how the menu tests click items.
 */
#include "body_editor.h"
#include "context_menu.h"
#include "format_clean.h"
#include "menu_items.h"
#include "overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

using namespace Qt::StringLiterals;

class TestBodyEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void linesArePlacedAtOnePointFourTheFontSize_data();
    void linesArePlacedAtOnePointFourTheFontSize();
    void committedTextKeepsEveryCharacter();
    void loadTextNormalisesLineBreaksAndForgetsUndo();
    void insertAtCursorIsOneUndoStep();
    void candidateWindowFollowsTheCaret();
    void rightClickKeepsSelectionAndCopiesIt();
    void cutWithoutSelectionRemovesTheLine();
    void menuNearTheEdgeStaysInsideTheWindow();
    void escapeClosesTheMenuWithoutAction();
    void formatCleanMenuRunsTheChosenCleanUp();

private:
    // Returns the first visible row named editorMenuHintItem that holds a label with this text, or
    // nullptr while no such row is shown.
    QPushButton *menuRow(const QString &label) const;
    QWidget *m_window = nullptr;
    BodyEditor *m_editor = nullptr;
};

void TestBodyEditor::init()
{
    m_window = new QWidget;
    m_window->resize(640, 480);
    m_editor = new BodyEditor(m_window);
    m_editor->setGeometry(0, 0, 640, 480);
    // Installed before the window is shown, so menus opened by the editor have a host in this
    // window.
    OverlayHost::install(m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestBodyEditor::cleanup()
{
    // The editor is a child widget and goes with the window.
    delete m_window;
    m_window = nullptr;
}

// Sizes 14 and 20 give pitches of 19.6 and 28 pixels.
void TestBodyEditor::linesArePlacedAtOnePointFourTheFontSize_data()
{
    QTest::addColumn<double>("size");
    QTest::addRow("14") << 14.0;
    QTest::addRow("20") << 20.0;
}

void TestBodyEditor::linesArePlacedAtOnePointFourTheFontSize()
{
    QFETCH(double, size);
    m_editor->setEditorFontPixelSize(size);
    QString longLine;
    // 200 copies of one ideographic character, enough to wrap in a 640-pixel editor at either
    // size.
    for (int i = 0; i < 200; ++i)
        longLine += u"\u6587"_s;
    m_editor->loadText(u"first\nsecond\n"_s + longLine + u"\nlast"_s);
    // The repaint forces the blocks to be laid out, so cursor rectangles and line positions are up
    // to date.
    m_editor->viewport()->repaint();
    const qreal pitch = size * 1.4;
    const QTextBlock first = m_editor->document()->firstBlock();
    const QTextBlock second = first.next();
    const QTextBlock wrapped = second.next();
    // From one block to the next, and from one wrapped line to the next, the distance is the pitch.
    const qreal y1 = m_editor->cursorRect(QTextCursor(first)).center().y();
    const qreal y2 = m_editor->cursorRect(QTextCursor(second)).center().y();
    // A tolerance of one pixel between blocks, since cursor rectangles are whole-pixel QRects.
    QVERIFY2(qAbs((y2 - y1) - pitch) <= 1.0, qPrintable(QString::number(y2 - y1)));
    QVERIFY(wrapped.layout()->lineCount() > 1);
    const qreal lineGap = wrapped.layout()->lineAt(1).y() - wrapped.layout()->lineAt(0).y();
    QVERIFY2(qAbs(lineGap - pitch) < 0.05, qPrintable(QString::number(lineGap))); // stored in 1/64 px
    // The block's bounding height equals the pitch, so a single line takes exactly one pitch.
    QVERIFY(qFuzzyCompare(m_editor->document()->documentLayout()->blockBoundingRect(second).height(), pitch));
}

void TestBodyEditor::committedTextKeepsEveryCharacter()
{
    // A no-break space, an empty line, an ideographic space and an emoji surrogate pair, all of
    // which must survive loadText and committedText unchanged.
    const QString text = u"a\u00A0b\n\n \u3000c\U0001F600"_s;
    m_editor->loadText(text);
    QCOMPARE(m_editor->committedText(), text);
    QTextCursor c = m_editor->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(u"!"_s);
    // An edit made through a QTextCursor is reflected as well, not only loaded text.
    QCOMPARE(m_editor->committedText(), text + u"!"_s);
}

void TestBodyEditor::loadTextNormalisesLineBreaksAndForgetsUndo()
{
    // Typing first gives the undo stack something that loadText must then discard.
    QTest::keyClicks(m_editor, u"typed"_s);
    QSignalSpy changed(m_editor, &BodyEditor::committedTextChanged);
    m_editor->loadText(u"a\r\nb\rc"_s);
    // Both CRLF and a lone CR become LF.
    QCOMPARE(m_editor->committedText(), u"a\nb\nc"_s);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(m_editor->textCursor().position(), 0);
    QVERIFY(!m_editor->document()->isUndoAvailable());
}

void TestBodyEditor::insertAtCursorIsOneUndoStep()
{
    m_editor->loadText(u"ab"_s);
    QTextCursor c = m_editor->textCursor();
    c.setPosition(1);
    m_editor->setTextCursor(c);
    // The CRLF is normalised, so x, LF and y occupy positions 1 to 3 and the caret ends after y at
    // 4.
    m_editor->insertAtCursor(u"x\r\ny"_s);
    QCOMPARE(m_editor->committedText(), u"ax\nyb"_s);
    QCOMPARE(m_editor->textCursor().position(), 4);
    // A single undo removes the whole insertion.
    m_editor->undo();
    QCOMPARE(m_editor->committedText(), u"ab"_s);
}

void TestBodyEditor::candidateWindowFollowsTheCaret()
{
    m_editor->openFindPanel(false); // a top margin must be counted too
    m_editor->loadText(u"one\ntwo"_s);
    QTextCursor c = m_editor->textCursor();
    // Position 5 lies on the second line, between t and w.
    c.setPosition(5);
    m_editor->setTextCursor(c);
    // ImCursorRectangle is in editor coordinates while cursorRect is in viewport coordinates,
    // hence the shift by the viewport's position before the two are compared.
    const QRect reported = m_editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect caret = m_editor->cursorRect().translated(m_editor->viewport()->pos());
    QVERIFY2(qAbs(reported.top() - caret.top()) <= 1 && qAbs(reported.left() - caret.left()) <= 1,
             qPrintable(u"%1,%2 vs %3,%4"_s.arg(reported.left()).arg(reported.top()).arg(caret.left()).arg(caret.top())));
}

QPushButton *TestBodyEditor::menuRow(const QString &label) const
{
    // The menu rows share one object name; their label text tells them apart.
    const QList<QPushButton *> rows = m_window->findChildren<QPushButton *>(u"editorMenuHintItem"_s);
    for (QPushButton *row : rows) {
        const QList<QLabel *> labels = row->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            if (l->text() == label && row->isVisible())
                return row;
        }
    }
    return nullptr;
}

void TestBodyEditor::rightClickKeepsSelectionAndCopiesIt()
{
    m_editor->loadText(u"hello world"_s);
    QTextCursor c = m_editor->textCursor();
    c.setPosition(6);
    c.setPosition(11, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    // The click point need not be on the selection; the selection must be kept either way.
    QTest::mouseClick(m_editor->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QTRY_VERIFY(OverlayHost::instance()->isShown(u"menu"_s));
    QCOMPARE(m_editor->textCursor().selectedText(), u"world"_s);
    for (const QString &label : {u"剪切"_s, u"复制"_s, u"粘贴"_s, u"全选"_s}) {
        QPushButton *row = menuRow(label);
        QVERIFY2(row, qPrintable(label));
        QVERIFY(row->isEnabled());
        // Every row has a fixed size of 120 by 32.
        QCOMPARE(row->size(), QSize(120, 32));
    }
    // Cleared, so the copied text can only come from the menu action.
    QApplication::clipboard()->clear();
    QTest::mouseClick(menuRow(u"复制"_s), Qt::LeftButton);
    // Choosing an item closes the menu.
    QTRY_VERIFY(!OverlayHost::instance()->isShown(u"menu"_s));
    QCOMPARE(QApplication::clipboard()->text(), u"world"_s);
}

void TestBodyEditor::cutWithoutSelectionRemovesTheLine()
{
    m_editor->loadText(u"one\ntwo\nthree"_s);
    QTextCursor c = m_editor->textCursor();
    // The caret sits inside two, with no selection.
    c.setPosition(5);
    m_editor->setTextCursor(c);
    QTest::mouseClick(m_editor->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QTRY_VERIFY(menuRow(u"剪切"_s));
    QTest::mouseClick(menuRow(u"剪切"_s), Qt::LeftButton);
    QCOMPARE(m_editor->committedText(), u"one\nthree"_s);
    // The cut takes the line together with its line break.
    QCOMPARE(QApplication::clipboard()->text(), u"two\n"_s);
}

void TestBodyEditor::menuNearTheEdgeStaysInsideTheWindow()
{
    m_editor->loadText(u"text"_s);
    // Three pixels in from the viewport's bottom-right corner, where a menu placed at the click
    // would spill out of the window.
    const QPoint corner(m_editor->viewport()->width() - 3, m_editor->viewport()->height() - 3);
    QTest::mouseClick(m_editor->viewport(), Qt::RightButton, {}, corner);
    QTRY_VERIFY(menuRow(u"全选"_s));
    const QWidget *card = menuRow(u"全选"_s)->parentWidget();
    // The menu card's rectangle in window coordinates must lie wholly inside the window.
    const QRect inWindow(card->mapTo(m_window, QPoint(0, 0)), card->size());
    QVERIFY2(m_window->rect().contains(inWindow), qPrintable(u"%1,%2 %3x%4"_s.arg(inWindow.x()).arg(inWindow.y())
                                                                 .arg(inWindow.width()).arg(inWindow.height())));
    QTest::mouseClick(menuRow(u"全选"_s), Qt::LeftButton);
    QCOMPARE(m_editor->textCursor().selectedText(), u"text"_s);
}

void TestBodyEditor::escapeClosesTheMenuWithoutAction()
{
    // The key goes to the focus widget, so the window must be active for focus to be real.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_editor->loadText(u"ab"_s);
    QTextCursor c = m_editor->textCursor();
    c.setPosition(0);
    c.setPosition(1, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(c);
    QTest::mouseClick(m_editor->viewport(), Qt::RightButton, {}, QPoint(10, 10));
    QTRY_VERIFY(menuRow(u"全选"_s));
    // Sent to whatever holds focus while the menu is open, which is its card (see the focus-policy
    // check in formatCleanMenuRunsTheChosenCleanUp).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!OverlayHost::instance()->isShown(u"menu"_s));
    QCOMPARE(m_editor->committedText(), u"ab"_s);
    // The selection a is untouched: here Escape only closes the menu.
    QCOMPARE(m_editor->textCursor().selectedText(), u"a"_s);
    // Focus returns to the editor, polled because it moves back through the event loop.
    QTRY_VERIFY(m_editor->hasFocus());
}

void TestBodyEditor::formatCleanMenuRunsTheChosenCleanUp()
{
    m_editor->loadText(u"a  b\n\n\n\nc"_s);
    // Opened directly, with the viewport and the editor as its arguments.
    showFormatCleanMenu(m_editor->viewport(), m_editor);
    QTRY_VERIFY(OverlayHost::instance()->isShown(u"menu"_s));
    QStringList labels;
    CMenuItemButton *spaces = nullptr;
    for (CMenuItemButton *row : m_window->findChildren<CMenuItemButton *>()) {
        labels.append(row->text());
        QVERIFY(row->height() >= 30);
        QCOMPARE(row->focusPolicy(), Qt::NoFocus); // the card keeps the focus for Escape
        if (row->text() == u"清除多余空格"_s)
            spaces = row;
    }
    // Exactly these four rows, in this order.
    QCOMPARE(labels, (QStringList{u"清除多余空行"_s, u"清除多余空格"_s, u"标点转全角"_s, u"标点转半角"_s}));
    QVERIFY(spaces);
    QTest::mouseClick(spaces, Qt::LeftButton);
    QTRY_VERIFY(!OverlayHost::instance()->isShown(u"menu"_s));
    // Only the double space shrinks; the run of empty lines stays, since a different row was
    // chosen.
    QCOMPARE(m_editor->committedText(), u"a b\n\n\n\nc"_s);
}

QTEST_MAIN(TestBodyEditor)
#include "tst_body_editor.moc"
