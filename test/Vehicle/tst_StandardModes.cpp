// Standard modes fed message by message on an offline vehicle: how a fetch collects
// the list, when it completes or gives up, how modes are named and which lists and
// look-ups the vehicle gets from them.

#include <QSignalSpy>
#include <QtTest>

#include <cstring>

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "StandardModes.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

namespace {

// Builds one AVAILABLE_MODES message as if a vehicle had sent it. count is the length of the whole
// list and index counts from 1, so a list of two is modeMessage(2, 1, ...) and modeMessage(2, 2,
// ...). A standardMode of 0 leaves the mode under its own name. customMode comes before
// standardMode here but after it in the pack call, so the two are easily swapped.
mavlink_message_t modeMessage(uint8_t count, uint8_t index, uint32_t customMode, uint8_t standardMode,
                              const QByteArray& name = QByteArray(), uint32_t properties = 0)
{
    // The name field holds 35 bytes and has no terminator when full. The zero fill ends shorter
    // names, and qMin cuts longer ones so that the copy stays inside text.
    char text[35] = {};
    memcpy(text, name.constData(), static_cast<size_t>(qMin(name.size(), 35)));
    mavlink_message_t m;
    mavlink_msg_available_modes_pack_chan(1, 1, MAVLINK_COMM_0, &m, count, index, standardMode, customMode, properties, text);
    return m;
}

// The results given to gotMessage carry no mode of their own: modes come in through
// processAvailableModesMsg, and the result tells how the request ended. One empty message
// therefore serves success and failure alike.
const mavlink_message_t kNoMessage = {};
constexpr auto kOk = MAVLinkProtocol::RequestMessageSucceeded;
constexpr auto kNoAck = MAVLinkProtocol::RequestMessageCommandNotAcked;

// An offline vehicle, its StandardModes and spies on two of their signals. The members are built
// in the order of their declaration, and later ones use earlier ones: the vehicle takes the plugin
// manager, modes comes from the vehicle, and the spies attach to modes. Reordering the
// declarations changes this, whatever the initializer list says.
struct ModesFixture
{
    explicit ModesFixture(MAV_TYPE type = MAV_TYPE_QUADROTOR)
        : firmwarePluginManager(nullptr, nullptr)
        , vehicle(MAV_AUTOPILOT_PX4, type, &firmwarePluginManager)
        , modes(vehicle.standardModes())
        , updated(modes, &StandardModes::modesUpdated)
        , completed(modes, &StandardModes::requestCompleted)
    {
        // From custom version 3.3 on the standard mode numbers are read as they stand; below it,
        // those above 5 are lowered by one. Setting 3.3 here lets the tests use the plain numbers.
        vehicle.setFirmwareCustomVersion(3, 3, 0);
    }

    // A whole fetch answered with these messages before the result.
    void fetch(const QList<mavlink_message_t>& messages)
    {
        // The request has to come first, because a mode message outside a running fetch is
        // dropped. The result has to come last: it makes StandardModes look for missing modes, and
        // with none missing the fetch ends within that call.
        modes->request();
        for (const mavlink_message_t& m : messages) {
            modes->processAvailableModesMsg(m);
        }
        modes->gotMessage(kOk, kNoMessage);
    }

    // Declared first, so that it exists before the vehicle is built and is destroyed after it.
    VehicleTestEnvironment  environment;
    FirmwarePluginManager   firmwarePluginManager;
    Vehicle                 vehicle;
    StandardModes*          modes;
    QSignalSpy              updated;
    QSignalSpy              completed;
};

} // namespace

// QtTest runs the private slots in order of declaration; the one ending in _data is no test but
// fills the rows for its namesake. Each test builds its own ModesFixture, so no list or failure
// count passes from one to the next.
class StandardModesTest : public QObject
{
    Q_OBJECT

private slots:
    void allModesBeforeResultCompleteAtOnce();
    void firstReplySizesTheList();
    void secondFetchReplacesList();
    void emptyResultCountsAsFailure();
    void giveUpWithoutAnyModeMessage();
    void giveUpAfterRetriesWhenModesCame();
    void failedRefetchKeepsList();
    void strayModeMessageChangesNothing();
    void standardModeNames_data();
    void standardModeNames();
    void longModeNameIsBounded();
    void propertiesAndLists();
    void duplicateNamesMadeUnique();
    void boatOverrides();
    void roverListIsManual();
    void joystickList();
    void vehicleUsesStandardModes();
    void vehicleWithoutStandardModesAsksPlugin();
};

