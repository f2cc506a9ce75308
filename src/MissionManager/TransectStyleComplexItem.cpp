/*
 * Turns the transects that a derived pattern lays over a polygon into altitudes, distances, map
 * legs and MAVLink mission items, and saves and loads the result. Changes of settings, camera
 * values, polygon or home position arrive as signals at _rebuildTransects, which has _transects
 * refilled and derives the path data from it. With terrain following, a delayed query then brings
 * ground heights, and its answer inserts, limits and thins points. Items read from a plan file
 * take precedence over _transects when items, sequence numbers or terrain altitudes are asked for.
 * Building items and listing their positions share one layout routine.
 */
#include "TransectStyleComplexItem.h"

#include <QJsonArray>
#include <QMetaMethod>

#include <cmath>

#include "ClassMetaData.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "JsonHelper.h"
#include "KMLPlanDomDocument.h"
#include "MissionItem.h"
#include "OrvApplication.h"
#include "OrvGeoBoundingCube.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(TransectStyleComplexItemLog, "TransectStyleComplexItemLog")

namespace {

// True for the two commands that carry a latitude, longitude and altitude in param5 to param7.
// Gates count because the layout may write one where it would otherwise write a waypoint; camera,
// gimbal and delay items must be skipped when altitudes are read.
bool isPositionCommand(const MissionItem* item)
{
    return item->command() == MAV_CMD_NAV_WAYPOINT || item->command() == MAV_CMD_CONDITION_GATE;
}

// Qt's fuzzy equality, with a NaN never equal.
bool sameDouble(double a, double b)
{
    // The tolerance is relative to the smaller magnitude. For 5 and 5.00001 the left side is about
    // 10000000, far above 5, so they differ. Zero equals nothing but zero, because the right side
    // is then 0.
    return std::abs(a - b) * 1000000000000. <= qMin(std::abs(a), std::abs(b));
}

} // namespace

