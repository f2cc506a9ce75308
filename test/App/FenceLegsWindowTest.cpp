// The plan's fence warnings in the running program, before the upload: with a fake PX4
// quadrotor on the program's own UDP port 14550, the plan view reached with the main tool
// bar's Plan button, a plan opened from its File menu whose take-off leg runs through a
// 40 m exclusion circle, and a survey added after the take-off from the tool strip's
// pattern menu over the same circle. The tool bar names the take-off leg and the survey by
// the numbers the item list shows, with as many of the survey's legs as GEOS finds through
// the circle; the upload still goes, fence and mission, as the vehicle would take them.
// A plan in a fence of 20000 corners, asked again as the upload asks, keeps the window
// turning.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "MissionManager/GeosFence.h"
#include "MissionController.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/GuiThreadGaps.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"

#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

constexpr int kSystemId = 1;
const QGeoCoordinate kHome(47.3100, 8.4200, 0);

// Metres east (x) and north (y) of home, through Qt's own distances and azimuths.
QGeoCoordinate at(const QPointF& point)
{
    const double distance = std::hypot(point.x(), point.y());
    return distance > 0 ? kHome.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(point.x(), point.y()))) : kHome;
}

QPointF onPlane(const QGeoCoordinate& coordinate)
{
    const double distance = kHome.distanceTo(coordinate);
    const double azimuth = qDegreesToRadians(kHome.azimuthTo(coordinate));
    return QPointF(distance * std::sin(azimuth), distance * std::cos(azimuth));
}

const QPointF kTakeoff(0, 300);
const QPointF kCircle(0, 150);
constexpr double kRadius = 40;

} // namespace

class FenceLegsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void legsThroughTheFenceWarnedBeforeUpload();
    void fineFencePlanRecheckedWithoutHoldingTheWindow();

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    void _waitShown(const QString& name) { QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000); }
    void _click(const QString& name)
    {
        acceptMessageDialogs();
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QObject* _mission() const { return _plan()->property("missionController").value<QObject*>(); }
    QmlObjectListModel* _visualItems() const
    {
        return qobject_cast<QmlObjectListModel*>(_mission()->property("visualItems").value<QObject*>());
    }
    QStringList _toolBarWarnings() const
    {
        QVariant warnings = _item(QStringLiteral("planToolBar"))->property("implausibilityWarnings");
        if (warnings.userType() == qMetaTypeId<QJSValue>()) {
            warnings = warnings.value<QJSValue>().toVariant();
        }
        return warnings.toStringList();
    }
    // A plan of a take-off 300 m north of home and a fence of one exclusion circle halfway
    // between them; its path.
    QString _writePlan();
    // A plan of waypoints to and fro on a grid, in an inclusion polygon of that many
    // corners, and exclusion circles among the rows; its path.
    QString _writeGridPlan(const QList<QPointF>& flight, int corners, const QList<QPointF>& circles);

    QQuickWindow*                        _window = nullptr;
    QTemporaryDir                        _files;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer>     _peer;
};

void FenceLegsWindowTest::initTestCase()
{
    QVERIFY(_files.isValid());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    // A PX4 quadrotor that holds a fence.
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    FakeVehicle::AutopilotVersion version;
    version.capabilities |= MAV_PROTOCOL_CAPABILITY_MISSION_FENCE;
    _fake->setAutopilotVersion(version);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _peer = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
}

