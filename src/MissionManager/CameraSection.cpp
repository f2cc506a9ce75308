/*
 * Translates camera settings into mission commands and back. appendSectionItems writes mode,
 * gimbal and action in that order, and scanForSection recognises the same commands in a loaded
 * mission, moves their values into the facts and takes them out of the list. The append and scan
 * methods form pairs whose parameters must agree, or a saved mission comes back as loose items.
 * itemCount must match what is appended. Changes of the facts and of the two specify flags flow
 * through slots that report item count, dirty state and whether anything is specified.
 */
#include "CameraSection.h"

#include "ClassMetaData.h"
#include "OrvLoggingCategory.h"
#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(CameraSectionLog, "CameraSectionLog")

QMap<QString, FactMetaData*> CameraSection::_metaDataMap;

namespace {

// DO_SET_CAM_TRIGG_DIST with every parameter 0: distance triggering ends.
bool isStopTriggerDistance(const MissionItem* item)
{
    // A null item gives false, so callers can pass the result of simpleItemRecord without checking
    // it.
    return item && item->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST
            && item->param1() == 0 && item->param2() == 0 && item->param3() == 0 && item->param4() == 0
            && item->param5() == 0 && item->param6() == 0 && item->param7() == 0;
}

} // namespace

CameraSection::CameraSection(PlanMasterController* masterController, QObject* parent)
    : Section(masterController, parent)
    , _gimbalYawFact(0, QLatin1String(_gimbalYawName), FactMetaData::Double)
    , _gimbalPitchFact(0, QLatin1String(_gimbalPitchName), FactMetaData::Double)
    , _cameraActionFact(0, QLatin1String(_cameraActionName), FactMetaData::Double)
    , _cameraPhotoIntervalDistanceFact(0, QLatin1String(_cameraPhotoIntervalDistanceName), FactMetaData::Double)
    , _cameraPhotoIntervalTimeFact(0, QLatin1String(_cameraPhotoIntervalTimeName), FactMetaData::Uint32)
    , _cameraModeFact(0, QLatin1String(_cameraModeName), FactMetaData::Uint32)
{
    // The map is static and shared by all camera sections; the first one built loads it. Its
    // contents get a class-wide owner instead of this object, as later sections still use them
    // after this one is gone.
    if (_metaDataMap.isEmpty()) {
        // Makes the compiled-in JSON available; it has to run before the file is read on the next
        // line.
        Q_INIT_RESOURCE(MissionCommands);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSection.FactMetaData.json"), classMetaDataOwner());
    }

    _gimbalPitchFact.setMetaData(_metaDataMap.value(QLatin1String(_gimbalPitchName)));
    _gimbalYawFact.setMetaData(_metaDataMap.value(QLatin1String(_gimbalYawName)));
    _cameraActionFact.setMetaData(_metaDataMap.value(QLatin1String(_cameraActionName)));
    _cameraPhotoIntervalDistanceFact.setMetaData(_metaDataMap.value(QLatin1String(_cameraPhotoIntervalDistanceName)));
    _cameraPhotoIntervalTimeFact.setMetaData(_metaDataMap.value(QLatin1String(_cameraPhotoIntervalTimeName)));
    _cameraModeFact.setMetaData(_metaDataMap.value(QLatin1String(_cameraModeName)));

    // Defaults are set before the connections below, so filling them in does not mark a new
    // section dirty.
    _gimbalPitchFact.setRawValue(_gimbalPitchFact.rawDefaultValue());
    _gimbalYawFact.setRawValue(_gimbalYawFact.rawDefaultValue());
    _cameraActionFact.setRawValue(_cameraActionFact.rawDefaultValue());
    _cameraPhotoIntervalDistanceFact.setRawValue(_cameraPhotoIntervalDistanceFact.rawDefaultValue());
    _cameraPhotoIntervalTimeFact.setRawValue(_cameraPhotoIntervalTimeFact.rawDefaultValue());
    _cameraModeFact.setRawValue(_cameraModeFact.rawDefaultValue());

    connect(this, &CameraSection::specifyGimbalChanged,         this, &CameraSection::_specifyChanged);
    connect(this, &CameraSection::specifyCameraModeChanged,     this, &CameraSection::_specifyChanged);
    // The action needs its own slot because it alone among the facts decides how many mission
    // items there are.
    connect(&_cameraActionFact, &Fact::valueChanged,            this, &CameraSection::_cameraActionChanged);
    connect(&_gimbalPitchFact, &Fact::valueChanged,             this, &CameraSection::_dirtyIfSpecified);
    connect(&_gimbalYawFact, &Fact::valueChanged,               this, &CameraSection::_dirtyIfSpecified);
    connect(&_cameraPhotoIntervalDistanceFact, &Fact::valueChanged, this, &CameraSection::_setDirty);
    connect(&_cameraPhotoIntervalTimeFact, &Fact::valueChanged, this, &CameraSection::_setDirty);
    connect(&_cameraModeFact, &Fact::valueChanged,              this, &CameraSection::_setDirty);
    connect(this, &CameraSection::specifyGimbalChanged,         this, &CameraSection::_setDirty);
    connect(this, &CameraSection::specifyCameraModeChanged,     this, &CameraSection::_setDirty);
    connect(&_gimbalYawFact, &Fact::valueChanged,               this, &CameraSection::_updateSpecifiedGimbalYaw);
    connect(&_gimbalPitchFact, &Fact::valueChanged,             this, &CameraSection::_updateSpecifiedGimbalPitch);
}

