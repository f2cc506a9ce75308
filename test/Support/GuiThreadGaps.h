#pragma once

// How long the GUI thread goes without turning its event loop while something runs: a
// timer ticking every few milliseconds notes the longest stretch between two ticks (and
// between the last tick and stop()). Something that holds the thread for a second shows
// as a gap of a second. Beside the wall-clock gap it notes the thread's own processor
// time in its longest stretch, which other work on a busy machine does not lengthen.

#include <time.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class GuiThreadGaps : public QObject
{
public:
    explicit GuiThreadGaps(int intervalMsecs = 5)
    {
        _timer.setInterval(intervalMsecs);
        connect(&_timer, &QTimer::timeout, this, [this]() { _tick(); });
    }

    void start()
    {
        _longest = 0;
        _longestCpu = 0;
        _ticks = 0;
        _clock.start();
        _last = 0;
        _lastCpu = threadCpuMsecs();
        _timer.start();
    }

    void stop()
    {
        _tick();
        _timer.stop();
    }

    qint64 longestMsecs() const { return _longest; }
    // The most processor time the thread spent between two ticks.
    double longestCpuMsecs() const { return _longestCpu; }
    int ticks() const { return _ticks; }

    // The processor time this thread has spent so far.
    static double threadCpuMsecs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }

private:
    void _tick()
    {
        const qint64 now = _clock.elapsed();
        _longest = qMax(_longest, now - _last);
        _last = now;
        const double cpu = threadCpuMsecs();
        _longestCpu = qMax(_longestCpu, cpu - _lastCpu);
        _lastCpu = cpu;
        ++_ticks;
    }

    QTimer          _timer;
    QElapsedTimer   _clock;
    qint64          _last = 0;
    qint64          _longest = 0;
    double          _lastCpu = 0;
    double          _longestCpu = 0;
    int             _ticks = 0;
};
