// The plan view in the running program with a fake PX4 plane on the program's own UDP
// port 14550: its pattern menu offers what a plane flies (no structure scan, its
// templates without one, the fixed-wing landings), also after the operator opens a plan
// made for a multirotor; that plan is said to be made for another vehicle, and its
// upload asks first. A take-off clicked on the map leaves the launch where the plane
// stands. The terrain profile under the map, with the terrain service answering errors
// (a loopback server), gives its axes in the operator's feet and says the terrain is
// unavailable. A new plan made once a quad is the vehicle takes the quad's defaults, not
// the plane's.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LoopbackHttpServer.h"
#include "SimpleMissionItem.h"
#include "LandingComplexItem.h"
#include "OpenedDialogs.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "TakeoffMissionItem.h"
#include "UnitsSettings.h"
#include "Fact.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QJsonObject>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kSystemId = 1;
constexpr int kQuadSystemId = 3;
// Where the plane stands, heading north.
const QGeoCoordinate kPlane(47.3970, 8.5440, 488.0);

// A plan as another station writes it for a PX4 quadrotor (MAV_TYPE 2, MAV_AUTOPILOT
// 12): two waypoints 30 m above home.
const char kQuadPlan[] = R"({
    "fileType": "Plan",
    "geoFence": { "circles": [], "polygons": [], "version": 2 },
    "groundStation": "Another",
    "mission": {
        "cruiseSpeed": 15,
        "firmwareType": 12,
        "globalPlanAltitudeMode": 1,
        "hoverSpeed": 5,
        "items": [
            { "AMSLAltAboveTerrain": null, "Altitude": 30, "AltitudeMode": 1, "autoContinue": true, "command": 16,
              "doJumpId": 1, "frame": 3, "groupTag": 0, "params": [0, 0, 0, null, 47.3985, 8.5462, 30], "type": "SimpleItem" },
            { "AMSLAltAboveTerrain": null, "Altitude": 30, "AltitudeMode": 1, "autoContinue": true, "command": 16,
              "doJumpId": 2, "frame": 3, "groupTag": 0, "params": [0, 0, 0, null, 47.3990, 8.5470, 30], "type": "SimpleItem" }
        ],
        "plannedHomePosition": [47.3977, 8.5456, 488],
        "vehicleType": 2,
        "version": 2
    },
    "rallyPoints": { "points": [], "version": 2 },
    "version": 1
})";

} // namespace

class PlanVehicleKindWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void planeEndActionShownWhereThePlanIsEdited();
    void planePatternsWithThePlaneConnected();
    void takeoffClickKeepsTheLaunchAtThePlane();
    void planeMissionStartKeepsTheTypedAltitude();
    void multirotorPlanOpenedKeepsThePlanesPatterns();
    void uploadOfTheOtherVehiclesPlanAsksFirst();
    void terrainProfileInTheOperatorsUnits();
    // Last: another vehicle, a tailsitter, joins the plane and becomes the active one.
    void tailsitterEndActionShownWhereThePlanIsEdited();
    void tailsitterLandToolLandsWhereClicked();
    // After the tailsitter, a quad joins and becomes the active one.
    void newPlanForTheQuadTakesItsDefaults();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const;
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    QString _text(const QString& name) const { return _object(name) ? _object(name)->property("text").toString() : QStringLiteral("(none)"); }
    void _waitShown(const QString& name);
    void _click(const QString& name);
    void _answerDialog(const QString& name, const QString& button);
    // The pattern menu's entries as the operator sees them, the menu then closed.
    void _patternMenuEntries(QStringList* entries);
    // The mission start's editor opened: its end action field says that none is added,
    // whole at the operator's 1280 pixels, with the note below it and no choices.
    void _endActionShownAsNone();
    // A new blank plan from the pattern menu.
    void _newBlankPlan();
    // Clear ▸ Clear Plan, agreeing where the plan holds unsaved work.
    void _clearPlan();
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    MissionController* _mission() const { return _plan()->property("missionController").value<MissionController*>(); }
    void _clickMap(const QPointF& fraction);
    // The plane's position, heading and ground state, as a PX4 plane on the ground sends them.
    void _sendPlaneTelemetry();
    // Mission Start's editor opened, the altitude typed there (in the units the field
    // shows) and then the frame chosen, as the operator sets them; the altitude (metres)
    // the typed value gave.
    double _setMissionStart(const QString& typed, const QString& frame);

    QQuickWindow*                        _window = nullptr;
    QTemporaryDir                        _files;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer>     _peer;
    std::unique_ptr<FakeVehicle>         _tailsitter;
    std::unique_ptr<FakeParameterServer> _tailsitterParams;
    std::unique_ptr<FakeMissionPeer>     _tailsitterPeer;
    std::unique_ptr<LoopbackHttpServer>  _services;
    // The message dialogs since before the plane connected.
    std::unique_ptr<OpenedDialogs>       _dialogs;
    QTimer                               _telemetry;
    std::unique_ptr<FakeVehicle>         _quad;
    std::unique_ptr<FakeParameterServer> _quadParams;
    std::unique_ptr<FakeMissionPeer>     _quadPeer;
};

