// The fly view's guided-action bar in the running program, against fake PX4 vehicles on
// the program's own UDP port 14550: the tool strips that suit the vehicle's kind and
// state, the confirmation panel's hold (a short hold sends nothing), take-off and
// arming as one chain, altitude change and return, the Mission key on the mission the
// vehicle holds, the vehicle's refusal and its silence shown to the operator, the arming
// panel and the emergency actions through the vehicle's guided actions, and a station
// that lost the pilot role commanding nothing.
// Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeControlService.h"
#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LandingComplexItem.h"
#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "MAVLinkProtocol.h"
#include "MissionController.h"
#include "MissionVerdict.h"
#include "MultiVehicleManager.h"
#include "OnlineServiceTool.h"
#include "OpenedDialogs.h"
#include "PlanMasterController.h"
#include "TakeoffMissionItem.h"
#include "AppSettings.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "FlyViewSettings.h"
#include "Fact.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "OrvCorePlugin.h"
#include "Support/InsideApplication.h"
#include "Support/WindowPictures.h"
#include "Support/QuickItems.h"
#include "Vehicle.h"

#include <QPointer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// PX4's custom modes: main mode in byte 2, sub mode in byte 3.
constexpr uint32_t kPosition = 3u << 16;
constexpr uint32_t kHold = (4u << 16) | (3u << 24);
constexpr uint32_t kMission = (4u << 16) | (4u << 24);
constexpr uint32_t kReturn = (4u << 16) | (5u << 24);
constexpr uint32_t kTakeoff = (4u << 16) | (2u << 24);
constexpr uint32_t kLand = (4u << 16) | (6u << 24);
// PX4's flight termination (its main mode 10, also told by the heartbeat's system state).
constexpr uint32_t kTermination = 10u << 16;

constexpr double kLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
constexpr double kGround = 488.0;

// A mission item as the fake vehicle keeps it.
FakeMissionPeer::Item missionItem(uint16_t command, const QGeoCoordinate& at, float altitude)
{
    FakeMissionPeer::Item item;
    item.command = command;
    item.x = at.latitude();
    item.y = at.longitude();
    item.z = altitude;
    return item;
}

// What a vehicle standing at `at` (or lifting there, height metres up) reports of itself:
// its position, its home there and its landed state.
void reportPlace(FakeVehicle* fake, const QGeoCoordinate& at, double height, uint8_t landed)
{
    const uint8_t id = uint8_t(fake->systemId());
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(at.latitude() * 1e7)),
                                              int32_t(qRound64(at.longitude() * 1e7)), int32_t((kGround + height) * 1000),
                                              int32_t(height * 1000), 0, 0, 0, 0);
    fake->finalize(message);
    fake->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(id, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(at.latitude() * 1e7)),
                                        int32_t(qRound64(at.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    fake->finalize(message);
    fake->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(id, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC, landed);
    fake->finalize(message);
    fake->sendMessage(message);
}

} // namespace

class GuidedActionBarWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void stripsFollowTheVehicle_data();
    void stripsFollowTheVehicle();
    void vehicleDataReachedFromTheFlyView();
    void shortHoldSendsNothingFullHoldTakesOffAndArms();
    void enterClosesAMessageAfterAShortHold();
    void takeoffThatDoesNotArmIsTakenBack();
    void changeAltitudeAndReturn();
    void goToTypedPoint();
    void goToTargetKeptThroughALinkLoss();
    void typedAltitudeOnlyForPositionResets_data();
    void typedAltitudeOnlyForPositionResets();
    void orbitPanelMeasuresFromInsideTheCircle();
    void orbitPanelCenterPoiSwitchAfterItsLabel();
    void actionListStartsItsEntry();
    void actionListOffersNothingWhileCommunicationIsLost();
    void actionsGreyWithTheStripsWhileCommunicationIsLost();
    void missionKeyOffersTheVehiclesMission();
    void missionStartHeldOutOnlyWhileAllowed();
    void startMissionNotSetUpUnaskedAfterTheFlight();
    void refusedMissionNotOffered_data();
    void refusedMissionNotOffered();
    void takeoffMissionOfferedPerVehicleKind_data();
    void takeoffMissionOfferedPerVehicleKind();
    void refusalShowsTheVehicleReason();
    void silenceTimesOut();
    void armingPanelConfirmsInOnePlace_data();
    void armingPanelConfirmsInOnePlace();
    void emergencyActions_data();
    void emergencyActions();
    void stripsPerVehicleKind_data();
    void stripsPerVehicleKind();
    void orbitAndFigureEightWhereTheFirmwareFliesThem_data();
    void orbitAndFigureEightWhereTheFirmwareFliesThem();
    void observerCommandsNothing();
    void observerStopsAskingAgain();
    void takeoffEndedDisarmedSetToHold_data();
    void takeoffEndedDisarmedSetToHold();
    void takeoffStoppedFromTheBar_data();
    void takeoffStoppedFromTheBar();
    void vtolChangeSpeedPerModel_data();
    void vtolChangeSpeedPerModel();
    void vtolTransitionOnlyInFlight_data();
    void vtolTransitionOnlyInFlight();
    void boatBearingToggleCommandsNothing();
    void winchControlTogglesThePanels();
    // Last: the plane stays the active vehicle from here on.
    void planeOffersFollowPx4State_data();
    void planeOffersFollowPx4State();
    void vehiclePositionWithoutSatellites_data();
    void vehiclePositionWithoutSatellites();

private:
    struct Fake {
        std::unique_ptr<FakeVehicle>         vehicle;
        std::unique_ptr<FakeParameterServer> params;
        std::unique_ptr<FakeMissionPeer>     missions;
        int                                  transport = -1;
    };
    // gpsControl: the vehicle's EKF2_GPS_CTRL (its GPS fusion), none when negative.
    Fake _addFake(uint8_t systemId, MAV_TYPE type, int airframe = 4001, int gpsControl = -1,
                  MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4);
    // Makes another fake of the kind the active vehicle, in the air when inAir is set;
    // the quad is made active again by _restoreQuad.
    Vehicle* _activateOther(Fake& other, bool inAir, QTimer& telemetry);
    // The quad made active again, the other silent; with untilRemoved, once the other is
    // gone too (and its messages with it).
    void _restoreQuad(Fake& other, Vehicle* vehicle, bool untilRemoved = false);
    // Arms the fake in the given PX4 mode, with the parameters the station asks for once the
    // list is in (no notice of missing ones comes in the middle of a hold).
    static void _armInMode(Fake& other, uint32_t mode);
    // The vehicle of systemId made the active one, its parameters in; nullptr after a
    // failed check.
    Vehicle* _makeActive(int systemId);
    // The running data row's name as a part of a picture's file name.
    static QString _rowFileName();
    // The vehicle's state as its telemetry reports it.
    void _report(bool armed, bool inAir, uint32_t mode);
    void _sendTelemetry();
    QQuickItem* _item(const QString& name) const;
    bool _shown(const QString& name) const;
    bool _enabled(const QString& name) const;
    void _click(const QString& name);
    // Holds the left button on the hold-to-confirm button until it reports its hold
    // complete, then lets go.
    void _holdThrough(const QString& name);
    void _picture(const QString& name);
    // How far the light and the dark of the named item lie apart as drawn in the window:
    // its 99th less its 1st percentile of luminance (0 to 255), so that a short text counts.
    int _drawnContrast(const QString& name) const;
    void _closeMessages();
    // Waits for an operator message that matches: the message dialog's or the message
    // area's; closes the dialogs that come meanwhile. The texts seen go to seen.
    bool _operatorSaw(const QRegularExpression& match, int msecs, QStringList* seen);
    bool _operatorSaw(const QString& part, int msecs, QStringList* seen)
    {
        return _operatorSaw(QRegularExpression(QRegularExpression::escape(part)), msecs, seen);
    }
    QList<FakeVehicle::ReceivedCommand> _commands(int command) const;
    // The quad holding in the air, its action list opened from "Actions"; null when it
    // does not open with its altitude change.
    QObject* _openActionListHolding();
    // Two waypoints north and north-east of the quad sent to it through upload, and the fly
    // view's plan holding them.
    void _sendTwoWaypoints(PlanMasterController& upload, PlanMasterController* flyPlan);
    PlanMasterController* _missionStartSetUpOnTheGround(PlanMasterController& upload);
    // The station still checks for a mode it asked the vehicle for, and asks again while
    // the vehicle does not show it.
    bool _modeRequestGoesOn() const;
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }
    QString _lostVehicleIds() const
    {
        QStringList ids;
        QmlObjectListModel* vehicles = orvApp()->toolbox()->multiVehicleManager()->vehicles();
        for (int i = 0; i < vehicles->count(); ++i) {
            Vehicle* vehicle = vehicles->value<Vehicle*>(i);
            ids << QStringLiteral("%1%2%3").arg(vehicle->id()).arg(vehicle->connectionLost() ? " lost" : "")
                       .arg(vehicle->armed() ? " armed" : "");
        }
        return ids.join(QStringLiteral(", "));
    }
    // No vehicle whose communication was lost is still to be removed: a disarmed one is
    // removed a while after its loss (an armed one stays listed).
    bool _lostVehiclesGone() const
    {
        QmlObjectListModel* vehicles = orvApp()->toolbox()->multiVehicleManager()->vehicles();
        for (int i = 0; i < vehicles->count(); ++i) {
            Vehicle* vehicle = vehicles->value<Vehicle*>(i);
            if (vehicle && vehicle->connectionLost() && !vehicle->armed()) {
                return false;
            }
        }
        return true;
    }

    QQuickWindow* _window = nullptr;
    Fake          _quad;
    // A PX4 plane, made by the first case that needs it; its state as its telemetry
    // reports it.
    Fake          _plane;
    uint8_t       _planeLanded = MAV_LANDED_STATE_ON_GROUND;
    QTimer        _telemetry;
    bool          _armed = false;
    bool          _inAir = false;
    double        _northOffset = 0; // metres north of the fixed spot the fake reports
    // The position target the quad reports with its telemetry, as PX4 does while it goes to
    // a point; none while invalid.
    QGeoCoordinate _reportedTarget;
};

GuidedActionBarWindowTest::Fake GuidedActionBarWindowTest::_addFake(uint8_t systemId, MAV_TYPE type, int airframe,
                                                                     int gpsControl, MAV_AUTOPILOT autopilot)
{
    Fake fake;
    fake.vehicle = std::make_unique<FakeVehicle>(systemId, 1);
    fake.vehicle->setVehicleType(type, autopilot);
    fake.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    fake.params = std::make_unique<FakeParameterServer>(fake.vehicle.get());
    fake.params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, airframe);
    fake.params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    fake.params->addParameter(1, QStringLiteral("NAV_LOITER_RAD"), MAV_PARAM_TYPE_REAL32, 80.0f);
    if (gpsControl >= 0) {
        fake.params->addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, gpsControl);
    }
    fake.missions = std::make_unique<FakeMissionPeer>(fake.vehicle.get());
    fake.transport = fake.vehicle->addUdpTransport(14550);
    fake.vehicle->startHeartbeats(100);
    return fake;
}

void GuidedActionBarWindowTest::_sendTelemetry()
{
    FakeVehicle* fake = _quad.vehicle.get();
    if (!fake) {
        return;
    }
    const double altitude = _inAir ? 20.0 : 0.0;
    const QGeoCoordinate at = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(_northOffset, 0.0);
    mavlink_message_t message;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(at.latitude() * 1e7)),
                                              int32_t(qRound64(at.longitude() * 1e7)), int32_t((kGround + altitude) * 1000),
                                              int32_t(altitude * 1000), 0, 0, 0, 0);
    fake->finalize(message);
    fake->sendMessage(message);
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(1, 1, MAVLINK_COMM_0, &message, int32_t(kLatitude * 1e7), int32_t(kLongitude * 1e7),
                                        int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    fake->finalize(message);
    fake->sendMessage(message);
    mavlink_msg_extended_sys_state_pack_chan(1, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC,
                                             _inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
    fake->finalize(message);
    fake->sendMessage(message);
    if (_reportedTarget.isValid()) {
        mavlink_msg_position_target_global_int_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, MAV_FRAME_GLOBAL_INT, 0xFF8,
                                                         int32_t(qRound64(_reportedTarget.latitude() * 1e7)),
                                                         int32_t(qRound64(_reportedTarget.longitude() * 1e7)),
                                                         float(_reportedTarget.altitude()), 0, 0, 0, 0, 0, 0, 0, 0);
        fake->finalize(message);
        fake->sendMessage(message);
    }

    if (FakeVehicle* plane = _plane.vehicle.get()) {
        const uint8_t id = uint8_t(plane->systemId());
        const double planeAltitude = _planeLanded == MAV_LANDED_STATE_ON_GROUND ? 0.0 : 40.0;
        const QGeoCoordinate where = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(300, 90);
        mavlink_msg_global_position_int_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(where.latitude() * 1e7)),
                                                  int32_t(qRound64(where.longitude() * 1e7)), int32_t((kGround + planeAltitude) * 1000),
                                                  int32_t(planeAltitude * 1000), 0, 0, 0, 9000);
        plane->finalize(message);
        plane->sendMessage(message);
        mavlink_msg_home_position_pack_chan(id, 1, MAVLINK_COMM_0, &message, int32_t(qRound64(where.latitude() * 1e7)),
                                            int32_t(qRound64(where.longitude() * 1e7)), int32_t(kGround * 1000), 0, 0, 0, q, 0, 0, 0, 0);
        plane->finalize(message);
        plane->sendMessage(message);
        mavlink_msg_extended_sys_state_pack_chan(id, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED, _planeLanded);
        plane->finalize(message);
        plane->sendMessage(message);
    }
}

void GuidedActionBarWindowTest::_report(bool armed, bool inAir, uint32_t mode)
{
    _armed = armed;
    _inAir = inAir;
    _quad.vehicle->setArmed(armed);
    _quad.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), mode);
    _sendTelemetry();
    Vehicle* vehicle = _active();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->armed(), armed, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flying(), inAir, 5000);
}

QQuickItem* GuidedActionBarWindowTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

bool GuidedActionBarWindowTest::_shown(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item && item->isVisible();
}

bool GuidedActionBarWindowTest::_enabled(const QString& name) const
{
    QQuickItem* item = _item(name);
    return item && item->isEnabled();
}

void GuidedActionBarWindowTest::_click(const QString& name)
{
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 5000);
    // A strip laid out anew (the vehicle's state changed) places its buttons a frame later.
    QVERIFY2(waitUntilPlaced(item), qPrintable(name));
    clickItem(_window, item);
}

void GuidedActionBarWindowTest::_holdThrough(const QString& name)
{
    QTRY_VERIFY2(_item(name), qPrintable(name));
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isVisible() && item->isEnabled(), qPrintable(name), 5000);
    QVERIFY2(waitUntilPlaced(item), qPrintable(name));
    QVERIFY2(holdUntilAccepted(_window, item), qPrintable(QStringLiteral("%1: the hold did not complete").arg(name)));
}

