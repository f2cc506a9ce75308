// The gimbal manager's pointing side: regions of interest with their altitude from
// terrain, the previous region or home; nudges and image clicks; the point a tracking
// payload reports (SPI); the camera's field-of-view centre (CFoV) on the ground.

#include "GimbalManager.h"

#include "GimbalCalculator.h"
#include "MAVLinkProtocol.h"
#include "Math/OrvGeo.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "TerrainQuery.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <QDateTime>
#include <QtMath>

#include <cmath>

namespace {

// QGeoCoordinate calls a position valid on latitude and longitude alone, so a missing altitude,
// held as NaN, needs its own test.
bool hasAltitude(const QGeoCoordinate& coordinate)
{
    return coordinate.isValid() && !std::isnan(coordinate.altitude());
}

} // namespace

// Returns a snapshot of values, so callers hold no camera pointer. It is empty when the vehicle,
// the camera manager or the current camera is absent.
std::optional<GimbalManager::CameraView> GimbalManager::_currentCamera() const
{
    OrvCameraManager* cameras = _vehicle ? _vehicle->cameraManager() : nullptr;
    OrvCameraControl* camera = cameras ? cameras->currentCameraInstance() : nullptr;
    if (!camera) {
        return std::nullopt;
    }
    CameraView view;
    view.hasZoom = camera->hasZoom();
    view.adaptiveGimbalRate = camera->adaptiveGimbalRate();
    view.zoomLevel = camera->zoomLevel();
    view.hfov = camera->currentFov().width();
    view.vfov = camera->currentFov().height();
    view.isIsrCamera = camera->isIsrCamera();
    return view;
}

// ---- region of interest ----

void GimbalManager::setRoiLocation(const QGeoCoordinate& location, bool useTerrainAltitude, bool allowAsyncTerrain)
{
    if (!_roiSupported || !location.isValid()) {
        qCDebug(GimbalManagerLog) << "setRoiLocation: roi mode unsupported or invalid coordinate:" << location;
        return;
    }
    // Holds the request while its altitude is open. A newer request overwrites it, which is how a
    // late terrain answer is recognised as outdated.
    _workingRoiLocation = location;

    // useTerrainAltitude replaces even a known altitude, as needed for points computed from the
    // vehicle's position.
    if (std::isnan(_workingRoiLocation.altitude()) || useTerrainAltitude) {
        double terrainHeight = qQNaN();
        bool error = false;
        if (TerrainAtCoordinateQuery::getAltitudeForCoordinate(_workingRoiLocation, terrainHeight, error) && !error) {
            qCDebug(GimbalManagerLog) << "setRoiLocation: using altitude from terrain data:" << terrainHeight << "m";
            _workingRoiLocation.setAltitude(terrainHeight);
        } else if (allowAsyncTerrain) {
            if (_roiTerrainQuery) {
                // Drops the answer of the earlier query, so that only the newest request can
                // continue.
                disconnect(_roiTerrainQuery, nullptr, this, nullptr);
                _roiTerrainQuery = nullptr;
            }
            _roiTerrainRequestCoordinate = _workingRoiLocation;
            qCDebug(GimbalManagerLog) << "setRoiLocation: send async terrain query" << _roiTerrainRequestCoordinate;
            auto* query = new TerrainAtCoordinateQuery(true /* deleteAfterResult */);
            _roiTerrainQuery = query;
            connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, this, &GimbalManager::_roiTerrainDataReceived);
            query->requestData({ _roiTerrainRequestCoordinate });
            return;
        } else if (hasAltitude(_pendingRoiLocation)) {
            qCWarning(GimbalManagerLog) << "setRoiLocation: using previous ROI altitude";
            _workingRoiLocation.setAltitude(_pendingRoiLocation.altitude());
        } else if (_vehicle && hasAltitude(_vehicle->homePosition())) {
            qCWarning(GimbalManagerLog) << "setRoiLocation: using home altitude";
            _workingRoiLocation.setAltitude(_vehicle->homePosition().altitude());
        } else {
            vehicleHost()->showAppMessage(tr("Failed to send POI command"));
            qCWarning(GimbalManagerLog) << "setRoiLocation: no valid altitude source, skipping command";
            return;
        }
    }

    // Set before any acknowledgement arrives. While it holds, a click in a zoomed image nudges
    // this point; gimbal movement or setRoiNone clears it.
    _lastRoiLocationCurrent = true;
    // _mavCommandResult publishes this copy once the vehicle accepts the command, and it serves as
    // the altitude fallback for the next request. Clearing the working copy makes a leftover
    // terrain answer fail its comparison.
    _pendingRoiLocation = _workingRoiLocation;
    _workingRoiLocation = QGeoCoordinate();
    for (GimbalDeviceInformation* device : qAsConst(_devices)) {
        if (device->canPointLocationGlobal()) {
            _sendRoiLocation(device, _pendingRoiLocation);
        }
    }
}

