/*
 * Defines the PX4 setup pages on top of one shared base. Each constructor passes a set of literals
 * to PX4VehicleComponent, which turns them into the strings and URLs the page reports. Pages with
 * rules of their own compute setupComplete() from live parameters through _intParam() and
 * _floatParam(), and their trigger lists name the parameters whose changes call for a new check.
 * The tuning and flight behaviour pages pick their QML by vehicle type, and the actuators page
 * follows the Actuators object instead of parameters.
 */
#include "PX4SetupComponents.h"

#include <cmath>

#include "Actuators.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

namespace {
// These names are shared by the completeness checks and the trigger lists, which keeps the two in
// step.
const char* const kRcInMode       = "DUV_RC_IN_MODE";
const char* const kBatterySource  = "BAT1_SOURCE";       // BATTERY_SOURCE
const char* const kBatteryCells   = "BAT1_N_CELLS";      // BATTERY_CELL_COUNT
const char* const kBatteryMaxVolt = "BAT1_V_CHARGED";    // BATTERY_MAX_VOLTAGE
const char* const kBatteryMinVolt = "BAT1_V_EMPTY";      // BATTERY_MIN_VOLTAGE

// Shared by all actuators pages of the process, since pages are deleted and created again whenever
// a list is rebuilt.
bool gImageProviderRegistered = false;

// A null pointer and an empty string both give an empty QUrl, so neither reaches fromUserInput().
QUrl urlOf(const char* source)
{
    return source && *source ? QUrl::fromUserInput(QString::fromLatin1(source)) : QUrl();
}

const char* tuningPage(MAV_TYPE type)
{
    switch (type) {
    case MAV_TYPE_FIXED_WING:
        return "qrc:/qml/PX4TuningComponentPlane.qml";
    case MAV_TYPE_QUADROTOR: case MAV_TYPE_COAXIAL: case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR: case MAV_TYPE_OCTOROTOR: case MAV_TYPE_TRICOPTER:
        return "qrc:/qml/PX4TuningComponentCopter.qml";
    default:
        break;
    }
    // The range test relies on MAVLink numbering its VTOL types consecutively between these two,
    // which spares a case for each.
    if (type >= MAV_TYPE_VTOL_TAILSITTER_DUOROTOR && type <= MAV_TYPE_VTOL_RESERVED5) {
        return "qrc:/qml/PX4TuningComponentVTOL.qml";
    }
    return "";
}

// Covers the same rotorcraft types as the copter tuning page; fixed-wing and VTOL types take the
// default branch.
const char* flightBehaviorPage(MAV_TYPE type)
{
    switch (type) {
    case MAV_TYPE_QUADROTOR: case MAV_TYPE_COAXIAL: case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR: case MAV_TYPE_OCTOROTOR: case MAV_TYPE_TRICOPTER:
        return "qrc:/qml/PX4FlightBehaviorCopter.qml";
    default:
        return "";
    }
}
} // namespace

// The literals are converted to Qt strings and URLs during construction, so the temporary Identity
// passed by each page only has to last for this call.
PX4VehicleComponent::PX4VehicleComponent(const Identity& identity, Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr(identity.name))
    , _description(identity.description && *identity.description ? tr(identity.description) : QString())
    , _icon(QString::fromLatin1(identity.icon))
    , _page(urlOf(identity.page))
    , _summary(urlOf(identity.summary))
{
}

bool PX4VehicleComponent::_hasParam(const char* name) const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    return parameters && parameters->parameterExists(-1, QString::fromLatin1(name));
}

// A missing parameter reads as 0, the same as one set to 0. Callers that must tell the two apart
// ask _hasParam() first.
int PX4VehicleComponent::_intParam(const char* name) const
{
    return _hasParam(name) ? _vehicle->parameterManager()->getParameter(-1, QString::fromLatin1(name))->rawValue().toInt() : 0;
}

// Missing parameters read as 0.0, which PowerComponent would take for an unset voltage; it
// therefore checks that they exist beforehand.
double PX4VehicleComponent::_floatParam(const char* name) const
{
    return _hasParam(name) ? _vehicle->parameterManager()->getParameter(-1, QString::fromLatin1(name))->rawValue().toDouble() : 0.0;
}

bool PX4VehicleComponent::_isController() const
{
    return vehicleHost()->isGroundStationController();
}

// ---- radio ----

PX4RadioComponent::PX4RadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Radio"),
                            QT_TR_NOOP("Radio Setup is used to calibrate your transmitter. It also assign channels for Roll, Pitch, Yaw and Throttle vehicle control as well as determining whether they are reversed."),
                            "/images/RadioComponentIcon.png", "qrc:/qml/RadioComponent.qml",
                            "qrc:/qml/PX4RadioComponentSummary.qml" }, vehicle, autopilot, parent)
{
}

