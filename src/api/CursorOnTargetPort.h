#pragma once

class Vehicle;

/// What the build's QML interface asks of the Cursor-on-Target service it makes: the
/// vehicles that come and go, and the switch of its icons on the map.
class CursorOnTargetPort
{
public:
    virtual ~CursorOnTargetPort() = default;

    virtual void trackVehicle(Vehicle* vehicle) = 0;
    virtual void removeVehicle(Vehicle* vehicle) = 0;
    virtual bool isShowing() const = 0;
    virtual void toggleShow() = 0;
};
