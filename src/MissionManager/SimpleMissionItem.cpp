/*
 * Presents one MissionItem record as an editable plan item. The record's facts hold the values
 * that are sent; the handlers wired in _connectSignals turn each change into dirty marking and
 * notifications, and a new command into fresh defaults, fact lists and limits. Altitude is edited
 * in a separate fact, from which the altitude mode derives the record's frame and param7. The
 * camera and speed sections append further items behind the record when the plan is expanded or
 * saved, and take them back when it is scanned. An item built for loading stays unconnected until
 * _finishLoad.
 */
#include "SimpleMissionItem.h"

#include "CameraSection.h"
#include "ClassMetaData.h"
#include "FactEnvironment.h"
#include "JsonHelper.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MultiVehicleManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "SpeedSection.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QTextStream>

#include <iterator>

#include <cmath>

ORV_LOGGING_CATEGORY(SimpleMissionItemLog, "SimpleMissionItemLog")

FactMetaData* SimpleMissionItem::_commandMetaData = nullptr;
// Shared by all items and created on first use under classMetaDataOwner(), so an item must not
// delete it or adapt it to itself.
FactMetaData* SimpleMissionItem::_frameMetaData = nullptr;

const QStringList SimpleMissionItem::_vavEnterpriseActionModel = {
    QStringLiteral("Payload drop open both doors"),
    QStringLiteral("Payload drop open right door"),
    QStringLiteral("Payload drop open left door"),
};

// The list starts with the entries of the shorter one in the same order, so an index keeps its
// meaning when the vehicle and with it the model changes.
const QStringList SimpleMissionItem::_vavMilitaryActionModel = {
    QStringLiteral("Payload drop open both doors"),
    QStringLiteral("Payload drop open right door"),
    QStringLiteral("Payload drop open left door"),
    QStringLiteral("Turn radio off"),
    QStringLiteral("Turn radio on"),
};

namespace {

constexpr int kVavActionCommand = 31000;    // MAV_CMD_WAYPOINT_USER_1
// The position of a code is the index of its text in the action models, so the tables must change
// together: index 1, the right door, gives code 11, and index 3, radio off, gives 100.
constexpr int kVavActionCodes[] = { 10, 11, 12, 100, 110 };

// Null when there is no settings manager, so callers need a fallback.
PlanViewSettings* planViewSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->planViewSettings() : nullptr;
}

// Getter is a PlanViewSettings member function that returns a Fact; the fallback is used only when
// the settings as a whole are absent.
template<typename Getter>
double settingValue(Getter setting, double fallback)
{
    PlanViewSettings* plan = planViewSettings();
    return plan ? (plan->*setting)()->rawValue().toDouble() : fallback;
}

Vehicle* activeVehicle()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->activeVehicle() : nullptr;
}

// A parameter compared with a whole number after cutting its fraction off; NaN and
// infinities equal none.
bool truncatedEquals(double value, int whole)
{
    // Cutting the fraction means 3.9 equals 3 and -0.5 equals 0.
    return std::isfinite(value) && std::trunc(value) == static_cast<double>(whole);
}

// A number for the plan file; not a number is written as null.
QJsonValue jsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

bool fuzzyDiffers(double a, double b)
{
    // Two NaNs count as different as well, so a caller that must not copy NaN has to test for it
    // first. The comparison is relative, so next to 0 only an exact 0 is equal.
    return std::isnan(a) || std::isnan(b) || !qFuzzyCompare(a, b);
}

} // namespace

SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad, QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
    , _missionItem(nullptr)
    , _commandTree(MissionCommandTree::instance())
    , _altitudeFact(0, QStringLiteral("Altitude"), FactMetaData::Double)
    , _altitudeMetaData(FactMetaData::Double)
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
    _setupPermanentMetaDataOnce();
    // An item meant for loading skips these steps: defaults would only be overwritten by the file,
    // and _finishLoad connects the signals and builds the lists once the record is filled.
    if (!forLoad) {
        _connectSignals();
        _updateOptionalSections();
        _setDefaultsForCommand();
        _rebuildFacts();
        // Writing the defaults runs the connected handlers, which mark the item dirty, so the flag
        // is cleared last.
        setDirty(false);
    }
}

SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem,
                                     QObject* parent)
    : VisualMissionItem(masterController, flyView, parent)
    , _missionItem(missionItem, nullptr)
    , _commandTree(MissionCommandTree::instance())
    , _altitudeFact(0, QStringLiteral("Altitude"), FactMetaData::Double)
    , _altitudeMetaData(FactMetaData::Double)
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");

    // The record knows only frames, not how the user meant the altitude. A height above terrain
    // was stored with the global frame and therefore comes back as absolute here; frames outside
    // these cases, such as MAV_FRAME_MISSION, count as relative.
    switch (_missionItem.frame()) {
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeTerrainFrame;
        break;
    case MAV_FRAME_GLOBAL:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeAbsolute;
        break;
    default:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
        break;
    }
    _isCurrentItem = _missionItem.isCurrentItem();
    _amslAltAboveTerrainFact.setRawValue(qQNaN());
    // The fly view does without the editor's metadata here and without the fact lists below.
    if (!flyView) {
        _setupPermanentMetaDataOnce();
    }
    // NaN stands for a command that has no altitude, so a meaningless param7 is not shown as one.
    _altitudeFact.setRawValue(specifiesAltitude() ? _missionItem.param7() : qQNaN());
    if (command() == kVavActionCommand) {
        _manualCodeFromParam1();
    }

    // Connected only now, so that the set-up above neither marks the item dirty nor writes back
    // into the record.
    _connectSignals();
    _updateOptionalSections();
    if (!flyView) {
        _rebuildFacts();
    }
    emit coordinateChanged(coordinate());
    setDirty(false);
}

SimpleMissionItem::~SimpleMissionItem() = default;

// ---- set-up

