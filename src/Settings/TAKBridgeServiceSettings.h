/*
 * Declares the settings group of a relay service, one macro line per setting. The three relay legs
 * follow one pattern, an address, a port, an is-server flag and a UDP flag, so a change to one leg
 * usually has to be weighed for the others.
 */
#pragma once

#include "SettingsGroup.h"

/// The TAK bridge service: its REST interface and the addresses, ports, transports
/// and roles of the legs it relays.
class TAKBridgeServiceSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit TAKBridgeServiceSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(enableRESTConfiguration)
    DEFINE_SETTINGFACT(restTokenPath)
    DEFINE_SETTINGFACT(restConfigurationAddress)
    DEFINE_SETTINGFACT(restConfigurationPort)
    DEFINE_SETTINGFACT(remoteClientAddress)
    DEFINE_SETTINGFACT(remoteTXClientPort)
    DEFINE_SETTINGFACT(remoteOutgoingIsServer)
    DEFINE_SETTINGFACT(remoteSendUDP)
    DEFINE_SETTINGFACT(remoteToServiceAddress)
    DEFINE_SETTINGFACT(remoteRXClientPort)
    DEFINE_SETTINGFACT(remoteIncomingIsServer)
    DEFINE_SETTINGFACT(remoteReceiveUDP)
    DEFINE_SETTINGFACT(remotePassword)
    DEFINE_SETTINGFACT(sendRemoteDataBackToGCS)
    DEFINE_SETTINGFACT(serviceToTAKAddress)
    DEFINE_SETTINGFACT(serviceToTAKPort)
    DEFINE_SETTINGFACT(serviceToTAKIsServer)
    DEFINE_SETTINGFACT(serviceToTAKSendUDP)

private:
    // Takes the metadata by name and returns a ready fact, so one routine can serve more than one
    // address setting.
    SettingsFact* _createAddressFact(const QString& metaDataName);
};
