#pragma once

#include "FenceGeometry.h"
#include "GPXImporter.h"
#include "MissionItemPosition.h"
#include "MissionSegmentModel.h"
#include "MissionVerdict.h"
#include "OrvGeoBoundingCube.h"
#include "OrvLoggingCategory.h"
#include "OrvaneQmlGlobal.h"
#include "PathPredictorTypes.h"
#include "PlanElementController.h"
#include "QmlObjectListModel.h"
#include "Utility/DeleteInBatches.h"
#include "Utility/LoopPass.h"
#include "WaypointLabel.h"

#include "MAVLinkLib.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVector>
#include <vector>

class AppSettings;
class ComplexMissionItem;
class FlightPathSegment;
class KMLPlanDomDocument;
class MissionItem;
class MissionManager;
class MissionSettingsItem;
class PathPredictionRunner;
class PlanMasterController;
class PlanViewSettings;
class QFile;
class QTextStream;
class SimpleMissionItem;
class TakeoffMissionItem;
class Vehicle;
class VisualMissionItem;

ORV_DECLARE_LOGGING_CATEGORY(MissionControllerLog)

// Flight-path segments are looked up by the pair of items they join. Qt's hash of a pair
// of pointers mixes the two barely, and the items of a loaded plan lie in memory at nearly
// even steps, so its pairs crowd into few buckets; this one spreads them.
inline uint qHash(const QPair<VisualMissionItem*, VisualMissionItem*>& pair, uint seed = 0) noexcept
{
    quint64 h = quint64(quintptr(pair.first)) * 0x9E3779B97F4A7C15ull;
    h ^= quint64(quintptr(pair.second)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return uint(h ^ (h >> 32)) ^ seed;
}

// The planned home as the waypoints of a list being built hear it: they listen here rather
// than to the controller, which this passes it on from. The list's take-over, which tells
// them nothing they have not heard as the list was prepared, silences them all at once,
// and a list let go stops hearing it at once, however many waypoints it holds.
class PlannedHomeRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void plannedHomePositionChanged(const QGeoCoordinate& plannedHomePosition);
};

