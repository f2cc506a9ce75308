/*
 * Implements two actions that start from a point on the ground: one sends the point itself as a
 * point of interest, the other works back from it to a vehicle position and sends that as an
 * estimate. In both, initialize() takes a first point from telemetry and passes it to
 * setCoordinate(), and _executeImpl() later sends what is stored. Poi runs initialize() again
 * whenever telemetry reports a new point and signals changes in its readiness. CfovPosition notes
 * when its point was set, so that the estimate can carry its age.
 */
#include "Poi.h"

#include "GimbalCalculator.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Ports/IVehicleCommands.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "VehicleHost.h"

namespace guided_actions {

Result<QSharedPointer<Poi>> Poi::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                              const QSharedPointer<VehicleData>& vehicleData,
                                              const QSharedPointer<AltitudeSlider>& altitudeSlider)
{
    // The arguments are checked here because a constructor has no way to return an error. The
    // slider is required for this action, while CfovPosition works without one.
    if (!appSettings || !vehicleData || !altitudeSlider) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<Poi>(new Poi(appSettings, vehicleData, altitudeSlider));
}

Poi::Poi(const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
         const QSharedPointer<AltitudeSlider>& altitudeSlider)
    : GeoAction(appSettings, vehicleData, altitudeSlider, std::nullopt, nullptr)
{
    _distanceCheckEnabled = false;
    // Readiness is derived from the action's state, so it is worked out afresh on each state
    // change.
    connect(this, &Action::stateChanged, this, &Poi::_onStateChanged);
    if (const auto& telemetry = _telemetry()) {
        // The result can be dropped because this initialize() returns success on every path.
        // Passing this as the context object ends the connection when the action is destroyed, so
        // the lambda can't run on a dead object.
        connect(telemetry.data(), &Telemetry::poiChanged, this, [this]() { (void)initialize(); });
    }
}

QString Poi::name() const
{
    return tr("POI");
}

// Having no current point, or one that setCoordinate() refuses, is not an error here: it is logged
// and the action stays without a new point. This also runs on every poiChanged, so a reported
// point goes through the same path as the first one.
Result<void> Poi::initialize()
{
    const auto& telemetry = _telemetry();
    const auto poi = telemetry ? telemetry->currentPoi() : QSharedPointer<PoiData>();
    if (!poi) {
        qCDebug(GuidedActionsLog) << "initialize" << "current telemetry poi is null";
        return {};
    }
    const auto set = setCoordinate(poi->coordinate());
    if (set) {
        qCDebug(GuidedActionsLog) << "initialize" << "using current poi coordinate";
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "failed to set poi coordinate" << set.error();
    }
    return {};
}

// Turns state changes into a signal that fires only when readiness flips. If the checks give true,
// true, false, listeners get one true and one false. A new point set while the action stays ready
// is therefore not announced by this signal.
void Poi::_onStateChanged()
{
    const bool ready = executable() && coordinate().has_value();
    if (ready == _readyToExecute) {
        return;
    }
    // Stored before the signal goes out, so a slot that causes another state change is compared
    // with the new value and does not set off the same signal again.
    _readyToExecute = ready;
    qCDebug(GuidedActionsLog) << "_onStateChanged" << "ready to execute:" << ready;
    emit readyToExecuteChanged(ready);
}

// Picks the altitude that counts as zero on the slider. Terrain is used only in the Agl frame and
// only once the fetcher has a result; in all other cases the home position serves, so an Agl
// action without terrain gets a Hgt altitude back. With neither, the call fails.
Result<Altitude> Poi::_getSliderResetAltitude() const
{
    if (_currentAltitudeFrame == Altitude::Frame::Agl && _terrainFetcher.result()) {
        qCDebug(GuidedActionsLog) << "_getSliderResetAltitude" << "using terrain height" << *_terrainFetcher.result();
        // Zero above the terrain lies in the middle of this action's slider range of -10 to 10.
        return Altitude::createAgl(0, _terrainFetcher.result());
    }
    const auto& telemetry = _telemetry();
    if (telemetry && telemetry->homePosition()) {
        qCDebug(GuidedActionsLog) << "_getSliderResetAltitude" << "using home position altitude"
                                  << telemetry->homePosition()->altitude();
        return Altitude::createHgt(0, telemetry->homePosition());
    }
    qCWarning(GuidedActionsLog) << "_getSliderResetAltitude" << "no altitude available";
    return fail(Error::Code::AltitudeUnavailable);
}

