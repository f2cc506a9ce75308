#pragma once

// Mission path predictions off the GUI thread. A request copies the plan's items and
// the vehicle's parameters and state on the calling thread; a worker of the global
// thread pool predicts; the result comes back queued to the runner's thread. A newer
// request of the same kind supersedes the older one, whose result is dropped.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QVector>

#include "CustomFirmwarePlugin.h"
#include "PathPredictorTypes.h"

class MissionItem;
class Vehicle;

Q_DECLARE_METATYPE(QVector<inter_waypoint_data_s>)

class PathPredictionRunner : public QObject
{
    Q_OBJECT

public:
    explicit PathPredictionRunner(QObject* parent = nullptr);

    // false, and nothing requested, where the plugin's own hooks would not predict
    // (not the active vehicle, an inactive vehicle, no items)
    bool predictDubinsPath(Vehicle* vehicle, const QList<MissionItem*>& items);
    bool predictMission(Vehicle* vehicle, const QList<MissionItem*>& items);

    // The same from records already copied.
    void predictDubinsPath(const QVector<mission_item_s>& items);
    void predictMission(const CustomFirmwarePlugin::MissionPrediction& request);

    // Whether a request of either kind waits for its result.
    bool busy() const { return _dubinsPending + _missionPending > 0; }

signals:
    // Only for a prediction that gave a path; one that gave none reports nothing.
    void dubinsPathPredicted(const QVariantList& path, const QByteArray& json);
    // predicted false: no track within the flight time budget (path empty, the time
    // and the legs mean nothing).
    void missionPredicted(bool predicted, const QVariantList& path, float totalTime, const QVector<inter_waypoint_data_s>& legs);

private:
    quint64 _dubinsGeneration = 0;
    quint64 _missionGeneration = 0;
    int     _dubinsPending = 0;
    int     _missionPending = 0;
};