// Builds the facts first, then the starting speed, then the connections, and clears the dirty flag
// last. Qt runs directly connected slots in the order of connection, so where a signal has several
// slots here, the rebuild is connected ahead of the signals that make others read its results.
TransectStyleComplexItem::TransectStyleComplexItem(PlanMasterController* masterController, bool flyView,
                                                   const QString& settingsGroup, QObject* parent)
    : ComplexMissionItem(masterController, flyView, parent)
    , _surveyAreaPolygon(nullptr)
    , _cameraCalc(masterController, settingsGroup, nullptr)
    , _speedSection(masterController, this)
    , _gimbalPitchFact(0, QStringLiteral("GimbalPitch"), FactMetaData::Double)
    , _gimbalYawFact(0, QStringLiteral("GimbalYaw"), FactMetaData::Double)
{
    // Qt resources linked in from a static library may not register themselves, hence the explicit
    // call ahead of the first read from a resource path.
    Q_INIT_RESOURCE(MissionCommands);
    _transectMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/TransectStyle.SettingsGroup.json"), this);

    // The vehicle kind is looked at once, here, to choose which metadata the turnaround distance
    // uses. Without a controller vehicle the general entry is taken, not the multirotor one.
    const bool multiRotor = _controllerVehicle && _controllerVehicle->multiRotor();
    auto make = [this, &settingsGroup](const char* name) {
        FactMetaData* metaData = _transectMetaDataMap.value(QLatin1String(name));
        Q_ASSERT(metaData);
        // No parent is given, so the destructor has to delete each fact made here. A new fact made
        // this way needs its own delete there.
        return new SettingsFact(settingsGroup, metaData, nullptr);
    };
    _turnAroundDistanceFact          = make(multiRotor ? turnAroundDistanceMultiRotorName : turnAroundDistanceName);
    _cameraTriggerInTurnAroundFact   = make(cameraTriggerInTurnAroundName);
    _hoverAndCaptureFact             = make(hoverAndCaptureName);
    _refly90DegreesFact              = make(refly90DegreesName);
    _terrainAdjustToleranceFact      = make(terrainAdjustToleranceName);
    _terrainAdjustMaxClimbRateFact   = make(terrainAdjustMaxClimbRateName);
    _terrainAdjustMaxDescentRateFact = make(terrainAdjustMaxDescentRateName);

    _terrainPolyPathQueryTimer.setInterval(terrainRetryFirstMs);
    // One start gives one request. A retry after a failure has to start the timer again.
    _terrainPolyPathQueryTimer.setSingleShot(true);
    connect(&_terrainPolyPathQueryTimer, &QTimer::timeout, this, &TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo);
    // Queued, so the legs are rebuilt from the event loop after the emitting method has returned.
    // By then the points, altitudes and loaded items that the slot reads have been put in place.
    connect(this, &TransectStyleComplexItem::_updateFlightPathSegmentsSignal, this,
            &TransectStyleComplexItem::_updateFlightPathSegmentsDontCallDirectly, Qt::QueuedConnection);
    if (OrvApplication* app = orvApp()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&TransectStyleComplexItem::_updateFlightPathSegmentsSignal));
    }

    // The gimbal's metadata is that of the camera section.
    const QMap<QString, FactMetaData*> cameraSectionMetaData =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSection.FactMetaData.json"), nullptr);
    if (FactMetaData* pitch = cameraSectionMetaData.value(QStringLiteral("GimbalPitch"))) {
        // A copy owned by this item, because the map's own entries are deleted a few lines below
        // while the fact goes on using its metadata.
        _gimbalPitchMetaData = new FactMetaData(*pitch, this);
        _gimbalPitchFact.setMetaData(_gimbalPitchMetaData);
    }
    if (FactMetaData* yaw = cameraSectionMetaData.value(QStringLiteral("GimbalYaw"))) {
        _gimbalYawMetaData = new FactMetaData(*yaw, this);
        _gimbalYawFact.setMetaData(_gimbalYawMetaData);
    }
    qDeleteAll(cameraSectionMetaData);
    // MAVLink counts pitch upwards as positive, so -90 degrees points the camera straight down.
    _gimbalPitchFact.setCookedValue(-90.0);

    _speedSection.setAvailable(true);
    // Runs before the speed section's signals are connected below, so setting the first speed
    // can't start a rebuild during construction.
    _recalcFlightSpeed();

    // These three change the shape of the flown path, so both the rebuild and the distance signals
    // depend on them. The casts give the list one common element type.
    for (Fact* fact : { static_cast<Fact*>(_turnAroundDistanceFact), static_cast<Fact*>(_hoverAndCaptureFact),
                        static_cast<Fact*>(_refly90DegreesFact) }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_setDirty);
    }
    // Rebuilds with the new flag first. _followTerrainChanged, connected further down, then
    // switches the altitude reference, and a change of that reference leads to a further rebuild
    // through distanceToSurfaceRelativeChanged.
    connect(this, &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(this, &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_setDirty);
    if (_missionController) {
        connect(this, &TransectStyleComplexItem::followTerrainChanged, _missionController, &MissionController::recalcTerrainProfile);
    }
    connect(this, &TransectStyleComplexItem::followTerrainChanged, this, &TransectStyleComplexItem::_followTerrainChanged);
    for (Fact* fact : { static_cast<Fact*>(_terrainAdjustMaxClimbRateFact), static_cast<Fact*>(_terrainAdjustMaxDescentRateFact),
                        static_cast<Fact*>(_terrainAdjustToleranceFact) }) {
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
        connect(fact, &Fact::valueChanged, this, &TransectStyleComplexItem::_setDirty);
    }
    connect(&_surveyAreaPolygon, &OrvMapPolygon::pathChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::pathChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::pathChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::pathChanged, this, &TransectStyleComplexItem::_setDirty);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::pathChanged, this, &TransectStyleComplexItem::coveredAreaChanged);
    connect(_cameraTriggerInTurnAroundFact, &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(_cameraTriggerInTurnAroundFact, &Fact::valueChanged, this, &TransectStyleComplexItem::_setDirty);
    // The footprint sets the spacing of lines and photos, so a change alters the path. No dirty
    // slot is connected here; dirtiness of the camera calculation comes in through its
    // dirtyChanged signal below.
    connect(_calc().adjustedFootprintSide(), &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(_calc().adjustedFootprintFrontal(), &Fact::valueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(_calc().distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(_calc().distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
    connect(_calc().distanceToSurface(), &Fact::rawValueChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    connect(&_speedSection, &SpeedSection::specifiedFlightSpeedChanged, this, &TransectStyleComplexItem::_setDirty);
    connect(&_speedSection, &Section::itemCountChanged, this, &TransectStyleComplexItem::_setDirty);
    // The three parts report their own changes upwards through _setIfDirty, which passes on a true
    // and ignores a false.
    connect(&_surveyAreaPolygon, &OrvMapPolygon::dirtyChanged, this, &TransectStyleComplexItem::_setIfDirty);
    connect(&_cameraCalc, &CameraCalc::dirtyChanged, this, &TransectStyleComplexItem::_setIfDirty);
    connect(&_speedSection, &Section::dirtyChanged, this, &TransectStyleComplexItem::_setIfDirty);
    connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    if (_missionController) {
        connect(&_cameraCalc, &CameraCalc::distanceToSurfaceRelativeChanged, _missionController, &MissionController::recalcTerrainProfile);
    }
    connect(&_cameraCalc, &CameraCalc::isCustomCameraChanged, this, &TransectStyleComplexItem::_recalcFlightSpeed);
    connect(&_cameraCalc, &CameraCalc::isManualCameraChanged, this, &TransectStyleComplexItem::_recalcFlightSpeed);
    connect(&_cameraCalc, &CameraCalc::isQuillonVireoLidarChanged, this, &TransectStyleComplexItem::_recalcFlightSpeed);
    connect(_hoverAndCaptureFact, &Fact::rawValueChanged, this, &TransectStyleComplexItem::_handleHoverAndCaptureEnabled);
    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::complexDistanceChanged);
    connect(this, &TransectStyleComplexItem::visualTransectPointsChanged, this, &TransectStyleComplexItem::greatestDistanceToChanged);
    connect(this, &TransectStyleComplexItem::wizardModeChanged, this, &TransectStyleComplexItem::readyForSaveStateChanged);
    // Altitudes relative to home become AMSL values by adding the home altitude, so moving home
    // changes entry, exit and range even though the path itself stays where it is.
    if (_missionController) {
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &TransectStyleComplexItem::_amslEntryAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &TransectStyleComplexItem::_amslExitAltChanged);
        connect(_missionController, &MissionController::plannedHomePositionChanged, this, &TransectStyleComplexItem::_rebuildTransects);
    }
    connect(&_surveyAreaPolygon, &OrvMapPolygon::isValidChanged, this, &TransectStyleComplexItem::readyForSaveStateChanged);

    // The setup above may have marked the item or its parts as changed; a new item starts out not
    // dirty.
    setDirty(false);
}

TransectStyleComplexItem::~TransectStyleComplexItem()
{
    // A query still waiting goes with the item: its answer may never come.
    delete _currentTerrainPolyPathQuery.data();
    delete _turnAroundDistanceFact;
    delete _cameraTriggerInTurnAroundFact;
    delete _hoverAndCaptureFact;
    delete _refly90DegreesFact;
    delete _terrainAdjustToleranceFact;
    delete _terrainAdjustMaxClimbRateFact;
    delete _terrainAdjustMaxDescentRateFact;
}

double TransectStyleComplexItem::coveredArea() const
{
    return _surveyAreaPolygon.area();
}

// Hovering at a photo point needs a vehicle that can stop in the air. With no controller vehicle
// the answer is false.
bool TransectStyleComplexItem::hoverAndCaptureAllowed() const
{
    return _controllerVehicle && _controllerVehicle->multiRotor();
}

void TransectStyleComplexItem::setFollowTerrain(bool followTerrain)
{
    // The field is written before the signal goes out, because the connected slots,
    // _rebuildTransects among them, read _followTerrain instead of relying on the argument.
    // Setting the same value again does nothing, which also keeps the terrain query from being
    // restarted.
    if (followTerrain != _followTerrain) {
        _followTerrain = followTerrain;
        emit followTerrainChanged(followTerrain);
    }
}

void TransectStyleComplexItem::setSpecifyGimbal(bool specifyGimbal)
{
    if (specifyGimbal != _specifyGimbal) {
        _specifyGimbal = specifyGimbal;
        emit specifyGimbalChanged();
    }
}

void TransectStyleComplexItem::_setCameraShots(int cameraShots)
{
    if (cameraShots != _cameraShots) {
        _cameraShots = cameraShots;
        emit cameraShotsChanged();
    }
}

double TransectStyleComplexItem::_turnAroundDistance() const
{
    return _turnAroundDistanceFact->rawValue().toDouble();
}

bool TransectStyleComplexItem::_hasTurnaround() const
{
    return _turnAroundDistance() > 0;
}

// The stored connection doubles as the on/off state. A second call with true finds it set and adds
// no further connection, which would otherwise recalculate the speed twice for one footprint
// change. Turning it on doesn't recalculate at once; the next footprint change does.
void TransectStyleComplexItem::setSpeedAutoAdjustment(bool value)
{
    if (value) {
        if (!_speedAutoAdjustConnection) {
            _speedAutoAdjustConnection = connect(_calc().adjustedFootprintFrontal(), &Fact::valueChanged, this,
                                                 &TransectStyleComplexItem::_recalcFlightSpeed);
        }
    } else if (_speedAutoAdjustConnection) {
        disconnect(_speedAutoAdjustConnection);
        _speedAutoAdjustConnection = QMetaObject::Connection();
    }
}

// Sends out both end coordinates again, so that listeners reread them when an altitude has changed
// but the position has not.
void TransectStyleComplexItem::_updateCoordinateAltitudes()
{
    emit coordinateChanged(coordinate());
    emit exitCoordinateChanged(exitCoordinate());
}

// Stopping for each photo and triggering by distance through the turns exclude each other, so
// enabling the first switches off the second. Disabling hover and capture doesn't bring the
// turnaround trigger back.
void TransectStyleComplexItem::_handleHoverAndCaptureEnabled(QVariant enabled)
{
    if (enabled.toBool() && _cameraTriggerInTurnAroundFact->rawValue().toBool()) {
        _cameraTriggerInTurnAroundFact->setRawValue(false);
    }
}

void TransectStyleComplexItem::_followTerrainChanged(bool followTerrain)
{
    // With terrain following, the finished altitudes are AMSL, so the distance no longer refers to
    // home. Turning it off goes back to the relative reference.
    _calc().setDistanceToSurfaceRelative(!followTerrain);
    if (followTerrain) {
        // Hover and capture is switched off with terrain following and is not restored when
        // terrain following ends.
        _hoverAndCaptureFact->setRawValue(false);
    }
}

// Picks the highest speed at which the camera can still keep up: the frontal footprint divided by
// the shortest trigger interval, capped at the speed fact's maximum. With 20 m and 2 s that is 10
// m/s; with 40 m it would be 20, and a maximum of 15 would cut it to 15. Vehicles other than
// multirotors keep their speed untouched.
void TransectStyleComplexItem::_recalcFlightSpeed()
{
    if (!_controllerVehicle || !_controllerVehicle->multiRotor()) {
        return;
    }
    Fact* flightSpeed = _speedSection.flightSpeed();
    if (_calc().cameraName()->rawValue().toString().contains(QLatin1String("Quillon Vireo"))) {
        qCDebug(TransectStyleComplexItemLog) << "_recalcFlightSpeed applying Quillon Vireo default flight speed:" << 5;
        // This camera gets a fixed speed in place of one derived from footprint and interval, and
        // _maxFlightSpeed keeps its former value.
        flightSpeed->setRawValue(5.0);
    } else {
        const double limit = flightSpeed->rawMax().toDouble();
        const double interval = _calc().minTriggerInterval()->rawValue().toDouble();
        // An interval of zero sets no limit by the camera, and dividing by it is avoided by taking
        // the maximum instead. A NaN footprint ends at the maximum too, through the next line.
        double speed = interval != 0 ? _calc().adjustedFootprintFrontal()->rawValue().toDouble() / interval : limit;
        speed = std::isnan(speed) ? limit : qMin(speed, limit);
        _maxFlightSpeed = speed;
        qCDebug(TransectStyleComplexItemLog) << "_recalcFlightSpeed set flight speed:" << speed;
        flightSpeed->setRawValue(speed);
    }
    // Done in both branches, so that the speed found here becomes part of the mission and isn't
    // replaced by the vehicle speed in setMissionFlightStatus.
    _speedSection.setSpecifyFlightSpeed(true);
}

double TransectStyleComplexItem::specifiedFlightSpeed()
{
    return _speedSection.specifiedFlightSpeed();
}

// While this item specifies no speed of its own, it takes over the speed the mission has reached
// at this point. The comparison keeps an equal speed from being written again and setting off
// signals for nothing.
void TransectStyleComplexItem::setMissionFlightStatus(MissionController::_MissionFlightStatus_t& missionFlightStatus)
{
    ComplexMissionItem::setMissionFlightStatus(missionFlightStatus);
    const double speed = _speedSection.flightSpeed()->rawValue().toDouble();
    if (_speedSection.available() && !_speedSection.specifyFlightSpeed() && !sameDouble(speed, missionFlightStatus.vehicleSpeed)) {
        _speedSection.flightSpeed()->setRawValue(missionFlightStatus.vehicleSpeed);
        // Put back to false after the write, whatever the change of value has set off, so the
        // inherited speed doesn't turn into one that this item specifies.
        _speedSection.setSpecifyFlightSpeed(false);
        emit timeBetweenShotsChanged();
    }
}

// Adds up the legs between neighbouring points, the joins from one transect to the next included.
// Fewer than two points give 0. QGeoCoordinate leaves altitude out of distanceTo, so climbs don't
// lengthen the result.
void TransectStyleComplexItem::_recalcComplexDistance()
{
    _complexDistance = 0;
    for (int i = 1; i < _visualTransectPoints.count(); ++i) {
        _complexDistance += _visualTransectPoints[i - 1].value<QGeoCoordinate>().distanceTo(_visualTransectPoints[i].value<QGeoCoordinate>());
    }
    emit complexDistanceChanged();
}

// Measures from the path's points alone, which is enough for a path of straight legs, and returns
// 0 when there are no points.
double TransectStyleComplexItem::greatestDistanceTo(const QGeoCoordinate& other) const
{
    double greatest = 0;
    for (const QVariant& point : _visualTransectPoints) {
        greatest = qMax(greatest, point.value<QGeoCoordinate>().distanceTo(other));
    }
    return greatest;
}

// Without terrain following the path is flat: a distance of 50 above a home at 120 gives 170. With
// it, the altitude comes from the first position item loaded from file, or else from the first
// transect point. NaN means that there is no point to ask.
double TransectStyleComplexItem::amslEntryAlt() const
{
    if (!_followTerrain) {
        double alt = _calc().distanceToSurface()->rawValue().toDouble();
        if (_calc().distanceToSurfaceRelative() && _missionController) {
            alt += _missionController->plannedHomePosition().altitude();
        }
        return alt;
    }
    // Loaded items come first, since a plan just read from file has its final altitudes there and
    // needs no transects.
    if (!_loadedMissionItems.isEmpty()) {
        for (const MissionItem* item : _loadedMissionItems) {
            if (isPositionCommand(item)) {
                return item->param7();
            }
        }
        return qQNaN();
    }
    if (!_transects.isEmpty() && !_transects.first().isEmpty()) {
        return _transects.first().first().coord.altitude();
    }
    return qQNaN();
}

// A flat path ends at the altitude it began with. For loaded items the search runs backwards and
// passes over camera and delay commands, which can follow the last waypoint.
double TransectStyleComplexItem::amslExitAlt() const
{
    if (!_followTerrain) {
        return amslEntryAlt();
    }
    if (!_loadedMissionItems.isEmpty()) {
        for (int i = _loadedMissionItems.count() - 1; i >= 0; --i) {
            if (isPositionCommand(_loadedMissionItems[i])) {
                return _loadedMissionItems[i]->param7();
            }
        }
        return qQNaN();
    }
    if (!_transects.isEmpty() && !_transects.last().isEmpty()) {
        return _transects.last().last().coord.altitude();
    }
    return qQNaN();
}

// Marks the distance as the value that is set before writing it, then makes it relative, so
// newAltitude is understood as height above home.
void TransectStyleComplexItem::applyNewAltitude(double newAltitude)
{
    _calc().valueSetIsDistance()->setRawValue(true);
    _calc().distanceToSurface()->setRawValue(newAltitude);
    _calc().setDistanceToSurfaceRelative(true);
}

// Takes the new permitted altitude range from the settings and pulls the current distance into it.
// With a range of 10 to 100, a value of 120 becomes 100 and waypointAltitudeClamped is sent; a
// value of 60 stays and sends nothing. Without settings, nothing changes.
void TransectStyleComplexItem::_onDefaultMissionItemAltitudeChanged()
{
    SettingsManager* settings = FactEnvironment::instance() ? FactEnvironment::instance()->settingsManager() : nullptr;
    PlanViewSettings* planView = settings ? settings->planViewSettings() : nullptr;
    if (!planView) {
        return;
    }
    const double minimum = planView->defaultMissionItemAltitudeMin()->rawValue().toDouble();
    const double maximum = planView->defaultMissionItemAltitudeMax()->rawValue().toDouble();
    Fact* distance = _calc().distanceToSurface();
    distance->metaData()->setRawMin(minimum);
    distance->metaData()->setRawMax(maximum);
    const double value = distance->rawValue().toDouble();
    if (value < minimum) {
        distance->setRawValue(minimum);
        emit waypointAltitudeClamped();
    } else if (value > maximum) {
        distance->setRawValue(maximum);
        emit waypointAltitudeClamped();
    }
}

// Loaded items already carry terrain altitudes, so they count as ready without a query. Otherwise
// readiness lasts from the arrival of path heights until the next rebuild clears them.
bool TransectStyleComplexItem::_terrainReady() const
{
    return !_followTerrain || !_loadedMissionItems.isEmpty() || !_transectsPathHeightInfo.isEmpty();
}

// The polygon and wizard are checked before terrain, so an unfinished area is reported as missing
// data even while a height query is running.
VisualMissionItem::ReadyForSaveState TransectStyleComplexItem::readyForSaveState() const
{
    if (_surveyAreaPolygon.count() < 3 || _wizardMode) {
        return NotReadyForSaveData;
    }
    return _terrainReady() ? ReadyForSave : NotReadyForSaveTerrain;
}

// Clearing goes down to the polygon, camera calculation and speed section, or a part still marked
// dirty would have no new change to report. Setting isn't passed down, since a change to the item
// doesn't mean that its parts changed.
void TransectStyleComplexItem::setDirty(bool dirty)
{
    if (!dirty) {
        _surveyAreaPolygon.setDirty(false);
        _calc().setDirty(false);
        _speedSection.setDirty(false);
    }
    DirtyState::setDirty(dirty);
}

void TransectStyleComplexItem::_setDirty()
{
    setDirty(true);
}

void TransectStyleComplexItem::_setIfDirty(bool dirty)
{
    // A false from one part must not clear the whole item, because another part or a setting may
    // still hold unsaved changes.
    if (dirty) {
        setDirty(true);
    }
}

// Rebuilds the legs used for the altitude profile from whichever source holds altitudes now: one
// flat altitude, loaded items, or terrain-adjusted transects. While following terrain without
// loaded items or heights, it leaves the leg list empty.
void TransectStyleComplexItem::_updateFlightPathSegmentsDontCallDirectly()
{
    _beginFlightPathLegs();

    if (!_followTerrain) {
        // The points hold the distance to the surface, while legs need AMSL, so one altitude is
        // worked out and used for both ends of each leg.
        const double alt = amslEntryAlt();
        for (int i = 1; i < _visualTransectPoints.count(); ++i) {
            _addFlightPathLeg(_visualTransectPoints[i - 1].value<QGeoCoordinate>(), alt,
                              _visualTransectPoints[i].value<QGeoCoordinate>(), alt);
        }
    } else if (!_loadedMissionItems.isEmpty()) {
        const MissionItem* previous = nullptr;
        for (const MissionItem* item : _loadedMissionItems) {
            // Skipping other commands joins each position to the next one, even with camera
            // triggers written between them.
            if (!isPositionCommand(item)) {
                continue;
            }
            if (previous) {
                _addFlightPathLeg(previous->coordinate(), previous->param7(), item->coordinate(), item->param7());
            }
            previous = item;
        }
    } else if (!_transectsPathHeightInfo.isEmpty()) {
        for (int t = 0; t < _transects.count(); ++t) {
            const QList<CoordInfo_t>& transect = _transects[t];
            if (transect.isEmpty()) {
                continue;
            }
            // Adds the leg across the gap, from the end of the last transect to the start of this
            // one, which the inner loop doesn't cover.
            if (t > 0 && !_transects[t - 1].isEmpty()) {
                const QGeoCoordinate& from = _transects[t - 1].last().coord;
                _addFlightPathLeg(from, from.altitude(), transect.first().coord, transect.first().coord.altitude());
            }
            for (int i = 1; i < transect.count(); ++i) {
                _addFlightPathLeg(transect[i - 1].coord, transect[i - 1].coord.altitude(), transect[i].coord,
                                  transect[i].coord.altitude());
            }
        }
    }

    _endFlightPathLegs();
}

void TransectStyleComplexItem::_onSegmentTerrainCollisionChanged()
{
    // The base handler goes first because the polygon's colour is then set from the collision
    // flag.
    ComplexMissionItem::_onSegmentTerrainCollisionChanged();
    _surveyAreaPolygon.setShowAltColor(_cTerrainCollision);
}

void TransectStyleComplexItem::addKMLVisuals(KMLPlanDomDocument& domDocument)
{
    QDomElement placemark = domDocument.addPlacemark(QStringLiteral("Survey Area"), true);
    QDomElement polygon = _surveyAreaPolygon.kmlPolygonElement(domDocument);
    placemark.appendChild(polygon);
    // KML refers to a shared style by its id behind a hash sign, so the style has to be defined
    // under that name in the same document.
    domDocument.addTextElement(placemark, QStringLiteral("styleUrl"),
                               QStringLiteral("#%1").arg(QLatin1String(KMLPlanDomDocument::surveyPolygonStyleName)));
    domDocument.appendChildToRoot(placemark);
}

// The items are children of one parent object and go with it. The lists are emptied first so that
// they hold no pointers to dying objects, and deleteLater keeps the objects alive until control
// returns to the event loop.
void TransectStyleComplexItem::_discardLoadedItems()
{
    _loadedMissionItems.clear();
    _loadedPositions.clear();
    if (_loadedMissionItemsParent) {
        _loadedMissionItemsParent->deleteLater();
        _loadedMissionItemsParent = nullptr;
    }
}

void TransectStyleComplexItem::_setMinMaxAMSL(double minimum, double maximum)
{
    _minAMSLAltitude = minimum;
    _maxAMSLAltitude = maximum;
}

// ---- Rebuild and terrain following ----------------------------------------------

void TransectStyleComplexItem::_rebuildTransects()
{
    // While either flag is set, a requested rebuild is dropped and not remembered here. Code that
    // changes several settings under a flag has to ask for the rebuild itself afterwards.
    if (_ignoreRecalc || _rebuildHeld) {
        return;
    }

    // Phase 1 has to leave the new points in _transects; the altitudes, path, box and coordinates
    // below are taken from there.
    _rebuildTransectsPhase1();

    if (_followTerrain) {
        // The heights arrive later, so the altitude range is NaN until _adjustTransectsForTerrain
        // works it out.
        _queryTransectsPathHeightInfo();
        _setMinMaxAMSL(qQNaN(), qQNaN());
    } else {
        // Points keep the distance itself, because the frame chosen in _missionItemFrame says
        // whether it is relative. Boats stay at 0. The range is in AMSL: for a relative distance
        // of 50 and a home at 120, the points hold 50 and the range is 170 to 170.
        const double alt = (_controllerVehicle && _controllerVehicle->boat()) ? 0 : _calc().distanceToSurface()->rawValue().toDouble();
        for (QList<CoordInfo_t>& transect : _transects) {
            for (CoordInfo_t& point : transect) {
                point.coord.setAltitude(alt);
            }
        }
        double amsl = alt;
        if (_calc().distanceToSurfaceRelative() && _missionController) {
            amsl += _missionController->plannedHomePosition().altitude();
        }
        _setMinMaxAMSL(amsl, amsl);
    }

    _visualTransectPoints.clear();
    // Latitude is shifted to 0..180 and longitude to 0..360, so that plain starting values work
    // for the minimum and maximum search. A latitude of -35 is compared as 55, and the shift is
    // taken off again when the corners are made. Each start lies at the far end of its range, so
    // the first point replaces it.
    double north = 0, south = 180, east = 0, west = 360, bottom = 100000, top = 0;
    for (const QList<CoordInfo_t>& transect : _transects) {
        for (const CoordInfo_t& point : transect) {
            const QGeoCoordinate& coord = point.coord;
            _visualTransectPoints.append(QVariant::fromValue(coord));
            const double lat = coord.latitude() + 90.0;
            const double lon = coord.longitude() + 180.0;
            north = qMax(north, lat);
            south = qMin(south, lat);
            east = qMax(east, lon);
            west = qMin(west, lon);
            bottom = qMin(bottom, coord.altitude());
            top = qMax(top, coord.altitude());
        }
    }
    _setBoundingCube(OrvGeoBoundingCube(QGeoCoordinate(north - 90.0, west - 180.0, bottom),
                                        QGeoCoordinate(south - 90.0, east - 180.0, top)));
    emit visualTransectPointsChanged();

    // The ends of the flown path become the item's coordinates, turnaround points included. An
    // empty path yields invalid coordinates and not those of the former path.
    _entryCoordinate = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.first().value<QGeoCoordinate>();
    _exitCoordinate = _visualTransectPoints.isEmpty() ? QGeoCoordinate() : _visualTransectPoints.last().value<QGeoCoordinate>();
    emit coordinateChanged(_entryCoordinate);
    emit exitCoordinateChanged(_exitCoordinate);

    if (_isIncomplete) {
        _isIncomplete = false;
        emit isIncompleteChanged();
    }

    // visualTransectPointsChanged above has already relayed complexDistanceChanged with the former
    // total, so this sums the new path and signals again.
    _recalcComplexDistance();
    _recalcCameraShots();
    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit timeBetweenShotsChanged();
    emit additionalTimeDelayChanged();
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    // Delivered later through the queued connection, unlike the signals around it.
    emit _updateFlightPathSegmentsSignal();
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
}

// Clearing the heights makes the item not ready for saving until an answer arrives. The request
// itself waits for the timer: further rebuilds restart it, so dragging a polygon corner leads to
// one query after the last change instead of one for each step. The retry delay goes back to its
// first value as well.
void TransectStyleComplexItem::_queryTransectsPathHeightInfo()
{
    _transectsPathHeightInfo.clear();
    emit readyForSaveStateChanged();
    _terrainRetryMs = terrainRetryFirstMs;
    _terrainPolyPathQueryTimer.setInterval(_terrainRetryMs);
    if (!_transects.isEmpty()) {
        _terrainPolyPathQueryTimer.start();
    }
}

// Strings the points of all transects into one path and asks for the ground heights along it. The
// path thus includes the joins between transects, which _polyPathTerrainData has to leave out
// again.
void TransectStyleComplexItem::_reallyQueryTransectsPathHeightInfo()
{
    // The answer for the old transects is of no use any more.
    delete _currentTerrainPolyPathQuery.data();
    _currentTerrainPolyPathQuery = nullptr;

    QList<QGeoCoordinate> coords;
    for (const QList<CoordInfo_t>& transect : _transects) {
        for (const CoordInfo_t& point : transect) {
            coords.append(point.coord);
        }
    }
    // Heights are given for pairs of neighbouring points, so a single point has nothing to ask
    // for.
    if (coords.count() > 1) {
        auto* query = new TerrainPolyPathQuery(true);
        _currentTerrainPolyPathQuery = query;
        // Connected before the request, so that even an immediate answer would be received.
        connect(query, &TerrainPolyPathQuery::terrainDataReceived, this, &TransectStyleComplexItem::_polyPathTerrainData);
        query->requestData(coords);
    }
}

// Splits the flat answer back into one list for each transect. Transects of 4 and 2 points were
// sent as 6 points, giving 5 pairs: entries 0 to 2 belong to the first transect, entry 3 is the
// join, and entry 4 belongs to the second.
void TransectStyleComplexItem::_polyPathTerrainData(bool success, const QList<TerrainPolyPathQuery::PathHeightInfo_t>& rgPathHeightInfo)
{
    // Forgotten first: the query deletes itself after this answer.
    _currentTerrainPolyPathQuery = nullptr;

    _transectsPathHeightInfo.clear();
    emit readyForSaveStateChanged();

    if (success) {
        int k = 0;
        for (const QList<CoordInfo_t>& transect : _transects) {
            QList<TerrainPolyPathQuery::PathHeightInfo_t> heights;
            const int pairs = transect.count() - 1;
            // The second condition stops at the end of a short answer. The transect then gets
            // fewer heights than pairs, and _addInterstitialTerrainPoints leaves it unchanged.
            for (int i = 0; i < pairs && k + i < rgPathHeightInfo.count(); ++i) {
                heights.append(rgPathHeightInfo[k + i]);
            }
            if (pairs > 0) {
                k += pairs;
            }
            // Steps over the pair that joins this transect to the next.
            k += 1;
            // Appended even when it has no heights, so that the index stays the same as in
            // _transects.
            _transectsPathHeightInfo.append(heights);
        }
        _terrainRetryMs = terrainRetryFirstMs;
        emit readyForSaveStateChanged();
        // The heights have to be stored before this call, which refuses to work unless
        // readyForSaveState gives ReadyForSave.
        _adjustTransectsForTerrain();
    } else if (_followTerrain && !_transects.isEmpty()) {
        // The service may answer next time: ask again, waiting longer each time it fails.
        qCDebug(TransectStyleComplexItemLog) << "terrain query failed, asking again in" << _terrainRetryMs << "ms";
        _terrainPolyPathQueryTimer.setInterval(_terrainRetryMs);
        _terrainPolyPathQueryTimer.start();
        // Doubled after the timer has its interval, so the first retry waits the first delay, the
        // second twice and the third four times as long, up to the cap. A success or a rebuild
        // starts again from the first delay.
        _terrainRetryMs = qMin(_terrainRetryMs * 2, terrainRetryMaxMs);
    }
}

// The order of the three passes matters. Ground samples are inserted first, the rate limits then
// work on the closely spaced points, and the tolerance pass comes last because it throws samples
// away.
void TransectStyleComplexItem::_adjustTransectsForTerrain()
{
    if (!_followTerrain) {
        return;
    }
    // Going on without heights would leave points at altitudes unrelated to the ground, so the
    // user is told and the transects stay as they are.
    if (readyForSaveState() != ReadyForSave) {
        qCWarning(TransectStyleComplexItemLog) << "_adjustTransectPointsForTerrain called when terrain data not ready";
        if (FactEnvironment::instance()) {
            FactEnvironment::instance()->showAppMessage(
                tr("INTERNAL ERROR: TransectStyleComplexItem::_adjustTransectPointsForTerrain called when terrain data not ready. Plan will be incorrect."),
                QString());
        }
        return;
    }

    for (int i = 0; i < _transects.count() && i < _transectsPathHeightInfo.count(); ++i) {
        _addInterstitialTerrainPoints(_transects[i], _transectsPathHeightInfo[i]);
    }
    for (QList<CoordInfo_t>& transect : _transects) {
        _adjustForMaxRates(transect);
    }
    for (QList<CoordInfo_t>& transect : _transects) {
        _adjustForTolerance(transect);
    }

    // Inserting and dropping samples changes the number of waypoints, and with it the last
    // sequence number that following items build on.
    emit lastSequenceNumberChanged(lastSequenceNumber());
    emit _updateFlightPathSegmentsSignal();
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());

    if (!_transects.isEmpty() && !_transects.first().isEmpty()) {
        // Starts from a real point, not a fixed number, and replaces the NaN range that
        // _rebuildTransects left behind.
        double minimum = _transects.first().first().coord.altitude();
        double maximum = minimum;
        for (const QList<CoordInfo_t>& transect : _transects) {
            for (const CoordInfo_t& point : transect) {
                minimum = qMin(minimum, point.coord.altitude());
                maximum = qMax(maximum, point.coord.altitude());
            }
        }
        _setMinMaxAMSL(minimum, maximum);
        emit minAMSLAltitudeChanged(_minAMSLAltitude);
        emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    }
}

// Puts the points at ground height plus the wanted distance and adds a TerrainSample for each
// height between them. Five heights over a 100 m leg give samples at 25, 50 and 75 m; a ground
// height of 12 with a distance of 50 gives 62.
void TransectStyleComplexItem::_addInterstitialTerrainPoints(QList<CoordInfo_t>& transect,
                                                             const QList<TerrainPolyPathQuery::PathHeightInfo_t>& heights)
{
    const double above = _calc().distanceToSurface()->rawValue().toDouble();
    const int p = transect.count();
    // One height list is needed for each pair of neighbouring points; with fewer, the transect is
    // left alone.
    if (p < 2 || heights.count() < p - 1) {
        return;
    }

    QList<CoordInfo_t> adjusted;
    for (int i = 0; i < p - 1; ++i) {
        // Worked on as copies. The result replaces the transect at the very end, so returning
        // early over an empty height list leaves no half-adjusted points.
        CoordInfo_t from = transect[i];
        CoordInfo_t to = transect[i + 1];
        const double azimuth = from.coord.azimuthTo(to.coord);
        const double distance = from.coord.distanceTo(to.coord);
        const QList<double>& h = heights[i].heights;
        if (h.isEmpty()) {
            return;
        }
        from.coord.setAltitude(h.first() + above);
        to.coord.setAltitude(h.last() + above);
        if (i == 0) {
            adjusted.append(from);
        }
        const int count = h.count();
        // The first and last heights belong to the leg's end points, so just the inner ones become
        // samples, spaced evenly along the leg.
        for (int j = 1; j < count - 1; ++j) {
            QGeoCoordinate sample = from.coord.atDistanceAndAzimuth(distance * j * (1.0 / (count - 1)), azimuth);
            sample.setAltitude(h[j] + above);
            adjusted.append({ sample, TerrainSample });
        }
        // An inner point ends one leg and begins the next, so it is added as the end of the
        // earlier one. The transect's last point is left to the code after the loop, or it would
        // appear twice.
        if (p > 2 && i != p - 2) {
            adjusted.append(to);
        }
    }
    CoordInfo_t last = transect.last();
    last.coord.setAltitude(heights[p - 2].heights.last() + above);
    adjusted.append(last);
    transect = adjusted;
}

// Compares the climb or descent of each leg with the limit, using the time the leg takes at the
// set flight speed. Both passes correct a leg by raising its lower end, so no point comes closer
// to the ground. A limit of 0 turns its pass off.
void TransectStyleComplexItem::_adjustForMaxRates(QList<CoordInfo_t>& transect)
{
    const double climb = _terrainAdjustMaxClimbRateFact->rawValue().toDouble();
    const double descent = _terrainAdjustMaxDescentRateFact->rawValue().toDouble();
    const double speed = _speedSection.flightSpeed()->rawValue().toDouble();

    if (std::isnan(speed)) {
        qCWarning(TransectStyleComplexItemLog) << "TransectStyleComplexItem::_adjustForMaxRates called with flightSpeed = NaN";
        return;
    }
    if (climb == 0 && descent == 0) {
        return;
    }

    if (climb > 0) {
        bool changed = true;
        while (changed && transect.count() >= 2) {
            changed = false;
            for (int i = 0; i < transect.count() - 1; ++i) {
                QGeoCoordinate& a = transect[i].coord;
                const QGeoCoordinate& b = transect[i + 1].coord;
                const double t = a.distanceTo(b) / speed;
                const double rate = (b.altitude() - a.altitude()) / t;
                // The slack of 0.1 keeps rounding from counting as a violation, which could
                // otherwise keep the loop running over corrections already made.
                if (rate > 0 && rate - climb > 0.1) {
                    // Raises the start of a climb that is too steep. Over 50 m at 5 m/s, a climb
                    // from 100 to 140 takes 10 s at 4 m/s; with a limit of 2 the start becomes 140
                    // - 20 = 120. That can steepen the leg before it, which was already checked,
                    // so passes repeat until one changes nothing.
                    a.setAltitude(b.altitude() - t * climb);
                    changed = true;
                }
            }
        }
    }
    if (descent > 0) {
        bool changed = true;
        while (changed && transect.count() >= 2) {
            changed = false;
            for (int i = 1; i < transect.count(); ++i) {
                const QGeoCoordinate& a = transect[i - 1].coord;
                QGeoCoordinate& b = transect[i].coord;
                const double t = a.distanceTo(b) / speed;
                const double rate = (b.altitude() - a.altitude()) / t;
                if (rate < 0 && rate + descent < -0.1) {
                    // Raises the end of a descent that is too steep: from 140 to 100 in 10 s with
                    // a limit of 2, the end becomes 120. The next leg starts from that higher
                    // point and is checked right after in the same pass. The climb following it
                    // can just get gentler, so the climb limit still holds.
                    b.setAltitude(a.altitude() - t * descent);
                    changed = true;
                }
            }
        }
    }
}

// Drops terrain samples that differ little from the last point kept, which saves waypoints.
// Comparing with the last kept point, not the direct neighbour, stops a long gentle slope from
// vanishing. With a tolerance of 10, samples at 106, 112 and 115 after a point at 100 leave just
// 112.
void TransectStyleComplexItem::_adjustForTolerance(QList<CoordInfo_t>& transect)
{
    if (transect.isEmpty()) {
        return;
    }
    const double tolerance = _terrainAdjustToleranceFact->rawValue().toDouble();
    QList<CoordInfo_t> kept;
    kept.append(transect.first());
    for (int i = 1; i < transect.count(); ++i) {
        const CoordInfo_t& point = transect[i];
        // Points of other types stay whatever their altitude, since the layout hangs camera and
        // trigger commands on them.
        if (point.coordType != TerrainSample || std::abs(point.coord.altitude() - kept.last().coord.altitude()) > tolerance) {
            kept.append(point);
        }
    }
    transect = kept;
}

// ---- Mission items -----------------------------------------------------------------

void TransectStyleComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (sequenceNumber != _sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(sequenceNumber);
        emit lastSequenceNumberChanged(lastSequenceNumber());
    }
}

// Works out the number without building items. The terms follow what _layOutMissionItems writes,
// so the two must be changed together. Two transects of 4 points with turnarounds, distance
// triggering off in the turns, one speed item and no gimbal give 8 + 4 + 1 + 3 + 2 = 18 items;
// starting at 10, the last number is 27.
int TransectStyleComplexItem::lastSequenceNumber() const
{
    if (!_loadedMissionItems.isEmpty()) {
        return _sequenceNumber + _loadedMissionItems.count() - 1;
    }
    if (_transects.isEmpty()) {
        return _sequenceNumber;
    }

    const bool hover = _hoverAndCaptureFact->rawValue().toBool();
    const bool triggerInTurnaround = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    const bool turnaround = _hasTurnaround();
    const bool distanceTriggering = _calc().adjustedFootprintFrontal()->rawValue().toDouble() != 0;

    int count = 0;
    for (const QList<CoordInfo_t>& transect : _transects) {
        // When hovering, a photo command follows the waypoint, so a point counts twice. The two
        // turnaround points of a transect take no photo and count once.
        count += hover ? 2 * transect.count() - (turnaround ? 2 : 0) : transect.count();
    }
    if (!hover && distanceTriggering) {
        if (triggerInTurnaround) {
            // Triggering that runs through the turns is set again at each polygon entry. The extra
            // items are the start and stop at the outermost turnaround points, or the single stop
            // at the last exit when there are no turnarounds.
            count += _transects.count() + (turnaround ? 2 : 1);
        } else {
            count += 2 * _transects.count();
        }
    }
    count += _speedSection.itemCount();
    // Camera setup at the entry takes three items and the gimbal two more.
    count += _specifyGimbal ? 5 : 3;
    if (turnaround) {
        // The closing camera setup is written at the last turnaround point, so it counts when
        // turnarounds exist: two items, or four with the gimbal.
        count += _specifyGimbal ? 4 : 2;
    }
    return _sequenceNumber + count - 1;
}

void TransectStyleComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag)
{
    // Collected in a list of its own, so the group tag reaches this item's entries and not those
    // the caller already has in the list.
    QList<MissionItem*> local;
    if (_loadedMissionItems.isEmpty()) {
        _buildAndAppendMissionItems(local, missionItemParent);
    } else {
        _appendLoadedMissionItems(local, missionItemParent);
    }
    for (MissionItem* item : local) {
        item->setGroupTag(groupTag);
    }
    items.append(local);
}

