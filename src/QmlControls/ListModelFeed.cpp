/*
 * Passes row changes on to the model, at once while a small budget per interval lasts and in timed
 * batches after that. add() and remove() record the change and call _changed(), which either
 * applies everything waiting or starts the batch timer. Removals go ahead of inserts in each
 * application. The set of pending objects decides what is still to be inserted, while the list
 * only gives the order and may hold outdated entries.
 */
#include "ListModelFeed.h"

#include "QmlObjectListModel.h"

#include <QElapsedTimer>

#include <limits>

namespace {
// Counts from the first call on a monotonic clock, so setting the system time does not disturb the
// intervals. The result is never negative, which leaves -1 free to mean that no window has begun.
qint64 feedNowMs()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return start.elapsed();
}
} // namespace

ListModelFeed::ListModelFeed(QmlObjectListModel* model, QObject* parent)
    : QObject(parent)
    , _model(model)
{
    _batchTimer.setSingleShot(true);
    connect(&_batchTimer, &QTimer::timeout, this, [this] {
        _applyBatch(kMaxInsertsPerBatch, kMaxRemovalsPerBatch);
        // The batch used this interval; a change within it waits for the next batch.
        _windowStartMs = feedNowMs();
        _budget = 0;
        if (waiting() > 0) {
            _batchTimer.start(kBatchIntervalMs);
        }
    });
}

ListModelFeed::~ListModelFeed()
{
    // Rows on their way out belong to nobody else any more.
    for (auto it = _removals.cbegin(); it != _removals.cend(); ++it) {
        if (it.value()) {
            it.key()->deleteLater();
        }
    }
}

void ListModelFeed::add(QObject* object)
{
    if (!object || _insertSet.contains(object)) {
        return;
    }
    _insertSet.insert(object);
    _inserts.append(object);
    _changed();
}

void ListModelFeed::remove(QObject* object, bool deleteAfter)
{
    if (!object) {
        return;
    }
    if (_insertSet.remove(object)) {
        // Never shown: it goes without touching the model. Its entry in the list of
        // inserts is skipped later; the list is compacted once such entries dominate.
        if (deleteAfter) {
            object->deleteLater();
        }
        if (_inserts.count() > 2 * _insertSet.count() + 64) {
            QList<QObject*> live;
            QSet<QObject*> seen;
            live.reserve(_insertSet.count());
            for (QObject* pending : qAsConst(_inserts)) {
                if (_insertSet.contains(pending) && !seen.contains(pending)) {
                    seen.insert(pending);
                    live.append(pending);
                }
            }
            _inserts.swap(live);
        }
        return;
    }
    // Calling this again for the same object replaces the earlier deleteAfter choice.
    _removals.insert(object, deleteAfter);
    _changed();
}

void ListModelFeed::flush()
{
    _batchTimer.stop();
    _applyBatch(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
}

void ListModelFeed::applyRemovals()
{
    _applyRemovals(std::numeric_limits<int>::max());
}

// Example: a window opens at 1000 ms and its first 32 changes are applied directly. The 33rd
// arrives at 1100 ms and starts the timer for 250 - 100 = 150 ms; changes until then only queue
// up.
void ListModelFeed::_changed()
{
    if (_batchTimer.isActive()) {
        return;
    }
    const qint64 now = feedNowMs();
    if (_windowStartMs < 0 || now - _windowStartMs >= kBatchIntervalMs) {
        _windowStartMs = now;
        _budget = kImmediateChanges;
    }
    if (_budget > 0) {
        _budget--;
        _applyBatch(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
        return;
    }
    _batchTimer.start(int(qMax<qint64>(0, kBatchIntervalMs - (now - _windowStartMs))));
}

void ListModelFeed::_applyRemovals(int maxRemovals)
{
    if (_removals.isEmpty()) {
        return;
    }
    // The chosen rows leave _removals before the model is touched, so a remove() made in response
    // to the model's signals does not alter the set being worked on.
    QHash<QObject*, bool> going;
    if (_removals.count() <= maxRemovals) {
        going.swap(_removals);
    } else {
        for (auto it = _removals.begin(); it != _removals.end() && going.count() < maxRemovals;) {
            going.insert(it.key(), it.value());
            it = _removals.erase(it);
        }
    }
    // Rows go in runs, from the end, each run announced to the views once.
    int last = -1;
    // Going on to row -1 closes a run that reaches row 0. With rows 0 to 4 and 1, 2 and 4 leaving,
    // it calls removeRows(4, 1) and then removeRows(1, 2); working from the end keeps the lower
    // row numbers valid.
    for (int row = _model->count() - 1; row >= -1; --row) {
        const bool goes = row >= 0 && going.contains((*_model)[row]);
        if (goes && last < 0) {
            last = row;
        } else if (!goes && last >= 0) {
            _model->removeRows(row + 1, last - row);
            last = -1;
        }
    }
    for (auto it = going.cbegin(); it != going.cend(); ++it) {
        if (it.value()) {
            it.key()->deleteLater();
        }
    }
}

void ListModelFeed::_applyBatch(int maxInserts, int maxRemovals)
{
    _applyRemovals(maxRemovals);

    if (_insertSet.isEmpty()) {
        _inserts.clear();
        return;
    }
    QList<QObject*> batch;
    int taken = 0;
    while (taken < _inserts.count() && batch.count() < maxInserts) {
        QObject* object = _inserts.at(taken++);
        // An object withdrawn and added again can be listed twice; the first hit takes it out of
        // the set, so the second is skipped.
        if (_insertSet.remove(object)) {
            batch.append(object);
        }
    }
    _inserts.erase(_inserts.begin(), _inserts.begin() + taken);
    if (_insertSet.isEmpty()) {
        _inserts.clear();
    }
    if (!batch.isEmpty()) {
        _model->append(batch);
    }
}
