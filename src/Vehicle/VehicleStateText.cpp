// The vehicle's one-line readiness state and its colour.

#include "Vehicle.h"

#include "GeoAwareness.h"
#include "MultiVehicleManager.h"
#include "OrvPalette.h"
#include "RegistryUiAdapter.h"
#include "RemoteIDManager.h"
#include "VehicleHost.h"

namespace {
// How long a vehicle that has not otherwise shown it is up may count as starting. Until then the
// colour stays orange, and a vehicle that is not ready may read "Initializing".
constexpr int kGracePeriodMsecs = 10000;
constexpr int kBatteryRecheckMsecs = 500;
// A vehicle that has been up longer than this is past its start-up already.
constexpr double kBootedSeconds = 30;

// The palette's status colours, from one palette made on first use.
OrvPalette& palette()
{
    // The palette is built on the first call and not deleted, so no destructor runs on it while
    // the program shuts down.
    static OrvPalette* const instance = new OrvPalette();
    return *instance;
}
}

// Ties each input of the text and the colour to a recomputation. Nothing is computed here: the
// first text comes with the first of these signals, or when the grace timer runs out.
void Vehicle::_initStateText()
{
    _stateGraceTimer.setSingleShot(true);
    connect(&_stateGraceTimer, &QTimer::timeout, this, &Vehicle::_updateStateText);
    // The timeout itself recomputes the text, so "Initializing" gives way after 10 s even if no
    // other input changes.
    _stateGraceTimer.start(kGracePeriodMsecs);
    _stateRefreshTimer.setSingleShot(true);
    _stateRefreshTimer.setInterval(kBatteryRecheckMsecs);
    connect(&_stateRefreshTimer, &QTimer::timeout, this, &Vehicle::_updateStateText);

    connect(_sensors, &VehicleSensors::unhealthySensorsChanged, this, &Vehicle::_updateStateText);
    connect(_sensors, &VehicleSensors::sensorsHealthBitsChanged, this, &Vehicle::_updateStateText);
    for (auto signal : { &Vehicle::okBatteriesChanged, &Vehicle::batteryChargeStateChanged, &Vehicle::vehicleSystemStatusChanged,
                         &Vehicle::checkListStateChanged, &Vehicle::customCheckListStateChanged }) {
        connect(this, signal, this, &Vehicle::_updateStateText);
    }
    connect(this, &Vehicle::flyingChanged, this, &Vehicle::_updateStateText);
    connect(this, &Vehicle::armedChanged, this, &Vehicle::_updateStateText);
    connect(this, &Vehicle::flightModeChanged, this, &Vehicle::_updateStateText);
    connect(&_healthAndArmingCheckReport, &HealthAndArmingCheckReport::updated, this, &Vehicle::_updateStateText);
    // The severity number feeds only the colour. The text uses the report's messages and follows
    // the updated signal connected above.
    connect(&_healthAndArmingCheckReport, &HealthAndArmingCheckReport::highestSeverityChanged, this, &Vehicle::_updateStateColor);
    for (VehicleHost::Setting setting : { VehicleHost::EnforceChecklist, VehicleHost::SkipDefaultPreflightChecklist,
                                          VehicleHost::EnforceGeoAwarenessData }) {
        // A setting may have no Fact here; it is then skipped, as there is nothing to connect to.
        if (Fact* fact = vehicleHost()->settingFact(setting)) {
            connect(fact, &Fact::rawValueChanged, this, &Vehicle::_updateStateText);
        }
    }
    // Zones loaded or forgotten change what the geo-awareness gate says.
    connect(geoAwarenessNotifier(), &GeoAwarenessNotifier::changed, this, &Vehicle::_updateStateText);
}

void Vehicle::_setStateText(const QString& text)
{
    if (text != _stateText) {
        _stateText = text;
        emit stateTextChanged();
    }
}

void Vehicle::_setStateColor(const QColor& color)
{
    if (color != _stateColor) {
        _stateColor = color;
        emit stateColorChanged();
    }
}

