#include "BasicVehicleControl.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QSettings>

#include "JoystickActions.h"
#include "Vehicle.h"
#include "VehicleHost.h"

Q_LOGGING_CATEGORY(BasicVehicleControlLog, "BasicVehicleControlLog")

const char* const BasicVehicleControl::_buttonActionNone = "No Action";
const char* const BasicVehicleControl::_buttonActionAbort = "Abort";
const char* const BasicVehicleControl::_buttonActionEmergencyStop = "Emergency Stop";

namespace {

const QString kNone = QStringLiteral("No Action");

struct FixedAction {
    const char* name;
    bool        canRepeat;
};

// Offered with or without a vehicle.
const FixedAction kAlwaysActions[] = {
    { "Step Zoom In", true },           { "Step Zoom Out", true },           { "Gimbal Center", false },
    { "Start Recording Video", false }, { "Stop Recording Video", false },   { "Toggle Recording Video", false },
    { "Toggle Camera Mode", false },    { "Trigger Camera", false },         { "Trigger Camera / Video", false },
    { "Continuous Zoom In", true },     { "Continuous Zoom Out", true },     { "Next Camera", false },
    { "Thermal Next Palette", false },  { "Toggle Map/Video", false },       { "Arm", false },
    { "Disarm", false },                { "Toggle Arm", false },             { "Abort", false },
    { "No Action", false },             { "NADIR", false },                  { "FPV", false },
};

const FixedAction kVtolActions[] = { { "VTOL: Fixed Wing", false }, { "VTOL: Multi-Rotor", false } };

const FixedAction kAdvancedActions[] = {
    { "Next Video Stream", false },     { "Previous Video Stream", false },  { "Previous Camera", false },
    { "Gimbal Down", true },            { "Gimbal Up", true },               { "Gimbal Left", true },
    { "Gimbal Right", true },           { "Gimbal Pitching Up", true },      { "Gimbal Pitching Down", true },
    { "Thermal ON/OFF", false },        { "Thermal ON", false },             { "Thermal OFF", false },
    { "Emergency Stop", false },        { "Gripper Close", false },          { "Gripper Open", false },
};

bool is(const QString& action, const char* name) { return action == QLatin1String(name); }

} // namespace

BasicVehicleControl::BasicVehicleControl(KeyboardType keyboardType, int totalButtonCount, QObject* parent)
    : QObject(parent)
    , _assignableButtonActions(this)
    , _buttonActionArray(qMax(0, totalButtonCount), nullptr)
    , _keyboardType(keyboardType)
    , _totalButtonCount(qMax(0, totalButtonCount))
{
    _holdTimer.setSingleShot(true);
    _holdTimer.setInterval(kHoldToFireMsecs);
    connect(&_holdTimer, &QTimer::timeout, this, &BasicVehicleControl::_holdElapsed);
}

