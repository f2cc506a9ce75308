// The station started again beside a PX4 quad out in the field, on the program's own UDP
// port 14550: the quad has landed and still holds its mission. The start of that mission,
// which the fly view offers by itself, says that nobody asked for it and why; the
// operator's own Mission key offers it without that note. Closing the window through the
// X server (the request a window manager sends for the window's close button) ends the
// program at once while the quad is disarmed; while it is armed the program asks first,
// naming the vehicle: Cancel keeps the station running, "Close Anyway" and a second close
// request end it, and so does SIGTERM while the question is up.
// Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "FakeMissionPeer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "Px4FakeVehicle.h"
#include "StillTelemetry.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "OrvApplication.h"
#include "OrvQuitSignals.h"
#include "OrvToolbox.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/WindowCloseRequest.h"
#include "Support/WindowTestItems.h"
#include "Vehicle.h"

#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// PX4's custom modes: main mode in byte 2, sub mode in byte 3.
constexpr uint32_t kPosition = 3u << 16;
constexpr uint32_t kHold = (4u << 16) | (3u << 24);

constexpr double kLatitude = 47.3977;
constexpr double kLongitude = 8.5456;
constexpr double kGround = 488.0;

using WindowCloseRequest::kStillRunning;
using WindowCloseRequest::requestWindowClose;

// Another PX4 vehicle on the auto-connect port, armed in Hold until it is let go.
struct OtherVehicle {
    OtherVehicle(uint8_t systemId, MAV_TYPE type, int autostart)
        : vehicle(systemId, 1), params(&vehicle), missions(&vehicle)
    {
        vehicle.setVehicleType(type, MAV_AUTOPILOT_PX4);
        vehicle.setArmed(true);
        vehicle.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, kHold);
        params.addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, autostart);
        addParametersReadOfEveryPx4(params);
        transport = vehicle.addUdpTransport(14550);
        vehicle.startHeartbeats(100);
    }
    // Disarmed as the station sees it; it stays connected, so that no loss of it is
    // told over a later case.
    void disarm(Vehicle* seen)
    {
        vehicle.setArmed(false);
        vehicle.setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
        QTRY_VERIFY_WITH_TIMEOUT(!seen->armed(), 10000);
    }

    FakeVehicle         vehicle;
    FakeParameterServer params;
    FakeMissionPeer     missions;
    int                 transport = -1;
};

} // namespace

class StationRestartWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void missionFoundOnTheLandedVehicleIsOfferedWithTheReason();
    void continuationOfferedInFlightSaysWhy();
    void landAbortOfferedOnTheApproachSaysWhy();
    void closeWhileDisarmedEndsAtOnce();
    void closeWhileArmedAsksFirst_data();
    void closeWhileArmedAsksFirst();
    void questionNamesEveryArmedVehicle();
    // Last: the quit signal's handler takes the default action from then on.
    void quitSignalEndsTheProgramWhileAsking();

private:
    void _sendTelemetry();
    void _report(bool armed, bool inAir, uint32_t mode);
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(findInWindow(_window, name)); }
    bool _shown(const QString& name) const
    {
        QQuickItem* item = _item(name);
        return item && item->isVisible();
    }
    void _click(const QString& name);
    QObject* _question() const { return findNamed(_window, QStringLiteral("closeQuestionDialog")); }
    bool _questionShown() const { return _question() && _question()->property("visible").toBool(); }
    QQuickItem* _questionButton(const QString& text) const
    {
        return _question() ? buttonWithText(_question()->property("footer").value<QQuickItem*>(), text) : nullptr;
    }
    void _picture(const QString& name);
    // The window back on the screen after a run that closed it.
    void _showAgain();
    Vehicle* _active() const { return orvApp()->toolbox()->multiVehicleManager()->activeVehicle(); }
    // The quad, whichever vehicle is the active one.
    Vehicle* _quad() const { return orvApp()->toolbox()->multiVehicleManager()->getVehicleById(1); }
    // The question's text for a close request now, the question then cancelled.
    QString _questionCancelled();

    QQuickWindow*                        _window = nullptr;
    std::unique_ptr<FakeVehicle>         _fake;
    std::unique_ptr<FakeParameterServer> _params;
    std::unique_ptr<FakeMissionPeer>     _missions;
    std::vector<std::unique_ptr<OtherVehicle>> _others;
    QTimer                               _telemetry;
    bool                                 _inAir = false;
};

