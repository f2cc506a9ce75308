#pragma once

#include "LoopPass.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Lets go of many objects of this thread a batch at a time, one batch a turn of the event
// loop, in the order given. Each batch is handed to deleteLater, so that every object lives
// until the turn after the call at least, as with deleteLater itself, but tens of thousands
// of them (a large plan replaced) do not all go in one turn. An object its owner deletes
// meanwhile is skipped; a parent given after its children goes after them.
class BatchDeletion : public std::enable_shared_from_this<BatchDeletion>
{
public:
    static constexpr int kBatchSize = 100;

    static void start(const QList<QObject*>& objects, int batchSize = kBatchSize)
    {
        if (objects.isEmpty()) {
            return;
        }
        auto deletion = std::make_shared<BatchDeletion>();
        deletion->_batchSize = qMax(1, batchSize);
        deletion->_objects.reserve(objects.count());
        for (QObject* object : objects) {
            deletion->_objects.append(object);
        }
        deletion->_step();
    }

    // ---- a share of the turn instead of a count
    // What goes with the objects, a part a turn: called with the end of the turn's share, it
    // lets go of some of what it holds (at least one part) and tells whether some is left.
    using Leftover = std::function<bool(const QDeadlineTimer& shareEnds)>;

    // As start, but each turn takes what fits in msecsPerTurn (at least one object or one part
    // of a leftover), however long each one takes to go. The objects are deleted from a timer,
    // none before the turn after the call; then the leftovers go, in the order given. The
    // objects belong to owner, and nothing but it deletes them meanwhile: once it is gone, so
    // are they, and the rest of them is passed over (no guard is set on each one, so that tens
    // of thousands are handed over in no time). Without an owner there are no objects.
    static void startTimed(QObject* owner, const QList<QObject*>& objects, int msecsPerTurn,
                           std::vector<Leftover> leftovers = {})
    {
        if ((!owner || objects.isEmpty()) && leftovers.empty()) {
            return;
        }
        auto deletion = std::make_shared<BatchDeletion>();
        deletion->_msecsPerTurn = qMax(0, msecsPerTurn);
        deletion->_owner = owner;
        if (owner) {
            deletion->_owned = objects;
        }
        deletion->_leftovers = std::move(leftovers);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app->thread() != QThread::currentThread()) {
            // No event loop of the application to spread them over: all go at once.
            for (QObject* object : qAsConst(deletion->_owned)) {
                object->deleteLater();
            }
            deletion->_owned.clear();
            for (Leftover& leftover : deletion->_leftovers) {
                while (leftover(QDeadlineTimer(0))) {
                }
            }
            return;
        }
        deletion->_nextTurn();
    }

    // A leftover that lets go of a hash's entries, a few at a time.
    template <typename Hash>
    static Leftover hashLeftover(Hash hash)
    {
        auto held = std::make_shared<std::pair<Hash, typename Hash::iterator>>(std::move(hash), typename Hash::iterator());
        if (!held->first.isDetached()) {
            // Another copy shares it: that one lets go of it.
            return [held](const QDeadlineTimer&) { held->first = Hash(); return false; };
        }
        held->second = held->first.begin();
        return [held](const QDeadlineTimer& shareEnds) {
            for (int n = 1; held->second != held->first.end(); ++n) {
                held->second = held->first.erase(held->second);
                if (n % kPartsBetweenLooks == 0 && shareEnds.hasExpired()) {
                    return true;
                }
            }
            held->first = Hash();
            return false;
        };
    }

    // A leftover that lets go of a list's entries from the back, a few at a time.
    template <typename List>
    static Leftover listLeftover(List list)
    {
        auto held = std::make_shared<List>(std::move(list));
        if (!held->isDetached()) {
            return [held](const QDeadlineTimer&) { *held = List(); return false; };
        }
        return [held](const QDeadlineTimer& shareEnds) {
            for (int n = 1; !held->isEmpty(); ++n) {
                held->removeLast();
                if (n % kPartsBetweenLooks == 0 && shareEnds.hasExpired()) {
                    return true;
                }
            }
            *held = List();
            return false;
        };
    }

private:
    static constexpr int kPartsBetweenLooks = 64;   // entries let go between looks at the clock

    void _nextTurn()
    {
        // A timer, not a posted call: posted calls made while posted events are delivered can
        // be delivered in the same pass, with the deletions they hand on.
        QTimer::singleShot(1, Qt::PreciseTimer, QCoreApplication::instance(), [self = shared_from_this()]() { self->_timedStep(); });
    }

    void _timedStep()
    {
        const QDeadlineTimer shareEnds(_msecsPerTurn, Qt::PreciseTimer);
        if (!_owner) {
            _owned.clear();
        }
        bool first = true;
        LoopPass::msecsSpent();
        while (_nextOwned < _owned.count()) {
            if (!first && (shareEnds.hasExpired() || LoopPass::spent())) {
                _nextTurn();
                return;
            }
            delete _owned.at(_nextOwned++);
            first = false;
        }
        while (!_leftovers.empty()) {
            if (!first && (shareEnds.hasExpired() || LoopPass::spent())) {
                _nextTurn();
                return;
            }
            first = false;
            if (!_leftovers.front()(shareEnds)) {
                _leftovers.erase(_leftovers.begin());
            }
        }
    }

    void _step()
    {
        int handed = 0;
        while (_next < _objects.count() && handed < _batchSize) {
            if (QObject* object = _objects.at(_next++)) {
                object->deleteLater();
                ++handed;
            }
        }
        if (_next >= _objects.count()) {
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app->thread() != QThread::currentThread()) {
            // No event loop of the application to spread them over: all go at once.
            while (_next < _objects.count()) {
                if (QObject* object = _objects.at(_next++)) {
                    object->deleteLater();
                }
            }
            return;
        }
        // A timer, not a posted call: posted calls made while posted events are delivered can
        // be delivered in the same pass, with the deletions they hand on.
        QTimer::singleShot(1, Qt::PreciseTimer, app, [self = shared_from_this()]() { self->_step(); });
    }

    QVector<QPointer<QObject>> _objects;
    int _next = 0;
    int _batchSize = kBatchSize;
    // startTimed's
    int _msecsPerTurn = 0;
    QPointer<QObject> _owner;
    QList<QObject*> _owned;
    int _nextOwned = 0;
    std::vector<Leftover> _leftovers;
};
