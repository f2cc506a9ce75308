/*
 * Checks, against fake vehicles, which setup pages an autopilot plugin lists, when it calls the
 * vehicle set up and when it announces a change. A typical test stores a firmware plugin in the
 * shared factory, builds a SetupVehicle, adds parameters to its server, connects and then compares
 * page names, completion states and recorded messages. The factory's choice must be made before
 * the vehicle appears, and it stays in place for later tests until one replaces it. Tests that
 * watch what happens during loading call start() first, attach their spies or reads, and then load
 * the parameters. Later changes are driven by writing facts or by switching the host's advanced
 * interface.
 */
#include "SetupTestSupport.h"

#include <cmath>
#include <limits>

#include "CustomAutoPilotPlugin.h"
#include "CustomFirmwarePlugin.h"
#include "GenericAutoPilotPlugin.h"
#include "MotorComponent.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4FirmwarePlugin.h"
#include "PX4SetupComponents.h"
#include "SyslinkComponent.h"

// The vehicles' setup plugins: which setup pages a vehicle gets from its parameters,
// their completion rules, the aggregate setup state and its notices, and the
// rebuilds of this build's plugin, against fake vehicles over UDP loopback.

namespace {

// A page whose completion the test sets.
class TestComponent : public VehicleComponent
{
public:
    // The base class gets null for its three arguments, so the page stands alone and lives on the
    // test's stack. The class has no Q_OBJECT of its own: it is found in a list by a cast to
    // VehicleComponent, and componentOf cannot look for it by its own type.
    explicit TestComponent(bool complete) : VehicleComponent(nullptr, nullptr, nullptr), complete(complete) {}

    QString     name() const override           { return QStringLiteral("Test"); }
    QString     description() const override    { return QString(); }
    QString     iconResource() const override   { return QString(); }
    bool        requiresSetup() const override  { return true; }
    bool        setupComplete() const override  { return complete; }
    QUrl        setupSource() const override    { return QUrl(); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    QStringList setupCompleteChangedTriggerList() const override { return {}; }

    // Stores the value before emitting, because a listener reads setupComplete() again when the
    // signal arrives and would otherwise see the old state. It emits even when the value is the
    // same, which lets a test tell a recomputed aggregate from a changed one.
    void set(bool value)
    {
        complete = value;
        emit setupCompleteChanged(value);
    }

    bool complete;
};

// A plugin over a list the test makes.
class ListPlugin : public AutoPilotPlugin
{
public:
    // No vehicle and no firmware plugin are behind this one, so the checks under test have to get
    // by with the list alone.
    ListPlugin() : AutoPilotPlugin(nullptr, nullptr) {}
    const QVariantList& vehicleComponents() override { return list; }
    void resetVehicleComponents() override {}
    QString prerequisiteSetup(VehicleComponent*) const override { return QString(); }

    // Holds plain pointers. The test fills it with stack objects and keeps them alive for as long
    // as the plugin walks the list.
    QVariantList list;
};

// The parameter type turns each pointer into a QObject* before it is wrapped, which is the type
// that componentOf and componentNames read back out of the variant.
QVariant element(QObject* object)
{
    return QVariant::fromValue(object);
}

// Returns the first page that casts to T, or null when the list has none, so callers verify the
// result before using it. It asks the plugin for its list, so on a PX4 or custom plugin it belongs
// after the parameters are loaded; an earlier call draws a warning. The pointer remains the
// plugin's and does not survive a rebuild of the list.
template<class T> T* componentOf(AutoPilotPlugin* plugin)
{
    for (const QVariant& e : plugin->vehicleComponents()) {
        if (T* component = qobject_cast<T*>(e.value<QObject*>())) {
            return component;
        }
    }
    return nullptr;
}

// The common starting point: roll, pitch and throttle have channels 1, 2 and 3, while yaw and the
// three mode inputs are 0, which leaves the radio and flight-mode pages incomplete. BAT1_SOURCE is
// -1 so that the power page counts as complete and does not hold back the aggregate. Changing a
// value here shifts the expected results of many tests below.
const QList<SetupParam> kStickMaps = {
    { "DUV_RC_IN_MODE",  MAV_PARAM_TYPE_INT32, 0 },
    { "RC_MAP_ROLL",     MAV_PARAM_TYPE_INT32, 1 },
    { "RC_MAP_PITCH",    MAV_PARAM_TYPE_INT32, 2 },
    { "RC_MAP_YAW",      MAV_PARAM_TYPE_INT32, 0 },
    { "RC_MAP_THROTTLE", MAV_PARAM_TYPE_INT32, 3 },
    { "RC_MAP_FLTMODE",  MAV_PARAM_TYPE_INT32, 0 },
    { "RC_MAP_FLTM_BTN", MAV_PARAM_TYPE_INT32, 0 },
    { "RC_MAP_MODE_SW",  MAV_PARAM_TYPE_INT32, 0 },
    { "BAT1_SOURCE",     MAV_PARAM_TYPE_INT32, -1 },
};

} // namespace

// Qt Test calls each private slot as a test in the order of declaration. initTestCase runs once
// before them, and a slot ending in _data supplies the rows for the slot of the same name, whose
// body then runs once per row.
class AutoPilotPluginsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aggregateOverComponents();
    void genericPluginHasNoPagesAndIsComplete();
    void px4PagesFromParameters_data();
    void px4PagesFromParameters();
    void px4CompletionFollowsParameters();
    void powerCompletion_data();
    void powerCompletion();
    void hardwareInTheLoopWarning_data();
    void hardwareInTheLoopWarning();
    void customPagesFromModeAndParameters_data();
    void customPagesFromModeAndParameters();
    void customRebuildKeepsFollowingCompletion();
    void productionTargetRebuildsTheList();
    void listAnnouncedWhenParametersAreReady_data();
    void listAnnouncedWhenParametersAreReady();
    void setupPromptNamesThePages_data();
    void setupPromptNamesThePages();
    void advancedSwitchAnnouncesTheNewList();
    void advancedSwitchRelistsFlightModes();

private:
    // Both are made once and shared by the tests; a test selects one by storing it in the factory.
    PX4FirmwarePlugin*      _px4 = nullptr;
    CustomFirmwarePlugin*   _custom = nullptr;
};