// Value 1 is the joystick mode, in which no transmitter is needed. A vehicle without the parameter
// reads 0 and so does require setup.
bool PX4RadioComponent::requiresSetup() const
{
    return _intParam(kRcInMode) != 1;
}

bool PX4RadioComponent::setupComplete() const
{
    if (_intParam(kRcInMode) == 1) {
        return true;
    }
    // All four sticks need a channel, and 0 means unassigned. Roll 1, pitch 2, yaw 4 and throttle
    // 0 is incomplete, as is a vehicle that lacks one of these parameters.
    for (const char* name : { "RC_MAP_ROLL", "RC_MAP_PITCH", "RC_MAP_YAW", "RC_MAP_THROTTLE" }) {
        if (_intParam(name) == 0) {
            return false;
        }
    }
    return true;
}

// Every parameter read by setupComplete() has to be listed, or a change to it would not prompt a
// new check.
QStringList PX4RadioComponent::setupCompleteChangedTriggerList() const
{
    return { QString::fromLatin1(kRcInMode), QStringLiteral("RC_MAP_ROLL"), QStringLiteral("RC_MAP_PITCH"),
             QStringLiteral("RC_MAP_YAW"), QStringLiteral("RC_MAP_THROTTLE") };
}

// ---- flight modes ----

FlightModesComponent::FlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Flight Modes"),
                            QT_TR_NOOP("Flight Modes Setup is used to configure the transmitter switches associated with Flight Modes."),
                            "/images/FlightModesComponentIcon.png", "qrc:/qml/PX4FlightModes.qml",
                            "qrc:/qml/FlightModesComponentSummary.qml" }, vehicle, autopilot, parent)
{
}

bool FlightModesComponent::requiresSetup() const
{
    return _intParam(kRcInMode) != 1;
}

bool FlightModesComponent::setupComplete() const
{
    // Any one of these conditions is enough, tested in order: mode buttons assigned, joystick
    // input, or a mode channel mapped. Joystick users thus count as complete even with
    // RC_MAP_FLTMODE at 0.
    if (_intParam("RC_MAP_FLTM_BTN") > 0) {
        return true;
    }
    if (_intParam(kRcInMode) == 1) {
        return true;
    }
    // A vehicle without the parameter ends at the final return and counts as incomplete, just as
    // one whose channel is 0.
    if (_hasParam("RC_MAP_FLTMODE")) {
        return _intParam("RC_MAP_FLTMODE") != 0;
    }
    return false;
}

QStringList FlightModesComponent::setupCompleteChangedTriggerList() const
{
    return { QStringLiteral("RC_MAP_MODE_SW"), QStringLiteral("RC_MAP_FLTMODE"),
             QStringLiteral("RC_MAP_FLTM_BTN"), QString::fromLatin1(kRcInMode) };
}

// ---- power ----

PowerComponent::PowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Power"),
                            QT_TR_NOOP("Power Setup is used to setup battery parameters as well as advanced settings for propellers."),
                            "/images/PowerComponentIcon.png", "qrc:/qml/PowerComponent.qml",
                            "qrc:/qml/PowerComponentSummary.qml" }, vehicle, autopilot, parent)
{
}

bool PowerComponent::setupComplete() const
{
    // A vehicle lacking any of the four parameters cannot be configured through them, so it counts
    // as complete instead of asking for setup that could never be finished.
    for (const char* name : { kBatterySource, kBatteryCells, kBatteryMaxVolt, kBatteryMinVolt }) {
        if (!_hasParam(name)) {
            return true;
        }
    }
    // A source of -1 ends the check before cells and voltages are looked at. With any other source
    // all three must be set: 4 cells, 4.05 V charged and 0 V empty is still incomplete.
    if (_intParam(kBatterySource) == -1) {
        return true;
    }
    // A NaN voltage compares unequal to zero, as a set value does.
    return _intParam(kBatteryCells) != 0 && !(_floatParam(kBatteryMaxVolt) == 0.0) && !(_floatParam(kBatteryMinVolt) == 0.0);
}

// The same four parameters that setupComplete() reads; keep both lists equal when one changes.
QStringList PowerComponent::setupCompleteChangedTriggerList() const
{
    return { QString::fromLatin1(kBatterySource), QString::fromLatin1(kBatteryCells),
             QString::fromLatin1(kBatteryMaxVolt), QString::fromLatin1(kBatteryMinVolt) };
}