// Lists commands and positions by the same walk that builds the mission, without creating
// MissionItem objects. For a loaded plan, the list gathered in _load is used.
void TransectStyleComplexItem::appendItemPositions(QVector<MissionItemPosition>& positions) const
{
    if (!_loadedMissionItems.isEmpty()) {
        positions.append(_loadedPositions);
        return;
    }
    _ItemSink sink;
    sink.positions = &positions;
    sink.seqNum = _sequenceNumber;
    _layOutMissionItems(sink, _missionItemFrame());
}

// Hands out copies under the caller's parent and keeps the loaded originals. Numbering starts
// afresh from _sequenceNumber, since the item may have moved within the mission.
void TransectStyleComplexItem::_appendLoadedMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    qCDebug(TransectStyleComplexItemLog) << "_appendLoadedMissionItems";
    int seqNum = _sequenceNumber;
    for (const MissionItem* loaded : _loadedMissionItems) {
        auto* item = new MissionItem(*loaded, missionItemParent);
        item->setSequenceNumber(seqNum++);
        items.append(item);
    }
}

// The one place where the layout leaves its output, either as a real item or as a bare position
// entry. The sequence number advances in both cases. Commands without a position are listed too,
// so a reader has to look at the command before using the coordinates.
void TransectStyleComplexItem::_ItemSink::add(MAV_CMD command, MAV_FRAME frame, double param1, double param2, double param3,
                                              double param4, double param5, double param6, double param7)
{
    if (items) {
        items->append(new MissionItem(seqNum, command, frame, param1, param2, param3, param4, param5, param6, param7, true,
                                      false, parent));
    } else if (positions) {
        positions->append({ command, param5, param6 });
    }
    ++seqNum;
}

