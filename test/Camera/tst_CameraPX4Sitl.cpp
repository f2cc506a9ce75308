#include "CameraStick.h"
#include "FakeFtpServer.h"
#include "Px4Kit.h"

#include <QFile>

// A MAVLink camera behind the PX4 autopilot kit (../shared/px4-sitl, SIH quadrotor). PX4
// has no camera of its own: the fake camera stands on the kit's payload link (the fake
// binds 127.0.0.1:14030+N, where the link sends from 14280+N), with the autopilot's
// system id and component 100. The kit forwards the camera's messages to the station
// and routes the station's messages for component 100 back to it, so the station sees
// one vehicle with one camera over its single link to the autopilot. Each case runs
// itself again in a network namespace of its own (UDP 14550 meets nothing else there);
// it skips without the kit or where no namespace can be made. A button of an SDL virtual
// stick takes a photo the same way.
class CameraPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cameraBehindTheAutopilot();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void CameraPX4SitlTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    QVERIFY(VirtualPad::startSdl());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void CameraPX4SitlTest::cameraBehindTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    const int instance = _kit->instance();
    const int sysId = _kit->systemId();

    // The station: its camera settings in a folder of the test, the real command
    // time-outs (the camera answers through the autopilot).
    CameraStation s(static_cast<uint8_t>(sysId));
    s.f.protocol.setCommandTimeouts(500, 3000, 6000);
    // A stick the station uses for this vehicle.
    CameraStick stick(s);
    Joystick* joystick = stick.attach();
    QVERIFY(joystick);
    QVERIFY(s.f.listenForAutopilot(14550));
    s.vehicle = s.f.waitForVehicle(sysId, 20000);
    QVERIFY2(s.vehicle, "no heartbeat from the autopilot");

    // The camera on the kit's payload link.
    QVERIFY2(s.standOnKitPayloadLink(instance, sysId) >= 0, "the payload link's port is taken");
    FakeFtpServer ftp(&s.fake, MAV_COMP_ID_CAMERA);
    QFile definition(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/testcam.xml"));
    QVERIFY(definition.open(QIODevice::ReadOnly));
    const QByteArray body = definition.readAll();
    ftp.addFile(QStringLiteral("testcam.xml"), body);
    serveTestCameraValues(*s.paramExt);
    s.camera->setDefinitionUri("mavlinkftp://testcam.xml", 12);
    s.camera->startHeartbeats(1000);

    // Found through the autopilot: one camera, on component 100 of the autopilot's system.
    OrvCameraControl* camera = s.waitForCamera(30000);
    QVERIFY2(camera, "the camera behind the autopilot was not found");
    QCOMPARE(camera->compID(), int(MAV_COMP_ID_CAMERA));
    QCOMPARE(s.manager()->cameras()->count(), 1);

    // Its definition comes over MAVLink FTP through the autopilot, then its parameters
    // over PARAM_EXT.
    QTRY_VERIFY_WITH_TIMEOUT(testCameraDefinitionLoaded(s.vehicle, camera), 90000);
    qInfo() << "Definition loaded over the autopilot's payload link:" << ftp.requestCount(MavlinkFTP::kCmdOpenFileRO)
            << "open(s)," << ftp.requests().count() << "file transfer requests";
    QCOMPARE(camera->modelName(), QStringLiteral("Skyloom Test 4K"));
    QCOMPARE(camera->version(), 12);
    QVERIFY(ftp.requestCount(MavlinkFTP::kCmdOpenFileRO) >= 1);
    QFile cache(camera->cacheFile());
    QVERIFY2(cache.open(QIODevice::ReadOnly), qPrintable(camera->cacheFile()));
    QCOMPARE(cache.readAll(), body);
    QCOMPARE(camera->activeSettings(), QStringList({ "CAM_EXPMODE", "CAM_EV", "CAM_PHOTOFMT", "CAM_PHOTOQUAL",
                                                     "CAM_IMGDEST", "CAM_LASER", "CAM_VND_1" }));

    // A photo: the capture command reaches the camera, its CAMERA_IMAGE_CAPTURED comes back
    // and lands in the photo log kept for this vehicle's camera.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 15000);
    const int logged = camera->photoLogSize();
    QVERIFY(camera->takePhoto());
    QTRY_COMPARE_WITH_TIMEOUT(s.camera->imageCount(), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), logged + 1, 15000);
    const FakeVehicle::ReceivedCommand capture = s.camera->commands(MAV_CMD_IMAGE_START_CAPTURE).first();
    QCOMPARE(int(capture.targetSystem), sysId);
    QCOMPARE(int(capture.targetComponent), int(MAV_COMP_ID_CAMERA));
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 15000);
    const QString logKey = QStringLiteral("photoLog_%1_%2").arg(sysId).arg(int(MAV_COMP_ID_CAMERA));
    QTRY_COMPARE_WITH_TIMEOUT(QSettings().value(logKey).toStringList().count(), logged + 1, 30000);

    // The stick's button bound to "Trigger Camera" takes the next one through the autopilot.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 15000);
    QTRY_VERIFY(joystick->isRunning());
    joystick->setButtonAction(0, QStringLiteral("Trigger Camera"), true);
    stick.click();
    QTRY_COMPARE_WITH_TIMEOUT(s.camera->imageCount(), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), logged + 2, 15000);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());

    // The autopilot is not a camera.
    QCOMPARE(s.manager()->cameras()->count(), 1);
    _kit->stop();
}

QTEST_GUILESS_MAIN(CameraPX4SitlTest)
#include "tst_CameraPX4Sitl.moc"
