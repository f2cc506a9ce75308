#pragma once

#include "GuidedActions/Actions/Action.h"

#include <QSharedPointer>

namespace guided_actions {

class AppSettingsData;

// The actions that need no point, slider or record: each sends one command through
// the vehicle-command port, or nothing where the confirmation itself is the work.
class Rtl : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Rtl>> createShared(QObject* parent);
    explicit Rtl(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class Land : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Land>> createShared(QObject* parent);
    explicit Land(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class LandAbort : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<LandAbort>> createShared(QObject* parent);
    explicit LandAbort(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class StartMission : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<StartMission>> createShared(QObject* parent);
    explicit StartMission(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class ResumeMission : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<ResumeMission>> createShared(QObject* parent);
    explicit ResumeMission(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class SetWaypoint : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<SetWaypoint>> createShared(QObject* parent);
    explicit SetWaypoint(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class Disarm : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Disarm>> createShared(QObject* parent);
    explicit Disarm(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class EmergencyStop : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<EmergencyStop>> createShared(QObject* parent);
    explicit EmergencyStop(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class Pause : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Pause>> createShared(QObject* parent);
    explicit Pause(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class VtolTransitionToAero : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<VtolTransitionToAero>> createShared(QObject* parent);
    explicit VtolTransitionToAero(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

class VtolTransitionToHover : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<VtolTransitionToHover>> createShared(QObject* parent);
    explicit VtolTransitionToHover(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};


// Continue Mission sends what Start Mission sends.
class ContinueMission : public StartMission
{
    Q_OBJECT
public:
    static Result<QSharedPointer<ContinueMission>> createShared(QObject* parent);
    explicit ContinueMission(QObject* parent = nullptr) : StartMission(parent) {}
    Id id() const override;
    QString name() const override;
};

// Resume Mission Upload sends nothing, like Resume Mission.
class ResumeMissionUpload : public ResumeMission
{
    Q_OBJECT
public:
    static Result<QSharedPointer<ResumeMissionUpload>> createShared(QObject* parent);
    explicit ResumeMissionUpload(QObject* parent = nullptr) : ResumeMission(parent) {}
    Id id() const override;
    QString name() const override;
};

// Arming is offered in advanced mode only.
class Arm : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Arm>> createShared(QObject* parent);
    explicit Arm(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;
    bool advancedModeOnly() const override { return true; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

// Altitude mode is switched on without a confirmation.
class AltitudeFlightMode : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<AltitudeFlightMode>> createShared(QObject* parent);
    explicit AltitudeFlightMode(QObject* parent = nullptr) : SimpleAction(parent) {}
    Id id() const override;
    QString name() const override;
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::NoConfirmationRequired; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;
};

// Abort climbs away at the operator's abort altitude, read when it is executed; it
// runs without a confirmation.
class Abort : public SimpleAction
{
    Q_OBJECT
public:
    static Result<QSharedPointer<Abort>> createShared(const QSharedPointer<AppSettingsData>& appSettings);
    explicit Abort(const QSharedPointer<AppSettingsData>& appSettings);
    Id id() const override;
    QString name() const override;
    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::NoConfirmationRequired; }

protected:
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override;

private:
    QSharedPointer<AppSettingsData> _appSettings;
};

} // namespace guided_actions
