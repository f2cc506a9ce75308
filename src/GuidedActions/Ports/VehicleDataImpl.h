#pragma once

#include "GuidedActions/Ports/VehicleData.h"

namespace guided_actions {

// The vehicle-data port over a live vehicle: its kinds follow the vehicle; the limits
// and defaults that come from its parameters are answered as not available until the
// vehicle provides them here.
class VehicleDataImpl : public VehicleData
{
    Q_OBJECT

public:
    static Result<QSharedPointer<VehicleData>> createShared(Vehicle* vehicle);

    VehicleDataImpl(Vehicle* vehicle, QSharedPointer<VehicleCapabilities>&& capabilities,
                    QSharedPointer<Telemetry>&& telemetry, QObject* parent = nullptr);

    Vehicle* vehicle() const override { return _vehicle; }
    Result<OptionalAltitude> serviceCeiling() const override { return OptionalAltitude(); }
    Result<OptionalAltitude> defaultTakeoffAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<OptionalAltitude> minTakeoffAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<OptionalAltitude> maxTakeoffAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<OptionalAltitude> vtolTakeoffClimbOutAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<ConstrainedValue<float>> defaultLoiterRadius() const override
    {
        return unavailable<ConstrainedValue<float>>();
    }
    Result<float> rtlLoiterRadius() const override { return unavailable<float>(); }
    Result<ConstrainedValue<float>> defaultSpeed() const override { return unavailable<ConstrainedValue<float>>(); }
    Result<OptionalAltitude> defaultVtolBackTransitionAltitude() const override
    {
        return unavailable<OptionalAltitude>();
    }
    Result<OptionalAltitude> minVtolBackTransitionAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<OptionalAltitude> maxVtolBackTransitionAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<std::optional<double>> defaultClimbRate() const override { return unavailable<std::optional<double>>(); }
    Result<std::optional<double>> defaultSinkRate() const override { return unavailable<std::optional<double>>(); }
    Result<OptionalAltitude> rtlAltitude() const override { return unavailable<OptionalAltitude>(); }
    Result<std::optional<double>> batteryRemainingTime() const override
    {
        return unavailable<std::optional<double>>();
    }
    Result<std::optional<double>> safeReturnTime() const override { return unavailable<std::optional<double>>(); }
    Result<bool> secureModeEnabled() const override { return false; }

private slots:
    void _updateTypes();

private:
    template <typename T>
    static Result<T> unavailable()
    {
        return tl::make_unexpected(util::Error(Error::Code::VehicleParametersUnavailable));
    }

    Vehicle* _vehicle;
};

} // namespace guided_actions
