#pragma once

#include "GuidedActions/Actions/GeoAction.h"

#include <functional>

namespace guided_actions {

// Moves the vehicle's home to a point on the ground (the terrain under it, or an
// altitude the operator typed). Setting home by hand ends mobile operations.
class HomePosition : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<HomePosition>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                             const QSharedPointer<VehicleData>& vehicleData);

    HomePosition(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData);

    // Where the fly view's map is centred; the application fills it in.
    static void setMapPositionSource(std::function<QGeoCoordinate()> source);

    Id id() const override { return Id::HomePosition; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    State state() const override;
    QString info() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
    Result<Altitude> _computeCoordinateAltitude() const override;
};

class HomePositionUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
public:
    using GeoActionUiAdapter::GeoActionUiAdapter;
};

} // namespace guided_actions
