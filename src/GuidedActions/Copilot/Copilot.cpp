/*
 * Builds the follow and realign controllers and offers the follow mode's life cycle through one
 * object. Creation checks its inputs, then creates both controllers and stops at the first
 * failure, so a Copilot from the factory has both. Later calls are forwarded to the follow
 * controller, whose results are passed back unchanged. The adapter gives the UI its own adapter
 * for that controller.
 */
#include "Copilot.h"

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/GuidedActionsLogging.h"

namespace guided_actions {

Result<QSharedPointer<Copilot>> Copilot::createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                      const QSharedPointer<AppSettingsData>& appSettings,
                                                      const QSharedPointer<ActionsController>& actionsController)
{
    // The checks run in order, so with several missing inputs only the first one is reported.
    if (!vehicleData) {
        return fail(Error::Code::VehicleDataIsNull);
    }
    if (!appSettings) {
        return fail(Error::Code::AppSettingsIsNull);
    }
    if (!actionsController) {
        return fail(Error::Code::ActionsControllerIsNull);
    }
    // The shortest time between follow updates is one second, and the loss timeout is five, so
    // five update intervals fit into it.
    constexpr Milliseconds kMinFollowUpdateInterval{1000};
    constexpr Milliseconds kFollowLossDisableTimeout{5000};
    auto follow = FollowController::createShared(vehicleData, appSettings, actionsController, kMinFollowUpdateInterval,
                                                 kFollowLossDisableTimeout, 0.3);
    if (!follow) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create follow controller" << follow.error();
        // Only the error is passed on, because the controller's Result and the Copilot's carry
        // different value types. The caller therefore gets the original cause.
        return tl::make_unexpected(follow.error());
    }
    auto realign = RealignFigureEightController::createShared(vehicleData, appSettings);
    if (!realign) {
        qCCritical(GuidedActionsLog) << "createShared" << "failed to create realign controller" << realign.error();
        return tl::make_unexpected(realign.error());
    }
    // Both results have been checked above, so dereferencing them is valid; moving hands the
    // references over without copying the shared pointers.
    return QSharedPointer<Copilot>(new Copilot(std::move(*follow), std::move(*realign)));
}

Copilot::Copilot(QSharedPointer<FollowController>&& followController,
                 QSharedPointer<RealignFigureEightController>&& realignController)
    : _followController(std::move(followController)), _realignController(std::move(realignController))
{
}

Result<void> Copilot::initializeFollowMode() const
{
    // The constructor takes its pointers without checking them, so this method reports a null
    // controller as an error instead of dereferencing it.
    if (!_followController) {
        qCCritical(GuidedActionsLog) << "initializeFollowMode" << "follow controller is null";
        return fail(Error::Code::FollowControllerIsNull);
    }
    return _followController->initialize();
}

Result<void> Copilot::confirmFollowMode() const
{
    if (!_followController) {
        qCCritical(GuidedActionsLog) << "confirmFollowMode" << "follow controller is null";
        return fail(Error::Code::FollowControllerIsNull);
    }
    // The operator's confirmation is what enables following; initializeFollowMode() only prepares
    // it.
    return _followController->enable();
}

bool Copilot::discardFollowMode()
{
    // False means either that there is no controller or that the controller itself returned false;
    // the two cases are not told apart.
    return _followController && _followController->discard();
}

void Copilot::disableFollowMode()
{
    if (_followController) {
        _followController->disable();
    }
}

// Covers the copilot as a whole but reaches only the follow controller, so today it gives the same
// result as discardFollowMode(). The realign controller is not touched.
bool Copilot::discard()
{
    return _followController && _followController->discard();
}

void Copilot::disable()
{
    if (_followController) {
        _followController->disable();
    }
}

CopilotUiAdapter::CopilotUiAdapter(const QSharedPointer<Copilot>& copilot, QObject* parent)
    : QObject(parent), _copilot(copilot)
{
    if (!_copilot) {
        qCCritical(GuidedActionsLog) << "CopilotUiAdapter" << "copilot is null";
        return;
    }
    // The parent is this adapter, so Qt deletes the child with it. It is not created when the
    // copilot is null, because the constructor has already returned.
    _followControllerUiAdapter = new FollowControllerUiAdapter(_copilot->followController(), this);
}

} // namespace guided_actions
