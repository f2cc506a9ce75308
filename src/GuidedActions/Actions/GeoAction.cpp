/*
 * Turns a chosen map point and a height into a target coordinate with an MSL altitude, and keeps
 * it current while settings, terrain, home position and slider change. The point is stored flat in
 * _coordinate2d first; _recompute then settles the altitude frame, waits for terrain if the frame
 * is Agl, adjusts the slider and has _coordinate written. Most change signals lead back into
 * _recompute, and the flags _updatingSlider and _clearingTerrain mute the signals this class
 * causes itself. The distance to the vehicle is checked separately and overlays the stored state.
 * The data classes carry the result, and the adapters connect it to the UI.
 */
#include "GeoAction.h"

#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/AppSettingsData.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace guided_actions {

namespace {
// Two points closer than a millimetre count as the same point, so setting one again does not
// restart the terrain query.
constexpr double kMinCoordinateMove = 0.001; // metres
constexpr double kDistanceMargin = 0.1;      // metres

std::optional<Altitude> mslFrom(const QGeoCoordinate& coordinate)
{
    // A flat coordinate has NaN as its altitude and yields no altitude object instead of an
    // invalid one.
    if (std::isnan(coordinate.altitude())) {
        return std::nullopt;
    }
    const auto msl = Altitude::createMsl(static_cast<Altitude::ValueType>(coordinate.altitude()));
    return msl ? std::optional<Altitude>(*msl) : std::nullopt;
}

// Strips the height, so _coordinate2d cannot be mistaken for a target whose altitude has been
// worked out.
QGeoCoordinate horizontal(const QGeoCoordinate& coordinate)
{
    return QGeoCoordinate(coordinate.latitude(), coordinate.longitude());
}
} // namespace

// ---- GeoActionData ----

GeoActionData::GeoActionData(const QGeoCoordinate& coordinate, Action::Id id)
    : ActionData(id), _coordinate(coordinate), _altitude(mslFrom(coordinate))
{
}

// Takes the altitude as given, without comparing it with the height in the coordinate. An empty
// optional stays empty even if the coordinate has a height.
GeoActionData::GeoActionData(const QGeoCoordinate& coordinate, Action::Id id, const std::optional<Altitude>& altitude)
    : ActionData(id), _coordinate(coordinate), _altitude(altitude)
{
}

// Intended for points without a height: with the flag set, isValid() does not ask for an altitude.
GeoActionData::GeoActionData(const QGeoCoordinate& coordinate, Action::Id id, bool coordinate2dOnly)
    : ActionData(id), _coordinate(coordinate), _coordinate2dOnly(coordinate2dOnly)
{
}

bool GeoActionData::isValid() const
{
    if (std::isnan(_coordinate.latitude()) || std::isnan(_coordinate.longitude())) {
        return false;
    }
    // A missing height is an error only for data that is not marked as 2D.
    if (!_coordinate2dOnly && std::isnan(_coordinate.altitude())) {
        return false;
    }
    return ActionData::isValid();
}

void GeoActionData::setAltitude(const std::optional<Altitude>& altitude)
{
    _altitude = altitude;
    // Keeps the two forms in step: _altitude retains its frame while the coordinate receives MSL.
    // 50 m above a home at 400 m is written as 450. Clearing the altitude writes NaN, which makes
    // data that is not 2D-only invalid.
    _coordinate.setAltitude(altitude ? static_cast<double>(altitude->toMsl().value()) : qQNaN());
}

bool GeoActionData::_equals(const ActionData& other) const
{
    if (!ActionData::_equals(other)) {
        return false;
    }
    const auto& geo = static_cast<const GeoActionData&>(other);
    // distanceTo ignores altitude, so the height needs a comparison of its own. Both tolerances
    // are 0.1 m.
    return _coordinate.distanceTo(geo._coordinate) < 0.1
           && std::abs(_coordinate.altitude() - geo._coordinate.altitude()) < 0.1;
}

// ---- GeoAction ----

GeoAction::GeoAction(const QSharedPointer<AppSettingsData>& appSettingsData,
                     const QSharedPointer<VehicleData>& vehicleData,
                     const QSharedPointer<AltitudeSlider>& altitudeSlider,
                     const std::optional<Altitude::Frame>& fixedFrame, QObject* parent)
    : Action(State::None, parent), _appSettingsData(appSettingsData), _vehicleData(vehicleData),
      _altitudeSlider(altitudeSlider), _fixedAltitudeFrame(fixedFrame),
      _currentAltitudeFrame(fixedFrame.value_or(Altitude::Frame::Hgt)), _terrainFetcher(kTerrainTimeoutMs, this)
{
    // Settings, vehicle data and slider may each be null; their connections are then left out.
    // Until initialize() or a point applies the user's choice, an action without a fixed frame
    // starts in Hgt.
    if (_appSettingsData) {
        _altitudeFrameConnection = connect(_appSettingsData.data(), &AppSettingsData::altitudeFrameChanged, this,
                                           &GeoAction::_setAltitudeFrameSlot);
        connect(_appSettingsData.data(), &AppSettingsData::maxDistanceChanged, this,
                &GeoAction::_checkDistanceFromVehicle);
        connect(_appSettingsData.data(), &AppSettingsData::minAltitudeValueChanged, this,
                &GeoAction::_onMinOrMaxAltitudeValueChanged);
        connect(_appSettingsData.data(), &AppSettingsData::maxAltitudeValueChanged, this,
                &GeoAction::_onMinOrMaxAltitudeValueChanged);
    }
    if (_vehicleData) {
        if (const auto& telemetry = _vehicleData->telemetry()) {
            // The home position is the zero level of the Hgt frame, so moving it changes the
            // target's MSL height and calls for a full recompute. The vehicle's own position only
            // affects the distance check.
            _homePositionConnection =
                connect(telemetry.data(), &Telemetry::homePositionChanged, this, &GeoAction::_recomputeSlot);
            _positionConnection =
                connect(telemetry.data(), &Telemetry::positionChanged, this, &GeoAction::_checkDistanceFromVehicle);
        }
        _supportedFramesConnection = connect(_vehicleData.data(), &VehicleData::supportedAltitudeFramesChanged, this,
                                             &GeoAction::_onSupportedAltitudeFramesChanged);
        // The ceiling limits both the slider range and the final altitude, so a new one needs the
        // whole chain again.
        connect(_vehicleData.data(), &VehicleData::serviceCeilingChanged, this, &GeoAction::_recomputeSlot);
    }
    if (_altitudeSlider) {
        connect(_altitudeSlider.data(), &Slider::valueChanged, this, &GeoAction::_onSliderValueChanged);
    }
    connect(&_terrainFetcher, &TerrainFetcher::resultChanged, this, &GeoAction::_onTerrainChanged);
}

