#pragma once

#include <functional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "DirtyState.h"
#include "DubinsPathPredictorClient.h"
#include "GeoFenceController.h"
#include "MissionController.h"
#include "Utility/OffThreadRead.h"
#include "OrvLoggingCategory.h"
#include "RallyPointController.h"

ORV_DECLARE_LOGGING_CATEGORY(PlanMasterControllerLog)

class LinkInterface;
class MultiVehicleManager;
class QmlObjectListModel;
class Vehicle;

// A plan: its mission, geofence and rally points, edited, saved and synchronised
// together. The controller vehicle is the one the items are edited for (the
// offline-editing vehicle, fixed for the plan); the manager vehicle is the one whose
// transfer managers load and send it: the active vehicle, or the controller vehicle
// while none is active (the plan is then offline).
//
// The plan view's controller follows the active vehicle and keeps a plan that holds
// items when the vehicle changes; the fly view's always shows the active vehicle's plan;
// a static controller stays with one vehicle (startStaticActiveVehicle).
class PlanMasterController : public DirtyState
{
    Q_OBJECT
    Q_PROPERTY(bool                 flyView                 MEMBER _flyView)
    Q_PROPERTY(Vehicle*             controllerVehicle       READ controllerVehicle      CONSTANT)
    Q_PROPERTY(Vehicle*             managerVehicle          READ managerVehicle         NOTIFY managerVehicleChanged)
    Q_PROPERTY(MissionController*   missionController       READ missionController      CONSTANT)
    Q_PROPERTY(GeoFenceController*  geoFenceController      READ geoFenceController     CONSTANT)
    Q_PROPERTY(RallyPointController* rallyPointController   READ rallyPointController   CONSTANT)
    Q_PROPERTY(bool                 offline                 READ offline                NOTIFY offlineChanged)
    Q_PROPERTY(bool                 containsItems           READ containsItems          NOTIFY containsItemsChanged)
    Q_PROPERTY(bool                 syncInProgress          READ syncInProgress         NOTIFY syncInProgressChanged)
    Q_PROPERTY(QString              fileExtension           READ fileExtension          CONSTANT)
    Q_PROPERTY(QString              kmlFileExtension        READ kmlFileExtension       CONSTANT)
    Q_PROPERTY(QString              currentPlanFile         READ currentPlanFile        NOTIFY currentPlanFileChanged)
    Q_PROPERTY(bool                 loadingFile             READ loadingFile            NOTIFY loadingFileChanged)
    Q_PROPERTY(QStringList          loadNameFilters         READ loadNameFilters        CONSTANT)
    Q_PROPERTY(QStringList          importNameFilters       READ importNameFilters      CONSTANT)
    Q_PROPERTY(QStringList          saveNameFilters         READ saveNameFilters        CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  planCreators            READ planCreators           WRITE setPlanCreators NOTIFY planCreatorsChanged)
    // The plan holds work of the operator's that replacing it would lose: items with
    // changes neither saved (offline) nor on the vehicle (online), or a plan the vehicle
    // refused. What replaces the plan asks first then; the vehicle's plan does not come in
    // unasked.
    Q_PROPERTY(bool                 unsavedWork             READ unsavedWork            NOTIFY unsavedWorkChanged)

public:
    // The plan of the offline-editing vehicle of the program's multi-vehicle manager
    // (the one QML creates).
    explicit PlanMasterController(QObject* parent = nullptr);
    // A plan edited for the given vehicle, following the program's multi-vehicle manager
    // once started.
    explicit PlanMasterController(Vehicle* controllerVehicle, QObject* parent = nullptr);
    ~PlanMasterController() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void startStaticActiveVehicle(Vehicle* vehicle, bool deleteWhenSendCompleted = false);

    Q_INVOKABLE int     readyForSaveState();
    Q_INVOKABLE QString readyForSaveText();
    Q_INVOKABLE int     readyForUploadState();
    Q_INVOKABLE QString readyForUploadText();

    // Whole-plan transfers: geofence, then mission, then rally points.
    Q_INVOKABLE void loadFromVehicle();
    Q_INVOKABLE void sendToVehicle();

