#pragma once

#include <QStringList>

#include "FactMetaData.h"
#include "MissionItem.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

#include "CameraSection.h"
#include "SpeedSection.h"

class MissionCmdParamInfo;
class MissionCommandTree;
class MissionCommandUIInfo;
class QTextStream;

ORV_DECLARE_LOGGING_CATEGORY(SimpleMissionItemLog)

// The plan item of exactly one MAVLink mission command (a waypoint, a loiter, a land,
// a region of interest, a delay, a user command). It wraps one mission item record
// and shows it as labelled parameter fields shaped by the command metadata, an
// altitude with an altitude mode (turned into the record's frame and param7, with the
// terrain height under the item for altitudes above terrain), optional speed and
// camera sections that add their own items behind it, and for the user command 31000
// the custom actions of the vehicle models that have them.
class SimpleMissionItem : public VisualMissionItem
{
    Q_OBJECT

public:
    // A new item (a waypoint). With forLoad the item stays half-built for one of the
    // loads, which complete it.
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad, QObject* parent);
    // The item of an existing record (a downloaded mission, converted items).
    SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem, QObject* parent);
    ~SimpleMissionItem() override;

    // The code written into param1 of command 31000 for each entry of the action lists.
    enum VavCustomAction {
        PayloadDropOpenBothDoors = 0,
        PayloadDropOpenRightDoor = 1,
        PayloadDropOpenLeftDoor = 2,
        TurnRadioOff = 3,
        TurnRadiOn = 4,
    };
    Q_ENUM(VavCustomAction)
    // The custom action when param1 holds a code of no known action.
    static constexpr int kUnknownVavCustomAction = -1;

    Q_PROPERTY(QString      category            READ category                                   NOTIFY commandChanged)
    Q_PROPERTY(bool         friendlyEditAllowed READ friendlyEditAllowed                        NOTIFY friendlyEditAllowedChanged)
    Q_PROPERTY(bool         rawEdit             READ rawEdit            WRITE setRawEdit        NOTIFY rawEditChanged)
    Q_PROPERTY(bool         specifiesAltitude   READ specifiesAltitude                          NOTIFY commandChanged)
    Q_PROPERTY(Fact*        altitude            READ altitude                                   NOTIFY commandChanged)
    Q_PROPERTY(Fact*        loiterTime          READ loiterTimeFact                             NOTIFY commandChanged)
    Q_PROPERTY(Fact*        loiterRadius        READ loiterRadiusFact                           NOTIFY commandChanged)
    Q_PROPERTY(Fact*        amslAltAboveTerrain READ amslAltAboveTerrain                        NOTIFY commandChanged)
    Q_PROPERTY(int          command             READ command            WRITE setCommand        NOTIFY commandChanged)
    Q_PROPERTY(int          vavCustomAction     READ vavCustomAction    WRITE setVavCustomAction NOTIFY vavCustomActionChanged)
    Q_PROPERTY(bool         hasLoiterTime       READ hasLoiterTime                              NOTIFY commandChanged)
    Q_PROPERTY(bool         hasLoiterRadius     READ hasLoiterRadius                            NOTIFY commandChanged)
    Q_PROPERTY(QStringList  vavActionModel      READ vavActionModel                             NOTIFY vavActionModelChanged)
    Q_PROPERTY(SpeedSection*  speedSection      READ speedSection                               NOTIFY speedSectionChanged)
    Q_PROPERTY(CameraSection* cameraSection     READ cameraSection                              NOTIFY cameraSectionChanged)
    Q_PROPERTY(QmlObjectListModel* comboboxFacts READ comboboxFacts                             CONSTANT)
    Q_PROPERTY(QmlObjectListModel* textFieldFacts READ textFieldFacts                           CONSTANT)
    Q_PROPERTY(QmlObjectListModel* nanFacts     READ nanFacts                                   CONSTANT)

    Q_INVOKABLE void setMapCenterHintForCommandChange(QGeoCoordinate mapCenter) { _mapCenterHint = mapCenter; }

    int         command() const { return static_cast<int>(_missionItem.command()); }
    void        setCommand(int command);
    QString     category() const;
    bool        friendlyEditAllowed() const;
    bool        rawEdit() const;
    void        setRawEdit(bool rawEdit);
    bool        specifiesAltitude() const;
    Fact*       altitude() { return &_altitudeFact; }
    Fact*       loiterTimeFact();
    Fact*       loiterRadiusFact();
    FactMetaData* loiterTimeFactMetaData();
    FactMetaData* loiterRadiusFactMetaData();
    bool        hasLoiterTime() const { return command() == MAV_CMD_NAV_LOITER_TIME; }
    bool        hasLoiterRadius() const;
    int         vavCustomAction() const { return _vavCustomAction; }
    void        setVavCustomAction(int index);
    QStringList vavActionModel() const { return _vavActionModel; }
    SpeedSection*  speedSection() const  { return _speedSection; }
    CameraSection* cameraSection() const { return _cameraSection; }
    QmlObjectListModel* textFieldFacts() { return &_textFieldFacts; }
    QmlObjectListModel* nanFacts()       { return &_nanFacts; }
    QmlObjectListModel* comboboxFacts()  { return &_comboboxFacts; }

    MissionItem&       missionItem()       { return _missionItem; }
    const MissionItem& missionItem() const { return _missionItem; }

    // Lets the sections recognise their items behind this one in a downloaded or
    // loaded list; true when either took items.
    bool scanForSections(QmlObjectListModel* visualItems, int scanIndex, PlanMasterController* masterController);

    virtual bool load(QTextStream& loadStream);
    virtual bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);
    // A waypoint at a coordinate (GPX import).
    bool load(const QGeoCoordinate& coordinate, int sequenceNumber, QString& errorString);

    // DirtyState
    void setDirty(bool dirty) override;

    // VisualMissionItem
    bool        isSimpleItem() const override { return true; }
    bool        isRoiBeginItem() const override;
    bool        isRoiCancelItem() const override;
    bool        isLandCommand() const override;
    bool        isMissionSettingsItem() const override { return false; }
    bool        isStandaloneCoordinate() const override;
    bool        specifiesCoordinate() const override;
    bool        specifiesAltitudeOnly() const override;
    QString     commandDescription() const override;
    QString     commandName() const override;
    QString     abbreviation() const override;
    QGeoCoordinate coordinate() const override;
    QGeoCoordinate exitCoordinate() const override { return coordinate(); }
    double      amslEntryAlt() const override;
    double      amslExitAlt() const override { return amslEntryAlt(); }
    int         sequenceNumber() const override { return _missionItem.sequenceNumber(); }
    int         displayedSequenceNumber() const override { return _missionItem.displayedSequenceNumber(); }
    double      specifiedFlightSpeed() override;
    double      specifiedGimbalYaw() override;
    double      specifiedGimbalPitch() override;
    double      specifiedVehicleYaw() override;
    void        enforceConstraints() override { _enforceConstraints(); }
    void        setMissionFlightStatus(MissionController::_MissionFlightStatus_t& status) override;
    bool        exitCoordinateSameAsEntry() const override { return true; }
    void        setCoordinate(const QGeoCoordinate& coordinate) override;
    void        setSequenceNumber(int sequenceNumber) override;
    void        setDisplayedSequenceNumber(int sequenceNumber) override;
    int         lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void        save(QJsonArray& missionItems) override;
    QString     mapVisualQML() const override { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void        appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void        applyNewAltitude(double newAltitude) override;
    void        applyNewAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode) override { setAltitudeMode(altitudeMode); }
    double      additionalTimeDelay() const override;

    static constexpr const char* _jsonAltitudeModeKey         = "AltitudeMode";
    static constexpr const char* _jsonAltitudeKey             = "Altitude";
    static constexpr const char* _jsonAMSLAltAboveTerrainKey  = "AMSLAltAboveTerrain";

    static const QStringList _vavEnterpriseActionModel;
    static const QStringList _vavMilitaryActionModel;

