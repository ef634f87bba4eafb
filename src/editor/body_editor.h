#pragma once

#include <QPlainTextEdit>

#include <memory>

class CodeFindPanelView;
class FindController;
class SpacedTextLayout;

// The body editor control: plain text, "Oppo" at the editor font size with line height 1.4, keys only from
// the keyboard table, the find panel over its top-right corner and the right-click menu.
class BodyEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit BodyEditor(QWidget *parent = nullptr);
    ~BodyEditor() override;

    // "Oppo" at this pixel size, line height 1.4 of it.
    void setEditorFontPixelSize(double size);
    double editorFontPixelSize() const { return m_fontPixelSize; }
    // Distance between two lines in pixels (1.4 times the font size).
    double lineSpacing() const;
    // Replaces the whole text and forgets the undo history, so undo never brings back another article's text.
    void loadText(const QString &text);
    // Replaces the selection with text as one undo step.
    void insertAtCursor(const QString &text);
    // The body text (lines joined with line feeds) without any input-method composition still in progress.
    QString committedText() const;
    // An input-method composition is in progress.
    bool isComposing() const;

    // The find panel; an editor without it (setFindEnabled(false)) ignores the find keys.
    void openFindPanel(bool replace);
    void setFindEnabled(bool enabled);
    FindController *findController() const;
    // Made on first use.
    CodeFindPanelView *findPanel();
    // The right-click menu; off for editors that have none.
    void setContextMenuEnabled(bool enabled) { m_contextMenuEnabled = enabled; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    // After any committed change of the text: typing, paste, tools, undo and redo.
    void committedTextChanged();
    // Ctrl+S; the editing area answers it.
    void saveShortcutPressed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutFindPanel();
    void updateMatchHighlights();
    bool handlesKey(const QKeyEvent *event) const;

    SpacedTextLayout *m_layout = nullptr;
    FindController *m_find = nullptr;
    CodeFindPanelView *m_findPanel = nullptr;
    bool m_findEnabled = true;
    bool m_contextMenuEnabled = true;
    double m_fontPixelSize = 14.0;
    mutable QString m_textCache;
    mutable bool m_textCacheValid = false;
};
