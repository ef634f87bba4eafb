/*
 * Applies edits to a plain-text editor's body as single undo steps. Text is read as body text,
 * where each offset is a document position. replaceAllLiteral and applySameLengthChange turn a
 * change into a sorted list of TextEdit. applyTextEdits writes that list inside one edit block,
 * and revealCursorAt then places and scrolls the caret. The edits must be computed against the
 * text the editor holds at that moment.
 */
#include "text_edits.h"

#include "body_editor.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QString documentBodyText(const QTextDocument *document)
{
    QString text = document->toRawText();
    // A one-for-one replacement of the block separators, so the length and every offset stay those
    // of the document.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString editorBodyText(const QPlainTextEdit *editor)
{
    // qobject_cast yields null for any other editor, which is then read from its document.
    if (const auto *body = qobject_cast<const BodyEditor *>(editor))
        return body->committedText();
    return documentBodyText(editor->document());
}

QString normalizeLineBreaks(QString text)
{
    // Without a CR there is nothing to do, so no copy is made and no scan for pairs is run.
    if (!text.contains(QLatin1Char('\r')))
        return text;
    // Pairs go first; turning lone CRs first would make "\r\n" into two line feeds. For example,
    // "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

ReplaceAllResult replaceAllLiteral(const QString &text, const QRegularExpression &re, const QString &replacement,
                                   int caret)
{
    ReplaceAllResult result;
    result.caret = caret;
    // An invalid expression gives no edits and the caret as passed in; callers check changed()
    // before using text.
    if (!re.isValid())
        return result;
    QString out;
    int copied = 0;
    int shift = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        const int length = int(m.capturedLength());
        // A match that already equals the replacement is no edit and no undo record. With re "a+"
        // and replacement "a", a lone "a" is kept while "aaa" is replaced.
        if (QStringView(text).mid(start, length) == replacement)
            continue;
        // Space for the output is reserved only once a real edit is found, so a pass with no
        // changes allocates nothing.
        if (result.edits.isEmpty())
            out.reserve(text.size());
        out.append(QStringView(text).mid(copied, start - copied));
        out.append(replacement);
        copied = start + length;
        result.edits.append({start, length, replacement});
        // Only matches that end at or before the caret move it. Example: "a   b" with caret 5 and
        // match [1,4) replaced by " " shifts by 1 - 3 = -2, giving caret 3. A match that straddles
        // the caret leaves the caret's number as it was, bounded to the new length.
        if (start + length <= caret)
            shift += int(replacement.size()) - length;
    }
    if (result.edits.isEmpty()) {
        result.text = text;
        return result;
    }
    out.append(QStringView(text).mid(copied));
    result.text = std::move(out);
    result.caret = qBound(0, caret + shift, int(result.text.size()));
    return result;
}

namespace {

// Each edit costs a piece-table update and an undo record; past a few thousand of them one replacement of
// the covered span is cheaper.
constexpr int maxSeparateEdits = 2000;

} // namespace

void applyTextEdits(QPlainTextEdit *editor, const QList<TextEdit> &edits, const QString *body)
{
    if (edits.isEmpty())
        return;
    QTextDocument *doc = editor->document();
    QTextCursor cursor(doc);
    // One edit block, so every change below is one undo step.
    cursor.beginEditBlock();
    const int first = edits.first().start;
    const int last = edits.last().start + edits.last().length;
    // Each edit costs a piece-table update and an undo record; past a few thousand of them one
    // replacement of the covered span is cheaper.
    if (edits.size() <= maxSeparateEdits) {
        // Back to front: each replacement changes only the offsets after its start, so the earlier
        // starts stay valid.
        for (qsizetype i = edits.size() - 1; i >= 0; --i) {
            const TextEdit &e = edits.at(i);
            cursor.setPosition(e.start);
            cursor.setPosition(e.start + e.length, QTextCursor::KeepAnchor);
            if (e.text.isEmpty())
                cursor.removeSelectedText();
            else
                cursor.insertText(e.text);
        }
    } else {
        // The fold rebuilds [first, last) from the gaps between edits and their texts. Example:
        // "abcdefgh" with {2,1,"x"} and {5,2,""} gives the span "xde" in place of "cdefg", so the
        // result is "abxdeh".
        const QString text = body ? *body : documentBodyText(doc);
        QString span;
        span.reserve(last - first);
        int copied = first;
        for (const TextEdit &e : edits) {
            span.append(QStringView(text).mid(copied, e.start - copied));
            span.append(e.text);
            copied = e.start + e.length;
        }
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        cursor.insertText(span);
    }
    cursor.endEditBlock();
}

bool replaceAllInEditor(QPlainTextEdit *editor, const QRegularExpression &re, const QString &replacement)
{
    const QString body = editorBodyText(editor);
    // The caret is the cursor's position end, not its anchor, so any selection collapses onto it.
    const ReplaceAllResult result = replaceAllLiteral(body, re, replacement, editor->textCursor().position());
    if (!result.changed())
        return false;
    // This is the same body the edits were computed from, so the fold path does not read the
    // document again.
    applyTextEdits(editor, result.edits, &body);
    revealCursorAt(editor, result.caret, result.caret);
    return true;
}

bool applySameLengthChange(QPlainTextEdit *editor, const QString &before, const QString &after)
{
    Q_ASSERT(before.size() == after.size());
    const char16_t *b = reinterpret_cast<const char16_t *>(before.constData());
    const char16_t *a = reinterpret_cast<const char16_t *>(after.constData());
    const qsizetype n = qMin(before.size(), after.size());
    qsizetype first = 0;
    while (first < n && b[first] == a[first])
        ++first;
    // Equal strings open no edit block at all, so no empty undo step is recorded.
    if (first == n)
        return false;
    qsizetype last = n;
    // No bound check is needed here: b[first] differs, so this loop stops with last > first.
    while (b[last - 1] == a[last - 1])
        --last;
    // Count the runs of changed code units, up to the point where one replacement is cheaper.
    QList<TextEdit> edits;
    // Each maximal run of differing units becomes one edit, so "a.b,c" -> "a。b，c" gives {1,1} and
    // {3,1}. The loop stops at 2001 runs, which are then dropped for one edit over [first, last).
    for (qsizetype i = first; i < last && edits.size() <= maxSeparateEdits;) {
        if (b[i] == a[i]) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < last && b[j] != a[j])
            ++j;
        edits.append({int(i), int(j - i), after.mid(i, j - i)});
        i = j;
    }
    if (edits.size() > maxSeparateEdits)
        edits = {{int(first), int(last - first), after.mid(first, last - first)}};
    applyTextEdits(editor, edits, &before);
    return true;
}

void revealCursorAt(QPlainTextEdit *editor, int anchor, int position)
{
    QTextCursor cursor = editor->textCursor();
    // characterCount includes the final paragraph separator, which no cursor may go past.
    const int end = editor->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, anchor, end));
    cursor.setPosition(qBound(0, position, end), QTextCursor::KeepAnchor);
    // Judged before the move, since moving the cursor may scroll on its own.
    const bool onScreen = editor->viewport()->rect().contains(editor->cursorRect(cursor));
    editor->setTextCursor(cursor);
    // A caret that was visible scrolls as little as needed; one that was off screen is centred.
    if (onScreen)
        editor->ensureCursorVisible();
    else
        editor->centerCursor();
}
