#pragma once

#include <QNmeaPositionInfoSource>

// An NMEA position source that also keeps the geoid separation (height of the
// geoid above the WGS-84 ellipsoid) of the receiver's last GGA sentence.
class QNmeaPositionInfoSourceExt : public QNmeaPositionInfoSource
{
public:
    using QNmeaPositionInfoSource::QNmeaPositionInfoSource;

    // Not-a-number until a GGA sentence carries one.
    double geoidSeparation() const { return _geoidSeparation; }

    // Field 11 of a GGA sentence (any talker) as a number, or false.
    static bool ggaGeoidSeparation(const char* data, int size, double* separation);

protected:
    bool parsePosInfoFromNmeaData(const char* data, int size, QGeoPositionInfo* posInfo, bool* hasFix) override;

private:
    double _geoidSeparation = qQNaN();
};
