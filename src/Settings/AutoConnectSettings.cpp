#include "AutoConnectSettings.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(AutoConnectSettings, "AutoConnect", "LinkManager")

AutoConnectSettings::AutoConnectSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(AutoConnectSettings);
}

DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectUDP)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPixhawk)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectSiKRadio)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectPX4Flow)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectRTKGPS)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectLibrePilot)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectNmeaBaud)
DECLARE_SETTINGSFACT(AutoConnectSettings, autoConnectKestrum)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpListenPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostIP)
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostPort)
DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpPort)

DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpSender)