BasicVehicleControl::~BasicVehicleControl()
{
    _assignableButtonActions.clearAndDeleteContents();
    for (AssignedButtonAction*& binding : _buttonActionArray) {
        delete binding;
        binding = nullptr;
    }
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

QString BasicVehicleControl::settingsGroup() const
{
    const QMetaEnum types = QMetaEnum::fromType<KeyboardType>();
    return QStringLiteral("BasicVehicleControls/") + QString::fromLatin1(types.valueToKey(_keyboardType));
}

bool BasicVehicleControl::_validButton(int button) const
{
    if (button >= 0 && button < _totalButtonCount) {
        return true;
    }
    qCWarning(BasicVehicleControlLog) << "Checking for invalid button index" << button;
    return false;
}

QStringList BasicVehicleControl::buttonActions() const
{
    QStringList list;
    list.reserve(_totalButtonCount);
    for (int button = 0; button < _totalButtonCount; ++button) {
        list << getButtonAction(button, true);
    }
    return list;
}

QString BasicVehicleControl::getButtonAction(int button, bool primaryAction) const
{
    if (_validButton(button) && _buttonActionArray[button]) {
        const AssignedButtonAction* binding = _buttonActionArray[button];
        return primaryAction ? binding->action : binding->secondaryAction;
    }
    return kNone;
}

bool BasicVehicleControl::getButtonRepeat(int button) const
{
    return button >= 0 && button < _totalButtonCount && _buttonActionArray[button] && _buttonActionArray[button]->repeat;
}

int BasicVehicleControl::_findAssignableButtonAction(const QString& action) const
{
    if (_assignableButtonActions.count() == 0) {
        qCDebug(BasicVehicleControlLog) << "no assignable buttons, so nothing can be assigned";
    }
    for (int i = 0; i < _assignableButtonActions.count(); ++i) {
        if (static_cast<const AssignableButtonAction*>(_assignableButtonActions[i])->action() == action) {
            return i;
        }
    }
    return -1;
}

AssignableButtonAction* BasicVehicleControl::getAssignableAction(const QString& action) const
{
    const int index = _findAssignableButtonAction(action);
    if (index < 0) {
        return nullptr;
    }
    return const_cast<AssignableButtonAction*>(static_cast<const AssignableButtonAction*>(_assignableButtonActions[index]));
}

void BasicVehicleControl::_buildActionList(Vehicle* vehicle)
{
    if (_assignableButtonActions.count() > 0) {
        _assignableButtonActions.clearAndDeleteContents();
    }
    _availableActionTitles.clear();

    auto add = [this](const QString& name, bool canRepeat) {
        _assignableButtonActions.append(new AssignableButtonAction(this, name, canRepeat));
    };
    auto addAll = [&add](const FixedAction* begin, const FixedAction* end) {
        for (const FixedAction* entry = begin; entry != end; ++entry) {
            add(QString::fromUtf8(entry->name), entry->canRepeat);
        }
    };

    if (vehicle) {
        const QStringList modes = vehicle->joystickFlightModes();
        qCDebug(BasicVehicleControlLog) << "BasicVehicleControl available flight modes: " << modes;
        for (const QString& mode : modes) {
            add(mode, false);
        }
        if (OrvCameraManager* cameras = vehicle->cameraManager()) {
            for (const QString& action : cameras->assignableActions()) {
                qCDebug(BasicVehicleControlLog) << "Adding camera action:" << action;
                add(action, false);
            }
        }
    }
    addAll(std::begin(kAlwaysActions), std::end(kAlwaysActions));
    if (vehicle && vehicle->vtol()) {
        addAll(std::begin(kVtolActions), std::end(kVtolActions));
    }
    if (vehicleHost()->showAdvancedUI()) {
        addAll(std::begin(kAdvancedActions), std::end(kAdvancedActions));
    }
    if (vehicle && vehicle->rover()) {
        add(QStringLiteral("Manual"), false);
    }

    for (int i = 0; i < _assignableButtonActions.count(); ++i) {
        _availableActionTitles << static_cast<const AssignableButtonAction*>(_assignableButtonActions[i])->action();
    }
    std::sort(_availableActionTitles.begin(), _availableActionTitles.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    _availableActionTitles.prepend(kNone);
    emit assignableActionsChanged();
}

bool BasicVehicleControl::_executeButtonAction(const QString& action, bool buttonDown)
{
    if (!buttonDown && is(action, _buttonActionEmergencyStop) && _emergencyStopHeld) {
        // Let go: a hold not yet complete ends without effect.
        _emergencyStopHeld = false;
        _holdTimer.stop();
        return true;
    }
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle || action == kNone) {
        return false;
    }

    if (!buttonDown) {
        if (is(action, "Continuous Zoom In") || is(action, "Continuous Zoom Out")) {
            emit stopContinuousZoom();
            return true;
        }
        if (is(action, "Gimbal Pitching Up") || is(action, "Gimbal Pitching Down")) {
            emit stopContinuousGimbalPitch();
            return true;
        }
        return false;
    }

    if (is(action, "Arm")) {
        emit setArmed(true);
    } else if (is(action, "Disarm")) {
        emit setArmed(false);
    } else if (is(action, "Toggle Arm")) {
        emit setArmed(!vehicle->armed());
    } else if (is(action, "VTOL: Fixed Wing")) {
        emit setVtolInFwdFlight(true);
    } else if (is(action, "VTOL: Multi-Rotor")) {
        emit setVtolInFwdFlight(false);
    } else if (vehicle->joystickFlightModes().contains(action)) {
        emit setFlightMode(action);
    } else if (vehicle->cameraManager() && vehicle->cameraManager()->assignableActions().contains(action)) {
        emit cameraAction(action);
    } else if (is(action, "Continuous Zoom In")) {
        emit startContinuousZoom(1);
    } else if (is(action, "Continuous Zoom Out")) {
        emit startContinuousZoom(-1);
    } else if (is(action, "Step Zoom In")) {
        emit stepZoom(1);
    } else if (is(action, "Step Zoom Out")) {
        emit stepZoom(-1);
    } else if (is(action, "NADIR")) {
        emit setNadirGimbal();
        emit startContinuousZoom(-1);
    } else if (is(action, "FPV")) {
        emit setFpvGimbal();
        emit startContinuousZoom(-1);
    } else if (is(action, "Next Video Stream")) {
        emit stepStream(1);
    } else if (is(action, "Previous Video Stream")) {
        emit stepStream(-1);
    } else if (is(action, "Next Camera")) {
        emit stepCamera(1);
    } else if (is(action, "Previous Camera")) {
        emit stepCamera(-1);
    } else if (is(action, "Trigger Camera")) {
        emit triggerCamera();
    } else if (is(action, "Toggle Camera Mode")) {
        emit toggleCameraMode();
    } else if (is(action, "Start Recording Video")) {
        emit startVideoRecord();
    } else if (is(action, "Stop Recording Video")) {
        emit stopVideoRecord();
    } else if (is(action, "Toggle Recording Video")) {
        emit toggleVideoRecord();
    } else if (is(action, "Trigger Camera / Video")) {
        emit triggerCamToggleVid();
    } else if (is(action, "Gimbal Up")) {
        _pitchStep(1);
    } else if (is(action, "Gimbal Down")) {
        _pitchStep(-1);
    } else if (is(action, "Gimbal Left")) {
        _yawStep(-1);
    } else if (is(action, "Gimbal Right")) {
        _yawStep(1);
    } else if (is(action, "Gimbal Center")) {
        emit centerGimbal();
    } else if (is(action, "Gimbal Pitching Up")) {
        emit startContinuousGimbalPitch(1);
    } else if (is(action, "Gimbal Pitching Down")) {
        emit startContinuousGimbalPitch(-1);
    } else if (is(action, "Thermal ON/OFF")) {
        emit toggleThermal();
    } else if (is(action, "Thermal ON")) {
        emit switchThermalOn();
    } else if (is(action, "Thermal OFF")) {
        emit switchThermalOff();
    } else if (is(action, "Thermal Next Palette")) {
        emit thermalNextPalette();
    } else if (is(action, "Toggle Map/Video")) {
        emit toggleMapVideo();
    } else if (is(action, "Next Custom Act Camera 1")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_1);
    } else if (is(action, "Next Custom Act Camera 2")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_2);
    } else if (is(action, "Next Custom Act Camera 3")) {
        emit nextCameraCustomAction(Camera::CUSTOM_ACTION_3);
    } else if (is(action, _buttonActionEmergencyStop)) {
        // Fires once the key has been held for the whole interval; further presses
        // before the key is let go change nothing.
        if (!_emergencyStopHeld) {
            _emergencyStopHeld = true;
            _holdTimer.start();
        }
    } else if (is(action, "Gripper Close")) {
        emit gripperAction(GRIPPER_ACTION_GRAB);
    } else if (is(action, "Gripper Open")) {
        emit gripperAction(GRIPPER_ACTION_RELEASE);
    } else if (is(action, _buttonActionAbort)) {
        if (vehicle->flying()) {
            // The abort runs through the guided actions' confirmation, which this
            // version does not have.
            vehicleHost()->showMessage(tr("Abort is not available in this version: it needs the guided actions."),
                                       VehicleHost::MessageNormal, VehicleHost::MessageCategoryNone);
        } else {
            vehicleHost()->showMessage(tr("Abort action is only available during flight."), VehicleHost::MessageNormal,
                                       VehicleHost::MessageCategoryNone);
        }
    } else {
        qCDebug(BasicVehicleControlLog) << "_buttonAction unknown action:" << action;
        return false;
    }
    return true;
}

