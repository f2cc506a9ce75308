/*
 * Keeps a mission's takeoff point, its launch point and its altitude limits consistent with the
 * vehicle that will fly them. The launch point is held by the settings item, not here: a change
 * made there comes back through its signal, which first lets fixed-wing and VTOL takeoffs be put
 * back at their distance and then lets a takeoff standing on the old launch point follow. The
 * constructors share _init(), and an item built for loading is complete only once load() has run.
 * For altitudes above terrain a one-shot timer polls the active vehicle until a ground height
 * close to the launch point is found.
 */
#include "TakeoffMissionItem.h"

#include <QTextStream>

#include <cmath>

#include "FactEnvironment.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionSettingsItem.h"
#include "MultiVehicleManager.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

namespace {

// The timer is single-shot, so this is the pause before each retry, and nothing runs once a usable
// ground height is found.
constexpr int kSampleIntervalMs = 1500;
// A landed vehicle closer than this to the launch point stands on its ground.
constexpr double kGroundReferenceDistance = 10.0;
// In metres, the unit of QGeoCoordinate::distanceTo() and atDistanceAndAzimuth().
constexpr double kFixedWingTakeoffDistance = 100.0;
// Tolerance of the takeoff distance, in single precision as the editors hold it.
const double kTakeoffDistanceTolerance = static_cast<double>(0.2f);

// Without settings the distance is 0, which puts a VTOL's takeoff point on the launch point
// itself.
double vtolTransitionDistance()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings && settings->planViewSettings()
            ? settings->planViewSettings()->vtolTransitionDistance()->rawValue().toDouble() : 0;
}

} // namespace

// With forLoad the item holds no mission data yet. _awaitingLoad then keeps _init() from reporting
// a clamped altitude and _followLaunch() from moving the takeoff point, until load() clears it.
TakeoffMissionItem::TakeoffMissionItem(PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, bool forLoad, QObject* parent)
    : SimpleMissionItem(masterController, flyView, forLoad, parent)
    , _settingsItem(settingsItem)
    , _vehicle(masterController ? masterController->managerVehicle() : nullptr)
    , _awaitingLoad(forLoad)
{
    _setupMetaData();
    _init(forLoad);
}

TakeoffMissionItem::TakeoffMissionItem(MAV_CMD takeoffCmd, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent)
    : SimpleMissionItem(masterController, flyView, false, parent)
    , _settingsItem(settingsItem)
    , _vehicle(masterController ? masterController->managerVehicle() : nullptr)
{
    _setupMetaData();
    // The command has to be in place before _init(), which works on the item as it then stands
    // and, in the plan view, ends by clearing the dirty flag, so that choosing the command does
    // not count as an edit.
    setCommand(takeoffCmd);
    _init(false);
}

TakeoffMissionItem::TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, MissionSettingsItem* settingsItem, QObject* parent)
    : SimpleMissionItem(masterController, flyView, missionItem, parent)
    , _settingsItem(settingsItem)
    , _vehicle(masterController ? masterController->managerVehicle() : nullptr)
{
    _setupMetaData();
    // Passing true keeps the downloaded altitude instead of replacing it with the default. As
    // _awaitingLoad stays false here, the plan view also tells the user when that altitude had to
    // be clamped.
    _init(true);
    _wizardMode = false;
}

TakeoffMissionItem::~TakeoffMissionItem()
{
    deinit();
}

void TakeoffMissionItem::deinit()
{
    _sampleTimer.stop();
}

Vehicle* TakeoffMissionItem::_activeVehicle()
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return manager ? manager->activeVehicle() : nullptr;
}

// Looked up for the offline editing vehicle, not the active one, so the answer does not depend on
// which vehicle is active. Without the command tree or the vehicle manager no command counts as a
// takeoff.
bool TakeoffMissionItem::isTakeoffCommand(MAV_CMD command)
{
    MissionCommandTree* tree = MissionCommandTree::instance();
    MultiVehicleManager* manager = vehicleManagerInstance();
    if (!tree || !manager) {
        return false;
    }
    const MissionCommandUIInfo* info = tree->getUIInfo(manager->offlineEditingVehicle(), command);
    return info && info->isTakeoffCommand();
}

