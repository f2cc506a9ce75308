#pragma once

#include <QMap>

#include "Joystick.h"

struct _SDL_Joystick;
struct _SDL_GameController;

/// A joystick read through SDL: as a game controller (SDL's fixed layout) or as a
/// plain joystick with the device's own counts.
class JoystickSDL : public Joystick
{
    Q_OBJECT
public:
    JoystickSDL(const QString& name, int vendorId, int productId, int axisCount, int buttonCount, int hatCount,
                int index, bool isGameController, MultiVehicleManager* multiVehicleManager);
    ~JoystickSDL() override;

    /// Starts SDL's joystick and game-controller support and loads the mapping
    /// database; false when SDL cannot start.
    static bool init();
    /// The attached devices by unique name. Devices already known keep their object;
    /// new ones get a new object that the caller owns.
    static QMap<QString, Joystick*> discover(MultiVehicleManager* multiVehicleManager);
    /// Forgets the remembered devices (SDL was shut down).
    static void forgetDiscovered();

    int  index() const                          { return _index; }
    void setIndex(int index)                    { _index = index; }

    bool isGamePad() const override             { return _isGameController; }
    bool requiresCalibration() const override   { return !_isGameController; }
    bool isTBSController() const override       { return _isTBSController; }

    void close() override;

private:
    bool _open() override;
    bool _update() override;
    void _pollingEnded() override;
    bool _getButton(int index) override;
    int  _getAxis(int index) override;
    bool _getHat(int hat, int direction) override;

    static void _loadGameControllerMappings();

    int                     _index;
    _SDL_Joystick*          _sdlJoystick = nullptr;
    _SDL_GameController*    _sdlController = nullptr;
    bool                    _isGameController;
    bool                    _isTBSController;
};
