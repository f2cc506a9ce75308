#include "LoopPass.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

namespace {

struct PassClock {
    QPointer<QAbstractEventDispatcher> dispatcher;    // the one whose passes are counted
    quint64 pass = 0;                                 // passes begun
    quint64 lookedIn = ~quint64(0);                   // the pass the clock was started in
    QElapsedTimer clock;
};

thread_local PassClock t_pass;

} // namespace

qint64 LoopPass::msecsSpent()
{
    PassClock& pass = t_pass;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) {
        return 0;
    }
    if (dispatcher != pass.dispatcher) {
        // A pass begins as the loop looks for more to do: before it waits, or as it goes on
        // without waiting.
        pass.dispatcher = dispatcher;
        PassClock* counted = &pass;
        const auto begin = [counted]() { ++counted->pass; };
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, begin);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, begin);
        ++pass.pass;
    }
    if (pass.lookedIn != pass.pass) {
        pass.lookedIn = pass.pass;
        pass.clock.start();
        return 0;
    }
    return pass.clock.elapsed();
}