    Q_INVOKABLE bool    importFromFile(const QUrl& url);
    Q_INVOKABLE bool    loadFromFile(const QString& filename);
    // loadFromFile with the file read and parsed on a worker thread and its items built
    // here a slice at a time across turns of the event loop: the plan stays as it is until
    // the file's plan is complete, and is then replaced in one step, as loadFromFile
    // replaces it. loadingFile is true meanwhile; fileOpened() tells the outcome. Refused
    // (told, and fileOpened(false)) while another file is loading. While a file loads,
    // transfers with the vehicle, clearing the plan and loadFromFile are refused (told);
    // a change of vehicle stops the load (told), the plan left as it was.
    Q_INVOKABLE void    openFile(const QString& filename);
    Q_INVOKABLE void    openFileUrl(const QUrl& url);
    bool loadingFile() const { return _loadingFile; }
    // True, with the operator told that what was asked (what) is not done, while a file
    // loads.
    bool refusedWhileLoading(const QString& what);
    Q_INVOKABLE void    saveToCurrent();
    // The path written, empty on failure. justFileName: only the file name part of
    // filename is taken, inside the mission save folder.
    Q_INVOKABLE QString saveToFile(const QString& filename, bool justFileName = false);
    // What to ask the operator before the plan is written to filename (taken as saveToFile
    // takes it), naming the file; empty when the write replaces nothing unasked. A file
    // there is replaced unasked only when it is this plan's own: the one it was opened
    // from or last saved to, with nothing having taken the plan's place since (a clear, a
    // download, a template, a file of another kind opened).
    Q_INVOKABLE QString replaceQuestion(const QString& filename, bool justFileName = false) const;
    // saveToFile, once the operator has agreed to replace the file (replaceAgreed) or when
    // there is nothing to ask; otherwise nothing is written and the result is empty.
    Q_INVOKABLE QString saveToFileAsked(const QString& filename, bool replaceAgreed, bool justFileName = false);
    Q_INVOKABLE void    saveToKml(const QString& filename);

    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void removeAllFromVehicle();

    Q_INVOKABLE void uploadDubinsPath();

    // Loads the plan file and sends it to the vehicle through a controller of its own,
    // which deletes itself when the send ends. A file that does not load is not sent
    // (an empty plan would clear the vehicle's); the controller then deletes itself at
    // once. Returns the controller, for whoever wants to follow it until it goes.
    static PlanMasterController* sendPlanToVehicle(Vehicle* vehicle, const QString& filename);

    QJsonDocument saveToJson();

    MissionController*      missionController()     { return &_missionController; }
    GeoFenceController*     geoFenceController()    { return &_geoFenceController; }
    RallyPointController*   rallyPointController()  { return &_rallyPointController; }
    Vehicle*                controllerVehicle() const { return _controllerVehicle; }
    Vehicle*                managerVehicle() const  { return _managerVehicle; }
    bool                    offline() const         { return _offline; }
    bool                    flyView() const         { return _flyView; }
    void                    setFlyView(bool flyView) { _flyView = flyView; }
    bool                    containsItems() const;
    bool                    isEmpty() const;
    bool                    syncInProgress() const;
    QString                 currentPlanFile() const { return _currentPlanFile; }
    QmlObjectListModel*     planCreators() const    { return _planCreators; }
    void                    setPlanCreators(QmlObjectListModel* planCreators);

    // The plan's dirty state is the one of its three parts; the master keeps none.
    bool dirty() const override;
    void setDirty(bool dirty) override;
    // Whether putting another plan in this one's place loses work. Once the plan saved to
    // its file is edited, the answer compares the plan with what was written (building the
    // whole plan's text): it is worked out when asked, and unsavedWorkChanged tells only
    // that it may have changed.
    bool unsavedWork() const;

    // Binds the plan to a vehicle's transfer managers without the decisions of a change
    // of the active vehicle (null: none, the plan is then offline).
    void setManagerVehicle(Vehicle* vehicle);

    // Tells the operator something of the plan in hand and its vehicle that holds only
    // until the mission goes to the vehicle, another plan takes this one's place or the
    // plan is bound to another vehicle: the message is then taken back, from the screen or
    // from the messages still waiting to be shown (a message seen minutes late would
    // speak of a plan that is no more).
    void showPlanNotice(const QString& text);


    static QString fileExtension()      { return QStringLiteral("plan"); }
    static QString kmlFileExtension()   { return QStringLiteral("kml"); }
    QStringList loadNameFilters() const;
    QStringList saveNameFilters() const;
    // Those of the import: every kind of file the plan reads, each also on its own.
    QStringList importNameFilters() const;
    // Whether the plan reads files of that name's kind; otherwise the operator is told it
    // is not, as a load of it would tell, and nothing else happens.
    Q_INVOKABLE bool fileTypeSupported(const QString& filename) const;
    Q_INVOKABLE bool fileUrlTypeSupported(const QUrl& url) const;

