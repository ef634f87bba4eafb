#pragma once

#include "body_mirror.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Keeps a copy of the body on a thread of its own, fed with the editor's edits, and reports the paragraph
// count and every change of the trimmed body. The UI thread only hands over each edit, so a keystroke
// costs the size of the edit however long the article is; the copy, the trimming and the comparison with
// the last trimmed body run on the saver's thread. Reports arrive in the order of the edits.
class BodySaver : public QObject {
    Q_OBJECT
public:
    explicit BodySaver(QObject *parent = nullptr);
    ~BodySaver() override;

    // Starts over with text; savedTrimmed is the trimmed body the record holds. Reports about earlier
    // texts that are still under way are dropped.
    void reset(const QString &text, const QString &savedTrimmed);
    void apply(const BodyEdit &edit);
    void replaceAll(const QString &text);

    qsizetype paraCount() const { return m_paraCount; }
    // Bodies up to this many UTF-16 units are counted and compared on the calling thread.
    static constexpr qsizetype inlineLimit = 64 * 1024;
    // No edit is waiting for its report.
    bool isIdle() const { return m_outstanding == 0; }

Q_SIGNALS:
    void paraCountChanged(qsizetype paraCount);
    void trimmedChanged(const QString &trimmed);

private:
    struct State;
    void post(std::function<void(State &)> work);
    void report(quint64 generation, qsizetype paraCount, const std::optional<QString> &trimmed);

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread
    std::shared_ptr<State> m_state; // touched only on m_thread
    std::shared_ptr<std::atomic<quint64>> m_lastPosted;
    quint64 m_posted = 0;
    quint64 m_generation = 0;
    qsizetype m_paraCount = 0;
    int m_outstanding = 0;
};
