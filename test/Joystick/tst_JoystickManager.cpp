// The joystick manager: which joystick is active, what the settings keep of the
// choice, hot-plug of SDL virtual devices, polling as the active vehicle comes and
// goes, and joystick support started and listed through the vehicles' host (the core
// plugin in the program).

#include <QSignalSpy>
#include <QtTest>

#include "FakeParameterServer.h"
#include "Joystick/JoystickManager.h"
#include "JoystickComponent.h"
#include "JoystickTestSupport.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "VehicleTestSupport.h"
#include "VirtualPad.h"

namespace {

// Runs a JoystickManager against virtual SDL devices and checks which joystick it makes active and
// what it writes to the settings. Tests attach their pads, build the manager, call setServices()
// and then init(), which does the first discovery. Later changes, such as a pad attached or
// detached, reach the manager through the event loop, so they are awaited with the QTRY macros.
// The stored choice is shared between tests through the settings, and cleanup() clears it after
// each one. JoystickHost stands between the manager and SDL where a test needs support refused or
// an empty list.
VirtualPad::Shape stick()
{
    return VirtualPad::Shape::plainStick();
}

// Looks through the manager's current list and returns null when no name matches. The name is the
// one the manager shows, so the second of two equal devices is found as "Twin 1".
Joystick* joystickNamed(const JoystickManager& manager, const QString& name)
{
    for (const QVariant& joystick : manager.joysticks()) {
        if (joystick.value<Joystick*>()->name() == name) {
            return joystick.value<Joystick*>();
        }
    }
    return nullptr;
}

// A host that may refuse joystick support or list no joysticks, and counts the calls.
class JoystickHost : public RecordingVehicleHost
{
public:
    // Counts the call before deciding, so a refusal is counted too. With startSupport false the
    // base class is not called at all.
    bool initJoysticks() override
    {
        initCalls++;
        return startSupport && VehicleHost::initJoysticks();
    }
    // With listNone set, the answer is an empty map and the base class is not asked, even though
    // SDL has devices.
    QMap<QString, Joystick*> discoverJoysticks(MultiVehicleManager* manager) override
    {
        discoverCalls++;
        return listNone ? QMap<QString, Joystick*>() : VehicleHost::discoverJoysticks(manager);
    }

    // With these defaults the host behaves like its base class and only counts.
    bool startSupport = true;
    bool listNone = false;
    int  initCalls = 0;
    int  discoverCalls = 0;
};

// Reads the settings afresh on each call, so it sees what the manager has written by then. A
// missing key gives an empty string.
QString storedActive()
{
    QSettings settings;
    return settings.value(QStringLiteral("JoystickManager/ActiveJoystick")).toString();
}

} // namespace

class JoystickManagerTest : public QObject
{
    Q_OBJECT

private slots:
    // If SDL does not start, this check fails and Qt Test skips the test functions.
    void initTestCase() { QVERIFY(VirtualPad::startSdl()); }
    void cleanup();

    void firstByNameWithoutAStoredChoice();
    void storedChoiceWinsWhileConnected();
    void unpluggingTheOnlyJoystick();
    void hotPlugFindsNewDevices();
    void choosingTheActiveAgainChangesNothing();
    void identicalJoysticksSurviveRediscovery();
    void pollsWhileAVehicleIsActive();
    void supportRefusedByTheHost();
    void joysticksAsTheHostListsThem();
};

// Runs after each test, also after a failed one. Without it, the active joystick stored by one
// test would be the preferred one in the next.
void JoystickManagerTest::cleanup()
{
    JoystickTestEnvironment::clearSettings();
}

