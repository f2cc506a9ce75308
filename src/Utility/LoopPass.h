#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The GUI thread's long jobs (a large plan's build, its segments, its flight figures, the
// map's markers, deletions) each work a share of a turn at a time from a timer. Timers due
// together run back to back in one pass of the event loop, so shares of 5 to 16 ms each
// still summed to a pass of well over 100 ms. Each job therefore also stops, once it has
// done the least it must, when the pass has already given the jobs kSharedMsecs in all.
//
// The pass is counted from the first look in it: a job looks as it starts its slice and
// again where it may stop. On a thread without an event dispatcher nothing is counted.
namespace LoopPass {

constexpr int kSharedMsecs = 30;

// Milliseconds since the first look in the current pass of the calling thread's event loop
// (0 for that first look itself).
qint64 msecsSpent();

inline bool spent(int sharedMsecs = kSharedMsecs)
{
    return msecsSpent() >= sharedMsecs;
}

} // namespace LoopPass

// A job's clock for its slice, in place of a QElapsedTimer: the slice is over once it has
// run its own share, or once the pass is spent while that share is a turn's share. A share
// longer than the pass's own is a walk asked for whole, and the pass does not cut it.
class SliceClock
{
public:
    SliceClock() { start(); }
    void start()
    {
        LoopPass::msecsSpent();
        _clock.start();
    }
    bool over(qint64 shareMsecs) const
    {
        return _clock.elapsed() >= shareMsecs || (shareMsecs <= LoopPass::kSharedMsecs && LoopPass::spent());
    }
    // Its own time alone, whatever the pass has spent.
    qint64 msecs() const { return _clock.elapsed(); }

private:
    QElapsedTimer _clock;
};
