/*
 * Puts follow mode behind one object and wraps it for the user interface. Copilot holds the
 * FollowController, which does the actual following, and may hold a realign controller beside it.
 * CopilotUiAdapter hands QML the follow controller's own adapter as a property.
 */
#pragma once

#include "GuidedActions/Copilot/FollowController.h"
#include "GuidedActions/Copilot/RealignFigureEightController.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace guided_actions {

class ActionsController;
class AppSettingsData;
class VehicleData;

// Owns the assistant that issues guided actions for the operator (follow mode) and
// forwards the follow-mode operations to it.
class Copilot : public QObject
{
    Q_OBJECT

public:
    static Result<QSharedPointer<Copilot>> createShared(const QSharedPointer<VehicleData>& vehicleData,
                                                        const QSharedPointer<AppSettingsData>& appSettings,
                                                        const QSharedPointer<ActionsController>& actionsController);

    // The realign controller may be null: figure eights are then not realigned.
    Copilot(QSharedPointer<FollowController>&& followController,
            QSharedPointer<RealignFigureEightController>&& realignController = {});

    Result<void> initializeFollowMode() const;
    Result<void> confirmFollowMode() const;
    bool discardFollowMode();
    void disableFollowMode();
    bool discard();
    void disable();
    // The reference points into this object, so a caller that may outlive the Copilot has to copy
    // the shared pointer.
    const QSharedPointer<FollowController>& followController() const { return _followController; }

private:
    QSharedPointer<FollowController> _followController;
    QSharedPointer<RealignFigureEightController> _realignController;
};

// The property is CONSTANT, so QML is not told of a change: the pointer must stay the same once
// QML can see it.
class CopilotUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::FollowControllerUiAdapter* followController READ followController CONSTANT)

public:
    CopilotUiAdapter(const QSharedPointer<Copilot>& copilot, QObject* parent = nullptr);

    FollowControllerUiAdapter* followController() const { return _followControllerUiAdapter; }

private:
    // Shared ownership keeps the Copilot alive for as long as this adapter exists.
    QSharedPointer<Copilot> _copilot;
    FollowControllerUiAdapter* _followControllerUiAdapter = nullptr;
};

} // namespace guided_actions
