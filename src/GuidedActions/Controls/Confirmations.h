/*
 * Specialises the Confirm model with panels that are tied to a controller. The base panel holds
 * the actions controller and splits its refresh into one virtual slot per text or flag, so a
 * derived panel replaces just the parts that differ. The follow panel overrides several of these
 * slots, while the cascade panel inherits them and adds one for the cascade's state. Both derived
 * panels hold their own controller besides the inherited one.
 */
#pragma once

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Copilot/FollowController.h"
#include "GuidedActions/Controls/Control.h"

#include <QSharedPointer>

namespace guided_actions {

// The confirmation panel of the actions controller's current action.
class ActionConfirm : public Confirm
{
    Q_OBJECT

public:
    static Result<QSharedPointer<ActionConfirm>> createShared(const QSharedPointer<ActionsController>& controller);

    explicit ActionConfirm(const QSharedPointer<ActionsController>& controller, QObject* parent = nullptr);

    Id id() const override { return Id::ActionConfirm; }
    const QSharedPointer<ActionsController>& actionsController() const { return _controller; }

protected slots:
    // A connection made to one of these virtual slots reaches the derived override, but a direct
    // call from this class's constructor runs the version of this class, because the derived part
    // does not exist yet.
    virtual void _onActionChanged();
    virtual void _onActionStateChanged();
    virtual void _onActionExecutableChanged();
    virtual void _updateRequiresConfirmation();
    virtual void _updateExecutable();
    virtual void _updateTitle();
    virtual void _updateHint();
    virtual void _updateInfo();
    virtual void _updateWarning();
    virtual void _updateButtonText();

protected:
    QSharedPointer<ActionsController> _controller;
};

// The confirmation panel of the step of a cascade that waits for the operator.
class CascadeConfirm : public ActionConfirm
{
    Q_OBJECT

public:
    static Result<QSharedPointer<CascadeConfirm>> createShared(const QSharedPointer<CascadeController>& controller);

    explicit CascadeConfirm(const QSharedPointer<CascadeController>& controller, QObject* parent = nullptr);

    Id id() const override { return Id::CascadeConfirm; }

protected slots:
    // The type is spelled with its namespace because moc records the signature as text, and
    // string-based connections match on that text.
    void _onControllerStateChanged(guided_actions::CascadeController::State state);

private:
    QSharedPointer<CascadeController> _cascadeController;
};

// The confirmation panel of follow mode's first orbit.
class FollowConfirm : public ActionConfirm
{
    Q_OBJECT

public:
    static Result<QSharedPointer<FollowConfirm>> createShared(const QSharedPointer<FollowController>& controller);

    explicit FollowConfirm(const QSharedPointer<FollowController>& controller, QObject* parent = nullptr);

    Id id() const override { return Id::FollowConfirm; }

protected slots:
    void _onActionChanged() override;
    // Info, warning and button text have no override here, so a change to those slots in
    // ActionConfirm also reaches this panel.
    void _updateRequiresConfirmation() override;
    void _updateExecutable() override;
    void _updateTitle() override;
    void _updateHint() override;
    void _onTciStateChanged();
    void _onFollowControllerStateChanged();

private:
    QSharedPointer<FollowController> _followController;
};

} // namespace guided_actions
