/*
 * Sets out what an action must provide and how it is run. A subclass supplies its identity,
 * policy, name, preparation and the actual command; callers go through the non-virtual execute(),
 * which wraps that command in the same checks and bookkeeping for all of them. What an action is
 * about travels separately as an ActionData record, compared by content and shared by pointer. The
 * adapters at the end hold shared pointers, so the wrapped object lives at least as long as its
 * adapter.
 */
#pragma once

#include "GuidedActions/Utils/Altitude.h"
#include "GuidedActions/Utils/GuidedActionsTypes.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace guided_actions {

class IVehicleCommands;

// Base of every guided action: identity, policy, observable state, parameter record,
// and execution through the vehicle-command port.
class Action : public QObject
{
    Q_OBJECT

public:
    // The numbers run from 1 without gaps because the catalogue is indexed by them. A new
    // identifier goes at the end, together with a new last row in the catalogue.
    enum class Id : int {
        None = 0,
        Rtl = 1,
        Land = 2,
        LandAbort = 3,
        StartMission = 4,
        ContinueMission = 5,
        ResumeMission = 6,
        ResumeMissionUpload = 7,
        SetWaypoint = 8,
        MultiRotorTakeoff = 9,
        Arm = 10,
        Disarm = 11,
        EmergencyStop = 12,
        ChangeAltitude = 13,
        GoTo = 14,
        Orbit = 15,
        Pause = 16,
        VtolTransitionToAero = 17,
        VtolTransitionToHover = 18,
        Poi = 19,
        VtolTakeoff = 20,
        LandApproaches = 21,
        ChangeSpeed = 22,
        ChangeWind = 23,
        FigureEight = 24,
        AltitudeFlightMode = 25,
        HomePosition = 26,
        VehiclePosition = 27,
        VehicleHeading = 28,
        CfovPosition = 29,
        Abort = 30,
        FixedWingTakeoff = 31,
    };
    Q_ENUM(Id)

    enum class State : int {
        None = 0,
        WaitingForUserCoordinate = 1,
        InProgress = 2,
        WaitingForTerrain = 3,
        Complete = 4,
        CompleteWithTerrainError = 5,
        // Entered by execute() once the command has succeeded; the base class does not leave it by
        // itself.
        Executed = 6,
        WarningLocationTooFar = 7,
        ErrorNoHomeLandApproachesSet = 8,
        ErrorLocationTooClose = 9,
        ErrorLocationTooFar = 10,
        Error = 11,
    };
    Q_ENUM(State)

    enum class ExecutionPolicy : int {
        ConfirmationRequired = 0,
        NoConfirmationRequired = 1,
        // In the catalogue Poi alone has this policy.
        Continuous = 2,
    };
    Q_ENUM(ExecutionPolicy)

    using TimePoint = std::chrono::system_clock::time_point;

    // The caller chooses the starting state, which decides whether the action is executable before
    // any preparation.
    Action(State initial, QObject* parent = nullptr);

    virtual Id id() const = 0;
    virtual ExecutionPolicy executionPolicy() const = 0;
    virtual QString name() const = 0;
    virtual State state() const;
    virtual QString info() const;
    virtual Result<void> initialize() = 0;
    // The class keyword declares ActionData in the namespace at this point. Its definition has to
    // come after Action, since it uses Action::Id and Action::TimePoint.
    virtual QSharedPointer<class ActionData> data() const;
    virtual Result<void> setData(const QSharedPointer<ActionData>& data);
    virtual bool executable() const;
    virtual bool advancedModeOnly() const;

    Result<void> execute(const QSharedPointer<IVehicleCommands>& commands);
    // Empty until the first successful execute(); a later success overwrites it.
    const std::optional<TimePoint>& executionTimePoint() const { return _executionTimePoint; }

signals:
    // The type is written with its full namespace because moc records parameter types as text, and
    // the name must match the registered one.
    void stateChanged(guided_actions::Action::State state);
    // _setState() does not emit this one; a subclass that wants readiness announced has to emit it
    // itself.
    void readyToExecuteChanged(bool readyToExecute);

protected:
    // Const, so an implementation sends its command without altering the action's ordinary
    // members; the move to Executed is left to execute().
    virtual Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const = 0;
    // An override has to call this version to change the stored state, because _state is private.
    virtual void _setState(State state);

private:
    State _state;
    std::optional<TimePoint> _executionTimePoint;
};

