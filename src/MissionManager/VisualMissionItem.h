/*
 * Gives the mission controller and the QML views one interface to a plan item, and leaves
 * coordinates, altitudes, numbering and saving to subclasses through pure virtual methods. Results
 * that depend on the whole plan are held here as fields, written from outside through setters and
 * announced by the signals the properties name. Terrain has its own path: a scheduler entry calls
 * _reallyUpdateTerrainAltitude, the answer enters through _terrainDataReceived, and the height is
 * held in _terrainAltitude. Readiness is asked of virtual methods and not stored, so a subclass
 * whose answer changes has to emit the matching signal.
 */
#pragma once

#include <QGeoCoordinate>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include "DirtyState.h"
#include "Fact.h"
#include "MissionController.h"
#include "OrvGeoBoundingCube.h"
#include "OrvaneQmlGlobal.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "TerrainQueryScheduler.h"

// Pointers are all this header needs of these classes, so a source file that calls through them
// has to include their full headers itself.
class FlightPathSegment;
class MissionItem;
class TerrainAtCoordinateQuery;
class Vehicle;

// Base of every item a plan shows in its item list and on the map: simple items (one
// MAVLink command), the takeoff item and the complex items that expand into several
// MAVLink items. The mission controller walks the plan and pushes what it computes
// into each item (distances, altitude percentages, current-item flags, the flight
// status); the item keeps its altitude mode, the terrain height under its coordinate
// (asked for 500 ms after the coordinate stopped changing) and its readiness for
// saving and upload.
class VisualMissionItem : public DirtyState
{
    Q_OBJECT

public:
    // flyView has no setter and its property is CONSTANT, so the choice made here holds for the
    // item's whole life. The parent is the QObject owner, which is unrelated to the plan parent
    // set with setParentItem.
    VisualMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    ~VisualMissionItem() override;

    // Zero means ready and the other values name what is still lacking. The order mirrors
    // ReadyForUploadState value for value (terrain is 1 in both, data 2, position 3), but the two
    // are distinct types without an implicit conversion, so a new reason has to be added to both
    // and to defaultMapReadyToSaveToReadyToUpload.
    enum ReadyForSaveState {
        ReadyForSave = 0,
        NotReadyForSaveTerrain,
        NotReadyForSaveData,
        NotReadyForSaveGlobalPositionInvalid,
    };
    Q_ENUM(ReadyForSaveState)

    enum ReadyForUploadState {
        ReadyForUpload = 0,
        NotReadyForUploadTerrain,
        NotReadyForUploadData,
        NotReadyForUploadGlobalPositionInvalid,
    };
    Q_ENUM(ReadyForUploadState)

    using AltitudeModePair = QPair<QString, OrvaneQmlGlobal::AltitudeMode>;
    using AltitudeModeList = QList<AltitudeModePair>;