// Second half of setRoiLocation, run when the asynchronous terrain query answers.
void GimbalManager::_roiTerrainDataReceived(bool success, QList<double> heights)
{
    // The request may have been replaced or finished while the query ran; its height would then
    // belong to another place.
    if (_roiTerrainRequestCoordinate != _workingRoiLocation) {
        qCDebug(GimbalManagerLog) << "_roiTerrainDataReceived: roi coordinate changed, discarding terrain data";
        return;
    }
    const bool haveHeight = success && !heights.isEmpty();
    if (haveHeight) {
        qCDebug(GimbalManagerLog) << "Received roi terrain data:" << heights.first();
        _workingRoiLocation.setAltitude(heights.first());
    } else {
        qCDebug(GimbalManagerLog) << "_roiTerrainDataReceived: Received invalid terrain data";
        // NaN makes setRoiLocation search again. As it may not start another query, it moves on to
        // the previous region or home if terrain data is still absent.
        _workingRoiLocation.setAltitude(qQNaN());
    }
    _roiTerrainRequestCoordinate = QGeoCoordinate();
    _roiTerrainQuery = nullptr;
    // With a height received, useTerrainAltitude is false and the altitude is kept as it is. After
    // a failure it is true, so the fallbacks are tried.
    setRoiLocation(_workingRoiLocation, !success, false);
}

void GimbalManager::_sendRoiLocation(GimbalDeviceInformation* device, const QGeoCoordinate& location)
{
    if (!hasAltitude(location)) {
        qCWarning(GimbalManagerLog) << "_sendRoiLocation: skipping command, invalid coordinate:" << location;
        return;
    }
    _sendRoiCommand(device, MAV_CMD_DO_SET_ROI_LOCATION, location);
    qCDebug(GimbalManagerLog) << "Sent ROI location:" << location << "comp id:" << device->componentId()
                              << "gimbal id:" << device->gimbalDeviceId();
}

// Serves both setting and clearing a region. An invalid location leaves parameters 5 to 7
// untouched, which is how setRoiNone calls it.
void GimbalManager::_sendRoiCommand(GimbalDeviceInformation* device, MAV_CMD command, const QGeoCoordinate& location)
{
    if (!_vehicle) {
        return;
    }
    MAVLinkProtocol::CommandPayload roi(_vehicle->id(), device->componentId(), _vehicle->priorityLink(), command);
    // COMMAND_INT carries latitude and longitude as scaled integers, which keeps more precision
    // than the floats of COMMAND_LONG. It is used only if the vehicle announces support.
    roi.commandInt = (_vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_COMMAND_INT) != 0;
    roi.frame = MAV_FRAME_GLOBAL;
    roi.showError = true;
    roi.param1 = device->gimbalDeviceId();
    if (location.isValid()) {
        roi.param5 = location.latitude();
        roi.param6 = location.longitude();
        roi.param7 = static_cast<float>(location.altitude());
    }
    _vehicle->sendMavCommand(roi);
}

