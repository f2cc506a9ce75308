#include "MissionVerdict.h"

#include "MAVLinkLib.h"
#include "MissionManager.h"
#include "Vehicle.h"

#include <QStringList>

namespace {

// An event's text may go on with its description, after a line break.
QString firstLine(const QString& text)
{
    return text.left(text.indexOf(QLatin1String("<br/>"))).trimmed();
}

} // namespace

MissionVerdict::MissionVerdict(MissionManager* manager, Vehicle* vehicle)
    : QObject(manager)
    , _manager(manager)
    , _vehicle(vehicle)
{
    _awaitTimer.setSingleShot(true);
    _awaitTimer.setInterval(kAwaitMsecs);
    connect(&_awaitTimer, &QTimer::timeout, this, [this]() { _set(false, _refusal); });
    connect(manager, &PlanManager::sendComplete, this, &MissionVerdict::_uploadEnded);
    connect(manager, &PlanManager::removeAllComplete, this, [this](bool error) {
        if (!error) {
            _missionReplaced();
        }
    });
    // Another station changed the vehicle's mission.
    connect(manager, &PlanManager::opaqueIdChanged, this, &MissionVerdict::_missionReplaced);
    if (vehicle) {
        connect(vehicle, &Vehicle::textMessageReceived, this,
                [this](int, int componentId, int severity, const QString& text) { _textReceived(componentId, severity, text); });
    }
}

bool MissionVerdict::isRefusalText(const QString& text)
{
    const QString said = firstLine(text);
    // The words PX4's mission check uses when it fails: most begin "Mission rejected",
    // the geofence and distance checks name the waypoint instead.
    static const QStringList beginnings = {
        QStringLiteral("Mission rejected"),
        QStringLiteral("Geofence violation for waypoint"),
        QStringLiteral("Geofence requires a valid home position"),
        QStringLiteral("First waypoint too far away"),
        QStringLiteral("Distance between waypoints too far"),
        QStringLiteral("Distance between waypoint and gate too close"),
    };
    for (const QString& beginning : beginnings) {
        if (said.startsWith(beginning, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void MissionVerdict::uploadStarted()
{
    _uploading = true;
    _refusalDuringUpload.clear();
    _awaitTimer.stop();
    // The mission that was refused is being replaced.
    _set(true, QString());
}

void MissionVerdict::_uploadEnded(bool error)
{
    if (!_uploading) {
        return;
    }
    _uploading = false;
    if (error) {
        // The vehicle's mission is whatever it was; nothing more is awaited of it.
        _set(false, QString());
        return;
    }
    if (!_refusalDuringUpload.isEmpty()) {
        _set(false, _refusalDuringUpload);
        return;
    }
    _awaitTimer.start();
    _set(true, QString());
}

void MissionVerdict::_missionReplaced()
{
    if (_uploading) {
        return;
    }
    _awaitTimer.stop();
    _set(false, QString());
}

void MissionVerdict::_textReceived(int componentId, int severity, const QString& text)
{
    // Only the autopilot judges its mission, in a warning or worse, from its own sender
    // (another program on the link may use the vehicle's system id).
    if (!_vehicle || severity > MAV_SEVERITY_WARNING || !_vehicle->messageFromAutopilotSender()) {
        return;
    }
    if (componentId != MAV_COMP_ID_AUTOPILOT1 && componentId != _vehicle->defaultComponentId()) {
        return;
    }
    if (!isRefusalText(text)) {
        return;
    }
    const QString said = firstLine(text);
    if (_uploading) {
        if (_refusalDuringUpload.isEmpty()) {
            _refusalDuringUpload = said;
        }
        return;
    }
    // The first verdict on a mission stands: PX4 checks again when its home moves and
    // says the same, or says more of the same mission.
    if (!_refusal.isEmpty()) {
        return;
    }
    _awaitTimer.stop();
    _set(false, said);
}

void MissionVerdict::_set(bool awaiting, const QString& refusal)
{
    if (awaiting == _awaiting && refusal == _refusal) {
        return;
    }
    _awaiting = awaiting;
    _refusal = refusal;
    emit changed();
}
