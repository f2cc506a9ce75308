#pragma once

#include "MAVLinkProtocol.h"
#include "SettingsLinkHost.h"

/// The links' view of the program: settings from the settings groups, messages
/// through the application object, the toolbox's link manager.
class OrvLinkHost : public SettingsLinkHost
{
public:
    using SettingsLinkHost::SettingsLinkHost;

    QString applicationName() override;
    void showAppMessage(const QString& message) override;
    void showNotice(const QString& message) override;
    void criticalMessageBox(const QString& title, const QString& message) override;
    LinkManager* linkManager() override;
    bool vehicleUsesLink(LinkInterface* link) override;
    bool activeVehicleAvailable() override;
    UdpApi* udpApi() override;
    bool activeVehicleIdAndName(int* id, QString* name) override;
    void setNmeaSourceDevice(QIODevice* device) override;
    bool gpsConnected() override;
    void connectGPS(const QString& device, const QString& gpsType) override;
    void disconnectGPS() override;
    void shutdownConnectionManager() override;
};

/// The MAVLink service's view of the program: the application settings it reads at
/// the moment of use and the application's messages.
class OrvMAVLinkProtocolHost : public MAVLinkProtocolHost
{
public:
    bool forwardMavlink() override;
    bool telemetrySave() override;
    bool telemetrySaveNotArmed() override;
    bool disableAllPersistence() override;
    void showAppMessage(const QString& message) override;
    void showErrorMessage(const QString& message) override;
    int vehicleCount() override;
    QString commandRawName(MAV_CMD command) override;
    QString commandFriendlyName(MAV_CMD command) override;
};
