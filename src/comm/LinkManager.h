#pragma once

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "UdpIODevice.h"
#include "MAVLinkLib.h"
#include "QmlObjectListModel.h"

#include <QList>
#include <functional>
#include <QTimer>
class UdpListener;
#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSerialPortInfo>
#include <QSharedPointer>
#include <QStringList>
#include <QTimer>

#include "SerialPortScanner.h"

Q_DECLARE_LOGGING_CATEGORY(LinkManagerLog)
Q_DECLARE_LOGGING_CATEGORY(LinkManagerVerboseLog)

class MAVLinkProtocol;
class OrvApplication;
class OrvToolbox;
class QSerialPort;
class SerialConfiguration;
class SerialLink;
class UDPConfiguration;
class LogReplayLink;

// Owns every live link and every link configuration of the station: creates the right link
// for a configuration, hands out MAVLink channels, wires links to the protocol service,
// connects, disconnects and deletes them, keeps and stores the configuration list, and
// connects boards, the default UDP link and the forwarding link by itself. Main thread only.
class LinkManager : public QObject
{
    Q_OBJECT

    friend class LinkManagerTest;
    friend class LinkApiTest;

public:
    // The most saved link configurations loaded at start.
    static constexpr int kMaxSavedLinkConfigurations = 1000;

    LinkManager(OrvApplication* app, OrvToolbox* toolbox, QObject* parent = nullptr);
    ~LinkManager() override;

    Q_PROPERTY(bool                 isBluetoothAvailable    READ isBluetoothAvailable   CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  linkConfigurations      READ _qmlLinkConfigurations NOTIFY linkConfigurationsChanged)
    Q_PROPERTY(QStringList          linkTypeStrings         READ linkTypeStrings        CONSTANT)
    Q_PROPERTY(QStringList          serialBaudRates         READ serialBaudRates        CONSTANT)
    Q_PROPERTY(QStringList          serialPortStrings       READ serialPortStrings      NOTIFY commPortStringsChanged)
    Q_PROPERTY(QStringList          serialPorts             READ serialPorts            NOTIFY commPortsChanged)
    Q_PROPERTY(QStringList          nmeaPorts               READ nmeaPorts              NOTIFY commPortsChanged)
    // Whether the auto-connect pass keeps the default UDP link open: while it is closed
    // (a lost vehicle's link ends with the vehicle) the next pass opens it again.
    Q_PROPERTY(bool                 autoConnectUDPActive    READ autoConnectUDPActive   NOTIFY autoConnectUDPActiveChanged)

    // QML configuration editor
    Q_INVOKABLE LinkConfiguration*  createConfiguration         (int type, const QString& name);
    Q_INVOKABLE LinkConfiguration*  startConfigurationEditing   (LinkConfiguration* config);
    Q_INVOKABLE void                cancelConfigurationEditing  (LinkConfiguration* config) { delete config; }
    Q_INVOKABLE bool                endConfigurationEditing     (LinkConfiguration* config, LinkConfiguration* editedConfig);
    Q_INVOKABLE bool                endCreateConfiguration      (LinkConfiguration* config);
    Q_INVOKABLE void                removeConfiguration         (LinkConfiguration* config);
    Q_INVOKABLE void                createConnectedLink         (LinkConfiguration* config);
    Q_INVOKABLE void                disconnectLink              (LinkInterface* link);
    Q_INVOKABLE void                shutdown                    ();
    Q_INVOKABLE void                setUserDisconnect           (LinkConfiguration* config, bool disconnect);
    // Plays a telemetry log as a link: a configuration named after the file, connected at once.
    Q_INVOKABLE LogReplayLink*      startLogReplay              (const QString& logFile);

    // Toolbox hook: wires the protocol service and starts the auto-connect timer. The protocol
    // service is handed over first with setMavlinkProtocol.
    virtual void setToolbox(OrvToolbox* toolbox);
    void setMavlinkProtocol(MAVLinkProtocol* protocol);
    MAVLinkProtocol* mavlinkProtocol() const { return _mavlinkProtocol; }

    // Whether a message of system sysId that arrives now on link (from its present sender,
    // LinkInterface::receiveSource) shows that the system is heard on the link, which keeps
    // the link active for it. Without a filter every message of the system does.
    using HeardFilter = std::function<bool(LinkInterface* link, int sysId)>;
    void setHeardFilter(HeardFilter filter) { _heardFilter = std::move(filter); }

    // Property accessors
    bool        isBluetoothAvailable();
    QStringList linkTypeStrings() const;
    QStringList serialBaudRates();
    QStringList serialPortStrings();
    QStringList serialPorts();
    QStringList nmeaPorts();
    bool        autoConnectUDPActive() const { return _autoConnectUDPActive; }

    QList<LinkInterface*> links();
    bool containsLink(LinkInterface* link);
    SharedLinkInterfacePtr sharedLinkInterfacePointerForLink(LinkInterface* link);
    SharedLinkInterfacePtr mavlinkForwardingLink();

    void loadLinkConfigurationList();
    void saveLinkConfigurationList();

    // Takes ownership of a new configuration and lists it.
    QSharedPointer<LinkConfiguration> addConfiguration(LinkConfiguration* config);

