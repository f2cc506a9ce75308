#pragma once

#include <QGeoPositionInfoSource>
#include <QTimer>

class MultiVehicleManager;
class Vehicle;

// A position source that walks slowly away from a start point (0.5 m/s towards
// north-east, 0.1 m/s up): a fixed point, or the home position of the vehicle
// that connected last.
class SimulatedPosition : public QGeoPositionInfoSource
{
    Q_OBJECT

public:
    // vehicles may be null: the walk then keeps its fixed start point.
    explicit SimulatedPosition(MultiVehicleManager* vehicles, QObject* parent = nullptr);

    QGeoPositionInfo lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override;
    int minimumUpdateInterval() const override;
    Error error() const override;

    // The timer's interval (ms).
    int tickInterval() const { return _updateTimer.interval(); }

public slots:
    void startUpdates() override;
    void stopUpdates() override;
    void requestUpdate(int timeout = 5000) override;

private slots:
    void _updatePosition();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleHomePositionChanged(QGeoCoordinate homePosition);

private:
    QTimer _updateTimer;
    QGeoPositionInfo _lastPosition;
};
