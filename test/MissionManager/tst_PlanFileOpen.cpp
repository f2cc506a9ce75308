// Opening a plan file as the plan view does (openFile): a large mission is built while the
// GUI thread goes on with its events; the outcome is the one the direct load gives; the
// plan in hand stays as it is until the file's is complete, and after a refusal; what
// would change the plan meanwhile is refused; a change of vehicle and the plan closing
// stop the load. Plans of offline vehicles, files in a private folder.

#include "PlanItemTestSupport.h"
#include "GuiThreadGaps.h"

#include "AppSettings.h"
#include "BlankPlanCreator.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "Utility/DeleteInBatches.h"
#include "PlanMasterController.h"
#include "RallyPointController.h"
#include "SettingsManager.h"
#include "SurveyPlanCreator.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

QJsonObject withoutHomeHeight(QJsonObject json)
{
    QJsonObject mission = json[QStringLiteral("mission")].toObject();
    QJsonArray home = mission[QStringLiteral("plannedHomePosition")].toArray();
    home.removeLast();
    mission[QStringLiteral("plannedHomePosition")] = home;
    json[QStringLiteral("mission")] = mission;
    return json;
}

// A GPX file of n waypoints, every other one with an elevation.
QByteArray gpxFile(int n)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < n; ++i) {
        text += "<wpt lat=\"" + QByteArray::number(47.3978 + (i % 100) * 0.0004, 'f', 7) + "\" lon=\""
                + QByteArray::number(8.5456 + (i / 100) * 0.0004, 'f', 7) + "\">"
                + (i % 2 ? "<ele>" + QByteArray::number(500 + i % 7) + "</ele>" : QByteArray()) + "</wpt>\n";
    }
    return text + "</gpx>\n";
}

// The plan's current item and what may go in after it, as the plan view shows them, and
// the items marked current or holding the current one.
QStringList currentItemState(MissionController& mission)
{
    QStringList state;
    for (const char* name : { "currentPlanViewSeqNum", "currentPlanViewVIIndex", "onlyInsertTakeoffValid", "isInsertTakeoffValid",
                              "isInsertLandValid", "isROIActive", "isROIBeginCurrentItem", "flyThroughCommandsAllowed" }) {
        state << QStringLiteral("%1 %2").arg(QLatin1String(name), mission.property(name).toString());
    }
    const QGeoCoordinate previous = mission.property("previousCoordinate").value<QGeoCoordinate>();
    state << QStringLiteral("previousCoordinate %1").arg(previous.isValid() ? previous.toString() : QStringLiteral("none"));
    state << QStringLiteral("splitSegment %1").arg(mission.property("splitSegment").value<QObject*>() ? "some" : "none");
    QmlObjectListModel* items = mission.visualItems();
    int currentIndex = -1;
    for (int i = 0; i < items->count() && currentIndex < 0; ++i) {
        currentIndex = items->get(i) == mission.currentPlanViewItem() ? i : -1;
    }
    state << QStringLiteral("current item index %1").arg(currentIndex);
    for (int i = 0; i < items->count(); ++i) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (item->isCurrentItem() || item->hasCurrentChildItem()) {
            state << QStringLiteral("item %1 current %2 holds current %3").arg(i).arg(item->isCurrentItem()).arg(item->hasCurrentChildItem());
        }
    }
    return state;
}

// What one open gave.
struct Opened {
    bool arrived = false;
    bool success = false;
    qint64 longestGapMsecs = 0;
    double longestCpuMsecs = 0; // the GUI thread's own work in that stretch
};

// Opens path in plan and waits for the outcome, measuring the GUI thread's gaps; tick is
// called at each turn of the event loop meanwhile.
Opened openAndWait(PlanMasterController& plan, const QString& path, const std::function<void()>& tick = {})
{
    Opened opened;
    QSignalSpy done(&plan, &PlanMasterController::fileOpened);
    QTimer ticker;
    ticker.setInterval(0);
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
    }
    // Measured until the outcome is told: what the new plan sets off later is the same
    // after the direct load.
    GuiThreadGaps gaps(10);
    bool measuring = true;
    const auto stopMeasuring = [&]() {
        if (measuring) {
            measuring = false;
            gaps.stop();
        }
    };
    QObject::connect(&plan, &PlanMasterController::fileOpened, &ticker, stopMeasuring);
    gaps.start();
    ticker.start();
    plan.openFile(path);
    for (int waited = 0; done.isEmpty() && waited < 120000; waited += 10) {
        QTest::qWait(10);
    }
    ticker.stop();
    stopMeasuring();
    opened.longestGapMsecs = gaps.longestMsecs();
    opened.longestCpuMsecs = gaps.longestCpuMsecs();
    opened.arrived = done.count() == 1;
    opened.success = opened.arrived && done.first().at(0).toBool();
    return opened;
}

// The offline-editing settings a file's vehicle is put in.
struct OfflineSettings {
    QVariant firmware;
    QVariant vehicle;
    QVariant cruise;
    QVariant hover;
    bool operator==(const OfflineSettings& other) const
    {
        return firmware == other.firmware && vehicle == other.vehicle && cruise == other.cruise && hover == other.hover;
    }
};

} // namespace

class PlanFileOpenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void largeFileKeepsTheGuiThreadTurning_data();
    void largeFileKeepsTheGuiThreadTurning();
    void sameOutcomeAsTheDirectLoad_data();
    void sameOutcomeAsTheDirectLoad();
    void firstItemIsTheCurrentOne_data();
    void firstItemIsTheCurrentOne();
    void openedPlansLegsAreLaidOnce();
    void openedPlansHomeIsToldOnce();
    void waypointsHearTheHomeOnce_data();
    void waypointsHearTheHomeOnce();
    void missionLayerAsTheDirectLoad_data();
    void missionLayerAsTheDirectLoad();
    void wholePlanExtentAsTheDirectLoad_data();
    void wholePlanExtentAsTheDirectLoad();
    void refusedFileLeavesThePlanAsItWas_data();
    void refusedFileLeavesThePlanAsItWas();
    void editsRefusedWhileLoading_data();
    void editsRefusedWhileLoading();
    void vehicleChangeStopsTheLoad_data();
    void vehicleChangeStopsTheLoad();
    void planClosedWhileLoading();
    void planLetGoPartWayThroughTheOpen_data();
    void planLetGoPartWayThroughTheOpen();
    void editsOfThePlanInHandDoNotMixIn();
    void replacedItemsGoABatchATurn_data();
    void replacedItemsGoABatchATurn();
    void replacedPlansFiguresGoWithIt();

private:
    std::unique_ptr<PlanMasterController> _newPlan();
    // Two waypoints, an inclusion circle and a rally point, saved to a file of their own.
    QString _fillAndSave(PlanMasterController& plan, const QString& name);
    // The plan file of an edited plan: a takeoff, waypoints (count of them), a survey and
    // a corridor scan, an inclusion polygon, an exclusion circle and two rally points.
    QByteArray _editedPlan(int waypoints);
    // A plan file of n waypoints made from a waypoint list, as an import gives it.
    QByteArray _waypointPlan(int n);
    // The edited plan's file with a speed change and a camera trigger distance after every
    // 25th waypoint (sections of the waypoint before them once read) and every 40th
    // waypoint's altitude beyond what an altitude may be (held to it as it is read).
    QByteArray _sectionedPlan(int waypoints);
    QString _write(const QString& name, const QByteArray& bytes);
    OfflineSettings _offlineSettings() const;
    void _setOfflineSettings(const OfflineSettings& settings);
    QString _path(const QString& name) const { return _dir->filePath(name); }
    QStringList& _messages() { return _bed.settings->env.messages; }

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    std::unique_ptr<QTemporaryDir> _dir;
    OfflineSettings _initialSettings;
};

void PlanFileOpenTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _initialSettings = _offlineSettings();
}

void PlanFileOpenTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void PlanFileOpenTest::init()
{
    // No terrain queries: what a plan holds is what its file gave.
    _bed.resetForEditing();
    _setOfflineSettings(_initialSettings);
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
}

void PlanFileOpenTest::cleanup()
{
    _dir.reset();
}

