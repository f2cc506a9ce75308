#pragma once

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QStringList>
#include <QTimer>

#include "AutopilotSenders.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "QmlObjectListModel.h"
#include "MAVLinkLib.h"

ORV_DECLARE_LOGGING_CATEGORY(MultiVehicleManagerLog)

class FirmwarePluginManager;
class JoystickManager;
class LinkInterface;
class LinkManager;
class MAVLinkProtocol;
class PairingManager;
class TaskMonitorClient;
class Vehicle;

// Owns the vehicles: creates one on the first acceptable heartbeat of a new system,
// keeps the active vehicle, removes vehicles in two steps when their links are gone
// and sends the station's own heartbeat.
//
// A link builds vehicles on a heartbeat alone for its first kHeartbeatVehiclesPerLink
// systems. A further system stays a small candidate record (at most kMaxCandidates,
// the one heard longest ago making room) until it sends anything besides heartbeats;
// the station asks it for its autopilot version to that end. A link carries at most
// kMaxVehiclesPerLink vehicles. So heartbeats from every system id cost a few records,
// not a vehicle each.
class MultiVehicleManager : public OrvTool
{
    Q_OBJECT

public:
    MultiVehicleManager(OrvApplication* app, OrvToolbox* toolbox);
    ~MultiVehicleManager() override;

    Q_INVOKABLE void        saveSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString     loadSetting(const QString& key, const QString& defaultValue);
    Q_INVOKABLE bool        getBootTimeResetStatus() { return _bootTimeResetStatus; }
    Q_INVOKABLE void        setBootTimeResetStatus(bool resetBootTime) { _bootTimeResetStatus = resetBootTime; }
    Q_INVOKABLE Vehicle*    getVehicleById(int vehicleId);

    // Last vehicle boot time in whole seconds, kept by the attitude handling.
    double      storedBootTime() const              { return _storedBootTime; }
    void        setStoredBootTime(double seconds)   { _storedBootTime = seconds; }

    Q_PROPERTY(bool                 activeVehicleAvailable          READ activeVehicleAvailable         NOTIFY activeVehicleAvailableChanged)
    Q_PROPERTY(bool                 parameterReadyVehicleAvailable  READ parameterReadyVehicleAvailable NOTIFY parameterReadyVehicleAvailableChanged)
    Q_PROPERTY(Vehicle*             activeVehicle                   READ activeVehicle                  WRITE setActiveVehicle NOTIFY activeVehicleChanged)
    Q_PROPERTY(QmlObjectListModel*  vehicles                        READ vehicles                       NOTIFY vehiclesChanged)
    Q_PROPERTY(bool                 gcsHeartBeatEnabled             READ gcsHeartbeatEnabled            WRITE setGcsHeartbeatEnabled NOTIFY gcsHeartBeatEnabledChanged)
    Q_PROPERTY(Vehicle*             offlineEditingVehicle           READ offlineEditingVehicle          CONSTANT)
    Q_PROPERTY(QGeoCoordinate       lastKnownLocation               READ lastKnownLocation              NOTIFY lastKnownLocationChanged)
    Q_PROPERTY(TaskMonitorClient*   taskMonitorClient               READ taskMonitorClient              CONSTANT)
    Q_PROPERTY(PairingManager*      pairingManager                  READ pairingManager                 CONSTANT)
    Q_PROPERTY(QStringList          knownVehicleModels              READ knownVehicleModels             NOTIFY knownVehicleModelsChanged)
    Q_PROPERTY(int                  knownVehicleModelsIndex         READ knownVehicleModelsIndex        WRITE setKnownVehicleModelsIndex NOTIFY knownVehicleModelsIndexChanged)

    bool        activeVehicleAvailable() const          { return _activeVehicleAvailable; }
    bool        parameterReadyVehicleAvailable() const  { return _parameterReadyVehicleAvailable; }
    Vehicle*    activeVehicle() const                   { return _activeVehicle; }
    void        setActiveVehicle(Vehicle* vehicle);
    QmlObjectListModel* vehicles()                      { return &_vehicles; }
    bool        gcsHeartbeatEnabled() const             { return _gcsHeartbeatEnabled; }
    void        setGcsHeartbeatEnabled(bool gcsHeartBeatEnabled);
    Vehicle*    offlineEditingVehicle() const           { return _offlineEditingVehicle; }
    QGeoCoordinate lastKnownLocation() const            { return _lastKnownLocation; }
    QStringList knownVehicleModels() const              { return _knownVehicleModels; }
    int         knownVehicleModelsIndex() const         { return _knownVehicleModelsIndex; }
    TaskMonitorClient* taskMonitorClient() const        { return _taskMonitorClient; }
    PairingManager*    pairingManager() const           { return _pairingManager; }
    void        setKnownVehicleModelsIndex(int index);
    // Selects the known model the vehicle's registry was last filled for (none when absent).
    void        setKnownVehicleModelsIndex(Vehicle* vehicle);
    void        addKnownVehicleModel(const QString& model);