QString FenceLegsWindowTest::_writeGridPlan(const QList<QPointF>& flight, int corners, const QList<QPointF>& circles)
{
    QJsonArray items;
    for (int i = 0; i < flight.count(); ++i) {
        const QGeoCoordinate where = at(flight[i]);
        items << QJsonObject { { "AMSLAltAboveTerrain", QJsonValue() }, { "Altitude", 50 }, { "AltitudeMode", 1 },
                               { "autoContinue", true }, { "command", MAV_CMD_NAV_WAYPOINT }, { "doJumpId", i + 1 }, { "frame", 3 },
                               { "params", QJsonArray { 0, 0, 0, QJsonValue(), where.latitude(), where.longitude(), 50 } },
                               { "type", "SimpleItem" } };
    }
    const QJsonObject mission { { "cruiseSpeed", 0 }, { "firmwareType", MAV_AUTOPILOT_PX4 }, { "globalPlanAltitudeMode", 1 },
                                { "hoverSpeed", 0 }, { "items", items },
                                { "plannedHomePosition", QJsonArray { kHome.latitude(), kHome.longitude(), 0 } },
                                { "vehicleType", MAV_TYPE_QUADROTOR }, { "version", 2 } };
    QPointF middle;
    for (const QPointF& point : flight) {
        middle += point / flight.count();
    }
    QJsonArray vertices;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * M_PI * i / corners;
        const QGeoCoordinate vertex = at(middle + QPointF(1500 * std::sin(angle), 1500 * std::cos(angle)));
        vertices << QJsonArray { vertex.latitude(), vertex.longitude() };
    }
    QJsonArray fenceCircles;
    for (const QPointF& point : circles) {
        const QGeoCoordinate centre = at(point);
        fenceCircles << QJsonObject { { "circle", QJsonObject { { "center", QJsonArray { centre.latitude(), centre.longitude() } },
                                                               { "radius", kRadius } } },
                                      { "inclusion", false }, { "version", 1 } };
    }
    const QJsonArray polygons { QJsonObject { { "inclusion", true }, { "polygon", vertices }, { "version", 1 } } };
    const QJsonObject plan { { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 }, { "mission", mission },
                             { "geoFence", QJsonObject { { "circles", fenceCircles }, { "polygons", polygons }, { "version", 2 } } },
                             { "rallyPoints", QJsonObject { { "points", QJsonArray() }, { "version", 2 } } } };
    const QString path = QDir(_files.path()).filePath(QStringLiteral("fine fence.plan"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(plan).toJson()) < 0) {
        return QString();
    }
    return path;
}

QString FenceLegsWindowTest::_writePlan()
{
    const QGeoCoordinate takeoff = at(kTakeoff);
    const QJsonObject takeoffItem { { "AMSLAltAboveTerrain", QJsonValue() }, { "Altitude", 30 }, { "AltitudeMode", 1 },
                                    { "autoContinue", true }, { "command", MAV_CMD_NAV_TAKEOFF }, { "doJumpId", 1 }, { "frame", 3 },
                                    { "params", QJsonArray { 0, 0, 0, QJsonValue(), takeoff.latitude(), takeoff.longitude(), 30 } },
                                    { "type", "SimpleItem" } };
    const QJsonObject mission { { "cruiseSpeed", 0 }, { "firmwareType", MAV_AUTOPILOT_PX4 }, { "globalPlanAltitudeMode", 1 },
                                { "hoverSpeed", 0 }, { "items", QJsonArray { takeoffItem } },
                                { "plannedHomePosition", QJsonArray { kHome.latitude(), kHome.longitude(), 0 } },
                                { "vehicleType", MAV_TYPE_QUADROTOR }, { "version", 2 } };
    const QGeoCoordinate centre = at(kCircle);
    const QJsonObject circle { { "circle", QJsonObject { { "center", QJsonArray { centre.latitude(), centre.longitude() } },
                                                        { "radius", kRadius } } },
                               { "inclusion", false }, { "version", 1 } };
    const QJsonObject plan { { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 }, { "mission", mission },
                             { "geoFence", QJsonObject { { "circles", QJsonArray { circle } }, { "polygons", QJsonArray() },
                                                         { "version", 2 } } },
                             { "rallyPoints", QJsonObject { { "points", QJsonArray() }, { "version", 2 } } } };
    const QString path = QDir(_files.path()).filePath(QStringLiteral("fenced.plan"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(plan).toJson()) < 0) {
        return QString();
    }
    return path;
}

