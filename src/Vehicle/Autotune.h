#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"

class Vehicle;

// Runs the autopilot's in-flight tuning of its attitude controllers: the enable command
// is sent once a second while tuning runs, and each acknowledgement's progress becomes
// a status text and a progress fraction for the UI.
class Autotune : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool    autotuneEnabled    READ autotuneEnabled    NOTIFY autotuneChanged)
    Q_PROPERTY(bool    autotuneInProgress READ autotuneInProgress NOTIFY autotuneChanged)
    Q_PROPERTY(float   autotuneProgress   READ autotuneProgress   NOTIFY autotuneChanged)
    Q_PROPERTY(QString autotuneStatus     READ autotuneStatus     NOTIFY autotuneChanged)

public:
    static constexpr int kRequestIntervalMsecs = 1000;

    explicit Autotune(Vehicle* vehicle);

    Q_INVOKABLE void autotuneRequest();

    bool    autotuneEnabled() const;
    bool    autotuneInProgress() const  { return _autotuneInProgress; }
    float   autotuneProgress() const    { return _autotuneProgress; }
    QString autotuneStatus() const      { return _autotuneStatus; }

    void startTimers()  { _timer.start(); }
    void stopTimers()   { _timer.stop(); }

public slots:
    void handleEnabled();
    void sendMavlinkRequest();

private slots:
    void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int progress);

signals:
    void autotuneChanged();

private:
    void _handleProgress(uint8_t progress);
    void _endRun(const QString& status);

    Vehicle*    _vehicle;
    bool        _autotuneInProgress = false;
    float       _autotuneProgress = 0;
    QString     _autotuneStatus;
    bool        _disarmMessageShown = false;
    QTimer      _timer;
};