const QSharedPointer<Telemetry>& GeoAction::_telemetry() const
{
    // The method returns a reference, so the case without vehicle data needs an object that
    // outlives the call.
    static const QSharedPointer<Telemetry> none;
    return _vehicleData ? _vehicleData->telemetry() : none;
}

Action::State GeoAction::state() const
{
    // The distance flags are laid over the stored state and never written into it, so the stored
    // state reappears as soon as the distance is fine again. The comparisons rely on the order of
    // the State values: moving an enumerator changes which error wins.
    const State stored = Action::state();
    if (_locationTooClose && stored <= State::ErrorNoHomeLandApproachesSet) {
        return State::ErrorLocationTooClose;
    }
    if (_locationTooFar) {
        return std::max(stored, State::ErrorLocationTooFar);
    }
    return stored;
}

Result<void> GeoAction::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        qCDebug(GuidedActionsLog) << "setCoordinate" << "invalid" << coordinate;
        return fail(Error::Code::CoordinateInvalid);
    }
    qCDebug(GuidedActionsLog) << "setCoordinate" << coordinate;
    // Judged against the flat point, so a difference in height alone still counts as the same
    // point.
    const bool samePoint = _coordinate2d && _coordinate2d->distanceTo(coordinate) < kMinCoordinateMove;
    // A priority altitude is copied to become the altitude given with this point. It then keeps
    // applying to the point after the priority has been cleared.
    if (_priorityAltitude) {
        _givenAltitude = _priorityAltitude;
        // _setCoordinate would return early for an unchanged point and the new height would be
        // lost, so it is applied directly.
        if (samePoint && !_coordinate2dOnly) {
            // A new altitude for the point as it is.
            return _setCoordinateAltitude(*_givenAltitude);
        }
    } else if (!samePoint) {
        // A new point without a priority altitude must not inherit the height given for the old
        // one; the slider decides again.
        _givenAltitude.reset();
    }
    return _setCoordinate(coordinate);
}

// Common entry of setCoordinate and setData. It does not touch the given altitude, and it starts
// the altitude work from scratch for the new point.
Result<void> GeoAction::_setCoordinate(const QGeoCoordinate& coordinate)
{
    if (!coordinate.isValid()) {
        qCWarning(GuidedActionsLog) << "_setCoordinate" << "coordinate is invalid";
        return fail(Error::Code::CoordinateInvalid);
    }
    // Returning success here leaves state, terrain and coordinate as they are.
    if (_coordinate2d && _coordinate2d->distanceTo(coordinate) < kMinCoordinateMove) {
        qCDebug(GuidedActionsLog) << "_setCoordinate" << "coordinate distance below minimum threshold";
        return {};
    }
    _coordinate2d = horizontal(coordinate);
    qCDebug(GuidedActionsLog) << "_setCoordinate" << *_coordinate2d;
    // Has to follow the assignment above, since the check measures the distance to _coordinate2d.
    _checkDistanceFromVehicle();
    // Without a height there is no frame, terrain or slider to settle, so the point is final at
    // once.
    if (_coordinate2dOnly) {
        _setState(State::Complete);
        emit coordinateChanged(*_coordinate2d);
        return {};
    }
    _setState(State::InProgress);
    // Terrain of the previous point has to go, or _recompute would add its ground height to the
    // new one. The flag makes _onTerrainChanged ignore a signal raised by the clearing, which
    // would otherwise start a recompute in the middle of this method.
    _clearingTerrain = true;
    _terrainFetcher.clear();
    _clearingTerrain = false;
    if (_fixedAltitudeFrame) {
        return _recompute();
    }
    // Applies the user's frame again for each new point. If the last point had fallen back to Msl
    // because terrain was missing, the new one gets its own chance at a terrain query.
    const auto userFrame = _getUserAltitudeFrame();
    if (!userFrame) {
        qCCritical(GuidedActionsLog) << "_setCoordinate" << "user frame not available:" << userFrame.error();
        _setState(State::Error);
        return tl::make_unexpected(userFrame.error());
    }
    const auto frameSet = _setCurrentAltitudeFrame(*userFrame);
    if (!frameSet) {
        return frameSet;
    }
    return _recompute();
}

void GeoAction::clearCoordinate()
{
    // Clearing an action that has no point emits nothing.
    if (!_coordinate2d && !_coordinate) {
        return;
    }
    qCDebug(GuidedActionsLog) << "clearCoordinate";
    // The altitude belongs to the point and goes with it. A priority altitude is kept for the next
    // point.
    _givenAltitude.reset();
    _coordinate2d.reset();
    _coordinate.reset();
    _setLocationTooClose(false);
    _setLocationTooFar(false);
    _setState(State::None);
    // An invalid coordinate is how listeners learn that there is no point any more.
    emit coordinateChanged(QGeoCoordinate());
}

std::optional<QGeoCoordinate> GeoAction::coordinate() const
{
    // A 2D-only action reports the flat point. Otherwise the result stays empty until an altitude
    // has been resolved, even though a point was already chosen.
    return _coordinate2dOnly ? _coordinate2d : _coordinate;
}