void SimpleMissionItem::_setupPermanentMetaDataOnce()
{
    _altitudeMetaData.setRawUnits(QStringLiteral("vertical m"));
    _altitudeMetaData.setDecimalPlaces(1);
    _altitudeMetaData.setRawIncrement(1.0);
    // Without plan settings the altitude range is 0 to 1000.
    _altitudeMetaData.setRawMin(settingValue(&PlanViewSettings::defaultMissionItemAltitudeMin, 0));
    _altitudeMetaData.setRawMax(settingValue(&PlanViewSettings::defaultMissionItemAltitudeMax, 1000));

    // The command and frame choices are the same for every item: built once.
    if (!_commandMetaData) {
        _commandMetaData = new FactMetaData(FactMetaData::Uint32, classMetaDataOwner());
    }
    // Tested apart from the creation above, so that a later item can still fill the choices if the
    // first was built before the command tree was there.
    if (_commandMetaData->enumStrings().isEmpty() && _commandTree) {
        QStringList names;
        QVariantList values;
        for (MAV_CMD id : _commandTree->allCommandIds()) {
            names << _commandTree->rawName(id);
            values << static_cast<int>(id);
        }
        _commandMetaData->setEnumInfo(names, values);
    }
    if (!_rawEditMetaData) {
        _rawEditMetaData = new FactMetaData(FactMetaData::Double, this);
        // One object serves all seven raw parameters, latitude and longitude among them; seven
        // decimals of a degree resolve to about a centimetre.
        _rawEditMetaData->setDecimalPlaces(7);
    }
    if (!_frameMetaData) {
        _frameMetaData = new FactMetaData(FactMetaData::Uint32, classMetaDataOwner());
        // Names and values pair by position, and the values are the MAVLink frame numbers, so a
        // name cannot be moved: MAV_FRAME_GLOBAL_RELATIVE_ALT has to stay at 3.
        _frameMetaData->setEnumInfo(
            { "MAV_FRAME_GLOBAL", "MAV_FRAME_LOCAL_NED", "MAV_FRAME_MISSION", "MAV_FRAME_GLOBAL_RELATIVE_ALT",
              "MAV_FRAME_LOCAL_ENU", "MAV_FRAME_GLOBAL_INT", "MAV_FRAME_GLOBAL_RELATIVE_ALT_INT", "MAV_FRAME_LOCAL_OFFSET_NED",
              "MAV_FRAME_BODY_NED", "MAV_FRAME_BODY_OFFSET_NED", "MAV_FRAME_GLOBAL_TERRAIN_ALT", "MAV_FRAME_GLOBAL_TERRAIN_ALT_INT" },
            { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    }
    _missionItem.commandFact()->setMetaData(_commandMetaData);
    _missionItem.frameFact()->setMetaData(_frameMetaData);
    _amslAltAboveTerrainFact.setMetaData(&_altitudeMetaData);
    // Both altitude facts use the same metadata object, so a change of its units or decimals shows
    // in both.
    _altitudeFact.setMetaData(&_altitudeMetaData);
}

void SimpleMissionItem::_connectSignals()
{
    // The constructor and _finishLoad can both come here for one item; a second set of connections
    // would run each handler twice.
    if (_connected) {
        return;
    }
    _connected = true;
    MissionItem* record = &_missionItem;

    // One connection per signal, its handler doing in order what each listener did:
    // an item holds a few dozen of these and a plan thousands of items.
    connect(record->param1Fact(), &Fact::valueChanged, this, [this]() {
        // What param1 means depends on the command, so the two calls after this one check the
        // command themselves.
        _setDirty();
        _possibleAdditionalTimeDelayChanged();
        _manualVavActionUpdate();
    });
    connect(record->param2Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_setDirty);
    connect(record->param3Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_setDirty);
    connect(record->param4Fact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        _possibleVehicleYawChanged();
    });
    connect(record->param5Fact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        // Latitude and longitude are separate facts, so one setCoordinate call can be heard as two
        // changes, the first still with the old longitude.
        _sendCoordinateChanged();
    });
    connect(record->param6Fact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        _sendCoordinateChanged();
    });
    connect(record->param7Fact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        _amslEntryAltChanged();
        _amslExitAltChanged();
    });
    connect(record->frameFact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        _sendFriendlyEditAllowedChanged();
    });
    connect(record->commandFact(), &Fact::valueChanged, this, [this]() {
        _setDirty();
        _sendFriendlyEditAllowedChanged();
        // Defaults, fact lists and limits are settled here, before the signals below, so listeners
        // that look up the new command find a finished item.
        _handleCommandChanged();
        emit commandNameChanged();
        emit commandDescriptionChanged();
        emit abbreviationChanged();
        emit specifiesCoordinateChanged();
        emit specifiesAltitudeOnlyChanged();
        emit isStandaloneCoordinateChanged();
        emit isLandCommandChanged();
    });
    // Queued, so the action list is worked out after the direct handlers have given the new
    // command its defaults.
    connect(record->commandFact(), &Fact::valueChanged, this, &SimpleMissionItem::_updateVavActionModel, Qt::QueuedConnection);
    connect(record->autoContinueFact(), &Fact::valueChanged, this, &SimpleMissionItem::_sendFriendlyEditAllowedChanged);
    connect(record, &MissionItem::sequenceNumberChanged, this, [this](int sequenceNumber) {
        _setDirty();
        emit sequenceNumberChanged(sequenceNumber);
    });
    connect(record, &MissionItem::displayedSequenceNumberChanged, this, &VisualMissionItem::displayedSequenceNumberChanged);
    connect(record, &MissionItem::specifiedFlightSpeedChanged, this, &VisualMissionItem::specifiedFlightSpeedChanged);
    if (_missionController) {
        // A waypoint of a list a load builds hears it through the load's relay.
        if (PlannedHomeRelay* relay = _missionController->plannedHomeRelayFor(parent())) {
            connect(relay, &PlannedHomeRelay::plannedHomePositionChanged, this, &SimpleMissionItem::_sendCoordinateChanged);
        } else {
            connect(_missionController, &MissionController::plannedHomePositionChanged, this,
                    &SimpleMissionItem::_sendCoordinateChanged);
        }
    }
    // There is no dirty marking here: the new altitude is written to param7, and the handler of
    // that fact does the marking.
    connect(&_altitudeFact, &Fact::valueChanged, this, &SimpleMissionItem::_altitudeChanged);
    connect(this, &VisualMissionItem::altitudeModeChanged, this, [this]() {
        _setDirty();
        // The frame and param7 are rewritten for the new mode before the save state and the entry
        // altitude are announced, as both are read from param7.
        _altitudeModeChanged();
        emit readyForSaveStateChanged();
        _amslEntryAltChanged();
    });
    connect(this, &VisualMissionItem::terrainAltitudeChanged, this, [this]() {
        _terrainAltChanged();
        _amslEntryAltChanged();
    });
    connect(this, &VisualMissionItem::sequenceNumberChanged, this, &VisualMissionItem::lastSequenceNumberChanged);
    connect(this, &SimpleMissionItem::cameraSectionChanged, this, [this]() {
        _setDirty();
        _updateLastSequenceNumber();
    });
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &VisualMissionItem::amslExitAltChanged);
    connect(this, &VisualMissionItem::wizardModeChanged, this, &VisualMissionItem::readyForSaveStateChanged);
    // Raw and friendly editing show different facts, so the lists are built anew whenever the mode
    // flips.
    connect(this, &SimpleMissionItem::rawEditChanged, this, &SimpleMissionItem::_rebuildFacts);
    connect(this, &VisualMissionItem::specifiedFlightSpeedChanged, this, &SimpleMissionItem::_setDirty);
}

