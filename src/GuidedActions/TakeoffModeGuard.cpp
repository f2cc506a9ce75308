#include "TakeoffModeGuard.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "Vehicle.h"

namespace guided_actions {

TakeoffModeGuard::TakeoffModeGuard(QObject* parent) : QObject(parent)
{
    _watch.setSingleShot(true);
    _watch.setInterval(kWatchMsecs);
    connect(&_watch, &QTimer::timeout, this, &TakeoffModeGuard::_stop);
}

void TakeoffModeGuard::takeoffSent(Vehicle* vehicle)
{
    _stop();
    if (!vehicle || vehicle->armed()) {
        return;
    }
    _vehicle = vehicle;
    _ended = false;
    const QString mode = vehicle->flightMode();
    // Back to where the vehicle was; from a take-off mode (left by an earlier run) to
    // the autopilot's hold.
    const bool fromTakeoff = mode.isEmpty() || mode == vehicle->takeoffFlightMode()
                             || mode == vehicle->vtolTakeoffFlightMode();
    _modeBefore = fromTakeoff ? vehicle->pauseFlightMode() : mode;
    qCDebug(GuidedActionsLog) << "take-off sent to a disarmed vehicle in mode" << mode;
}

void TakeoffModeGuard::release()
{
    _stop();
}

void TakeoffModeGuard::runEnded()
{
    if (!_vehicle || _ended) {
        return;
    }
    _ended = true;
    _modeConnection = connect(_vehicle.data(), &Vehicle::flightModeChanged, this, &TakeoffModeGuard::_check);
    _armedConnection = connect(_vehicle.data(), &Vehicle::armedChanged, this, &TakeoffModeGuard::_check);
    _watch.start();
    _check();
}

void TakeoffModeGuard::newRun()
{
    if (_ended) {
        _check();
    }
    _stop();
}

bool TakeoffModeGuard::_inTakeoffMode() const
{
    const QString mode = _vehicle->flightMode();
    return !mode.isEmpty() && (mode == _vehicle->takeoffFlightMode() || mode == _vehicle->vtolTakeoffFlightMode());
}

void TakeoffModeGuard::_check()
{
    if (!_vehicle) {
        _stop();
        return;
    }
    if (_vehicle->armed()) {
        // Armed after all (by the operator or late): the take-off goes on as the
        // autopilot decides.
        _stop();
        return;
    }
    if (!_inTakeoffMode() || _modeBefore.isEmpty()) {
        return;
    }
    qCInfo(GuidedActionsLog) << "Take-off ended disarmed in" << _vehicle->flightMode() << ": back to" << _modeBefore;
    showWarningMessage(tr("The vehicle did not arm: the take-off is cancelled and the vehicle set back to %1.")
                           .arg(_modeBefore));
    _vehicle->setFlightMode(_modeBefore);
}

void TakeoffModeGuard::_stop()
{
    _watch.stop();
    disconnect(_modeConnection);
    disconnect(_armedConnection);
    _modeConnection = {};
    _armedConnection = {};
    _vehicle.clear();
    _modeBefore.clear();
    _ended = false;
}

} // namespace guided_actions