void TransectStyleComplexItem::_appendWaypoint(_ItemSink& sink, MAV_FRAME frame, float holdTime,
                                               const QGeoCoordinate& coordinate) const
{
    // In param4, NaN leaves the heading to the vehicle's own yaw setting instead of turning it to
    // a fixed angle.
    sink.add(MAV_CMD_NAV_WAYPOINT, frame, static_cast<double>(holdTime), 0.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
             coordinate.latitude(), coordinate.longitude(), coordinate.altitude());
}

void TransectStyleComplexItem::_appendSinglePhotoCapture(_ItemSink& sink) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One picture: the interval is 0 and the image count is 1.
    sink.add(MAV_CMD_IMAGE_START_CAPTURE, MAV_FRAME_MISSION, 0, 0, 1, nan, nan, nan, nan);
}

void TransectStyleComplexItem::_appendConditionGate(_ItemSink& sink, MAV_FRAME frame, const QGeoCoordinate& coordinate) const
{
    sink.add(MAV_CMD_CONDITION_GATE, frame, 0, 0, 0, 0, coordinate.latitude(), coordinate.longitude(), coordinate.altitude());
}

// In MAVLink, a distance of 0 stops the triggering, which is how the layout ends it. The 1 in
// param3 asks for one picture at once, without waiting for the first distance to be flown.
void TransectStyleComplexItem::_appendCameraTriggerDistance(_ItemSink& sink, float triggerDistance) const
{
    sink.add(MAV_CMD_DO_SET_CAM_TRIGG_DIST, MAV_FRAME_MISSION, static_cast<double>(triggerDistance), 0, 1, 0, 0, 0, 0);
}