void TakeoffMissionItem::_init(bool forLoad)
{
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &VisualMissionItem::altitudeModeLabelsChanged);

    // The registry's range is meant for heights above the ground at takeoff; an altitude above sea
    // level is not held to it.
    if (altitudeMode() != OrvaneQmlGlobal::AltitudeModeAbsolute) {
        _setDefaultsForCommand(forLoad);
    }

    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
    if (_settingsItem) {
        // Connected before _followLaunch(), and Qt calls slots in the order of their connection:
        // listeners to launchCoordinateChanged, _constrainTakeoff() among them, have run by the
        // time _followLaunch() compares the points.
        connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &TakeoffMissionItem::launchCoordinateChanged);
        connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &TakeoffMissionItem::_followLaunch);
        // The starting point for _followLaunch(), which needs the previous launch point to tell
        // whether the takeoff stood on it.
        _launchSeen = _settingsItem->coordinate();
    }

    if (_vehicle) {
        if (!_vehicle->multiRotor()) {
            connect(this, &TakeoffMissionItem::launchCoordinateChanged, this, &TakeoffMissionItem::_constrainTakeoff);
        }
        if (!_vehicle->isOfflineEditingVehicle()) {
            // The handle is kept so that this one connection can be dropped when the manager
            // vehicle changes; otherwise the old vehicle's flights would go on changing the
            // altitude modes offered here.
            _flyingConnection = connect(_vehicle, &Vehicle::flyingChanged, this, &TakeoffMissionItem::_vehicleFlyingChanged);
        }
    }

    if (_masterController) {
        connect(_masterController, &PlanMasterController::managerVehicleChanged, this, [this](Vehicle* vehicle) {
            disconnect(_flyingConnection);
            _vehicle = vehicle;
            if (_vehicle && !_vehicle->isOfflineEditingVehicle()) {
                _flyingConnection = connect(_vehicle, &Vehicle::flyingChanged, this, &TakeoffMissionItem::_vehicleFlyingChanged);
            }
        });
    }

    if (!_hasGroundReference()) {
        _offerModesForGroundReference();
    }

    // The fly view stops here: it proposes no launch point, samples no ground and has no wizard.
    // _needsGroundHeight() relies on this, since the timer is set up only further down.
    if (_flyView) {
        _initLaunchTakeoffAtSameLocation();
        return;
    }

    Vehicle* active = _activeVehicle();
    // A plan without a launch point takes the active vehicle's position. This comes before the
    // comparison of launch and takeoff below, so that the comparison sees the proposed point.
    if (_settingsItem && !_settingsItem->coordinate().isValid() && active && active->coordinate().isValid()) {
        _settingsItem->setCoordinate(active->coordinate());
    }

    _initLaunchTakeoffAtSameLocation();

    _sampleTimer.setSingleShot(true);
    _sampleTimer.setInterval(kSampleIntervalMs);
    connect(&_sampleTimer, &QTimer::timeout, this, &TakeoffMissionItem::_sampleTerrainFromLandedVehicle);
    // The ground is sampled only while the altitude is above it.
    connect(this, &VisualMissionItem::altitudeModeChanged, this, &TakeoffMissionItem::_altitudeModeChangedForSampling);

    // Loaded and downloaded items leave here with their own coordinates and altitude; the placing
    // and the wizard below are for newly inserted ones.
    if (forLoad) {
        // An item still waiting for its load has no altitude of its own to report.
        if (_awaitingLoad) {
            SimpleMissionItem::enforceConstraints();
        } else {
            _enforceConstraintsAndReport();
        }
        return;
    }

    const QGeoCoordinate launch = launchCoordinate();
    if (launch.isValid() && coordinate().isValid()) {
        _wizardMode = false;
    } else if (_launchTakeoffAtSameLocation && launch.isValid()) {
        _wizardMode = false;
        // The base class's setter is enough, as the point comes from the settings item; this
        // class's own would write it back there.
        SimpleMissionItem::setCoordinate(launch);
    } else {
        _wizardMode = true;
        // The context object makes the connection fire for one valid coordinate only: deleting it
        // removes the connection. Invalid coordinates leave the wizard waiting.
        auto* context = new QObject(this);
        connect(this, &VisualMissionItem::coordinateChanged, context, [this, context](QGeoCoordinate coordinate) {
            if (coordinate.isValid()) {
                setWizardMode(false);
                context->deleteLater();
            }
        });
    }
    // Whatever was filled in above is the item's starting state, not a user's edit.
    setDirty(false);
}