// The editing model of a plan's mission, in the plan view and in the fly view. It owns
// the ordered list of visual items (the mission settings item, which carries the planned
// home position, always first), keeps their sequence numbers, parent/child relations and
// signal wiring current, publishes the derived geometry and the mission's flight figures,
// and relays loading, clearing and sending through the manager vehicle's mission manager.
//
// The class is one, its bodies are split by concern: MissionController.cpp (structure,
// wiring, numbering, editing), MissionControllerFlightStatus.cpp (flight-path segments,
// labels, flight status), MissionControllerPrediction.cpp (path prediction, altitude
// modes), MissionControllerFiles.cpp (plan-file section, mission files, GPX, KML) and
// MissionControllerSync.cpp (start, vehicle transfers, progress in flight).
class MissionController : public PlanElementController
{
    Q_OBJECT
    Q_PROPERTY(MissionSettingsItem*  settingsItem               READ settingsItem               NOTIFY settingsItemChanged)
    Q_PROPERTY(QmlObjectListModel*   visualItems                READ visualItems                NOTIFY visualItemsChanged)
    Q_PROPERTY(QmlObjectListModel*   simpleFlightPathSegments   READ simpleFlightPathSegments   CONSTANT)
    Q_PROPERTY(QVariantList          waypointPath               READ waypointPath               NOTIFY waypointPathChanged)
    Q_PROPERTY(QVariantList          dubinsPath                 READ dubinsPath                 NOTIFY dubinsPathChanged)
    Q_PROPERTY(QVariantList          predictedWaypointPath      READ predictedWaypointPath      NOTIFY predictedWaypointPathChanged)
    Q_PROPERTY(QmlObjectListModel*   directionArrows            READ directionArrows            CONSTANT)
    Q_PROPERTY(QmlObjectListModel*   incompleteComplexItemLines READ incompleteComplexItemLines CONSTANT)
    Q_PROPERTY(QStringList           complexMissionItemNames    READ complexMissionItemNames    NOTIFY complexMissionItemNamesChanged)
    Q_PROPERTY(QGeoCoordinate        plannedHomePosition        READ plannedHomePosition        NOTIFY plannedHomePositionChanged)
    Q_PROPERTY(QGeoCoordinate        previousCoordinate         MEMBER _previousCoordinate      NOTIFY previousCoordinateChanged)
    Q_PROPERTY(FlightPathSegment*    splitSegment               MEMBER _splitSegment            NOTIFY splitSegmentChanged)
    Q_PROPERTY(FlightPathSegment*    endToHomeSegment           READ endToHomeSegment           NOTIFY endToHomeSegmentChanged)
    Q_PROPERTY(double                progressPct                READ progressPct                NOTIFY progressPctChanged)
    Q_PROPERTY(int                   missionItemCount           READ missionItemCount           NOTIFY missionItemCountChanged)
    Q_PROPERTY(int                   currentMissionIndex        READ currentMissionIndex        NOTIFY currentMissionIndexChanged)
    Q_PROPERTY(int                   resumeMissionIndex         READ resumeMissionIndex         NOTIFY resumeMissionIndexChanged)
    Q_PROPERTY(int                   currentPlanViewSeqNum      READ currentPlanViewSeqNum      NOTIFY currentPlanViewSeqNumChanged)
    Q_PROPERTY(int                   currentPlanViewVIIndex     READ currentPlanViewVIIndex     NOTIFY currentPlanViewVIIndexChanged)
    Q_PROPERTY(VisualMissionItem*    currentPlanViewItem        READ currentPlanViewItem        NOTIFY currentPlanViewItemChanged)
    Q_PROPERTY(TakeoffMissionItem*   takeoffMissionItem         READ takeoffMissionItem         NOTIFY takeoffMissionItemChanged)
    Q_PROPERTY(double                missionDistance            READ missionDistance            NOTIFY missionDistanceChanged)
    Q_PROPERTY(double                missionTime                READ missionTime                NOTIFY missionTimeChanged)
    Q_PROPERTY(double                missionHoverDistance       READ missionHoverDistance       NOTIFY missionHoverDistanceChanged)
    Q_PROPERTY(double                missionCruiseDistance      READ missionCruiseDistance      NOTIFY missionCruiseDistanceChanged)
    Q_PROPERTY(double                missionHoverTime           READ missionHoverTime           NOTIFY missionHoverTimeChanged)
    Q_PROPERTY(double                missionCruiseTime          READ missionCruiseTime          NOTIFY missionCruiseTimeChanged)
    Q_PROPERTY(double                missionMaxTelemetry        READ missionMaxTelemetry        NOTIFY missionMaxTelemetryChanged)
    Q_PROPERTY(int                   batteryChangePoint         READ batteryChangePoint         NOTIFY batteryChangePointChanged)
    Q_PROPERTY(int                   batteriesRequired          READ batteriesRequired          NOTIFY batteriesRequiredChanged)
    Q_PROPERTY(OrvGeoBoundingCube*   travelBoundingCube         READ travelBoundingCube         NOTIFY missionBoundingCubeChanged)
    Q_PROPERTY(QString               surveyComplexItemName      READ surveyComplexItemName      CONSTANT)
    Q_PROPERTY(QString               corridorScanComplexItemName READ corridorScanComplexItemName CONSTANT)
    Q_PROPERTY(QString               structureScanComplexItemName READ structureScanComplexItemName CONSTANT)
    Q_PROPERTY(bool                  missionHasCollision        MEMBER _missionHasCollision     NOTIFY missionHasCollisionChanged)
    Q_PROPERTY(bool                  onlyInsertTakeoffValid     MEMBER _onlyInsertTakeoffValid  NOTIFY onlyInsertTakeoffValidChanged)
    Q_PROPERTY(bool                  isInsertTakeoffValid       MEMBER _isInsertTakeoffValid    NOTIFY isInsertTakeoffValidChanged)
    Q_PROPERTY(bool                  isInsertLandValid          MEMBER _isInsertLandValid       NOTIFY isInsertLandValidChanged)
    Q_PROPERTY(bool                  isROIActive                MEMBER _isROIActive             NOTIFY isROIActiveChanged)
    Q_PROPERTY(bool                  isROIBeginCurrentItem      MEMBER _isROIBeginCurrentItem   NOTIFY isROIBeginCurrentItemChanged)
    Q_PROPERTY(bool                  flyThroughCommandsAllowed  MEMBER _flyThroughCommandsAllowed NOTIFY flyThroughCommandsAllowedChanged)
    Q_PROPERTY(double                minAMSLAltitude            MEMBER _minAMSLAltitude         NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double                maxAMSLAltitude            MEMBER _maxAMSLAltitude         NOTIFY maxAMSLAltitudeChanged)
    Q_PROPERTY(bool                  roiNoneDeleted             MEMBER _roiNoneDeleted          NOTIFY roiNoneDeletedChanged)
    Q_PROPERTY(QList<WaypointLabel>  wayPointLabels             MEMBER _wayPointLabels          NOTIFY wayPointLabelsChanged)
    Q_PROPERTY(bool                  managerVehicleParamReady   MEMBER _managerVehicleParamReady NOTIFY managerVehicleParamReadyChanged)
    Q_PROPERTY(bool                  validStraightLanding       MEMBER _validStraightLanding    NOTIFY validStraightLandingChanged)
    Q_PROPERTY(QString               missionNotReadyToUploadWarning READ missionNotReadyToUploadWarning NOTIFY missionNotReadyToUploadWarningChanged)
    Q_PROPERTY(int                   flyViewUserWaypointIndex   READ flyViewUserWaypointIndex   WRITE setFlyViewUserWaypointIndex NOTIFY flyViewUserWaypointIndexChanged)
    Q_PROPERTY(MissionSegmentModel*  missionSegmentModel        READ missionSegmentModel        NOTIFY missionSegmentModelChanged)
    Q_PROPERTY(OrvaneQmlGlobal::AltitudeMode globalAltitudeMode READ globalAltitudeMode         WRITE setGlobalAltitudeMode NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(OrvaneQmlGlobal::AltitudeMode globalAltitudeModeDefault READ globalAltitudeModeDefault NOTIFY globalAltitudeModeChanged)
    Q_PROPERTY(QGeoCoordinate        currentMissionItemCoordinate READ currentMissionItemCoordinate NOTIFY currentMissionItemCoordinateChanged)
    Q_PROPERTY(bool                  complexItemsColliding      READ complexItemsColliding      NOTIFY complexItemsCollidingChanged)
    Q_PROPERTY(MissionVerdict*       vehicleVerdict             READ vehicleVerdict             NOTIFY vehicleVerdictChanged)
    // The vehicle's words against this plan as it was sent (or taken from it): kept while
    // the plan stays as it was, also once the vehicle holds another mission; empty when
    // the vehicle said none.
    Q_PROPERTY(QString               vehicleRefusal             READ vehicleRefusal             NOTIFY vehicleRefusalChanged)
    // The mission's distance, times and legs are being worked out for a list that took the
    // place of another (a file, the vehicle's plan): what is shown of them meanwhile is
    // nothing of the list before.
    Q_PROPERTY(bool                  flightFiguresPending       READ flightFiguresPending       NOTIFY flightFiguresPendingChanged)

public:
    // The mission state before an item, handed to each item while the plan is walked
    // (distances m, times s, speeds m/s, angles degrees). NaN yaw or pitch: none is set.
    struct _MissionFlightStatus_t {
        double maxTelemetryDistance = 0;
        double totalDistance = 0;
        double totalTime = 0;
        double hoverDistance = 0;
        double hoverTime = 0;
        double cruiseDistance = 0;
        double cruiseTime = 0;
        double cruiseSpeed = 0;
        double hoverSpeed = 0;
        double vehicleSpeed = 0;
        double vehicleYaw = 0;
        double gimbalYaw = qQNaN();
        double gimbalPitch = qQNaN();
        // Battery use: capacity mAh (0: no estimate), currents A, amp-minutes.
        int mAhBattery = 0;
        double hoverAmps = 0;
        double cruiseAmps = 0;
        double ampMinutesAvailable = 0;
        double hoverAmpsTotal = 0;
        double cruiseAmpsTotal = 0;
        // -1: not supported; 0: no change needed; else the item before which to change.
        int batteryChangePoint = -1;
        int batteriesRequired = -1;
    };

    enum SendToVehiclePreCheckState {
        SendToVehiclePreCheckStateOk = 0,
        SendToVehiclePreCheckStateNoActiveVehicle = 1,
        SendToVehiclePreCheckStateFirwmareVehicleMismatch = 2,
        SendToVehiclePreCheckStateActiveMission = 3,
    };
    Q_ENUM(SendToVehiclePreCheckState)

    typedef QPair<VisualMissionItem*, VisualMissionItem*> VisualItemPair;
    typedef QHash<VisualItemPair, FlightPathSegment*> FlightPathSegmentHashTable;

    // The default constructor serves the QML type registration only.
    MissionController();
    explicit MissionController(PlanMasterController* masterController, QObject* parent = nullptr);
    ~MissionController() override;

    // Registers MissionController as the creatable type of "Orvane.Controllers".
    static void registerQmlType();

    Q_INVOKABLE void removeVisualItem(int viIndex);
    Q_INVOKABLE void removeVisualItemBySequenceNumber(int sequenceNumber);

    // The inserts: a visualItemIndex of -1 appends; makeCurrentItem selects the new item
    // in the plan view.
    Q_INVOKABLE VisualMissionItem* insertSimpleMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertLoiterIndefiniteItem(int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE bool isWaypointValid(QGeoCoordinate newCoordinate);
    // Where the items lie, as the plan view fits its map to them (each item's place and
    // where it leaves, a takeoff's launch point, a pattern's area): the north-west and
    // south-east corners, or nothing for a list without a position.
    Q_INVOKABLE QVariantList itemsExtent() const;
    Q_INVOKABLE VisualMissionItem* insertTakeoffItem(QGeoCoordinate coordinate, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertLandItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false,
                                                  MissionSegmentModel::MissionLandType landPatternType = MissionSegmentModel::None);
    Q_INVOKABLE VisualMissionItem* insertROIMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItem(QString itemName, QGeoCoordinate mapCenterCoordinate, int visualItemIndex,
                                                            bool makeCurrentItem = false);
    Q_INVOKABLE VisualMissionItem* insertComplexMissionItemFromKMLOrSHP(QString itemName, QString file, int visualItemIndex,
                                                                        bool makeCurrentItem = false);

    Q_INVOKABLE void resumeMission(int resumeIndex);
    Q_INVOKABLE void changeMissionAltitude();
    Q_INVOKABLE void changeMissionAltitudeFrame();
    Q_INVOKABLE void saveMissionAltitudeFrame();
    Q_INVOKABLE void setCurrentPlanViewSeqNum(int sequenceNumber, bool force);
    Q_INVOKABLE bool isItemRemovable(int sequenceNumber);
    Q_INVOKABLE SendToVehiclePreCheckState sendToVehiclePreCheck();
    Q_INVOKABLE void unconditionallyClearDubinsPath();
    Q_INVOKABLE void unconditionallyClearPredictedPath();
    Q_INVOKABLE void updatePathPredictor();
    Q_INVOKABLE bool hasTakeoffMissionItem() const { return _takeoffMissionItem != nullptr; }
    Q_INVOKABLE void clearFlyViewUserWaypointIndex();

    // PlanElementController; the mission's dirty flag is the one of its item list.
    bool dirty() const override;
    void setDirty(bool dirty) override;
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    // The manager vehicle's position is its own again after another sender's stood for it:
    // the planned home follows it as when the vehicle was met (not in flight).
    void followManagerVehicleAgain();
    void offerPlanFromManagerVehicle() override { _newMissionItemsAvailableFromVehicle(); }
    bool supported() const override { return true; }
    bool containsItems() const override;
    bool syncInProgress() const override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    // Standalone mission files (JSON, plain-text waypoint lists, GPX points).
    bool loadJsonFile(QFile& file, QString& errorString);
    bool loadTextFile(QFile& file, QString& errorString);
    // The same in two steps: a mission file's text checked and parsed (no state, any
    // thread), then its items built; and a waypoint list's bytes read elsewhere.
    static bool readJsonMission(const QByteArray& bytes, QJsonDocument& document, QString& errorString);
    bool loadJsonDocument(const QJsonDocument& document, QString& errorString);
    bool loadTextBytes(QByteArray bytes, QString& errorString);
    bool loadGPXFile(QFile& file, QString& errorString);

    // The points of a GPX file as read apart from the plan (readGpx works on no controller
    // state and may run on any thread); loadGPXRead builds the mission from them.
    struct GpxRead {
        QList<GPXImporter::Point> points;
        bool tooManyPoints = false;
        QString error;
    };
    static GpxRead readGpx(QFile& file, int maxPoints);
    // The most points an import may hold: a take-off comes first for vehicles that take off.
    int gpxMaxPoints() const;
    bool loadGPXRead(const GpxRead& read, QString& errorString);

    // A file's mission as the loaders above take it, to be built now (loadNow) or a slice
    // at a time across turns of the event loop (startLoad). The plan stays as it is until
    // the whole list is built; it then goes in in one step, as the loaders above put it.
    // FileLoad values are made from what a file gave: a plan's mission section, a mission
    // file, a waypoint list's bytes, a GPX file's points.
    class ListReader;
    struct FileLoad {
        // A reader of the file's items into the given (new, empty) list.
        std::function<std::unique_ptr<ListReader>(QmlObjectListModel*)> reader;
        // Run once the list is in place.
        std::function<void()> loaded;
    };
    FileLoad sectionLoad(const QJsonObject& json);
    FileLoad documentLoad(const QJsonDocument& document);
    FileLoad textLoad(const QByteArray& bytes);
    FileLoad gpxLoad(const GpxRead& read);
    bool loadNow(const FileLoad& load, QString& errorString);
    // done(success, errorString) is called once the list is in place, or the load failed
    // or was cancelled (an empty error then), from a later turn of the event loop, never
    // from within startLoad. One load at a time: a load under way is cancelled first.
    using LoadDone = std::function<void(bool success, const QString& errorString)>;
    void startLoad(const FileLoad& load, LoadDone done);
    // Stops a load under way: its list is dropped and the settings it changed go back;
    // done is not called. False when none was under way.
    bool cancelLoad();
    bool loading() const { return _slicedLoad != nullptr; }
    // A load puts the file's vehicle in place, or puts the previous one back.
    bool applyingLoadSettings() const { return _applyingLoadSettings; }
    // Building time a turn of the event loop gives a sliced load.
    static constexpr int kLoadSliceMsecs = 25;

    // Converts the visual items and sends them with the vehicle's mission manager.
    static void sendItemsToVehicle(Vehicle* vehicle, QmlObjectListModel* visualMissionItems);

    // Nothing planned yet: at most the mission settings item.
    bool isEmpty() const;

    // Readiness of the whole mission: the state and text of the first item not ready.
    int readyForSaveState() const;
    QString readyForSaveText() const;
    int readyForUploadState() const;
    QString readyForUploadText() const;
    // What the vehicle's own settings will refuse in the plan (a landing steeper than it
    // lands); empty when nothing.
    Q_INVOKABLE QString vehicleSettingsWarning() const;
    // What in the plan looks like a slip rather than intent, one sentence each, in the
    // order of the items; empty when nothing does. The plan is not changed.
    Q_INVOKABLE QStringList implausibilityWarnings() const;

    // The plan view tool bar's readiness answers in one walk of the items, stopping
    // once all are known: "saveText", "uploadText" and "uploadState" (as
    // readyForSaveText(), readyForUploadText() and readyForUploadState() give them) and
    // "vehicleSettingsWarning" (as vehicleSettingsWarning()).
    Q_INVOKABLE QVariantMap readiness() const;

    // Beyond these the plan view warns. Small aircraft fly legs of a few kilometres to a
    // few tens of them; a leg or an item farther than this from the item before it, or
    // from the planned home, is most likely a mistyped or misplaced coordinate.
    static constexpr double kImplausibleLegMeters = 100000.0;
    static constexpr double kImplausibleDistanceFromHomeMeters = 100000.0;
    // Without a take-off the vehicle climbs out and heads straight for the first item:
    // a first item this far from home means the home or the plan is in the wrong place.
    static constexpr double kFarStartWithoutTakeoffMeters = 10000.0;
    // A vehicle on the ground is flown from where it stands: a planned home or a first
    // item this far from it means the plan was made somewhere else (a map that never
    // came to the vehicle, a file of another site).
    static constexpr double kFarFromVehicleMeters = 10000.0;
    // A survey flight takes some hundreds to a few thousand photos; tens of thousands
    // are an area or a camera set up wrong.
    static constexpr int kImplausiblePhotoCount = 20000;

    // Property accessors.
    MissionSettingsItem* settingsItem() const;
    QmlObjectListModel* visualItems() const { return _visualItems; }
    QmlObjectListModel* simpleFlightPathSegments() { return &_simpleFlightPathSegments; }
    QVariantList waypointPath() const { return _waypointPath; }
    QVariantList dubinsPath() const { return _dubinsPath; }
    QVariantList predictedWaypointPath() const { return _predictedWaypointPath; }
    QmlObjectListModel* directionArrows() { return &_directionArrows; }
    QmlObjectListModel* incompleteComplexItemLines() { return &_incompleteComplexItemLines; }
    QStringList complexMissionItemNames() const;
    QGeoCoordinate plannedHomePosition() const;
    // What a waypoint made now as a member of `list` hears the planned home from: the
    // relay of the load building that list, or none (it hears the controller).
    PlannedHomeRelay* plannedHomeRelayFor(const QObject* list) const;
    QGeoCoordinate previousCoordinate() const { return _previousCoordinate; }
    FlightPathSegment* splitSegment() const { return _splitSegment; }
    FlightPathSegment* endToHomeSegment() const { return _endToHomeSegment; }
    double progressPct() const { return _progressPct; }
    int missionItemCount() const { return _missionItemCount; }
    int currentMissionIndex() const;
    int resumeMissionIndex() const;
    int currentPlanViewSeqNum() const { return _currentPlanViewSeqNum; }
    int currentPlanViewVIIndex() const { return _currentPlanViewVIIndex; }
    VisualMissionItem* currentPlanViewItem() const { return _currentPlanViewItem; }
    TakeoffMissionItem* takeoffMissionItem() const;
    double missionDistance() const { return _missionFlightStatus.totalDistance; }
    double missionTime() const;
    double missionHoverDistance() const { return _missionFlightStatus.hoverDistance; }
    double missionCruiseDistance() const { return _missionFlightStatus.cruiseDistance; }
    double missionHoverTime() const { return _missionFlightStatus.hoverTime; }
    double missionCruiseTime() const { return _missionFlightStatus.cruiseTime; }
    double missionMaxTelemetry() const { return _missionFlightStatus.maxTelemetryDistance; }
    int batteryChangePoint() const { return _missionFlightStatus.batteryChangePoint; }
    int batteriesRequired() const { return _missionFlightStatus.batteriesRequired; }
    OrvGeoBoundingCube* travelBoundingCube() { return &_travelBoundingCube; }
    static QString surveyComplexItemName();
    static QString corridorScanComplexItemName();
    static QString structureScanComplexItemName();
    bool missionHasCollision() const { return _missionHasCollision; }
    bool onlyInsertTakeoffValid() const { return _onlyInsertTakeoffValid; }
    bool isInsertTakeoffValid() const { return _isInsertTakeoffValid; }
    bool isInsertLandValid() const { return _isInsertLandValid; }
    bool isROIActive() const { return _isROIActive; }
    bool isROIBeginCurrentItem() const { return _isROIBeginCurrentItem; }
    bool flyThroughCommandsAllowed() const { return _flyThroughCommandsAllowed; }
    double minAMSLAltitude() const { return _minAMSLAltitude; }
    double maxAMSLAltitude() const { return _maxAMSLAltitude; }
    bool roiNoneDeleted() const { return _roiNoneDeleted; }
    QList<WaypointLabel> wayPointLabels() const { return _wayPointLabels; }
    bool managerVehicleParamReady() const { return _managerVehicleParamReady; }
    void setManagerVehicleParamReady(bool ready);
    bool validStraightLanding() const { return _validStraightLanding; }
    void setValidStraightLanding(bool valid);
    QString missionNotReadyToUploadWarning() const;
    int flyViewUserWaypointIndex() const { return _flyViewUserWaypointIndex; }
    void setFlyViewUserWaypointIndex(int index);
    MissionSegmentModel* missionSegmentModel() { return &_missionSegmentModel; }
    OrvaneQmlGlobal::AltitudeMode globalAltitudeMode() const { return _globalAltitudeMode; }
    OrvaneQmlGlobal::AltitudeMode globalAltitudeModeDefault() const;
    void setGlobalAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode);
    QGeoCoordinate currentMissionItemCoordinate() const { return _currentMissionItemCoordinate; }

    // The planned home position as the items read it; the settings item feeds it from its
    // coordinate.
    void setPlannedHomePosition(const QGeoCoordinate& coordinate);

    // The mission's flown distance (metres) and the lowest and highest AMSL altitudes of
    // its flight path. The terrain profile is active for missions of at most
    // kMaxTerrainProfileDistance.
    void setMissionFlightSummary(double missionDistance, double minAMSLAltitude, double maxAMSLAltitude);
    static constexpr double kMaxTerrainProfileDistance = 300000.0;

    // Complex items whose flight path collides with terrain: one up for true, one down
    // for false.
    void setComplexItemsColliding(bool colliding);
    int complexItemsCollidingCount() const { return _collidingComplexItems; }
    bool complexItemsColliding() const { return _collidingComplexItems > 0; }
    bool checkMissionCollisions();

    // What the manager vehicle said of the mission it holds; null without one.
    MissionVerdict* vehicleVerdict() const;
    QString vehicleRefusal() const { return _vehicleRefusal; }
    // Another part of the plan (its fence, its rally points) was edited: the plan is no
    // longer the one the vehicle holds or refused.
    void otherPartEdited() { _leaveVehicleMission(false); }
    bool flightFiguresPending() const { return _flightFiguresPending; }
    // Whether another ground station has shown itself with the manager vehicle lately (on
    // its links, or as the station in control of it): a change of the vehicle's plan that
    // this station did not make is put down to another station only then.
    Q_INVOKABLE bool otherStationSeen() const;
    // What of the mission the plan's own fence leaves out, each named in a warning: the
    // items outside its inclusion fence or inside an exclusion one, and the legs flown
    // between the mission's positions (from the planned home to the take-off, from one
    // item to the next, a pattern's own path, the way back home at a return item or by
    // the end action Return to Launch) that leave the inclusion fence or pass through an
    // exclusion one. At most kMaxFenceWarnings, the rest counted in a last one. Part of
    // the plan's warnings.
    Q_INVOKABLE QStringList fenceWarnings() const;
    static constexpr int kMaxFenceWarnings = 50;

    // The flight-path segments and the map labels of the legs.
    void createWayPointLabels();
    // Station time (s) left at a coordinate after a transit, from the two batteries'
    // remaining times, the trim airspeed and the sink and climb rates.
    double getStationTime(const QGeoCoordinate& coordinate, float transitTime, double remainingTimeBattery1,
                          double remainingTimeBattery2, double trimAirspeed, double sinkRate, double climbRate);

    // The JSON bytes of the last Dubins path prediction.
    QByteArray dubinsPathData() const { return _dubinsPathData; }

    // Builds a mission of plain waypoints, one per point of a GPX file, into visualItems
    // (expected empty): the mission settings item, a take-off for vehicles that take off
    // (as the editor adds one), then the waypoints. Points with an elevation fly at it above mean sea level (track
    // points, recorded on the ground, at the plan's altitude above it); points without
    // one at the plan's altitude above home. summary, when given, says what was imported
    // and in which altitude frame. False with the reason when the file gives no point.
    bool _loadGPXFile(QFile& file, QmlObjectListModel* visualItems, QString& errorString, QString* summary = nullptr);
    bool _loadGPXRead(const GpxRead& read, QmlObjectListModel* visualItems, QString& errorString, QString* summary);
    bool _gpxAddsTakeoff() const;

    // Adds the plan's items, their flight path and the patterns' own shapes to a KML
    // export.
    void addMissionToKML(KMLPlanDomDocument& document);

    // Converts visual items to MAVLink mission items and lets the settings item append the
    // mission end action; true when one was appended.
    static bool _convertToMissionItems(QmlObjectListModel* visualMissionItems, QList<MissionItem*>& rgMissionItems,
                                       QObject* missionItemParent);

    static double _normalizeLat(double lat) { return lat + 90.0; }
    static double _normalizeLon(double lon) { return lon + 180.0; }

    // Version of the mission section of a plan file.
    static const int _missionFileVersion;

signals:
    void settingsItemChanged();
    void visualItemsChanged();
    void waypointPathChanged();
    void dubinsPathChanged();
    void predictedWaypointPathChanged();
    void splitSegmentChanged();
    void endToHomeSegmentChanged();
    void newItemsFromVehicle();
    void missionDistanceChanged(double missionDistance);
    void missionTimeChanged();
    void missionHoverDistanceChanged(double missionHoverDistance);
    void missionHoverTimeChanged();
    void missionCruiseDistanceChanged(double missionCruiseDistance);
    void missionCruiseTimeChanged();
    void missionMaxTelemetryChanged(double missionMaxTelemetry);
    void complexMissionItemNamesChanged();
    void resumeMissionIndexChanged();
    void flyViewUserWaypointIndexChanged();
    void resumeMissionReady();
    void resumeMissionUploadFail();
    void batteryChangePointChanged(int batteryChangePoint);
    void batteriesRequiredChanged(int batteriesRequired);
    void plannedHomePositionChanged(QGeoCoordinate plannedHomePosition);
    void progressPctChanged(double progressPct);
    void currentMissionIndexChanged(int currentMissionIndex);
    void currentPlanViewSeqNumChanged();
    void currentPlanViewVIIndexChanged();
    void currentPlanViewItemChanged();
    void takeoffMissionItemChanged();
    void missionBoundingCubeChanged();
    void missionItemCountChanged(int missionItemCount);
    void onlyInsertTakeoffValidChanged();
    void isInsertTakeoffValidChanged();
    void isInsertLandValidChanged();
    void isROIActiveChanged();
    void isROIBeginCurrentItemChanged();
    void roiLocationInsertedChanged();
    void roiNoneDeletedChanged();
    void flyThroughCommandsAllowedChanged();
    void previousCoordinateChanged();
    void minAMSLAltitudeChanged(double minAMSLAltitude);
    void maxAMSLAltitudeChanged(double maxAMSLAltitude);
    void recalcTerrainProfile();
    void _recalcMissionFlightStatusSignal();
    void _recalcFlightPathSegmentsSignal();
    void globalAltitudeModeChanged();
    void missionHasCollisionChanged(bool missionHasCollision);
    void terrainProfileActiveChanged(bool isActive);
    void waypointAltitudeClamped();
    void missionSegmentModelChanged();
    void wayPointLabelsChanged();
    void predictedWayPointLabelsChanged();
    void managerVehicleParamReadyChanged();
    void missionNotReadyToUploadWarningChanged();
    // An item became ready or stopped being ready to be saved or uploaded, or what the
    // vehicle's settings make of it changed.
    void readinessChanged();
    // Something the plan's warnings of implausible items weigh changed besides the items'
    // positions and the planned home (a pattern's photo count).
    void implausibilityWarningsChanged();
    void validStraightLandingChanged();
    void hasVtolLanding(bool hasVtolLanding);
    void currentMissionItemCoordinateChanged();
    void complexItemsCollidingChanged(bool colliding);
    void vehicleVerdictChanged();
    void vehicleRefusalChanged();
    void flightFiguresPendingChanged();

private slots:
    void _newMissionItemsAvailableFromVehicle();
    void _itemCommandChanged();
    void _inProgressChanged(bool inProgress);
    void _currentMissionIndexChanged(int sequenceNumber);
    void _increaseStartMissionIndex(bool flying);
    void _setAltFrameFromVehicleType();
    void _onAltFrameSettingChanged();
    // The frame chosen in Mission Start is the plan's frame (new items, the plan file).
    void _settingsItemAltitudeModeChanged();
    void _recalcFlightPathSegments();
    void _recalcMissionFlightStatus();
    void _recalcROISpecialVisuals();
    void _updateContainsItems();
    void _progressPctChanged(double progressPct);
    void _visualItemsDirtyChanged(bool dirty);
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _updateTimeout();
    void _complexBoundingBoxChanged();
    void _recalcAll();
    void _managerVehicleChanged(Vehicle* managerVehicle);
    void _offlineChanged();
    void _takeoffItemNotRequiredChanged();
    void _updateDubinsPathPredictor();
    void _updatePathPredictor();
    void _updateTimerForPathPredictor();
    void _handleTakeoffPosition();
    void _managerVehicleParamsReady();
    void _refreshTerrainAltitudes();
    void _updateFlightPathSegments();
    void _checkSegmentsTerrainCollisions();
    void _updateLandAltitude();
    void _updateTerrainCollisionWarning();
    void _onDubinsPathSettingChanged();
    void _onPredictedPathSettingChanged();
    void _recalcSequence();

private:
    // ---- structure, wiring, numbering and editing (MissionController.cpp)
    // Runs `run` once from the event queue however often it is asked before it runs.
    void _runOnceQueued(bool& queued, void (MissionController::*run)());
    void _managerVehicleTypeChanged();
    // Whether the item takes the plan's altitude mode (Apply frame to all items, a new
    // landing pattern): simple items but regions of interest and a winged vehicle's
    // take-off, and the patterns that offer the mode.
    static bool _takesPlanAltitudeMode(VisualMissionItem* item, OrvaneQmlGlobal::AltitudeMode mode, Vehicle* managerVehicle);
    // The vehicle's mission in the plan view: Mission Start shows the altitude and frame
    // of its first item flown at an altitude.
    void _missionStartFromVehicleMission();
    // The altitude floor of winged vehicles on the default altitude of new items, while
    // such a vehicle is the plan's; false when nothing changed.
    bool _applyWingedAltitudeFloor();
    // A new plan takes the defaults of the vehicle it is for: altitude mode and altitude.
    void _applyVehicleDefaults();
    void _initVisualItem(VisualMissionItem* item);
    void _deinitVisualItem(VisualMissionItem* item);
    void _deinitAllVisualItems();
    void _recalcChildItems();
    int _nextSequenceNumber();
    MissionSettingsItem* _addMissionSettings(QmlObjectListModel* visualItems);
    void _scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController);
    // The two steps of that scan, for a walk that goes a slice at a time.
    void _scanForLandingPatterns(QmlObjectListModel* visualItems, PlanMasterController* masterController);
    void _scanItemForSettings(QmlObjectListModel* visualItems, int scanIndex, PlanMasterController* masterController);
    void _centerHomePositionOnMissionItems(QmlObjectListModel* visualItems);
    void _setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& clickCoordinate);
    bool _findPreviousAltitude(int newIndex, double* prevAltitude, int* prevAltitudeMode);
    bool _setPreviousAltitude(SimpleMissionItem* newItem, int newIndex);
    // The altitude frame Mission Start shows, the plan's default while it shows none.
    OrvaneQmlGlobal::AltitudeMode _missionStartAltitudeMode() const;
    // A new item with nothing before it to follow takes Mission Start's altitude and frame.
    void _setMissionStartAltitude(SimpleMissionItem* newItem);
    void _undoTransectCameraSettings();
    // Tells the operator and is true when the mission has no room for one more item.
    bool _refuseInsertWhenFull();
    VisualMissionItem* _insertSimpleMissionItemWorker(QGeoCoordinate coordinate, MAV_CMD command, int visualItemIndex,
                                                      bool makeCurrentItem);
    VisualMissionItem* _insertComplexMissionItemWorker(const QGeoCoordinate& mapCenterCoordinate, ComplexMissionItem* complexItem,
                                                       int visualItemIndex, bool makeCurrentItem);
    bool _enforceSupportedMissionItems();
    bool _firmwareSupportsCommand(MAV_CMD command) const;
    void _firstItemAdded();
    void _allItemsRemoved();

    // ---- flight status and segments (MissionControllerFlightStatus.cpp)
    FlightPathSegment* _createFlightPathSegmentWorker(VisualItemPair& pair);
    void _resetMissionFlightStatus();
    void _addHoverTime(double hoverTime, double hoverDistance, int waypointIndex);
    void _addCruiseTime(double cruiseTime, double cruiseDistance, int waypointIndex);
    void _addTimeDistance(bool vtolInHover, double hoverTime, double cruiseTime, double extraTime, double distance, int seqNum);
    void _addTimeDistanceForLoitering(bool vtolInHover, double loiterTime, double distance, int seqNum);
    void _calcPrevWaypointValues(VisualMissionItem* currentItem, VisualMissionItem* prevItem, double* azimuth,
                                 double* distance, double* altDifference);
    double _calcDistanceToHome(VisualMissionItem* currentItem, VisualMissionItem* homeItem);
    void _updateBatteryInfo(int waypointIndex);

    // ---- the flight-status walk (MissionControllerFlightStatus.cpp)
    // A large plan is walked a slice a turn of the event loop: at least
    // kFlightStatusSliceItems items, then on until kFlightStatusSliceMsecs are spent. A
    // plan that one slice walks is done within the call that asks. The totals are
    // published once the legs are all walked, the altitude band after it; a request made
    // meanwhile walks the plan again once this walk is done, and any change of the item
    // list starts the walk over.
    static constexpr int kFlightStatusSliceItems = 1000;
    static constexpr int kFlightStatusSliceMsecs = 10;
    struct _FlightStatusBandItem {
        VisualMissionItem* item = nullptr;
        double amslEntryAlt = 0;
        bool altitudeKnown = false;
    };
    struct _FlightStatusWalk {
        bool active = false;
        bool legsDone = false;
        QPointer<QmlObjectListModel> list;
        int count = 0;
        bool listChanged = false;
        QList<QMetaObject::Connection> listConnections;
        int next = 0;                       // the next item of the walk under way
        int lastFlyThroughIndex = 0;
        bool homePositionValid = false;
        bool foundRTL = false;
        bool returnAtEnd = false;           // the end action flies home
        bool endsLanded = false;            // the last item walked is a landing
        bool linkStartToHome = false;
        bool vehicleYawSpecificallySet = false;
        bool firstCoordinateItem = true;
        bool vtolInHover = false;
        bool vtolController = false;
        bool multiRotorController = false;
        bool showGimbalOnlyWhenSet = false;
        double ascentSpeed = 3.0;
        double descentSpeed = 1.0;
        double totalHorizontalDistance = 0;
        double minAMSLAltitude = 0;
        double maxAMSLAltitude = 0;
        // The record being built; swapped into _missionFlightStatus while a slice runs.
        _MissionFlightStatus_t status;
        // The items that specify a coordinate, in list order, for the altitude band.
        QVector<_FlightStatusBandItem> band;
        int nextBand = 0;
    };
    _FlightStatusWalk _flightStatusWalk;
    // The end action of a mission whose first item is that settings item flies home
    // (unless the mission ends in a landing of its own, or returns before).
    static bool _endActionReturns(const VisualMissionItem* settingsItem);
    // The item is a landing: a mission that ends with it is given no end action.
    static bool _endsLanded(const VisualMissionItem* item);
    bool _flightStatusWalkAgain = false;  // a request came while the walk ran
    quint64 _flightStatusTicket = 0;      // the slice continuation that is current
    int _flightStatusSliceMsecs = kFlightStatusSliceMsecs;
    _MissionFlightStatus_t _initialMissionFlightStatus() const;
    // Sets the walk up from the first item; false when there is nothing to walk.
    bool _beginFlightStatusWalk();
    void _endFlightStatusWalk();
    // Walks on until done or the slice is spent, then goes on in a later turn.
    void _runFlightStatusSlice();
    bool _walkFlightStatusLegs();
    void _publishFlightStatusTotals();
    bool _walkAltitudeBand();
    // Counts an item walked; false once the slice is spent.
    bool _flightStatusSliceLeft();
    SliceClock _flightStatusSliceClock;
    int _flightStatusSliceWalked = 0;
    void _scheduleFlightStatusSlice();
    void _continueFlightStatusWalk();
