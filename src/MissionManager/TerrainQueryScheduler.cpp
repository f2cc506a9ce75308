#include "TerrainQueryScheduler.h"

#include "Utility/LoopPass.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVarLengthArray>

#include <algorithm>

TerrainQueryScheduler::Entry::~Entry()
{
    if (_scheduler) {
        _scheduler->cancel(*this);
    }
}

TerrainQueryScheduler::TerrainQueryScheduler(int delayMsecs, QObject* parent)
    : QObject(parent)
    , _delayMsecs(delayMsecs)
{
    _clock.start();
    _timer.setSingleShot(true);
    // Never early: a query runs no sooner than the delay after its item's last change.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &TerrainQueryScheduler::_expire);
}

TerrainQueryScheduler::~TerrainQueryScheduler()
{
    // The items outlive their queue: they must not reach back into it.
    while (_front) {
        _unlink(*_front);
    }
}

TerrainQueryScheduler* TerrainQueryScheduler::shared(int delayMsecs)
{
    // A handful of delays at most: a short list, looked up on every change.
    static QVarLengthArray<QPointer<TerrainQueryScheduler>, 4> schedulers;
    for (int i = 0; i < schedulers.size(); ++i) {
        TerrainQueryScheduler* scheduler = schedulers[i].data();
        if (!scheduler) {
            // Went with an application object that is no more.
            schedulers.remove(i--);
        } else if (scheduler->_delayMsecs == delayMsecs) {
            return scheduler;
        }
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return nullptr;
    }
    auto* scheduler = new TerrainQueryScheduler(delayMsecs, application);
    schedulers.append(scheduler);
    return scheduler;
}

void TerrainQueryScheduler::schedule(Entry& entry)
{
    if (entry._scheduler) {
        entry._scheduler->_unlink(entry);
    }
    const qint64 now = _clock.nsecsElapsed();
    entry._due = now + qint64(_delayMsecs) * 1000000;
    _append(entry);
    // Every deadline already queued is no later than this one: a running timer already
    // waits for the right moment.
    if (!_timer.isActive()) {
        _waitForFront(now);
    }
}

void TerrainQueryScheduler::cancel(Entry& entry)
{
    if (entry._scheduler != this) {
        return;
    }
    _unlink(entry);
    if (!_front) {
        _timer.stop();
    }
}

void TerrainQueryScheduler::_append(Entry& entry)
{
    entry._scheduler = this;
    entry._previous = _back;
    entry._next = nullptr;
    if (_back) {
        _back->_next = &entry;
    } else {
        _front = &entry;
    }
    _back = &entry;
    ++_pendingCount;
}

void TerrainQueryScheduler::_unlink(Entry& entry)
{
    if (entry._previous) {
        entry._previous->_next = entry._next;
    } else {
        _front = entry._next;
    }
    if (entry._next) {
        entry._next->_previous = entry._previous;
    } else {
        _back = entry._previous;
    }
    entry._previous = nullptr;
    entry._next = nullptr;
    entry._scheduler = nullptr;
    --_pendingCount;
}

void TerrainQueryScheduler::_expire()
{
    // A query may answer at once from the tile cache, and what the answer sets off may
    // delete items, ask again or end the scheduler: the front is read afresh each time.
    QPointer<TerrainQueryScheduler> alive(this);
    const qint64 now = _clock.nsecsElapsed();
    LoopPass::msecsSpent();
    bool asked = false;
    while (_front && _front->_due <= now) {
        if (_clock.nsecsElapsed() - now >= sliceNsecs || (asked && LoopPass::spent())) {
            // The rest on the next turn, after what else waits for the GUI thread.
            _timer.start(0);
            return;
        }
        Entry& entry = *_front;
        _unlink(entry);
        entry._query();
        asked = true;
        if (!alive) {
            return;
        }
    }
    if (_front && !_timer.isActive()) {
        _waitForFront(_clock.nsecsElapsed());
    }
}

void TerrainQueryScheduler::_waitForFront(qint64 now)
{
    if (_front) {
        // Rounded up to whole milliseconds: the timer never fires before the deadline.
        const qint64 remaining = std::max<qint64>(0, _front->_due - now);
        _timer.start(static_cast<int>((remaining + 999999) / 1000000));
    }
}
