#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "Fact.h"
#include "Px4Kit.h"
#include "VehicleMobileOperations.h"

#include <cmath>

// Mobile operations against the PX4 autopilot kit: while the setting is on, a station
// position more than 2 m from home reaches the autopilot as its new home, and the
// autopilot's own HOME_POSITION reports that home back. (Moves of 2 m or less are
// shown against the fake vehicle: the kit's first home itself wanders by metres while
// its estimator settles.)

namespace {

// The station's position source as the vehicle sees it: its one signal.
class StationPositionSource : public QObject
{
    Q_OBJECT
signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
};

} // namespace

class MobileOperationsPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void homeFollowsTheStation();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void MobileOperationsPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void MobileOperationsPX4SitlTest::homeFollowsTheStation()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    VehicleFixture f;
    QVERIFY(f.listenForAutopilot());
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    // The autopilot sets its first home once its estimator has a position.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 120000);
    const QGeoCoordinate firstHome = vehicle->homePosition();

    Fact enabled(0, QStringLiteral("mobileOperationsEnabled"), FactMetaData::Bool);
    enabled.setRawValue(false);
    StationPositionSource station;
    VehicleMobileOperations operations(vehicle, &enabled, &station);
    enabled.setRawValue(true);
    QVERIFY(operations.enabled());

    // A station 40 m away becomes the autopilot's home, at its altitude.
    QGeoCoordinate away = firstHome.atDistanceAndAzimuth(40.0, 45);
    away.setAltitude(firstHome.altitude() + 3.0);
    emit station.gcsPositionChanged(away);
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle->homePosition().distanceTo(away) < 0.5,
                              qPrintable(QStringLiteral("home %1 m from the station").arg(vehicle->homePosition().distanceTo(away))),
                              60000);
    QVERIFY2(std::abs(vehicle->homePosition().altitude() - away.altitude()) < 0.5,
             qPrintable(QString::number(vehicle->homePosition().altitude())));
    QVERIFY(enabled.rawValue().toBool());
    _kit->stop();
}

QTEST_GUILESS_MAIN(MobileOperationsPX4SitlTest)
#include "tst_MobileOperationsPX4Sitl.moc"