public:
    // Walking time a turn gives the flight-status walk of a large plan beyond its first
    // items (tests: 0 walks the least a slice walks).
    void setFlightStatusSliceMsecsForTesting(int msecs) { _flightStatusSliceMsecs = qMax(0, msecs); }
    // A walk under way, or one asked for while the last one ran.
    bool flightStatusWalkRunning() const { return _flightStatusWalk.active || _flightStatusWalkAgain; }
private:

    // ---- the travel bounding cube (MissionControllerSync.cpp)
    // The box around the plan, walked as the flight status is: a plan of up to
    // kFlightStatusSliceItems items within the call, a larger one a slice a turn. A request
    // made while a walk runs walks the plan again after it; a change of the item list starts
    // the walk over.
    struct _BoundingWalk {
        bool active = false;
        bool again = false;
        QPointer<QmlObjectListModel> list;
        int count = 0;
        int next = 1;
        // Latitudes shifted by +90 and longitudes by +180, so that all values are positive.
        double north = 0.0;
        double south = 180.0;
        double east = 0.0;
        double west = 360.0;
        double minAlt = 0.0;
        double maxAlt = 0.0;
        QGeoCoordinate takeoffCoordinate;
        QGeoCoordinate firstCoordinate;
    };
    _BoundingWalk _boundingWalk;
    quint64 _boundingTicket = 0;
    void _startBoundingWalk();
    void _runBoundingSlice();