// ---- actuators ----

ActuatorComponent::ActuatorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Actuators"), "", "/images/MotorComponentIcon.svg",
                            "qrc:/qml/ActuatorComponent.qml", "" }, vehicle, autopilot, parent)
    , _actuators(vehicle ? vehicle->actuators() : nullptr)
{
    // The result of the registration is stored, so after a failure the next actuators page tries
    // again, and after a success no later page registers a second time.
    if (!gImageProviderRegistered) {
        gImageProviderRegistered = vehicleHost()->registerActuatorsImageProvider();
    }
    // Completeness here depends on the Actuators object and not on a parameter, so its signal is
    // passed to the handler used for parameter triggers. The empty QVariant stands in for the
    // parameter value.
    if (_actuators) {
        connect(_actuators, &Actuators::hasUnsetRequiredFunctionsChanged, this, [this]() { _triggerUpdated(QVariant()); });
    }
    // Only the fact of the change is passed on; listeners have to query the enabled state again.
    vehicleHost()->connectGroundStationControllerChanged(this, [this](bool) { emit enabledChanged(); });
    emit enabledChanged();
}

bool ActuatorComponent::setupComplete() const
{
    // Without an Actuators object there are no functions to assign, so the page counts as
    // complete.
    return !_actuators || !_actuators->hasUnsetRequiredFunctions();
}

bool ActuatorComponent::imageProviderRegistered()
{
    return gImageProviderRegistered;
}

// ---- tuning ----

PX4TuningComponent::PX4TuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Tuning"), QT_TR_NOOP("Tuning Setup is used to tune the flight controllers."),
                            "/images/TuningComponentIcon.png", "", "" }, vehicle, autopilot, parent)
{
    // The page depends on the vehicle type, so it is filled in after the base constructor has run.
    // It is chosen once: a type that changes later takes effect only when the page is created
    // again.
    if (vehicle) {
        _page = urlOf(tuningPage(vehicle->vehicleType()));
    }
    vehicleHost()->connectGroundStationControllerChanged(this, [this](bool) { emit enabledChanged(); });
    emit enabledChanged();
}

// ---- flight behaviour ----

PX4FlightBehavior::PX4FlightBehavior(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Flight Behavior"), QT_TR_NOOP("Flight Behavior is used to configure flight characteristics."),
                            "/images/TuningComponentIcon.png", "", "" }, vehicle, autopilot, parent)
{
    // As with tuning, the type is read once at construction, and without a vehicle the page keeps
    // the value set by the base.
    if (vehicle) {
        _page = urlOf(flightBehaviorPage(vehicle->vehicleType()));
    }
}

// ---- the pages without rules ----

CameraComponent::CameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Camera"), QT_TR_NOOP("Camera setup is used to adjust camera and gimbal settings."),
                            "/images/CameraComponentIcon.png", "qrc:/qml/CameraComponent.qml",
                            "qrc:/qml/CameraComponentSummary.qml" }, vehicle, autopilot, parent)
{
}

// CustomAutoPilotPlugin adds this page without connecting parameter triggers, and leaves it out
// for production vehicles.
FirmwareComponent::FirmwareComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("Firmware"), "", "/images/FirmwareUpgradeIcon.png",
                            "qrc:/qml/FirmwareUpgrade.qml", "" }, vehicle, autopilot, parent)
{
}

// Added by CustomAutoPilotPlugin when the priority link reports a PX4Flow device, also without
// triggers.
PX4FlowsensorComponent::PX4FlowsensorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("PX4Flow"), "", "", "qrc:/qml/PX4FlowSensor.qml", "" }, vehicle, autopilot, parent)
{
}

// CustomAutoPilotPlugin shows this page only with the advanced interface on and a target other
// than production.
UavCanComponent::UavCanComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("UAVCAN"), QT_TR_NOOP("UAVCAN bus configuration"), "/images/UavCanComponentIcon.png",
                            "qrc:/qml/UavCanComponent.qml", "qrc:/qml/UavCanComponentSummary.qml" }, vehicle, autopilot, parent)
{
}

// In CustomAutoPilotPlugin this page depends on the vehicle model alone once parameters are ready,
// not on the advanced interface.
ADSBOutComponent::ADSBOutComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : PX4VehicleComponent({ QT_TR_NOOP("ADSB Out"), "", "/images/ads-b-icon.svg", "qrc:/qml/ADSBOutComponent.qml",
                            "qrc:/qml/ADSBOutComponentSummary.qml" }, vehicle, autopilot, parent)
{
}
