/*
 * Sends the station's position to vehicles at a regular pace, as the mode setting directs. A
 * change of the setting, of the vehicle list or of a vehicle's flight mode leads to a fresh
 * decision whether the repeating timer runs. Each timeout reads the latest position, picks the
 * target vehicles anew and hands one common report to the firmware plugin of each target. The
 * timer's active state is itself the record of whether reporting is on. setServices has to run
 * first, since it supplies the setting, the vehicles and the position source; any of the three may
 * be null.
 */
#include "FollowMe.h"

#include <QGeoPositionInfo>

#include <cmath>

#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "OrvPositionManager.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Vehicle/VehicleHost.h"

ORV_LOGGING_CATEGORY(FollowMeLog, "FollowMeLog")

FollowMe::FollowMe(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
    _gcsMotionReportTimer.setSingleShot(false);
}

FollowMe::~FollowMe() = default;

void FollowMe::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    AppSettings* app = settings ? settings->appSettings() : nullptr;
    setServices(app ? app->followTarget() : nullptr, toolbox ? toolbox->multiVehicleManager() : nullptr,
                toolbox ? toolbox->positionManager() : nullptr);
}

void FollowMe::setServices(Fact* followTarget, MultiVehicleManager* vehicles, OrvPositionManager* positions)
{
    // These are QPointers, so a service destroyed elsewhere reads as null afterwards; that is why
    // the methods test them at each use.
    _followTarget = followTarget;
    _vehicles = vehicles;
    _positions = positions;
    // Unique connections let this run again with the same services without doubling the reports of
    // a timeout.
    connect(&_gcsMotionReportTimer, &QTimer::timeout, this, &FollowMe::_sendGCSMotionReport, Qt::UniqueConnection);
    if (_followTarget) {
        connect(_followTarget, &Fact::rawValueChanged, this, &FollowMe::_settingsChanged, Qt::UniqueConnection);
    }
    // rawValueChanged tells of later changes only, so the value the setting has now is applied by
    // hand.
    _settingsChanged();
}

void FollowMe::_settingsChanged()
{
    // Stored before the switch, because _enableIfVehicleInFollow and the sender both go by
    // _currentMode.
    _currentMode = _followTarget ? _followTarget->rawValue().toUInt() : uint32_t(ModeNever);
    switch (_currentMode) {
    case ModeNever:
        _followVehicleModes(false);
        _disableFollowSend();
        break;
    case ModeAlways:
        _followVehicleModes(true);
        _enableFollowSend();
        break;
    case ModeFollowFlightMode:
        _followVehicleModes(true);
        // The timer may still run from the mode before, so this call can stop it as well as start
        // it.
        _enableIfVehicleInFollow();
        break;
    default:
        break;
    }
}

void FollowMe::_followVehicleModes(bool follow)
{
    if (!_vehicles) {
        return;
    }
    if (!follow) {
        disconnect(_vehicles, &MultiVehicleManager::vehicleAdded, this, &FollowMe::_vehicleAdded);
        disconnect(_vehicles, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved);
        return;
    }
    // One connection each, however often the mode is chosen; vehicles that came
    // while the mode was "never" are followed from now on as well.
    connect(_vehicles, &MultiVehicleManager::vehicleAdded, this, &FollowMe::_vehicleAdded, Qt::UniqueConnection);
    connect(_vehicles, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved, Qt::UniqueConnection);
    QmlObjectListModel* list = _vehicles->vehicles();
    for (int i = 0; i < list->count(); i++) {
        if (auto* vehicle = qobject_cast<Vehicle*>(list->get(i))) {
            connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow, Qt::UniqueConnection);
        }
    }
}

