/*
 * Answers questions about a live vehicle by reading its state, parameters, registry, firmware
 * plugin and fact groups at the moment of the call. Of the answers, only the vehicle types and the
 * supported altitude frames are stored, in the base class; the constructor fills them and signals
 * from the vehicle then update them. Altitudes are built in the frame chosen for each quantity,
 * with a reference coordinate from telemetry, and a failure there is handed to the caller. Getters
 * that read parameters first require them to be loaded, which separates a parameter the vehicle
 * lacks from one that has not arrived yet.
 */
#include "VehicleDataImpl.h"

#include "FactGroup.h"
#include "FirmwarePlugin.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "ParameterManager.h"
#include "Vehicle.h"

#include <cmath>
#include <exception>

namespace guided_actions {

namespace {

constexpr int kDefaultComponent = -1;
constexpr double kTetheredCeiling = 50.0;
// Replaces a NaN maximum, in metres, so that the radius still has an upper bound.
constexpr double kMaxLoiterRadiusFallback = 1000000.0;
constexpr float kMinMultiRotorSpeed = 0.1f;
constexpr double kDefaultBackTransition = 30.0;
constexpr double kMinBackTransition = 15.0;
constexpr double kMaxBackTransitionDudaro = 50.0;
constexpr double kMaxBackTransition = 100.0;

// Puts a value inside its limits and returns all three. NaN has to be caught first: ordered
// comparisons with it are false, so it would slip past the test of minimum against maximum. That
// test in turn guards std::clamp, whose behaviour is undefined for reversed bounds. For example, 5
// with limits 10 and 50 gives 10, while limits 10 and 8 give ValueOutOfRange.
Result<ConstrainedValue<float>> clamped(float value, float minimum, float maximum)
{
    if (std::isnan(value) || std::isnan(minimum) || std::isnan(maximum)) {
        return fail(Error::Code::ValueIsNan);
    }
    if (minimum > maximum) {
        return fail(Error::Code::ValueOutOfRange);
    }
    return ConstrainedValue<float>{std::clamp(value, minimum, maximum), minimum, maximum};
}

} // namespace

// Used at creation and on each tether change, so both agree. A tethered vehicle keeps just Hgt,
// the frame in which serviceCeiling gives its limit.
Altitude::Frames VehicleDataImpl::framesFor(bool tethered)
{
    if (tethered) {
        return {Altitude::Frame::Hgt};
    }
    return {Altitude::Frame::Hgt, Altitude::Frame::Agl, Altitude::Frame::Msl};
}

// Builds the parts first and the object last, so a failure in either part returns its error and no
// half-made object. Errors are wrapped again because the Results hold different value types.
Result<QSharedPointer<VehicleDataImpl>> VehicleDataImpl::createShared(Vehicle* vehicle)
{
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    auto capabilities = VehicleCapabilities::createShared(vehicle);
    if (!capabilities) {
        return tl::make_unexpected(capabilities.error());
    }
    auto telemetry = Telemetry::createShared(vehicle, Milliseconds(3000));
    if (!telemetry) {
        return tl::make_unexpected(telemetry.error());
    }
    return QSharedPointer<VehicleDataImpl>(new VehicleDataImpl(vehicle, std::move(*capabilities),
                                                               std::move(*telemetry),
                                                               framesFor(vehicle->tethered())));
}

// The connections are backed by direct calls, since signals report later changes only and the
// current state would otherwise be missed. On vehicleTypeChanged the static type is refreshed
// before the dynamic one, because Qt runs slots in the order they were connected; a listener to
// staticVehicleTypeChanged can thus still read the old dynamic type.
VehicleDataImpl::VehicleDataImpl(Vehicle* vehicle, QSharedPointer<VehicleCapabilities>&& capabilities,
                                 QSharedPointer<Telemetry>&& telemetry, Altitude::Frames&& frames, QObject* parent)
    : VehicleData(std::move(capabilities), std::move(telemetry), std::move(frames), parent), _vehicle(vehicle)
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "VehicleDataImpl" << "vehicle is null";
        return;
    }
    connect(_vehicle, &Vehicle::tetheredChanged, this, &VehicleDataImpl::_onVehicleTetheredChanged);
    _onVehicleTetheredChanged(_vehicle->tethered());
    connect(_vehicle, &Vehicle::vehicleTypeChanged, this, &VehicleDataImpl::_updateStaticVehicleType);
    _updateStaticVehicleType();
    connect(_vehicle, &Vehicle::vehicleTypeChanged, this, &VehicleDataImpl::_updateDynamicVehicleType);
    connect(_vehicle, &Vehicle::vtolInTransitionChanged, this, &VehicleDataImpl::_updateDynamicVehicleType);
    _updateDynamicVehicleType();
}

