#pragma once

#include <QtGlobal>

// Drops a request that comes less than intervalMs after the previous request, shown or not.
class ToastDebounce {
public:
    static constexpr qint64 intervalMs = 300;

    bool admit(qint64 nowMs)
    {
        const bool admitted = !m_hasPrevious || nowMs - m_previousMs >= intervalMs;
        m_hasPrevious = true;
        m_previousMs = nowMs;
        return admitted;
    }

private:
    bool m_hasPrevious = false;
    qint64 m_previousMs = 0;
};