void FenceLegsWindowTest::legsThroughTheFenceWarnedBeforeUpload()
{
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("offline").toBool(), 30000);

    // Opened from the File menu.
    const QString path = _writePlan();
    QVERIFY(!path.isEmpty());
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 2, 15000);
    QObject* fence = plan->property("geoFenceController").value<QObject*>();
    QCOMPARE(qobject_cast<QmlObjectListModel*>(fence->property("circles").value<QObject*>())->count(), 1);

    // The map over the circle; the take-off chosen in the list, then the pattern menu's
    // survey: the area in the middle of the view, after the take-off.
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("zoomLevel", 17.0);
    map->setProperty("center", QVariant::fromValue(at(kCircle)));
    _click(QStringLiteral("missionItemHeader_1"));
    QTRY_COMPARE_WITH_TIMEOUT(_mission()->property("currentPlanViewVIIndex").toInt(), 1, 15000);
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 3, 15000);
    QObject* survey = _visualItems()->get(2);
    QCOMPARE(QString::fromLatin1(survey->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    auto* surveyPath = qobject_cast<QmlObjectListModel*>(survey->property("flightPathSegments").value<QObject*>());
    QVERIFY(surveyPath);
    QTRY_VERIFY_WITH_TIMEOUT(survey->property("visualTransectPoints").toList().count() > 2
                                 && surveyPath->count() == survey->property("visualTransectPoints").toList().count() - 1,
                             15000);

    // What GEOS says of the take-off leg, the leg on to the survey and the survey's own.
    GeosFence reference;
    reference.addCircle(kCircle, kRadius, false);
    QCOMPARE(onPlane(_mission()->property("plannedHomePosition").value<QGeoCoordinate>()), QPointF(0, 0));
    QList<QPointF> passes;
    for (const QVariant& point : survey->property("visualTransectPoints").toList()) {
        passes << onPlane(point.value<QGeoCoordinate>());
    }
    const QString takes = QStringLiteral(": the vehicle takes the mission and meets the fence in flight.");
    QCOMPARE(reference.leg(QPointF(0, 0), kTakeoff), GeosFence::InsideExclusion);
    QStringList expected { QStringLiteral("The leg from the planned home to Takeoff 1 passes through an exclusion fence") + takes };
    if (reference.leg(kTakeoff, passes.first()) == GeosFence::InsideExclusion) {
        expected << QStringLiteral("The leg from Takeoff 1 to Survey 2 passes through an exclusion fence") + takes;
    }
    int through = 0;
    for (int i = 1; i < passes.count(); ++i) {
        through += reference.leg(passes[i - 1], passes[i]) == GeosFence::InsideExclusion ? 1 : 0;
    }
    QVERIFY2(through >= 2, qPrintable(QString::number(through)));
    expected << QStringLiteral("Survey 2 passes through an exclusion fence on %1 of its legs").arg(through) + takes;
    // The plan's end action, Return to Launch, flies home from where the survey ends.
    if (reference.leg(passes.last(), QPointF(0, 0)) == GeosFence::InsideExclusion) {
        expected << QStringLiteral("The leg from Survey 2 to the planned home passes through an exclusion fence") + takes;
    }

    // Said on the tool bar, the first in its line and all of them on hover, while the
    // plan waits for its upload.
    QTRY_COMPARE_WITH_TIMEOUT(_toolBarWarnings(), expected, 15000);
    _waitShown(QStringLiteral("planImplausibilityWarning"));
    const QString line = _item(QStringLiteral("planImplausibilityWarning"))->property("text").toString();
    QVERIFY2(line.startsWith(expected.first()), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("(and %1 more)").arg(expected.count() - 1)), qPrintable(line));
    QCOMPARE(_item(QStringLiteral("planSyncState"))->property("text").toString(), QStringLiteral("Not uploaded"));
    QVERIFY(_item(QStringLiteral("planUploadButton"))->isEnabled());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("fenceLegs_warned.png")).isNull());

    // The upload goes as it would have: the vehicle takes the fence and the mission.
    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    QVERIFY(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_FENCE)) }));
    const QList<FakeMissionPeer::Item>& fenceItems = _peer->items(MAV_MISSION_TYPE_FENCE);
    QCOMPARE(fenceItems.count(), 1);
    QCOMPARE(int(fenceItems.first().command), int(MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION));
    QCOMPARE(fenceItems.first().param1, float(kRadius));
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("syncInProgress").toBool(), 60000);
}