void StandardModesTest::allModesBeforeResultCompleteAtOnce()
{
    ModesFixture f;
    f.fetch({ modeMessage(4, 1, 30, 1), modeMessage(4, 2, 10, 6), modeMessage(4, 3, 20, 0, "Hold"), modeMessage(4, 4, 40, 7) });
    QVERIFY(f.modes->hasModes());
    QCOMPARE(f.updated.count(), 1);
    QCOMPARE(f.completed.count(), 1);
    // The modes came in as 30, 10, 20, 40; the list is keyed and sorted by custom mode number, not
    // by arrival or index.
    QCOMPARE(f.modes->modes().keys(), QList<uint32_t>({ 10, 20, 30, 40 }));
    // Standard modes 1, 6 and 7 get their names from the number, as their messages carry no text.
    // Custom mode 20 has standard mode 0 and keeps "Hold". A number outside the list gets a name
    // made from it, not an empty one.
    QCOMPARE(f.modes->flightMode(30), QStringLiteral("Position"));
    QCOMPARE(f.modes->flightMode(10), QStringLiteral("Mission"));
    QCOMPARE(f.modes->flightMode(20), QStringLiteral("Hold"));
    QCOMPARE(f.modes->flightMode(40), QStringLiteral("Land"));
    QCOMPARE(f.modes->flightMode(99), QStringLiteral("Unknown 99"));
}

void StandardModesTest::firstReplySizesTheList()
{
    ModesFixture f;
    f.modes->request();
    // The count of 3 in this message says how many modes to wait for. With index 1 in, 2 and 3 are
    // missing, so the next two results must not end the fetch.
    f.modes->processAvailableModesMsg(modeMessage(3, 1, 1, 1));
    f.modes->gotMessage(kOk, kNoMessage);          // two still missing: asks for one
    QCOMPARE(f.completed.count(), 0);
    f.modes->processAvailableModesMsg(modeMessage(3, 2, 2, 4));
    f.modes->gotMessage(kOk, kNoMessage);          // one still missing
    QCOMPARE(f.completed.count(), 0);
    // Two of three modes are in, but a list still being collected is not shown.
    QVERIFY(!f.modes->hasModes());
    f.modes->processAvailableModesMsg(modeMessage(3, 3, 3, 5));
    f.modes->gotMessage(kOk, kNoMessage);          // nothing missing: done
    QCOMPARE(f.completed.count(), 1);
    QVERIFY(f.modes->hasModes());
    QCOMPARE(f.modes->modes().count(), 3);
    QCOMPARE(f.modes->flightMode(3), QStringLiteral("Return"));
}

void StandardModesTest::secondFetchReplacesList()
{
    // A later fetch replaces the list once it has completed.
    ModesFixture f;
    f.fetch({ modeMessage(1, 1, 7, 1) });
    QCOMPARE(f.completed.count(), 1);
    f.modes->request();
    f.modes->processAvailableModesMsg(modeMessage(1, 1, 8, 4));
    f.modes->gotMessage(kOk, kNoMessage);
    QCOMPARE(f.completed.count(), 2);
    // Custom mode 7 is gone: the new list takes the place of the old one and is not merged into
    // it.
    QCOMPARE(f.modes->modes().keys(), QList<uint32_t>({ 8 }));
    QCOMPARE(f.updated.count(), 2);
}