    // A CONSTANT property has no notify signal, so a QML binding does not follow later changes.
    // The fields behind such properties, _homePositionSpecialCase and _editorQml among them, have
    // to be settled before QML first reads the item.
    Q_PROPERTY(bool             homePosition                READ homePosition                                           CONSTANT)
    Q_PROPERTY(QGeoCoordinate   coordinate                  READ coordinate                 WRITE setCoordinate         NOTIFY coordinateChanged)
    Q_PROPERTY(double           amslEntryAlt                READ amslEntryAlt                                           NOTIFY amslEntryAltChanged)
    Q_PROPERTY(double           terrainAltitude             READ terrainAltitude                                        NOTIFY terrainAltitudeChanged)
    Q_PROPERTY(QGeoCoordinate   exitCoordinate              READ exitCoordinate                                         NOTIFY exitCoordinateChanged)
    Q_PROPERTY(double           amslExitAlt                 READ amslExitAlt                                            NOTIFY amslExitAltChanged)
    Q_PROPERTY(bool             exitCoordinateSameAsEntry   READ exitCoordinateSameAsEntry                              NOTIFY exitCoordinateSameAsEntryChanged)
    Q_PROPERTY(QString          commandDescription          READ commandDescription                                     NOTIFY commandDescriptionChanged)
    Q_PROPERTY(QString          commandName                 READ commandName                                            NOTIFY commandNameChanged)
    Q_PROPERTY(QString          abbreviation                READ abbreviation                                           NOTIFY abbreviationChanged)
    Q_PROPERTY(bool             isCurrentItem               READ isCurrentItem              WRITE setIsCurrentItem      NOTIFY isCurrentItemChanged)
    Q_PROPERTY(bool             hasCurrentChildItem         READ hasCurrentChildItem        WRITE setHasCurrentChildItem NOTIFY hasCurrentChildItemChanged)
    Q_PROPERTY(int              sequenceNumber              READ sequenceNumber             WRITE setSequenceNumber     NOTIFY sequenceNumberChanged)
    Q_PROPERTY(int              displayedSequenceNumber     READ displayedSequenceNumber    WRITE setDisplayedSequenceNumber NOTIFY displayedSequenceNumberChanged)
    Q_PROPERTY(int              lastSequenceNumber          READ lastSequenceNumber                                     NOTIFY lastSequenceNumberChanged)
    Q_PROPERTY(bool             specifiesCoordinate         READ specifiesCoordinate                                    NOTIFY specifiesCoordinateChanged)
    Q_PROPERTY(bool             isStandaloneCoordinate      READ isStandaloneCoordinate                                 NOTIFY isStandaloneCoordinateChanged)
    Q_PROPERTY(bool             specifiesAltitudeOnly       READ specifiesAltitudeOnly                                  NOTIFY specifiesAltitudeOnlyChanged)
    Q_PROPERTY(bool             isSimpleItem                READ isSimpleItem                                           NOTIFY isSimpleItemChanged)
    Q_PROPERTY(bool             isTakeoffItem               READ isTakeoffItem                                          NOTIFY isTakeoffItemChanged)
    Q_PROPERTY(bool             isMissionSettingsItem       READ isMissionSettingsItem                                  CONSTANT)
    Q_PROPERTY(bool             isLandCommand               READ isLandCommand                                          NOTIFY isLandCommandChanged)
    Q_PROPERTY(QString          editorQml                   MEMBER _editorQml                                           CONSTANT)
    Q_PROPERTY(QString          mapVisualQML                READ mapVisualQML                                           CONSTANT)
    Q_PROPERTY(double           specifiedFlightSpeed        READ specifiedFlightSpeed                                   NOTIFY specifiedFlightSpeedChanged)
    Q_PROPERTY(double           specifiedGimbalYaw          READ specifiedGimbalYaw                                     NOTIFY specifiedGimbalYawChanged)
    Q_PROPERTY(double           specifiedGimbalPitch        READ specifiedGimbalPitch                                   NOTIFY specifiedGimbalPitchChanged)
    Q_PROPERTY(double           specifiedVehicleYaw         READ specifiedVehicleYaw                                    NOTIFY specifiedVehicleYawChanged)
    Q_PROPERTY(double           missionGimbalYaw            READ missionGimbalYaw                                       NOTIFY missionGimbalYawChanged)
    Q_PROPERTY(double           missionVehicleYaw           READ missionVehicleYaw                                      NOTIFY missionVehicleYawChanged)
    Q_PROPERTY(bool             flyView                     READ flyView                                                CONSTANT)
    Q_PROPERTY(bool             wizardMode                  READ wizardMode                 WRITE setWizardMode         NOTIFY wizardModeChanged)
    Q_PROPERTY(QString          displayTextPromptMapClick   READ displayTextPromptMapClick                              CONSTANT)
    Q_PROPERTY(QStringList      altitudeModeLabels          READ getAltitudeModeLabels                                  NOTIFY altitudeModeLabelsChanged)
    Q_PROPERTY(int              altitudeModeIndex           READ getAltitudeModeIndex                                   NOTIFY altitudeModeIndexChanged)
    Q_PROPERTY(OrvaneQmlGlobal::AltitudeMode altitudeMode  READ altitudeMode               WRITE setAltitudeMode       NOTIFY altitudeModeChanged)
    Q_PROPERTY(QString          altitudeModeHelpText        READ getAltitudeModeHelpText                                NOTIFY altitudeModeHelpTextChanged)
    Q_PROPERTY(PlanMasterController* masterController       READ masterController                                       CONSTANT)
    Q_PROPERTY(ReadyForSaveState readyForSaveState          READ readyForSaveState                                      NOTIFY readyForSaveStateChanged)
    Q_PROPERTY(QString          readyForSaveText            READ readyForSaveText                                       NOTIFY readyForSaveStateChanged)
    Q_PROPERTY(ReadyForUploadState readyForUploadState      READ readyForUploadState                                    NOTIFY readyForUploadStateChanged)
    Q_PROPERTY(QString          readyForUploadText          READ readyForUploadText                                     NOTIFY readyForUploadStateChanged)
    Q_PROPERTY(VisualMissionItem* parentItem                READ parentItem                 WRITE setParentItem         NOTIFY parentItemChanged)
    Q_PROPERTY(QmlObjectListModel* childItems               READ childItems                                             CONSTANT)
    Q_PROPERTY(OrvGeoBoundingCube* boundingCube             READ boundingCube                                           NOTIFY boundingCubeChanged)
    Q_PROPERTY(double           altDifference               READ altDifference              WRITE setAltDifference      NOTIFY altDifferenceChanged)
    Q_PROPERTY(double           altPercent                  READ altPercent                 WRITE setAltPercent         NOTIFY altPercentChanged)
    Q_PROPERTY(double           terrainPercent              READ terrainPercent             WRITE setTerrainPercent     NOTIFY terrainPercentChanged)
    Q_PROPERTY(bool             terrainCollision            READ terrainCollision           WRITE setTerrainCollision   NOTIFY terrainCollisionChanged)
    Q_PROPERTY(double           azimuth                     READ azimuth                    WRITE setAzimuth            NOTIFY azimuthChanged)
    Q_PROPERTY(double           distance                    READ distance                   WRITE setDistance           NOTIFY distanceChanged)
    Q_PROPERTY(double           distanceFromStart           READ distanceFromStart          WRITE setDistanceFromStart  NOTIFY distanceFromStartChanged)

