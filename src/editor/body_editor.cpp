#include "body_editor.h"

#include "app_fonts.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

BodyEditor::BodyEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    setEditorFontPixelSize(m_fontPixelSize);
    // The document never holds preedit text, so contentsChanged means a committed change.
    connect(document(), &QTextDocument::contentsChanged, this, &BodyEditor::committedTextChanged);
}

void BodyEditor::setEditorFontPixelSize(double size)
{
    m_fontPixelSize = size;
    QFont font = AppFonts::oppo();
    font.setPixelSize(qRound(size));
    setFont(font);
    document()->setDefaultFont(font);
    applyLineHeight();
}

void BodyEditor::applyLineHeight()
{
    // Line height 1.4 of the font size, on every block, without an undo step.
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
    const QSignalBlocker blocker(document());
    cursor.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
}

void BodyEditor::loadText(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(normalized); // setPlainText also clears the undo stack
    applyLineHeight();
}

void BodyEditor::insertAtCursor(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    textCursor().insertText(normalized);
    ensureCursorVisible();
}

QString BodyEditor::committedText() const
{
    return toPlainText();
}

void BodyEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Save)) {
        Q_EMIT saveShortcutPressed();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
