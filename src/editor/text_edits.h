#pragma once

#include <QList>
#include <QString>

class QPlainTextEdit;
class QRegularExpression;
class QTextDocument;

// One replacement of the code units [start, start + length) of the body text.
struct TextEdit {
    int start = 0;
    int length = 0;
    QString text;
    bool operator==(const TextEdit &o) const = default;
};

// The body text of a document: its lines joined with line feeds. Unlike QTextDocument::toPlainText it keeps
// U+00A0, so every offset in it is the document position of the same character.
QString documentBodyText(const QTextDocument *document);

// The body text of an editor; a BodyEditor answers from the copy it keeps between changes.
QString editorBodyText(const QPlainTextEdit *editor);

// Text with every CR LF pair and every lone CR turned into a line feed.
QString normalizeLineBreaks(QString text);

struct ReplaceAllResult {
    QString text;         // the body after the replacement
    QList<TextEdit> edits; // in text order, only the matches whose replacement differs from them
    int caret = 0;         // the caret moved by the growth of every match that ends at or before it
    bool changed() const { return !edits.isEmpty(); }
};

// Replaces every match of re in text (left to right, non-overlapping, empty matches stepped over as a
// global match does) with replacement taken literally.
ReplaceAllResult replaceAllLiteral(const QString &text, const QRegularExpression &re, const QString &replacement,
                                   int caret);

// Applies edits (sorted, not overlapping, against the present body text) as one undo step. Few edits are
// made one by one; many are folded into one replacement of the span they cover, which costs less.
// body, when given, is the present body text (saves reading it again).
void applyTextEdits(QPlainTextEdit *editor, const QList<TextEdit> &edits, const QString *body = nullptr);

// Turns the body (before, as the editor holds it) into after, which has the same length, as one undo step;
// nothing at all when they are equal. Returns whether the body changed.
bool applySameLengthChange(QPlainTextEdit *editor, const QString &before, const QString &after);

// The editor's replace-all: one undo step, nothing at all when nothing changes; the selection collapses
// onto the caret kept at its place relative to the text before it, scrolled into view.
// Returns whether the body changed.
bool replaceAllInEditor(QPlainTextEdit *editor, const QRegularExpression &re, const QString &replacement);

// Puts the caret at position and scrolls it into view, centred when it was off screen.
void revealCursorAt(QPlainTextEdit *editor, int anchor, int position);
