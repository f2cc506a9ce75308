// The landing patterns against the PX4 autopilot kit: the plane takes a plan that ends in
// a fixed-wing landing pattern as a new one comes (acknowledged, and no refusal among the
// texts it sends the program's vehicle) and refuses, after acknowledging it, one without a
// landing and one whose straight landing ends in a VTOL land command; the tailsitter takes the straight
// and the VTOL landing patterns.
// Read back from the autopilot, the plain items become the pattern again. Each row runs
// itself again in a network namespace of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "CustomFirmwarePlugin.h"
#include "FixedWingLandingComplexItem.h"
#include "LandingComplexItem.h"
#include "StraightLandingComplexItem.h"
#include "VTOLLandingComplexItem.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "Px4Kit.h"
#include "SimpleMissionItem.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

class LandingPatternsPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void kitJudgesThePlan_data();
    void kitJudgesThePlan();

private:
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void LandingPatternsPX4SitlTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void LandingPatternsPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

void LandingPatternsPX4SitlTest::kitJudgesThePlan_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("ending");        // a pattern name, or "" for none
    QTest::addColumn<QString>("refusal");       // the text the kit must send, or ""
    QTest::addColumn<QString>("patternClass");  // what a download shows at the end, or ""

    QTest::newRow("plane, fixed-wing landing") << "sihsim_airplane" << "Fixed Wing Landing" << "" << "FixedWingLandingComplexItem";
    QTest::newRow("plane without a landing") << "sihsim_airplane" << "" << "Landing waypoint/pattern required" << "";
    // The straight landing ends in a VTOL land command, which a plane does not fly.
    QTest::newRow("plane, straight landing") << "sihsim_airplane" << "Straight Landing"
                                             << "Mission contains VTOL items but vehicle is not a VTOL" << "StraightLandingComplexItem";
    QTest::newRow("tailsitter, straight landing") << "sihsim_xvert" << "Straight Landing" << "" << "StraightLandingComplexItem";
    QTest::newRow("tailsitter, VTOL landing") << "sihsim_xvert" << "VTOL Landing" << "" << "VTOLLandingComplexItem";
}

void LandingPatternsPX4SitlTest::kitJudgesThePlan()
{
    QFETCH(QString, model);
    QFETCH(QString, ending);
    QFETCH(QString, refusal);
    QFETCH(QString, patternClass);

    PX4KIT_IN_OWN_NAMESPACE(300000);
    _bed.reset();
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(60.0);

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error, model), qPrintable(error));
    Vehicle* vehicle = station->f.waitForVehicle(_kit->systemId(), 15000);
    QVERIFY(vehicle);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    WAIT_UNTIL(vehicle->homePosition().isValid() && vehicle->parameterManager()->parametersReady(), 90000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    QStringList texts;
    connect(vehicle, &Vehicle::textMessageReceived, this, [&texts](int, int, int, QString text) { texts << text; });

    PlanMasterController plan(vehicle);
    MissionController* mission = plan.missionController();
    QGeoCoordinate sentLoiter;
    QVERIFY(!plan.offline());
    mission->insertTakeoffItem(home.atDistanceAndAzimuth(200, 0), false);
    mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(600, 0), -1);
    mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(600, 90), -1);
    if (!ending.isEmpty()) {
        auto* pattern = qobject_cast<LandingComplexItem*>(mission->insertComplexMissionItem(ending, home, -1, false));
        QVERIFY(pattern);
        pattern->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
        pattern->landingHeading()->setRawValue(270.0);
        pattern->setLandingCoordinate(home.atDistanceAndAzimuth(50, 180));
        pattern->setWizardMode(false);
        if (auto* fixedWing = qobject_cast<FixedWingLandingComplexItem*>(pattern)) {
            // The glide slope a new pattern comes with: the station says nothing against it
            // and the plane, with its own landing slope (FW_LND_ANG), takes it below.
            QCOMPARE(fixedWing->vehicleGlideSlopeWarning(), QString());
            qInfo() << "new pattern's glide slope" << fixedWing->glideSlope()->rawValue().toDouble() << "the plane's FW_LND_ANG"
                    << vehicle->parameterManager()->getParameter(-1, QStringLiteral("FW_LND_ANG"))->rawValue().toDouble();
        }
        QVERIFY(pattern->landingCoordSet());
        sentLoiter = pattern->loiterCoordinate();
    }

    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    plan.sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 60000);
    // Acknowledged (MISSION_ACK 0) whatever the autopilot then thinks of it.
    QCOMPARE(sent[0][0].toBool(), false);
    // The autopilot judges the mission some 25 s after the acknowledgement here (once its
    // estimator is settled); its verdict comes as an event the vehicle turns into text.
    if (refusal.isEmpty()) {
        QTest::qWait(45000);
        QVERIFY2(texts.filter(QStringLiteral("Mission rejected")).isEmpty(), qPrintable(texts.join('|')));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(!texts.filter(refusal).isEmpty(), qPrintable(texts.join('|')), 90000);
        QVERIFY(!texts.filter(QStringLiteral("Mission rejected")).isEmpty());
    }
    qInfo() << "kit said:" << texts;

    if (!patternClass.isEmpty()) {
        // Read back from the autopilot, the plain items at the end become the pattern again.
        QSignalSpy readBack(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
        vehicle->missionManager()->loadFromVehicle();
        QTRY_VERIFY_WITH_TIMEOUT(readBack.count() >= 1, 60000);
        QmlObjectListModel items;
        for (const MissionItem* record : vehicle->missionManager()->vehicleItems()) {
            items.append(new SimpleMissionItem(&plan, false, *record, &items));
        }
        const int downloaded = items.count();
        const bool found = FixedWingLandingComplexItem::scanForItem(&items, false, &plan)
            || VTOLLandingComplexItem::scanForItem(&items, false, &plan)
            || StraightLandingComplexItem::scanForItem(&items, false, &plan);
        QVERIFY(found);
        QVERIFY(items.count() < downloaded);
        QObject* last = items.get(items.count() - 1);
        QCOMPARE(QString::fromLatin1(last->metaObject()->className()), patternClass);
        auto* pattern = qobject_cast<LandingComplexItem*>(last);
        QVERIFY(pattern->landingCoordSet());
        QVERIFY(pattern->landingCoordinate().distanceTo(home.atDistanceAndAzimuth(50, 180)) < 1.0);
        QVERIFY(pattern->loiterCoordinate().distanceTo(sentLoiter) < 1.0);
    }
}

QTEST_MAIN(LandingPatternsPX4SitlTest)
#include "tst_LandingPatternsPX4Sitl.moc"
