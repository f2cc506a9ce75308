#pragma once

// How long the GUI thread goes without turning its event loop while something runs: a
// timer ticking every few milliseconds notes the longest stretch between two ticks (and
// between the last tick and stop()). Something that holds the thread for a second shows
// as a gap of a second.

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
        _ticks = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }

    void stop()
    {
        _tick();
        _timer.stop();
    }

    qint64 longestMsecs() const { return _longest; }
    int ticks() const { return _ticks; }

private:
    void _tick()
    {
        const qint64 now = _clock.elapsed();
        _longest = qMax(_longest, now - _last);
        _last = now;
        ++_ticks;
    }

    QTimer          _timer;
    QElapsedTimer   _clock;
    qint64          _last = 0;
    qint64          _longest = 0;
    int             _ticks = 0;
};
