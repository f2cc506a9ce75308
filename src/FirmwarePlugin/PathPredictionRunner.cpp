/*
 * Turns each request into a job on the global thread pool and turns the finished job back into a
 * signal on the runner's own thread. The overloads taking a vehicle check that a prediction is
 * allowed, build a copied record and pass it to the overload that starts the worker. The two kinds
 * of prediction keep separate generation and pending counters, so a new mission request does not
 * supersede a running Dubins request. The counters have no lock, so requests must be made on the
 * runner's thread.
 */
#include "PathPredictionRunner.h"

#include <QFutureWatcher>
#include <QtConcurrent>

PathPredictionRunner::PathPredictionRunner(QObject* parent)
    : QObject(parent)
{
    // Lets the legs argument of missionPredicted travel through queued connections.
    qRegisterMetaType<QVector<inter_waypoint_data_s>>();
}

bool PathPredictionRunner::predictDubinsPath(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    if (!CustomFirmwarePlugin::predictionAllowed(vehicle, items)) {
        return false;
    }
    CustomFirmwarePlugin::predictionHome(vehicle, items);   // logged only
    predictDubinsPath(CustomFirmwarePlugin::predictorItems(items));
    return true;
}

bool PathPredictionRunner::predictMission(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    if (!CustomFirmwarePlugin::predictionAllowed(vehicle, items)) {
        return false;
    }
    predictMission(CustomFirmwarePlugin::missionPrediction(vehicle, items));
    return true;
}

void PathPredictionRunner::predictDubinsPath(const QVector<mission_item_s>& items)
{
    // Two quick requests get generations 1 and 2; when the first finishes, 1 no longer matches and
    // its result is dropped.
    const quint64 generation = ++_dubinsGeneration;
    _dubinsPending++;
    // The watcher lives in this thread, so its finished() arrives here, queued. The
    // worker holds only its copies: the runner may go before it ends.
    auto* watcher = new QFutureWatcher<CustomFirmwarePlugin::DubinsOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation]() {
        watcher->deleteLater();
        // Counted down before the generation check: a superseded job was counted too, and busy()
        // would otherwise stay true.
        _dubinsPending--;
        if (generation != _dubinsGeneration) {
            return;   // superseded
        }
        const CustomFirmwarePlugin::DubinsOutcome outcome = watcher->result();
        if (outcome.predicted) {
            emit dubinsPathPredicted(outcome.path, outcome.json);
        }
    });
    watcher->setFuture(QtConcurrent::run([items]() { return CustomFirmwarePlugin::runDubinsPrediction(items); }));
}

void PathPredictionRunner::predictMission(const CustomFirmwarePlugin::MissionPrediction& request)
{
    const quint64 generation = ++_missionGeneration;
    _missionPending++;
    auto* watcher = new QFutureWatcher<CustomFirmwarePlugin::MissionOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation]() {
        watcher->deleteLater();
        _missionPending--;
        if (generation != _missionGeneration) {
            return;   // superseded
        }
        const CustomFirmwarePlugin::MissionOutcome outcome = watcher->result();
        emit missionPredicted(outcome.predicted, outcome.path, outcome.totalTime, outcome.legs);
    });
    // Set after connect, so that finished() cannot be missed even for a very short job.
    watcher->setFuture(QtConcurrent::run([request]() { return CustomFirmwarePlugin::runMissionPrediction(request); }));
}