void VehicleDataImpl::_onVehicleTetheredChanged(bool isTethered)
{
    if (!setSupportedAltitudeFrames(framesFor(isTethered))) {
        qCCritical(GuidedActionsLog) << "_onVehicleTetheredChanged" << "failed to set altitude frames";
    }
    // The ceiling exists only under a tether, so the same event changes it; this is sent even if
    // the frames could not be set.
    emit serviceCeilingChanged();
}

// The first match wins, so the order of the tests decides for a vehicle that answers yes to more
// than one.
void VehicleDataImpl::_updateStaticVehicleType()
{
    StaticVehicleType type = StaticVehicleType::None;
    if (_vehicle) {
        if (_vehicle->fixedWing()) {
            type = StaticVehicleType::FixedWing;
        } else if (_vehicle->vtol()) {
            type = StaticVehicleType::Vtol;
        } else if (_vehicle->multiRotor()) {
            type = StaticVehicleType::MultiRotor;
        } else if (_vehicle->boat()) {
            type = StaticVehicleType::Boat;
        } else {
            type = StaticVehicleType::Other;
        }
    }
    // The base getter always holds a value, which permits the dereference; an override that can
    // fail would need a check first. Comparing here as well as in the setter keeps the log to real
    // changes.
    const auto old = *staticVehicleType();
    if (old != type) {
        qCInfo(GuidedActionsLog) << "_updateStaticVehicleType" << old << "->" << type;
        _setStaticVehicleType(type);
    }
}

// Follows the flight phase: a VTOL counts as FixedWing in forward flight, as VtolInTransition
// while changing over, and as MultiRotor otherwise. The plain vtol() test must stay behind the two
// phase tests, or it would hide them.
void VehicleDataImpl::_updateDynamicVehicleType()
{
    DynamicVehicleType type = DynamicVehicleType::None;
    if (_vehicle) {
        if (_vehicle->fixedWing() || _vehicle->vtolInFwdFlight()) {
            type = DynamicVehicleType::FixedWing;
        } else if (_vehicle->vtolInTransition()) {
            type = DynamicVehicleType::VtolInTransition;
        } else if (_vehicle->vtol() || _vehicle->multiRotor()) {
            type = DynamicVehicleType::MultiRotor;
        } else if (_vehicle->boat()) {
            type = DynamicVehicleType::Boat;
        } else {
            type = DynamicVehicleType::Other;
        }
    }
    const auto old = *dynamicVehicleType();
    if (old != type) {
        qCInfo(GuidedActionsLog) << "_updateDynamicVehicleType" << old << "->" << type;
        _setDynamicVehicleType(type);
    }
}

// Guards the getters that read parameters. When it returns true, both the vehicle and its
// parameter manager are non-null, which the callers rely on when they fetch the manager again.
bool VehicleDataImpl::_parametersReady(const char* operation, const char* message) const
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parametersReady()) {
        qCCritical(GuidedActionsLog) << operation << message;
        return false;
    }
    return true;
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::serviceCeiling() const
{
    if (!_vehicle) {
        qCWarning(GuidedActionsLog) << "serviceCeiling" << "vehicle is not valid";
        return fail(Error::Code::VehicleIsNull);
    }
    // No tether means no ceiling, which is a valid empty answer rather than an error.
    if (!_vehicle->tethered()) {
        return OptionalAltitude();
    }
    auto ceiling = Altitude::createHgt(kTetheredCeiling, telemetry() ? telemetry()->homePosition() : std::nullopt);
    if (!ceiling) {
        return tl::make_unexpected(ceiling.error());
    }
    return OptionalAltitude(*ceiling);
}

