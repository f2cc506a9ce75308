#pragma once

// A clock the traffic lists age their entries by that the test moves by hand.

#include "TrafficClock.h"

struct TrafficTestClock {
    TrafficTestClock() { now() = 1000000; TrafficClock::setSource(&read); }
    ~TrafficTestClock() { TrafficClock::setSource(nullptr); }
    void advance(qint64 msecs) { now() += msecs; }

    static qint64& now()
    {
        static qint64 value = 0;
        return value;
    }
    static qint64 read() { return now(); }
};