std::unique_ptr<PlanMasterController> PlanFileOpenTest::_newPlan()
{
    // Each plan on a vehicle of its own: a file planned for another vehicle changes the
    // vehicle it is loaded for.
    auto plan = std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    plan->setFlyView(false);
    plan->start();
    return plan;
}

QString PlanFileOpenTest::_fillAndSave(PlanMasterController& plan, const QString& name)
{
    MissionController* mission = plan.missionController();
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3980, 8.5460), 1);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.3990, 8.5470), 2);
    plan.geoFenceController()->addCircle(QGeoCoordinate(47.401, 8.543), QGeoCoordinate(47.395, 8.551));
    plan.rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
    return plan.saveToFile(_path(name));
}

QByteArray PlanFileOpenTest::_editedPlan(int waypoints)
{
    auto plan = _newPlan();
    MissionController* mission = plan->missionController();
    mission->insertTakeoffItem(QGeoCoordinate(47.39780, 8.54560), false);
    for (int i = 0; i < waypoints; ++i) {
        mission->insertSimpleMissionItem(QGeoCoordinate(47.3985 + 0.0001 * (i % 50), 8.5462 + 0.0001 * (i / 50)),
                                         mission->visualItems()->count());
    }
    mission->insertComplexMissionItem(MissionController::surveyComplexItemName(), QGeoCoordinate(47.3995, 8.5480),
                                      mission->visualItems()->count(), false);
    mission->insertComplexMissionItem(MissionController::corridorScanComplexItemName(), QGeoCoordinate(47.4005, 8.5490),
                                      mission->visualItems()->count(), false);
    mission->insertSimpleMissionItem(QGeoCoordinate(47.4012, 8.5471), mission->visualItems()->count());
    plan->geoFenceController()->addPolygon(QGeoCoordinate(47.4040, 8.5420), QGeoCoordinate(47.3950, 8.5520));
    plan->geoFenceController()->addCircle(QGeoCoordinate(47.4005, 8.5430), QGeoCoordinate(47.3995, 8.5440));
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3970, 8.5450));
    plan->rallyPointController()->addPoint(QGeoCoordinate(47.3990, 8.5500));
    return plan->saveToJson().toJson(QJsonDocument::Compact);
}

QByteArray PlanFileOpenTest::_waypointPlan(int n)
{
    const QString list = _write(QStringLiteral("route%1.waypoints").arg(n), gridWaypointList(n));
    auto plan = _newPlan();
    if (!plan->loadFromFile(list)) {
        return QByteArray();
    }
    return plan->saveToJson().toJson(QJsonDocument::Compact);
}

QByteArray PlanFileOpenTest::_sectionedPlan(int waypoints)
{
    QJsonObject json = QJsonDocument::fromJson(_editedPlan(waypoints)).object();
    QJsonObject mission = json[QStringLiteral("mission")].toObject();
    const QJsonArray items = mission[QStringLiteral("items")].toArray();
    QJsonArray sectioned;
    int waypoint = 0;
    for (const QJsonValue& value : items) {
        QJsonObject item = value.toObject();
        const bool isWaypoint = item[QStringLiteral("type")].toString() == QLatin1String("SimpleItem")
                                && item[QStringLiteral("command")].toInt() == MAV_CMD_NAV_WAYPOINT;
        if (!isWaypoint) {
            sectioned.append(item);
            continue;
        }
        ++waypoint;
        if (waypoint % 40 == 0) {
            QJsonArray params = item[QStringLiteral("params")].toArray();
            params[6] = 20000.0;
            item[QStringLiteral("params")] = params;
            if (item.contains(QStringLiteral("Altitude"))) {
                item[QStringLiteral("Altitude")] = 20000.0;
            }
        }
        sectioned.append(item);
        if (waypoint % 25 == 0) {
            QJsonObject speed = item;
            speed[QStringLiteral("command")] = int(MAV_CMD_DO_CHANGE_SPEED);
            speed[QStringLiteral("frame")] = int(MAV_FRAME_MISSION);
            speed[QStringLiteral("params")] = QJsonArray { 1, 12.5, -1, 0, 0, 0, 0 };
            speed.remove(QStringLiteral("Altitude"));
            speed.remove(QStringLiteral("AltitudeMode"));
            speed.remove(QStringLiteral("AMSLAltAboveTerrain"));
            sectioned.append(speed);
            QJsonObject camera = speed;
            camera[QStringLiteral("command")] = int(MAV_CMD_DO_SET_CAM_TRIGG_DIST);
            camera[QStringLiteral("params")] = QJsonArray { 30, 0, 1, 0, 0, 0, 0 };
            sectioned.append(camera);
        }
    }
    mission[QStringLiteral("items")] = sectioned;
    json[QStringLiteral("mission")] = mission;
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QString PlanFileOpenTest::_write(const QString& name, const QByteArray& bytes)
{
    const QString path = _path(name);
    return writeFile(path, bytes) ? path : QString();
}

OfflineSettings PlanFileOpenTest::_offlineSettings() const
{
    AppSettings* app = _bed.settings->manager->appSettings();
    return { app->offlineEditingFirmwareType()->rawValue(), app->offlineEditingVehicleType()->rawValue(),
             app->offlineEditingCruiseSpeed()->rawValue(), app->offlineEditingHoverSpeed()->rawValue() };
}

void PlanFileOpenTest::_setOfflineSettings(const OfflineSettings& settings)
{
    AppSettings* app = _bed.settings->manager->appSettings();
    app->offlineEditingFirmwareType()->setRawValue(settings.firmware);
    app->offlineEditingVehicleType()->setRawValue(settings.vehicle);
    app->offlineEditingCruiseSpeed()->setRawValue(settings.cruise);
    app->offlineEditingHoverSpeed()->setRawValue(settings.hover);
}

// ---- the GUI thread turns

void PlanFileOpenTest::largeFileKeepsTheGuiThreadTurning_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plan file") << QStringLiteral("large.plan");
    QTest::newRow("waypoint list") << QStringLiteral("large.waypoints");
    QTest::newRow("GPX waypoints") << QStringLiteral("large.gpx");
}

// 20,000 waypoints: the direct load holds the GUI thread for the whole build (a second or
// more); the open lets it turn between slices. Its longest stretch is the new list going
// in at the end, a part of the build's time whatever the machine or build (a quarter of it
// here); without the slices it would be the whole build. The same plan comes of both.
void PlanFileOpenTest::largeFileKeepsTheGuiThreadTurning()
{
    QFETCH(QString, name);
    constexpr int kWaypoints = 20000;
    QByteArray bytes;
    if (name.endsWith(QLatin1String(".plan"))) {
        bytes = _waypointPlan(kWaypoints);
    } else if (name.endsWith(QLatin1String(".gpx"))) {
        bytes = gpxFile(kWaypoints);
    } else {
        bytes = gridWaypointList(kWaypoints);
    }
    const QString path = _write(name, bytes);
    QVERIFY(!bytes.isEmpty() && !path.isEmpty());

    auto direct = _newPlan();
    GuiThreadGaps directGaps(10);
    directGaps.start();
    QVERIFY(direct->loadFromFile(path));
    directGaps.stop();
    QCoreApplication::processEvents();
    const QStringList directMessages = _messages();
    _messages().clear();

    auto opened = _newPlan();
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    // Measured in the GUI thread's own processor time: on a busy machine the wall-clock
    // stretches of both grow with the other work, not with what the open does.
    QVERIFY2(outcome.longestCpuMsecs * 2 < directGaps.longestCpuMsecs(),
             qPrintable(QStringLiteral("the open held the GUI thread for %1 ms of its time at a stretch (%2 ms on the clock), "
                                       "the direct load for %3 ms (%4 ms)")
                            .arg(outcome.longestCpuMsecs, 0, 'f', 1)
                            .arg(outcome.longestGapMsecs)
                            .arg(directGaps.longestCpuMsecs(), 0, 'f', 1)
                            .arg(directGaps.longestMsecs())));
    QCOMPARE(opened->missionController()->visualItems()->count(), direct->missionController()->visualItems()->count());
    // The planned home's height comes from the terrain, whenever its answer arrives (after
    // those for the items of both plans).
    QCOMPARE(withoutHomeHeight(planWithoutUuid(*opened)), withoutHomeHeight(planWithoutUuid(*direct)));
    QCOMPARE(_messages().join(QLatin1Char('\n')), directMessages.join(QLatin1Char('\n')));
}

