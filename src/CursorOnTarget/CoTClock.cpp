/*
 * Returns the current UTC time from a replaceable function held atomically, or from the system
 * clock when none is set.
 */
#include "CoTClock.h"

#include <atomic>

namespace {
std::atomic<QDateTime (*)()> clockSource{ nullptr };
}

QDateTime CoTClock::nowUtc()
{
    QDateTime (*source)() = clockSource.load();
    return source ? source().toUTC() : QDateTime::currentDateTimeUtc();
}

void CoTClock::setSource(QDateTime (*source)())
{
    clockSource.store(source);
}
