/*
 * Implements the real clock: nowMs counts milliseconds since construction with a QElapsedTimer,
 * and callAfter hands fn to a single-shot timer bound to context.
 */
#include "overlay_clock.h"

#include <QPointer>
#include <QTimer>

SystemOverlayClock::SystemOverlayClock()
{
    m_timer.start();
}

qint64 SystemOverlayClock::nowMs() const
{
    return m_timer.elapsed();
}

void SystemOverlayClock::callAfter(int ms, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}
