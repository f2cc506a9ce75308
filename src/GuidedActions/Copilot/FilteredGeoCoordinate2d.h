#pragma once

#include <QGeoCoordinate>

// Exponential smoothing of a coordinate's latitude and longitude, one gain for both;
// the altitude is the one of the last reset.
class FilteredGeoCoordinate2d
{
public:
    explicit FilteredGeoCoordinate2d(double gain) : _latitudeGain(gain), _longitudeGain(gain) {}

    virtual bool update(const QGeoCoordinate& sample);
    virtual bool reset(const QGeoCoordinate& sample);

    const QGeoCoordinate& coordinate() const { return _coordinate; }
    // Makes the coordinate invalid; the filter states stay.
    void invalidate() { _coordinate = QGeoCoordinate(); }

private:
    QGeoCoordinate _coordinate;
    double _latitudeGain;
    double _latitude = 0.0;
    double _longitudeGain;
    double _longitude = 0.0;
};
