/*
 * Keeps the start of a plan: the planned home position and its altitude, the default mission
 * altitude, the camera and speed sections and the action that ends the mission. The constructor
 * wires the facts and sections together, so an edit of one value travels by signals to the home
 * coordinate, the dirty flag and the sequence numbers. When a plan is read, scanForMissionSettings
 * folds section commands and a trailing return or land command into this item; appendMissionItems
 * and addMissionEndAction turn them back into commands. The manager vehicle decides which end
 * actions are offered and whether one is added at all, while the controller vehicle decides how
 * the stored number is read.
 */
#include "MissionSettingsItem.h"

#include "ClassMetaData.h"
#include "OrvLoggingCategory.h"
#include <QMetaEnum>

#include <cmath>

#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "MissionItem.h"
#include "OrvApplication.h"
#include "OrvCorePlugin.h"
#include "PlanMasterController.h"
#include "OrvOptions.h"
#include "OrvToolbox.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(MissionSettingsComplexItemLog, "MissionSettingsComplexItemLog")

QMap<QString, FactMetaData*> MissionSettingsItem::_metaDataMap;

namespace {

// Names the raw stored number for the log, without the boat translation that _missionEndAction
// does. A value outside the three named actions is printed with its number.
QString endActionToString(int action)
{
    switch (action) {
    case MissionSettingsItem::Hold:             return QStringLiteral("Hold");
    case MissionSettingsItem::Land:             return QStringLiteral("Land");
    case MissionSettingsItem::ReturnToLaunch:   return QStringLiteral("ReturnToLaunch");
    default:                                    return QStringLiteral("Unknown(%1)").arg(action);
    }
}

// Null when there is no settings manager; the callers then build their own altitude metadata or
// take 0 as the default altitude.
PlanViewSettings* planViewSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->planViewSettings() : nullptr;
}

} // namespace