    // The largest file of each kind that is read, in bytes. A plan of the most items a
    // mission can hold, with its fence and rally points, is written in about 40 MiB; a
    // waypoint list of as many lines in about 10 MiB; a GPX track of as many points, with
    // the times and sensor values recorders add, in about 30 MiB.
    static constexpr qint64 kMaxPlanFileBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxMissionFileBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxWaypointFileBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxGpxFileBytes = 64 * 1024 * 1024;
    static qint64 maxFileBytes(const QString& suffix);

    static constexpr int kPlanFileVersion = 1;
    static constexpr const char* kPlanFileType = "Plan";
    static constexpr const char* kJsonMissionObjectKey = "mission";
    static constexpr const char* kJsonGeoFenceObjectKey = "geoFence";
    static constexpr const char* kJsonRallyPointsObjectKey = "rallyPoints";
    static constexpr const char* kJsonUuidKey = "UUID";

signals:
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged();
    void offlineChanged(bool offlineEditing);
    void currentPlanFileChanged();
    void loadingFileChanged();
    void fileOpened(bool success);
    void planCreatorsChanged(QmlObjectListModel* planCreators);
    void managerVehicleChanged(Vehicle* managerVehicle);
    void unsavedWorkChanged();

private slots:
    void _activeVehicleChanged(Vehicle* activeVehicle);
    void _loadMissionComplete();
    void _loadGeoFenceComplete();
    void _loadRallyPointsComplete();
    void _sendMissionComplete(bool error);
    void _sendGeoFenceComplete(bool error);
    void _sendRallyPointsComplete(bool error);
    // A transfer of the vehicle's managers failed with errorCode.
    void _managerTransferError(int errorCode);
    // The manager vehicle's messages on link come from another sender from now on.
    void _managerSenderChanged(LinkInterface* link);
    // The manager vehicle, made from another sender, is heard from its own again.
    void _managerHeardAgainFromOwn();
    void _readVehiclePlanAgainWhenIdle();
    // A clear of the vehicle's plan ended on one of its managers.
    void _removeAllFromVehicleComplete();
    void _updatePlanCreatorsList();
    void _startFlightPlanning();

private:
    void _wireElements();
    void _bindManagerVehicle(Vehicle* vehicle);
    void _disconnectManagerVehicle();
    void _followManagerVehicle();
    void _showPlanFromManagerVehicle();
    void _initialPlanRequestCompleted(bool complete);
    void _offerPartsDownloadedBeforeMeeting();
    void _setCurrentPlanFile(const QString& path);
    // The path saveToFile writes for filename; empty when there is none.
    QString _savePath(const QString& filename, bool justFileName) const;
    // Something other than this plan's own file took the plan's place.
    void _forgetOwnFile();
    // Whether the plan in hand is the one its own file holds: opened and not edited
    // since, or as last written.
    bool _heldByOwnFile() const;
    // Neither the vehicle's plan nor (on a vehicle) one it holds: work unless a file holds it.
    bool _notOnVehicle() const;
    // Whether the plan is held by its own file only as long as it equals what was written.
    bool _heldAsWritten() const;
    void _partEdited();
    // The vehicle's plan took the plan's place: it is no file's plan.
    void _vehiclePlanTaken();
    void _updateUnsavedWork();
    void _withdrawPlanNotices();
    // A plan with items kept while a vehicle of another type takes the place of the one
    // it was last bound to, with that one's id (on the same sender: the aircraft was
    // replaced, or the autopilot started as another vehicle): the operator is told. The
    // vehicle is then the one the plan was last bound to.
    void _tellWhenVehicleReplaced(Vehicle* vehicle);
    // The message a load gives a file of a kind the plan does not read.
    static void _tellUnsupported(const QString& suffix);
    // A file as read and parsed apart from the plan (any thread), then applied to it.
    struct FileRead;
    static FileRead _readFile(const QString& filename, int gpxMaxPoints);
    // Builds the plan of a file read, now or in slices (sliced); done(success) follows,
    // from a later turn of the event loop when sliced.
    void _applyFileRead(const FileRead& read, bool sliced, const std::function<void(bool)>& done);
    // A plan file's envelope and its geofence and rally sections checked (the plugin has
    // seen it first), before its mission is built; the sections put in place after.
    bool _checkPlanJson(QJsonObject& json, QString& errorString);
    bool _loadPlanSections(QJsonObject& json, QString& errorString);
    void _endFileLoad(bool success);
    // The load under way stops, the plan as it was; the operator is told why.
    void _stopFileLoad(const QString& why);
    // The controller vehicle's firmware and vehicle type, and a change of them.
    QPair<int, int> _controllerVehicleTypes() const;
    void _controllerVehicleTypeChanged();
    QJsonObject _planJsonWithoutUuid();
    QByteArray _planFileText();
    QByteArray _planFileText(const QJsonObject& planWithoutUuid);
    // The parts of a whole-plan transfer, as bits.
    enum PlanPart { FencePart = 1, MissionPart = 2, RallyPart = 4, AllParts = 7 };
    void _startLoadPass();
    void _startSendPass(int parts);
    QString _partName(PlanPart part) const;
    void _finishSend();
    // The vehicle went while the upload ran: the parts not sent yet are not sent either,
    // and the upload ends. False while the vehicle is there.
    bool _sendEndsWithTheVehicle(const QStringList& notSent);