void GuidedActionBarWindowTest::_picture(const QString& name)
{
    QTest::qWait(200);
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QVERIFY(!takePicture(root, QStringLiteral("guidedActionBar-%1.png").arg(name)).isNull());
}

int GuidedActionBarWindowTest::_drawnContrast(const QString& name) const
{
    QQuickItem* item = _item(name);
    if (!item) {
        return -1;
    }
    const QImage window = _window->grabWindow();
    const qreal ratio = window.width() / qreal(_window->width());
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect at = QRect(qRound(scene.left() * ratio), qRound(scene.top() * ratio), qRound(scene.width() * ratio),
                           qRound(scene.height() * ratio)).intersected(window.rect());
    QVector<int> luminance;
    for (int y = at.top(); y <= at.bottom(); ++y) {
        for (int x = at.left(); x <= at.right(); ++x) {
            luminance << qGray(window.pixel(x, y));
        }
    }
    if (luminance.isEmpty()) {
        return -1;
    }
    std::sort(luminance.begin(), luminance.end());
    return luminance.at(luminance.size() * 99 / 100) - luminance.at(luminance.size() / 100);
}

void GuidedActionBarWindowTest::_closeMessages()
{
    QObject* root = orvApp()->mainRootWindow();
    QObject* dialog = root ? root->findChild<QObject*>(QStringLiteral("messageDialog")) : nullptr;
    for (int i = 0; dialog && i < 20 && dialog->property("visible").toBool(); i++) {
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(50);
    }
}

bool GuidedActionBarWindowTest::_operatorSaw(const QRegularExpression& match, int msecs, QStringList* seen)
{
    QObject* root = orvApp()->mainRootWindow();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        QObject* dialog = root->findChild<QObject*>(QStringLiteral("messageDialog"));
        if (dialog && dialog->property("visible").toBool()) {
            const QString text = dialog->property("text").toString();
            if (!seen->contains(text)) {
                *seen << text;
            }
            if (text.contains(match)) {
                return true;
            }
            QMetaObject::invokeMethod(dialog, "accept");
            // A click on the message area now would land outside the next dialog and close
            // it unread.
            QTest::qWait(50);
            continue;
        }
        QQuickItem* area = _item(QStringLiteral("messageArea"));
        const QString shown = area ? area->property("shownText").toString() : QString();
        if (!shown.isEmpty() && !seen->contains(shown)) {
            *seen << shown;
        }
        if (shown.contains(match)) {
            return true;
        }
        QQuickItem* dismiss = _item(QStringLiteral("dismissMessage"));
        if (!shown.isEmpty() && dismiss && dismiss->isVisible()) {
            clickItem(_window, dismiss);
        }
        QTest::qWait(50);
    }
    return false;
}

QList<FakeVehicle::ReceivedCommand> GuidedActionBarWindowTest::_commands(int command) const
{
    QList<FakeVehicle::ReceivedCommand> found;
    for (const FakeVehicle::ReceivedCommand& each : _quad.vehicle->receivedCommands()) {
        if (each.command == command) {
            found << each;
        }
    }
    return found;
}

bool GuidedActionBarWindowTest::_modeRequestGoesOn() const
{
    Vehicle* vehicle = _active();
    if (!vehicle) {
        return false;
    }
    const QList<QTimer*> checks = vehicle->findChildren<QTimer*>(QStringLiteral("flightModeValidation"), Qt::FindDirectChildrenOnly);
    return std::any_of(checks.begin(), checks.end(), [](QTimer* check) { return check->isActive(); });
}

void GuidedActionBarWindowTest::initTestCase()
{
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1400, 900);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    // The fly view is the main window's first view.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar")), 15000);

    // Without a vehicle the bar is not offered and none of its buttons works.
    QVERIFY(!_shown(QStringLiteral("guidedActionColumn")));
    QVERIFY(!_enabled(QStringLiteral("multiRotorViewStrip")));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    _quad = _addFake(1, MAV_TYPE_QUADROTOR);
    QVERIFY(_quad.transport >= 0);
    connect(&_telemetry, &QTimer::timeout, this, &GuidedActionBarWindowTest::_sendTelemetry);
    _telemetry.start(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QVERIFY(vehicle->guidedActions());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->guidedActions()->enabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedActionColumn")), 10000);
    _closeMessages();
}

void GuidedActionBarWindowTest::cleanup()
{
    _northOffset = 0.0;
    _reportedTarget = QGeoCoordinate();
    if (Vehicle* vehicle = _active()) {
        vehicle->guidedActions()->discard();
    }
    _closeMessages();
    QTest::keyClick(_window, Qt::Key_Escape);
    // The station asks again for a mode until the vehicle shows it: the fake shows the last
    // one asked for, so that no request of this case comes in the next.
    const QList<FakeVehicle::ReceivedCommand> modes = _commands(MAV_CMD_DO_SET_MODE);
    if (!modes.isEmpty()) {
        const uint32_t asked = (uint32_t(modes.last().param2) << 16) | (uint32_t(modes.last().param3) << 24);
        _quad.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (_armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), asked);
        Vehicle* quad = orvApp()->toolbox()->multiVehicleManager()->getVehicleById(_quad.vehicle->systemId());
        QTRY_VERIFY(quad && quad->customMode() == asked);
        // Shown: the station stops asking, and what it asked has reached the fake.
        QTRY_VERIFY_WITH_TIMEOUT(!_modeRequestGoesOn(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(orvApp()->toolbox()->mavlinkProtocol()->pendingCommandCount(quad->id()), 0, 10000);
    }
    _quad.vehicle->setDefaultCommandRule(FakeVehicle::CommandRule());
    for (int command : { int(MAV_CMD_DO_REPOSITION), int(MAV_CMD_NAV_TAKEOFF), int(MAV_CMD_COMPONENT_ARM_DISARM),
                         int(MAV_CMD_DO_SET_MODE) }) {
        _quad.vehicle->setCommandRule(command, FakeVehicle::CommandRule());
    }
    _quad.vehicle->clearReceived();
}

void GuidedActionBarWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    if (_plane.vehicle) {
        _plane.vehicle->stopHeartbeats();
    }
    _plane.params.reset();
    _plane.missions.reset();
    _plane.vehicle.reset();
    if (_quad.vehicle) {
        _quad.vehicle->stopHeartbeats();
    }
    _quad.params.reset();
    _quad.vehicle.reset();
    _quad.missions.reset();
}

void GuidedActionBarWindowTest::stripsFollowTheVehicle_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("inAir");
    QTest::addColumn<uint>("mode");
    // The buttons shown, and of these the ones enabled; the others of the list are hidden.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("enabled");

    const QStringList takeoff { "guidedTakeoff" };
    QTest::newRow("on the ground") << false << false << uint(kPosition)
                                   << QStringList { "guidedTakeoff", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedMission" }
                                   << takeoff;
    QTest::newRow("holding in the air")
        << true << true << uint(kHold)
        << QStringList { "guidedLand", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedChangeAltitude", "guidedMission" }
        << QStringList { "guidedLand", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedChangeAltitude" };
    // In a mission: pausing the mission, not the plain pause; no altitude change.
    QTest::newRow("flying a mission")
        << true << true << uint(kMission)
        << QStringList { "guidedLand", "guidedPauseMission", "guidedReturn", "guidedGoTo", "guidedOrbit" }
        << QStringList { "guidedLand", "guidedPauseMission", "guidedReturn", "guidedGoTo", "guidedOrbit" };
    // Armed in the take-off mode and not yet off the ground: the landing, the return and
    // the hold end it.
    QTest::newRow("take-off on the ground")
        << true << false << uint(kTakeoff)
        << QStringList { "guidedLand", "guidedPause", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedMission" }
        << QStringList { "guidedLand", "guidedPause", "guidedReturn" };
    // Climbing in the take-off mode, and landing: no mission to pause, the plain pause.
    QTest::newRow("climbing after the take-off")
        << true << true << uint(kTakeoff)
        << QStringList { "guidedLand", "guidedPause", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedMission" }
        << QStringList { "guidedLand", "guidedPause", "guidedReturn", "guidedGoTo", "guidedOrbit" };
    QTest::newRow("landing")
        << true << true << uint(kLand)
        << QStringList { "guidedPause", "guidedReturn", "guidedGoTo", "guidedOrbit", "guidedMission" }
        << QStringList { "guidedPause", "guidedReturn", "guidedGoTo", "guidedOrbit" };
    // Returning: no second return, the plain pause instead of the mission's.
    QTest::newRow("returning")
        << true << true << uint(kReturn)
        << QStringList { "guidedLand", "guidedPause", "guidedGoTo", "guidedOrbit", "guidedMission" }
        << QStringList { "guidedLand", "guidedPause", "guidedGoTo", "guidedOrbit" };
}

// The fly view's guided-actions controller reaches the vehicle-data face of the active
// vehicle through the same properties QML reads, and it shows the vehicle's own flags.
void GuidedActionBarWindowTest::vehicleDataReachedFromTheFlyView()
{
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    auto* guided = controller->property("guidedActions").value<QObject*>();
    QVERIFY(guided);
    auto* vehicleData = guided->property("vehicleData").value<QObject*>();
    QVERIFY(vehicleData);
    auto* capabilities = vehicleData->property("vehicleCapabilities").value<QObject*>();
    QVERIFY(capabilities);
    // A PX4 quadrotor flies guided, pauses, orbits and takes off.
    QVERIFY(capabilities->property("guidedModeSupported").toBool());
    QVERIFY(capabilities->property("pauseVehicleSupported").toBool());
    QVERIFY(capabilities->property("orbitModeSupported").toBool());
    QVERIFY(capabilities->property("takeoffVehicleSupported").toBool());
}

void GuidedActionBarWindowTest::stripsFollowTheVehicle()
{
    QFETCH(bool, armed);
    QFETCH(bool, inAir);
    QFETCH(uint, mode);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, enabled);

    _report(armed, inAir, mode);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar"))->property("kind").toString() == QLatin1String("multiRotor"), 5000);
    const QStringList all { "guidedTakeoff", "guidedLand", "guidedPauseMission", "guidedMission", "guidedReturn",
                            "guidedPause", "guidedAbort", "guidedGoTo", "guidedOrbit", "guidedChangeAltitude" };
    for (const QString& name : all) {
        QTRY_COMPARE_WITH_TIMEOUT(_shown(name), shown.contains(name), 5000);
        if (shown.contains(name)) {
            QVERIFY2(_enabled(name) == enabled.contains(name), qPrintable(name));
        }
    }
    _picture(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void GuidedActionBarWindowTest::shortHoldSendsNothingFullHoldTakesOffAndArms()
{
    _report(false, false, kPosition);
    _quad.vehicle->clearReceived();
    _click(QStringLiteral("guidedTakeoff"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Takeoff"));
    QVERIFY(_shown(QStringLiteral("altitudeSlider")));
    QVERIFY(!_shown(QStringLiteral("doneEditing")));
    _picture(QStringLiteral("takeoff"));

    // Let go a quarter of the way, by the button's own measure: the progress runs back,
    // the button accepts nothing and nothing goes out.
    QQuickItem* hold = _item(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(hold->isVisible() && hold->isEnabled());
    QSignalSpy accepted(hold, SIGNAL(accepted()));
    const double reached = holdToFraction(_window, hold, 0.25);
    QVERIFY2(reached >= 0.25 && reached < 1.0, qPrintable(QString::number(reached)));
    QTRY_COMPARE(hold->property("progress").toDouble(), 0.0);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(_commands(MAV_CMD_NAV_TAKEOFF).count(), 0);
    QVERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Takeoff"));

    // Held through: the take-off goes, and once it is accepted the arming follows by
    // itself; no second panel asks for it: the chain ends with nothing set up.
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_NAV_TAKEOFF).count(), 1);
    QTRY_COMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).count(), 1);
    QCOMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param1, 1.0f);
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    MAVLinkProtocol* protocol = orvApp()->toolbox()->mavlinkProtocol();
    QTRY_COMPARE_WITH_TIMEOUT(protocol->pendingCommandCount(_active()->id()), 0, 10000);
    QVERIFY(!_active()->guidedActions()->controller()->actionUiAdapter());
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);
}

// A message is up while the operator holds Hold to Confirm beside it, briefly: the button
// has the focus then, and Enter still closes the message; it confirms nothing.
void GuidedActionBarWindowTest::enterClosesAMessageAfterAShortHold()
{
    _report(false, false, kPosition);
    _closeMessages();
    // The operator's window, which the keyboard reaches.
    _window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(_window));
    _quad.vehicle->clearReceived();
    _click(QStringLiteral("guidedTakeoff"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QObject* root = orvApp()->mainRootWindow();
    QVERIFY(root);
    const QString text = QStringLiteral("A message beside the take-off.");
    orvApp()->showAppMessage(text);
    QTRY_VERIFY(root->property("messageDialogOpen").toBool() && root->property("messageDialogText").toString() == text);

    QQuickItem* hold = _item(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(hold->isVisible() && hold->isEnabled());
    const double reached = holdToFraction(_window, hold, 0.25);
    QVERIFY2(reached >= 0.25 && reached < 1.0, qPrintable(QString::number(reached)));
    QTRY_VERIFY(hold->hasActiveFocus());
    QVERIFY(root->property("messageDialogOpen").toBool());

    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_VERIFY(!root->property("messageDialogOpen").toBool());
    QTest::qWait(300);
    QCOMPARE(_commands(MAV_CMD_NAV_TAKEOFF).count(), 0);
    QVERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
}

void GuidedActionBarWindowTest::takeoffThatDoesNotArmIsTakenBack()
{
    // PX4 takes the take-off disarmed and switches to its take-off mode, then refuses
    // to arm.
    _report(false, false, kPosition);
    FakeVehicle::CommandRule deny;
    deny.result = MAV_RESULT_DENIED;
    _quad.vehicle->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, deny);
    FakeVehicle* fake = _quad.vehicle.get();
    const QMetaObject::Connection follow = connect(fake, &FakeVehicle::commandReceived, this,
                                                   [fake](const FakeVehicle::ReceivedCommand& command) {
        if (command.command == MAV_CMD_NAV_TAKEOFF) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kTakeoff);
        } else if (command.command == MAV_CMD_DO_SET_MODE) {
            fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED,
                                   (uint32_t(command.param2) << 16) | (uint32_t(command.param3) << 24));
        }
    });
    _click(QStringLiteral("guidedTakeoff"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Takeoff"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_NAV_TAKEOFF).count(), 1);
    QTRY_COMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).count(), 1);

    // Not armed: the station sets the vehicle back to the mode it had, says so, and
    // leaves no panel waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!_commands(MAV_CMD_DO_SET_MODE).isEmpty(), 10000);
    const FakeVehicle::ReceivedCommand back = _commands(MAV_CMD_DO_SET_MODE).last();
    QCOMPARE((uint32_t(back.param2) << 16) | (uint32_t(back.param3) << 24), kPosition);
    Vehicle* vehicle = _active();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), vehicle->positionFlightMode(), 5000);
    QVERIFY(!vehicle->armed());
    QStringList seen;
    QVERIFY2(_operatorSaw(QStringLiteral("did not arm"), 10000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_item(QStringLiteral("modeIndicator"))->property("value").toString(), vehicle->positionFlightMode());
    _picture(QStringLiteral("takeoffNotArmed"));
    disconnect(follow);
}