MissionSettingsItem::MissionSettingsItem(PlanMasterController* masterController, bool flyView, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _missionAltitudeFact(0, QLatin1String(_missionAltitudeName), FactMetaData::Double)
    , _plannedHomePositionAltitudeFact(0, QLatin1String(_plannedHomePositionAltitudeName), FactMetaData::Double)
    , _missionEndActionFact(0, QLatin1String(_missionEndActionName), FactMetaData::Uint32)
    , _cameraSection(masterController)
    , _speedSection(masterController)
{
    _isIncomplete = false;
    OrvApplication* app = orvApp();
    OrvCorePlugin* plugin = app && app->toolbox() ? app->toolbox()->corePlugin() : nullptr;
    if (plugin && plugin->options()) {
        _editorQml = plugin->options()->missionSettingsEditorUrl().toString();
    }

    // The map is static, so the first item built loads it and later ones share its entries. The
    // resource has to be registered before the JSON path is opened. The mission altitude entry is
    // a copy of the plan view setting's metadata, so both fields have the same limits and units,
    // and a change to this entry leaves the setting's own metadata alone.
    if (_metaDataMap.isEmpty()) {
        Q_INIT_RESOURCE(MissionCommands);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/MissionSettings.FactMetaData.json"), classMetaDataOwner());
        PlanViewSettings* planView = planViewSettings();
        FactMetaData* altitude = planView && planView->defaultMissionItemAltitude()->metaData()
                ? new FactMetaData(*planView->defaultMissionItemAltitude()->metaData(), classMetaDataOwner())
                : new FactMetaData(FactMetaData::Double, QLatin1String(_missionAltitudeName), classMetaDataOwner());
        _metaDataMap[QLatin1String(_missionAltitudeName)] = altitude;
    }

    _missionAltitudeFact.setMetaData(_metaDataMap.value(QLatin1String(_missionAltitudeName)));
    // Runs after the metadata is set and before the connection below, so the first default is not
    // taken for an altitude the operator chose.
    _setAltitudeDefaultValue();
    // A change made outside recomputeDefaultMissionAltitude comes from the operator or a file.
    // From then on _setAltitudeDefaultValue leaves the altitude alone.
    connect(&_missionAltitudeFact, &Fact::rawValueChanged, this, [this]() {
        if (!_settingDefaultAltitude) {
            _missionAltitudeChosen = true;
        }
    });
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &MissionSettingsItem::_setAltitudeDefaultValue);
    // With absolute altitudes the default is counted from the home's altitude, so a new home
    // reported by the vehicle can move it.
    connect(this, &MissionSettingsItem::flyViewHomePositionChanged, this, &MissionSettingsItem::_setAltitudeDefaultValue);

    _plannedHomePositionAltitudeFact.setMetaData(_metaDataMap.value(QLatin1String(_plannedHomePositionAltitudeName)));
    // Set before _updateAltitudeInCoordinate is connected, so the default altitude fills the field
    // without announcing a home position that has not been chosen yet.
    _plannedHomePositionAltitudeFact.setRawValue(_plannedHomePositionAltitudeFact.rawDefaultValue());

    _homePositionSpecialCase = true;

    // The choices are those of the vehicle the plan is made with; the stored value is
    // read by the controller vehicle (boat encoding), which stays for the plan.
    Vehicle* managerVehicle = _managerVehicle();
    const bool boat = managerVehicle && managerVehicle->boat();
    _missionEndActionFact.setMetaData(_metaDataMap.value(QLatin1String(boat ? _missionBoatEndActionName : _missionEndActionName)));
    // The default comes from the metadata chosen just above, so this must follow it. The fact's
    // change signals are connected further down, which keeps this first value from marking the
    // plan dirty.
    _missionEndActionFact.setRawValue(_missionEndActionFact.rawDefaultValue());

    _cameraSection.setAvailable(true);
    _speedSection.setAvailable(true);

    // A section that gains or loses commands moves the last sequence number, and with it the
    // numbers of the items that follow.
    connect(&_cameraSection, &Section::itemCountChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(&_speedSection, &Section::itemCountChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(this, &VisualMissionItem::terrainAltitudeChanged, this, &MissionSettingsItem::_setHomeAltFromTerrain);
    connect(&_cameraSection, &DirtyState::dirtyChanged, this, &MissionSettingsItem::_sectionDirtyChanged);
    connect(&_speedSection, &DirtyState::dirtyChanged, this, &MissionSettingsItem::_sectionDirtyChanged);
    connect(&_cameraSection, &CameraSection::specifiedGimbalYawChanged, this, &VisualMissionItem::specifiedGimbalYawChanged);
    connect(&_cameraSection, &CameraSection::specifiedGimbalPitchChanged, this, &VisualMissionItem::specifiedGimbalPitchChanged);
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &VisualMissionItem::specifiedFlightSpeedChanged);
    connect(this, &VisualMissionItem::coordinateChanged, this, &MissionSettingsItem::_amslEntryAltChanged);
    // The item is a single point: entry, exit, lowest and highest altitude are one value, so a
    // change of the entry altitude announces the other three.
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &VisualMissionItem::amslExitAltChanged);
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::minAMSLAltitudeChanged);
    connect(this, &VisualMissionItem::amslEntryAltChanged, this, &ComplexMissionItem::maxAMSLAltitudeChanged);
    // Together with _setCoordinateWorker this keeps the altitude field and the coordinate equal in
    // both directions. An altitude from terrain data takes this way too: it is written to the
    // field and reaches the coordinate from there.
    connect(&_plannedHomePositionAltitudeFact, &Fact::rawValueChanged, this, &MissionSettingsItem::_updateAltitudeInCoordinate);
    connect(&_missionEndActionFact, &Fact::rawValueChanged, this, &MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber);
    connect(&_missionEndActionFact, &Fact::rawValueChanged, this, &MissionSettingsItem::missionEndActionChanged);
    connect(&_missionEndActionFact, &Fact::rawValueChanged, this, [](QVariant value) {
        qCInfo(MissionSettingsComplexItemLog) << "Mission end action changed ->" << endActionToString(value.toInt());
    });
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &MissionSettingsItem::_setDirty);
    connect(&_speedSection, &SpeedSection::specifyFlightSpeedChanged, this, &MissionSettingsItem::specifyMissionFlightSpeedChanged);

    // This item's coordinate is the plan's planned home position.
    if (_missionController) {
        // Connected before the first setCoordinate below, so the controller also hears of the
        // initial home. With the controller as context object, Qt drops the connection when the
        // controller is destroyed.
        connect(this, &VisualMissionItem::coordinateChanged, _missionController, [this](const QGeoCoordinate& coordinate) {
            _missionController->_settingsItemCoordinateChanged(this, coordinate);
        });
    }

    // The signal connected below tells only of later changes, so the present vehicle is handled by
    // a direct call. An armed vehicle may already have left its home, so its reported home is
    // preferred to where it is now. If it is disarmed or has no valid home, its own position is
    // used; without either, the planned home stays unset.
    if (managerVehicle) {
        _managerVehicleChanged(managerVehicle);
        if (managerVehicle->armed() && managerVehicle->homePosition().isValid()) {
            setCoordinate(managerVehicle->homePosition());
        } else if (managerVehicle->coordinate().isValid()) {
            setCoordinate(managerVehicle->coordinate());
        }
    }
    if (_masterController) {
        connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &MissionSettingsItem::_managerVehicleChanged);
    }

    if (_missionController) {
        connect(_missionController, &MissionController::globalAltitudeModeChanged, this, &MissionSettingsItem::_setAltitudeMode);
    }
    // Comes after altitudeModeChanged is connected, so taking over the controller's mode also
    // recomputes the default altitude.
    _setAltitudeMode();
}