    // True when a vehicle other than the given one has the link in its link list.
    bool        linkInUse(LinkInterface* link, Vehicle* skipVehicle);

    void        setToolbox(OrvToolbox* toolbox) override;
    // The peers the manager works with; called from setToolbox once the toolbox
    // provides them, or directly where no toolbox exists.
    void        setServices(FirmwarePluginManager* firmwarePluginManager, JoystickManager* joystickManager,
                            MAVLinkProtocol* mavlinkProtocol, LinkManager* linkManager);
    FirmwarePluginManager* firmwarePluginManager() const { return _firmwarePluginManager; }

    static const char* _gcsHeartbeatEnabledKey;
    static constexpr int kGcsHeartbeatRateMSecs = 1000;
    static constexpr int kPhaseDelayMSecs = 20;
    static constexpr int kTaskMonitorPollMSecs = 3000;
    static constexpr int kHeartbeatVehiclesPerLink = 4;
    static constexpr int kMaxVehiclesPerLink = 64;
    static constexpr int kMaxCandidates = 32;
    static constexpr int kCandidateSilentMs = 10000;
    static constexpr int kProbeIntervalMs = 1000;
    static constexpr int kMaxProbesPerSecond = 16;
    // Vehicles removed lately, remembered so that one made again with the same id from
    // elsewhere is told: how many, and for how long.
    static constexpr int kMaxDeparted = 16;
    static constexpr int kDepartedMemoryMs = 60000;
    // The senders each vehicle was first heard from (its identity, Vehicle::senderIdentities),
    // kept for vehicles removed, for as long as the program runs: for this many vehicle ids.
    static constexpr int kMaxSenderIdentities = 64;

    // The identity kept for a vehicle id that has no vehicle now (for the tests).
    QVector<AutopilotSenders::Identity> senderIdentities(int vehicleId) const;

    // Systems heard that are no vehicle yet (for the tests).
    int candidateCount() const { return _candidates.count(); }

signals:
    void vehiclesChanged();
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);
    void activeVehicleAvailableChanged(bool activeVehicleAvailable);
    void parameterReadyVehicleAvailableChanged(bool parameterReadyVehicleAvailable);
    void activeVehicleChanged(Vehicle* activeVehicle);
    void activeVehicleRegistryChanged();
    void gcsHeartBeatEnabledChanged(bool gcsHeartBeatEnabled);
    void lastKnownLocationChanged();
    void knownVehicleModelsChanged();
    void knownVehicleModelsIndexChanged(int index);
    void commLossTimeout(Vehicle* vehicle);
    void _deleteVehiclePhase2Signal();

