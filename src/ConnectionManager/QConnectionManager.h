#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtPositioning/QGeoCoordinate>

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

Q_DECLARE_METATYPE(nlohmann::json)

#include "OrvToolbox.h"
#include "connection_manager/client.h"
#include "Device.h"
#include "RadioInstance.h"

class CredentialStore;
class Fact;
class LinkInterface;
class LinkManager;
class MultiVehicleManager;

Q_DECLARE_LOGGING_CATEGORY(ConnectionManagerLog)
Q_DECLARE_LOGGING_CATEGORY(ConnectionManagerStatusLog)

/// The program's side of the Vorlink radio connection manager: owns the one client,
/// keeps its configuration, mirrors its remotes as devices, opens the MAVLink links
/// of connected remotes and follows the radios' telemetry. Everything runs on the
/// main thread; the library's callbacks only emit queued signals.
class QConnectionManager : public OrvTool
{
    Q_OBJECT
public:
    enum ConnectionStatusQEnum {
        StatusIdle = 0,
        StatusConfigureForPairing = 1,
        StatusPairingIdle = 2,
        StatusPairing = 3,
        StatusConfigureForConnecting = 4,
        StatusConnecting = 5,
        StatusConnected = 6,
        StatusDisconnected = 7,
        StatusReconfiguring = 8,
        StatusReconfigured = 9,
        StatusDriverNotConnected = 100,
        StatusDriverConnected = 101,
        StatusDriverConfiguring = 102,
        StatusErrorStatus = -1,
        StatusErrorPairing = -2,
        StatusErrorConnecting = -3,
        StatusErrorReconfiguring = -4,
        StatusErrorDriverDetection = -100,
        StatusErrorDriverConnection = -101,
        StatusErrorDriverLogin = -102,
        StatusErrorDriverConfiguration = -103,
        StatusErrorDriverTimeout = -104,
    };
    Q_ENUM(ConnectionStatusQEnum)

    enum PairingStatus { Error = 0, Success = 1, PairingIdle = 2, PairingActive = 3, Connecting = 4, ConfiguringModem = 5, Connected = 6 };
    Q_ENUM(PairingStatus)

    enum VehicleIP { DownloadIP = 0, StreamingIP = 1 };

    Q_PROPERTY(bool showAllRadios READ showAllRadios WRITE setShowAllRadios NOTIFY showAllRadiosChanged)
    Q_PROPERTY(QList<RadioInstanceMerged*> pairingInstancesMerged READ getPairingInstancesMerged NOTIFY pairingInstancesMergedChanged)
    Q_PROPERTY(QString connectionManagerStatusStr READ connectionManagerStatusStr NOTIFY connectionManagerStatusStrChanged)
    Q_PROPERTY(ConnectionStatusQEnum connectionManagerStatus READ connectionManagerStatus NOTIFY connectionManagerStatusChanged)
    Q_PROPERTY(bool existVehicleConnecting READ existVehicleConnecting NOTIFY existVehicleConnectingChanged)
    Q_PROPERTY(QGeoCoordinate radioCoordinate READ radioCoordinate NOTIFY radioCoordinateChanged)
    Q_PROPERTY(bool radioCoordinateValid READ radioCoordinateValid NOTIFY radioCoordinateValidChanged)
    Q_PROPERTY(bool usePairing READ usePairing WRITE setUsePairing NOTIFY usePairingChanged)
    Q_PROPERTY(QString pairingStatusStr READ pairingStatusStr NOTIFY pairingStatusChanged)
    Q_PROPERTY(PairingStatus pairingStatus READ pairingStatus NOTIFY pairingStatusChanged)
    Q_PROPERTY(QString downlinkLinkQuality READ downlinkLinkQuality NOTIFY downlinkLinkQualityChanged)
    Q_PROPERTY(int downlinkLinkQualityPct READ downlinkLinkQualityPct NOTIFY downlinkLinkQualityChanged)
    Q_PROPERTY(QString downlinkSNR READ downlinkSNR NOTIFY downlinkSNRChanged)
    Q_PROPERTY(int downlinkSNRValue READ downlinkSNRValue NOTIFY downlinkSNRChanged)
    Q_PROPERTY(QString connectedVehicle READ connectedVehicle NOTIFY connectedVehicleChanged)
    Q_PROPERTY(QString vehicleConnectionInfo READ vehicleConnectionInfo WRITE setVehicleConnectionInfo NOTIFY vehicleConnectionInfoChanged)
    Q_PROPERTY(QString pairingKey READ pairingKey WRITE setPairingKey NOTIFY pairingKeyChanged)
    Q_PROPERTY(QList<RadioInstanceStatus*> enabledInstancesStatus READ getEnabledInstancesStatus NOTIFY enabledInstancesStatusChanged)
    Q_PROPERTY(QList<RadioInstance*> enabledInstances READ getEnabledInstances NOTIFY enabledInstancesChanged)
    Q_PROPERTY(QList<RadioInstanceStatus*> pairingInstancesStatus READ getPairingInstancesStatus NOTIFY pairingInstancesStatusChanged)
    Q_PROPERTY(QList<RadioInstance*> pairingInstances READ getPairingInstances NOTIFY pairingInstancesChanged)
    Q_PROPERTY(QStringList availableDrivers READ availableDrivers NOTIFY pairingInstancesChanged)
    Q_PROPERTY(QList<Device*> pairedDevices READ getPairedDevices NOTIFY deviceMapChanged)
    Q_PROPERTY(QList<Device*> unpairedDevices READ getUnpairedDevices NOTIFY deviceMapChanged)
    Q_PROPERTY(QList<Device*> connectedDevices READ getConnectedDevices NOTIFY deviceMapChanged)

