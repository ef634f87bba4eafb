#pragma once

#include <QPlainTextEdit>

// The body editor control.
class BodyEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit BodyEditor(QWidget *parent = nullptr);

    // "Oppo" at this pixel size, line height 1.4.
    void setEditorFontPixelSize(double size);
    // Replaces the whole text and forgets the undo history, so undo never brings back another article's text.
    void loadText(const QString &text);
    // Replaces the selection with text as one undo step.
    void insertAtCursor(const QString &text);
    // The text without any input-method composition still in progress.
    QString committedText() const;

Q_SIGNALS:
    // After any committed change of the text: typing, paste, tools, undo and redo.
    void committedTextChanged();
    // Ctrl+S; the editing area answers it.
    void saveShortcutPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyLineHeight();
    double m_fontPixelSize = 14.0;
};
