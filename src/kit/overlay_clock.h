#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// Time source of the overlay host. Toast timing (queue, display time, debounce) is measured and scheduled
// only through it, so tests can step time instead of sleeping.
class OverlayClock {
public:
    virtual ~OverlayClock() = default;
    // Monotonic milliseconds.
    virtual qint64 nowMs() const = 0;
    // Runs fn once, ms milliseconds from now, unless context has been destroyed by then.
    virtual void callAfter(int ms, QObject *context, std::function<void()> fn) = 0;
};

// The real clock: QElapsedTimer and single-shot timers of the event loop.
class SystemOverlayClock final : public OverlayClock {
public:
    SystemOverlayClock();
    qint64 nowMs() const override;
    void callAfter(int ms, QObject *context, std::function<void()> fn) override;

private:
    QElapsedTimer m_timer;
};