    /// What the front end needs of the rest of the program. setToolbox fills it from
    /// the toolbox; a test fills it itself and calls start().
    struct Services {
        LinkManager* linkManager = nullptr;
        MultiVehicleManager* multiVehicleManager = nullptr;
        Fact* useConnectionManager = nullptr;       ///< bool: the front end is switched on
        CredentialStore* credentialStore = nullptr;  ///< the pairing key and the radios' passwords
        QString settingsFolder;                      ///< folder of the main settings file
        QString machineName;                         ///< this machine's unique id
        QString factoryPairingKey;                   ///< the key used while none is stored (empty: the built-in one)
        std::function<void(bool)> startVideo;        ///< restart the video (resetForceVideoOff)
        std::function<void(bool)> stopVideo;         ///< stop the video (force)
        std::function<void()> restartVideo;          ///< clear a forced stop and restart the video
        std::function<void(const QString&)> showWarning;
        std::function<int()> batteryAnnounceLevel;   ///< percent, 30 by default
        std::function<bool()> mobileOperationsEnabled;
        std::function<bool()> showAdvancedUI;
        std::function<bool()> isController;          ///< this station controls the vehicle (true when not given)
    };

    /// The factory pairing key of the radios, used while the secret store holds none and
    /// the installation names no other ("ConnectionManager/FactoryPairingKey" in the
    /// program's settings).
    static const char* defaultPairKey();
    QString factoryPairingKey() const;
    /// Names of the secret-store entries of the front end.
    static QString pairingKeySecretName();
    static QString driverSecretsSecretName();

    QConnectionManager(OrvApplication* app, OrvToolbox* toolbox);
    ~QConnectionManager() override;

    /// The front end's types for QML.
    static void registerQmlTypes();
    /// The meta-types the front end's signals, properties and invokables use.
    static void registerMetaTypes();

    void setToolbox(OrvToolbox* toolbox) override;
    /// Set-up from the given services: reads the settings and the secrets, then follows
    /// the switch setting. `ready` runs once the front end followed it the first time.
    void start(const Services& services, std::function<void()> ready = {});
    bool started() const { return _started; }

