#pragma once

#include "LinkHost.h"

class SettingsManager;

// A link host whose settings come from the settings manager's Link, AutoConnect and App
// groups, read at the moment of use. The application's services keep the defaults of
// LinkHost; the program's own host derives from this one and adds them.
class SettingsLinkHost : public LinkHost
{
public:
    explicit SettingsLinkHost(SettingsManager* settingsManager);

    unsigned int commLostTimeout() override;
    bool    autoConnectUDP() override;
    bool    autoConnectPixhawk() override;
    bool    autoConnectSiKRadio() override;
    bool    autoConnectPX4Flow() override;
    bool    autoConnectRTKGPS() override;
    bool    autoConnectLibrePilot() override;
    bool    autoConnectKestrum() override;
    QString autoConnectNmeaPort() override;
    quint32 autoConnectNmeaBaud() override;
    quint32 nmeaUdpPort() override;
    QString nmeaUdpSender() override;
    bool    apiEnabled() override;
    QString apiIp() override;
    quint32 apiPort() override;
    QString apiStatusIp() override;
    quint32 apiStatusPort() override;
    bool    apiAllowRemote() override;
    void    watchApiSettings(QObject* context, std::function<void()> changed) override;
    quint32 udpListenPort() override;
    QString udpTargetHostIP() override;
    quint32 udpTargetHostPort() override;
    bool    forwardMavlink() override;
    QString forwardMavlinkHostName() override;

protected:
    SettingsManager* _settingsManager;
};
