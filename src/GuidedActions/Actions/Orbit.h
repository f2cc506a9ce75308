/*
 * Declares an orbit action and the adapter that presents it to QML. The action holds the radius
 * together with its limits, and a turning direction that starts clockwise; the setters return a
 * Result, so a caller can be refused. The adapter keeps a shared pointer to the action, which
 * therefore lives at least as long as the adapter, and offers the radius through a control object
 * of its own.
 */
#pragma once

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/GeoAction.h"

namespace guided_actions {

// Circles a point with a radius kept within the vehicle's loiter limits and a
// turning direction; a boat works with the horizontal point only.
class Orbit : public GeoAction
{
    Q_OBJECT

public:
    static Result<QSharedPointer<Orbit>> createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                      const QSharedPointer<VehicleData>& vehicleData,
                                                      const QSharedPointer<AltitudeSlider>& altitudeSlider);

    // Unlike createShared, this takes the altitude frame and the radius limits ready made, so
    // whoever calls it directly must have worked them out first.
    Orbit(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
          const QSharedPointer<AltitudeSlider>& altitudeSlider, const std::optional<Altitude::Frame>& fixedFrame,
          const ConstrainedValue<float>& radius);

    Id id() const override { return Id::Orbit; }
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    QString name() const override;
    Result<void> initialize() override;
    QSharedPointer<ActionData> data() const override;
    Result<void> setData(const QSharedPointer<ActionData>& data) override;

    float radius() const { return _radius.value; }
    // Hands out the value together with its limits, whereas radius() gives the bare number.
    const ConstrainedValue<float>& radiusLimits() const { return _radius; }
    OrbitData::Direction direction() const { return _direction; }
    bool coordinate2dOnly() const { return _coordinate2dOnly; }
    Result<void> setRadius(float radius);
    Result<void> setDirection(OrbitData::Direction direction);

signals:
    void radiusChanged(double radius);
    // The type is written with its namespace because Qt's meta-object system compares type names
    // as text.
    void directionChanged(guided_actions::OrbitData::Direction direction);

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

    ConstrainedValue<float> _radius;
    OrbitData::Direction _direction = OrbitData::Direction::Clockwise;
};

class OrbitUiAdapter : public GeoActionUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::ChockedReal* radius READ radius CONSTANT)
    Q_PROPERTY(guided_actions::OrbitData::Direction direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(bool clockwise READ clockwise WRITE setClockwise NOTIFY directionChanged)

public:
    OrbitUiAdapter(const QSharedPointer<Action>& action, Milliseconds hold, QObject* parent = nullptr);

    ChockedReal* radius() { return &_radiusControl; }
    // direction and clockwise share one notify signal, so a binding to either is refreshed by the
    // same change.
    OrbitData::Direction direction() const;
    void setDirection(OrbitData::Direction direction);
    bool clockwise() const;
    void setClockwise(bool clockwise);

signals:
    void directionChanged(guided_actions::OrbitData::Direction direction);

private:
    QSharedPointer<Orbit> _orbit;
    // Held by value: the pointer from radius() stays the same for the adapter's whole life, as
    // CONSTANT promises, and must not be used after it.
    ChockedReal _radiusControl;
    bool _forcing = false;
};

} // namespace guided_actions
