/*
 * Starts a tuning run on the vehicle, repeats the enable command on a timer, and turns the
 * command's results into a status text and a progress fraction. A run opens in autotuneRequest and
 * closes in _endRun, which also stops the timer. Command results are acted on only while a run is
 * open.
 */
#include "Autotune.h"

#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleHost.h"

Autotune::Autotune(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _autotuneStatus(tr("Autotune: Not performed"))
{
    connect(_vehicle, &Vehicle::flyingChanged, this, &Autotune::handleEnabled);
    connect(_vehicle, &Vehicle::landingChanged, this, &Autotune::handleEnabled);
    connect(_vehicle, &Vehicle::vtolInFwdFlightChanged, this, &Autotune::handleEnabled);
    _timer.setInterval(kRequestIntervalMsecs);
    connect(&_timer, &QTimer::timeout, this, &Autotune::sendMavlinkRequest);
    connect(_vehicle, &Vehicle::mavCommandResult, this, &Autotune::_mavCommandResult);
}

bool Autotune::autotuneEnabled() const
{
    // Stays true after touchdown while a run is open, since the last stage asks the user to land
    // and disarm.
    return _vehicle->flying() || _autotuneInProgress;
}

void Autotune::handleEnabled()
{
    emit autotuneChanged();
}

void Autotune::autotuneRequest()
{
    // Sent directly because the timer's first timeout comes a full interval later.
    sendMavlinkRequest();
    startTimers();
    _autotuneInProgress = true;
    _autotuneStatus = tr("Autotune: In progress");
    emit autotuneChanged();
}

void Autotune::sendMavlinkRequest()
{
    MAVLinkProtocol* protocol = _vehicle->mavlinkProtocol();
    if (!protocol) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_DO_AUTOTUNE_ENABLE);
    payload.param1 = 1;
    // The timer already repeats the command, so one try per tick is enough.
    payload.maxTries = 1;
    payload.showError = false;
    protocol->sendMavCommand(payload);
}

// Closes a run on success and failure alike. It emits nothing itself: _mavCommandResult signals
// after its switch, when the new state is complete. Clearing _disarmMessageShown lets the next run
// show the landing message again.
void Autotune::_endRun(const QString& status)
{
    stopTimers();
    _autotuneInProgress = false;
    _disarmMessageShown = false;
    _autotuneStatus = status;
}

void Autotune::_mavCommandResult(int vehicleId, int /*component*/, MAV_CMD command, MAV_RESULT result, bool /*noReponseFromVehicle*/, int progress)
{
    // An acknowledgement that arrives after the run has ended is dropped here, so it cannot
    // overwrite the final status.
    if (vehicleId != _vehicle->id() || command != MAV_CMD_DO_AUTOTUNE_ENABLE || !_autotuneInProgress) {
        return;
    }
    switch (result) {
    case MAV_RESULT_ACCEPTED:
    case MAV_RESULT_IN_PROGRESS:
        _handleProgress(static_cast<uint8_t>(progress));
        break;
    case MAV_RESULT_FAILED:
        _endRun(tr("Autotune: Vehicle failed"));
        break;
    default:
        _endRun(tr("Autotune: Ack error %1").arg(static_cast<int>(result)));
        break;
    }
    emit autotuneChanged();
}

void Autotune::_handleProgress(uint8_t progress)
{
    _autotuneProgress = progress / 100.0f;
    if (progress < 20) {
        _autotuneStatus = tr("Autotune: initializing");
    } else if (progress < 40) {
        _autotuneStatus = tr("Autotune: roll");
    } else if (progress < 60) {
        _autotuneStatus = tr("Autotune: pitch");
    } else if (progress < 80) {
        _autotuneStatus = tr("Autotune: yaw");
    } else if (progress == 95) {
        // This test must precede the one for below 100, which would otherwise catch 95.
        // Acknowledgements may repeat 95 many times, so the flag limits the message to one per
        // run.
        _autotuneStatus = tr("Wait for disarm");
        if (!_disarmMessageShown) {
            vehicleHost()->showMessage(tr("Land and disarm the vehicle in order to apply the parameters."),
                                       VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
            _disarmMessageShown = true;
        }
    } else if (progress < 100) {
        _autotuneStatus = tr("Autotune: in progress");
    } else if (progress == 100) {
        _endRun(tr("Autotune: Success"));
        vehicleHost()->showMessage(tr("Autotune successful."), VehicleHost::MessageWarning, VehicleHost::MessageCategoryNone);
    } else {
        _endRun(tr("Autotune: Unknown error"));
    }
}
