#pragma once
// The probes' common end: once the first paint of any widget has finished, print "painted <resident MB>
// <CPU ms over all threads>" and leave.
#include "bench_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_done = true;
            QTimer::singleShot(0, this, [] {
                std::printf("painted %.3f %.3f\n", bench::residentMb(), bench::processCpuMs());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};
