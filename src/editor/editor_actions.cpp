/*
 * Carries out the editing commands of a QPlainTextEdit: clipboard transfer, deleting, moving and
 * selecting whole lines, an indenting line break and character transposition, with runEditorAction
 * mapping each EditorAction onto one of them, onto a caret move or onto the find controller. Each
 * command builds its change on a QTextCursor, then writes the cursor back and calls
 * ensureCursorVisible so the caret stays in view. The line commands work on the blocks the
 * selection touches, found by selectedLines, and use blockEnd for the last offset inside a line.
 * Positions that must survive an edit are kept as plain integers.
 */
#include "editor_actions.h"

#include "find_controller.h"
#include "text_edits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// selectedText puts U+2029 between blocks; turning it into '\n' gives the clipboard and any
// rewritten text ordinary line breaks.
QString selectionText(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// The blocks (body lines) the selection touches.
std::pair<QTextBlock, QTextBlock> selectedLines(const QTextCursor &cursor)
{
    QTextDocument *doc = cursor.document();
    // A selection ending exactly at the start of a line counts that line too, because findBlock of
    // that offset returns it.
    return {doc->findBlock(cursor.selectionStart()), doc->findBlock(cursor.selectionEnd())};
}

// The offset just before the block's separator, since length counts the separator: a block at 10
// holding "abc" has length 4, so its end is 13.
int blockEnd(const QTextBlock &block)
{
    return block.position() + block.length() - 1;
}

void moveCaret(QPlainTextEdit *editor, QTextCursor::MoveOperation op, QTextCursor::MoveMode mode)
{
    QTextCursor cursor = editor->textCursor();
    // Only Left and Right collapse; Up and Down, and any move with KeepAnchor, go through
    // movePosition from the current position.
    if (mode == QTextCursor::MoveAnchor && cursor.hasSelection()
        && (op == QTextCursor::Left || op == QTextCursor::Right)) {
        // An arrow across a selection collapses it onto the side it points to.
        cursor.setPosition(op == QTextCursor::Left ? cursor.selectionStart() : cursor.selectionEnd());
    } else {
        // With KeepAnchor this extends the selection from the unchanged anchor.
        cursor.movePosition(op, mode);
    }
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

} // namespace

namespace EditorActions {

void insertText(QPlainTextEdit *editor, const QString &text)
{
    QTextCursor cursor = editor->textCursor();
    // insertText on the editor's cursor replaces any selection.
    cursor.insertText(normalizeLineBreaks(text));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void copy(QPlainTextEdit *editor)
{
    const QTextCursor cursor = editor->textCursor();
    // Without a selection the whole caret line plus a trailing '\n' is copied, so a caret anywhere
    // in "foo" copies "foo\n".
    const QString text = cursor.hasSelection() ? selectionText(cursor) : cursor.block().text() + u'\n';
    QGuiApplication::clipboard()->setText(text);
}

void cut(QPlainTextEdit *editor)
{
    // Copying first keeps the text on the clipboard before it is removed; without a selection the
    // copied line is then deleted as a whole.
    copy(editor);
    QTextCursor cursor = editor->textCursor();
    if (!cursor.hasSelection()) {
        deleteLines(editor);
        return;
    }
    cursor.removeSelectedText();
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void paste(QPlainTextEdit *editor)
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    insertText(editor, text);
}

void deleteLines(QPlainTextEdit *editor)
{
    QTextDocument *doc = editor->document();
    const QTextCursor current = editor->textCursor();
    // characterCount includes the final paragraph separator, so a count of 1 is a body holding one
    // empty line, and there is nothing to delete.
    if (doc->characterCount() <= 1)
        return; // one empty line
    const auto [first, last] = selectedLines(current);
    // The caret's column, restored on the line that ends up under it, clamped to that line's
    // length.
    const int column = current.positionInBlock();
    QTextCursor edit(doc);
    int targetLineStart = 0;
    // A line follows: remove from the first line's start up to the following line's start, taking
    // the trailing separator with it; the following line then starts where the first one did.
    if (last.next().isValid()) {
        edit.setPosition(first.position());
        edit.setPosition(last.next().position(), QTextCursor::KeepAnchor);
        targetLineStart = first.position();
    } else if (first.previous().isValid()) {
        edit.setPosition(blockEnd(first.previous()));
        edit.setPosition(blockEnd(last), QTextCursor::KeepAnchor);
        targetLineStart = first.previous().position();
    } else {
        edit.setPosition(0);
        edit.setPosition(blockEnd(last), QTextCursor::KeepAnchor);
    }
    edit.removeSelectedText();
    const QTextBlock target = doc->findBlock(targetLineStart);
    // Column clamping: column 7 on a target line "abc" (length 4) gives target.position() + 3, the
    // end of that line.
    const int position = target.position() + qMin(column, target.length() - 1);
    QTextCursor caret = editor->textCursor();
    caret.setPosition(position);
    editor->setTextCursor(caret);
    editor->ensureCursorVisible();
}

void moveLines(QPlainTextEdit *editor, bool up)
{
    QTextDocument *doc = editor->document();
    const QTextCursor current = editor->textCursor();
    // Plain offsets: a cursor would follow the edit below on its own.
    const int anchor = current.anchor();
    const int position = current.position();
    const auto [first, last] = selectedLines(current);
    // The neighbour that swaps places with the moved lines; at the top or bottom of the body there
    // is none and nothing changes.
    const QTextBlock other = up ? first.previous() : last.next();
    if (!other.isValid())
        return;
    QTextCursor lines(doc);
    lines.setPosition(first.position());
    lines.setPosition(blockEnd(last), QTextCursor::KeepAnchor);
    // The text of every touched line, joined with '\n', without the last line's separator.
    const QString moved = selectionText(lines);
    const QString neighbour = other.text();
    QTextCursor edit(doc);
    int shift = 0;
    // Moving up rewrites the span from the neighbour's start to the last moved line's end as the
    // moved lines followed by the neighbour; moving down rewrites the mirror span the other way
    // round.
    if (up) {
        edit.setPosition(other.position());
        edit.setPosition(blockEnd(last), QTextCursor::KeepAnchor);
        edit.insertText(moved + u'\n' + neighbour);
        shift = -other.length();
    } else {
        edit.setPosition(first.position());
        edit.setPosition(blockEnd(other), QTextCursor::KeepAnchor);
        edit.insertText(neighbour + u'\n' + moved);
        shift = other.length();
    }
    QTextCursor selection = editor->textCursor();
    // The old anchor and position are both offset by shift, so the selection keeps its extent and
    // its direction.
    selection.setPosition(anchor + shift);
    selection.setPosition(position + shift, QTextCursor::KeepAnchor);
    editor->setTextCursor(selection);
    editor->ensureCursorVisible();
}

void selectLines(QPlainTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    const auto [first, last] = selectedLines(cursor);
    // From the first line's start to the last line's end, separator excluded; with no selection
    // this selects the caret's line.
    cursor.setPosition(first.position());
    cursor.setPosition(blockEnd(last), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void newLine(QPlainTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    QTextDocument *doc = editor->document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock startBlock = doc->findBlock(start);
    const QString startLine = startBlock.text();
    const int startColumn = start - startBlock.position();
    // Leading spaces are counted only up to the caret column, so a caret inside the indentation
    // copies just the spaces before it.
    int indent = 0;
    while (indent < startColumn && startLine.at(indent) == u' ')
        ++indent;
    // The nearest characters other than spaces around the selection; a line break ends the look.
    int before = startColumn - 1;
    while (before >= 0 && startLine.at(before) == u' ')
        --before;
    const QTextBlock endBlock = doc->findBlock(end);
    const QString endLine = endBlock.text();
    // The scan after the selection starts at its end, possibly on another line than the start.
    int after = end - endBlock.position();
    while (after < endLine.size() && endLine.at(after) == u' ')
        ++after;
    bool pair = false;
    // A pair needs a character other than a space on both sides; a caret at a line's start or end
    // never opens a bracket pair.
    if (before >= 0 && after < endLine.size()) {
        const QChar open = startLine.at(before);
        const QChar close = endLine.at(after);
        pair = (open == u'{' && close == u'}') || (open == u'[' && close == u']') || (open == u'(' && close == u')');
    }
    const QString spaces(indent, u' ');
    if (pair) {
        const QString inner = spaces + u"  "_s;
        // The break splits the bracket pair into three lines with the middle one indented two
        // more; for "  {|}" indent is 2, the text "\n    \n  " is inserted and the caret goes to
        // start + 1 + 4, the end of the middle line.
        cursor.insertText(u'\n' + inner + u'\n' + spaces);
        cursor.setPosition(start + 1 + int(inner.size()));
    } else {
        // Otherwise the new line keeps the indentation counted above; the inserted text replaces
        // any selection.
        cursor.insertText(u'\n' + spaces);
    }
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

void transposeCharacters(QPlainTextEdit *editor)
{
    QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection() || cursor.position() == 0)
        return;
    QTextDocument *doc = editor->document();
    // bodyEnd is the offset after the last character, since characterCount includes the final
    // separator.
    const int bodyEnd = doc->characterCount() - 1;
    QTextCursor probe(doc);
    probe.setPosition(cursor.position());
    int middle = cursor.position();
    if (middle == bodyEnd) {
        // At the very end there is nothing after the caret: swap the two characters before it.
        probe.movePosition(QTextCursor::PreviousCharacter);
        middle = probe.position();
        if (middle == 0)
            return;
    }
    probe.setPosition(middle);
    // The cursor's own character steps are used rather than plus or minus one; if either step does
    // not move, there is no pair to swap.
    probe.movePosition(QTextCursor::PreviousCharacter);
    const int from = probe.position();
    probe.setPosition(middle);
    probe.movePosition(QTextCursor::NextCharacter);
    const int to = probe.position();
    if (from == middle || to == middle)
        return;
    QTextCursor edit(doc);
    edit.setPosition(from);
    edit.setPosition(middle, QTextCursor::KeepAnchor);
    const QString first = selectionText(edit);
    edit.setPosition(middle);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    const QString second = selectionText(edit);
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    // For "ab|c" middle is 2, from 1, to 3: "b" and "c" become "cb", giving "acb" with the caret
    // at 3; "abc|" yields the same, as the swap moves one character back first.
    edit.insertText(second + first);
    cursor.setPosition(to);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
}

} // namespace EditorActions

void runEditorAction(QPlainTextEdit *editor, EditorAction action, FindController *find)
{
    using A = EditorAction;
    using C = QTextCursor;
    // Every case returns at once; the find cases do nothing when find is null.
    switch (action) {
    case A::SelectAll:
        editor->selectAll();
        return;
    case A::Cut:
        EditorActions::cut(editor);
        return;
    case A::Copy:
        EditorActions::copy(editor);
        return;
    case A::Paste:
        EditorActions::paste(editor);
        return;
    case A::DeleteForward:
    case A::DeleteBackward: {
        // deleteChar and deletePreviousChar remove the selection instead when there is one.
        QTextCursor cursor = editor->textCursor();
        if (action == A::DeleteForward)
            cursor.deleteChar();
        else
            cursor.deletePreviousChar();
        editor->setTextCursor(cursor);
        editor->ensureCursorVisible();
        return;
    }
    case A::Undo:
        editor->undo();
        editor->ensureCursorVisible();
        return;
    case A::Redo:
        editor->redo();
        editor->ensureCursorVisible();
        return;
    case A::SelectLines:
        EditorActions::selectLines(editor);
        return;
    case A::DeleteLines:
        EditorActions::deleteLines(editor);
        return;
    case A::MoveLinesUp:
    case A::MoveLinesDown:
        EditorActions::moveLines(editor, action == A::MoveLinesUp);
        return;
    case A::CaretUp:
        // MoveAnchor collapses any selection, and moveCaret places Left and Right on the
        // selection's matching side.
        return moveCaret(editor, C::Up, C::MoveAnchor);
    case A::CaretDown:
        return moveCaret(editor, C::Down, C::MoveAnchor);
    case A::CaretRight:
        return moveCaret(editor, C::Right, C::MoveAnchor);
    case A::CaretLeft:
        return moveCaret(editor, C::Left, C::MoveAnchor);
    case A::CaretLineStart:
        return moveCaret(editor, C::StartOfBlock, C::MoveAnchor);
    case A::CaretLineEnd:
        return moveCaret(editor, C::EndOfBlock, C::MoveAnchor);
    case A::CaretBodyStart:
        return moveCaret(editor, C::Start, C::MoveAnchor);
    case A::CaretBodyEnd:
        return moveCaret(editor, C::End, C::MoveAnchor);
    case A::ExtendUp:
        return moveCaret(editor, C::Up, C::KeepAnchor);
    case A::ExtendDown:
        return moveCaret(editor, C::Down, C::KeepAnchor);
    case A::ExtendRight:
        return moveCaret(editor, C::Right, C::KeepAnchor);
    case A::ExtendLeft:
        return moveCaret(editor, C::Left, C::KeepAnchor);
    case A::ExtendBodyStart:
        return moveCaret(editor, C::Start, C::KeepAnchor);
    case A::ExtendBodyEnd:
        return moveCaret(editor, C::End, C::KeepAnchor);
    case A::ExtendLineStart:
        return moveCaret(editor, C::StartOfBlock, C::KeepAnchor);
    case A::ExtendLineEnd:
        return moveCaret(editor, C::EndOfBlock, C::KeepAnchor);
    case A::NewLine:
        EditorActions::newLine(editor);
        return;
    case A::TransposeCharacters:
        EditorActions::transposeCharacters(editor);
        return;
    case A::WordBoundaryForward:
    case A::WordBoundaryBackward:
    case A::LineComment:
    case A::BlockComment:
        return; // taken, but plain text has nothing for them to do
    case A::Find:
        if (find)
            find->openFind();
        return;
    case A::Replace:
        if (find)
            find->openReplace();
        return;
    case A::ToggleMatchCase:
        if (find)
            find->toggleCaseSensitive();
        return;
    case A::ToggleRegex:
        if (find)
            find->toggleRegex();
        return;
    case A::Escape:
        // Escape closes an open find panel first; only when none is open does it collapse the
        // selection, leaving the caret where it was.
        if (find && find->isOpen()) {
            find->close();
            return;
        }
        {
            QTextCursor cursor = editor->textCursor();
            cursor.clearSelection();
            editor->setTextCursor(cursor);
            editor->ensureCursorVisible();
        }
        return;
    }
}
