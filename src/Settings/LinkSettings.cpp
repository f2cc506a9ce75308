/*
 * Defines the link settings group. The plain accessors create their fact from the resource on
 * first use, while apiIp also swaps in IP-address metadata and checks the stored value before it
 * hands out the fact.
 */
#include "LinkSettings.h"

#include <QtCore/QDebug>
#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(LinkSettings, "Link", "Link")

LinkSettings::LinkSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(LinkSettings);
}

DECLARE_SETTINGSFACT(LinkSettings, apiEnabled)
DECLARE_SETTINGSFACT(LinkSettings, apiAllowRemote)
DECLARE_SETTINGSFACT(LinkSettings, apiPort)
DECLARE_SETTINGSFACT(LinkSettings, apiStatusIp)
DECLARE_SETTINGSFACT(LinkSettings, apiStatusPort)
DECLARE_SETTINGSFACT(LinkSettings, isLowBandwidthGlobal)
DECLARE_SETTINGSFACT(LinkSettings, commLostTimeout)

DECLARE_SETTINGSFACT_NO_FUNC(LinkSettings, apiIp)
{
    if (!_apiIpFact) {
        // The link-control API listens on this address: only a dotted IPv4
        // address is taken, anything else falls back to the loopback default.
        _apiIpFact = _createSettingsFact(apiIpName);
        // The descriptions and the default come from the resource's metadata, so they are copied
        // before setMetaData puts the new object in its place.
        FactMetaData* resourceMetaData = _apiIpFact->metaData();
        FactMetaData* metaData = new FactMetaData(FactMetaData::IPAddress, QString(apiIpName), this);
        metaData->setShortDescription(resourceMetaData->shortDescription());
        metaData->setLongDescription(resourceMetaData->longDescription());
        metaData->setRawDefaultValue(resourceMetaData->defaultValueAvailable() ? resourceMetaData->rawDefaultValue()
                                                                                : QVariant(QStringLiteral("127.0.0.1")));
        _apiIpFact->setMetaData(metaData, false);
        const QString stored = _apiIpFact->rawValue().toString();
        // This check runs once, when the fact is created, and needs the default settled first
        // because that is the replacement. A later change of the fact does not pass through here.
        if (!FactMetaData::_isValidIP(stored)) {
            qWarning() << "Link API address is not a valid IPv4 address, using" << metaData->rawDefaultValue().toString();
            _apiIpFact->setRawValue(metaData->rawDefaultValue());
        }
    }
    return _apiIpFact;
}
