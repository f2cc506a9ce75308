/*
 * Blends samples into the kept latitude and longitude by the gain (with gain 0.25, latitude 10 and
 * sample 12 give 10.5); a reset takes the sample over whole.
 */
#include "FilteredGeoCoordinate2d.h"

bool FilteredGeoCoordinate2d::update(const QGeoCoordinate& sample)
{
    _latitude = (1.0 - _latitudeGain) * _latitude + _latitudeGain * sample.latitude();
    _longitude = (1.0 - _longitudeGain) * _longitude + _longitudeGain * sample.longitude();
    _coordinate.setLatitude(_latitude);
    _coordinate.setLongitude(_longitude);
    return true;
}

bool FilteredGeoCoordinate2d::reset(const QGeoCoordinate& sample)
{
    _latitude = sample.latitude();
    _longitude = sample.longitude();
    _coordinate = sample;
    return true;
}
