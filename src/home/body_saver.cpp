#include "body_saver.h"

#include <QPointer>
#include <QThread>

#include <optional>

struct BodySaver::State {
    BodyText text;
    QString lastTrimmed;
};

BodySaver::BodySaver(QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_lastPosted(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("yanqi-body"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

BodySaver::~BodySaver()
{
    // At most the edit under way is finished; its report is dropped with this object.
    m_thread->quit();
    m_thread->wait();
}

void BodySaver::post(std::function<void(State &)> work)
{
    // A short body is handled at once on this thread: a handful of microseconds, less than waking the
    // saver's thread and hearing back from it. The thread is idle then, so the state is ours to touch.
    if (m_outstanding == 0 && m_state->text.text().size() <= inlineLimit) {
        work(*m_state);
        std::optional<QString> trimmed;
        const QStringView view = m_state->text.trimmedView();
        if (view != m_state->lastTrimmed) {
            m_state->lastTrimmed = view.toString();
            trimmed = m_state->lastTrimmed;
        }
        m_lastPosted->store(++m_posted);
        ++m_outstanding;
        report(m_generation, m_state->text.paraCount(), trimmed);
        return;
    }
    ++m_outstanding;
    const quint64 sequence = ++m_posted;
    m_lastPosted->store(sequence);
    const quint64 generation = m_generation;
    QPointer<BodySaver> self(this);
    QMetaObject::invokeMethod(
        m_context,
        [self, state = m_state, lastPosted = m_lastPosted, work = std::move(work), sequence, generation] {
            work(*state);
            // In a burst of edits only the newest one trims and compares; the others report nothing new.
            std::optional<QString> trimmed;
            const bool newest = lastPosted->load() == sequence;
            if (newest) {
                const QStringView view = state->text.trimmedView();
                if (view != state->lastTrimmed) {
                    state->lastTrimmed = view.toString();
                    trimmed = state->lastTrimmed;
                }
            }
            const qsizetype paraCount = state->text.paraCount();
            QMetaObject::invokeMethod(
                self.data(), [self, generation, paraCount, trimmed] {
                    if (self)
                        self->report(generation, paraCount, trimmed);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void BodySaver::report(quint64 generation, qsizetype paraCount, const std::optional<QString> &trimmed)
{
    --m_outstanding;
    if (generation != m_generation)
        return;
    if (paraCount != m_paraCount) {
        m_paraCount = paraCount;
        Q_EMIT paraCountChanged(paraCount);
    }
    if (trimmed)
        Q_EMIT trimmedChanged(*trimmed);
}

void BodySaver::reset(const QString &text, const QString &savedTrimmed)
{
    ++m_generation;
    // The count of the new text is known at once, so the bar never shows the previous article's.
    m_paraCount = BodyText::countNonEmptyLines(text);
    Q_EMIT paraCountChanged(m_paraCount);
    post([text, savedTrimmed](State &state) {
        state.text.reset(text);
        state.lastTrimmed = savedTrimmed;
    });
}

void BodySaver::apply(const BodyEdit &edit)
{
    post([edit](State &state) { state.text.apply(edit); });
}

void BodySaver::replaceAll(const QString &text)
{
    post([text](State &state) { state.text.reset(text); });
}
