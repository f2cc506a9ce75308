// The landing patterns against the PX4 autopilot kit: a plane takes a plan that ends in
// a fixed-wing or straight landing pattern without complaint and refuses one without a
// landing (after acknowledging it), and a VTOL land command on the plane draws its VTOL
// refusal; the tailsitter takes the VTOL landing pattern. What the kit says reaches the
// program's vehicle as its text messages; a download shows the pattern again. Each row
// runs itself again in a network namespace of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"

#include "CustomFirmwarePlugin.h"
#include "LandingComplexItem.h"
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
    QTest::addColumn<QString>("ending");        // a pattern name, "VTOL land" or "" for none
    QTest::addColumn<QString>("refusal");       // the text the kit must send, or ""
    QTest::addColumn<QString>("patternClass");  // what a download shows at the end, or ""

    const QString landingRequired = QStringLiteral("Mission rejected: Landing waypoint/pattern required.");
    QTest::newRow("plane without a landing") << "sihsim_airplane" << "" << landingRequired << "";
    QTest::newRow("plane, fixed-wing landing") << "sihsim_airplane" << "Fixed Wing Landing" << "" << "FixedWingLandingComplexItem";
    QTest::newRow("plane, straight landing") << "sihsim_airplane" << "Straight Landing" << "" << "StraightLandingComplexItem";
    QTest::newRow("plane, VTOL land command") << "sihsim_airplane" << "VTOL land"
                                              << "Mission rejected: Mission contains VTOL items but vehicle is not a VTOL" << "";
    QTest::newRow("tailsitter, VTOL landing") << "sihsim_xvert" << "VTOL Landing" << "" << "VTOLLandingComplexItem";
}

void LandingPatternsPX4SitlTest::kitJudgesThePlan()
{
    QFETCH(QString, model);
    QFETCH(QString, ending);
    QFETCH(QString, refusal);
    QFETCH(QString, patternClass);

    PX4KIT_IN_OWN_NAMESPACE(420000);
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
    QVERIFY(!plan.offline());
    mission->insertTakeoffItem(home.atDistanceAndAzimuth(200, 0), false);
    mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(600, 0), -1);
    mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(600, 90), -1);
    if (ending == QLatin1String("VTOL land")) {
        auto* land = qobject_cast<SimpleMissionItem*>(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(100, 90), -1));
        QVERIFY(land);
        land->setCommand(MAV_CMD_NAV_VTOL_LAND);
    } else if (!ending.isEmpty()) {
        auto* pattern = qobject_cast<LandingComplexItem*>(mission->insertComplexMissionItem(ending, home, -1, false));
        QVERIFY(pattern);
        pattern->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
        pattern->landingHeading()->setRawValue(270.0);
        pattern->setLandingCoordinate(home.atDistanceAndAzimuth(50, 180));
        pattern->setWizardMode(false);
        QVERIFY(pattern->landingCoordSet());
    }

    QSignalSpy sent(vehicle->missionManager(), &PlanManager::sendComplete);
    plan.sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 60000);
    // Acknowledged (MISSION_ACK 0) whatever the autopilot then thinks of it.
    QCOMPARE(sent[0][0].toBool(), false);
    // The feasibility check speaks just after the acknowledgement.
    QTest::qWait(4000);
    qInfo() << "kit said:" << texts;
    QFile log(_kit->logPath());
    if (log.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = log.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (line.contains("ission") || line.contains("reject") || line.contains("WARN") || line.contains("ERROR")) {
                qInfo() << "kit log:" << line;
            }
        }
    }
    if (refusal.isEmpty()) {
        QVERIFY2(texts.filter(QStringLiteral("Mission rejected")).isEmpty(), qPrintable(texts.join('|')));
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(!texts.filter(refusal).isEmpty(), qPrintable(texts.join('|')), 10000);
    }

    if (!patternClass.isEmpty()) {
        // Read back, the plain items at the end become the pattern again.
        MissionController* readMission = mission;
        QSignalSpy readBack(readMission, &MissionController::newItemsFromVehicle);
        plan.loadFromVehicle();
        QTRY_VERIFY_WITH_TIMEOUT(readBack.count() >= 1, 60000);
        QmlObjectListModel* items = readMission->visualItems();
        QVERIFY(items->count() >= 2);
        QObject* last = items->get(items->count() - 1);
        QCOMPARE(QString::fromLatin1(last->metaObject()->className()), patternClass);
        auto* pattern = qobject_cast<LandingComplexItem*>(last);
        QVERIFY(pattern->landingCoordSet());
        QVERIFY(pattern->landingCoordinate().distanceTo(home.atDistanceAndAzimuth(50, 180)) < 1.0);
    }
}

QTEST_MAIN(LandingPatternsPX4SitlTest)
#include "tst_LandingPatternsPX4Sitl.moc"
