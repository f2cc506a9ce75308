// MissionController: path prediction (Dubins path and simulated flight) and altitude modes.
//
// Both predictions run off the GUI thread: the mission is converted to MAVLink items
// under a parent that lives only for the request, the runner copies what the predictors
// read (items, parameters, vehicle state) before it returns, a worker predicts, and the
// result comes back queued. A result whose request was superseded by a newer one, or
// whose path was cleared meanwhile, is dropped.

#include "MissionController.h"

#include "CustomFirmwarePlugin.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "PathPredictionRunner.h"
#include "PlanViewSettings.h"
#include "RegistryUiAdapter.h"
#include "SettingsFact.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// ---- altitude modes

OrvaneQmlGlobal::AltitudeMode MissionController::globalAltitudeModeDefault() const
{
    return _globalAltitudeMode == OrvaneQmlGlobal::AltitudeModeNone ? OrvaneQmlGlobal::AltitudeModeRelative : _globalAltitudeMode;
}

void MissionController::setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode)
{
    if (mode != _globalAltitudeMode) {
        _globalAltitudeMode = mode;
        emit globalAltitudeModeChanged();
    }
}

void MissionController::_settingsItemAltitudeModeChanged()
{
    auto* settings = qobject_cast<MissionSettingsItem*>(sender());
    if (settings && settings == _settingsItem && settings->altitudeMode() != OrvaneQmlGlobal::AltitudeModeNone) {
        setGlobalAltitudeMode(settings->altitudeMode());
    }
}

void MissionController::_onAltFrameSettingChanged()
{
    // The setting is the frame new plans start in: a plan holding items keeps its own
    // (another vehicle connecting would otherwise put a plan flown in HGT in AGL).
    if (!isEmpty()) {
        return;
    }
    auto* setting = qobject_cast<SettingsFact*>(_planViewSettings ? _planViewSettings->missionAltitudeMode() : nullptr);
    if (setting) {
        setGlobalAltitudeMode(static_cast<OrvaneQmlGlobal::AltitudeMode>(setting->rawValue().toInt()));
    }
}

void MissionController::_setAltFrameFromVehicleType()
{
    auto* setting = qobject_cast<SettingsFact*>(_planViewSettings ? _planViewSettings->missionAltitudeMode() : nullptr);
    // The plan view's plan decides (the fly view's plans, one per vehicle shown, would
    // each say its own vehicle's).
    if (_flyView || !setting || setting->userOverride()) {
        // A mode the user saved stays, whatever vehicle the plan is for.
        return;
    }
    const bool fixedWingFlight = _managerVehicle && (_managerVehicle->vtol() || _managerVehicle->fixedWing());
    setting->setRawValue(fixedWingFlight ? OrvaneQmlGlobal::AltitudeModeAboveTerrain : OrvaneQmlGlobal::AltitudeModeRelative);
}

void MissionController::setValidStraightLanding(bool valid)
{
    if (valid != _validStraightLanding) {
        _validStraightLanding = valid;
        emit validStraightLandingChanged();
    }
}

// ---- triggers

void MissionController::updatePathPredictor()
{
    _updateTimerForPathPredictor();
}

void MissionController::_updateTimerForPathPredictor()
{
    // Every change restarts the wait: a burst of edits gives one prediction.
    _pathPredictorTimer.start(200);
}

void MissionController::_offlineChanged()
{
    _updateTimerForPathPredictor();
}

void MissionController::_onDubinsPathSettingChanged()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    Vehicle* activeVehicle = manager ? manager->activeVehicle() : nullptr;
    if (!activeVehicle) {
        return;
    }
    const bool hasDubinsPath = activeVehicle->registryUiAdapter() && activeVehicle->registryUiAdapter()->hasDubinsPath();
    if (hasDubinsPath && _planViewSettings && _planViewSettings->useDubinsPath()->rawValue().toBool()) {
        connect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updateDubinsPathPredictor, Qt::UniqueConnection);
    } else {
        disconnect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updateDubinsPathPredictor);
    }
    _updateDubinsPathPredictor();
}

void MissionController::_onPredictedPathSettingChanged()
{
    if (_planViewSettings && _planViewSettings->usePathPredictor()->rawValue().toBool()) {
        connect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updatePathPredictor, Qt::UniqueConnection);
    } else {
        disconnect(&_pathPredictorTimer, &QTimer::timeout, this, &MissionController::_updatePathPredictor);
    }
    _updatePathPredictor();
}

// ---- predictions

PathPredictionRunner* MissionController::_predictionRunner()
{
    if (!_pathPredictionRunner) {
        _pathPredictionRunner = new PathPredictionRunner(this);
        connect(_pathPredictionRunner, &PathPredictionRunner::dubinsPathPredicted, this, &MissionController::_dubinsPathPredicted);
        connect(_pathPredictionRunner, &PathPredictionRunner::missionPredicted, this, &MissionController::_missionPredicted);
    }
    return _pathPredictionRunner;
}