void AutoPilotPluginsTest::initTestCase()
{
    // Creates the single factory now, so that it exists before the first vehicle is connected. Its
    // plugin stays null until a test picks one.
    SetupTestFactory::instance();
    _px4 = new PX4FirmwarePlugin();
    _custom = new CustomFirmwarePlugin();
}

void AutoPilotPluginsTest::aggregateOverComponents()
{
    ListPlugin plugin;
    // The spy is attached before the first checks, so an announcement made during them would be
    // counted too.
    QSignalSpy changed(&plugin, &AutoPilotPlugin::setupCompleteChanged);
    TestComponent first(true), second(false), third(true);
    QObject stranger;
    plugin.list = { element(&first), element(&stranger), element(&second), element(&third) };

    // A stray object in the list is skipped with a warning; the second page decides.
    QTest::ignoreMessage(QtWarningMsg, "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent");
    // Each ignoreMessage call stands for one expected message, and Qt Test fails a test whose
    // expected message never comes. Two calls therefore demand that the stray object is met twice
    // during the pre-checks.
    QTest::ignoreMessage(QtWarningMsg, "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent");
    plugin.parametersReadyPreChecks();
    QCOMPARE(plugin.setupComplete(), false);
    // No signal is expected because the aggregate was false beforehand and the incomplete second
    // page keeps it false.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(plugin.prerequisiteSetup(nullptr), QString());

    // The page's own signal recomputes the aggregate; only a change is announced.
    QTest::ignoreMessage(QtWarningMsg, "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent");
    // The walk now finds true, the stray object, true and true, so the aggregate turns from false
    // to true and is announced once with that value.
    second.set(true);
    QCOMPARE(plugin.setupComplete(), true);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QTest::ignoreMessage(QtWarningMsg, "AutoPilotPlugin::_recalcSetupComplete Incorrectly typed VehicleComponent");
    third.set(true);
    // The third page was complete already. Its signal still causes a walk, as the expected warning
    // shows, but the result stays true and the count stays at 1.
    QCOMPARE(changed.count(), 1);

    // Connected once although the checks ran twice.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Incorrectly typed")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Incorrectly typed")));
    plugin.parametersReadyPreChecks();
    // The first page decides before the walk reaches the stray object.
    first.set(false);
    // With the first page incomplete the result is false at once. This is the second change of the
    // aggregate, after the one to true, hence a count of 2.
    QCOMPARE(plugin.setupComplete(), false);
    QCOMPARE(changed.count(), 2);
}

