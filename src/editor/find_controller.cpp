/*
 * Holds the find panel state of one editor and runs its searches off the GUI thread. Every change
 * that needs a search goes through requestSearch, which folds any number of requests into one
 * startSearch on the event loop; startSearch copies the body and the selection and hands them to
 * runFindSearch in QtConcurrent, and onSearchFinished delivers the result. m_revision counts body
 * edits, so a result computed for an older body is kept but marked stale, and the outcome fields
 * let a request with unchanged options and body skip the search. Signals tell the panel and
 * highlights what changed.
 */
#include "find_controller.h"

#include "text_edits.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

// Parented to the editor, so it is destroyed with it; m_editor is a QPointer and reads null once
// the editor is gone.
FindController::FindController(QPlainTextEdit *editor) : QObject(editor), m_editor(editor)
{
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &FindController::onSearchFinished);
    connect(editor->document(), &QTextDocument::contentsChanged, this, &FindController::onBodyChanged);
}

FindController::~FindController()
{
    // The worker keeps its own copy of the text; its result is simply not wanted any more.
    m_watcher.disconnect(this);
}

QString FindController::counterText() const
{
    if (!m_result)
        return u"none"_s;
    // index is zero-based and shown one-based: index 2 of 12 matches gives "3/12".
    return QString::number(m_result->index + 1) + u'/' + QString::number(m_result->matches.size());
}

int FindController::preferredHeight() const
{
    if (!m_open)
        return 0;
    return m_replaceMode ? 72 : 36;
}

void FindController::openFind()
{
    open(false);
}

void FindController::openReplace()
{
    open(true);
}

void FindController::open(bool replace)
{
    if (!m_editor)
        return;
    // Opening a closed panel starts in find mode with both options off; opening an open one keeps
    // them, and openFind never leaves replace mode.
    if (!m_open) {
        Q_EMIT opening();
        m_open = true;
        m_replaceMode = false;
        m_options.caseSensitive = false;
        m_options.regex = false;
    }
    if (replace)
        m_replaceMode = true;
    const QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection()) {
        QTextDocument *doc = m_editor->document();
        // Only a selection within one line becomes the pattern; a multi-line selection leaves the
        // field as it was.
        if (doc->findBlock(cursor.selectionStart()) == doc->findBlock(cursor.selectionEnd())) {
            m_options.pattern = cursor.selectedText();
            Q_EMIT findTextReset(m_options.pattern);
        }
    }
    // Clearing the outcome forces a new search even when the pattern is unchanged, so the current
    // match follows the present selection.
    clearResultAndSearch();
    if (replace)
        Q_EMIT focusReplaceFieldRequested();
    else
        Q_EMIT focusFindFieldRequested();
}

void FindController::close()
{
    if (!m_open)
        return;
    // A search still running is delivered into a closed panel and ignored by onSearchFinished.
    m_open = false;
    m_replaceMode = false;
    m_result.reset();
    m_haveOutcome = false;
    m_queued = false;
    Q_EMIT stateChanged();
    if (m_editor)
        m_editor->setFocus(Qt::OtherFocusReason);
}

void FindController::toggleCaseSensitive()
{
    if (!m_open)
        return;
    m_options.caseSensitive = !m_options.caseSensitive;
    clearResultAndSearch();
}

void FindController::toggleRegex()
{
    if (!m_open)
        return;
    m_options.regex = !m_options.regex;
    clearResultAndSearch();
}

void FindController::setFindText(const QString &text)
{
    // While closed the text is only stored; the search runs when the panel opens.
    if (text == m_options.pattern)
        return;
    m_options.pattern = text;
    if (m_open)
        clearResultAndSearch();
}

void FindController::setReplaceText(const QString &text)
{
    // The replacement text needs no search; it is read when a replacement is made.
    m_replaceText = text;
}

void FindController::clearResultAndSearch()
{
    m_result.reset();
    m_haveOutcome = false;
    requestSearch();
    Q_EMIT stateChanged();
}

void FindController::requestSearch()
{
    // A queued startSearch already exists; one run sees all requests made before it.
    if (m_queued)
        return;
    m_queued = true;
    // Started from the event loop, so an edit and the selection change that follows it are both seen.
    QTimer::singleShot(0, this, &FindController::startSearch);
}

