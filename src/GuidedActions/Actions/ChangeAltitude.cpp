#include "ChangeAltitude.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

namespace guided_actions {

Result<QSharedPointer<ChangeAltitude>> ChangeAltitude::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                    const QSharedPointer<VehicleData>& vehicleData,
                                                                    const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings) {
        qCCritical(GuidedActionsLog) << "createShared" << "appSettings is null";
        return fail(Error::Code::NullArgument);
    }
    if (!vehicleData) {
        qCCritical(GuidedActionsLog) << "createShared" << "vehicleData is null";
        return fail(Error::Code::NullArgument);
    }
    if (!altitudeSlider) {
        qCCritical(GuidedActionsLog) << "createShared" << "altitudeSlider is null";
        return fail(Error::Code::NullArgument);
    }
    return QSharedPointer<ChangeAltitude>(new ChangeAltitude(appSettings, vehicleData, altitudeSlider));
}

ChangeAltitude::ChangeAltitude(const QSharedPointer<AppSettingsData>& appSettings,
                               const QSharedPointer<VehicleData>& vehicleData,
                               const QSharedPointer<AltitudeSlider>& altitudeSlider)
    : GeoAction(appSettings, vehicleData, altitudeSlider, std::nullopt, nullptr)
{
    _distanceCheckEnabled = false;
    if (const auto& telemetry = _telemetry()) {
        connect(telemetry.data(), &Telemetry::flightTaskChanged, this, &ChangeAltitude::_onFlightTaskChanged);
    } else {
        qCCritical(GuidedActionsLog) << "ChangeAltitude" << "telemetry is null";
    }
}

QString ChangeAltitude::name() const
{
    return tr("Change Altitude");
}

Result<void> ChangeAltitude::initialize()
{
    const auto& telemetry = _telemetry();
    if (telemetry && telemetry->flightTask()) {
        _onFlightTaskChanged();
        return GeoAction::initialize();
    }
    if (telemetry && telemetry->position()) {
        (void)_setCoordinate(*telemetry->position());
        return GeoAction::initialize();
    }
    qCWarning(GuidedActionsLog) << "initialize" << "no flightask or current position available";
    return tl::make_unexpected(util::Error(QStringLiteral("No flightask or current position available")));
}

void ChangeAltitude::_onFlightTaskChanged()
{
    const auto& telemetry = _telemetry();
    const auto task = telemetry ? telemetry->flightTask() : QSharedPointer<GeoActionData>();
    if (!task) {
        qCDebug(GuidedActionsLog) << "_onFlightTaskChanged" << "flightTask is null";
        return;
    }
    qCDebug(GuidedActionsLog) << "_onFlightTaskChanged" << "flightTask changed:" << task->coordinate();
    _resetSlider = true;
    (void)_setCoordinate(task->coordinate());
}

QSharedPointer<ActionData> ChangeAltitude::data() const
{
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<ChangeAltitudeData>::create(c);   // no point chosen yet: nothing failed
    }
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<ChangeAltitudeData>::create(c, std::optional<Altitude>(*altitude));
    }
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error().toString();
    return QSharedPointer<ChangeAltitudeData>::create(c);
}

Result<void> ChangeAltitude::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    qCInfo(GuidedActionsLog) << "_executeImpl:" << _coordinate->altitude() << "MSL";
    return commands->changeAltitude(_coordinate->altitude());
}

} // namespace guided_actions
