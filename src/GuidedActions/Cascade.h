#pragma once

#include "GuidedActions/ActionsController.h"
#include "GuidedActions/TakeoffModeGuard.h"
#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace guided_actions {

class VehicleData;

// The script of one run of chained guided actions.
class Cascade : public QObject
{
    Q_OBJECT

public:
    enum class Id : int {
        None = 0,
        MultiRotorTakeoffAndArm = 1,
        FixedWingTakeoffAndArm = 2,
        ModifyLandApproachesAndVtolTakeoff = 3,
        ModifyLandApproachesSetWindAndVtolTakeoff = 4,
        ModifyLandApproachesAndRtl = 5,
        SetWindAndStartMission = 6,
        OrbitAndPoi = 7,
        End = 8,
    };
    Q_ENUM(Id)

    // One step of the script.
    struct ActionMetaData
    {
        ActionMetaData(Action::Id id, bool showUi, bool required, bool autoExecute, bool hasResponse)
            : id(id), showUi(showUi), required(required), autoExecute(autoExecute), hasResponse(hasResponse)
        {
        }
        Action::Id id;
        bool showUi;
        bool required;
        bool autoExecute;
        bool hasResponse;

        QString description() const;
    };

    static Result<QSharedPointer<Cascade>> createShared(Id id);

    Id id() const { return _id; }
    bool gateKeeper() const { return _gateKeeper; }
    QVector<ActionMetaData>& queue() { return _queue; }
    const QVector<ActionMetaData>& queue() const { return _queue; }

private:
    Cascade(Id id, QVector<ActionMetaData>&& queue);

    Id _id;
    bool _gateKeeper = false;
    QVector<ActionMetaData> _queue;
};

// Runs one cascade at a time on the vehicle's actions controller: each step becomes the
// controller's action, is confirmed by the operator (or by itself once it is ready),
// and the next one starts when the vehicle accepted the step's command.
class CascadeController : public QObject
{
    Q_OBJECT

public:
    enum class State : int {
        None = 0,
        GateKeeperActive = 1,
        Initializing = 2,
        WaitingForUserConfirmation = 3,
        WaitingForCommandResult = 4,
        CommandFailed = 5,
        Complete = 6,
        Error = 7,
    };
    Q_ENUM(State)

    static Result<QSharedPointer<CascadeController>> createShared(
        const QSharedPointer<ActionsController>& actionsController, const QSharedPointer<VehicleData>& vehicleData);

    Result<void> initialize(Cascade::Id id);
    Result<void> confirm();
    bool discard();

    State state() const { return _state; }
    Cascade::Id cascadeId() const { return _cascadeId; }
    bool orbitPoi() const { return _orbitPoi; }
    void setOrbitPoi(bool orbitPoi);
    const QSharedPointer<ActionsController>& publicActionsController() const { return _actionsController; }
    // The run in progress (null when none).
    const QSharedPointer<Cascade>& cascade() const { return _cascade; }

signals:
    void stateChanged(guided_actions::CascadeController::State state);
    void cascadeIdChanged(guided_actions::Cascade::Id id);
    void orbitPoiChanged(bool orbitPoi);

private slots:
    void _onActionExecutableChanged(bool executable);
    void _onCommandResult(guided_actions::ActionsController::CommandResult result,
                          QSharedPointer<guided_actions::ActionData> data);

private:
    CascadeController(const QSharedPointer<ActionsController>& actionsController,
                      const QSharedPointer<VehicleData>& vehicleData);

    Result<void> _setupNextAction();
    void _clear();
    void _fail(const QString& message);
    void _setState(State state);
    void _setCascadeId(Cascade::Id id);

    QSharedPointer<ActionsController> _actionsController;
    QSharedPointer<VehicleData> _vehicleData;
    QSharedPointer<ActionData> _confirmedData;
    State _state = State::None;
    QSharedPointer<Cascade> _cascade;
    Cascade::Id _cascadeId = Cascade::Id::None;
    bool _orbitPoi = false;
    QMetaObject::Connection _resultConnection;
    QMetaObject::Connection _executableConnection;
    // A take-off of this controller's runs that must not stay in the take-off mode disarmed,
    // and the vehicle's take-offs that end disarmed.
    TakeoffModeGuard _takeoffGuard;
};

class CascadeControllerUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool orbitPoi READ orbitPoi WRITE setOrbitPoi NOTIFY orbitPoiChanged)

public:
    explicit CascadeControllerUiAdapter(const QSharedPointer<CascadeController>& controller,
                                        QObject* parent = nullptr);

    bool orbitPoi() const;
    void setOrbitPoi(bool orbitPoi);

signals:
    void orbitPoiChanged(bool orbitPoi);

private:
    QSharedPointer<CascadeController> _controller;
};

} // namespace guided_actions