public:
    // A travel-box walk under way, or one asked for while the last one ran.
    bool boundingWalkRunning() const { return _boundingWalk.active || _boundingWalk.again; }
private:

    // ---- prediction (MissionControllerPrediction.cpp)
    PathPredictionRunner* _predictionRunner();
    void _dubinsPathPredicted(const QVariantList& path, const QByteArray& json);
    void _missionPredicted(bool predicted, const QVariantList& path, float totalTime, const QVector<inter_waypoint_data_s>& legs);
    // Stores a mission prediction (an empty path: none), rebuilds a VTOL's labels when
    // asked and publishes the labels that changed.
    void _setMissionPrediction(const QVariantList& path, float totalTime, const QVector<inter_waypoint_data_s>& legs,
                               bool rebuildLabels);

    PathPredictionRunner* _pathPredictionRunner = nullptr;   // child of the controller, made on first use
    // A request waits for its result; a clear or a newer request that predicts nothing
    // drops the result of the one before.
    bool _dubinsPredictionPending = false;
    bool _missionPredictionPending = false;

    // ---- files (MissionControllerFiles.cpp)
    // What a mission file sets beside its items: the vehicle it was planned for, its
    // speeds and the plan's altitude mode. A reader only records them; they are put in
    // place once its items have all loaded, so that a file that fails changes nothing.
    struct _MissionFileSettings {
        bool hasVehicle = false;        // firmware and vehicle type given
        int firmwareType = 0;           // MAV_AUTOPILOT
        int vehicleType = 0;            // MAV_TYPE
        bool vehicleTypeInFile = false; // else the offline-editing setting's type
        QVariant cruiseSpeed;           // m/s; invalid: not in the file
        QVariant hoverSpeed;
        OrvaneQmlGlobal::AltitudeMode altitudeMode = OrvaneQmlGlobal::AltitudeModeNone;
        // The offline-editing settings' own values, when they are put back as they were;
        // invalid: taken from the firmware and vehicle types.
        QVariant firmwareSetting;
        QVariant vehicleSetting;
    };

    // A reader run on a new list whose list is taken over only when the reader succeeds;
    // for a file whose vehicle differs from the controller's, the file's vehicle is put in
    // place and the items are read again for it (MissionControllerListLoad.cpp).
    class ListLoad;
    friend class ListLoad;
    // Stores the planned home without telling it; true when it changed.
    bool _holdPlannedHomePosition(const QGeoCoordinate& coordinate);
    friend class MissionItemRelay;
    std::unique_ptr<ListLoad> _slicedLoad;
    FileLoad _slicedLoadFile;
    LoadDone _slicedLoadDone;
    quint64 _loadTicket = 0;            // the slice continuation that is current
    // The relay the waypoints of the list in hand hear the planned home from (a list that
    // came from a load), cut off from the controller when the list is let go.
    QPointer<PlannedHomeRelay> _visualItemsHomeRelay;
    ListLoad* _runningLoad = nullptr;   // the load whose reader runs now
    bool _applyingLoadSettings = false;
    void _scheduleSlice();
    void _continueSlicedLoad();
    // The planned home a settings item reports: the settings item of a list still being
    // built reports to its load, which hands the last one over with the list.
    void _settingsItemCoordinateChanged(QObject* settingsItem, const QGeoCoordinate& coordinate);
    friend class MissionSettingsItem;
    // A reader that fails at its first step with the given text.
    static std::unique_ptr<ListReader> _failingReader(const QString& errorString);
    // Runs a reader to its end on the given list.
    static bool _readAll(ListReader& reader, QString& errorString);
    // Whether items built now would differ from items built for the file's vehicle.
    bool _fileVehicleDiffers(const _MissionFileSettings& settings) const;
    void _applyMissionFileSettings(const _MissionFileSettings& settings);
    // The settings in force now, to go back to.
    _MissionFileSettings _currentMissionFileSettings() const;
    bool _loadSimpleItemFromJson(const QJsonObject& itemObject, int sequenceNumber, MissionSettingsItem* settingsItem,
                                 QmlObjectListModel* visualItems, SimpleMissionItem*& item, QString& errorString);
    // The reason no complex item of this type can be read: none is available in this build.
    static QString _unsupportedComplexItemText(const QString& complexItemType);
