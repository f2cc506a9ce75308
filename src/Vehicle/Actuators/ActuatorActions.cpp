/*
 * Sends a single configuration command for one actuator output and waits for its answer. trigger()
 * checks that neither this action nor another one sharing the same InFlight is waiting,
 * sendMavlinkRequest() sends and marks both, and _mavCommandResult() clears the marks. An action
 * that is no longer wanted goes through retire(), which delays its deletion while an answer is
 * due.
 */
#include "ActuatorActions.h"

#include <QCoreApplication>

#include "MAVLinkProtocol.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

using namespace ActuatorActions;

QString Config::typeToLabel() const
{
    switch (type) {
    case Type::beep:           return QCoreApplication::translate("ActuatorAction", "Beep");
    case Type::enable3DMode:   return QCoreApplication::translate("ActuatorAction", "3D mode: On");
    case Type::disable3DMode:  return QCoreApplication::translate("ActuatorAction", "3D mode: Off");
    case Type::spinDirection1: return QCoreApplication::translate("ActuatorAction", "Set Spin Direction 1");
    case Type::spinDirection2: return QCoreApplication::translate("ActuatorAction", "Set Spin Direction 2");
    case Type::none:           break;
    }
    return QString();
}

// Without a shared InFlight the action gets its own and then blocks no other action.
Action::Action(QObject* parent, const Config& action, const QString& label, int outputFunction, Vehicle* vehicle,
               std::shared_ptr<InFlight> inFlight)
    : QObject(parent)
    , _label(label)
    , _outputFunction(outputFunction)
    , _type(action.type)
    , _vehicle(vehicle)
    , _inFlight(inFlight ? std::move(inFlight) : std::make_shared<InFlight>())
{
}

void Action::trigger()
{
    if (_commandInProgress) {
        return;
    }
    if (_inFlight->action && _inFlight->action != this) {
        // Another action of this vehicle waits for its answer; an answer could not be told apart.
        qCDebug(ActuatorsConfigLog) << "Actuator action not sent, another is waiting for its answer:" << _inFlight->action->label();
        return;
    }
    sendMavlinkRequest();
}

void Action::sendMavlinkRequest()
{
    qCDebug(ActuatorsConfigLog) << "Sending actuator action, function:" << _outputFunction << "type:" << static_cast<int>(_type);
    MAVLinkProtocol* mavlink = _vehicle ? _vehicle->mavlinkProtocol() : nullptr;
    // Nothing is marked as waiting here, since no answer would come to clear it.
    if (!mavlink) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle, MAV_CMD_CONFIGURE_ACTUATOR);
    payload.showError = false;
    // The enum's number goes on the wire, for example beep as 1, so the values must not be
    // renumbered.
    payload.param1 = static_cast<float>(_type);
    // Function 101 goes out as 1101.
    payload.param5 = 1000 + _outputFunction;
    mavlink->sendMavCommand(payload);
    _commandInProgress = true;
    _inFlight->action = this;
}

// Results of other vehicles or commands, and ones that come while this action awaits nothing, are
// passed over.
void Action::_mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)
{
    Q_UNUSED(component)
    if (!_vehicle || vehicleId != _vehicle->id() || command != MAV_CMD_CONFIGURE_ACTUATOR || !_commandInProgress) {
        return;
    }
    _commandInProgress = false;
    if (_inFlight->action == this) {
        _inFlight->action.clear();
    }
    if (!noReponseFromVehicle && result != MAV_RESULT_ACCEPTED) {
        vehicleHost()->showAppMessage(tr("Actuator action command failed"));
    }
    if (_retired) {
        // The slot is still running, so the deletion waits for the event loop.
        deleteLater();
    }
}

void Action::retire()
{
    // May delete the object at once, so the caller must not touch the pointer afterwards.
    _retired = true;
    if (!_commandInProgress) {
        delete this;
    }
}

ActionGroup::ActionGroup(QObject* parent, const QString& label, Config::Type type)
    : QObject(parent)
    , _label(label)
    , _actions(new QmlObjectListModel(this))
    , _type(type)
{
}

void ActionGroup::addAction(Action* action)
{
    _actions->append(action);
}