QObject* PlanVehicleKindWindowTest::_object(const QString& name) const
{
    return findInWindow(_window, name);
}

void PlanVehicleKindWindowTest::_waitShown(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000);
}

void PlanVehicleKindWindowTest::_click(const QString& name)
{
    acceptMessageDialogs();
    _waitShown(name);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    clickItemInView(_window, item);
}

void PlanVehicleKindWindowTest::_answerDialog(const QString& name, const QString& button)
{
    QObject* dialog = _object(name);
    QVERIFY2(dialog, qPrintable(name));
    QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("opened").toBool(), qPrintable(name), 10000);
    QQuickItem* answer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((answer = buttonWithText(dialog->property("footer").value<QQuickItem*>(), button)), 10000);
    clickItem(_window, answer);
    QTRY_VERIFY2_WITH_TIMEOUT(!dialog->property("visible").toBool(), qPrintable(name), 10000);
}

void PlanVehicleKindWindowTest::_clickMap(const QPointF& fraction)
{
    acceptMessageDialogs();
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map && map->isVisible());
    const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

void PlanVehicleKindWindowTest::_sendPlaneTelemetry()
{
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(kPlane.latitude() * 1e7)),
                                              int32_t(qRound64(kPlane.longitude() * 1e7)), int32_t(kPlane.altitude() * 1000), 0, 0,
                                              0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(kPlane.latitude() * 1e7)),
                                        int32_t(qRound64(kPlane.longitude() * 1e7)), int32_t(kPlane.altitude() * 1000), 0, 0, 0, q,
                                        0, 0, 0, 0);
    _fake->finalize(message);
    _fake->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(kSystemId, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED,
                                             MAV_LANDED_STATE_ON_GROUND);
    _fake->finalize(message);
    _fake->sendMessage(message);
}

void PlanVehicleKindWindowTest::_patternMenuEntries(QStringList* entries)
{
    _click(QStringLiteral("planToolPattern"));
    QObject* menu = _object(QStringLiteral("planPatternMenu"));
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), 10000);
    QTest::qWait(300);
    const QStringList names { QStringLiteral("planCreator_0"), QStringLiteral("planCreator_1"), QStringLiteral("planCreator_2"),
                              QStringLiteral("planCreator_3"), QStringLiteral("planPatternSurvey"),
                              QStringLiteral("planPatternCorridorScan"), QStringLiteral("planPatternStructureScan"),
                              QStringLiteral("planLandingPattern_FixedWingLanding"),
                              QStringLiteral("planLandingPattern_VTOLLanding") };
    for (const QString& name : names) {
        QQuickItem* entry = _item(name);
        if (entry && entry->isVisible() && entry->height() > 0) {
            *entries << QStringLiteral("%1 %2").arg(name, entry->property("text").toString());
        }
    }
    QMetaObject::invokeMethod(menu, "close");
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("visible").toBool(), 10000);
}

void PlanVehicleKindWindowTest::initTestCase()
{
    QVERIFY(_files.isValid());
    // The map and terrain services: every request fails.
    _services = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = 503;
        response.body = "unavailable";
        return response;
    });
    QVERIFY(_services->isListening());
    qputenv("SKYLOOM_MAP_SERVICES_URL", QStringLiteral("http://127.0.0.1:%1").arg(_services->port()).toUtf8());
    QVERIFY(orvApp()->initForNormalAppBoot());
    // The operator works in feet.
    UnitsSettings* units = orvApp()->toolbox()->settingsManager()->unitsSettings();
    units->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    units->verticalDistanceUnits()->setRawValue(UnitsSettings::VerticalDistanceUnitsFeet);
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _dialogs = std::make_unique<OpenedDialogs>(_window);

    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    // PX4's standard plane.
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 2100);
    // Those the station reads for its return and fence limits.
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _peer = std::make_unique<FakeMissionPeer>(_fake.get());
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(200);
    connect(&_telemetry, &QTimer::timeout, this, &PlanVehicleKindWindowTest::_sendPlaneTelemetry);
    _telemetry.start(250);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle() && vehicles->activeVehicle()->id() == kSystemId, 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->fixedWing());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);

    // The main tool bar's Plan button.
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("offline").toBool(), 30000);
}

