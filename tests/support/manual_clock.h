/*
 * A clock that only moves when a test calls advance(), so overlay timing can be stepped by exact
 * amounts. Calls queued by callAfter run inside advance, earliest first, with the clock set to
 * each call's own time.
 */
#pragma once

#include "overlay_clock.h"

#include <QList>
#include <QPointer>

#include <functional>

// A clock the test steps by hand: calls become due only when advance() passes their time.
class ManualClock final : public OverlayClock {
public:
    qint64 nowMs() const override { return m_now; }
    void callAfter(int ms, QObject *context, std::function<void()> fn) override
    {
        m_calls.append({m_now + ms, context, context != nullptr, std::move(fn)});
    }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        // A call queued during fn that falls due by target still runs in this same advance. Among
        // calls due at the same time, the strict < keeps the earlier-queued one first.
        for (;;) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < m_calls.size(); ++i) {
                if (m_calls[i].at <= target && (next < 0 || m_calls[i].at < m_calls[next].at))
                    next = i;
            }
            if (next < 0)
                break;
            Call call = m_calls.takeAt(next);
            m_now = qMax(m_now, call.at);
            // A null context always runs; a destroyed context drops the call unrun.
            if (!call.hasContext || call.context)
                call.fn();
        }
        m_now = target;
    }

private:
    struct Call {
        qint64 at;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    qint64 m_now = 1'000'000;
    QList<Call> m_calls;
};
