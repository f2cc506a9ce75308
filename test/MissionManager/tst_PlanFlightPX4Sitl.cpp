// A plan made, saved, reopened, sent and flown against the PX4 autopilot kit (SIH
// quadrotor), as the plan view does it: the controllers' own inserts for a takeoff,
// waypoints, a region of interest and a landing, a fence of an inclusion polygon and an
// exclusion circle, two rally points. The plan's predicted time and track are held
// against the flight; a fresh station's download of the plan saves the same mission;
// another station's upload reloads the clean plans and leaves an edited one alone.
// One autopilot for the whole flight; the test runs itself again in a network namespace
// of its own and skips without the kit.

#include "PlanItemTestSupport.h"
#include "PlanKitSupport.h"
#include "SecondKitStation.h"

#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "PathPredictionRunner.h"
#include "PlanMasterController.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "StandardModes.h"
#include "VisualMissionItem.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <memory>
#include <vector>

namespace {

// A point north and east of home, in metres.
QGeoCoordinate offset(const QGeoCoordinate& home, double north, double east)
{
    QGeoCoordinate point = home;
    if (north != 0) {
        point = point.atDistanceAndAzimuth(qAbs(north), north > 0 ? 0 : 180);
    }
    if (east != 0) {
        point = point.atDistanceAndAzimuth(qAbs(east), east > 0 ? 90 : 270);
    }
    return point;
}

QJsonObject readPlanFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The nearest distance (metres, horizontal) from a point to a track of points.
double distanceToTrack(const QGeoCoordinate& point, const QList<QGeoCoordinate>& track)
{
    double nearest = qInf();
    for (const QGeoCoordinate& t : track) {
        nearest = qMin(nearest, point.distanceTo(t));
    }
    return nearest;
}

// The plan's items as their command names, for failure messages.
QString describe(MissionController* mission)
{
    QStringList names;
    for (int i = 0; i < mission->visualItems()->count(); i++) {
        names << mission->visualItems()->value<VisualMissionItem*>(i)->commandName();
    }
    return names.join(QLatin1Char(','));
}

bool isNavigationCommand(int command)
{
    return command < MAV_CMD_NAV_LAST;
}

// Compares two values of a plan file's mission section; where a number may differ only
// by what the autopilot's storage rounds, tolerance says by how much. Differences go
// to diffs with their path.
void compareJson(const QJsonValue& a, const QJsonValue& b, const QString& path, double tolerance, QStringList& diffs)
{
    if (a.isDouble() && b.isDouble()) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (!(x == y || qAbs(x - y) <= tolerance * qMax(1.0, qMax(qAbs(x), qAbs(y))))) {
            diffs << QStringLiteral("%1: %2 / %3").arg(path).arg(x, 0, 'g', 12).arg(y, 0, 'g', 12);
        }
        return;
    }
    if (a.type() != b.type()) {
        diffs << QStringLiteral("%1: %2 / %3").arg(path, QString::fromUtf8(QJsonDocument(QJsonArray{ a }).toJson(QJsonDocument::Compact)),
                                                     QString::fromUtf8(QJsonDocument(QJsonArray{ b }).toJson(QJsonDocument::Compact)));
        return;
    }
    if (a.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        QStringList keys = x.keys() + y.keys();
        keys.removeDuplicates();
        for (const QString& key : keys) {
            if (!x.contains(key) || !y.contains(key)) {
                diffs << QStringLiteral("%1.%2: only in the %3 file").arg(path, key, x.contains(key) ? QStringLiteral("first") : QStringLiteral("second"));
            } else {
                compareJson(x[key], y[key], path + QLatin1Char('.') + key, tolerance, diffs);
            }
        }
        return;
    }
    if (a.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.count() != y.count()) {
            diffs << QStringLiteral("%1: %2 / %3 entries").arg(path).arg(x.count()).arg(y.count());
            return;
        }
        for (int i = 0; i < x.count(); i++) {
            compareJson(x[i], y[i], QStringLiteral("%1[%2]").arg(path).arg(i), tolerance, diffs);
        }
        return;
    }
    if (a != b) {
        diffs << QStringLiteral("%1: %2 / %3").arg(path, a.toVariant().toString(), b.toVariant().toString());
    }
}

} // namespace

class PlanFlightPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void planMadeSavedFlownAndShared();

