#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class QmlObjectListModel;

/// Feeds a QmlObjectListModel from a table that may change thousands of times a
/// second (traffic, received entities). Every row of such a model is a delegate of a
/// view, made or dropped on the GUI thread: while changes are few they reach the model
/// at once, beyond a budget they wait and go in batches, at most one batch per
/// interval and a bounded number of new rows in each, so the views do bounded work
/// however fast the table behind them changes.
///
/// The rows are plain objects without dirty state. An object handed to remove() is
/// deleted (deleteLater) once it is out of the model, never while a view may still
/// show it, unless its owner keeps it (remove(object, false)); such an owner may
/// delete it once applyRemovals() has run.
class ListModelFeed : public QObject
{
    Q_OBJECT

public:
    explicit ListModelFeed(QmlObjectListModel* model, QObject* parent = nullptr);
    ~ListModelFeed() override;

    /// Changes that reach the model at once within one interval.
    static constexpr int kImmediateChanges = 32;
    /// Time between two batches, in milliseconds.
    static constexpr int kBatchIntervalMs = 250;
    /// New rows one batch adds, and rows it takes away, at most; the rest wait for the
    /// next batch (a row on its way out stays as it was until then).
    static constexpr int kMaxInsertsPerBatch = 50;
    static constexpr int kMaxRemovalsPerBatch = 100;

    /// The object becomes the model's last row.
    void add(QObject* object);
    /// The object leaves the model (or never enters it); deleted afterwards unless
    /// deleteAfter is false.
    void remove(QObject* object, bool deleteAfter = true);
    /// Every waiting change now, whatever the budget.
    void flush();
    /// Every waiting removal now (the new rows keep waiting for their batch).
    void applyRemovals();

    /// Changes not yet in the model.
    int waiting() const { return _inserts.count() + _removals.count(); }

private:
    void _changed();
    void _applyBatch(int maxInserts, int maxRemovals);
    void _applyRemovals(int maxRemovals);
    void _startWindow();

    QmlObjectListModel* _model;
    QList<QObject*>     _inserts;           // in order of add
    QSet<QObject*>      _insertSet;
    QHash<QObject*, bool> _removals;        // in the model, to go; whether deleted then
    QTimer              _batchTimer;
    int                 _budget = kImmediateChanges;
    qint64              _windowStartMs = -1;
};
