/*
 * Sets up a takeoff whose target is the vehicle's own position raised by the slider. initialize()
 * takes the position from telemetry, and later position signals refresh the target's altitude
 * through _onVehicleCoordinateChanged(). The slider range comes from the vehicle's takeoff limits,
 * with GeoAction's range as the fallback. Execution sends the altitude of the stored coordinate,
 * so initialize() has to succeed first.
 */
#include "MultiRotorTakeoff.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <cmath>

namespace guided_actions {

// Keeps "no limit given" apart from "limit could not be read": an empty optional yields the
// fallback, an error is passed on. With a fallback of 5, an empty limit gives 5 and a Rtv limit of
// 2.5 gives 2.5. The fallback may itself be an error, which matters only when the limit is empty.
Result<float> takeoffLimit(const Result<std::optional<Altitude>>& limit, const Result<float>& fallback)
{
    if (!limit) {
        return tl::make_unexpected(limit.error());
    }
    if (!*limit) {
        return fallback;
    }
    // The bare number is returned without its frame, so a value in another frame would be misread
    // as a height above the vehicle.
    if ((*limit)->frame() != Altitude::Frame::Rtv) {
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    return (*limit)->value();
}

Result<QSharedPointer<MultiRotorTakeoff>> MultiRotorTakeoff::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    if (!appSettings || !vehicleData || !altitudeSlider) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<MultiRotorTakeoff>(new MultiRotorTakeoff(appSettings, vehicleData, altitudeSlider));
}

MultiRotorTakeoff::MultiRotorTakeoff(const QSharedPointer<AppSettingsData>& appSettings,
                                     const QSharedPointer<VehicleData>& vehicleData,
                                     const QSharedPointer<AltitudeSlider>& altitudeSlider)
    : GeoAction(appSettings, vehicleData, altitudeSlider, Altitude::Frame::Rtv, nullptr)
{
    _distanceCheckEnabled = false;
    // GeoAction's constructor has already run, so its home position connection can be cut here.
    // This target depends on the vehicle's position instead.
    disconnect(_homePositionConnection);
    if (const auto& telemetry = _telemetry()) {
        connect(telemetry.data(), &Telemetry::positionChanged, this, &MultiRotorTakeoff::_onVehicleCoordinateChanged);
    }
    // The slider getters read these limits on demand, so a change has to trigger a recompute for
    // the new range to be picked up.
    if (_vehicleData) {
        connect(_vehicleData.data(), &VehicleData::minTakeoffAltitudeChanged, this, &GeoAction::_recomputeSlot);
        connect(_vehicleData.data(), &VehicleData::maxTakeoffAltitudeChanged, this, &GeoAction::_recomputeSlot);
    }
}

QString MultiRotorTakeoff::name() const
{
    return tr("Takeoff");
}

Result<void> MultiRotorTakeoff::initialize()
{
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->position()) {
        qCWarning(GuidedActionsLog) << "initialize" << "vehicle position not available";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    return setCoordinate(*telemetry->position());
}

Result<float> MultiRotorTakeoff::_getSliderMinValue() const
{
    return takeoffLimit(_vehicleData->minTakeoffAltitude(), GeoAction::_getSliderMinValue());
}

Result<float> MultiRotorTakeoff::_getSliderMaxValue() const
{
    return takeoffLimit(_vehicleData->maxTakeoffAltitude(), GeoAction::_getSliderMaxValue());
}

Result<Altitude> MultiRotorTakeoff::_getSliderResetAltitude() const
{
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->position()) {
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    return Altitude::createMsl(telemetry->position());
}

void MultiRotorTakeoff::_onVehicleCoordinateChanged(std::optional<QGeoCoordinate> coord)
{
    if (!coord) {
        qCCritical(GuidedActionsLog) << "_onVehicleCoordinateChanged" << "coordinate not available";
        // Forgetting the last altitude makes the next valid position pass the threshold below,
        // however small the change.
        _lastVehicleAltitude.reset();
        return;
    }
    const double altitude = coord->altitude();
    // Compares with the last altitude acted on, not the last one received, so slow drift still
    // adds up. After 100.00, a reading of 100.06 is skipped and 100.12 triggers an update.
    if (_lastVehicleAltitude && std::abs(altitude - *_lastVehicleAltitude) < 0.1) {
        return;
    }
    _lastVehicleAltitude = altitude;
    const auto result = _updateCoordinateAltitude();
    if (!result) {
        qCWarning(GuidedActionsLog) << "MultiRotorTakeoff::_onVehicleCoordinateChanged failed to update coordiante altitude"
                                    << result.error().toString();
    }
}

Result<void> MultiRotorTakeoff::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    qCInfo(GuidedActionsLog) << "MultiRotorTakeoff::execute" << _coordinate->altitude() << "MSL";
    // Sends the absolute altitude, not the climb: from 120 m MSL with a climb of 10 m, the command
    // carries 130.
    return commands->multiRotorTakeoff(_coordinate->altitude());
}

} // namespace guided_actions
