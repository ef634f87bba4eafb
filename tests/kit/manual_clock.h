/*
 * Test clock that moves only when advance() is called. callAfter() queues a callback for the
 * current time plus the delay. advance() runs each queued callback that falls due by the target,
 * earliest first and ties in queue order, then settles on the target.
 */
#pragma once

#include "overlay_clock.h"

#include <QList>
#include <QPointer>

#include <functional>

// A clock stepped by the test: scheduled calls run, in time order, only when advance() reaches them.
class ManualClock final : public OverlayClock {
public:
    qint64 nowMs() const override { return m_now; }
    void callAfter(int ms, QObject *context, std::function<void()> fn) override
    {
        m_calls.append({m_now + ms, m_sequence++, context, std::move(fn)});
    }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        // The list is rescanned after each call, so callbacks that the one just run queues within
        // the target also run. Callbacks whose context object is gone are removed without running.
        for (;;) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < m_calls.size(); ++i) {
                const Call &c = m_calls.at(i);
                if (c.at <= target && (next < 0 || c.at < m_calls.at(next).at
                                       || (c.at == m_calls.at(next).at && c.sequence < m_calls.at(next).sequence)))
                    next = i;
            }
            if (next < 0)
                break;
            Call call = m_calls.takeAt(next);
            m_now = std::max(m_now, call.at);
            if (call.context)
                call.fn();
        }
        m_now = target;
    }

private:
    struct Call {
        qint64 at;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    qint64 m_now = 50'000;
    quint64 m_sequence = 0;
    QList<Call> m_calls;
};