void BasicVehicleControl::_holdElapsed()
{
    if (_activeVehicle) {
        emit emergencyStop();
    }
}

void BasicVehicleControl::setButtonAction(int button, const QString& action, bool primaryAction)
{
    if (!_validButton(button) || action.isEmpty()) {
        qCWarning(BasicVehicleControlLog) << "set Button Action failed... INDEX ISSUE" << button;
        return;
    }
    qCInfo(BasicVehicleControlLog) << "set Button Action:" << button << action;

    QSettings settings;
    settings.beginGroup(settingsGroup());
    const QString n = QString::number(button);
    AssignedButtonAction*& slot = _buttonActionArray[button];

    if (action != kNone) {
        if (primaryAction) {
            if (slot) {
                slot->action = action;
                const AssignableButtonAction* entry = getAssignableAction(action);
                if (entry && !entry->canRepeat()) {
                    slot->repeat = false;
                }
            } else {
                slot = new AssignedButtonAction(this, action);
            }
            settings.setValue(QStringLiteral("ButtonActionName") + n, slot->action);
            settings.setValue(QStringLiteral("ButtonActionRepeat") + n, slot->repeat);
        } else {
            if (!slot) {
                slot = new AssignedButtonAction(this, kNone);
            }
            slot->secondaryAction = action;
            settings.setValue(QStringLiteral("ButtonSecondaryActionName") + n, slot->secondaryAction);
            settings.setValue(QStringLiteral("ButtonSecondaryActionType") + n, slot->secondaryActionType);
            settings.setValue(QStringLiteral("ButtonActionRepeat") + n, slot->repeat);
        }
    } else if (slot) {
        if (primaryAction) {
            if (slot->secondaryAction.isEmpty()) {
                slot->deleteLater();
                slot = nullptr;
            } else {
                slot->action = kNone;
                slot->repeat = false;
            }
            settings.remove(QStringLiteral("ButtonActionName") + n);
            settings.remove(QStringLiteral("ButtonActionRepeat") + n);
        } else {
            if (slot->action.isEmpty()) {
                slot->deleteLater();
                slot = nullptr;
            } else {
                slot->secondaryAction = kNone;
                slot->secondaryActionType = AssignedButtonAction::NONE;
            }
            settings.remove(QStringLiteral("ButtonSecondaryActionName") + n);
            settings.remove(QStringLiteral("ButtonSecondaryActionType") + n);
            settings.remove(QStringLiteral("ButtonCombo") + n);
        }
    }
    emit buttonActionsChanged();
}
