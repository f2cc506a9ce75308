#pragma once

#include <QGeoCoordinate>
#include <QObject>

/// One aircraft heard over ADS-B, keyed by its ICAO address. Reports from the SBS-1
/// reader and from the vehicles are merged into it field by field.
class ADSBVehicle : public QObject
{
    Q_OBJECT

public:
    enum {
        CallsignAvailable = 1 << 1,
        LocationAvailable = 1 << 2,
        AltitudeAvailable = 1 << 3,
        HeadingAvailable  = 1 << 4,
        AlertAvailable    = 1 << 5,
    };
    // The names the record's availability bits are known by.
    enum {
        HasCallsign = CallsignAvailable,
        HasLocation = LocationAvailable,
        HasAltitude = AltitudeAvailable,
        HasHeading  = HeadingAvailable,
        HasAlert    = AlertAvailable,
    };

    /// One report about an aircraft; availability tells which fields carry data.
    struct VehicleInfo_t {
        uint32_t        icaoAddress = 0;
        QString         callsign;
        QGeoCoordinate  coordinate;
        double          altitude = 0;
        double          heading = 0;
        bool            alert = false;
        uint32_t        availability = 0;
    };

    ADSBVehicle(const VehicleInfo_t& vehicleInfo, QObject* parent);

    Q_PROPERTY(int            icaoAddress READ icaoAddress CONSTANT)
    Q_PROPERTY(QString        callsign    READ callsign    NOTIFY callsignChanged)
    Q_PROPERTY(QGeoCoordinate coordinate  READ coordinate  NOTIFY coordinateChanged)
    Q_PROPERTY(double         altitude    READ altitude    NOTIFY altitudeChanged)
    Q_PROPERTY(double         heading     READ heading     NOTIFY headingChanged)
    Q_PROPERTY(bool           alert       READ alert       NOTIFY alertChanged)

    int            icaoAddress() const { return static_cast<int>(_icaoAddress); }
    QString        callsign() const { return _callsign; }
    QGeoCoordinate coordinate() const { return _coordinate; }
    double         altitude() const { return _altitude; }
    double         heading() const { return _heading; }
    bool           alert() const { return _alert; }

    void update(const VehicleInfo_t& vehicleInfo);

    /// True once no report was applied for more than two minutes.
    bool expired() const;

    static constexpr qint64 expirationTimeoutMs = 120000;

    /// Whether a double moved: not both NaN and not equal under relative comparison.
    static bool doubleChanged(double oldValue, double newValue);

signals:
    void coordinateChanged();
    void callsignChanged();
    void altitudeChanged();
    void headingChanged();
    void alertChanged();

private:
    uint32_t        _icaoAddress;
    QString         _callsign;
    QGeoCoordinate  _coordinate;
    double          _altitude;
    double          _heading;
    bool            _alert = false;
    qint64          _lastUpdateMs = -1;     // TrafficClock time of the last applied report; -1 none
};

Q_DECLARE_METATYPE(ADSBVehicle::VehicleInfo_t)