// Replaces both sections, so settings made in the old ones are dropped. They exist for each
// command, but only a waypoint makes them available.
void SimpleMissionItem::_updateOptionalSections()
{
    if (_cameraSection) {
        // The old section may still be in use by a handler or the editor, so it is deleted from
        // the event loop, while the pointer is cleared at once.
        _cameraSection->deleteLater();
        _cameraSection = nullptr;
    }
    if (_speedSection) {
        _speedSection->deleteLater();
        _speedSection = nullptr;
    }
    _cameraSection = new CameraSection(_masterController, this);
    _speedSection = new SpeedSection(_masterController, this);
    if (command() == MAV_CMD_NAV_WAYPOINT) {
        _cameraSection->setAvailable(true);
        _speedSection->setAvailable(true);
    }

    // The connections belong to the section objects and vanish with them, so each new pair has to
    // be wired again.
    connect(_cameraSection, &Section::dirtyChanged, this, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_cameraSection, &Section::itemCountChanged, this, &SimpleMissionItem::_updateLastSequenceNumber);
    connect(_cameraSection, &Section::availableChanged, this, &VisualMissionItem::specifiedGimbalYawChanged);
    connect(_cameraSection, &Section::availableChanged, this, &VisualMissionItem::specifiedGimbalPitchChanged);
    connect(_cameraSection, &CameraSection::specifiedGimbalPitchChanged, this, &VisualMissionItem::specifiedGimbalPitchChanged);
    connect(_cameraSection, &CameraSection::specifiedGimbalYawChanged, this, &VisualMissionItem::specifiedGimbalYawChanged);
    connect(_speedSection, &Section::dirtyChanged, this, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_speedSection, &Section::itemCountChanged, this, &SimpleMissionItem::_updateLastSequenceNumber);
    connect(_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &VisualMissionItem::specifiedFlightSpeedChanged);

    // On a connected item this signal marks the item dirty, so a caller that wants it clean must
    // call setDirty(false) afterwards, as the constructors and _finishLoad do.
    emit cameraSectionChanged(_cameraSection);
    emit speedSectionChanged(_speedSection);
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

// ---- command metadata

const MissionCommandUIInfo* SimpleMissionItem::_commandInfo(int command) const
{
    // No command (-1: no previous command) has no record.
    if (!_commandTree || command < 0) {
        // Callers must expect null, both for this case and for a command the tree does not know.
        return nullptr;
    }
    return _commandTree->getUIInfo(_controllerVehicle, static_cast<MAV_CMD>(command));
}

// Takes the MAVLink numbering from 1 to 7. Other values give null, which loiterRadiusFact relies
// on when the command has no radius and the index is 0.
Fact* SimpleMissionItem::_paramFact(int index)
{
    switch (index) {
    case 1: return _missionItem.param1Fact();
    case 2: return _missionItem.param2Fact();
    case 3: return _missionItem.param3Fact();
    case 4: return _missionItem.param4Fact();
    case 5: return _missionItem.param5Fact();
    case 6: return _missionItem.param6Fact();
    case 7: return _missionItem.param7Fact();
    default: return nullptr;
    }
}

FactMetaData* SimpleMissionItem::_paramMetaData(int index)
{
    if (index < 1 || index > 7) {
        return nullptr;
    }
    // Made when a command first shows the parameter.
    FactMetaData*& metaData = _paramMetaDataObjects[index - 1];
    if (!metaData) {
        metaData = new FactMetaData(FactMetaData::Double, this);
    }
    return metaData;
}

bool SimpleMissionItem::_commandFlag(bool (MissionCommandUIInfo::*flag)() const) const
{
    // An unknown command answers false to each of these flags, and so counts as having neither
    // position nor altitude.
    const MissionCommandUIInfo* info = _commandInfo();
    return info && (info->*flag)();
}

bool SimpleMissionItem::isStandaloneCoordinate() const
{
    return _commandFlag(&MissionCommandUIInfo::isStandaloneCoordinate);
}

bool SimpleMissionItem::specifiesCoordinate() const
{
    return _commandFlag(&MissionCommandUIInfo::specifiesCoordinate);
}

bool SimpleMissionItem::specifiesAltitudeOnly() const
{
    return _commandFlag(&MissionCommandUIInfo::specifiesAltitudeOnly);
}

bool SimpleMissionItem::isLandCommand() const
{
    return _commandFlag(&MissionCommandUIInfo::isLandCommand);
}

bool SimpleMissionItem::specifiesAltitude() const
{
    // On a boat no command has an altitude: the altitude handlers return early, the altitude keys
    // are left out of the plan file, and a NaN param7 does not hold up saving.
    if (_controllerVehicle && _controllerVehicle->boat()) {
        return false;
    }
    return specifiesCoordinate() || specifiesAltitudeOnly();
}

QString SimpleMissionItem::commandName() const
{
    if (const MissionCommandUIInfo* info = _commandInfo()) {
        return info->friendlyName();
    }
    qCWarning(SimpleMissionItemLog) << "Request for command name on unknown command";
    return tr("Unknown: %1").arg(command());
}

QString SimpleMissionItem::commandDescription() const
{
    if (const MissionCommandUIInfo* info = _commandInfo()) {
        return info->description();
    }
    qCWarning(SimpleMissionItemLog) << "Should not ask for command description on unknown command";
    return commandName();
}

QString SimpleMissionItem::abbreviation() const
{
    // The home item is recognised before its command, so it shows H whatever command its record
    // carries.
    if (homePosition()) {
        return tr("H");
    }
    switch (command()) {
    case MAV_CMD_NAV_LAND:
        return tr("Land");
    case MAV_CMD_NAV_VTOL_LAND:
        return tr("VTOL Land");
    case MAV_CMD_DO_SET_ROI_LOCATION:
    case MAV_CMD_DO_SET_ROI:
        return tr("POI");
    default:
        return QString();
    }
}

QString SimpleMissionItem::category() const
{
    const MissionCommandUIInfo* info = _commandInfo();
    if (!info) {
        return QString();
    }
    const QString category = info->category();
    // Only the flight control category has a boat name; the others are shown as the command record
    // gives them.
    if (category == QLatin1String(MissionCommandTree::FLIGHT_CONTROL_CATEGORY) && _controllerVehicle && _controllerVehicle->boat()) {
        return QString::fromLatin1(MissionCommandTree::BOAT_CONTROL_CATEGORY);
    }
    return category;
}

bool SimpleMissionItem::isRoiBeginItem() const
{
    const int cmd = command();
    // The older MAV_CMD_DO_SET_ROI says in param1 what it does, so the command alone does not tell
    // a start from a cancel. With a NaN param1 it counts as neither.
    return cmd == MAV_CMD_DO_SET_ROI_LOCATION || cmd == MAV_CMD_DO_SET_ROI_WPNEXT_OFFSET
           || (cmd == MAV_CMD_DO_SET_ROI && truncatedEquals(_missionItem.param1(), MAV_ROI_LOCATION));
}

bool SimpleMissionItem::isRoiCancelItem() const
{
    const int cmd = command();
    return cmd == MAV_CMD_DO_SET_ROI_NONE || (cmd == MAV_CMD_DO_SET_ROI && truncatedEquals(_missionItem.param1(), MAV_ROI_NONE));
}

QGeoCoordinate SimpleMissionItem::coordinate() const
{
    const double latitude = _missionItem.param5();
    const double longitude = _missionItem.param6();
    // An unset position is stored as NaN and returned as an invalid coordinate. The altitude is
    // left out on purpose of the result, as its meaning depends on the altitude mode.
    if (std::isnan(latitude) || std::isnan(longitude)) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(latitude, longitude);
}

bool SimpleMissionItem::hasLoiterRadius() const
{
    return _loiterRadiusParam() != 0;
}

Fact* SimpleMissionItem::loiterTimeFact()
{
    return command() == MAV_CMD_NAV_LOITER_TIME ? _missionItem.param1Fact() : nullptr;
}

// The number of the parameter that holds the loiter radius, or 0 for commands without one. The
// radius fact, its metadata and hasLoiterRadius all build on this, so a new loiter command needs
// adding only here.
int SimpleMissionItem::_loiterRadiusParam() const
{
    switch (command()) {
    case MAV_CMD_NAV_LOITER_UNLIM:
    case MAV_CMD_NAV_LOITER_TURNS:
    case MAV_CMD_NAV_LOITER_TIME:
        return 3;
    case MAV_CMD_NAV_LOITER_TO_ALT:
        return 2;
    default:
        return 0;
    }
}

Fact* SimpleMissionItem::loiterRadiusFact()
{
    return _paramFact(_loiterRadiusParam());
}

FactMetaData* SimpleMissionItem::loiterTimeFactMetaData()
{
    // This is the metadata the fact carries at the moment, which in raw editing is the common raw
    // object.
    return command() == MAV_CMD_NAV_LOITER_TIME ? _missionItem.param1Fact()->metaData() : nullptr;
}

FactMetaData* SimpleMissionItem::loiterRadiusFactMetaData()
{
    // Unlike the time above, this is the item's own object for the parameter even during raw
    // editing; index 0 gives null.
    return _paramMetaData(_loiterRadiusParam());
}

// ---- values the plan reads

double SimpleMissionItem::amslEntryAlt() const
{
    // Works from param7, the value that is sent, and not from the altitude fact. A relative 50
    // over a home at 120 gives 170.
    const double param7 = _missionItem.param7();
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeNone:
        qCWarning(SimpleMissionItemLog) << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:AltitudeModeNone";
        return qQNaN();
    case OrvaneQmlGlobal::AltitudeModeRelative:
        return param7 + (_missionController ? _missionController->plannedHomePosition().altitude() : qQNaN());
    case OrvaneQmlGlobal::AltitudeModeAbsolute:
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
        // A height above terrain needs no further sum, because _terrainAltChanged has already
        // added the ground height to param7.
        return param7;
    case OrvaneQmlGlobal::AltitudeModeTerrainFrame:
        // In this mode param7 is still a height above ground, so the result is NaN as long as the
        // terrain height is unknown.
        return param7 + _terrainAltitude;
    }
    qCWarning(SimpleMissionItemLog) << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:" << static_cast<int>(_altitudeMode);
    return qQNaN();
}