    static QString getConfigFilePath(const QString& settingsFolder);
    QString getConfigFilePath() const { return getConfigFilePath(_services.settingsFolder); }
    static void resetConfigFiles(const QString& settingsFolder);
    QString settingsFilePath() const { return _settingsFilePath; }

    void shutdown();

    bool usePairing() const { return _usePairing; }
    void setUsePairing(bool value);
    QString pairingKey() const { return _pairingKey; }
    void setPairingKey(const QString& key);
    ConnectionStatusQEnum connectionManagerStatus() const { return _connectionManagerStatus; }
    QString connectionManagerStatusStr() const { return _connectionManagerStatusStr; }
    PairingStatus pairingStatus() const { return _pairingStatus; }
    QString pairingStatusStr() const { return _pairingStatusStr; }
    static QString statusText(int code);

    // Devices, pairing and connecting
    QString vehicleConnectionInfo() const { return _vehicleConnectionInfo; }
    void setVehicleConnectionInfo(const QString& info);
    QList<Device*> getUnpairedDevices() const;
    QList<Device*> getPairedDevices() const;
    QList<Device*> getConnectedDevices() const;
    QList<QObject*> unpairedDeviceObjects() const;
    QList<QObject*> pairedDeviceObjects() const;
    QList<QObject*> connectedDeviceObjects() const;
    Device* device(const QString& name) const { return _deviceMap.value(name); }
    bool existVehicleConnecting() const { return _existVehicleConnecting; }

    // Vehicle links and addresses
    QString connectedVehicle() const { return _connectedVehicle; }
    /// Puts the best radio-link address into a download or streaming URI of a vehicle.
    int modifyVehicleURI(const QString& vehicle, QString& uri, VehicleIP kind, int* rtspJitterBuffer = nullptr,
                         QString* networkInterface = nullptr);
    /// The active vehicle's priority-link endpoint; empty without one.
    QString getEndpointIP() const;
    /// The links opened for connected remotes, by endpoint text.
    QStringList connectedLinkEndpoints() const { return _connectedLinks.keys(); }
    LinkInterface* connectedLink(const QString& endpoint) const;
    bool connectedLinkTimerActive(const QString& endpoint) const;

    // Driver instances and their lists
    QStringList availableDrivers() const;
    bool showAllRadios() const { return _showAllRadios; }
    void setShowAllRadios(bool show);
    QList<RadioInstanceMerged*> getPairingInstancesMerged() const { return plainPointers(_pairingInstancesMerged); }
    QList<RadioInstanceStatus*> getEnabledInstancesStatus() const { return plainPointers(_enabledInstancesStatus); }
    QList<RadioInstance*> getEnabledInstances() const { return plainPointers(_enabledInstances); }
    QList<RadioInstanceStatus*> getPairingInstancesStatus() const { return plainPointers(_pairingInstancesStatus); }
    QList<RadioInstance*> getPairingInstances() const { return plainPointers(_pairingInstances); }
    QList<QSharedPointer<RadioInstanceMerged>> pairingInstancesMerged() const { return _pairingInstancesMerged; }
    QList<QObject*> pairingInstancesMergedObjects() const;
    /// The last connection-settings list read for each connected instance.
    const QMap<zadorezoved::DriverId, nlohmann::json>& connectionSettings() const { return _connectionSettings; }
    /// The pending pairing edits (what the next applyEditBulkSettings sends).
    const QHash<uint, QMap<QString, QVariant>>& pairingEdits() const { return _pairingEdits; }

    // Setting edits and reconfiguration
    /// The pause after the last keystroke before a deferred edit applies (2000 ms).
    void setDeferredSettingInterval(int ms) { _deferredSettingIntervalMs = ms; }
    void setApplyInterval(int ms) { _applyIntervalMs = ms; }
    bool applyingPairingSettings() const { return _applyingPairingSettings; }
    /// An edit's value as the logs show it: a secret's is masked.
    static QString loggedValue(const QString& name, const QString& value);
    /// The reconfiguration of one setting of one instance, as Vorlink reads it.
    static QString oneSettingReconfiguration(zadorezoved::DriverId id, const QString& name, const QString& value);