// The plane connected and its plan opened in the plan view, then a new blank plan: no
// dialog about the end action; the mission start's editor shows in its end action field
// that none is added (not the multirotor's default return) and says why below it.
void PlanVehicleKindWindowTest::_endActionShownAsNone()
{
    _click(QStringLiteral("missionItemHeader_0"));
    _waitShown(QStringLiteral("missionItemEditor_0"));
    _waitShown(QStringLiteral("missionEndActionNone"));
    QCOMPARE(_text(QStringLiteral("missionEndActionNone")), QStringLiteral("None (vehicle's own)"));
    // Whole in the field at the operator's 1280 pixels.
    QQuickItem* field = _item(QStringLiteral("missionEndActionNone"));
    const auto room = [field]() {
        return field->width() - field->property("leftPadding").toDouble() - field->property("rightPadding").toDouble();
    };
    QTRY_VERIFY2(field->property("contentWidth").toDouble() <= room(),
                 qPrintable(QStringLiteral("%1 in %2").arg(field->property("contentWidth").toDouble()).arg(room())));
    QVERIFY(!_shown(QStringLiteral("missionEndActionCombo")));
    QVERIFY(_shown(QStringLiteral("missionEndNote")));
}

void PlanVehicleKindWindowTest::_clearPlan()
{
    const bool asks = _plan()->property("unsavedWork").toBool();
    _click(QStringLiteral("planClearButton"));
    _click(QStringLiteral("planClearLocalItem"));
    if (asks) {
        _answerDialog(QStringLiteral("replaceEditsDialog"), QStringLiteral("Yes"));
    }
}

void PlanVehicleKindWindowTest::_newBlankPlan()
{
    _click(QStringLiteral("planToolPattern"));
    QTRY_VERIFY_WITH_TIMEOUT(_object(QStringLiteral("planPatternMenu"))->property("opened").toBool(), 10000);
    _click(QStringLiteral("planCreator_0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_object(QStringLiteral("planPatternMenu"))->property("visible").toBool(), 10000);
}

// The plane connected and its plan opened in the plan view, then a new blank plan: no
// dialog about the end action; the mission start's editor shows in its end action field
// that none is added (not the multirotor's default return) and says why below it.
void PlanVehicleKindWindowTest::planeEndActionShownWhereThePlanIsEdited()
{
    _endActionShownAsNone();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_endAction.png")).isNull());

    QObject* plan = _plan();
    QVERIFY(!plan->property("containsItems").toBool());
    _newBlankPlan();
    _endActionShownAsNone();
    QVERIFY2(_dialogs->texts.filter(QStringLiteral("end action")).isEmpty(), qPrintable(_dialogs->texts.join('|')));
    qInfo() << "message dialogs since the start:" << _dialogs->texts;
}

// With the plane connected: the blank, survey and corridor templates, the survey and
// corridor patterns and the plane's landing; no structure scan anywhere.
void PlanVehicleKindWindowTest::planePatternsWithThePlaneConnected()
{
    QStringList entries;
    _patternMenuEntries(&entries);
    QCOMPARE(entries, QStringList({ "planCreator_0 Blank", "planCreator_1 Survey", "planCreator_2 Corridor Scan",
                                    "planPatternSurvey Survey", "planPatternCorridorScan Corridor Scan",
                                    "planLandingPattern_FixedWingLanding Fixed Wing Landing" }));
    QCOMPARE(_text(QStringLiteral("planVehicleMismatch")), QString());
}

// The take-off tool and a click on the map, with the plane on the ground: the launch
// stays where the plane stands, and the click gives the take-off point its direction, at
// the plane's climb-out distance from the launch. A new plan for the plane flies at its
// altitude floor above the terrain.
void PlanVehicleKindWindowTest::takeoffClickKeepsTheLaunchAtThePlane()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 15000);
    MissionController* mission = _mission();
    QVERIFY(mission->isEmpty());
    MissionSettingsItem* settings = mission->settingsItem();
    // The planned home of a plan with a landed vehicle is the vehicle's position.
    QTRY_VERIFY_WITH_TIMEOUT(settings->coordinate().isValid() && settings->coordinate().distanceTo(kPlane) < 1.0, 15000);
    QCOMPARE(settings->missionAltitude()->rawValue().toDouble(), 100.0);
    QCOMPARE(settings->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);

    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    map->setProperty("center", QVariant::fromValue(kPlane));
    map->setProperty("zoomLevel", 16);
    QTRY_VERIFY_WITH_TIMEOUT(map->property("center").value<QGeoCoordinate>().distanceTo(kPlane) < 1.0
                                 && qFuzzyCompare(map->property("zoomLevel").toDouble(), 16.0),
                             10000);
    _click(QStringLiteral("planToolTakeoff"));
    // Up and to the right of the plane: some 150 m away on the map.
    _clickMap(QPointF(0.6, 0.35));
    QTRY_VERIFY_WITH_TIMEOUT(mission->takeoffMissionItem() && mission->takeoffMissionItem()->coordinate().isValid(), 15000);
    TakeoffMissionItem* takeoff = mission->takeoffMissionItem();
    const QGeoCoordinate launch = takeoff->launchCoordinate();
    qInfo() << "launch" << launch << "take-off" << takeoff->coordinate() << "plane" << vehicle->coordinate();
    QVERIFY2(launch.distanceTo(kPlane) < 1.0, qPrintable(QString::number(launch.distanceTo(kPlane))));
    QVERIFY2(settings->coordinate().distanceTo(kPlane) < 1.0, qPrintable(QString::number(settings->coordinate().distanceTo(kPlane))));
    QVERIFY2(qAbs(launch.distanceTo(takeoff->coordinate()) - 100.0) < 1.0,
             qPrintable(QString::number(launch.distanceTo(takeoff->coordinate()))));
    // Towards the click: north-east of the plane.
    const double azimuth = launch.azimuthTo(takeoff->coordinate());
    QVERIFY2(azimuth > 0 && azimuth < 90, qPrintable(QString::number(azimuth)));
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_takeoffAtThePlane.png")).isNull());

    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(mission->isEmpty(), 10000);
}