public:
    // The refusal of a mission of more items than MAVLink can number.
    static QString tooManyItemsText(int count);
    // The mission items a list stands for, the planned home not counted.
    static int missionItemCount(QmlObjectListModel* visualItems);
private:
    Vehicle* _fileControllerVehicle() const;

    _MissionFileSettings _loadedFileSettings;

    static constexpr const char* _jsonItemsKey = "items";
    static constexpr const char* _jsonPlannedHomePositionKey = "plannedHomePosition";
    static constexpr const char* _jsonFirmwareTypeKey = "firmwareType";
    static constexpr const char* _jsonVehicleTypeKey = "vehicleType";
    static constexpr const char* _jsonCruiseSpeedKey = "cruiseSpeed";
    static constexpr const char* _jsonHoverSpeedKey = "hoverSpeed";
    static constexpr const char* _jsonGlobalPlanAltitudeModeKey = "globalPlanAltitudeMode";
    static constexpr const char* _jsonParamsKey = "params";
    static constexpr const char* _jsonFileTypeValue = "Mission";
    static constexpr const char* _settingsGroup = "MissionController";
    // Version 1 of the standalone mission file.
    static constexpr const char* _jsonMavAutopilotKey = "MAV_AUTOPILOT";
    static constexpr const char* _jsonComplexItemsKey = "complexItems";
    static constexpr const char* _jsonMissionItemIdKey = "MISSION_ITEM_ID";

    // ---- checks (MissionControllerChecks.cpp)
    // Where the vehicle stands when the plan is to start from there: the position of the
    // connected vehicle while it is on the ground; invalid otherwise.
    QGeoCoordinate _vehicleStandsAt() const;
    // Which of the planned home and the first item lie far from where the vehicle stands.
    QPair<bool, bool> _farFromVehicle() const;
    // The vehicle moved or took off or landed: the warnings change when the verdict does.
    void _vehicleWhereaboutsChanged();
    QPair<bool, bool> _farFromVehicleTold;

    // ---- the plan view tool bar's checks, a slice a turn for a large plan (MissionControllerChecks.cpp)
    // Each check is one walker: set up from the plan, stepped over the items in list
    // order, and asked for its answer once it has walked them all or needs no more of
    // them. readiness() and implausibilityWarnings() step it over every item within the
    // call; checkReadiness() and checkImplausibility() step it over a plan of up to
    // kCheckSliceItems items within the call as well, and over a larger one a slice a turn.
    class _ReadinessWalker
    {
    public:
        static constexpr int kFirstItem = 0;
        explicit _ReadinessWalker(const MissionController*) {}
        // The changes of the plan that change the answer.
        static QList<QMetaObject::Connection> watch(MissionController* controller, const std::function<void()>& changed);
        void step(QmlObjectListModel* items, int index);
        bool needsMore() const { return !_saveFound || !_uploadFound || _settingsWarning.isEmpty(); }
        // Each item is weighed in one step.
        bool midItem() const { return false; }
        QVariantMap answer() const;

    private:
        bool _saveFound = false;
        QString _saveText;
        bool _uploadFound = false;
        QString _uploadText;
        int _uploadState = 0;
        QString _settingsWarning;
    };
    // The fence's warnings, stepped over the items in list order (MissionControllerFence.cpp).
    class _FenceWalker
    {
    public:
        explicit _FenceWalker(const MissionController* controller);
        // A pattern is weighed over several steps of the same item, kPatternShare of its
        // mission items or of its path's legs a step: midItem() says it is not done.
        void step(QmlObjectListModel* items, int index);
        bool midItem() const { return _pattern.item != nullptr; }
        static constexpr int kPatternShare = 256;
        // Once every item is walked: with the end action's way home.
        QStringList answer();

    private:
        // A position of the flight, laid out on the fence's shapes.
        struct Position {
            bool valid = false;
            QString name;
            FenceGeometry::Placed placed;
            bool fault = false;   // warned of as a position the fence leaves out
        };
        void _place(const QGeoCoordinate& coordinate, const QString& name, Position& position) const;
        // The flight goes on to _next: the leg there from the last position (or from home
        // when the flight starts there), and _next becomes the last position.
        void _flyOn();
        // A leg the fence stops the vehicle on, warned of unless an end of it is already.
        void _leg(const Position& from, const Position& to);
        // A pattern under way, weighed over several steps: first its positions, then the
        // legs of its path.
        struct Pattern {
            const VisualMissionItem* item = nullptr;   // none: no pattern under way
            QString name;
            bool placed = false;                       // it has a position of its own
            QVector<MissionItemPosition> positions;
            bool alongPath = false;                    // its positions weighed
            int next = 0;                              // the next position, or leg
            FenceGeometry::Fault fault = FenceGeometry::None;
            int throughExclusion = 0;
            int outOfInclusion = 0;
            QGeoCoordinate placedAt;                   // where _legTo was laid out
            // The positions weighed, as laid out on the fence's shapes (shapeCount() points
            // each), for the legs of the path that end there.
            QVector<QPair<double, double>> laidAt;     // latitude, longitude
            QVector<QPointF> laid;
            int reuse = 0;                             // the first of laidAt a leg may end at
        };
        // Into placed, a position of the pattern's laid out before; false when none matches.
        bool _placedBefore(const QGeoCoordinate& coordinate, FenceGeometry::Placed& placed);
        void _patternShare();
        // Past the pattern: the next leg starts at its exit.
        void _patternEnd();
        void _warn(const QString& warning);

        FenceGeometry _fence;
        bool _linkHome = false;       // the first leg starts at home: a rover, or a take-off first
        bool _sawPosition = false;    // a position of the flight was met
        bool _returned = false;       // past a return to launch: nothing more is flown
        bool _returnAtEnd = false;    // the end action flies home after the last item
        bool _lastLanded = false;     // the last item walked is a landing
        bool _ended = false;          // the end action's leg weighed
        Position _home;
        Position _last;               // where the next leg starts; invalid after a pattern not laid out yet
        Position _next;
        Pattern _pattern;
        FenceGeometry::Placed _legFrom;
        FenceGeometry::Placed _legTo;
        QStringList _warnings;
        int _untold = 0;              // warnings past the bound
    };
    class _ImplausibilityWalker
    {
    public:
        static constexpr int kFirstItem = 1;
        // The plan against the vehicle, and what the items are weighed against.
        explicit _ImplausibilityWalker(const MissionController* controller);
        static QList<QMetaObject::Connection> watch(MissionController* controller, const std::function<void()>& changed);
        void step(QmlObjectListModel* items, int index);
        bool needsMore() const { return true; }
        bool midItem() const { return _fence.midItem(); }
        // The items' warnings, then the fence's.
        QStringList answer();

    private:
        const MissionController* _controller;
        bool _hasItems = false;
        QStringList _warnings;
        QGeoCoordinate _home;
        bool _homeKnown = false;
        QGeoCoordinate _previousExit;
        bool _firstPositionItem = true;
        // The way back from an item found far away is no second slip.
        bool _previousFar = false;
        _FenceWalker _fence;
    };
    template <typename Walker>
    struct _CheckWalk {
        std::unique_ptr<Walker> walker;   // none: no walk under way
        QPointer<QmlObjectListModel> list;
        int next = 0;
        bool changed = false;             // the plan changed since the walker was set up
        quint64 ticket = 0;               // the slice continuation that is current
        int longestLaterSlice = 0;        // the most items a slice after the call walked
        QList<QMetaObject::Connection> connections;
    };
    _CheckWalk<_ReadinessWalker> _readinessCheck;
    _CheckWalk<_ImplausibilityWalker> _implausibilityCheck;
    int _checkSliceMsecs = 5;
    template <typename Walker>
    void _setUpCheck(_CheckWalk<Walker>& walk);
    // Walks on until the walker is done or the slice is spent; true once done. The slice
    // within the call that asks for the check walks kCheckSliceItems items first.
    template <typename Walker>
    bool _walkCheckSlice(_CheckWalk<Walker>& walk, bool withinCall);
    template <typename Walker>
    void _endCheck(_CheckWalk<Walker>& walk);
    // A slice of the walk, then the next one a turn later, or the answer told.
    template <typename Walker, typename Answer>
    void _runCheck(_CheckWalk<Walker>& walk, void (MissionController::*told)(Answer), bool withinCall);

