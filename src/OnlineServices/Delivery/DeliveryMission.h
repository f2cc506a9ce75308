#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(DeliveryManagerLog)

// One delivery the cloud offers a vehicle, as read from one object of the cloud's
// mission list: its id, the drop-off point with a one-line address for the operator, and
// the distance from where the vehicle was when the offer came in. Decided once, at
// construction; an object that is not understood gives an invalid record.
class DeliveryMission : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString        address          READ address          CONSTANT)
    Q_PROPERTY(QGeoCoordinate deliveryLocation READ deliveryLocation CONSTANT)
    Q_PROPERTY(double         distance         READ distance         CONSTANT)

public:
    DeliveryMission(const QJsonObject& json, const QGeoCoordinate& vehiclePosition, QObject* parent = nullptr);

    bool           isValid() const          { return _valid; }
    QString        id() const               { return _id; }
    QString        address() const          { return _address; }
    QGeoCoordinate deliveryLocation() const { return _deliveryLocation; }
    // Metres from the vehicle to the drop-off; 0 without either position.
    double         distance() const         { return _distance; }

private:
    void _parseJson(const QJsonObject& json);
    bool _parseDropOff(const QJsonObject& command);

    QString        _id;
    QGeoCoordinate _deliveryLocation;
    QString        _address;
    bool           _valid = false;
    QGeoCoordinate _vehiclePosition;
    double         _distance = 0;
};