double SimpleMissionItem::specifiedFlightSpeed()
{
    // A speed set in the section wins over the one the record itself may specify.
    if (_speedSection && _speedSection->specifyFlightSpeed()) {
        return _speedSection->flightSpeed()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specifiedGimbalYaw()
{
    // Availability decides here, not whether a gimbal angle is set: an available section answers
    // even if its answer is that no angle is specified.
    return _cameraSection && _cameraSection->available() ? _cameraSection->specifiedGimbalYaw() : _missionItem.specifiedGimbalYaw();
}

double SimpleMissionItem::specifiedGimbalPitch()
{
    return _cameraSection && _cameraSection->available() ? _cameraSection->specifiedGimbalPitch() : _missionItem.specifiedGimbalPitch();
}

double SimpleMissionItem::specifiedVehicleYaw()
{
    // Param4 is a heading only for a waypoint; NaN tells the caller that no yaw is specified.
    return command() == MAV_CMD_NAV_WAYPOINT ? _missionItem.param4() : qQNaN();
}

double SimpleMissionItem::additionalTimeDelay() const
{
    switch (command()) {
    case MAV_CMD_NAV_WAYPOINT:
    case MAV_CMD_NAV_DELAY:
    case MAV_CMD_CONDITION_DELAY:
        // For these commands param1 is a time in seconds. _possibleAdditionalTimeDelayChanged
        // names the same three and must be kept in step with this list.
        return _missionItem.param1();
    default:
        return 0;
    }
}

int SimpleMissionItem::lastSequenceNumber() const
{
    // The numbers the item takes up, sections included: an item at 5 with two camera items and one
    // speed item ends at 8, and the next plan item starts at 9.
    return sequenceNumber() + (_cameraSection ? _cameraSection->itemCount() : 0) + (_speedSection ? _speedSection->itemCount() : 0);
}

VisualMissionItem::ReadyForSaveState SimpleMissionItem::readyForSaveState() const
{
    if (_wizardMode) {
        return NotReadyForSaveData;
    }
    // The altitude first: the command's record is looked up only for an item without one.
    if (std::isnan(_missionItem.param7()) && specifiesAltitude()) {
        // A missing altitude means the terrain height has not arrived, so the plan has to wait for
        // it before saving.
        return NotReadyForSaveTerrain;
    }
    return ReadyForSave;
}

void SimpleMissionItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber == _missionItem.sequenceNumber()) {
        return;
    }
    _missionItem.setSequenceNumber(sequenceNumber);
    // Emitted here as well, because the record's own signal is passed on only after
    // _connectSignals has run.
    emit sequenceNumberChanged(sequenceNumber);
    emit abbreviationChanged();
}

void SimpleMissionItem::setDisplayedSequenceNumber(int sequenceNumber)
{
    _missionItem.setDisplayedSequenceNumber(sequenceNumber);
}

void SimpleMissionItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    // Invalid and unchanged positions leave the item as it is, so it does not turn dirty. An
    // altitude in the coordinate is ignored.
    if (!coordinate.isValid()) {
        return;
    }
    if (coordinate.latitude() == _missionItem.param5() && coordinate.longitude() == _missionItem.param6()) {
        return;
    }
    _missionItem.setParam5(coordinate.latitude());
    _missionItem.setParam6(coordinate.longitude());
}

void SimpleMissionItem::_setCoordinateKeepingDirty(const QGeoCoordinate& coordinate)
{
    // The earlier state is put back rather than plain false, so the call also works inside a
    // stretch that already suppresses dirty marking.
    const bool ignoring = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;
    // The qualified name calls this class's version even if a subclass overrides setCoordinate.
    SimpleMissionItem::setCoordinate(coordinate);
    _ignoreDirtyChangeSignals = ignoring;
}

void SimpleMissionItem::setMissionFlightStatus(MissionController::_MissionFlightStatus_t& status)
{
    VisualMissionItem::setMissionFlightStatus(status);

    // Sections that set nothing themselves show what is in effect at the item.
    if (_speedSection && _speedSection->available() && !_speedSection->specifyFlightSpeed()
        && fuzzyDiffers(_speedSection->flightSpeed()->rawValue().toDouble(), status.vehicleSpeed)) {
        _speedSection->flightSpeed()->setRawValue(status.vehicleSpeed);
        // The value is there for display only. Left as specified, it would make the section add a
        // speed item to the mission.
        _speedSection->setSpecifyFlightSpeed(false);
    }
    if (_cameraSection && _cameraSection->available() && !_cameraSection->specifyGimbal()) {
        // NaN means no gimbal angle is in effect. It has to be tested first, as fuzzyDiffers
        // reports NaN as a difference and the field would be overwritten with it.
        if (!std::isnan(status.gimbalYaw) && fuzzyDiffers(status.gimbalYaw, _cameraSection->gimbalYaw()->rawValue().toDouble())) {
            _cameraSection->gimbalYaw()->setRawValue(status.gimbalYaw);
        }
        if (!std::isnan(status.gimbalPitch) && fuzzyDiffers(status.gimbalPitch, _cameraSection->gimbalPitch()->rawValue().toDouble())) {
            _cameraSection->gimbalPitch()->setRawValue(status.gimbalPitch);
        }
    }
}

// ---- command change

void SimpleMissionItem::setCommand(int command)
{
    if (command == this->command()) {
        return;
    }
    // Must be stored before the record changes: setting the command runs _handleCommandChanged at
    // once, and the defaults depend on which command came before.
    _previousCommand = this->command();
    _missionItem.setCommand(static_cast<MAV_CMD>(command));
    _updateOptionalSections();
}

void SimpleMissionItem::_handleCommandChanged()
{
    _setDefaultsForCommand();
    _rebuildFacts();
    // Last, because the rebuilt lists bring the new command's limits; run earlier, it would clamp
    // the values to the limits of the previous command.
    _enforceConstraints();
}