// ---- the outcome

void PlanFileOpenTest::sameOutcomeAsTheDirectLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("plan with patterns, fence and rally points") << QStringLiteral("edited.plan") << QStringLiteral("edited");
    QTest::newRow("plan for a fixed-wing ArduPilot vehicle") << QStringLiteral("plane.plan") << QStringLiteral("plane");
    QTest::newRow("mission file") << QStringLiteral("route.mission") << QStringLiteral("mission");
    QTest::newRow("waypoint list") << QStringLiteral("route.waypoints") << QStringLiteral("waypoints");
    QTest::newRow("GPX waypoints") << QStringLiteral("route.gpx") << QStringLiteral("gpx");
    QTest::newRow("long plan with sections and altitudes held to their range") << QStringLiteral("sections.plan")
                                                                               << QStringLiteral("sections");
}

// Files of a few slices: the same plan, settings, file name, dirty state and messages as
// loadFromFile gives, and until the file's plan goes in the plan in hand is untouched.
void PlanFileOpenTest::sameOutcomeAsTheDirectLoad()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QByteArray bytes;
    if (kind == QLatin1String("edited")) {
        bytes = _editedPlan(600);
    } else if (kind == QLatin1String("sections")) {
        bytes = _sectionedPlan(3000);
    } else if (kind == QLatin1String("plane") || kind == QLatin1String("mission")) {
        QJsonObject json = QJsonDocument::fromJson(_editedPlan(600)).object();
        QJsonObject mission = json[QStringLiteral("mission")].toObject();
        if (kind == QLatin1String("plane")) {
            mission[QStringLiteral("firmwareType")] = int(MAV_AUTOPILOT_ARDUPILOTMEGA);
            mission[QStringLiteral("vehicleType")] = int(MAV_TYPE_FIXED_WING);
            mission[QStringLiteral("cruiseSpeed")] = 21.5;
            json[QStringLiteral("mission")] = mission;
        } else {
            // A mission file is a plan's mission section on its own.
            json = mission;
            json[QStringLiteral("fileType")] = QStringLiteral("Mission");
            json[QStringLiteral("groundStation")] = QStringLiteral("Skyloom");
        }
        bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    } else if (kind == QLatin1String("waypoints")) {
        bytes = gridWaypointList(1500);
    } else {
        bytes = gpxFile(1500);
    }
    const QString path = _write(name, bytes);
    QVERIFY(!bytes.isEmpty() && !path.isEmpty());

    auto direct = _newPlan();
    QVERIFY(!_fillAndSave(*direct, QStringLiteral("direct.plan")).isEmpty());
    QSignalSpy directClamps(direct->missionController(), &MissionController::waypointAltitudeClamped);
    QVERIFY(direct->loadFromFile(path));
    // What the new plan tells later (the end action a vehicle does not take) is part of
    // the outcome.
    QTest::qWait(500);
    const QStringList directMessages = _messages();
    const OfflineSettings directSettings = _offlineSettings();
    _messages().clear();
    _setOfflineSettings(_initialSettings);

    auto opened = _newPlan();
    const QString current = _fillAndSave(*opened, QStringLiteral("current.plan"));
    QVERIFY(!current.isEmpty());
    const QJsonObject before = planWithoutUuid(*opened);
    MissionController* mission = opened->missionController();
    QmlObjectListModel* itemsBefore = mission->visualItems();
    const int countBefore = itemsBefore->count();
    const QGeoCoordinate homeBefore = mission->plannedHomePosition();
    const bool dirtyBefore = opened->dirty();
    int turnsWhileLoading = 0;
    bool kept = true;
    QSignalSpy clamps(mission, &MissionController::waypointAltitudeClamped);
    int clampsWhileLoading = -1;
    QObject::connect(opened.get(), &PlanMasterController::fileOpened, mission, [&]() { clampsWhileLoading = clamps.count(); });
    const Opened outcome = openAndWait(*opened, path, [&]() {
        if (!opened->loadingFile()) {
            return;
        }
        ++turnsWhileLoading;
        kept = kept && mission->visualItems() == itemsBefore && itemsBefore->count() == countBefore
               && mission->plannedHomePosition() == homeBefore && opened->currentPlanFile() == current
               && opened->dirty() == dirtyBefore;
    });
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QTest::qWait(500);
    QVERIFY2(turnsWhileLoading > 1, "the event loop did not turn while the items were built");
    QVERIFY2(kept, "the plan in hand changed before the file's was complete");
    QVERIFY(planWithoutUuid(*opened) != before);

    QCOMPARE(planWithoutUuid(*opened), planWithoutUuid(*direct));
    QCOMPARE(mission->plannedHomePosition(), direct->missionController()->plannedHomePosition());
    QCOMPARE(mission->globalAltitudeMode(), direct->missionController()->globalAltitudeMode());
    QCOMPARE(opened->controllerVehicle()->firmwareType(), direct->controllerVehicle()->firmwareType());
    QCOMPARE(opened->controllerVehicle()->vehicleType(), direct->controllerVehicle()->vehicleType());
    QVERIFY(_offlineSettings() == directSettings);
    QCOMPARE(QFileInfo(opened->currentPlanFile()).completeBaseName(), QFileInfo(name).completeBaseName());
    QCOMPARE(opened->currentPlanFile(), direct->currentPlanFile());
    QCOMPARE(opened->dirty(), direct->dirty());
    QCOMPARE(_messages().join(QLatin1Char('\n')), directMessages.join(QLatin1Char('\n')));
    // The altitudes held to their range are told as the direct load tells them, by the
    // time the plan is on show.
    QCOMPARE(clampsWhileLoading, directClamps.count());
    QCOMPARE(clamps.count(), directClamps.count());
    QmlObjectListModel* openedItems = mission->visualItems();
    QmlObjectListModel* directItems = direct->missionController()->visualItems();
    for (int i = 0; i < openedItems->count(); ++i) {
        QVERIFY2(!openedItems->value<VisualMissionItem*>(i)->dirty(), qPrintable(QString::number(i)));
        QCOMPARE(openedItems->value<VisualMissionItem*>(i)->commandName(), directItems->value<VisualMissionItem*>(i)->commandName());
    }
    if (kind == QLatin1String("plane")) {
        QCOMPARE(opened->controllerVehicle()->firmwareType(), MAV_AUTOPILOT_ARDUPILOTMEGA);
        QCOMPARE(opened->controllerVehicle()->vehicleType(), MAV_TYPE_FIXED_WING);
    }
}

void PlanFileOpenTest::firstItemIsTheCurrentOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("plan with a takeoff and patterns") << QStringLiteral("edited.plan") << QStringLiteral("edited");
    QTest::newRow("plan for a fixed-wing vehicle that lands") << QStringLiteral("plane.plan") << QStringLiteral("plane");
    QTest::newRow("waypoint list with a region of interest") << QStringLiteral("roi.waypoints") << QStringLiteral("roi");
    QTest::newRow("GPX waypoints") << QStringLiteral("route.gpx") << QStringLiteral("gpx");
}