bool MissionSettingsItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    // The settings are saved as plain items and folded back by scanForMissionSettings.
    Q_UNUSED(complexObject)
    Q_UNUSED(sequenceNumber)
    Q_UNUSED(errorString)
    return true;
}

bool MissionSettingsItem::_boatControllerVehicle() const
{
    return _controllerVehicle && _controllerVehicle->boat();
}

Vehicle* MissionSettingsItem::_managerVehicle() const
{
    return _masterController ? _masterController->managerVehicle() : nullptr;
}

// False without a vehicle: a plan made with none keeps its end action. True only for a known
// vehicle that is neither a multirotor nor a boat.
bool MissionSettingsItem::_noEndActionVehicle() const
{
    Vehicle* vehicle = _managerVehicle();
    return vehicle && !vehicle->multiRotor() && !vehicle->boat();
}

void MissionSettingsItem::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The fly-view home is the home that the plan's vehicle reports.
    disconnect(_homePositionConnection);
    // The previous vehicle's connection is already gone, so its home no longer arrives here. With
    // a null vehicle the last fly-view home is kept, as it is when the new vehicle has no valid
    // home yet.
    if (managerVehicle) {
        _homePositionConnection = connect(managerVehicle, &Vehicle::homePositionChanged, this, &MissionSettingsItem::_updateHomePosition);
        if (managerVehicle->homePosition().isValid()) {
            setFlyViewHomePosition(managerVehicle->homePosition());
        }
    }
}

// ---- planned home position

QGeoCoordinate MissionSettingsItem::_withPlannedAltitude(QGeoCoordinate coordinate) const
{
    // A position without an altitude (a vehicle that does not know its own, a click) is at
    // the altitude the field shows: the home item, the items above it and the plan's
    // exports all take that one.
    if (coordinate.isValid() && std::isnan(coordinate.altitude())) {
        // A position with latitude and longitude alone is valid in Qt, with NaN as its altitude.
        // With 50 in the field, a click on the map becomes that point at 50. An invalid position
        // is returned unchanged.
        coordinate.setAltitude(_plannedHomePositionAltitudeFact.rawValue().toDouble());
    }
    return coordinate;
}

void MissionSettingsItem::_setCoordinateWorker(QGeoCoordinate coordinate)
{
    coordinate = _withPlannedAltitude(coordinate);
    if (coordinate != _plannedHomePositionCoordinate) {
        _plannedHomePositionCoordinate = coordinate;
        // The altitude field shows the altitude the position now has (the vehicle's, where
        // the plan is begun at a vehicle), as the home item and the plan file take it; a
        // position without one keeps the field's.
        if (!std::isnan(coordinate.altitude())) {
            // The coordinate must be stored before this line, because setting the fact calls
            // _updateAltitudeInCoordinate at once. For a new position at 120 with 50 in the field,
            // the slot compares 120 with the stored 120 and stays silent, so coordinateChanged
            // goes out once, below. In the other order it would first announce the old position at
            // the new altitude.
            _plannedHomePositionAltitudeFact.setRawValue(coordinate.altitude());
        }
        emit coordinateChanged(coordinate);
        emit exitCoordinateChanged(coordinate);
    }
}