// Works from general to special, each step able to override the one before: zeros, position, frame
// and altitude, the command tree's defaults, fixes for single commands, and last the values for
// one kind of active vehicle. Moving a step changes which value wins.
void SimpleMissionItem::_setDefaultsForCommand()
{
    const bool dudaro = _activeVehicleIsDudaro();
    const int cmd = command();

    _missionItem.setParam1(0);
    _missionItem.setParam2(0);
    _missionItem.setParam3(0);
    _missionItem.setParam4(0);
    // A command without a position must not keep the coordinates of the one before it.
    if (!specifiesCoordinate() && !isStandaloneCoordinate()) {
        _missionItem.setParam5(0);
        _missionItem.setParam6(0);
    } else if (_missionItem.param5() == 0 && _missionItem.param6() == 0) {
        // Latitude and longitude both 0 are taken as no position yet, so the item appears at the
        // map centre. A real position survives the change of command.
        _missionItem.setParam5(_mapCenterHint.latitude());
        _missionItem.setParam6(_mapCenterHint.longitude());
    }
    _missionItem.setFrame(specifiesAltitude() ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_MISSION);

    // The altitude: a positional command keeps the altitude of a positional command
    // before it, else starts at the default altitude.
    _altitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
    // Emitted even if the mode was relative already, since the handler then resets the frame and
    // param7 for the new command.
    emit altitudeModeChanged();
    _amslAltAboveTerrainFact.setRawValue(qQNaN());
    const MissionCommandUIInfo* previous = _commandInfo(_previousCommand);
    const bool previousPositional = previous && (previous->specifiesCoordinate() || previous->specifiesAltitudeOnly());
    const double defaultAltitude = settingValue(&PlanViewSettings::defaultMissionItemAltitude, 50);
    if (specifiesAltitude() || isStandaloneCoordinate()) {
        if (!previousPositional) {
            _altitudeFact.setRawValue(defaultAltitude);
            // Written directly too, because the altitude fact's handler may not be connected yet
            // and passes over a command with only a standalone coordinate.
            _missionItem.setParam7(defaultAltitude);
        }
        // The plan's common mode replaces the relative mode set above; without a mission
        // controller it stays relative.
        setAltitudeMode(_missionController ? _missionController->globalAltitudeModeDefault() : OrvaneQmlGlobal::AltitudeModeRelative);
    } else {
        _altitudeFact.setRawValue(0.0);
        _missionItem.setParam7(0);
    }

    if (const MissionCommandUIInfo* info = _commandInfo()) {
        for (int index = 1; index <= 7; ++index) {
            bool showUI = false;
            // The showUI result is not looked at, so hidden parameters get their defaults as well.
            // A default for parameter 7 replaces the altitude written to the record above.
            if (const MissionCmdParamInfo* paramInfo = info->getParamInfo(index, showUI)) {
                if (Fact* fact = _paramFact(paramInfo->param())) {
                    fact->setRawValue(paramInfo->defaultValue());
                }
            }
        }
    }

    switch (cmd) {
    case MAV_CMD_NAV_WAYPOINT:
        // A waypoint's acceptance radius starts at 0 whatever the command tree gives as its
        // default.
        _missionItem.setParam2(0);
        break;
    case MAV_CMD_DO_SET_ROI_LOCATION:
        _altitudeFact.setRawValue(0.0);
        _missionItem.setParam7(0);
        _altitudeFact.setMin(0.0);
        _altitudeFact.setMax(1000.0);
        break;
    case kVavActionCommand:
        // Takes effect only while custom actions are switched on and the action list is filled;
        // otherwise setVavCustomAction returns and param1 keeps the value from above.
        setVavCustomAction(0);
        break;
    default:
        break;
    }

    // Friendly editing is refused for an item that does not continue by itself, so this has to be
    // set before raw editing is switched off.
    _missionItem.setAutoContinue(true);
    setRawEdit(false);

    if (dudaro) {
        if (specifiesCoordinate() || isStandaloneCoordinate()) {
            // A VTOL takeoff keeps the altitude that the steps above gave it.
            if (!previousPositional && cmd != MAV_CMD_NAV_VTOL_TAKEOFF) {
                _altitudeFact.setRawValue(defaultAltitude);
                _missionItem.setParam7(defaultAltitude);
            }
            setAltitudeMode(_missionController ? _missionController->globalAltitudeModeDefault() : OrvaneQmlGlobal::AltitudeModeRelative);
        }
        if (Fact* radius = loiterRadiusFact()) {
            // Lies within the range of 60 to 1000 that _setupMetaData sets for this vehicle, so
            // _enforceConstraints leaves it alone.
            radius->setRawValue(100.0);
        }
        if (Fact* time = loiterTimeFact()) {
            time->setRawValue(1.0);
        }
    }
}

// ---- parameter fact lists

void SimpleMissionItem::_rebuildFacts()
{
    // The three lists sort the parameters the command shows: those with a set of choices go to the
    // combo boxes, those where NaN means unchanged to the NaN list, and those with neither trait
    // to the text fields.
    _rebuildTextFieldFacts();
    _rebuildNaNFacts();
    _rebuildComboBoxFacts();
    // Has to follow the lists, since building them resets each parameter's limits to those of the
    // command and this call then narrows the loiter radius.
    _setupMetaData();
    // Sent after a mere switch of raw editing as well, so that a listener reads the new lists.
    emit commandChanged(command());
}

void SimpleMissionItem::_rebuildTextFieldFacts()
{
    // The lists only point at facts that belong to the record; emptying them deletes nothing.
    _textFieldFacts.clear();
    if (rawEdit()) {
        static const char* const rawNames[] = { "Param1", "Param2", "Param3", "Param4", "Lat/X", "Lon/Y", "Alt/Z" };
        for (int index = 1; index <= 7; ++index) {
            Fact* fact = _paramFact(index);
            fact->setName(QLatin1String(rawNames[index - 1]));
            fact->setMetaData(_rawEditMetaData);
            _textFieldFacts.append(fact);
        }
        return;
    }

    // The home item takes its fields from the entry stored under MAV_CMD_NAV_LAST, not from its
    // own command.
    const MissionCommandUIInfo* info = _commandInfo(homePosition() ? MAV_CMD_NAV_LAST : command());
    if (!info) {
        return;
    }
    // Giving the facts new names and metadata is not an edit by the user, so it must not mark the
    // plan as changed.
    _ignoreDirtyChangeSignals = true;
    for (int index = 1; index <= 7; ++index) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = info->getParamInfo(index, showUI);
        if (paramInfo && showUI && paramInfo->enumStrings().isEmpty() && !paramInfo->nanUnchanged()) {
            Fact* fact = _paramFact(index);
            _setFactAndMetaDataFromParamInfo(fact, _paramMetaData(index), paramInfo);
            _textFieldFacts.append(fact);
        }
    }
    _ignoreDirtyChangeSignals = false;
}

void SimpleMissionItem::_rebuildNaNFacts()
{
    _nanFacts.clear();
    if (rawEdit()) {
        return;
    }
    const MissionCommandUIInfo* info = _commandInfo(homePosition() ? MAV_CMD_NAV_LAST : command());
    if (!info) {
        return;
    }
    _ignoreDirtyChangeSignals = true;
    // The connected vehicle decides how yaw behaves; the plan's own vehicle is asked only when
    // none is active.
    Vehicle* yawVehicle = activeVehicle() ? activeVehicle() : _controllerVehicle;
    const bool yawsToNextWaypoint = yawVehicle && yawVehicle->vehicleYawsToNextWaypointInMission();
    const int cmd = command();
    for (int index = 1; index <= 7; ++index) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = info->getParamInfo(index, showUI);
        if (!paramInfo || !showUI || !paramInfo->nanUnchanged()) {
            continue;
        }
        // The vehicle points at the next waypoint itself: no yaw to leave unchanged.
        if ((cmd == MAV_CMD_NAV_WAYPOINT || cmd == MAV_CMD_NAV_TAKEOFF) && index == 4 && yawsToNextWaypoint) {
            continue;
        }
        Fact* fact = _paramFact(index);
        _setFactAndMetaDataFromParamInfo(fact, _paramMetaData(index), paramInfo);
        _nanFacts.append(fact);
    }
    _ignoreDirtyChangeSignals = false;
}

void SimpleMissionItem::_rebuildComboBoxFacts()
{
    _comboboxFacts.clear();
    if (rawEdit()) {
        // Raw editing leaves the command and frame themselves open to choice, while the seven
        // parameters become plain text fields.
        _comboboxFacts.append(_missionItem.commandFact());
        _comboboxFacts.append(_missionItem.frameFact());
        return;
    }
    const MissionCommandUIInfo* info = _commandInfo(homePosition() ? MAV_CMD_NAV_LAST : command());
    if (!info) {
        return;
    }
    for (int index = 1; index <= 7; ++index) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = info->getParamInfo(index, showUI);
        if (paramInfo && showUI && !paramInfo->enumStrings().isEmpty()) {
            Fact* fact = _paramFact(index);
            _setFactAndMetaDataFromParamInfo(fact, _paramMetaData(index), paramInfo);
            _comboboxFacts.append(fact);
        }
    }
}

void SimpleMissionItem::_setFactAndMetaDataFromParamInfo(Fact* fact, FactMetaData* metaData, const MissionCmdParamInfo* paramInfo)
{
    // The metadata object of an index serves every command the item takes: limits the
    // new command does not give are those of the value type, not the last command's.
    static const FactMetaData typeLimits(FactMetaData::Double);
    metaData->setDecimalPlaces(paramInfo->decimalPlaces());
    // Also needed when the command has no choices: the empty lists clear those a previous command
    // left in the shared object.
    metaData->setEnumInfo(paramInfo->enumStrings(), paramInfo->enumValues());
    metaData->setRawUnits(paramInfo->units());
    // NaN in the command's record means that it sets no limit.
    metaData->setRawMin(std::isnan(paramInfo->minValue()) ? typeLimits.rawMin() : QVariant(paramInfo->minValue()));
    metaData->setRawMax(std::isnan(paramInfo->maxValue()) ? typeLimits.rawMax() : QVariant(paramInfo->maxValue()));
    fact->setName(paramInfo->label());
    fact->setMetaData(metaData);
}

