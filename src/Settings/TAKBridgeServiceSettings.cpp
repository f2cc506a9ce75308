/*
 * Defines the TAK bridge group, whose facts come about in four ways. Plain settings come straight
 * from the JSON resource. The REST address starts from the resource and then gets IP-address
 * metadata, while the three other addresses are built entirely in code with a loopback default.
 * The remote password becomes a secret fact, so its value goes to the credential store. In every
 * case the first call creates the fact and later calls return the same one.
 */
#include "TAKBridgeServiceSettings.h"

#include "SecretSettingsFact.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(TAKBridgeServiceSettings, "TAKBridgeService", "TAKBridgeService")

static const char* kLoopback = "127.0.0.1";

TAKBridgeServiceSettings::TAKBridgeServiceSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(TAKBridgeServiceSettings);
}

DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, enableRESTConfiguration)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, restTokenPath)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, restConfigurationPort)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteTXClientPort)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteOutgoingIsServer)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteSendUDP)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteRXClientPort)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteIncomingIsServer)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, remoteReceiveUDP)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, sendRemoteDataBackToGCS)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, serviceToTAKPort)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, serviceToTAKIsServer)
DECLARE_SETTINGSFACT(TAKBridgeServiceSettings, serviceToTAKSendUDP)

DECLARE_SETTINGSFACT_NO_FUNC(TAKBridgeServiceSettings, restConfigurationAddress)
{
    // The fact is created through the resource lookup, so the setting must be declared there
    // although its metadata is replaced just below.
    if (!_restConfigurationAddressFact) {
        _restConfigurationAddressFact = _createSettingsFact(restConfigurationAddressName);
        FactMetaData* metaData = new FactMetaData(FactMetaData::IPAddress, this);
        metaData->setName(QStringLiteral("REST Server IP"));
        metaData->setShortDescription(QStringLiteral("IP Address"));
        _restConfigurationAddressFact->setMetaData(metaData, false);
        _restConfigurationAddressFact->setDefault(QString(kLoopback));
    }
    return _restConfigurationAddressFact;
}

SettingsFact* TAKBridgeServiceSettings::_createAddressFact(const QString& metaDataName)
{
    // The fact takes the metadata's name, which is also its key in the settings file.
    FactMetaData* metaData = new FactMetaData(FactMetaData::IPAddress, this);
    // The name is the lookup key for the stored value, so changing one of these texts leaves a
    // user's saved address unread under the old key.
    metaData->setName(metaDataName);
    metaData->setShortDescription(QStringLiteral("IP Address"));
    metaData->setRawDefaultValue(QString(kLoopback));
    // The group's metadata map is not consulted, so these addresses need no entry in the JSON
    // resource and cannot trigger its missing-name exit.
    return new SettingsFact(QString(settingsGroup), metaData, this);
}

DECLARE_SETTINGSFACT_NO_FUNC(TAKBridgeServiceSettings, remoteClientAddress)
{
    // The stored key is the text passed here, not the static remoteClientAddressName that the
    // macro defines.
    if (!_remoteClientAddressFact) {
        _remoteClientAddressFact = _createAddressFact(QStringLiteral("TX To Remote Client IP"));
    }
    return _remoteClientAddressFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(TAKBridgeServiceSettings, remoteToServiceAddress)
{
    if (!_remoteToServiceAddressFact) {
        _remoteToServiceAddressFact = _createAddressFact(QStringLiteral("RX From Remote Client IP"));
    }
    return _remoteToServiceAddressFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(TAKBridgeServiceSettings, serviceToTAKAddress)
{
    if (!_serviceToTAKAddressFact) {
        _serviceToTAKAddressFact = _createAddressFact(QStringLiteral("Service TX to TAK IP"));
    }
    return _serviceToTAKAddressFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(TAKBridgeServiceSettings, remotePassword)
{
    if (!_remotePasswordFact) {
        // The metadata is looked up directly because _createSettingsFact makes a plain
        // SettingsFact, which would not use the credential store.
        FactMetaData* metaData = _nameToMetaDataMap.value(QString(remotePasswordName), nullptr);
        if (!metaData) {
            // This call looks in the same map, misses again, logs the name and ends the program,
            // so no plain fact ever stands in for the password.
            _remotePasswordFact = _createSettingsFact(remotePasswordName);
        } else {
            // The group name becomes the first part of the credential key, so the key starts with
            // "TAKBridgeService/"; renaming the group would lose sight of the saved password.
            _remotePasswordFact = new SecretSettingsFact(QString(settingsGroup), metaData, this);
        }
    }
    return _remotePasswordFact;
}