    // Creates, registers and connects a link for the configuration. Null when no link could
    // be made or registered.
    LinkInterface* createConnectedLink(QSharedPointer<LinkConfiguration>& config, bool isPX4Flow = false);
    LinkInterface* createConnectedLink(const QString& name);

    bool connectLink(LinkInterface* link);
    void disconnectAll();

    void setConnectionsSuspended(const QString& reason);
    void resumeConnections();
    void suspendConfigurationUpdates(bool suspend) { _configUpdateSuspended = suspend; }

    bool isAutoconnectLink(LinkInterface* link);

    void resetMetadataForLink(LinkInterface* link);

    // The MAVLink channel pool: channels 1 to 15; 0 when all are taken.
    int  _reserveMavlinkChannel();
    void _freeMavlinkChannel(int channel);

    static constexpr int  _autoconnectUpdateTimerMSecs = 3000;
    static constexpr int  _autoconnectConnectDelayMSecs = 1000;
    static constexpr int  _activeLinkCheckTimeoutMSecs = 15000;
    static const char*    _defaultUDPLinkName;
    static const char*    _mavlinkForwardingLinkName;
    static const char*    _kestrumUDPLinkName;
    static const char*    _kestrumRadioBoxAddress;
    static const QString  _udpPortName;
    static const QString  _disabledName;

signals:
    void newLink                    (LinkInterface* link);
    void linkDeleted                (LinkInterface* link);
    void linkConnected              (LinkInterface* link);
    void linkDisconnected           (LinkInterface* link);
    void linkActive                 (LinkInterface* link, int vehicleId, int vehicleFirmwareType, int vehicleType);
    void linkInactive               (LinkInterface* link);
    void commPortStringsChanged     ();
    void commPortsChanged           ();
    void linkConfigurationsChanged  ();
    void autoConnectUDPActiveChanged();

public slots:
    void mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);

private slots:
    void _linkConnected             ();
    void _linkDisconnected          ();
    void _linkConnectionRemoved     (LinkInterface* link);
    void _activeLinkCheck           ();

private:
    QPointer<UdpListener> _apiListener;
    QByteArray          _apiToken;          // what commands must carry, from the token file
    // NMEA sentences over UDP for the station's position (loopback senders only).
    UdpIODevice         _nmeaUdpSocket;
    QString             _nmeaUdpSenderWarned;       // a sender setting that is no address, warned of once
    QMutex              _apiMutex;
    QTimer              _apiStatusTimer;
    bool                _apiApplied = false;
    bool                _apiEnabledApplied = false;
    bool                _apiRefusedRemote = false;
    QString             _apiIpApplied;
    quint32             _apiPortApplied = 0;
    QmlObjectListModel* _qmlLinkConfigurations() { return &_qmlConfigurations; }

    bool _connectionsSuspendedMsg();
    bool _addLink(LinkInterface* link);
    void _deleteLink(LinkInterface* link);
    void _removeConfiguration(LinkConfiguration* config);
    void _fixUnnamed(LinkConfiguration* config);
    void _updateSerialPorts();
    void _updateSerialPorts(const QList<QSerialPortInfo>& machinePorts);

    // The timer's pass: the ports are listed off the GUI thread, the pass runs on their arrival.
    void _autoConnectTick();
    // The link-control API: its listener and status pass follow the
    // settings, which are checked again at every auto-connect tick.
    void _initApi();
    void _applyApiSettings();
    // One auto-connect pass; without a port list it lists the ports itself (tests).
    void _updateAutoConnectLinks();
    void _updateAutoConnectLinks(const QList<QSerialPortInfo>& machinePorts);
    void _updateAutoConnectUDP();
    void _updateAutoConnectUDPActive();
    void _updateAutoConnectKestrum();
    void _updateNmeaGpsUdpPort();
    void _updateMavlinkForwarding();
    void _updateAutoConnectCommLinks();
    SerialConfiguration* _autoconnectConfigurationsContainsPort(const QString& portName);

    OrvApplication*     _app = nullptr;
    OrvToolbox*         _toolbox = nullptr;

    bool                _configUpdateSuspended = false;
    bool                _connectionsSuspended = false;
    bool                _autoConnectUDPActive = false;
    QString             _connectionsSuspendedReason;
    QTimer              _portListTimer;             ///< the auto-connect timer
    SerialPortScanner   _portScanner;
    uint32_t            _mavlinkChannelsUsedBitMask = 1;

    MAVLinkProtocol*    _mavlinkProtocol = nullptr;
    HeardFilter         _heardFilter;

    QList<SharedLinkInterfacePtr>                   _rgLinks;
    QList<QSharedPointer<LinkConfiguration>>        _rgLinkConfigs;
    QList<QSharedPointer<LinkConfiguration>>        _autoConnectConfigurations;
    QString                                         _autoConnectRTKPort;
    QmlObjectListModel                              _qmlConfigurations;

    QMap<QString, int>  _autoconnectPortWaitList;
    QList<QSerialPortInfo> _commPortList;
    QStringList         _commPortNameList;
    QStringList         _commPortDisplayList;

    QTimer              _activeLinkCheckTimer;
    QList<QPointer<SerialLink>> _activeLinkCheckList;  ///< not owning

    QString             _nmeaDeviceName;
    QSerialPort*        _nmeaPort = nullptr;
    uint32_t            _nmeaBaud = 0;
};
