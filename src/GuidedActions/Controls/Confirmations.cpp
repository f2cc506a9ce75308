/*
 * Turns the state of the guided action controllers into what a confirmation prompt shows: title,
 * hint, info, warning, button text, and whether it is visible and executable. The base class
 * listens to the actions controller and recomputes the affected properties on each signal. One
 * subclass adds the state of a cascade run, which hides the prompt between operator steps. The
 * other adds the state and locks of the follow controller, which then decides visibility in place
 * of the action. Each constructor connects first and then applies the current state once, so a
 * prompt created in the middle of an action starts filled.
 */
#include "Confirmations.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Terrain/LandApproachesCollisionModel.h"

namespace guided_actions {

Result<QSharedPointer<ActionConfirm>> ActionConfirm::createShared(const QSharedPointer<ActionsController>& controller)
{
    if (!controller) {
        qCCritical(GuidedActionsLog) << "createShared" << "ActionsController is null";
        return fail(Error::Code::ActionsControllerIsNull);
    }
    return QSharedPointer<ActionConfirm>(new ActionConfirm(controller));
}

ActionConfirm::ActionConfirm(const QSharedPointer<ActionsController>& controller, QObject* parent)
    : Confirm(parent), _controller(controller)
{
    // A null controller leaves the prompt unconnected; the update methods use the pointer without
    // a check, so they must not run in that case.
    if (!_controller) {
        qCCritical(GuidedActionsLog) << "ActionConfirm" << "ActionsController is null";
        return;
    }
    ActionsController* c = _controller.data();
    connect(c, &ActionsController::discarded, this, &Confirm::discarded, Qt::UniqueConnection);
    connect(c, &ActionsController::actionIdChanged, this, &ActionConfirm::_onActionChanged, Qt::UniqueConnection);
    connect(c, &ActionsController::actionStateChanged, this, &ActionConfirm::_onActionStateChanged,
            Qt::UniqueConnection);
    // Terrain collision changes share the handler of the action state because the info and warning
    // texts are built from both.
    connect(c, &ActionsController::terrainCollisionStateChanged, this, &ActionConfirm::_onActionStateChanged,
            Qt::UniqueConnection);
    connect(c, &ActionsController::actionExecutableChanged, this, &ActionConfirm::_onActionExecutableChanged,
            Qt::UniqueConnection);
    // Virtual calls from a constructor reach this class's own rules, as intended here.
    ActionConfirm::_onActionChanged();
    ActionConfirm::_onActionStateChanged();
    ActionConfirm::_onActionExecutableChanged();
}

void ActionConfirm::_onActionChanged()
{
    // An action that needs no confirmation is treated like no action at all: the prompt is reset
    // and never filled.
    if (_controller->actionId() == Action::Id::None ||
        _controller->actionExecutionPolicy() == Action::ExecutionPolicy::NoConfirmationRequired) {
        reset();
        return;
    }
    _updateTitle();
    _updateRequiresConfirmation();
    _onActionStateChanged();
    _updateExecutable();
    _updateButtonText();
    // Shown last, after the texts and flags of the new action replaced those of the previous one.
    setVisible(true);
}

void ActionConfirm::_onActionStateChanged()
{
    _updateHint();
    _updateInfo();
    _updateWarning();
}

void ActionConfirm::_onActionExecutableChanged()
{
    _updateExecutable();
}

void ActionConfirm::_updateRequiresConfirmation()
{
    setRequiresConfirmation(_controller->actionRequiresConfirmation());
}

void ActionConfirm::_updateExecutable()
{
    setExecutable(_controller->actionExecutable());
}

void ActionConfirm::_updateTitle()
{
    setTitle(_controller->actionName());
}

void ActionConfirm::_updateButtonText()
{
    // Only ConfirmationRequired gives "Confirm"; any other policy reads "Done".
    setButtonText(_controller->actionExecutionPolicy() == Action::ExecutionPolicy::ConfirmationRequired
                      ? tr("Confirm")
                      : tr("Done"));
}

void ActionConfirm::_updateHint()
{
    switch (_controller->actionId()) {
    case Action::Id::GoTo:
    case Action::Id::Orbit:
    case Action::Id::Poi:
    case Action::Id::FigureEight:
    case Action::Id::HomePosition:
    case Action::Id::VehiclePosition:
    case Action::Id::CfovPosition:
        setHint(tr("Tap on map to set position"));
        break;
    case Action::Id::LandApproaches:
        setHint(tr("Select clear approach sectors"));
        break;
    case Action::Id::VtolTakeoff:
        setHint(tr("Set direction and altitude"));
        break;
    default:
        // The empty text matters: without it the hint of the previous action would stay on the
        // prompt.
        setHint(QString());
        break;
    }
}

void ActionConfirm::_updateInfo()
{
    // Two independent sources can be waiting for terrain, the action itself and the collision
    // check. Either one replaces the action's own info text until it is done.
    if (_controller->actionState() == Action::State::WaitingForTerrain ||
        _controller->terrainCollisionState() == TerrainCollisionModel::State::InProgress) {
        setInfo(tr("Waiting for terrain data..."));
    } else {
        setInfo(_controller->actionInfo());
    }
}

void ActionConfirm::_updateWarning()
{
    const Action::Id id = _controller->actionId();
    // Only one warning is shown, and the action's own state comes before terrain collisions. With
    // WarningLocationTooFar and a collision at once, the text is "Location too far", and the
    // collision appears only after the action state changes.
    switch (_controller->actionState()) {
    case Action::State::CompleteWithTerrainError:
        if (id == Action::Id::HomePosition || id == Action::Id::VehiclePosition) {
            setWarning(tr("Warning: Terrain data not available\nHint: Update altitude manually"));
        } else {
            setWarning(tr("Warning: Terrain data not available"));
        }
        return;
    case Action::State::WarningLocationTooFar: setWarning(tr("Warning: Location too far")); return;
    case Action::State::ErrorNoHomeLandApproachesSet: setWarning(tr("Set at least one approach sector")); return;
    case Action::State::ErrorLocationTooClose: setWarning(tr("Error: Location too close")); return;
    case Action::State::ErrorLocationTooFar: setWarning(tr("Error: Location too far")); return;
    case Action::State::Error: setWarning(tr("Error: Action unavailable")); return;
    default: break;
    }
    const TerrainCollisionModel::State tcState = _controller->terrainCollisionState();
    // Tested before the general collision state so that a collision on the RTL path alone gets its
    // narrower text.
    if (_controller->onlyRtlCollision()) {
        setWarning(tr("Warning: RTL collision detected"));
    } else if (tcState == TerrainCollisionModel::State::Collision) {
        const auto& tci = _controller->terrainCollisionInterface();
        // The sector text needs the land approaches action and a collision in the model of the
        // sectors themselves. The pointers are checked in order, so a missing interface or model
        // falls back to the general collision text.
        const bool sectorsCollide = id == Action::Id::LandApproaches && tci && tci->landApproachesTcm() &&
                                    tci->landApproachesTcm()->state() == TerrainCollisionModel::State::Collision;
        if (sectorsCollide) {
            setWarning(tr("Warning: Terrain collision detected in red sectors!\nRed sectors can still be used for "
                          "landing!\nChange altitude or deselect sectors to prevent terrain collision."));
        } else {
            setWarning(tr("Warning: Terain collision detected!"));
        }
    } else if (tcState == TerrainCollisionModel::State::TerrainError) {
        setWarning(tr("Warning: Terrain data not available"));
    } else {
        setWarning(QString());
    }
}

// ---- CascadeConfirm ----------------------------------------------------------------

Result<QSharedPointer<CascadeConfirm>> CascadeConfirm::createShared(const QSharedPointer<CascadeController>& controller)
{
    // Has to be checked before construction, because the constructor reads the actions controller
    // from this pointer while initializing its base.
    if (!controller) {
        qCCritical(GuidedActionsLog) << "createShared" << "Controller is null";
        return fail(Error::Code::CascadeControllerIsNull);
    }
    return QSharedPointer<CascadeConfirm>(new CascadeConfirm(controller));
}

CascadeConfirm::CascadeConfirm(const QSharedPointer<CascadeController>& controller, QObject* parent)
    : ActionConfirm(controller->publicActionsController(), parent), _cascadeController(controller)
{
    connect(_cascadeController.data(), &CascadeController::stateChanged, this,
            &CascadeConfirm::_onControllerStateChanged);
    // The base constructor may already have shown the prompt for the controller's current action;
    // this call hides it again unless the run is waiting for the operator.
    _onControllerStateChanged(_cascadeController->state());
}

void CascadeConfirm::_onControllerStateChanged(CascadeController::State state)
{
    // Only two states keep the prompt up. A new step first enters Initializing, which resets the
    // prompt; setting up its action then fills it through the base class, and
    // WaitingForUserConfirmation just refreshes the texts. An automatic step moves on to
    // WaitingForCommandResult instead, so its prompt is reset.
    switch (state) {
    case CascadeController::State::GateKeeperActive:
        setRequiresConfirmation(true);
        setExecutable(true);
        setVisible(true);
        break;
    case CascadeController::State::WaitingForUserConfirmation:
        ActionConfirm::_onActionStateChanged();
        break;
    default:
        reset();
        break;
    }
}

// ---- FollowConfirm -----------------------------------------------------------------

Result<QSharedPointer<FollowConfirm>> FollowConfirm::createShared(const QSharedPointer<FollowController>& controller)
{
    if (!controller) {
        qCCritical(GuidedActionsLog) << "createShared" << "FollowController is null";
        return fail(Error::Code::FollowControllerIsNull);
    }
    return QSharedPointer<FollowConfirm>(new FollowConfirm(controller));
}

FollowConfirm::FollowConfirm(const QSharedPointer<FollowController>& controller, QObject* parent)
    : ActionConfirm(controller ? controller->actionsController() : QSharedPointer<ActionsController>(), parent),
      _followController(controller)
{
    // With a null follow controller the base received a null actions controller too, so nothing is
    // connected and the prompt stays passive.
    if (!_followController || !_controller) {
        qCCritical(GuidedActionsLog) << "FollowConfirm" << "FollowController is null";
        return;
    }
    // The base forwards a discarded action as a discarded prompt. That link is cut here, so
    // discarding the action alone is not reported as the end of this prompt.
    disconnect(_controller.data(), &ActionsController::discarded, this, &Confirm::discarded);
    connect(_controller.data(), &ActionsController::terrainCollisionStateChanged, this,
            &FollowConfirm::_onTciStateChanged);
    connect(_followController.data(), &FollowController::stateChanged, this,
            &FollowConfirm::_onFollowControllerStateChanged);
    connect(_followController.data(), &FollowController::lockStateChanged, this,
            &FollowConfirm::_onFollowControllerStateChanged);
    // While the base constructor ran, its own versions of these methods were used, so the follow
    // versions are applied now.
    _updateRequiresConfirmation();
    _updateTitle();
    _onTciStateChanged();
    _onFollowControllerStateChanged();
}

void FollowConfirm::_updateTitle()
{
    setTitle(tr("Follow"));
}

void FollowConfirm::_updateRequiresConfirmation()
{
    setRequiresConfirmation(true);
}

void FollowConfirm::_updateExecutable()
{
    // A lock overrides everything else. Without one, the action must be executable and, if
    // collision checks are enabled, also free of collisions: an executable action with a detected
    // collision gives false with the checks on and true with them off.
    if (_followController->lockState()) {
        setExecutable(false);
    } else if (_controller->terrainCollisionChecksEnabled()) {
        setExecutable(_controller->actionExecutable() && _controller->terrainCollisionFree());
    } else {
        setExecutable(_controller->actionExecutable());
    }
}

void FollowConfirm::_updateHint()
{
    using Lock = FollowController::LockState;
    const auto& lock = _followController->lockState();
    // A lock reason comes before the usual hints. A lock without a text of its own leaves the
    // switch and gets the hint for the current state.
    if (lock) {
        switch (*lock) {
        case Lock::ForbiddenGimbalMode: setHint(tr("Locked: Gimbal mode")); return;
        case Lock::WaitingForFollowCoordinate:
        case Lock::NoFollowCoordinate: setHint(tr("Locked: No CFoV or POI coordinate")); return;
        case Lock::NoGimbal: setHint(tr("Locked: No gimbal")); return;
        case Lock::Disarmed:
        case Lock::ForbiddenFlightMode: setHint(tr("Locked: Flight mode")); return;
        default: break;
        }
    }
    if (_followController->state() == FollowController::State::Initializing) {
        setHint(tr("Set orbit radius and altitude"));
    } else {
        ActionConfirm::_updateHint();
    }
}

void FollowConfirm::_onFollowControllerStateChanged()
{
    _updateTitle();
    _updateRequiresConfirmation();
    _updateExecutable();
    _updateHint();
    ActionConfirm::_updateInfo();
    ActionConfirm::_updateWarning();
    ActionConfirm::_updateButtonText();
    // Visibility depends on the follow controller alone: the prompt is up while following is being
    // set up and goes away once the state moves on.
    setVisible(_followController->state() == FollowController::State::Initializing);
}

// Unlike the base version, this neither resets nor shows the prompt when the action changes; it
// refreshes the texts and the executable flag.
void FollowConfirm::_onActionChanged()
{
    if (!_followController) {
        return;
    }
    ActionConfirm::_onActionStateChanged();
    _updateExecutable();
}

void FollowConfirm::_onTciStateChanged()
{
    // The base handler for the same signal updates only texts, but here a collision can also block
    // the confirmation.
    _updateExecutable();
}

} // namespace guided_actions
