// The button-action machinery of the keyboard controls: the action catalogue, the
// bindings with their settings keys, and the execution of an action by name.

#include "BasicVehicleControl.h"
#include "SharedButtonActions.h"

#include <QQmlEngine>
#include <QSettings>

#include "JoystickActions.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleHost.h"

Q_LOGGING_CATEGORY(BasicVehicleControlLog, "BasicVehicleControlLog")

const QString BasicVehicleControl::kNoAction = QStringLiteral("No Action");

namespace {

struct FixedAction {
    const char* name;
    bool        canRepeat;
};

const FixedAction kAlwaysActions[] = {
    { "Step Zoom In", true },           { "Step Zoom Out", true },           { "Gimbal Center", false },
    { "Gimbal Pitch 90°", false },      { "Gimbal Pitch 45°", false },       { "Start Recording Video", false },
    { "Stop Recording Video", false },  { "Toggle Recording Video", false }, { "Toggle Camera Mode", false },
    { "Trigger Camera", false },        { "Trigger Camera / Video", false }, { "Continuous Zoom In", true },
    { "Continuous Zoom Out", true },    { "Next Camera", false },            { "Next Custom Act Camera 1", false },
    { "Next Custom Act Camera 2", false }, { "Next Custom Act Camera 3", false }, { "Thermal Next Palette", false },
    { "Toggle Map/Video", false },      { "Arm", false },                    { "Disarm", false },
    { "Toggle Arm", false },            { "Terminate", false },              { "NADIR", false },
    { "FPV", false },
};

const FixedAction kVtolActions[] = { { "VTOL: Fixed Wing", false }, { "VTOL: Multi-Rotor", false } };

const FixedAction kAdvancedActions[] = {
    { "Next Video Stream", false },     { "Previous Video Stream", false },  { "Previous Camera", false },
    { "Gimbal Down", true },            { "Gimbal Up", true },               { "Gimbal Left", true },
    { "Gimbal Right", true },           { "Gimbal Pitching Up", true },      { "Gimbal Pitching Down", true },
    { "Thermal ON/OFF", false },        { "Thermal ON", false },             { "Thermal OFF", false },
    { "Gripper Close", false },         { "Gripper Open", false },           { "Emergency Stop", false },
};

QString settingsGroup(BasicVehicleControl::KeyboardType type)
{
    return QStringLiteral("BasicVehicleControls/") + BasicVehicleControl::keyboardTypeName(type);
}

} // namespace

bool BasicVehicleControl::requiresHold(const QString& action)
{
    return action == QLatin1String("Terminate") || action == QLatin1String("Emergency Stop");
}

QString BasicVehicleControl::keyboardTypeName(KeyboardType type)
{
    switch (type) {
    case BUTTON_MAPPING_LIST_KB: return QStringLiteral("BUTTON_MAPPING_LIST_KB");
    case MANUAL_CONTROL_KB:      return QStringLiteral("MANUAL_CONTROL_KB");
    case PIP_CONTROL_KB:         return QStringLiteral("PIP_CONTROL_KB");
    }
    return QString();
}

BasicVehicleControl::BasicVehicleControl(const KeyboardType& type, int buttonCount, QObject* parent)
    : QObject(parent)
    , _type(type)
    , _buttonCount(buttonCount)
    , _buttonActionArray(buttonCount, nullptr)
    , _assignableButtonActions(new QmlObjectListModel(this))
{
}

BasicVehicleControl::~BasicVehicleControl()
{
    _clearAssignableActions();
}

QStringList BasicVehicleControl::buttonActions() const
{
    QStringList list;
    list.reserve(_buttonCount);
    for (const AssignedButtonAction* binding : _buttonActionArray) {
        list << (binding ? binding->action : kNoAction);
    }
    return list;
}

QString BasicVehicleControl::getButtonAction(int button, bool primaryAction) const
{
    if (!_validButton(button) || !_buttonActionArray[button]) {
        return kNoAction;
    }
    return primaryAction ? _buttonActionArray[button]->action : _buttonActionArray[button]->secondaryAction;
}

AssignedButtonAction* BasicVehicleControl::buttonAction(int button) const
{
    return button >= 0 && button < _buttonCount ? _buttonActionArray[button] : nullptr;
}

bool BasicVehicleControl::_validButton(int button) const
{
    if (button >= 0 && button < _buttonCount) {
        return true;
    }
    qCWarning(BasicVehicleControlLog) << "Checking for invalid button index" << button;
    return false;
}

void BasicVehicleControl::setButtonAction(int button, const QString& action, bool primaryAction)
{
    if (!_validButton(button) || action.isEmpty()) {
        return;
    }
    QSettings settings;
    settings.beginGroup(settingsGroup(_type));
    AssignedButtonAction*& slot = _buttonActionArray[button];
    if (action == kNoAction) {
        if (slot) {
            if (primaryAction) {
                slot->action = kNoAction;
                settings.remove(QStringLiteral("ButtonActionName%1").arg(button));
                settings.remove(QStringLiteral("ButtonActionRepeat%1").arg(button));
            } else {
                slot->secondaryAction = kNoAction;
                settings.remove(QStringLiteral("ButtonSecondaryActionName%1").arg(button));
                settings.remove(QStringLiteral("ButtonSecondaryActionType%1").arg(button));
            }
            if (slot->action == kNoAction && slot->secondaryAction == kNoAction) {
                slot->deleteLater();
                slot = nullptr;
            }
        }
    } else {
        if (!slot) {
            slot = new AssignedButtonAction(this, primaryAction ? action : kNoAction);
            slot->buttonTime.start();
        }
        if (primaryAction) {
            slot->action = action;
            settings.setValue(QStringLiteral("ButtonActionName%1").arg(button), action);
            settings.setValue(QStringLiteral("ButtonActionRepeat%1").arg(button), slot->repeat);
        } else {
            slot->secondaryAction = action;
            settings.setValue(QStringLiteral("ButtonSecondaryActionName%1").arg(button), action);
            settings.setValue(QStringLiteral("ButtonSecondaryActionType%1").arg(button), int(slot->secondaryActionType));
        }
    }
    emit buttonActionsChanged();
}

