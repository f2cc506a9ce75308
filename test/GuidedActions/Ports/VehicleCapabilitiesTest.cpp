/*
 * Reads the capability flags of fake PX4 vehicles through VehicleCapabilities and the adapter that
 * QML sees. Each data row connects its own vehicle, waits until it is known and compares the
 * flags, of which only take-off differs between the kinds. A separate test covers null input at
 * each level: the factory, the object itself and the adapter.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"

using guided_actions::VehicleCapabilities;
using guided_actions::VehicleCapabilitiesUiAdapter;
using Code = guided_actions::Error::Code;

// The capability flags of PX4 vehicles of several kinds, over the fake autopilot on
// UDP loopback, and their QML face.
class VehicleCapabilitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nullVehicle();
    void flagsByKind_data();
    void flagsByKind();
};

void VehicleCapabilitiesTest::initTestCase()
{
    // Being static, the factory outlives this function and still exists when the tests connect
    // their vehicles.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void VehicleCapabilitiesTest::nullVehicle()
{
    // The factory function reports null as an error value, while direct construction below logs a
    // critical message and yields an object whose flags read false.
    const auto capabilities = VehicleCapabilities::createShared(nullptr);
    QVERIFY(!capabilities);
    QCOMPARE(capabilities.error().toString(), util::Error(Code::VehicleIsNull).toString());

    // The expectation must be set before the call that logs. Qt also fails the test if the message
    // never comes.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("VehicleCapabilities.*vehicle is null"));
    auto direct = QSharedPointer<VehicleCapabilities>::create(nullptr);
    QVERIFY(!direct->guidedModeSupported());
    QVERIFY(!direct->takeoffVehicleSupported());

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("VehicleCapabilitiesUiAdapter.*capabilities is null"));
    // The braces matter: with round brackets this line would declare a function.
    VehicleCapabilitiesUiAdapter adapter{QSharedPointer<VehicleCapabilities>()};
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("orbitModeSupported.*capabilities is null"));
    QVERIFY(!adapter.orbitModeSupported());
}

void VehicleCapabilitiesTest::flagsByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("takeoff");

    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("fixed wing") << int(MAV_TYPE_FIXED_WING) << true;
    QTest::newRow("ground rover") << int(MAV_TYPE_GROUND_ROVER) << false;
}

void VehicleCapabilitiesTest::flagsByKind()
{
    QFETCH(int, type);
    QFETCH(bool, takeoff);

    VehicleFixture f;
    // The system id 5 must match the one passed to waitForVehicle below.
    FakeVehicle fake(5, 1);
    fake.setVehicleType(static_cast<MAV_TYPE>(type), MAV_AUTOPILOT_PX4);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(5);
    QVERIFY(vehicle);

    auto created = VehicleCapabilities::createShared(vehicle);
    QVERIFY(created);
    QSharedPointer<VehicleCapabilities> capabilities = *created;
    VehicleCapabilitiesUiAdapter adapter(capabilities);
    QSignalSpy changed(&adapter, &VehicleCapabilitiesUiAdapter::capabilitiesChanged);

    QVERIFY(adapter.guidedModeSupported());
    QVERIFY(adapter.pauseVehicleSupported());
    QVERIFY(adapter.orbitModeSupported());
    QVERIFY(adapter.figureEightSupported());
    QCOMPARE(adapter.takeoffVehicleSupported(), takeoff);
    // The autopilot's version (with its capability bits) arrives after the first heartbeat.
    if (!vehicle->capabilityBitsKnown()) {
        // The wait applies only while the bits are unknown. Had they arrived before the spy was
        // attached, no signal might follow and the wait would run out.
        QTRY_VERIFY(changed.count() > 0);
    }
}

QTEST_GUILESS_MAIN(VehicleCapabilitiesTest)
#include "VehicleCapabilitiesTest.moc"