void GuidedActionBarWindowTest::changeAltitudeAndReturn()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedChangeAltitude"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QVERIFY(_shown(QStringLiteral("altitudeSlider")));
    _picture(QStringLiteral("changeAltitude"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_DO_REPOSITION).count(), 1);

    // The view strip's Return drops nothing the vehicle already has and sets up the return.
    _click(QStringLiteral("guidedReturn"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_SET_MODE).isEmpty());
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).last().param2, 4.0f);   // auto
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).last().param3, 5.0f);   // return
    // The vehicle returns: its new mode settles the return, no time-out follows.
    _report(true, true, kReturn);
    QTRY_VERIFY(!_shown(QStringLiteral("guidedReturn")));

    // Hold it where it is, from the bar's Pause: a reposition to the spot it is at.
    _quad.vehicle->clearReceived();
    _click(QStringLiteral("guidedPause"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_DO_REPOSITION).count(), 1);
    QVERIFY(std::isnan(_commands(MAV_CMD_DO_REPOSITION).first().param5));
    _report(true, true, kHold);
    QStringList seen;
    QVERIFY2(!_operatorSaw(QStringLiteral("Command timed out"), 7000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
}

// Go to a point typed in decimal degrees: the entry's "Set" moves the action's point,
// the confirmation panel then lets it go, and the vehicle is sent to the typed point.
void GuidedActionBarWindowTest::goToTypedPoint()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedGoTo"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedCoordinateEntry")));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    // Without a point there is nothing to confirm yet.
    QVERIFY(!_enabled(QStringLiteral("holdToConfirm")));
    _click(QStringLiteral("editPositionToggle"));
    // In MGRS units one field; a text that is no MGRS reference keeps "Set" disabled.
    Fact* units = orvApp()->toolbox()->settingsManager()->unitsSettings()->coordinateUnits();
    units->setRawValue(UnitsSettings::CoordinateUnitsMGRS);
    QTRY_VERIFY(_shown(QStringLiteral("mgrsField")));
    QVERIFY(!_shown(QStringLiteral("latitudeField")));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("mgrsField"))), QStringLiteral("32TZZ"));
    QVERIFY(!_enabled(QStringLiteral("setCoordinate")));
    units->setRawValue(UnitsSettings::CoordinateUnitsDecimalDegrees);
    QTRY_VERIFY(_shown(QStringLiteral("latitudeField")));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("latitudeField"))), QStringLiteral("47.3982"));
    // Half a point keeps "Set" disabled.
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("longitudeField"))), QString());
    QVERIFY(!_enabled(QStringLiteral("setCoordinate")));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("longitudeField"))), QStringLiteral("8.5461"));
    _click(QStringLiteral("setCoordinate"));
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(QStringLiteral("holdToConfirm")), 5000);
    // No terrain service here: the panel warns, in its warning frame, and the hint gives way.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmWarning")), 10000);
    QVERIFY(!_shown(QStringLiteral("guidedConfirmHint")));
    QObject* border = _item(QStringLiteral("guidedConfirmPanel"))->property("border").value<QObject*>();
    QVERIFY(border);
    QCOMPARE(border->property("color").value<QColor>(), QColor(QStringLiteral("#F6921E")));
    QCOMPARE(border->property("width").toDouble(), 3.0);
    _picture(QStringLiteral("goTo"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_DO_REPOSITION).count(), 1);
    const FakeVehicle::ReceivedCommand sent = _commands(MAV_CMD_DO_REPOSITION).first();
    const double scale = sent.commandInt ? 1e7 : 1.0;
    QCOMPARE(qRound64(sent.param5 / scale * 1e4), qint64(473982));
    QCOMPARE(qRound64(sent.param6 / scale * 1e4), qint64(85461));
}

// The coordinate entry takes an altitude only for a position reset: the vehicle's
// position set while it is disarmed (its section then always open). Other geo actions,
// and the vehicle's position in flight, keep the altitude the action has.
void GuidedActionBarWindowTest::typedAltitudeOnlyForPositionResets_data()
{
    QTest::addColumn<bool>("flying");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("altitudeShown");

    QTest::newRow("go to, in the air") << true << "guidedGoTo" << false;
    QTest::newRow("vehicle position, in the air") << true << "setVehiclePosition" << false;
    QTest::newRow("vehicle position, on the ground disarmed") << false << "setVehiclePosition" << true;
}

void GuidedActionBarWindowTest::typedAltitudeOnlyForPositionResets()
{
    QFETCH(bool, flying);
    QFETCH(QString, key);
    QFETCH(bool, altitudeShown);

    Fact* denied = orvApp()->toolbox()->settingsManager()->flyViewSettings()->displayGNSSDeniedFeatures();
    const QVariant deniedBefore = denied->rawValue();
    denied->setRawValue(true);
    _report(flying, flying, flying ? kHold : kPosition);
    if (key.startsWith(QStringLiteral("set"))) {
        // The strips settle after the state change first: a button that comes or goes
        // above moves this one.
        QQuickItem* reset = _item(QStringLiteral("guidedPositionReset"));
        QVERIFY(reset);
        QPointF last(-1, -1);
        int still = 0;
        const auto settled = [&]() {
            const QPointF at = reset->mapToScene(QPointF());
            still = at == last ? still + 1 : 0;
            last = at;
            return still >= 5;
        };
        QTRY_VERIFY(settled());
        _click(QStringLiteral("guidedPositionReset"));
        QObject* panel = findNamed(_window, QStringLiteral("setValuePanel"));
        QVERIFY(panel);
        QTRY_VERIFY(panel->property("opened").toBool());
    }
    _click(key);
    QTRY_VERIFY(_shown(QStringLiteral("guidedCoordinateEntry")));
    if (altitudeShown) {
        // Always open: there is no section to open.
        QVERIFY(!_shown(QStringLiteral("editPositionToggle")));
    } else {
        _click(QStringLiteral("editPositionToggle"));
    }
    QTRY_VERIFY(_shown(QStringLiteral("setCoordinate")));
    QCOMPARE(_shown(QStringLiteral("altitudeRow")), altitudeShown);
    QCOMPARE(_shown(QStringLiteral("altitudeField")), altitudeShown);
    denied->setRawValue(deniedBefore);
}

// A mission uploaded to the vehicle (as the plan view does): the fly view's own plan of
// the vehicle shows it, so "Mission" offers it. On the ground the fly view sets the
// mission's start up by itself and the hold starts it; holding in the air, "Mission"
// continues it. Cleared from the vehicle, nothing is offered any more.
void GuidedActionBarWindowTest::missionKeyOffersTheVehiclesMission()
{
    _report(false, false, kPosition);
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    auto* flyPlan = qobject_cast<PlanMasterController*>(findNamed(_window, QStringLiteral("flyViewPlanMasterController")));
    QVERIFY(flyPlan);
    QCOMPARE(flyPlan->managerVehicle(), _active());
    QCOMPARE(controller->property("missionController").value<QObject*>(), flyPlan->missionController());
    QVERIFY(!controller->property("showStartMission").toBool());
    QVERIFY(!_enabled(QStringLiteral("guidedMission")));

    PlanMasterController upload;
    upload.startStaticActiveVehicle(_active());
    MissionController* mission = upload.missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude), 1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude + 0.001), 2));
    QSignalSpy uploaded(_quad.missions.get(), &FakeMissionPeer::uploadComplete);
    upload.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!uploaded.isEmpty(), 10000);
    // The two waypoints, and the return the plan ends with by default.
    QCOMPARE(_quad.missions->items(MAV_MISSION_TYPE_MISSION).count(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);

    // The fly view's plan is the vehicle's. Its start is set up once the vehicle has had
    // its time to refuse the mission.
    QTRY_COMPARE(flyPlan->missionController()->visualItems()->count(), mission->visualItems()->count());
    QTRY_VERIFY(controller->property("showStartMission").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel"))
                                 && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                             15000);
    QTRY_VERIFY(_enabled(QStringLiteral("guidedMission")));
    _picture(QStringLiteral("startMission"));
    _quad.vehicle->clearReceived();
    _click(QStringLiteral("guidedMission"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_SET_MODE).isEmpty());
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).first().param2, 4.0f);   // auto
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).first().param3, 4.0f);   // mission
    _active()->guidedActions()->discard();

    // Holding in the air: the mission is continued.
    _report(true, true, kHold);
    QTRY_VERIFY(!controller->property("showStartMission").toBool());
    QTRY_VERIFY(controller->property("showContinueMission").toBool());
    QTRY_VERIFY(_enabled(QStringLiteral("guidedMission")));
    _quad.vehicle->clearReceived();
    _click(QStringLiteral("guidedMission"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Continue Mission"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_SET_MODE).isEmpty());
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).first().param2, 4.0f);
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).first().param3, 4.0f);
    _active()->guidedActions()->discard();

    // Cleared from the vehicle: the fly view's plan empties and nothing is offered.
    upload.removeAllFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_quad.missions->items(MAV_MISSION_TYPE_MISSION).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->visualItems()->count() <= 1, 10000);
    QTRY_VERIFY(!controller->property("showContinueMission").toBool());
    QTRY_VERIFY(!_enabled(QStringLiteral("guidedMission")));
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
}

// The start of the vehicle's mission set up on the ground, then not allowed (the
// pre-flight checklist made a condition of it, and not done): no hold-to-confirm for it
// stays while the bar says the vehicle does not allow the start, neither the action list
// nor the Mission key sets it up again; allowed again, the Mission key does.
void GuidedActionBarWindowTest::missionStartHeldOutOnlyWhileAllowed()
{
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    PlanMasterController upload;
    PlanMasterController* flyPlan = _missionStartSetUpOnTheGround(upload);
    if (!flyPlan) {
        return;
    }

    Fact* enforce = orvApp()->toolbox()->settingsManager()->appSettings()->enforceChecklist();
    const QVariant enforced = enforce->rawValue();
    auto restore = qScopeGuard([this, enforce, enforced]() {
        enforce->setRawValue(enforced);
        if (_active()) {
            _active()->setCheckListState(Vehicle::CheckListPassed);
        }
    });
    enforce->setRawValue(true);
    _active()->setCheckListState(Vehicle::CheckListFailed);
    QTRY_VERIFY(!_active()->canStartMission());
    QTRY_VERIFY(_shown(QStringLiteral("guidedMissionBlocked")));
    QVERIFY2(_item(QStringLiteral("guidedMissionBlocked"))->property("text").toString().contains(QLatin1String("does not allow a mission start now")),
             qPrintable(_item(QStringLiteral("guidedMissionBlocked"))->property("text").toString()));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QVERIFY(!_enabled(QStringLiteral("guidedMission")));
    _picture(QStringLiteral("mission-start-not-allowed"));
    // The action list holds no start; the Mission key's call sets none up.
    QVERIFY(!_shown(QStringLiteral("guidedListEntry1")));
    QVERIFY(QMetaObject::invokeMethod(controller, "initialize", Q_ARG(QVariant, QVariant(1))));
    QVERIFY(waitForNextFrame(_window));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    // Allowed again: the Mission key sets the start up.
    _active()->setCheckListState(Vehicle::CheckListPassed);
    QTRY_VERIFY(_active()->canStartMission());
    QTRY_VERIFY(!_shown(QStringLiteral("guidedMissionBlocked")));
    QTRY_VERIFY(_enabled(QStringLiteral("guidedMission")));
    _click(QStringLiteral("guidedMission"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    QVERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _active()->guidedActions()->discard();
    upload.removeAllFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_quad.missions->items(MAV_MISSION_TYPE_MISSION).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
}

// The mission flown and landed, the vehicle disarmed with the same plan: the fly view
// does not set the start up again by itself (the operator did not ask to fly it again);
// the Mission key still offers it.
void GuidedActionBarWindowTest::startMissionNotSetUpUnaskedAfterTheFlight()
{
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    PlanMasterController upload;
    PlanMasterController* flyPlan = _missionStartSetUpOnTheGround(upload);
    if (!flyPlan) {
        return;
    }
    _active()->guidedActions()->discard();
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    // Flown in the mission mode, landed there, disarmed.
    _report(true, true, kMission);
    QTRY_VERIFY(!controller->property("showStartMission").toBool());
    _report(true, false, kMission);
    _report(false, false, kMission);
    QTRY_VERIFY(controller->property("showStartMission").toBool());
    QTest::qWait(1500);
    QVERIFY2(!_shown(QStringLiteral("guidedConfirmPanel")),
             qPrintable(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString()));
    _picture(QStringLiteral("landedAfterTheMission"));

    // Asked for, it is offered.
    QTRY_VERIFY(_enabled(QStringLiteral("guidedMission")));
    _click(QStringLiteral("guidedMission"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _active()->guidedActions()->discard();

    upload.removeAllFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_quad.missions->items(MAV_MISSION_TYPE_MISSION).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->visualItems()->count() <= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
    _report(false, false, kPosition);
}

void GuidedActionBarWindowTest::refusedMissionNotOffered_data()
{
    // When the vehicle says it will not fly the mission, after it took the upload.
    QTest::addColumn<int>("refusedAfterMsecs");
    // The station's wait for the vehicle's verdict is over before then: the start has been
    // offered by the time the refusal comes.
    QTest::addColumn<bool>("offeredFirst");
    QTest::newRow("refused as the upload ends") << 0 << false;
    QTest::newRow("refused a moment after the upload") << 1500 << false;
    QTest::newRow("refused after the wait, its start offered") << MissionVerdict::kAwaitMsecs + 1500 << true;
}

// The vehicle takes a mission and then refuses to fly it (PX4's words of a waypoint
// outside its fence): the fly view does not offer its start by itself, and an offer made
// before the refusal goes. The operator's Mission key still sets the start up, and the
// panel names the vehicle's refusal.
void GuidedActionBarWindowTest::refusedMissionNotOffered()
{
    QFETCH(int, refusedAfterMsecs);
    QFETCH(bool, offeredFirst);
    const QByteArray refusal("Geofence violation for waypoint 3");
    _report(false, false, kPosition);
    auto* flyPlan = qobject_cast<PlanMasterController*>(findNamed(_window, QStringLiteral("flyViewPlanMasterController")));
    QVERIFY(flyPlan);
    QQuickItem* panel = _item(QStringLiteral("guidedConfirmPanel"));
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());

    // Every confirmation the panel shows before the refusal stands, and after.
    QStringList shownBeforeRefusal;
    QStringList shownAfterRefusal;
    QObject saying;   // the fake says it of this case's upload only
    connect(_quad.missions.get(), &FakeMissionPeer::uploadComplete, &saying, [this, refusal, refusedAfterMsecs, &saying](int type) {
        if (type != MAV_MISSION_TYPE_MISSION) {
            return;
        }
        QTimer::singleShot(refusedAfterMsecs, &saying, [this, refusal]() {
            mavlink_message_t message;
            char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
            qstrncpy(text, refusal.constData(), sizeof(text));
            mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_CRITICAL, text, 0, 0);
            _quad.vehicle->finalize(message);
            _quad.vehicle->sendMessage(message);
        });
    });
    MissionVerdict* verdict = flyPlan->missionController()->vehicleVerdict();
    QVERIFY(verdict);
    connect(panel, &QQuickItem::visibleChanged, &saying, [&]() {
        if (panel->isVisible()) {
            (verdict->refusal().isEmpty() ? shownBeforeRefusal : shownAfterRefusal)
                << _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString();
        }
    });

    PlanMasterController upload;
    upload.startStaticActiveVehicle(_active());
    MissionController* mission = upload.missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude), 1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude + 0.001), 2));
    upload.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
    QTRY_COMPARE(flyPlan->missionController()->visualItems()->count(), mission->visualItems()->count());
    if (offeredFirst) {
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible() && _shown(QStringLiteral("guidedConfirmOfferReason")), 15000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(verdict->refusal(), QString::fromLatin1(refusal), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!verdict->awaiting(), 10000);
    // Offered or not, nothing stays on screen once the vehicle refused the mission: the
    // fly view has had its turns to offer it (a frame drawn after the verdict).
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(waitForNextFrame(_window));
    QVERIFY2(!panel->isVisible(), qPrintable(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString()));
    QVERIFY2(shownAfterRefusal.isEmpty(), qPrintable(shownAfterRefusal.join('|')));
    QCOMPARE(shownBeforeRefusal, offeredFirst ? QStringList { QStringLiteral("Start Mission") } : QStringList());
    _picture(QStringLiteral("refusedNotOffered"));

    // Asked for all the same: the start is set up, with the vehicle's refusal on the panel.
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller->property("showStartMission").toBool());
    _click(QStringLiteral("guidedMission"));
    QTRY_VERIFY(panel->isVisible());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmMissionRefusal")));
    const QString said = _item(QStringLiteral("guidedConfirmMissionRefusal"))->property("text").toString();
    QVERIFY2(said.contains(QString::fromLatin1(refusal)) && said.contains(_active()->name() + QLatin1String(" refused this mission")),
             qPrintable(said));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmOfferReason")));
    _picture(QStringLiteral("refusedMissionAskedFor"));
    _active()->guidedActions()->discard();
    QTRY_VERIFY(!panel->isVisible());

    upload.removeAllFromVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_quad.missions->items(MAV_MISSION_TYPE_MISSION).isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->visualItems()->count() <= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
    QTRY_VERIFY(verdict->refusal().isEmpty());
}