// The plan that goes in starts at its first item, chosen as its items were prepared: the
// same current item, insert choices and marks as choosing it in the plan once it is in,
// and as the direct load gives.
void PlanFileOpenTest::firstItemIsTheCurrentOne()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QByteArray bytes;
    if (kind == QLatin1String("edited")) {
        bytes = _editedPlan(300);
    } else if (kind == QLatin1String("plane")) {
        QJsonObject json = QJsonDocument::fromJson(_editedPlan(300)).object();
        QJsonObject mission = json[QStringLiteral("mission")].toObject();
        mission[QStringLiteral("firmwareType")] = int(MAV_AUTOPILOT_ARDUPILOTMEGA);
        mission[QStringLiteral("vehicleType")] = int(MAV_TYPE_FIXED_WING);
        // A return to launch before the last waypoint: the plan lands from there on.
        QJsonArray items = mission[QStringLiteral("items")].toArray();
        QJsonObject rtl = items.at(1).toObject();
        rtl[QStringLiteral("command")] = int(MAV_CMD_NAV_RETURN_TO_LAUNCH);
        rtl[QStringLiteral("params")] = QJsonArray({ 0, 0, 0, 0, 0, 0, 0 });
        rtl[QStringLiteral("doJumpId")] = 100000;
        items.insert(items.count() - 1, rtl);
        mission[QStringLiteral("items")] = items;
        json[QStringLiteral("mission")] = mission;
        bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    } else if (kind == QLatin1String("roi")) {
        // A region of interest first, a waypoint under it: the first item is no position.
        QByteArray list = gridWaypointList(1500);
        const int firstRow = list.indexOf('\n') + 1;
        list.insert(firstRow, "1\t0\t3\t195\t0\t0\t0\t0\t47.3981000\t8.5459000\t0.0\t1\n");
        int row = firstRow;
        for (int i = 0; row > 0 && row < list.size(); ++i) {
            // Numbered again from the new row on.
            const int tab = list.indexOf('\t', row);
            list.replace(row, tab - row, QByteArray::number(i + 1));
            row = list.indexOf('\n', row) + 1;
        }
        bytes = list;
    } else {
        bytes = gpxFile(1500);
    }
    const QString path = _write(name, bytes);
    QVERIFY(!bytes.isEmpty() && !path.isEmpty());

    auto direct = _newPlan();
    QVERIFY(direct->loadFromFile(path));
    const QStringList directState = currentItemState(*direct->missionController());
    _setOfflineSettings(_initialSettings);

    auto opened = _newPlan();
    QVERIFY(!_fillAndSave(*opened, QStringLiteral("current.plan")).isEmpty());
    MissionController* mission = opened->missionController();
    // The plan in hand's own current item is another one.
    mission->setCurrentPlanViewSeqNum(2, true);
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    const QStringList openedState = currentItemState(*mission);
    QVERIFY2(openedState.contains(QStringLiteral("current item index 0")), qPrintable(openedState.join(QLatin1Char('\n'))));
    QCOMPARE(openedState, directState);
    mission->setCurrentPlanViewSeqNum(0, true);
    QCOMPARE(currentItemState(*mission), openedState);
}

// The legs of an opened plan are laid once: what the take-over tells every item (the
// planned home among it) joins the one rebuild it asks for, instead of making a second
// one after it (a walk over every leg, and the map's lines drawn again).
void PlanFileOpenTest::openedPlansLegsAreLaidOnce()
{
    constexpr int kWaypoints = 2000;
    const QString path = _write(QStringLiteral("legs.plan"), _waypointPlan(kWaypoints));
    QVERIFY(!path.isEmpty());
    auto opened = _newPlan();
    MissionController* mission = opened->missionController();
    QmlObjectListModel* legs = mission->simpleFlightPathSegments();
    // The rebuilds that laid the whole plan's legs.
    int fullRebuilds = 0;
    connect(legs, &QAbstractItemModel::modelReset, this, [&fullRebuilds, legs]() {
        if (legs->count() >= kWaypoints - 1) {
            fullRebuilds++;
        }
    });
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QTRY_VERIFY(fullRebuilds > 0);
    // What the opening posted has all been delivered, and what that posted in turn.
    for (int i = 0; i < 10; i++) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCOMPARE(fullRebuilds, 1);
}

// The planned home of an opened plan is told once, when its list is in (each telling
// reaches every waypoint of the plan): not also before, while the list was still the
// load's.
void PlanFileOpenTest::openedPlansHomeIsToldOnce()
{
    const QString path = _write(QStringLiteral("home.plan"), _waypointPlan(500));
    QVERIFY(!path.isEmpty());
    auto opened = _newPlan();
    MissionController* mission = opened->missionController();
    QSignalSpy home(mission, &MissionController::plannedHomePositionChanged);
    int toldByTheOutcome = -1;
    connect(opened.get(), &PlanMasterController::fileOpened, this, [&]() { toldByTheOutcome = home.count(); });
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QCOMPARE(toldByTheOutcome, 1);
    // The home the file gives (the waypoint list's first row), not the plan's before.
    const QGeoCoordinate told = home.first().first().value<QGeoCoordinate>();
    QVERIFY2(told.distanceTo(QGeoCoordinate(47.397742, 8.545594)) < 0.1, qPrintable(told.toString()));
}

void PlanFileOpenTest::waypointsHearTheHomeOnce_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<bool>("toldAhead");
    QTest::newRow("short plan: told as its list goes in") << 400 << false;
    QTest::newRow("long plan: told as its items are prepared") << 3000 << true;
}

// Every waypoint of an opened plan announces its place once for the planned home it is
// given (each announcement asks for its terrain again): a short plan's as its list goes in,
// a long plan's in the slices that prepare its items, before the turn that takes it over.
void PlanFileOpenTest::waypointsHearTheHomeOnce()
{
    QFETCH(int, waypoints);
    QFETCH(bool, toldAhead);
    const QString path = _write(QStringLiteral("told.plan"), _waypointPlan(waypoints));
    QVERIFY(!path.isEmpty());
    auto opened = _newPlan();
    MissionController* mission = opened->missionController();
    QmlObjectListModel* before = mission->visualItems();

    // The announcements of each waypoint of the file's list, from when it is in that list:
    // before its take-over, in it (from the list going in until the outcome) and after.
    enum Phase { Loading, TakeOver, Done };
    Phase phase = Loading;
    QHash<QObject*, std::array<int, 3>> heard;
    QPointer<QmlObjectListModel> loading;
    const auto follow = [&](QObject* item) {
        if (qobject_cast<SimpleMissionItem*>(item) && !heard.contains(item)) {
            heard.insert(item, { 0, 0, 0 });
            connect(static_cast<VisualMissionItem*>(item), &VisualMissionItem::coordinateChanged, this,
                    [&heard, &phase, item]() { heard[item][phase]++; });
        }
    };
    const auto findList = [&]() {
        if (loading || !opened->loadingFile()) {
            return;
        }
        for (auto* list : mission->findChildren<QmlObjectListModel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (list != before && list != mission->visualItems() && list->parent() == mission) {
                loading = list;
                for (int i = 0; i < list->count(); ++i) {
                    follow(list->get(i));
                }
                connect(list, &QAbstractItemModel::rowsInserted, this, [&, list](const QModelIndex&, int first, int last) {
                    for (int i = first; i <= last; ++i) {
                        follow(list->get(i));
                    }
                });
                return;
            }
        }
    };
    connect(mission, &MissionController::visualItemsChanged, this, [&]() {
        if (phase == Loading && mission->visualItems() == loading) {
            phase = TakeOver;
        }
    });
    connect(opened.get(), &PlanMasterController::fileOpened, this, [&]() { phase = Done; });
    const Opened outcome = openAndWait(*opened, path, findList);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QVERIFY2(loading, "the file's list was not found while it loaded");
    QCOMPARE(mission->visualItems(), loading.data());
    // What the opening posted has all been delivered.
    for (int i = 0; i < 10; i++) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    int followed = 0;
    for (int i = 1; i < loading->count(); ++i) {
        QObject* item = loading->get(i);
        QVERIFY2(heard.contains(item), qPrintable(QStringLiteral("waypoint %1 not followed").arg(i)));
        const std::array<int, 3> counts = heard.value(item);
        const std::array<int, 3> expected = toldAhead ? std::array<int, 3> { 1, 0, 0 } : std::array<int, 3> { 0, 1, 0 };
        QVERIFY2(counts == expected, qPrintable(QStringLiteral("waypoint %1 announced its place %2 times loading, %3 in the "
                                                               "take-over, %4 after")
                                                    .arg(i)
                                                    .arg(counts[0])
                                                    .arg(counts[1])
                                                    .arg(counts[2])));
        ++followed;
    }
    QCOMPARE(followed, waypoints);

    // A planned home moved later still reaches every waypoint of the list in hand, once.
    QGeoCoordinate moved = mission->plannedHomePosition().atDistanceAndAzimuth(50, 90);
    moved.setAltitude(mission->plannedHomePosition().altitude());
    mission->setPlannedHomePosition(moved);
    for (int i = 1; i < loading->count(); ++i) {
        const int after = heard.value(loading->get(i))[Done];
        QVERIFY2(after == 1, qPrintable(QStringLiteral("waypoint %1 announced its place %2 times for the home moved").arg(i).arg(after)));
    }
}