void StationRestartWindowTest::_sendTelemetry()
{
    if (_fake) {
        // The vehicle stands still where it is: the same position at every report.
        sendStillTelemetry(*_fake, kLatitude, kLongitude, kGround, _inAir);
    }
}

void StationRestartWindowTest::_report(bool armed, bool inAir, uint32_t mode)
{
    _inAir = inAir;
    _fake->setArmed(armed);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | (armed ? MAV_MODE_FLAG_SAFETY_ARMED : 0), mode);
    _sendTelemetry();
    QTRY_COMPARE_WITH_TIMEOUT(_quad()->armed(), armed, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_quad()->flying(), inAir, 10000);
}

void StationRestartWindowTest::_click(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 10000);
    clickItem(_window, _item(name));
}

void StationRestartWindowTest::_picture(const QString& name)
{
    QTest::qWait(200);
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QVERIFY(!takePicture(root, QStringLiteral("stationRestart-%1.png").arg(name)).isNull());
}

void StationRestartWindowTest::_showAgain()
{
    if (!_window->isVisible()) {
        _window->show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(_window, 15000));
}

void StationRestartWindowTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("The close request goes through an X server (run-window-test.sh gives one)");
    }
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("guidedActionBar")), 15000);

    // The quad as the station finds it at its start: landed and disarmed in Position mode,
    // holding the mission it flew (two waypoints and the return).
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    _params = std::make_unique<FakeParameterServer>(_fake.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("MIS_TAKEOFF_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    addParametersReadOfEveryPx4(*_params);
    _missions = std::make_unique<FakeMissionPeer>(_fake.get());
    QList<FakeMissionPeer::Item> mission;
    for (double east : { 0.0, 0.001 }) {
        FakeMissionPeer::Item waypoint;
        waypoint.x = kLatitude + 0.001;
        waypoint.y = kLongitude + east;
        waypoint.z = 20.0f;
        mission << waypoint;
    }
    FakeMissionPeer::Item rtl;
    rtl.command = MAV_CMD_NAV_RETURN_TO_LAUNCH;
    mission << rtl;
    _missions->setItems(MAV_MISSION_TYPE_MISSION, mission);
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    _fake->startHeartbeats(100);
    connect(&_telemetry, &QTimer::timeout, this, &StationRestartWindowTest::_sendTelemetry);
    _telemetry.start(200);

    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->initialPlanRequestComplete(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->homePosition().isValid(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedActionColumn")), 15000);
    acceptMessageDialogs();
}

void StationRestartWindowTest::cleanupTestCase()
{
    _telemetry.stop();
    _others.clear();
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _params.reset();
    _missions.reset();
    _fake.reset();
}

// The fly view offers the start of the mission it finds on the landed quad by itself: the
// panel says so, naming the vehicle, so that the operator does not take it for a request
// of their own. Closed, it sends nothing; the operator's Mission key opens it without the note.
void StationRestartWindowTest::missionFoundOnTheLandedVehicleIsOfferedWithTheReason()
{
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel"))
                             && _item(QStringLiteral("guidedConfirmTitle"))->property("text").toString() == QLatin1String("Start Mission"),
                             20000);
    QTRY_VERIFY2_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmOfferReason")), "the offer does not say why it is open", 5000);
    const QString reason = _item(QStringLiteral("guidedConfirmOfferReason"))->property("text").toString();
    QVERIFY2(reason.contains(QLatin1String("without being asked")), qPrintable(reason));
    QVERIFY2(reason.contains(QLatin1String("Vehicle 1 holds a mission")), qPrintable(reason));
    _picture(QStringLiteral("missionOfferedAtStart"));

    _fake->clearReceived();
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmOfferReason")));

    _click(QStringLiteral("guidedMission"));
    QTRY_VERIFY(_shown(QStringLiteral("guidedConfirmPanel")));
    QTRY_COMPARE(_item(QStringLiteral("guidedConfirmTitle"))->property("text").toString(), QStringLiteral("Start Mission"));
    QVERIFY(!_shown(QStringLiteral("guidedConfirmOfferReason")));
    _active()->guidedActions()->discard();
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    // Neither the offer nor its closing asked the vehicle for anything.
    for (const FakeVehicle::ReceivedCommand& command : _fake->receivedCommands()) {
        QVERIFY2(command.command != MAV_CMD_DO_SET_MODE && command.command != MAV_CMD_COMPONENT_ARM_DISARM
                     && command.command != MAV_CMD_MISSION_START,
                 qPrintable(QString::number(command.command)));
    }
}

// The fly view opens the continuation by itself when the flying quad's current mission
// item changes outside the mission: the panel says why.
void StationRestartWindowTest::continuationOfferedInFlightSaysWhy()
{
    _report(true, true, kHold);
    _active()->guidedActions()->discard();
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
    _missions->sendMissionCurrent(2);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel")), 10000);
    QTRY_VERIFY2(_shown(QStringLiteral("guidedConfirmOfferReason")), "the continuation does not say why it is open");
    const QString reason = _item(QStringLiteral("guidedConfirmOfferReason"))->property("text").toString();
    QVERIFY2(reason.contains(QLatin1String("current mission item of Vehicle 1 changed")), qPrintable(reason));
    _picture(QStringLiteral("continueOffered"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));
}

// The fly view opens the landing abort by itself for a plane on its approach: the panel
// says why.
void StationRestartWindowTest::landAbortOfferedOnTheApproachSaysWhy()
{
    _others.push_back(std::make_unique<OtherVehicle>(3, MAV_TYPE_FIXED_WING, 2100));
    OtherVehicle& other = *_others.back();
    QVERIFY(other.transport >= 0);
    FakeVehicle& plane = other.vehicle;
    QTimer approach;
    connect(&approach, &QTimer::timeout, &plane, [&plane]() {
        mavlink_message_t message;
        mavlink_msg_extended_sys_state_pack_chan(3, 1, MAVLINK_COMM_0, &message, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_LANDING);
        plane.finalize(message);
        plane.sendMessage(message);
    });
    approach.start(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(3) && vehicles->getVehicleById(3)->parameterManager()->parametersReady(), 30000);
    Vehicle* onApproach = vehicles->getVehicleById(3);
    QTRY_VERIFY_WITH_TIMEOUT(onApproach->armed() && onApproach->landing(), 10000);
    acceptMessageDialogs();
    vehicles->setActiveVehicle(onApproach);
    QTRY_COMPARE_WITH_TIMEOUT(_active(), onApproach, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_shown(QStringLiteral("guidedConfirmPanel")), 10000);
    QTRY_VERIFY2(_shown(QStringLiteral("guidedConfirmOfferReason")), "the landing abort does not say why it is open");
    const QString reason = _item(QStringLiteral("guidedConfirmOfferReason"))->property("text").toString();
    QVERIFY2(reason.contains(QLatin1String("Vehicle 3 is on its landing approach")), qPrintable(reason));
    _picture(QStringLiteral("landAbortOffered"));
    _click(QStringLiteral("guidedConfirmClose"));
    QTRY_VERIFY(!_shown(QStringLiteral("guidedConfirmPanel")));

    // Back to the quad; the plane disarmed and gone quiet.
    vehicles->setActiveVehicle(_quad());
    QTRY_COMPARE_WITH_TIMEOUT(_active(), _quad(), 10000);
    approach.stop();
    other.disarm(onApproach);
    acceptMessageDialogs();
}

void StationRestartWindowTest::closeWhileDisarmedEndsAtOnce()
{
    _report(false, false, kPosition);
    QSignalSpy closing(_window, SIGNAL(closing(QQuickCloseEvent*)));
    bool sent = false;
    const int status = WindowCloseRequest::runProgram([&]() {
        sent = requestWindowClose(_window->winId());
        QTRY_VERIFY_WITH_TIMEOUT(!_window->isVisible(), 15000);
    }, 30000);
    QVERIFY(sent);
    QCOMPARE(status, 0);
    QCOMPARE(closing.count(), 1);
    QVERIFY(!_questionShown());
    _showAgain();
}

void StationRestartWindowTest::closeWhileArmedAsksFirst_data()
{
    QTest::addColumn<QString>("answer");     // the question's button pressed, or "" for a second request
    QTest::addColumn<bool>("ends");

    QTest::newRow("cancel keeps the station") << QStringLiteral("Cancel") << false;
    QTest::newRow("confirmed") << QStringLiteral("Close Anyway") << true;
    QTest::newRow("second close request") << QString() << true;
}

// The quad flying its return when the operator closes the window.
void StationRestartWindowTest::closeWhileArmedAsksFirst()
{
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    _report(true, true, kHold);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QString text;
    const int status = WindowCloseRequest::runProgram([&]() {
        QVERIFY(requestWindowClose(_window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(_questionShown(), 15000);
        QVERIFY(_window->isVisible());
        text = _item(QStringLiteral("closeQuestionText"))->property("text").toString();
        _picture(QStringLiteral("closeWhileArmed"));
        if (answer.isEmpty()) {
            QVERIFY(requestWindowClose(_window->winId()));
        } else {
            QTRY_VERIFY(_questionButton(answer));
            acceptMessageDialogs();
            clickItem(_window, _questionButton(answer));
        }
        if (ends) {
            QTRY_VERIFY_WITH_TIMEOUT(!_window->isVisible(), 15000);
        } else {
            QTRY_VERIFY(!_questionShown());
            // Long enough for a close on its way to arrive.
            QTest::qWait(1000);
        }
    }, ends ? 30000 : 0);
    QVERIFY2(text.startsWith(QLatin1String("Vehicle 1 is armed.")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Close anyway?")), qPrintable(text));
    if (ends) {
        QCOMPARE(status, 0);
        QCOMPARE(lastClosed.count(), 1);
        _showAgain();
    } else {
        QCOMPARE(status, kStillRunning);
        QCOMPARE(lastClosed.count(), 0);
        QVERIFY(_window->isVisible());
        QVERIFY(_active());
    }
}

QString StationRestartWindowTest::_questionCancelled()
{
    QString text;
    const int status = WindowCloseRequest::runProgram([&]() {
        QVERIFY(requestWindowClose(_window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(_questionShown(), 15000);
        text = _item(QStringLiteral("closeQuestionText"))->property("text").toString();
        QTRY_VERIFY(_questionButton(QStringLiteral("Cancel")));
        acceptMessageDialogs();
        clickItem(_window, _questionButton(QStringLiteral("Cancel")));
        QTRY_VERIFY(!_questionShown());
    }, 0);
    if (status != kStillRunning) {
        qWarning() << "The program ended with" << status;
        return QString();
    }
    return text;
}

// A second quad joins, armed: the question names both armed vehicles; once the first
// is disarmed, only the second.
void StationRestartWindowTest::questionNamesEveryArmedVehicle()
{
    _report(true, true, kHold);
    _others.push_back(std::make_unique<OtherVehicle>(2, MAV_TYPE_QUADROTOR, 4001));
    OtherVehicle& second = *_others.back();
    QVERIFY(second.transport >= 0);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->getVehicleById(2) && vehicles->getVehicleById(2)->armed(), 30000);

    QString text = _questionCancelled();
    QVERIFY2(text.startsWith(QLatin1String("Vehicle 1 and Vehicle 2 are armed.")), qPrintable(text));
    QCOMPARE(_question()->property("title").toString(), QStringLiteral("Vehicles Armed"));

    _report(false, false, kPosition);
    text = _questionCancelled();
    QVERIFY2(text.startsWith(QLatin1String("Vehicle 2 is armed.")), qPrintable(text));

    second.disarm(vehicles->getVehicleById(2));
    acceptMessageDialogs();
}

// The signal ends the event loop whatever the window shows, so that the orderly shut-down runs.
void StationRestartWindowTest::quitSignalEndsTheProgramWhileAsking()
{
    _report(true, true, kHold);
    bool asked = false;
    const int status = WindowCloseRequest::runProgram([&]() {
        QVERIFY(requestWindowClose(_window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(_questionShown(), 15000);
        asked = true;
        ::kill(::getpid(), SIGTERM);
    }, 30000);
    QVERIFY(asked);
    QCOMPARE(status, 0);
}

int main(int argc, char* argv[])
{
    // As the program's main does.
    installQuitSignalHandlers();
    return runInsideApplication({ argv[0] }, [&]() {
        connectQuitSignals(qApp);
        StationRestartWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "StationRestartWindowTest.moc"
