#pragma once

#include "SettingsGroup.h"

/// Which devices and links are connected automatically, and the automatic UDP link.
class AutoConnectSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit AutoConnectSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(autoConnectUDP)
    DEFINE_SETTINGFACT(autoConnectPixhawk)
    DEFINE_SETTINGFACT(autoConnectSiKRadio)
    DEFINE_SETTINGFACT(autoConnectPX4Flow)
    DEFINE_SETTINGFACT(autoConnectRTKGPS)
    DEFINE_SETTINGFACT(autoConnectLibrePilot)
    DEFINE_SETTINGFACT(autoConnectNmeaPort)
    DEFINE_SETTINGFACT(autoConnectNmeaBaud)
    DEFINE_SETTINGFACT(autoConnectKestrum)
    DEFINE_SETTINGFACT(udpListenPort)
    DEFINE_SETTINGFACT(udpTargetHostIP)
    DEFINE_SETTINGFACT(udpTargetHostPort)
    DEFINE_SETTINGFACT(nmeaUdpPort)
    // The one host NMEA over UDP is taken from: an address, or empty for this computer.
    DEFINE_SETTINGFACT(nmeaUdpSender)

    // Why a text cannot name the NMEA sender (empty when it can).
    static QString nmeaSenderRefusal(const QVariant& text);
};