// On false the range is left as it was and must not be used. The registry's getValue() may throw,
// and the exception ends here so that a vehicle without this entry still gets an item, with its
// altitude limits unchanged.
bool TakeoffMissionItem::_takeoffAltitudeRange(RangedValue<uint32_t>& range) const
{
    if (!_vehicle) {
        return false;
    }
    try {
        range = _vehicle->registry().getValue<RangedValue<uint32_t>>(Registry::Category::Mission, "TakeoffAltitude");
        return true;
    } catch (const std::exception& error) {
        qCWarning(SimpleMissionItemLog) << "No takeoff altitude range in the vehicle registry:" << error.what();
        return false;
    }
}

void TakeoffMissionItem::_setDefaultsForCommand(bool forLoad)
{
    RangedValue<uint32_t> range;
    if (!_takeoffAltitudeRange(range)) {
        return;
    }
    altitude()->setMax(double(range.max));
    altitude()->setMin(double(range.min));
    altitude()->setDefault(double(range.defaultValue));
    // A loaded altitude is kept even when it lies outside the new limits; bringing it into range
    // is left to enforceConstraints(). With a range of 2 to 100 and a default of 10, a new item
    // starts at 10, while a loaded 150 is still 150 after this.
    if (!forLoad) {
        altitude()->setRawValue(double(range.defaultValue));
    }
}

// Sets the limits without touching the default or the value, so it can be repeated at any time.
// The calls from the constructors reach this version because the object is already of this class
// by then.
void TakeoffMissionItem::_setupMetaData()
{
    if (altitudeMode() == OrvaneQmlGlobal::AltitudeModeAbsolute) {
        return;
    }
    RangedValue<uint32_t> range;
    if (_takeoffAltitudeRange(range)) {
        altitude()->setMax(double(range.max));
        altitude()->setMin(double(range.min));
    }
}

void TakeoffMissionItem::enforceConstraints()
{
    // The limits are read again first, so that the altitude is checked against the present
    // vehicle's range and not the one found at construction.
    _setupMetaData();
    SimpleMissionItem::enforceConstraints();
}

void TakeoffMissionItem::_enforceConstraintsAndReport()
{
    _reportClamping([this] { SimpleMissionItem::enforceConstraints(); });
}

void TakeoffMissionItem::_reportClamping(const std::function<void()>& step)
{
    // A takeoff altitude from a file or from the vehicle that this vehicle cannot take
    // off to is changed: the user has to know, the mission no longer says what it said.
    bool clamped = false;
    // The lambda writes to a local variable, so the connection must be gone before this function
    // returns. It is made directly on this thread, which means the flag is final as soon as step()
    // is back.
    const QMetaObject::Connection watch = connect(this, &VisualMissionItem::waypointAltitudeClamped, this, [&clamped] { clamped = true; });
    step();
    disconnect(watch);
    if (clamped) {
        const double altitude = this->altitude()->rawValue().toDouble();
        qCWarning(SimpleMissionItemLog) << "Takeoff altitude changed to" << altitude << "by the vehicle's limits";
        FactEnvironment::instance()->showAppMessage(
            tr("The takeoff altitude is outside this vehicle's takeoff altitude range of %1 m to %2 m and was changed to %3 m.")
                .arg(this->altitude()->rawMin().toDouble()).arg(this->altitude()->rawMax().toDouble()).arg(altitude),
            QString());
    }
}

// ---- launch and takeoff points

MissionSettingsItem* TakeoffMissionItem::settingsItem() const
{
    return _settingsItem;
}