void AutoPilotPluginsTest::genericPluginHasNoPagesAndIsComplete()
{
    // The test factory serves PX4 vehicles, so this autopilot type gets its plugin elsewhere and
    // the test stores nothing in the factory.
    SetupVehicle sv(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_GENERIC);
    sv.add({ { "SYS_AUTOSTART", MAV_PARAM_TYPE_INT32, 4001 } });
    // Connects without loading, so that the spy below is in place when the parameters become
    // ready. With connect() the announcement would already be over.
    QVERIFY(sv.start());
    auto* plugin = qobject_cast<GenericAutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    QCOMPARE(plugin->parent(), sv.vehicle);
    QSignalSpy changed(plugin, &AutoPilotPlugin::setupCompleteChanged);
    QVERIFY(sv.load());

    QVERIFY(plugin->vehicleComponents().isEmpty());
    QCOMPARE(plugin->setupComplete(), true);
    // An empty page list counts as set up, so the aggregate goes from false to true once when the
    // parameters are ready.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);
    QVERIFY(!sv.host.appMessages.join(QLatin1Char('\n')).contains(QStringLiteral("require setup prior to flight")));
}

void AutoPilotPluginsTest::px4PagesFromParameters_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("pages");

    // These five pages are expected whatever the optional parameters are. The optional ones follow
    // them in a fixed order.
    const QStringList five = { "Radio", "Flight Modes", "Power", "Motors", "Tuning" };
    QTest::newRow("none of the optional pages") << QStringList() << five;
    QTest::newRow("flight behaviour") << QStringList { "SYS_VEHICLE_RESP" } << five + QStringList { "Flight Behavior" };
    QTest::newRow("camera and syslink") << QStringList { "TRIG_MODE", "SLNK_RADIO_CHAN" } << five + QStringList { "Camera", "Syslink" };
    // The parameters are given in the reverse order of their pages, which shows that the page
    // order comes from the plugin and not from the order of arrival.
    QTest::newRow("all") << QStringList { "SLNK_RADIO_CHAN", "TRIG_MODE", "SYS_VEHICLE_RESP" }
                         << five + QStringList { "Flight Behavior", "Camera", "Syslink" };
}

void AutoPilotPluginsTest::px4PagesFromParameters()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, pages);

    // Has to happen before start(), since the vehicle asks the factory for its firmware plugin
    // when it is created.
    SetupTestFactory::instance()->plugin = _px4;
    SetupVehicle sv;
    sv.add(kStickMaps);
    for (const QString& name : extra) {
        sv.server.addParameter(1, name, MAV_PARAM_TYPE_INT32, 1);
    }
    QVERIFY(sv.start());
    auto* plugin = qobject_cast<PX4AutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    // A cast to the PX4 class would also succeed for a class derived from it, so the custom plugin
    // is ruled out separately.
    QVERIFY(!qobject_cast<CustomAutoPilotPlugin*>(plugin));

    // Asked before the parameters are there: nothing but a warning, and the list is
    // built once they are.
    QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
    QCOMPARE(plugin->vehicleComponents().count(), 0);

    QVERIFY(sv.load());
    QCOMPARE(componentNames(plugin), pages);
    // The same list on every call.
    QCOMPARE(&plugin->vehicleComponents(), &plugin->vehicleComponents());
    // Every page is a child of the plugin, so Qt deletes the pages together with it.
    for (const QVariant& e : plugin->vehicleComponents()) {
        QCOMPARE(e.value<QObject*>()->parent(), plugin);
    }
    auto* tuning = componentOf<PX4TuningComponent>(plugin);
    QVERIFY(tuning);
    // The copter page is expected because SetupVehicle makes a quadrotor unless told otherwise.
    QCOMPARE(tuning->setupSource(), QUrl(QStringLiteral("qrc:/qml/PX4TuningComponentCopter.qml")));
    QVERIFY(tuning->allowSetupWhileFlying());
    QVERIFY(tuning->enabled());
    auto* motors = componentOf<MotorComponent>(plugin);
    QVERIFY(motors);
    QVERIFY(motors->setupComplete());
    QVERIFY(!motors->requiresSetup());
}