// The action list offers what suits the vehicle; an entry's button closes the list and
// sets its action up.
// An orbit of PX4's default 80 m around a point 50 m away: the vehicle is inside the
// circle, 30 m from where it joins it; the panel says so, not "0m".
void GuidedActionBarWindowTest::orbitPanelMeasuresFromInsideTheCircle()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedOrbit"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedCoordinateEntry")));
    _click(QStringLiteral("editPositionToggle"));
    Fact* units = orvApp()->toolbox()->settingsManager()->unitsSettings()->coordinateUnits();
    units->setRawValue(UnitsSettings::CoordinateUnitsDecimalDegrees);
    QTRY_VERIFY(_shown(QStringLiteral("latitudeField")));
    const QGeoCoordinate centre = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(50.0, 0.0);
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("latitudeField"))), QString::number(centre.latitude(), 'f', 7));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("longitudeField"))), QString::number(centre.longitude(), 'f', 7));
    _click(QStringLiteral("setCoordinate"));
    // At the vehicle's own height (20 m above home), so that only the horizontal counts.
    QQuickItem* slider = _item(QStringLiteral("altitudeSlider"));
    QTRY_VERIFY(slider && slider->isVisible());
    QObject* adapter = slider->property("adapter").value<QObject*>();
    QVERIFY(adapter);
    QVERIFY(adapter->setProperty("value", 20.0));
    // The vehicle moves a metre north: 49 m from the centre, 31 m from the circle.
    _northOffset = 1.0;
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("distanceToEntryPoint"))->property("text").toString(), QStringLiteral("31m"), 5000);
    _picture(QStringLiteral("orbitInsideCircle"));
    _northOffset = 0.0;
}

void GuidedActionBarWindowTest::_sendTwoWaypoints(PlanMasterController& upload, PlanMasterController* flyPlan)
{
    upload.startStaticActiveVehicle(_active());
    MissionController* mission = upload.missionController();
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude), 1));
    QVERIFY(mission->insertSimpleMissionItem(QGeoCoordinate(kLatitude + 0.001, kLongitude + 0.001), 2));
    QSignalSpy uploaded(_quad.missions.get(), &FakeMissionPeer::uploadComplete);
    upload.sendToVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(!uploaded.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 10000);
    QTRY_COMPARE(flyPlan->missionController()->visualItems()->count(), mission->visualItems()->count());
}

// The vehicle on the ground in Position, a two-waypoint mission uploaded to it: the fly
// view sets the mission's start up (once the vehicle had its time to refuse it). Returns the
// fly view's plan, or null where that failed.
PlanMasterController* GuidedActionBarWindowTest::_missionStartSetUpOnTheGround(PlanMasterController& upload)
{
    _report(false, false, kPosition);
    auto* flyPlan = qobject_cast<PlanMasterController*>(findNamed(_window, QStringLiteral("flyViewPlanMasterController")));
    [&]() {
        QVERIFY(flyPlan);
        _sendTwoWaypoints(upload, flyPlan);
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel"))
                                     && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                                 15000);
    }();
    return QTest::currentTestFailed() ? nullptr : flyPlan;
}

QObject* GuidedActionBarWindowTest::_openActionListHolding()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedActionListButton"));
    QObject* list = findNamed(_window, QStringLiteral("guidedActionList"));
    [&]() {
        QVERIFY(list);
        QTRY_VERIFY(list->property("opened").toBool());
        // Holding in the air: the altitude change is offered.
        QTRY_VERIFY(_shown(QStringLiteral("guidedListEntry12")));
    }();
    return QTest::currentTestFailed() ? nullptr : list;
}

// The Orbit panel's "Center POI:" is followed by its switch, on its line: the colon leads
// to what it names.
void GuidedActionBarWindowTest::orbitPanelCenterPoiSwitchAfterItsLabel()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedOrbit"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedCoordinateEntry")));
    QTRY_VERIFY(_shown(QStringLiteral("centerPoiSwitch")));
    QQuickItem* poi = _item(QStringLiteral("centerPoiSwitch"));
    QCOMPARE(poi->property("text").toString(), QStringLiteral("Center POI:"));
    QVERIFY(!poi->property("checked").toBool());
    auto* label = poi->property("contentItem").value<QQuickItem*>();
    auto* indicator = poi->property("indicator").value<QQuickItem*>();
    QVERIFY(label && indicator && indicator->isVisible());
    QVERIFY(waitForNextFrame(_window));
    // Where the label's text lies in its item, as it aligns it.
    const qreal textWidth = label->property("contentWidth").toReal();
    const int alignment = label->property("effectiveHorizontalAlignment").toInt() & Qt::AlignHorizontal_Mask;
    const qreal textLeft = alignment == Qt::AlignRight ? label->width() - textWidth
                         : alignment == Qt::AlignHCenter ? (label->width() - textWidth) / 2 : 0;
    const QRectF text = label->mapRectToScene(QRectF(textLeft, 0, textWidth, label->height()));
    const QRectF toggle = indicator->mapRectToScene(QRectF(0, 0, indicator->width(), indicator->height()));
    QVERIFY2(toggle.left() >= text.right() && toggle.left() - text.right() < 40,
             qPrintable(QStringLiteral("text %1..%2, switch %3..%4").arg(text.left()).arg(text.right()).arg(toggle.left()).arg(toggle.right())));
    QVERIFY(toggle.top() < text.bottom() && text.top() < toggle.bottom());
    // Drawn so that it can be seen, also grey while this vehicle can point at nothing: as
    // far apart in light and dark as its label's text.
    QCOMPARE(indicator->objectName(), QStringLiteral("centerPoiIndicator"));
    const int drawn = _drawnContrast(QStringLiteral("centerPoiIndicator"));
    qInfo() << "the switch's contrast" << drawn << "enabled" << poi->isEnabled();
    QVERIFY2(drawn >= 80, qPrintable(QString::number(drawn)));
    _picture(QStringLiteral("orbitCenterPoi"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
}

void GuidedActionBarWindowTest::actionListStartsItsEntry()
{
    QObject* list = _openActionListHolding();
    QVERIFY(list);
    // A mission start is not offered.
    QVERIFY(!_shown(QStringLiteral("guidedListEntry1")));
    _picture(QStringLiteral("actionList"));
    _click(QStringLiteral("guidedListEntry12"));
    QTRY_VERIFY(!list->property("visible").toBool());
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Change Altitude"));
    QVERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
}

// The vehicle falls silent while the operator has the action list open: the list closes
// and "Actions" stays grey until the vehicle is heard again.
void GuidedActionBarWindowTest::actionListOffersNothingWhileCommunicationIsLost()
{
    QObject* list = _openActionListHolding();
    QVERIFY(list);

    Vehicle* vehicle = _active();
    _telemetry.stop();
    _quad.vehicle->stopHeartbeats();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 30000);
    QTRY_VERIFY(!list->property("visible").toBool());
    QVERIFY(_shown(QStringLiteral("guidedActionListButton")));
    QVERIFY(!_enabled(QStringLiteral("guidedActionListButton")));
    _picture(QStringLiteral("actionList-communication-lost"));

    _quad.vehicle->startHeartbeats(100);
    _telemetry.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 30000);
    QTRY_VERIFY(_enabled(QStringLiteral("guidedActionListButton")));
    QStringList seen;
    _operatorSaw(QStringLiteral("Communication regained"), 5000, &seen);
    _closeMessages();
}

void GuidedActionBarWindowTest::takeoffMissionOfferedPerVehicleKind_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("airframe");
    // The vehicle holds the mission when the station meets it (a restart), else the station
    // uploads it.
    QTest::addColumn<bool>("heldAtConnection");
    // The mission begins with its take-off.
    QTest::addColumn<bool>("withTakeoff");

    QTest::newRow("plane, uploaded") << 61 << int(MAV_TYPE_FIXED_WING) << 2100 << false << true;
    QTest::newRow("tailsitter, uploaded") << 62 << int(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR) << 13200 << false << true;
    QTest::newRow("tailsitter, held when the station connects") << 63 << int(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR) << 13200 << true << true;
    // A VTOL's mission without its take-off is not started on the ground: the fly view
    // says why.
    QTest::newRow("tailsitter, held, without a take-off") << 64 << int(MAV_TYPE_VTOL_TAILSITTER_DUOROTOR) << 13200 << true << false;
}