public:
    static constexpr int kCheckSliceItems = 1000;
    // The longest the slice within the call walks those first items for, inside a frame's
    // 16 ms: past it the walk goes on a turn later, however few the items.
    static constexpr int kCheckTurnMsecs = 12;
    // The tool bar's checks, told through readinessChecked and implausibilityChecked: within
    // the call for a plan that one slice walks (up to kCheckSliceItems items walked within
    // kCheckTurnMsecs), a slice a turn for a larger one (the answer told once the walk is
    // whole). Asking again while a walk runs starts it over; so does
    // a change of the plan that the check weighs.
    Q_INVOKABLE void checkReadiness();
    Q_INVOKABLE void checkImplausibility();
    bool readinessCheckRunning() const { return _readinessCheck.walker != nullptr; }
    bool implausibilityCheckRunning() const { return _implausibilityCheck.walker != nullptr; }
    // Walking time a turn gives a check of a large plan beyond its first items (tests: 0
    // walks the least a slice walks).
    void setCheckSliceMsecsForTesting(int msecs) { _checkSliceMsecs = qMax(0, msecs); }
    // The most items one slice of the last implausibility check walked in a turn after the
    // call that asked for it (0: none did).
    int implausibilityCheckLongestSliceForTesting() const { return _implausibilityCheck.longestLaterSlice; }
