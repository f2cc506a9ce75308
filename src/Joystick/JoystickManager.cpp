/*
 * Discovers the connected joysticks, keeps one of them active and has it polled for the active
 * vehicle, and follows devices as they come and go. A worker thread watches SDL's event queue and
 * signals the manager, which then repeats the discovery in its own thread and compares the result
 * with the previous map. Objects that dropped out are stopped and deleted once their threads have
 * ended, while the others are left running. setServices() belongs before init(), because discovery
 * and polling use the vehicle manager it stores. The active joystick is remembered in the settings
 * by name.
 */
#include "JoystickManager.h"

#include <QQmlEngine>
#include <QSettings>
#include <QThread>

#include <SDL.h>

#include "JoystickComponent.h"
#include "JoystickSDL.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(JoystickManagerLog, "JoystickManagerLog")

namespace {

const char* const kSettingsGroup = "JoystickManager";
const char* const kSettingsKeyActiveJoystick = "ActiveJoystick";

// How often the hot-plug worker looks for device changes.
constexpr unsigned long kHotPlugCheckMsecs = 50;

} // namespace

// Stays inside this one call for the worker's whole life, so the thread's event loop handles
// nothing meanwhile; that is why stop() sets an atomic flag instead of queuing a call. The flag is
// read once per round, so ending can take about one 50 ms sleep. Both ways out, a stop and an SDL
// failure, emit finished().
void UpdateJoystickWorker::_updateAvailableJoysticks()
{
    // Only device changes are queued: stick and button motion is read by polling, and
    // queued copies of it would only fill the event queue.
    for (Uint32 type : { SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP,
                         SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
                         SDL_CONTROLLERTOUCHPADDOWN, SDL_CONTROLLERTOUCHPADMOTION, SDL_CONTROLLERTOUCHPADUP,
                         SDL_CONTROLLERSENSORUPDATE, SDL_JOYBATTERYUPDATED }) {
        SDL_EventState(type, SDL_IGNORE);
    }
    // SDL's own wait wakes every millisecond when there is no video subsystem; a
    // coarser check keeps the idle cost of hot-plug near nothing.
    while (!_stop.load()) {
        // SDL_PeepEvents() takes only what is already queued, so without this pump new device
        // events would not show up.
        SDL_PumpEvents();
        SDL_Event event;
        int got;
        // Empties the queue before sleeping: 1 means an event was taken, 0 ends the inner loop,
        // and a negative value is an SDL error that ends the worker below.
        while ((got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            switch (event.type) {
            case SDL_JOYDEVICEADDED:
                qCDebug(JoystickManagerLog) << "Joystick added:" << event.jdevice.which;
                emit updateJoysticks();
                break;
            case SDL_JOYDEVICEREMOVED:
                // Here "which" is an instance id, while for an added device it is a device index.
                // The manager gets neither number, just the signal to discover again.
                qCDebug(JoystickManagerLog) << "Joystick removed:" << event.jdevice.which;
                emit updateJoysticks();
                break;
            case SDL_QUIT:
                qCDebug(JoystickManagerLog) << "SDL ERROR:" << SDL_GetError();
                break;
            default:
                break;
            }
        }
        if (got < 0) {
            emit finished();
            return;
        }
        QThread::msleep(kHotPlugCheckMsecs);
    }
    emit finished();
}

JoystickManager::JoystickManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
}