void FollowMe::_enableFollowSend()
{
    // A timer that already runs is left alone: starting it again on each flight mode change would
    // put off the next report.
    if (!_gcsMotionReportTimer.isActive()) {
        // The source's own pace counts only where it is faster than 250 ms: 100 gives 100, 1000
        // gives 250.
        const int interval = _positions ? _positions->updateInterval() : 0;
        // No interval from the source (or no source): the usual 250 ms, never a busy 0 ms.
        _gcsMotionReportTimer.setInterval(interval > 0 ? qMin(interval, 250) : 250);
        _gcsMotionReportTimer.start();
    }
}

void FollowMe::_disableFollowSend()
{
    if (_gcsMotionReportTimer.isActive()) {
        _gcsMotionReportTimer.stop();
    }
}

bool FollowMe::_isFollowFlightMode(Vehicle* vehicle, const QString& flightMode) const
{
    const QString follow = vehicle->followFlightMode();
    // No name means no follow mode to match. Without this test a vehicle whose current mode name
    // is empty too would count as following.
    if (follow.isEmpty()) {
        return false;
    }
    if (flightMode == follow) {
        return true;
    }
    // A vehicle that names its modes itself may call its follow mode otherwise (PX4:
    // "Follow Target"): the mode number it flies in tells.
    FirmwarePlugin* plugin = vehicle->firmwarePlugin();
    // setFlightMode fills in the numbers that belong to the follow mode's name. customMode()
    // describes the mode flown now, so the comparison means something only if flightMode is the
    // vehicle's current one, which the condition checks first. baseMode is needed for the call but
    // not compared.
    uint8_t baseMode = 0;
    uint32_t customMode = 0;
    return plugin && flightMode == vehicle->flightMode() && plugin->setFlightMode(follow, &baseMode, &customMode)
           && customMode == vehicle->customMode();
}

QList<Vehicle*> FollowMe::_vehiclesInFollow() const
{
    QList<Vehicle*> result;
    if (!_vehicles) {
        return result;
    }
    QmlObjectListModel* list = _vehicles->vehicles();
    for (int i = 0; i < list->count(); i++) {
        auto* vehicle = qobject_cast<Vehicle*>(list->get(i));
        if (vehicle && _isFollowFlightMode(vehicle, vehicle->flightMode())) {
            result.append(vehicle);
        }
    }
    return result;
}

void FollowMe::_enableIfVehicleInFollow()
{
    // In this mode the timer runs whatever the vehicles do, so a vehicle that leaves its follow
    // mode must not stop it.
    if (_currentMode == ModeAlways) {
        return;
    }
    if (_vehiclesInFollow().isEmpty()) {
        // Nobody follows any more, so the next vehicle that follows without a position is worth a
        // new message.
        _noPositionTold = false;
        _disableFollowSend();
    } else {
        _enableFollowSend();
    }
}

void FollowMe::_vehicleAdded(Vehicle* vehicle)
{
    connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow, Qt::UniqueConnection);
    // A vehicle may join while already in its follow mode, with no flightModeChanged to come, so
    // the decision is made at once.
    _enableIfVehicleInFollow();
}

void FollowMe::_vehicleRemoved(Vehicle* vehicle)
{
    disconnect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow);
    _enableIfVehicleInFollow();
}

