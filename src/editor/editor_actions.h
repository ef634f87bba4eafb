#pragma once

#include "code_shortcuts.h"

class FindController;
class QPlainTextEdit;

// Carries out one action of the keyboard table on editor. find is the editor's find controller, or null for
// an editor without a find panel (the find actions then do nothing and Escape only collapses the selection).
void runEditorAction(QPlainTextEdit *editor, EditorAction action, FindController *find);

// The single actions, for the right-click menu and for tests.
namespace EditorActions {
void copy(QPlainTextEdit *editor);
void cut(QPlainTextEdit *editor);
void paste(QPlainTextEdit *editor);
void deleteLines(QPlainTextEdit *editor);
void moveLines(QPlainTextEdit *editor, bool up);
void selectLines(QPlainTextEdit *editor);
void newLine(QPlainTextEdit *editor);
void transposeCharacters(QPlainTextEdit *editor);
// Replaces the selection with text (line breaks normalised) as one undo step, caret after it, in view.
void insertText(QPlainTextEdit *editor, const QString &text);
} // namespace EditorActions