bool SimpleMissionItem::friendlyEditAllowed() const
{
    const MissionCommandUIInfo* info = _commandInfo();
    if (!info || !info->friendlyEdit() || !_missionItem.autoContinue()) {
        return false;
    }
    if (specifiesAltitude()) {
        const MAV_FRAME frame = _missionItem.frame();
        // These three frames are the ones the altitude modes can express. With another frame the
        // altitude could not be shown truthfully, so the item falls back to raw editing.
        return frame == MAV_FRAME_GLOBAL || frame == MAV_FRAME_GLOBAL_RELATIVE_ALT || frame == MAV_FRAME_GLOBAL_TERRAIN_ALT;
    }
    return true;
}

bool SimpleMissionItem::rawEdit() const
{
    // Raw editing is forced while friendly editing is not possible, so the stored wish and the
    // mode in effect can differ.
    return _rawEdit || !friendlyEditAllowed();
}

void SimpleMissionItem::setRawEdit(bool rawEdit)
{
    // Compared with the mode in effect. For an item whose frame forces raw editing, setting false
    // stores the wish, yet the signal still reports true.
    if (rawEdit == this->rawEdit()) {
        return;
    }
    _rawEdit = rawEdit;
    emit rawEditChanged(this->rawEdit());
}

// ---- sections, expansion, persistence

bool SimpleMissionItem::scanForSections(QmlObjectListModel* visualItems, int scanIndex, PlanMasterController* masterController)
{
    Q_UNUSED(masterController)
    bool consumed = false;
    if (_cameraSection && _cameraSection->available()) {
        // Both sections look at the same index: the camera section removes the items it
        // recognises, so the following ones move up. With a camera item at 5 and a speed item at
        // 6, the speed item is at 5 when its section scans.
        consumed |= _cameraSection->scanForSection(visualItems, scanIndex);
    }
    if (_speedSection && _speedSection->available()) {
        consumed |= _speedSection->scanForSection(visualItems, scanIndex);
    }
    return consumed;
}

// The items the camera and speed sections add behind this one, numbered on from it.
void SimpleMissionItem::_appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    // Passed on by reference, and each section advances it. Behind item 5, two camera items take 6
    // and 7 and the speed item 8; the camera comes first, as it does in scanForSections.
    int seqNum = _missionItem.sequenceNumber() + 1;
    if (_cameraSection) {
        _cameraSection->appendSectionItems(items, missionItemParent, seqNum);
    }
    if (_speedSection) {
        _speedSection->appendSectionItems(items, missionItemParent, seqNum);
    }
}

void SimpleMissionItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    QList<MissionItem*> expanded;
    expanded.append(new MissionItem(_missionItem, missionItemParent));
    _appendSectionItems(expanded, missionItemParent);
    for (MissionItem* item : expanded) {
        // All items that come from one plan item carry the same tag, so they can be recognised as
        // belonging together.
        item->setGroupTag(groupTag);
    }
    items.append(expanded);
}

void SimpleMissionItem::save(QJsonArray& missionItems)
{
    // The item's own record is written as it stands, in group 0 as in the expansion
    // of a one-item list; what the sections add follows it.
    QJsonObject object;
    _missionItem.save(object, 0 /* groupTag */);
    if (specifiesAltitude()) {
        // The record alone cannot restore the user's input. At 50 above ground that lies at 300,
        // param7 holds 350, and only these keys keep the 50 and the mode.
        object[QLatin1String(_jsonAltitudeModeKey)] = static_cast<int>(_altitudeMode);
        object[QLatin1String(_jsonAltitudeKey)] = jsonNumber(_altitudeFact.rawValue().toDouble());
        object[QLatin1String(_jsonAMSLAltAboveTerrainKey)] = jsonNumber(_amslAltAboveTerrainFact.rawValue().toDouble());
    }
    missionItems.append(object);

    QList<MissionItem*> sectionItems;
    // Temporary items, needed only to be written; they are deleted at the end of the method.
    _appendSectionItems(sectionItems, this);
    for (MissionItem* item : sectionItems) {
        item->setGroupTag(0);
        QJsonObject sectionObject;
        item->save(sectionObject);
        missionItems.append(sectionObject);
    }
    qDeleteAll(sectionItems);
}

void SimpleMissionItem::_altitudeFromRecord()
{
    // Files without the altitude keys: the frame says how the altitude is meant.
    switch (_missionItem.frame()) {
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeRelative;
        break;
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeTerrainFrame;
        break;
    default:
        _altitudeMode = OrvaneQmlGlobal::AltitudeModeAbsolute;
        break;
    }
    // Param7 is taken as the user's altitude, since such a file holds no separate value.
    _altitudeFact.setRawValue(_missionItem.param7());
    _amslAltAboveTerrainFact.setRawValue(qQNaN());
}

// The common end of the load functions. Signals come before the constraints because a clamped
// altitude reaches param7 only through the connected handler, and the dirty flag is cleared last,
// so an item adjusted in this way still counts as unchanged.
void SimpleMissionItem::_finishLoad()
{
    _connectSignals();
    _updateOptionalSections();
    _rebuildFacts();
    _enforceConstraints();
    setDirty(false);
}

bool SimpleMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    // A false return, here or further down, leaves the item half set up: the record may be filled
    // while signals, sections and fact lists are missing.
    if (!_missionItem.load(json, sequenceNumber, errorString)) {
        return false;
    }
    if (specifiesAltitude()) {
        // One of the three keys is enough to make all three required, so a partly written altitude
        // is refused instead of being completed from the frame.
        if (json.contains(QLatin1String(_jsonAltitudeModeKey)) || json.contains(QLatin1String(_jsonAltitudeKey))
            || json.contains(QLatin1String(_jsonAMSLAltAboveTerrainKey))) {
            const QList<JsonHelper::KeyValidateInfo> keys = {
                { _jsonAltitudeModeKey, QJsonValue::Double, true },
                { _jsonAltitudeKey, QJsonValue::Double, true },
                { _jsonAMSLAltAboveTerrainKey, QJsonValue::Double, true },
            };
            if (!JsonHelper::validateKeys(json, keys, errorString)) {
                return false;
            }
            // The mode must name a mode: a null or out-of-range value is refused rather
            // than read as some mode.
            const QJsonValue modeValue = json.value(QLatin1String(_jsonAltitudeModeKey));
            const double mode = modeValue.isDouble() ? std::trunc(modeValue.toDouble()) : qQNaN();
            // Written as a negated range test because comparisons with NaN are false: a null mode
            // became NaN above and fails here, while 1.9 was cut to 1 and passes.
            if (!(mode >= OrvaneQmlGlobal::AltitudeModeNone && mode <= OrvaneQmlGlobal::AltitudeModeTerrainFrame)) {
                errorString = tr("Invalid altitude mode: %1").arg(modeValue.isDouble() ? QString::number(modeValue.toDouble()) : QStringLiteral("null"));
                return false;
            }
            _altitudeMode = static_cast<OrvaneQmlGlobal::AltitudeMode>(static_cast<int>(mode));
            // The altitude may be null in the file, unlike the mode, and is then read as NaN.
            _altitudeFact.setRawValue(JsonHelper::possibleNaNJsonValue(json.value(QLatin1String(_jsonAltitudeKey))));
            _amslAltAboveTerrainFact.setRawValue(JsonHelper::possibleNaNJsonValue(json.value(QLatin1String(_jsonAMSLAltAboveTerrainKey))));
        } else {
            _altitudeFromRecord();
        }
    } else if (command() == kVavActionCommand) {
        // The shown action has to be worked out from param1 here, since the handler that normally
        // does it is not connected during loading.
        _manualCodeFromParam1();
    }
    _finishLoad();
    return true;
}