void PlanFileOpenTest::missionLayerAsTheDirectLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("waypoints");
    QTest::newRow("short plan with a takeoff and patterns") << QStringLiteral("edited") << 300;
    QTest::newRow("long plan with a takeoff and patterns") << QStringLiteral("edited") << 1100;
    QTest::newRow("long plan ending in a loiter") << QStringLiteral("loiter") << 3000;
}

// The plan view's layers of an opened plan, sorted for a long one as its items are
// prepared: the same names, the same items in the mission layer, the same start and end
// as the direct load gives, and the mission layer hears its items as the direct load's
// does (an edit of any but its first item).
void PlanFileOpenTest::missionLayerAsTheDirectLoad()
{
    QFETCH(QString, kind);
    QFETCH(int, waypoints);
    QByteArray bytes;
    if (kind == QLatin1String("edited")) {
        bytes = _editedPlan(waypoints);
    } else {
        QJsonObject json = QJsonDocument::fromJson(_waypointPlan(waypoints)).object();
        QJsonObject mission = json[QStringLiteral("mission")].toObject();
        QJsonArray items = mission[QStringLiteral("items")].toArray();
        QJsonObject last = items.last().toObject();
        last[QStringLiteral("command")] = int(MAV_CMD_NAV_LOITER_UNLIM);
        items.replace(items.count() - 1, last);
        mission[QStringLiteral("items")] = items;
        json[QStringLiteral("mission")] = mission;
        bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    }
    const QString path = _write(QStringLiteral("layers.plan"), bytes);
    QVERIFY(!bytes.isEmpty() && !path.isEmpty());

    // What a plan's layers hold, by the items' places in the plan.
    const auto layers = [](MissionController& mission) {
        MissionSegmentModel* model = mission.missionSegmentModel();
        QmlObjectListModel* items = mission.visualItems();
        const auto place = [items](QObject* item) {
            for (int i = 0; item && i < items->count(); ++i) {
                if (items->get(i) == item) {
                    return i;
                }
            }
            return -1;
        };
        QStringList state = model->visualItemNames();
        state << QStringLiteral("settings %1").arg(place(model->settingsItem()));
        state << QStringLiteral("start %1").arg(place(model->vtolTakeoffItem()));
        state << QStringLiteral("end %1").arg(place(model->endMissionItem()));
        QStringList shown;
        for (int i = 0; i < model->visualMissionItems()->count(); ++i) {
            shown << QString::number(place(model->visualMissionItems()->get(i)));
        }
        state << QStringLiteral("mission layer %1").arg(shown.join(QLatin1Char(' ')));
        return state;
    };
    // How often the mission layer hears an edit of its first, second and last item.
    const auto heard = [](MissionController& mission) {
        QmlObjectListModel* shown = mission.missionSegmentModel()->visualMissionItems();
        QList<int> counts;
        for (int entry : { 0, 1, shown->count() - 1 }) {
            auto* item = qobject_cast<SimpleMissionItem*>(shown->get(entry));
            if (!item) {
                counts << -1;
                continue;
            }
            QSignalSpy spy(shown, &QmlObjectListModel::anyFactChanged);
            item->missionItem().param1Fact()->setRawValue(item->missionItem().param1() + 1);
            counts << spy.count();
        }
        return counts;
    };

    auto direct = _newPlan();
    QVERIFY(direct->loadFromFile(path));
    const QStringList directLayers = layers(*direct->missionController());
    _setOfflineSettings(_initialSettings);

    auto opened = _newPlan();
    QVERIFY(!_fillAndSave(*opened, QStringLiteral("current.plan")).isEmpty());
    MissionController* mission = opened->missionController();
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QVERIFY(directLayers.count() > waypoints);
    QCOMPARE(layers(*mission), directLayers);
    // Chosen again, the layers stay what they were.
    mission->setCurrentPlanViewSeqNum(0, true);
    QCOMPARE(layers(*mission), directLayers);
    QCOMPARE(heard(*mission), heard(*direct->missionController()));
}

void PlanFileOpenTest::wholePlanExtentAsTheDirectLoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("waypoints");
    QTest::newRow("short plan with a takeoff and patterns") << QStringLiteral("edited") << 300;
    QTest::newRow("long plan with a takeoff and patterns") << QStringLiteral("edited") << 1100;
    QTest::newRow("long waypoint plan") << QStringLiteral("waypoints") << 3000;
}

// What the plan view fits the map to when a plan is opened (its items' extent, asked for as
// the outcome is told): the corners of all of the plan's places, as for the direct load,
// and once a waypoint is moved afterwards, with it.
void PlanFileOpenTest::wholePlanExtentAsTheDirectLoad()
{
    QFETCH(QString, kind);
    QFETCH(int, waypoints);
    const QByteArray bytes = kind == QLatin1String("edited") ? _editedPlan(waypoints) : _waypointPlan(waypoints);
    const QString path = _write(QStringLiteral("extent.plan"), bytes);
    QVERIFY(!bytes.isEmpty() && !path.isEmpty());

    // The corners of the places the test finds in the plan: every item's own, the patterns'
    // areas and a takeoff's launch point.
    const auto corners = [](MissionController& mission) {
        double north = -90, south = 90, east = -180, west = 180;
        const auto add = [&](const QGeoCoordinate& coordinate) {
            if (coordinate.isValid()) {
                north = std::max(north, coordinate.latitude());
                south = std::min(south, coordinate.latitude());
                east = std::max(east, coordinate.longitude());
                west = std::min(west, coordinate.longitude());
            }
        };
        QmlObjectListModel* items = mission.visualItems();
        for (int i = 0; i < items->count(); ++i) {
            auto* item = items->value<VisualMissionItem*>(i);
            if (item->specifiesCoordinate() || item->isStandaloneCoordinate()) {
                add(item->coordinate());
                add(item->exitCoordinate());
            }
            if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
                add(takeoff->launchCoordinate());
            }
            if (item->boundingCube() && item->boundingCube()->isValid()) {
                add(item->boundingCube()->pointNW);
                add(item->boundingCube()->pointSE);
            }
        }
        return QList<QGeoCoordinate> { QGeoCoordinate(north, west), QGeoCoordinate(south, east) };
    };
    const auto extentOf = [](MissionController& mission) {
        QList<QGeoCoordinate> extent;
        for (const QVariant& corner : mission.itemsExtent()) {
            extent << corner.value<QGeoCoordinate>();
        }
        return extent;
    };

    auto direct = _newPlan();
    QVERIFY(direct->loadFromFile(path));
    const QList<QGeoCoordinate> directExtent = extentOf(*direct->missionController());
    QCOMPARE(directExtent, corners(*direct->missionController()));
    _setOfflineSettings(_initialSettings);

    auto opened = _newPlan();
    QVERIFY(!_fillAndSave(*opened, QStringLiteral("current.plan")).isEmpty());
    MissionController* mission = opened->missionController();
    // As the outcome is told: the extent, then a waypoint moved north of all else in the
    // same turn, which the extent follows at once.
    QList<QGeoCoordinate> toldExtent;
    QList<QGeoCoordinate> extentAfterMove;
    QList<QGeoCoordinate> cornersAfterMove;
    double movedLatitude = qQNaN();
    connect(opened.get(), &PlanMasterController::fileOpened, this, [&]() {
        toldExtent = extentOf(*mission);
        QmlObjectListModel* items = mission->visualItems();
        auto* last = qobject_cast<SimpleMissionItem*>(items->get(items->count() - 1));
        if (!last || toldExtent.isEmpty()) {
            return;
        }
        movedLatitude = toldExtent.first().latitude() + 0.01;
        last->setCoordinate(QGeoCoordinate(movedLatitude, last->coordinate().longitude()));
        extentAfterMove = extentOf(*mission);
        cornersAfterMove = corners(*mission);
    });
    const Opened outcome = openAndWait(*opened, path);
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QCOMPARE(toldExtent, directExtent);
    QVERIFY(!std::isnan(movedLatitude));
    QCOMPARE(extentAfterMove, cornersAfterMove);
    QCOMPARE(extentAfterMove.first().latitude(), movedLatitude);
    QCOMPARE(extentOf(*mission), corners(*mission));
}

