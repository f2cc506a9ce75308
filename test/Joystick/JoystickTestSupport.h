/*
 * Gives the joystick tests settings in a temporary folder and a holder for discovered joysticks.
 * The environment object has to be created before the first QSettings and outlive the last one.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <SDL.h>

#include "Joystick/JoystickSDL.h"

// Settings of the test process go to a folder of its own.
class JoystickTestEnvironment
{
public:
    JoystickTestEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A default-constructed QSettings, as in clearSettings(), takes its file name from these
        // two names.
        QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
        QCoreApplication::setApplicationName(QStringLiteral("JoystickTest"));
        QDir(_root.path()).mkpath(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _root.filePath(QStringLiteral("config")));
    }

    static void clearSettings()
    {
        QSettings settings;
        settings.clear();
    }

    QTemporaryDir _root;
};

// The joysticks one discovery returned, deleted with the holder.
struct Discovered
{
    explicit Discovered(MultiVehicleManager* manager = nullptr) : map(JoystickSDL::discover(manager)) {}
    ~Discovered() { qDeleteAll(map); }
    // A copy would hold the same pointers and delete them a second time.
    Discovered(const Discovered&) = delete;
    Discovered& operator=(const Discovered&) = delete;

    // A name that was not discovered gives nullptr.
    JoystickSDL* operator[](const QString& name) const { return static_cast<JoystickSDL*>(map.value(name)); }

    QMap<QString, Joystick*> map;
};
