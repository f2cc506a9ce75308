#include "CommandActions.h"

#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/IVehicleCommands.h"

#include <QCoreApplication>

namespace guided_actions {

namespace {
QString actionText(const char* text)
{
    return QCoreApplication::translate("guided_actions::Action", text);
}
} // namespace

#define GUIDED_COMMAND_ACTION_COMMON(ClassName, Title)                                                                 \
    Result<QSharedPointer<ClassName>> ClassName::createShared(QObject* parent)                                       \
    {                                                                                                                  \
        return QSharedPointer<ClassName>(new ClassName(parent));                               \
    }                                                                                                                  \
    Action::Id ClassName::id() const { return Id::ClassName; }                                                         \
    QString ClassName::name() const { return actionText(Title); }

#define GUIDED_COMMAND_ACTION_IMPL(ClassName, Title, call)                                                             \
    GUIDED_COMMAND_ACTION_COMMON(ClassName, Title)                                                                     \
    Result<void> ClassName::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const                     \
    {                                                                                                                  \
        Q_UNUSED(commands)                                                                                             \
        return call;                                                                                                   \
    }

GUIDED_COMMAND_ACTION_IMPL(Rtl, QT_TR_NOOP("Return"), commands->rtl())
GUIDED_COMMAND_ACTION_IMPL(Land, QT_TR_NOOP("Land"), commands->land())
GUIDED_COMMAND_ACTION_IMPL(LandAbort, QT_TR_NOOP("Land Abort"), commands->landAbort())
GUIDED_COMMAND_ACTION_IMPL(StartMission, QT_TR_NOOP("Start Mission"), commands->startMission())
GUIDED_COMMAND_ACTION_IMPL(ResumeMission, QT_TR_NOOP("Resume Mission"), Result<void>())
GUIDED_COMMAND_ACTION_IMPL(SetWaypoint, QT_TR_NOOP("Set Waypoint"), Result<void>())
GUIDED_COMMAND_ACTION_IMPL(Arm, QT_TR_NOOP("Arm"), commands->arm())
GUIDED_COMMAND_ACTION_IMPL(Disarm, QT_TR_NOOP("Disarm"), commands->disarm())
GUIDED_COMMAND_ACTION_IMPL(EmergencyStop, QT_TR_NOOP("Emergency Stop"), commands->emergencyStop())
GUIDED_COMMAND_ACTION_IMPL(Pause, QT_TR_NOOP("Pause"), commands->pause())
GUIDED_COMMAND_ACTION_IMPL(VtolTransitionToAero, QT_TR_NOOP("Transition to Aero"), commands->vtolTransitionToAero())
GUIDED_COMMAND_ACTION_IMPL(VtolTransitionToHover, QT_TR_NOOP("Transition to Hover"), commands->vtolTransitionToHover())
GUIDED_COMMAND_ACTION_IMPL(AltitudeFlightMode, QT_TR_NOOP("Altitude Flight Mode"), commands->altitudeFlightMode())
GUIDED_COMMAND_ACTION_COMMON(ContinueMission, QT_TR_NOOP("Continue Mission"))
GUIDED_COMMAND_ACTION_COMMON(ResumeMissionUpload, QT_TR_NOOP("Resume Mission Upload"))

#undef GUIDED_COMMAND_ACTION_IMPL
#undef GUIDED_COMMAND_ACTION_COMMON

Result<QSharedPointer<Abort>> Abort::createShared(const QSharedPointer<AppSettingsData>& appSettings)
{
    if (!appSettings) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<Abort>(new Abort(appSettings));
}

Abort::Abort(const QSharedPointer<AppSettingsData>& appSettings) : SimpleAction(nullptr), _appSettings(appSettings) {}

Action::Id Abort::id() const
{
    return Id::Abort;
}

QString Abort::name() const
{
    return actionText(QT_TR_NOOP("Abort"));
}

Result<void> Abort::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    return commands->abort(_appSettings->abortAltitude());
}

} // namespace guided_actions