// The position is written before the trigger command, so the change takes effect when the vehicle
// gets there and not on the way.
void TransectStyleComplexItem::_appendCameraTriggerDistanceUpdatePoint(_ItemSink& sink, MAV_FRAME frame,
                                                                       const QGeoCoordinate& coordinate, bool useConditionGate,
                                                                       float triggerDistance) const
{
    if (useConditionGate) {
        _appendConditionGate(sink, frame, coordinate);
    } else {
        _appendWaypoint(sink, frame, 0, coordinate);
    }
    _appendCameraTriggerDistance(sink, triggerDistance);
}

void TransectStyleComplexItem::_appendAcquireGimbalAndSetPitchYaw(_ItemSink& sink, float pitch, float yaw) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Control of the gimbal has to be taken before it can be pointed. In MAVLink's gimbal manager
    // command, -2 takes control for the sender and -1 leaves the secondary control as it is.
    sink.add(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE, MAV_FRAME_MISSION, -2, -2, -1, -1, 0, 0, 0);
    // The rates are NaN because an angle is commanded. The value 12 combines MAVLink's roll lock
    // (4) and pitch lock (8), which hold those angles against the horizon.
    sink.add(MAV_CMD_DO_GIMBAL_MANAGER_PITCHYAW, MAV_FRAME_MISSION, static_cast<double>(pitch), static_cast<double>(yaw), nan,
             nan, 12, 0, 0);
}

