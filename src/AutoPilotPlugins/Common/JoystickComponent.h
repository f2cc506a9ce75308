#pragma once

#include "OrvLoggingCategory.h"
#include "SetupComponent.h"

#include <QPointer>

ORV_DECLARE_LOGGING_CATEGORY(JoystickComponentLog)

class Joystick;
class JoystickManager;

// The joystick setup page. It belongs to the station, not to a vehicle: the joystick
// service makes the one instance. Without a service or a chosen controller the page
// is disabled and counts as set up.
class JoystickComponent : public SetupComponent
{
    Q_OBJECT

public:
    JoystickComponent(JoystickManager* manager, QObject* parent = nullptr);

    QString name() const override               { return _name; }
    QString description() const override;
    QString iconResource() const override       { return QStringLiteral("qrc:/images/subMenuButtonImage.png"); }
    bool    requiresSetup() const override      { return true; }
    bool    setupComplete() const override;
    QUrl    setupSource() const override;
    QUrl    summaryQmlSource() const override   { return QUrl(); }
    bool    enabled() const override;
    bool    allowSetupWhileArmed() const override   { return _allowedWhileArmedOrFlying; }
    bool    allowSetupWhileFlying() const override  { return _allowedWhileArmedOrFlying; }

protected slots:
    void _activeJoystickChanged(Joystick* joystick);
    void _calibratedChanged(bool calibrated);

private:
    Joystick* _activeJoystick() const;

    QPointer<JoystickManager> _manager;
    const QString             _name;
    bool                      _allowedWhileArmedOrFlying = false;
    const bool                _herelink;
};
