// The vehicle's parameters: its parameter and extended-parameter managers, what the
// vehicle does once its parameters are ready, the parameter access of the vehicle and
// the radii and heights it reads from its parameters.

#include "VehicleParameters.h"

#include <QDateTime>
#include <QQmlEngine>

#include <cstring>

#include <cmath>
#include <limits>

#include "AutoPilotPlugin.h"
#include "CompInfoParam.h"
#include "ComponentInformationManager.h"
#include "FirmwarePlugin.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// ---------------------------------------------------------------------------
// What the parameter managers see of the vehicle

int VehicleParameterAdapter::id() const                     { return _vehicle->id(); }
// These getters keep no copy: each call reads the vehicle's present state, so the managers see a
// changed link or firmware version at once.
int VehicleParameterAdapter::defaultComponentId() const     { return _vehicle->defaultComponentId(); }
MAV_AUTOPILOT VehicleParameterAdapter::firmwareType() const { return _vehicle->firmwareType(); }
bool VehicleParameterAdapter::isOfflineEditingVehicle() const { return _vehicle->isOfflineEditingVehicle(); }
bool VehicleParameterAdapter::lowBandwidth() const          { return _vehicle->lowBandwidth(); }
LinkInterface* VehicleParameterAdapter::priorityLink() const { return _vehicle->priorityLink(); }
MAVLinkProtocol* VehicleParameterAdapter::mavlinkProtocol() const { return _vehicle->mavlinkProtocol(); }

int VehicleParameterAdapter::firmwareMajorVersion() const   { return _vehicle->firmwareMajorVersion(); }
int VehicleParameterAdapter::firmwareMinorVersion() const   { return _vehicle->firmwareMinorVersion(); }
int VehicleParameterAdapter::firmwarePatchVersion() const   { return _vehicle->firmwarePatchVersion(); }
QString VehicleParameterAdapter::firmwareVersionTypeString() const { return _vehicle->firmwareVersionTypeString(); }
QString VehicleParameterAdapter::gitHash() const            { return _vehicle->gitHash(); }
QString VehicleParameterAdapter::firmwareTypeString() const { return _vehicle->firmwareTypeString(); }
QString VehicleParameterAdapter::vehicleTypeString() const  { return _vehicle->vehicleTypeString(); }

// Lets the autopilot plugin run its checks; a vehicle without a plugin skips them.
void VehicleParameterAdapter::parametersReadyPreChecks()
{
    if (AutoPilotPlugin* plugin = _vehicle->autopilotPlugin()) {
        plugin->parametersReadyPreChecks();
    }
}

// Looks the description up in the component information of the given component. Callers get null
// while the vehicle has no component information manager.
FactMetaData* VehicleParameterAdapter::parameterMetaData(int componentId, const QString& name, FactMetaData::ValueType_t type)
{
    ComponentInformationManager* compInfo = _vehicle->compInfoManager();
    if (!compInfo) {
        return nullptr;
    }
    return compInfo->compInfoParam(static_cast<uint8_t>(componentId))->factMetaDataForName(name, type);
}

// An empty name stands for a vehicle without a firmware plugin.
QString VehicleParameterAdapter::offlineEditingParamFile() const
{
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    return plugin ? plugin->offlineEditingParamFile(_vehicle) : QString();
}

void VehicleParameterAdapter::setOfflineEditingDefaultComponentId(int componentId)
{
    _vehicle->setOfflineEditingDefaultComponentId(componentId);
}

// Returns a reference, so there must be a map to refer to even without a firmware plugin; the map
// of ParameterVehicle itself then serves.
const ParameterVehicle::RemapParamNameMajorVersionMap_t& VehicleParameterAdapter::paramNameRemapMajorVersionMap() const
{
    if (FirmwarePlugin* plugin = _vehicle->firmwarePlugin()) {
        return plugin->paramNameRemapMajorVersionMap();
    }
    return ParameterVehicle::paramNameRemapMajorVersionMap();
}

// Zero when there is no firmware plugin to ask.
int VehicleParameterAdapter::remapParamNameHigestMinorVersionNumber(int majorVersion) const
{
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    return plugin ? plugin->remapParamNameHigestMinorVersionNumber(majorVersion) : 0;
}

void VehicleParameterAdapter::showAppMessage(const QString& message)
{
    _vehicle->showAppMessage(message);
}