void StandardModesTest::emptyResultCountsAsFailure()
{
    ModesFixture f;
    f.modes->request();
    // A successful result with no mode message before it brings the fetch no further, so it counts
    // against the same limit as a missing acknowledgement. The loop stops one short of that limit,
    // to show that precisely the next result ends the fetch.
    for (int i = 0; i < StandardModes::kMaxFailuresWithoutModes - 1; i++) {
        f.modes->gotMessage(kOk, kNoMessage);
        QCOMPARE(f.completed.count(), 0);
    }
    f.modes->gotMessage(kOk, kNoMessage);
    QCOMPARE(f.completed.count(), 1);
    QVERIFY(!f.modes->hasModes());
    // requestCompleted tells that the fetch is over, with or without a list; modesUpdated is kept
    // for a new list.
    QCOMPARE(f.updated.count(), 0);
}

void StandardModesTest::giveUpWithoutAnyModeMessage()
{
    // A vehicle that never sends a mode: the fetch ends after a few attempts, not after
    // all its retries.
    ModesFixture f;
    f.modes->request();
    for (int i = 0; i < StandardModes::kMaxFailuresWithoutModes - 1; i++) {
        f.modes->gotMessage(kNoAck, kNoMessage);
    }
    QCOMPARE(f.completed.count(), 0);
    f.modes->gotMessage(kNoAck, kNoMessage);
    QCOMPARE(f.completed.count(), 1);
    QVERIFY(!f.modes->hasModes());

    // The next fetch starts with a fresh count.
    f.modes->request();
    // One failure stays below the limit. Had the count carried over from the first fetch, this one
    // would end at once and completed would be 2.
    f.modes->gotMessage(kNoAck, kNoMessage);
    QCOMPARE(f.completed.count(), 1);
}

void StandardModesTest::giveUpAfterRetriesWhenModesCame()
{
    // The vehicle does describe modes but the rest never comes: 20 retries, then the
    // 21st failure ends the fetch.
    ModesFixture f;
    f.modes->request();
    // With one of two modes in, the short limit for a vehicle that sends none no longer applies,
    // and kMaxRetries does.
    f.modes->processAvailableModesMsg(modeMessage(2, 1, 1, 1));
    for (int i = 0; i < StandardModes::kMaxRetries; i++) {
        f.modes->gotMessage(kNoAck, kNoMessage);
        QCOMPARE(f.completed.count(), 0);
    }
    f.modes->gotMessage(kNoAck, kNoMessage);
    QCOMPARE(f.completed.count(), 1);
    // The single mode that came is not offered as a list, since index 2 is still missing.
    QVERIFY(!f.modes->hasModes());
}

void StandardModesTest::failedRefetchKeepsList()
{
    ModesFixture f;
    f.fetch({ modeMessage(2, 1, 1, 1), modeMessage(2, 2, 2, 4) });
    QVERIFY(f.modes->hasModes());
    f.modes->request();
    for (int i = 0; i < StandardModes::kMaxFailuresWithoutModes; i++) {
        f.modes->gotMessage(kNoAck, kNoMessage);
    }
    // Both fetches have ended, so completed is 2, but updated stays at 1 because the second
    // brought nothing. The list in use has to stay untouched until a new one is whole.
    QCOMPARE(f.completed.count(), 2);
    QVERIFY(f.modes->hasModes());
    QCOMPARE(f.modes->modes().count(), 2);
    QCOMPARE(f.updated.count(), 1);
}

void StandardModesTest::strayModeMessageChangesNothing()
{
    ModesFixture f;
    f.fetch({ modeMessage(1, 1, 1, 1) });
    // No fetch is running, so custom mode 9 neither replaces the list nor joins it.
    f.modes->processAvailableModesMsg(modeMessage(1, 1, 9, 4));
    QCOMPARE(f.modes->modes().keys(), QList<uint32_t>({ 1 }));
    QCOMPARE(f.updated.count(), 1);
}