// Serves the default, minimum and maximum takeoff altitudes, so that they share one frame and one
// reference, the current position. The operation name is used for the log only.
Result<VehicleData::OptionalAltitude> VehicleDataImpl::_takeoffAltitude(const char* operation,
                                                                         TakeoffLimit limit) const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << operation << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    double value = 0.0;
    // A multirotor's minimum comes from the vehicle itself; its default and maximum, and all three
    // for other vehicles, come from the registry.
    if (limit == TakeoffLimit::Min && _vehicle->multiRotor()) {
        value = _vehicle->minimumTakeoffAltitude();
    } else {
        // A registry without the key throws; a slot that calls this must not end the
        // program, so the failure becomes an error.
        try {
            const auto ranged =
                _vehicle->registry().getValue<RangedValue<uint32_t>>(Registry::Category::Mission, "TakeoffAltitude");
            value = limit == TakeoffLimit::Default ? ranged.defaultValue
                                                   : (limit == TakeoffLimit::Min ? ranged.min : ranged.max);
        } catch (const std::exception& error) {
            qCWarning(GuidedActionsLog) << operation << "registry has no takeoff altitude:" << error.what();
            return fail(limit == TakeoffLimit::Default ? Error::Code::VehicleDefaultTakeoffAltitudeUnavailable
                        : limit == TakeoffLimit::Min   ? Error::Code::VehicleMinTakeoffAltitudeUnavailable
                                                       : Error::Code::VehicleDataUnavailable);
        }
    }
    auto altitude = Altitude::createRtv(static_cast<Altitude::ValueType>(value),
                                        telemetry() ? telemetry()->position() : std::nullopt);
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    return OptionalAltitude(*altitude);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::defaultTakeoffAltitude() const
{
    return _takeoffAltitude("defaultTakeoffAltitude", TakeoffLimit::Default);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::minTakeoffAltitude() const
{
    return _takeoffAltitude("minTakeoffAltitude", TakeoffLimit::Min);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::maxTakeoffAltitude() const
{
    return _takeoffAltitude("maxTakeoffAltitude", TakeoffLimit::Max);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::vtolTakeoffClimbOutAltitude() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "vtolTakeoffClimbOutAltitude" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    if (!_parametersReady("vtolTakeoffClimbOutAltitude", "vehicle parameters are not unavailable")) {
        return fail(Error::Code::VehicleParametersUnavailable);
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    const QString name = QStringLiteral("VTO_LOITER_ALT");
    // A vehicle without this parameter has no climb-out altitude, so the answer is empty, not an
    // error.
    if (!parameters->parameterExists(kDefaultComponent, name)) {
        return OptionalAltitude();
    }
    const double value = parameters->getParameter(kDefaultComponent, name)->rawValue().toDouble();
    auto altitude = Altitude::createHgt(static_cast<Altitude::ValueType>(value),
                                        telemetry() ? telemetry()->homePosition() : std::nullopt);
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    return OptionalAltitude(*altitude);
}

Result<ConstrainedValue<float>> VehicleDataImpl::defaultLoiterRadius() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "defaultLoiterRadius" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    double maximum = _vehicle->maxLoiterRadiusMeters();
    // Only the maximum has a fallback; a NaN radius or minimum still ends as ValueIsNan in
    // clamped.
    if (std::isnan(maximum)) {
        maximum = kMaxLoiterRadiusFallback;
        qCDebug(GuidedActionsLog) << "defaultLoiterRadius" << "maxLoiterRadiusMeters is NaN, using default value:"
                                  << maximum;
    }
    return clamped(static_cast<float>(_vehicle->loiterRadius()), static_cast<float>(_vehicle->minLoiterRadiusMeters()),
                   static_cast<float>(maximum));
}

Result<float> VehicleDataImpl::rtlLoiterRadius() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "rtlLoiterRadius" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    return static_cast<float>(_vehicle->loiterRadiusRTL());
}

// Multirotors and boats get half their top speed as the default; other types use the current
// airspeed setpoint, held within the plugin's limits.
Result<ConstrainedValue<float>> VehicleDataImpl::defaultSpeed() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "defaultSpeed" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    if (_vehicle->multiRotor()) {
        const auto maximum = static_cast<float>(_vehicle->maximumHorizontalSpeedMultirotor());
        if (std::isnan(maximum)) {
            return fail(Error::Code::ValueIsNan);
        }
        // A maximum of 12 gives 6 within 0.1 to 12. A maximum of 0.15 gives 0.075, raised to 0.1,
        // and one below 0.1 fails with ValueOutOfRange.
        return clamped(maximum / 2.0f, kMinMultiRotorSpeed, maximum);
    }
    if (_vehicle->boat()) {
        const auto maximum = static_cast<float>(_vehicle->maximumSpeedBoat());
        // Halving can fall under the boat's minimum: limits 2 and 3 give 1.5, which is raised to
        // 2.
        return clamped(maximum / 2.0f, static_cast<float>(_vehicle->minimumSpeedBoat()), maximum);
    }
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    // Without a plugin both limits become NaN, which clamped turns into ValueIsNan, so no separate
    // branch is needed.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float maximum = plugin ? static_cast<float>(plugin->maximumEquivalentAirspeed(_vehicle)) : nan;
    const float minimum = plugin ? static_cast<float>(plugin->minimumEquivalentAirspeed(_vehicle)) : nan;
    return clamped(_vehicle->airSpeedSetpoint()->rawValue().toFloat(), minimum, maximum);
}