    static constexpr const char* jsonTypeKey              = "type";
    static constexpr const char* jsonTypeSimpleItemValue  = "SimpleItem";
    static constexpr const char* jsonTypeComplexItemValue = "ComplexItem";

    // ---- interface of every plan item
    virtual QString     displayTextPromptMapClick() const { return tr("Click on the map to set Waypoint location"); }
    // The labels, the index and the help text are virtual, so a subclass that offers other modes
    // has to override them consistently: the index is meaningless to a view unless it refers to
    // the same list as the labels.
    virtual QStringList getAltitudeModeLabels() const;
    virtual int         getAltitudeModeIndex() const;
    virtual QString     getAltitudeModeHelpText() const;
    virtual bool        isSimpleItem() const = 0;
    // The role questions that default to false let a subclass override just the roles it plays,
    // whereas isSimpleItem is pure and forces each concrete class to decide.
    virtual bool        isRoiBeginItem() const { return false; }
    virtual bool        isRoiCancelItem() const { return false; }
    virtual bool        isTakeoffItem() const { return false; }
    virtual bool        isLandCommand() const { return false; }
    // Unlike the takeoff and land questions, this one backs a CONSTANT property, so an override
    // has to give the same answer for as long as the item lives.
    virtual bool        isMissionSettingsItem() const { return false; }
    virtual bool        isStandaloneCoordinate() const = 0;
    virtual bool        specifiesCoordinate() const = 0;
    virtual bool        specifiesAltitudeOnly() const = 0;
    virtual QString     commandDescription() const = 0;
    virtual QString     commandName() const = 0;
    virtual QString     abbreviation() const = 0;
    virtual QGeoCoordinate coordinate() const = 0;
    // Entry and exit are separate because an item may cover an area or a path: the leg arriving at
    // the item ends at coordinate(), while the leg leaving it starts here. For an item that is a
    // single point the two coincide, which exitCoordinateSameAsEntry reports.
    virtual QGeoCoordinate exitCoordinate() const = 0;
    virtual double      amslEntryAlt() const = 0;
    virtual double      amslExitAlt() const = 0;
    virtual int         sequenceNumber() const = 0;
    // The displayed number is stored apart from sequenceNumber(), which subclasses supply, so
    // changing one does not change the other. It reads 0 until setDisplayedSequenceNumber has been
    // called.
    virtual int         displayedSequenceNumber() const { return _displayedSequenceNumber; }
    virtual double      specifiedFlightSpeed() = 0;
    virtual double      specifiedGimbalYaw() = 0;
    virtual double      specifiedGimbalPitch() = 0;
    // NaN stands for "no yaw specified", since 0 is a valid heading. NaN compares unequal even to
    // itself, so callers have to test with qIsNaN. This method and the three before it are not
    // const and cannot be called through a const item.
    virtual double      specifiedVehicleYaw() { return qQNaN(); }
    // Does nothing for an item without limits. A subclass that has limits overrides it, and
    // callers can invoke it on any item without checking its kind.
    virtual void        enforceConstraints() {}
    // Hands out the address of the item's own member: the caller must not delete it, and it is
    // valid no longer than the item.
    virtual OrvGeoBoundingCube* boundingCube() { return &_boundingCube; }
    // The status arrives by non-const reference, so an override can alter the caller's object as
    // well as read it. Take care when walking a plan with one shared status, because such a change
    // carries over to the items that follow.
    virtual void        setMissionFlightStatus(MissionController::_MissionFlightStatus_t& status);
    virtual bool        exitCoordinateSameAsEntry() const = 0;
    virtual void        setCoordinate(const QGeoCoordinate& coordinate) = 0;
    virtual void        setSequenceNumber(int sequenceNumber) = 0;
    virtual void        setDisplayedSequenceNumber(int sequenceNumber);
    virtual int         lastSequenceNumber() const = 0;
    // An item that depends on nothing outside itself is ready at once. An override that can answer
    // differently has to emit readyForSaveStateChanged when its answer changes, because no setter
    // here would do it.
    virtual ReadyForSaveState readyForSaveState() const { return ReadyForSave; }
    virtual QString     readyForSaveText() const;
    virtual ReadyForUploadState readyForUploadState() const;
    virtual QString     readyForUploadText() const;
    // What an item above terrain says when the terrain service gave it no height.
    static QString      terrainUnavailableText();
    // Appends the item's objects to the plan file's item array.
    virtual void        save(QJsonArray& missionItems) = 0;
    virtual QString     mapVisualQML() const = 0;
    // Appends the item's MAVLink items, made with missionItemParent as their parent and
    // tagged with groupTag.
    virtual void        appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) = 0;
    // Both of these are pure because the base does not know which of a subclass's values hold an
    // altitude; an item without one still has to implement them, if only as an empty body.
    virtual void        applyNewAltitude(double newAltitude) = 0;
    virtual void        applyNewAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode) = 0;
    // Seconds the vehicle spends at the item.
    virtual double      additionalTimeDelay() const = 0;

    // ---- values the mission controller computes
    bool    homePosition() const        { return _homePositionSpecialCase; }
    bool    isCurrentItem() const       { return _isCurrentItem; }
    // Kept apart from isCurrentItem so that a parent can show that one of its children is selected
    // while it is not the current item itself.
    bool    hasCurrentChildItem() const { return _hasCurrentChildItem; }
    // NaN while no height is known. Zero is a real height at sea level, so it cannot serve as the
    // missing value.
    double  terrainAltitude() const     { return _terrainAltitude; }
    // The terrain service answered the last query for the item's place without a height
    // (it cannot be reached, or has none there); false again while a new query waits.
    bool    terrainUnavailable() const  { return _terrainUnavailable; }
    double  altDifference() const       { return _altDifference; }
    double  altPercent() const          { return _altPercent; }
    double  terrainPercent() const      { return _terrainPercent; }
    bool    terrainCollision() const    { return _terrainCollision; }
    double  azimuth() const             { return _azimuth; }
    double  distance() const            { return _distance; }
    double  distanceFromStart() const   { return _distanceFromStart; }
    double  missionGimbalYaw() const    { return _missionGimbalYaw; }
    double  missionVehicleYaw() const   { return _missionVehicleYaw; }
    bool    wizardMode() const          { return _wizardMode; }
    bool    flyView() const             { return _flyView; }
    bool    isMissionEndItem() const    { return _isMissionEndItem; }
    // This is the plan hierarchy, not QObject ownership. The pointer is not cleared when the
    // parent is deleted, so a child that outlives its parent has to be given another one, or null,
    // first.
    VisualMissionItem* parentItem() const { return _parentItem; }
    // The list is embedded in the item, so the pointer is not null and the caller does not own it.
    QmlObjectListModel* childItems()    { return &_childItems; }
    OrvaneQmlGlobal::AltitudeMode altitudeMode() const { return _altitudeMode; }

    void setIsCurrentItem(bool isCurrentItem);
    void setHasCurrentChildItem(bool hasCurrentChildItem);
    void setTerrainCollision(bool terrainCollision);
    void setWizardMode(bool wizardMode);
    void setParentItem(VisualMissionItem* parentItem);
    void setDistance(double distance);
    void setDistanceFromStart(double distanceFromStart);
    void setAltDifference(double altDifference);
    void setAltPercent(double altPercent);
    void setTerrainPercent(double terrainPercent);
    void setAzimuth(double azimuth);
    // There is no public counterpart for the gimbal yaw: _missionGimbalYaw can be written just by
    // this class and its subclasses.
    void setMissionVehicleYaw(double vehicleYaw);
    // Writes the flag without a signal, and no property exposes it, so code that depends on it has
    // to read it again after the controller has set it.
    void setIsMissionEndItem(bool isMissionEndItem) { _isMissionEndItem = isMissionEndItem; }

    // ---- altitude modes
    void setAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode);
    // Takes a position in a list of modes, not the numeric value of the AltitudeMode enum. Since
    // modes can be removed from an item's list, the same index may mean different modes on
    // different items, so it is unsuitable for storing.
    Q_INVOKABLE void setAltitudeModeFromIndex(int index);
    // Returns the list by value: editing the result leaves the item's modes as they were. Use
    // removeAltitudeMode to change them.
    AltitudeModeList getAltitudeModes() const { return _altitudeModes; }
    AltitudeModeList getDefaultAltitudeModes() const { return _defaultAltitudeModes; }
    void resetAltitudeModes();
    // Works on this item's list alone, as the lists are instance members; other items go on
    // offering the mode.
    void removeAltitudeMode(OrvaneQmlGlobal::AltitudeMode mode);

    // Asks for the terrain height under the item now.
    void refreshTerrainAltitude();

    // Lets a subclass that computes its save state derive the upload state from it instead of
    // judging twice. For example, NotReadyForSaveTerrain corresponds to NotReadyForUploadTerrain.
    // Being static, it takes the state as an argument and reads no item.
    static ReadyForUploadState defaultMapReadyToSaveToReadyToUpload(ReadyForSaveState state);

    PlanMasterController* masterController() const { return _masterController; }
    MissionController*  missionController() const  { return _missionController; }
    Vehicle*            controllerVehicle() const  { return _controllerVehicle; }
    // Points into the item, so a view bound to this Fact must not outlive the item.
    Fact*               amslAltAboveTerrain()      { return &_amslAltAboveTerrainFact; }
    FlightPathSegment*  simpleFlightPathSegment() const { return _simpleFlightPathSegment; }
    void                setSimpleFlightPathSegment(FlightPathSegment* segment) { _simpleFlightPathSegment = segment; }
    // Drops the pointer without deleting the segment. Whoever deletes a segment has to call this
    // first, otherwise simpleFlightPathSegment() goes on returning the old address. Null means the
    // item has no such segment.
    void                clearSimpleFlightPathSegment() { _simpleFlightPathSegment = nullptr; }
    // A reference to the stored status, not a snapshot: a later update of the item shows through
    // it. Copy it if the old values are needed.
    const MissionController::_MissionFlightStatus_t& missionFlightStatus() const { return _missionFlightStatus; }
    QString             editorQml() const { return _editorQml; }

