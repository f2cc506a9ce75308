#pragma once

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVector>

#include <memory>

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

private:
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
};
