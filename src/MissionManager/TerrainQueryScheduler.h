#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Debounces the terrain queries of plan items and flight-path legs with one timer for all
// of them. Something whose place changed asks to be scheduled; its query runs the fixed
// delay after its own last ask, whatever the others do. Each ask sets a deadline of now
// plus the delay, so the pending entries form a queue ordered by deadline: a new ask goes
// to the back, an entry asked again moves there, and the one timer waits for the front.
// Nothing is allocated per ask: each owner carries its own place in the queue.
//
// GUI thread only, as the plan is. The shared schedulers are children of the application
// object, one per delay; an owner destroyed while pending leaves the queue.
class TerrainQueryScheduler : public QObject
{
    Q_OBJECT

public:
    // An owner's place in the queue, kept inside the owner; runs the owner's query when
    // its delay is over.
    class Entry
    {
    public:
        explicit Entry(std::function<void()> query) : _query(std::move(query)) {}
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        bool pending() const { return _scheduler != nullptr; }

    private:
        friend class TerrainQueryScheduler;

        std::function<void()>   _query;
        TerrainQueryScheduler*  _scheduler = nullptr;  // the queue the entry is in
        Entry*                  _previous = nullptr;
        Entry*                  _next = nullptr;
        qint64                  _due = 0;              // on the scheduler's clock, in ns
    };

    explicit TerrainQueryScheduler(int delayMsecs, QObject* parent = nullptr);
    ~TerrainQueryScheduler() override;

    // The application's scheduler for this delay, made on first use; null without an
    // application object.
    static TerrainQueryScheduler* shared(int delayMsecs);

    // (Re)starts the entry's delay: its query runs the delay after this call. An entry
    // queued in another scheduler moves here.
    void schedule(Entry& entry);
    // Takes the entry out of the queue; nothing when it is not queued here.
    void cancel(Entry& entry);

    // Queries due together run over as many turns of the event loop as they need, each turn
    // starting queries for at most this long: a plan with thousands of legs, all moved by
    // one edit, does not hold the GUI thread for the whole of them.
    static constexpr qint64 sliceNsecs = 8000000;

    int  delayMsecs() const         { return _delayMsecs; }
    int  pendingCount() const       { return _pendingCount; }
    bool isPending(const Entry& entry) const { return entry._scheduler == this; }

private:
    void _append(Entry& entry);
    void _unlink(Entry& entry);
    void _expire();
    void _waitForFront(qint64 now);

    int             _delayMsecs;
    int             _pendingCount = 0;
    Entry*          _front = nullptr;
    Entry*          _back = nullptr;
    QElapsedTimer   _clock;
    QTimer          _timer;
};