// Goes to the host application, not to the vehicle, as do the two methods below.
void VehicleParameterAdapter::reportMissingParameter(int componentId, const QString& name)
{
    vehicleHost()->reportMissingParameter(componentId, name);
}

QString VehicleParameterAdapter::applicationName() const
{
    return vehicleHost()->applicationName();
}

QString VehicleParameterAdapter::userParamCachePath() const
{
    return vehicleHost()->userParamCachePath();
}

// ---------------------------------------------------------------------------
// Creation and release of the managers

void Vehicle::_createParameterManager()
{
    // Both managers share one adapter. Whichever create method runs first makes it, so the two may
    // be called in either order.
    if (!_parameterAdapter) {
        _parameterAdapter = new VehicleParameterAdapter(this);
    }
    _parameterManager = new ParameterManager(_parameterAdapter, this);
    // Keeps the QML engine's garbage collector from deleting a manager it has handed to a script;
    // _destroyParameterManagers releases it.
    QQmlEngine::setObjectOwnership(_parameterManager, QQmlEngine::CppOwnership);
    connect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);
    if (!_offlineEditingVehicle) {
        // Slower time-outs and more retries while the vehicle is reached over a low-bandwidth link.
        connect(this, &Vehicle::lowBandwidthChanged, _parameterManager, &ParameterManager::_onIsLowBandwidthLinkChanged);
    }
}

// Unlike the parameter manager, this one is connected in the same way for an offline-editing
// vehicle.
void Vehicle::_createParameterExtManager()
{
    if (!_parameterAdapter) {
        _parameterAdapter = new VehicleParameterAdapter(this);
    }
    _parameterExtManager = new ParameterExtManager(_parameterAdapter, this);
    QQmlEngine::setObjectOwnership(_parameterExtManager, QQmlEngine::CppOwnership);
    // The extended-parameter manager picks its answers from every message the vehicle accepts.
    connect(this, &Vehicle::mavlinkMessageReceived, _parameterExtManager, &ParameterExtManager::_mavlinkMessageReceived);
}

// Null before the first manager is created and again after _destroyParameterManagers.
ParameterVehicle* Vehicle::parameterVehicle() const
{
    return _parameterAdapter;
}

void Vehicle::_destroyParameterManagers()
{
    // The managers ask the adapter for the vehicle until they are gone, so they go first.
    delete _parameterExtManager;
    // Each pointer is nulled after its delete, so the null checks in fetchParameter and
    // parameterValue hold from here on, and a second call deletes nothing.
    _parameterExtManager = nullptr;
    delete _parameterManager;
    _parameterManager = nullptr;
    delete _parameterAdapter;
    _parameterAdapter = nullptr;
}

// ---------------------------------------------------------------------------
// Readiness