void GeoAction::setMapClicksEnabled(bool enabled)
{
    if (_mapClicksEnabled != enabled) {
        _mapClicksEnabled = enabled;
        emit mapClicksEnabledChanged(enabled);
    }
}

void GeoAction::_checkDistanceFromVehicle()
{
    // Without a point, or with the check switched off, old distance errors must not linger.
    if (!_coordinate2d || !_distanceCheckEnabled) {
        _setLocationTooClose(false);
        _setLocationTooFar(false);
        return;
    }
    const auto& telemetry = _telemetry();
    const std::optional<QGeoCoordinate> position = telemetry ? telemetry->position() : std::nullopt;
    const auto minDistance = _getMinDistance();
    const auto maxDistance = _getMaxDistance();
    if (!position) {
        _setLocationTooFar(false);
        return;
    }
    if (!minDistance) {
        _setLocationTooClose(false);
        return;
    }
    if (!maxDistance) {
        _setLocationTooFar(false);
        return;
    }
    const double d = position->distanceTo(*_coordinate2d);
    // The margin works in the operator's favour on both sides: with a minimum of 50 m, a point
    // 49.95 m away is accepted and one 49.8 m away is too close.
    _setLocationTooClose(*minDistance - kDistanceMargin > d);
    _setLocationTooFar(d > *maxDistance + kDistanceMargin);
}

void GeoAction::_setLocationTooClose(bool value)
{
    // The check runs on each position update, so only a real change may emit stateChanged.
    if (value == _locationTooClose) {
        return;
    }
    qCDebug(GuidedActionsLog) << "_setLocationTooClose" << value;
    _locationTooClose = value;
    // When the flag is dropped, the stored state is announced, because the overlay had been hiding
    // it from listeners.
    emit stateChanged(value ? State::ErrorLocationTooClose : Action::state());
}

void GeoAction::_setLocationTooFar(bool value)
{
    if (value == _locationTooFar) {
        return;
    }
    qCDebug(GuidedActionsLog) << "_setLocationTooFar" << value;
    _locationTooFar = value;
    emit stateChanged(value ? State::ErrorLocationTooFar : Action::state());
}

Result<void> GeoAction::initialize()
{
    // A fixed frame of the action wins over the user's setting, and then no app settings are
    // needed here.
    Result<Altitude::Frame> frame = _fixedAltitudeFrame ? Result<Altitude::Frame>(*_fixedAltitudeFrame)
                                                        : _getUserAltitudeFrame();
    if (!frame) {
        qCCritical(GuidedActionsLog) << "initialize" << "user frame not available:" << frame.error();
        return tl::make_unexpected(frame.error());
    }
    const auto frameSet = _setCurrentAltitudeFrame(*frame);
    if (!frameSet) {
        qCCritical(GuidedActionsLog) << "initialize" << "failed to set initial altitude frame:" << frameSet.error();
        return frameSet;
    }
    // An Agl height means nothing before a point is chosen and its terrain is known. The slider is
    // set later, when _recompute runs with the terrain result.
    if (_currentAltitudeFrame == Altitude::Frame::Agl) {
        return {};
    }
    qCInfo(GuidedActionsLog) << "initialize" << "set slider";
    return _setSlider();
}

QSharedPointer<ActionData> GeoAction::data() const
{
    // Without a point the data object is still created, but around an invalid coordinate.
    const QGeoCoordinate c = _coordinate.value_or(QGeoCoordinate());
    if (!_coordinate) {
        return QSharedPointer<GeoActionData>::create(c, id());   // no point chosen yet: nothing failed
    }
    // _coordinate carries MSL; the data also gets the altitude in the frame now in use.
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (altitude) {
        return QSharedPointer<GeoActionData>::create(c, id(), std::optional<Altitude>(*altitude));
    }
    qCWarning(GuidedActionsLog) << "data" << "failed to get altitude:" << altitude.error();
    // This constructor derives an MSL altitude from the coordinate, so even the fallback carries a
    // height.
    return QSharedPointer<GeoActionData>::create(c, id());
}

Result<void> GeoAction::setData(const QSharedPointer<ActionData>& data)
{
    const auto base = Action::setData(data);
    if (!base) {
        return base;
    }
    const auto geo = data.dynamicCast<GeoActionData>();
    if (geo && geo->isValid()) {
        // Only latitude and longitude are taken over; the altitude is worked out again from a
        // given altitude or the slider. Calling _setCoordinate directly also bypasses what a
        // subclass adds in setCoordinate.
        return _setCoordinate(geo->coordinate());
    }
    qCDebug(GuidedActionsLog) << "operator()" << "action data is not a valid";
    return fail(Error::Code::ActionDataIsInvalid);
}

// ---- frames, slider, terrain ----

Result<Altitude::Frame> GeoAction::_getUserAltitudeFrame() const
{
    if (!_appSettingsData) {
        return fail(Error::Code::AppSettingsIsNull);
    }
    return _appSettingsData->altitudeFrame();
}

QString GeoAction::_getSliderText() const
{
    return QStringLiteral("Altitude");
}

Result<float> GeoAction::_getSliderMinValue() const
{
    if (!_appSettingsData) {
        return fail(Error::Code::AppSettingsIsNull);
    }
    return _appSettingsData->minAltitudeValue();
}

Result<float> GeoAction::_getSliderMaxValue() const
{
    if (!_appSettingsData) {
        return fail(Error::Code::AppSettingsIsNull);
    }
    return _appSettingsData->maxAltitudeValue();
}

Altitude::Frame GeoAction::_getSliderAltitudeFrame() const
{
    return _currentAltitudeFrame;
}

Result<double> GeoAction::_getMinDistance() const
{
    // With 0 the test in _checkDistanceFromVehicle becomes -0.1 > d, which no distance meets, so
    // this default means no minimum.
    return 0.0;
}

