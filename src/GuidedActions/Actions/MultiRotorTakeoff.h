#pragma once

#include "GuidedActions/Actions/GeoAction.h"

namespace guided_actions {

// Climbs straight up from where the vehicle stands; the slider gives the climb height
// and the target follows the vehicle's altitude while the action waits.
class MultiRotorTakeoff : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<MultiRotorTakeoff>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                  const QSharedPointer<VehicleData>& vehicleData,
                                                                  const QSharedPointer<AltitudeSlider>& altitudeSlider);

    MultiRotorTakeoff(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
                      const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Id id() const override { return Id::MultiRotorTakeoff; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<float> _getSliderMinValue() const override;
    Result<float> _getSliderMaxValue() const override;
    Result<Altitude> _getSliderResetAltitude() const override;
    Altitude::Frame _getSliderAltitudeFrame() const override { return Altitude::Frame::Hgt; }

private slots:
    void _onVehicleCoordinateChanged(std::optional<QGeoCoordinate> coord);

private:
    std::optional<double> _lastVehicleAltitude;
};

// The value of an optional takeoff limit given relative to the vehicle, or the
// fallback when the vehicle gives none.
Result<float> takeoffLimit(const Result<std::optional<Altitude>>& limit, const Result<float>& fallback);

} // namespace guided_actions