void StandardModesTest::standardModeNames_data()
{
    QTest::addColumn<int>("customMajor");
    QTest::addColumn<int>("customMinor");
    QTest::addColumn<int>("standardMode");
    QTest::addColumn<QString>("name");

    QTest::newRow("3.3 position")       << 3 << 3 << 1 << "Position";
    QTest::newRow("3.3 orbit")          << 3 << 3 << 2 << "Orbit";
    QTest::newRow("3.3 cruise")         << 3 << 3 << 3 << "Cruise";
    QTest::newRow("3.3 altitude")       << 3 << 3 << 4 << "Altitude";
    QTest::newRow("3.3 return")         << 3 << 3 << 5 << "Return";
    QTest::newRow("3.3 mission")        << 3 << 3 << 6 << "Mission";
    QTest::newRow("3.3 land")           << 3 << 3 << 7 << "Land";
    QTest::newRow("3.3 takeoff")        << 3 << 3 << 8 << "Takeoff";
    QTest::newRow("3.3 own name")       << 3 << 3 << 0 << "Own";
    // The names end at 8. A higher number falls back to the mode's own text, as 0 does.
    QTest::newRow("3.3 beyond table")   << 3 << 3 << 9 << "Own";
    QTest::newRow("4.0 land")           << 4 << 0 << 7 << "Land";
    // Below 3.3 a number above 5 is lowered by one: 7 becomes 6, Mission, and 9 becomes 8,
    // Takeoff. 5 is left alone, so both 5 and 6 read as Return there.
    QTest::newRow("3.2 lowered land")   << 3 << 2 << 7 << "Mission";
    QTest::newRow("3.2 lowered 9")      << 3 << 2 << 9 << "Takeoff";
    QTest::newRow("3.2 return kept")    << 3 << 2 << 5 << "Return";
    QTest::newRow("3.2 lowered 6")      << 3 << 2 << 6 << "Return";
    // An unknown version is held as -1 and so counts as older than 3.3: 7 becomes 6 here too.
    QTest::newRow("unknown version")    << -1 << -1 << 7 << "Mission";
}

void StandardModesTest::standardModeNames()
{
    QFETCH(int, customMajor);
    QFETCH(int, customMinor);
    QFETCH(int, standardMode);
    QFETCH(QString, name);

    ModesFixture f;
    // Replaces the fixture's 3.3 and has to come before the fetch, so that the mode is named under
    // the row's version.
    f.vehicle.setFirmwareCustomVersion(customMajor, customMinor, 0);
    f.fetch({ modeMessage(1, 1, 5, static_cast<uint8_t>(standardMode), "Own") });
    QCOMPARE(f.modes->flightMode(5), name);
}

void StandardModesTest::longModeNameIsBounded()
{
    ModesFixture f;
    // With 35 characters the name fills its field and no zero byte follows. The reader has to stop
    // at the field's length, or the bytes behind it would end up in the name.
    const QByteArray name(35, 'x');
    f.fetch({ modeMessage(1, 1, 5, 0, name) });
    QCOMPARE(f.modes->flightMode(5), QString::fromLatin1(name));
}

void StandardModesTest::propertiesAndLists()
{
    ModesFixture f;
    f.fetch({
        modeMessage(6, 1, 1, 0, "Manual"),
        modeMessage(6, 2, 2, 0, "Acro", MAV_MODE_PROPERTY_ADVANCED),
        modeMessage(6, 3, 3, 0, "Stabilized", MAV_MODE_PROPERTY_ADVANCED),
        modeMessage(6, 4, 4, 5),                                   // Return: never settable from the list
        modeMessage(6, 5, 5, 0, "Ready", MAV_MODE_PROPERTY_NOT_USER_SELECTABLE),
        modeMessage(6, 6, 6, 0, "Offboard"),
    });
    // Return and Ready are out because they cannot be set. Offboard and Acro are left out by name:
    // Offboard has no property at all, and Acro is missing even when advanced modes are asked for.
    // The argument thus decides on Stabilized alone.
    QCOMPARE(f.modes->flightModes(false), QStringList({ "Manual" }));
    QCOMPARE(f.modes->flightModes(true), QStringList({ "Manual", "Stabilized" }));

    uint32_t customMode = 0;
    // The look-up by name searches the whole list, not the offered one, so Return and Ready still
    // resolve to 4 and 5.
    QVERIFY(f.modes->setFlightMode(QStringLiteral("Return"), &customMode));
    QCOMPARE(customMode, 4u);
    QVERIFY(f.modes->setFlightMode(QStringLiteral("Ready"), &customMode));
    QCOMPARE(customMode, 5u);
    // Names are compared with their case, and a failed look-up leaves the output as it was, here
    // 5.
    QVERIFY(!f.modes->setFlightMode(QStringLiteral("return"), &customMode));
    QCOMPARE(customMode, 5u);
    QVERIFY(f.modes->supportedFlightMode(QStringLiteral("Offboard")));
    QVERIFY(!f.modes->supportedFlightMode(QStringLiteral("Hold")));
    QVERIFY(f.modes->modes().value(4).cannotBeSet);
    QVERIFY(f.modes->modes().value(2).advanced);
}