// Returns an object in every case: an invalid coordinate when no point is set, the point with its
// altitude when that can be worked out, and the point alone when it can't. Callers must not take a
// non-null result as proof of a usable point.
QSharedPointer<ActionData> Poi::data() const
{
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<PoiData>::create(c);   // no point chosen yet: nothing failed
    }
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<PoiData>::create(c, *altitude);
    }
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    return QSharedPointer<PoiData>::create(c);
}

Result<void> Poi::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    // The coordinate is an optional, so it must be checked before it is dereferenced below.
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    qCInfo(GuidedActionsLog) << "Execute:" << *_coordinate;
    return commands->poi(*_coordinate);
}

// ---- CfovPosition ----

Result<QSharedPointer<CfovPosition>> CfovPosition::createShared(const QSharedPointer<AppSettingsData>& appSettings,
                                                                const QSharedPointer<VehicleData>& vehicleData)
{
    if (!appSettings || !vehicleData) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<CfovPosition>(new CfovPosition(appSettings, vehicleData));
}

// The base class gets an empty slider pointer. The altitude of the point comes from
// _computeCoordinateAltitude() instead, which uses an offset of 0 from the reference of the
// current frame.
CfovPosition::CfovPosition(const QSharedPointer<AppSettingsData>& appSettings,
                           const QSharedPointer<VehicleData>& vehicleData)
    : GeoAction(appSettings, vehicleData, QSharedPointer<AltitudeSlider>(), std::nullopt, nullptr)
{
    _distanceCheckEnabled = false;
}

QString CfovPosition::name() const
{
    return tr("CFoV Position");
}

Result<void> CfovPosition::setCoordinate(const QGeoCoordinate& coordinate)
{
    // Marks the moment the point was given, which _executeImpl() turns into the age of the
    // estimate. As initialize() also comes through this override, a point taken from the camera is
    // timed in the same way.
    _clock.restart();
    return GeoAction::setCoordinate(coordinate);
}

Result<void> CfovPosition::initialize()
{
    const auto& telemetry = _telemetry();
    const auto& gimbal = telemetry ? telemetry->gimbal() : QSharedPointer<Gimbal>();
    // The gimbal and its ground point can each be absent, and the pointer must be tested first.
    // Without them the action still initializes successfully and waits for a point from elsewhere.
    if (gimbal && gimbal->cfovCoordinate()) {
        const auto set = setCoordinate(*gimbal->cfovCoordinate());
        if (set) {
            qCDebug(GuidedActionsLog) << "initialize" << "using current cfov coordinate";
        } else {
            qCDebug(GuidedActionsLog) << "initialize" << "failed to set cfov coordinate" << set.error().toString();
        }
    } else {
        qCDebug(GuidedActionsLog) << "initialize" << "current telemetry cfov is null";
    }
    return {};
}