signals:
    // Signals passed to _setDouble must keep exactly one double parameter, and those passed to
    // _setValue one parameter of the field's own type, or the pointer to the signal no longer
    // matches the helper.
    void altDifferenceChanged(double altDifference);
    void altPercentChanged(double altPercent);
    void terrainPercentChanged(double terrainPercent);
    void terrainCollisionChanged(bool terrainCollision);
    void azimuthChanged(double azimuth);
    void commandDescriptionChanged();
    void commandNameChanged();
    void abbreviationChanged();
    void coordinateChanged(QGeoCoordinate coordinate);
    void exitCoordinateChanged(QGeoCoordinate exitCoordinate);
    void distanceChanged(double distance);
    void distanceFromStartChanged(double distanceFromStart);
    void isCurrentItemChanged(bool isCurrentItem);
    void hasCurrentChildItemChanged(bool hasCurrentChildItem);
    void sequenceNumberChanged(int sequenceNumber);
    void displayedSequenceNumberChanged(int sequenceNumber);
    void isSimpleItemChanged(bool isSimpleItem);
    void isTakeoffItemChanged(bool isTakeoffItem);
    // Carries no value, so a receiver has to ask isLandCommand() again; the same goes for the
    // other signals without a parameter.
    void isLandCommandChanged();
    void specifiesCoordinateChanged();
    void isStandaloneCoordinateChanged();
    void specifiesAltitudeOnlyChanged();
    void specifiedFlightSpeedChanged();
    void specifiedGimbalYawChanged();
    void specifiedGimbalPitchChanged();
    void specifiedVehicleYawChanged();
    void lastSequenceNumberChanged(int sequenceNumber);
    void missionGimbalYawChanged(double missionGimbalYaw);
    void missionVehicleYawChanged(double missionVehicleYaw);
    void terrainAltitudeChanged(double terrainAltitude);
    // No property names this signal, so QML bindings do not react to it by themselves; code that
    // sums up mission time has to connect to it explicitly.
    void additionalTimeDelayChanged();
    void boundingCubeChanged();
    // Serves both the state and its text. If the wording changes while the state stays the same,
    // it still has to be emitted, or the view keeps the old text.
    void readyForSaveStateChanged();
    void readyForUploadStateChanged();
    void wizardModeChanged(bool wizardMode);
    void parentItemChanged(VisualMissionItem* parentItem);
    void amslEntryAltChanged(double alt);
    void amslExitAltChanged(double alt);
    void anyFactChanged();
    void waypointAltitudeClamped();
    void exitCoordinateSameAsEntryChanged(bool exitCoordinateSameAsEntry);
    void altitudeModeLabelsChanged();
    void altitudeModeIndexChanged();
    void altitudeModeChanged();
    void altitudeModeHelpTextChanged();