void AutoPilotPluginsTest::px4CompletionFollowsParameters()
{
    SetupTestFactory::instance()->plugin = _px4;
    SetupVehicle sv;
    sv.add(kStickMaps);
    // The parameters are ready when this returns, so the pre-checks have run and their message is
    // already in the host's record.
    QVERIFY(sv.connect());
    auto* plugin = qobject_cast<PX4AutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    auto* radio = componentOf<PX4RadioComponent>(plugin);
    auto* modes = componentOf<FlightModesComponent>(plugin);
    QVERIFY(radio && modes);

    // Yaw unmapped and no mode switch: the radio page is due first, the user is told.
    QCOMPARE(plugin->setupComplete(), false);
    QVERIFY(sv.host.appMessages.contains(QStringLiteral("One or more vehicle components require setup prior to flight. "
                                                        "Needing setup: Radio, Flight Modes.")));
    QVERIFY(!radio->setupComplete());
    QVERIFY(radio->requiresSetup());
    // The flight-mode page waits for an incomplete radio page, while the radio page itself waits
    // for nothing.
    QCOMPARE(plugin->prerequisiteSetup(modes), QStringLiteral("Radio"));
    QCOMPARE(plugin->prerequisiteSetup(radio), QString());

    // Set up twice: one announcement per change still.
    radio->setupTriggerSignals();
    QSignalSpy radioChanged(radio, &VehicleComponent::setupCompleteChanged);
    // Yaw was the one stick without a channel, so giving it channel 4 completes the radio page.
    // The flight-mode page is still incomplete, which keeps the aggregate false. The signal
    // arrives during the call, so the spy can be read straight afterwards.
    sv.fact("RC_MAP_YAW")->setRawValue(4);
    QCOMPARE(radioChanged.count(), 1);
    QCOMPARE(radioChanged.at(0).at(0).toBool(), true);
    QCOMPARE(plugin->prerequisiteSetup(modes), QString());
    QCOMPARE(plugin->setupComplete(), false);

    // The mode button alone completes the flight-mode page, and with it the vehicle.
    QSignalSpy aggregate(plugin, &AutoPilotPlugin::setupCompleteChanged);
    // Both spies start here, so the earlier radio change is not in their counts.
    QSignalSpy modesChanged(modes, &VehicleComponent::setupCompleteChanged);
    sv.fact("RC_MAP_FLTM_BTN")->setRawValue(5);
    QCOMPARE(modesChanged.count(), 1);
    QCOMPARE(plugin->setupComplete(), true);
    QCOMPARE(aggregate.count(), 1);

    // A change that leaves the state as it was is still announced.
    sv.fact("RC_MAP_PITCH")->setRawValue(6);
    QCOMPARE(radioChanged.count(), 2);
    QCOMPARE(radioChanged.at(1).at(0).toBool(), true);
    // The page announced itself again, but the aggregate was true before and after, so its own
    // count does not move.
    QCOMPARE(aggregate.count(), 1);

    // Joystick input needs no radio.
    sv.fact("RC_MAP_ROLL")->setRawValue(0);
    QCOMPARE(plugin->setupComplete(), false);
    QCOMPARE(plugin->prerequisiteSetup(modes), QStringLiteral("Radio"));
    // Roll is still 0 here. The radio page becomes complete through the input mode alone, and with
    // the flight modes already set the whole vehicle is complete again.
    sv.fact("DUV_RC_IN_MODE")->setRawValue(1);
    QVERIFY(radio->setupComplete());
    QVERIFY(!radio->requiresSetup());
    QCOMPARE(plugin->prerequisiteSetup(modes), QString());
    QCOMPARE(plugin->setupComplete(), true);
}

void AutoPilotPluginsTest::powerCompletion_data()
{
    QTest::addColumn<QVariant>("source");
    QTest::addColumn<QVariant>("cells");
    QTest::addColumn<QVariant>("charged");
    QTest::addColumn<QVariant>("empty");
    QTest::addColumn<bool>("complete");

    // An invalid variant marks a parameter that the vehicle does not have; powerCompletion leaves
    // it out instead of sending a value.
    const QVariant missing;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("set up") << QVariant(0) << QVariant(4) << QVariant(4.2f) << QVariant(3.5f) << true;
    QTest::newRow("no cells") << QVariant(0) << QVariant(0) << QVariant(4.2f) << QVariant(3.5f) << false;
    QTest::newRow("no charged voltage") << QVariant(0) << QVariant(4) << QVariant(0.f) << QVariant(3.5f) << false;
    QTest::newRow("no empty voltage") << QVariant(0) << QVariant(4) << QVariant(4.2f) << QVariant(0.f) << false;
    // NaN differs from zero, so a voltage of NaN passes where 0 fails, as the two rows above show.
    QTest::newRow("NaN counts as set") << QVariant(0) << QVariant(4) << QVariant(nan) << QVariant(3.5f) << true;
    // With source -1 the zeros in the other three values do not matter.
    QTest::newRow("no battery source") << QVariant(-1) << QVariant(0) << QVariant(0.f) << QVariant(0.f) << true;
    // Cells and empty voltage are both 0, which makes the page incomplete when all parameters
    // exist. With the charged voltage absent the page counts as complete instead, so a vehicle
    // lacking the parameter is not asked for it.
    QTest::newRow("a parameter missing") << QVariant(0) << QVariant(0) << missing << QVariant(0.f) << true;
}