void MissionSettingsItem::setInitialHomePosition(const QGeoCoordinate& coordinate)
{
    _setCoordinateWorker(coordinate);
}

void MissionSettingsItem::setInitialHomePositionFromUser(const QGeoCoordinate& coordinate)
{
    _setCoordinateWorker(coordinate);
}

void MissionSettingsItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    // The completed position is compared, not the one passed in. With the home at 50, a click on
    // the same point without an altitude becomes 50 and counts as no change.
    if (_withPlannedAltitude(coordinate) != _plannedHomePositionCoordinate) {
        _setCoordinateWorker(coordinate);
    }
}

void MissionSettingsItem::followVehicle(const QGeoCoordinate& coordinate)
{
    // The flag is up while setCoordinate sends its signals. The earlier value is put back rather
    // than false, so a nested call does not end the outer one's following.
    const bool following = _followingVehicle;
    _followingVehicle = true;
    setCoordinate(coordinate);
    _followingVehicle = following;
}

void MissionSettingsItem::_updateAltitudeInCoordinate(QVariant value)
{
    const double newAltitude = value.toDouble();
    const double altitude = _plannedHomePositionCoordinate.altitude();
    // The comparison stops the circle between field and coordinate: an altitude that
    // _setCoordinateWorker has just stored is found equal here and not announced again. If no home
    // is set yet, the altitude is still stored and announced, in a coordinate that has no valid
    // latitude and longitude.
    if (std::isnan(altitude) || !qFuzzyCompare(altitude, newAltitude)) {
        _plannedHomePositionCoordinate.setAltitude(newAltitude);
        emit coordinateChanged(_plannedHomePositionCoordinate);
        emit exitCoordinateChanged(_plannedHomePositionCoordinate);
    }
}

void MissionSettingsItem::_setHomeAltFromTerrain(double terrainAltitude)
{
    // NaN stands for an unknown terrain height; the altitude in the field then stays.
    if (!std::isnan(terrainAltitude)) {
        _plannedHomePositionAltitudeFact.setRawValue(terrainAltitude);
    }
}

// This is the home the vehicle reports, kept apart from the planned home. Within this class it
// only serves as the base of the default altitude, and changing it does not move the plan.
void MissionSettingsItem::setFlyViewHomePosition(const QGeoCoordinate& coordinate)
{
    if (coordinate != _flyViewHomePosition) {
        _flyViewHomePosition = coordinate;
        emit flyViewHomePositionChanged(coordinate);
    }
}

void MissionSettingsItem::_updateHomePosition(QGeoCoordinate homePosition)
{
    setFlyViewHomePosition(homePosition);
}

// ---- mission altitude

void MissionSettingsItem::_setAltitudeDefaultValue()
{
    // An altitude the operator typed (or a file gave) stays through a change of frame or
    // of the home: only the default follows them.
    if (_missionAltitudeChosen) {
        return;
    }
    // Once the mission has items, a change of frame or home no longer changes the altitude, even
    // if nobody chose it. Without a controller the default is recomputed each time.
    if (!_missionController || _missionController->isEmpty()) {
        recomputeDefaultMissionAltitude();
    }
}