void Vehicle::_parametersReady(bool parametersReady)
{
    qCDebug(VehicleLog) << "parametersReady" << parametersReady;

    // The vehicle learns the station's time whenever a load ends, whatever its outcome.
    _sendOrvTimeToVehicle();
    _sendOrvTimeToVehicle();

    // A failed load does none of this: it sends the time and passes false to setParamsSetUp below.
    if (parametersReady) {
        emit rcInputModeChanged();
        emit ekfHeightModeChanged();
        emit vehicleTypeChanged();

        // Either pointer may be null, as not every vehicle has these parameters. That is logged
        // and the rest of the set-up goes on.
        _agpCtrlFact = fetchParameter(QStringLiteral("EKF2_AGP_CTRL"));
        _gpsCtrlFact = fetchParameter(QStringLiteral("EKF2_GPS_CTRL"));
        if (!_agpCtrlFact) {
            qCWarning(VehicleLog) << "_parametersReady" << "no valid agp ctrl params found";
        }
        if (!_gpsCtrlFact) {
            qCWarning(VehicleLog) << "_parametersReady" << "no valid gps crtl params found";
        }
        // The guidance configuration is read from these two and from the registry.
        for (Fact* control : { _agpCtrlFact, _gpsCtrlFact }) {
            if (control) {
                // The unique connection keeps one change from being announced twice if this slot
                // runs again with the same fact.
                connect(control, &Fact::rawValueChanged, this, &Vehicle::guidanceConfigChanged, Qt::UniqueConnection);
            }
        }
        connect(this, &Vehicle::registryLoadedChanged, this, &Vehicle::guidanceConfigChanged, Qt::UniqueConnection);
        // Announced once by hand, because the facts were loaded before the connections above
        // existed.
        emit guidanceConfigChanged();

        if (Fact* gpsMask = fetchParameter(QStringLiteral("SENS_GPS_MASK"))) {
            connect(gpsMask, &Fact::rawValueChanged, this, &Vehicle::_checkGpsFused);
            // The signal reports later changes only, so the value just loaded is checked here.
            _checkGpsFused(gpsMask->rawValue());
        }
        _setupAutoDisarmSignalling();

        // Everything above runs once per vehicle; a failed load leaves the connection for the next one.
        disconnect(_parameterManager, &ParameterManager::parametersReadyChanged, this, &Vehicle::_parametersReady);

        // Heights shown in the vertical distance unit. Looked up without an existence
        // check: a vehicle without one is reported missing and only the stand-in changes.
        for (const char* name : { "RTL_DESCEND_ALT", "GF_MAX_VER_DIST", "RTL_RETURN_ALT" }) {
            Fact* fact = _parameterManager->getParameter(-1, QString::fromLatin1(name));
            // The unit belongs to the fact's metadata, so a fact without any is passed over.
            if (fact && fact->metaData()) {
                fact->metaData()->setRawUnits(QStringLiteral("vertical m"));
            }
        }

        // A multi-rotor's plans start with its own cruise and maximum speeds; a Dudaro
        // returns within fixed heights.
        if (multiRotor()) {
            _initMCFlightSpeed();
        } else if (vector()) {
            if (Fact* descend = fetchParameter(QStringLiteral("RTL_DESCEND_ALT"))) {
                // The two ranges meet at 50 m: a descend height within 10 to 50 can never lie
                // above a return altitude within 50 to 500. Each parameter is looked up on its
                // own, so a vehicle with just one of them still gets that range.
                descend->setMin(10);
                descend->setMax(50);
            }
            if (Fact* returnAltitude = fetchParameter(QStringLiteral("RTL_RETURN_ALT"))) {
                returnAltitude->setMin(50);
                returnAltitude->setMax(500);
            }
        }
        // Emitted after the units, speeds and height ranges are in place, so listeners can read
        // them straight away. paramsSetUp is updated only afterwards, so a slot called directly
        // still sees its earlier value.
        emit paramReady();
    }

    setParamsSetUp(parametersReady);
}

// Marks the vehicle valid and asks the firmware plugin which speed limits it can supply. A call
// with false changes nothing, so a vehicle once valid stays so here.
void Vehicle::_vehicleParamLoaded(bool ready)
{
    if (!ready) {
        return;
    }
    _isValid = true;
    emit isValidChanged();

    // The availability is stored, not asked for again, hence the speedLimitsChanged signal once
    // all three flags are set. Without a plugin all three are false.
    _haveMCSpeedLimits = _firmwarePlugin && _firmwarePlugin->multicopterSpeedLimitsAvailable(this);
    _haveFWSpeedLimits = _firmwarePlugin && _firmwarePlugin->fixedWingAirSpeedLimitsAvailable(this);
    _haveBoatSpeedLimits = _firmwarePlugin && _firmwarePlugin->boatSpeedLimitsAvailable(this);
    emit speedLimitsChanged();
    emit hobbsMeterChanged();
}

// Emits on a real change only, so a repeated load with the same outcome stays silent.
void Vehicle::setParamsSetUp(bool paramsSetUp)
{
    if (paramsSetUp != _paramsSetUp) {
        _paramsSetUp = paramsSetUp;
        emit paramsSetUpChanged();
    }
}

// Sends the station's clock in a SYSTEM_TIME message. Without a protocol object or a priority link
// nothing is sent, and no retry is scheduled.
void Vehicle::_sendOrvTimeToVehicle()
{
    LinkInterface* link = priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    mavlink_message_t message;
    // The message wants microseconds while Qt gives milliseconds: 1700000000000 ms becomes
    // 1700000000000000 us, which is why the value is widened to 64 bits before the multiplication.
    // The last argument, the time since boot, is sent as 0.
    mavlink_msg_system_time_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                      link->mavlinkChannel(), &message,
                                      static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000, 0);
    sendMessageToVehicle(link, message);
}

