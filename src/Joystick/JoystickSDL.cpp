/*
 * Finds the devices SDL lists, wraps each usable one in a joystick object, and opens, reads and
 * closes it for the polling done by the base class. Discovery matches devices by unique name with
 * those of the previous run, so a device that stays connected keeps its object and its polling. A
 * device is read either as a game controller, with fixed counts, or as a plain joystick with
 * counts of its own, and that choice decides which handle is opened, read and closed. init() has
 * to succeed before discover(), since the mappings it loads influence how devices are classed.
 */
#include "JoystickSDL.h"

#include <QFile>
#include <QTextStream>

#include <SDL.h>

namespace {

// The devices of the previous discovery, by name; only the main thread touches it.
QMap<QString, Joystick*>& rememberedJoysticks()
{
    // Holds plain pointers and owns nothing: the destructor takes its object out, so a later
    // discovery can't find a deleted joystick here.
    static QMap<QString, Joystick*> joysticks;
    return joysticks;
}

// Vendor and product have to match as a pair: 0x1209 with 0x5710 gives false, though both numbers
// occur here. discover() leaves both ids at 0 for game controllers, so those give false too.
bool isTBS(int vendorId, int productId)
{
    return (vendorId == 0x1209 && productId == 0x4F54) || (vendorId == 0x04D8 && productId == 0x5710);
}

} // namespace

JoystickSDL::JoystickSDL(const QString& name, int vendorId, int productId, int axisCount, int buttonCount,
                         int hatCount, int index, bool isGameController, MultiVehicleManager* multiVehicleManager)
    : Joystick(name, vendorId, productId, axisCount, buttonCount, hatCount, multiVehicleManager)
    , _index(index)
    , _isGameController(isGameController)
    , _isTBSController(isTBS(vendorId, productId))
{
    // Game controllers answer false in requiresCalibration(), so they get their calibration here.
    if (_isGameController) {
        _setDefaultCalibration();
    }
}

JoystickSDL::~JoystickSDL()
{
    // The polling thread reads the handles: it ends before they are let go.
    stopPolling();
    // Also needed because the polling thread calls this class's overrides, which are gone once
    // this destructor has finished.
    wait();
    if (_sdlJoystick) {
        close();
    }
    QMap<QString, Joystick*>& remembered = rememberedJoysticks();
    for (auto it = remembered.begin(); it != remembered.end();) {
        // erase() returns the next valid iterator; stepping on from an erased one would be
        // undefined.
        it = it.value() == this ? remembered.erase(it) : std::next(it);
    }
}

// SDL counts the users of a subsystem, so a success here has to be matched by one
// SDL_QuitSubSystem(), which the manager's destructor calls.
bool JoystickSDL::init()
{
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_NOPARACHUTE) < 0) {
        qWarning() << "Couldn't initialize SimpleDirectMediaLayer:" << SDL_GetError();
        return false;
    }
    _loadGameControllerMappings();
    return true;
}

void JoystickSDL::forgetDiscovered()
{
    rememberedJoysticks().clear();
}