private:
    // Waits for the station's vehicle, its connect sequence and its home position.
    Vehicle* _connect(KitPlanStation& station);
    // A plan view's plan master bound to the active vehicle, showing its plan.
    std::unique_ptr<PlanMasterController> _planView(Vehicle* vehicle, bool flyView = false);

    QTemporaryDir _work;
    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<Px4Kit> _kit;
};

void PlanFlightPX4SitlTest::initTestCase()
{
    _bed.start();
    _bed.reset();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void PlanFlightPX4SitlTest::cleanupTestCase()
{
    _kit.reset();
    _tree.reset();
    _bed.stop();
}

Vehicle* PlanFlightPX4SitlTest::_connect(KitPlanStation& station)
{
    if (!station.link) {
        return nullptr;
    }
    station.f.manager.setToolbox(nullptr);
    Vehicle* vehicle = station.f.waitForVehicle(_kit->systemId(), 15000);
    if (!vehicle) {
        return nullptr;
    }
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    return vehicle->initialPlanRequestComplete() && vehicle->homePosition().isValid() ? vehicle : nullptr;
}

std::unique_ptr<PlanMasterController> PlanFlightPX4SitlTest::_planView(Vehicle* vehicle, bool flyView)
{
    auto plan = std::make_unique<PlanMasterController>();
    plan->setFlyView(flyView);
    plan->start();
    WAIT_UNTIL(plan->managerVehicle() == vehicle && !plan->syncInProgress(), 30000);
    return plan->managerVehicle() == vehicle ? std::move(plan) : nullptr;
}

void PlanFlightPX4SitlTest::planMadeSavedFlownAndShared()
{
    PX4KIT_IN_OWN_NAMESPACE(600000);
    _bed.reset();
    _bed.planView()->usePathPredictor()->setRawValue(true);
    // Low and short: a quick flight.
    _bed.planView()->defaultMissionItemAltitude()->setRawValue(10);

    auto station = std::make_unique<KitPlanStation>();
    QVERIFY(station->link);
    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    Vehicle* vehicle = _connect(*station);
    QVERIFY(vehicle);
    const QGeoCoordinate home = vehicle->homePosition();
    // The return flies at the mission's altitude rather than PX4's 60 m.
    for (const char* parameter : { "RTL_RETURN_ALT", "RTL_DESCEND_ALT" }) {
        const QString refused = _kit->setParameter(QLatin1String(parameter), QStringLiteral("10"));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }

    // ---- the plan, made as the plan view makes it ----
    auto plan = _planView(vehicle);
    QVERIFY(plan);
    MissionController* mission = plan->missionController();
    QVERIFY(mission->insertTakeoffItem(home));
    // Legs of 25 to 30 m, a region of interest after the second waypoint, the landing
    // back beside home.
    const QList<QPair<double, double>> legs = { { 30, 0 }, { 30, 30 }, { 0, 30 }, { -25, 30 }, { -25, 0 } };
    for (int i = 0; i < legs.count(); i++) {
        QVERIFY(mission->insertSimpleMissionItem(offset(home, legs[i].first, legs[i].second), mission->visualItems()->count()));
        if (i == 1) {
            QVERIFY(mission->insertROIMissionItem(offset(home, 15, 15), mission->visualItems()->count()));
        }
    }
    // The plan view's landing of a multirotor is a return to launch.
    VisualMissionItem* landing = mission->insertLandItem(offset(home, 0, 5), mission->visualItems()->count());
    QVERIFY(landing);
    QVERIFY(qobject_cast<SimpleMissionItem*>(landing));
    QCOMPARE(qobject_cast<SimpleMissionItem*>(landing)->command(), int(MAV_CMD_NAV_RETURN_TO_LAUNCH));
    const int visualCount = mission->visualItems()->count();
    QVERIFY2(visualCount == 1 + 1 + legs.count() + 1 + 1, qPrintable(describe(mission)));

    GeoFenceController* fence = plan->geoFenceController();
    fence->addPolygon(offset(home, 200, -200), offset(home, -200, 200));
    fence->addCircle(offset(home, -80, -120), offset(home, -120, -80));
    fence->changeCircleInclusion(0, false);
    QCOMPARE(fence->polygons()->count(), 1);
    QCOMPARE(fence->circles()->count(), 1);
    QVERIFY(fence->polygons()->value<OrvFencePolygon*>(0)->inclusion());
    QVERIFY(!fence->circles()->value<OrvFenceCircle*>(0)->inclusion());
    const QList<QGeoCoordinate> rallyPoints = { offset(home, 60, -40), offset(home, -60, 60) };
    for (const QGeoCoordinate& point : rallyPoints) {
        plan->rallyPointController()->addPoint(point);
    }
    QCOMPARE(plan->rallyPointController()->points()->count(), 2);
    QVERIFY(plan->dirty());

    const QString planFile = plan->saveToFile(_work.filePath(QStringLiteral("flight")));
    QCOMPARE(planFile, _work.filePath(QStringLiteral("flight.plan")));
    const QJsonObject saved = readPlanFile(planFile);
    QVERIFY(saved.contains(QStringLiteral("mission")));
    QCOMPARE(saved[QStringLiteral("mission")].toObject()[QStringLiteral("items")].toArray().count(), visualCount - 1);
    plan.reset();

    // ---- reopened in a fresh plan master, sent fence, mission, rally points ----
    plan = _planView(vehicle);
    QVERIFY(plan);
    mission = plan->missionController();
    QVERIFY(plan->loadFromFile(planFile));
    // The return at the end of the file reads as the plan's mission end action; it goes
    // up at the end of the mission all the same.
    QVERIFY2(mission->visualItems()->count() == visualCount - 1, qPrintable(describe(mission)));
    QCOMPARE(mission->settingsItem()->missionEndAction()->rawValue().toInt(), int(MissionSettingsItem::ReturnToLaunch));
    QCOMPARE(plan->geoFenceController()->polygons()->count(), 1);
    QCOMPARE(plan->geoFenceController()->circles()->count(), 1);
    QVERIFY(!plan->geoFenceController()->circles()->value<OrvFenceCircle*>(0)->inclusion());
    QCOMPARE(plan->rallyPointController()->points()->count(), 2);
    QVERIFY(plan->dirty());

    // This station runs without the program's core plugin, so its upload pre-check holds
    // the mission to the vehicle profile's commands for a multirotor (waypoints, speed
    // changes, regions of interest at a location or off, return, land). The takeoff and
    // the region of interest in its older form (201, which the plan view chose for the
    // offline-editing vehicle) are not among them: they are taken out through the
    // controller, as the user would, and the plan as sent is saved. PX4 takes off by
    // itself when a mission starts on the ground.
    for (int i = mission->visualItems()->count() - 1; i > 0; i--) {
        auto* item = mission->visualItems()->value<SimpleMissionItem*>(i);
        if (item && (item->command() == MAV_CMD_NAV_TAKEOFF || item->command() == MAV_CMD_DO_SET_ROI)) {
            mission->removeVisualItem(i);
        }
    }
    QVERIFY2(mission->visualItems()->count() == 1 + legs.count(), qPrintable(describe(mission)));
    const QString sentFile = plan->saveToFile(_work.filePath(QStringLiteral("sent.plan")));
    QVERIFY(!sentFile.isEmpty());
    const QJsonObject sent = readPlanFile(sentFile);

    QStringList phases;
    QList<bool> phaseErrors;
    const auto follow = [&](auto* manager, const QString& name) {
        QObject::connect(manager, &std::remove_pointer_t<decltype(manager)>::sendComplete, plan.get(), [&, name](bool sendError) {
            phases << name;
            phaseErrors << sendError;
        });
    };
    follow(vehicle->geoFenceManager(), QStringLiteral("geofence"));
    follow(vehicle->missionManager(), QStringLiteral("mission"));
    follow(vehicle->rallyPointManager(), QStringLiteral("rally"));
    plan->sendToVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(phases.count(), 3, 90000);
    QCOMPARE(phases, QStringList({ "geofence", "mission", "rally" }));
    QCOMPARE(phaseErrors, QList<bool>({ false, false, false }));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->syncInProgress(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->dirty(), 5000);
    QCOMPARE(_bed.settings->env.messages, QStringList());

    const QList<MissionItem*> flownItems = vehicle->missionManager()->vehicleItems();
    QCOMPARE(flownItems.count(), legs.count() + 1);
    QCOMPARE(flownItems.last()->command(), MAV_CMD_NAV_RETURN_TO_LAUNCH);
    QList<int> navigationItems;
    for (int i = 0; i < flownItems.count(); i++) {
        if (isNavigationCommand(flownItems[i]->command())) {
            navigationItems << i;
        }
    }
    QCOMPARE(navigationItems.count(), flownItems.count());

    // ---- the prediction of the plan as sent: after the 200 ms wait, the worker's result ----
    const auto runner = [mission]() { return mission->findChild<PathPredictionRunner*>(); };
    mission->updatePathPredictor();
    QTRY_VERIFY_WITH_TIMEOUT(!mission->predictedWaypointPath().isEmpty() && runner() && !runner()->busy(), 60000);
    const double predictedTime = mission->missionTime();
    QList<QGeoCoordinate> predictedTrack;
    for (const QVariant& v : mission->predictedWaypointPath()) {
        predictedTrack << v.value<QGeoCoordinate>();
    }
    QVERIFY2(predictedTime > 0, qPrintable(QString::number(predictedTime)));

    // ---- flown in the mission mode ----
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && vehicle->canArm() && vehicle->standardModes()->hasModes()
               && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QList<int> currents;
    QList<double> currentTimes;
    QList<QGeoCoordinate> flownTrack;
    QElapsedTimer clock;
    bool flying = false;
    QObject flight;
    QObject::connect(vehicle->missionManager(), &PlanManager::currentIndexChanged, &flight, [&](int index) {
        if (flying) {
            currents << index;
            currentTimes << clock.elapsed() / 1000.0;
        }
    });
    QObject::connect(vehicle, &Vehicle::coordinateChanged, &flight, [&](const QGeoCoordinate& coordinate) {
        if (flying && coordinate.isValid()) {
            flownTrack << coordinate;
        }
    });
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    QVERIFY2(vehicle->armed(), qPrintable(station->f.host.appMessages.join(QLatin1Char('|'))));
    vehicle->setFlightMode(vehicle->missionFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->missionFlightMode(), 10000);
    QCOMPARE(vehicle->flightMode(), vehicle->missionFlightMode());
    clock.start();
    flying = true;
    WAIT_UNTIL(!vehicle->armed(), 240000);
    const double flownTime = clock.elapsed() / 1000.0;
    flying = false;
    QVERIFY2(!vehicle->armed(), qPrintable(QStringLiteral("still armed; current items %1").arg(QVariant::fromValue(currents).toStringList().join(' '))));

    QStringList currentText;
    for (int i = 0; i < currents.count(); i++) {
        currentText << QStringLiteral("%1@%2s").arg(currents[i]).arg(currentTimes[i], 0, 'f', 1);
    }
    qInfo() << "MISSION_CURRENT while flying:" << currentText.join(QLatin1Char(' '));
    // The current item steps forward over the navigation items, up to the landing.
    QVERIFY(!currents.isEmpty());
    for (int i = 0; i < currents.count(); i++) {
        QVERIFY2(navigationItems.contains(currents[i]), qPrintable(currentText.join(QLatin1Char(' '))));
        QVERIFY2(i == 0 || currents[i] > currents[i - 1], qPrintable(currentText.join(QLatin1Char(' '))));
    }
    QCOMPARE(currents.last(), navigationItems.last());
    QCOMPARE(flownItems[currents.last()]->command(), MAV_CMD_NAV_RETURN_TO_LAUNCH);
    // It returned and landed at home.
    QVERIFY2(vehicle->coordinate().distanceTo(home) < 5, qPrintable(QString::number(vehicle->coordinate().distanceTo(home))));

    // ---- the prediction against the flight ----
    double flownFromPredicted = 0;
    double meanFlownFromPredicted = 0;
    for (const QGeoCoordinate& point : flownTrack) {
        const double d = distanceToTrack(point, predictedTrack);
        flownFromPredicted = qMax(flownFromPredicted, d);
        meanFlownFromPredicted += d / flownTrack.count();
    }
    double predictedFromFlown = 0;
    for (const QGeoCoordinate& point : predictedTrack) {
        predictedFromFlown = qMax(predictedFromFlown, distanceToTrack(point, flownTrack));
    }
    qInfo() << "predicted mission time" << predictedTime << "s, flown" << flownTime << "s (mission mode to disarmed)";
    qInfo() << "track: flown from predicted at most" << flownFromPredicted << "m (mean" << meanFlownFromPredicted
            << "m), predicted from flown at most" << predictedFromFlown << "m;" << flownTrack.count() << "flown and"
            << predictedTrack.count() << "predicted points";
    QVERIFY(flownTrack.count() > 10);
    // The predictor flies the mission from home to its return at the kit's speed and
    // acceleration limits in 0.5 s steps (about 2.5 m at 5 m/s); PX4 rounds its corners
    // within its acceptance radius and its jerk-limited trajectories. 10 m holds both
    // with room and still tells a track that misses a leg (25 to 30 m long).
    QVERIFY2(flownFromPredicted < 10, qPrintable(QString::number(flownFromPredicted)));
    QVERIFY2(predictedFromFlown < 10, qPrintable(QString::number(predictedFromFlown)));
    // The flight takes longer than the prediction: the prediction leaves out PX4's own
    // takeoff (the mission has no takeoff item), the slow last metres of the landing at
    // its land speed, the land detector and the disarm delay after touchdown, which
    // together took about half of the short flight here. It must not come out longer
    // than the flight, nor below 40 % of it (a missing leg or a wrong speed would).
    QVERIFY2(predictedTime <= flownTime && predictedTime >= 0.4 * flownTime,
             qPrintable(QStringLiteral("predicted %1 s, flown %2 s").arg(predictedTime).arg(flownTime)));

    // ---- a fresh station downloads the plan; saved, it holds the same mission ----
    plan.reset();
    station.reset();
    QTest::qWait(500);
    station = std::make_unique<KitPlanStation>();
    vehicle = _connect(*station);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->missionManager()->vehicleItems().count(), flownItems.count());
    const int sentCount = 1 + legs.count();
    auto downloaded = _planView(vehicle);
    QVERIFY(downloaded);
    QTRY_COMPARE_WITH_TIMEOUT(downloaded->missionController()->visualItems()->count(), sentCount, 30000);
    QVERIFY(!downloaded->dirty());
    const QString downloadedFile = downloaded->saveToFile(_work.filePath(QStringLiteral("downloaded.plan")));
    QVERIFY(!downloadedFile.isEmpty());
    const QJsonObject before = sent[QStringLiteral("mission")].toObject();
    const QJsonObject after = readPlanFile(downloadedFile)[QStringLiteral("mission")].toObject();
    QVERIFY(!after.isEmpty());
    QStringList diffs;
    // The autopilot keeps latitudes and longitudes as degrees * 1e7 integers (1e-7
    // degrees: about 1 cm) and the other parameters as single-precision floats (a
    // relative 6e-8): the parameters compare within that.
    {
        const QJsonArray x = before[QStringLiteral("items")].toArray();
        const QJsonArray y = after[QStringLiteral("items")].toArray();
        QCOMPARE(y.count(), x.count());
        for (int i = 0; i < x.count(); i++) {
            QJsonObject a = x[i].toObject();
            QJsonObject b = y[i].toObject();
            const QJsonArray pa = a.take(QStringLiteral("params")).toArray();
            const QJsonArray pb = b.take(QStringLiteral("params")).toArray();
            QCOMPARE(pb.count(), pa.count());
            for (int p = 0; p < pa.count(); p++) {
                compareJson(pa[p], pb[p], QStringLiteral("items[%1].params[%2]").arg(i).arg(p), p == 4 || p == 5 ? 2e-7 : 1e-7, diffs);
            }
            compareJson(a, b, QStringLiteral("items[%1]").arg(i), 0, diffs);
        }
    }
    // The downloaded plan's planned home is the vehicle's home (with its altitude above
    // mean sea level), which the autopilot set anew where it armed: it moves by what the
    // simulated estimator drifted on the ground. The file's planned home is the one the
    // plan view placed when the plan was made, and is not compared.
    {
        const QJsonArray x = before[QStringLiteral("plannedHomePosition")].toArray();
        const QJsonArray y = after[QStringLiteral("plannedHomePosition")].toArray();
        QCOMPARE(y.count(), 3);
        QCOMPARE(x.count(), 3);
        const QGeoCoordinate a(x[0].toDouble(), x[1].toDouble(), x[2].toDouble());
        const QGeoCoordinate b(y[0].toDouble(), y[1].toDouble(), y[2].toDouble());
        const QGeoCoordinate vehicleHome = vehicle->homePosition();
        qInfo() << "planned home: in the file" << a << "downloaded" << b << "vehicle home" << vehicleHome;
        QVERIFY2(b.distanceTo(vehicleHome) < 2 && qAbs(b.altitude() - vehicleHome.altitude()) < 2,
                 qPrintable(QStringLiteral("%1 / %2").arg(b.toString(), vehicleHome.toString())));
    }
    QJsonObject restBefore = before;
    QJsonObject restAfter = after;
    for (const char* key : { "items", "plannedHomePosition" }) {
        restBefore.remove(QLatin1String(key));
        restAfter.remove(QLatin1String(key));
    }
    compareJson(restBefore, restAfter, QStringLiteral("mission"), 0, diffs);
    QVERIFY2(diffs.isEmpty(), qPrintable(diffs.join(QLatin1Char('\n'))));

    // ---- another station's mission: the clean plans reload, an edited one stays ----
    auto flyView = _planView(vehicle, true);
    QVERIFY(flyView);
    // The fly view shows every item the vehicle holds, the return at the end included.
    QTRY_COMPARE_WITH_TIMEOUT(flyView->missionController()->visualItems()->count(), 1 + flownItems.count(), 30000);
    auto edited = _planView(vehicle);
    QVERIFY(edited);
    QTRY_COMPARE_WITH_TIMEOUT(edited->missionController()->visualItems()->count(), sentCount, 30000);
    auto* editedItem = edited->missionController()->visualItems()->value<SimpleMissionItem*>(2);
    QVERIFY(editedItem);
    editedItem->altitude()->setRawValue(17.0);
    QVERIFY(edited->dirty());
    QVERIFY(!downloaded->dirty());
    _bed.settings->env.messages.clear();

    std::vector<QGeoCoordinate> theirs;
    for (int i = 0; i < 4; i++) {
        theirs.emplace_back(offset(home, -20 - 10 * i, 10 * i));
        theirs.back().setAltitude(12 + i);
    }
    const uint32_t ourId = vehicle->missionManager()->opaqueId();
    SecondStation other(_kit->instance());
    QVERIFY2(other.ok(), "UDP port of the kit's API link not free");
    uint32_t theirId = 0;
    QVERIFY(other.uploadMission(theirs, &theirId));
    QVERIFY(theirId != ourId);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->missionManager()->opaqueId(), theirId, 30000);

    const auto holdsTheirs = [&](PlanMasterController* p) {
        QmlObjectListModel* items = p->missionController()->visualItems();
        if (items->count() != 1 + int(theirs.size())) {
            return false;
        }
        for (int i = 0; i < int(theirs.size()); i++) {
            auto* item = items->value<SimpleMissionItem*>(i + 1);
            if (!item || !sameKitCoordinate(item->coordinate().latitude(), theirs[i].latitude())
                || !sameKitCoordinate(item->coordinate().longitude(), theirs[i].longitude())
                || item->altitude()->rawValue().toDouble() != theirs[i].altitude()) {
                return false;
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheirs(downloaded.get()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(holdsTheirs(flyView.get()), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->missionManager()->inProgress(), 30000);
    QVERIFY(!downloaded->dirty());
    QVERIFY(!flyView->dirty());
    // The edited plan is the user's: it stays, and the user is told.
    QCOMPARE(edited->missionController()->visualItems()->count(), sentCount);
    QCOMPARE(edited->missionController()->visualItems()->value<SimpleMissionItem*>(2), editedItem);
    QCOMPARE(editedItem->altitude()->rawValue().toDouble(), 17.0);
    QVERIFY(edited->dirty());
    QTRY_COMPARE_WITH_TIMEOUT(_bed.settings->env.messages.count(), 1, 10000);
    QCOMPARE(_bed.settings->env.messages[0],
             QStringLiteral("The mission on the vehicle was changed. Your edited plan is kept: upload it to replace the vehicle's "
                            "mission, or download the vehicle's mission to discard your changes."));

    edited.reset();
    flyView.reset();
    downloaded.reset();
    station.reset();
    _kit->stop();
}

QTEST_MAIN(PlanFlightPX4SitlTest)
#include "tst_PlanFlightPX4Sitl.moc"
