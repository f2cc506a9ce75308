#pragma once

#include "GuidedActions/Actions/GeoAction.h"

namespace guided_actions {

// Sends the vehicle to a point; a boat works with the horizontal point only.
class GoTo : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<GoTo>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                     const QSharedPointer<VehicleData>& vehicleData,
                                                     const QSharedPointer<AltitudeSlider>& altitudeSlider);

    GoTo(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
         const QSharedPointer<AltitudeSlider>& altitudeSlider);

    Id id() const override { return Id::GoTo; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    bool coordinate2dOnly() const { return _coordinate2dOnly; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class GoToUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
public:
    using GeoActionUiAdapter::GeoActionUiAdapter;
};

// True when the vehicle data names a boat; an unreadable type counts as not a boat.
bool isBoat(const QSharedPointer<VehicleData>& vehicleData);

} // namespace guided_actions
