/*
 * Reports the state of the joystick setup page from the controller that is active at the moment of
 * asking. Nothing about the controller is cached: changes of the active controller or its
 * calibration only cause signals, and readers then call enabled() and setupComplete() again. The
 * one stored state is whether setup is allowed while armed or flying, which follows the ground
 * station control signal.
 */
#include "JoystickComponent.h"

#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "VehicleHost.h"

#include <QLoggingCategory>

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(JoystickComponentLog, "JoystickComponentLog")

JoystickComponent::JoystickComponent(JoystickManager* manager, QObject* parent)
    : SetupComponent(parent)
    , _manager(manager)
    , _name(tr("Joystick"))
    , _herelink(vehicleHost()->isHerelink())
{
    if (_manager) {
        connect(_manager, &JoystickManager::activeJoystickChanged, this, &JoystickComponent::_activeJoystickChanged);
    }
    // While another station controls the vehicle, its joystick may be set up in flight.
    const bool connected = vehicleHost()->connectGroundStationControllerChanged(this, [this](bool isController) {
        // One flag answers both questions, so both signals are sent. Until the first change
        // arrives it stays false, and setup in flight is refused.
        _allowedWhileArmedOrFlying = !isController;
        emit allowSetupWhileArmedChanged();
        emit allowSetupWhileFlyingChanged();
    });
    if (!connected) {
        qCWarning(JoystickComponentLog) << "JoystickComponent::JoystickComponent: failed to connect to MultiGCSManager::isControllerChanged.";
    }
}

QString JoystickComponent::description() const
{
    return tr("Joystick Configuration");
}

Joystick* JoystickComponent::_activeJoystick() const
{
    // `_manager` is a guarded pointer, so this also gives null after the manager is destroyed.
    return _manager ? _manager->activeJoystick() : nullptr;
}

bool JoystickComponent::enabled() const
{
    return _activeJoystick() != nullptr;
}

QUrl JoystickComponent::setupSource() const
{
    return QUrl::fromUserInput(_herelink ? QStringLiteral("qrc:/qml/CustomJoystickConfig.qml")
                                         : QStringLiteral("qrc:/qml/JoystickConfig.qml"));
}

bool JoystickComponent::setupComplete() const
{
    Joystick* joystick = _activeJoystick();
    // The null test must stay first, as it protects the calls on `joystick` here and below. On a
    // Herelink the page counts as set up whatever the calibration.
    if (!joystick || _herelink || joystick->calibrated()) {
        return true;
    }
    // A controller without axes has nothing to calibrate.
    return joystick->axisCount() < 1;
}

void JoystickComponent::_activeJoystickChanged(Joystick* joystick)
{
    emit enabledChanged();
    emit setupCompleteChanged(setupComplete());
    if (!_herelink && joystick) {
        // The same controller can become active again, so the connection is made unique. Earlier
        // controllers stay connected.
        connect(joystick, &Joystick::calibratedChanged, this, &JoystickComponent::_calibratedChanged, Qt::UniqueConnection);
    }
}

// The argument is ignored because the sender may be a controller chosen earlier; the state
// reported is that of the active one.
void JoystickComponent::_calibratedChanged(bool)
{
    emit setupCompleteChanged(setupComplete());
}
