/*
 * Exercises the guided-action core through Qt Test: the static catalogue, the path from execute()
 * to a command port, the action data records and the two UI adapters. No vehicle is involved. A
 * fake port answers each command with a preset result and counts the calls, so a test can tell a
 * refusal made by the action itself from one returned by the port. Small local subclasses of the
 * action and data types supply the few overrides needed. Each test builds its own objects, so none
 * depends on what another left behind.
 */
#include "GuidedActionsTestSupport.h"

#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Ports/IVehicleCommands.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

#include <set>

using namespace guided_actions;

namespace {

// A port that answers every request with one fixed result and counts the requests.
class AnsweringCommands : public IVehicleCommands
{
public:
    // Without an argument each request succeeds; with an error code each request fails with that
    // code.
    explicit AnsweringCommands(std::optional<Error::Code> refusal = std::nullopt) : _refusal(refusal) {}

    // Includes refused requests, because answer() increments before it looks at _refusal. Zero
    // therefore means that the action never reached the port.
    int calls = 0;

    Result<void> arm() override { return answer(); }
    Result<void> disarm() override { return answer(); }
    Result<void> emergencyStop() override { return answer(); }
    Result<void> land() override { return answer(); }
    Result<void> rtl() override { return answer(); }
    Result<void> pause() override { return answer(); }
    Result<void> vtolTransitionToAero() override { return answer(); }
    Result<void> vtolTransitionToHover() override { return answer(); }
    Result<void> altitudeFlightMode() override { return answer(); }
    Result<void> startMission() override { return answer(); }
    Result<void> landAbort() override { return answer(); }
    Result<void> goTo(const QGeoCoordinate&) override { return answer(); }
    Result<void> orbit(const QGeoCoordinate&, double, bool) override { return answer(); }
    Result<void> figureEight(const QGeoCoordinate&, double, double, double, bool) override { return answer(); }
    Result<void> multiRotorTakeoff(double) override { return answer(); }
    Result<void> fixedWingTakeoff(const QGeoCoordinate&, double) override { return answer(); }
    Result<void> vtolTakeoff(const QGeoCoordinate&, double) override { return answer(); }
    Result<void> setLandApproaches(const QGeoCoordinate&, const std::vector<QGeoCoordinate>&, double, double) override
    {
        return answer();
    }
    Result<void> poi(const QGeoCoordinate&) override { return answer(); }
    Result<void> changeAltitude(double) override { return answer(); }
    Result<void> changeSpeed(double) override { return answer(); }
    Result<void> externalPositionEstimate(const QGeoCoordinate&, double) override { return answer(); }
    Result<void> setHomePosition(const QGeoCoordinate&) override { return answer(); }
    Result<void> abort(double) override { return answer(); }
    Result<void> externalWindEstimate(double, double) override { return answer(); }
    Result<void> externalAttitudeEstimate(double) override { return answer(); }

private:
    // Single exit for all overrides, so it makes no difference to the count or the result which
    // command an action sends.
    Result<void> answer()
    {
        ++calls;
        if (_refusal) {
            return fail(*_refusal);
        }
        return {};
    }

    std::optional<Error::Code> _refusal;
};

// A return-home action without coordinate.
class ReturnAction : public SimpleAction
{
public:
    // baseSetData() relies on this value: it hands in a record with another id and expects Rtl
    // back.
    Id id() const override { return Id::Rtl; }
    QString name() const override { return QStringLiteral("Return"); }
    using Action::_setState;

protected:
    // Passes the port's result through unchanged, which lets executeRefusals() see the port's own
    // error code come out of execute().
    Result<void> _executeImpl(const QSharedPointer<IVehicleCommands>& commands) const override
    {
        return commands->rtl();
    }
};

// An action whose reported state can differ from the stored one, as geo actions do
// when the point is too close to the vehicle.
class TooCloseAction : public ReturnAction
{
public:
    // Overrides only the getter. The stored state stays as the base class set it, so the two
    // disagree.
    State state() const override { return State::ErrorLocationTooClose; }
};

// Adds no members, so an instance differs from an ActionData with the same id in its dynamic type
// alone.
class DerivedData : public ActionData
{
public:
    using ActionData::ActionData;
};

} // namespace

class ActionTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots. QSignalSpy records signal arguments as QVariant, which needs
    // the state enum to be known to the meta-type system.
    void initTestCase() { qRegisterMetaType<Action::State>(); }
    void catalogueCoversEveryIdentifier();
    void catalogueRules();
    void prettyString_data();
    void prettyString();
    void simpleActionExecutes();
    void executeRefusals();
    void reportedStateDecidesExecutable();
    void setStateSameStateIsSilent();
    void dataRecordsCompareByTypeAndId();
    void baseSetData();
    void actionAdapter();
    void dataAdapterFlags();
};

// Compares enum and catalogue in both directions. The size check allows one entry per enumerator
// except None, and the loop finds an entry for each of those, so a missing, duplicate or stray
// entry fails the test.
void ActionTest::catalogueCoversEveryIdentifier()
{
    const QMetaEnum ids = QMetaEnum::fromType<Action::Id>();
    const auto& catalogue = actionCatalogue();
    QCOMPARE(static_cast<int>(catalogue.size()), ids.keyCount() - 1);
    QCOMPARE(actionCatalogueEntry(Action::Id::None), nullptr);
    // Probes a value outside the enum, which the loop below can't reach. An enumerator added with
    // value 32 would clash with this line, since the loop would then demand an entry for it.
    QCOMPARE(actionCatalogueEntry(static_cast<Action::Id>(32)), nullptr);
    for (int i = 0; i < ids.keyCount(); ++i) {
        const auto id = static_cast<Action::Id>(ids.value(i));
        if (id == Action::Id::None) {
            continue;
        }
        const ActionCatalogueEntry* entry = actionCatalogueEntry(id);
        // Leaves the test before the null pointer is dereferenced below, and prints the name of
        // the enumerator that has no entry.
        QVERIFY2(entry, ids.key(i));
        QCOMPARE(entry->id, id);
        // Every identifier is implemented by the class of its own name.
        QCOMPARE(QString::fromLatin1(entry->className), QString::fromLatin1(ids.key(i)));
    }
}

void ActionTest::catalogueRules()
{
    // Class names are gathered in a pass of their own because an entry may name a base class that
    // is listed after it.
    std::set<std::string> classes;
    for (const auto& entry : actionCatalogue()) {
        classes.insert(entry.className);
    }
    int advanced = 0;
    for (const auto& entry : actionCatalogue()) {
        const std::string base = entry.baseName;
        // Looks at the direct base only. An entry derived from some further geo class would count
        // as non-geo here and fail the slider checks, so such a base has to be added to this list.
        const bool geo = base == "GeoAction" || base == "Orbit" || base == "VtolTakeoff";
        QVERIFY2(base == "SimpleAction" || base == "GeoAction" || classes.count(base), entry.className);
        // Slider and frame columns belong to the geo actions only.
        if (!geo) {
            QCOMPARE(entry.sliderFrame, ActionCatalogueEntry::SliderFrame::NotApplicable);
            QVERIFY(!entry.fixedFrame);
            QVERIFY(!entry.sharedSlider);
        } else {
            QVERIFY(entry.sliderFrame != ActionCatalogueEntry::SliderFrame::NotApplicable);
        }
        // The takeoffs keep the vehicle-relative frame and show the slider in HGT.
        if (entry.fixedFrame == Altitude::Frame::Rtv) {
            QCOMPARE(entry.sliderFrame, ActionCatalogueEntry::SliderFrame::Hgt);
        }
        advanced += entry.advancedModeOnly ? 1 : 0;
    }
    // Together with the next check this makes Arm the sole entry limited to advanced mode.
    QCOMPARE(advanced, 1);
    QVERIFY(actionCatalogueEntry(Action::Id::Arm)->advancedModeOnly);
    QCOMPARE(actionCatalogueEntry(Action::Id::Poi)->policy, Action::ExecutionPolicy::Continuous);
    QCOMPARE(actionCatalogueEntry(Action::Id::Abort)->policy, Action::ExecutionPolicy::NoConfirmationRequired);
    QCOMPARE(actionCatalogueEntry(Action::Id::AltitudeFlightMode)->policy,
             Action::ExecutionPolicy::NoConfirmationRequired);
    // The catalogue name is a text of its own and need not follow the identifier: prettyString()
    // turns the same id into "Rtl".
    QCOMPARE(QString::fromLatin1(actionCatalogueEntry(Action::Id::Rtl)->name), QStringLiteral("Return"));
    QCOMPARE(QString::fromLatin1(actionCatalogueEntry(Action::Id::FixedWingTakeoff)->dataRecord),
             QStringLiteral("VtolTakeoffData"));
}