    /// The library configuration as the front end holds it (with this run's ids and the key).
    const nlohmann::json& settingsJson() const { return _settingsJson; }
    static nlohmann::json removeDriverIds(const nlohmann::json& configuration);

    // Settings model helpers
    static QString textOf(const nlohmann::json& value);
    static int valueIndex(const nlohmann::json& value, const nlohmann::json& values);
    static void updateSetting(nlohmann::json& element, const nlohmann::json& value);
    nlohmann::json driverInstancePairingSettings(const nlohmann::json& entry);
    /// The radio groups of a vehicle from its stored connection settings (Vorlink's
    /// text for the vehicle), each setting showing the vehicle's value.
    QList<QSharedPointer<RadioInstance>> vehicleRadioInstances(const std::string& vehicleSettingsText);
    /// The same, kept for QML (what getConnectRadioInstancesForVehicle returns).
    QList<RadioInstance*> vehicleRadioGroups(const std::string& vehicleSettingsText);

    // Telemetry and status
    QString getInstanceStatus(zadorezoved::DriverId id, RadioInstanceStatus::RadioInstanceConnectionStatus& out);
    QString downlinkLinkQuality() const;
    int downlinkLinkQualityPct() const;
    QString downlinkSNR() const;
    int downlinkSNRValue() const { return _downlinkSNR(); }
    QGeoCoordinate radioCoordinate() const { return _radioCoordinate; }
    bool radioCoordinateValid() const { return _radioCoordinate.isValid(); }

