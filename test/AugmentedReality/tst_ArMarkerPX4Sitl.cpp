// Markers projected into the picture of a camera on the gimbal of the PX4 autopilot kit
// (../shared/px4-sitl, SIH quadrotor): PX4's gimbal module (MAVLink input, AUX output)
// is the gimbal manager, and a fake camera stands on the kit's payload link (component
// 100, as in the camera test). As the station points the gimbal, a marker in front of
// the vehicle moves in the picture where the reprojection puts it for the vehicle's
// position and the gimbal's attitude. The case runs itself again in a network namespace
// of its own; it skips without the kit or where no namespace can be made.

#include "ArMarkerController.h"
#include "CameraTestSupport.h"
#include "GeoToImage.h"
#include "GimbalManager.h"
#include "GimbalSettings.h"
#include "Px4Kit.h"

#include <QtTest>

#include <cmath>

class ArMarkerPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void markerFollowsTheGimbal();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void ArMarkerPX4SitlTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void ArMarkerPX4SitlTest::markerFollowsTheGimbal()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    const int instance = _kit->instance();
    const int sysId = _kit->systemId();

    CameraStation s(static_cast<uint8_t>(sysId));
    s.f.protocol.setCommandTimeouts(500, 3000, 6000);
    ArMarkerController::Environment env;
    env.vehicles = &s.f.manager;
    env.markerFilterTime = s.settings.gimbalSettings()->markerFilterTime();
    env.showMarkersInVideo = s.settings.appSettings()->showMarkersInVideo();
    env.showMarkersInVideo->setRawValue(true);
    ArMarkerController controller(env);

    QVERIFY(s.f.listenForAutopilot(14550));
    s.vehicle = s.f.waitForVehicle(sysId, 20000);
    QVERIFY2(s.vehicle, "no heartbeat from the autopilot");
    QTRY_VERIFY_WITH_TIMEOUT(controller.projectionRunning(), 10000);

    QVERIFY2(s.standOnKitPayloadLink(instance, sysId) >= 0, "the payload link's port is taken");
    s.camera->startHeartbeats(1000);
    OrvCameraControl* camera = s.waitForCamera(30000);
    QVERIFY2(camera, "the camera behind the autopilot was not found");
    QTRY_VERIFY_WITH_TIMEOUT(camera->currentFov().width() > 1 && camera->currentFov().height() > 1, 30000);

    for (const auto& command : QList<QPair<QString, QStringList>>{
             { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_IN"), QStringLiteral("4") } },
             { QStringLiteral("param"), { QStringLiteral("set"), QStringLiteral("MNT_MODE_OUT"), QStringLiteral("0") } },
             { QStringLiteral("gimbal"), { QStringLiteral("start") } } }) {
        int exitCode = -1;
        const QString out = _kit->command(command.first, command.second, 10000, &exitCode);
        QVERIFY2(exitCode == 0, qPrintable(command.second.join(QLatin1Char(' ')) + QStringLiteral(": ") + out));
    }
    GimbalManager* gimbal = s.vehicle->gimbalManager();
    QTRY_VERIFY_WITH_TIMEOUT(gimbal->hasGimbal() && gimbal->absoluteOrientation(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(s.vehicle->coordinate().isValid(), 60000);

    // A marker 200 m ahead of the vehicle's heading, 40 m below it.
    const QGeoCoordinate vehicleAt = s.vehicle->coordinate();
    const double heading = s.vehicle->heading()->rawValue().toDouble();
    QGeoCoordinate target = vehicleAt.atDistanceAndAzimuth(200, heading);
    target.setAltitude(vehicleAt.altitude() - 40);
    controller.addCoTMarker(QStringLiteral("Ahead"), QStringLiteral("ahead"), OrvaneQmlGlobal::Hostile, QString(), target);
    ArMarker* marker = controller.getModel()->markerByUid(QStringLiteral("ahead"));

    // Where the reprojection puts it now.
    auto expected = [&]() {
        const auto o = gimbal->absoluteOrientation();
        const Eigen::Vector2d p = augmented_reality::geoCoordinateToRelativeImagePosition(
            target, s.vehicle->coordinate(), Eigen::Quaterniond(o->w, o->x, o->y, o->z), camera->currentFov().width(),
            camera->currentFov().height());
        return QPointF(p.x(), p.y());
    };
    auto near = [&](double tolerance) {
        const QPointF shown = marker->getVideoPosition();
        const QPointF computed = expected();
        return std::abs(shown.x() - computed.x()) < tolerance && std::abs(shown.y() - computed.y()) < tolerance;
    };

    QList<QPointF> shown;
    for (double pitch : {-11.3, -30.0}) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && std::fabs(gimbal->gimbalPitch() - pitch) > 0.5) {
            gimbal->setPitchYaw(pitch, 0);
            QTest::qWait(500);
        }
        QVERIFY2(std::fabs(gimbal->gimbalPitch() - pitch) < 1.0, qPrintable(QString::number(gimbal->gimbalPitch())));
        QTRY_VERIFY2_WITH_TIMEOUT(near(0.01), qPrintable(QStringLiteral("shown %1,%2 computed %3,%4")
                                                            .arg(marker->getVideoPosition().x()).arg(marker->getVideoPosition().y())
                                                            .arg(expected().x()).arg(expected().y())), 10000);
        shown << marker->getVideoPosition();
        qInfo() << "Gimbal pitch" << gimbal->gimbalPitch() << "marker at" << shown.last();
    }
    // Looking 11.3 deg down at a point 11.3 deg below the horizon: on the picture's middle
    // line, inside it (the gimbal's yaw need not be the vehicle's heading exactly);
    // looking further down, the marker rises in the picture.
    QVERIFY2(shown.at(0).x() > 0 && shown.at(0).x() < 1 && std::abs(shown.at(0).y() - 0.5) < 0.1,
             qPrintable(QStringLiteral("%1,%2").arg(shown.at(0).x()).arg(shown.at(0).y())));
    QVERIFY(shown.at(1).y() < shown.at(0).y() - 0.2);
    _kit->stop();
}

QTEST_GUILESS_MAIN(ArMarkerPX4SitlTest)
#include "tst_ArMarkerPX4Sitl.moc"