bool SimpleMissionItem::load(QTextStream& loadStream)
{
    if (!_missionItem.load(loadStream)) {
        return false;
    }
    if (specifiesAltitude()) {
        // This text format has no altitude keys, so the frame decides.
        _altitudeFromRecord();
    } else if (command() == kVavActionCommand) {
        _manualCodeFromParam1();
    }
    _finishLoad();
    return true;
}

bool SimpleMissionItem::load(const QGeoCoordinate& coordinate, int sequenceNumber, QString& errorString)
{
    Q_UNUSED(errorString)
    _missionItem.load(coordinate, sequenceNumber);
    if (specifiesAltitude()) {
        _altitudeFromRecord();
    }
    _finishLoad();
    return true;
}

// ---- altitude, terrain and constraints

void SimpleMissionItem::_altitudeModeChanged()
{
    if (_controllerVehicle && _controllerVehicle->boat()) {
        // A boat's items sit at height 0 relative to home. The check after this block then ends
        // the method, because a boat specifies no altitude.
        _missionItem.setFrame(MAV_FRAME_GLOBAL_RELATIVE_ALT);
        _missionItem.setParam7(0);
        _amslAltAboveTerrainFact.setRawValue(0.0);
    }
    if (!specifiesAltitude()) {
        return;
    }
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeNone:
        qCWarning(SimpleMissionItemLog) << "Internal Error SimpleMissionItem::_altitudeModeChanged: Invalid altitudeMode == AltitudeModeNone";
        break;
    case OrvaneQmlGlobal::AltitudeModeRelative:
        _missionItem.setFrame(MAV_FRAME_GLOBAL_RELATIVE_ALT);
        break;
    case OrvaneQmlGlobal::AltitudeModeAbsolute:
        _missionItem.setFrame(MAV_FRAME_GLOBAL);
        break;
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
        // The vehicle is not told of this mode: it gets a plain sea level altitude that the
        // station works out. Until the terrain height is known param7 is NaN, and
        // readyForSaveState holds back saving.
        _missionItem.setFrame(MAV_FRAME_GLOBAL);
        _missionItem.setParam7(qQNaN());
        _amslAltAboveTerrainFact.setRawValue(qQNaN());
        break;
    case OrvaneQmlGlobal::AltitudeModeTerrainFrame:
        _missionItem.setFrame(MAV_FRAME_GLOBAL_TERRAIN_ALT);
        break;
    }
    _setupMetaData();
    _enforceConstraints();
    // Called directly, because the altitude fact itself may not have changed although its meaning
    // has.
    _altitudeChanged();
}

void SimpleMissionItem::_altitudeChanged()
{
    if (!specifiesAltitude()) {
        return;
    }
    switch (_altitudeMode) {
    case OrvaneQmlGlobal::AltitudeModeAboveTerrain:
        // Clearing the old result makes _terrainAltChanged write the new one even if it is almost
        // the same.
        _amslAltAboveTerrainFact.setRawValue(qQNaN());
        _terrainAltChanged();
        break;
    default:
        // The terrain frame included: the vehicle takes param7 as the height above
        // the terrain under it, which is the altitude the user gave.
        _missionItem.setParam7(_altitudeFact.rawValue().toDouble());
        break;
    }
}

void SimpleMissionItem::_terrainAltChanged()
{
    if (!specifiesAltitude() || _altitudeMode != OrvaneQmlGlobal::AltitudeModeAboveTerrain) {
        return;
    }
    if (std::isnan(_terrainAltitude)) {
        _missionItem.setParam7(qQNaN());
        _amslAltAboveTerrainFact.setRawValue(qQNaN());
    } else {
        // A height of 50 above ground at 320.5 gives 370.5, which goes into the record as a sea
        // level altitude.
        const double amsl = _altitudeFact.rawValue().toDouble() + _terrainAltitude;
        const double current = _amslAltAboveTerrainFact.rawValue().toDouble();
        // An unchanged result is not written again, which spares the listeners a signal. After a
        // reset the current value is NaN, so the first result is always written.
        if (std::isnan(current) || !qFuzzyCompare(current, amsl)) {
            _missionItem.setParam7(amsl);
            _amslAltAboveTerrainFact.setRawValue(amsl);
        }
    }
    emit readyForSaveStateChanged();
}

void SimpleMissionItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    // The first height is the one for this item. A failed or empty answer leaves NaN, and an item
    // set above terrain is then not ready for saving.
    _terrainAltitude = success && !heights.isEmpty() ? heights.first() : qQNaN();
    if (!success && isRoiBeginItem()) {
        const double homeAltitude = _missionController ? _missionController->plannedHomePosition().altitude() : qQNaN();
        qCWarning(SimpleMissionItemLog) << "No terrain available, using home AMSL" << homeAltitude
                                        << "for terrain altitude in mission command" << commandName();
        _terrainAltitude = homeAltitude;
        // A region of interest does not wait for terrain data: home's height stands in for the
        // ground, and the absolute mode lets the altitude be used without it.
        setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    }
    emit terrainAltitudeChanged(_terrainAltitude);
    _forgetTerrainQuery();
}

void SimpleMissionItem::_setupMetaData()
{
    const bool dudaro = _activeVehicleIsDudaro();
    _altitudeMetaData.setRawUnits(QStringLiteral("vertical m"));
    _altitudeMetaData.setDecimalPlaces(1);
    _altitudeMetaData.setRawIncrement(1.0);
    if (PlanViewSettings* plan = planViewSettings()) {
        // The limits are read afresh from the default altitude setting on each call, so a change
        // of that range reaches existing items.
        _altitudeFact.setMin(plan->defaultMissionItemAltitude()->rawMin());
        _altitudeFact.setMax(plan->defaultMissionItemAltitude()->rawMax());
    }
    const int cmd = command();
    if (cmd == MAV_CMD_NAV_LOITER_TIME) {
        if (FactMetaData* time = loiterTimeFactMetaData()) {
            time->setUseTimeSeconds(false);
        }
    }
    if (dudaro && (cmd == MAV_CMD_NAV_LOITER_TIME || cmd == MAV_CMD_NAV_LOITER_TO_ALT)) {
        if (FactMetaData* radius = loiterRadiusFactMetaData()) {
            // Overrides the limits from the command's record, which is why this must run after the
            // fact lists are built.
            radius->setRawMax(1000.0);
            radius->setRawMin(60.0);
            radius->setRawDefaultValue(100.0);
        }
    }
}

void SimpleMissionItem::_enforceConstraints()
{
    if (Fact* radius = loiterRadiusFact()) {
        const double value = radius->rawValue().toDouble();
        // The sign of a loiter radius gives the turning direction, so only the size is limited:
        // with limits 60 and 1000, -30 becomes -60 and -1500 becomes -1000, while 0 becomes 60.
        // NaN passes both tests and stays.
        const double sign = value >= 0 ? 1.0 : -1.0;
        const double maximum = radius->rawMax().toDouble();
        const double minimum = radius->rawMin().toDouble();
        if (std::fabs(value) > maximum) {
            radius->setRawValue(sign * maximum);
        }
        // Reads the fact again, as the step before may have changed it.
        if (minimum > std::fabs(radius->rawValue().toDouble())) {
            radius->setRawValue(sign * minimum);
        }
    }
    if (specifiesAltitude()) {
        const double altitude = _altitudeFact.rawValue().toDouble();
        // An altitude that is not known yet cannot be clamped and is left as it is.
        if (std::isnan(altitude)) {
            return;
        }
        const double maximum = _altitudeFact.rawMax().toDouble();
        const double minimum = _altitudeFact.rawMin().toDouble();
        if (altitude > maximum) {
            // With the signals connected, this write also updates param7 according to the altitude
            // mode; the signal after it tells listeners that the value is no longer the one
            // entered.
            _altitudeFact.setRawValue(maximum);
            emit waypointAltitudeClamped();
        }
        if (minimum > _altitudeFact.rawValue().toDouble()) {
            _altitudeFact.setRawValue(minimum);
            emit waypointAltitudeClamped();
        }
    }
}