void FindController::startSearch()
{
    // The request was cancelled by close after this call was queued.
    if (!m_queued)
        return;
    if (!m_open || !m_editor) {
        m_queued = false;
        return;
    }
    // m_queued stays true, so onSearchFinished starts the next search right after delivering.
    if (m_running)
        return; // started again when the running one is delivered
    m_queued = false;
    // The present outcome was computed for these options and this body, so nothing is recomputed.
    if (m_haveOutcome && m_outcomeOptions == m_options && m_outcomeRevision == m_revision)
        return;
    // An empty pattern needs no worker: the absent result is delivered at once.
    if (m_options.pattern.isEmpty()) {
        m_result.reset();
        m_haveOutcome = true;
        m_outcomeOptions = m_options;
        m_outcomeRevision = m_revision;
        Q_EMIT stateChanged();
        Q_EMIT searchDelivered();
        follow();
        return;
    }
    m_running = true;
    m_runningOptions = m_options;
    m_runningRevision = m_revision;
    // The body and selection are copied here on the GUI thread, and the worker gets them and the
    // options by value.
    const QString text = editorBodyText(m_editor);
    const QTextCursor cursor = m_editor->textCursor();
    const int selectionStart = cursor.selectionStart();
    const int selectionEnd = cursor.selectionEnd();
    const FindOptions options = m_options;
    m_watcher.setFuture(QtConcurrent::run([text, options, selectionStart, selectionEnd] {
        return runFindSearch(text, options, selectionStart, selectionEnd);
    }));
}

void FindController::onSearchFinished()
{
    m_running = false;
    std::optional<FindResult> result = m_watcher.future().result();
    if (!m_open)
        return;
    // A run whose options were changed meanwhile is thrown away; one whose body was only edited is
    // kept but marked stale.
    if (m_runningOptions == m_options) {
        m_result = std::move(result);
        if (m_result)
            m_result->stale = m_runningRevision != m_revision;
        m_haveOutcome = true;
        m_outcomeOptions = m_runningOptions;
        m_outcomeRevision = m_runningRevision;
    } else {
        m_result.reset();
        m_haveOutcome = false;
    }
    Q_EMIT stateChanged();
    Q_EMIT searchDelivered();
    follow();
    if (m_queued)
        startSearch();
}

void FindController::onBodyChanged()
{
    // The revision counts every edit, even while closed, so an outcome never matches a changed
    // body.
    ++m_revision;
    if (!m_open)
        return;
    // The result is marked stale once; later edits only request a search.
    if (m_result && !m_result->stale) {
        m_result->stale = true;
        Q_EMIT stateChanged();
    }
    requestSearch();
}

bool FindController::hasUsableResult() const
{
    return m_open && m_result && !m_result->stale && !m_result->matches.isEmpty();
}

void FindController::step(int delta)
{
    if (!hasUsableResult())
        return;
    const int count = int(m_result->matches.size());
    // The double modulo wraps both ways: index 0, delta -1, count 5 gives (-1 % 5 + 5) % 5 = 4.
    m_result->index = ((m_result->index + delta) % count + count) % count;
    Q_EMIT stateChanged();
    follow();
}

void FindController::nextMatch()
{
    step(1);
}

void FindController::previousMatch()
{
    step(-1);
}

void FindController::replaceCurrent()
{
    if (!hasUsableResult() || !m_editor)
        return;
    // Works on a copy of the result and stores it back at the end.
    FindResult result = *m_result;
    const FindMatch match = result.matches.at(result.index);
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(match.start);
    cursor.setPosition(match.end(), QTextCursor::KeepAnchor);
    QString matched = cursor.selectedText();
    matched.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // A match already equal to the replacement is only skipped over, with no edit.
    const bool changes = matched != m_replaceText;
    if (changes) {
        // The replacement text is inserted as it is written: no "$1", no escapes.
        cursor.insertText(m_replaceText);
        // Later matches shift by the length difference: replacing "cat" with "tiger" moves every
        // later start by 2.
        const int delta = int(m_replaceText.size()) - match.length;
        result.matches[result.index].length = int(m_replaceText.size());
        for (qsizetype i = result.index + 1; i < result.matches.size(); ++i)
            result.matches[i].start += delta;
        // The result is stale now, so replacing and stepping wait for the search the edit
        // requested.
        result.stale = true;
    }
    // The current match moves on, wrapping from the last to the first.
    result.index = (result.index + 1) % int(result.matches.size());
    m_result = std::move(result);
    Q_EMIT stateChanged();
    follow();
}

void FindController::replaceAll()
{
    if (!hasUsableResult() || !m_editor)
        return;
    // The expression is rebuilt from the current options; an invalid pattern replaces nothing.
    const std::optional<QRegularExpression> re = findRegularExpression(m_options);
    if (!re)
        return;
    replaceAllInEditor(m_editor, *re, m_replaceText);
}

void FindController::follow()
{
    // The view only follows while the editor lacks focus, so typing in the editor is never
    // interrupted by a jump.
    if (!m_editor || !m_open || m_editor->hasFocus())
        return;
    if (m_result && !m_result->matches.isEmpty()) {
        const FindMatch &m = m_result->matches.at(m_result->index);
        revealCursorAt(m_editor, m.start, m.end());
        return;
    }
    // With no matches and no search pending, position 0 is revealed.
    if (!isSearching())
        revealCursorAt(m_editor, 0, 0);
}