void AutoPilotPluginsTest::powerCompletion()
{
    QFETCH(QVariant, source);
    QFETCH(QVariant, cells);
    QFETCH(QVariant, charged);
    QFETCH(QVariant, empty);
    QFETCH(bool, complete);

    SetupTestFactory::instance()->plugin = _px4;
    SetupVehicle sv;
    sv.add({ { "BAT1_SOURCE", MAV_PARAM_TYPE_INT32, source }, { "BAT1_N_CELLS", MAV_PARAM_TYPE_INT32, cells } });
    // Adding the parameter under this condition keeps absent apart from zero, two cases with
    // opposite results in the rows above.
    if (charged.isValid()) {
        sv.add({ { "BAT1_V_CHARGED", MAV_PARAM_TYPE_REAL32, charged } });
    }
    sv.add({ { "BAT1_V_EMPTY", MAV_PARAM_TYPE_REAL32, empty } });
    QVERIFY(sv.connect());
    auto* power = componentOf<PowerComponent>(sv.vehicle->autopilotPlugin());
    QVERIFY(power);
    QCOMPARE(power->setupComplete(), complete);
    // The page requires setup in every row, also in those where it is already complete.
    QVERIFY(power->requiresSetup());
    QVERIFY(power->allowSetupWhileArmed());
    QVERIFY(!power->allowSetupWhileFlying());
}

void AutoPilotPluginsTest::hardwareInTheLoopWarning_data()
{
    QTest::addColumn<QVariant>("hitl");
    QTest::addColumn<QStringList>("dialogs");

    QTest::newRow("missing") << QVariant() << QStringList();
    QTest::newRow("off") << QVariant(0) << QStringList();
    QTest::newRow("on") << QVariant(1) << QStringList {
        "Warning HITL: Hardware In The Loop (HITL) simulation is enabled for this vehicle." };
}

void AutoPilotPluginsTest::hardwareInTheLoopWarning()
{
    QFETCH(QVariant, hitl);
    QFETCH(QStringList, dialogs);

    SetupTestFactory::instance()->plugin = _px4;
    SetupVehicle sv;
    sv.add(kStickMaps);
    if (hitl.isValid()) {
        sv.add({ { "SYS_HITL", MAV_PARAM_TYPE_INT32, hitl } });
    }
    QVERIFY(sv.connect());
    // Compares the whole record, so an unexpected extra dialog fails the test as much as a missing
    // one. The row without the parameter expects the same silence as the row with 0.
    QCOMPARE(sv.host.dialogs, dialogs);
}

void AutoPilotPluginsTest::customPagesFromModeAndParameters_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("pages");

    const QStringList all = { "BAT_V_DIV", "BAT_A_PER_V", "SYS_VEHICLE_RESP", "TRIG_MODE" };
    // Four parameters that bring pages in the advanced interface bring none here. The next row
    // shows that the syslink page does not depend on the interface mode.
    QTest::newRow("basic interface") << false << QString() << all << QStringList();
    QTest::newRow("basic interface, syslink") << false << QString() << QStringList { "SLNK_RADIO_CHAN" } << QStringList { "Syslink" };
    QTest::newRow("advanced") << true << QString() << all
        << QStringList { "Firmware", "Flight Modes", "Power", "UAVCAN", "Motors", "Flight Behavior", "Camera" };
    // The power page needs both battery parameters; with BAT_V_DIV alone it is left out.
    QTest::newRow("advanced, one battery parameter") << true << QString() << QStringList { "BAT_V_DIV" }
        << QStringList { "Firmware", "Flight Modes", "UAVCAN", "Motors" };
    // QUVO_INPUT_TYPE suppresses the flight behaviour page although SYS_VEHICLE_RESP is there.
    QTest::newRow("advanced, input type") << true << QString() << QStringList { "SYS_VEHICLE_RESP", "QUVO_INPUT_TYPE" }
        << QStringList { "Firmware", "Flight Modes", "UAVCAN", "Motors" };
    // Compared with the advanced row, this target takes away the firmware, UAVCAN and flight
    // behaviour pages. The name is matched by case: the row below, with a capital letter, gets the
    // full list.
    QTest::newRow("advanced, production") << true << QStringLiteral("production") << all
        << QStringList { "Flight Modes", "Power", "Motors", "Camera" };
    QTest::newRow("advanced, Production") << true << QStringLiteral("Production") << all
        << QStringList { "Firmware", "Flight Modes", "Power", "UAVCAN", "Motors", "Flight Behavior", "Camera" };
}