void StandardModesTest::duplicateNamesMadeUnique()
{
    ModesFixture f;
    f.fetch({ modeMessage(4, 1, 5, 0, "Hold"), modeMessage(4, 2, 3, 0, "Hold"), modeMessage(4, 3, 9, 0, "Hold"),
              modeMessage(4, 4, 7, 0, "Loiter") });
    // The suffixes go by ascending custom mode, not by arrival: 5 came first, yet 3 keeps the
    // plain name and 5 becomes "Hold (1)". Names have to be unique because a mode is set by its
    // name.
    QCOMPARE(f.modes->flightMode(3), QStringLiteral("Hold"));
    QCOMPARE(f.modes->flightMode(5), QStringLiteral("Hold (1)"));
    QCOMPARE(f.modes->flightMode(9), QStringLiteral("Hold (2)"));
    QCOMPARE(f.modes->flightMode(7), QStringLiteral("Loiter"));
    uint32_t customMode = 0;
    QVERIFY(f.modes->setFlightMode(QStringLiteral("Hold (1)"), &customMode));
    QCOMPARE(customMode, 5u);
}

void StandardModesTest::boatOverrides()
{
    ModesFixture f(MAV_TYPE_SURFACE_BOAT);
    f.fetch({
        modeMessage(4, 1, 1, 0, "Acro", MAV_MODE_PROPERTY_ADVANCED | MAV_MODE_PROPERTY_NOT_USER_SELECTABLE),
        modeMessage(4, 2, 2, 1, QByteArray(), MAV_MODE_PROPERTY_ADVANCED),   // Position
        modeMessage(4, 3, 3, 4),                                             // Altitude
        modeMessage(4, 4, 4, 0, "Land"),
    });
    // On a boat the mode's name outweighs the flags it was sent with. Acro loses both of its flags
    // and Position loses advanced, while Altitude and Land, sent without flags, can no longer be
    // set.
    QVERIFY(!f.modes->modes().value(1).advanced);
    QVERIFY(!f.modes->modes().value(1).cannotBeSet);
    QVERIFY(!f.modes->modes().value(2).advanced);
    QVERIFY(f.modes->modes().value(3).cannotBeSet);
    QVERIFY(f.modes->modes().value(4).cannotBeSet);
    // "Acro" stays out of the boat's list even when it may be set.
    QCOMPARE(f.modes->flightModes(false), QStringList({ "Position" }));
}

void StandardModesTest::roverListIsManual()
{
    ModesFixture f(MAV_TYPE_GROUND_ROVER);
    f.fetch({ modeMessage(2, 1, 1, 1), modeMessage(2, 2, 2, 0, "Hold") });
    // No announced mode is called "Manual": this list is fixed for a rover, whereas the joystick
    // list still comes from the vehicle's modes.
    QCOMPARE(f.modes->flightModes(true), QStringList({ "Manual" }));
    QCOMPARE(f.modes->joystickFlightModes(true), QStringList({ "Position", "Hold" }));
}

