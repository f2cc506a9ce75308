// Against the PX4 autopilot kit: the vehicle-side peer names the autopilot's own ground
// port as the vehicle's MAVLink endpoint, so the link the front end opens for the paired
// vehicle is the only way the station reaches the autopilot; the autopilot's vehicle
// becomes the active one there, and its address is the link's; a camera of that vehicle
// takes its definition file from the radio's best download address. Runs itself again in a
// network namespace of its own; skips without the kit.
#include <QtTest>

#include "FakePeer.h"
#include "FrontEndFixture.h"
#include "CustomFirmwarePlugin.h"
#include "LinkInterface.h"
#include "OrvCameraControl.h"
#include "Px4Kit.h"
#include "Vehicle.h"
#include "VehicleAddress.h"

class ConnectionManagerPX4SitlTest : public QObject
{
    Q_OBJECT
private slots:
    void kitVehicleBecomesActiveThroughTheRadio();
};

void ConnectionManagerPX4SitlTest::kitVehicleBecomesActiveThroughTheRadio()
{
    PX4KIT_IN_OWN_NAMESPACE(90000);
    QTemporaryDir work;
    Px4Kit kit(work.path());
    QString error;
    // The autopilot's ground link sends to a port nobody hears: only the radio's link
    // reaches it.
    QVERIFY2(kit.start(&error, QStringLiteral("sihsim_quadx"), 14999), qPrintable(error));
    const int vehiclePort = 18570 + kit.instance();

    // The front end goes before the link manager it uses.
    VehicleFixture fixture;
    FrontEndFixture h;
    h.writeStoredSettings(QStringLiteral(R"({"machine_name":"GCS","link_layer":"udp","configuration_file":"%1","drivers":[)"
                                       R"({"type":"Generic","name":"Generic","ip":"127.0.0.5","download_bandwidth":10}]})")
                              .arg(h.dir.filePath(QStringLiteral("pairing.json"))));
    h.useConnectionManager.setRawValue(true);
    QVERIFY(h.start(&fixture));
    QConnectionManager& m = *h.manager;
    QTRY_VERIFY_WITH_TIMEOUT(m.isDriverInstanceConnected(1), 5000);

    vorlink_test::FakePeer::Options options;
    options.response_extras["mavlink_endpoint"] = "127.0.0.1:" + std::to_string(vehiclePort);
    vorlink_test::FakePeer peer(options);
    m.startPairing();
    QTRY_VERIFY_WITH_TIMEOUT(m.unpairedDeviceObjects().count() == 1, 8000);
    m.pairToDevice(QStringLiteral("Vehicle1"));
    QTRY_COMPARE_WITH_TIMEOUT(m.pairingStatusStr(), QStringLiteral("Connected"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m.connectedLinkEndpoints(), QStringList{QStringLiteral("127.0.0.1:%1").arg(vehiclePort)}, 5000);

    // The station's heartbeats go out on the radio's link; the autopilot answers there.
    Vehicle* vehicle = fixture.waitForVehicle(kit.systemId(), 20000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.activeVehicle(), vehicle, 5000);
    QCOMPARE(vehicle->priorityLink(), m.connectedLink(m.connectedLinkEndpoints().first()));
    // The vehicle's address is that of the radio's link, as the rest of the program reads it.
    QVERIFY(!vehicle->priorityLink()->targetEndpoint().isEmpty());
    QCOMPARE(m.getEndpointIP(), vehicle->priorityLink()->targetEndpoint());
    QCOMPARE(endpointHost(m.getEndpointIP()), QStringLiteral("127.0.0.1"));
    QCOMPARE(vehicleNetworkAddress(vehicle), endpointHost(m.getEndpointIP()));

    // A camera of the vehicle fetches its definition file from the radio's best
    // address for downloads, not from the address the camera reported.
    QCOMPARE(vehicle->name(), QStringLiteral("Vehicle1"));
    mavlink_camera_information_t info {};
    const QByteArray reported("http://10.1.2.3/camera.xml");
    memcpy(info.cam_definition_uri, reported.constData(), size_t(reported.size()));
    CustomFirmwarePlugin plugin;
    {
        std::unique_ptr<OrvCameraControl> camera(plugin.createCameraControl(&info, vehicle, MAV_COMP_ID_CAMERA, nullptr));
        QVERIFY(camera);
        QCOMPARE(QString::fromLatin1(camera->info().cam_definition_uri,
                                     int(qstrnlen(camera->info().cam_definition_uri, sizeof(info.cam_definition_uri)))),
                 QStringLiteral("http://127.0.0.20/camera.xml"));
    }

    // Disconnected by the operator: the link closes and the vehicle goes.
    m.disconnectDevice(QStringLiteral("Vehicle1"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.manager.vehicles()->count() == 0, 15000);
    m.shutdown();
    kit.stop();
}

QTEST_GUILESS_MAIN(ConnectionManagerPX4SitlTest)
#include "tst_ConnectionManagerPX4Sitl.moc"