// Clears the local request state at once, including the altitude fallback. The shown region and
// its active flag change only when _mavCommandResult sees the command accepted.
void GimbalManager::setRoiNone()
{
    if (!_roiSupported) {
        qCDebug(GimbalManagerLog) << "setRoiNone: roi mode unsupported";
        return;
    }
    qCDebug(GimbalManagerLog) << "setRoiNone";
    _lastRoiLocationCurrent = false;
    _pendingRoiLocation = QGeoCoordinate();
    for (GimbalDeviceInformation* device : qAsConst(_devices)) {
        if (device->canPointLocationGlobal()) {
            _sendRoiCommand(device, MAV_CMD_DO_SET_ROI_NONE, QGeoCoordinate());
            qCDebug(GimbalManagerLog) << "Sent ROI none";
        }
    }
}

// Turns the vehicle's answer into the visible region state. Until an accepted answer arrives, the
// earlier coordinate and active flag stay in place.
void GimbalManager::_mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)
{
    // The range is checked before the cast to uint8_t, since a component of 257 would otherwise
    // wrap to 1 and match the wrong device.
    if (!_vehicle || vehicleId != _vehicle->id() || component < 0 || component > 255
        || !_devices.contains(static_cast<uint8_t>(component))) {
        return;
    }
    if (command != MAV_CMD_DO_SET_ROI_LOCATION && command != MAV_CMD_DO_SET_ROI_NONE) {
        return;
    }
    const bool location = command == MAV_CMD_DO_SET_ROI_LOCATION;
    if (!noReponseFromVehicle && result == MAV_RESULT_ACCEPTED) {
        if (location) {
            qCDebug(GimbalManagerLog) << "Command accepted: MAV_CMD_DO_SET_ROI_LOCATION";
            _setRoiActiveValue(true);
            setRoiCoordinate(_pendingRoiLocation);
        } else {
            qCDebug(GimbalManagerLog) << "Command accepted: MAV_CMD_DO_SET_ROI_NONE";
            _setRoiActiveValue(false);
            setRoiCoordinate(QGeoCoordinate());
        }
    } else if (noReponseFromVehicle || result == MAV_RESULT_TEMPORARILY_REJECTED || result == MAV_RESULT_FAILED) {
        qCWarning(GimbalManagerLog) << (location ? "Command failed: MAV_CMD_DO_SET_ROI_LOCATION" : "Command failed: MAV_CMD_DO_SET_ROI_NONE");
    }
}

// Sets the flag alone. Unlike setRoiActive, it leaves the coordinate and the pending sync flags
// untouched.
void GimbalManager::_setRoiActiveValue(bool active)
{
    if (_roiActive != active) {
        _roiActive = active;
        emit roiActiveChanged();
    }
}

void GimbalManager::setRoiCoordinate(const QGeoCoordinate& coordinate)
{
    qCDebug(GimbalManagerLog) << "setRoiCoordinate" << coordinate;
    if (coordinate != _roiCoordinate) {
        _roiCoordinate = coordinate;
        emit roiCoordinateChanged();
    }
}

// Changes the local state without sending a command. If a region becomes active with no known
// coordinate, one of two flags marks where the position will come from: the field-of-view centre
// if its timer runs, otherwise the next tracking report.
void GimbalManager::setRoiActive(bool active)
{
    if (active == _roiActive) {
        return;
    }
    qCDebug(GimbalManagerLog) << "setRoiActive" << active;
    _roiActive = active;
    // Both requests are dropped on every change, so a sync left from an earlier activation cannot
    // fill in a coordinate after the region is switched off.
    _syncRoiFromTracking = false;
    _syncRoiFromCfov = false;
    if (active) {
        if (!_roiCoordinate.isValid()) {
            if (!_cfovTimer.isActive()) {
                qCDebug(GimbalManagerLog) << "Flag ROI coordinate to be updated from tracking geo status message";
                _syncRoiFromTracking = true;
            } else {
                qCDebug(GimbalManagerLog) << "Flag ROI coordinate to be updated from CFoV coordinate";
                _syncRoiFromCfov = true;
            }
        }
    } else {
        setRoiCoordinate(QGeoCoordinate());
    }
    emit roiActiveChanged();
}