// Returns the gimbal to neutral while it is still under control, then gives up control with -3.
// The other way round, the neutral command would come from a sender no longer in charge.
void TransectStyleComplexItem::_appendSetGimbalNeutralAndRelease(_ItemSink& sink) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    sink.add(MAV_CMD_DO_GIMBAL_MANAGER_PITCHYAW, MAV_FRAME_MISSION, nan, nan, nan, nan, 2, 0, 0);
    sink.add(MAV_CMD_DO_GIMBAL_MANAGER_CONFIGURE, MAV_FRAME_MISSION, -3, -3, -1, -1, 0, 0, 0);
}

void TransectStyleComplexItem::_appendDelay(_ItemSink& sink, float delaySeconds) const
{
    // The wait is given in seconds; -1 leaves the time-of-day fields unused.
    sink.add(MAV_CMD_NAV_DELAY, MAV_FRAME_MISSION, static_cast<double>(delaySeconds), -1, -1, -1, 0, 0, 0);
}

void TransectStyleComplexItem::_appendSetCameraFocus(_ItemSink& sink, float focusValue) const
{
    // Type 2 is MAVLink's focus by range, where the value runs from 0 to 100.
    sink.add(MAV_CMD_SET_CAMERA_FOCUS, MAV_FRAME_MISSION, 2, static_cast<double>(focusValue), 0, 0, 0, 0, 0);
}

void TransectStyleComplexItem::_appendSetCameraMode(_ItemSink& sink, int mode) const
{
    sink.add(MAV_CMD_SET_CAMERA_MODE, MAV_FRAME_MISSION, 0, mode, 0, 0, 0, 0, 0);
}

void TransectStyleComplexItem::_appendSpeedSection(_ItemSink& sink) const
{
    if (sink.items) {
        // The section writes its own items straight into the list, numbered from the sink's
        // sequence number. The cast is needed because this layout is const while
        // appendSectionItems isn't.
        const_cast<SpeedSection&>(_speedSection).appendSectionItems(*sink.items, sink.parent, sink.seqNum);
    } else if (_speedSection.specifyFlightSpeed()) {
        // A speed change, at no position.
        sink.add(MAV_CMD_DO_CHANGE_SPEED, MAV_FRAME_MISSION, 0, 0, 0, 0, 0, 0, 0);
    }
}

// Written once, at the first polygon entry. The wait comes last, so the camera has two seconds to
// take on the new focus and mode before the entry point's own commands. Adding an item here
// changes the 3 or 5 counted in lastSequenceNumber.
void TransectStyleComplexItem::_setupCameraForSurveyEntry(_ItemSink& sink) const
{
    if (_specifyGimbal) {
        _appendAcquireGimbalAndSetPitchYaw(sink, _gimbalPitchFact.cookedValue().toFloat(), _gimbalYawFact.cookedValue().toFloat());
    }
    _appendSetCameraFocus(sink, 100);
    _appendSetCameraMode(sink, CAMERA_MODE_IMAGE_SURVEY);
    _appendDelay(sink, 2);
}

// The counterpart of the entry setup: it releases the gimbal if that was taken and leaves survey
// mode. Its 2 or 4 items are counted in lastSequenceNumber.
void TransectStyleComplexItem::_setupCameraForSurveyExit(_ItemSink& sink) const
{
    if (_specifyGimbal) {
        _appendSetGimbalNeutralAndRelease(sink);
    }
    _appendSetCameraMode(sink, CAMERA_MODE_IMAGE);
    _appendDelay(sink, 2);
}

MAV_FRAME TransectStyleComplexItem::_missionItemFrame() const
{
    // Terrain-adjusted altitudes already include the ground height, so they are absolute, whatever
    // the distance setting says.
    if (_followTerrain) {
        return MAV_FRAME_GLOBAL;
    }
    return _calc().distanceToSurfaceRelative() ? MAV_FRAME_GLOBAL_RELATIVE_ALT : MAV_FRAME_GLOBAL;
}