// Only an offline-editing vehicle takes its default component from outside; on any other the call
// is logged and ignored.
void Vehicle::setOfflineEditingDefaultComponentId(int componentId)
{
    if (_offlineEditingVehicle) {
        _defaultComponentId = componentId;
    } else {
        qCWarning(VehicleLog) << "Call to Vehicle::setOfflineEditingDefaultComponentId on vehicle which is not offline";
    }
}

// ---------------------------------------------------------------------------
// Parameter access

Fact* Vehicle::fetchParameter(QString param_name)
{
    if (_parameterManager && _parameterManager->parameterExists(-1, param_name)) {
        return _parameterManager->getParameter(-1, param_name);
    }
    return nullptr;
}

// Same lookup and same null result as fetchParameter, but for the component appsCompId in place of
// the default one.
Fact* Vehicle::fetchAppsParameter(QString param_name)
{
    if (_parameterManager && _parameterManager->parameterExists(ParameterManager::appsCompId, param_name)) {
        return _parameterManager->getParameter(ParameterManager::appsCompId, param_name);
    }
    return nullptr;
}

// With cooked set, to_set is in the unit shown to the user; otherwise it is in the parameter's own
// unit. Mixing them up stores a wrongly scaled value wherever the two units differ. An unknown
// name is logged and nothing is written.
void Vehicle::setParameter(QString param_name, QVariant to_set, bool cooked)
{
    Fact* fact = fetchParameter(param_name);
    if (!fact) {
        qCWarning(VehicleLog) << "setParameter: the vehicle has no parameter" << param_name;
        return;
    }
    if (cooked) {
        fact->setCookedValue(to_set);
    } else {
        fact->setRawValue(to_set);
    }
}

// ---------------------------------------------------------------------------
// Parameters tuned from the RC transmitter

namespace {

// Mappings go to the autopilot component, whatever the vehicle's default component is.
constexpr uint8_t kParamMapRcComponent = MAV_COMP_ID_AUTOPILOT1;

} // namespace

void Vehicle::sendParamMapRC(const QString& paramName, double scale, double centerValue, int tuningID, double minValue, double maxValue)
{
    LinkInterface* link = priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    // Sixteen bytes, without a terminator when the name fills them.
    char paramId[MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN] = {};
    // Latin-1 takes one byte per character, so cutting the name to the field's length before
    // converting keeps the copy within paramId. NAV_LOITER_RAD has 14 characters and leaves two
    // zero bytes behind it.
    const QByteArray latin1 = paramName.left(MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN).toLatin1();
    memcpy(paramId, latin1.constData(), static_cast<size_t>(latin1.size()));

    // The centre is the parameter's value at the middle of the RC range; the scale maps
    // the range [-1, 1] onto the parameter.
    mavlink_message_t message;
    // The index -1 tells the vehicle to find the parameter by its name. With a centre of 10 and a
    // scale of 5, the ends of the RC range stand for 5 and 15; the minimum and maximum travel
    // along as bounds for the result.
    mavlink_msg_param_map_rc_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                       link->mavlinkChannel(), &message,
                                       static_cast<uint8_t>(_id), kParamMapRcComponent, paramId, -1,
                                       static_cast<uint8_t>(tuningID),
                                       static_cast<float>(centerValue), static_cast<float>(scale),
                                       static_cast<float>(minValue), static_cast<float>(maxValue));
    _mavlink->sendMessageOnLink(link, message);
}

// Removes the mappings of the tuning channels 0, 1 and 2 with one message each. A mapping made by
// sendParamMapRC with a higher tuningID is not touched.
void Vehicle::clearAllParamMapRC()
{
    LinkInterface* link = priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    const char paramId[MAVLINK_MSG_PARAM_MAP_RC_FIELD_PARAM_ID_LEN] = {};
    for (uint8_t channel = 0; channel < 3; channel++) {
        mavlink_message_t message;
        // The index -2 asks the vehicle to drop the mapping of this channel, so the name and the
        // four values are left blank.
        mavlink_msg_param_map_rc_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), MAV_COMP_ID_MISSIONPLANNER,
                                           link->mavlinkChannel(), &message,
                                           static_cast<uint8_t>(_id), kParamMapRcComponent, paramId, -2, channel,
                                           0.0f, 0.0f, 0.0f, 0.0f);
        _mavlink->sendMessageOnLink(link, message);
    }
}

// ---------------------------------------------------------------------------
// Radii, heights and speed limits