signals:
    void commandChanged(int command);
    void friendlyEditAllowedChanged(bool friendlyEditAllowed);
    // For the plan view's heading editors; the item never emits it.
    void headingDegreesChanged(double heading);
    void rawEditChanged(bool rawEdit);
    void cameraSectionChanged(CameraSection* cameraSection);
    void speedSectionChanged(SpeedSection* speedSection);
    // For the mission controller; the item never emits it.
    void loiterTimeChanged();
    void vavCustomActionChanged();
    void vavActionModelChanged();

protected:
    // Moves the item where the program keeps it, not the operator: its changed state
    // stays as it was.
    void _setCoordinateKeepingDirty(const QGeoCoordinate& coordinate);

protected slots:
    virtual void _setupMetaData();
    void _enforceConstraints();

private slots:
    void _terrainDataReceived(bool success, const QList<double>& heights) override;
    void _onDefaultMissionItemAltitudeChanged() override;
    void _setDirty();
    void _sectionDirtyChanged(bool dirty);
    void _sendCommandChanged();
    void _sendCoordinateChanged();
    void _sendFriendlyEditAllowedChanged();
    void _altitudeChanged();
    void _altitudeModeChanged();
    void _terrainAltChanged();
    void _updateLastSequenceNumber();
    void _rebuildFacts();
    void _rebuildTextFieldFacts();
    void _possibleAdditionalTimeDelayChanged();
    void _setDefaultsForCommand();
    void _possibleVehicleYawChanged();
    // The metadata every item has: the shared command and frame choices are built once.
    void _setupPermanentMetaDataOnce();
    void _handleCommandChanged();
    void _updateVavActionModel();
    void _manualVavActionUpdate();

