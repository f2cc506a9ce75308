#pragma once

#include <QObject>
#include <QtGlobal>

#include <limits>

class QTimer;

// The steady clock, in milliseconds, by which the links judge whether they still hear a
// vehicle, and by which the vehicles judge their senders, age their positions and time
// their disconnect. It runs on its own; a program that replays many hours of traffic in
// seconds (a test of many scenarios) may drive it instead: setManual(true) stops it where
// it is, and advance() moves it on, firing each SteadyTimer whose time has come in the
// order of their deadlines. setManual(false) lets it run on from where it was driven to.
// Main thread only while driven.
namespace SteadyClock {
qint64 msecs();
void   setManual(bool manual);
bool   isManual();
void   advance(qint64 msecs);
}

// A stopwatch on the steady clock, used as a QElapsedTimer is.
class SteadyStopwatch
{
public:
    void   start() { _startMsecs = SteadyClock::msecs(); }
    void   invalidate() { _startMsecs = kInvalid; }
    bool   isValid() const { return _startMsecs != kInvalid; }
    qint64 elapsed() const { return SteadyClock::msecs() - _startMsecs; }

private:
    static constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();
    qint64 _startMsecs = kInvalid;
};

// A single-shot timer on the steady clock, for the main thread: a QTimer while the clock
// runs on its own, fired by SteadyClock::advance() while it is driven (decided at each
// start).
class SteadyTimer : public QObject
{
    Q_OBJECT

public:
    explicit SteadyTimer(QObject* parent = nullptr);
    ~SteadyTimer() override;

    void setInterval(int msecs) { _intervalMsecs = msecs; }
    int  interval() const { return _intervalMsecs; }
    void start();
    void start(int msecs);
    void stop();
    bool isActive() const { return _active; }

signals:
    void timeout();

private:
    friend void SteadyClock::advance(qint64 msecs);
    friend void SteadyClock::setManual(bool manual);

    // Starts it for msecs from now, on a QTimer or a driven deadline as the clock runs.
    void _arm(qint64 msecs);

    QTimer* _timer = nullptr;           // while the clock runs on its own
    int     _intervalMsecs = 0;
    bool    _active = false;
    qint64  _deadlineMsecs = 0;
    quint64 _order = 0;                 // of starts, for deadlines that fall together
};
