#include "Utility/SteadyClock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

namespace {

struct ClockState {
    QElapsedTimer           running;
    qint64                  offsetMsecs = 0;    // added to running while it runs on its own
    bool                    manual = false;
    qint64                  manualMsecs = 0;
    quint64                 starts = 0;
    QVector<SteadyTimer*>   active;             // started, and not yet fired or stopped
};

ClockState& state()
{
    static ClockState clock = [] {
        ClockState s;
        s.running.start();
        return s;
    }();
    return clock;
}

} // namespace

qint64 SteadyClock::msecs()
{
    const ClockState& s = state();
    return s.manual ? s.manualMsecs : s.running.elapsed() + s.offsetMsecs;
}

bool SteadyClock::isManual()
{
    return state().manual;
}

void SteadyClock::setManual(bool manual)
{
    ClockState& s = state();
    if (manual == s.manual) {
        return;
    }
    const qint64 now = msecs();
    if (manual) {
        s.manualMsecs = now;
    } else {
        // It runs on from where it was driven to, never back.
        s.offsetMsecs = now - s.running.elapsed();
    }
    s.manual = manual;
    // Timers started under the other regime go on under this one with what they have left.
    const QVector<SteadyTimer*> active = s.active;
    for (SteadyTimer* timer : active) {
        timer->_arm(qMax<qint64>(0, timer->_deadlineMsecs - now));
    }
}

void SteadyClock::advance(qint64 msecs)
{
    ClockState& s = state();
    if (!s.manual || msecs < 0) {
        return;
    }
    const qint64 target = s.manualMsecs + msecs;
    // Each timer due by the target, earliest first (those due together in the order they
    // were started); a timer started by a timeout fires too when its deadline falls within.
    for (;;) {
        SteadyTimer* next = nullptr;
        for (SteadyTimer* timer : qAsConst(s.active)) {
            if (timer->_deadlineMsecs <= target
                && (!next || timer->_deadlineMsecs < next->_deadlineMsecs
                    || (timer->_deadlineMsecs == next->_deadlineMsecs && timer->_order < next->_order))) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        s.manualMsecs = qMax(s.manualMsecs, next->_deadlineMsecs);
        next->stop();
        emit next->timeout();
    }
    s.manualMsecs = target;
}

SteadyTimer::SteadyTimer(QObject* parent)
    : QObject(parent)
{
}

SteadyTimer::~SteadyTimer()
{
    stop();
}

void SteadyTimer::start(int msecs)
{
    _intervalMsecs = msecs;
    start();
}

void SteadyTimer::start()
{
    _arm(qMax(0, _intervalMsecs));
}

void SteadyTimer::_arm(qint64 msecs)
{
    ClockState& s = state();
    _deadlineMsecs = SteadyClock::msecs() + msecs;
    _order = ++s.starts;
    if (!_active) {
        _active = true;
        s.active.append(this);
    }
    if (s.manual) {
        if (_timer) {
            _timer->stop();
        }
        return;
    }
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, [this]() {
            stop();
            emit timeout();
        });
    }
    _timer->start(static_cast<int>(msecs));
}

void SteadyTimer::stop()
{
    if (_timer) {
        _timer->stop();
    }
    if (_active) {
        _active = false;
        state().active.removeOne(this);
    }
}