// Turns a fixed height above ground into an altitude at the coordinate of the reported home land
// approaches. The order of checks matters: a vehicle that is not a VTOL gets an empty answer even
// if no approaches were reported, while a VTOL without them gets an error.
Result<VehicleData::OptionalAltitude> VehicleDataImpl::_backTransitionAltitude(const char* operation,
                                                                               double height) const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << operation << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    if (!_vehicle->vtol()) {
        return OptionalAltitude();
    }
    const auto approaches = telemetry() ? telemetry()->reportedHomeLandApproaches() : QSharedPointer<LandApproachesData>();
    if (!approaches) {
        return fail(Error::Code::VehicleHomeLandApproachesUnavailable);
    }
    auto altitude = Altitude::createAgl(static_cast<Altitude::ValueType>(height),
                                        std::optional<QGeoCoordinate>(approaches->coordinate()));
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    return OptionalAltitude(*altitude);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::defaultVtolBackTransitionAltitude() const
{
    return _backTransitionAltitude("defaultVtolBackTransitionAltitude", kDefaultBackTransition);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::minVtolBackTransitionAltitude() const
{
    return _backTransitionAltitude("minVtolBackTransitionAltitude", kMinBackTransition);
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::maxVtolBackTransitionAltitude() const
{
    // A missing vehicle gives false here and is then reported as VehicleIsNull by the helper.
    const bool dudaro = _vehicle && _vehicle->vector();
    return _backTransitionAltitude("maxVtolBackTransitionAltitude",
                                   dudaro ? kMaxBackTransitionDudaro : kMaxBackTransition);
}

// Looks up a climb or sink rate under the parameter name that fits the present flight phase. The
// result is an error when parameters are not loaded or the value is not a number, and empty when
// the parameter does not exist.
Result<std::optional<double>> VehicleDataImpl::_verticalRate(const char* operation, const char* fixedWingPreferred,
                                                             const char* fixedWing, const char* multiRotor,
                                                             const char* parametersMessage) const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << operation << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    // Answered before the parameter check, so a boat gets 0 even while parameters are still
    // loading.
    if (_vehicle->boat()) {
        return std::optional<double>(0.0);
    }
    if (!_parametersReady(operation, parametersMessage)) {
        return fail(Error::Code::VehicleParametersUnavailable);
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    QString name;
    // A VTOL uses the fixed-wing name only while vtolInFwdFlight() is true; otherwise it uses the
    // multirotor name.
    if (_vehicle->fixedWing() || _vehicle->vtolInFwdFlight()) {
        name = fixedWingPreferred && parameters->parameterExists(kDefaultComponent, QString::fromLatin1(fixedWingPreferred))
                   ? QString::fromLatin1(fixedWingPreferred)
                   : QString::fromLatin1(fixedWing);
    } else {
        name = QString::fromLatin1(multiRotor);
    }
    if (!parameters->parameterExists(kDefaultComponent, name)) {
        qCDebug(GuidedActionsLog) << operation << qPrintable(QStringLiteral("no parameter %1").arg(name));
        return std::optional<double>();
    }
    bool ok = false;
    const double value = parameters->getParameter(kDefaultComponent, name)->rawValue().toDouble(&ok);
    if (!ok || std::isnan(value)) {
        return fail(Error::Code::ValueIsNan);
    }
    return std::optional<double>(value);
}

// FW_T_CLMB_R_SP_E takes precedence where the vehicle has it; otherwise FW_T_CLMB_R_SP is read.
Result<std::optional<double>> VehicleDataImpl::defaultClimbRate() const
{
    return _verticalRate("defaultClimbRate", "FW_T_CLMB_R_SP_E", "FW_T_CLMB_R_SP", "MPC_Z_VEL_MAX_UP",
                         "vehicle parameters are not unavailable");
}

Result<std::optional<double>> VehicleDataImpl::defaultSinkRate() const
{
    return _verticalRate("defaultSinkRate", nullptr, "FW_T_SINK_R_SP", "MPC_Z_VEL_MAX_DN",
                         "vehicle parameters are not available");
}

Result<VehicleData::OptionalAltitude> VehicleDataImpl::rtlAltitude() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "rtlAltitude" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    if (!_parametersReady("rtlAltitude", "vehicle parameters are not unavailable")) {
        return fail(Error::Code::VehicleParametersUnavailable);
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    const QString name = QStringLiteral("RTL_RETURN_ALT");
    if (!parameters->parameterExists(kDefaultComponent, name)) {
        qCWarning(GuidedActionsLog) << "paramater RTL_RETURN_ALT does not exist";
        return OptionalAltitude();
    }
    const double value = parameters->getParameter(kDefaultComponent, name)->rawValue().toDouble();
    auto altitude = Altitude::createRel(static_cast<Altitude::ValueType>(value),
                                        telemetry() ? telemetry()->rtlCoordinate() : std::nullopt);
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    return OptionalAltitude(*altitude);
}

// Gives the shorter of the two battery times: 600 and 420 give 420. NaN counts as no reading, so
// NaN and 420 also give 420, and two NaNs are an error.
Result<std::optional<double>> VehicleDataImpl::batteryRemainingTime() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "batteryRemainingTime" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    Fact* first = _vehicle->battery1FactGroup()->getFact(QStringLiteral("timeRemaining"));
    Fact* second = _vehicle->battery2FactGroup()->getFact(QStringLiteral("timeRemaining"));
    bool okFirst = false;
    bool okSecond = false;
    const double a = first ? first->rawValue().toDouble(&okFirst) : 0.0;
    const double b = second ? second->rawValue().toDouble(&okSecond) : 0.0;
    // Both facts must exist and convert; a missing fact leaves its flag false and ends here even
    // if the other battery has a time.
    if (!okFirst || !okSecond) {
        qCWarning(GuidedActionsLog) << "batteryRemainingTime" << "failed to convert battery info";
        return fail(Error::Code::VehicleBatteryError);
    }
    if (std::isnan(a) && std::isnan(b)) {
        return fail(Error::Code::VehicleBatteryError);
    }
    // NaN has to be sorted out before std::min, which would return a NaN first argument.
    if (std::isnan(a)) {
        return std::optional<double>(b);
    }
    if (std::isnan(b)) {
        return std::optional<double>(a);
    }
    return std::optional<double>(std::min(a, b));
}

Result<std::optional<double>> VehicleDataImpl::safeReturnTime() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "safeReturnTime" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    Fact* fact = _vehicle->timeEstimateToTargetFactGroup()->getFact(QStringLiteral("safeReturn"));
    bool ok = false;
    const double value = fact ? fact->rawValue().toDouble(&ok) : 0.0;
    // A missing fact leaves ok false, so it gives the same error as a value that cannot be
    // converted.
    if (!ok) {
        return fail(Error::Code::VehicleBatteryError);
    }
    return std::optional<double>(value);
}

