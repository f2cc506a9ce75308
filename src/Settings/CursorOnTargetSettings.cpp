/*
 * Holds the Cursor-on-Target settings and classifies the destination address. Most facts come from
 * the plain macro, but the destination address is built by hand on first use. The two static tests
 * work on text alone, and the isDestination methods apply them to the current value of that fact.
 */
#include "CursorOnTargetSettings.h"

#include <QtQml/QQmlEngine>

#include <cerrno>
#include <climits>
#include <cstdlib>

DECLARE_SETTINGGROUP(CursorOnTargetSettings, "CursorOnTarget", "CursorOnTarget")

CursorOnTargetSettings::CursorOnTargetSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(CursorOnTargetSettings);
}

DECLARE_SETTINGSFACT(CursorOnTargetSettings, enableCursorOnTarget)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, enableCursorOnTargetOnStartup)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetControllerCallsign)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetVehicleNamePrefix)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetDestinationPort)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetSendUDP)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetIncomingPort)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetIncomingAddress)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, cursorOnTargetReceiveUDP)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, enableNextVisionMulticast)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, multicastAddress)
DECLARE_SETTINGSFACT(CursorOnTargetSettings, multicastPort)

DECLARE_SETTINGSFACT_NO_FUNC(CursorOnTargetSettings, cursorOnTargetDestinationAddress)
{
    // Created once, on the first call; later calls return the same fact. The metadata is written
    // here in code and is owned by this group through its parent.
    if (!_cursorOnTargetDestinationAddressFact) {
        FactMetaData* metaData = new FactMetaData(FactMetaData::IPAddress, this);
        metaData->setName(QStringLiteral("CoT Destination IP"));
        metaData->setShortDescription(QStringLiteral("IP Address"));
        _cursorOnTargetDestinationAddressFact = _createSettingsFact(cursorOnTargetDestinationAddressName);
        _cursorOnTargetDestinationAddressFact->setMetaData(metaData, false);
        _cursorOnTargetDestinationAddressFact->setDefault(QStringLiteral("239.2.3.1"));
    }
    return _cursorOnTargetDestinationAddressFact;
}

bool CursorOnTargetSettings::isMulticastIP(const QString& address)
{
    if (address.isEmpty()) {
        return false;
    }
    // Only the part before the first dot counts; text without a dot is taken whole.
    const int dot = address.indexOf(QLatin1Char('.'));
    const QByteArray first = (dot < 0 ? address : address.left(dot)).toLatin1();
    const char* start = first.constData();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for a new one.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // An unmoved end means that no number was found, as in "abc".
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    return value >= 224 && value <= 239;
}

bool CursorOnTargetSettings::isLocalSubnetBroadcastIP(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    return parts.count() == 4 && parts[3] == QLatin1String("255");
}

bool CursorOnTargetSettings::isDestinationMulticastIP()
{
    return isMulticastIP(cursorOnTargetDestinationAddress()->rawValue().toString());
}

bool CursorOnTargetSettings::isDestinationLocalSubnetBroadcastIP()
{
    return isLocalSubnetBroadcastIP(cursorOnTargetDestinationAddress()->rawValue().toString());
}