    MultiVehicleManager*    _multiVehicleMgr = nullptr;
    Vehicle*                _controllerVehicle = nullptr;
    Vehicle*                _managerVehicle = nullptr;
    bool                    _flyView = true;
    bool                    _loadingFile = false;
    QString                 _loadingFileName;
    ReadTicket              _fileReadTicket;
    QPair<int, int>         _loadingVehicleTypes;   // those the file's items are built for
    bool                    _offline = true;
    MissionController       _missionController;
    GeoFenceController      _geoFenceController;
    RallyPointController    _rallyPointController;
    bool                    _loadFencePending = false;
    bool                    _loadRallyPending = false;
    bool                    _loadRallyActive = false;   // the rally phase of a download runs
    // A whole-plan transfer that the vehicle's change of sender cut in two is made again
    // (for an upload: the parts that went to the sender before), at most kMaxTransferPasses
    // times in all.
    static constexpr int    kMaxTransferPasses = 3;
    bool                    _loadAgain = false;
    // The vehicle's plan is read again once no transfer runs (what was read while another
    // sender stood for the vehicle is not what the vehicle holds).
    bool                    _readAgainWhenIdle = false;
    bool                    _clearPending = false;      // removeAllFromVehicle's clears run
    int                     _loadPasses = 0;
    int                     _sendPassParts = AllParts;  // the parts the send that runs sends
    int                     _sendAgainParts = 0;
    int                     _sendPasses = 0;
    // The parts still waiting for the vehicle's connect-time download to deliver them.
    bool                    _missionAwaited = false;
    bool                    _fenceAwaited = false;
    bool                    _rallyAwaited = false;
    // The awaited parts are offered the vehicle's plan by their own rule, not shown.
    bool                    _awaitedOffered = false;
    bool                    _sendFencePending = false;
    bool                    _sendRallyPending = false;
    bool                    _sendRallyActive = false;   // the rally phase of an upload runs
    // The parts whose upload the vehicle did not take in the send that runs.
    QStringList             _sendFailures;
    bool                    _sendCutByRemoval = false;  // the vehicle went while the send ran
    // The parts the vehicle did not take are being marked unsent: no edit of the plan.
    bool                    _markingUnsentParts = false;
    bool                    _deleteWhenSendCompleted = false;
    // Bound for good to one vehicle (startStaticActiveVehicle), not following the active one.
    bool                    _staticVehicle = false;
    QString                 _currentPlanFile;
    // The file whose plan this is (absolute path): the one it was opened from or last
    // saved to, nothing having taken the plan's place since; empty when there is none.
    QString                 _ownFile;
    // Opened from its own file and not edited since.
    bool                    _asOpened = false;
    // The plan as last written to its own file (online a save leaves the plan dirty:
    // what is written since is told by the plan differing from it); empty when unknown.
    QJsonObject             _asWritten;
    QmlObjectListModel*     _planCreators = nullptr;
    DubinsPathPredictorClient _dubinsPathPredictorClient;
    QMetaObject::Connection _managerVehicleDestroyed;
    QList<QMetaObject::Connection> _managerConnections;
    // The vehicle (not the offline-editing one) the plan was last bound to.
    struct BoundVehicle {
        QPointer<Vehicle> vehicle;
        int id = -1;
        int type = -1;
    };
    BoundVehicle            _lastBoundVehicle;
    // What showPlanNotice said that still holds, the oldest first.
    QStringList             _planNotices;
    static constexpr int    kMaxPlanNotices = 8;
    bool                    _unsavedWork = false;
    // Whether _unsavedWork is the verdict last told (not while it waits on a comparison
    // with what was written).
    bool                    _unsavedWorkKnown = true;
};