void CameraSection::_setDirty()
{
    setDirty(true);
}

// Angles are written to the mission only while the gimbal is specified, so editing them otherwise
// changes nothing that would be saved.
void CameraSection::_dirtyIfSpecified()
{
    if (_specifyGimbal) {
        setDirty(true);
    }
}

// The count is announced even when it stays the same, as in a change from one photo to video,
// where it is 1 before and after.
void CameraSection::_setDirtyAndUpdateItemCount()
{
    emit itemCountChanged(itemCount());
    setDirty(true);
}

void CameraSection::_specifyChanged()
{
    _setDirtyAndUpdateItemCount();
    _updateSettingsSpecified();
}

void CameraSection::_cameraActionChanged()
{
    _setDirtyAndUpdateItemCount();
    _updateSettingsSpecified();
}

// Compares with the last announced state and signals only when that flips: adding a gimbal to a
// section that already takes photos sends nothing.
void CameraSection::_updateSettingsSpecified()
{
    const bool specified = _specifyGimbal || _specifyCameraMode
            || _cameraActionFact.rawValue().toInt() != CameraActionNone;
    if (specified != _settingsSpecified) {
        _settingsSpecified = specified;
        emit settingsSpecifiedChanged(specified);
    }
}

// While the gimbal is not specified the reported yaw is NaN whatever the fact holds, so there is
// no change to announce.
void CameraSection::_updateSpecifiedGimbalYaw()
{
    if (_specifyGimbal) {
        emit specifiedGimbalYawChanged(specifiedGimbalYaw());
    }
}

void CameraSection::_updateSpecifiedGimbalPitch()
{
    if (_specifyGimbal) {
        emit specifiedGimbalPitchChanged(specifiedGimbalPitch());
    }
}

// The flag is set before the signals go out because the connected slots read it to count items.
// The angles are announced as well, since switching the flag turns them from NaN into the fact
// values or back.
void CameraSection::setSpecifyGimbal(bool specifyGimbal)
{
    if (specifyGimbal != _specifyGimbal) {
        _specifyGimbal = specifyGimbal;
        emit specifyGimbalChanged(specifyGimbal);
        emit specifiedGimbalYawChanged(specifiedGimbalYaw());
        emit specifiedGimbalPitchChanged(specifiedGimbalPitch());
    }
}

