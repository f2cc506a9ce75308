/*
 * Milliseconds come from a swappable function held in an atomic pointer, or, while that is null,
 * from a timer started on the first steady reading.
 */
#include "TrafficClock.h"

#include <QElapsedTimer>

#include <atomic>

namespace {
qint64 steadyNow()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}
std::atomic<qint64 (*)()> source{ nullptr };
} // namespace

qint64 TrafficClock::nowMs()
{
    qint64 (*custom)() = source.load();
    return custom ? custom() : steadyNow();
}

void TrafficClock::setSource(qint64 (*newSource)())
{
    source.store(newSource);
}
