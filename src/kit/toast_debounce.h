#pragma once

#include <QtGlobal>

// Drops a request that comes less than the interval after the previous request, shown or not. The
// overlay host's toasts and the search panel's anchored toasts both debounce this way.
class ToastDebounce {
public:
    static constexpr qint64 intervalMs = 300;

    bool admit(qint64 nowMs, qint64 interval = intervalMs)
    {
        const bool admitted = !m_hasPrevious || nowMs - m_previousMs >= interval;
        m_hasPrevious = true;
        m_previousMs = nowMs;
        return admitted;
    }

private:
    bool m_hasPrevious = false;
    qint64 m_previousMs = 0;
};