// A mission that starts with its take-off (a VTOL's take-off for a VTOL) and ends with a
// landing, held by a winged vehicle on the ground that took it: the fly view offers its
// start and the Mission key starts it, for a VTOL as for a plane, whether the station
// uploaded it or found it on the vehicle.
void GuidedActionBarWindowTest::takeoffMissionOfferedPerVehicleKind()
{
    QFETCH(int, systemId);
    QFETCH(int, type);
    QFETCH(int, airframe);
    QFETCH(bool, heldAtConnection);
    QFETCH(bool, withTakeoff);

    const bool vtol = type != MAV_TYPE_FIXED_WING;
    const QGeoCoordinate home = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(200, 270);
    Fake other = _addFake(uint8_t(systemId), MAV_TYPE(type), airframe);
    QVERIFY(other.transport >= 0);
    if (heldAtConnection) {
        // As PX4 keeps it: the VTOL take-off over the launch point, three waypoints and the
        // VTOL landing, all above home.
        QList<FakeMissionPeer::Item> items;
        if (withTakeoff) {
            items << missionItem(MAV_CMD_NAV_VTOL_TAKEOFF, home, 60);
        }
        for (int i = 1; i <= 3; i++) {
            items << missionItem(MAV_CMD_NAV_WAYPOINT, home.atDistanceAndAzimuth(400 * i, 30 * i), 60);
        }
        items << missionItem(MAV_CMD_NAV_VTOL_LAND, home.atDistanceAndAzimuth(100, 180), 0);
        other.missions->setItems(MAV_MISSION_TYPE_MISSION, items);
    }
    FakeVehicle* fake = other.vehicle.get();
    QTimer telemetry;
    connect(&telemetry, &QTimer::timeout, fake, [fake, home]() { reportPlace(fake, home, 0, MAV_LANDED_STATE_ON_GROUND); });
    telemetry.start(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((vehicle = vehicles->getVehicleById(systemId)) != nullptr, 15000);
    vehicles->setActiveVehicle(vehicle);
    QTRY_COMPARE(vehicles->activeVehicle(), vehicle);
    QCOMPARE(vehicle->vtol(), vtol);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->homePositionValid(), 15000);
    _closeMessages();
    QTRY_COMPARE(_item(QStringLiteral("guidedActionBar"))->property("kind").toString(), QStringLiteral("vtol"));
    auto* flyPlan = qobject_cast<PlanMasterController*>(findNamed(_window, QStringLiteral("flyViewPlanMasterController")));
    QVERIFY(flyPlan);
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);

    PlanMasterController upload;
    if (!heldAtConnection) {
        upload.startStaticActiveVehicle(vehicle);
        MissionController* mission = upload.missionController();
        auto* takeoff = qobject_cast<TakeoffMissionItem*>(mission->insertTakeoffItem(QGeoCoordinate()));
        QVERIFY(takeoff);
        QCOMPARE(int(takeoff->command()), int(vtol ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF));
        if (!takeoff->coordinate().isValid()) {
            takeoff->setConstrainedTakeoff(home.atDistanceAndAzimuth(100, 0));
        }
        for (int i = 1; i <= 3; i++) {
            QVERIFY(mission->insertSimpleMissionItem(home.atDistanceAndAzimuth(400 * i, 30 * i), -1));
        }
        auto* landing = qobject_cast<LandingComplexItem*>(
            mission->insertLandItem(home.atDistanceAndAzimuth(300, 180), -1, false, MissionSegmentModel::OrbitLand));
        QVERIFY(landing);
        landing->setLandingCoordinate(home.atDistanceAndAzimuth(300, 180));
        for (int i = 1; i < mission->visualItems()->count(); i++) {
            mission->visualItems()->value<VisualMissionItem*>(i)->setAltitudeMode(OrvaneQmlGlobal::AltitudeModeRelative);
        }
        upload.sendToVehicle();
        QTRY_VERIFY_WITH_TIMEOUT(!upload.syncInProgress(), 15000);
    }
    QVERIFY(other.missions->items(MAV_MISSION_TYPE_MISSION).count() >= 4);
    QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->visualItems()->count() >= 5, 10000);
    if (!withTakeoff) {
        QVERIFY(!flyPlan->missionController()->takeoffMissionItem());
        QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedMissionBlocked")), 10000);
        const QString said = _item(QStringLiteral("guidedMissionBlocked"))->property("text").toString();
        QVERIFY2(said.contains(QLatin1String("no take-off")) && said.contains(vehicle->name()), qPrintable(said));
        QTRY_VERIFY_WITH_TIMEOUT(!flyPlan->missionController()->vehicleVerdict()->awaiting(), 15000);
        QVERIFY(waitForNextFrame(_window));
        QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
        QVERIFY(!_enabled(QStringLiteral("guidedVtolMission")));
        _picture(QStringLiteral("mission-blocked-no-takeoff"));
        telemetry.stop();
        _restoreQuad(other, vehicle, true);
        return;
    }
    QCOMPARE(int(other.missions->items(MAV_MISSION_TYPE_MISSION).first().command),
             int(vtol ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF));
    QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->takeoffMissionItem(), 10000);

    // Offered once the vehicle had its time to refuse it, and the Mission key is there.
    const auto barState = [controller, vehicle]() {
        QStringList state;
        for (const char* name : { "showStartMission", "_missionHasTakeoff", "_isVTOL", "_missionAvailable", "missionRefusal" }) {
            state << QStringLiteral("%1 %2").arg(QString::fromLatin1(name), controller->property(name).toString());
        }
        state << QStringLiteral("canStartMission %1").arg(vehicle->canStartMission());
        return state.join(QStringLiteral(", "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel"))
                                  && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                              qPrintable(barState()), 15000);
    QVERIFY(_shown(QStringLiteral("guidedConfirmOfferReason")));
    QVERIFY(!_shown(QStringLiteral("guidedMissionBlocked")));
    QTRY_VERIFY2(_shown(QStringLiteral("guidedVtolMission")) && _enabled(QStringLiteral("guidedVtolMission")), qPrintable(barState()));
    _picture(QStringLiteral("mission-offered-") + _rowFileName());
    _active()->guidedActions()->discard();
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    // Asked for with the Mission key and held: PX4 is asked to start the mission (a VTOL on
    // the ground with its mission start command, a plane by its mission mode).
    fake->clearReceived();
    _click(QStringLiteral("guidedVtolMission"));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    const auto startAsked = [fake, vtol]() {
        for (const FakeVehicle::ReceivedCommand& each : fake->receivedCommands()) {
            if (vtol ? each.command == MAV_CMD_MISSION_START
                     : each.command == MAV_CMD_DO_SET_MODE && ((uint32_t(each.param2) << 16) | (uint32_t(each.param3) << 24)) == kMission) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(startAsked(), 10000);
    _active()->guidedActions()->discard();

    telemetry.stop();
    _restoreQuad(other, vehicle, true);
}

// At an operator's 1280x800 the quad is sent to a typed point and reports it as its target;
// the link is then lost for 6 s while it flies on: the target stays on the map all the
// while. Heard again, the quad reports it on: it stays; once the quad no longer reports it,
// it goes.
void GuidedActionBarWindowTest::goToTargetKeptThroughALinkLoss()
{
    const QSize size = _window->size();
    _window->resize(1280, 800);
    auto restore = qScopeGuard([this, size]() { _window->resize(size); });
    QTRY_COMPARE(_window->width(), 1280);
    _report(true, true, kHold);
    _click(QStringLiteral("guidedGoTo"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _click(QStringLiteral("editPositionToggle"));
    Fact* units = orvApp()->toolbox()->settingsManager()->unitsSettings()->coordinateUnits();
    units->setRawValue(UnitsSettings::CoordinateUnitsDecimalDegrees);
    QTRY_VERIFY(_shown(QStringLiteral("latitudeField")));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("latitudeField"))), QStringLiteral("47.3992"));
    typeIntoField(_window, textFieldOf(_item(QStringLiteral("longitudeField"))), QStringLiteral("8.5466"));
    _click(QStringLiteral("setCoordinate"));
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(QStringLiteral("holdToConfirm")), 5000);
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_DO_REPOSITION).count(), 1);
    const QGeoCoordinate target(47.3992, 8.5466, kGround + 20.0);
    _reportedTarget = target;
    // Reported a few times before the link goes.
    int reports = 0;
    const QMetaObject::Connection counting = connect(_active(), &Vehicle::mavlinkMessageReceived, this, [&reports](const mavlink_message_t& message) {
        reports += message.msgid == MAVLINK_MSG_ID_POSITION_TARGET_GLOBAL_INT ? 1 : 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(reports >= 3, 5000);
    disconnect(counting);
    QQuickItem* marker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((marker = _item(QStringLiteral("goToData"))) && marker->isVisible(), 10000);
    QTRY_VERIFY(marker->property("coordinate").value<QGeoCoordinate>().distanceTo(target) < 1.0);

    // ---- six seconds without a word from the quad ----
    Vehicle* vehicle = _active();
    _quad.vehicle->setMuted(true);
    auto speak = qScopeGuard([this, vehicle]() {
        _quad.vehicle->setMuted(false);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 30000);
        QStringList seen;
        _operatorSaw(QStringLiteral("Communication regained"), 5000, &seen);
        _closeMessages();
    });
    QElapsedTimer silence;
    silence.start();
    while (silence.elapsed() < 6000) {
        QVERIFY2(marker->isVisible() && marker->property("coordinate").value<QGeoCoordinate>().distanceTo(target) < 1.0,
                 qPrintable(QStringLiteral("gone after %1 ms of silence").arg(silence.elapsed())));
        QTest::qWait(100);
    }
    QVERIFY(vehicle->connectionLost());
    _picture(QStringLiteral("goTo-link-lost-1280"));

    // ---- heard again, the target reported on ----
    speak.dismiss();
    _quad.vehicle->setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 30000);
    QElapsedTimer back;
    back.start();
    while (back.elapsed() < 4000) {
        QVERIFY2(marker->isVisible(), qPrintable(QStringLiteral("gone %1 ms after the link came back").arg(back.elapsed())));
        QTest::qWait(100);
    }
    // ---- the quad no longer reports it: it goes ----
    _reportedTarget = QGeoCoordinate();
    QTRY_VERIFY_WITH_TIMEOUT(!marker->isVisible(), 15000);
    QStringList seen;
    _operatorSaw(QStringLiteral("Communication regained"), 5000, &seen);
    _closeMessages();
}

// At an operator's 1280x800, the quad holding in the air: "Actions" is drawn as the strips'
// buttons are, and greyed with them while communication is lost, when a click on it opens
// nothing.
void GuidedActionBarWindowTest::actionsGreyWithTheStripsWhileCommunicationIsLost()
{
    const QSize size = _window->size();
    _window->resize(1280, 800);
    auto restore = qScopeGuard([this, size]() { _window->resize(size); });
    QTRY_COMPARE(_window->width(), 1280);
    _report(true, true, kHold);
    QTRY_VERIFY(_shown(QStringLiteral("guidedActionListButton")) && _enabled(QStringLiteral("guidedActionListButton")));
    QTRY_VERIFY(_shown(QStringLiteral("guidedLand")) && _enabled(QStringLiteral("guidedLand")));
    QTest::qWait(200);
    const int actionsLive = _drawnContrast(QStringLiteral("guidedActionListButton"));
    const int stripLive = _drawnContrast(QStringLiteral("guidedLand"));

    Vehicle* vehicle = _active();
    _telemetry.stop();
    _quad.vehicle->stopHeartbeats();
    auto speak = qScopeGuard([this, vehicle]() {
        _quad.vehicle->startHeartbeats(100);
        _telemetry.start(200);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 30000);
        QStringList seen;
        _operatorSaw(QStringLiteral("Communication regained"), 5000, &seen);
        _closeMessages();
    });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 30000);
    QTRY_VERIFY(!_enabled(QStringLiteral("guidedLand")));
    QVERIFY(_shown(QStringLiteral("guidedActionListButton")));
    QTest::qWait(200);
    _picture(QStringLiteral("actions-communication-lost-1280"));
    const int actionsLost = _drawnContrast(QStringLiteral("guidedActionListButton"));
    const int stripLost = _drawnContrast(QStringLiteral("guidedLand"));
    const QString figures = QStringLiteral("Actions %1 -> %2, Land %3 -> %4").arg(actionsLive).arg(actionsLost).arg(stripLive).arg(stripLost);
    QVERIFY2(stripLost < stripLive * 3 / 4, qPrintable(figures));
    QVERIFY2(actionsLost < actionsLive * 3 / 4, qPrintable(figures));

    // A click on it opens nothing.
    QObject* list = findNamed(_window, QStringLiteral("guidedActionList"));
    QVERIFY(list);
    clickItem(_window, _item(QStringLiteral("guidedActionListButton")));
    QTest::qWait(200);
    QVERIFY(!list->property("visible").toBool());
}

void GuidedActionBarWindowTest::refusalShowsTheVehicleReason()
{
    _report(true, true, kHold);
    FakeVehicle::CommandRule deny;
    deny.result = MAV_RESULT_DENIED;
    _quad.vehicle->setCommandRule(MAV_CMD_DO_REPOSITION, deny);
    _click(QStringLiteral("guidedChangeAltitude"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_COMPARE(_commands(MAV_CMD_DO_REPOSITION).count(), 1);
    QStringList seen;
    QVERIFY2(_operatorSaw(QStringLiteral("command denied"), 10000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
    // Settled by the refusal: no time-out follows it.
    QVERIFY2(!_operatorSaw(QStringLiteral("Command timed out"), 7000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
}

void GuidedActionBarWindowTest::silenceTimesOut()
{
    _report(true, true, kHold);
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _quad.vehicle->setCommandRule(MAV_CMD_DO_REPOSITION, silent);
    _click(QStringLiteral("guidedChangeAltitude"));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_REPOSITION).isEmpty());
    QStringList seen;
    // Whichever gives up first, the station's own wait or the command's retries, the
    // operator is told, once the vehicle had its time to answer.
    const QRegularExpression timedOut(QStringLiteral("Command timed out: Change Altitude|Vehicle did not respond to command: Reposition"));
    QVERIFY2(_operatorSaw(timedOut, 15000, &seen), qPrintable(seen.join(QStringLiteral(" | "))));
    // The action is settled: the same setup can start again.
    QVERIFY(_active()->guidedActions()->initializeAction(guided_actions::Action::Id::ChangeAltitude));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
}

void GuidedActionBarWindowTest::armingPanelConfirmsInOnePlace_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sliderText");
    // The commands that go out once it is confirmed, in that order; 1 or 0: arm or disarm.
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<float>("armParam");

    const QList<int> arm { int(MAV_CMD_COMPONENT_ARM_DISARM) };
    // The vehicle's take-off chain: its arming step follows the accepted take-off by itself.
    const QList<int> takeoff { int(MAV_CMD_NAV_TAKEOFF), int(MAV_CMD_COMPONENT_ARM_DISARM) };
    QTest::newRow("fly view, arm") << 0 << false << "armButton" << "Arm" << "" << arm << 1.0f;
    QTest::newRow("fly view, take off") << 0 << false << "takeoffButton" << "Takeoff" << "" << takeoff << 1.0f;
    QTest::newRow("fly view, disarm") << 0 << true << "disarmButton" << "Disarm" << "" << arm << 0.0f;
    QTest::newRow("plan view, arm") << 1 << false << "armButton" << "" << "Slide to arm" << arm << 1.0f;
    QTest::newRow("vehicle setup, take off") << 2 << false << "takeoffButton" << "" << "Slide to take off" << takeoff << 1.0f;
}

// Arm, take off and disarm from the arming panel of the tool bar, through the vehicle's
// guided actions, confirmed in one place only. On the fly view the arming panel gives way
// to the view's confirmation panel, held there; on a view without that panel its own slider
// confirms, and the fly view's panel is not on screen. Until it is confirmed nothing goes
// out; let go short of the end the slider springs back; closed, the setup is dropped.
void GuidedActionBarWindowTest::armingPanelConfirmsInOnePlace()
{
    QFETCH(int, view);
    QFETCH(bool, armed);
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, sliderText);
    QFETCH(QList<int>, sent);
    QFETCH(float, armParam);

    _report(armed, false, kPosition);
    auto showView = [&](int index) {
        _click(QStringLiteral("viewButton%1").arg(index));
        QTRY_COMPARE(_window->property("currentViewIndex").toInt(), index);
    };
    showView(view);
    _quad.vehicle->clearReceived();
    QObject* panel = findNamed(_window, QStringLiteral("armPanel"));
    auto goneOut = [&]() {
        int n = 0;
        for (int command : { int(MAV_CMD_COMPONENT_ARM_DISARM), int(MAV_CMD_NAV_TAKEOFF) }) {
            n += _commands(command).count();
        }
        return n;
    };
    // The one confirmation on screen: the fly view's panel, or the arming panel's slider.
    const bool onPanel = sliderText.isEmpty();
    auto setUp = [&]() {
        _closeMessages();
        _click(QStringLiteral("armedIndicator"));
        QVERIFY(panel = findNamed(_window, QStringLiteral("armPanel")));
        QTRY_VERIFY(panel->property("opened").toBool());
        _click(button);
        if (onPanel) {
            QTRY_VERIFY(!panel->property("visible").toBool());
            QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
            QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), title);
            QVERIFY(!_shown(QStringLiteral("armConfirm")));
        } else {
            QTRY_VERIFY(_shown(QStringLiteral("armConfirm")));
            QCOMPARE(_item(QStringLiteral("armConfirm"))->property("text").toString(), sliderText);
            QVERIFY(panel->property("opened").toBool());
            QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
        }
    };

    // The arming panel's slider let go at that fraction of its way, once it can confirm.
    auto slide = [&](double fraction) {
        QTRY_VERIFY(_enabled(QStringLiteral("armConfirm")));
        QVERIFY(slideItem(_window, _item(QStringLiteral("armConfirm")), fraction));
    };

    // Set up, then dropped: by the confirmation panel's close mark, or by closing the
    // arming panel without its slider. Nothing goes out.
    setUp();
    if (QTest::currentTestFailed()) {
        return;
    }
    _picture(QStringLiteral("arming-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"))
                                                  .replace(QLatin1Char(' '), QLatin1Char('-'))));
    _closeMessages();
    if (onPanel) {
        _click(QStringLiteral("guidedConfirmClose"));
    } else {
        // Let go short of the end: the handle springs back and the setup waits on.
        slide(0.7);
        QCOMPARE(_item(QStringLiteral("armConfirm"))->property("value").toDouble(), 0.0);
        QVERIFY(_active()->guidedActions()->controller()->actionUiAdapter());
        QMetaObject::invokeMethod(panel, "close");
        QTRY_VERIFY(!panel->property("visible").toBool());
    }
    QTRY_VERIFY(!_active()->guidedActions()->controller()->actionUiAdapter());
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(goneOut(), 0);

    // Set up again and confirmed where it is shown: it goes out.
    setUp();
    if (QTest::currentTestFailed()) {
        return;
    }
    _closeMessages();
    if (onPanel) {
        _holdThrough(QStringLiteral("holdToConfirm"));
    } else {
        slide(1.0);
    }
    QTRY_COMPARE(goneOut(), sent.count());
    const QList<FakeVehicle::ReceivedCommand> all = _quad.vehicle->receivedCommands();
    QList<int> order;
    for (const FakeVehicle::ReceivedCommand& c : all) {
        if (sent.contains(c.command)) {
            order << c.command;
        }
    }
    QCOMPARE(order, sent);
    QCOMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param1, armParam);
    QTRY_VERIFY(!panel->property("visible").toBool());
    if (view != 0) {
        showView(0);
    }
}

