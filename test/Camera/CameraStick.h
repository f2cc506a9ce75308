#pragma once

// A plain SDL virtual stick, stored as calibrated and made the station's active joystick:
// its buttons act through the camera manager of the station's active vehicle.

#include <QSettings>
#include <QVariantMap>

#include "CameraTestSupport.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "VirtualPad.h"

struct CameraStick
{
    explicit CameraStick(CameraStation& station)
        : _station(station)
        , joysticks(nullptr, nullptr)
    {
        joysticks.setServices(&station.f.manager);
        station.f.manager.setServices(&station.f.firmwarePluginManager, &joysticks, &station.f.protocol,
                                      &station.f.linkManager);
    }

    ~CameraStick()
    {
        _station.f.manager.setServices(&_station.f.firmwarePluginManager, nullptr, &_station.f.protocol,
                                       &_station.f.linkManager);
    }

    // The manager's active joystick once the stick is attached, or null.
    Joystick* attach()
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("Joysticks/Camera stick"));
        const QVariantMap stored { { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 }, { "PitchAxis", 1 },
                                   { "YawAxis", 2 }, { "ThrottleAxis", 3 } };
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
        settings.endGroup();
        if (!pad.attach(QStringLiteral("Camera stick"), VirtualPad::Shape::plainStick())) {
            return nullptr;
        }
        joysticks.init();
        return joysticks.activeJoystick();
    }

    // Button 0 pressed and let go.
    void click()
    {
        pad.setButton(0, true);
        QTest::qWait(150);
        pad.setButton(0, false);
    }

    CameraStation&  _station;
    JoystickManager joysticks;
    VirtualPad      pad;
};