// Gives the point a height of 0 relative to the reference of the current frame. Each frame needs
// its own reference, and when that is missing the call fails with a matching error instead of
// falling back on another frame.
Result<Altitude> CfovPosition::_computeCoordinateAltitude() const
{
    const auto& telemetry = _telemetry();
    switch (_currentAltitudeFrame) {
    case Altitude::Frame::Hgt:
        if (!telemetry || !telemetry->homePosition()) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "home position not available";
            return fail(Error::Code::VehicleHomePositionUnavailable);
        }
        return Altitude::createHgt(0, telemetry->homePosition());
    case Altitude::Frame::Agl: {
        const auto terrain = _terrainHeight();
        if (!terrain) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "terrain not available";
            return fail(Error::Code::GeoActionTerrainUnavailable);
        }
        // The point lies on the ground, so its height above the terrain is 0 and the terrain
        // height supplies the rest.
        return Altitude::createAgl(0, terrain);
    }
    case Altitude::Frame::Msl:
        // The vehicle position is worked out from the height of the ground point; sea
        // level in its place would put the vehicle wherever the ground is not at sea
        // level, so without a ground height there is no estimate.
        qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "ground height of the point not available";
        return fail(Error::Code::GeoActionTerrainUnavailable);
    case Altitude::Frame::Rtv:
        if (!telemetry || !telemetry->position()) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "vehicle position not available";
            return fail(Error::Code::VehiclePositionUnavailable);
        }
        return Altitude::createRtv(0, telemetry->position());
    default:
        qCCritical(GuidedActionsLog) << "_computeCoordinateAltitude" << "unknown altitude frame";
        return fail(Error::Code::AltitudeFrameInvalid);
    }
}

// Every optional input is checked before the calculation because all of them are dereferenced in
// it. A missing point or vehicle position has its own error code; a missing heading or gimbal
// angle gives InvalidData.
Result<void> CfovPosition::_executeImpl(const QSharedPointer<IVehicleCommands>& commands) const
{
    if (!_coordinate) {
        qCCritical(GuidedActionsLog) << "_executeImpl" << "failed, coordinate not available";
        return fail(Error::Code::CoordinateIsNull);
    }
    const auto& telemetry = _telemetry();
    if (!telemetry || !telemetry->position()) {
        qCDebug(GuidedActionsLog) << "_executeImpl" << "no vehicle position";
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    if (!telemetry->heading()) {
        qCDebug(GuidedActionsLog) << "_executeImpl" << "no vehicle heading";
        return fail(Error::Code::InvalidData);
    }
    const auto& gimbal = telemetry->gimbal();
    if (!gimbal || !gimbal->gimbalPitch() || !gimbal->gimbalYaw()) {
        qCDebug(GuidedActionsLog) << "_executeImpl" << "no gimbal pitch or yaw";
        return fail(Error::Code::InvalidData);
    }
    // The gimbal yaw is added to the vehicle heading to get the camera's direction over the
    // ground. The sum is passed on without wrapping: a yaw of 30 with a heading of 350 goes in as
    // 380. The altitude is the one telemetry reports, so only the horizontal place is being
    // corrected.
    const QGeoCoordinate position = gimbal_calculator::computeVehiclePositionFromCfov(
        *_coordinate, *gimbal->gimbalPitch(), static_cast<double>(*gimbal->gimbalYaw()) + *telemetry->heading(),
        telemetry->position()->altitude());
    if (!position.isValid()) {
        // The message is shown only if there is a host; the error is returned either way, and no
        // estimate is sent.
        if (VehicleHost* host = vehicleHost()) {
            host->showMessage(tr("Vehicle position computation failed"), VehicleHost::MessageWarning, 0);
        }
        return fail(Error::Code::CfovCoordinateInvalid);
    }
    qCInfo(GuidedActionsLog) << "_executeImpl" << position;
    // The distance is only logged. A large gap between the estimate and the reported position does
    // not stop the command.
    qCDebug(GuidedActionsLog) << "_executeImpl" << "distance to actual vehicle position"
                              << position.distanceTo(*telemetry->position());
    // The timer counts milliseconds and the command gets seconds: 1500 becomes 1.5. A clock that
    // was never started gives an age of 0.
    const double age = _clock.isValid() ? static_cast<float>(_clock.elapsed()) / 1000.0f : 0.0;
    return commands->externalPositionEstimate(position, age);
}

} // namespace guided_actions