// Sets the altitude to the default whether or not one was chosen, and lets it follow frame and
// home again. Callers that must respect a chosen altitude go through _setAltitudeDefaultValue.
void MissionSettingsItem::recomputeDefaultMissionAltitude()
{
    PlanViewSettings* planView = planViewSettings();
    const double defaultAltitude = planView ? planView->defaultMissionItemAltitude()->rawValue().toDouble() : 0;
    double altitude = defaultAltitude;
    // An absolute altitude needs the home's altitude added. With a default of 50 and a reported
    // home at 488 the result is 538. The planned home stands in when the vehicle has reported
    // none; if neither altitude is known, the result is 0. In the other modes the 50 is used as it
    // is.
    if (altitudeMode() == OrvaneQmlGlobal::AltitudeModeAbsolute) {
        if (_flyViewHomePosition.isValid() && !std::isnan(_flyViewHomePosition.altitude())) {
            altitude = _flyViewHomePosition.altitude() + defaultAltitude;
        } else if (_plannedHomePositionCoordinate.isValid() && !std::isnan(_plannedHomePositionCoordinate.altitude())) {
            altitude = _plannedHomePositionCoordinate.altitude() + defaultAltitude;
        } else {
            altitude = 0;
        }
    }
    // Held around the write so that the slot on the altitude fact does not record the default as a
    // chosen altitude.
    _settingDefaultAltitude = true;
    _missionAltitudeFact.setRawValue(altitude);
    _settingDefaultAltitude = false;
    _missionAltitudeChosen = false;
}

void MissionSettingsItem::_setAltitudeMode()
{
    if (_missionController) {
        setAltitudeMode(_missionController->globalAltitudeMode());
    }
}

// ---- dirty state and sequence numbers

void MissionSettingsItem::setDirty(bool dirty)
{
    if (dirty == this->dirty()) {
        return;
    }
    // Clearing goes down to both sections, but setting does not: an edit elsewhere in this item
    // leaves them clean. The dirtyChanged(false) they send back is ignored by
    // _sectionDirtyChanged.
    if (!dirty) {
        _speedSection.setDirty(false);
        _cameraSection.setDirty(false);
    }
    DirtyState::setDirty(dirty);
}

void MissionSettingsItem::_setDirty()
{
    setDirty(true);
}

void MissionSettingsItem::_sectionDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed up. One section becoming clean says nothing about the
    // other or about this item's own values.
    if (dirty) {
        setDirty(true);
    }
}

void MissionSettingsItem::_setDirtyAndUpdateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
    setDirty(true);
}

void MissionSettingsItem::setSequenceNumber(int sequenceNumber)
{
    // Renumbering is not an edit, so the dirty flag is left alone. The last number moves with the
    // first and is announced with it.
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// The home waypoint takes _sequenceNumber itself and each section command one number more.
// Starting at 0 with two camera commands and one speed command this gives 3, so the next item
// starts at 4. The count has to agree with what appendMissionItems creates.
int MissionSettingsItem::lastSequenceNumber() const
{
    return _sequenceNumber + _cameraSection.itemCount() + _speedSection.itemCount();
}

// ---- end action

MissionSettingsItem::MissionEndAction MissionSettingsItem::_missionEndAction() const
{
    bool ok = false;
    int value = _missionEndActionFact.rawValue().toInt(&ok);
    if (!ok) {
        qWarning() << "Mission land action fact conversion error";
        value = Hold;
    }
    // On a boat the stored 1 stands for ReturnToLaunch; other numbers are the enum's own. Code
    // that acts on the choice must go through this method instead of reading the fact.
    if (value == 1 && _boatControllerVehicle()) {
        return ReturnToLaunch;
    }
    return static_cast<MissionEndAction>(value);
}

void MissionSettingsItem::setMissionEndAction(const MissionEndAction& action)
{
    // An action that is already selected writes nothing, so scanning a plan does not touch the
    // fact without need.
    if (action == _missionEndAction()) {
        return;
    }
    // The reverse of the translation in _missionEndAction: on a boat ReturnToLaunch is stored as 1
    // and reads back as ReturnToLaunch.
    const int value = (action == ReturnToLaunch && _boatControllerVehicle()) ? 1 : action;
    qCDebug(MissionSettingsComplexItemLog) << "Changing mission end action to: "
                                           << QMetaEnum::fromType<MissionEndAction>().valueToKey(value);
    _missionEndActionFact.setRawValue(value);
}

// ---- mission items

void MissionSettingsItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    // The commands are gathered in a list of their own so that the group tag is put on them alone,
    // not on what the caller's list already holds.
    QList<MissionItem*> own;
    // The home is written first, with an altitude above sea level, as MAV_FRAME_GLOBAL requires.
    // save and addMissionEndAction both rely on it being the first item.
    own.append(new MissionItem(_sequenceNumber, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL,
                               0, 0, 0, 0,
                               _plannedHomePositionCoordinate.latitude(), _plannedHomePositionCoordinate.longitude(),
                               _plannedHomePositionAltitudeFact.rawValue().toDouble(),
                               true, false, missionItemParent));
    int seqNum = _sequenceNumber + 1;
    // Camera commands come before speed commands, the same order in which scanForMissionSettings
    // looks for them.
    _cameraSection.appendSectionItems(own, missionItemParent, seqNum);
    _speedSection.appendSectionItems(own, missionItemParent, seqNum);
    for (MissionItem* item : own) {
        item->setGroupTag(groupTag);
    }
    items.append(own);
}