// Invalid once the settings item has been deleted; callers check isValid() before using it.
QGeoCoordinate TakeoffMissionItem::launchCoordinate() const
{
    return _settingsItem ? _settingsItem->coordinate() : QGeoCoordinate();
}

void TakeoffMissionItem::setLaunchTakeoffAtSameLocation(bool launchTakeoffAtSameLocation)
{
    if (launchTakeoffAtSameLocation == _launchTakeoffAtSameLocation) {
        return;
    }
    _launchTakeoffAtSameLocation = launchTakeoffAtSameLocation;
    if (_launchTakeoffAtSameLocation) {
        // Joining the two points moves the launch to the takeoff, not the other way round. If the
        // takeoff has no valid coordinate yet, setLaunchCoordinate() returns at once and only the
        // flag changes.
        setLaunchCoordinate(coordinate());
    }
    emit launchTakeoffAtSameLocationChanged(_launchTakeoffAtSameLocation);
    setDirty(true);
}

// A command without a coordinate counts as the same place, while fixed-wing and VTOL vehicles
// always have two. For others latitude and longitude must match exactly; altitude is ignored, so
// two points at 47.1, 8.5 with different altitudes are one place. As long as either point is
// unknown, the answer is the same place.
void TakeoffMissionItem::_initLaunchTakeoffAtSameLocation()
{
    bool same = true;
    if (!specifiesCoordinate()) {
        same = true;
    } else if (_controllerVehicle && (_controllerVehicle->fixedWing() || _controllerVehicle->vtol())) {
        same = false;
    } else if (coordinate().isValid() && launchCoordinate().isValid()) {
        same = coordinate().latitude() == launchCoordinate().latitude()
                && coordinate().longitude() == launchCoordinate().longitude();
    }
    setLaunchTakeoffAtSameLocation(same);
}

void TakeoffMissionItem::setLaunchCoordinate(const QGeoCoordinate& launchCoordinate)
{
    if (!launchCoordinate.isValid() || !_settingsItem) {
        return;
    }
    _settingsItem->setCoordinate(launchCoordinate);
    // An existing takeoff point is not placed anew here; moving it along is the work of the slots
    // that the settings item's signal runs.
    if (coordinate().isValid()) {
        return;
    }
    if (_launchTakeoffAtSameLocation) {
        SimpleMissionItem::setCoordinate(launchCoordinate);
        return;
    }
    // Stays 0 for other vehicle types, which puts the takeoff on the launch point even though the
    // two are kept apart.
    double distance = 0;
    if (_vehicle) {
        if (_vehicle->vtol()) {
            distance = vtolTransitionDistance();
        } else if (_vehicle->fixedWing()) {
            distance = kFixedWingTakeoffDistance;
        }
    }
    double azimuth = 0;
    Vehicle* active = _activeVehicle();
    // Only a vehicle on the ground shows which way it will leave; otherwise the takeoff is placed
    // due north. A landed fixed-wing heading 90 gets its takeoff point 100 m east of the launch.
    if (active && !active->flying()) {
        azimuth = static_cast<float>(active->heading()->rawValue().toDouble());
    }
    SimpleMissionItem::setCoordinate(launchCoordinate.atDistanceAndAzimuth(distance, azimuth));
}

void TakeoffMissionItem::_followLaunch()
{
    // A takeoff point on the launch point, where the vehicle is launched, stays on it
    // wherever it goes (the vehicle's position once a plan is opened, a moved planned
    // home): drawn, flown and checked against the fence at the one place the editor
    // names. One that stood elsewhere (a file's, a launch not known yet) keeps its
    // place; the fly view shows the vehicle's items as it holds them.
    const QGeoCoordinate before = _launchSeen;
    const QGeoCoordinate launch = launchCoordinate();
    // Remembered before the checks below, so that a change that is not followed still becomes the
    // point the next one is compared with.
    _launchSeen = launch;
    if (_flyView || _awaitingLoad || !_launchTakeoffAtSameLocation || !specifiesCoordinate() || !before.isValid()
            || !launch.isValid()) {
        return;
    }
    const QGeoCoordinate takeoff = coordinate();
    // Example: the launch goes from A to B. A takeoff at A moves to B; one at C stays at C, and
    // stays again when the launch later goes on from B.
    if (takeoff.latitude() == before.latitude() && takeoff.longitude() == before.longitude()) {
        // Kept with the vehicle's launch point by the program, the takeoff is no edit.
        if (_settingsItem->followingVehicle()) {
            _setCoordinateKeepingDirty(launch);
        } else {
            SimpleMissionItem::setCoordinate(launch);
        }
    }
}

void TakeoffMissionItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == this->coordinate()) {
        return;
    }
    // The takeoff moves first. When the settings item then signals the new launch point,
    // _followLaunch() finds the takeoff no longer on the old one and leaves it alone; the other
    // order would have it move the takeoff itself.
    SimpleMissionItem::setCoordinate(coordinate);
    if (_launchTakeoffAtSameLocation && _settingsItem) {
        _settingsItem->setCoordinate(coordinate);
    }
}

// Takes the point as given and then pulls it to the vehicle's distance from the launch. Unlike
// setCoordinate() it does not write the point to the settings item. For vehicles that are neither
// VTOL nor fixed-wing the point stays as given.
void TakeoffMissionItem::setConstrainedTakeoff(QGeoCoordinate point)
{
    if (point == coordinate()) {
        return;
    }
    SimpleMissionItem::setCoordinate(point);
    _constrainTakeoff();
}

void TakeoffMissionItem::_constrainTakeoff()
{
    if (!_vehicle) {
        return;
    }
    const QGeoCoordinate launch = launchCoordinate();
    const QGeoCoordinate takeoff = coordinate();
    const double distance = launch.distanceTo(takeoff);
    // Kept at its distance from a launch point the program moved with the vehicle (the
    // planned home following the vehicle where it stands after a landing), the takeoff is
    // no edit, as one kept on that launch point is not.
    const auto place = [this](const QGeoCoordinate& coordinate) {
        if (_settingsItem && _settingsItem->followingVehicle()) {
            _setCoordinateKeepingDirty(coordinate);
        } else {
            SimpleMissionItem::setCoordinate(coordinate);
        }
    };
    if (_vehicle->vtol()) {
        const double transition = vtolTransitionDistance();
        // The distance measured back from a computed point differs slightly from the one asked
        // for, and the tolerance keeps such rounding from moving the point again. With a
        // transition of 300 m, a takeoff at 300.1 m stays, and one at 350 m on bearing 40 goes to
        // 300 m on bearing 40.
        if (std::fabs(distance - transition) > kTakeoffDistanceTolerance) {
            place(launch.atDistanceAndAzimuth(transition, launch.azimuthTo(takeoff)));
        }
    } else if (_vehicle->fixedWing()) {
        if (std::fabs(distance - kFixedWingTakeoffDistance) > kTakeoffDistanceTolerance) {
            double azimuth = launch.azimuthTo(takeoff);
            // The offline editing vehicle stands for no real aircraft on the ground, so its
            // heading does not limit the direction.
            if (!_vehicle->isOfflineEditingVehicle()) {
                _constrainTakeoffAzimuth(azimuth, _vehicle->heading()->rawValue().toDouble());
            }
            place(launch.atDistanceAndAzimuth(kFixedWingTakeoffDistance, azimuth));
        }
    }
}

// Brings azimuth to within 45 degrees of heading, across north as well. The result may lie outside
// 0 to 360. A NaN heading fails each comparison and leaves azimuth unchanged.
void TakeoffMissionItem::_constrainTakeoffAzimuth(double& azimuth, double heading)
{
    // A positive sine means that azimuth lies to the left of heading, so it is made the smaller
    // number; otherwise it is made the larger. Heading 10 with azimuth 350 gives -10, which is
    // within -35 to 55 and stays. Heading 350 with azimuth 10 gives 370, within 305 to 395.
    // Heading 90 with azimuth 200 is cut to 135.
    if (std::sin((heading - azimuth) * M_PI / 180.0) > 0) {
        while (azimuth > heading) {
            azimuth -= 360;
        }
    } else {
        while (azimuth < heading) {
            azimuth += 360;
        }
    }
    if (azimuth < heading - 45) {
        azimuth = heading - 45;
    }
    if (azimuth > heading + 45) {
        azimuth = heading + 45;
    }
}