void GuidedActionBarWindowTest::emergencyActions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("sliderText");
    QTest::addColumn<int>("command");
    QTest::addColumn<float>("param1");
    QTest::addColumn<float>("param2");
    QTest::addColumn<float>("param3");

    // Land: DO_SET_MODE with PX4's main and sub mode; the stop: flight termination.
    QTest::newRow("land") << "landButton" << "Slide to land now" << int(MAV_CMD_DO_SET_MODE) << -1.0f << 4.0f << 6.0f;
    QTest::newRow("emergency stop") << "stopButton" << "Slide to stop the motors" << int(MAV_CMD_DO_FLIGHTTERMINATION)
                                    << 1.0f << 0.0f << 0.0f;
}

// The emergency dialog of an armed vehicle: the chosen action is set up as the vehicle's
// emergency action, holds every other setup back, and goes after its slider.
void GuidedActionBarWindowTest::emergencyActions()
{
    QFETCH(QString, button);
    QFETCH(QString, sliderText);
    QFETCH(int, command);
    QFETCH(float, param1);
    QFETCH(float, param2);
    QFETCH(float, param3);

    _report(true, true, kHold);
    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("emergencyButton"));
    QTRY_VERIFY(_shown(QStringLiteral("landButton")));
    // Return and hold are the bar's now.
    QVERIFY(!_item(QStringLiteral("rtlButton")));
    QVERIFY(!_item(QStringLiteral("holdButton")));
    _quad.vehicle->clearReceived();
    _click(button);
    QTRY_COMPARE(_item(QStringLiteral("emergencyConfirm"))->property("text").toString(), sliderText);
    QCOMPARE(_shown(QStringLiteral("stopWarning")), button == QLatin1String("stopButton"));
    QVERIFY(!_active()->guidedActions()->initializeAction(guided_actions::Action::Id::GoTo));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    _picture(QStringLiteral("emergency-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    QVERIFY(slideItem(_window, _item(QStringLiteral("emergencyConfirm")), 1.0));
    QTRY_COMPARE(_commands(command).count(), 1);
    const FakeVehicle::ReceivedCommand sent = _commands(command).first();
    if (param1 >= 0) {
        QCOMPARE(sent.param1, param1);
    }
    QCOMPARE(sent.param2, param2);
    QCOMPARE(sent.param3, param3);
    if (command == MAV_CMD_DO_FLIGHTTERMINATION) {
        // And the motors are stopped by a forced disarm.
        QTRY_COMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).count(), 1);
        QCOMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param1, 0.0f);
        QCOMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).first().param2, 21196.0f);
    }
    // Confirmed: other setups are possible again.
    QTRY_VERIFY(_active()->guidedActions()->initializeAction(guided_actions::Action::Id::ChangeAltitude));
}

void GuidedActionBarWindowTest::stripsPerVehicleKind_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("viewStrip");

    QTest::newRow("fixed wing") << 11 << int(MAV_TYPE_FIXED_WING) << "vtol" << "vtolViewStrip";
    QTest::newRow("vtol") << 12 << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR) << "vtol" << "vtolViewStrip";
    QTest::newRow("boat") << 13 << int(MAV_TYPE_SURFACE_BOAT) << "boat" << "boatViewStrip";
}