void AutoPilotPluginsTest::customPagesFromModeAndParameters()
{
    QFETCH(bool, advanced);
    QFETCH(QString, target);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, pages);

    SetupTestFactory::instance()->plugin = _custom;
    SetupVehicle sv;
    // Set directly rather than through setAdvancedUI(), as there is no vehicle yet that would have
    // to hear of a switch.
    sv.host.advancedUI = advanced;
    sv.add(kStickMaps);
    for (const QString& name : extra) {
        sv.server.addParameter(1, name, MAV_PARAM_TYPE_INT32, 1);
    }
    QVERIFY(sv.start());
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    // The target is set between start() and load(), so the list built when the parameters are
    // ready already follows it. A change after loading is covered by
    // productionTargetRebuildsTheList.
    plugin->setVehicleTarget(target);
    QVERIFY(sv.load());
    QCOMPARE(componentNames(plugin), pages);
    // No radio page here, so nothing is a prerequisite.
    for (const QVariant& e : plugin->vehicleComponents()) {
        QCOMPARE(plugin->prerequisiteSetup(qobject_cast<VehicleComponent*>(e.value<QObject*>())), QString());
    }
    if (pages.isEmpty()) {
        QCOMPARE(plugin->setupComplete(), true);
    }
}

void AutoPilotPluginsTest::customRebuildKeepsFollowingCompletion()
{
    SetupTestFactory::instance()->plugin = _custom;
    SetupVehicle sv;
    sv.host.advancedUI = true;
    sv.add(kStickMaps);
    QVERIFY(sv.connect());
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    const QStringList advancedPages = { "Firmware", "Flight Modes", "UAVCAN", "Motors" };
    QCOMPARE(componentNames(plugin), advancedPages);
    QCOMPARE(plugin->setupComplete(), false);       // no flight-mode switch

    QSignalSpy listChanged(plugin, &AutoPilotPlugin::vehicleComponentsChanged);
    // A QPointer turns null when its object is deleted, which makes it possible to check that the
    // old page is gone without touching freed memory.
    QPointer<QObject> oldModes = componentOf<FlightModesComponent>(plugin);
    sv.host.setAdvancedUI(false);
    QCOMPARE(listChanged.count(), 1);
    QVERIFY(componentNames(plugin).isEmpty());
    // No event loop runs between the switch and this line, so the old pages are deleted directly
    // and not at some later time. Code that keeps a page pointer across a switch is left with a
    // dangling one.
    QVERIFY(!oldModes);
    // The incomplete flight-mode page has left the list, and an empty list counts as complete.
    // Switching back makes a new page that is incomplete again.
    QCOMPARE(plugin->setupComplete(), true);
    sv.host.setAdvancedUI(true);
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(componentNames(plugin), advancedPages);
    QCOMPARE(plugin->setupComplete(), false);

    // The new pages drive the aggregate.
    QSignalSpy aggregate(plugin, &AutoPilotPlugin::setupCompleteChanged);
    // Works through a page made by the second rebuild. If the rebuild did not connect its new
    // pages to the plugin, the aggregate would stay false here.
    sv.fact("RC_MAP_FLTMODE")->setRawValue(6);
    QCOMPARE(plugin->setupComplete(), true);
    QCOMPARE(aggregate.count(), 1);
}

void AutoPilotPluginsTest::productionTargetRebuildsTheList()
{
    SetupTestFactory::instance()->plugin = _custom;
    SetupVehicle sv;
    sv.host.advancedUI = true;
    sv.add(kStickMaps);
    QVERIFY(sv.connect());
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(sv.vehicle->autopilotPlugin());
    QVERIFY(plugin);
    QVERIFY(componentNames(plugin).contains(QStringLiteral("Firmware")));

    QSignalSpy listChanged(plugin, &AutoPilotPlugin::vehicleComponentsChanged);
    plugin->setVehicleTarget(QStringLiteral("production"));
    QCOMPARE(listChanged.count(), 1);
    // Of the four advanced pages, the firmware and UAVCAN pages go and the other two keep their
    // order.
    QCOMPARE(componentNames(plugin), (QStringList { "Flight Modes", "Motors" }));
    // Setting the target it already has must not rebuild the list, so the count stays at 1.
    plugin->setVehicleTarget(QStringLiteral("production"));
    QCOMPARE(listChanged.count(), 1);
}

void AutoPilotPluginsTest::listAnnouncedWhenParametersAreReady_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<bool>("syslinkEarly");
    QTest::addColumn<QStringList>("pages");

    const QStringList px4 = { "Radio", "Flight Modes", "Power", "Motors", "Tuning" };
    const QStringList custom = { "Firmware", "Flight Modes", "UAVCAN", "Motors" };
    QTest::newRow("px4") << false << false << false << px4;
    QTest::newRow("px4, syslink seen while loading") << false << false << true << px4 + QStringList { "Syslink" };
    QTest::newRow("custom, advanced") << true << true << false << custom;
    QTest::newRow("custom, advanced, syslink seen while loading") << true << true << true << custom + QStringList { "Syslink" };
    QTest::newRow("custom, basic") << true << false << false << QStringList();
}

