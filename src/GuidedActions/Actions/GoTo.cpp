/*
 * Flies the vehicle to a chosen point, with an altitude or, for a boat, without one.
 * createShared() checks the collaborators; initialize() then settles the 2D or 3D mode and tries
 * to start from the point of a GoTo task already in progress. data() and _executeImpl() branch on
 * that mode and read _coordinate2d or _coordinate, so initialize() has to run before them. A
 * missing point is acceptable in data() but an error in _executeImpl().
 */
#include "GoTo.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

namespace guided_actions {

bool isBoat(const QSharedPointer<VehicleData>& vehicleData)
{
    if (!vehicleData) {
        return false;
    }
    const auto type = vehicleData->staticVehicleType();
    return type && *type == VehicleData::StaticVehicleType::Boat;
}

Result<QSharedPointer<GoTo>> GoTo::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                const QSharedPointer<VehicleData>& vehicleData,
                                                const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData || !altitudeSlider) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<GoTo>(new GoTo(appSettings, vehicleData, altitudeSlider));
}

GoTo::GoTo(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
           const QSharedPointer<AltitudeSlider>& altitudeSlider)
    : GeoAction(appSettings, vehicleData, altitudeSlider, std::nullopt, nullptr)
{
}

QString GoTo::name() const
{
    return tr("GoTo");
}

Result<void> GoTo::initialize()
{
    // Settled first because data() and _executeImpl() choose their coordinate by this flag. A
    // vehicle whose type cannot be read is handled in 3D.
    _coordinate2dOnly = isBoat(_vehicleData);
    qCInfo(GuidedActionsLog) << "initialize" << "as" << (_coordinate2dOnly ? "2D" : "3D") << "action";
    const auto& telemetry = _telemetry();
    // The cast gives null both when there is no flight task and when the task is of another kind,
    // so both cases start without a preset point.
    const auto task = telemetry ? telemetry->flightTask().dynamicCast<GoToData>() : QSharedPointer<GoToData>();
    if (!task) {
        qCDebug(GuidedActionsLog) << "initialize" << "current telemetry position set point is null";
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "using current GoTo flight task data";
        // A rejected point is logged and does not fail initialize(); the action then goes on
        // without this preset.
        const auto set = setCoordinate(task->coordinate());
        if (set) {
            qCDebug(GuidedActionsLog) << "initialize" << "using current position set point";
        } else {
            qCDebug(GuidedActionsLog) << "initialize" << "failed to set current position set point" << set.error();
        }
    }
    return GeoAction::initialize();
}

QSharedPointer<ActionData> GoTo::data() const
{
    if (_coordinate2dOnly) {
        return QSharedPointer<GoToData>::create(_coordinate2d.value_or(QGeoCoordinate()), true);
    }
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<GoToData>::create(c);   // no point chosen yet: nothing failed
    }
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<GoToData>::create(c, *altitude);
    }
    // The point is still worth showing, so the record is built without an altitude instead of
    // returning null.
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    return QSharedPointer<GoToData>::create(c);
}

Result<void> GoTo::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    const auto& target = _coordinate2dOnly ? _coordinate2d : _coordinate;
    if (!target) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed: coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    QGeoCoordinate c = *target;
    if (_coordinate2dOnly) {
        // A QGeoCoordinate made from latitude and longitude alone has NaN as altitude; zero gives
        // goTo() a real number.
        c.setAltitude(0);
    }
    qCInfo(GuidedActionsLog) << "Execute:" << c;
    return commands->goTo(c);
}

} // namespace guided_actions