private slots:
    void _deleteVehiclePhase1(Vehicle* vehicle);
    void _deleteVehiclePhase2();
    void _setActiveVehiclePhase2();
    void _vehicleParametersReadyChanged(bool parametersReady);
    void _vehicleRegistryChanged(Vehicle* vehicle);
    void _sendGCSHeartbeat();
    void _vehicleHeartbeatInfo(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void _requestProtocolVersion(uint version);
    void _coordinateChanged(const QGeoCoordinate& coordinate);

private:
    void _loadVehicleModelListSetting();
    void _storeVehicleModelListSetting();
    // Any message of a sender that is not a vehicle yet (connected to the protocol directly,
    // not a slot of the class's interface).
    void _candidateMessage(LinkInterface* link, mavlink_message_t message);

    struct Candidate {
        QPointer<LinkInterface> link;
        int     vehicleId = 0;
        int     componentId = 0;
        int     vehicleFirmwareType = 0;
        int     vehicleType = 0;
        qint64  lastHeardMs = 0;
        qint64  lastProbeMs = -1;
    };

    // A vehicle removed lately: where and from whom it was last heard.
    struct Departed {
        int             vehicleId = 0;
        QString         linkName;
        quint64         sender = 0;
        QGeoCoordinate  position;
        qint64          positionAgeMs = 0;      // at the removal
        qint64          removedMs = 0;          // on _candidateClock
    };

    bool                    _isListed(Vehicle* vehicle) const;
    void                    _noteDeparted(Vehicle* vehicle);
    void                    _tellIfMadeAgain(Vehicle* vehicle, LinkInterface* link);
    int                     _vehiclesOnLink(LinkInterface* link) const;
    void                    _createVehicle(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void                    _candidateHeard(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    bool                    _probeBudget(qint64 now);
    void                    _sendProbe(LinkInterface* link, int vehicleId, int componentId);

    QVector<Candidate>      _candidates;
    QVector<Departed>       _departed;
    struct KnownIdentity {
        int                                 vehicleId = 0;
        QVector<AutopilotSenders::Identity> identities;
        OwnSendersState                     state;      // what its own senders last told
        int                                 vehicleType = 0;    // its kind: a sender of another is another aircraft
        int                                 firmwareType = 0;
        qint64                              ownCopyHeardMs = -1;    // one of its own senders' copies, while none is made
        qint64                              ownHeardMs = -1;        // one of its own senders' frames, while none is made
        QVector<AutopilotSenders::CopyTally> copies;    // of senders not proven its own yet
        AutopilotSenders::BootClock         bootClock;  // the autopilot's, as its own senders last told it
        QVector<quint64>                    farSenders; // last heard from beyond reach (refused since, too)
    };
    // A sender that is none of a removed vehicle's own, heard with its id: the vehicle is
    // made again from it only once its first position lies within reach of where the
    // vehicle was last heard; beyond, it is refused while it goes on sending. One that
    // reports no position for the silence bound is weighed at its first report as any
    // stand-in is: the vehicle is made from it then. One of another vehicle type or
    // autopilot than the vehicle's is another aircraft whatever its position: refused, told
    // once (a vehicle made of it would call its own sender's heartbeats the wrong type).
    struct HeldSender {
        QPointer<LinkInterface> link;
        quint64 source = 0;
        int     vehicleId = 0;
        int     componentId = 0;
        int     vehicleFirmwareType = 0;
        int     vehicleType = 0;
        qint64  lastHeardMs = 0;
        qint64  firstHeardMs = 0;
        bool    refused = false;
        bool    otherKind = false;      // of another vehicle type or autopilot: refused for good
    };
    static constexpr int kMaxHeldSenders = 16;
    QVector<HeldSender>     _heldSenders;
    const KnownIdentity*    _knownIdentity(int vehicleId) const;
    // Whether one of a removed vehicle's own senders spoke within the silence bound (its
    // frames or its copies of another sender's): no other sender is made the vehicle then.
    bool                    _ownSpeaks(const KnownIdentity& known) const;
    // Whether the heartbeat of vehicleId from link's present sender waits (or is refused)
    // before a vehicle is made from it.
    bool                    _holdsMadeAgain(LinkInterface* link, int vehicleId, int componentId, int vehicleFirmwareType, int vehicleType);
    void                    _heldSenderPosition(LinkInterface* link, const mavlink_message_t& message);
    // A held sender of a removed vehicle reported from beyond reach (far) or within.
    void                    _keepFarSender(int vehicleId, quint64 source, bool far);
    void                    _ownFrameBeforeMade(LinkInterface* link, const mavlink_message_t& message);
    bool                    _ownCopyBeforeMade(LinkInterface* link, quint64 source, LinkInterface* firstLink, quint64 firstSource, int vehicleId, int compId);
    QVector<KnownIdentity>  _senderIdentities;      // vehicles removed, the latest last
    QSet<LinkInterface*>    _fullLinks;         // links told once that they are full
    qint64                  _probeWindowStartMs = -1000000;
    int                     _probesInWindow = 0;

    bool                    _activeVehicleAvailable = false;
    bool                    _parameterReadyVehicleAvailable = false;
    Vehicle*                _activeVehicle = nullptr;
    Vehicle*                _offlineEditingVehicle = nullptr;
    Vehicle*                _vehicleBeingSetActive = nullptr;
    QList<Vehicle*>         _vehiclesBeingDeleted;
    bool                    _bootTimeResetStatus = false;
    double                  _storedBootTime = 0;
    QmlObjectListModel      _vehicles;
    QStringList             _knownVehicleModels;
    int                     _knownVehicleModelsIndex = 0;
    TaskMonitorClient*      _taskMonitorClient = nullptr;
    PairingManager*         _pairingManager = nullptr;
    bool                    _gcsHeartbeatEnabled = true;
    QTimer                  _gcsHeartbeatTimer;
    QGeoCoordinate          _lastKnownLocation;

    FirmwarePluginManager*  _firmwarePluginManager = nullptr;
    JoystickManager*        _joystickManager = nullptr;
    MAVLinkProtocol*        _mavlinkProtocol = nullptr;
    LinkManager*            _linkManager = nullptr;
};
