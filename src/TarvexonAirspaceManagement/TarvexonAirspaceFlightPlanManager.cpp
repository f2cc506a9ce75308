/*
 * Keeps the start, duration and map area of a planned flight. startFlightPlanning hooks up the
 * mission controller's signals; from then on the area comes from the home position while the
 * mission has no items, and from the mission's bounding cube when that changes. The setters mark
 * the plan dirty and announce the new value.
 */
#include "TarvexonAirspaceFlightPlanManager.h"

#include "FactEnvironment.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceManager.h"
#include "TarvexonAirspaceSettings.h"

#include <cmath>

namespace {

bool serviceEnabled()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings && settings->tarvexonAirspaceSettings()
           && settings->tarvexonAirspaceSettings()->enable()->rawValue().toBool();
}

} // namespace

TarvexonAirspaceFlightPlanManager::TarvexonAirspaceFlightPlanManager(QObject* parent)
    : AirspaceFlightPlanProvider(parent)
    , _flightStartTime(QDateTime::currentDateTime().addSecs(60))
{
}

void TarvexonAirspaceFlightPlanManager::startFlightPlanning(PlanMasterController* planController)
{
    // Only the first non-null controller is taken, so the signals are connected once; the start
    // time below is renewed on each call.
    if (!_planMasterController && planController) {
        _planMasterController = planController;
        _missionController = planController->missionController();
        connect(_missionController, &MissionController::missionBoundingCubeChanged, this,
                &TarvexonAirspaceFlightPlanManager::_missionChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this,
                &TarvexonAirspaceFlightPlanManager::_homePositionChanged);
    }
    setFlightStartTime(QDateTime::currentDateTime().addSecs(300));
}

void TarvexonAirspaceFlightPlanManager::_homePositionChanged(const QGeoCoordinate& home)
{
    if (!home.isValid() || !_missionController || _missionController->missionItemCount() != 0) {
        return;
    }
    qCDebug(TarvexonAirspaceManagerLog) << "Home position changed. Initiating 4km x 4km airspace request";
    _missionArea.pointNW = QGeoCoordinate(home.latitude() + 0.01, home.longitude() - 0.01);
    _missionArea.pointSE = QGeoCoordinate(home.latitude() - 0.01, home.longitude() + 0.01);
    emit missionAreaChanged();
}

void TarvexonAirspaceFlightPlanManager::_missionChanged()
{
    if (!serviceEnabled() || !_planMasterController || !_missionController) {
        return;
    }
    const OrvGeoBoundingCube* cube = _missionController->travelBoundingCube();
    const QGeoCoordinate nw = cube->pointNW;
    const QGeoCoordinate se = cube->pointSE;
    // A cube that is invalid or has almost no area leaves the former mission area in place and
    // sends no signal.
    if (!cube->isValid() || std::fabs(cube->area()) < 0.0001) {
        return;
    }
    _missionArea.pointNW = nw;
    _missionArea.pointSE = se;
    emit missionAreaChanged();
}

void TarvexonAirspaceFlightPlanManager::setFlightStartTime(QDateTime start)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A start in the past is moved to one second from now, so the stored time is not already
    // behind the clock.
    if (start < now) {
        start = now.addSecs(1);
        setDirty(true);
    }
    if (start == _flightStartTime) {
        return;
    }
    _flightStartTime = start;
    setDirty(true);
    emit flightStartTimeChanged();
}

void TarvexonAirspaceFlightPlanManager::setFlightDuration(int seconds)
{
    // The first test lets a stored value under 30 be replaced even by the same number. Shorter
    // requests are raised: 10 is stored as 30.
    if (_flightDuration >= 30 && seconds == _flightDuration) {
        return;
    }
    _flightDuration = seconds < 30 ? 30 : seconds;
    setDirty(true);
    emit flightDurationChanged();
}

void TarvexonAirspaceFlightPlanManager::setFlightStartsNow(bool now)
{
    // There is no comparison with the old value: each call sets dirty and emits.
    _flightStartsNow = now;
    setDirty(true);
    emit flightStartsNowChanged();
}