void PlanFileOpenTest::refusedFileLeavesThePlanAsItWas_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("65,536 waypoints") << QStringLiteral("toomany.plan") << QStringLiteral("too many")
        << QStringLiteral("Mission: The mission would hold 65536 items; a mission holds at most 65535.");
    QTest::newRow("a bad item in the middle") << QStringLiteral("middle.plan") << QStringLiteral("middle")
        << QStringLiteral("Mission: Unknown item type: Bogus");
    QTest::newRow("a bad item in the last slice") << QStringLiteral("last.plan") << QStringLiteral("last")
        << QStringLiteral("Mission: Unknown item type: Bogus");
    QTest::newRow("a jump to no item, found after the last") << QStringLiteral("jump.plan") << QStringLiteral("jump")
        << QStringLiteral("Mission: Could not find doJumpId: 99999");
    QTest::newRow("for another vehicle, a bad last item") << QStringLiteral("plane.plan") << QStringLiteral("plane")
        << QStringLiteral("Mission: Unknown item type: Bogus");
    QTest::newRow("waypoint list, the last line broken") << QStringLiteral("broken.waypoints") << QStringLiteral("waypoints")
        << QStringLiteral("Mission: The mission file is corrupted.");
}

// A file refused, however far its build had gone: the plan, its planned home, file and
// dirty state and the offline-editing settings as they were, the message the direct load
// gives.
void PlanFileOpenTest::refusedFileLeavesThePlanAsItWas()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QByteArray bytes;
    if (kind == QLatin1String("waypoints")) {
        bytes = gridWaypointList(2000) + "2001\t0\t3\t16\tbroken\n";
    } else {
        QJsonObject json = QJsonDocument::fromJson(_waypointPlan(kind == QLatin1String("too many") ? 1 : 2000)).object();
        QJsonObject mission = json[QStringLiteral("mission")].toObject();
        QJsonArray items = mission[QStringLiteral("items")].toArray();
        QVERIFY(!items.isEmpty());
        QJsonObject bogus = items[0].toObject();
        bogus[QStringLiteral("type")] = QStringLiteral("Bogus");
        if (kind == QLatin1String("too many")) {
            const QJsonValue waypoint = items[0];
            while (items.count() < 65536) {
                items.append(waypoint);
            }
        } else if (kind == QLatin1String("middle")) {
            items[1000] = bogus;
        } else if (kind == QLatin1String("jump")) {
            QJsonObject jump = items.last().toObject();
            jump[QStringLiteral("command")] = int(MAV_CMD_DO_JUMP);
            jump[QStringLiteral("params")] = QJsonArray { 99999, 1, 0, 0, 0, 0, 0 };
            items[items.count() - 1] = jump;
        } else {
            items[items.count() - 1] = bogus;
        }
        if (kind == QLatin1String("plane")) {
            mission[QStringLiteral("firmwareType")] = int(MAV_AUTOPILOT_ARDUPILOTMEGA);
            mission[QStringLiteral("vehicleType")] = int(MAV_TYPE_FIXED_WING);
        }
        mission[QStringLiteral("items")] = items;
        json[QStringLiteral("mission")] = mission;
        bytes = QJsonDocument(json).toJson(QJsonDocument::Compact);
    }
    const QString path = _write(name, bytes);
    QVERIFY(!path.isEmpty());

    auto plan = _newPlan();
    const QString current = _fillAndSave(*plan, QStringLiteral("current.plan"));
    // Edited since it was saved: dirty.
    plan->missionController()->insertSimpleMissionItem(QGeoCoordinate(47.3995, 8.5475), 3);
    QVERIFY(plan->dirty());
    const QJsonObject before = planWithoutUuid(*plan);
    MissionController* mission = plan->missionController();
    QmlObjectListModel* itemsBefore = mission->visualItems();
    const QGeoCoordinate homeBefore = mission->plannedHomePosition();
    const OfflineSettings settingsBefore = _offlineSettings();
    const MAV_TYPE typeBefore = plan->controllerVehicle()->vehicleType();
    _messages().clear();

    bool homeKept = true;
    const Opened outcome = openAndWait(*plan, path, [&]() { homeKept = homeKept && mission->plannedHomePosition() == homeBefore; });
    QVERIFY(outcome.arrived);
    QVERIFY(!outcome.success);
    QVERIFY(!plan->loadingFile());
    QCOMPARE(_messages(), QStringList { QStringLiteral("Error loading Plan file (%1). %2").arg(path, error) });
    QVERIFY(homeKept);
    QCOMPARE(mission->visualItems(), itemsBefore);
    QCOMPARE(planWithoutUuid(*plan), before);
    QCOMPARE(mission->plannedHomePosition(), homeBefore);
    QCOMPARE(plan->currentPlanFile(), current);
    QVERIFY(plan->dirty());
    QVERIFY(_offlineSettings() == settingsBefore);
    QCOMPARE(plan->controllerVehicle()->vehicleType(), typeBefore);
}

// ---- while a file loads

void PlanFileOpenTest::editsRefusedWhileLoading_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("message");
    QTest::newRow("clear") << QStringLiteral("clear") << QStringLiteral("A plan file is still loading: the plan was not cleared.");
    QTest::newRow("new blank plan") << QStringLiteral("blank") << QStringLiteral("A plan file is still loading: no new plan was made.");
    QTest::newRow("new survey plan") << QStringLiteral("survey") << QStringLiteral("A plan file is still loading: no new plan was made.");
    QTest::newRow("load another file") << QStringLiteral("load") << QStringLiteral("A plan file is still loading: %1 was not opened.");
    QTest::newRow("open another file") << QStringLiteral("open") << QStringLiteral("A plan file is still loading: %1 was not opened.");
}

// Asked while the items are being built: refused and said so, the plan in hand as it was
// meanwhile, and the file's plan goes in as it would have.
void PlanFileOpenTest::editsRefusedWhileLoading()
{
    QFETCH(QString, edit);
    QFETCH(QString, message);
    const QString path = _write(QStringLiteral("route.waypoints"), gridWaypointList(3000));
    const QString other = _write(QStringLiteral("other.waypoints"), gridWaypointList(3));

    // A waypoint list replaces the mission only: the direct load starts from the same plan.
    auto direct = _newPlan();
    QVERIFY(!_fillAndSave(*direct, QStringLiteral("direct.plan")).isEmpty());
    QVERIFY(direct->loadFromFile(path));
    _messages().clear();

    auto plan = _newPlan();
    QVERIFY(!_fillAndSave(*plan, QStringLiteral("current.plan")).isEmpty());
    const QJsonObject before = planWithoutUuid(*plan);
    BlankPlanCreator blank(plan.get(), nullptr);
    SurveyPlanCreator survey(plan.get(), nullptr);
    bool asked = false;
    bool keptAfter = true;
    const Opened outcome = openAndWait(*plan, path, [&]() {
        if (!plan->loadingFile()) {
            return;
        }
        if (!asked && plan->missionController()->loading()) {
            asked = true;
            if (edit == QLatin1String("clear")) {
                plan->removeAll();
            } else if (edit == QLatin1String("blank")) {
                blank.createPlan(QGeoCoordinate(47.39, 8.54));
            } else if (edit == QLatin1String("survey")) {
                survey.createPlan(QGeoCoordinate(47.39, 8.54));
            } else if (edit == QLatin1String("load")) {
                QVERIFY(!plan->loadFromFile(other));
            } else {
                plan->openFile(other);
            }
        }
        // The terrain's answer for the plan's home may come meanwhile: no edit of the plan.
        keptAfter = keptAfter && withoutHomeHeight(planWithoutUuid(*plan)) == withoutHomeHeight(before);
    });
    QVERIFY2(asked, "the file was loaded before the edit was asked");
    QVERIFY(outcome.arrived);
    // A second open is refused at once (fileOpened(false)); the first goes on.
    QTRY_VERIFY_WITH_TIMEOUT(!plan->loadingFile(), 60000);
    QVERIFY(keptAfter);
    QCOMPARE(_messages(), QStringList { message.contains(QLatin1String("%1")) ? message.arg(other) : message });
    QVERIFY(!plan->loadingFile());
    QCOMPARE(planWithoutUuid(*plan), planWithoutUuid(*direct));
}