void StandardModesTest::joystickList()
{
    ModesFixture f;
    f.fetch({
        modeMessage(8, 1, 1, 0, "Termination"),
        modeMessage(8, 2, 2, 5, QByteArray(), MAV_MODE_PROPERTY_ADVANCED),   // Return, kept though advanced
        modeMessage(8, 3, 3, 0, "Hold", MAV_MODE_PROPERTY_ADVANCED),
        modeMessage(8, 4, 4, 0, "Stabilized", MAV_MODE_PROPERTY_ADVANCED),
        modeMessage(8, 5, 5, 0, "Mode not available"),
        modeMessage(8, 6, 6, 0, "Ready", MAV_MODE_PROPERTY_NOT_USER_SELECTABLE),
        modeMessage(8, 7, 7, 8),                                             // Takeoff: not settable, still listed
        modeMessage(8, 8, 8, 0, "Offboard"),
    });
    // Termination, "Mode not available", Ready and Offboard are in neither list. Return and Hold
    // pass although they are advanced; Stabilized has to be asked for.
    QCOMPARE(f.modes->joystickFlightModes(false), QStringList({ "Return", "Hold", "Takeoff" }));
    QCOMPARE(f.modes->joystickFlightModes(true), QStringList({ "Return", "Hold", "Stabilized", "Takeoff" }));
}

void StandardModesTest::vehicleUsesStandardModes()
{
    ModesFixture f;
    // Read before the fetch, while the vehicle still answers from its firmware plugin, to compare
    // with the answers afterwards.
    const QString pluginMode = f.vehicle.flightMode();
    const QStringList pluginModes = f.vehicle.firmwarePlugin()->flightModes(&f.vehicle);
    QSignalSpy modesChanged(&f.vehicle, &Vehicle::flightModesChanged);
    QSignalSpy appModes(&f.vehicle, &Vehicle::appModesAvailableChanged);
    f.fetch({ modeMessage(2, 1, 0, 0, "Idle Mode"), modeMessage(2, 2, 2, 1) });
    QCOMPARE(modesChanged.count(), 1);
    QCOMPARE(appModes.count(), 1);
    QVERIFY(f.vehicle.flightMode() != pluginMode);
    QCOMPARE(f.vehicle.flightMode(), QStringLiteral("Idle Mode"));     // custom mode 0 of the fresh vehicle
    QCOMPARE(f.vehicle.flightModes(), QStringList({ "Idle Mode", "Position" }));
    // The count stays the firmware's, whatever the vehicle announces.
    QVERIFY(pluginModes.count() != f.vehicle.flightModes().count());
    // The check before this one makes sure that the two counts differ; with equal counts this
    // comparison would hold for either source.
    QCOMPARE(f.vehicle.numberFlightModes(), pluginModes.count());

    // Setting a mode by its name gives its number with the custom-mode flag.
    uint8_t baseMode = 0;
    uint32_t customMode = 0;
    QVERIFY(f.vehicle._setFlightModeCustom(QStringLiteral("Position"), &baseMode, &customMode));
    QCOMPARE(int(baseMode), int(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED));
    QCOMPARE(customMode, 2u);
    // A name outside the announced list is refused.
    QVERIFY(!f.vehicle._setFlightModeCustom(QStringLiteral("Mission"), &baseMode, &customMode));
}

void StandardModesTest::vehicleWithoutStandardModesAsksPlugin()
{
    ModesFixture f;
    QVERIFY(!f.modes->hasModes());
    // Both pairs start from the same values, so the comparisons at the end also hold the vehicle
    // to the plugin's behaviour when the name is not resolved: whatever one leaves untouched, the
    // other must too.
    uint8_t pluginBase = 0xAA, base = 0xAA;
    uint32_t pluginCustom = 0xAAAA, custom = 0xAAAA;
    const QStringList pluginModes = f.vehicle.firmwarePlugin() ? f.vehicle.firmwarePlugin()->flightModes(&f.vehicle) : QStringList();
    QCOMPARE(f.vehicle.flightModes(), pluginModes);
    const QString name = pluginModes.isEmpty() ? QStringLiteral("Position") : pluginModes.first();
    const bool pluginResolves = f.vehicle.firmwarePlugin() && f.vehicle.firmwarePlugin()->setFlightMode(name, &pluginBase, &pluginCustom);
    QCOMPARE(f.vehicle._setFlightModeCustom(name, &base, &custom), pluginResolves);
    QCOMPARE(int(base), int(pluginBase));
    QCOMPARE(custom, pluginCustom);
}

// Runs the tests under a QCoreApplication, without a window system. The include after it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(StandardModesTest)
#include "tst_StandardModes.moc"
