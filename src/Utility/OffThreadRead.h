#pragma once

#include <type_traits>
#include <utility>

#include <QtCore/QFutureWatcher>
#include <QtCore/QObject>
#include <QtConcurrent/QtConcurrentRun>

// Runs read() on the global thread pool and hands its result to apply() on the thread
// of context once the read is done; the thread of context goes on with its events
// meanwhile. When context is destroyed first the result is dropped. read works on values
// of its own only: it must not touch context or anything else of context's thread.
template <typename Read, typename Apply>
void readOffThread(QObject* context, Read read, Apply apply)
{
    using Result = std::decay_t<decltype(read())>;
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, apply = std::move(apply)]() mutable {
                         watcher->deleteLater();
                         apply(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(read)));
}

// Tells the last of several reads started for one object from the earlier ones: a read
// whose ticket is no longer current when it arrives has been superseded (by a later read,
// or by a change made meanwhile that the read must not undo).
class ReadTicket
{
public:
    quint64 next() { return ++_current; }
    bool isCurrent(quint64 ticket) const { return ticket == _current; }
    // Every read still under way is superseded.
    void supersede() { ++_current; }

private:
    quint64 _current = 0;
};