double PlanVehicleKindWindowTest::_setMissionStart(const QString& typed, const QString& frame)
{
    double altitude = qQNaN();
    [&]() {
        _click(QStringLiteral("missionItemHeader_0"));
        _waitShown(QStringLiteral("missionAltitudeField"));
        typeIntoField(_window, textFieldOf(_item(QStringLiteral("missionAltitudeField"))), typed);
        Fact* fact = _mission()->settingsItem()->missionAltitude();
        QTRY_COMPARE_WITH_TIMEOUT(fact->cookedValue().toDouble(), typed.toDouble(), 10000);
        altitude = fact->rawValue().toDouble();
        bringItemIntoView(_window, _item(QStringLiteral("missionAltitudeFrameCombo")));
        chooseInCombo(_window, _item(QStringLiteral("missionAltitudeFrameCombo")), frame);
        QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("missionAltitudeFrameCombo"))->property("displayText").toString(), frame, 10000);
    }();
    return altitude;
}

// The plane's new plan: 80 typed in Mission Start, then HGT chosen. The altitude stays
// what was typed (the plane's default of 100 m does not come back), a waypoint clicked on
// the map flies there, the plan's file holds the frame shown, and the plan opened again
// shows it.
void PlanVehicleKindWindowTest::planeMissionStartKeepsTheTypedAltitude()
{
    MissionController* mission = _mission();
    QVERIFY(mission->isEmpty());
    MissionSettingsItem* settings = mission->settingsItem();
    QCOMPARE(settings->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain);
    const double typed = _setMissionStart(QStringLiteral("80"), QStringLiteral("HGT"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(settings->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(settings->missionAltitude()->rawValue().toDouble(), typed);
    QCOMPARE(settings->missionAltitude()->cookedValue().toDouble(), 80.0);
    QCOMPARE(_text(QStringLiteral("missionAltitudeField")), settings->missionAltitude()->cookedValueString());

    _click(QStringLiteral("planToolWaypoint"));
    _clickMap(QPointF(0.6, 0.3));
    QTRY_COMPARE_WITH_TIMEOUT(mission->visualItems()->count(), 2, 15000);
    _click(QStringLiteral("planToolWaypoint"));   // done with waypoints
    auto* waypoint = mission->visualItems()->value<SimpleMissionItem*>(1);
    QVERIFY(waypoint);
    QCOMPARE(waypoint->altitude()->rawValue().toDouble(), typed);
    QCOMPARE(waypoint->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_planeMissionStart.png")).isNull());

    const QString path = QDir(_files.path()).filePath(QStringLiteral("plane-hgt.plan"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    const auto savedPlan = [&path]() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(savedPlan().contains(QStringLiteral("mission")), 15000);
    const QJsonObject saved = savedPlan()[QStringLiteral("mission")].toObject();
    QCOMPARE(saved[QStringLiteral("globalPlanAltitudeMode")].toInt(), int(OrvaneQmlGlobal::AltitudeModeRelative));

    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_mission()->settingsItem()->altitudeMode(), OrvaneQmlGlobal::AltitudeModeAboveTerrain, 10000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    QTRY_COMPARE_WITH_TIMEOUT(_mission()->visualItems()->count(), 2, 15000);
    _click(QStringLiteral("missionItemHeader_0"));
    _waitShown(QStringLiteral("missionAltitudeFrameCombo"));
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("missionAltitudeFrameCombo"))->property("displayText").toString(), QStringLiteral("HGT"),
                              10000);

    _clearPlan();
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->isEmpty(), 10000);
}

// A multirotor's plan opened while the plane is connected: the plan keeps the vehicle it
// was made for, the menu stays the plane's, and the tool bar says the plan is for
// another vehicle.
void PlanVehicleKindWindowTest::multirotorPlanOpenedKeepsThePlanesPatterns()
{
    const QString path = QDir(_files.path()).filePath(QStringLiteral("quad-survey.plan"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kQuadPlan);
    }
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    chooseInFileDialog(path);
    QObject* plan = _plan();
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("containsItems").toBool(), 15000);
    auto* planVehicle = plan->property("controllerVehicle").value<Vehicle*>();
    QVERIFY(planVehicle);
    QVERIFY(planVehicle->multiRotor());

    QStringList entries;
    _patternMenuEntries(&entries);
    QCOMPARE(entries, QStringList({ "planCreator_0 Blank", "planCreator_1 Survey", "planCreator_2 Corridor Scan",
                                    "planPatternSurvey Survey", "planPatternCorridorScan Corridor Scan",
                                    "planLandingPattern_FixedWingLanding Fixed Wing Landing" }));
    _waitShown(QStringLiteral("planVehicleMismatch"));
    QCOMPARE(_text(QStringLiteral("planVehicleMismatch")),
             QStringLiteral("Plan made for Multi-Rotor (PX4 Pro); vehicle is Fixed Wing (PX4 Pro)"));
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_mismatch.png")).isNull());
}

// Upload asks first: No sends nothing; Yes sends the plan.
void PlanVehicleKindWindowTest::uploadOfTheOtherVehiclesPlanAsksFirst()
{
    QSignalSpy uploaded(_peer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    QObject* dialog = _object(QStringLiteral("planMismatchUploadDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 10000);
    QCOMPARE(_text(QStringLiteral("planMismatchUploadText")),
             QStringLiteral("This plan was made for a Multi-Rotor vehicle (PX4 Pro); the connected vehicle is Fixed Wing (PX4 Pro). "
                            "Upload it anyway?"));
    // The warning is not cut short on the operator's 1280 pixels.
    QQuickItem* warning = _item(QStringLiteral("planVehicleMismatch"));
    QVERIFY(!warning->property("truncated").toBool());
    _answerDialog(QStringLiteral("planMismatchUploadDialog"), QStringLiteral("No"));
    QTest::qWait(1000);
    QVERIFY(!_plan()->property("syncInProgress").toBool());
    QCOMPARE(uploaded.count(), 0);

    _click(QStringLiteral("planUploadButton"));
    _answerDialog(QStringLiteral("planMismatchUploadDialog"), QStringLiteral("Yes"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("syncInProgress").toBool(), 60000);
    int waypoints = 0;
    for (const FakeMissionPeer::Item& item : _peer->items(MAV_MISSION_TYPE_MISSION)) {
        waypoints += item.command == MAV_CMD_NAV_WAYPOINT ? 1 : 0;
    }
    QCOMPARE(waypoints, 2);
}

// The profile of the opened plan (two waypoints 30 m above a home at 488 m): its
// distances and heights in feet, the mission's length at the end of the distance axis,
// the top of the height axis at the waypoints' 518 m; the reference button goes HGT, AGL,
// MSL; the probe under a held left button says where it is; the terrain service failed,
// which the profile says.
void PlanVehicleKindWindowTest::terrainProfileInTheOperatorsUnits()
{
    constexpr double kFeet = 3.280839895;
    _click(QStringLiteral("planTerrainButton"));
    _waitShown(QStringLiteral("planTerrainProfile"));
    QQuickItem* profile = _item(QStringLiteral("planTerrainProfile"));
    QTRY_VERIFY_WITH_TIMEOUT(profile->height() > 50 && profile->width() > 200, 10000);
    QObject* mission = _plan()->property("missionController").value<QObject*>();
    const double distance = mission->property("missionDistance").toDouble();
    // The first waypoint to the second, at least.
    const QGeoCoordinate first(47.3985, 8.5462), second(47.3990, 8.5470);
    QVERIFY2(distance >= first.distanceTo(second) - 1, qPrintable(QString::number(distance)));

    QCOMPARE(_text(QStringLiteral("planTerrainHeightUnits")), QStringLiteral("ft"));
    QCOMPARE(_text(QStringLiteral("planMissionDistance")), QStringLiteral("Distance %1 ft").arg(QString::number(distance * kFeet, 'f', 0)));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainDistanceLabel_0")), QStringLiteral("0.0"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainDistanceLabel_4")),
                              QStringLiteral("%1 ft").arg(qRound(distance * kFeet)), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainHeightLabel_0")), QString::number(qRound(518 * kFeet)), 10000);

    // No terrain from the failing service.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("planTerrainUnavailable")), 30000);
    QCOMPARE(_text(QStringLiteral("planTerrainUnavailable")), QStringLiteral("Terrain unavailable"));
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_terrainProfile.png")).isNull());

    // The reference: MSL first, then HGT (heights above the planned home), AGL, MSL.
    QCOMPARE(_text(QStringLiteral("planTerrainReference")), QStringLiteral("MSL"));
    _click(QStringLiteral("planTerrainReference"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainReference")), QStringLiteral("HGT"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainHeightLabel_0")), QString::number(qRound(30 * kFeet)), 10000);
    _click(QStringLiteral("planTerrainReference"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainReference")), QStringLiteral("AGL"), 10000);
    _click(QStringLiteral("planTerrainReference"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planTerrainReference")), QStringLiteral("MSL"), 10000);

    // The probe halfway along, while the left button is held.
    const QPoint middle = profile->mapToScene(QPointF(profile->width() / 2, profile->height() / 2)).toPoint();
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, middle);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("planTerrainProbe")), 5000);
    const QString probe = _text(QStringLiteral("planTerrainProbeText"));
    const QStringList lines = probe.split(QLatin1Char('\n'));
    QCOMPARE(lines.count(), 3);
    const double half = profile->property("pointerPosDistance").toDouble();
    QVERIFY2(qAbs(half - distance / 2) < distance * 0.02, qPrintable(QString::number(half)));
    QCOMPARE(lines[0], QStringLiteral("Distance %1 ft").arg(qRound(half * kFeet)));
    QVERIFY2(lines[1].startsWith(QLatin1String("Flight ")) && lines[1].endsWith(QLatin1String(" ft")), qPrintable(probe));
    QCOMPARE(lines[2], QStringLiteral("Terrain -"));
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, middle);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("planTerrainProbe")), 5000);
}

// A PX4 tailsitter connects beside the plane and becomes the active vehicle: the plan
// being edited becomes its plan, then a new blank plan takes its place; nothing opens a
// dialog about the end action, and the mission start's editor shows that none is added.
void PlanVehicleKindWindowTest::tailsitterEndActionShownWhereThePlanIsEdited()
{
    constexpr int kTailsitterId = 2;
    const int dialogsBefore = _dialogs->texts.count();
    _tailsitter = std::make_unique<FakeVehicle>(kTailsitterId, 1);
    _tailsitter->setVehicleType(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, MAV_AUTOPILOT_PX4);
    _tailsitterParams = std::make_unique<FakeParameterServer>(_tailsitter.get());
    // PX4's quad tailsitter.
    _tailsitterParams->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 13200);
    _tailsitterParams->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 60.0f);
    _tailsitterParams->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _tailsitterParams->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    _tailsitterPeer = std::make_unique<FakeMissionPeer>(_tailsitter.get());
    QVERIFY(_tailsitter->addUdpTransport(14550) >= 0);
    _tailsitter->startHeartbeats(200);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((vehicle = vehicles->getVehicleById(kTailsitterId)) != nullptr, 30000);
    QVERIFY(vehicle->vtol());
    QVERIFY(!vehicle->multiRotor());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
    vehicles->setActiveVehicle(vehicle);
    QTRY_COMPARE(vehicles->activeVehicle(), vehicle);
    auto* plan = qobject_cast<PlanMasterController*>(_plan());
    QVERIFY(plan);
    QTRY_COMPARE_WITH_TIMEOUT(plan->managerVehicle(), vehicle, 30000);

    // The operator's plan stays, now the tailsitter's.
    QVERIFY(plan->property("containsItems").toBool());
    _endActionShownAsNone();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_tailsitterEndAction.png")).isNull());
    // A new blank plan in its place, as the operator agrees where the plan holds work that
    // is neither saved nor on the vehicle.
    const bool asks = plan->property("unsavedWork").toBool();
    _newBlankPlan();
    if (asks) {
        _answerDialog(QStringLiteral("replacePlanDialog"), QStringLiteral("Yes"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!plan->property("containsItems").toBool(), 10000);
    _endActionShownAsNone();
    const QStringList since = _dialogs->texts.mid(dialogsBefore);
    qInfo() << "message dialogs since the tailsitter connected:" << since;
    QVERIFY2(since.filter(QStringLiteral("end action"), Qt::CaseInsensitive).isEmpty(), qPrintable(since.join('|')));
}

// The tailsitter's blank plan: Mission Start 60 above home, a take-off, two waypoints
// and the Land tool clicked on the map. The landing is the tailsitter's landing pattern,
// its landing where the click is, above home as Mission Start says: the plan is ready
// without terrain heights, and what goes up ends with the VTOL landing there, no return.
void PlanVehicleKindWindowTest::tailsitterLandToolLandsWhereClicked()
{
    MissionController* mission = _mission();
    QVERIFY(mission->isEmpty());
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("center", QVariant::fromValue(kPlane));
    map->setProperty("zoomLevel", 16);
    QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(map->property("zoomLevel").toDouble(), 16.0), 10000);
    const double typed = _setMissionStart(QStringLiteral("60"), QStringLiteral("HGT"));
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(mission->settingsItem()->missionAltitude()->rawValue().toDouble(), typed);
    QmlObjectListModel* items = mission->visualItems();
    struct Click {
        QString tool;
        QPointF where;
    };
    for (const Click& click : { Click { QStringLiteral("planToolTakeoff"), QPointF(0.5, 0.5) },
                                Click { QStringLiteral("planToolWaypoint"), QPointF(0.7, 0.3) },
                                Click { QString(), QPointF(0.3, 0.25) } }) {
        const int before = items->count();
        if (!click.tool.isEmpty()) {
            _click(click.tool);
        }
        _clickMap(click.where);
        QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    }
    _click(QStringLiteral("planToolWaypoint"));   // done with waypoints
    const int before = items->count();
    _click(QStringLiteral("planToolLand"));
    acceptMessageDialogs();
    const QGeoCoordinate clicked = clickMapAt(_window, map, QPointF(0.35, 0.7));
    QTRY_COMPARE_WITH_TIMEOUT(items->count(), before + 1, 15000);
    QStringList kinds;
    for (int i = 0; i < items->count(); i++) {
        kinds << QStringLiteral("%1 %2").arg(QString::fromLatin1(items->get(i)->metaObject()->className()),
                                             items->get(i)->property("commandName").toString());
    }
    auto* landing = qobject_cast<LandingComplexItem*>(items->get(before));
    QVERIFY2(landing, qPrintable(kinds.join(QStringLiteral(", "))));
    QCOMPARE(landing->patternName(), QStringLiteral("VTOL Landing"));
    QVERIFY(landing->landingCoordSet());
    QVERIFY2(landing->landingCoordinate().distanceTo(clicked) < 2.0,
             qPrintable(QStringLiteral("%1 m from the click").arg(landing->landingCoordinate().distanceTo(clicked))));
    QCOMPARE(landing->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("planReadiness")), QString(), 15000);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_tailsitterLand.png")).isNull());

    QSignalSpy uploaded(_tailsitterPeer.get(), &FakeMissionPeer::uploadComplete);
    _click(QStringLiteral("planUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.contains({ QVariant(int(MAV_MISSION_TYPE_MISSION)) }), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!_plan()->property("syncInProgress").toBool(), 60000);
    const QList<FakeMissionPeer::Item> sent = _tailsitterPeer->items(MAV_MISSION_TYPE_MISSION);
    QStringList commands;
    for (const FakeMissionPeer::Item& item : sent) {
        commands << QString::number(item.command);
        QVERIFY2(item.command != MAV_CMD_NAV_RETURN_TO_LAUNCH, "a return to launch went up");
    }
    qInfo() << "sent:" << commands.join(QLatin1Char(','));
    QVERIFY(!sent.isEmpty());
    QCOMPARE(int(sent.first().command), int(MAV_CMD_NAV_VTOL_TAKEOFF));
    QVERIFY(commands.contains(QString::number(MAV_CMD_DO_LAND_START)));
    const FakeMissionPeer::Item& last = sent.last();
    QCOMPARE(int(last.command), int(MAV_CMD_NAV_VTOL_LAND));
    QCOMPARE(int(last.frame), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
    QVERIFY2(QGeoCoordinate(last.x, last.y).distanceTo(clicked) < 2.0,
             qPrintable(QStringLiteral("%1 m from the click").arg(QGeoCoordinate(last.x, last.y).distanceTo(clicked))));
}

// A quad becomes the vehicle after the winged ones; the plan the operator had stays until the
// operator clears it, and the new plan then flies at the operator's own altitude above
// home, as the settings editor shows, not at the plane's floor above the terrain.
void PlanVehicleKindWindowTest::newPlanForTheQuadTakesItsDefaults()
{
    PlanViewSettings* planView = orvApp()->toolbox()->settingsManager()->planViewSettings();
    // The plan in hand (the winged vehicle's blank plan when the tailsitter came first).
    const bool hadItems = _mission()->containsItems();
    _quad = std::make_unique<FakeVehicle>(kQuadSystemId, 1);
    _quad->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _quadParams = std::make_unique<FakeParameterServer>(_quad.get());
    _quadParams->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _quadPeer = std::make_unique<FakeMissionPeer>(_quad.get());
    QVERIFY(_quad->addUdpTransport(14550) >= 0);
    _quad->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* quad = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((quad = vehicles->getVehicleById(kQuadSystemId)) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(quad->parameterManager()->parametersReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(quad->initialPlanRequestComplete(), 60000);
    vehicles->setActiveVehicle(quad);
    QTRY_COMPARE_WITH_TIMEOUT(_plan()->property("managerVehicle").value<Vehicle*>(), quad, 15000);
    // The plan in hand is kept for the quad as it was.
    QCOMPARE(_mission()->containsItems(), hadItems);

    if (hadItems) {
        _clearPlan();
    }
    QTRY_VERIFY_WITH_TIMEOUT(_mission()->isEmpty(), 10000);
    MissionSettingsItem* settings = _mission()->settingsItem();
    QTRY_COMPARE_WITH_TIMEOUT(settings->missionAltitude()->rawValue().toDouble(), 50.0, 5000);
    QCOMPARE(settings->altitudeMode(), OrvaneQmlGlobal::AltitudeModeRelative);
    QCOMPARE(planView->defaultMissionItemAltitude()->rawValue().toDouble(), 50.0);
    // As the settings editor shows them.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("missionAltitudeFrameCombo")), 10000);
    QCOMPARE(_item(QStringLiteral("missionAltitudeFrameCombo"))->property("displayText").toString(), QStringLiteral("HGT"));
    QCOMPARE(_text(QStringLiteral("missionAltitudeField")), settings->missionAltitude()->cookedValueString());
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("planVehicleKind_quadDefaults.png")).isNull());
}

void PlanVehicleKindWindowTest::cleanupTestCase()
{
    if (_tailsitter) {
        _tailsitter->stopHeartbeats();
    }
    _telemetry.stop();
    if (_quad) {
        _quad->stopHeartbeats();
    }
    _quadPeer.reset();
    _quadParams.reset();
    _quad.reset();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _dialogs.reset();
    _tailsitterPeer.reset();
    _tailsitterParams.reset();
    _tailsitter.reset();
    _peer.reset();
    _params.reset();
    _fake.reset();
    _services.reset();
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        PlanVehicleKindWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "PlanVehicleKindWindowTest.moc"