void MissionSettingsItem::save(QJsonArray& missionItems)
{
    // The planned home position is kept by the plan itself: only the section items go
    // into the item array.
    QList<MissionItem*> items;
    appendMissionItems(items, this, 0);
    for (int i = 0; i < items.count(); ++i) {
        // Index 0 is the home waypoint. With two camera commands and one speed command, four items
        // are made and three are saved.
        if (i > 0) {
            QJsonObject itemObject;
            items[i]->save(itemObject);
            missionItems.append(itemObject);
        }
        // The items are children of this object and needed only for writing. Without this, those
        // of each save would stay until the settings item itself is destroyed.
        items[i]->deleteLater();
    }
}

// Appends at most one command, numbered with seqNum as given. Returns true only if it did; on
// false the number is still free and the list is unchanged.
bool MissionSettingsItem::addMissionEndAction(QList<MissionItem*>& items, int seqNum, QObject* missionItemParent, int groupTag)
{
    const int selected = _missionEndActionFact.rawValue().toInt();
    Vehicle* managerVehicle = _managerVehicle();
    qCInfo(MissionSettingsComplexItemLog) << "addMissionEndAction: selected =" << endActionToString(selected)
                                          << "managerVehicle =" << managerVehicle
                                          << "multiRotor =" << (managerVehicle && managerVehicle->multiRotor())
                                          << "boat =" << (managerVehicle && managerVehicle->boat());

    // The raw number above is for the log only. The decision uses the translated action, so that a
    // boat's stored 1 is treated as a return.
    const MissionEndAction action = _missionEndAction();
    // The mission settings editor says so where the plan is edited (and shows no end
    // action for such a vehicle): nothing is told here, where every save, upload and
    // recalculation passes.
    if (_noEndActionVehicle()) {
        qCInfo(MissionSettingsComplexItemLog) << "Not multirotor/boat, not appending end action";
        return false;
    }

    // A mission whose last command already returns or lands gets no second ending, whatever action
    // is selected. Such a command earlier in the list does not count.
    if (!items.isEmpty()) {
        const MAV_CMD lastCommand = items.last()->command();
        if (lastCommand == MAV_CMD_NAV_RETURN_TO_LAUNCH || lastCommand == MAV_CMD_NAV_LAND) {
            qCDebug(MissionSettingsComplexItemLog) << "Already contains end action";
            return false;
        }
    }

    MissionItem* item = nullptr;
    switch (action) {
    case ReturnToLaunch:
        qCDebug(MissionSettingsComplexItemLog) << "Appending end action RTL seqNum" << seqNum;
        item = new MissionItem(seqNum, MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION,
                               0, 0, 0, 0, 0, 0, 0,
                               true, false, missionItemParent);
        break;
    case Land: {
        qCDebug(MissionSettingsComplexItemLog) << "Appending end action Land seqNum" << seqNum;
        // Land where the last waypoint is. Without one the mission has no place to land
        // at: rather than landing at an unrelated item's parameters (0, 0 for most
        // commands), nothing is appended and the user is told.
        const MissionItem* lastWaypoint = nullptr;
        // Searches backwards and stops before index 0, because the home is a waypoint too and
        // would otherwise become the landing place. For home, takeoff, waypoint, camera command,
        // it finds the waypoint at index 2.
        for (int i = items.count() - 1; i >= 1; --i) {
            if (items[i]->command() == MAV_CMD_NAV_WAYPOINT) {
                lastWaypoint = items[i];
                break;
            }
        }
        if (lastWaypoint) {
            const QGeoCoordinate landAt = lastWaypoint->coordinate();
            // The altitude 0 is relative to home, whatever frame the waypoint uses; only its
            // latitude and longitude are taken over.
            item = new MissionItem(seqNum, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL_RELATIVE_ALT,
                                   0, 0, 0, 0, landAt.latitude(), landAt.longitude(), 0,
                                   true, false, missionItemParent);
        } else if (items.count() > 1) {
            qCWarning(MissionSettingsComplexItemLog) << "Land end action without a waypoint to land at, not appended";
            FactEnvironment::instance()->showAppMessage(
                tr("The mission end action 'Land' needs a waypoint to land at. The mission has none, so no landing was added."),
                QString());
        }
        break;
    }
    // Holding needs no command: item stays null and the method returns false below.
    case Hold:
        qCDebug(MissionSettingsComplexItemLog) << "Appending end action Hold seqNum" << seqNum;
        break;
    }

    if (!item) {
        return false;
    }
    item->setGroupTag(groupTag);
    items.append(item);
    return true;
}