private:
    void _connectSignals();
    void _appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent);
    void _updateOptionalSections();
    void _rebuildNaNFacts();
    void _rebuildComboBoxFacts();
    void _setFactAndMetaDataFromParamInfo(Fact* fact, FactMetaData* metaData, const MissionCmdParamInfo* paramInfo);
    void _finishLoad();
    void _altitudeFromRecord();
    void _actionCodeToVavCustomAction(int code);
    // The custom action of the code in param1.
    void _manualCodeFromParam1();
    const MissionCommandUIInfo* _commandInfo(int command) const;
    const MissionCommandUIInfo* _commandInfo() const { return _commandInfo(command()); }
    // A flag of the command's record; false without a record.
    bool _commandFlag(bool (MissionCommandUIInfo::*flag)() const) const;
    Fact* _paramFact(int index);
    // The parameter holding the loiter radius of the command; 0 without one.
    int _loiterRadiusParam() const;
    FactMetaData* _paramMetaData(int index);
    static bool _activeVehicleIsDudaro();
    static bool _vavCustomActionEnabled();

    MissionItem     _missionItem;
    bool            _rawEdit = false;
    bool            _ignoreDirtyChangeSignals = false;
    bool            _connected = false;
    QGeoCoordinate  _mapCenterHint;
    SpeedSection*   _speedSection = nullptr;
    CameraSection*  _cameraSection = nullptr;
    MissionCommandTree* _commandTree = nullptr;
    int             _vavCustomAction = 0;
    Fact            _altitudeFact;
    int             _previousCommand = -1;

    QmlObjectListModel _textFieldFacts;
    QmlObjectListModel _nanFacts;
    QmlObjectListModel _comboboxFacts;

    FactMetaData    _altitudeMetaData;
    FactMetaData*   _rawEditMetaData = nullptr;
    FactMetaData*   _paramMetaDataObjects[7] = {};     // per index, kept across commands

    QStringList     _vavActionModel;

    static FactMetaData* _commandMetaData;
    static FactMetaData* _frameMetaData;
};