// Moves a point by angles as seen from the vehicle: positive elevation pushes it farther away,
// positive lateral moves it to the right. Calls closer together than kNudgeIntervalMsecs are
// ignored, so a held control does not flood the vehicle.
void GimbalManager::nudgePoi(const QGeoCoordinate& current, double lateralDeg, double elevationDeg)
{
    if (!_vehicle || !_currentCamera()) {
        qCDebug(GimbalManagerLog) << "nudgePoi: not possible, no vehicle or camera";
        return;
    }
    if (!current.isValid()) {
        qCDebug(GimbalManagerLog) << "nudgePoi: not possible, no previous roi coordinate";
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - _lastNudgeMsecs < kNudgeIntervalMsecs) {
        return;
    }
    _lastNudgeMsecs = now;

    const QGeoCoordinate position = _vehicle->coordinate();
    double height = _vehicle->altitudeAGL()->rawValue().toDouble();
    // Without a height above ground, the altitude relative to home stands in for it, which assumes
    // level ground.
    if (std::isnan(height)) {
        height = _vehicle->altitudeRelative()->rawValue().toDouble();
    }
    const double distance = position.distanceTo(current);
    const double slant = std::sqrt(distance * distance + height * height);
    // The angle is measured from straight down. At height 100 m and distance 100 m it is 45
    // degrees; an elevation of 5 makes it 50, so the new distance is tan(50) * 100, about 119 m.
    const double angle = height == 0.0 ? 0.0 : std::atan(distance / height);
    const double along = std::tan(angle + qDegreesToRadians(elevationDeg)) * height;
    const double azimuth = position.azimuthTo(current);
    const QGeoCoordinate alongTarget = position.atDistanceAndAzimuth(along, azimuth);
    // The sideways shift uses the slant range, the line of sight to the old point. In the example
    // that is 141 m, so 5 degrees move the target about 12 m at a right angle to the azimuth.
    const QGeoCoordinate target = alongTarget.atDistanceAndAzimuth(std::tan(qDegreesToRadians(lateralDeg)) * slant, azimuth + 90.0);
    qCDebug(GimbalManagerLog) << "nudgePoi: New target" << target;
    // The computed target inherits the vehicle's altitude, so terrain must replace it. No
    // asynchronous query is allowed: if terrain data is not at hand, the previous region's
    // altitude is used.
    setRoiLocation(target, true, false);
}

// Takes a position relative to the image, with 0.5, 0.5 as its centre. A narrow view with a
// current region shifts that region by angle; otherwise the line of sight through the pixel is
// intersected with the terrain.
void GimbalManager::setRoiLocationFromPixelCoordinates(const QPointF& relativePosition)
{
    const std::optional<CameraView> camera = _currentCamera();
    if (!camera) {
        qCDebug(GimbalManagerLog) << "setRoiLocationFromPixelCoordinates: no camera instance";
        return;
    }
    if (!_vehicle || !hasAltitude(_vehicle->coordinate())) {
        qCDebug(GimbalManagerLog) << "setRoiLocationFromPixelCoordinates" << "vehicle coordinate is invalid";
        return;
    }
    if (!_absoluteOrientationValid) {
        qCWarning(GimbalManagerLog) << "setRoiLocationFromPixelCoordinates" << "gimbal attitude quaternion is not available";
        return;
    }
    if ((camera->zoomLevel >= 4.0 || camera->hfov <= 20.0) && _roiCoordinate.isValid() && _lastRoiLocationCurrent) {
        qCDebug(GimbalManagerLog) << "setRoiLocationFromPixelCoordinates: nudge current roi";
        // Turns the offset from the centre into degrees. Image y grows downwards, hence the minus
        // sign: x 0.75 with a 20 degree width gives 5 degrees right, y 0.25 with a 10 degree
        // height gives 2.5 degrees up.
        nudgePoi(_roiCoordinate, (relativePosition.x() - 0.5) * camera->hfov, -(relativePosition.y() - 0.5) * camera->vfov);
        return;
    }
    const Result<void> started = _imageTerrainIntersection.query(_vehicle->coordinate(), _eigenOrientation(), camera->hfov,
                                                                 camera->vfov, relativePosition.x(), relativePosition.y());
    // This result only tells whether the query could start, not where the intersection lies.
    if (!started) {
        qCDebug(GimbalManagerLog) << "setRoiLocationFromPixelCoordinates" << "failed to query terrain intersection:" << started.error();
    }
}

