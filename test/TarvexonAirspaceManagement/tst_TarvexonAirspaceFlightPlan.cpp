// The build's flight plan follows the mission planned in a plan controller: a box
// around the planned home while the mission is empty, the mission's travel area once
// it has items (unless that area is too small, or the service is switched off), and
// the start time and duration it keeps.

#include <QSignalSpy>

#include "AppSettings.h"
#include "MissionController.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceFlightPlanManager.h"
#include "TarvexonAirspaceSettings.h"
#include "VehicleTestSupport.h"

class TarvexonAirspaceFlightPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missionAreaFollowsThePlan();
    void serviceSwitchedOff();
    void timesAndDuration();

private:
    std::unique_ptr<VehicleFixture> _f;
    SettingsManager* _settings = nullptr;
    std::unique_ptr<PlanMasterController> _plan;
    std::unique_ptr<TarvexonAirspaceFlightPlanManager> _flight;
};

void TarvexonAirspaceFlightPlanTest::init()
{
    _f = std::make_unique<VehicleFixture>();
    _settings = new SettingsManager(nullptr, nullptr);
    _settings->setToolbox(nullptr);
    _f->manager.setToolbox(nullptr);
    QVERIFY(_f->manager.offlineEditingVehicle());
    _plan = std::make_unique<PlanMasterController>(_f->manager.offlineEditingVehicle());
    _plan->start();
    _flight = std::make_unique<TarvexonAirspaceFlightPlanManager>();
}

void TarvexonAirspaceFlightPlanTest::cleanup()
{
    _flight.reset();
    _plan.reset();
    _f.reset();
    delete _settings;
    _settings = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TarvexonAirspaceFlightPlanTest::missionAreaFollowsThePlan()
{
    QSignalSpy area(_flight.get(), &AirspaceFlightPlanProvider::missionAreaChanged);
    _flight->startFlightPlanning(_plan.get());
    QVERIFY(!_flight->missionArea()->isValid());
    // A planned home with no mission: 0.01 degrees on each side of it.
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.40, 8.55));
    QTRY_VERIFY(area.count() >= 1);
    QCOMPARE(_flight->missionArea()->pointNW, QGeoCoordinate(47.41, 8.54));
    QCOMPARE(_flight->missionArea()->pointSE, QGeoCoordinate(47.39, 8.56));

    // A mission: its travel area replaces the box.
    _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.42, 8.50), 1);
    _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.44, 8.53), 2);
    const OrvGeoBoundingCube* travel = _plan->missionController()->travelBoundingCube();
    QTRY_VERIFY(travel->isValid() && _flight->missionArea()->pointNW == travel->pointNW);
    QCOMPARE(_flight->missionArea()->pointSE, travel->pointSE);
    QVERIFY(_flight->missionArea()->pointNW.latitude() >= 47.44);

    // A second plan controller is not followed.
    PlanMasterController other(_f->manager.offlineEditingVehicle());
    other.start();
    _flight->startFlightPlanning(&other);
    const OrvGeoBoundingCube kept(*_flight->missionArea());
    other.missionController()->insertSimpleMissionItem(QGeoCoordinate(10.0, 10.0), 1);
    other.missionController()->insertSimpleMissionItem(QGeoCoordinate(11.0, 11.0), 2);
    QTest::qWait(50);
    QCOMPARE(*_flight->missionArea(), kept);
}

void TarvexonAirspaceFlightPlanTest::serviceSwitchedOff()
{
    _settings->tarvexonAirspaceSettings()->enable()->setRawValue(false);
    _flight->startFlightPlanning(_plan.get());
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47.40, 8.55));
    QTRY_VERIFY(_flight->missionArea()->isValid());
    const OrvGeoBoundingCube box(*_flight->missionArea());
    // Mission changes do not move the area while the service is off.
    _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.42, 8.50), 1);
    _plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.44, 8.53), 2);
    QTest::qWait(50);
    QCOMPARE(*_flight->missionArea(), box);
}

void TarvexonAirspaceFlightPlanTest::timesAndDuration()
{
    QCOMPARE(_flight->flightDuration(), 900);
    QCOMPARE(_flight->flightPermitStatus(), AirspaceFlightPlanProvider::PermitNone);
    QSignalSpy duration(_flight.get(), &AirspaceFlightPlanProvider::flightDurationChanged);
    QSignalSpy dirty(_flight.get(), &AirspaceFlightPlanProvider::dirtyChanged);
    _flight->setFlightDuration(10);
    QCOMPARE(_flight->flightDuration(), 30);
    _flight->setFlightDuration(30);
    QCOMPARE(duration.count(), 1);
    QVERIFY(_flight->dirty());
    QCOMPARE(dirty.count(), 1);
    _flight->setDirty(true);
    QCOMPARE(dirty.count(), 1);
    // A start in the past becomes a second from now; planning starts five minutes on.
    _flight->setFlightStartTime(QDateTime::currentDateTime().addSecs(-3600));
    QVERIFY(std::abs(QDateTime::currentDateTime().secsTo(_flight->flightStartTime()) - 1) <= 1);
    _flight->startFlightPlanning(_plan.get());
    QVERIFY(std::abs(QDateTime::currentDateTime().secsTo(_flight->flightStartTime()) - 300) <= 1);
    // Nothing is filed, and the flight list stays empty.
    QCOMPARE(_flight->flightList()->count(), 0);
    QVERIFY(!_flight->flightList()->get(0));
    QCOMPARE(_flight->flightList()->findFlightID(QStringLiteral("x")), -1);
}

QTEST_MAIN(TarvexonAirspaceFlightPlanTest)
#include "tst_TarvexonAirspaceFlightPlan.moc"