signals:
    // As readiness() answers.
    void readinessChecked(const QVariantMap& readiness);
    // As implausibilityWarnings() answers.
    void implausibilityChecked(const QStringList& warnings);
private:

    std::unique_ptr<ListReader> _itemsFromJsonReader(const QJsonObject& json, QmlObjectListModel* visualItems);
    std::unique_ptr<ListReader> _jsonMissionV1Reader(const QJsonObject& json, QmlObjectListModel* visualItems);
    std::unique_ptr<ListReader> _jsonMissionV2Reader(const QJsonObject& json, QmlObjectListModel* visualItems);
    std::unique_ptr<ListReader> _textMissionReader(const QByteArray& bytes, QmlObjectListModel* visualItems);
    std::unique_ptr<ListReader> _gpxReader(const GpxRead& read, QmlObjectListModel* visualItems, QString* summary);

    // ---- synchronisation (MissionControllerSync.cpp)
    void _init();
    // What taking a loaded list over does to each of its items, done on the list before it
    // goes in (a slice at a time for a sliced load): the list's settings scanned for, then
    // each item wired (to a relay the controller is wired to when the list goes in),
    // numbered, and its child items found.
    // What the choice of a current item finds in a walk of the items, the walk a step an
    // item so that a list being prepared can be walked a slice at a time.
    struct CurrentItemScan {
        int current = 0;
        int scanned = 0;                    // the items walked
        int takeoffSeqNum = -1;
        int lastPositionSeqNum = -1;
        int firstLandingSeqNum = -1;
        int endItemSeqNum = -1;
        bool foundLanding = false;
        bool insertTakeoffValid = true;
        bool roiActive = false;
        bool roiBeginCurrent = false;
        QGeoCoordinate previousCoordinate;
        VisualMissionItem* item = nullptr;  // the current item, once found
        int seqNum = -1;
        int index = -1;
        bool itemIsPosition = false;
    };
    // Walks item, at index in its list, for the current item and marks it current or not.
    static void _scanForCurrentItem(CurrentItemScan& scan, VisualMissionItem* item, int index);
    // The walk of all of the controller's items done: their current item and what may be
    // inserted after it put in place and announced.
    void _applyCurrentItemScan(const CurrentItemScan& scan);

    // The corners of what a plan's items cover, as itemsExtent gives them.
    struct ItemsExtent {
        double north = -90;
        double south = 90;
        double east = -180;
        double west = 180;
        bool found = false;
        void add(const QGeoCoordinate& coordinate);
        void add(VisualMissionItem* item);
        QVariantList corners() const;
    };
    // The extent of a long list's waypoints, found as the list was prepared, with the
    // items whose share may change as the list goes in (the settings item, a takeoff, the
    // patterns). Good for the turn that takes the list over, whose listeners ask for it.
    struct PreparedExtent {
        const QmlObjectListModel* list = nullptr;
        int count = 0;
        ItemsExtent waypoints;
        QVector<int> others;
    };
    PreparedExtent _takeOverExtent;

    struct ListPreparation {
        bool scanned = false;
        int next = 0;                       // the next item to prepare
        int sequenceNumber = 0;
        int displayedSequenceNumber = 0;
        VisualMissionItem* currentParent = nullptr;
        TakeoffMissionItem* takeoff = nullptr;
        // What the items are wired to until the list goes in: the controller then hears
        // it, nothing of the list reaching the plan in hand before.
        QObject* relay = nullptr;
        // The first item chosen as the current one as the list's items are prepared (in
        // the plan view, where a list that goes in starts at its first item).
        bool scanCurrent = false;
        CurrentItemScan currentScan;
        bool done = false;
        // A long list sliced: what its take-over would otherwise walk every item for is
        // done here, a slice at a time. Its waypoints hear the planned home as they are
        // prepared (not again when the list goes in) and the plan view's layers are sorted.
        bool ahead = false;
        PlannedHomeRelay* homeRelay = nullptr;  // what the list's waypoints hear it from
        MissionSegmentModel::Layers layers;
        // The land items, each with the item whose altitude it is planned at (the last
        // before it that is no region of interest), as _updateLandAltitude pairs them.
        QVector<QPair<VisualMissionItem*, SimpleMissionItem*>> landings;
        PreparedExtent extent;
        VisualMissionItem* lastAltitudeItem = nullptr;
        // A long list's walks a slice at a time: the scan for the sections and settings its
        // items carry (next item to scan; begun once the landing patterns took theirs), and
        // the walk that marks its items not dirty (next item to mark).
        bool scanBegun = false;
        int scanNext = 0;
        int cleanNext = -1;
        // Its plain waypoints held to their constraints as they are prepared: the altitudes
        // clamped meanwhile are told when the list goes in, the other items are held to
        // theirs then (their indexes).
        int heldClamps = 0;
        QMetaObject::Connection clampCount;
        QVector<int> constrainAtTakeOver;
    };
    // Lists longer than this, loaded a slice at a time, are prepared ahead (above); shorter
    // ones get all of it when they go in.
    static constexpr int kPreparedAheadItems = 1000;
    // Goes on with the preparation of list until it is done or, with a budget (ms), the
    // budget is spent (the scan then takes a slice of its own); true once done.
    bool _prepareLoadedItems(QmlObjectListModel* list, ListPreparation& preparation, int budgetMsecs);
    // prepared: the list's items are prepared, only the list's own share is left.
    void _initAllVisualItems(const ListPreparation* prepared = nullptr);
    void _initLoadedVisualItems(QmlObjectListModel* loadedVisualItems, const ListPreparation* prepared = nullptr);
    // The item's connections to the controller (clampNotice: its clamped altitudes too),
    // or to a receiver with signals of the same names.
    void _connectVisualItem(VisualMissionItem* item, bool clampNotice = true);
    template <typename Receiver>
    static void _connectItemTo(VisualMissionItem* item, Receiver* receiver, bool clampNotice);
    void _recalcAllWithCoordinate(const QGeoCoordinate& coordinate);
    void _checkItemsForROIAction(int fromSequenceNumber, int toSequenceNumber);
    bool _setActiveVehicleROIFromItem(VisualMissionItem* item);
    // Binds to the manager vehicle as every part of the controller does, then follows
    // what the synchronisation needs of its mission manager.
    void _bindManagerVehicle(Vehicle* managerVehicle);
    // Drops a list that is being replaced, with its items.
    void _releaseVisualItems(QmlObjectListModel* visualItems);
    // A list for the plan's items, owned by the controller, holding the items made for it
    // out of the script engine's sight.
    QmlObjectListModel* _newItemList();
    // The vehicle's mission identity changed under this station.
    void _vehicleMissionIdentityChanged();
    // The download under way follows a change of the vehicle's mission made elsewhere.
    bool _vehicleMissionChanged = false;
    // The vehicle's verdict on the mission it holds changed: one against this plan, when
    // it is that mission, stays with the plan.
    void _vehicleVerdictChanged();
    void _setVehicleRefusal(const QString& refusal);
    // The plan stopped being the one the vehicle holds (edited, replaced, or the vehicle's
    // mission changed); a refusal goes with it unless kept (the plan is still the one
    // refused).
    void _leaveVehicleMission(bool keepRefusal);
    // The plan is now the mission the vehicle holds (sent, or taken from it).
    void _becomeVehicleMission();
    // A list took the place of the plan's: what was worked out of the list before goes.
    void _dropFiguresOfReplacedList();
    void _setFlightFiguresPending(bool pending);
    // The plan is the mission the vehicle holds, unedited since it was sent or taken.
    bool _planOnVehicle = false;
    // This controller's upload runs.
    bool _sendPending = false;
    QString _vehicleRefusal;
    bool _flightFiguresPending = false;
    QMetaObject::Connection _verdictConnection;

    // Fields; none of the pointers is owned unless said.
    Vehicle* _controllerVehicle = nullptr;
    Vehicle* _managerVehicle = nullptr;
    MissionManager* _missionManager = nullptr;
    int _missionItemCount = 0;
    QmlObjectListModel* _visualItems = nullptr;  // child of the controller
    MissionSettingsItem* _settingsItem = nullptr;
    PlanViewSettings* _planViewSettings = nullptr;
    QmlObjectListModel _simpleFlightPathSegments;
    QVariantList _waypointPath;
    QVariantList _dubinsPath;
    QByteArray _dubinsPathData;
    QVariantList _predictedWaypointPath;
    QmlObjectListModel _directionArrows;
    QmlObjectListModel _incompleteComplexItemLines;
    FlightPathSegmentHashTable _flightPathSegmentHashTable;
    MissionSegmentModel _missionSegmentModel;
    QList<WaypointLabel> _wayPointLabels;
    QList<WaypointLabel> _publishedWayPointLabels;
    QVector<inter_waypoint_data_s> _interWaypointData;
    QGeoCoordinate _currentMissionItemCoordinate;
    bool _itemsRequested = false;
    bool _inRecalcSequence = false;
    bool _missionFlightStatusQueued = false;   // a flight-status run waits in the event queue
    bool _flightPathSegmentsQueued = false;    // a flight-path segment run waits there too
    _MissionFlightStatus_t _missionFlightStatus;
    float _predictedMissionTime = -1;
    AppSettings* _appSettings = nullptr;
    double _progressPct = 0;
    int _currentPlanViewSeqNum = -1;
    int _currentPlanViewVIIndex = -1;
    int _lastMissionIndexForROI = 0;
    VisualMissionItem* _currentPlanViewItem = nullptr;
    TakeoffMissionItem* _takeoffMissionItem = nullptr;
    QTimer _updateTimer;
    QTimer _pathPredictorTimer;
    OrvGeoBoundingCube _travelBoundingCube;
    QGeoCoordinate _takeoffCoordinate;
    QGeoCoordinate _previousCoordinate;
    FlightPathSegment* _splitSegment = nullptr;
    FlightPathSegment* _endToHomeSegment = nullptr;
    bool _onlyInsertTakeoffValid = true;
    bool _isInsertTakeoffValid = true;
    bool _isInsertLandValid = false;
    bool _isROIActive = false;
    bool _flyThroughCommandsAllowed = false;
    bool _isROIBeginCurrentItem = false;
    double _minAMSLAltitude = 0;
    double _maxAMSLAltitude = 0;
    bool _hasVtolTakeoff = false;
    bool _missionHasCollision = false;
    QGeoCoordinate _lastInsertedCoordinate;
    bool _roiNoneDeleted = false;
    bool _managerVehicleParamReady = false;
    bool _validStraightLanding = true;
    int _flyViewUserWaypointIndex = -1;
    OrvaneQmlGlobal::AltitudeMode _globalAltitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    QTimer _takeoffPositionTimer;

    // Kept for the items: the planned home as last reported and the count of complex
    // items in terrain collision.
    QGeoCoordinate _plannedHomePosition;
    int _collidingComplexItems = 0;

    // ---- the flight-path segment rebuild (MissionControllerFlightStatus.cpp)
    // A large plan's segments are made over several turns; the lists the map draws keep
    // the last complete set until the new one is whole.