// An empty result leaves the current region alone. A found point gets its altitude from terrain,
// and here an asynchronous query is allowed.
void GimbalManager::_onRoiCoordinateFromImageComputed(std::optional<QGeoCoordinate> result)
{
    if (!result) {
        qCDebug(GimbalManagerLog) << "_onRoiCoordinateFromImageComputed" << "no result";
        return;
    }
    setRoiLocation(*result, true, true);
}

// ---- tracked point ----

void GimbalManager::_handleTrackingGeoStatus(const mavlink_message_t& message)
{
    mavlink_camera_tracking_geo_status_t status;
    mavlink_msg_camera_tracking_geo_status_decode(&message, &status);
    // A place that cannot exist is no tracked point and no region of interest: it would
    // be shown as a position not known, or at an impossible height.
    const QString rangeError = geoPositionRangeError(status.lat / 1e7, status.lon / 1e7, status.alt);
    if (!rangeError.isEmpty()) {
        qCDebug(GimbalManagerLog) << "Tracking geo status refused:" << rangeError << "comp id:" << message.compid;
        return;
    }
    const QGeoCoordinate coordinate(status.lat / 1e7, status.lon / 1e7, status.alt);

    // Only the payload's own component reports the tracked point: any other sender
    // could move the operator's marker.
    if (message.compid == kSpiComponentId) {
        qCDebug(GimbalManagerLog) << "Updating SPI coordinate:" << coordinate;
        _spiCoordinate = coordinate;
        emit spiCoordinateChanged();
        if (_spiCoordinateStale) {
            _spiCoordinateStale = false;
            qCDebug(GimbalManagerLog) << "SPI coordinate is no longer stale";
            emit spiCoordinateStaleChanged();
        }
        // Each accepted report restarts the countdown, so _spiTimeout runs only after a gap in the
        // reports.
        _spiTimer.start(kSpiStaleMsecs);
    }
    if (_syncRoiFromTracking && coordinate.isValid()) {
        // Cleared first because one report is enough; later reports must not keep moving the
        // region.
        _syncRoiFromTracking = false;
        qCDebug(GimbalManagerLog) << "Syncing ROI coordinate from tracking geo status message (external source)";
        setRoiCoordinate(coordinate);
    }
}

// Works in two stages on the same timer. The first timeout marks the point as stale but keeps it;
// if no report follows within kSpiExpiryMsecs, the second removes it. The stale flag stays set
// after that, and the next report resets it.
void GimbalManager::_spiTimeout()
{
    if (!_spiCoordinateStale) {
        _spiCoordinateStale = true;
        emit spiCoordinateStaleChanged();
        qCDebug(GimbalManagerLog) << "SPI coordinate going stale";
        _spiTimer.start(kSpiExpiryMsecs);
    } else {
        qCDebug(GimbalManagerLog) << "SPI coordinate expired";
        _spiCoordinate = QGeoCoordinate();
        emit spiCoordinateChanged();
    }
}

// ---- field-of-view centre ----

void GimbalManager::_applyCfovSwitch(bool computeCfov)
{
    if (computeCfov) {
        qCDebug(GimbalManagerLog) << "Start computing CFoV";
        // Starting twice must not add a second connection, or each tick would compute the centre
        // twice.
        if (!_cfovTimerConnection) {
            _cfovTimerConnection = connect(&_cfovTimer, &QTimer::timeout, this, &GimbalManager::_computeCfovCoordinate);
        }
        _cfovTimer.start();
    } else {
        qCDebug(GimbalManagerLog) << "Stop computing CFoV";
        disconnect(_cfovTimerConnection);
        // An empty handle tests as false, so the next start connects again.
        _cfovTimerConnection = QMetaObject::Connection();
        // setRoiActive reads whether this timer is active to choose its position source.
        _cfovTimer.stop();
    }
}

