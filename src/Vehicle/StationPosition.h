#pragma once

#include <QGeoPositionInfo>

// The ground station's own position as the vehicles' services read it (the
// operator location of Remote ID). The program's position manager provides it.
class StationPosition
{
public:
    virtual ~StationPosition() = default;

    // The last update of the running position source, valid or not.
    virtual QGeoPositionInfo lastPositionInfo() const = 0;
    // A satellite fix can be expected from the running source.
    virtual bool isSatelliteBasedPositioningSupported() = 0;
    // Altitude above the WGS-84 ellipsoid in metres, or not-a-number.
    virtual double geoAltitudeWGS84() const = 0;
};