// With nothing stored, the first joystick by name becomes active.
void JoystickManagerTest::firstByNameWithoutAStoredChoice()
{
    VehicleFixture f;
    // B is attached before A, so the order of the devices and the order of the names differ. A
    // result of "A stick" can then only come from the names.
    VirtualPad b, a;
    QVERIFY(b.attach(QStringLiteral("B stick"), stick()));
    QVERIFY(a.attach(QStringLiteral("A stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    // The services are set before init(), which already needs them to discover the joysticks.
    manager.setServices(&f.manager);
    manager.init();
    QCOMPARE(manager.joystickNames(), QStringList({ "A stick", "B stick" }));
    QCOMPARE(manager.activeJoystickName(), QStringLiteral("A stick"));
    // The manager stores its own pick as well, not just a choice made by the user.
    QCOMPARE(storedActive(), QStringLiteral("A stick"));
    QVERIFY(manager.joystickComponent());
    QVERIFY(manager.joystickComponent()->enabled());
}

void JoystickManagerTest::storedChoiceWinsWhileConnected()
{
    VehicleFixture f;
    // Written before init(), which reads the stored name. "B stick" is not the first by name, so
    // it becomes active only because of this entry.
    QSettings().setValue(QStringLiteral("JoystickManager/ActiveJoystick"), QStringLiteral("B stick"));
    VirtualPad a, b;
    QVERIFY(a.attach(QStringLiteral("A stick"), stick()));
    QVERIFY(b.attach(QStringLiteral("B stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    QCOMPARE(manager.activeJoystickName(), QStringLiteral("B stick"));
    // A QPointer turns null when its object is deleted, which is how the test sees the unplugged
    // joystick go.
    QPointer<Joystick> released(manager.activeJoystick());

    // B goes: A takes over and becomes the stored choice, so B coming back stays second.
    QSignalSpy active(&manager, &JoystickManager::activeJoystickNameChanged);
    b.detach();
    QTRY_COMPARE(manager.activeJoystickName(), QStringLiteral("A stick"));
    QCOMPARE(storedActive(), QStringLiteral("A stick"));
    QTRY_VERIFY(!released);     // the unplugged joystick goes without waiting on it
    QVERIFY(b.attach(QStringLiteral("B stick"), stick()));
    // Waiting for both names first makes sure the returned pad has been noticed. Without this, the
    // check below could pass before anything had happened.
    QTRY_COMPARE(manager.joystickNames().size(), 2);
    QCOMPARE(manager.activeJoystickName(), QStringLiteral("A stick"));
}

void JoystickManagerTest::unpluggingTheOnlyJoystick()
{
    VehicleFixture f;
    VirtualPad only;
    QVERIFY(only.attach(QStringLiteral("Only stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    QVERIFY(manager.activeJoystick());
    // The spies are made after init(), so the signals of the first discovery are not in their
    // counts.
    QSignalSpy name(&manager, &JoystickManager::activeJoystickNameChanged);
    QSignalSpy available(&manager, &JoystickManager::availableJoysticksChanged);
    QSignalSpy active(&manager, &JoystickManager::activeJoystickChanged);
    only.detach();
    QTRY_VERIFY(!manager.activeJoystick());
    // One change of name, and the new name is empty because no joystick is left to take over.
    QCOMPARE(name.count(), 1);
    QCOMPARE(name.first().first().toString(), QString());
    // Only a lower bound: the list may be announced more than once for one unplugged device.
    QVERIFY(available.count() >= 1);
    QCOMPARE(active.count(), 1);
    QVERIFY(manager.joysticks().isEmpty());
    // The component stays when the last joystick goes, but it is disabled.
    QVERIFY(!manager.joystickComponent()->enabled());
}

void JoystickManagerTest::hotPlugFindsNewDevices()
{
    VehicleFixture f;
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    // Starting without a device is a normal case: the list is empty and there is no warning to
    // expect.
    QVERIFY(manager.joystickNames().isEmpty());
    QSignalSpy active(&manager, &JoystickManager::activeJoystickChanged);
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Late stick"), stick()));
    QTRY_COMPARE(manager.activeJoystickName(), QStringLiteral("Late stick"));
    // The signal comes once, for the change from no joystick to the new one.
    QCOMPARE(active.count(), 1);
}

// Two joysticks of one name and a third plugged in: the manager keeps the objects it had,
// instead of making the second anew and leaving the old one (and its SDL handle) behind.
void JoystickManagerTest::identicalJoysticksSurviveRediscovery()
{
    VehicleFixture f;
    VirtualPad a, b;
    QVERIFY(a.attach(QStringLiteral("Twin"), stick()));
    QVERIFY(b.attach(QStringLiteral("Twin"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    // Names are the keys of the joystick map, so the second device of the same name gets a number
    // added.
    QCOMPARE(manager.joystickNames(), QStringList({ "Twin", "Twin 1" }));
    // QPointers and not plain pointers: if the manager deleted an object and made a new one, these
    // would be null and the comparisons below would fail.
    QPointer<Joystick> first(joystickNamed(manager, QStringLiteral("Twin")));
    QPointer<Joystick> second(joystickNamed(manager, QStringLiteral("Twin 1")));
    QVERIFY(first && second);
    VirtualPad other;
    QVERIFY(other.attach(QStringLiteral("Other"), stick()));
    // The third name shows that rediscovery has run; only then does comparing the objects mean
    // anything.
    QTRY_COMPARE(manager.joystickNames().size(), 3);
    QCOMPARE(joystickNamed(manager, QStringLiteral("Twin")), first.data());
    QCOMPARE(joystickNamed(manager, QStringLiteral("Twin 1")), second.data());
}

void JoystickManagerTest::choosingTheActiveAgainChangesNothing()
{
    VehicleFixture f;
    VirtualPad a, b;
    QVERIFY(a.attach(QStringLiteral("A stick"), stick()));
    QVERIFY(b.attach(QStringLiteral("B stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    QSignalSpy active(&manager, &JoystickManager::activeJoystickChanged);
    // Setting the joystick that is already active must not emit the signal again.
    manager.setActiveJoystick(manager.activeJoystick());
    QCOMPARE(active.count(), 0);
    // Has to come before the call that logs the warning. The test also fails if the warning does
    // not appear.
    QTest::ignoreMessage(QtWarningMsg, "Set active not in map \"C stick\"");
    QVERIFY(!manager.setActiveJoystickName(QStringLiteral("C stick")));
    QVERIFY(manager.setActiveJoystickName(QStringLiteral("B stick")));
    // Covers all three calls since the spy was made: the same joystick and the unknown name add
    // nothing, "B stick" adds one.
    QCOMPARE(active.count(), 1);
    QCOMPARE(storedActive(), QStringLiteral("B stick"));
}

// Takes a vehicle from connection to ready, and checks that the joystick thread runs only while
// the vehicle is active.
void JoystickManagerTest::pollsWhileAVehicleIsActive()
{
    VehicleFixture f;
    FakeVehicle fake(1, 1);
    FakeParameterServer server(&fake);
    server.addGeneratedParameters(1, 20);
    // A temporary directory keeps this cache apart from any other on the machine. It is declared
    // before the cache, so it is removed after the cache is gone.
    QTemporaryDir cacheDir;
    ParameterCache cache(QDir(cacheDir.path()), 10);

    QSettings settings;
    for (const auto& entry : QList<QPair<QString, QVariant>>({ { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 },
                                                               { "PitchAxis", 1 }, { "YawAxis", 2 }, { "ThrottleAxis", 3 } })) {
        // The keys carry the device name, so it must match the one given to attach() below. They
        // are written before init(), so that the joystick finds itself enabled, calibrated and
        // with its four axes assigned when it is created.
        settings.setValue(QStringLiteral("Joysticks/Vehicle stick/") + entry.first, entry.second);
    }
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Vehicle stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    Joystick* joystick = manager.activeJoystick();
    QVERIFY(joystick);
    // Enabled and calibrated is not enough to start polling while there is no active vehicle.
    QVERIFY(!joystick->isRunning());

    int controls = 0;
    // The comparison adds 1 for each manual control message and 0 for the others.
    connect(&fake, &FakeVehicle::messageReceived, this, [&](int, mavlink_message_t message) {
        controls += message.msgid == MAVLINK_MSG_ID_MANUAL_CONTROL;
    });
    QVERIFY(f.connectVehicle(fake, QStringLiteral("joystick")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    // The cache is set before checkParamCache() is called, so that the check uses the one in the
    // temporary directory.
    vehicle->parameterManager()->setParameterCache(&cache);
    vehicle->parameterManager()->checkParamCache(0);
    // The vehicle is valid only after its parameters have arrived, hence the longer limit of 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    QTRY_VERIFY(joystick->isRunning());
    // A running thread alone does not prove that stick values get through, so the test also waits
    // for a message at the fake vehicle.
    QTRY_VERIFY(controls > 0);

    // The vehicle goes: polling stops.
    f.manager.setActiveVehicle(nullptr);
    // The thread ends some time after the call, so its end is awaited.
    QTRY_VERIFY(!joystick->isRunning());
}

// Without joystick support from the host the manager stays empty for the run, though
// SDL sees a device, and asks for no list.
void JoystickManagerTest::supportRefusedByTheHost()
{
    VehicleFixture f;
    // The host is not passed to the manager. It only has to exist before init(), and its counters
    // then show that it was asked.
    JoystickHost host;
    host.startSupport = false;
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Refused stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    QCOMPARE(host.initCalls, 1);
    // After a refusal, init() does not go on to ask for joysticks.
    QCOMPARE(host.discoverCalls, 0);
    QVERIFY(manager.joysticks().isEmpty());
    QVERIFY(!manager.activeJoystick());
}

// The joysticks are those the host lists, at the start and after each device that comes.
void JoystickManagerTest::joysticksAsTheHostListsThem()
{
    VehicleFixture f;
    JoystickHost host;
    host.listNone = true;
    VirtualPad first;
    QVERIFY(first.attach(QStringLiteral("First stick"), stick()));
    JoystickManager manager(nullptr, nullptr);
    manager.setServices(&f.manager);
    manager.init();
    QCOMPARE(host.initCalls, 1);
    // The empty list came from the host and not from a skipped discovery, as the count of one
    // shows.
    QCOMPARE(host.discoverCalls, 1);
    QVERIFY(manager.joysticks().isEmpty());

    // The host lists them again: the next device that comes brings both.
    host.listNone = false;
    VirtualPad second;
    QVERIFY(second.attach(QStringLiteral("Second stick"), stick()));
    // Only the second pad is new, yet both names appear, because each discovery asks for the whole
    // list again.
    QTRY_COMPARE(manager.joystickNames(), QStringList({ "First stick", "Second stick" }));
    // One call from init() and at least one for the new device. The number is not fixed, as one
    // device may cause several.
    QVERIFY(host.discoverCalls >= 2);
    // Support is started once; later discoveries do not start it again.
    QCOMPARE(host.initCalls, 1);
}

// No window is needed here, so a core application is enough. It still provides the event loop that
// the QTRY macros run while they wait.
QTEST_GUILESS_MAIN(JoystickManagerTest)
#include "tst_JoystickManager.moc"