protected slots:
    // These two slots take no argument while the signals of similar name carry an altitude, so the
    // value has to come from the item and not from the sender.
    void _amslEntryAltChanged();
    void _amslExitAltChanged();
    // The scheduler entry's callback calls this on the item. As it is virtual, an override
    // replaces the whole query step, and such an item then has to keep its own terrain state up to
    // date, for instance through _setTerrainUnavailable.
    virtual void _reallyUpdateTerrainAltitude();
    // success has to be checked before heights is indexed, because a failed query need not bring
    // any heights.
    virtual void _terrainDataReceived(bool success, const QList<double>& heights);

private slots:
    // Private and pure: each concrete subclass has to implement it, although it cannot call it
    // through the base class.
    virtual void _onDefaultMissionItemAltitudeChanged() = 0;
    void _updateTerrainAltitude();

protected:
    // The base boundingCube() returns the same address before and after a change, so comparing
    // pointers reveals nothing; listeners have to rely on boundingCubeChanged and read the
    // contents again.
    void _setBoundingCube(const OrvGeoBoundingCube& boundingCube);
    // The terrain query's answer is in: the query is no longer this item's.
    void _forgetTerrainQuery();
    void _setTerrainAltitude(double terrainAltitude);
    // For items that ask the terrain service themselves: whether its last answer came
    // without the heights asked for.
    void _setTerrainUnavailable(bool unavailable) { _terrainUnavailable = unavailable; }

    bool    _flyView = false;
    bool    _isCurrentItem = false;
    bool    _hasCurrentChildItem = false;
    bool    _homePositionSpecialCase = false;  // the item stands for the planned home position
    bool    _wizardMode = false;
    bool    _isMissionEndItem = false;
    // Any comparison with NaN except "not equal" is false, so a check such as "altitude below
    // terrain" quietly fails to trigger while the height is unknown. Test with qIsNaN first.
    double  _terrainAltitude = qQNaN();
    double  _altDifference = 0;
    double  _altPercent = 0;
    // Starts as NaN, unlike _altPercent, so "no terrain known" can be told from terrain at 0
    // percent.
    double  _terrainPercent = qQNaN();
    bool    _terrainCollision = false;
    // The zero defaults of azimuth and the distances look just like computed results, so a reader
    // cannot tell from the value whether the controller has filled them in yet.
    double  _azimuth = 0;
    double  _distance = 0;
    double  _distanceFromStart = 0;
    QString _editorQml;
    // Both yaws start as NaN because 0 degrees is a real direction; a view has to handle NaN
    // before it rotates anything.
    double  _missionGimbalYaw = qQNaN();
    double  _missionVehicleYaw = qQNaN();

    // Plain pointers that do not keep their targets alive, so the controllers and the vehicle have
    // to outlast any use the item makes of them.
    PlanMasterController*   _masterController = nullptr;
    MissionController*      _missionController = nullptr;
    Vehicle*                _controllerVehicle = nullptr;
    FlightPathSegment*      _simpleFlightPathSegment = nullptr;
    VisualMissionItem*      _parentItem = nullptr;
    OrvGeoBoundingCube      _boundingCube;
    OrvaneQmlGlobal::AltitudeMode _altitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    MissionController::_MissionFlightStatus_t _missionFlightStatus;
    QmlObjectListModel      _childItems;
    // A QPointer becomes null by itself when the query object is deleted, so a null check is
    // enough to learn whether a query is still there, and no dangling address remains.
    QPointer<TerrainAtCoordinateQuery> _currentTerrainAtCoordinateQuery;
    Fact                    _amslAltAboveTerrainFact;
    int                     _displayedSequenceNumber = 0;