int BasicVehicleControl::_findAssignableButtonAction(const QString& action) const
{
    if (_assignableButtonActions->count() == 0) {
        qCDebug(BasicVehicleControlLog) << "no assignable buttons, so nothing can be assigned";
        return -1;
    }
    return AssignableButtonAction::indexIn(*_assignableButtonActions, action);
}

AssignableButtonAction* BasicVehicleControl::getAssignableAction(const QString& action) const
{
    const int index = _findAssignableButtonAction(action);
    return index < 0 ? nullptr : qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(index));
}

void BasicVehicleControl::_clearAssignableActions()
{
    _assignableButtonActions->clearAndDeleteContents();
}

void BasicVehicleControl::_setActionTitles()
{
    _availableActionTitles.clear();
    for (int i = 0; i < _assignableButtonActions->count(); ++i) {
        _availableActionTitles << qobject_cast<AssignableButtonAction*>(_assignableButtonActions->get(i))->action();
    }
    std::sort(_availableActionTitles.begin(), _availableActionTitles.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    _availableActionTitles.prepend(kNoAction);
    emit assignableActionsChanged();
}

void BasicVehicleControl::_buildActionList(Vehicle* vehicle)
{
    _clearAssignableActions();
    _flightModes = vehicle ? vehicle->joystickFlightModes() : QStringList();
    _cameraActions = vehicle && vehicle->cameraManager() ? vehicle->cameraManager()->assignableActions() : QStringList();
    for (const QString& mode : qAsConst(_flightModes)) {
        _assignableButtonActions->append(new AssignableButtonAction(this, mode, false));
    }
    for (const QString& action : qAsConst(_cameraActions)) {
        _assignableButtonActions->append(new AssignableButtonAction(this, action, false));
    }
    auto add = [this](const FixedAction* begin, const FixedAction* end) {
        for (const FixedAction* entry = begin; entry != end; ++entry) {
            _assignableButtonActions->append(new AssignableButtonAction(this, QString::fromUtf8(entry->name), entry->canRepeat));
        }
    };
    add(std::begin(kAlwaysActions), std::end(kAlwaysActions));
    if (vehicle && vehicle->vtol()) {
        add(std::begin(kVtolActions), std::end(kVtolActions));
    }
    if (vehicleHost() && vehicleHost()->showAdvancedUI()) {
        add(std::begin(kAdvancedActions), std::end(kAdvancedActions));
    }
    _setActionTitles();
}

bool BasicVehicleControl::_executeButtonAction(const QString& action, bool buttonDown)
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle || action.isEmpty() || action == kNoAction) {
        return false;
    }
    if (!buttonDown) {
        if (action == QLatin1String("Continuous Zoom In") || action == QLatin1String("Continuous Zoom Out")) {
            emit stopContinuousZoom();
            return true;
        }
        if (action == QLatin1String("Gimbal Pitching Up") || action == QLatin1String("Gimbal Pitching Down")) {
            emit stopContinuousGimbalPitch();
            return true;
        }
        // A release of any other known action is part of its key press.
        return _findAssignableButtonAction(action) >= 0;
    }

    if (emitSharedButtonAction(this, action, vehicle->armed(), _flightModes, _cameraActions)) {
        // one of the actions joysticks and keys share
    } else if (action == QLatin1String("Gimbal Pitch 90°")) {
        emit setNadirGimbal();
    } else if (action == QLatin1String("Gimbal Pitch 45°")) {
        emit setFpvGimbal();
    } else if (action == QLatin1String("Thermal ON/OFF")) {
        emit toggleThermal();
    } else if (action == QLatin1String("Thermal ON")) {
        emit switchThermalOn();
    } else if (action == QLatin1String("Thermal OFF")) {
        emit switchThermalOff();
    } else if (action == QLatin1String("Thermal Next Palette")) {
        emit thermalNextPalette();
    } else if (action == QLatin1String("Toggle Map/Video")) {
        emit toggleMapVideo();
    } else if (action == QLatin1String("Next Custom Act Camera 1")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_1);
    } else if (action == QLatin1String("Next Custom Act Camera 2")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_2);
    } else if (action == QLatin1String("Next Custom Act Camera 3")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_3);
    } else if (action == QLatin1String("Terminate") || action == QLatin1String("Emergency Stop")) {
        emit emergencyStop();
    } else if (action == QLatin1String("Gripper Close")) {
        emit gripperAction(GRIPPER_ACTION_GRAB);
    } else if (action == QLatin1String("Gripper Open")) {
        emit gripperAction(GRIPPER_ACTION_RELEASE);
    } else {
        qCDebug(BasicVehicleControlLog) << "unknown action:" << action;
        return false;
    }
    return true;
}

void BasicVehicleControl::registerQml()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    qRegisterMetaType<BasicVehicleControl*>("BasicVehicleControl*");
    qmlRegisterUncreatableType<BasicVehicleControl>("Orvane.BasicVehicleControl", 1, 0, "BasicVehicleControl", QString());
}