// Converts one position without touching any object state. The capabilities are a bit mask:
// position alone gives 1, a direction makes it 1 + 16 = 17, and a ground speed on top 17 + 2 = 19.
// Attributes the source does not offer leave their report fields as constructed.
FollowMe::GCSMotionReport FollowMe::motionReport(const QGeoPositionInfo& info, uint8_t* estimationCapabilities)
{
    GCSMotionReport report;
    uint8_t capabilities = 1; // position
    const QGeoCoordinate coordinate = info.coordinate();
    // Degrees are sent as integers scaled by 1e7: 47.5 becomes 475000000. The largest longitude,
    // 180, gives 1800000000 and still fits int32_t.
    report.lat_int = static_cast<int32_t>(coordinate.latitude() * 1e7);
    report.lon_int = static_cast<int32_t>(coordinate.longitude() * 1e7);
    report.altMetersAMSL = coordinate.altitude();

    const bool hasDirection = info.hasAttribute(QGeoPositionInfo::Direction);
    if (hasDirection) {
        report.headingDegrees = info.attribute(QGeoPositionInfo::Direction);
        capabilities |= 16;
    }
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        // Qt offers one horizontal figure, which serves for both horizontal axes.
        report.pos_std_dev[0] = report.pos_std_dev[1] = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    if (info.hasAttribute(QGeoPositionInfo::VerticalAccuracy)) {
        report.pos_std_dev[2] = info.attribute(QGeoPositionInfo::VerticalAccuracy);
    }
    if (info.hasAttribute(QGeoPositionInfo::VerticalSpeed)) {
        report.vzMetersPerSec = info.attribute(QGeoPositionInfo::VerticalSpeed);
    }
    // A speed without a direction cannot be split into components, so it is left out and its
    // capability bit stays clear.
    if (hasDirection && info.hasAttribute(QGeoPositionInfo::GroundSpeed)) {
        const double speed = info.attribute(QGeoPositionInfo::GroundSpeed);
        const double heading = _degreesToRadian(report.headingDegrees);
        // Direction counts clockwise from true north, so the cosine gives the north part and the
        // sine the east part: 10 m/s at 90 degrees is vx about 0 and vy 10.
        report.vxMetersPerSec = std::cos(heading) * speed;
        report.vyMetersPerSec = std::sin(heading) * speed;
        capabilities |= 2;
    }
    *estimationCapabilities = capabilities;
    return report;
}

void FollowMe::_sendGCSMotionReport()
{
    if (!_positions) {
        return;
    }
    const QGeoPositionInfo info = _positions->lastPositionInfo();
    // A valid info needs both a timestamp and a valid coordinate. The timer goes on running here,
    // so reports begin by themselves once a position arrives.
    if (!info.isValid()) {
        _tellNoPosition();
        return;
    }
    _noPositionTold = false;

    QList<Vehicle*> targets;
    if (_currentMode == ModeAlways) {
        if (_vehicles) {
            QmlObjectListModel* list = _vehicles->vehicles();
            for (int i = 0; i < list->count(); i++) {
                if (auto* vehicle = qobject_cast<Vehicle*>(list->get(i))) {
                    targets.append(vehicle);
                }
            }
        }
    } else if (_currentMode == ModeFollowFlightMode) {
        // Determined again at each timeout, so the targets match the modes flown at that moment.
        targets = _vehiclesInFollow();
    }
    if (targets.isEmpty()) {
        return;
    }

    uint8_t capabilities = 0;
    const GCSMotionReport report = motionReport(info, &capabilities);
    for (Vehicle* vehicle : qAsConst(targets)) {
        qCDebug(FollowMeLog) << "sendGCSMotionReport latInt:lonInt:altMetersAMSL" << report.lat_int << report.lon_int
                             << report.altMetersAMSL;
        if (FirmwarePlugin* plugin = vehicle->firmwarePlugin()) {
            plugin->sendGCSMotionReport(vehicle, report, capabilities);
        }
    }
}

// A vehicle in its follow mode waits for this station's position: without one it has
// nothing to follow, and the operator is told so, once, until a position goes out or no
// vehicle follows any more.
void FollowMe::_tellNoPosition()
{
    if (_noPositionTold) {
        return;
    }
    const QList<Vehicle*> following = _vehiclesInFollow();
    if (following.isEmpty()) {
        return;
    }
    _noPositionTold = true;
    qCDebug(FollowMeLog) << "No position of the station to send";
    vehicleHost()->showAppMessage(tr("The vehicle flies in %1, but this station has no position of its own to send it: "
                                     "it has no target to follow.")
                                      .arg(following.first()->flightMode()));
}

double FollowMe::_degreesToRadian(double deg)
{
    return deg * M_PI / 180.0;
}
