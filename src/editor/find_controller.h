#pragma once

#include "find_search.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

#include <optional>

class QPlainTextEdit;

// The find state of one editor: open or closed, the two field texts, the options and the latest result.
// Searches run on a worker over a copy of the body; only their delivery touches this state.
class FindController : public QObject {
    Q_OBJECT
public:
    explicit FindController(QPlainTextEdit *editor);
    ~FindController() override;

    bool isOpen() const { return m_open; }
    bool isReplaceMode() const { return m_replaceMode; }
    bool isCaseSensitive() const { return m_options.caseSensitive; }
    bool isRegex() const { return m_options.regex; }
    QString findText() const { return m_options.pattern; }
    QString replaceText() const { return m_replaceText; }
    const std::optional<FindResult> &result() const { return m_result; }
    // A search is queued or running.
    bool isSearching() const { return m_running || m_queued; }
    // "none", or the current match number and the number of matches, for example "3/12".
    QString counterText() const;
    // The panel's height: 0 closed, 36 find mode, 72 replace mode.
    int preferredHeight() const;

    void openFind();
    void openReplace();
    void close();
    void toggleCaseSensitive();
    void toggleRegex();
    void setFindText(const QString &text);
    void setReplaceText(const QString &text);
    void nextMatch();
    void previousMatch();
    void replaceCurrent();
    void replaceAll();

Q_SIGNALS:
    // Emitted first when a closed search opens, before any other signal of that opening.
    void opening();
    // Anything shown by the panel or the highlights changed.
    void stateChanged();
    // The panel should put the focus into a field and select its text.
    void focusFindFieldRequested();
    void focusReplaceFieldRequested();
    // The find field's text was set by code (opening with a selection).
    void findTextReset(const QString &text);
    // A search result (or its absence) was delivered.
    void searchDelivered();

private:
    void open(bool replace);
    void clearResultAndSearch();
    void requestSearch();
    void startSearch();
    void onSearchFinished();
    void onBodyChanged();
    void follow();
    void step(int delta);
    bool hasUsableResult() const;

    QPointer<QPlainTextEdit> m_editor;
    bool m_open = false;
    bool m_replaceMode = false;
    FindOptions m_options;
    QString m_replaceText;
    std::optional<FindResult> m_result;

    // What the present outcome (result or its absence) was computed for.
    bool m_haveOutcome = false;
    FindOptions m_outcomeOptions;
    quint64 m_outcomeRevision = 0;

    quint64 m_revision = 0; // counts body changes
    bool m_queued = false;
    bool m_running = false;
    FindOptions m_runningOptions;
    quint64 m_runningRevision = 0;
    QFutureWatcher<std::optional<FindResult>> m_watcher;
};