void CameraSection::setSpecifyCameraMode(bool specifyCameraMode)
{
    if (specifyCameraMode != _specifyCameraMode) {
        _specifyCameraMode = specifyCameraMode;
        emit specifyCameraModeChanged(specifyCameraMode);
    }
}

// Making the section available is refused silently for a boat: the state stays and no signal is
// sent. Without a vehicle the request is granted.
void CameraSection::setAvailable(bool available)
{
    if (available == _available) {
        return;
    }
    // A boat carries no camera section.
    Vehicle* vehicle = _controllerVehicle();
    if (available && vehicle && vehicle->boat()) {
        return;
    }
    _available = available;
    emit availableChanged(available);
}

bool CameraSection::cameraModeSupported() const
{
    // A mode that is already specified counts as supported whatever the firmware reports.
    // Otherwise the vehicle's list of mission commands decides, and no vehicle means no support.
    if (_specifyCameraMode) {
        return true;
    }
    Vehicle* vehicle = _controllerVehicle();
    if (!vehicle || !vehicle->firmwarePlugin()) {
        return false;
    }
    return vehicle->firmwarePlugin()->supportedMissionCommands(vehicle).contains(MAV_CMD_SET_CAMERA_MODE);
}

// NaN means that this item asks for no angle; 0 could not say so because it is a valid angle.
double CameraSection::specifiedGimbalYaw() const
{
    return _specifyGimbal ? _gimbalYawFact.rawValue().toDouble() : qQNaN();
}

double CameraSection::specifiedGimbalPitch() const
{
    return _specifyGimbal ? _gimbalPitchFact.rawValue().toDouble() : qQNaN();
}

// Has to agree with appendSectionItems, which numbers the items one after the other. A mode, a
// gimbal and the end of photo taking make 1 + 2 + 2 = 5.
int CameraSection::itemCount() const
{
    int count = 0;
    if (_specifyCameraMode) {
        count++;
    }
    if (_specifyGimbal) {
        // One item to take control of the gimbal and one for the angles.
        count += 2;
    }
    switch (_cameraActionFact.rawValue().toInt()) {
    case CameraActionNone:
        break;
    case StopTakingPhotos:
        // Distance triggering and image capture are ended by separate commands, see
        // appendStopTakingPhotos.
        count += 2;
        break;
    default:
        count++;
        break;
    }
    return count;
}

// seqNum is the number of the next free item and is advanced for each one added. Starting at 10, a
// mode, a gimbal and a single photo take 10, 11, 12 and 13, and the caller gets 14 back. The
// helpers below expect seqNum before the parent, the reverse of the order here.
void CameraSection::appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum)
{
    const double nan = qQNaN();
    // The mode goes first so that it is already set when the capture command of the action below
    // is reached. The NaN in the third parameter is what _scanSetCameraMode looks for.
    if (_specifyCameraMode) {
        items.append(new MissionItem(seqNum++, MAV_CMD_SET_CAMERA_MODE, MAV_FRAME_MISSION,
                                     0, _cameraModeFact.rawValue().toDouble(), nan, nan, nan, nan, nan,
                                     true, false, missionItemParent));
    }
    if (_specifyGimbal) {
        appendAcquireGimbalAndSetPitchYaw(items, seqNum, missionItemParent,
                                          static_cast<float>(_gimbalPitchFact.rawValue().toDouble()),
                                          static_cast<float>(_gimbalYawFact.rawValue().toDouble()));
    }

    switch (_cameraActionFact.rawValue().toInt()) {
    case TakePhotosIntervalTime:
        // Third parameter 0 means to keep taking pictures at the interval in the second. The
        // single photo further down uses the same command with interval 0 and count 1, which is
        // how the scan methods tell the two apart.
        items.append(new MissionItem(seqNum++, MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION,
                                     0, _cameraPhotoIntervalTimeFact.rawValue().toUInt(), 0, nan, nan, nan, nan,
                                     true, false, missionItemParent));
        break;
    case TakePhotoIntervalDistance: {
        // A distance of 0 (only ever read from a mission, the editor asks for at
        // least 0.1 m) ends distance triggering: it goes back as it came, without
        // the shot that starting the triggering takes at once.
        const double distance = _cameraPhotoIntervalDistanceFact.rawValue().toDouble();
        items.append(new MissionItem(seqNum++, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION,
                                     distance, 0, distance > 0 ? 1 : 0, 0, 0, 0, 0,
                                     true, false, missionItemParent));
        break;
    }
    case StopTakingPhotos:
        appendStopTakingPhotos(items, seqNum, missionItemParent);
        break;
    case TakeVideo:
        // _scanTakeVideo compares with this same 0.2; changing it in one place only would keep
        // saved video actions from being recognised.
        items.append(new MissionItem(seqNum++, MAV_CMD_VIDEO_START_CAPTURE, MAV_FRAME_MISSION,
                                     0, 0.2, nan, nan, nan, nan, nan,
                                     true, false, missionItemParent));
        break;
    case StopTakingVideo:
        appendStopTakingVideo(items, seqNum, missionItemParent);
        break;
    case TakePhoto:
        items.append(new MissionItem(seqNum++, MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION,
                                     0, 0, 1, 0, nan, nan, nan,
                                     true, false, missionItemParent));
        break;
    default:
        break;
    }
}

