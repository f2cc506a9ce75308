/*
 * Sets the vehicle's home to a chosen ground point. initialize() proposes a start point, taking
 * the reported home first and the map centre from a process-wide callback second. data() describes
 * the current choice even while it is incomplete, whereas _executeImpl() insists on a coordinate.
 * Execution also switches mobile operations off, which info() announces beforehand.
 */
#include "HomePosition.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"

namespace guided_actions {

namespace {
// The function-local static is created on first use, so setMapPositionSource() may be called at
// any point of start-up. It is returned by reference because the setter assigns through it, and
// one source serves all HomePosition objects.
std::function<QGeoCoordinate()>& mapPositionSource()
{
    static std::function<QGeoCoordinate()> source;
    return source;
}
} // namespace

void HomePosition::setMapPositionSource(std::function<QGeoCoordinate()> source)
{
    mapPositionSource() = std::move(source);
}

Result<QSharedPointer<HomePosition>> HomePosition::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                const QSharedPointer<VehicleData>& vehicleData)
{
    if (!appSettings || !vehicleData) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<HomePosition>(new HomePosition(appSettings, vehicleData));
}

// The base gets a null altitude slider and the fixed frame AGL, which is why createShared() takes
// no slider.
HomePosition::HomePosition(const QSharedPointer<AppSettingsData>& appSettings,
                           const QSharedPointer<VehicleData>& vehicleData)
    : GeoAction(appSettings, vehicleData, QSharedPointer<AltitudeSlider>(), Altitude::Frame::Agl, nullptr)
{
}

QString HomePosition::name() const
{
    return tr("Home Position");
}

// Names Action's version explicitly, so a state() override in GeoAction has no effect on this
// action.
Action::State HomePosition::state() const
{
    return Action::state();
}

QString HomePosition::info() const
{
    if (_appSettingsData && _appSettingsData->mobileOperationsEnabled()) {
        return tr("Manually setting Home Position will disable Mobile Operations");
    }
    return QString();
}

Result<void> HomePosition::initialize()
{
    QGeoCoordinate start;
    const auto& telemetry = _telemetry();
    if (telemetry && telemetry->homePosition()) {
        qCDebug(GuidedActionsLog) << "initialize" << "using home position";
        start = *telemetry->homePosition();
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "map center";
        // An empty std::function throws when called, hence the test. Without a source, start stays
        // a default-constructed, invalid coordinate and setCoordinate() decides what happens.
        if (mapPositionSource()) {
            start = mapPositionSource()();
        }
    }
    const auto set = setCoordinate(start);
    if (!set) {
        qCDebug(GuidedActionsLog) << "initialize" << "failed to set home position coordinate" << set.error();
        // Whatever setCoordinate() reported, the caller sees CoordinateInvalid; the original error
        // appears only in the log.
        return fail(Error::Code::CoordinateInvalid);
    }
    return {};
}

Result<Altitude> HomePosition::_computeCoordinateAltitude() const
{
    // Without terrain the ground height is known only where the current home is.
    const auto& telemetry = _telemetry();
    return _groundAltitudeKnownAt(telemetry ? telemetry->homePosition() : std::nullopt);
}

QSharedPointer<ActionData> HomePosition::data() const
{
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<HomePositionData>::create(c);   // no point chosen yet: nothing failed
    }
    // A failed altitude lookup costs the record its altitude, not its point: the fallback below
    // still carries the coordinate.
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<HomePositionData>::create(c, *altitude);
    }
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    return QSharedPointer<HomePositionData>::create(c);
}

Result<void> HomePosition::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    // The setting goes off before the command is sent and is not restored here if
    // setHomePosition() returns an error.
    if (_appSettingsData->mobileOperationsEnabled()) {
        qCInfo(GuidedActionsLog) << "_executeImpl" << "disable Mobile Operations";
        _appSettingsData->setMobileOperationsEnabled(false);
    }
    qCInfo(GuidedActionsLog) << "_executeImpl" << *_coordinate;
    return commands->setHomePosition(*_coordinate);
}

} // namespace guided_actions