// The record of what an action will do or did; polymorphic, passed by shared pointer.
class ActionData
{
public:
    explicit ActionData(Action::Id id);
    // A copy keeps the time stamp of the record it came from.
    ActionData(const ActionData& other) = default;
    ActionData& operator=(const ActionData& other) = default;
    virtual ~ActionData() = default;

    virtual bool isValid() const;

    Action::Id id() const { return _id; }
    // The moment the record was constructed, not when the action ran; that is
    // executionTimePoint().
    Action::TimePoint timeStamp() const { return _timeStamp; }
    QString name() const;

    // Both operators go through the virtual _equals, so a comparison of base references still
    // reaches the derived fields.
    bool operator==(const ActionData& other) const { return _equals(other); }
    bool operator!=(const ActionData& other) const { return !_equals(other); }

protected:
    // Same dynamic type and same id; the time stamp is not compared.
    virtual bool _equals(const ActionData& other) const;

private:
    Action::Id _id;
    Action::TimePoint _timeStamp;
};

// The enumerator name split into words: MultiRotorTakeoff gives "Multi Rotor Takeoff".
QString prettyString(Action::Id id);

// Base of the actions without coordinate: ready at once, nothing to prepare.
class SimpleAction : public Action
{
    Q_OBJECT

public:
    // Starting in Complete makes executable() true even if initialize() is not called.
    explicit SimpleAction(QObject* parent = nullptr) : Action(State::Complete, parent) {}

    ExecutionPolicy executionPolicy() const override { return ExecutionPolicy::ConfirmationRequired; }
    Result<void> initialize() override { return {}; }
};

// One row of the catalogue of actions: what the class of an identifier reports.
struct ActionCatalogueEntry
{
    enum class SliderFrame { NotApplicable, Current, Hgt };

    Action::Id id;
    // The text fields point to string literals in the catalogue, so copying a row copies pointers
    // and nothing has to be freed.
    const char* className;
    const char* baseName;
    // Display text of its own, not derived from className: FixedWingTakeoff shows "Arm & Takeoff".
    const char* name;
    Action::ExecutionPolicy policy;
    bool advancedModeOnly;
    SliderFrame sliderFrame;
    // Empty in the NotApplicable rows and Rtv in the Hgt rows. The Current rows are mostly empty,
    // but HomePosition and VehiclePosition fix it to Agl.
    std::optional<Altitude::Frame> fixedFrame;
    bool sharedSlider;
    const char* dataRecord;
};

// The catalogue row of an identifier, null for None and values outside the catalogue.
const ActionCatalogueEntry* actionCatalogueEntry(Action::Id id);
// Every row, in identifier order.
const std::vector<ActionCatalogueEntry>& actionCatalogue();

// Shows an action to QML. The action is fixed at construction, which is why its id, name and
// policy are CONSTANT and state alone has a change signal.
class ActionUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::Action::Id id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(guided_actions::Action::ExecutionPolicy executionPolicy READ executionPolicy CONSTANT)
    Q_PROPERTY(guided_actions::Action::State state READ state NOTIFY stateChanged)

public:
    ActionUiAdapter(const QSharedPointer<Action>& action, QObject* parent = nullptr);

    Action::Id id() const;
    QString name() const;
    Action::ExecutionPolicy executionPolicy() const;
    Action::State state() const;

signals:
    void stateChanged(guided_actions::Action::State state);

protected:
    QSharedPointer<Action> _action;
};

// Pairs a record with two flags for its display, which are no part of the record and do not affect
// its equality. The flags have no WRITE accessor, so QML reads them while C++ sets them. isValid
// is CONSTANT: a binding is not told if the record changes later.
class ActionDataUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::Action::Id id READ id CONSTANT)
    Q_PROPERTY(bool isValid READ isValid CONSTANT)
    Q_PROPERTY(bool interactive READ interactive NOTIFY interactiveChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    ActionDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent = nullptr);

    Action::Id id() const;
    bool isValid() const;
    bool interactive() const { return _interactive; }
    bool visible() const { return _visible; }

    void setInteractive(bool interactive);
    void setVisible(bool visible);

signals:
    void interactiveChanged(bool interactive);
    void visibleChanged(bool visible);

protected:
    QSharedPointer<ActionData> _data;

private:
    // A new adapter is visible but not interactive until the setters say otherwise.
    bool _interactive = false;
    bool _visible = true;
};

} // namespace guided_actions

// Lets a QVariant carry the shared pointer. The macro specialises a Qt template, so it must stay
// outside the namespace.
Q_DECLARE_METATYPE(QSharedPointer<guided_actions::ActionData>)