// Both commands are sent because the section does not know whether an earlier item started
// triggering by distance or by time. The first must keep all parameters at 0, and the second must
// follow it directly, for scanStopTakingPhotos to find the pair.
void CameraSection::appendStopTakingPhotos(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent)
{
    const double nan = qQNaN();
    items.append(new MissionItem(seqNum++, MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION,
                                 0, 0, 0, 0, 0, 0, 0,
                                 true, false, missionItemParent));
    items.append(new MissionItem(seqNum++, MAV_CMD_IMAGE_STOP_CAPTURE, MAV_FRAME_MISSION,
                                 0, nan, nan, nan, nan, nan, nan,
                                 true, false, missionItemParent));
}

void CameraSection::appendStopTakingVideo(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent)
{
    const double nan = qQNaN();
    items.append(new MissionItem(seqNum++, MAV_CMD_VIDEO_STOP_CAPTURE, MAV_FRAME_MISSION,
                                 0, nan, nan, nan, nan, nan, nan,
                                 true, false, missionItemParent));
}

// Control is requested before the angles are sent, so the gimbal manager already accepts commands
// from the mission. _scanGimbal expects the two items next to each other in this order.
void CameraSection::appendAcquireGimbalAndSetPitchYaw(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent, float pitch, float yaw)
{
    const double nan = qQNaN();
    // Primary control for the mission's own system and component, secondary left as it is.
    items.append(new MissionItem(seqNum++, MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE, MAV_FRAME_MISSION,
                                 -2, -2, -1, -1, 0, 0, 0,
                                 true, false, missionItemParent));
    // The rates are NaN, so only the angles are commanded.
    items.append(new MissionItem(seqNum++, MAV_CMD_DO_GIMBAL_MANAGER_PITCHYAW, MAV_FRAME_MISSION,
                                 pitch, yaw, nan, nan, 0, 0, 0,
                                 true, false, missionItemParent));
}

// Both items are checked before anything is changed. If the second is not the angle command, the
// first stays in the list as an item of its own.
bool CameraSection::_scanGimbal(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* configure = simpleItemRecord(visualItems, scanIndex);
    // Only a request for the mission's own system and component is taken over; a configure command
    // with other ids would not be written back the same way.
    if (!configure || configure->command() != MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE
            || configure->param1() != -2 || configure->param2() != -2) {
        return false;
    }
    MissionItem* pitchYaw = simpleItemRecord(visualItems, scanIndex + 1);
    if (!pitchYaw || pitchYaw->command() != MAV_CMD_DO_GIMBAL_MANAGER_PITCHYAW) {
        return false;
    }
    setSpecifyGimbal(true);
    _gimbalPitchFact.setRawValue(pitchYaw->param1());
    _gimbalYawFact.setRawValue(pitchYaw->param2());
    // The same index twice is intended: with the pair at 4 and 5, removing the first moves the
    // second to 4.
    removeScannedItem(visualItems, scanIndex);
    removeScannedItem(visualItems, scanIndex);
    return true;
}

