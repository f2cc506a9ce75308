/*
 * Runs the terrain checks that belong to one guided action and merges their states into one.
 * Setting an action clears the previous one, connects to the signals that change its geometry and
 * fills the models in the order pattern, transition, return flight, because the transition can end
 * on the pattern; land approaches use their own model plus the transition. Later, an edited action
 * repeats the whole sequence, a moving vehicle refreshes just the transition, and a new home
 * position just the return flight. A merge switch holds back intermediate states while several
 * models change at once. The UI adapter at the end passes the merged state on and derives a path
 * colour from it, with a short delay for running checks.
 */
#include "TerrainCollisionInterface.h"

#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "LandApproachesCollisionModel.h"
#include "PatternCollisionModel.h"
#include "TransitionCollisionModelUiAdapter.h"
#include "Vehicle.h"

#include <cmath>

namespace guided_actions {

namespace {

// Altitude buffers by vehicle type, used both when the models are created and again for each
// action that is not a VTOL takeoff or a land approach.
constexpr double kMultiRotorBuffer = 5.0;
constexpr double kOtherBuffer = 25.0;
// Replaces the vehicle's buffer on the pattern and the transition during a VTOL takeoff.
constexpr double kVtolTakeoffBuffer = 3.0;
constexpr double kLandApproachesBuffer = 7.0;
// Added to the start altitude of a fixed-wing takeoff line, so a vehicle at 100 m is checked from
// 101.5 m.
constexpr double kFixedWingTakeoffRaise = 1.5;
// Both ends of a transition must stay within this distance, horizontally and in altitude, for the
// existing line to be kept.
constexpr double kUnmovedMetres = 1.0;
// How long a check has to run before the path changes to the colour for an unknown result.
constexpr int kDisplayDelayMs = 100;

// Ids whose planned flight can be checked: GoTo, Orbit, VtolTakeoff, LandApproaches,
// FigureEight and FixedWingTakeoff.
constexpr std::uint32_t kSupportedMask = (1u << 14) | (1u << 15) | (1u << 20) | (1u << 21) | (1u << 24) | (1u << 31);

// The transition and return checks are dropped for the warning as well as for the error, whereas
// the pattern check is dropped for the error only.
bool tooFar(Action::State state)
{
    return state == Action::State::ErrorLocationTooFar || state == Action::State::WarningLocationTooFar;
}

} // namespace

// Needs a vehicle at creation time, as its type selects the first altitude buffer. The models are
// built one by one, and the first failure is passed on with nothing kept.
Result<QSharedPointer<TerrainCollisionInterface>> TerrainCollisionInterface::createShared(
    const QSharedPointer<AppSettingsData>& appSettings, const QSharedPointer<VehicleData>& vehicleData,
    Milliseconds debounceInterval)
{
    if (!appSettings || !vehicleData) {
        qCCritical(TerrainCollisionLog) << "createShared" << "appSettings or vehicleData is null";
        return fail(Error::Code::InvalidArgument);
    }
    Vehicle* vehicle = vehicleData->vehicle();
    if (!vehicle) {
        return fail(Error::Code::VehicleIsNull);
    }
    const double buffer = vehicle->multiRotor() ? kMultiRotorBuffer : kOtherBuffer;
    auto pattern = PatternCollisionModel::createShared(appSettings, vehicleData, buffer, QStringLiteral("Pattern"));
    if (!pattern) {
        qCCritical(TerrainCollisionLog) << "Failed to create pattern TCM";
        return tl::make_unexpected(pattern.error());
    }
    auto transition = LineCollisionModel::createShared(appSettings, vehicleData, buffer, QStringLiteral("Transition"));
    if (!transition) {
        qCCritical(TerrainCollisionLog) << "Failed to create transition TCM";
        return tl::make_unexpected(transition.error());
    }
    auto rtl = LineCollisionModel::createShared(appSettings, vehicleData, buffer, QStringLiteral("RTL"));
    if (!rtl) {
        qCCritical(TerrainCollisionLog) << "Failed to create RTL TCM";
        return tl::make_unexpected(rtl.error());
    }
    auto landApproaches =
        LandApproachesCollisionModel::createShared(QStringLiteral("LandApproaches"), kLandApproachesBuffer);
    if (!landApproaches) {
        qCCritical(TerrainCollisionLog) << "Failed to create LandApproaches TCM";
        return tl::make_unexpected(landApproaches.error());
    }
    return QSharedPointer<TerrainCollisionInterface>(new TerrainCollisionInterface(
        appSettings, vehicleData, std::move(*pattern), std::move(*transition), std::move(*rtl),
        std::move(*landApproaches), debounceInterval));
}

TerrainCollisionInterface::TerrainCollisionInterface(QSharedPointer<AppSettingsData> appSettings,
                                                     QSharedPointer<VehicleData> vehicleData,
                                                     QSharedPointer<PatternCollisionModel>&& pattern,
                                                     QSharedPointer<LineCollisionModel>&& transition,
                                                     QSharedPointer<LineCollisionModel>&& rtl,
                                                     QSharedPointer<LandApproachesCollisionModel>&& landApproaches,
                                                     Milliseconds debounceInterval, QObject* parent)
    : QObject(parent), _appSettings(std::move(appSettings)), _vehicleData(std::move(vehicleData)),
      _pattern(std::move(pattern)), _transition(std::move(transition)), _rtl(std::move(rtl)),
      _landApproaches(std::move(landApproaches)), _debounceInterval(debounceInterval)
{
    // These models report to the merge only, so a change that leaves the merged state the same
    // causes no signal from this object.
    for (const TerrainCollisionModel* model : {static_cast<TerrainCollisionModel*>(_pattern.data()),
                                               static_cast<TerrainCollisionModel*>(_transition.data()),
                                               static_cast<TerrainCollisionModel*>(_rtl.data())}) {
        if (model) {
            connect(model, &TerrainCollisionModel::stateChanged, this, &TerrainCollisionInterface::_updateState);
        }
    }
    if (_landApproaches) {
        // A change of the land approaches is announced even if the merged state stays the same.
        // When the merged state does change, receivers get the signal twice, so their handlers
        // must tolerate repeats.
        connect(_landApproaches.data(), &TerrainCollisionModel::stateChanged, this, [this]() {
            _updateState();
            emit stateChanged(_state);
        });
    }
    // Picks up the position updates that were skipped while the timer ran: the update reads the
    // latest position from the telemetry, not the one that started the timer.
    connect(&_debounceTimer, &QTimer::timeout, this, [this]() {
        if (const auto result = _updateTransitionTcm(); !result) {
            qCWarning(TerrainCollisionLog) << "on vehicle position changed: failed to update transition TCM:"
                                           << result.error();
        }
    });
    // Single shot, because the timer is started again by the next position update and must not
    // keep firing for a vehicle that sends none.
    _debounceTimer.setSingleShot(true);
    _debounceTimer.setInterval(static_cast<int>(_debounceInterval.count()));
}

TerrainCollisionInterface::~TerrainCollisionInterface() = default;

// A negative id becomes a large unsigned number and fails the range test, which also prevents a
// shift by 32 or more, undefined for this type. Id 14 has its bit set and is supported; id 16 has
// not.
bool TerrainCollisionInterface::actionSupported(Action::Id id) const
{
    const auto index = static_cast<unsigned>(id);
    return index < 32 && (kSupportedMask & (1u << index)) != 0;
}

// The merged state is Collision only if some model collides, so with the other three ruled out it
// must be the return flight. During a full update the merged state is InProgress or None, and the
// answer is false.
bool TerrainCollisionInterface::onlyRtlCollision() const
{
    return _state == TerrainCollisionModel::Collision && _pattern->state() != TerrainCollisionModel::Collision
           && _transition->state() != TerrainCollisionModel::Collision
           && _landApproaches->state() != TerrainCollisionModel::Collision;
}

// Merges by rank: TerrainError, then Collision, then InProgress, then CollisionFree. Models in
// state None have no say, so CollisionFree covers just the models that hold a path; all four at
// None give None.
void TerrainCollisionInterface::_updateState()
{
    if (!_mergeEnabled) {
        return;
    }
    using S = TerrainCollisionModel::State;
    // Example: transition InProgress, pattern Collision and the others None give Collision at
    // once, since no later result can undo it. With the pattern CollisionFree instead, the result
    // stays InProgress until the transition ends.
    const S states[] = {_transition->state(), _pattern->state(), _rtl->state(), _landApproaches->state()};
    const auto any = [&states](S wanted) {
        for (S state : states) {
            if (state == wanted) {
                return true;
            }
        }
        return false;
    };
    // Stays in effect when a model is still running and none has reported a collision or an error.
    S merged = S::InProgress;
    if (!any(S::InProgress) && !any(S::CollisionFree) && !any(S::Collision) && !any(S::TerrainError)) {
        merged = S::None;
    } else if (any(S::TerrainError)) {
        merged = S::TerrainError;
    } else if (any(S::Collision)) {
        merged = S::Collision;
    } else if (!any(S::InProgress)) {
        merged = S::CollisionFree;
    }
    _setState(merged);
}

// The new value is stored before the signal goes out, so a handler that reads the state back gets
// the new one.
void TerrainCollisionInterface::_setState(TerrainCollisionModel::State state)
{
    if (state == _state) {
        return;
    }
    qCDebug(TerrainCollisionLog) << "state changed:" << _state << "->" << state;
    _state = state;
    emit stateChanged(state);
}

// Success means that the action was accepted and connected. For actions other than land
// approaches, a failed model update is logged in _updateAllTcm and shows in the state, not in the
// return value.
Result<void> TerrainCollisionInterface::setAction(const QSharedPointer<GeoAction>& action)
{
    if (!action) {
        return fail(Error::Code::ActionIsNull);
    }
    qInfo() << "TerrainCollisionInterface::setAction" << action->id();
    // Must come before the new connections: it removes those of the previous action, which would
    // otherwise trigger updates for the new one.
    clear();
    qCDebug(TerrainCollisionLog) << "setAction" << action->id();
    // Set before the checks below, so the action stays on record if one of them fails; the next
    // clear() releases it together with its connections.
    _action = action;
    const auto telemetry = _vehicleData->telemetry();
    if (!telemetry) {
        qCCritical(TerrainCollisionLog) << "setAction" << "telemetry is null";
        return fail(Error::Code::VehicleDataIsNull);
    }

    // Land approaches are handled apart: no telemetry connection is made, so the transition
    // follows changes of the land coordinate and not the vehicle's movement. Pattern and return
    // flight stay cleared.
    if (action->id() == Action::Id::LandApproaches) {
        const auto landApproaches = action.dynamicCast<LandApproaches>();
        if (!landApproaches) {
            qCCritical(TerrainCollisionLog) << "setAction" << "failed to cast action to LandApproaches";
            return fail(Error::Code::CastFailed);
        }
        const auto updateLandApproaches = [this]() {
            if (const auto result = _updateLandApproachesTcm(); !result) {
                qCWarning(TerrainCollisionLog) << "_updateLandApproachesTcm" << "failed:" << result.error();
            }
        };
        const auto updateTransition = [this]() {
            if (const auto result = _updateTransitionTcm(); !result) {
                qCWarning(TerrainCollisionLog) << "_updateTransitionTcm" << "failed:" << result.error();
            }
        };
        // The context object is this, although the slots are lambdas; that is what lets clear()
        // find and remove these connections through the action.
        connect(landApproaches.data(), &GeoAction::coordinateChanged, this, updateLandApproaches);
        connect(landApproaches.data(), &LandApproaches::azimuthChanged, this, updateLandApproaches);
        connect(landApproaches.data(), &LandApproaches::selectedSectorsChanged, this, updateLandApproaches);
        // Connected after the land approaches update, and Qt calls slots in the order of
        // connection, so the approaches are refreshed first.
        connect(landApproaches.data(), &GeoAction::coordinateChanged, this, updateTransition);
        if (const auto result = _updateLandApproachesTcm(); !result) {
            return result;
        }
        return _updateTransitionTcm();
    }

    // The unique flag keeps one connection per signal however often an action is set. It works
    // with member functions but not with lambdas.
    connect(telemetry.data(), &Telemetry::positionChanged, this, &TerrainCollisionInterface::_onVehiclePositionChanged,
            Qt::UniqueConnection);
    connect(telemetry.data(), &Telemetry::homePositionChanged, this, &TerrainCollisionInterface::_onHomePositionChanged,
            Qt::UniqueConnection);
    connect(action.data(), &GeoAction::coordinateChanged, this, &TerrainCollisionInterface::_onPatternChanged);
    // Connects the shape parameters that differ by action. Both takeoff actions share the Orbit
    // branch and so must be castable to Orbit; a GoTo has nothing beyond its coordinate.
    switch (action->id()) {
    case Action::Id::Orbit:
    case Action::Id::VtolTakeoff:
    case Action::Id::FixedWingTakeoff: {
        const auto orbit = action.dynamicCast<Orbit>();
        if (!orbit) {
            qCCritical(TerrainCollisionLog) << "setAction" << "failed to cast action to Orbit";
            return fail(Error::Code::CastFailed);
        }
        connect(orbit.data(), &Orbit::radiusChanged, this, &TerrainCollisionInterface::_onPatternChanged);
        break;
    }
    case Action::Id::FigureEight: {
        const auto figureEight = action.dynamicCast<FigureEight>();
        if (!figureEight) {
            qCCritical(TerrainCollisionLog) << "setAction" << "failed to cast action to FigureEight";
            return fail(Error::Code::CastFailed);
        }
        connect(figureEight.data(), &FigureEight::majorRadiusChanged, this,
                &TerrainCollisionInterface::_onPatternChanged);
        connect(figureEight.data(), &FigureEight::azimuthChanged, this, &TerrainCollisionInterface::_onPatternChanged);
        break;
    }
    default:
        break;
    }
    // The buffers have to be in place before the models get their paths, or the first check would
    // run with those of the previous action.
    if (const auto result = _updateAltitudeBuffers(); !result) {
        return result;
    }
    _updateAllTcm();
    return {};
}

// Brings the object back to the state without an action. Connections go first, so that nothing can
// start an update while the models are being emptied.
void TerrainCollisionInterface::clear()
{
    // A pending timeout would otherwise ask for a transition without an action.
    _debounceTimer.stop();
    if (_action) {
        // Removes everything between this action and this object, lambdas included; other
        // listeners of the action are not touched.
        disconnect(_action.data(), nullptr, this, nullptr);
        _action.reset();
    }
    if (const auto telemetry = _vehicleData ? _vehicleData->telemetry() : QSharedPointer<Telemetry>()) {
        disconnect(telemetry.data(), &Telemetry::positionChanged, this,
                   &TerrainCollisionInterface::_onVehiclePositionChanged);
        disconnect(telemetry.data(), &Telemetry::homePositionChanged, this,
                   &TerrainCollisionInterface::_onHomePositionChanged);
    }
    _setState(TerrainCollisionModel::None);
    // The models are emptied one after another, and each may signal. Without the switch, a cleared
    // transition next to a pattern still in Collision would bring the merged state back to
    // Collision after None was announced.
    _mergeEnabled = false;
    _rtlNotChecked = false;
    _transition->clear();
    _pattern->clear();
    _rtl->clear();
    _landApproaches->clear();
    _mergeEnabled = true;
}

// Covers the pattern and the transition. The return line keeps the buffer it was created with, and
// the land approaches have a fixed one.
Result<void> TerrainCollisionInterface::_updateAltitudeBuffers()
{
    if (!_action) {
        qCDebug(TerrainCollisionLog) << "_updateAltitudeBuffers" << "no action";
        return fail(Error::Code::ActionIsNull);
    }
    double buffer = kVtolTakeoffBuffer;
    // A VTOL takeoff does not depend on the vehicle type, so an unknown type is no failure for it.
    if (_action->id() != Action::Id::VtolTakeoff) {
        const auto type = _vehicleData->staticVehicleType();
        if (!type) {
            qCWarning(TerrainCollisionLog) << "_updateAltitudeBuffers" << "failed to get vehicle type";
            return tl::make_unexpected(type.error());
        }
        buffer = *type == VehicleData::StaticVehicleType::MultiRotor ? kMultiRotorBuffer : kOtherBuffer;
    }
    (void)patternTcm()->setAltitudeBuffer(buffer);
    (void)transitionTcm()->setAltitudeBuffer(buffer);
    return {};
}

// Refreshes the three path models as one step: listeners see InProgress first and then the merged
// result, not the mix of old and new states in between.
void TerrainCollisionInterface::_updateAllTcm()
{
    qCDebug(TerrainCollisionLog) << "_updateAllTcm";
    _mergeEnabled = false;
    _setState(TerrainCollisionModel::InProgress);
    // The transition is updated below, so a pending delayed update has nothing left to do.
    _debounceTimer.stop();
    // Each step needs the one before it (the transition ends on the pattern); after a
    // failure the later models are cleared, since their verdicts belong to geometry
    // that is no longer the action's.
    Result<void> result = _updatePatternTcm();
    // The return flight is marked as not checked here, which distinguishes it from one that had
    // nothing to check.
    if (!result) {
        _transition->clear();
        _clearRtl(true);
    } else if (result = _updateTransitionTcm(); !result) {
        _clearRtl(true);
    } else {
        result = _updateRtlTcm();
    }
    if (!result) {
        // Without an action there is no geometry to report on. clear() sets the state to None and
        // switches the merge on again, so returning here leaves no switch off.
        if (!_action) {
            qCCritical(TerrainCollisionLog) << "_updateAllTcm" << "action is invalid or null, clearing TCMs";
            clear();
            return;
        }
        qCWarning(TerrainCollisionLog) << "_updateAllTcm" << "failed to update TCMs:" << result.error();
    }
    // Switched on before the merge, as _updateState returns at once while it is off.
    _mergeEnabled = true;
    _updateState();
}

// Any change of position or shape repeats the full sequence, since the transition ends on this
// geometry and the return flight begins at the action's coordinate.
void TerrainCollisionInterface::_onPatternChanged()
{
    _updateAllTcm();
}

// Translates the action into pattern data. Takeoff actions have no pattern type of their own here;
// the circle they end in is checked as an orbit.
Result<void> TerrainCollisionInterface::_updatePatternTcm()
{
    if (!_action) {
        qCDebug(TerrainCollisionLog) << "_updatePatternTcm" << "no action";
        return fail(Error::Code::ActionIsNull);
    }
    const auto coordinate = _action->coordinate();
    // An action without a place has no pattern. This counts as success, so the caller goes on, and
    // the other two updates clear their models by the same kind of test.
    if (!coordinate || _action->state() == Action::State::ErrorLocationTooFar) {
        _pattern->clear();
        return {};
    }
    Result<void> result;
    switch (_action->id()) {
    case Action::Id::Orbit: {
        if (!_action.dynamicCast<Orbit>()) {
            qCCritical(TerrainCollisionLog) << "_updatePatternTcm" << "failed to cast action to Orbit";
            return fail(Error::Code::CastFailed);
        }
        // If the data is of another type the cast gives null, which setActionData reports as an
        // error, and the pattern is cleared below.
        result = _pattern->setActionData(_action->data().dynamicCast<OrbitData>());
        break;
    }
    case Action::Id::VtolTakeoff:
    case Action::Id::FixedWingTakeoff: {
        const bool fixedWing = _action->id() == Action::Id::FixedWingTakeoff;
        if (!_action.dynamicCast<VtolTakeoff>()) {
            qCCritical(TerrainCollisionLog) << "_updatePatternTcm"
                                            << (fixedWing ? "failed to cast action to FixedWingTakeoff"
                                                          : "failed to cast action to VtolTakeoff");
            return fail(Error::Code::CastFailed);
        }
        const auto data = _action->data().dynamicCast<VtolTakeoffData>();
        if (!data) {
            qCCritical(TerrainCollisionLog) << "_updatePatternTcm" << "failed to cast action data to VtolTakeoffData";
            return fail(Error::Code::CastFailed);
        }
        // A VTOL takeoff circles at its transition altitude, a fixed-wing takeoff at its takeoff
        // altitude.
        const auto& altitude = fixedWing ? data->altitude() : data->transitionAltitude();
        if (!altitude) {
            qCDebug(TerrainCollisionLog) << "_updatePatternTcm"
                                         << (fixedWing ? "takeoff altitude is null" : "transition altitude is null");
            return fail(Error::Code::InvalidData);
        }
        // The altitude is converted to mean sea level first, because the centre's altitude becomes
        // that of every sample on the circle.
        const QGeoCoordinate centre(data->coordinate().latitude(), data->coordinate().longitude(),
                                    altitude->toMsl().value());
        // A new record is built on each call, but the pattern model compares by value, so an
        // unchanged takeoff still starts no new check.
        result = _pattern->setActionData(QSharedPointer<OrbitData>::create(centre, data->radius(), data->direction()));
        break;
    }
    case Action::Id::FigureEight: {
        if (!_action.dynamicCast<FigureEight>()) {
            qCCritical(TerrainCollisionLog) << "_updatePatternTcm" << "failed to cast action to FigureEight";
            return fail(Error::Code::CastFailed);
        }
        result = _pattern->setActionData(_action->data().dynamicCast<FigureEightData>());
        break;
    }
    // A GoTo arrives here. Its pattern was emptied when the action was set, so there is nothing to
    // clear.
    default:
        qCDebug(TerrainCollisionLog) << "_updatePatternTcm" << "action has no pattern";
        return {};
    }
    if (!result) {
        qCWarning(TerrainCollisionLog) << "_updatePatternTcm" << "failed to set action data" << result.error();
        // The pattern on record is not the action's any more.
        _pattern->clear();
    }
    return result;
}

// Chooses start and end of the line by action type and passes them to the line model, unless both
// ends are practically where they were. The start is the vehicle's current position from the
// telemetry.
Result<void> TerrainCollisionInterface::_updateTransitionTcm()
{
    if (!_action) {
        qCDebug(TerrainCollisionLog) << "_updateTransitionTcm" << "no action";
        return fail(Error::Code::ActionIsNull);
    }
    const auto coordinate = _action->coordinate();
    if (!coordinate || tooFar(_action->state())) {
        _transition->clear();
        return {};
    }
    const auto telemetry = _vehicleData->telemetry();
    const auto position = telemetry ? telemetry->position() : std::nullopt;
    if (!position) {
        qCDebug(TerrainCollisionLog) << "_updateTransitionTcm" << "vehicle position unavailable";
        _transition->clear();
        return fail(Error::Code::VehiclePositionUnavailable);
    }
    std::optional<QGeoCoordinate> start = *position;
    std::optional<QGeoCoordinate> end;
    // Finds where the straight way to the centre meets the circle: 500 m away with a radius of 80
    // m, the point lies 420 m ahead. From inside, at 50 m, the distance is -30 and the point lies
    // 30 m behind the vehicle, again on the circle. It copies the start altitude, so a case that
    // adjusts that altitude must do so before the call.
    const auto circleEntry = [&]() {
        const auto orbit = _action.dynamicCast<Orbit>();
        const double distance = start->distanceTo(*coordinate);
        const double azimuth = start->azimuthTo(*coordinate);
        QGeoCoordinate point = start->atDistanceAndAzimuth(distance - orbit->radius(), azimuth);
        point.setAltitude(start->altitude());
        end = point;
    };
    switch (_action->id()) {
    case Action::Id::GoTo:
        if (!_action.dynamicCast<GoTo>()) {
            qCCritical(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to cast action to GoTo";
            return fail(Error::Code::CastFailed);
        }
        end = *coordinate;
        break;
    case Action::Id::Orbit:
        if (!_action.dynamicCast<Orbit>()) {
            qCCritical(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to cast action to Orbit";
            return fail(Error::Code::CastFailed);
        }
        circleEntry();
        break;
    case Action::Id::VtolTakeoff:
        if (!_action.dynamicCast<VtolTakeoff>()) {
            qCCritical(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to cast action to VtolTakeoff";
            return fail(Error::Code::CastFailed);
        }
        // The line runs level at the altitude of the action's coordinate, not from the vehicle's
        // present height.
        start->setAltitude(coordinate->altitude());
        circleEntry();
        break;
    case Action::Id::FixedWingTakeoff:
        if (!_action.dynamicCast<FixedWingTakeoff>()) {
            qCCritical(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to cast action to FixedWingTakeoff";
            return fail(Error::Code::CastFailed);
        }
        // Raises both ends, as the end takes its altitude from the start.
        start->setAltitude(start->altitude() + kFixedWingTakeoffRaise);
        circleEntry();
        break;
    case Action::Id::FigureEight:
        // Reads the samples of the pattern model, which is why the pattern is updated first. An
        // empty pattern gives no end point and leads to CoordinateIsNull below.
        end = _pattern->closestCoordinate(*start);
        break;
    case Action::Id::LandApproaches: {
        Vehicle* vehicle = _vehicleData->vehicle();
        // On the ground there is no way to the landing place to check. A missing vehicle object
        // does not stop the check.
        if (vehicle && !vehicle->flying()) {
            _transition->clear();
            return {};
        }
        const auto landApproaches = _action.dynamicCast<LandApproaches>();
        if (!landApproaches) {
            qCCritical(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to cast action to LandApproaches";
            return fail(Error::Code::CastFailed);
        }
        if (!landApproaches->landCoordinate()) {
            qCWarning(GuidedActionsLog) << "_updateTransitionTcm" << "center coordinate invalid";
            return fail(Error::Code::CoordinateInvalid);
        }
        const auto rtlAltitude = _vehicleData->rtlAltitude();
        // Two separate cases: the lookup itself failed, or it succeeded and there is no altitude
        // to use.
        if (!rtlAltitude) {
            qCWarning(GuidedActionsLog) << "_updateTransitionTcm" << "rtl altitude invalid";
            return fail(Error::Code::AltitudeInvalid);
        }
        if (!*rtlAltitude) {
            return fail(Error::Code::VehicleRtlAltitudeUnavailable);
        }
        QGeoCoordinate point = *landApproaches->landCoordinate();
        // The approach to the landing place is checked down to the return altitude, not to the
        // ground.
        point.setAltitude((*rtlAltitude)->toMsl().value());
        end = point;
        break;
    }
    default:
        return {};
    }
    if (!start || !end) {
        qCDebug(TerrainCollisionLog) << "_updateTransitionTcm" << "start or end coordinate is null, id" << _action->id();
        return fail(Error::Code::CoordinateIsNull);
    }
    const auto& current = _transition->coordinates();
    // Saves a terrain query for a hovering vehicle. The comparison is with the stored line and not
    // with the last position, so slow drift adds up: steps of 0.4 m are ignored at 0.4 and 0.8 m
    // and lead to a new line at 1.2 m. Altitudes are compared separately because distanceTo
    // ignores them, and a NaN altitude fails the test and forces an update.
    if (current.size() > 2 && start->distanceTo(current.first()) < kUnmovedMetres
        && end->distanceTo(current.last()) < kUnmovedMetres
        && std::abs(start->altitude() - current.first().altitude()) < kUnmovedMetres
        && std::abs(end->altitude() - current.last().altitude()) < kUnmovedMetres) {
        return {};
    }
    if (const auto result = _transition->setCoordinates(*start, *end); !result) {
        qCDebug(TerrainCollisionLog) << "_updateTransitionTcm" << "failed to set coordinates:" << result.error();
        // An old line must not stay on display with a verdict for other end points.
        _transition->clear();
        return result;
    }
    return {};
}

// The flag separates a return flight that could not be checked from one that does not apply, since
// an empty model looks the same in both cases. It is set before the model is cleared, so handlers
// of the model's signal already read the right value.
void TerrainCollisionInterface::_clearRtl(bool notChecked)
{
    _rtlNotChecked = notChecked;
    _rtl->clear();
}

// Checks a level line from the action's coordinate to the return coordinate. Secure mode and a
// vehicle on the ground are no errors: the line is cleared, marked as not checked, and the call
// succeeds.
Result<void> TerrainCollisionInterface::_updateRtlTcm()
{
    if (!_action) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "no action or action coordinate";
        return fail(Error::Code::ActionIsNull);
    }
    const auto coordinate = _action->coordinate();
    if (!coordinate || tooFar(_action->state())) {
        _clearRtl(false);
        return {};
    }
    const auto secure = _vehicleData->secureModeEnabled();
    // An unavailable secure mode does not stop the check; only a mode known to be on does.
    if (secure && *secure) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "secure mode enabled, rtl check not possible";
        _clearRtl(true);
        return {};
    }
    Vehicle* vehicle = _vehicleData->vehicle();
    if (vehicle && !vehicle->flying()) {
        _clearRtl(true);
        return {};
    }
    const auto rtlAltitude = _vehicleData->rtlAltitude();
    if (!rtlAltitude) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "failed to get RTL altitude";
        _clearRtl(true);
        return tl::make_unexpected(rtlAltitude.error());
    }
    if (!*rtlAltitude) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "RTL altitude is null";
        _clearRtl(true);
        return fail(Error::Code::VehicleRtlAltitudeUnavailable);
    }
    const auto telemetry = _vehicleData->telemetry();
    const auto rtlCoordinate = telemetry ? telemetry->rtlCoordinate() : std::nullopt;
    if (!rtlCoordinate) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "home position unavailable";
        _clearRtl(true);
        return fail(Error::Code::VehicleHomePositionUnavailable);
    }
    const double rtlMsl = (*rtlAltitude)->toMsl().value();
    // The higher of the two altitudes is used: 120 m at the action and 100 m for the return give
    // 120, while 80 and 100 give 100. NaN is handled first, because std::max would return it when
    // it is the first argument.
    const double altitude = std::isnan(coordinate->altitude()) ? rtlMsl : std::max(coordinate->altitude(), rtlMsl);
    QGeoCoordinate from = *coordinate;
    QGeoCoordinate to = *rtlCoordinate;
    from.setAltitude(altitude);
    to.setAltitude(altitude);
    // Cleared before the line is set, as setting it may signal a new state; a failure below sets
    // it again.
    _rtlNotChecked = false;
    if (const auto result = _rtl->setCoordinates(from, to); !result) {
        qCDebug(TerrainCollisionLog) << "_updateRtlTcm" << "failed to set coordinates:" << result.error();
        _clearRtl(true);
        return result;
    }
    return {};
}

// Passes the current data of the action on to the land approaches model. For other actions it
// empties that model, so a late call cannot leave stale approaches behind.
Result<void> TerrainCollisionInterface::_updateLandApproachesTcm()
{
    if (!_action) {
        qCDebug(TerrainCollisionLog) << "_updateLandApproachesTcm" << "no action";
        return fail(Error::Code::ActionIsNull);
    }
    if (_action->id() != Action::Id::LandApproaches) {
        _landApproaches->clear();
        return {};
    }
    const auto landApproaches = _action.dynamicCast<LandApproaches>();
    if (!landApproaches) {
        qCCritical(TerrainCollisionLog) << "_updateLandApproachesTcm" << "failed to cast action to LandApproaches";
        return fail(Error::Code::CastFailed);
    }
    const auto result = _landApproaches->setActionData(landApproaches->data().dynamicCast<LandApproachesData>());
    if (!result) {
        qCWarning(TerrainCollisionLog) << "_updateLandApproachesTcm" << "failed to set action data" << result.error();
        return result;
    }
    // Merges explicitly, so the result is right even if the new data did not change the model's
    // own state.
    _updateState();
    return {};
}

// Limits how often a moving vehicle renews the transition: the first update acts at once, later
// ones are skipped while the timer runs, and the timeout catches up. With an interval of 1000 ms,
// positions at 0, 300 and 700 ms cause updates at 0 and 1000 ms. The argument is tested for
// presence only.
void TerrainCollisionInterface::_onVehiclePositionChanged(std::optional<QGeoCoordinate> coord)
{
    if (!coord) {
        qCDebug(TerrainCollisionLog) << "_onVehiclePositionChanged" << "invalid coordinate:" << "nullopt";
        return;
    }
    if (_debounceTimer.isActive()) {
        return;
    }
    if (const auto result = _updateTransitionTcm(); !result) {
        qCWarning(TerrainCollisionLog) << "_onVehiclePositionChanged" << "failed to update transition TCM:"
                                       << result.error();
    }
    // Started after a failed update too, so repeated failures are held to the same pace.
    _debounceTimer.start();
}

// Just the return line ends at home, so the other models are left alone. There is no rate limit
// here.
void TerrainCollisionInterface::_onHomePositionChanged(std::optional<QGeoCoordinate> coord)
{
    if (!coord) {
        qCDebug(TerrainCollisionLog) << "_onHomePositionChanged" << "invalid coordinate:" << "nullopt";
        return;
    }
    if (const auto result = _updateRtlTcm(); !result) {
        qCWarning(TerrainCollisionLog) << "_onHomePositionChanged" << "failed to update RTL TCM:" << result.error();
    }
}

// With a null interface the constructor stops before the display adapters and the timer are set
// up.
TerrainCollisionInterfaceUiAdapter::TerrainCollisionInterfaceUiAdapter(
    const QSharedPointer<TerrainCollisionInterface>& tci, QObject* parent)
    : QObject(parent), _tci(tci)
{
    if (!_tci) {
        qCCritical(TerrainCollisionLog) << "TerrainCollisionInterfaceUiAdapter" << "TerrainCollisionInterface is null";
        return;
    }
    connect(_tci.data(), &TerrainCollisionInterface::stateChanged, this,
            &TerrainCollisionInterfaceUiAdapter::_onStateChanged);
    // The display adapters are created without a QObject parent, so this object has to delete them
    // itself.
    _patternDisplay = new PatternCollisionModelUiAdapter(_tci->patternTcm());
    _transitionDisplay = new TransitionCollisionModelUiAdapter(_tci->transitionTcm(), _tci->vehicleData());
    _landApproachesDisplay = new LandApproachesCollisionModelUiAdapter(_tci->landApproachesTcm());
    _displayTimer.setSingleShot(true);
    _displayTimer.setInterval(kDisplayDelayMs);
    connect(&_displayTimer, &QTimer::timeout, this, &TerrainCollisionInterfaceUiAdapter::_updatePathColor);
}

TerrainCollisionInterfaceUiAdapter::~TerrainCollisionInterfaceUiAdapter()
{
    delete _landApproachesDisplay;
    delete _transitionDisplay;
    delete _patternDisplay;
}

// The pointer remains owned by this adapter and is valid only as long as it lives.
TerrainCollisionModelUiAdapter* TerrainCollisionInterfaceUiAdapter::landApproachesTcm() const
{
    return _landApproachesDisplay;
}

void TerrainCollisionInterfaceUiAdapter::setVisible(bool visible)
{
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    emit visibleChanged(visible);
}

// Passes the state on at once but delays the colour of a running check. A check that ends after 40
// ms goes straight from the old colour to the result; one that takes 300 ms shows the unknown
// colour from 100 ms on. Until then state and colour may differ.
void TerrainCollisionInterfaceUiAdapter::_onStateChanged()
{
    _state = _tci ? _tci->state() : TerrainCollisionModel::None;
    if (_state == TerrainCollisionModel::InProgress) {
        // Starting an active timer restarts it, so repeated InProgress signals push the colour
        // change back.
        _displayTimer.start();
    } else {
        // Without the stop, a pending timeout would set the colour and signal a second time.
        _displayTimer.stop();
        _updatePathColor();
    }
    emit stateChanged(_state);
}

// None, InProgress and TerrainError share the unknown colour, so a failed terrain lookup is not
// shown as free. The signal is sent even if the colour stays the same.
void TerrainCollisionInterfaceUiAdapter::_updatePathColor()
{
    switch (_state) {
    case TerrainCollisionModel::CollisionFree:
        _pathColor = QColor(kFreeColor);
        break;
    case TerrainCollisionModel::Collision:
        _pathColor = QColor(kCollisionColor);
        break;
    default:
        _pathColor = QColor(kUnknownColor);
        break;
    }
    emit pathColorChanged();
}

} // namespace guided_actions
