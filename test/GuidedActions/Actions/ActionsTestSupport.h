/*
 * Provides ports that a test drives by hand, with or without a vehicle behind them. TestPorts
 * builds a matching set: TestTelemetry takes values through setters, TestVehicleData sits on that
 * same telemetry and answers mostly from public fields, and TestAppSettings answers from fields
 * too. Writing a field changes what the next read returns but signals nothing; setters such as
 * setFrame also emit, which lets an existing action react. A field of type Result can hold an
 * error, so a test can make a port fail.
 */
#pragma once

// Ports for the guided actions in tests: the telemetry port fed by hand (or by a real
// vehicle), a vehicle-data port whose limits and defaults a test sets, and settings
// whose values a test sets. The actions under test are the real ones.

#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <QSharedPointer>

#include <optional>

namespace guided_actions_test {

using guided_actions::Altitude;
using guided_actions::ConstrainedValue;

// The using declarations open the base class's setters to tests, which supply position, home,
// heading and the rest through them when there is no vehicle.
class TestTelemetry : public guided_actions::Telemetry
{
public:
    explicit TestTelemetry(Vehicle* vehicle = nullptr,
                           QSharedPointer<guided_actions::Gimbal> gimbal = QSharedPointer<guided_actions::Gimbal>())
        : Telemetry(vehicle, std::move(gimbal), guided_actions::Milliseconds(3000))
    {
    }

    using Telemetry::_setArmed;
    using Telemetry::_setFlightMode;
    using Telemetry::_setFlightTask;
    using Telemetry::_setGroundSpeed;
    using Telemetry::_setHeading;
    using Telemetry::_setHomeLandApproaches;
    using Telemetry::_setHomePosition;
    using Telemetry::_setOrbitExecutionStatus;
    using Telemetry::_setPosition;
};

class TestVehicleData : public guided_actions::VehicleData
{
public:
    // Without a vehicle the base receives an empty capabilities pointer, not an object built over
    // null. The vehicle is kept as a plain pointer and has to outlive this port.
    explicit TestVehicleData(const QSharedPointer<guided_actions::Telemetry>& telemetry, Vehicle* vehicle = nullptr)
        : VehicleData(vehicle ? QSharedPointer<guided_actions::VehicleCapabilities>::create(vehicle)
                              : QSharedPointer<guided_actions::VehicleCapabilities>(),
                      QSharedPointer<guided_actions::Telemetry>(telemetry),
                      Altitude::Frames{Altitude::Frame::Hgt, Altitude::Frame::Agl, Altitude::Frame::Msl,
                                       Altitude::Frame::Rtv}),
          _vehicle(vehicle)
    {
    }

    using VehicleData::_setDynamicVehicleType;
    using VehicleData::_setStaticVehicleType;

    Vehicle* vehicle() const override { return _vehicle; }
    // Three answers are possible: an error when the port fails, an empty optional when no limit is
    // given, and an altitude. Actions tell them apart: a VTOL takeoff without a given minimum
    // falls back to the app settings, while an error stops its initialize.
    Result<OptionalAltitude> serviceCeiling() const override { return ceiling; }
    Result<OptionalAltitude> defaultTakeoffAltitude() const override { return OptionalAltitude(); }
    Result<OptionalAltitude> minTakeoffAltitude() const override { return minTakeoff; }
    Result<OptionalAltitude> maxTakeoffAltitude() const override { return maxTakeoff; }
    Result<OptionalAltitude> vtolTakeoffClimbOutAltitude() const override { return OptionalAltitude(); }
    Result<ConstrainedValue<float>> defaultLoiterRadius() const override { return loiterRadius; }
    Result<float> rtlLoiterRadius() const override { return 80.0f; }
    Result<ConstrainedValue<float>> defaultSpeed() const override { return speed; }
    Result<OptionalAltitude> defaultVtolBackTransitionAltitude() const override { return backTransition; }
    Result<OptionalAltitude> minVtolBackTransitionAltitude() const override { return OptionalAltitude(); }
    Result<OptionalAltitude> maxVtolBackTransitionAltitude() const override { return OptionalAltitude(); }
    Result<std::optional<double>> defaultClimbRate() const override { return climbRate; }
    Result<std::optional<double>> defaultSinkRate() const override { return sinkRate; }
    Result<OptionalAltitude> rtlAltitude() const override { return rtl; }
    Result<std::optional<double>> batteryRemainingTime() const override { return battery; }
    Result<std::optional<double>> safeReturnTime() const override { return safeReturn; }
    Result<bool> secureModeEnabled() const override { return secureMode; }