// The count of 1 with interval 0 marks a single picture; a count of 0 is left to
// _scanTakePhotosIntervalTime.
bool CameraSection::_scanTakePhoto(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_IMAGE_START_CAPTURE
            || item->param1() != 0 || item->param2() != 0 || item->param3() != 1) {
        return false;
    }
    _cameraActionFact.setRawValue(TakePhoto);
    removeScannedItem(visualItems, scanIndex);
    return true;
}

bool CameraSection::_scanTakePhotosIntervalTime(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    // Written as a negated comparison so that NaN is refused too, because NaN >= 1 is false. An
    // interval of 0.5 is refused as well and stays a separate item.
    if (!item || item->command() != MAV_CMD_IMAGE_START_CAPTURE
            || item->param1() != 0 || !(item->param2() >= 1) || item->param3() != 0) {
        return false;
    }
    _cameraActionFact.setRawValue(TakePhotosIntervalTime);
    _cameraPhotoIntervalTimeFact.setRawValue(item->param2());
    removeScannedItem(visualItems, scanIndex);
    return true;
}

// Recognises the pair written by appendStopTakingPhotos. It does not touch the action fact, so
// with removeScannedItems false it is a pure test; scanForSection sets the action itself.
bool CameraSection::scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    if (!isStopTriggerDistance(simpleItemRecord(visualItems, scanIndex))) {
        return false;
    }
    MissionItem* stopCapture = simpleItemRecord(visualItems, scanIndex + 1);
    if (!stopCapture || stopCapture->command() != MAV_CMD_IMAGE_STOP_CAPTURE || stopCapture->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        removeScannedItem(visualItems, scanIndex);
        removeScannedItem(visualItems, scanIndex);
    }
    return true;
}

bool CameraSection::_scanTriggerStartDistance(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    // Accepts only what appendSectionItems writes for a distance above 0, which includes the
    // immediate first shot in the third parameter. The negated comparison also refuses NaN, and a
    // distance of 0 is left to _scanTriggerStopDistance.
    if (!item || item->command() != MAV_CMD_DO_SET_CAM_TRIGG_DIST
            || !(item->param1() > 0) || item->param2() != 0 || item->param3() != 1
            || item->param4() != 0 || item->param5() != 0 || item->param6() != 0 || item->param7() != 0) {
        return false;
    }
    _cameraActionFact.setRawValue(TakePhotoIntervalDistance);
    _cameraPhotoIntervalDistanceFact.setRawValue(item->param1());
    removeScannedItem(visualItems, scanIndex);
    return true;
}

// Matches the lone stop command. It has to be tried after scanStopTakingPhotos, whose pair begins
// with the same command; in the reverse order the image stop would be left behind in the list.
bool CameraSection::_scanTriggerStopDistance(QmlObjectListModel* visualItems, int scanIndex)
{
    if (!isStopTriggerDistance(simpleItemRecord(visualItems, scanIndex))) {
        return false;
    }
    // Distance 0: appended again as this same stop, see appendSectionItems.
    _cameraActionFact.setRawValue(TakePhotoIntervalDistance);
    _cameraPhotoIntervalDistanceFact.setRawValue(0.0);
    removeScannedItem(visualItems, scanIndex);
    return true;
}

bool CameraSection::_scanTakeVideo(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_VIDEO_START_CAPTURE || item->param1() != 0 || item->param2() != 0.2) {
        return false;
    }
    _cameraActionFact.setRawValue(TakeVideo);
    removeScannedItem(visualItems, scanIndex);
    return true;
}

