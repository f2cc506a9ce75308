/*
 * Runs one scenario per data row: a fake vehicle serves chosen parameter values, the station
 * downloads them, and the text and enum values the vehicle works out from them are compared with
 * the row. The data method supplies raw parameter words next to the expected read-outs, and the
 * test method turns the words into parameters before the vehicle connects. The comparisons make
 * sense after the parameter manager reports ready, so that wait separates setting up from
 * checking.
 */
#include "VehicleTestSupport.h"

#include <memory>

#include "FakeParameterServer.h"
#include "ParameterCache.h"

// Read-outs the vehicle derives from its parameters, loaded from a fake vehicle: the
// hobbs meter, the RC input mode and the estimator's height mode.
class VehicleDerivedParametersTest : public QObject
{
    Q_OBJECT

private slots:
    void readOuts_data();
    void readOuts();
};

void VehicleDerivedParametersTest::readOuts_data()
{
    QTest::addColumn<bool>("withParameters");
    QTest::addColumn<quint32>("high");
    QTest::addColumn<quint32>("low");
    QTest::addColumn<int>("rcMode");
    QTest::addColumn<int>("heightMode");
    QTest::addColumn<QString>("hobbs");
    QTest::addColumn<int>("rcInputMode");
    QTest::addColumn<int>("ekfHeightMode");

    // The low word above 2^31 travels as a negative INT32 and is read as unsigned.
    QTest::newRow("3723 s, joystick, GPS") << true << 0u << 3723000000u << 1 << 1 << "0001:02:03"
                                           << int(Vehicle::RCInputModeJoystick) << int(Vehicle::EKFHeightModeGPS);
    // A high word of 1 alone is 2^32 = 4294967296 microseconds, that is 4294 whole seconds or 1 h
    // 11 min 34 s.
    QTest::newRow("high word, RC, barometer") << true << 1u << 0u << 0 << 0 << "0001:11:34"
                                              << int(Vehicle::RCInputModeRC) << int(Vehicle::EKFHeightModeBarometricPressure);
    // 59999999 microseconds is one short of a minute; the meter cuts the fraction off and shows 59
    // seconds instead of rounding up.
    QTest::newRow("last valid modes") << true << 0u << 59999999u << 2 << 3 << "0000:00:59"
                                      << int(Vehicle::RCInputModeVirtual) << int(Vehicle::EKFHeightModeVision);
    // 3 and 4 are one past the highest modes known, which the row before uses.
    QTest::newRow("modes out of range") << true << 0u << 0u << 3 << 4 << "0000:00:00"
                                        << int(Vehicle::RCInputModeUnknown) << int(Vehicle::EKFHeightModeUnknown);
    QTest::newRow("negative modes") << true << 0u << 0u << -1 << -1 << "0000:00:00"
                                    << int(Vehicle::RCInputModeUnknown) << int(Vehicle::EKFHeightModeUnknown);
    // Mode 0 is a real setting (RC, barometer) when the parameter exists, so a missing parameter
    // has to read as unknown and not as 0.
    QTest::newRow("no such parameters") << false << 0u << 0u << 0 << 0 << "0000:00:00"
                                        << int(Vehicle::RCInputModeUnknown) << int(Vehicle::EKFHeightModeUnknown);
}

void VehicleDerivedParametersTest::readOuts()
{
    QFETCH(bool, withParameters);
    QFETCH(quint32, high);
    QFETCH(quint32, low);
    QFETCH(int, rcMode);
    QFETCH(int, heightMode);
    QFETCH(QString, hobbs);
    QFETCH(int, rcInputMode);
    QFETCH(int, ekfHeightMode);

    VehicleFixture f;
    FakeVehicle fake(3, 1);
    FakeParameterServer server(&fake);
    // Present in every row, so the row without the derived parameters still has a list to
    // download.
    server.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    if (withParameters) {
        server.addParameter(1, QStringLiteral("LND_FLIGHT_T_HI"), MAV_PARAM_TYPE_INT32, static_cast<int>(high));
        // 3723000000 does not fit a signed 32-bit value and is sent as 3723000000 - 4294967296 =
        // -571967296.
        server.addParameter(1, QStringLiteral("LND_FLIGHT_T_LO"), MAV_PARAM_TYPE_INT32, static_cast<int>(low));
        server.addParameter(1, QStringLiteral("DUV_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, rcMode);
        server.addParameter(1, QStringLiteral("EKF2_HGT_MODE"), MAV_PARAM_TYPE_INT32, heightMode);
    }
    QVERIFY(f.connectVehicle(fake, QStringLiteral("params")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(3);
    QVERIFY(vehicle);

    // A new, empty directory keeps values cached by an earlier row or run out of this one.
    QTemporaryDir cacheDir;
    ParameterCache cache(QDir(cacheDir.path()), 200);
    ParameterManager* manager = vehicle->parameterManager();
    QVERIFY(manager);
    manager->setParameterCache(&cache);
    manager->checkParamCache(0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->parametersReady(), 20000);

    QCOMPARE(vehicle->hobbsMeter(), hobbs);
    QCOMPARE(int(vehicle->rcInputMode()), rcInputMode);
    QCOMPARE(int(vehicle->ekfHeightMode()), ekfHeightMode);
    // Reads the same value by its property name, which fails if the property is missing or bound
    // to another getter.
    QCOMPARE(vehicle->property("hobbsMeter").toString(), hobbs);

    // The hobbs fact follows the meter when the vehicle announces it.
    emit vehicle->hobbsMeterChanged();
    QCOMPARE(vehicle->hobbs()->rawValue().toString(), hobbs);
}

QTEST_GUILESS_MAIN(VehicleDerivedParametersTest)
#include "tst_VehicleDerivedParameters.moc"