private:
    void _commonInit();
    // Doubles have their own helper because NaN is unequal to itself: with a plain inequality
    // test, writing NaN over the NaN that _terrainPercent starts with would count as a change.
    void _setDouble(double& member, double value, void (VisualMissionItem::*changed)(double));
    // T is deduced from the field, the value and the signal together, so all three have to agree
    // exactly. A bool field needs a bool value and a signal taking bool; passing an int does not
    // compile.
    template<typename T>
    void _setValue(T& member, T value, void (VisualMissionItem::*changed)(T));

    // A terrain query follows the coordinate's last change after this delay.
    static constexpr int _terrainQueryDelayMsecs = 500;

    // Coordinate changes lead to a terrain query (not for boats and submarines, nor in
    // unit-test mode).
    bool    _watchesTerrain = false;
    // The item's place in the shared scheduler's queue.
    TerrainQueryScheduler::Entry _terrainQueryEntry{ [this] { _reallyUpdateTerrainAltitude(); } };
    // Held per item beside the current list, so that the defaults remain available after modes
    // have been removed from the other one.
    AltitudeModeList _defaultAltitudeModes;
    AltitudeModeList _altitudeModes;
    // False does not mean that a height is known: it is also false before the first query and
    // while one is waiting. Check terrainAltitude() for NaN as well.
    bool    _terrainUnavailable = false;
    // Latitude, longitude and the height below describe one query and have to change together. The
    // starting place 0, 0 is a real coordinate, so the NaN height is what shows that no result is
    // held.
    double  _lastLatTerrainQuery = 0;
    double  _lastLonTerrainQuery = 0;
    // The height the terrain service gave for that place; NaN without one.
    double  _lastTerrainQueryHeight = qQNaN();
    // The place of the query waiting in the scheduler's queue.
    double  _scheduledLatTerrainQuery = 0;
    // Separate from the last query's place, so that scheduling a new place does not pair its
    // coordinates with the height obtained for the old one.
    double  _scheduledLonTerrainQuery = 0;
};
