#pragma once

#include <QGeoCoordinate>
#include <QObject>

class Vehicle;

/// A region of interest chosen on the map: points the vehicle's gimbal at the spot, at
/// the terrain's height there. Through the current camera when the vehicle has one (the
/// camera may switch to its point-of-interest mode first), else through the gimbal
/// manager itself.
class GimbalRoiTarget : public QObject
{
    Q_OBJECT

public:
    explicit GimbalRoiTarget(QObject* parent = nullptr);

    /// False when the vehicle has no gimbal that takes a region of interest, or the
    /// coordinate is not valid: nothing is sent then.
    Q_INVOKABLE bool pointAt(Vehicle* vehicle, const QGeoCoordinate& coordinate);
};