void SimpleMissionItem::_onDefaultMissionItemAltitudeChanged()
{
    // These items keep an altitude of their own. For the others the new default is not taken over;
    // they are only fitted into the new range.
    if (isRoiBeginItem() || isRoiCancelItem() || command() == MAV_CMD_NAV_VTOL_TAKEOFF) {
        return;
    }
    _setupMetaData();
    _enforceConstraints();
}

void SimpleMissionItem::applyNewAltitude(double newAltitude)
{
    if (std::isnan(newAltitude)) {
        qCWarning(SimpleMissionItemLog) << "[SimpleMissionItem::applyNewAltitude] Rejecting NaN value.";
        return;
    }
    const MissionCommandUIInfo* info = _commandInfo();
    // A command without an altitude is left alone, as param7 may mean something else there.
    if (!info || !(info->specifiesCoordinate() || info->specifiesAltitudeOnly())) {
        return;
    }
    const int cmd = command();
    // Takeoff and landing heights follow their own rules and must not move when the plan's
    // altitude is changed as a whole.
    if (cmd == MAV_CMD_NAV_LAND || cmd == MAV_CMD_NAV_VTOL_TAKEOFF || cmd == MAV_CMD_NAV_VTOL_LAND) {
        return;
    }
    // Only the fact is written; _altitudeChanged carries the value to the record. No limits are
    // applied here.
    _altitudeFact.setRawValue(newAltitude);
}

// ---- custom vehicle actions

bool SimpleMissionItem::_vavCustomActionEnabled()
{
    PlanViewSettings* plan = planViewSettings();
    return plan && plan->vavCustomAction()->rawValue().toBool();
}

bool SimpleMissionItem::_activeVehicleIsDudaro()
{
    Vehicle* vehicle = activeVehicle();
    return vehicle && vehicle->vector();
}

void SimpleMissionItem::setVavCustomAction(int index)
{
    // The index must fit the list currently offered, so with the shorter model 3 and 4 are refused
    // even though they have codes. While the list is empty each index is refused.
    if (command() != kVavActionCommand || !_vavCustomActionEnabled() || index < 0 || index >= _vavActionModel.count()) {
        return;
    }
    _vavCustomAction = index;
    // The write leads through the param1 handler back to this method with the same index. The
    // chain ends only because writing the same value a second time raises no further change.
    _missionItem.setParam1(kVavActionCodes[index]);
    emit vavCustomActionChanged();
}

void SimpleMissionItem::_actionCodeToVavCustomAction(int code)
{
    // A code of no known action is shown as none chosen, never as the first action
    // (which opens the payload doors).
    int action = kUnknownVavCustomAction;
    // Code 12 gives index 2 and 100 gives 3, while 55 matches no entry and leaves the action
    // unknown.
    for (int i = 0; i < static_cast<int>(std::size(kVavActionCodes)); ++i) {
        if (kVavActionCodes[i] == code) {
            action = i;
            break;
        }
    }
    _vavCustomAction = action;
    emit vavCustomActionChanged();
}

void SimpleMissionItem::_manualCodeFromParam1()
{
    const double param1 = _missionItem.param1();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. NaN and huge values become -1, which is no action code; 10.7 is read as 10.
    _actionCodeToVavCustomAction(std::isfinite(param1) && std::fabs(param1) < 1e9 ? static_cast<int>(std::trunc(param1)) : -1);
}

void SimpleMissionItem::_updateVavActionModel()
{
    // Only the action command offers the list.
    if (command() != kVavActionCommand) {
        return;
    }
    Vehicle* vehicle = activeVehicle();
    if (!vehicle) {
        qCWarning(SimpleMissionItemLog) << "_updateVavActionModel" << "nullptr exception";
        return;
    }
    if (vehicle->vav()) {
        const QStringList& model = vehicle->ruda() ? _vavMilitaryActionModel : _vavEnterpriseActionModel;
        // The list is replaced and announced only if it differs, so the editor's choice is not
        // reset by each edit of param1.
        if (model != _vavActionModel) {
            _vavActionModel = model;
            if (_vavCustomAction != kUnknownVavCustomAction
                && (_vavCustomAction < 0 || _vavCustomAction >= _vavActionModel.count())) {
                // Index 4 has no entry once the list shrinks to three, so the choice is shown as
                // unknown and not moved to some other action.
                _vavCustomAction = kUnknownVavCustomAction;
                emit vavCustomActionChanged();
            }
            emit vavActionModelChanged();
        }
    } else if (!_vavActionModel.isEmpty()) {
        // Another kind of vehicle offers no actions; with the list empty, setVavCustomAction
        // refuses to write a code.
        _vavActionModel.clear();
        emit vavActionModelChanged();
    }
}

void SimpleMissionItem::_manualVavActionUpdate()
{
    // param1 is an action code only for the action command.
    if (command() != kVavActionCommand) {
        return;
    }
    // The order matters: the code is decoded, then the list is brought up to date, and only then
    // can the index be checked against it.
    _manualCodeFromParam1();
    _updateVavActionModel();
    // Writes the plain code back, so with custom actions enabled an entered 11.4 is read as index
    // 1 and becomes 11.
    setVavCustomAction(_vavCustomAction);
}

// ---- dirty state and relays

void SimpleMissionItem::_setDirty()
{
    // Sent even while dirty marking is suppressed, so listeners that follow the values miss
    // nothing.
    emit anyFactChanged();
    if (!_ignoreDirtyChangeSignals) {
        setDirty(true);
    }
}

void SimpleMissionItem::_sectionDirtyChanged(bool dirty)
{
    // Only the dirty state is passed up. A section becoming clean says nothing about the item's
    // other values, which may still hold unsaved edits.
    if (dirty) {
        setDirty(true);
    }
}

void SimpleMissionItem::setDirty(bool dirty)
{
    // For the home item an unchanged state goes straight to the base class, without walking
    // through the sections.
    if (homePosition() && this->dirty() == dirty) {
        DirtyState::setDirty(dirty);
        return;
    }
    // Clean is passed down to the sections, dirty is not. Without this a section would stay dirty
    // after a save and its next edit might go unnoticed.
    if (!dirty) {
        if (_cameraSection) {
            _cameraSection->setDirty(false);
        }
        if (_speedSection) {
            _speedSection->setDirty(false);
        }
    }
    DirtyState::setDirty(dirty);
}

void SimpleMissionItem::_sendCommandChanged()
{
    emit commandChanged(command());
}

void SimpleMissionItem::_sendCoordinateChanged()
{
    // A silenced item would tell nobody: its coordinate is not worked out for nothing
    // (each of a long plan's waypoints hears a new planned home).
    if (signalsBlocked()) {
        return;
    }
    emit coordinateChanged(coordinate());
}

void SimpleMissionItem::_sendFriendlyEditAllowedChanged()
{
    emit friendlyEditAllowedChanged(friendlyEditAllowed());
}

void SimpleMissionItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void SimpleMissionItem::_possibleAdditionalTimeDelayChanged()
{
    const int cmd = command();
    if (cmd == MAV_CMD_NAV_WAYPOINT || cmd == MAV_CMD_NAV_DELAY || cmd == MAV_CMD_CONDITION_DELAY) {
        emit additionalTimeDelayChanged();
    }
}

void SimpleMissionItem::_possibleVehicleYawChanged()
{
    // Param4 counts as a yaw only here, matching specifiedVehicleYaw; for other commands its
    // change concerns no heading.
    if (command() == MAV_CMD_NAV_WAYPOINT) {
        emit specifiedVehicleYawChanged();
    }
}
