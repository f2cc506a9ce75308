// The Cursor-on-Target exchange with the PX4 autopilot kit's vehicle (SIH quadrotor):
// once the autopilot's estimator reports a position, a loopback peer hears the vehicle
// every second at the position of its GLOBAL_POSITION_INT, named by the prefix and its
// system id, tied to the station's callsign, with no sensor event (the kit has no
// gimbal). Runs itself again in a network namespace of its own; skips without the kit.

#include "VehicleTestSupport.h"

#include "CoTEntity.h"
#include "CoTTestSupport.h"
#include "CursorOnTarget.h"
#include "CursorOnTargetSettings.h"
#include "Px4KitVehicle.h"

#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QUdpSocket>

#include <memory>

class CursorOnTargetPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kitVehicleInTheStream();

private:
    QTemporaryDir           _work;
    std::unique_ptr<Px4Kit> _kit;
};

void CursorOnTargetPX4SitlTest::initTestCase()
{
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void CursorOnTargetPX4SitlTest::kitVehicleInTheStream()
{
    PX4KIT_IN_OWN_NAMESPACE(150000);
    VehicleFixture f;
    Vehicle* vehicle = startKitVehicle(f, *_kit);
    if (!vehicle) {
        return;
    }
    WAIT_UNTIL(vehicle->coordinate().isValid(), 60000);
    QVERIFY2(vehicle->coordinate().isValid(), "the kit's estimator gave no position");

    CoTTestSettings settings;
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CursorOnTargetSettings* cot = settings.manager->cursorOnTargetSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(QStringLiteral("127.0.0.1"));
    cot->cursorOnTargetDestinationPort()->setRawValue(peer.localPort());
    cot->cursorOnTargetIncomingPort()->setRawValue(0);
    cot->cursorOnTargetVehicleNamePrefix()->setRawValue(QStringLiteral("UAV"));
    cot->enableCursorOnTarget()->setRawValue(true);
    CursorOnTarget::Environment env;
    env.settings = settings.manager.get();
    env.stationPosition = [] { return QGeoCoordinate(47.3970, 8.5450, 480); };
    CursorOnTarget service(env);
    service.trackVehicle(vehicle);

    const QString uid = QStringLiteral("UAV%1").arg(_kit->systemId());
    int heard = 0;
    int others = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 3500) {
        if (!peer.hasPendingDatagrams()) {
            QTest::qWait(20);
            continue;
        }
        const QByteArray data = peer.receiveDatagram().data();
        std::unique_ptr<CoTEntity> event(CoTEntity::fromDatagram(data));
        QVERIFY2(event, data.left(300).constData());
        if (event->id() != uid) {
            QCOMPARE(event->id(), QStringLiteral("Skyloom"));
            others++;
            continue;
        }
        heard++;
        QCOMPARE(event->type(), QStringLiteral("a-f-A-M-H-Q"));
        QVERIFY(data.contains("uid=\"Skyloom\""));
        QVERIFY(data.contains("<type>MAVLink</type>"));
        QVERIFY(!data.contains("<sensor"));
        // Where the autopilot says the vehicle is (it stands still on the ground).
        const QGeoCoordinate at = vehicle->coordinate();
        QVERIFY2(event->location().distanceTo(at) < 2.0,
                 qPrintable(event->location().toString() + QStringLiteral(" / ") + at.toString()));
        QVERIFY(qAbs(event->location().altitude() - vehicle->altitudeAMSL()->rawValue().toDouble()) < 2.0);
    }
    QVERIFY2(heard >= 3, qPrintable(QString::number(heard)));
    QVERIFY(others >= 3);
    _kit->stop();
}

QTEST_GUILESS_MAIN(CursorOnTargetPX4SitlTest)
#include "tst_CursorOnTargetPX4Sitl.moc"
