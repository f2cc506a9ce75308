/*
 * Attaches a simulated joystick to SDL and drives its axes, buttons and hats from a test. A shape
 * describes the device; attach() registers and opens it, the setters feed its input, and detach()
 * or the destructor removes it. The setters need a successful attach() first, and their values
 * show up only with SDL's next joystick update.
 */
#pragma once

// SDL virtual joysticks: real SDL devices that live in the test process, driven
// through SDL's virtual-device calls. No kernel input device is needed.

#include <QString>

#include <SDL.h>

// A game controller with six axes, 21 buttons and a hat unless told otherwise.
struct VirtualPadShape {
    bool     gameController = true;
    int      axes = 6;
    int      buttons = 21;
    int      hats = 1;
    uint16_t vendor = 0x1209;
    uint16_t product = 0x4F54;

    // A plain joystick (no game-controller mapping, no hat) with four axes and four buttons
    // unless told otherwise.
    static VirtualPadShape plainStick(int axes = 4, int buttons = 4)
    {
        VirtualPadShape shape;
        shape.gameController = false;
        shape.axes = axes;
        shape.buttons = buttons;
        shape.hats = 0;
        shape.vendor = 0x1234;
        shape.product = 0x5678;
        return shape;
    }
};

class VirtualPad
{
public:
    using Shape = VirtualPadShape;

    VirtualPad() = default;
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad() { detach(); }

    static bool startSdl()
    {
        return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    }

    bool attach(const QString& name, const Shape& shape = Shape())
    {
        if (!SDL_WasInit(SDL_INIT_JOYSTICK) && !startSdl()) {
            return false;
        }
        // Kept in a member because the description below only points to the bytes.
        _name = name.toUtf8();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = shape.gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = static_cast<Uint16>(shape.axes);
        desc.nbuttons = static_cast<Uint16>(shape.buttons);
        desc.nhats = static_cast<Uint16>(shape.hats);
        desc.vendor_id = shape.vendor;
        desc.product_id = shape.product;
        desc.name = _name.constData();
        if (shape.gameController) {
            // One bit for each button and axis that the controller mapping uses. With six
            // controller axes, (1 << 6) - 1 = 63 sets bits 0 to 5.
            desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
            desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        }
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) {
            return false;
        }
        _handle = SDL_JoystickOpen(index);
        if (!_handle) {
            // The device is already registered at this point, so a failed open has to take it out
            // again.
            SDL_JoystickDetachVirtual(index);
            return false;
        }
        // The device index can shift when other joysticks come or go, but the instance ID stays,
        // so deviceIndex() searches by it.
        _instance = SDL_JoystickInstanceID(_handle);
        return true;
    }

    void detach()
    {
        if (!_handle) {
            return;
        }
        const int index = deviceIndex();
        SDL_JoystickClose(_handle);
        // Clearing the handle makes a second detach(), such as the destructor's after an explicit
        // one, return at once.
        _handle = nullptr;
        if (index >= 0) {
            SDL_JoystickDetachVirtual(index);
        }
    }

    int deviceIndex() const
    {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == _instance) {
                return i;
            }
        }
        return -1;
    }

    // The cast keeps 16 bits, so the value has to lie within -32768 to 32767.
    void setAxis(int axis, int value)   { SDL_JoystickSetVirtualAxis(_handle, axis, static_cast<Sint16>(value)); }
    void setButton(int button, bool pressed) { SDL_JoystickSetVirtualButton(_handle, button, pressed ? 1 : 0); }
    void setHat(int hat, uint8_t value) { SDL_JoystickSetVirtualHat(_handle, hat, value); }

    bool attached() const { return _handle != nullptr; }

private:
    QByteArray      _name;
    SDL_Joystick*   _handle = nullptr;
    SDL_JoystickID  _instance = -1;
};
