/*
 * Takes an action from ready to executed, describes all identifiers in one table, and wraps
 * actions and their records for Qt properties. Each state change made here passes through
 * _setState, whose signal the UI adapter relays to its own listeners. The adapters answer with
 * neutral values when they hold a null pointer, so a view can bind to them regardless. Table
 * lookups rest on the identifier's number, which ties the row order to the enumeration.
 */
#include "Action.h"

#include "GuidedActions/GuidedActionsLogging.h"
#include "GuidedActions/Ports/IVehicleCommands.h"

#include <QMetaEnum>
#include <QRegularExpression>

#include <typeinfo>

namespace guided_actions {

// The initial state is stored directly, so no stateChanged is emitted for it.
Action::Action(State initial, QObject* parent) : QObject(parent), _state(initial) {}

Action::State Action::state() const
{
    return _state;
}

QString Action::info() const
{
    return QString();
}

QSharedPointer<ActionData> Action::data() const
{
    // Each call builds a new record stamped with the time of the call. Two such records still
    // compare equal, as the stamp does not count.
    return QSharedPointer<ActionData>::create(id());
}

Result<void> Action::setData(const QSharedPointer<ActionData>& data)
{
    // The base class checks for null and keeps nothing of the record; a subclass with parameters
    // has to override this to store them.
    if (!data) {
        qCDebug(GuidedActionsLog) << "setData" << "Invalid data";
        return fail(Error::Code::ActionDataIsInvalid);
    }
    return {};
}

bool Action::executable() const
{
    // Asks the virtual state(), so a subclass that computes its state is respected. A location
    // that is too far as a warning passes, the error of the same kind does not. Executed is not
    // listed either: a second execute() fails with ActionNotReady unless a subclass changes its
    // state or overrides this test.
    switch (state()) {
    case State::Complete:
    case State::CompleteWithTerrainError:
    case State::WarningLocationTooFar:
        return true;
    default:
        return false;
    }
}

bool Action::advancedModeOnly() const
{
    return false;
}

Result<void> Action::execute(const QSharedPointer<IVehicleCommands>& commands)
{
    // Tested before readiness, so an unready action without a command port reports VehicleIsNull.
    if (!commands) {
        return fail(Error::Code::VehicleIsNull);
    }
    if (!executable()) {
        return fail(Error::Code::ActionNotReady);
    }
    auto result = _executeImpl(commands);
    // On failure neither the state nor the time point changes, so an action that was ready can be
    // executed again.
    if (!result) {
        return result;
    }
    // Set before the state changes, so a slot on stateChanged already finds the time point filled.
    _executionTimePoint = std::chrono::system_clock::now();
    _setState(State::Executed);
    return {};
}

void Action::_setState(State state)
{
    // Setting the current state again emits nothing, so listeners hear of real changes alone.
    if (state == _state) {
        return;
    }
    const QMetaEnum states = QMetaEnum::fromType<State>();
    qCDebug(GuidedActionsLog).noquote() << "_setState:"
                                        << QStringLiteral("%1->%2")
                                               .arg(QString::fromLatin1(states.valueToKey(static_cast<int>(_state))),
                                                    QString::fromLatin1(states.valueToKey(static_cast<int>(state))));
    // Stored before the signal, so a slot that calls the base state() reads the new value.
    _state = state;
    emit stateChanged(state);
}

ActionData::ActionData(Action::Id id) : _id(id), _timeStamp(std::chrono::system_clock::now()) {}

bool ActionData::isValid() const
{
    // The identifier is the sole criterion here; a record with more fields has to add its own
    // checks in an override.
    return _id != Action::Id::None;
}

QString ActionData::name() const
{
    return prettyString(_id);
}

bool ActionData::_equals(const ActionData& other) const
{
    // typeid on these references gives the dynamic type, so a base record never equals a derived
    // one, in either order. After this returns true, a derived override can cast other to its own
    // type.
    return typeid(*this) == typeid(other) && _id == other._id;
}

QString prettyString(Action::Id id)
{
    // A match is one capital and what follows up to the next capital, so adjacent capitals would
    // become separate words and anything before the first capital is dropped. GoTo gives "Go To",
    // which differs from the catalogue's "GoTo". Being static, the expression is built once.
    static const QRegularExpression word(QStringLiteral("[A-Z][^A-Z]*"));
    const char* key = QMetaEnum::fromType<Action::Id>().valueToKey(static_cast<int>(id));
    // valueToKey returns null for a number without an enumerator, for instance one cast from an
    // integer.
    if (!key) {
        return QString();
    }
    QStringList words;
    auto matches = word.globalMatch(QString::fromLatin1(key));
    while (matches.hasNext()) {
        words.append(matches.next().captured(0));
    }
    return words.join(QLatin1Char(' '));
}

namespace {

using Id = Action::Id;
using Policy = Action::ExecutionPolicy;
using SliderFrame = ActionCatalogueEntry::SliderFrame;
using Frame = Altitude::Frame;

constexpr auto NA = SliderFrame::NotApplicable;
constexpr auto Cur = SliderFrame::Current;
constexpr auto Hgt = SliderFrame::Hgt;
constexpr auto Confirm = Policy::ConfirmationRequired;

// Row n holds the identifier n + 1, and actionCatalogueEntry counts on it: a row inserted or moved
// out of turn makes lookups return the wrong action. The third column names the parent class,
// which may be another row: FixedWingTakeoff builds on VtolTakeoff, and that on Orbit. The vector
// is filled during static initialisation, so static initialisers in other source files cannot rely
// on it.
const std::vector<ActionCatalogueEntry> catalogue = {
    {Id::Rtl, "Rtl", "SimpleAction", "Return", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::Land, "Land", "SimpleAction", "Land", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::LandAbort, "LandAbort", "SimpleAction", "Land Abort", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::StartMission, "StartMission", "SimpleAction", "Start Mission", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::ContinueMission, "ContinueMission", "StartMission", "Continue Mission", Confirm, false, NA, std::nullopt,
     false, "ActionData"},
    {Id::ResumeMission, "ResumeMission", "SimpleAction", "Resume Mission", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::ResumeMissionUpload, "ResumeMissionUpload", "ResumeMission", "Resume Mission Upload", Confirm, false, NA,
     std::nullopt, false, "ActionData"},
    {Id::SetWaypoint, "SetWaypoint", "SimpleAction", "Set Waypoint", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::MultiRotorTakeoff, "MultiRotorTakeoff", "GeoAction", "Takeoff", Confirm, false, Hgt, Frame::Rtv, true,
     "GeoActionData"},
    {Id::Arm, "Arm", "SimpleAction", "Arm", Confirm, true, NA, std::nullopt, false, "ActionData"},
    {Id::Disarm, "Disarm", "SimpleAction", "Disarm", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::EmergencyStop, "EmergencyStop", "SimpleAction", "Emergency Stop", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::ChangeAltitude, "ChangeAltitude", "GeoAction", "Change Altitude", Confirm, false, Cur, std::nullopt, true,
     "ChangeAltitudeData"},
    {Id::GoTo, "GoTo", "GeoAction", "GoTo", Confirm, false, Cur, std::nullopt, true, "GoToData"},
    {Id::Orbit, "Orbit", "GeoAction", "Orbit", Confirm, false, Cur, std::nullopt, true, "OrbitData"},
    {Id::Pause, "Pause", "SimpleAction", "Pause", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::VtolTransitionToAero, "VtolTransitionToAero", "SimpleAction", "Transition to Aero", Confirm, false, NA,
     std::nullopt, false, "ActionData"},
    {Id::VtolTransitionToHover, "VtolTransitionToHover", "SimpleAction", "Transition to Hover", Confirm, false, NA,
     std::nullopt, false, "ActionData"},
    {Id::Poi, "Poi", "GeoAction", "POI", Policy::Continuous, false, Cur, std::nullopt, true, "PoiData"},
    {Id::VtolTakeoff, "VtolTakeoff", "Orbit", "VTOL Takeoff", Confirm, false, Hgt, Frame::Rtv, true,
     "VtolTakeoffData"},
    {Id::LandApproaches, "LandApproaches", "GeoAction", "Land Approaches", Confirm, false, Cur, std::nullopt, true,
     "LandApproachesData"},
    {Id::ChangeSpeed, "ChangeSpeed", "SimpleAction", "Change Speed", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::ChangeWind, "ChangeWind", "SimpleAction", "Set Wind", Confirm, false, NA, std::nullopt, false, "ActionData"},
    {Id::FigureEight, "FigureEight", "GeoAction", "Figure Eight", Confirm, false, Cur, std::nullopt, true,
     "FigureEightData"},
    {Id::AltitudeFlightMode, "AltitudeFlightMode", "SimpleAction", "Altitude Flight Mode",
     Policy::NoConfirmationRequired, false, NA, std::nullopt, false, "ActionData"},
    {Id::HomePosition, "HomePosition", "GeoAction", "Home Position", Confirm, false, Cur, Frame::Agl, false,
     "HomePositionData"},
    {Id::VehiclePosition, "VehiclePosition", "GeoAction", "Vehicle Position", Confirm, false, Cur, Frame::Agl, false,
     "GeoActionData"},
    {Id::VehicleHeading, "VehicleHeading", "SimpleAction", "Set Heading", Confirm, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::CfovPosition, "CfovPosition", "GeoAction", "CFoV Position", Confirm, false, Cur, std::nullopt, false,
     "GeoActionData"},
    {Id::Abort, "Abort", "SimpleAction", "Abort", Policy::NoConfirmationRequired, false, NA, std::nullopt, false,
     "ActionData"},
    {Id::FixedWingTakeoff, "FixedWingTakeoff", "VtolTakeoff", "Arm & Takeoff", Confirm, false, Hgt, Frame::Rtv, true,
     "VtolTakeoffData"},
};

} // namespace

const std::vector<ActionCatalogueEntry>& actionCatalogue()
{
    return catalogue;
}

const ActionCatalogueEntry* actionCatalogueEntry(Action::Id id)
{
    // Rtl (1) maps to row 0 and FixedWingTakeoff (31) to row 30. None gives -1 and a value of 32
    // gives 31, and both end in null.
    const int index = static_cast<int>(id) - 1;
    if (index < 0 || index >= static_cast<int>(catalogue.size())) {
        return nullptr;
    }
    return &catalogue[static_cast<size_t>(index)];
}

ActionUiAdapter::ActionUiAdapter(const QSharedPointer<Action>& action, QObject* parent)
    : QObject(parent), _action(action)
{
    // The adapter stays usable after this: nothing is connected and the getters return their
    // fallbacks.
    if (!_action) {
        qCCritical(GuidedActionsLog) << "ActionUiAdapter" << "Action is null";
        return;
    }
    // Signal to signal: the adapter adds no state of its own, and state() reads the action afresh.
    connect(_action.data(), &Action::stateChanged, this, &ActionUiAdapter::stateChanged);
}

Action::Id ActionUiAdapter::id() const
{
    return _action ? _action->id() : Action::Id::None;
}

QString ActionUiAdapter::name() const
{
    return _action ? _action->name() : QString();
}

Action::ExecutionPolicy ActionUiAdapter::executionPolicy() const
{
    // Without an action the fallback is the policy that asks for confirmation, not one that acts
    // at once.
    return _action ? _action->executionPolicy() : Action::ExecutionPolicy::ConfirmationRequired;
}

Action::State ActionUiAdapter::state() const
{
    return _action ? _action->state() : Action::State::None;
}

ActionDataUiAdapter::ActionDataUiAdapter(const QSharedPointer<ActionData>& data, QObject* parent)
    : QObject(parent), _data(data)
{
}

Action::Id ActionDataUiAdapter::id() const
{
    return _data ? _data->id() : Action::Id::None;
}

bool ActionDataUiAdapter::isValid() const
{
    return _data ? _data->isValid() : false;
}

void ActionDataUiAdapter::setInteractive(bool interactive)
{
    // The early return keeps an unchanged value from waking the bindings.
    if (_interactive == interactive) {
        return;
    }
    _interactive = interactive;
    emit interactiveChanged(interactive);
}

void ActionDataUiAdapter::setVisible(bool visible)
{
    if (_visible == visible) {
        return;
    }
    qCDebug(GuidedActionsLog) << "setVisible" << visible;
    _visible = visible;
    emit visibleChanged(visible);
}

} // namespace guided_actions