    connection_manager::Client& client() { return _client; }

signals:
    void showAllRadiosChanged();
    void connectionManagerStatusChanged();
    void connectionManagerStatusStrChanged();
    void pairingInstancesMergedChanged();
    void existVehicleConnectingChanged();
    void radioInstanceTelemetryChanged();
    // Carry the library's callbacks to the main thread.
    void remoteConnected(QString remote);
    void statusCallback(int code, QString context);
    void telemetryCallback(switchboard::DriverId driverId, QString data);
    void pairingStatusChanged();
    void downlinkLinkQualityChanged();
    void downlinkSNRChanged();
    void devicesStateChanged();
    void connectedVehicleChanged();
    void usePairingChanged();
    void pairingKeyChanged();
    void vehicleConnectionInfoChanged();
    void enabledInstancesStatusChanged();
    void enabledInstancesChanged();
    void pairingInstancesStatusChanged();
    void pairingInstancesChanged();
    void deviceMapChanged();
    void radioCoordinateValidChanged(bool valid);
    void radioCoordinateChanged(QGeoCoordinate coordinate);

private slots:
    void _remoteConnected(QString remote);
    void _setPairingStatus(QConnectionManager::PairingStatus status, QString pairingStatus);
    void _setEnabled();
    void _telemetryCallback(switchboard::DriverId driverId, QString data);
    void _updateHerelinkRSSI() {}
    void _updateDeviceMap();
    void _updateVideoForDevice(QString device_name);

public:
    Q_INVOKABLE void applyEditBulkSettings();
    Q_INVOKABLE void cancelReconfigureSettings() { _reconfigureEdits.clear(); }
    Q_INVOKABLE void applyReconfigureBulkSettings(bool localOnly);
    Q_INVOKABLE void editInstancePairingSettingValue(switchboard::DriverId driverId, QString settingName, QVariant settingValue);
    Q_INVOKABLE void editReconfigureSettingValue(switchboard::DriverId driverId, QString settingName, QVariant settingValue);
    Q_INVOKABLE void addDriverInstanceIfNeeded(QString driverName);
    /// A parentless copy of a connected instance's status line (the caller owns it), or null.
    Q_INVOKABLE QObject* getConnectedRadioInstanceStatusByID(switchboard::DriverId id);
    Q_INVOKABLE void startPairing();
    Q_INVOKABLE void pairToDevice(QString deviceName);
    Q_INVOKABLE void connectToDevice(QString deviceName);
    Q_INVOKABLE void disconnectDevice(QString deviceName);
    Q_INVOKABLE void unpairDevice(QString name);
    Q_INVOKABLE bool isDeviceConnecting(QString name);
    Q_INVOKABLE bool isDeviceConnected(QString name) const;
    Q_INVOKABLE void stopConnecting(QString name);
    Q_INVOKABLE void stopPairing();
    Q_INVOKABLE QString getConnectionInfo(QString name);
    Q_INVOKABLE bool isDriverInstanceInUse(switchboard::DriverId driverId);
    Q_INVOKABLE void setInstancePairingSettingValue(switchboard::DriverId driverId, QString settingName, QString settingValue);
    Q_INVOKABLE void setInstancePairingSettingValueBool(switchboard::DriverId driverId, QString settingName, bool settingValue);
    Q_INVOKABLE void setInstancePairingSettingValueDeferred(switchboard::DriverId driverId, QString settingName, QString settingValue);
    Q_INVOKABLE bool isDriverInstanceConnected(switchboard::DriverId driverId);
    Q_INVOKABLE void setInstanceConnectionSettingValue(switchboard::DriverId driverId, QString settingName, QString settingValue, bool localOnly);
    Q_INVOKABLE void setInstanceConnectionSettingValueBool(switchboard::DriverId driverId, QString settingName, bool settingValue, bool localOnly);
    Q_INVOKABLE void addDriverInstance(QString driverName);
    Q_INVOKABLE void removeDriverInstance(switchboard::DriverId driverId);
    Q_INVOKABLE void useDriverInstanceForStreaming(QString vehicleName, switchboard::DriverId driverId);
    Q_INVOKABLE void setDriverInstanceTCPEnabled(QString vehicleName, switchboard::DriverId driverId, bool tcp);
    Q_INVOKABLE bool streamingTCPEnabled(switchboard::DriverId driverId) const { return _tcpStreamingDriverIds.contains(driverId); }
    Q_INVOKABLE QString getDriverName(switchboard::DriverId id);
    /// A parentless copy of a connected instance (the caller owns it), or null.
    Q_INVOKABLE QObject* getConnectedRadioInstanceByID(switchboard::DriverId id);
    Q_INVOKABLE QList<RadioInstance*> getConnectRadioInstancesForVehicle(QString vehicleName);
    Q_INVOKABLE void setConnectRadioInstancesForVehicleSettingValue(QString vehicleName, switchboard::DriverId driverId,
                                                                    QString settingName, QString settingValue);
    Q_INVOKABLE void setConnectRadioInstancesForVehicleSettingValueBool(QString vehicleName, switchboard::DriverId driverId,
                                                                        QString settingName, bool settingValue);

private:
    struct ConnectedLinkStruct {
        QString remote;
        QString endpoint;
        LinkInterface* link = nullptr;
        QTimer* timer = nullptr;
    };

    void _continueStart(const QString& storedKey, bool keyFound, const QString& storedSecrets);
    void _initConnectionManager();
    void _setConnectionManagerStatus(ConnectionStatusQEnum status);
    void _statusCallback(int code, const QString& context);
    void _linkInactiveOrDeleted(LinkInterface* link);
    void _restartVideoUnlessWaiting(bool value);
    void _updateSettings();
    void _writeSettingsValue(const QString& key, const QVariant& value);
    void _tcpStreamingFollowsNames();
    void _storeTcpStreaming();
    void _protectSettingsFile();
    void _addDriverInstance(const QString& type);
    bool _checkNewInstanceName(const QString& name);
    void _updateDriverGUI();
    bool _storeSettingValue(zadorezoved::DriverId id, const std::string& name, const std::string& value);
    void _startApplyPeriod();
    void _updateDriverTelemetryGUI(zadorezoved::DriverId id);
    void _addNewDevice(const QString& name, Device::ConnectionState state);
    void _updateCanConnect(const QString& name, bool all, bool value);
    void _updateExistVehicleConnecting();
    void _createUDPLink(const QString& remote, const QString& endpoint);
    void _removeUDPLink(const QString& remote);
    void _closeLinksOf(const QString& remote);
    void _setRssiData(zadorezoved::DriverId id, int value);
    void _setSnrData(zadorezoved::DriverId id, int value);
    void _setSoCData(zadorezoved::DriverId id, int soc);
    void _setGpsData(const nlohmann::json& json);
    void _setRadioCoordinate(const QGeoCoordinate& coordinate);
    int _downlinkRSSI() const;
    int _downlinkSNR() const;
    bool _useConnectionManager() const;