void PlanFileOpenTest::vehicleChangeStopsTheLoad_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another vehicle") << QStringLiteral("vehicle") << QStringLiteral("the vehicle changed while it loaded.");
    QTest::newRow("the vehicle's type") << QStringLiteral("type") << QStringLiteral("the vehicle type changed while it loaded.");
}

// The items are built for the controller's vehicle: when it changes mid-load the load
// stops, the plan stays as it was and the operator is told; nothing of the file comes in
// later.
void PlanFileOpenTest::vehicleChangeStopsTheLoad()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    const QString path = _write(QStringLiteral("route.waypoints"), gridWaypointList(3000));

    auto plan = _newPlan();
    const QString current = _fillAndSave(*plan, QStringLiteral("current.plan"));
    QmlObjectListModel* itemsBefore = plan->missionController()->visualItems();
    const int countBefore = itemsBefore->count();
    Vehicle* other = _bed.vehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_FIXED_WING);
    bool changed = false;
    const Opened outcome = openAndWait(*plan, path, [&]() {
        if (!changed && plan->missionController()->loading()) {
            changed = true;
            if (change == QLatin1String("vehicle")) {
                plan->setManagerVehicle(other);
            } else {
                plan->controllerVehicle()->_offlineVehicleTypeSettingChanged(int(MAV_TYPE_HEXAROTOR));
            }
        }
    });
    QVERIFY(changed);
    QVERIFY(outcome.arrived);
    QVERIFY(!outcome.success);
    QVERIFY(!plan->loadingFile());
    QVERIFY(!plan->missionController()->loading());
    QCOMPARE(_messages(), QStringList { QStringLiteral("%1 was not opened: %2").arg(path, reason) });
    // Nothing is left to arrive.
    QTest::qWait(300);
    QCOMPARE(plan->missionController()->visualItems(), itemsBefore);
    QCOMPARE(itemsBefore->count(), countBefore);
    QCOMPARE(plan->currentPlanFile(), current);
}

// The controller goes while it builds a file planned for another vehicle, that vehicle
// put in place for the build: the settings it changed go back, and the operator is told.
// The plan in hand edited at every turn while a large file is read and its items are
// prepared (a waypoint inserted and the first one moved): the edits stay in the plan in
// hand until the file's goes in, and none of them in the file's plan, which comes whole,
// its items, their order and numbers and its home as the direct load gives them.
void PlanFileOpenTest::editsOfThePlanInHandDoNotMixIn()
{
    const QString path = _write(QStringLiteral("route.waypoints"), gridWaypointList(6000));
    auto direct = _newPlan();
    QVERIFY(!_fillAndSave(*direct, QStringLiteral("direct.plan")).isEmpty());
    QVERIFY(direct->loadFromFile(path));
    _messages().clear();

    auto plan = _newPlan();
    QVERIFY(!_fillAndSave(*plan, QStringLiteral("current.plan")).isEmpty());
    MissionController* mission = plan->missionController();
    QmlObjectListModel* inHand = mission->visualItems();
    int edits = 0;
    bool editsKept = true;
    const Opened outcome = openAndWait(*plan, path, [&]() {
        if (!plan->loadingFile() || mission->visualItems() != inHand) {
            return;
        }
        const int count = inHand->count();
        mission->insertSimpleMissionItem(QGeoCoordinate(47.3960 - 0.00001 * edits, 8.5440), count);
        inHand->value<VisualMissionItem*>(1)->setCoordinate(QGeoCoordinate(47.3981 + 0.00001 * edits, 8.5461));
        ++edits;
        // Each edit is there, numbered after the one before.
        editsKept = editsKept && inHand->count() == count + 1
                    && inHand->value<VisualMissionItem*>(count)->sequenceNumber()
                           == inHand->value<VisualMissionItem*>(count - 1)->lastSequenceNumber() + 1;
    });
    QVERIFY(outcome.arrived);
    QVERIFY(outcome.success);
    QVERIFY2(edits > 3, qPrintable(QString::number(edits)));
    QVERIFY(editsKept);
    QCOMPARE(mission->visualItems()->count(), direct->missionController()->visualItems()->count());
    QCOMPARE(withoutHomeHeight(planWithoutUuid(*plan)), withoutHomeHeight(planWithoutUuid(*direct)));
    QmlObjectListModel* loaded = mission->visualItems();
    for (int i = 0; i < loaded->count(); ++i) {
        QCOMPARE(loaded->value<VisualMissionItem*>(i)->sequenceNumber(),
                 direct->missionController()->visualItems()->value<VisualMissionItem*>(i)->sequenceNumber());
    }
}

void PlanFileOpenTest::planClosedWhileLoading()
{
    QJsonObject json = QJsonDocument::fromJson(_waypointPlan(3000)).object();
    QJsonObject mission = json[QStringLiteral("mission")].toObject();
    mission[QStringLiteral("firmwareType")] = int(MAV_AUTOPILOT_ARDUPILOTMEGA);
    mission[QStringLiteral("vehicleType")] = int(MAV_TYPE_FIXED_WING);
    json[QStringLiteral("mission")] = mission;
    const QString path = _write(QStringLiteral("plane.plan"), QJsonDocument(json).toJson(QJsonDocument::Compact));
    QVERIFY(!path.isEmpty());
    _messages().clear();

    const OfflineSettings settingsBefore = _offlineSettings();
    auto plan = _newPlan();
    Vehicle* vehicle = plan->controllerVehicle();
    plan->openFile(path);
    // Closed once the file's vehicle is in place, its items being built for it.
    QTRY_VERIFY_WITH_TIMEOUT(!plan->loadingFile() || vehicle->vehicleType() == MAV_TYPE_FIXED_WING, 60000);
    QVERIFY(plan->loadingFile());
    QVERIFY(!(_offlineSettings() == settingsBefore));
    plan.reset();
    QVERIFY(_offlineSettings() == settingsBefore);
    QCOMPARE(vehicle->vehicleType(), MAV_TYPE_QUADROTOR);
    QCOMPARE(vehicle->firmwareType(), MAV_AUTOPILOT_PX4);
    // Joined, so that a failure shows every message told.
    QCOMPARE(_messages().join(QLatin1Char('\n')),
             QStringLiteral("%1 was not opened: the plan was closed while it loaded.").arg(path));
    QTest::qWait(200);
}

void PlanFileOpenTest::planLetGoPartWayThroughTheOpen_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("half way") << 50;
    QTest::newRow("three quarters of the way") << 75;
    QTest::newRow("near the end") << 90;
}

