#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(VehicleObjectAvoidanceLog)

class Vehicle;

// What the vehicle reports of its obstacle sensing: whether the avoidance sensor is
// present, enabled and healthy (SYS_STATUS), and the obstacles around it as twelve
// sectors with three coloured rings each (OBSTACLE_DISTANCE).
class VehicleObjectAvoidance : public QObject
{
    Q_OBJECT

public:
    enum Colors { OA_COLOR_TRANSPARENT = 0, OA_COLOR_RED, OA_COLOR_ORANGE, OA_COLOR_GREEN, OA_COLOR_GREY };
    Q_ENUM(Colors)

    Q_PROPERTY(bool       present        READ present        NOTIFY statusChanged)
    Q_PROPERTY(Colors     statusColor    READ statusColor    NOTIFY statusChanged)
    Q_PROPERTY(QString    statusText     READ statusText     NOTIFY statusChanged)
    Q_PROPERTY(QList<int> colorDistances READ colorDistances NOTIFY objectColorDistancesChanged)

    VehicleObjectAvoidance(Vehicle* vehicle, QObject* parent);

    bool        present() const         { return _present; }
    Colors      statusColor() const     { return _statusColor; }
    QString     statusText() const      { return _statusText; }
    QList<int>  colorDistances() const  { return _colorDistances; }

    void updateSysStatus(mavlink_sys_status_t* sysStatus);
    void distanceRepresentation(mavlink_obstacle_distance_t* obstacleDistance);

    // Collision prevention on at the given distance (metres), and off.
    Q_INVOKABLE void start(int minDistance);
    Q_INVOKABLE void stop();

signals:
    void presentChanged(bool present);
    void statusChanged();
    void objectColorDistancesChanged();

private:
    static constexpr int kDistanceCount = 72;   // entries of OBSTACLE_DISTANCE
    // Most bearings a message may describe (a tenth of a degree each); a finer increment
    // would have the station build and scan a ring of any size the sender names.
    static constexpr int kMaxBearingCount = 3600;

    QList<int> _computeDistanceUi(QVector<float>& bearings, double increment, double maxDistance, double minDistance) const;
    void       _computeColor(QList<int>& rings, float value, double maxDistance, double minDistance) const;
    class Fact* _cpDist() const;

    Vehicle*    _vehicle;
    QList<int>  _colorDistances;
    bool        _present = false;
    bool        _enabled = false;
    bool        _healthy = false;
    Colors      _statusColor = OA_COLOR_GREY;
    QString     _statusText = QStringLiteral("N.A.");
};