// ---- ground reference and terrain altitude

bool TakeoffMissionItem::_hasGroundReference() const
{
    if (!_vehicle) {
        return false;
    }
    const QGeoCoordinate landed = _vehicle->landedPosition();
    // A QGeoCoordinate is valid with latitude and longitude alone, its altitude then being NaN, so
    // the height needs its own check.
    return landed.isValid() && std::isfinite(landed.altitude());
}

void TakeoffMissionItem::_offerModesForGroundReference()
{
    // Starts from the full list, so that repeated calls give the same result.
    resetAltitudeModes();
    removeAltitudeMode(OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    // The item must not stay in a mode that is no longer offered; it falls back to an altitude
    // relative to launch.
    if (altitudeMode() == OrvaneQmlGlobal::AltitudeModeAboveTerrain) {
        setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
    }
}

void TakeoffMissionItem::_vehicleFlyingChanged(bool flying)
{
    if (!_vehicle) {
        return;
    }
    // A vehicle in the air without a landed position cannot supply the ground height. In the other
    // cases the full list returns, and the comparison avoids a needless reset when it is already
    // in place.
    if (flying && !_hasGroundReference()) {
        _offerModesForGroundReference();
    } else if (getAltitudeModes() != getDefaultAltitudeModes()) {
        resetAltitudeModes();
    }
}

bool TakeoffMissionItem::_needsGroundHeight() const
{
    return !_flyView && altitudeMode() == OrvaneQmlGlobal::AltitudeModeAboveTerrain;
}

void TakeoffMissionItem::_altitudeModeChangedForSampling()
{
    if (_needsGroundHeight()) {
        // Entering the mode tries the last sample at once; if that does not fit, the call starts
        // the timer. Leaving the mode stops any retry still waiting.
        _reallyUpdateTerrainAltitude();
    } else {
        _sampleTimer.stop();
    }
}

void TakeoffMissionItem::_sampleTerrainFromLandedVehicle()
{
    Vehicle* active = _activeVehicle();
    if (!active) {
        if (_needsGroundHeight()) {
            // The single-shot timer has just run out, so it must be started again for a vehicle
            // that may appear later.
            _sampleTimer.start();
        }
        return;
    }
    if (!active->flying()) {
        const double altitude = active->altitudeAMSL()->rawValue().toDouble();
        // The altitude is taken as ground height only when the vehicle also reports its absolute
        // vertical position as valid; until then the timer tries again.
        if (std::isfinite(altitude) && active->absoluteVerticalPositionValid()) {
            _landedSample = QGeoCoordinate(active->latitude(), active->longitude(), altitude);
            _reallyUpdateTerrainAltitude();
        } else if (_needsGroundHeight()) {
            _sampleTimer.start();
        }
    } else {
        // In the air the present altitude says nothing about the ground, so the position where the
        // vehicle last stood is used. If there is none, _reallyUpdateTerrainAltitude() goes on
        // polling.
        _landedSample = active->landedPosition();
        _reallyUpdateTerrainAltitude();
    }
}

void TakeoffMissionItem::_reallyUpdateTerrainAltitude()
{
    const QGeoCoordinate launch = launchCoordinate();
    // The sample counts only near the launch point, as the ground elsewhere may be higher or
    // lower. A sample of 488 m taken 6 m away gives a terrain altitude of 488; one taken 25 m away
    // gives NaN and, above terrain, another try after 1.5 s.
    if (_landedSample.isValid() && std::isfinite(_landedSample.altitude()) && launch.isValid()
            && _landedSample.distanceTo(launch) < kGroundReferenceDistance) {
        _terrainAltitude = _landedSample.altitude();
        emit terrainAltitudeChanged(_terrainAltitude);
        return;
    }
    // NaN stands for an unknown ground. An earlier height is not kept, since it may belong to
    // another launch point.
    _terrainAltitude = qQNaN();
    // Sampling goes on only while the altitude needs the ground under it; in any
    // other mode the timer would run for as long as the plan is open.
    if (_needsGroundHeight()) {
        _sampleTimer.start();
    }
    emit terrainAltitudeChanged(_terrainAltitude);
}

void TakeoffMissionItem::_terrainDataReceived(bool success, const QList<double>& heights)
{
    // The takeoff item never asks the terrain service: its ground is the landed vehicle's.
    Q_UNUSED(success)
    Q_UNUSED(heights)
}

// ---- texts and states

QString TakeoffMissionItem::displayTextPromptMapClick() const
{
    return _launchTakeoffAtSameLocation ? QStringLiteral("Click on map to set planned Takeoff location")
                                        : QStringLiteral("Click on map to set planned Launch location");
}

QString TakeoffMissionItem::abbreviation() const
{
    switch (command()) {
    case MAV_CMD_NAV_TAKEOFF:       return tr("Takeoff Direction");
    case MAV_CMD_NAV_VTOL_TAKEOFF:  return tr("Transition Direction");
    default:                        return QString();
    }
}

QStringList TakeoffMissionItem::getAltitudeModeLabels() const
{
    QStringList labels = VisualMissionItem::getAltitudeModeLabels();
    // The sea-level label remains only for an item already in that mode, so that its current
    // choice can still be shown. The text must equal the base class's label exactly to be removed.
    if (altitudeMode() != OrvaneQmlGlobal::AltitudeModeAbsolute) {
        labels.removeAll(QStringLiteral("MSL"));
    }
    return labels;
}

QString TakeoffMissionItem::getAltitudeModeHelpText() const
{
    const QString help = VisualMissionItem::getAltitudeModeHelpText();
    // The list differs from the default when _offerModesForGroundReference() has taken out the
    // mode above terrain, which is what the added sentence explains.
    if (getAltitudeModes() == getDefaultAltitudeModes()) {
        return help;
    }
    return help + QStringLiteral("\n") + tr("AGL not available due to missing ground reference.");
}

VisualMissionItem::ReadyForSaveState TakeoffMissionItem::readyForSaveState() const
{
    // An altitude above a ground that is not known yet is not ready: the takeoff would
    // go out with no altitude at all.
    return SimpleMissionItem::readyForSaveState();
}

QString TakeoffMissionItem::readyForSaveText() const
{
    return readyForSaveState() == ReadyForSave ? QString() : VisualMissionItem::readyForSaveText();
}

VisualMissionItem::ReadyForUploadState TakeoffMissionItem::readyForUploadState() const
{
    const ReadyForSaveState state = SimpleMissionItem::readyForSaveState();
    Vehicle* active = _activeVehicle();
    // A missing ground height is put down to the active vehicle's position when that is not yet
    // valid, which tells the user more than the general terrain state. Without an active vehicle
    // the general mapping applies.
    if (state == NotReadyForSaveTerrain && active && !active->absoluteVerticalPositionValid()) {
        return NotReadyForUploadGlobalPositionInvalid;
    }
    return defaultMapReadyToSaveToReadyToUpload(state);
}

// ---- loading

bool TakeoffMissionItem::load(QTextStream& loadStream)
{
    bool success = false;
    // Cleared before the base class loads, so that from here on the item is treated as one with
    // data of its own.
    _awaitingLoad = false;
    _reportClamping([&] { success = SimpleMissionItem::load(loadStream); });
    // Sets the limits and the default again after the text was read; true leaves the loaded
    // altitude alone.
    _setDefaultsForCommand(true);
    if (success) {
        // Both points can be compared only now that the file's coordinate is in the item; the call
        // in _init() had none to go by.
        _initLaunchTakeoffAtSameLocation();
    }
    _wizardMode = false;
    return success;
}

bool TakeoffMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    bool success = false;
    _awaitingLoad = false;
    _reportClamping([&] { success = SimpleMissionItem::load(json, sequenceNumber, errorString); });
    if (success) {
        _initLaunchTakeoffAtSameLocation();
    }
    // Cleared after a failed load too: an item from a file does not ask for a click on the map.
    _wizardMode = false;
    return success;
}