// A vehicle that lacks the parameter is reported as not in secure mode, a normal answer.
// Parameters that are not loaded yet give an error instead, so callers can tell off from unknown.
Result<bool> VehicleDataImpl::secureModeEnabled() const
{
    if (!_vehicle) {
        qCCritical(GuidedActionsLog) << "secureModeEnabled" << "vehicle is null";
        return fail(Error::Code::VehicleIsNull);
    }
    if (!_parametersReady("secureModeEnabled", "vehicle parameters are not unavailable")) {
        return fail(Error::Code::VehicleParametersUnavailable);
    }
    ParameterManager* parameters = _vehicle->parameterManager();
    const QString name = QStringLiteral("MAV_STL_MODE_EN");
    if (!parameters->parameterExists(kDefaultComponent, name)) {
        qCInfo(GuidedActionsLog) << "paramater MAV_STL_MODE_EN does not exist";
        return false;
    }
    return parameters->getParameter(kDefaultComponent, name)->rawValue().toBool();
}

VehicleDataUiAdapter::VehicleDataUiAdapter(const QSharedPointer<VehicleData>& vehicleData, QObject* parent)
    : QObject(parent)
{
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "VehicleDataUiAdapter" << "vehicleData is null";
        return;
    }
    // Takes only the capabilities from the vehicle data; the new adapter shares ownership of them.
    // It is created without a parent, so the destructor has to delete it.
    _capabilities = new VehicleCapabilitiesUiAdapter(vehicleData->vehicleCapabilities());
}

VehicleDataUiAdapter::~VehicleDataUiAdapter()
{
    delete _capabilities;
}

} // namespace guided_actions
