#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>
#include <QTimer>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(MissionTimerLog)

class MissionItem;
class Vehicle;

// How long a multi-rotor still needs to fly its mission: each leg a straight flight
// with the vehicle's speed and acceleration limits, plus hold and delay times;
// counted down once a second while the vehicle flies in its mission mode.
class MissionTimer : public QObject
{
    Q_OBJECT

public:
    struct FlightSpeed {
        double hoverSpeed = 1.0;
        double ascentSpeed = 1.0;
        double descentSpeed = 1.0;
        double horizontalAcceleration = 1.0;
        double ascentAcceleration = 1.0;
        double descentAcceleration = 1.0;
    };

    MissionTimer(Vehicle* vehicle, QObject* parent = nullptr);

    void start();
    double remainingMissionTime() const { return _remainingMissionTime; }
    bool   missionTimerActive() const   { return _timer.isActive(); }

    // Seconds along one axis with a trapezoidal speed profile from rest to rest.
    static double calculateFlightTime(double distance, double acceleration, double speed);
    static double estimateTimeToCoordinate(const QGeoCoordinate& from, const QGeoCoordinate& to, const FlightSpeed& speeds);
    double calculateRemainingMissionTime(const QList<MissionItem*>& items, int currentIndex);

signals:
    void remainingMissionTimeChanged();
    void missionTimerActiveChanged();

private slots:
    void _vehicleFlightModeChanged(const QString& flightMode);
    void _currentIndexHandler(int currentIndex);
    void _remainingMissionTimerHandler();

private:
    FlightSpeed _defaultFlightSpeed() const;
    void _setRemainingMissionTime(double value);
    void _recompute();

    QTimer   _timer;
    Vehicle* _vehicle;
    double   _remainingMissionTime = 0;
};
