/*
 * Stands in for the application behind the links: code under test asks it for settings and
 * services, and the test controls the answers and reads back the requests. The getters return
 * public fields at the moment of the call, so a test can change a setting midway and the next
 * query sees it. Service requests are appended to lists, and calls keeps the order across several
 * kinds of them. The object registers itself as the link host for its lifetime, so it has to exist
 * before the code under test asks for a host.
 */
#pragma once

#include "LinkHost.h"

#include <QStringList>

// A host whose settings the tests choose and which records what the links and the link
// manager asked of the application.
class TestLinkHost : public LinkHost
{
public:
    // Destruction clears the registration unconditionally, so two hosts should not overlap:
    // destroying either one would leave none registered.
    TestLinkHost() { setLinkHost(this); }
    ~TestLinkHost() override { setLinkHost(nullptr); }

    unsigned int commLostTimeoutValue = 3500;
    bool    autoConnectUDPValue = true;
    bool    autoConnectKestrumValue = false;
    bool    autoConnectPixhawkValue = true;
    bool    autoConnectSiKRadioValue = false;
    bool    autoConnectPX4FlowValue = false;
    bool    autoConnectRTKGPSValue = true;
    bool    autoConnectLibrePilotValue = false;
    QString autoConnectNmeaPortValue = QStringLiteral("Disabled");
    quint32 autoConnectNmeaBaudValue = 4800;
    bool    gpsConnectedValue = false;
    // When false, the real LinkHost::serialPorts answers. When true with fakeSerialPorts left
    // empty, the links see a machine without ports.
    bool    useFakeSerialPorts = false;
    QList<SerialPort> fakeSerialPorts;
    int     serialPortPasses = 0;       // auto-connect passes that asked for the ports
    QStringList lastMachinePorts;       // the machine's ports the last pass was given
    QList<QIODevice*> nmeaDevices;      // every device handed over, null included
    quint32 udpListenPortValue = 14550;
    QString udpTargetHostIPValue;
    quint32 udpTargetHostPortValue = 14550;
    bool    forwardMavlinkValue = false;
    QString forwardMavlinkHostNameValue = QStringLiteral("localhost:14445");
    bool    unitTestMode = false;
    // Pointers are only compared with the link asked about; the host does not own them.
    QList<LinkInterface*> vehicleLinks;

    QStringList appMessages;
    QStringList criticalMessages;
    QStringList calls;      // services asked for, in order

    unsigned int commLostTimeout() override { return commLostTimeoutValue; }
    bool    autoConnectUDP() override { return autoConnectUDPValue; }
    bool    autoConnectKestrum() override { return autoConnectKestrumValue; }
    bool    autoConnectPixhawk() override { return autoConnectPixhawkValue; }
    bool    autoConnectSiKRadio() override { return autoConnectSiKRadioValue; }
    bool    autoConnectPX4Flow() override { return autoConnectPX4FlowValue; }
    bool    autoConnectRTKGPS() override { return autoConnectRTKGPSValue; }
    bool    autoConnectLibrePilot() override { return autoConnectLibrePilotValue; }
    QString autoConnectNmeaPort() override { return autoConnectNmeaPortValue; }
    quint32 autoConnectNmeaBaud() override { return autoConnectNmeaBaudValue; }
    bool    gpsConnected() override { return gpsConnectedValue; }
    void    connectGPS(const QString& device, const QString& gpsType) override
    {
        // The two-argument arg() fills both places in one step, so a percent sign in the device
        // name is not substituted again. Device "a" and type "b" are logged as "connectGPS a b".
        calls << QStringLiteral("connectGPS %1 %2").arg(device, gpsType);
        // Later gpsConnected() queries now answer true, as after a real connection, until
        // disconnectGPS or the test resets the field.
        gpsConnectedValue = true;
    }
    void    disconnectGPS() override
    {
        calls << QStringLiteral("disconnectGPS");
        gpsConnectedValue = false;
    }
    void    setNmeaSourceDevice(QIODevice* device) override { nmeaDevices << device; }
    QList<SerialPort> serialPorts(const QList<QSerialPortInfo>& machinePorts) override
    {
        serialPortPasses++;
        // The list describes the latest pass alone, while serialPortPasses keeps counting. Both
        // are recorded even when fake ports are returned.
        lastMachinePorts.clear();
        for (const QSerialPortInfo& port : machinePorts) {
            lastMachinePorts << port.systemLocation();
        }
        return useFakeSerialPorts ? fakeSerialPorts : LinkHost::serialPorts(machinePorts);
    }
    quint32 udpListenPort() override { return udpListenPortValue; }
    quint32 nmeaUdpPort() override { return nmeaUdpPortValue; }
    quint32 nmeaUdpPortValue = 14401;
    QString nmeaUdpSender() override { return nmeaUdpSenderValue; }
    QString nmeaUdpSenderValue = QStringLiteral("127.0.0.1");
    QString udpTargetHostIP() override { return udpTargetHostIPValue; }
    quint32 udpTargetHostPort() override { return udpTargetHostPortValue; }
    bool    forwardMavlink() override { return forwardMavlinkValue; }
    QString forwardMavlinkHostName() override { return forwardMavlinkHostNameValue; }
    bool    isUnitTestMode() override { return unitTestMode; }
    QString applicationName() override { return QStringLiteral("Skyloom"); }

    void showAppMessage(const QString& message) override
    {
        // Only the kind of request goes into calls; the text goes into appMessages, so order and
        // wording are checked separately.
        calls << QStringLiteral("showAppMessage");
        appMessages << message;
    }
    void showNotice(const QString& message) override
    {
        calls << QStringLiteral("showNotice");
        notices << message;
    }
    QStringList notices;
    void criticalMessageBox(const QString& title, const QString& message) override
    {
        // The title is not recorded, so tests can check the message text alone.
        Q_UNUSED(title)
        calls << QStringLiteral("criticalMessageBox");
        criticalMessages << message;
    }
    // Nothing is shut down; the request is only logged.
    void shutdownConnectionManager() override { calls << QStringLiteral("shutdownConnectionManager"); }
    bool vehicleUsesLink(LinkInterface* link) override { return vehicleLinks.contains(link); }
    bool activeVehicleAvailable() override { return activeVehicle; }
    // Drives both activeVehicleAvailable and activeVehicleIdAndName, so the two answers agree.
    bool activeVehicle = false;

    // The link-control API.
    bool    apiEnabled() override { return apiEnabledValue; }
    QString apiIp() override { return apiIpValue; }
    quint32 apiPort() override { return apiPortValue; }
    QString apiStatusIp() override { return QStringLiteral("127.0.0.1"); }
    quint32 apiStatusPort() override { return apiStatusPortValue; }
    bool    apiAllowRemote() override { return apiAllowRemoteValue; }
    UdpApi* udpApi() override { return udpApiValue; }
    bool    activeVehicleIdAndName(int* id, QString* name) override
    {
        // Without an active vehicle, id and name are left untouched, so the caller must check the
        // result before using them. With one, both pointers are written and must be valid.
        if (!activeVehicle) {
            return false;
        }
        *id = 3;
        *name = QStringLiteral("Vehicle 3");
        return true;
    }
    bool    apiEnabledValue = false;
    QString apiIpValue = QStringLiteral("127.0.0.1");
    quint32 apiPortValue = 5656;
    quint32 apiStatusPortValue = 5657;
    bool    apiAllowRemoteValue = false;
    // Not owned by the host; it stays null until a test sets it, and that test must keep the
    // object alive while it can be asked for.
    UdpApi* udpApiValue = nullptr;
};