// Takes things down by dependence: the hot-plug thread, the joysticks in the map, those released
// earlier but not yet deleted, and SDL last, because close() still calls into it.
JoystickManager::~JoystickManager()
{
    // The hot-plug worker calls into SDL: it ends before SDL does.
    if (_joystickCheckThread) {
        _joystickCheckWorker->stop();
        // The worker's finished() would reach quit() through this thread's event loop, which
        // wait() blocks, so quit() is called directly.
        _joystickCheckThread->quit();
        _joystickCheckThread->wait();
        delete _joystickCheckWorker;
        delete _joystickCheckThread;
        _joystickCheckWorker = nullptr;
        _joystickCheckThread = nullptr;
    }
    for (auto it = _name2JoystickMap.begin(); it != _name2JoystickMap.end(); ++it) {
        qCDebug(JoystickManagerLog) << "Releasing joystick:" << it.key();
        Joystick* joystick = it.value();
        joystick->stopPolling();
        joystick->wait();
        joystick->close();
        delete joystick;
    }
    _name2JoystickMap.clear();
    _activeJoystick = nullptr;
    for (const QPointer<Joystick>& joystick : qAsConst(_released)) {
        // Null means the joystick's own deferred deletion has already run. One that is still here
        // is waited for and deleted by hand, as its queued handler can't run during this
        // destructor.
        if (joystick) {
            joystick->wait();
            joystick->close();
            delete joystick.data();
        }
    }
    _released.clear();
    if (_sdlStarted) {
        JoystickSDL::forgetDiscovered();
        // Gives back what init() took; SDL itself ends with its last user.
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
}

void JoystickManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    setServices(toolbox ? toolbox->multiVehicleManager() : nullptr);
    // Keeps the QML engine from taking ownership of the manager and garbage-collecting it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

// Stores the manager that init() hands to discovery. The unique connection makes a repeated call
// with the same manager harmless: one vehicle change still leads to one call of the slot.
void JoystickManager::setServices(MultiVehicleManager* multiVehicleManager)
{
    _multiVehicleManager = multiVehicleManager;
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
                &JoystickManager::_activeVehicleChanged, Qt::UniqueConnection);
    }
    // Made once and then kept, because QML reads it as a CONSTANT property and would not notice a
    // replacement.
    if (!_joystickComponent) {
        _joystickComponent = new JoystickComponent(this, this);
    }
}

// Can be called again: SDL and the hot-plug thread are started once, while discovery runs each
// time. When SDL fails to start, nothing else is set up and _sdlStarted stays false, so a later
// call tries again.
void JoystickManager::init()
{
    if (!_sdlStarted) {
        if (!vehicleHost()->initJoysticks()) {
            return;
        }
        _sdlStarted = true;
    }
    _setActiveJoystickFromSettings();

    if (!_joystickCheckThread) {
        _joystickCheckThread = new QThread(this);
        _joystickCheckWorker = new UpdateJoystickWorker;
        _joystickCheckWorker->moveToThread(_joystickCheckThread);
        connect(_joystickCheckThread, &QThread::started, _joystickCheckWorker,
                &UpdateJoystickWorker::_updateAvailableJoysticks);
        // Queued, because the signal is emitted in the worker's thread while the joystick map and
        // the remembered devices belong to the main thread.
        connect(_joystickCheckWorker, &UpdateJoystickWorker::updateJoysticks, this,
                &JoystickManager::_setActiveJoystickFromSettings, Qt::QueuedConnection);
        connect(_joystickCheckWorker, &UpdateJoystickWorker::finished, _joystickCheckThread, &QThread::quit);
        connect(_joystickCheckThread, &QThread::finished, this, [this]() {
            // Ended on its own (SDL failed): hot-plug stops for the rest of the run.
            if (_joystickCheckThread && _joystickCheckThread->isFinished()) {
                _joystickCheckWorker->deleteLater();
                _joystickCheckThread->deleteLater();
                _joystickCheckWorker = nullptr;
                _joystickCheckThread = nullptr;
            }
        }, Qt::QueuedConnection);
        _joystickCheckThread->start(QThread::InheritPriority);
    }
}

// Lets go of a joystick that discovery no longer returns. The object stays in _released until it
// is deleted, so the destructor can still find one whose thread has not ended.
void JoystickManager::_release(Joystick* joystick)
{
    qCDebug(JoystickManagerLog) << "Releasing joystick:" << joystick->name();
    joystick->stopPolling();
    // Stopping is asynchronous: the device goes when its loop has ended, without the
    // main thread waiting for it.
    _released.removeAll(nullptr);
    _released << joystick;
    if (joystick->isRunning()) {
        // With the joystick itself as context, the handler runs in the thread the object belongs
        // to, and it is dropped if the destructor deletes the joystick first.
        connect(joystick, &QThread::finished, joystick, [joystick]() {
            joystick->close();
            joystick->deleteLater();
        }, Qt::QueuedConnection);
    } else {
        joystick->close();
        joystick->deleteLater();
    }
}