void GuidedActionBarWindowTest::stripsPerVehicleKind()
{
    QFETCH(int, systemId);
    QFETCH(int, type);
    QFETCH(QString, kind);
    QFETCH(QString, viewStrip);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* quad = vehicles->activeVehicle();
    OpenedDialogs dialogs(orvApp()->mainRootWindow());
    Fake other = _addFake(uint8_t(systemId), MAV_TYPE(type));
    QVERIFY(other.transport >= 0);
    Vehicle* vehicle = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((vehicle = vehicles->getVehicleById(other.vehicle->systemId())) != nullptr, 15000);
    vehicles->setActiveVehicle(vehicle);
    QTRY_COMPARE(vehicles->activeVehicle(), vehicle);
    QTRY_COMPARE(_item(QStringLiteral("guidedActionBar"))->property("kind").toString(), kind);
    QTRY_VERIFY(_shown(viewStrip));
    QVERIFY(!_shown(QStringLiteral("multiRotorViewStrip")));
    _picture(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    other.vehicle->stopHeartbeats();
    vehicles->setActiveVehicle(quad);
    QTRY_COMPARE(vehicles->activeVehicle(), quad);
    QTRY_VERIFY(_shown(QStringLiteral("multiRotorViewStrip")));
    // The silent vehicle's loss is told in a message box over the window; it comes here,
    // not over a later case's hold.
    QPointer<Vehicle> silent(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(!silent || silent->connectionLost(), 30000);
    QStringList seen;
    QVERIFY2(_operatorSaw(QStringLiteral("Communication lost to vehicle %1").arg(systemId), 10000, &seen),
             qPrintable(seen.join(QStringLiteral(" | "))));
    _closeMessages();
    // Connecting a plane or a tailsitter, whose missions carry no end action of the
    // station's, opened no dialog about that end action (the plan's editor shows it).
    QVERIFY2(dialogs.texts.filter(QStringLiteral("end action"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(dialogs.texts.join(QStringLiteral(" | "))));
}

void GuidedActionBarWindowTest::orbitAndFigureEightWhereTheFirmwareFliesThem_data()
{
    QTest::addColumn<int>("systemId");  // 1: the PX4 quadrotor every case has
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<QString>("tools");     // the flight-tools strip of the vehicle's kind
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("offered");

    // PX4 flies orbits and figure eights; an autopilot of no firmware the station knows
    // (MAVLink's generic one) is asked for neither.
    QTest::newRow("PX4 quadrotor") << 1 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << "multiRotorFlightTools"
                                   << QStringList { "guidedOrbit" } << true;
    QTest::newRow("generic quadrotor") << 51 << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_GENERIC) << "multiRotorFlightTools"
                                       << QStringList { "guidedOrbit" } << false;
    QTest::newRow("generic plane") << 52 << int(MAV_TYPE_FIXED_WING) << int(MAV_AUTOPILOT_GENERIC) << "vtolFlightTools"
                                   << QStringList { "guidedVtolOrbit", "guidedFigureEight" } << false;
}

// Orbit and Fig 8 are offered on the flight-tools strip only for a vehicle whose firmware
// flies them.
void GuidedActionBarWindowTest::orbitAndFigureEightWhereTheFirmwareFliesThem()
{
    QFETCH(int, systemId);
    QFETCH(int, type);
    QFETCH(int, autopilot);
    QFETCH(QString, tools);
    QFETCH(QStringList, buttons);
    QFETCH(bool, offered);

    Fake other;
    QTimer telemetry;
    Vehicle* vehicle = _active();
    if (systemId != _quad.vehicle->systemId()) {
        other = _addFake(uint8_t(systemId), MAV_TYPE(type), 4001, -1, MAV_AUTOPILOT(autopilot));
        QVERIFY(other.transport >= 0);
        vehicle = _activateOther(other, false, telemetry);
    }
    QVERIFY(vehicle);
    QCOMPARE(int(vehicle->firmwareType()), autopilot);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(tools), 20000);
    // The strip is laid out with the buttons the vehicle always has.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(type == MAV_TYPE_QUADROTOR ? QStringLiteral("guidedGoTo") : QStringLiteral("guidedVtolPoi")), 10000);
    for (const QString& button : buttons) {
        QTRY_VERIFY2_WITH_TIMEOUT(_shown(button) == offered, qPrintable(button), 5000);
    }
    _picture(QStringLiteral("orbit-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    if (other.vehicle) {
        telemetry.stop();
        _restoreQuad(other, vehicle);
    }
}

void GuidedActionBarWindowTest::observerCommandsNothing()
{
    _report(true, true, kHold);
    // A landing being set up when another station takes control: the setup goes.
    _click(QStringLiteral("guidedLand"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    FakeControlService service(*_quad.vehicle);
    service.addStation(_quad.transport, 255);
    service.setController(254);
    service.startReports(200);
    QTRY_VERIFY_WITH_TIMEOUT(!_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QVERIFY(!_enabled(QStringLiteral("guidedLand")));
    _picture(QStringLiteral("observer"));
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);
    _quad.vehicle->clearReceived();
    // Asked all the same (as a stale button would), the vehicle's guided actions refuse.
    QVERIFY(!_active()->guidedActions()->initializeAction(guided_actions::Action::Id::Land));
    QStringList seen;
    QVERIFY2(_operatorSaw(QStringLiteral("Action not allowed: User is not pilot"), 5000, &seen),
             qPrintable(seen.join(QStringLiteral(" | "))));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    // Control back: the strips work again.
    service.setController(255);
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
    service.stopReports();
}

// A mode change the vehicle has not shown yet is asked again, but not once another station
// has taken control.
void GuidedActionBarWindowTest::observerStopsAskingAgain()
{
    _report(true, true, kHold);
    _click(QStringLiteral("guidedReturn"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    _holdThrough(QStringLiteral("holdToConfirm"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_SET_MODE).isEmpty());
    // The fake still reports Hold: the station would ask again after 1.3 s.
    FakeControlService service(*_quad.vehicle);
    service.addStation(_quad.transport, 255);
    service.setController(254);
    service.startReports(200);
    QTRY_VERIFY_WITH_TIMEOUT(!_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
    _quad.vehicle->clearReceived();
    // The station's checking of the mode runs out without asking again.
    QTRY_VERIFY_WITH_TIMEOUT(!_modeRequestGoesOn(), 15000);
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);

    service.setController(255);
    QTRY_VERIFY_WITH_TIMEOUT(_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
    service.stopReports();
}

// The vehicle came down disarmed in the middle of its take-off (an emergency landing, a
// stall), still in PX4's take-off mode: the station in control sets it to Hold and says
// so; an observer station commands nothing.
void GuidedActionBarWindowTest::takeoffEndedDisarmedSetToHold_data()
{
    QTest::addColumn<bool>("pilot");
    QTest::newRow("pilot station") << true;
    QTest::newRow("observer station") << false;
}

void GuidedActionBarWindowTest::takeoffEndedDisarmedSetToHold()
{
    QFETCH(bool, pilot);

    _report(true, true, kTakeoff);
    Vehicle* vehicle = _active();
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->customMode(), kTakeoff, 5000);
    FakeControlService service(*_quad.vehicle);
    if (!pilot) {
        service.addStation(_quad.transport, 255);
        service.setController(254);
        service.startReports(200);
        QTRY_VERIFY_WITH_TIMEOUT(!_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
    }
    _quad.vehicle->clearReceived();
    _report(false, false, kTakeoff);
    if (pilot) {
        QTRY_VERIFY_WITH_TIMEOUT(!_commands(MAV_CMD_DO_SET_MODE).isEmpty(), 10000);
        const FakeVehicle::ReceivedCommand asked = _commands(MAV_CMD_DO_SET_MODE).last();
        QCOMPARE((uint32_t(asked.param2) << 16) | (uint32_t(asked.param3) << 24), kHold);
        QStringList seen;
        QVERIFY2(_operatorSaw(QStringLiteral("take-off ended with the vehicle disarmed"), 10000, &seen),
                 qPrintable(seen.join(QStringLiteral(" | "))));
    } else {
        // Whatever the station sent on the disarming reaches the vehicle before a request
        // it makes afterwards.
        QCoreApplication::sendPostedEvents();
        MAVLinkProtocol::CommandPayload marker(vehicle, MAV_CMD_REQUEST_MESSAGE);
        marker.param1 = MAVLINK_MSG_ID_HOME_POSITION;
        QVERIFY(vehicle->sendMavCommand(marker));
        QTRY_VERIFY_WITH_TIMEOUT(!_commands(MAV_CMD_REQUEST_MESSAGE).isEmpty(), 10000);
        QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);
        QCOMPARE(vehicle->customMode(), kTakeoff);
        service.setController(255);
        QTRY_VERIFY_WITH_TIMEOUT(_enabled(QStringLiteral("multiRotorViewStrip")), 10000);
        service.stopReports();
        // Back in the vehicle's own position mode for the cases after this one.
        _report(false, false, kPosition);
    }
}

// A PX4 plane's fly-view bar in each state PX4 reports on its way: what needs flight is
// offered only in flight, a second take-off not while one is under way, Return and Pause
// while it climbs out (a plane is always in forward flight), and nothing that needs
// flight once PX4 has terminated the flight.
void GuidedActionBarWindowTest::planeOffersFollowPx4State_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("landed");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("systemStatus");
    // Of the VTOL strips' buttons, the ones shown and enabled; the others are hidden or
    // grey.
    QTest::addColumn<QStringList>("offered");

    QTest::newRow("on the ground, holding")
        << false << int(MAV_LANDED_STATE_ON_GROUND) << uint(kHold) << int(MAV_STATE_STANDBY) << QStringList { "guidedFwTakeoff" };
    // Armed in PX4's take-off mode, still rolling or waiting for its launch: the take-off is
    // ended by the return or the hold.
    QTest::newRow("take-off on the ground")
        << true << int(MAV_LANDED_STATE_ON_GROUND) << uint(kTakeoff) << int(MAV_STATE_ACTIVE)
        << QStringList { "guidedVtolReturn", "guidedVtolPause" };
    QTest::newRow("take-off climbing out")
        << true << int(MAV_LANDED_STATE_TAKEOFF) << uint(kTakeoff) << int(MAV_STATE_ACTIVE)
        << QStringList { "guidedVtolReturn", "guidedVtolPause", "guidedVtolOrbit", "guidedFigureEight" };
    QTest::newRow("holding in the air")
        << true << int(MAV_LANDED_STATE_IN_AIR) << uint(kHold) << int(MAV_STATE_ACTIVE)
        << QStringList { "guidedVtolReturn", "guidedVtolOrbit", "guidedFigureEight" };
    QTest::newRow("terminated while still in the air")
        << true << int(MAV_LANDED_STATE_IN_AIR) << uint(kTermination) << int(MAV_STATE_FLIGHT_TERMINATION) << QStringList();
    QTest::newRow("terminated on the ground")
        << false << int(MAV_LANDED_STATE_ON_GROUND) << uint(kTermination) << int(MAV_STATE_FLIGHT_TERMINATION) << QStringList();
}

void GuidedActionBarWindowTest::planeOffersFollowPx4State()
{
    QFETCH(bool, armed);
    QFETCH(int, landed);
    QFETCH(uint, mode);
    QFETCH(int, systemStatus);
    QFETCH(QStringList, offered);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    if (!_plane.vehicle) {
        // The vehicles earlier cases silenced are lost first (or gone): a loss makes the
        // first vehicle left the active one, which would take the bar from the plane.
        Vehicle* quad = vehicles->getVehicleById(_quad.vehicle->systemId());
        const auto othersLost = [vehicles, quad]() {
            for (int i = 0; i < vehicles->vehicles()->count(); ++i) {
                Vehicle* vehicle = vehicles->vehicles()->value<Vehicle*>(i);
                if (vehicle && vehicle != quad && !vehicle->connectionLost()) {
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(othersLost(), 60000);
        _plane = _addFake(41, MAV_TYPE_FIXED_WING);
        QVERIFY(_plane.transport >= 0);
    }
    Vehicle* plane = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((plane = vehicles->getVehicleById(_plane.vehicle->systemId())) != nullptr, 15000);
    if (vehicles->activeVehicle() != plane) {
        vehicles->setActiveVehicle(plane);
    }
    QTRY_COMPARE(vehicles->activeVehicle(), plane);
    QVERIFY(plane->fixedWing());
    QTRY_VERIFY_WITH_TIMEOUT(plane->parameterManager()->parametersReady(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(plane->homePositionValid(), 15000);
    QTRY_COMPARE(_item(QStringLiteral("guidedActionBar"))->property("kind").toString(), QStringLiteral("vtol"));

    _planeLanded = uint8_t(landed);
    _plane.vehicle->setArmed(armed);
    _plane.vehicle->setHeartbeatSystemStatus(uint8_t(systemStatus));
    _plane.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), mode);
    _sendTelemetry();
    QTRY_COMPARE_WITH_TIMEOUT(plane->armed(), armed, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(plane->flying(), landed != MAV_LANDED_STATE_ON_GROUND, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(plane->customMode(), uint32_t(mode), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(plane->flightTerminated(), systemStatus == MAV_STATE_FLIGHT_TERMINATION, 5000);

    const QStringList all { "guidedFwTakeoff", "guidedVtolReturn", "guidedVtolPause", "guidedVtolMission", "guidedVtolAbort",
                            "guidedVtolOrbit", "guidedFigureEight", "guidedVtolChangeSpeed", "guidedVtolLand" };
    for (const QString& name : all) {
        QTRY_VERIFY2_WITH_TIMEOUT((_shown(name) && _enabled(name)) == offered.contains(name), qPrintable(name), 5000);
    }
    _picture(QStringLiteral("plane-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

Vehicle* GuidedActionBarWindowTest::_activateOther(Fake& other, bool inAir, QTimer& telemetry)
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    if (inAir) {
        other.vehicle->setArmed(true);
        other.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kHold);
    }
    FakeVehicle* fake = other.vehicle.get();
    connect(&telemetry, &QTimer::timeout, fake, [fake, inAir]() {
        mavlink_message_t message;
        mavlink_msg_extended_sys_state_pack_chan(fake->systemId(), 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_MC,
                                                 inAir ? MAV_LANDED_STATE_IN_AIR : MAV_LANDED_STATE_ON_GROUND);
        fake->finalize(message);
        fake->sendMessage(message);
    });
    telemetry.start(200);
    Vehicle* vehicle = nullptr;
    [&]() { QTRY_VERIFY_WITH_TIMEOUT((vehicle = vehicles->getVehicleById(other.vehicle->systemId())) != nullptr, 15000); }();
    if (!vehicle) {
        return nullptr;
    }
    vehicles->setActiveVehicle(vehicle);
    [&]() {
        QTRY_COMPARE(vehicles->activeVehicle(), vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(vehicle->flying(), inAir, 10000);
    }();
    return QTest::currentTestFailed() ? nullptr : vehicle;
}

void GuidedActionBarWindowTest::_armInMode(Fake& other, uint32_t mode)
{
    for (const char* name : { "RTL_DESCEND_ALT", "GF_MAX_VER_DIST", "RTL_RETURN_ALT" }) {
        other.params->addParameter(1, QString::fromLatin1(name), MAV_PARAM_TYPE_REAL32, 30.0f);
    }
    other.vehicle->setArmed(true);
    other.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, mode);
}

Vehicle* GuidedActionBarWindowTest::_makeActive(int systemId)
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* vehicle = nullptr;
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT((vehicle = vehicles->getVehicleById(systemId)) != nullptr, 15000);
        vehicles->setActiveVehicle(vehicle);
        QTRY_COMPARE(vehicles->activeVehicle(), vehicle);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 20000);
    }();
    return QTest::currentTestFailed() ? nullptr : vehicle;
}

QString GuidedActionBarWindowTest::_rowFileName()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
}

void GuidedActionBarWindowTest::_restoreQuad(Fake& other, Vehicle* vehicle, bool untilRemoved)
{
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    Vehicle* quad = vehicles->getVehicleById(_quad.vehicle->systemId());
    other.vehicle->stopHeartbeats();
    vehicles->setActiveVehicle(quad);
    QTRY_COMPARE(vehicles->activeVehicle(), quad);
    QTRY_VERIFY(_shown(QStringLiteral("multiRotorViewStrip")));
    QPointer<Vehicle> silent(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(!silent || silent->connectionLost(), 30000);
    QStringList seen;
    _operatorSaw(QStringLiteral("Communication lost to vehicle"), 10000, &seen);
    if (untilRemoved) {
        QTRY_VERIFY_WITH_TIMEOUT(!silent, 30000);
        QTRY_COMPARE(vehicles->activeVehicle(), quad);
    }
    _closeMessages();
}

// A take-off under way, in a take-off mode or in a mission, also one stalled on the ground
// or one PX4 reports lifting while the vehicle tips over on the spot, is ended from the
// bar without the advanced interface: the bar offers the return and the hold and, where
// the vehicle lands where it is, the landing; neither a second take-off nor, for a VTOL,
// a transition to forward flight. The row's stop is confirmed and reaches the vehicle.
void GuidedActionBarWindowTest::takeoffStoppedFromTheBar_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("airframe");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("landed");
    // The vehicle holds a mission that begins with its take-off, its first item current.
    QTest::addColumn<bool>("mission");
    // The buttons offered (shown and enabled) while the take-off is under way.
    QTest::addColumn<QStringList>("offered");
    // The one that stops it, its confirmation's title, and the mode it asks for (PX4's
    // custom mode by MAV_CMD_DO_SET_MODE; 0: the hold where the vehicle is, by
    // MAV_CMD_DO_REPOSITION).
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("title");
    QTest::addColumn<uint>("stopMode");

    // PX4's VTOL take-off mode: auto, sub mode 10.
    const uint vtolTakeoff = (4u << 16) | (10u << 24);
    const int quad = MAV_TYPE_QUADROTOR;
    const int tailsitter = MAV_TYPE_VTOL_TAILSITTER_DUOROTOR;
    const int plane = MAV_TYPE_FIXED_WING;
    const QStringList multiRotor { "guidedLand", "guidedReturn", "guidedPause" };
    const QStringList vtol { "guidedVtolLand", "guidedVtolReturn", "guidedVtolPause" };
    const QStringList winged { "guidedVtolReturn", "guidedVtolPause" };
    QTest::newRow("quad, take-off on the ground")
        << 71 << quad << 4001 << uint(kTakeoff) << int(MAV_LANDED_STATE_ON_GROUND) << false << multiRotor
        << "guidedLand" << "Land" << uint(kLand);
    QTest::newRow("quad, take-off on the ground, held")
        << 72 << quad << 4001 << uint(kTakeoff) << int(MAV_LANDED_STATE_ON_GROUND) << false << multiRotor
        << "guidedPause" << "Pause" << 0u;
    QTest::newRow("quad, mission's take-off on the ground")
        << 73 << quad << 4001 << uint(kMission) << int(MAV_LANDED_STATE_ON_GROUND) << true
        << QStringList { "guidedLand", "guidedReturn", "guidedPauseMission" } << "guidedReturn" << "Return" << uint(kReturn);
    QTest::newRow("tailsitter, VTOL take-off on the ground")
        << 74 << tailsitter << 13200 << vtolTakeoff << int(MAV_LANDED_STATE_ON_GROUND) << false << vtol
        << "guidedVtolLand" << "Land" << uint(kLand);
    QTest::newRow("tailsitter, VTOL take-off stalled lifting")
        << 75 << tailsitter << 13200 << vtolTakeoff << int(MAV_LANDED_STATE_TAKEOFF) << false << vtol
        << "guidedVtolReturn" << "Return" << uint(kReturn);
    QTest::newRow("tailsitter, mission's take-off on the ground")
        << 76 << tailsitter << 13200 << uint(kMission) << int(MAV_LANDED_STATE_ON_GROUND) << true << vtol
        << "guidedVtolLand" << "Land" << uint(kLand);
    // As PX4 reported the tailsitter that rolled over at full throttle in its mission's
    // take-off: in the mission, armed, taking off.
    QTest::newRow("tailsitter, mission's take-off stalled lifting")
        << 77 << tailsitter << 13200 << uint(kMission) << int(MAV_LANDED_STATE_TAKEOFF) << true << vtol
        << "guidedVtolPause" << "Pause" << 0u;
    // A plane on its take-off run: no landing where it is, the return and the hold.
    QTest::newRow("plane, take-off run")
        << 78 << plane << 2100 << uint(kTakeoff) << int(MAV_LANDED_STATE_ON_GROUND) << false << winged
        << "guidedVtolPause" << "Pause" << 0u;
    QTest::newRow("plane, mission's take-off run")
        << 79 << plane << 2100 << uint(kMission) << int(MAV_LANDED_STATE_ON_GROUND) << true << winged
        << "guidedVtolReturn" << "Return" << uint(kReturn);
}

void GuidedActionBarWindowTest::takeoffStoppedFromTheBar()
{
    QFETCH(int, systemId);
    QFETCH(int, type);
    QFETCH(int, airframe);
    QFETCH(uint, mode);
    QFETCH(int, landed);
    QFETCH(bool, mission);
    QFETCH(QStringList, offered);
    QFETCH(QString, stop);
    QFETCH(QString, title);
    QFETCH(uint, stopMode);

    OrvCorePlugin* core = orvApp()->toolbox()->corePlugin();
    core->setShowAdvancedUI(false);
    QVERIFY(!core->showAdvancedUI());

    Fake other = _addFake(uint8_t(systemId), MAV_TYPE(type), airframe);
    QVERIFY(other.transport >= 0);
    const QGeoCoordinate at = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(150, 180);
    if (mission) {
        // As PX4 keeps it: the take-off over the launch point, two waypoints and a landing.
        const bool vtol = type == MAV_TYPE_VTOL_TAILSITTER_DUOROTOR;
        other.missions->setItems(MAV_MISSION_TYPE_MISSION,
                                 { missionItem(vtol ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF, at, 40),
                                   missionItem(MAV_CMD_NAV_WAYPOINT, at.atDistanceAndAzimuth(400, 30), 40),
                                   missionItem(MAV_CMD_NAV_WAYPOINT, at.atDistanceAndAzimuth(800, 60), 40),
                                   missionItem(vtol ? MAV_CMD_NAV_VTOL_LAND : MAV_CMD_NAV_LAND, at, 0) });
    }
    _armInMode(other, mode);
    FakeVehicle* fake = other.vehicle.get();
    FakeMissionPeer* missions = other.missions.get();
    QTimer telemetry;
    connect(&telemetry, &QTimer::timeout, fake, [fake, missions, landed, mission, at]() {
        reportPlace(fake, at, landed == MAV_LANDED_STATE_ON_GROUND ? 0.0 : 0.4, uint8_t(landed));
        if (mission) {
            missions->sendMissionCurrent(0);
        }
    });
    telemetry.start(200);

    Vehicle* vehicle = _makeActive(systemId);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->armed(), true, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->customMode(), uint32_t(mode), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flying(), landed != MAV_LANDED_STATE_ON_GROUND, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    if (mission) {
        auto* flyPlan = qobject_cast<PlanMasterController*>(findNamed(_window, QStringLiteral("flyViewPlanMasterController")));
        QVERIFY(flyPlan);
        QTRY_VERIFY_WITH_TIMEOUT(flyPlan->missionController()->takeoffMissionItem(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(flyPlan->missionController()->currentMissionIndex(),
                                  flyPlan->missionController()->takeoffMissionItem()->sequenceNumber(), 10000);
    }
    _closeMessages();

    // The ways to end it are there; no second take-off, no transition.
    QObject* controller = findNamed(_window, QStringLiteral("guidedActionsController"));
    QVERIFY(controller);
    const QStringList notOffered { "guidedTakeoff", "guidedVtolTakeoff", "guidedFwTakeoff", "guidedTransition" };
    auto barState = [&]() {
        QStringList state;
        for (const QString& name : offered + notOffered) {
            state << QStringLiteral("%1 %2%3").arg(name).arg(_shown(name) ? "shown" : "hidden").arg(_enabled(name) ? "" : " grey");
        }
        for (const char* name : { "_takeoffUnderWay", "_vehicleFlying", "showLand", "showPause", "showRTL" }) {
            state << QStringLiteral("%1 %2").arg(QString::fromLatin1(name), controller->property(name).toString());
        }
        state << QStringLiteral("mode %1, armed %2").arg(vehicle->flightMode()).arg(vehicle->armed());
        return state.join(QStringLiteral(", "));
    };
    auto takeoffOffers = [&]() {
        for (const QString& name : offered) {
            if (!_shown(name) || !_enabled(name)) {
                return false;
            }
        }
        for (const QString& name : notOffered) {
            if (_shown(name) && _enabled(name)) {
                return false;
            }
        }
        return !_shown(QStringLiteral("guidedTransition"));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(takeoffOffers(), qPrintable(barState()), 30000);
    if (type == MAV_TYPE_FIXED_WING) {
        QVERIFY(!_shown(QStringLiteral("guidedVtolLand")));
    }
    _picture(QStringLiteral("stop-takeoff-") + _rowFileName());

    fake->clearReceived();
    _click(stop);
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QCOMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), title);
    _holdThrough(QStringLiteral("holdToConfirm"));
    auto stopAsked = [fake, stopMode]() {
        for (const FakeVehicle::ReceivedCommand& each : fake->receivedCommands()) {
            if (stopMode == 0 ? each.command == MAV_CMD_DO_REPOSITION && each.param2 == MAV_DO_REPOSITION_FLAGS_CHANGE_MODE
                              : each.command == MAV_CMD_DO_SET_MODE
                                    && ((uint32_t(each.param2) << 16) | (uint32_t(each.param3) << 24)) == stopMode) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopAsked(), 10000);
    // The vehicle takes it: the station stops asking.
    const uint32_t taken = stopMode == 0 ? kHold : stopMode;
    other.vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, taken);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->customMode(), taken, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!_modeRequestGoesOn(), 10000);

    telemetry.stop();
    other.vehicle->setArmed(false);
    _restoreQuad(other, vehicle);
}

// A flying VTOL is offered a change of speed, except the Dudaro model (airframes of the
// 1004010 family).
void GuidedActionBarWindowTest::vtolChangeSpeedPerModel_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("airframe");
    QTest::addColumn<bool>("offered");

    QTest::newRow("standard vtol") << 21 << 13000 << true;
    QTest::newRow("dudaro") << 22 << 1004010 << false;
    QTest::newRow("dudaro variant") << 23 << 1004021 << false;
}

void GuidedActionBarWindowTest::vtolChangeSpeedPerModel()
{
    QFETCH(int, systemId);
    QFETCH(int, airframe);
    QFETCH(bool, offered);

    Fake other = _addFake(uint8_t(systemId), MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, airframe);
    QVERIFY(other.transport >= 0);
    QTimer telemetry;
    Vehicle* vehicle = _activateOther(other, true, telemetry);
    QVERIFY(vehicle);
    // On a busy machine the strip of a vehicle just made active can take longer than the
    // usual few seconds to be laid out.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("vtolFlightTools")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedTransition")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_shown(QStringLiteral("guidedVtolChangeSpeed")), offered, 5000);
    _picture(QStringLiteral("vtol-speed-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    telemetry.stop();
    _restoreQuad(other, vehicle);
}

// At 1280x800, a PX4 tailsitter armed, as its reports have it: Transition is offered to one
// that flies on (in hover, or back to hover from forward flight), not to one landing or in
// Land, whatever PX4 says of its being in the air (a tailsitter tipped over on the ground
// stays "landing" in Land). In hover Return and Pause stay grey, as for every VTOL outside
// forward flight.
void GuidedActionBarWindowTest::vtolTransitionOnlyInFlight_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<int>("landed");
    QTest::addColumn<int>("vtolState");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("offered");

    QTest::newRow("on the ground, rolled, in Land, reported landing")
        << 54 << uint(kLand) << int(MAV_LANDED_STATE_LANDING) << int(MAV_VTOL_STATE_MC) << 0.0 << false;
    QTest::newRow("on the ground, rolled, in Land, reported in the air")
        << 55 << uint(kLand) << int(MAV_LANDED_STATE_IN_AIR) << int(MAV_VTOL_STATE_MC) << 0.0 << false;
    QTest::newRow("hovering in Hold") << 56 << uint(kHold) << int(MAV_LANDED_STATE_IN_AIR) << int(MAV_VTOL_STATE_MC) << 30.0 << true;
    QTest::newRow("in forward flight, landing") << 57 << uint(kLand) << int(MAV_LANDED_STATE_LANDING) << int(MAV_VTOL_STATE_FW) << 30.0 << true;
}

void GuidedActionBarWindowTest::vtolTransitionOnlyInFlight()
{
    QFETCH(int, systemId);
    QFETCH(uint, mode);
    QFETCH(int, landed);
    QFETCH(int, vtolState);
    QFETCH(double, height);
    QFETCH(bool, offered);

    const QSize size = _window->size();
    _window->resize(1280, 800);
    auto restore = qScopeGuard([this, size]() { _window->resize(size); });
    QTRY_COMPARE(_window->width(), 1280);

    Fake other = _addFake(uint8_t(systemId), MAV_TYPE_VTOL_TAILSITTER_DUOROTOR, 13200);
    QVERIFY(other.transport >= 0);
    _armInMode(other, mode);
    FakeVehicle* fake = other.vehicle.get();
    QTimer telemetry;
    connect(&telemetry, &QTimer::timeout, fake, [fake, landed, vtolState, height]() {
        const uint8_t id = uint8_t(fake->systemId());
        const QGeoCoordinate at = QGeoCoordinate(kLatitude, kLongitude).atDistanceAndAzimuth(150, 200);
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, int32_t(qRound64(at.latitude() * 1e7)),
                                                  int32_t(qRound64(at.longitude() * 1e7)), int32_t((kGround + height) * 1000),
                                                  int32_t(height * 1000), 0, 0, 0, 0);
        fake->finalize(message);
        fake->sendMessage(message);
        // On the ground the tailsitter lies on its side.
        mavlink_msg_attitude_pack_chan(id, 1, MAVLINK_COMM_0, &message, 0, height > 0 ? 0.0f : 1.55f, 0, 0, 0, 0, 0);
        fake->finalize(message);
        fake->sendMessage(message);
        mavlink_msg_extended_sys_state_pack_chan(id, 1, MAVLINK_COMM_0, &message, uint8_t(vtolState), uint8_t(landed));
        fake->finalize(message);
        fake->sendMessage(message);
    });
    telemetry.start(200);

    Vehicle* vehicle = _makeActive(systemId);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->customMode(), uint32_t(mode), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->vtolInFwdFlight(), vtolState == MAV_VTOL_STATE_FW, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 30000);
    _closeMessages();
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("vtolFlightTools")), 20000);
    // The bar has settled on this vehicle's state.
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedVtolReturn")), 10000);
    if (offered) {
        QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedTransition")) && _enabled(QStringLiteral("guidedTransition")), 10000);
    } else {
        QTest::qWait(500);
        QVERIFY(!_shown(QStringLiteral("guidedTransition")));
    }
    if (vtolState == MAV_VTOL_STATE_MC) {
        QVERIFY(!_enabled(QStringLiteral("guidedVtolReturn")));
        QVERIFY(!_shown(QStringLiteral("guidedVtolPause")) || !_enabled(QStringLiteral("guidedVtolPause")));
    }
    _picture(QStringLiteral("vtol-transition-") + _rowFileName());
    telemetry.stop();
    other.vehicle->setArmed(false);
    _restoreQuad(other, vehicle);
}

// The boat's bearing button switches the map's clicks and starts no guided action.
void GuidedActionBarWindowTest::boatBearingToggleCommandsNothing()
{
    Fake other = _addFake(31, MAV_TYPE_SURFACE_BOAT);
    QVERIFY(other.transport >= 0);
    QTimer telemetry;
    Vehicle* vehicle = _activateOther(other, false, telemetry);
    QVERIFY(vehicle);
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    QVERIFY(map);
    QCOMPARE(map->property("boatMeasureClicks").toBool(), false);
    QTRY_VERIFY(_shown(QStringLiteral("boatFlightTools")));
    other.vehicle->clearReceived();
    _click(QStringLiteral("guidedBoatLatLonBearing"));
    QTRY_VERIFY(map->property("boatMeasureClicks").toBool());
    QVERIFY(_item(QStringLiteral("guidedBoatLatLonBearing"))->property("checked").toBool());
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    _picture(QStringLiteral("boat-bearing"));
    _click(QStringLiteral("guidedBoatLatLonBearing"));
    QTRY_VERIFY(!map->property("boatMeasureClicks").toBool());
    QVERIFY(!_item(QStringLiteral("guidedBoatLatLonBearing"))->property("checked").toBool());
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    for (const FakeVehicle::ReceivedCommand& each : other.vehicle->receivedCommands()) {
        for (int guided : { int(MAV_CMD_DO_SET_MODE), int(MAV_CMD_DO_REPOSITION), int(MAV_CMD_DO_ORBIT),
                            int(MAV_CMD_DO_CHANGE_SPEED), int(MAV_CMD_COMPONENT_ARM_DISARM) }) {
            QVERIFY2(int(each.command) != guided, qPrintable(QString::number(each.command)));
        }
    }
    telemetry.stop();
    _restoreQuad(other, vehicle);
}

// The multi-rotor strip's winch button, offered by the settings, shows and hides the
// winch panels; the tool button elsewhere shows the same state.
void GuidedActionBarWindowTest::winchControlTogglesThePanels()
{
    Fact* setting = orvApp()->toolbox()->settingsManager()->appSettings()->enableWinchControl();
    const QVariant before = setting->rawValue();
    setting->setRawValue(false);
    QTRY_VERIFY(!_shown(QStringLiteral("guidedWinchControl")));
    QObject* online = orvApp()->toolbox()->onlineService();
    QVERIFY(online);
    QObject* control = online->property("deliveryControl").value<QObject*>();
    QVERIFY(control);
    QVERIFY(!control->property("showFlyView").toBool());

    setting->setRawValue(true);
    _click(QStringLiteral("guidedWinchControl"));
    QTRY_VERIFY(control->property("showFlyView").toBool());
    QTRY_VERIFY(_item(QStringLiteral("guidedWinchControl"))->property("checked").toBool());
    QTRY_VERIFY(_shown(QStringLiteral("winchPanels")));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    _picture(QStringLiteral("winch-control"));
    _click(QStringLiteral("guidedWinchControl"));
    QTRY_VERIFY(!control->property("showFlyView").toBool());
    QTRY_VERIFY(!_shown(QStringLiteral("winchPanels")));
    QVERIFY(!_item(QStringLiteral("guidedWinchControl"))->property("checked").toBool());
    // Opened by the tool button, the strip's button shows it on.
    _click(QStringLiteral("winchControlTool"));
    QTRY_VERIFY(_item(QStringLiteral("guidedWinchControl"))->property("checked").toBool());
    _click(QStringLiteral("guidedWinchControl"));
    QTRY_VERIFY(!control->property("showFlyView").toBool());
    setting->setRawValue(before);
}

// A vehicle that navigates without satellites and knows nowhere it is (it reports no
// position at all): with the GNSS-denied features on, the station sets its position
// estimate up by itself, saying why, and the positioning panel offers it. A vehicle with
// GPS fusion, or the features off, gets neither.
void GuidedActionBarWindowTest::vehiclePositionWithoutSatellites_data()
{
    QTest::addColumn<int>("systemId");
    QTest::addColumn<int>("gpsControl");
    QTest::addColumn<bool>("deniedFeatures");
    QTest::addColumn<bool>("offered");

    // Ids no other case uses: the station keeps a removed vehicle's senders and kind, and an
    // aircraft of another type heard later under its id is another aircraft, not made again.
    QTest::newRow("inertial only, features on") << 81 << 0 << true << true;
    QTest::newRow("GPS fused, features on") << 82 << 7 << true << false;
    QTest::newRow("inertial only, features off") << 83 << 0 << false << false;
}

void GuidedActionBarWindowTest::vehiclePositionWithoutSatellites()
{
    QFETCH(int, systemId);
    QFETCH(int, gpsControl);
    QFETCH(bool, deniedFeatures);
    QFETCH(bool, offered);

    // A disarmed vehicle lost earlier is removed in its own time, and its removal makes
    // the first vehicle the active one: gone first.
    QTRY_VERIFY2_WITH_TIMEOUT(_lostVehiclesGone(), qPrintable(_lostVehicleIds()), 60000);
    Fake other = _addFake(uint8_t(systemId), MAV_TYPE_QUADROTOR, 4001, gpsControl);
    QVERIFY(other.transport >= 0);
    QTimer telemetry;
    Vehicle* vehicle = _activateOther(other, false, telemetry);
    QVERIFY(vehicle);
    QVERIFY(!vehicle->vehicleCoordinateValid());
    QTRY_COMPARE(vehicle->guidanceConfig(), gpsControl ? Vehicle::GPS_ONLY : Vehicle::INS_ONLY);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->registryLoaded(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->guidedActions()->enabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("multiRotorFlightTools")), 20000);
    QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    _closeMessages();

    // The operator's settings, switched on for the vehicle now active (a vehicle made
    // active switches them off where its registry offers no GNSS-denied navigation).
    FlyViewSettings* fly = orvApp()->toolbox()->settingsManager()->flyViewSettings();
    const QVariant deniedBefore = fly->displayGNSSDeniedFeatures()->rawValue();
    const QVariant homeBefore = fly->vehicleHomePositionFeature()->rawValue();
    // The positioning panel is reached through either feature.
    fly->vehicleHomePositionFeature()->setRawValue(true);
    fly->displayGNSSDeniedFeatures()->setRawValue(deniedFeatures);

    if (offered) {
        QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel")), 10000);
        QCOMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Vehicle Position"));
        QVERIFY(_item(QStringLiteral("guidedConfirmOfferReason"))->property("text").toString().contains(QStringLiteral("does not know where it is")));
        // Waiting for the operator's tap on the map.
        QTRY_VERIFY(_shown(QStringLiteral("guidedCoordinateEntry")));
        _picture(QStringLiteral("vehicle-position-offered"));
        vehicle->guidedActions()->discard();
        QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    } else {
        // Watched for a while once everything the offer depends on has settled.
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 1500) {
            QVERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
            QTest::qWait(50);
        }
    }

    QTRY_VERIFY2_WITH_TIMEOUT(_shown(QStringLiteral("guidedPositionReset")) && _enabled(QStringLiteral("guidedPositionReset")),
                              qPrintable(QStringLiteral("denied %1 home %2 strips %3 active %4")
                                             .arg(fly->displayGNSSDeniedFeatures()->rawValue().toBool())
                                             .arg(fly->vehicleHomePositionFeature()->rawValue().toBool())
                                             .arg(_enabled(QStringLiteral("multiRotorFlightTools")))
                                             .arg(_active() == vehicle)), 10000);
    _click(QStringLiteral("guidedPositionReset"));
    QObject* panel = findNamed(_window, QStringLiteral("setValuePanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    QTRY_VERIFY(_shown(QStringLiteral("setVehiclePosition")));
    QCOMPARE(_enabled(QStringLiteral("setVehiclePosition")), offered);
    if (offered) {
        _click(QStringLiteral("setVehiclePosition"));
        QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
        QCOMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Vehicle Position"));
        // Asked for by the operator: no reason of the station's.
        QVERIFY(!_shown(QStringLiteral("guidedConfirmOfferReason")));
        vehicle->guidedActions()->discard();
    } else {
        QMetaObject::invokeMethod(panel, "close");
    }
    QTRY_VERIFY(!panel->property("opened").toBool());
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    fly->displayGNSSDeniedFeatures()->setRawValue(deniedBefore);
    fly->vehicleHomePositionFeature()->setRawValue(homeBefore);
    telemetry.stop();
    _restoreQuad(other, vehicle);
}

int main(int argc, char* argv[])
{
    return runInsideApplication({ argv[0] }, [&]() {
        GuidedActionBarWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "GuidedActionBarWindowTest.moc"
