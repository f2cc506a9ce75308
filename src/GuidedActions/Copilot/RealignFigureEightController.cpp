/*
 * Watches telemetry and the gimbal while a figure eight is flown and turns the figure by sending a
 * replacement through a private actions controller. The flight task slot creates that controller
 * with its watch connections and drops both when another task is reported. In between, a moved
 * point makes _onPoiCoordinateChanged compute an azimuth, _initializeAction load it into the
 * controller, and _onActionStateChanged confirm it once the action is Complete and any terrain
 * check has passed. _realignInitialized marks a setup still waiting for confirmation, which
 * _disable abandons when the flight mode or gimbal state no longer fits.
 */
#include "RealignFigureEightController.h"

#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/GuidedActionsMessages.h"
#include "GuidedActions/Ports/Gimbal.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/VehicleData.h"

#include <QMetaEnum>

#include <cmath>

namespace guided_actions {

namespace {

constexpr double kRealignThreshold = 10.0;

// Shifts an angle in degrees by whole turns into -180 to 180, so 190 becomes -170 and -350 becomes
// 10. Both ends are left as they are: 180 and -180 stay distinct values for the same heading.
double normalised(double x)
{
    while (x > 180.0) {
        x -= 360.0;
    }
    while (x < -180.0) {
        x += 360.0;
    }
    return x;
}

// valueToKey returns null for a number the enum does not list; the fallback keeps that null out of
// the log stream. E has to be registered with Qt's meta-object system for fromType to compile.
template <typename E>
const char* keyOf(E value)
{
    const char* key = QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
    return key ? key : "Unknown";
}

} // namespace

Result<QSharedPointer<RealignFigureEightController>> RealignFigureEightController::createShared(
    const QSharedPointer<VehicleData>& vehicleData, const QSharedPointer<AppSettingsData>& appSettings)
{
    if (!vehicleData || !appSettings) {
        return fail(Error::Code::InvalidArgument);
    }
    return QSharedPointer<RealignFigureEightController>(new RealignFigureEightController(vehicleData, appSettings));
}

// Members are initialised in the order the class declares them, so _vehicleData, _telemetry and
// _gimbal must keep that order there: _gimbal is read from _telemetry. Without telemetry nothing
// is connected and the controller stays idle.
RealignFigureEightController::RealignFigureEightController(const QSharedPointer<VehicleData>& vehicleData,
                                                           const QSharedPointer<AppSettingsData>& appSettings)
    : _vehicleData(vehicleData), _telemetry(vehicleData ? vehicleData->telemetry() : QSharedPointer<Telemetry>()),
      _gimbal(_telemetry ? _telemetry->gimbal() : QSharedPointer<Gimbal>()), _appSettings(appSettings)
{
    if (_telemetry) {
        connect(_telemetry.data(), &Telemetry::flightTaskChanged, this,
                &RealignFigureEightController::_onCurrentFlightTaskChanged);
    }
}

// Virtual so that a subclass can supply a different controller. It is called from the flight task
// slot, not from the constructor, where an override would not be reached.
Result<QSharedPointer<ActionsController>> RealignFigureEightController::_createActionsController()
{
    return ActionsController::createShared(_vehicleData, _appSettings, false);
}

void RealignFigureEightController::_onCurrentFlightTaskChanged(Action::Id id)
{
    if (id == Action::Id::FigureEight) {
        // Fetched again on each figure eight report, even when the controller already exists, so
        // later calculations use the latest figure. A failed cast leaves the pointer null, and the
        // point-of-interest slot then returns early.
        _figureEightData = _telemetry->flightTask().dynamicCast<FigureEightData>();
        if (!_figureEightData) {
            qCDebug(GuidedActionsLog) << "_onCurrentFlightTaskChanged" << "failed to set current figure eight data";
        }
        if (_privateActionsController) {
            return;
        }
        auto created = _createActionsController();
        if (!created) {
            qCCritical(GuidedActionsLog) << "_onCurrentFlightTaskChanged" << "failed to create actions controller"
                                         << created.error();
            return;
        }
        qCInfo(GuidedActionsLog) << "Create Private realign controller";
        _privateActionsController = std::move(*created);
        // The handles are kept so that these connections can be cut one by one later.
        // Disconnecting everything from _telemetry would also cut flightTaskChanged, and the next
        // figure eight would go unnoticed.
        _watchConnections << connect(_telemetry.data(), &Telemetry::flightModeChanged, this,
                                     &RealignFigureEightController::_onFlightModeChanged, Qt::UniqueConnection);
        if (_gimbal) {
            _watchConnections << connect(_gimbal.data(), &Gimbal::onlineChanged, this,
                                         &RealignFigureEightController::_onOnlineChanged, Qt::UniqueConnection)
                              << connect(_gimbal.data(), &Gimbal::poiCoordinateChanged, this,
                                         &RealignFigureEightController::_onPoiCoordinateChanged, Qt::UniqueConnection);
        }
        return;
    }
    // Another task has replaced the figure eight. The watch connections go first, then the
    // controller's own, so no slot here is triggered by them once the controller and figure data
    // are released.
    if (_privateActionsController) {
        qCInfo(GuidedActionsLog) << "Clear Private realign controller";
        for (const auto& c : _watchConnections) {
            disconnect(c);
        }
        _watchConnections.clear();
        disconnect(_privateActionsController.data(), nullptr, this, nullptr);
        _privateActionsController.reset();
        _figureEightData.reset();
    }
}

void RealignFigureEightController::_onPoiCoordinateChanged()
{
    if (!_gimbal || !_gimbal->poiCoordinate()) {
        qCDebug(GuidedActionsLog) << "_onPoiCoordinateChanged:invalid poi";
        return;
    }
    if (!_figureEightData || !_figureEightData->isValid()) {
        qCDebug(GuidedActionsLog) << "_onPoiCoordinateChanged" << "invalid figure eight data";
        return;
    }
    const double bearing = normalised(_figureEightData->coordinate().azimuthTo(*_gimbal->poiCoordinate()));
    // The target lies a quarter turn from the bearing to the point, on the side given by the flown
    // direction. With a bearing of 170 and the counter-clockwise case, 170 + 90 = 260 becomes
    // -100.
    const double target = _figureEightData->direction() == FigureEightData::Direction::MainArcClockwise
                              ? normalised(bearing - 90.0)
                              : normalised(bearing + 90.0);
    // Normalising the difference gives the shorter turn across the wrap. For a target of -100 and
    // a current azimuth of 250, -350 becomes 10, which is still within the threshold, so nothing
    // is sent.
    const double delta = normalised(target - _figureEightData->azimuth());
    if (std::abs(delta) <= kRealignThreshold) {
        return;
    }
    // Has to be stored before _initializeAction, which refuses to run without it.
    _realignAzimuth = static_cast<float>(target);
    qCInfo(GuidedActionsLog) << "_onPoiCoordinateChanged" << "auto-align with" << std::abs(delta);
    const auto initialized = _initializeAction();
    if (!initialized) {
        qCCritical(GuidedActionsLog) << "_onPoiCoordinateChanged" << "failed to initialise action "
                                     << initialized.error();
    }
}

Result<void> RealignFigureEightController::_initializeAction()
{
    if (!_privateActionsController) {
        qCCritical(GuidedActionsLog) << "Actions controller is null";
        return fail(Error::Code::RealignFigureEightControllerIsNull);
    }
    if (!_figureEightData || !_figureEightData->isValid() || !_realignAzimuth) {
        qCCritical(GuidedActionsLog) << "Invalid figure eight data";
        return fail(Error::Code::InvalidData);
    }
    ActionsController& c = *_privateActionsController;
    // Drops a setup left from an earlier move of the point, so the newest azimuth starts from a
    // fresh action.
    c.discard();
    if (const auto r = c.initialize(Action::Id::FigureEight, false, false, false); !r) {
        qCCritical(GuidedActionsLog) << "Failed to initialize action:" << r.error();
        return tl::make_unexpected(r.error());
    }
    if (!_figureEightData->altitude()) {
        qCCritical(GuidedActionsLog) << "Realign altitude is null";
        return fail(Error::Code::AltitudeUnavailable);
    }
    // Altitude, coordinate and radius are taken over from the flown figure, while the azimuth is
    // the newly computed one. A setter that fails here ends the setup before the state slot is
    // called.
    if (const auto r = c.setActionAltitude(*_figureEightData->altitude()); !r) {
        qCCritical(GuidedActionsLog) << "Failed to set action altitude:" << r.error();
        return r;
    }
    if (const auto r = c.setActionCoordinate(_figureEightData->coordinate()); !r) {
        qCCritical(GuidedActionsLog) << "Failed to set action coordinate:" << r.error();
        return r;
    }
    if (const auto r = c.setActionMajorRadius(_figureEightData->radius()); !r) {
        qCCritical(GuidedActionsLog) << "Failed to set action radius:" << r.error();
        return r;
    }
    if (const auto r = c.setActionAzimuth(*_realignAzimuth); !r) {
        qCCritical(GuidedActionsLog) << "Failed to set action azimuth:" << r.error();
        return r;
    }
    if (const auto r = c.setActionDirection(FigureEightData::Direction::MainArcCounterClockwise); !r) {
        qCCritical(GuidedActionsLog) << "Failed to set action direction:" << r.error();
    }
    // Must be set before the direct call below: if terrain already rules the figure out, _disable
    // does nothing unless this flag is true.
    _realignInitialized = true;
    // The point can move again before the action is confirmed, which runs this code twice on the
    // same controller. UniqueConnection stops the slot from then being called twice per signal.
    connect(&c, &ActionsController::actionStateChanged, this, &RealignFigureEightController::_onActionStateChanged,
            Qt::UniqueConnection);
    connect(&c, &ActionsController::terrainCollisionStateChanged, this,
            &RealignFigureEightController::_onActionStateChanged, Qt::UniqueConnection);
    // The setters may have completed the action before the signals were connected, so the current
    // state is checked once by hand.
    _onActionStateChanged();
    return {};
}

// Serves both the action state and the terrain state signals, since either may be the last to
// become ready. It returns without effect until the action is Complete.
void RealignFigureEightController::_onActionStateChanged()
{
    if (!_privateActionsController || _privateActionsController->actionState() != Action::State::Complete) {
        return;
    }
    if (_privateActionsController->terrainCollisionChecksEnabled()) {
        const auto state = _privateActionsController->terrainCollisionState();
        qCDebug(GuidedActionsLog) << "Terrain collision state:" << keyOf(state);
        switch (state) {
        case TerrainCollisionModel::State::None:
        case TerrainCollisionModel::State::InProgress:
            // No verdict yet; the next terrain state signal calls this slot again.
            return;
        case TerrainCollisionModel::State::Collision:
        case TerrainCollisionModel::State::TerrainError:
            qCDebug(GuidedActionsLog) << "Terrain collision error, will not realign!" << keyOf(state);
            showWarningMessage(tr("Figure Eight not realigned due to terrain proximity"));
            _disable();
            return;
        case TerrainCollisionModel::State::CollisionFree:
            break;
        }
    }
    const auto confirmed = _privateActionsController->confirm();
    if (!confirmed) {
        qCWarning(GuidedActionsLog) << "Figure 8 auto-align confirm action failed:" << confirmed.error();
        // The connections and _realignInitialized are kept, so a later state change tries to
        // confirm again.
        return;
    }
    qCDebug(GuidedActionsLog) << "Action confirmed: Completed figure 8 auto-align";
    _disconnectAction();
    _realignInitialized = false;
}

void RealignFigureEightController::_disconnectAction()
{
    if (!_privateActionsController) {
        return;
    }
    disconnect(_privateActionsController.data(), &ActionsController::actionStateChanged, this,
               &RealignFigureEightController::_onActionStateChanged);
    disconnect(_privateActionsController.data(), &ActionsController::terrainCollisionStateChanged, this,
               &RealignFigureEightController::_onActionStateChanged);
}

// Abandons a setup that has not been confirmed; after a successful confirm the flag is false and
// this does nothing. The watch connections stay, so the next move of the point can start a new
// realignment.
void RealignFigureEightController::_disable()
{
    if (!_privateActionsController || !_realignInitialized) {
        return;
    }
    qCDebug(GuidedActionsLog) << "discard realign action";
    // Cleared before discard, so that if discarding emits a state change that leads back here, the
    // nested call returns at once.
    _realignInitialized = false;
    _privateActionsController->discard();
    _realignAzimuth.reset();
    _disconnectAction();
}

void RealignFigureEightController::_onFlightModeChanged()
{
    const auto& mode = _telemetry->flightMode();
    // An unknown mode is ignored and keeps the setup; a known mode other than Loiter drops it.
    if (mode && *mode != Telemetry::FlightMode::Loiter) {
        _disable();
    }
}

void RealignFigureEightController::_onOnlineChanged()
{
    if (!_gimbal || !_gimbal->online()) {
        _disable();
    }
}

} // namespace guided_actions