// The setup view reads the list as soon as the vehicle appears, long before its
// parameters are in; once they are, the plugin builds the whole list and says so, and
// what it then gives is every page, also when a page was made from a parameter that
// came early.
void AutoPilotPluginsTest::listAnnouncedWhenParametersAreReady()
{
    QFETCH(bool, custom);
    QFETCH(bool, advanced);
    QFETCH(bool, syslinkEarly);
    QFETCH(QStringList, pages);

    // The cast gives both arms of the choice the common type FirmwarePlugin*.
    SetupTestFactory::instance()->plugin = custom ? static_cast<FirmwarePlugin*>(_custom) : _px4;
    SetupVehicle sv;
    sv.host.advancedUI = advanced;
    if (syslinkEarly) {
        // First in the stream.
        sv.add({ { "SLNK_RADIO_CHAN", MAV_PARAM_TYPE_INT32, 80 } });
    }
    sv.add(kStickMaps);
    QVERIFY(sv.start());
    AutoPilotPlugin* plugin = sv.vehicle->autopilotPlugin();
    QVERIFY(plugin);

    int notices = 0;
    bool readyAtNotice = false;
    QStringList seenAtNotice;
    // Declared after the vehicle and the variables the lambda captures by reference. It is
    // therefore destroyed before them, which cuts the connection while they are all still valid.
    QObject reader;
    connect(plugin, &AutoPilotPlugin::vehicleComponentsChanged, &reader, [&]() {
        ++notices;
        // The state is taken inside the handler, because a check after loading could not tell
        // whether the signal came too early or before the list was complete.
        readyAtNotice = sv.vehicle->parameterManager()->parametersReady();
        seenAtNotice = componentNames(plugin);
    });

    QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
    QVERIFY(componentNames(plugin).isEmpty());
    // The hold lets three answers through. The syslink parameter was added first, so it is among
    // them, while the rest of the ten parameters stay back and the load remains unfinished.
    if (syslinkEarly) {
        // Read again half way through the load, when the radio parameter is in.
        sv.server.holdAnswersAfter(3);
        // The same steps as in load(), but without its wait for readiness, which could not end
        // while the answers are held. The cache is stored in the vehicle helper so that it
        // outlives this block.
        sv.cache = std::make_unique<ParameterCache>(QDir(sv.cacheDir.path()), 200);
        sv.vehicle->parameterManager()->setParameterCache(sv.cache.get());
        sv.vehicle->parameterManager()->checkParamCache(0);
        QTRY_VERIFY_WITH_TIMEOUT(sv.vehicle->parameterManager()->parameterExists(-1, QStringLiteral("SLNK_RADIO_CHAN")), 10000);
        QVERIFY(!sv.vehicle->parameterManager()->parametersReady());
        QTest::ignoreMessage(QtWarningMsg, "Call to vehicleCompenents prior to parametersReady");
        QCOMPARE(componentNames(plugin), QStringList { "Syslink" });
        sv.server.releaseAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(sv.vehicle->parameterManager()->parametersReady(), 20000);
    } else {
        QVERIFY(sv.load());
    }
    // The early reads, even the one that already returned the syslink page, must not count as
    // announcements; one is expected, at readiness.
    QCOMPARE(notices, 1);
    QVERIFY(readyAtNotice);
    // In the early syslink rows this proves that the list is built anew: the page made first ends
    // up last and appears once.
    QCOMPARE(seenAtNotice, pages);
    QCOMPARE(componentNames(plugin), pages);
}

void AutoPilotPluginsTest::setupPromptNamesThePages_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<int>("yawChannel");
    QTest::addColumn<int>("modeChannel");
    QTest::addColumn<QString>("prompt");

    const QString needed = QStringLiteral("One or more vehicle components require setup prior to flight. Needing setup: %1.");
    QTest::newRow("px4, radio and modes") << false << false << 0 << 0 << needed.arg(QStringLiteral("Radio, Flight Modes"));
    QTest::newRow("px4, modes") << false << false << 4 << 0 << needed.arg(QStringLiteral("Flight Modes"));
    QTest::newRow("px4, set up") << false << false << 4 << 5 << QString();
    QTest::newRow("custom, advanced") << true << true << 0 << 0 << needed.arg(QStringLiteral("Flight Modes"));
    // Yaw has no channel here, yet nothing is due: the custom plugin lists no radio page, so the
    // flight-mode page alone decides.
    QTest::newRow("custom, advanced, set up") << true << true << 0 << 5 << QString();
    QTest::newRow("custom, basic") << true << false << 0 << 0 << QString();
}