// Like scanStopTakingPhotos it leaves the action fact alone, and it changes the list only when
// asked to.
bool CameraSection::scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_VIDEO_STOP_CAPTURE || item->param1() != 0) {
        return false;
    }
    if (removeScannedItems) {
        removeScannedItem(visualItems, scanIndex);
    }
    return true;
}

bool CameraSection::_scanSetCameraMode(QmlObjectListModel* visualItems, int scanIndex)
{
    MissionItem* item = simpleItemRecord(visualItems, scanIndex);
    if (!item || item->command() != MAV_CMD_SET_CAMERA_MODE || item->param1() != 0 || !qIsNaN(item->param3())) {
        return false;
    }
    const double mode = item->param2();
    // NaN differs from all three numbers, so it is refused here as well.
    if (mode != 0 && mode != 1 && mode != 2) {
        return false;
    }
    setSpecifyCameraMode(true);
    _cameraModeFact.setRawValue(mode);
    removeScannedItem(visualItems, scanIndex);
    return true;
}

// Consumes the camera commands that start at scanIndex. They may come in any order, but each kind
// is taken at most once, and the first item that does not fit ends the scan. With mode, gimbal
// pair, photo and a waypoint from index 3 on, four items are removed and the waypoint ends up at
// 3.
bool CameraSection::scanForSection(QmlObjectListModel* visualItems, int scanIndex)
{
    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection visualItems->count():scanIndex;" << visualItems->count() << scanIndex;

    if (!_available || scanIndex >= visualItems->count()) {
        return false;
    }

    bool foundGimbal = false;
    bool foundCameraAction = false;
    bool foundCameraMode = false;
    // scanIndex is never advanced: each hit removes its items, which brings the next candidate to
    // the same index. The loop ends because each round either removes something or breaks.
    while (scanIndex < visualItems->count()) {
        if (!foundGimbal && _scanGimbal(visualItems, scanIndex)) {
            foundGimbal = true;
            continue;
        }
        if (!foundCameraAction) {
            bool found = _scanTakePhoto(visualItems, scanIndex) || _scanTakePhotosIntervalTime(visualItems, scanIndex);
            // The stop-photos pair is tried before the lone distance stop, see
            // _scanTriggerStopDistance. The scan method does not record the action, so it is set
            // here.
            if (!found && scanStopTakingPhotos(visualItems, scanIndex, true /* removeScannedItems */)) {
                _cameraActionFact.setRawValue(StopTakingPhotos);
                found = true;
            }
            found = found || _scanTriggerStartDistance(visualItems, scanIndex) || _scanTriggerStopDistance(visualItems, scanIndex)
                    || _scanTakeVideo(visualItems, scanIndex);
            if (!found && scanStopTakingVideo(visualItems, scanIndex, true /* removeScannedItems */)) {
                _cameraActionFact.setRawValue(StopTakingVideo);
                found = true;
            }
            if (found) {
                foundCameraAction = true;
                continue;
            }
        }
        // A second mode command belongs to no setting of this section and stays in the list, as
        // does a second gimbal pair or action.
        if (foundCameraMode) {
            break;
        }
        if (_scanSetCameraMode(visualItems, scanIndex)) {
            foundCameraMode = true;
            continue;
        }
        break;
    }

    qCDebug(CameraSectionLog) << "CameraSection::scanForCameraSection foundGimbal:foundCameraAction:foundCameraMode;"
                              << foundGimbal << foundCameraAction << foundCameraMode;

    // Set from what was found and announced in every case, even if the state did not change. The
    // same value tells the caller whether items were taken out of the list, so positions after
    // scanIndex may have shifted.
    _settingsSpecified = foundGimbal || foundCameraAction || foundCameraMode;
    emit settingsSpecifiedChanged(_settingsSpecified);
    return _settingsSpecified;
}
