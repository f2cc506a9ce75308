/*
 * Gives guided actions one interface for asking about a vehicle, independent of where the answers
 * come from. Getters that can fail return a Result, so a caller checks first for an error, then,
 * where there is one, for an empty optional, and only then uses the value. Most change signals
 * carry no value: a listener has to call the matching getter again and be ready for either
 * outcome.
 */
#pragma once

#include "GuidedActions/Utils/Altitude.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

#include <optional>

class Vehicle;

namespace guided_actions {

class Telemetry;
class VehicleCapabilities;

// The vehicle's kinds, limits and defaults as the guided actions ask for them. This
// base keeps what every implementation shares (types, capabilities, telemetry, the
// altitude frames the vehicle accepts); an implementation over a real vehicle answers
// the rest. An empty optional means the vehicle has no such value; an error means the
// value cannot be had now.
class VehicleData : public QObject
{
    Q_OBJECT

public:
    // What the vehicle is built as; None holds until an implementation sets a type.
    enum class StaticVehicleType : int { None = 0, MultiRotor = 1, FixedWing = 2, Vtol = 3, Boat = 4, Other = 5 };
    Q_ENUM(StaticVehicleType)
    enum class DynamicVehicleType : int {
        // How the vehicle moves at present: a VTOL stays Vtol in the static type while this one
        // changes between MultiRotor, VtolInTransition and FixedWing. Value 3 means something
        // different in the two enums, so their integers must not be mixed.
        None = 0,
        MultiRotor = 1,
        FixedWing = 2,
        VtolInTransition = 3,
        Boat = 4,
        Other = 5
    };
    Q_ENUM(DynamicVehicleType)

    using OptionalAltitude = std::optional<Altitude>;

    // Takes over the caller's pointers and frame list, which are left moved-from.
    VehicleData(QSharedPointer<VehicleCapabilities>&& capabilities, QSharedPointer<Telemetry>&& telemetry,
                Altitude::Frames&& frames, QObject* parent = nullptr);
    ~VehicleData() override;

    virtual Vehicle* vehicle() const = 0;
    // Overridable, though the base version cannot fail: it wraps the stored type.
    virtual Result<StaticVehicleType> staticVehicleType() const { return _staticType; }
    virtual Result<DynamicVehicleType> dynamicVehicleType() const { return _dynamicType; }
    virtual const QSharedPointer<VehicleCapabilities>& vehicleCapabilities() const { return _capabilities; }
    virtual const QSharedPointer<Telemetry>& telemetry() const { return _telemetry; }
    virtual Altitude::Frames supportedAltitudeFrames() const { return _frames; }
    virtual Result<void> setSupportedAltitudeFrames(const Altitude::Frames& frames);
    virtual bool altitudeFrameSupported(Altitude::Frame frame) const;
    virtual Result<OptionalAltitude> serviceCeiling() const = 0;
    virtual Result<OptionalAltitude> defaultTakeoffAltitude() const = 0;
    virtual Result<OptionalAltitude> minTakeoffAltitude() const = 0;
    virtual Result<OptionalAltitude> maxTakeoffAltitude() const = 0;
    virtual Result<OptionalAltitude> vtolTakeoffClimbOutAltitude() const = 0;
    // The constrained value carries its permitted minimum and maximum along with the default.
    virtual Result<ConstrainedValue<float>> defaultLoiterRadius() const = 0;
    virtual Result<float> rtlLoiterRadius() const = 0;
    virtual Result<ConstrainedValue<float>> defaultSpeed() const = 0;
    virtual Result<OptionalAltitude> defaultVtolBackTransitionAltitude() const = 0;
    virtual Result<OptionalAltitude> minVtolBackTransitionAltitude() const = 0;
    virtual Result<OptionalAltitude> maxVtolBackTransitionAltitude() const = 0;
    virtual Result<std::optional<double>> defaultClimbRate() const = 0;
    virtual Result<std::optional<double>> defaultSinkRate() const = 0;
    virtual Result<OptionalAltitude> rtlAltitude() const = 0;
    // Battery and return times, radii, speed and secure mode have no change signal here, so they
    // must be read when needed.
    virtual Result<std::optional<double>> batteryRemainingTime() const = 0;
    virtual Result<std::optional<double>> safeReturnTime() const = 0;
    virtual Result<bool> secureModeEnabled() const = 0;

signals:
    // Parameter types are fully qualified because Qt's meta-object system matches them by their
    // written name.
    void staticVehicleTypeChanged(guided_actions::VehicleData::StaticVehicleType type);
    void dynamicVehicleTypeChanged(guided_actions::VehicleData::DynamicVehicleType type);
    void supportedAltitudeFramesChanged(guided_actions::Altitude::Frames frames);
    void serviceCeilingChanged();
    void defaultTakeoffAltitudeChanged();
    void minTakeoffAltitudeChanged();
    void maxTakeoffAltitudeChanged();
    void vtolTakeoffClimbOutAltitudeChanged();
    void defaultVtolBackTransitionAltitudeChanged();
    void minVtolBackTransitionAltitudeChanged();
    void maxVtolBackTransitionAltitudeChanged();
    void defaultClimbRateChanged();
    void defaultSinkRateChanged();
    void rtlAltitudeChanged();

protected:
    void _setStaticVehicleType(StaticVehicleType type);
    void _setDynamicVehicleType(DynamicVehicleType type);

private:
    StaticVehicleType _staticType = StaticVehicleType::None;
    DynamicVehicleType _dynamicType = DynamicVehicleType::None;
    QSharedPointer<VehicleCapabilities> _capabilities;
    QSharedPointer<Telemetry> _telemetry;
    Altitude::Frames _frames;
};

} // namespace guided_actions