// The prompt at parameters ready names the pages that are not set up, in list order;
// set up, or without pages, there is no prompt.
void AutoPilotPluginsTest::setupPromptNamesThePages()
{
    QFETCH(bool, custom);
    QFETCH(bool, advanced);
    QFETCH(int, yawChannel);
    QFETCH(int, modeChannel);
    QFETCH(QString, prompt);

    SetupTestFactory::instance()->plugin = custom ? static_cast<FirmwarePlugin*>(_custom) : _px4;
    SetupVehicle sv;
    sv.host.advancedUI = advanced;
    // Takes a copy of each entry, since the table is constant and shared with the other tests. The
    // names are C strings, so they are compared by content with qstrcmp and not by pointer.
    for (SetupParam p : kStickMaps) {
        if (qstrcmp(p.name, "RC_MAP_YAW") == 0) {
            p.value = yawChannel;
        } else if (qstrcmp(p.name, "RC_MAP_FLTMODE") == 0) {
            p.value = modeChannel;
        }
        sv.add({ p });
    }
    QVERIFY(sv.connect());
    QStringList prompts;
    // The host records other messages as well, so the prompts are picked out first. Comparing the
    // resulting list also catches a prompt shown twice.
    for (const QString& message : std::as_const(sv.host.appMessages)) {
        if (message.contains(QLatin1String("require setup prior to flight"))) {
            prompts << message;
        }
    }
    QCOMPARE(prompts, prompt.isEmpty() ? QStringList() : QStringList { prompt });
    // The prompt and the aggregate must agree: no prompt exactly when the vehicle is set up.
    QCOMPARE(sv.vehicle->autopilotPlugin()->setupComplete(), prompt.isEmpty());
}

// A switch of the advanced interface: when the plugin says its list changed (the
// signal the setup view binds to), the new list is already there to be read.
void AutoPilotPluginsTest::advancedSwitchAnnouncesTheNewList()
{
    SetupTestFactory::instance()->plugin = _custom;
    SetupVehicle sv;
    sv.add(kStickMaps);
    // Both values are 0 and the pages are still expected below, so it is the presence of the
    // parameter that counts and not its value.
    sv.add({ { "TRIG_MODE", MAV_PARAM_TYPE_INT32, 0 }, { "SYS_VEHICLE_RESP", MAV_PARAM_TYPE_INT32, 0 } });
    QVERIFY(sv.connect());
    AutoPilotPlugin* plugin = sv.vehicle->autopilotPlugin();
    QVERIFY(componentNames(plugin).isEmpty());

    QList<QStringList> seen;
    QObject reader;
    // Reads the list from within the signal, as a bound view would. A signal sent before the
    // rebuild would record the old pages.
    connect(plugin, &AutoPilotPlugin::vehicleComponentsChanged, &reader, [&]() { seen << componentNames(plugin); });
    const QStringList advanced = { "Firmware", "Flight Modes", "UAVCAN", "Motors", "Flight Behavior", "Camera" };
    sv.host.setAdvancedUI(true);
    // Comparing the whole record checks the number of announcements along with their content: one
    // entry per switch.
    QCOMPARE(seen, QList<QStringList> { advanced });
    sv.host.setAdvancedUI(false);
    QCOMPARE(seen, (QList<QStringList> { advanced, QStringList() }));
    QCOMPARE(plugin->setupComplete(), true);
}

// The vehicle's mode list holds the advanced modes only in advanced mode; a switch
// tells whoever shows the list (the mode menu) to read it again.
void AutoPilotPluginsTest::advancedSwitchRelistsFlightModes()
{
    SetupTestFactory::instance()->plugin = _px4;
    SetupVehicle sv(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR);
    // The parameters are not loaded, since the mode list is read without them here.
    QVERIFY(sv.start());
    const QStringList basic = sv.vehicle->flightModes();
    QSignalSpy modesChanged(sv.vehicle, &Vehicle::flightModesChanged);
    sv.host.setAdvancedUI(true);
    QCOMPARE(modesChanged.count(), 1);
    const QStringList advanced = sv.vehicle->flightModes();
    // On failure both lists are printed, as the sizes alone would not show which modes are
    // involved.
    QVERIFY2(advanced.size() > basic.size(), qPrintable(basic.join(QLatin1Char(',')) + QLatin1String(" / ") + advanced.join(QLatin1Char(','))));
    sv.host.setAdvancedUI(false);
    QCOMPARE(modesChanged.count(), 2);
    QCOMPARE(sv.vehicle->flightModes(), basic);
}

// A core application is enough: the tests need an event loop for the UDP traffic but no window
// system. The moc output is included below because the test class declares Q_OBJECT in a source
// file.
QTEST_GUILESS_MAIN(AutoPilotPluginsTest)
#include "tst_AutoPilotPlugins.moc"
