#pragma once

#include "GuidedActions/Actions/GeoAction.h"

namespace guided_actions {

// Climbs or descends over the position of the vehicle's flight task (or its own
// position) without changing where it goes.
class ChangeAltitude : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<ChangeAltitude>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                               const QSharedPointer<VehicleData>& vehicleData,
                                                               const QSharedPointer<AltitudeSlider>& altitudeSlider);

    ChangeAltitude(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
                   const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Id id() const override { return Id::ChangeAltitude; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;

protected slots:
    void _onFlightTaskChanged();

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

} // namespace guided_actions
