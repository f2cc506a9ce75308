/*
 * Declares the Cursor-on-Target settings together with tests that tell multicast and broadcast
 * destinations from others. The static tests take any text; the invokable ones read the stored
 * destination.
 */
#pragma once

#include "SettingsGroup.h"

/// Exchange of Cursor-on-Target messages with team-awareness peers.
class CursorOnTargetSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit CursorOnTargetSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(enableCursorOnTarget)
    DEFINE_SETTINGFACT(enableCursorOnTargetOnStartup)
    DEFINE_SETTINGFACT(cursorOnTargetControllerCallsign)
    DEFINE_SETTINGFACT(cursorOnTargetVehicleNamePrefix)
    DEFINE_SETTINGFACT(cursorOnTargetDestinationAddress)
    DEFINE_SETTINGFACT(cursorOnTargetDestinationPort)
    DEFINE_SETTINGFACT(cursorOnTargetSendUDP)
    DEFINE_SETTINGFACT(cursorOnTargetIncomingPort)
    DEFINE_SETTINGFACT(cursorOnTargetIncomingAddress)
    DEFINE_SETTINGFACT(cursorOnTargetReceiveUDP)
    DEFINE_SETTINGFACT(enableNextVisionMulticast)
    DEFINE_SETTINGFACT(multicastAddress)
    DEFINE_SETTINGFACT(multicastPort)

    static bool isMulticastIP(const QString& address);
    static bool isLocalSubnetBroadcastIP(const QString& address);

    // Callable from QML, but without a change signal: a binding is not re-evaluated through this
    // call when the address changes. These are not const because reading the fact may create it.
    Q_INVOKABLE bool isDestinationMulticastIP();
    Q_INVOKABLE bool isDestinationLocalSubnetBroadcastIP();
};