public:
    // True while new segments are being made for a large plan.
    bool segmentBuildRunning() const { return static_cast<bool>(_segmentBuild); }

private:
    static constexpr int kSegmentSliceItems = 1000;   // items walked in a turn at the least
    static constexpr int kSegmentSliceMsecs = 10;     // and then until this much of the turn is used
    static constexpr int kSegmentWalkRestarts = 2;    // walks given up for a newer request before one goes in one piece
    static constexpr int kSegmentLetGoMsecs = 5;      // of a turn, for letting go of the segments of a replaced plan
    static constexpr int kItemLetGoMsecs = 5;         // of a turn, for letting go of the items of a replaced plan
    // The segments of the plan as it is now, built inside the call whatever the plan's size
    // (an insert reads them right after it).
    void _recalcFlightPathSegmentsInOnePiece();
    struct SegmentBuild;
    FlightPathSegment* _addFlightPathSegment(SegmentBuild& build, const VisualItemPair& pair);
    struct SegmentBuildDeleter {
        void operator()(SegmentBuild* build) const;
    };
    void _startSegmentBuild(bool inOnePiece);
    void _runSegmentBuild(bool inOnePiece);
    bool _segmentBuildStep(SegmentBuild& build);
    void _linkBuiltSegments(SegmentBuild& build);
    void _endSegmentWalk(SegmentBuild& build);
    bool _sortOutSegmentsStep(SegmentBuild& build);
    QList<QObject*> _inChildOrder(QVector<FlightPathSegment*>& segments) const;
    // Deletes segments no longer shown: a few at once, many a share of a turn at a time
    // (with what goes with them), silent meanwhile.
    void _letGoOfSegments(const QList<QObject*>& segments, std::vector<BatchDeletion::Leftover> leftovers);
    void _finishSegmentBuild();
    void _stopSegmentBuild();
    std::unique_ptr<SegmentBuild, SegmentBuildDeleter> _segmentBuild;
    QTimer _segmentBuildTimer;
};