// Tells what is selected, not what will be written: it stays true when addMissionEndAction adds
// nothing because the mission already ends with a landing.
bool MissionSettingsItem::endActionReturns() const
{
    return !_noEndActionVehicle() && _missionEndAction() == ReturnToLaunch;
}

bool MissionSettingsItem::scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex)
{
    qCDebug(MissionSettingsComplexItemLog) << "scanForMissionSettings" << "count:scanIndex" << visualItems->count() << scanIndex;

    bool foundSettings = _cameraSection.scanForSection(visualItems, scanIndex);
    // The call stands to the left of the || so that the speed section is scanned even when the
    // camera section found something.
    foundSettings = _speedSection.scanForSection(visualItems, scanIndex) || foundSettings;

    // For such a vehicle a trailing return or land command stays in the list as an ordinary item,
    // since addMissionEndAction would not create it again.
    if (_noEndActionVehicle()) {
        return foundSettings;
    }
    if (visualItems->count() < 2) {
        return foundSettings;
    }

    // Taken after both section scans, so that it fits whatever they left in the list.
    const int lastIndex = visualItems->count() - 1;
    MissionItem* last = Section::simpleItemRecord(visualItems, lastIndex);
    // From here on the list decides: an earlier selection is replaced, and a plan that does not
    // end with a return or land command gets Hold.
    if (!last) {
        qCInfo(MissionSettingsComplexItemLog) << "scanForMissionSettings" << "no last item, overriding end action to Hold";
        setMissionEndAction(Hold);
    } else if (last->command() == MAV_CMD_NAV_RETURN_TO_LAUNCH) {
        qCDebug(MissionSettingsComplexItemLog) << "scanForMissionSettings" << "last item is RTL, setting end action to ReturnToLaunch";
        setMissionEndAction(ReturnToLaunch);
        // The command now lives on as the selection, and addMissionEndAction writes it again. It
        // is removed here so that it does not also stand in the list as an item.
        Section::removeScannedItem(visualItems, lastIndex);
    } else if (last->command() == MAV_CMD_NAV_LAND) {
        qCDebug(MissionSettingsComplexItemLog) << "scanForMissionSettings" << "last item is LAND, setting end action to Land";
        setMissionEndAction(Land);
        // Only the choice is kept, not the command's own coordinate: addMissionEndAction takes the
        // landing place from the last waypoint when it creates the command again.
        Section::removeScannedItem(visualItems, lastIndex);
    } else {
        qCInfo(MissionSettingsComplexItemLog) << "scanForMissionSettings" << "last item is a waypoint, overriding end action to Hold";
        setMissionEndAction(Hold);
    }
    // Reports only whether a section found its commands; an end action taken from the list does
    // not make it true.
    return foundSettings;
}