Result<double> GeoAction::_getMaxDistance() const
{
    if (!_appSettingsData) {
        return fail(Error::Code::AppSettingsIsNull);
    }
    return _appSettingsData->maxDistance();
}

bool GeoAction::_mslFallbackActive() const
{
    if (!_appSettingsData) {
        return false;
    }
    const auto userFrame = _appSettingsData->altitudeFrame();
    // True when the action works in Msl although the user asked for another frame, for example Agl
    // without terrain or Hgt without a home position. A user who chose Msl is not in fallback.
    return userFrame && _currentAltitudeFrame == Altitude::Frame::Msl && *userFrame != Altitude::Frame::Msl;
}

std::optional<float> GeoAction::_terrainHeight() const
{
    const auto& result = _terrainFetcher.result();
    // A result whose altitude is NaN is treated like no result, so callers need to test only the
    // optional.
    if (!result || std::isnan(result->altitude())) {
        return std::nullopt;
    }
    return static_cast<float>(result->altitude());
}

Result<void> GeoAction::_setCurrentAltitudeFrame(Altitude::Frame frame)
{
    // With a fixed frame the request is ignored and reported as success. The exception is a fixed
    // Agl without terrain, where the request goes on so that _recompute can switch to Msl.
    if (_fixedAltitudeFrame) {
        qCDebug(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "action frame is fixed to" << *_fixedAltitudeFrame;
        const bool terrainMissing =
            _terrainFetcher.state() != TerrainFetcher::State::Success || !_terrainFetcher.result();
        if (!(*_fixedAltitudeFrame == Altitude::Frame::Agl && terrainMissing)) {
            return {};
        }
        qCDebug(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "continue Msl fallback from fixed frame";
    }
    // An unsupported frame is replaced by the first one the vehicle lists, so the frame in use may
    // differ from the one requested. Callers have to read _currentAltitudeFrame afterwards. An
    // empty list leaves nothing to choose and is an error.
    if (_vehicleData && !_vehicleData->altitudeFrameSupported(frame)) {
        const auto frames = _vehicleData->supportedAltitudeFrames();
        if (frames.empty()) {
            qCCritical(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "no altitude frames supported by vehicle";
            _setState(State::Error);
            return fail(Error::Code::AltitudeFrameInvalid);
        }
        qCWarning(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "frame" << frame << "is not supported. Switching to"
                                    << frames.front();
        frame = frames.front();
    }
    if (!Altitude::isValid(frame)) {
        qCCritical(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "invalid altitude frame:" << static_cast<int>(frame);
        _setState(State::Error);
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    // Requesting the present frame again emits nothing and leaves the slider value alone.
    if (frame != _currentAltitudeFrame) {
        qCDebug(GuidedActionsLog) << "_setCurrentAltitudeFrame" << frame;
        _currentAltitudeFrame = frame;
        emit altitudeFrameChanged(frame);
        if (_altitudeSlider) {
            const auto sliderFrame = _altitudeSlider->setAltitudeFrame(frame);
            if (!sliderFrame) {
                qCWarning(GuidedActionsLog) << "_setCurrentAltitudeFrame" << "failed to set slider frame:"
                                            << sliderFrame.error();
            }
        }
        // The same number means another height in another frame: 50 above a home at 400 m is 450
        // MSL, not 50. The next _setSlider therefore computes a new value, unless the action keeps
        // its number and already has a coordinate.
        if (!(_keepAltitudeValue && _coordinate)) {
            _resetSlider = true;
        }
    }
    return {};
}

void GeoAction::_setAltitudeFrameSlot(Altitude::Frame frame)
{
    qCDebug(GuidedActionsLog) << "_setAltitudeFrameSlot" << "app settings altitude frame changed:" << frame;
    auto result = _setCurrentAltitudeFrame(frame);
    if (result) {
        // With a point, the target altitude has to follow the new frame; without one there is only
        // the slider to adapt.
        result = _coordinate2d ? _recompute() : _setSlider();
    }
    if (!result) {
        qCWarning(GuidedActionsLog) << "_setAltitudeFrameSlot" << "failed to set altitude frame:" << result.error();
    }
}

// Requests the present frame once more, which replaces it if the vehicle no longer supports it.
// The list itself is read again from the vehicle data.
void GeoAction::_onSupportedAltitudeFramesChanged(const Altitude::Frames& frames)
{
    Q_UNUSED(frames)
    _setAltitudeFrameSlot(_currentAltitudeFrame);
}

Result<void> GeoAction::_recompute()
{
    if (_coordinate2d) {
        qCDebug(GuidedActionsLog) << "_recompute" << _currentAltitudeFrame << *_coordinate2d;
    } else {
        qCDebug(GuidedActionsLog) << "_recompute" << _currentAltitudeFrame << "nullopt";
    }
    // Agl runs in two passes. The first starts the query and returns; when the terrain arrives,
    // _onTerrainChanged calls this method again and the altitude is finished.
    if (_currentAltitudeFrame == Altitude::Frame::Agl) {
        const auto terrainState = _terrainFetcher.state();
        if (!_terrainFetcher.result() && terrainState == TerrainFetcher::State::Idle) {
            qCDebug(GuidedActionsLog) << "_recompute" << "querying terrain";
            return _queryTerrain();
        }
        // A slider limit or home change during the query ends here; the terrain signal completes
        // the work later.
        if (terrainState == TerrainFetcher::State::InProgress) {
            qCDebug(GuidedActionsLog) << "_recompute" << "terrain in progress";
            return {};
        }
        // The query has ended without a height, so the point is handled in Msl instead of staying
        // stuck.
        if (terrainState != TerrainFetcher::State::Success || !_terrainFetcher.result()) {
            qCDebug(GuidedActionsLog) << "_recompute"
                                      << "frame is AGL but terrain not available, using MSL as fallback";
            (void)_setCurrentAltitudeFrame(Altitude::Frame::Msl);
        }
    }
    const auto& telemetry = _telemetry();
    // Hgt counts from the home position and cannot be placed without it. Both fallbacks have to
    // come before _setSlider, because range and value depend on the frame that is finally used.
    if (_currentAltitudeFrame == Altitude::Frame::Hgt && !(telemetry && telemetry->homePosition())) {
        qCDebug(GuidedActionsLog) << "_recompute"
                                  << "frame is HGT but homeposition not available. Using MSL as fallback";
        (void)_setCurrentAltitudeFrame(Altitude::Frame::Msl);
    }
    const auto slider = _setSlider();
    if (!slider) {
        qCWarning(GuidedActionsLog) << "_recompute" << "failed to update slider" << slider.error();
        _setState(State::Error);
        // Callers see this general code; the underlying cause appears only in the log line above.
        return fail(Error::Code::GeoActionSliderUpdateFailed);
    }
    if (_coordinate2d) {
        return _updateCoordinateAltitude();
    }
    // Settings or home position can change before a point is chosen. The slider is then up to
    // date, and the action waits.
    qCDebug(GuidedActionsLog) << "_recompute" << "_coordinate2d is not set";
    _setState(State::WaitingForUserCoordinate);
    return {};
}

void GeoAction::_recomputeSlot()
{
    const auto result = _recompute();
    if (!result) {
        qCWarning(GuidedActionsLog) << "_recomputeSlot" << "failed:" << result.error();
    }
}

void GeoAction::_onMinOrMaxAltitudeValueChanged()
{
    qCDebug(GuidedActionsLog) << "_onMinOrMaxAltitudeValueChanged";
    const auto result = _recompute();
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onMinOrMaxAltitudeValueChanged" << "recompute failed:" << result.error();
    }
}

void GeoAction::_onTerrainChanged()
{
    // Ignores the signal caused by dropping old terrain in _setCoordinate, which goes on to start
    // the recompute itself.
    if (_clearingTerrain) {
        return;
    }
    const auto& result = _terrainFetcher.result();
    qCDebug(GuidedActionsLog) << "_onTerrainChanged" << "new elevation:" << (result ? result->altitude() : qQNaN())
                              << "m";
    const auto recomputed = _recompute();
    if (!recomputed) {
        qCWarning(GuidedActionsLog) << "_onTerrainChanged" << "recompute failed:" << recomputed.error();
    }
}

Result<void> GeoAction::_queryTerrain()
{
    if (!_coordinate2d) {
        qCWarning(GuidedActionsLog) << "_queryTerrain" << "_coordinate2d is not set";
        return fail(Error::Code::CoordinateIsNull);
    }
    // Set before the query so that an answer arriving during the call is not overwritten by the
    // waiting state.
    _setState(State::WaitingForTerrain);
    return _terrainFetcher.query(*_coordinate2d);
}

Result<std::optional<Altitude>> GeoAction::_getServiceCeiling(Altitude::Frame frame) const
{
    // Three outcomes must be kept apart: an error means the ceiling could not be read or
    // converted, an empty optional means there is no limit, and a value is the limit in the
    // requested frame.
    if (!_vehicleData) {
        return std::optional<Altitude>();
    }
    const auto ceiling = _vehicleData->serviceCeiling();
    if (!ceiling) {
        return tl::make_unexpected(ceiling.error());
    }
    if (!*ceiling) {
        return std::optional<Altitude>();
    }
    const auto transformed = _transformAltitude(frame, **ceiling, false);
    if (!transformed) {
        return tl::make_unexpected(transformed.error());
    }
    return std::optional<Altitude>(*transformed);
}

Result<Altitude> GeoAction::_getSliderResetAltitude() const
{
    const auto& telemetry = _telemetry();
    // Prefers the altitude of the active flight task to the vehicle's present altitude, so while a
    // task is active the slider starts at the task's height and not at a passing one. Either way
    // the result is MSL, and the caller converts it.
    if (telemetry) {
        if (const auto task = telemetry->flightTask()) {
            qCDebug(GuidedActionsLog) << "_getSliderResetAltitude" << "using current flight task altitude:"
                                      << task->coordinate().altitude() << "m MSL";
            return Altitude::createMsl(static_cast<Altitude::ValueType>(task->coordinate().altitude()));
        }
        if (const auto& position = telemetry->position()) {
            qCDebug(GuidedActionsLog) << "_getSliderResetAltitude" << "using current vehicle altitude:"
                                      << position->altitude() << "m MSL";
            return Altitude::createMsl(static_cast<Altitude::ValueType>(position->altitude()));
        }
    }
    qCCritical(GuidedActionsLog) << "_getSliderResetAltitude"
                                 << "vehicle position setpoint and coordinate are not available";
    return fail(Error::Code::VehicleDataUnavailable);
}

Result<void> GeoAction::_setSlider()
{
    // Headless use: nothing to adjust, and no reason for _recompute to fail.
    if (!_altitudeSlider) {
        return {};
    }
    auto min = _getSliderMinValue();
    if (!min) {
        qCCritical(GuidedActionsLog) << "_setSlider" << "min guided altitude not available:" << min.error();
        return tl::make_unexpected(min.error());
    }
    auto max = _getSliderMaxValue();
    if (!max) {
        qCCritical(GuidedActionsLog) << "_setSlider" << "max guided altitude not available:" << max.error();
        return tl::make_unexpected(max.error());
    }
    // Starts from the present settings, so that only the range is replaced and the slider's other
    // settings survive.
    Slider::Settings settings = _altitudeSlider->settings();
    float value = _altitudeSlider->value();
    bool clearReset = false;
    if (_mslFallbackActive()) {
        const auto reset = _getSliderResetAltitude();
        if (!reset) {
            qCCritical(GuidedActionsLog) << "_setSlider" << "default slider value not available:" << reset.error();
            return tl::make_unexpected(reset.error());
        }
        value = reset->toMsl().value();
        // Half the configured span is offered above the reference. With limits of 20 and 120 and a
        // vehicle at 500 m MSL, the slider runs from 500 to 550 and starts at 500.
        const double half = (static_cast<double>(*max) - static_cast<double>(*min)) * 0.5;
        // Without the frame's reference the configured minimum cannot be placed; the
        // altitude the vehicle (or its flight task) is at stays the floor, so that the
        // fallback never offers a descent below a height the vehicle holds.
        settings.minimum = value;
        settings.maximum = static_cast<float>(static_cast<double>(value) + half);
        // Stays set after the fallback, so the first update in a normal frame computes a fresh
        // value instead of reading an MSL number such as 500 as a height above ground.
        _resetSlider = true;
    } else {
        const auto ceiling = _getServiceCeiling(_currentAltitudeFrame);
        if (!ceiling) {
            qCWarning(GuidedActionsLog) << "_setSlider" << "failed to get service ceiling:" << ceiling.error();
            return tl::make_unexpected(ceiling.error());
        }
        float lo = *min;
        float hi = *max;
        if (*ceiling) {
            qCDebug(GuidedActionsLog) << "_setSlider" << "vehicle service ceiling is limited to" << **ceiling;
            // The ceiling lowers the maximum, and the minimum follows if it would end up above it.
            // Limits of 110 and 120 with a ceiling of 100 leave a slider that can only be 100.
            hi = std::min((*ceiling)->value(), hi);
            if (lo > hi) {
                qCWarning(GuidedActionsLog) << "_setSlider"
                                            << "min altitude is greater than max altitude. New min altitude:" << hi
                                            << "m";
                lo = hi;
            }
        } else if (lo > hi) {
            // Without a ceiling the minimum wins: limits of 30 and 20 become 30 and 30.
            qCWarning(GuidedActionsLog) << "_setSlider" << "max altitude is less than min altitude. New max altitude:"
                                        << lo << "m";
            hi = lo;
        }
        settings.minimum = lo;
        settings.maximum = hi;
        // Only after a frame change or a fallback is the value replaced; otherwise the operator's
        // setting survives updates of the range.
        if (_resetSlider) {
            const auto reset = _getSliderResetAltitude();
            if (!reset) {
                qCCritical(GuidedActionsLog) << "_setSlider" << "default slider value not available:"
                                             << reset.error();
                return tl::make_unexpected(reset.error());
            }
            const auto transformed = _transformAltitude(_currentAltitudeFrame, *reset, _keepAltitudeValue);
            if (!transformed) {
                qCCritical(GuidedActionsLog) << "_setSlider" << "failed to transform default slider value:"
                                             << transformed.error();
                return tl::make_unexpected(transformed.error());
            }
            qCDebug(GuidedActionsLog) << "_setSlider" << "reset slider altitude" << *transformed;
            value = transformed->value();
            clearReset = true;
        }
    }
    // Guards against a valueChanged raised by the lines below. _onSliderValueChanged would take it
    // for an operator's move and discard the altitude given with the point.
    _updatingSlider = true;
    // Range and value are handed over together, so a new value is not judged against the old
    // range.
    const auto set = _altitudeSlider->setSettingsAndValue(settings, value);
    if (set) {
        _altitudeSlider->setLabel(_getSliderText());
        (void)_altitudeSlider->setAltitudeFrame(_getSliderAltitudeFrame());
    }
    _updatingSlider = false;
    if (!set) {
        return set;
    }
    // Cleared only once the slider has accepted the value. After any earlier return the request
    // stays open and the next update tries again.
    if (clearReset) {
        _resetSlider = false;
    }
    return {};
}

void GeoAction::_onSliderValueChanged()
{
    if (_updatingSlider) {
        return;
    }
    // The operator's slider replaces an altitude given with the point.
    _givenAltitude.reset();
    // A priority altitude still takes precedence here, so while one is set, moving the slider does
    // not change the target.
    const auto result = _updateCoordinateAltitude();
    if (!result) {
        qCWarning(GuidedActionsLog) << "_onSliderValueChanged" << "failed to update coordinate altitude:"
                                    << result.error();
    }
}

Result<Altitude> GeoAction::_computeCoordinateAltitude() const
{
    if (!_altitudeSlider) {
        qCCritical(GuidedActionsLog) << "_computeCoordinateAltitude" << "_altitudeSlider is not set";
        return fail(Error::Code::GeoActionSliderNotSet);
    }
    // The slider holds a bare number; the current frame decides what it is counted from, and each
    // frame fails with its own error if that reference is missing.
    const float s = _altitudeSlider->value();
    const auto& telemetry = _telemetry();
    switch (_currentAltitudeFrame) {
    case Altitude::Frame::Hgt:
        if (!telemetry || !telemetry->homePosition()) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "home position not available";
            return fail(Error::Code::VehicleHomePositionUnavailable);
        }
        return Altitude::createHgt(s, telemetry->homePosition());
    case Altitude::Frame::Agl: {
        const auto terrain = _terrainHeight();
        if (!terrain) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "terrain not available";
            return fail(Error::Code::GeoActionTerrainUnavailable);
        }
        return Altitude::createAgl(s, terrain);
    }
    case Altitude::Frame::Msl:
        return Altitude::createMsl(s);
    case Altitude::Frame::Rtv:
        if (!telemetry || !telemetry->position()) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "vehicle position not available";
            return fail(Error::Code::VehiclePositionUnavailable);
        }
        // Counts from where the vehicle is at this moment. Later movement does not shift the
        // target, because position updates trigger only the distance check.
        return Altitude::createRtv(s, telemetry->position());
    default:
        qCCritical(GuidedActionsLog) << "_computeCoordinateAltitude" << "unknown altitude frame";
        return fail(Error::Code::AltitudeFrameInvalid);
    }
}

Result<Altitude> GeoAction::_transformAltitude(Altitude::Frame frame, const Altitude& altitude, bool keepValue) const
{
    // Already in the wanted frame: returned as it is, with the reference it was created with.
    if (altitude.frame() == frame) {
        return altitude;
    }
    // The altitude brings what it needs for MSL, so no home, terrain or vehicle position is looked
    // up.
    if (frame == Altitude::Frame::Msl) {
        return altitude.toMsl();
    }
    const auto& telemetry = _telemetry();
    // The MSL height of the target frame's zero level: home for Hgt, ground for Agl, the vehicle
    // for Rtv.
    std::optional<float> reference;
    switch (frame) {
    case Altitude::Frame::Hgt:
        if (!telemetry || !telemetry->homePosition()) {
            qCCritical(GuidedActionsLog) << "_transformAltitude" << "home position not available";
            return fail(Error::Code::VehicleHomePositionUnavailable);
        }
        reference = static_cast<float>(telemetry->homePosition()->altitude());
        break;
    case Altitude::Frame::Agl:
        reference = _terrainHeight();
        if (!reference) {
            qCWarning(GuidedActionsLog) << "_transformAltitude" << "terrain not available";
            return fail(Error::Code::GeoActionTerrainUnavailable);
        }
        break;
    case Altitude::Frame::Rtv:
        if (!telemetry || !telemetry->position()) {
            qCCritical(GuidedActionsLog) << "_transformAltitude" << "vehicle position not available";
            return fail(Error::Code::VehiclePositionUnavailable);
        }
        reference = static_cast<float>(telemetry->position()->altitude());
        break;
    default:
        qCCritical(GuidedActionsLog) << "_transformAltitude" << "unknown altitude frame";
        return fail(Error::Code::AltitudeFrameInvalid);
    }
    // Keeps the number and moves the zero level: 50 above home becomes 50 above ground, which is a
    // different real height. MSL values are excluded, since 450 MSL taken as 450 above ground
    // would be far too high.
    if (keepValue && altitude.frame() != Altitude::Frame::Msl) {
        return Altitude::create(frame, altitude.value(), reference);
    }
    // Keeps the real height and changes the number: 450 MSL over terrain at 430 becomes 20 Agl.
    // The default branch can only be Rtv, because the first switch has already returned for other
    // frames.
    switch (frame) {
    case Altitude::Frame::Hgt:
        return altitude.toHgt(*reference);
    case Altitude::Frame::Agl:
        return altitude.toAgl(*reference);
    default:
        return altitude.toRtv(*reference);
    }
}

Result<Altitude> GeoAction::_getCoordinateAltitude(Altitude::Frame frame) const
{
    if (!_coordinate) {
        return fail(Error::Code::CoordinateIsNull);
    }
    // The altitude stored in _coordinate is always MSL, because _setCoordinateAltitude converts
    // before it stores.
    const auto msl = Altitude::createMsl(_coordinate);
    if (!msl) {
        return tl::make_unexpected(msl.error());
    }
    return _transformAltitude(frame, *msl, false);
}

Result<std::optional<Altitude>> GeoAction::altitude() const
{
    // Having no point is a normal situation and gives an empty optional; an error is kept for a
    // height that cannot be expressed in the current frame.
    if (!coordinate()) {
        return std::optional<Altitude>();
    }
    const auto altitude = _getCoordinateAltitude(_currentAltitudeFrame);
    if (!altitude) {
        return tl::make_unexpected(altitude.error());
    }
    return std::optional<Altitude>(*altitude);
}

Result<void> GeoAction::_updateCoordinateAltitude()
{
    // Order of precedence: the priority altitude, then the altitude given with the point, and the
    // slider last. With either of the first two, the target can be completed without a slider.
    if (const auto& given = _priorityAltitude ? _priorityAltitude : _givenAltitude) {
        qCDebug(GuidedActionsLog) << "_updateCoordinateAltitude" << "using priority altitude" << *given;
        return _setCoordinateAltitude(*given);
    }
    const auto altitude = _computeCoordinateAltitude();
    if (!altitude) {
        qCWarning(GuidedActionsLog) << "_updateCoordinateAltitude" << "failed to compute altitude:"
                                    << altitude.error();
        _setState(State::Error);
        return tl::make_unexpected(altitude.error());
    }
    return _setCoordinateAltitude(*altitude);
}

Result<void> GeoAction::_setCoordinateAltitude(const Altitude& altitude)
{
    if (!_coordinate2d) {
        qCDebug(GuidedActionsLog) << "_setCoordinateAltitude" << "_coordinate2d is not set";
        return fail(Error::Code::CoordinateIsNull);
    }
    // The comparison with the ceiling and the stored coordinate both need MSL, whatever frame the
    // altitude came in.
    Altitude m = altitude.toMsl();
    const auto ceiling = _getServiceCeiling(Altitude::Frame::Msl);
    if (!ceiling) {
        qCWarning(GuidedActionsLog) << "_setCoordinateAltitude" << "failed to get service ceiling:" << ceiling.error();
        return tl::make_unexpected(ceiling.error());
    }
    if (*ceiling) {
        qCInfo(GuidedActionsLog) << "_setCoordinateAltitude" << "limiting altitude by service ceiling" << **ceiling;
        // Limits the target silently for the caller: 520 with a ceiling of 500 becomes 500 and the
        // call still succeeds. The check is needed here as well as in the slider, because given
        // and priority altitudes do not pass through the slider.
        if (**ceiling < m) {
            m = **ceiling;
        }
    }
    QGeoCoordinate target(_coordinate2d->latitude(), _coordinate2d->longitude(), m.value());
    // An unchanged target emits no coordinateChanged, but the state below is still updated, since
    // _setCoordinate or a terrain query may have moved it away from Complete.
    if (_coordinate && *_coordinate == target) {
        qCDebug(GuidedActionsLog) << "_setCoordinateAltitude" << "coordinate is the same, skipping update";
    } else {
        qCDebug(GuidedActionsLog) << "_setCoordinateAltitude" << "updating coordinate to" << target;
        _coordinate = target;
        // Sent before the state is updated, so a slot that reads state() here may still see the
        // previous one.
        emit coordinateChanged(target);
    }
    // In the MSL fallback the point is usable but marked, so the UI can tell that the height is
    // not in the frame the user asked for.
    _setState(_mslFallbackActive() ? State::CompleteWithTerrainError : State::Complete);
    return {};
}

void GeoAction::setPriorityAltitude(const Altitude& altitude)
{
    qCDebug(GuidedActionsLog) << "setPriorityAltitude" << altitude;
    // Only stores the value. It takes effect with the next setCoordinate or altitude update, so it
    // has to be set before the point it is meant for.
    _priorityAltitude = altitude;
}

void GeoAction::clearPriorityAltitude()
{
    qCDebug(GuidedActionsLog) << "clearPriorityAltitude";
    // A copy already taken over as the given altitude of the current point remains in force.
    _priorityAltitude.reset();
}

// ---- adapters ----

GeoActionUiAdapter::GeoActionUiAdapter(const QSharedPointer<Action>& action, std::chrono::milliseconds chock,
                                       QObject* parent)
    : ActionUiAdapter(action, parent), _geoAction(action.dynamicCast<GeoAction>()), _coordinate(chock, this)
{
    if (!_geoAction) {
        qCCritical(GuidedActionsLog) << "GeoActionUiAdapter" << "failed to cast action to GeoAction";
        return;
    }
    connect(_geoAction.data(), &GeoAction::mapClicksEnabledChanged, this, &GeoActionUiAdapter::mapClicksEnabledChanged);
    // Direction from control to action. An invalid value is ignored, so a point can be removed
    // only through clearCoordinate().
    connect(&_coordinate, &ChockedVariant::valueChanged, this, [this]() {
        if (!_geoAction) {
            return;
        }
        const QGeoCoordinate value = _coordinate.coordinate();
        if (!value.isValid()) {
            return;
        }
        const auto current = _geoAction->coordinate();
        // Ends the round trip: a value forced in from the action comes back equal and needs no
        // further call.
        if (current && *current == value) {
            return;
        }
        const auto result = _geoAction->setCoordinate(value);
        if (!result) {
            qCWarning(GuidedActionsLog) << "operator()" << "failed to set coordinate:" << value << result.error();
        }
    });
    // Direction from action to control. A flat point set by the UI comes back with its altitude
    // filled in and is therefore written into the control once more.
    connect(_geoAction.data(), &GeoAction::coordinateChanged, this, [this](const QGeoCoordinate& c) {
        if (c != _coordinate.coordinate()) {
            _coordinate.forceValue(QVariant::fromValue(c));
        }
    });
    // Picks up a point the action already had before this adapter was created.
    if (const auto current = _geoAction->coordinate()) {
        _coordinate.forceValue(QVariant::fromValue(*current));
    }
}

bool GeoActionUiAdapter::mapClicksEnabled() const
{
    return _geoAction ? _geoAction->mapClicksEnabled() : false;
}

void GeoActionUiAdapter::clearCoordinate()
{
    if (_geoAction) {
        _geoAction->clearCoordinate();
    }
}

void GeoActionUiAdapter::setPriorityAltitude(float altitude)
{
    if (!_geoAction) {
        return;
    }
    const auto msl = Altitude::createMsl(altitude);
    // The number is read as MSL. One that createMsl refuses clears the priority altitude, so no
    // older value remains in effect.
    if (msl) {
        _geoAction->setPriorityAltitude(*msl);
    } else {
        _geoAction->clearPriorityAltitude();
    }
}

GeoActionDataUiAdapter::GeoActionDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : ActionDataUiAdapter(data, parent), _geoData(data.dynamicCast<GeoActionData>())
{
    if (!_geoData) {
        qCCritical(GuidedActionsLog) << "GeoActionDataUiAdapter" << "action data is not a GeoActionData";
    }
}

QGeoCoordinate GeoActionDataUiAdapter::coordinate() const
{
    if (!_geoData) {
        // A wrong data type is logged on each call and answered with an invalid coordinate.
        qCCritical(GuidedActionsLog) << "coordinate" << "action data is not a GeoActionData";
        return QGeoCoordinate();
    }
    return _geoData->coordinate();
}

// Finds the ground altitude at the chosen point from what is already known, without a new query.
// Frames other than Agl and Msl end in an error.
Result<Altitude> GeoAction::_groundAltitudeKnownAt(const std::optional<QGeoCoordinate>& known) const
{
    switch (_currentAltitudeFrame) {
    case Altitude::Frame::Agl: {
        const auto terrain = _terrainHeight();
        if (!terrain) {
            qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "terrain not available";
            return fail(Error::Code::GeoActionTerrainUnavailable);
        }
        // Zero above terrain is the ground itself; the terrain height supplies the reference.
        return Altitude::createAgl(0, terrain);
    }
    case Altitude::Frame::Msl:
        // In the MSL fallback the terrain is unknown, but a known position less than 1 m from the
        // point can lend its altitude. With Msl chosen by the user, or a point further away,
        // nothing vouches for the ground height and the call fails.
        if (_mslFallbackActive() && known && _coordinate2d && known->distanceTo(*_coordinate2d) < 1.0) {
            return Altitude::createMsl(static_cast<Altitude::ValueType>(known->altitude()));
        }
        qCWarning(GuidedActionsLog) << "_computeCoordinateAltitude" << "ground altitude unknown, type the altitude";
        return fail(Error::Code::AltitudeUnavailable);
    default:
        qCCritical(GuidedActionsLog) << "_computeCoordinateAltitude" << "unknown altitude frame";
        return fail(Error::Code::AltitudeFrameInvalid);
    }
}

} // namespace guided_actions