void TransectStyleComplexItem::_buildAndAppendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    qCDebug(TransectStyleComplexItemLog) << "_buildAndAppendMissionItems";
    // The altitude mode tells the three cases apart, although terrain following and absolute
    // altitudes both use the global frame in the items.
    if (_followTerrain) {
        setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    } else if (_calc().distanceToSurfaceRelative()) {
        setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    } else {
        setAltitudeMode(OrvaneQmlGlobal::AltitudeModeAbsolute);
    }
    _ItemSink sink;
    sink.items = &items;
    sink.parent = missionItemParent;
    sink.seqNum = _sequenceNumber;
    _layOutMissionItems(sink, _missionItemFrame());
}

// Walks the transects once and writes what each point type needs. A first transect with
// turnarounds and no triggering in the turns gives: approach waypoint, speed change, camera setup,
// entry with trigger on, exit with trigger off, leaving waypoint. It reads the members without
// changing them, so it serves both kinds of sink.
void TransectStyleComplexItem::_layOutMissionItems(_ItemSink& sink, MAV_FRAME frame) const
{
    const bool triggerInTurnaround = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    const bool hover = _hoverAndCaptureFact->rawValue().toBool();
    const float triggerDistance = _calc().adjustedFootprintFrontal()->rawValue().toFloat();
    const double turnaround = _turnAroundDistance();
    // Triggering runs through the turns when it is asked for, the vehicle doesn't hover for
    // photos, and there is a distance to trigger by.
    const bool turnaroundTriggering = triggerInTurnaround && !hover && triggerDistance != 0;

    // Gates let trigger changes happen in passing, without a waypoint to fly to. They are used
    // with distance triggering if the firmware plugin lists the command, and for VTOL and
    // fixed-wing vehicles in either case. Without a vehicle, waypoints are used.
    bool useConditionGate = false;
    if (_controllerVehicle) {
        FirmwarePlugin* plugin = _controllerVehicle->firmwarePlugin();
        if (plugin && plugin->supportedMissionCommands(_controllerVehicle).contains(MAV_CMD_CONDITION_GATE) && triggerDistance != 0
            && !hover) {
            useConditionGate = true;
        }
        if (_controllerVehicle->vtol() || _controllerVehicle->fixedWing()) {
            useConditionGate = true;
        }
    }

    const bool speedSpecified = !std::isnan(_speedSection.specifiedFlightSpeed());
    // With no path there is no point to hang the speed change on, so it is written alone.
    if (speedSpecified && _transects.isEmpty()) {
        qCDebug(TransectStyleComplexItemLog) << "Append change flight speed";
        _appendSpeedSection(sink);
        return;
    }

    bool speedAppended = false;
    const int transectCount = _transects.count();
    for (int t = 0; t < transectCount; ++t) {
        const QList<CoordInfo_t>& transect = _transects[t];
        // Both ends of a transect use the same turnaround type, so this flag tells the approach
        // from the departure. It starts anew for each transect.
        bool firstTurnaroundPending = true;
        for (int i = 0; i < transect.count(); ++i) {
            const CoordInfo_t& point = transect[i];
            switch (point.coordType) {
            case FlyThrough:
            case TerrainSample:
                _appendWaypoint(sink, frame, 0, point.coord);
                break;
            case HoverCapture:
                _appendWaypoint(sink, frame, hoverAndCaptureDelaySeconds, point.coord);
                _appendSinglePhotoCapture(sink);
                break;
            case PolygonEntry:
                // Camera and gimbal are set up on reaching the first area edge, after the approach
                // waypoint if there is one.
                if (t == 0) {
                    _setupCameraForSurveyEntry(sink);
                }
                if (triggerDistance == 0) {
                    _appendWaypoint(sink, frame, 0, point.coord);
                } else if (hover) {
                    _appendWaypoint(sink, frame, hoverAndCaptureDelaySeconds, point.coord);
                    _appendSinglePhotoCapture(sink);
                } else {
                    // Sets the trigger at each entry, even when it already runs through the turns;
                    // lastSequenceNumber counts on one such item for each transect.
                    _appendCameraTriggerDistanceUpdatePoint(sink, frame, point.coord,
                                                            useConditionGate, triggerDistance);
                }
                break;
            case PolygonExit:
                if (triggerDistance == 0) {
                    _appendWaypoint(sink, frame, 0, point.coord);
                } else if (hover) {
                    _appendWaypoint(sink, frame, hoverAndCaptureDelaySeconds, point.coord);
                    _appendSinglePhotoCapture(sink);
                } else if (t == transectCount - 1 && turnaround == 0 && turnaroundTriggering) {
                    // The last exit without turnarounds is the final point of the path, so
                    // triggering that was left running through the turns has to stop here.
                    _appendCameraTriggerDistanceUpdatePoint(sink, frame, point.coord,
                                                            useConditionGate, 0);
                } else if (triggerInTurnaround) {
                    // The trigger stays on through the turn, so the exit is just a place to pass.
                    _appendWaypoint(sink, frame, 0, point.coord);
                } else {
                    // Stops the trigger at the edge, so no pictures are taken in the turn.
                    _appendCameraTriggerDistanceUpdatePoint(sink, frame, point.coord,
                                                            useConditionGate, 0);
                }
                break;
            case TurnaroundExtension:
                // The departure from the last transect ends the survey: triggering that ran
                // through the turns stops here, and the camera goes back to its normal mode.
                if (t == transectCount - 1 && !firstTurnaroundPending) {
                    if (turnaroundTriggering) {
                        _appendCameraTriggerDistanceUpdatePoint(sink, frame, point.coord,
                                                                useConditionGate, 0);
                    } else {
                        _appendWaypoint(sink, frame, 0, point.coord);
                    }
                    _setupCameraForSurveyExit(sink);
                } else if (turnaroundTriggering && t == 0 && firstTurnaroundPending) {
                    // The approach to the first transect, where triggering through the turns
                    // begins before the area is reached.
                    _appendCameraTriggerDistanceUpdatePoint(sink, frame, point.coord,
                                                            useConditionGate, triggerDistance);
                } else {
                    _appendWaypoint(sink, frame, 0, point.coord);
                }
                firstTurnaroundPending = false;
                break;
            }
            // Written once, after the first point that isn't the last of its transect. The vehicle
            // thus reaches the survey at its former speed and changes when the transect begins.
            if (i != transect.count() - 1 && !speedAppended && speedSpecified) {
                qCDebug(TransectStyleComplexItemLog) << "Append change flight speed";
                _appendSpeedSection(sink);
                speedAppended = true;
            }
        }
    }
}

// ---- Plan file -----------------------------------------------------------------------

void TransectStyleComplexItem::_save(QJsonObject& complexObject, bool forPresets)
{
    QJsonObject inner;
    inner[JsonHelper::jsonVersionKey] = 1;
    inner[QLatin1String(turnAroundDistanceName)] = _turnAroundDistanceFact->rawValue().toDouble();
    inner[QLatin1String(cameraTriggerInTurnAroundName)] = _cameraTriggerInTurnAroundFact->rawValue().toBool();
    inner[QLatin1String(hoverAndCaptureName)] = _hoverAndCaptureFact->rawValue().toBool();
    inner[QLatin1String(refly90DegreesName)] = _refly90DegreesFact->rawValue().toBool();
    inner[QLatin1String(_jsonFollowTerrainKey)] = _followTerrain;
    inner[QLatin1String(_jsonCameraShotsKey)] = _cameraShots;

    const double flightSpeed = _speedSection.flightSpeed()->rawValue().toDouble();
    qCDebug(TransectStyleComplexItemLog) << "Save flight speed:" << flightSpeed;
    inner[QLatin1String(_jsonFlightSpeedKey)] = flightSpeed;

    // Written just when terrain following is on; _load asks for these keys under the same
    // condition.
    if (_followTerrain) {
        inner[QLatin1String(terrainAdjustToleranceName)] = _terrainAdjustToleranceFact->rawValue().toDouble();
        inner[QLatin1String(terrainAdjustMaxClimbRateName)] = _terrainAdjustMaxClimbRateFact->rawValue().toDouble();
        inner[QLatin1String(terrainAdjustMaxDescentRateName)] = _terrainAdjustMaxDescentRateFact->rawValue().toDouble();
    }

    QJsonObject cameraCalcObject;
    _calc().save(cameraCalcObject);
    inner[QLatin1String(_jsonCameraCalcKey)] = cameraCalcObject;

    // A preset holds settings that can be applied to another area, so it stops before the geometry
    // and items.
    if (forPresets) {
        complexObject[QLatin1String(_jsonTransectStyleComplexItemKey)] = inner;
        return;
    }
    QJsonValue points;
    JsonHelper::saveGeoCoordinateArray(_visualTransectPoints, false, points);
    inner[QLatin1String(_jsonVisualTransectPointsKey)] = points;

    // The items are made, written and freed here: nothing outlives the save.
    QObject holder;
    QList<MissionItem*> missionItems;
    appendMissionItems(missionItems, &holder, 0);
    QJsonArray itemsArray;
    for (const MissionItem* item : missionItems) {
        QJsonObject itemObject;
        item->save(itemObject);
        itemsArray.append(itemObject);
    }
    inner[QLatin1String(_jsonItemsKey)] = itemsArray;

    complexObject[QLatin1String(_jsonTransectStyleComplexItemKey)] = inner;
}

