#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class Vehicle;

namespace guided_actions {

// Keeps a take-off that did not end armed from leaving the vehicle in a take-off mode
// on the ground. PX4 takes the take-off command while disarmed and switches to its
// take-off mode; the arming comes after it. When the run ends without the vehicle
// armed (arming refused or unanswered, the run given up), the guard puts the vehicle
// back into the mode it was in before, also when the take-off mode shows only after
// the run ended (a late answer), for a while after the end.
class TakeoffModeGuard : public QObject
{
    Q_OBJECT

public:
    explicit TakeoffModeGuard(QObject* parent = nullptr);

    // A take-off command is about to go to a vehicle: guarded when it is disarmed.
    void takeoffSent(Vehicle* vehicle);
    // The vehicle took the arming, or nothing went out: nothing more to guard.
    void release();
    // The run ended: unless armed, the vehicle is brought out of a take-off mode.
    void runEnded();
    // A new run starts: what the last one left is settled now, nothing is watched.
    void newRun();

    bool guarding() const { return !_vehicle.isNull(); }
    bool watching() const { return _watch.isActive(); }

    // How long after the end of a run a late switch into the take-off mode is undone.
    static constexpr int kWatchMsecs = 15000;

private slots:
    void _check();

private:
    void _stop();
    bool _inTakeoffMode() const;

    QPointer<Vehicle> _vehicle;
    QString _modeBefore;
    bool _ended = false;
    QTimer _watch;
    QMetaObject::Connection _modeConnection;
    QMetaObject::Connection _armedConnection;
};

} // namespace guided_actions
