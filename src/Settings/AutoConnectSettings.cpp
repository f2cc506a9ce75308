/*
 * Builds the settings group for automatic connections and adds a custom check to one of its facts.
 * The constructor hands the group's name to SettingsGroup, registers the type for QML and attaches
 * nmeaSenderRefusal to the NMEA sender's metadata. The other facts get no code here beyond their
 * macros.
 */
#include "AutoConnectSettings.h"

#include <QtNetwork/QHostAddress>
#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(AutoConnectSettings, "AutoConnect", "LinkManager")

AutoConnectSettings::AutoConnectSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(AutoConnectSettings);
    // The field refuses a name that is no address, and so does the settings file.
    if (FactMetaData* metaData = _nameToMetaDataMap.value(QString(nmeaUdpSenderName), nullptr)) {
        // Done in the constructor body because the map is inherited: the base class is fully built
        // by then.
        metaData->setCustomCookedValidator(nmeaSenderRefusal);
    }
}

QString AutoConnectSettings::nmeaSenderRefusal(const QVariant& text)
{
    const QString sender = text.toString().trimmed();
    if (sender.isEmpty() || !QHostAddress(sender).isNull()) {
        return QString();
    }
    return tr("Not an address: give the sender's IP address (as 192.168.1.20), or leave it empty for this computer");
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