namespace {

// The value of a parameter of the default component, when the vehicle has it.
bool parameterValue(ParameterManager* manager, const char* name, double& value)
{
    const QString paramName = QString::fromLatin1(name);
    // On false, value keeps what the caller put in. The return value decides on the fallback,
    // since 0 may be a genuine reading.
    if (!manager || !manager->parameterExists(-1, paramName)) {
        return false;
    }
    Fact* fact = manager->getParameter(-1, paramName);
    if (!fact) {
        return false;
    }
    value = fact->rawValue().toDouble();
    return true;
}

} // namespace

// For fixed wing and VTOL the parameter is the minimum itself: 80 gives 80, and 100 is used when
// the vehicle lacks it. The other kinds never consult it: 3 m for a multi-rotor and 5 m for the
// rest.
double Vehicle::minLoiterRadiusMeters() const
{
    if (fixedWing() || vtol()) {
        double radius = 0;
        return parameterValue(_parameterManager, "NAV_LOITER_RAD", radius) ? radius : 100.0;
    }
    return multiRotor() ? 3.0 : 5.0;
}

// NaN says that no maximum is known. Every ordered comparison with NaN is false, so callers have
// to test for it explicitly.
double Vehicle::maxLoiterRadiusMeters() const
{
    double radius = 0;
    return parameterValue(_parameterManager, "MC_ORBIT_RAD_MAX", radius) ? radius : std::numeric_limits<double>::quiet_NaN();
}

// Twice the minimum, but at least 15 m. A multi-rotor's 3 m doubles to 6 and is raised to 15,
// while a fixed wing with a minimum of 80 gets 160.
double Vehicle::defaultLoiterRadiusMeters() const
{
    return qMax(15.0, 2.0 * minLoiterRadiusMeters());
}

// The parameter replaces the default, then the minimum is applied. A multi-rotor with
// NAV_LOITER_RAD at 2 gets 3, and without the parameter 15. A fixed wing with 80 gets 80, because
// its minimum is that same parameter.
double Vehicle::loiterRadius() const
{
    double radius = defaultLoiterRadiusMeters();
    double navLoiterRadius = 0;
    if (parameterValue(_parameterManager, "NAV_LOITER_RAD", navLoiterRadius)) {
        radius = navLoiterRadius;
    }
    const double minimum = minLoiterRadiusMeters();
    return minimum > radius ? minimum : radius;
}

// A radius read from RTL_LOITER_RAD is returned as it stands, without the minimum that
// loiterRadius applies. If the vehicle lacks the parameter, the result is
// defaultLoiterRadiusMeters.
double Vehicle::loiterRadiusRTL() const
{
    const double radius = defaultLoiterRadiusMeters();
    const QString name = QStringLiteral("RTL_LOITER_RAD");
    if (_parameterManager && _parameterManager->parameterExists(-1, name)) {
        Fact* fact = _parameterManager->getParameter(-1, name);
        if (!fact) {
            qCWarning(VehicleLog) << "RTL_LOITER_RAD fact is null, using NAV_LOITER_RAD";
            return radius;
        }
        const double rtlRadius = fact->rawValue().toDouble();
        qCDebug(VehicleLog) << "RTL_LOITER_RAD:" << rtlRadius;
        return rtlRadius;
    }
    qCWarning(VehicleLog) << "RTL_LOITER_RAD parameter not found, using NAV_LOITER_RAD";
    return radius;
}

// The fallback of 30 m lies inside the range of 10 to 50 that _parametersReady sets on this
// parameter for some vehicles.
double Vehicle::descendHeight() const
{
    double height = 0;
    return parameterValue(_parameterManager, "RTL_DESCEND_ALT", height) ? height : 30.0;
}

// NaN rather than 0 when there is no firmware plugin, so that an unknown limit cannot pass for a
// speed of zero.
double Vehicle::maximumSpeedBoat()
{
    return _firmwarePlugin ? _firmwarePlugin->maximumHorizontalSpeedBoat(this) : std::numeric_limits<double>::quiet_NaN();
}

// Follows the same rule as the maximum: the plugin decides, and NaN means there is none to ask.
double Vehicle::minimumSpeedBoat()
{
    return _firmwarePlugin ? _firmwarePlugin->minimumHorizontalSpeedBoat(this) : std::numeric_limits<double>::quiet_NaN();
}
