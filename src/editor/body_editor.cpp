#include "body_editor.h"

#include "app_fonts.h"
#include "code_find_panel_view.h"
#include "code_shortcuts.h"
#include "color_scheme.h"
#include "context_menu.h"
#include "editor_actions.h"
#include "find_controller.h"
#include "spaced_text_layout.h"
#include "state_cells.h"
#include "text_edits.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr double lineHeightFactor = 1.4;

bool isSaveKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == Qt::Key_S && mods == Qt::ControlModifier;
}

// Keys that type their text: printable, with neither Ctrl nor Alt alone (Ctrl+Alt is AltGr on Windows).
bool isTextInput(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::MetaModifier)
        return false;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    if (ctrl != alt)
        return false;
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

BodyEditor::BodyEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    // A document of our own with the fixed-pitch layout; QPlainTextEdit accepts any QPlainTextDocumentLayout.
    auto *doc = new QTextDocument(this);
    m_layout = new SpacedTextLayout(doc);
    doc->setDocumentLayout(m_layout);
    setDocument(doc);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setEditorFontPixelSize(m_fontPixelSize);
    // The document never holds preedit text (it lives in the block layout), so contentsChanged is a
    // committed change.
    connect(doc, &QTextDocument::contentsChanged, this, [this] {
        m_textCacheValid = false;
        Q_EMIT committedTextChanged();
    });

    m_find = new FindController(this);
    // The panel is made when a search first opens: most sessions never search, and it costs start-up.
    connect(m_find, &FindController::opening, this, &BodyEditor::findPanel);
    connect(m_find, &FindController::stateChanged, this, [this] {
        layoutFindPanel();
        updateMatchHighlights();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BodyEditor::updateMatchHighlights);
    isDarkProvider().observe(this, [this] { updateMatchHighlights(); });
}

BodyEditor::~BodyEditor() = default;

void BodyEditor::setEditorFontPixelSize(double size)
{
    m_fontPixelSize = size;
    QFont font = AppFonts::oppo();
    font.setPixelSize(qMax(1, qRound(size)));
    setFont(font);
    document()->setDefaultFont(font);
    m_layout->setLineSpacing(lineSpacing());
    viewport()->update();
}

double BodyEditor::lineSpacing() const
{
    return m_fontPixelSize * lineHeightFactor;
}

void BodyEditor::loadText(const QString &text)
{
    setPlainText(normalizeLineBreaks(text)); // also clears the undo history
}

void BodyEditor::insertAtCursor(const QString &text)
{
    EditorActions::insertText(this, text);
}

QString BodyEditor::committedText() const
{
    // The editing area reads the text more than once per change; it is built once.
    if (!m_textCacheValid) {
        m_textCache = documentBodyText(document());
        m_textCacheValid = true;
    }
    return m_textCache;
}

void BodyEditor::openFindPanel(bool replace)
{
    if (!m_findEnabled)
        return;
    if (replace)
        m_find->openReplace();
    else
        m_find->openFind();
}

void BodyEditor::setFindEnabled(bool enabled)
{
    m_findEnabled = enabled;
    if (!enabled)
        m_find->close();
}

FindController *BodyEditor::findController() const
{
    return m_find;
}

CodeFindPanelView *BodyEditor::findPanel()
{
    if (!m_findPanel) {
        m_findPanel = new CodeFindPanelView(m_find, this);
        m_findPanel->hide();
        layoutFindPanel();
    }
    return m_findPanel;
}

bool BodyEditor::handlesKey(const QKeyEvent *event) const
{
    return isSaveKey(event) || CustomCodeShortcutsActivatorsBuilder::shared().actionFor(event).has_value()
        || isTextInput(event);
}

bool BodyEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Only our own keys are kept from the application's shortcuts; QPlainTextEdit would claim its
        // standard ones too.
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isComposing() && handlesKey(key))
            key->accept();
        else
            key->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // No indent, no focus move: Tab and Shift+Tab do nothing here.
            key->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void BodyEditor::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (isComposing())
        return;
    if (isSaveKey(event)) {
        Q_EMIT saveShortcutPressed();
        return;
    }
    if (const std::optional<EditorAction> action = CustomCodeShortcutsActivatorsBuilder::shared().actionFor(event)) {
        runEditorAction(this, *action, m_findEnabled ? m_find : nullptr);
        return;
    }
    if (isTextInput(event)) {
        QTextCursor cursor = textCursor();
        cursor.insertText(event->text());
        setTextCursor(cursor);
        ensureCursorVisible();
    }
    // Anything else is not in the table and does nothing.
}

bool BodyEditor::isComposing() const
{
    // The preedit text lives in the layout of the caret's block while a composition is in progress.
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

QVariant BodyEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    QVariant value = QPlainTextEdit::inputMethodQuery(query);
    // QPlainTextEdit answers in viewport coordinates; the input method wants this widget's, which differ by
    // the find panel's margin above the viewport.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        const QPoint shift = viewport()->pos();
        if (value.userType() == QMetaType::QRectF)
            value = value.toRectF().translated(shift);
        else if (value.userType() == QMetaType::QRect)
            value = value.toRect().translated(shift);
    }
    return value;
}

void BodyEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (!m_contextMenuEnabled)
            return;
        // The composition is ended first; the caret and the selection stay where they are.
        if (isComposing())
            QGuiApplication::inputMethod()->commit();
        ContextMenuControllerImpl::show(this, event->position().toPoint());
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void BodyEditor::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept(); // the menu opens on the button press, not here
}

void BodyEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    layoutFindPanel();
    updateMatchHighlights();
}

void BodyEditor::layoutFindPanel()
{
    const int height = m_find->preferredHeight();
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    if (!m_findPanel)
        return;
    m_findPanel->placeIn(QRect(0, 0, width(), height));
    if (height > 0)
        m_findPanel->raise();
}

void BodyEditor::updateMatchHighlights()
{
    QList<QTextEdit::ExtraSelection> selections;
    const std::optional<FindResult> &result = m_find->result();
    if (m_find->isOpen() && result) {
        // Only the matches on screen get a highlight: a cursor per match would slow every edit down.
        const QTextBlock first = firstVisibleBlock();
        QTextBlock last = first;
        const int viewHeight = viewport()->height();
        qreal y = blockBoundingGeometry(first).translated(contentOffset()).top();
        while (last.isValid() && last.next().isValid() && y < viewHeight) {
            y += blockBoundingRect(last).height();
            last = last.next();
        }
        const int from = first.isValid() ? first.position() : 0;
        const int to = last.isValid() ? last.position() + last.length() : 0;
        const QList<FindMatch> &matches = result->matches;
        auto it = std::lower_bound(matches.begin(), matches.end(), from,
                                   [](const FindMatch &m, int pos) { return m.end() < pos; });
        const ColorScheme &scheme = ColorScheme::forDark(isDarkProvider().get());
        QColor other = scheme.primary;
        other.setAlphaF(0.25f);
        QColor current = scheme.primary;
        current.setAlphaF(0.5f);
        const int bodyEnd = document()->characterCount() - 1;
        for (; it != matches.end() && it->start <= to; ++it) {
            if (it->length == 0 || it->end() > bodyEnd)
                continue;
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document());
            selection.cursor.setPosition(it->start);
            selection.cursor.setPosition(it->end(), QTextCursor::KeepAnchor);
            const bool isCurrent = (it - matches.begin()) == result->index;
            selection.format.setBackground(isCurrent ? current : other);
            selections.append(selection);
        }
    }
    setExtraSelections(selections);
}