// Ids are plain integers so that a row can hold a value without an enumerator, such as 99, which
// must give an empty text. The numbers are tied to the enum values and must follow if those
// change.
void ActionTest::prettyString_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("three words") << 9 << "Multi Rotor Takeoff";
    QTest::newRow("four words") << 17 << "Vtol Transition To Aero";
    QTest::newRow("cfov") << 29 << "Cfov Position";
    QTest::newRow("one word") << 1 << "Rtl";
    QTest::newRow("none") << 0 << "None";
    QTest::newRow("no enumerator") << 99 << "";
}

void ActionTest::prettyString()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(guided_actions::prettyString(static_cast<Action::Id>(id)), text);
    // Only the row with id 9 also checks that a data record takes its name from the same
    // conversion.
    if (id == 9) {
        QCOMPARE(ActionData(Action::Id::MultiRotorTakeoff).name(), text);
    }
}

// Follows one action through its successful run: Complete and executable at first, then Executed,
// with a time point and exactly one state signal.
void ActionTest::simpleActionExecutes()
{
    ReturnAction action;
    QCOMPARE(action.state(), Action::State::Complete);
    QVERIFY(action.executable());
    QVERIFY(action.initialize());
    QVERIFY(!action.executionTimePoint());

    auto commands = QSharedPointer<AnsweringCommands>::create();
    QSignalSpy states(&action, &Action::stateChanged);
    // Lower bound for the time point. The comparison below uses >= because both readings may fall
    // on the same clock tick.
    const auto before = std::chrono::system_clock::now();
    QVERIFY(action.execute(commands));
    QCOMPARE(commands->calls, 1);
    QCOMPARE(action.state(), Action::State::Executed);
    QVERIFY(!action.executable());
    QVERIFY(action.executionTimePoint());
    QVERIFY(*action.executionTimePoint() >= before);
    QCOMPARE(states.count(), 1);

    // Executed is not executable: a second run is refused and sends nothing.
    QCOMPARE(errorOf(action.execute(commands)), errorText(Error::Code::ActionNotReady));
    QCOMPARE(commands->calls, 1);
}

void ActionTest::executeRefusals()
{
    ReturnAction action;
    // A null port is refused without spoiling the action: the next execute() still gets as far as
    // the port and returns its error, not ActionNotReady.
    QCOMPARE(errorOf(action.execute(QSharedPointer<IVehicleCommands>())), errorText(Error::Code::VehicleIsNull));

    auto refusing = QSharedPointer<AnsweringCommands>::create(Error::Code::InvalidActionData);
    QSignalSpy states(&action, &Action::stateChanged);
    QCOMPARE(errorOf(action.execute(refusing)), errorText(Error::Code::InvalidActionData));
    // State and time point change only after the port accepts, so a refused action stays Complete
    // and can be executed again.
    QCOMPARE(action.state(), Action::State::Complete);
    QVERIFY(!action.executionTimePoint());
    QCOMPARE(states.count(), 0);
}

void ActionTest::reportedStateDecidesExecutable()
{
    TooCloseAction action;
    auto commands = QSharedPointer<AnsweringCommands>::create();
    // A ReturnAction starts as Complete and would run. The refusal shows that execute() asks the
    // virtual state(), and the zero count that it does so before it contacts the port.
    QCOMPARE(errorOf(action.execute(commands)), errorText(Error::Code::ActionNotReady));
    QCOMPARE(commands->calls, 0);
}

void ActionTest::setStateSameStateIsSilent()
{
    ReturnAction action;
    QSignalSpy states(&action, &Action::stateChanged);
    // Static because a message handler is a plain function pointer, so the lambda can't capture
    // and reaches only static storage. It is cleared since its content outlives a run.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    action._setState(Action::State::Complete);
    // Snapshot taken between the two calls, so that output from the repeated state is kept apart
    // from output of the real change.
    const QStringList silent = lines;
    action._setState(Action::State::Error);
    // Restored before the first check: a failing check returns from the function at once and would
    // leave the handler installed, swallowing later messages.
    qInstallMessageHandler(previous);
    QVERIFY(silent.isEmpty());
    QCOMPARE(lines, QStringList{QStringLiteral("_setState: Complete->Error")});
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.at(0).at(0).value<Action::State>(), Action::State::Error);
}