// A long list let go at a share of the turns a whole open of it takes (the later ones
// while its items are prepared): nothing of it is left to run, no outcome is told but the
// plan's closing.
void PlanFileOpenTest::planLetGoPartWayThroughTheOpen()
{
    QFETCH(int, percent);
    const QString path = _write(QStringLiteral("route.waypoints"), gridWaypointList(20000));
    QVERIFY(!path.isEmpty());
    // Turns of the event loop, counted by a timer that fires on each.
    const auto turnLoop = [](int count) {
        int turned = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&]() { ++turned; });
        ticker.start();
        return QTest::qWaitFor([&]() { return turned >= count; }, 60000);
    };

    // How many turns a whole open takes depends on how busy the machine is: each attempt
    // lets go at that share of the turns the last open took, and an open that ends first
    // is the measure for the next attempt.
    int turns = 0;
    {
        auto whole = _newPlan();
        QSignalSpy done(whole.get(), &PlanMasterController::fileOpened);
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&]() {
            if (whole->loadingFile()) {
                ++turns;
            }
        });
        ticker.start();
        whole->openFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 120000);
        QVERIFY(done.first().at(0).toBool());
    }
    QVERIFY(turns > 10);
    QVERIFY(turnLoop(100));

    bool letGo = false;
    for (int attempt = 0; attempt < 8 && !letGo; ++attempt) {
        _messages().clear();
        auto plan = _newPlan();
        int turn = 0;
        int outcomes = 0;
        const int target = turns;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&]() {
            if (plan && plan->loadingFile() && ++turn * 100 >= target * percent) {
                letGo = true;
                plan.reset();
            }
        });
        connect(plan.get(), &PlanMasterController::fileOpened, &ticker, [&]() { ++outcomes; });
        ticker.start();
        plan->openFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(letGo || outcomes > 0, 120000);
        if (!letGo) {
            // Done sooner than the last: its own count is the next measure.
            QCOMPARE(outcomes, 1);
            turns = turn;
            plan.reset();
            QVERIFY(turnLoop(100));
            continue;
        }
        QCOMPARE(outcomes, 0);
        QCOMPARE(_messages(), QStringList { QStringLiteral("%1 was not opened: the plan was closed while it loaded.").arg(path) });
        // Nothing of the load is left to run.
        QVERIFY(turnLoop(200));
        QCOMPARE(outcomes, 0);
    }
    QVERIFY2(letGo, "every open ended before its share of the turns");
}

// ---- the plan let go

void PlanFileOpenTest::replacedItemsGoABatchATurn_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::newRow("another file opened") << QStringLiteral("open");
    QTest::newRow("another file loaded") << QStringLiteral("load");
    QTest::newRow("plan cleared") << QStringLiteral("clear");
}

// The items of a replaced plan take as long to delete as to build: a plan of thousands
// goes a batch a turn, not in the turn after it was replaced.
void PlanFileOpenTest::replacedItemsGoABatchATurn()
{
    QFETCH(QString, replacement);
    constexpr int kWaypoints = 2000;
    const QString large = _write(QStringLiteral("large.waypoints"), gridWaypointList(kWaypoints));
    auto plan = _newPlan();
    QVERIFY(plan->loadFromFile(large));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QmlObjectListModel* items = plan->missionController()->visualItems();
    QCOMPARE(items->count(), kWaypoints + 1);
    std::vector<QPointer<QObject>> old;
    for (int i = 0; i < items->count(); ++i) {
        old.emplace_back(items->get(i));
    }
    old.emplace_back(items);
    const auto gone = [&old]() {
        return std::count_if(old.begin(), old.end(), [](const QPointer<QObject>& object) { return object.isNull(); });
    };
    // The settings item goes after the plan's other items (a takeoff reads its launch point
    // from it), the list after it.
    long goneWithTheSettingsItem = -1;
    connect(items->get(0), &QObject::destroyed, this, [&]() { goneWithTheSettingsItem = gone(); });

    auto source = _newPlan();
    const QString small = _fillAndSave(*source, QStringLiteral("small.plan"));
    QVERIFY(!small.isEmpty());
    // Counted as the outcome is told: the wait for it may turn the event loop a few
    // times more.
    long goneAtOutcome = -1;
    connect(plan.get(), &PlanMasterController::fileOpened, this, [&]() { goneAtOutcome = gone(); });
    if (replacement == QLatin1String("open")) {
        QVERIFY(openAndWait(*plan, small).success);
    } else if (replacement == QLatin1String("load")) {
        QVERIFY(plan->loadFromFile(small));
        goneAtOutcome = gone();
    } else {
        plan->removeAll();
        goneAtOutcome = gone();
    }
    QVERIFY(plan->missionController()->visualItems() != items);
    QVERIFY2(goneAtOutcome >= 0 && goneAtOutcome < 200,
             qPrintable(QStringLiteral("%1 of the replaced items deleted").arg(goneAtOutcome)));
    // An item of the replaced plan that is still there sets nothing off in the new one.
    auto* leftover = qobject_cast<SimpleMissionItem*>(old[old.size() - 2].data());
    QVERIFY(leftover);
    MissionController* controller = plan->missionController();
    // The new plan's own queued work first (each call it makes may queue the next).
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
    }
    QVERIFY(old[old.size() - 2]);
    QSignalSpy legs(controller, &MissionController::_recalcFlightPathSegmentsSignal);
    QSignalSpy figures(controller, &MissionController::_recalcMissionFlightStatusSignal);
    const bool dirty = plan->dirty();
    leftover->setCoordinate(leftover->coordinate().atDistanceAndAzimuth(100, 0));
    leftover->altitude()->setRawValue(77);
    // The queued calls it would have made, delivered (no timer runs, no deletion).
    QCoreApplication::sendPostedEvents();
    QVERIFY(old[old.size() - 2]);
    QCOMPARE(legs.count(), 0);
    QCOMPARE(figures.count(), 0);
    QCOMPARE(plan->dirty(), dirty);

    // What is handed for deletion at a time is a batch, not the rest of the plan.
    const long before = gone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(gone() - before <= BatchDeletion::kBatchSize,
             qPrintable(QStringLiteral("%1 of the replaced items deleted in one turn").arg(gone() - before)));
    // All of them go, their list last.
    QTRY_COMPARE_WITH_TIMEOUT(gone(), long(old.size()), 20000);
    QCOMPARE(goneWithTheSettingsItem, long(old.size()) - 1);
}


// A plan of 20,000 waypoints opened in place of a small one: from the moment the file's
// name is the plan's, nothing worked out of the plan before is shown with it (its legs on
// the map, its path, its distance); the new plan's follow.
void PlanFileOpenTest::replacedPlansFiguresGoWithIt()
{
    const QString path = _write(QStringLiteral("big.plan"), _waypointPlan(20000));
    QVERIFY(!path.isEmpty());
    auto plan = _newPlan();
    QVERIFY(!_fillAndSave(*plan, QStringLiteral("small.plan")).isEmpty());
    MissionController* mission = plan->missionController();
    QmlObjectListModel* legs = mission->simpleFlightPathSegments();
    QTRY_VERIFY_WITH_TIMEOUT(legs->count() > 0 && !mission->flightFiguresPending() && mission->missionDistance() > 0, 10000);
    const double smallDistance = mission->missionDistance();
    const int smallLegs = legs->count();
    const QVariantList smallPath = mission->waypointPath();

    // What is shown with the new name, at each change and at each turn of the event loop.
    QStringList mixed;
    const auto look = [&]() {
        if (plan->currentPlanFile() != path) {
            return;
        }
        if (!mission->flightFiguresPending() && mission->missionDistance() == smallDistance) {
            mixed << QStringLiteral("distance");
        }
        if (mission->waypointPath() == smallPath) {
            mixed << QStringLiteral("path");
        }
        if (legs->count() == smallLegs) {
            mixed << QStringLiteral("legs");
        }
    };
    QObject watching;
    connect(plan.get(), &PlanMasterController::currentPlanFileChanged, &watching, look);
    connect(mission, &MissionController::waypointPathChanged, &watching, look);
    connect(mission, &MissionController::missionDistanceChanged, &watching, look);
    connect(mission, &MissionController::flightFiguresPendingChanged, &watching, look);
    connect(legs, &QmlObjectListModel::countChanged, &watching, look);
    const Opened opened = openAndWait(*plan, path, look);
    QVERIFY(opened.success);
    QCOMPARE(plan->currentPlanFile(), path);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->flightFiguresPending() && legs->count() > smallLegs, 60000);
    look();
    mixed.removeDuplicates();
    QVERIFY2(mixed.isEmpty(), qPrintable(QStringLiteral("shown with the new name: ") + mixed.join(QStringLiteral(", "))));
    QVERIFY(mission->missionDistance() > smallDistance);
    QVERIFY(mission->waypointPath().count() >= 20000);
}

QTEST_MAIN(PlanFileOpenTest)
#include "tst_PlanFileOpen.moc"