// Adds the mappings by which SDL_IsGameController() recognises devices. If the database can't be
// opened, a warning is logged, init() still succeeds, and SDL works with the mappings it already
// has.
void JoystickSDL::_loadGameControllerMappings()
{
    QFile file(QStringLiteral(":/db/mapping/joystick/gamecontrollerdb.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Couldn't load GameController mapping database.";
        return;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QByteArray line = stream.readLine().toUtf8();
        // The result is not looked at: a line SDL can't use as a mapping adds nothing, and loading
        // goes on.
        SDL_GameControllerAddMapping(line.constData());
    }
}

// Builds the new map in SDL's device order, taking over known objects and creating the rest.
// Devices that are gone just drop out of the remembered map; deleting their objects is left to the
// owner, which compares the returned map with its own.
QMap<QString, Joystick*> JoystickSDL::discover(MultiVehicleManager* multiVehicleManager)
{
    QMap<QString, Joystick*>& remembered = rememberedJoysticks();
    QMap<QString, Joystick*> current;

    qCDebug(JoystickLog) << "Available joysticks";
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const char* sdlName = SDL_JoystickNameForIndex(i);
        const QString name = sdlName ? QString::fromUtf8(sdlName) : QString();
        // Devices of one name are told apart by a number, in the order SDL lists them;
        // each one finds its own object of the previous discovery under that name.
        QString uniqueName = name;
        // Enough for any number of identical devices on one station.
        int counter = 1;
        // With three devices called "Pad", the first keeps "Pad", the second finds it taken and
        // becomes "Pad 1", and the third tries "Pad 1" and ends as "Pad 2".
        while (current.value(uniqueName)) {
            uniqueName = QStringLiteral("%1 %2").arg(name).arg(counter++);
        }

        auto known = remembered.find(uniqueName);
        if (known != remembered.end() && known.value()) {
            // The cast holds because the map is filled only with objects created further down in
            // this method.
            auto* joystick = static_cast<JoystickSDL*>(known.value());
            // The index is a position in SDL's list, not an identity: when device 0 is unplugged,
            // device 1 moves to 0. The next _open() uses the new value.
            if (joystick->_index != i) {
                joystick->_index = i;
            }
            current[uniqueName] = joystick;
            remembered.erase(known);
            qCDebug(JoystickLog) << "\tSkipping duplicate" << uniqueName;
            continue;
        }

        // Starts from SDL's view and may be turned to false below, in which case the device is
        // opened again as a plain joystick to get its real counts.
        bool isGameController = SDL_IsGameController(i);
        int axisCount = 0;
        int buttonCount = 0;
        int hatCount = 0;
        int vendorId = 0;
        int productId = 0;

        if (isGameController) {
            if (SDL_GameController* controller = SDL_GameControllerOpen(i)) {
                // SDL allocates this text for the caller, so it has to be freed with SDL_free().
                if (char* mapping = SDL_GameControllerMapping(controller)) {
                    qCDebug(JoystickLog) << "Game controller mapping:" << mapping;
                    SDL_free(mapping);
                }
                const SDL_GameControllerType type = SDL_GameControllerGetType(controller);
                qCDebug(JoystickLog) << "Game controller type:" << type;
                SDL_GameControllerClose(controller);
                if (type == SDL_CONTROLLER_TYPE_UNKNOWN) {
                    isGameController = false;
                }
            } else {
                qCWarning(JoystickLog) << "Failed to open game controller:" << SDL_GetError();
            }
            // Compares the device's own name, not the numbered one, so a second identical device
            // is corrected as well.
            if (isGameController && name == QStringLiteral("Logitech Extreme 3D")) {
                qCDebug(JoystickLog) << "\t" << name << "corrected from gamecontroller to joystick";
                isGameController = false;
            }
            if (isGameController) {
                // _getAxis() uses the index as SDL's controller axis, so four axes are 0 to 3, the
                // two sticks; the triggers, 4 and 5, are left out. There are no hats because this
                // layout reports the directional pad as buttons.
                axisCount = 4;
                buttonCount = 21;
                hatCount = 0;
            }
        }

        if (!isGameController) {
            SDL_Joystick* sdlJoystick = SDL_JoystickOpen(i);
            if (!sdlJoystick) {
                qCWarning(JoystickLog) << "\t libsdl failed opening joystick" << name << "error:" << SDL_GetError();
                // Left out of the result and not remembered, so the next discovery tries this
                // device again.
                continue;
            }
            // Drops older error text, so that a message logged below does not show a stale one.
            SDL_ClearError();
            vendorId = SDL_JoystickGetVendor(sdlJoystick);
            productId = SDL_JoystickGetProduct(sdlJoystick);
            qCDebug(JoystickLog) << "Joystick vendorId:" << vendorId << ", productId: " << productId;
            if (vendorId == 0x1209 && productId == 0x4F54) {
                axisCount = 4;
                buttonCount = 21;
                hatCount = 0;
            } else {
                axisCount = SDL_JoystickNumAxes(sdlJoystick);
                buttonCount = SDL_JoystickNumButtons(sdlJoystick);
                hatCount = SDL_JoystickNumHats(sdlJoystick);
                // Only logged here; a count of -1 becomes 0 when the object is created below.
                if (axisCount < 0 || buttonCount < 0 || hatCount < 0) {
                    qCWarning(JoystickLog) << "\t libsdl error parsing joystick features:" << SDL_GetError();
                }
            }
            SDL_JoystickClose(sdlJoystick);
        }

        qCDebug(JoystickLog) << "\t" << name << "axes:" << axisCount << "buttons:" << buttonCount
                             << "hats:" << hatCount << "isGC:" << isGameController;

        current[uniqueName] = new JoystickSDL(uniqueName, vendorId, productId, std::max(0, axisCount),
                                              std::max(0, buttonCount), std::max(0, hatCount), i,
                                              isGameController, multiVehicleManager);
    }

    if (current.isEmpty()) {
        qCDebug(JoystickLog) << "\tnone found";
    }
    remembered = current;
    return current;
}

