#pragma once

// NMEA 0183 sentences as a receiver sends them, a scripted position source that
// stands in for the core plugin's, and a sender of NMEA datagrams on loopback.

#include <QByteArray>
#include <QDateTime>
#include <QGeoPositionInfoSource>
#include <QHostAddress>
#include <QUdpSocket>

#include <cmath>

namespace nmea {

inline QByteArray withChecksum(const QByteArray& body)
{
    uint8_t sum = 0;
    for (char c : body) {
        sum ^= static_cast<uint8_t>(c);
    }
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// The time field of a sentence sent now.
inline QByteArray now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("hhmmss.zzz")).toLatin1();
}

inline QByteArray angle(double degrees, int degreeDigits)
{
    const double magnitude = std::fabs(degrees);
    const int whole = static_cast<int>(magnitude);
    const double minutes = (magnitude - whole) * 60.0;
    return QByteArray::number(whole).rightJustified(degreeDigits, '0')
         + QByteArray::number(minutes, 'f', 6).rightJustified(9, '0');
}

inline QByteArray latitude(double lat)  { return angle(lat, 2) + (lat < 0 ? ",S" : ",N"); }
inline QByteArray longitude(double lon) { return angle(lon, 3) + (lon < 0 ? ",W" : ",E"); }

// RMC: time, date, position; course (degrees) and speed (knots) when given.
inline QByteArray rmc(double lat, double lon, double course = qQNaN(), double knots = qQNaN(),
                      const QByteArray& talker = "GP")
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return withChecksum(talker + "RMC," + now.toString(QStringLiteral("hhmmss.zzz")).toLatin1() + ",A," + latitude(lat) + ","
                        + longitude(lon) + "," + (std::isnan(knots) ? QByteArray() : QByteArray::number(knots, 'f', 2)) + ","
                        + (std::isnan(course) ? QByteArray() : QByteArray::number(course, 'f', 1)) + ","
                        + now.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,,A");
}

// GGA with fix quality 1; separation empty when not a number.
inline QByteArray gga(double lat, double lon, double altitude, double separation, const QByteArray& talker = "GP")
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return withChecksum(talker + "GGA," + now.toString(QStringLiteral("hhmmss.zzz")).toLatin1() + "," + latitude(lat) + ","
                        + longitude(lon) + ",1,08,0.9," + QByteArray::number(altitude, 'f', 1) + ",M,"
                        + (std::isnan(separation) ? QByteArray() : QByteArray::number(separation, 'f', 1)) + ",M,,");
}

} // namespace nmea

// Stands in for a position source the core plugin supplies: the test hands it
// every update it reports.
class ScriptedPositionSource : public QGeoPositionInfoSource
{
    Q_OBJECT
public:
    explicit ScriptedPositionSource(QObject* parent = nullptr) : QGeoPositionInfoSource(parent) {}

    QGeoPositionInfo lastKnownPosition(bool = false) const override { return _last; }
    PositioningMethods supportedPositioningMethods() const override { return methods; }
    int minimumUpdateInterval() const override { return minimumInterval; }
    Error error() const override { return NoError; }

    void deliver(const QGeoPositionInfo& info)
    {
        _last = info;
        emit positionUpdated(info);
    }

    PositioningMethods methods = AllPositioningMethods;
    int minimumInterval = 1000;
    bool running = false;
    int starts = 0;

public slots:
    void startUpdates() override { running = true; starts++; }
    void stopUpdates() override { running = false; }
    void requestUpdate(int = 0) override {}

private:
    QGeoPositionInfo _last;
};

inline QGeoPositionInfo positionInfo(double lat, double lon, double alt = qQNaN())
{
    return QGeoPositionInfo(std::isnan(alt) ? QGeoCoordinate(lat, lon) : QGeoCoordinate(lat, lon, alt),
                            QDateTime::currentDateTimeUtc());
}

// Sends NMEA text from 127.0.0.1 to a port of the station.
class NmeaSender
{
public:
    explicit NmeaSender(quint16 port) : _port(port) { _socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void send(const QByteArray& text) { _socket.writeDatagram(text, QHostAddress::LocalHost, _port); }

private:
    QUdpSocket _socket;
    quint16 _port;
};