// True as soon as one sign of a finished start-up is found: armed or flying, a long enough boot
// time, or the expired timer. A program started beside a vehicle that has been up for an hour thus
// need not wait 10 s.
bool Vehicle::_isGracePeriodOver() const
{
    if (_armed || _flying) {
        return true;
    }
    // The boot time the ATTITUDE handlers last stored with the vehicle manager.
    const MultiVehicleManager* manager = vehicleManagerInstance();
    // _handleAttitude stores whole seconds and the test is strict, so 30 is still start-up and 31
    // is past it.
    if (manager && manager->storedBootTime() > kBootedSeconds) {
        return true;
    }
    return !_stateGraceTimer.isActive();
}

bool Vehicle::isSystemDegraded() const
{
    return _armed && _vehicleSystemStatus == VehicleSystemStatusFailure && _failSafeFlightModes.contains(flightMode());
}

QString Vehicle::_stateTextFromBatteryChargeState(BatteryChargeState state)
{
    switch (state) {
    case BatteryChargeState::Critical:  return tr("Battery critical");
    case BatteryChargeState::Emergency: return tr("Battery Empty");
    case BatteryChargeState::Low:       return tr("Battery Low");
    // An empty string means the charge state gives no text; the callers test for it and go on to
    // their next check.
    default:                            return QString();
    }
}

// Delays "Check Battery" by one recomputation. The first call keeps the present text and starts
// the 500 ms timer; the second, from that timer or an earlier signal, returns the battery text. A
// third call again keeps the present text, which by then is the battery text, so it does not
// flicker.
QString Vehicle::_setCheckBatteryStatusWithHysteresis()
{
    // The battery text only when the condition still holds at the next recomputation.
    QString text = _stateText;
    if (_batteryHysteresisToggle) {
        text = tr("Check Battery");
    } else {
        _stateRefreshTimer.start();
    }
    _batteryHysteresisToggle = !_batteryHysteresisToggle;
    return text;
}

// The checks run from most to least pressing and the first that fails gives the text. "Ready" is
// reached only after the battery, checklist, geo-awareness and navigation app checks have passed.
QString Vehicle::_handlerReadyToFlyStateText()
{
    const QString battery = _stateTextFromBatteryChargeState(_batteryChargeState);
    if (!battery.isEmpty()) {
        return battery;
    }
    if (!_allBatteriesAreOK) {
        return _setCheckBatteryStatusWithHysteresis();
    }
    if (!checkListReady()) {
        return tr("Checklist not completed");
    }
    if (!checkGeoAwarenessData()) {
        return tr("Geo-awareness data missing");
    }
    if (_registryUiAdapter && _registryUiAdapter->hasHandrailUI()) {
        if (!visualNavigationAppPresent()) {
            return tr("Visual navigation monitoring app not detected.");
        }
        if (!_visualNavigationReady) {
            return tr("Visual navigation app not ready, see active tasks for details");
        }
    }
    // Asked before the flying test, so a rover keeps "Ready" whatever its flying flag says.
    if (rover()) {
        return tr("Ready");
    }
    // A vehicle that is flying without trouble shows no text at all.
    if (_flying) {
        return QString();
    }
    const uint32_t health = _sensors->sensorsHealthBits();
    // Position comes from vision while GPS is not healthy; with both healthy the plain "Ready"
    // below applies.
    if ((health & MAV_SYS_STATUS_SENSOR_VISION_POSITION) && !(health & MAV_SYS_STATUS_SENSOR_GPS)) {
        return tr("Ready (VPS)");
    }
    // Ready with nothing to add is just "Ready".
    const QString message = _healthAndArmingCheckReport.messageHighestSeverity();
    return message.isEmpty() ? tr("Ready") : tr("Ready (%1)").arg(message);
}

QString Vehicle::_handlerWarningStateText()
{
    const uint32_t unhealthy = _sensors->sensorsUnhealthyBits();
    if (unhealthy & MAV_SYS_STATUS_AHRS) {
        return tr("Navigation error");
    }
    if (unhealthy & MAV_SYS_STATUS_SENSOR_BATTERY) {
        const QString battery = _stateTextFromBatteryChargeState(_batteryChargeState);
        // A known charge state names the problem at once; without one the unhealthy battery bit
        // has to last through the hysteresis.
        return battery.isEmpty() ? _setCheckBatteryStatusWithHysteresis() : battery;
    }
    if (unhealthy & MAV_SYS_STATUS_SENSOR_GPS) {
        return tr("Position not available");
    }
    if (flightMode() == initFlightMode()) {
        return tr("Initializing Position");
    }
    return tr("Not ready to fly");
}

