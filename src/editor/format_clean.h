#pragma once

#include <QString>

class BodyEditor;
class QPlainTextEdit;
class QWidget;

// Half-width to full-width: exactly the 32 ASCII punctuation characters change, one UTF-16 code unit at a
// time; the full stop becomes U+3002.
QString str2SBC(const QString &text);
// Full-width to half-width: U+3000, U+3001, U+3002 and U+FF01..U+FF5E, one code unit at a time.
QString str2DBC(const QString &text);

// The four clean-ups of the body, each one undo step (none when nothing changes).
// The two replacements keep the caret at its place relative to the text before it.
bool cleanExtraBlankLines(QPlainTextEdit *editor); // "\n{3,}" -> two line feeds
bool cleanExtraSpaces(QPlainTextEdit *editor);     // " {2,}" -> one space
// The two conversions set the whole body; the caret goes to the start of the body.
bool convertPunctuationToFullWidth(QPlainTextEdit *editor);
bool convertPunctuationToHalfWidth(QPlainTextEdit *editor);

// The "格式清理" menu attached below anchor (tag "menu"); each entry runs its clean-up on editor,
// closes the menu and shows its toast.
void showFormatCleanMenu(QWidget *anchor, BodyEditor *editor);
