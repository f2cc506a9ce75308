#include "AutoConnectSettings.h"

#include <QtCore/QSettings>
#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(AutoConnectSettings, "AutoConnect", "LinkManager")

AutoConnectSettings::AutoConnectSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(AutoConnectSettings);
}

SettingsFact* AutoConnectSettings::_createPortFact(const char* factName)
{
    SettingsFact* fact = _createSettingsFact(QString::fromLatin1(factName));
    QSettings settings;
    settings.beginGroup(QString(settingsGroup));
    if (!fact || !settings.contains(QString::fromLatin1(factName))) {
        return fact;
    }
    const QString stored = settings.value(QString::fromLatin1(factName)).toString();
    const QString problem = fact->validate(stored, false);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Settings value" << QStringLiteral("%1/%2").arg(QString(settingsGroup), QString::fromLatin1(factName))
                             << "refused:" << QStringLiteral("\"%1\"").arg(stored.left(64)) << problem
                             << "- the default" << fact->rawDefaultValue().toString() << "is used";
        fact->setRawValue(fact->rawDefaultValue());
    }
    return fact;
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
DECLARE_SETTINGSFACT_NO_FUNC(AutoConnectSettings, udpListenPort)
{
    if (!_udpListenPortFact) {
        _udpListenPortFact = _createPortFact(udpListenPortName);
    }
    return _udpListenPortFact;
}
DECLARE_SETTINGSFACT(AutoConnectSettings, udpTargetHostIP)
DECLARE_SETTINGSFACT_NO_FUNC(AutoConnectSettings, udpTargetHostPort)
{
    if (!_udpTargetHostPortFact) {
        _udpTargetHostPortFact = _createPortFact(udpTargetHostPortName);
    }
    return _udpTargetHostPortFact;
}
DECLARE_SETTINGSFACT_NO_FUNC(AutoConnectSettings, nmeaUdpPort)
{
    if (!_nmeaUdpPortFact) {
        _nmeaUdpPortFact = _createPortFact(nmeaUdpPortName);
    }
    return _nmeaUdpPortFact;
}

DECLARE_SETTINGSFACT(AutoConnectSettings, nmeaUdpSender)
