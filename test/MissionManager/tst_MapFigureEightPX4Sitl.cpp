// The figure eight's minor radius limited to what a PX4 autopilot of the kit can loiter:
// the fixed wing's NAV_LOITER_RAD becomes the minimum, a multi-rotor gets 3 m and its
// MC_ORBIT_RAD_MAX as the maximum, each as the autopilot reports its parameters. The test
// runs itself again in a network namespace of its own and skips without the kit.

#include "PlanKitSupport.h"

#include <cmath>
#include <memory>

#include "CustomFirmwarePlugin.h"
#include "FactMetaData.h"
#include "OrvMapFigureEight.h"
#include "ParameterManager.h"
#include "Px4Kit.h"

// Starts the kit's autopilot once per model, waits until its vehicle is active with its parameters
// loaded, and then applies the loiter limits to a figure eight. The expected limits are read from
// the same vehicle, apart from the fixed minimum of 3 m for the quadrotor, so other parameter
// values in the kit do not break the test. The kit is made once and shared; each row starts it and
// stops it at its end.
class MapFigureEightPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loiterLimitsOfTheKitsVehicle_data();
    void loiterLimitsOfTheKitsVehicle();

private:
    // Declared before the kit and therefore destroyed after it, so the kit never outlives its
    // working directory.
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void MapFigureEightPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void MapFigureEightPX4SitlTest::loiterLimitsOfTheKitsVehicle_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("fixedWing");
    QTest::newRow("airplane") << "sihsim_airplane" << true;
    QTest::newRow("quadrotor") << "sihsim_quadx" << false;
}

void MapFigureEightPX4SitlTest::loiterLimitsOfTheKitsVehicle()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    QFETCH(QString, model);
    QFETCH(bool, fixedWing);

    // On the heap so that it can be released before the autopilot is stopped at the end of the
    // row.
    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error, model), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), 90000);
    QVERIFY(vehicle->parameterManager()->parametersReady());
    QTRY_COMPARE_WITH_TIMEOUT(station->f.manager.activeVehicle(), vehicle, 10000);
    QCOMPARE(vehicle->fixedWing(), fixedWing);

    ParameterManager* parameters = vehicle->parameterManager();
    const int component = parameters->defaultComponentId();
    // NaN stands for a parameter the vehicle does not have; existence is asked first, so
    // getParameter is called only for one that is there.
    auto reported = [&](const char* name) {
        return parameters->parameterExists(component, QLatin1String(name))
                   ? parameters->getParameter(component, QLatin1String(name))->rawValue().toDouble()
                   : std::nan("");
    };
    const double loiterRadius = reported("NAV_LOITER_RAD");
    const double orbitMax = reported("MC_ORBIT_RAD_MAX");
    qInfo() << model << "NAV_LOITER_RAD" << loiterRadius << "MC_ORBIT_RAD_MAX" << orbitMax;

    OrvMapFigureEight figure;
    figure.setCenter(vehicle->homePosition().isValid() ? vehicle->homePosition() : QGeoCoordinate(45.4671, -73.7578));
    // Neither the default of 100 nor a limit checked here, so the reset of the radius is visible.
    figure.minorRadius()->setRawValue(250.0);
    const double maximumBefore = figure.minorRadius()->metaData()->rawMax().toDouble();
    figure.constrainRadiusToLoiterRadius();

    FactMetaData* limits = figure.minorRadius()->metaData();
    if (fixedWing) {
        // Checked first, so that a missing parameter fails here with a clear cause and not as a
        // wrong minimum.
        QVERIFY(!std::isnan(loiterRadius));
        QCOMPARE(limits->rawMin().toDouble(), loiterRadius);
    } else {
        QCOMPARE(limits->rawMin().toDouble(), 3.0);
    }
    QCOMPARE(limits->rawMax().toDouble(), std::isnan(orbitMax) ? maximumBefore : orbitMax);
    QCOMPARE(figure.minorRadius()->rawValue().toDouble(), 100.0);
    QCOMPARE(figure.path().count(), 44);

    // The station goes while the autopilot is still running; stopping the kit then leaves it free
    // for the next model.
    station.reset();
    _kit->stop();
}

QTEST_GUILESS_MAIN(MapFigureEightPX4SitlTest)
#include "tst_MapFigureEightPX4Sitl.moc"