// A plan of 999 waypoints, fewer than one slice of the check walks, opened from the File
// menu, in an inclusion polygon of 20000 corners (a boundary drawn from a survey) with two
// exclusion circles among its rows: weighing each item against every corner takes longer
// than a turn may. What the Upload button and the end of a transfer ask of the tool bar,
// the plan's readiness and its warnings anew, holds the window for no turn of 100 ms of
// its time, and the warnings come in the turns after: those GEOS finds along the flight.
void FenceLegsWindowTest::fineFencePlanRecheckedWithoutHoldingTheWindow()
{
    constexpr int kRows = 27;
    constexpr int kColumns = 37;
    constexpr double kSpacing = 30;
    constexpr int kCorners = 20000;
    QList<QPointF> flight;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            flight << QPointF(kSpacing * (row % 2 == 0 ? column : kColumns - 1 - column), kSpacing * row);
        }
    }
    QVERIFY(flight.count() < MissionController::kCheckSliceItems);
    const QList<QPointF> circles { QPointF(253, 197), QPointF(811, 563) };
    const QString path = _writeGridPlan(flight, kCorners, circles);
    QVERIFY(!path.isEmpty());

    // What GEOS says of the flight.
    GeosFence reference;
    QPointF middle;
    QList<QPointF> corners;
    for (const QPointF& point : flight) {
        middle += point / flight.count();
    }
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        corners << middle + QPointF(1500 * std::sin(angle), 1500 * std::cos(angle));
    }
    reference.addPolygon(corners, true);
    for (const QPointF& centre : circles) {
        reference.addCircle(centre, kRadius, false);
    }
    const QString takes = QStringLiteral(": the vehicle takes the mission and meets the fence in flight.");
    QStringList expected;
    QVector<bool> inside(flight.count());
    for (int i = 0; i < flight.count(); ++i) {
        inside[i] = reference.point(flight[i]) != GeosFence::None;
        if (inside[i]) {
            expected << QStringLiteral("Waypoint %1 lies inside an exclusion fence: the vehicle refuses the mission.").arg(i + 1);
        }
        const GeosFence::Fault leg = i > 0 && !inside[i] && !inside[i - 1] ? reference.leg(flight[i - 1], flight[i]) : GeosFence::None;
        if (leg == GeosFence::InsideExclusion) {
            expected << QStringLiteral("The leg from Waypoint %1 to Waypoint %2 passes through an exclusion fence").arg(i).arg(i + 1)
                    + takes;
        } else if (leg == GeosFence::OutsideInclusion) {
            expected << QStringLiteral("The leg from Waypoint %1 to Waypoint %2 leaves the inclusion fence").arg(i).arg(i + 1) + takes;
        }
    }
    QVERIFY(expected.count() >= 2);

    QObject* plan = _plan();
    const bool edited = plan->property("unsavedWork").toBool();
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    if (edited) {
        // The plan there is replaced once the operator says so, asked once the file is chosen.
        QObject* ask = _object(QStringLiteral("replaceEditsDialog"));
        QVERIFY(ask);
        QTRY_VERIFY_WITH_TIMEOUT(ask->property("opened").toBool(), 15000);
        QQuickItem* yes = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((yes = buttonWithText(ask->property("footer").value<QQuickItem*>(), QStringLiteral("Yes"))), 15000);
        clickItemInView(_window, yes);
    }
    QTRY_COMPARE_WITH_TIMEOUT(plan->property("currentPlanFile").toString(), path, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("loadingFile").toBool(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), flight.count() + 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(_toolBarWarnings(), expected, 60000);

    // The plan's own work done (its legs and figures), then asked again as the upload
    // asks; twice, the shorter of the two longest turns kept: a turn the busy machine gave
    // another process is not the check's.
    QObject* toolBar = _object(QStringLiteral("planToolBar"));
    auto* mission = qobject_cast<MissionController*>(_mission());
    QVERIFY(mission);
    QTRY_VERIFY_WITH_TIMEOUT(mission->waypointPath().count() == flight.count() && !mission->segmentBuildRunning()
                                 && !mission->flightStatusWalkRunning() && !mission->boundingWalkRunning(),
                             60000);
    double longest = std::numeric_limits<double>::max();
    for (int round = 0; round < 2; ++round) {
        QTRY_VERIFY_WITH_TIMEOUT(!mission->implausibilityCheckRunning() && !mission->readinessCheckRunning(), 60000);
        QVERIFY(toolBar->setProperty("implausibilityWarnings", QVariant::fromValue(QStringList())));
        GuiThreadGaps gaps(5);
        gaps.start();
        QVERIFY(QMetaObject::invokeMethod(toolBar, "refreshReadiness"));
        QTRY_COMPARE_WITH_TIMEOUT(_toolBarWarnings(), expected, 60000);
        gaps.stop();
        longest = std::min(longest, gaps.longestCpuMsecs());
    }
    qInfo() << "longest turn" << longest << "ms cpu";
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("a turn held the window for %1 ms of its time").arg(longest, 0, 'f', 1)));
    QCOMPARE(_item(QStringLiteral("planUploadButton"))->isEnabled(), true);
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        FenceLegsWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "FenceLegsWindowTest.moc"