// Checks the keys before taking over values, then fills the item without a rebuild of its own.
// Some failures come after parts have been replaced, so a false result doesn't mean that the
// former state is intact.
bool TransectStyleComplexItem::_load(const QJsonObject& complexObject, bool forPresets, QString& errorString)
{
    qCDebug(TransectStyleComplexItemLog) << "Loading TransectStyleComplexItem";

    if (!JsonHelper::validateKeys(complexObject, { { _jsonTransectStyleComplexItemKey, QJsonValue::Object, true } }, errorString)) {
        qCWarning(TransectStyleComplexItemLog) << "Failed to load TransectStyleComplexItem: " << errorString;
        return false;
    }

    const QJsonObject inner = complexObject[QLatin1String(_jsonTransectStyleComplexItemKey)].toObject();
    // Checked ahead of the other keys, so a file of another version gets a message about its
    // version and not about some missing key. A file without a version fails in the validation
    // below.
    if (inner.contains(JsonHelper::jsonVersionKey) && inner[JsonHelper::jsonVersionKey].toInt() != 1) {
        errorString = tr("TransectStyleComplexItem version %2 not supported").arg(inner[JsonHelper::jsonVersionKey].toInt());
        qCWarning(TransectStyleComplexItemLog) << "Failed to load TransectStyleComplexItem: " << errorString;
        return false;
    }

    // The third value says whether the key is required. Presets may lack points and items, and the
    // number of shots is optional in both cases.
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { JsonHelper::jsonVersionKey,           QJsonValue::Double, true },
        { turnAroundDistanceName,               QJsonValue::Double, true },
        { cameraTriggerInTurnAroundName,        QJsonValue::Bool,   true },
        { hoverAndCaptureName,                  QJsonValue::Bool,   true },
        { refly90DegreesName,                   QJsonValue::Bool,   true },
        { _jsonCameraCalcKey,                   QJsonValue::Object, true },
        { _jsonVisualTransectPointsKey,         QJsonValue::Array,  !forPresets },
        { _jsonItemsKey,                        QJsonValue::Array,  !forPresets },
        { _jsonFollowTerrainKey,                QJsonValue::Bool,   true },
        { _jsonCameraShotsKey,                  QJsonValue::Double, false },
    };
    if (!JsonHelper::validateKeys(inner, keyInfo, errorString)) {
        qCWarning(TransectStyleComplexItemLog) << "Failed to validate keys: " << errorString;
        return false;
    }

    if (!forPresets) {
        QVariantList points;
        if (!JsonHelper::loadGeoCoordinateArray(inner[QLatin1String(_jsonVisualTransectPointsKey)], false, points, errorString)) {
            qCWarning(TransectStyleComplexItemLog) << "Failed to load geo coordinate array: " << errorString;
            return false;
        }
        _visualTransectPoints = points;
        // Path and end coordinates come straight from the file, and the item counts as complete
        // without a call to _rebuildTransects.
        _entryCoordinate = points.isEmpty() ? QGeoCoordinate() : points.first().value<QGeoCoordinate>();
        _exitCoordinate = points.isEmpty() ? QGeoCoordinate() : points.last().value<QGeoCoordinate>();
        _isIncomplete = false;

        _discardLoadedItems();
        // A fresh parent for this load, so the items can be dropped together, either here on
        // failure or later in _discardLoadedItems.
        _loadedMissionItemsParent = new QObject(this);
        const QJsonArray itemsArray = inner[QLatin1String(_jsonItemsKey)].toArray();
        for (const QJsonValue& value : itemsArray) {
            auto* item = new MissionItem(_loadedMissionItemsParent);
            // The sequence number passed here doesn't matter, because _appendLoadedMissionItems
            // numbers its copies anew.
            if (!item->load(value.toObject(), 0, errorString)) {
                _loadedMissionItems.clear();
                _loadedPositions.clear();
                _loadedMissionItemsParent->deleteLater();
                _loadedMissionItemsParent = nullptr;
                qCWarning(TransectStyleComplexItemLog) << "Failed to load mission item: " << errorString;
                return false;
            }
            _loadedMissionItems.append(item);
            // Kept beside the items so that appendItemPositions can hand over the list without
            // going through them again.
            _loadedPositions.append({ item->command(), item->param5(), item->param6() });
        }
    }

    if (!_calc().load(inner[QLatin1String(_jsonCameraCalcKey)].toObject(), errorString)) {
        qCWarning(TransectStyleComplexItemLog) << "Failed to load CameraCalc data";
        return false;
    }

    // These writes reach the slots connected in the constructor, _rebuildTransects among them. To
    // keep the loaded points, rebuilds have to be held off by _ignoreRecalc or _rebuildHeld while
    // this runs.
    _turnAroundDistanceFact->setRawValue(inner[QLatin1String(turnAroundDistanceName)].toDouble());
    _cameraTriggerInTurnAroundFact->setRawValue(inner[QLatin1String(cameraTriggerInTurnAroundName)].toBool());
    _hoverAndCaptureFact->setRawValue(inner[QLatin1String(hoverAndCaptureName)].toBool());
    _refly90DegreesFact->setRawValue(inner[QLatin1String(refly90DegreesName)].toBool());
    // Assigned directly, without followTerrainChanged. The signal would make _followTerrainChanged
    // overwrite the altitude reference and the hover setting just loaded, and would ask for a
    // rebuild.
    _followTerrain = inner[QLatin1String(_jsonFollowTerrainKey)].toBool();

    if (inner.contains(QLatin1String(_jsonFlightSpeedKey))) {
        const double flightSpeed = inner[QLatin1String(_jsonFlightSpeedKey)].toDouble();
        qCDebug(TransectStyleComplexItemLog) << "Loading flight speed:" << flightSpeed;
        _speedSection.flightSpeed()->setRawValue(flightSpeed);
    } else {
        qCDebug(TransectStyleComplexItemLog) << "No flight speed found in complex object";
    }

    // A file without the key leaves the present number of shots as it is.
    if (inner.contains(QLatin1String(_jsonCameraShotsKey))) {
        _cameraShots = inner[QLatin1String(_jsonCameraShotsKey)].toInt();
    }

    if (_followTerrain) {
        const QList<JsonHelper::KeyValidateInfo> terrainKeyInfo = {
            { terrainAdjustToleranceName,       QJsonValue::Double, true },
            { terrainAdjustMaxClimbRateName,    QJsonValue::Double, true },
            { terrainAdjustMaxDescentRateName,  QJsonValue::Double, true },
        };
        if (!JsonHelper::validateKeys(inner, terrainKeyInfo, errorString)) {
            qCWarning(TransectStyleComplexItemLog) << "Failed to validate terray info keys" << errorString;
            return false;
        }
        _terrainAdjustToleranceFact->setRawValue(inner[QLatin1String(terrainAdjustToleranceName)].toDouble());
        _terrainAdjustMaxClimbRateFact->setRawValue(inner[QLatin1String(terrainAdjustMaxClimbRateName)].toDouble());
        _terrainAdjustMaxDescentRateFact->setRawValue(inner[QLatin1String(terrainAdjustMaxDescentRateName)].toDouble());
        // A preset brings no items to take altitudes from, so it ends here.
        if (forPresets) {
            return true;
        }
        // NaN stands for no position found yet, so the first position item sets both limits.
        // Without one, the range stays NaN.
        double minimum = qQNaN();
        double maximum = qQNaN();
        for (const MissionItem* item : _loadedMissionItems) {
            if (isPositionCommand(item)) {
                minimum = std::isnan(minimum) ? item->param7() : qMin(minimum, item->param7());
                maximum = std::isnan(maximum) ? item->param7() : qMax(maximum, item->param7());
            }
        }
        _setMinMaxAMSL(minimum, maximum);
    } else {
        if (forPresets) {
            return true;
        }
        // The same sum as for a rebuilt flat path: the distance, plus the home altitude when it is
        // relative.
        double alt = _calc().distanceToSurface()->rawValue().toDouble();
        if (_calc().distanceToSurfaceRelative() && _missionController) {
            alt += _missionController->plannedHomePosition().altitude();
        }
        _setMinMaxAMSL(alt, alt);
    }

    // Sent after the items and the range are in place, so listeners read the loaded values. The
    // legs follow later through the queued signal.
    emit minAMSLAltitudeChanged(_minAMSLAltitude);
    emit maxAMSLAltitudeChanged(_maxAMSLAltitude);
    emit amslEntryAltChanged(amslEntryAlt());
    emit amslExitAltChanged(amslExitAlt());
    emit _updateFlightPathSegmentsSignal();
    return true;
}