void MissionController::_updateDubinsPathPredictor()
{
    qCDebug(MissionControllerLog) << "Update Dubins path predictor";

    RegistryUiAdapter* registry = _managerVehicle ? _managerVehicle->registryUiAdapter() : nullptr;
    if (!registry || !registry->hasDubinsPath()) {
        qCDebug(MissionControllerLog) << "Trying to update dubins path on a vehicle that don't support it. Returning";
        return;
    }

    _dubinsPath.clear();
    _dubinsPathData.clear();
    _dubinsPredictionPending = false;

    if (!_waypointPath.isEmpty() && _visualItems && _planViewSettings && _planViewSettings->useDubinsPath()->rawValue().toBool()) {
        // The plan is converted only for a vehicle whose plugin would predict.
        if (CustomFirmwarePlugin::predictionAllowed(_managerVehicle)) {
            // The runner copies what it needs before it returns: the items go with this scope.
            QObject itemParent;
            QList<MissionItem*> items;
            _convertToMissionItems(_visualItems, items, &itemParent);
            _dubinsPredictionPending = _predictionRunner()->predictDubinsPath(_managerVehicle, items);
        }
    } else {
        qCDebug(MissionControllerLog) << "No waypoints or path predictor is not enabled. Unable to update Dubins path.";
    }
    emit dubinsPathChanged();
}

void MissionController::_dubinsPathPredicted(const QVariantList& path, const QByteArray& json)
{
    if (!_dubinsPredictionPending) {
        return;   // the path was cleared or the setting switched off after the request
    }
    _dubinsPredictionPending = false;
    _dubinsPath = path;
    _dubinsPathData = json;
    emit dubinsPathChanged();
}

void MissionController::_updatePathPredictor()
{
    qCDebug(MissionControllerLog) << "Update path predictor";

    const bool predict = !_waypointPath.isEmpty() && _visualItems && _planViewSettings
                         && _planViewSettings->usePathPredictor()->rawValue().toBool();
    _missionPredictionPending = false;
    if (predict && CustomFirmwarePlugin::predictionAllowed(_managerVehicle)) {
        // The runner copies what it needs before it returns: the items go with this scope.
        QObject itemParent;
        QList<MissionItem*> items;
        _convertToMissionItems(_visualItems, items, &itemParent);
        _missionPredictionPending = _predictionRunner()->predictMission(_managerVehicle, items);
    }
    if (!_missionPredictionPending) {
        // Nothing to wait for: no prediction, or one the vehicle's plugin does not make.
        _setMissionPrediction(QVariantList(), 0, QVector<inter_waypoint_data_s>(), predict);
    }
    // A requested prediction keeps the path shown until its result replaces it.
}

void MissionController::_missionPredicted(bool predicted, const QVariantList& path, float totalTime,
                                          const QVector<inter_waypoint_data_s>& legs)
{
    if (!_missionPredictionPending) {
        return;   // the path was cleared or the setting switched off after the request
    }
    _missionPredictionPending = false;
    if (predicted) {
        _setMissionPrediction(path, totalTime, legs, true);
    } else {
        // No track within the flight time budget.
        _setMissionPrediction(QVariantList(), 0, QVector<inter_waypoint_data_s>(), true);
    }
}

void MissionController::_setMissionPrediction(const QVariantList& path, float totalTime, const QVector<inter_waypoint_data_s>& legs,
                                              bool rebuildLabels)
{
    const bool timeChanged = totalTime != _predictedMissionTime;
    _predictedMissionTime = totalTime;
    _predictedWaypointPath = path;
    _interWaypointData = legs;

    if (rebuildLabels && _controllerVehicle && _controllerVehicle->vtol()) {
        // The labels take their leg times from the new prediction.
        createWayPointLabels();
    }

    bool labelsDiffer = _wayPointLabels.count() != _publishedWayPointLabels.count();
    for (int i = 0; !labelsDiffer && i < _wayPointLabels.count(); i++) {
        labelsDiffer = !(_wayPointLabels.at(i) == _publishedWayPointLabels.at(i));
    }
    if (labelsDiffer) {
        _publishedWayPointLabels = _wayPointLabels;
        emit wayPointLabelsChanged();
    }

    emit predictedWaypointPathChanged();
    if (timeChanged) {
        emit missionTimeChanged();
    }
}

void MissionController::unconditionallyClearDubinsPath()
{
    _dubinsPredictionPending = false;
    _dubinsPath.clear();
    emit dubinsPathChanged();
}

void MissionController::unconditionallyClearPredictedPath()
{
    _missionPredictionPending = false;
    _predictedWaypointPath.clear();
    emit predictedWaypointPathChanged();
}
