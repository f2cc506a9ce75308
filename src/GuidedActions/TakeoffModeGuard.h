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
// A take-off that went, however it was started, may end on the ground disarmed by
// another path (an emergency landing, a stall, a forced disarm): PX4 then stays in its
// take-off mode and the next arming would launch the vehicle. The guard watches its
// vehicle for that and sets it to the autopilot's hold.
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
    // From now on, the vehicle disarmed while it shows a take-off mode is set to its hold
    // mode, by the station in control of it.
    void watchDisarming(Vehicle* vehicle);

    bool guarding() const { return !_vehicle.isNull(); }
    bool watching() const { return _watch.isActive(); }

    // How long after the end of a run a late switch into the take-off mode is undone.
    static constexpr int kWatchMsecs = 15000;

private slots:
    void _check();
    void _onWatchedArmedChanged(bool armed);
    void _checkDisarmedInTakeoff();

private:
    void _stop();
    bool _inTakeoffMode() const;
    static bool _inTakeoffMode(const Vehicle* vehicle);

    QPointer<Vehicle> _vehicle;
    QString _modeBefore;
    bool _ended = false;
    QTimer _watch;
    QMetaObject::Connection _modeConnection;
    QMetaObject::Connection _armedConnection;
    QPointer<Vehicle> _watched;
    QMetaObject::Connection _disarmConnection;
};

} // namespace guided_actions
