/*
 * Declares the port that answers guided-action questions about one vehicle, and a small QObject
 * that hands its capabilities to QML. Many getters return a Result around an optional, so a caller
 * has two cases to handle before using a number: the Result may hold an error, or it may succeed
 * with an empty optional. Private helpers take the operation name with the limit, height or
 * parameter names that tell similar getters apart. Slots take in changes of tethering and vehicle
 * type.
 */
#pragma once

#include "VehicleData.h"

namespace guided_actions {

class VehicleCapabilitiesUiAdapter;

// The vehicle-data port over one vehicle: its kinds from the vehicle, limits and
// defaults from its parameters, its firmware plugin and its feature registry, and the
// altitude frames a tethered or free vehicle accepts.
class VehicleDataImpl : public VehicleData
{
    Q_OBJECT

public:
    // Building can fail, and a constructor has no way to return an error, so callers get a Result
    // to check before they take the pointer.
    static Result<QSharedPointer<VehicleDataImpl>> createShared(Vehicle* vehicle);

    VehicleDataImpl(Vehicle* vehicle, QSharedPointer<VehicleCapabilities>&& capabilities,
                    QSharedPointer<Telemetry>&& telemetry, Altitude::Frames&& frames, QObject* parent = nullptr);

    Vehicle* vehicle() const override { return _vehicle; }
    Result<OptionalAltitude> serviceCeiling() const override;
    Result<OptionalAltitude> defaultTakeoffAltitude() const override;
    Result<OptionalAltitude> minTakeoffAltitude() const override;
    Result<OptionalAltitude> maxTakeoffAltitude() const override;
    Result<OptionalAltitude> vtolTakeoffClimbOutAltitude() const override;
    Result<ConstrainedValue<float>> defaultLoiterRadius() const override;
    Result<float> rtlLoiterRadius() const override;
    Result<ConstrainedValue<float>> defaultSpeed() const override;
    Result<OptionalAltitude> defaultVtolBackTransitionAltitude() const override;
    Result<OptionalAltitude> minVtolBackTransitionAltitude() const override;
    Result<OptionalAltitude> maxVtolBackTransitionAltitude() const override;
    Result<std::optional<double>> defaultClimbRate() const override;
    Result<std::optional<double>> defaultSinkRate() const override;
    Result<OptionalAltitude> rtlAltitude() const override;
    Result<std::optional<double>> batteryRemainingTime() const override;
    Result<std::optional<double>> safeReturnTime() const override;
    Result<bool> secureModeEnabled() const override;

    // The frames a vehicle accepts: home-relative only while it is tethered.
    static Altitude::Frames framesFor(bool tethered);

protected slots:
    void _onVehicleTetheredChanged(bool isTethered);
    void _updateStaticVehicleType();
    void _updateDynamicVehicleType();

private:
    enum class TakeoffLimit { Default, Min, Max };
    Result<OptionalAltitude> _takeoffAltitude(const char* operation, TakeoffLimit limit) const;
    Result<OptionalAltitude> _backTransitionAltitude(const char* operation, double height) const;
    Result<std::optional<double>> _verticalRate(const char* operation, const char* fixedWingPreferred,
                                                const char* fixedWing, const char* multiRotor,
                                                const char* parametersMessage) const;
    // Returns a plain bool, so a caller that gets false still has to build its own error Result.
    bool _parametersReady(const char* operation, const char* message) const;

    // A plain pointer does not reset itself when the vehicle is destroyed, so the vehicle has to
    // outlive the calls made through this port.
    Vehicle* _vehicle;
};

// The vehicle-data port as QML sees it: its capability flags.
class VehicleDataUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::VehicleCapabilitiesUiAdapter* vehicleCapabilities READ vehicleCapabilities CONSTANT)

public:
    explicit VehicleDataUiAdapter(const QSharedPointer<VehicleData>& vehicleData, QObject* parent = nullptr);
    ~VehicleDataUiAdapter() override;

    // Declared CONSTANT without a notify signal: QML may read it once and keep it, so the pointer
    // must not change after construction.
    VehicleCapabilitiesUiAdapter* vehicleCapabilities() const { return _capabilities; }

private:
    VehicleCapabilitiesUiAdapter* _capabilities = nullptr;
};

} // namespace guided_actions