void ActionTest::dataRecordsCompareByTypeAndId()
{
    const ActionData first(Action::Id::GoTo);
    // Lets the clock advance, as two records built back to back could carry the same time stamp.
    // The differing stamps then prove that equality ignores them.
    QTest::qWait(2);
    const ActionData second(Action::Id::GoTo);
    QVERIFY(first.timeStamp() != second.timeStamp());
    QVERIFY(first == second);
    QVERIFY(!(first != second));

    const DerivedData derived(Action::Id::GoTo);
    // Checked from both sides, since a comparison that looked at only one operand's type could
    // give different answers.
    QVERIFY(first != derived);
    QVERIFY(derived != first);
    QVERIFY(ActionData(Action::Id::Orbit) != first);

    const ActionData copy(second);
    QCOMPARE(copy.timeStamp(), second.timeStamp());

    QVERIFY(!ActionData(Action::Id::None).isValid());
    QVERIFY(ActionData(Action::Id::Land).isValid());
}

void ActionTest::baseSetData()
{
    ReturnAction action;
    QCOMPARE(errorOf(action.setData(QSharedPointer<ActionData>())), errorText(Error::Code::ActionDataIsInvalid));
    // The base class accepts a record with a foreign id but doesn't hand it back: data() returns
    // one with the action's own id, Rtl instead of Orbit. Each call yields a new object, so
    // pointers from two calls never match.
    QVERIFY(action.setData(QSharedPointer<ActionData>::create(Action::Id::Orbit)));
    const auto data = action.data();
    QVERIFY(data);
    QCOMPARE(data->id(), Action::Id::Rtl);
    QVERIFY(action.data() != data);
}

void ActionTest::actionAdapter()
{
    auto action = QSharedPointer<ReturnAction>::create();
    ActionUiAdapter adapter(action);
    QCOMPARE(adapter.id(), Action::Id::Rtl);
    QCOMPARE(adapter.name(), QStringLiteral("Return"));
    QCOMPARE(adapter.state(), Action::State::Complete);
    // The change is made on the action, not the adapter, so the count shows that the adapter
    // relays the action's signal.
    QSignalSpy states(&adapter, &ActionUiAdapter::stateChanged);
    action->_setState(Action::State::Executed);
    QCOMPARE(states.count(), 1);
    QCOMPARE(adapter.state(), Action::State::Executed);

    // Must be registered before the null adapter is built and queried. The test also fails if no
    // matching message arrives.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("ActionUiAdapter.*Action is null"));
    // Braces are needed: with parentheses this line would declare a function. A null action yields
    // neutral values, and the policy falls back to requiring confirmation.
    ActionUiAdapter empty{QSharedPointer<Action>()};
    QCOMPARE(empty.id(), Action::Id::None);
    QVERIFY(empty.name().isEmpty());
    QCOMPARE(empty.executionPolicy(), Action::ExecutionPolicy::ConfirmationRequired);
    QCOMPARE(empty.state(), Action::State::None);
}

void ActionTest::dataAdapterFlags()
{
    ActionDataUiAdapter adapter(QSharedPointer<ActionData>::create(Action::Id::GoTo));
    QCOMPARE(adapter.id(), Action::Id::GoTo);
    QVERIFY(adapter.isValid());
    QVERIFY(!adapter.interactive());
    QVERIFY(adapter.visible());
    QSignalSpy interactive(&adapter, &ActionDataUiAdapter::interactiveChanged);
    QSignalSpy visible(&adapter, &ActionDataUiAdapter::visibleChanged);
    // Both calls repeat the initial values, not interactive and visible, and must emit nothing.
    // Only the flipped values further down count as changes.
    adapter.setInteractive(false);
    adapter.setVisible(true);
    QCOMPARE(interactive.count(), 0);
    QCOMPARE(visible.count(), 0);
    adapter.setInteractive(true);
    adapter.setVisible(false);
    QCOMPARE(interactive.count(), 1);
    QCOMPARE(visible.count(), 1);

    ActionDataUiAdapter empty{QSharedPointer<ActionData>()};
    QCOMPARE(empty.id(), Action::Id::None);
    QVERIFY(!empty.isValid());
}

// Provides a QCoreApplication without a GUI, which is enough for the event processing in qWait().
// The moc output is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ActionTest)
#include "ActionTest.moc"