void JoystickManager::_setActiveJoystickFromSettings()
{
    QMap<QString, Joystick*> newMap = vehicleHost()->discoverJoysticks(_multiVehicleManager);

    qCDebug(JoystickManagerLog) << "Joysticks discovered:";
    if (newMap.isEmpty()) {
        qCDebug(JoystickManagerLog) << "  none";
    }
    for (auto it = newMap.cbegin(); it != newMap.cend(); ++it) {
        qCDebug(JoystickManagerLog) << "  Name:" << it.key() << "Enabled:" << it.value()->enabled();
    }

    // A joystick of the previous discovery that is not the one now under its name is
    // gone (or was made anew): it is let go, handle and all.
    if (_activeJoystick && newMap.value(_activeJoystick->name()) != _activeJoystick) {
        qCDebug(JoystickManagerLog) << "Active joystick removed" << _activeJoystick->name();
        // Has to come before the releases below, since it still calls stopPolling() on the old
        // object. Null passes the map check in setActiveJoystick().
        setActiveJoystick(nullptr);
    }

    for (auto it = _name2JoystickMap.begin(); it != _name2JoystickMap.end(); ++it) {
        // Compares objects, not just names. With A→p1 and B→p2 before, and A→p1 and C→p3 now, p1
        // stays untouched and p2 is released, because the new map has nothing under B.
        if (newMap.value(it.key()) != it.value()) {
            _release(it.value());
        }
    }

    _name2JoystickMap = newMap;
    emit availableJoysticksChanged();

    // Returns before the settings are touched, so the saved name survives a time with no joystick
    // connected.
    if (_name2JoystickMap.isEmpty()) {
        setActiveJoystick(nullptr);
        return;
    }

    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    QString name = settings.value(QString::fromLatin1(kSettingsKeyActiveJoystick)).toString();
    if (name.isEmpty()) {
        name = _name2JoystickMap.firstKey();
    }
    // A saved name that is not connected falls back to the first joystick in key order, and that
    // one's name then replaces the saved one.
    setActiveJoystick(_name2JoystickMap.value(name, _name2JoystickMap.first()));
    if (_activeJoystick) {
        settings.setValue(QString::fromLatin1(kSettingsKeyActiveJoystick), _activeJoystick->name());
    }
}

// Follows the map's key order, as joystickNames() does, so the same position in both lists means
// the same joystick.
QVariantList JoystickManager::joysticks() const
{
    QVariantList list;
    for (Joystick* joystick : _name2JoystickMap) {
        list << QVariant::fromValue(joystick);
    }
    return list;
}

QStringList JoystickManager::joystickNames() const
{
    return _name2JoystickMap.keys();
}

// Accepts null to deselect, or a joystick whose name is in the current map; others are refused
// with a warning. The old joystick stops before the new one loads its settings and starts, and
// both signals go out after the switch is complete.
void JoystickManager::setActiveJoystick(Joystick* joystick)
{
    if (joystick && !_name2JoystickMap.contains(joystick->name())) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << joystick->name();
        return;
    }
    // Discovery calls this after each device change. Returning here leaves a joystick that is
    // still active polling without a break and sends no signals.
    if (_activeJoystick == joystick) {
        return;
    }
    if (_activeJoystick) {
        _activeJoystick->stopPolling();
    }
    _activeJoystick = joystick;

    if (_activeJoystick) {
        qCDebug(JoystickManagerLog) << "Set active:" << _activeJoystick->name();
        _activeJoystick->loadSettings();
        QSettings settings;
        settings.beginGroup(QString::fromLatin1(kSettingsGroup));
        settings.setValue(QString::fromLatin1(kSettingsKeyActiveJoystick), _activeJoystick->name());
        // Without an active vehicle the joystick is selected but not polled;
        // _activeVehicleChanged() starts it when a vehicle appears.
        if (_multiVehicleManager && _multiVehicleManager->activeVehicle()) {
            _activeJoystick->startPolling(_multiVehicleManager->activeVehicle());
        }
    }
    emit activeJoystickChanged(_activeJoystick);
    emit activeJoystickNameChanged(_activeJoystick ? _activeJoystick->name() : QString());
}

QString JoystickManager::activeJoystickName() const
{
    return _activeJoystick ? _activeJoystick->name() : QString();
}

// False means the name is not in the current map and the active joystick is unchanged.
bool JoystickManager::setActiveJoystickName(const QString& name)
{
    if (!_name2JoystickMap.contains(name)) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << name;
        return false;
    }
    setActiveJoystick(_name2JoystickMap.value(name));
    return true;
}

void JoystickManager::_activeVehicleChanged(Vehicle* activeVehicle)
{
    if (!_activeJoystick) {
        qCWarning(JoystickManagerLog) << "_activeVehicleChanged" << "Active joystick nullptr, returning";
        return;
    }
    if (activeVehicle) {
        _activeJoystick->startPolling(activeVehicle);
    } else {
        _activeJoystick->stopPolling();
    }
}