// Runs on each timer tick. If an input is missing the tick is skipped, and the last computed
// centre stays as it is.
void GimbalManager::_computeCfovCoordinate()
{
    const std::optional<CameraView> camera = _currentCamera();
    if (!_vehicle || !camera || !camera->isIsrCamera || !_absoluteOrientationValid || !_vehicle->coordinate().isValid()) {
        return;
    }
    const Result<void> started = _cfovTerrainIntersection.query(_vehicle->coordinate(), _eigenOrientation(), camera->hfov,
                                                                camera->vfov, 0.5, 0.5);
    if (!started) {
        qCDebug(GimbalManagerLog) << "_computeCfovCoordinate" << "failed to query terrain intersection:" << started.error();
    }
}

// Eigen's constructor takes w first, although it stores the parts as x, y, z, w.
Eigen::Quaterniond GimbalManager::_eigenOrientation() const
{
    return Eigen::Quaterniond(_absoluteOrientation.w, _absoluteOrientation.x, _absoluteOrientation.y, _absoluteOrientation.z);
}

// Takes the terrain intersection or a flat-earth estimate, then updates the devices, the azimuth
// and distance, and last a region of interest waiting for this position.
void GimbalManager::_onCfovCoordinateComputed(std::optional<QGeoCoordinate> result)
{
    if (!_vehicle) {
        return;
    }
    QGeoCoordinate cfov;
    if (result) {
        // Without a terrain result, the ground is assumed flat at home altitude. The gimbal's yaw
        // is added to the vehicle's heading to get a compass direction: heading 90 and yaw 30 look
        // towards 120. With no valid home the centre becomes invalid.
        cfov = *result;
    } else if (_vehicle->homePosition().isValid()) {
        cfov = gimbal_calculator::computeGroundCrossingCoordinateFlatEarth(
            _vehicle->coordinate(), _roll, _pitch, _yaw + _vehicle->heading()->rawValue().toDouble(),
            static_cast<float>(_vehicle->homePosition().altitude()));
    }
    // Must be stored before the loop, because _sendCfovReport reads it from the member. An invalid
    // centre is reported too.
    _cfovCoordinate = cfov;
    for (GimbalDeviceInformation* device : qAsConst(_devices)) {
        _sendCfovReport(device);
    }

    // A waiting region sync stays pending on this path, so a later centre with an altitude can
    // still fulfil it.
    if (!hasAltitude(cfov)) {
        _cfovAzimuth = qQNaN();
        _cfovDistance = qQNaN();
        emit cfovCoordinateChanged();
        return;
    }
    const QGeoCoordinate position = _vehicle->coordinate();
    // Both values are set before the signal, so listeners read an azimuth and distance that match
    // the new centre. The distance is along the ground; QGeoCoordinate leaves altitude out of it.
    _cfovAzimuth = position.isValid() ? position.azimuthTo(cfov) : qQNaN();
    _cfovDistance = position.isValid() ? position.distanceTo(cfov) : qQNaN();
    emit cfovCoordinateChanged();

    if (_syncRoiFromCfov) {
        _syncRoiFromCfov = false;
        qCDebug(GimbalManagerLog) << "Syncing ROI coordinate from CFoV coordinate (internal source)" << cfov;
        setRoiCoordinate(cfov);
    }
}

// The caller must have checked _vehicle.
void GimbalManager::_sendCfovReport(GimbalDeviceInformation* device)
{
    MAVLinkProtocol::CommandPayload report(_vehicle->id(), device->componentId(), _vehicle->priorityLink(), MAV_CMD_DO_DIGICAM_CONTROL);
    report.commandInt = true;
    report.ack = false;
    report.frame = MAV_FRAME_GLOBAL;
    report.param1 = kCfovReportParam1;
    report.param2 = kCfovReportParam2;
    const bool valid = _cfovCoordinate.isValid();
    // Tells the device whether a position follows: 1 with the coordinate in parameters 5 to 7, or
    // -1 with those parameters left unset.
    report.param3 = valid ? 1.0f : -1.0f;
    if (valid) {
        report.param5 = _cfovCoordinate.latitude();
        report.param6 = _cfovCoordinate.longitude();
        report.param7 = static_cast<float>(_cfovCoordinate.altitude());
    }
    _vehicle->sendMavCommand(report);
}