    friend class QConnectionManagerTest;

    connection_manager::Client _client;
    Services _services;
    bool _started = false;
    std::function<void()> _ready;
    QString _settingsFilePath;
    nlohmann::json _settingsJson;
    nlohmann::json _defaultSettingsJson;
    nlohmann::json _driverSecrets;    ///< the secret members of every driver entry, by instance name
    QString _pairingKey;
    QString _storedPairingKey;        ///< what the secret store holds (empty: nothing)
    QString _storedDriverSecrets;
    QString _vehicleConnectionInfo;
    QList<uint> _tcpStreamingDriverIds;
    // The instances on the TCP list by name: ids are given anew at each start, and
    // shift when an instance was removed.
    QStringList _tcpStreamingNames;
    QStringList _storedTcpStreamingIds;    ///< what the settings file holds
    QStringList _storedTcpStreamingNames;
    bool _driversHaveIds = false;          ///< "drivers" carries this run's ids
    bool _usePairing = false;
    bool _usePairingSet = false;
    ConnectionStatusQEnum _connectionManagerStatus = StatusIdle;
    QString _connectionManagerStatusStr = QStringLiteral("Idle");
    PairingStatus _pairingStatus = PairingIdle;
    QString _pairingStatusStr;
    QMap<zadorezoved::DriverId, ConnectionStatusEnum> _driverStatus;
    bool _applyingPairingSettings = false;
    QTimer _applyTimer;
    QTimer _pairingTimer;
    QTimer _deferredSettingTimer;
    uint _deferredDriverId = 0;
    QString _deferredSettingName;
    QString _deferredSettingValue;
    int _deferredSettingIntervalMs = 2000;
    int _applyIntervalMs = 3000;
    QHash<uint, QMap<QString, QVariant>> _pairingEdits;
    QHash<uint, QMap<QString, QVariant>> _reconfigureEdits;

    QMap<QString, Device*> _deviceMap;
    bool _existVehicleConnecting = false;

    QMap<QString, ConnectedLinkStruct> _connectedLinks;
    QString _connectedVehicle;
    QMetaObject::Connection _linkDeletedConnection;

    const QSet<QString> _preferredDriverTypes{QStringLiteral("DoodleLabs"), QStringLiteral("Silvus")};
    const QSet<QString> _hiddenDriverTypes{QStringLiteral("USB-C"), QStringLiteral("WIFI")};
    bool _showAllRadios = false;
    QList<QSharedPointer<RadioInstance>> _enabledInstances;
    QList<QSharedPointer<RadioInstanceStatus>> _enabledInstancesStatus;
    QList<QSharedPointer<RadioInstance>> _pairingInstances;
    QList<QSharedPointer<RadioInstanceStatus>> _pairingInstancesStatus;
    QList<QSharedPointer<RadioInstanceMerged>> _pairingInstancesMerged;
    QList<QSharedPointer<RadioInstance>> _vehicleRadioInstances;
    QMap<zadorezoved::DriverId, nlohmann::json> _connectionSettings;

    QMap<zadorezoved::DriverId, int> _rssiData;
    QMap<zadorezoved::DriverId, int> _snrData;
    QMap<zadorezoved::DriverId, int> _socData;
    int _lowBatteryWarningLevel = 100;
    QGeoCoordinate _radioCoordinate;
    int _rssiLogCount = 0;
    int _snrLogCount = 0;
    int _socLogCount = 0;
};
