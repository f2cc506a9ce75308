#pragma once

#include "OrvSerialPortInfo.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class LinkInterface;
class QObject;
class LinkManager;
class UdpApi;
class QIODevice;

// What the links and the link manager take from the application around them: the settings
// they read at the moment of use (Link, AutoConnect and App groups) and the services of the
// application and of its other managers. The program installs a host backed by its toolbox;
// without one, the defaults below apply: each setting's default value, messages to the log
// only, no GPS manager, no position manager, no radio front end, no vehicles.
class LinkHost
{
public:
    // One serial port of the machine as the auto-connect pass sees it.
    struct SerialPort {
        QString                         systemLocation;
        QString                         portName;
        OrvSerialPortInfo::PortIdentity identity;
    };

    virtual ~LinkHost();

    // Link group
    virtual unsigned int commLostTimeout();             // ms, 3500

    // AutoConnect group
    virtual bool    autoConnectUDP();                   // true
    virtual bool    autoConnectPixhawk();               // true
    virtual bool    autoConnectSiKRadio();              // false
    virtual bool    autoConnectPX4Flow();               // false
    virtual bool    autoConnectRTKGPS();                // true
    virtual bool    autoConnectLibrePilot();            // false
    virtual bool    autoConnectKestrum();               // false
    virtual QString autoConnectNmeaPort();              // "Disabled"
    virtual quint32 autoConnectNmeaBaud();              // 4800
    virtual quint32 nmeaUdpPort();                      // 14401
    virtual QString nmeaUdpSender();                    // "127.0.0.1"
    virtual quint32 udpListenPort();                    // 14550
    virtual QString udpTargetHostIP();                  // empty
    virtual quint32 udpTargetHostPort();                // 14550

    // App group
    virtual bool    forwardMavlink();                   // false
    virtual QString forwardMavlinkHostName();           // "localhost:14445"

    // Application
    virtual bool    isUnitTestMode();                   // false
    virtual QString applicationName();                  // QCoreApplication::applicationName()
    virtual void    showAppMessage(const QString& message);
    // A notice in the program's message area, which waits for no answer.
    virtual void    showNotice(const QString& message);
    virtual void    criticalMessageBox(const QString& title, const QString& message);

    // Other managers
    virtual LinkManager* linkManager();                 // the program's link manager
    virtual void    shutdownConnectionManager();        // radio connection front end
    virtual bool    gpsConnected();                     // RTK GPS provider running
    virtual void    connectGPS(const QString& device, const QString& gpsType);
    virtual void    disconnectGPS();
    virtual void    setNmeaSourceDevice(QIODevice* device);
    virtual bool    vehicleUsesLink(LinkInterface* link);   // some vehicle's link list holds it
    virtual bool    activeVehicleAvailable();
    // The link-control API (off by default): where it listens and reports,
    // and whether it may listen on an address other hosts reach.
    virtual bool    apiEnabled();                       // false
    virtual QString apiIp();                            // "127.0.0.1"
    virtual quint32 apiPort();                          // 5656
    virtual QString apiStatusIp();                      // "127.0.0.1"
    virtual quint32 apiStatusPort();                    // 5657
    virtual bool    apiAllowRemote();                   // false
    virtual UdpApi* udpApi();                           // the program's UDP API; null
    // Calls changed (with context as the receiver) whenever one of the API settings
    // above changes; hosts whose settings cannot change leave it alone.
    virtual void    watchApiSettings(QObject* context, std::function<void()> changed);
    // The active vehicle's system id and name; false without one.
    virtual bool    activeVehicleIdAndName(int* id, QString* name);           // the vehicle manager has an active vehicle; false

    // Machine: the auto-connect candidates among the machine's ports (enumerated once per
    // auto-connect pass, off the GUI thread); by default OrvSerialPortInfo::vehiclePorts.
    virtual QList<SerialPort> serialPorts(const QList<QSerialPortInfo>& machinePorts);
};

// The installed host, or the default one. The host is installed once at start-up, before
// any link exists, and outlives every link.
LinkHost* linkHost();
void      setLinkHost(LinkHost* host);

// The default host's link manager: the link manager registers itself while it exists.
void      registerLinkManager(LinkManager* linkManager);
void      unregisterLinkManager(LinkManager* linkManager);