void Vehicle::_updateStateText()
{
    // Missing setup counts only on the ground: an armed vehicle goes on to the branches that
    // describe its present trouble.
    const bool setupRequired = !_armed && _sensors->setupState();
    const bool ready = _sensors->readyToFly() && _vehicleSystemStatus == VehicleSystemStatusHealthy;
    const QString worst = _healthAndArmingCheckReport.messageHighestSeverity();
    const int otherProblems = _healthAndArmingCheckReport.problemsForOtherModes()->count();

    QString text;
    // Tested ahead of the grace period, so a vehicle that is ready early does not read
    // "Initializing". One problem in another mode is enough to leave this branch.
    if (otherProblems == 0 && ready) {
        text = _handlerReadyToFlyStateText();
    } else if (setupRequired) {
        text = tr("Setup required");
    } else if (!_isGracePeriodOver()) {
        text = tr("Initializing");
    } else if (!worst.isEmpty()) {
        const int more = _healthAndArmingCheckReport.problemsForCurrentMode()->count() - 1;
        // The worst message is shown itself, so it is taken off the count: 3 problems give the
        // message and "(and 2 more alerts)", 2 give "(and 1 more alert)".
        text = more < 1 ? worst : more == 1 ? worst + tr(" (and 1 more alert)") : worst + tr(" (and %1 more alerts)").arg(more);
    } else if (!_healthAndArmingCheckReport.supported() && _sensors->warningState()) {
        text = _handlerWarningStateText();
    } else if (isSystemDegraded()) {
        text = tr("Degraded mode");
    } else if (_remoteIDManager && (_remoteIDManager->status() == RemoteIDManager::Failure
                                    || _remoteIDManager->status() == RemoteIDManager::Timeout)) {
        text = tr("Check Remote ID");
    } else if (otherProblems > 0) {
        const QStringList labels = otherModeFamilyLabels();
        text = labels.isEmpty() ? tr("Other modes may be degraded or unavailable")
                                : labels.join(QStringLiteral(", ")) + tr(" may be degraded or unavailable");
    } else {
        text = tr("Not Ready");
    }
    _setStateText(text);
    // Recomputed even when the text stays the same, because inputs such as the charge state can
    // change the colour alone.
    _updateStateColor();
}

// Orange during start-up, then red if one hard condition fails, then green only if no softer
// condition is open, otherwise orange.
void Vehicle::_updateStateColor()
{
    if (!_isGracePeriodOver()) {
        _setStateColor(palette().colorOrange());
        return;
    }
    const int severity = _healthAndArmingCheckReport.highestSeverity();
    const bool batteriesFine = _allBatteriesAreOK && _batteryChargeState != BatteryChargeState::Critical
                               && _batteryChargeState != BatteryChargeState::Emergency;
    const bool sensorsFine = _healthAndArmingCheckReport.supported() || !_sensors->warningState();
    // MAVLink severities grow milder as the number rises, so this asks for a warning or milder. An
    // error, or a failed battery, sensor, checklist or geo-awareness check, makes it red.
    if (!(severity > MAV_SEVERITY_ERROR && batteriesFine && sensorsFine && checkListReady() && checkGeoAwarenessData())) {
        _setStateColor(palette().colorRed());
        return;
    }
    // Without the handrail UI the navigation app is not needed and counts as fine.
    const bool handrailFine = !(_registryUiAdapter && _registryUiAdapter->hasHandrailUI())
                              || (visualNavigationAppPresent() && _visualNavigationReady);
    const bool green = handrailFine && severity != MAV_SEVERITY_WARNING && _batteryChargeState != BatteryChargeState::Low
                       && flightMode() != initFlightMode() && _healthAndArmingCheckReport.problemsForOtherModes()->count() == 0;
    _setStateColor(green ? palette().colorGreen() : palette().colorOrange());
}
