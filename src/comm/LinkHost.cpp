/*
 * Supplies the fallback answers the link code gets while no application host is installed, and
 * holds two process-wide pointers: the installed host and the registered link manager. Callers
 * reach a host through linkHost(), which picks the installed one if there is one and a built-in
 * default object otherwise. The link manager registers separately from the host, so the default
 * host can hand it out too. Neither pointer is owned or locked here: whoever sets one keeps the
 * object alive while it is in use.
 */
#include "LinkHost.h"

#include <QCoreApplication>
#include <QDebug>

LinkHost::~LinkHost() = default;

unsigned int LinkHost::commLostTimeout()        { return 3500; }
bool    LinkHost::autoConnectUDP()              { return true; }
bool    LinkHost::autoConnectPixhawk()          { return true; }
bool    LinkHost::autoConnectSiKRadio()         { return false; }
bool    LinkHost::autoConnectPX4Flow()          { return false; }
bool    LinkHost::autoConnectRTKGPS()           { return true; }
bool    LinkHost::autoConnectLibrePilot()       { return false; }
bool    LinkHost::autoConnectKestrum()          { return false; }
QString LinkHost::autoConnectNmeaPort()         { return QStringLiteral("Disabled"); }
quint32 LinkHost::autoConnectNmeaBaud()         { return 4800; }
quint32 LinkHost::nmeaUdpPort()                 { return 14401; }
QString LinkHost::nmeaUdpSender()               { return QStringLiteral("127.0.0.1"); }
quint32 LinkHost::udpListenPort()               { return 14550; }
QString LinkHost::udpTargetHostIP()             { return QString(); }
quint32 LinkHost::udpTargetHostPort()           { return 14550; }
bool    LinkHost::forwardMavlink()              { return false; }
QString LinkHost::forwardMavlinkHostName()      { return QStringLiteral("localhost:14445"); }
bool    LinkHost::isUnitTestMode()              { return false; }
QString LinkHost::applicationName()             { return QCoreApplication::applicationName(); }

void LinkHost::showAppMessage(const QString& message)
{
    qWarning().noquote() << message;
}

void LinkHost::showNotice(const QString& message)
{
    qWarning().noquote() << message;
}

void LinkHost::criticalMessageBox(const QString& /*title*/, const QString& message)
{
    qWarning().noquote() << message;
}

// Without the program's radio front end there is no connection library to stop.
void LinkHost::shutdownConnectionManager() {}
bool LinkHost::gpsConnected()                   { return false; }
void LinkHost::connectGPS(const QString&, const QString&) {}
void LinkHost::disconnectGPS() {}
void LinkHost::setNmeaSourceDevice(QIODevice*) {}
bool LinkHost::vehicleUsesLink(LinkInterface*)  { return false; }
bool LinkHost::activeVehicleAvailable()         { return false; }
bool LinkHost::apiEnabled()                     { return false; }
QString LinkHost::apiIp()                       { return QStringLiteral("127.0.0.1"); }
quint32 LinkHost::apiPort()                     { return 5656; }
QString LinkHost::apiStatusIp()                 { return QStringLiteral("127.0.0.1"); }
quint32 LinkHost::apiStatusPort()               { return 5657; }
bool LinkHost::apiAllowRemote()                 { return false; }
UdpApi* LinkHost::udpApi()                      { return nullptr; }
void    LinkHost::watchApiSettings(QObject*, std::function<void()>) {}
bool LinkHost::activeVehicleIdAndName(int*, QString*) { return false; }

// Copies location, name and identity into plain values, so the result does not depend on the
// OrvSerialPortInfo objects, which last only for the loop. No candidates give an empty list.
QList<LinkHost::SerialPort> LinkHost::serialPorts(const QList<QSerialPortInfo>& machinePorts)
{
    QList<SerialPort> ports;
    for (const OrvSerialPortInfo& info : OrvSerialPortInfo::vehiclePorts(machinePorts)) {
        ports.append({info.systemLocation(), info.portName(), info.identity()});
    }
    return ports;
}

namespace {
LinkHost*    installedHost = nullptr;
LinkManager* registeredLinkManager = nullptr;
}

LinkManager* LinkHost::linkManager()            { return registeredLinkManager; }

void registerLinkManager(LinkManager* linkManager)
{
    registeredLinkManager = linkManager;
}

// Clears the slot only while it still holds this manager: if B registered after A, the end of A
// leaves B registered.
void unregisterLinkManager(LinkManager* linkManager)
{
    if (registeredLinkManager == linkManager) {
        registeredLinkManager = nullptr;
    }
}

LinkHost* linkHost()
{
    // Built on the first call, even when a host is installed, and kept until the process ends.
    static LinkHost defaultHost;
    return installedHost ? installedHost : &defaultHost;
}

// Null goes back to the default host. A pointer that a caller took from linkHost() earlier does
// not follow the change.
void setLinkHost(LinkHost* host)
{
    installedHost = host;
}
