/*
 * Starts ESC calibration or bus configuration through the vehicle's hardware configuration object
 * and turns the vehicle's "[cal] " texts into signals for the page. Each start clears the
 * collected warnings and subscribes to the texts; a final result unsubscribes again. Warnings
 * gathered on the way are handed over with the success signal.
 */
#include "PowerComponentController.h"

#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleHardwareConfig.h"

PowerComponentController::PowerComponentController() = default;

void PowerComponentController::_startFollowing()
{
    _warningMessages.clear();
    if (_vehicle) {
        // The unique connection keeps a second start from handling each text twice.
        connect(_vehicle, &Vehicle::textMessageReceived, this, &PowerComponentController::_handleUASTextMessage, Qt::UniqueConnection);
    }
}

void PowerComponentController::_stopFollowing()
{
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::textMessageReceived, this, &PowerComponentController::_handleUASTextMessage);
    }
}

void PowerComponentController::calibrateEsc()
{
    // Subscribing comes before the request so that the first replies are not missed.
    _startFollowing();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationEsc);
    }
}

void PowerComponentController::busConfigureActuators()
{
    _startFollowing();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startBusConfig(VehicleHardwareConfig::BusConfigStart);
    }
}

void PowerComponentController::stopBusConfigureActuators()
{
    // Unsubscribing first means that texts answering the cancel raise neither a success nor a
    // failure signal here.
    _stopFollowing();
    if (_vehicle) {
        _vehicle->hardwareConfig()->startBusConfig(VehicleHardwareConfig::BusConfigCancel);
    }
}

void PowerComponentController::_handleUASTextMessage(int uasId, int compId, int severity, QString text)
{
    Q_UNUSED(compId)
    Q_UNUSED(severity)
    if (!_vehicle || uasId != _vehicle->id()) {
        return;
    }
    const QString prefix = QStringLiteral("[cal] ");
    if (!text.startsWith(prefix)) {
        return;
    }
    text = text.mid(prefix.length());

    const QString started = QStringLiteral("calibration started: ");
    if (text.startsWith(started)) {
        text = text.mid(started.length());
        // Two words must follow, a version and a type, as in "2 esc"; "2" alone is reported as
        // incorrect. The version number itself is not checked here.
        if (text.split(QLatin1Char(' ')).count() != 2) {
            emit incorrectFirmwareRevReporting();
            return;
        }
    }
    if (text == QLatin1String("Connect battery now")) {
        emit connectBattery();
        return;
    }
    if (text == QLatin1String("Battery connected")) {
        emit batteryConnected();
        return;
    }
    const QString failed = QStringLiteral("calibration failed: ");
    if (text.startsWith(failed)) {
        const QString reason = text.mid(failed.length());
        // This failure asks the operator to act and is not treated as the end: the subscription
        // stays, so later texts are still followed. Any other reason ends the run.
        if (reason.startsWith(QLatin1String("Disconnect battery"))) {
            emit disconnectBattery();
        } else {
            _stopFollowing();
            emit calibrationFailed(reason);
        }
        return;
    }
    if (text.startsWith(QLatin1String("calibration done:"))) {
        _stopFollowing();
        // The warnings stay in the list after this and are cleared by the next start.
        emit calibrationSuccess(_warningMessages);
        return;
    }
    const QString configWarning = QStringLiteral("config warning: ");
    if (text.startsWith(configWarning)) {
        _warningMessages.append(text.mid(configWarning.length()));
    }
    const QString busFail = QStringLiteral("bus conf fail:");
    if (text.startsWith(busFail)) {
        // A failure drops out without passing on the warnings collected so far.
        _stopFollowing();
        emit calibrationFailed(text.mid(busFail.length()));
        return;
    }
    const QString busWarning = QStringLiteral("bus conf warn: ");
    if (text.startsWith(busWarning)) {
        _warningMessages.append(text.mid(busWarning.length()));
        return;
    }
    // The end of a bus configuration, as "calibration done:" ends a calibration.
    if (text.startsWith(QLatin1String("bus conf done"))) {
        _stopFollowing();
        emit calibrationSuccess(_warningMessages);
    }
}