// A non-null _sdlJoystick marks the device as open in both modes, which is what close() and the
// readers rely on.
bool JoystickSDL::_open()
{
    if (_sdlJoystick) {
        // Opened by an earlier polling run: let that reference go first.
        close();
    }
    if (_isGameController) {
        _sdlController = SDL_GameControllerOpen(_index);
        // This handle belongs to the controller and ends with it; it is not a reference of its
        // own.
        _sdlJoystick = _sdlController ? SDL_GameControllerGetJoystick(_sdlController) : nullptr;
    } else {
        _sdlJoystick = SDL_JoystickOpen(_index);
    }
    if (_sdlJoystick) {
        qCDebug(JoystickLog) << "Opened joystick at" << static_cast<void*>(_sdlJoystick);
        return true;
    }
    qCWarning(JoystickLog) << "SDL_JoystickOpen failed:" << SDL_GetError();
    return false;
}

void JoystickSDL::_pollingEnded()
{
    // SDL keeps per-thread data (the text of the last error, set by an open that failed)
    // that it frees by itself only for threads it made: this one is Qt's.
    SDL_TLSCleanup();
}

// Can be called repeatedly: both handles are cleared at the end, so the destructor skips a
// joystick that its owner has already closed.
void JoystickSDL::close()
{
    if (!_sdlJoystick) {
        qCDebug(JoystickLog) << "Attempt to close null joystick!";
        return;
    }
    qCDebug(JoystickLog) << "Closing" << SDL_JoystickName(_sdlJoystick) << "at" << static_cast<void*>(_sdlJoystick);
    if (!SDL_JoystickGetAttached(_sdlJoystick)) {
        qCDebug(JoystickLog) << "\tJoystick is not attached!";
    } else if (SDL_JoystickInstanceID(_sdlJoystick) != -1) {
        qCDebug(JoystickLog) << "\tID:" << SDL_JoystickInstanceID(_sdlJoystick);
    }
    // Each open holds a reference on the device: give it back, or SDL keeps the
    // device (and its memory) open for the rest of the run.
    if (_sdlController) {
        // Closing the controller also lets go of its joystick, so exactly one of the two closes
        // may run.
        SDL_GameControllerClose(_sdlController);
    } else {
        SDL_JoystickClose(_sdlJoystick);
    }
    _sdlController = nullptr;
    _sdlJoystick = nullptr;
}

// Refreshes the state that the button, axis and hat readers return. The result is true even when
// the device has been unplugged.
bool JoystickSDL::_update()
{
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
    return true;
}

// The index is SDL's controller button in one mode and the device's own button number in the
// other. Without an open handle the button counts as released.
bool JoystickSDL::_getButton(int index)
{
    if (_isGameController) {
        return _sdlController
            && SDL_GameControllerGetButton(_sdlController, static_cast<SDL_GameControllerButton>(index)) == 1;
    }
    return _sdlJoystick && SDL_JoystickGetButton(_sdlJoystick, index) == 1;
}

// Gives SDL's signed 16-bit value, or 0, the centre, when no handle is open.
int JoystickSDL::_getAxis(int index)
{
    if (_isGameController) {
        return _sdlController ? SDL_GameControllerGetAxis(_sdlController, static_cast<SDL_GameControllerAxis>(index)) : 0;
    }
    return _sdlJoystick ? SDL_JoystickGetAxis(_sdlJoystick, index) : 0;
}

// Directions 0 to 3 mean up, down, left and right, and the table maps them to SDL's bits. A hat
// pushed up and right reads 1 | 2 = 3, so directions 0 and 3 are both true while 1 (bit 4) and 2
// (bit 8) are false.
bool JoystickSDL::_getHat(int hat, int direction)
{
    static const uint8_t kHatBits[4] = { SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_RIGHT };
    if (direction < 0 || direction > 3 || !_sdlJoystick) {
        return false;
    }
    return (SDL_JoystickGetHat(_sdlJoystick, hat) & kHatBits[direction]) != 0;
}
