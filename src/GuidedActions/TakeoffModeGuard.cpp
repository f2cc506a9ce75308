/*
 * Brings a disarmed vehicle out of a take-off mode by two separate watches. One follows a single
 * run: takeoffSent stores the vehicle and the mode to return to, runEnded starts listening for
 * mode and arming changes for a limited time, and _check sets the mode back; _stop wipes all of
 * that state. The other, set up by watchDisarming, has its own vehicle pointer and connection,
 * which _stop leaves alone, and sets the hold mode. takeoffSent has to come before the mode
 * changes, since it reads the mode to restore.
 */
#include "TakeoffModeGuard.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "Vehicle.h"
#include "VehicleHost.h"

namespace guided_actions {

TakeoffModeGuard::TakeoffModeGuard(QObject* parent) : QObject(parent)
{
    _watch.setSingleShot(true);
    _watch.setInterval(kWatchMsecs);
    connect(&_watch, &QTimer::timeout, this, &TakeoffModeGuard::_stop);
}

void TakeoffModeGuard::takeoffSent(Vehicle* vehicle)
{
    // Ahead of the early return, so that an armed or null vehicle also ends the guard of an
    // earlier take-off.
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
    // The take-off mode may already be showing, and then no change signal would come to trigger
    // the check.
    _check();
}

void TakeoffModeGuard::newRun()
{
    // Only an ended run is settled here; one still open is dropped without a mode change.
    if (_ended) {
        _check();
    }
    _stop();
}

void TakeoffModeGuard::watchDisarming(Vehicle* vehicle)
{
    disconnect(_disarmConnection);
    _disarmConnection = {};
    _watched = vehicle;
    if (vehicle) {
        _disarmConnection = connect(vehicle, &Vehicle::armedChanged, this, &TakeoffModeGuard::_onWatchedArmedChanged);
    }
}

void TakeoffModeGuard::_onWatchedArmedChanged(bool armed)
{
    if (armed || !_watched) {
        return;
    }
    // Weighed once the whole report that brought the disarming is in: the same heartbeat
    // may carry a new mode as well.
    QMetaObject::invokeMethod(this, &TakeoffModeGuard::_checkDisarmedInTakeoff, Qt::QueuedConnection);
}

void TakeoffModeGuard::_checkDisarmedInTakeoff()
{
    // Runs later from the event queue, so the vehicle may by now be gone, armed again or in
    // another mode.
    if (!_watched || _watched->armed() || !_inTakeoffMode(_watched)) {
        return;
    }
    const QString hold = _watched->pauseFlightMode();
    if (hold.isEmpty()) {
        return;
    }
    if (!vehicleHost()->isGroundStationController()) {
        qCInfo(GuidedActionsLog) << "Take-off ended disarmed in" << _watched->flightMode()
                                 << ": left to the station in control";
        return;
    }
    qCInfo(GuidedActionsLog) << "Take-off ended disarmed in" << _watched->flightMode() << ": set to" << hold;
    showWarningMessage(tr("The take-off ended with the vehicle disarmed: the vehicle is set to %1.").arg(hold));
    _watched->setFlightMode(hold);
}

bool TakeoffModeGuard::_inTakeoffMode(const Vehicle* vehicle)
{
    const QString mode = vehicle->flightMode();
    // Without the empty test, an unknown mode would equal a take-off mode name that is itself
    // empty.
    return !mode.isEmpty() && (mode == vehicle->takeoffFlightMode() || mode == vehicle->vtolTakeoffFlightMode());
}

bool TakeoffModeGuard::_inTakeoffMode() const
{
    return _inTakeoffMode(_vehicle.data());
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
    // The connections stay on this return: a late switch into the take-off mode calls in again
    // until the timer runs out.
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
