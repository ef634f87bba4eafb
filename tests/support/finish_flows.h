#pragma once

#include <QCoreApplication>

#include <functional>

// Lets flows that resume from queued completions (a store job posted back, a dialog the overlay host
// finishes from the event loop) run to their end before the test case ends, so no coroutine frame
// outlives the test. `flush` drains the queue those flows may still wait on (the store's worker);
// each round may start new work, hence a few rounds.
inline void finishQueuedFlows(const std::function<void()> &flush = {}, int rounds = 4)
{
    for (int i = 0; i < rounds; ++i) {
        if (flush)
            flush();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
