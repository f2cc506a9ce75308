#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QPointer>
#include <QVariantList>

#include <atomic>

#include "JoystickComponent.h"
#include "OrvToolbox.h"

Q_DECLARE_LOGGING_CATEGORY(JoystickManagerLog)

class Joystick;
class MultiVehicleManager;
class QThread;
class Vehicle;

/// Waits on its own thread for joysticks to come and go and tells the manager.
class UpdateJoystickWorker : public QObject
{
    Q_OBJECT
public:
    /// Ends the wait at its next check.
    void stop() { _stop = true; }

public slots:
    void _updateAvailableJoysticks();

signals:
    void updateJoysticks();
    void finished();

private:
    std::atomic<bool> _stop { false };
};

/// The connected joysticks, the one that flies the active vehicle, and hot-plug.
class JoystickManager : public OrvTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList joysticks           READ joysticks          NOTIFY availableJoysticksChanged)
    Q_PROPERTY(QStringList  joystickNames       READ joystickNames      NOTIFY availableJoysticksChanged)
    Q_PROPERTY(Joystick*    activeJoystick      READ activeJoystick     WRITE setActiveJoystick     NOTIFY activeJoystickChanged)
    Q_PROPERTY(QString      activeJoystickName  READ activeJoystickName WRITE setActiveJoystickName NOTIFY activeJoystickNameChanged)
    Q_PROPERTY(JoystickComponent* joystickComponent READ joystickComponent  CONSTANT)

public:
    JoystickManager(OrvApplication* app, OrvToolbox* toolbox);
    ~JoystickManager() override;

    void setToolbox(OrvToolbox* toolbox) override;
    /// The vehicle manager whose active vehicle the active joystick flies.
    void setServices(MultiVehicleManager* multiVehicleManager);

    QVariantList    joysticks() const;
    QStringList     joystickNames() const;
    Joystick*       activeJoystick() const      { return _activeJoystick; }
    void            setActiveJoystick(Joystick* joystick);
    QString         activeJoystickName() const;
    bool            setActiveJoystickName(const QString& name);
    JoystickComponent* joystickComponent() const { return _joystickComponent; }

signals:
    void activeJoystickChanged(Joystick* joystick);
    void activeJoystickNameChanged(const QString& name);
    void availableJoysticksChanged();

public slots:
    /// Starts joystick support, selects the active joystick and starts hot-plug.
    void init();
    void _setActiveJoystickFromSettings();

private slots:
    void _activeVehicleChanged(Vehicle* vehicle);

private:
    void _release(Joystick* joystick);

    Joystick*                   _activeJoystick = nullptr;
    QMap<QString, Joystick*>    _name2JoystickMap;
    QList<QPointer<Joystick>>   _released;      // unplugged, going once their loop ends
    MultiVehicleManager*        _multiVehicleManager = nullptr;
    JoystickComponent*          _joystickComponent = nullptr;
    QThread*                    _joystickCheckThread = nullptr;
    UpdateJoystickWorker*       _joystickCheckWorker = nullptr;
    bool                        _sdlStarted = false;
};