    Result<OptionalAltitude> ceiling = OptionalAltitude();
    Result<OptionalAltitude> minTakeoff = OptionalAltitude();
    Result<OptionalAltitude> maxTakeoff = OptionalAltitude();
    // Start value, minimum and maximum. An orbit starts at 80 and accepts up to 1000, a figure
    // eight multiplies the three by 2.5, and a VTOL takeoff uses the minimum.
    Result<ConstrainedValue<float>> loiterRadius = ConstrainedValue<float>{80.0f, 20.0f, 1000.0f};
    // The change-speed slider starts at 5 and ends at 10.
    Result<ConstrainedValue<float>> speed = ConstrainedValue<float>{5.0f, 0.1f, 10.0f};
    Result<OptionalAltitude> backTransition = OptionalAltitude();
    Result<std::optional<double>> battery = std::optional<double>();
    Result<std::optional<double>> safeReturn = std::optional<double>();
    Result<std::optional<double>> climbRate = std::optional<double>();
    Result<std::optional<double>> sinkRate = std::optional<double>();
    Result<OptionalAltitude> rtl = OptionalAltitude();
    Result<bool> secureMode = false;

private:
    Vehicle* _vehicle;
};

// Settings a test chooses; each change is announced like the real settings do.
class TestAppSettings : public guided_actions::AppSettingsData
{
public:
    Result<bool> isPilot() const override { return pilot; }
    Result<double> maxDistance() const override { return maxDistanceValue; }
    Result<bool> terrainCollisionCheckEnabled() const override { return terrainChecks; }
    Result<UnitsSettings::HorizontalDistanceUnits> horizontalDistanceUnits() const override { return units; }
    Result<Altitude::Frame> altitudeFrame() const override { return frame; }
    Result<Altitude::ValueType> minAltitudeValue() const override { return minAltitude; }
    Result<Altitude::ValueType> maxAltitudeValue() const override { return maxAltitude; }
    bool mobileOperationsEnabled() const override { return mobileOperations; }
    void setMobileOperationsEnabled(bool enabled) override { mobileOperations = enabled; }
    double abortAltitude() const override { return abort; }

    // The value is stored before the signal, so a listener that reads altitudeFrame() in its slot
    // sees the new frame. The other setters that emit keep the same order.
    void setFrame(Altitude::Frame value)
    {
        frame = value;
        emit altitudeFrameChanged(value);
    }
    // Both limits are stored before the one signal, so a listener that reads the pair again does
    // not meet a new minimum with an old maximum.
    void setLimits(float minimum, float maximum)
    {
        minAltitude = minimum;
        maxAltitude = maximum;
        emit minAltitudeValueChanged(minimum);
    }
    // Emits even when the value is unchanged; distanceLimits in GeoActionsTest uses this to have a
    // point judged again.
    void setMaxDistance(double value)
    {
        maxDistanceValue = value;
        emit maxDistanceChanged(value);
    }

    // The signal carries a plain bool, so an error is stored without an announcement and shows up
    // at the next read.
    void setPilot(const Result<bool>& value)
    {
        pilot = value;
        if (value) {
            emit isPilotChanged(*value);
        }
    }
    void setUnits(UnitsSettings::HorizontalDistanceUnits value)
    {
        units = value;
        emit horizontalDistanceUnitsChanged(value);
    }

    Result<bool> pilot = true;
    bool terrainChecks = false;
    UnitsSettings::HorizontalDistanceUnits units = UnitsSettings::HorizontalDistanceUnitsMeters;
    Altitude::Frame frame = Altitude::Frame::Hgt;
    // The same 2 to 120 as in the slider settings of TestPorts, so the defaults of both agree.
    float minAltitude = 2.0f;
    float maxAltitude = 120.0f;
    double maxDistanceValue = 1000.0;
    bool mobileOperations = false;
    double abort = 100.0;
};

// The ports of one vehicle, and the shared altitude slider.
struct TestPorts
{
    // The slider settings must be ones createShared accepts, because its result is dereferenced at
    // once.
    explicit TestPorts(Vehicle* vehicle = nullptr,
                       QSharedPointer<guided_actions::Gimbal> gimbal = QSharedPointer<guided_actions::Gimbal>())
        : telemetry(new TestTelemetry(vehicle, std::move(gimbal))), vehicleData(new TestVehicleData(telemetry, vehicle)),
          appSettings(new TestAppSettings),
          slider(*guided_actions::AltitudeSlider::createShared(guided_actions::Slider::Settings{1.0f, 2.0f, 120.0f},
                                                               Altitude::Frame::Hgt))
    {
    }

    // Declared ahead of vehicleData, whose constructor takes it: members are initialized in the
    // order of declaration, and swapping the two would hand over a pointer not yet built.
    QSharedPointer<TestTelemetry> telemetry;
    QSharedPointer<TestVehicleData> vehicleData;
    QSharedPointer<TestAppSettings> appSettings;
    // Actions made from the same ports share this slider, so initializing a second action can
    // change limits and value under the first.
    QSharedPointer<guided_actions::AltitudeSlider> slider;
};

} // namespace guided_actions_test
