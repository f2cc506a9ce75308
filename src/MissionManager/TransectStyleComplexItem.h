/*
 * Gives a transect pattern its shared state and the hooks a subclass must fill. The subclass
 * provides _rebuildTransectsPhase1 and _recalcCameraShots, and the results rest in protected
 * members that the inline getters pass on to QML and the mission editor. Terrain heights come back
 * later through a query object, a timer and the _polyPathTerrainData slot, so altitudes can change
 * after a rebuild has returned. For output, one layout routine writes to a sink that either builds
 * mission items or just notes commands and positions. While items read from a plan are still held,
 * they are the item's description instead of the transects.
 */
#pragma once

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "MissionController.h"
#include "OrvMapPolygon.h"
#include "SettingsFact.h"
#include "SpeedSection.h"
#include "TerrainQuery.h"

// This only declares the category; one source file has to define it with Q_LOGGING_CATEGORY or the
// program will not link.
Q_DECLARE_LOGGING_CATEGORY(TransectStyleComplexItemLog)

class MissionItem;

// Base of the patterns that fly straight parallel lines (transects) over an area while
// a camera takes pictures. It owns the area, the camera calculator, the speed section
// and the transect options, turns the transects the subclass lays out into mission
// items, follows terrain along them and stores the shared part of the plan object.
class TransectStyleComplexItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(OrvMapPolygon*   surveyAreaPolygon           READ surveyAreaPolygon          CONSTANT)
    Q_PROPERTY(CameraCalc*      cameraCalc                  READ cameraCalc                 CONSTANT)
    Q_PROPERTY(bool             specifyGimbal               READ specifyGimbal              WRITE setSpecifyGimbal NOTIFY specifyGimbalChanged)
    Q_PROPERTY(Fact*            gimbalPitch                 READ gimbalPitch                CONSTANT)
    Q_PROPERTY(Fact*            gimbalYaw                   READ gimbalYaw                  CONSTANT)
    Q_PROPERTY(Fact*            turnAroundDistance          READ turnAroundDistance         CONSTANT)
    Q_PROPERTY(Fact*            cameraTriggerInTurnAround   READ cameraTriggerInTurnAround  CONSTANT)
    Q_PROPERTY(Fact*            hoverAndCapture             READ hoverAndCapture            CONSTANT)
    Q_PROPERTY(Fact*            refly90Degrees              READ refly90Degrees             CONSTANT)
    Q_PROPERTY(int              cameraShots                 READ cameraShots                NOTIFY cameraShotsChanged)
    Q_PROPERTY(double           timeBetweenShots            READ timeBetweenShots           NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(double           maxFlightSpeed              READ maxFlightSpeed             NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(double           coveredArea                 READ coveredArea                NOTIFY coveredAreaChanged)
    Q_PROPERTY(bool             hoverAndCaptureAllowed      READ hoverAndCaptureAllowed     CONSTANT)
    Q_PROPERTY(QVariantList     visualTransectPoints        READ visualTransectPoints       NOTIFY visualTransectPointsChanged)
    Q_PROPERTY(QObject*         speedSection                READ speedSection               NOTIFY speedSectionChanged)
    Q_PROPERTY(bool             followTerrain               READ followTerrain              WRITE setFollowTerrain NOTIFY followTerrainChanged)
    Q_PROPERTY(Fact*            terrainAdjustTolerance      READ terrainAdjustTolerance     CONSTANT)
    Q_PROPERTY(Fact*            terrainAdjustMaxDescentRate READ terrainAdjustMaxDescentRate CONSTANT)
    Q_PROPERTY(Fact*            terrainAdjustMaxClimbRate   READ terrainAdjustMaxClimbRate  CONSTANT)

public:
    // The kind travels with each coordinate in CoordInfo_t, so later steps can tell a photo point
    // from a terrain sample or an area edge without working it out from geometry.
    enum TransectPointKind {
        FlyThrough = 0,
        HoverCapture = 1,
        TerrainSample = 2,
        PolygonEntry = 3,
        PolygonExit = 4,
        TurnaroundExtension = 5,
    };

    // coordType has no initializer, so a CoordInfo_t that is declared but not filled holds an
    // indeterminate kind. Fill both members, for example { coordinate, FlyThrough }.
    struct CoordInfo_t {
        QGeoCoordinate    coord;
        TransectPointKind coordType;
    };

    TransectStyleComplexItem(PlanMasterController* masterController, bool flyView, const QString& settingsGroup, QObject* parent);
    ~TransectStyleComplexItem() override;

    // These getters return the address of a member, so the pointer lives exactly as long as this
    // item and the caller must not delete it. That fixed address is also why the properties can be
    // CONSTANT although the contents change.
    OrvMapPolygon*  surveyAreaPolygon()         { return &_surveyAreaPolygon; }
    CameraCalc*     cameraCalc()                { return &_cameraCalc; }
    SpeedSection*   speedSection()              { return &_speedSection; }
    Fact* gimbalPitch()                         { return &_gimbalPitchFact; }
    Fact* gimbalYaw()                           { return &_gimbalYawFact; }
    Fact* turnAroundDistance()                  { return _turnAroundDistanceFact; }
    Fact* cameraTriggerInTurnAround()           { return _cameraTriggerInTurnAroundFact; }
    Fact* hoverAndCapture()                     { return _hoverAndCaptureFact; }
    Fact* refly90Degrees()                      { return _refly90DegreesFact; }
    Fact* terrainAdjustTolerance()              { return _terrainAdjustToleranceFact; }
    Fact* terrainAdjustMaxDescentRate()         { return _terrainAdjustMaxDescentRateFact; }
    Fact* terrainAdjustMaxClimbRate()           { return _terrainAdjustMaxClimbRateFact; }

    int             cameraShots() const         { return _cameraShots; }
    double          coveredArea() const;
    bool            hoverAndCaptureAllowed() const;
    QVariantList    visualTransectPoints() const { return _visualTransectPoints; }
    bool            followTerrain() const       { return _followTerrain; }
    bool            specifyGimbal() const       { return _specifyGimbal; }
    double          maxFlightSpeed() const      { return _maxFlightSpeed; }
    // The default of 0 stands until a subclass overrides it. maxFlightSpeed shares the notify
    // signal timeBetweenShotsChanged, so QML rereads both values when that signal is emitted, and
    // a change to either one needs it.
    virtual double  timeBetweenShots()          { return 0; }

    void setFollowTerrain(bool followTerrain);
    void setSpecifyGimbal(bool specifyGimbal);

    // The transects as laid out, with their altitudes (after terrain adjustment when
    // following terrain).
    const QList<QList<CoordInfo_t>>& transects() const { return _transects; }
    // The mission items read from a plan, emitted until the first rebuild.
    const QList<MissionItem*>& loadedMissionItems() const { return _loadedMissionItems; }

    Q_INVOKABLE void setSpeedAutoAdjustment(bool value);

    // ComplexMissionItem
    int     lastSequenceNumber() const override;
    double  complexDistance() const override        { return _complexDistance; }
    double  greatestDistanceTo(const QGeoCoordinate& other) const override;
    double  minAMSLAltitude() const override         { return _minAMSLAltitude; }
    double  maxAMSLAltitude() const override         { return _maxAMSLAltitude; }
    void    addKMLVisuals(KMLPlanDomDocument& domDocument) override;

    // VisualMissionItem
    void            setDirty(bool dirty) override;
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return tr("Transect"); }
    QString         commandName() const override                { return tr("Transect"); }
    QString         abbreviation() const override               { return tr("T"); }
    QGeoCoordinate  coordinate() const override                 { return _entryCoordinate; }
    QGeoCoordinate  exitCoordinate() const override             { return _exitCoordinate; }
    int             sequenceNumber() const override             { return _sequenceNumber; }
    double          specifiedFlightSpeed() override;
    // NaN is returned whatever _specifyGimbal says, so a caller cannot learn the gimbal angles
    // from these two methods; the facts behind gimbalPitch() and gimbalYaw() hold them.
    double          specifiedGimbalYaw() override               { return qQNaN(); }
    double          specifiedGimbalPitch() override             { return qQNaN(); }
    void            setMissionFlightStatus(MissionController::_MissionFlightStatus_t& missionFlightStatus) override;
    bool            exitCoordinateSameAsEntry() const override  { return false; }
    // The argument is dropped: a call moves neither the area nor the entry coordinate.
    void            setCoordinate(const QGeoCoordinate& coordinate) override { Q_UNUSED(coordinate) }
    void            setSequenceNumber(int sequenceNumber) override;
    // New items go to the caller's list with missionItemParent as the parent to use. Two private
    // helpers share that signature, one for the transects and one for the items still held from a
    // plan.
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void            appendItemPositions(QVector<MissionItemPosition>& positions) const override;
    void            applyNewAltitude(double newAltitude) override;
    double          amslEntryAlt() const override;
    double          amslExitAlt() const override;
    ReadyForSaveState readyForSaveState() const override;

    // There are two names for the turnaround distance but a single _turnAroundDistanceFact, so an
    // item works with one of the two settings at a time.
    static constexpr const char* turnAroundDistanceName             = "TurnAroundDistance";
    static constexpr const char* turnAroundDistanceMultiRotorName   = "TurnAroundDistanceMultiRotor";
    static constexpr const char* cameraTriggerInTurnAroundName      = "CameraTriggerInTurnAround";
    static constexpr const char* hoverAndCaptureName                = "HoverAndCapture";
    static constexpr const char* refly90DegreesName                 = "Refly90Degrees";
    static constexpr const char* terrainAdjustToleranceName         = "TerrainAdjustTolerance";
    static constexpr const char* terrainAdjustMaxClimbRateName      = "TerrainAdjustMaxClimbRate";
    static constexpr const char* terrainAdjustMaxDescentRateName    = "TerrainAdjustMaxDescentRate";

    // These strings are part of the stored plan format. Changing one means plans written earlier
    // no longer match the key being looked up.
    static constexpr const char* _jsonTransectStyleComplexItemKey   = "TransectStyleComplexItem";
    static constexpr const char* _jsonVisualTransectPointsKey       = "VisualTransectPoints";
    static constexpr const char* _jsonItemsKey                      = "Items";
    static constexpr const char* _jsonFollowTerrainKey              = "FollowTerrain";
    static constexpr const char* _jsonCameraShotsKey                = "CameraShots";
    static constexpr const char* _jsonCameraCalcKey                 = "CameraCalc";
    static constexpr const char* _jsonFlightSpeedKey                = "FlightSpeed";

    // How long a hover-and-capture point holds, seconds.
    static constexpr double hoverAndCaptureDelaySeconds = 4;
    // The first wait before asking again after the terrain service failed, and the longest.
    static constexpr int terrainRetryFirstMs = 1000;
    // _terrainRetryMs starts at terrainRetryFirstMs and this is its ceiling, so the wait stays
    // between 1 and 16 seconds however often the service fails.
    static constexpr int terrainRetryMaxMs = 16000;

signals:
    void specifyGimbalChanged();
    void cameraShotsChanged();
    void timeBetweenShotsChanged();
    void visualTransectPointsChanged();
    void coveredAreaChanged();
    void followTerrainChanged(bool followTerrain);
    // Emit this to ask for new flight path segments instead of calling
    // _updateFlightPathSegmentsDontCallDirectly.
    void _updateFlightPathSegmentsSignal();
    void speedSectionChanged(QObject* speedSection);

protected slots:
    void _setDirty();
    void _setIfDirty(bool dirty);
    void _updateCoordinateAltitudes();
    // The heights arrive as one flat list, while _transectsPathHeightInfo keeps one inner list per
    // transect. The flat list has to be split at the same places as the transects that were
    // queried, or heights end up on the wrong line.
    void _polyPathTerrainData(bool success, const QList<TerrainPolyPathQuery::PathHeightInfo_t>& rgPathHeightInfo);
    void _rebuildTransects();
    void _onSegmentTerrainCollisionChanged() override;

private slots:
    void _onDefaultMissionItemAltitudeChanged() override;
    void _reallyQueryTransectsPathHeightInfo();
    void _followTerrainChanged(bool followTerrain);
    // Takes a QVariant so that it can receive a fact's value change directly.
    void _handleHoverAndCaptureEnabled(QVariant enabled);
    void _updateFlightPathSegmentsDontCallDirectly();
    void _recalcFlightSpeed();

protected:
    // Both hooks are pure virtual, so nothing that runs in this class's constructor or destructor
    // may reach them: the subclass part does not exist at that point.
    virtual void _rebuildTransectsPhase1() = 0;
    virtual void _recalcCameraShots() = 0;

    // A preset (forPresets) holds the settings only: no transect points and no items.
    void    _save(QJsonObject& complexObject, bool forPresets = false);
    // forPresets must match the way the object was saved, because a preset has no points or items
    // to read. On failure the reason is passed back in errorString.
    bool    _load(const QJsonObject& complexObject, bool forPresets, QString& errorString);
    void    _setCameraShots(int cameraShots);
    double  _turnAroundDistance() const;
    // The calculator's facts have no const getters.
    CameraCalc& _calc() const { return const_cast<CameraCalc&>(_cameraCalc); }
    // Reads only the setting and does not consult hoverAndCaptureAllowed(), so code that depends
    // on both must test both. The fact must already exist, since the pointer is not checked.
    bool    _hoverAndCaptureEnabled() const { return _hoverAndCaptureFact->rawValue().toBool(); }
    bool    _hasTurnaround() const;
    void    _recalcComplexDistance();
    // Drops the mission items read from a plan: from now on the transects describe the item.
    void    _discardLoadedItems();

    int             _sequenceNumber = 0;
    // A default-constructed QGeoCoordinate is invalid, and coordinate() and exitCoordinate() pass
    // these on unchecked, so callers can receive an invalid position before the first layout or
    // load.
    QGeoCoordinate  _entryCoordinate;
    QGeoCoordinate  _exitCoordinate;
    OrvMapPolygon   _surveyAreaPolygon;
    QVariantList    _visualTransectPoints;
    // The outer list holds the transects and each inner list the points of one transect. The outer
    // index is shared with _transectsPathHeightInfo, so the two lists must be replaced together.
    QList<QList<CoordInfo_t>> _transects;
    QList<QList<TerrainPolyPathQuery::PathHeightInfo_t>> _transectsPathHeightInfo;
    // Whoever sets this flag or _rebuildHeld must clear it on each way out, including a failed
    // load, or later edits would leave the transects stale.
    bool            _ignoreRecalc = false;      // set while loading: no rebuild
    bool            _rebuildHeld = false;       // set while many settings change at once
    // NaN means not known yet. Comparisons with NaN such as < and > are false, so test with qIsNaN
    // before using this value or the AMSL limits below.
    double          _complexDistance = qQNaN();
    int             _cameraShots = 0;
    double          _maxFlightSpeed = 0;
    CameraCalc      _cameraCalc;
    SpeedSection    _speedSection;
    bool            _followTerrain = false;
    double          _minAMSLAltitude = qQNaN();
    double          _maxAMSLAltitude = qQNaN();
    // Deleting a QObject deletes its children, so when this parent goes, _loadedMissionItems must
    // be emptied in the same step or it keeps dangling pointers. _loadedPositions mirrors those
    // items and has to go with them.
    QObject*        _loadedMissionItemsParent = nullptr;
    QList<MissionItem*> _loadedMissionItems;
    QVector<MissionItemPosition> _loadedPositions;   // the loaded items' commands and positions, read once

private:
    void _queryTransectsPathHeightInfo();
    void _adjustTransectsForTerrain();
    // The heights describe the transect as it was when queried. Inserting points shifts the
    // indices, so the same heights no longer line up with the changed list. Like the two methods
    // below, it edits the list in place, so the order of the three affects the result.
    void _addInterstitialTerrainPoints(QList<CoordInfo_t>& transect, const QList<TerrainPolyPathQuery::PathHeightInfo_t>& transectPathHeightInfo);
    void _adjustForMaxRates(QList<CoordInfo_t>& transect);
    void _adjustForTolerance(QList<CoordInfo_t>& transect);
    bool _terrainReady() const;
    // Takes both ends in one call so that the range is not left half updated.
    void _setMinMaxAMSL(double minimum, double maximum);

    // Where the transects' mission items go as they are laid out: built (into items,
    // parented to parent), or only their commands and positions noted (into positions).
    struct _ItemSink {
        // Set either items with parent, or positions. All default to null, so a sink with neither
        // has nowhere to write.
        QList<MissionItem*>* items = nullptr;
        QObject* parent = nullptr;
        QVector<MissionItemPosition>* positions = nullptr;
        // The running number carries over from one append helper to the next, which is why the
        // sink is passed by non-const reference.
        int seqNum = 0;
        // For commands with a position, MAVLink puts latitude, longitude and altitude in param5 to
        // param7. They stay double because a float near 47 degrees has steps of about 0.0000038
        // degrees, roughly 0.4 m on the ground.
        void add(MAV_CMD command, MAV_FRAME frame, double param1, double param2, double param3, double param4, double param5,
                 double param6, double param7);
    };
    MAV_FRAME _missionItemFrame() const;
    void _buildAndAppendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent);
    // Being const and writing only through the sink, it serves both output modes with the same
    // sequence, so a step added here shows up in the built items and in the noted positions alike.
    // The frame is passed in so that the positioned items agree on one altitude reference.
    void _layOutMissionItems(_ItemSink& sink, MAV_FRAME frame) const;
    void _appendLoadedMissionItems(QList<MissionItem*>& items, QObject* missionItemParent);
    void _appendWaypoint(_ItemSink& sink, MAV_FRAME frame, float holdTime, const QGeoCoordinate& coordinate) const;
    void _appendSinglePhotoCapture(_ItemSink& sink) const;
    void _appendConditionGate(_ItemSink& sink, MAV_FRAME frame, const QGeoCoordinate& coordinate) const;
    // In MAVLink a positive distance starts triggering at that spacing and 0 stops it: 25 takes a
    // picture every 25 m until a later command with 0.
    void _appendCameraTriggerDistance(_ItemSink& sink, float triggerDistance) const;
    // The position has to come before the trigger command in the mission, because the vehicle runs
    // such a command after reaching the item ahead of it.
    void _appendCameraTriggerDistanceUpdatePoint(_ItemSink& sink, MAV_FRAME frame, const QGeoCoordinate& coordinate,
                                                 bool useConditionGate, float triggerDistance) const;
    // Pairs with _appendSetGimbalNeutralAndRelease: a layout that takes gimbal control should also
    // give it back, or the mission still holds it after the pattern.
    void _appendAcquireGimbalAndSetPitchYaw(_ItemSink& sink, float pitch, float yaw) const;
    void _appendSetGimbalNeutralAndRelease(_ItemSink& sink) const;
    void _appendDelay(_ItemSink& sink, float delaySeconds) const;
    void _appendSetCameraFocus(_ItemSink& sink, float focusValue) const;
    void _appendSetCameraMode(_ItemSink& sink, int mode) const;
    void _appendSpeedSection(_ItemSink& sink) const;
    void _setupCameraForSurveyEntry(_ItemSink& sink) const;
    void _setupCameraForSurveyExit(_ItemSink& sink) const;

    // Members are constructed in declaration order, so keep this map above the facts that may draw
    // on its metadata.
    QMap<QString, FactMetaData*> _transectMetaDataMap;
    bool            _specifyGimbal = true;
    Fact            _gimbalPitchFact;
    Fact            _gimbalYawFact;
    FactMetaData*   _gimbalPitchMetaData = nullptr;
    FactMetaData*   _gimbalYawMetaData = nullptr;
    // These settings pointers stay null until they are assigned, and the getters return them
    // unchecked, so they must be set before a rebuild or QML can use them.
    SettingsFact*   _turnAroundDistanceFact = nullptr;
    SettingsFact*   _cameraTriggerInTurnAroundFact = nullptr;
    SettingsFact*   _hoverAndCaptureFact = nullptr;
    SettingsFact*   _refly90DegreesFact = nullptr;
    SettingsFact*   _terrainAdjustToleranceFact = nullptr;
    SettingsFact*   _terrainAdjustMaxClimbRateFact = nullptr;
    SettingsFact*   _terrainAdjustMaxDescentRateFact = nullptr;
    // A QPointer does not own the query and turns null by itself when the query is deleted, so it
    // can be tested before use.
    QPointer<TerrainPolyPathQuery> _currentTerrainPolyPathQuery;
    // Sits between _queryTransectsPathHeightInfo and _reallyQueryTransectsPathHeightInfo. Starting
    // a running QTimer restarts its countdown, so a burst of edits can end in a single request.
    QTimer          _terrainPolyPathQueryTimer;
    int             _terrainRetryMs = terrainRetryFirstMs;
    // Keeping the handle lets setSpeedAutoAdjustment break exactly this link and no other. A
    // default-constructed Connection tests false, which means nothing is connected.
    QMetaObject::Connection _speedAutoAdjustConnection;
};
