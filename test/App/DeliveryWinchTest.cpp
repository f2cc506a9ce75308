// The winch panels and the delivery popup in the running program. The fly view's own
// "Winch Control" button (offered by the settings' winch control) shows the winch's
// status and controls over the fly view: a fake vehicle on the program's UDP port 14550
// reports its winch (WINCH_STATUS) and acknowledges the winch commands the "D" and "S"
// buttons send (MAV_CMD_DO_WINCH), the buttons waiting meanwhile. The delivery popup,
// opened inside the program's window with the plan view's plan controller, lists a
// delivery from an HTTPS stand-in of the cloud, shows it and accepts it; the plan goes
// into the plan view, and the vehicle's arming is reported to the cloud.
//
// The program's own online service holds the delivery manager and the winch control;
// the test gives its user a token (no sign-in) and the manager a vehicle identity.
//
// run-window-test.sh starts the program as the test user on an X server of its own, in
// a network namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "AppSettings.h"
#include "DeliveryControl.h"
#include "DeliveryManager.h"
#include "DeliveryMission.h"
#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "Utility/KelvraEndPoint.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Utility/LoopbackHttpServer.h"
#include "OnlineServices/Delivery/TlsCloudFront.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
constexpr int kSystemId = 1;



// One delivery. Its id appears again in the request paths that the cloud answers, and the address
// in the text expected in the popup, so these have to change together.
const QByteArray kMissions = R"([{"id": "d-17", "status": "created", "commands": [
    {"commandType": "dropOff", "lat": 47.3995, "lon": 8.5480, "alt": 15,
     "metadata": {"address": {"address": {"street": "Seestrasse 12", "postalCode": "8002", "city": "Zurich"}}}}]}])";

// Spliced as it stands into the JSON reply to the assign request, so it has to remain one complete
// JSON object. Its second item lies at the delivery's drop-off point.
const QByteArray kPlan = R"({"fileType": "Plan", "version": 1, "groundStation": "Cloud",
  "geoFence": {"circles": [], "polygons": [], "version": 2},
  "rallyPoints": {"points": [], "version": 2},
  "mission": {"cruiseSpeed": 15, "hoverSpeed": 5, "firmwareType": 12, "vehicleType": 2, "version": 2,
    "globalPlanAltitudeMode": 1,
    "plannedHomePosition": [47.3977, 8.5456, 488],
    "items": [
      {"type": "SimpleItem", "autoContinue": true, "command": 22, "doJumpId": 1, "frame": 3,
       "params": [0, 0, 0, null, 47.3977, 8.5456, 15], "AMSLAltAboveTerrain": null, "Altitude": 15, "AltitudeMode": 1},
      {"type": "SimpleItem", "autoContinue": true, "command": 16, "doJumpId": 2, "frame": 3,
       "params": [0, 0, 0, null, 47.3995, 8.5480, 15], "AMSLAltAboveTerrain": null, "Altitude": 15, "AltitudeMode": 1}]}})";
// Goes through the whole list and keeps the last match. Without a match the result is all zeros,
// so callers wait for commandCount first.
FakeVehicle::ReceivedCommand lastWinchCommand(const FakeVehicle& fake)
{
    FakeVehicle::ReceivedCommand found{};
    for (const FakeVehicle::ReceivedCommand& command : fake.receivedCommands()) {
        if (command.command == MAV_CMD_DO_WINCH) {
            found = command;
        }
    }
    return found;
}
} // namespace

class DeliveryWinchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void winchPanelsFromTheFlyView();
    void winchButtonsSendAndWait();
    void deliveryPopupAcceptsADelivery();

private:
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    // Closes the program's message dialogs (as their OK button does), logging each.
    void _acceptMessages();
    void _picture(const QString& name);
    void _sendWinchStatus(float length, uint32_t status);
    QList<LoopbackHttpServer::Request> _requests(const QByteArray& method) const;

    QQuickWindow*                         _window = nullptr;
    // The timers that send the winch's late answers use this object as their context, so they end
    // with it.
    std::unique_ptr<FakeVehicle>          _fake;
    // Its request list grows over the whole run and is not cleared between the tests.
    std::unique_ptr<LoopbackHttpServer>   _cloud;
    TlsCloudFront                         _tls;
    // Borrowed from the program's toolbox; the test sets it to null but does not delete it.
    OnlineService* _online = nullptr;
    // Null until the delivery test creates the popup; from then on _item searches it too.
    QObject*                              _popup = nullptr;
};

// Searches the window's objects, then its visual items, then the popup. Returns null when nothing
// has that name.
QQuickItem* DeliveryWinchTest::_item(const QString& name) const
{
    QObject* found = findNamed(_window, name);
    if (!found) {
        found = findNamed(_window->contentItem(), name);
    }
    if (!found && _popup) {
        found = findNamed(_popup, name);
        if (!found) {
            if (auto* content = qobject_cast<QQuickItem*>(_popup->property("contentItem").value<QObject*>())) {
                // The content's parent is the popup's own item, so starting there also reaches
                // items beside the content, such as the background.
                found = findNamed(content->parentItem() ? content->parentItem() : content, name);
            }
        }
    }
    // Gives null for a named object that is not an item, so objects of that kind are looked up
    // with findNamed directly.
    return qobject_cast<QQuickItem*>(found);
}

void DeliveryWinchTest::_acceptMessages()
{
    QObject* dialog = _window->findChild<QObject*>(QStringLiteral("messageDialog"));
    // Closes at most 20 messages, about two seconds' worth, so a message that keeps coming back
    // cannot hold the test for ever. The wait lets the event loop close one dialog and open the
    // next.
    for (int i = 0; dialog && i < 20 && _window->property("messageDialogOpen").toBool(); i++) {
        qInfo() << "Closing the program's message:" << _window->property("messageDialogText").toString();
        QMetaObject::invokeMethod(dialog, "accept");
        QTest::qWait(100);
    }
}

void DeliveryWinchTest::_click(const QString& name)
{
    _acceptMessages();
    // The item is looked up again at each poll, so one that QML creates during the wait is found.
    // On a timeout the macro records the failure and returns from this method only; the calling
    // test carries on to its next line.
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible() && _item(name)->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, _item(name));
}

void DeliveryWinchTest::_picture(const QString& name)
{
    // Gives the scene a moment to finish drawing changes and short animations before it is
    // captured.
    QTest::qWait(300);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("delivery_%1.png").arg(name)).isNull());
}

void DeliveryWinchTest::_sendWinchStatus(float length, uint32_t status)
{
    mavlink_message_t message;
    // After the time (0) come line length, speed 0.4, tension 2.5, voltage 24, current 1.5,
    // temperature 31 and the status flags. The message carries the vehicle's system id with the
    // winch's component id, as a winch aboard that vehicle would send it.
    mavlink_msg_winch_status_pack(kSystemId, MAV_COMP_ID_WINCH, &message, 0, length, 0.4f, 2.5f, 24.f, 1.5f, 31, status);
    _fake->sendMessage(message);
}

// Returns copies of the requests with that method, in the order the server holds them; the list is
// empty if there were none.
QList<LoopbackHttpServer::Request> DeliveryWinchTest::_requests(const QByteArray& method) const
{
    QList<LoopbackHttpServer::Request> found;
    for (const LoopbackHttpServer::Request& request : _cloud->requests) {
        if (request.method == method) {
            found.append(request);
        }
    }
    return found;
}

void DeliveryWinchTest::initTestCase()
{
    _cloud = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        // The question mark is part of the match, so the list is answered only when it is asked
        // for with a query.
        if (request.method == "GET" && request.path.startsWith("/api/missions?")) {
            response.body = kMissions;
        } else if (request.method == "POST" && request.path == "/api/missions/d-17/assign") {
            // The plan goes in as a nested object, not as a quoted string.
            response.body = "{\"id\": \"d-17\", \"missionPlan\": " + kPlan + "}";
        } else if (request.method == "PUT" && request.path == "/api/missions/d-17/status") {
            response.status = 204;
        } else {
            // A path or method that the test does not foresee gets an error, not an invented
            // answer.
            response.status = 404;
        }
        return response;
    });
    QVERIFY(_cloud->isListening());
    // The front needs the port of the plain server, which therefore has to be listening first. It
    // returns a description of the problem, or nothing when it has started.
    const QString problem = _tls.start(_cloud->port());
    if (!problem.isEmpty()) {
        // A skip in initTestCase skips all the tests; they are not reported as failed.
        QSKIP(qPrintable(QStringLiteral("No HTTPS stand-in of the cloud: ") + problem));
    }
    {
        // The inner block ends the QSettings, so the values are written before the endpoint
        // configuration reads them.
        QSettings settings;
        settings.beginGroup(QString::fromLatin1(KelvraEndPoint::kSettingsGroup));
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingValueEnviroment), 2);
        settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingLocalApiBaseUrl), _tls.url(QStringLiteral("/api")));
    }
    // Shows that the value 2 stored above selects the local base URL. Checked before the boot, so
    // a wrong address fails here and not later as a missing delivery.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _tls.url(QStringLiteral("/api")));

    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    _online = qobject_cast<OnlineService*>(orvApp()->toolbox()->onlineService());
    QVERIFY(_online);
    // QML has to see the very object the test prepares; otherwise the token and the identity set
    // below would not reach the popup.
    QCOMPARE(orvApp()->qmlEngine()->rootContext()->contextProperty(QStringLiteral("onlineService")).value<QObject*>(),
             static_cast<QObject*>(_online));
    OnlineUser* user = _online->user();
    user->setKelvraId(QStringLiteral("auth0|pilot-7"));
    // An hour ahead, well beyond the length of the run, so the token does not expire on the way.
    user->setExpiration(QDateTime::currentDateTimeUtc().addSecs(3600));
    user->setJwtToken(QStringLiteral("pilot-token"));
    VehicleInfo identity;
    identity.fcid = QStringLiteral("FC-1");
    // Comes back as "uuid" in the body of the request that accepts the delivery.
    identity.uuid = QStringLiteral("7d1f");
    _online->deliveryManager()->setVehicleInfo(identity);
    orvApp()->toolbox()->settingsManager()->appSettings()->enableWinchControl()->setRawValue(true);

    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    // The winch answers a little later, so the wait shows.
    _fake->setComponentCommandHandler(MAV_COMP_ID_WINCH, [this](int, const FakeVehicle::ReceivedCommand& command) {
        // The command is captured by value because the handler's reference may be gone when the
        // timer fires 700 ms later. The acknowledgement names the winch as its sender, the same
        // component the command was addressed to.
        QTimer::singleShot(700, _fake.get(), [this, command]() { _fake->sendCommandAck(command, MAV_RESULT_ACCEPTED, MAV_COMP_ID_WINCH); });
    });
    QVERIFY(_fake->addUdpTransport(14550) >= 0);
    // Heartbeats make the program notice the vehicle; the wait below ends once it has become the
    // active one, which the winch and delivery tests need.
    _fake->startHeartbeats(200);
    MultiVehicleManager* vehicles = orvApp()->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
}

void DeliveryWinchTest::cleanupTestCase()
{
    if (_popup) {
        // The popup was made by this test and uses the program's window and QML engine, so it is
        // deleted while both still exist.
        delete _popup;
        _popup = nullptr;
    }
    _fake.reset();
    _online = nullptr;
    // The front stops before the plain server behind it, which lives until the test object is
    // destroyed.
    _tls.stop();
}

void DeliveryWinchTest::winchPanelsFromTheFlyView()
{
    _click(QStringLiteral("viewButton0"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("flyView")) && _item(QStringLiteral("flyView"))->isVisible(), 15000);
    QVERIFY(_item(QStringLiteral("winchPanels")));
    // The panels exist from the start but stay hidden until the tool button is used.
    QVERIFY(!_item(QStringLiteral("winchPanels"))->isVisible());

    _click(QStringLiteral("winchControlTool"));
    QVERIFY(_online->deliveryControl()->showFlyView());
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("winchPanels"))->isVisible(), 5000);

    // In MAVLink's winch status flags 1 is healthy, 4 moving and 32 dropping, 37 in all. Arresting
    // (64) is not set, so its lamp is expected red below.
    _sendWinchStatus(3.25f, 1 | 4 | 32);
    // Only the first value is waited for: the others arrive in the same message, so they are
    // compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("winchLineLength"))->property("text").toString(), QStringLiteral("3.25"), 5000);
    QCOMPARE(_item(QStringLiteral("winchSpeed"))->property("text").toString(), QStringLiteral("0.40"));
    QCOMPARE(_item(QStringLiteral("winchTension"))->property("text").toString(), QStringLiteral("2.50"));
    QCOMPARE(_item(QStringLiteral("winchExtraStatus"))->property("text").toString(), QStringLiteral("Dropping"));
    QCOMPARE(_item(QStringLiteral("winchFlag_Healthy"))->property("color").value<QColor>(), QColor("green"));
    QCOMPARE(_item(QStringLiteral("winchFlag_Moving"))->property("color").value<QColor>(), QColor("green"));
    QCOMPARE(_item(QStringLiteral("winchFlag_Arresting"))->property("color").value<QColor>(), QColor("red"));
    _picture(QStringLiteral("winch_panels"));
}

void DeliveryWinchTest::winchButtonsSendAndWait()
{
    // The panels were opened by the test before this one.
    QVERIFY(_item(QStringLiteral("winchPanels"))->isVisible());
    // Sets the count back, so that the numbers 1 and 2 below refer to this test's clicks only.
    _fake->clearReceived();
    _click(QStringLiteral("winchQuick_D"));
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_WINCH), 1, 5000);
    FakeVehicle::ReceivedCommand deliver = lastWinchCommand(*_fake);
    QCOMPARE(int(deliver.targetComponent), int(MAV_COMP_ID_WINCH));
    // In MAV_CMD_DO_WINCH the parameters are, in order, the winch's instance, the action, the line
    // length and the rate.
    QCOMPARE(deliver.param1, 1.f);
    QCOMPARE(deliver.param2, float(DeliveryControl::WinchDeliver));
    QCOMPARE(deliver.param3, 1.f);
    QCOMPARE(deliver.param4, 1.f);
    // Every send button waits for the winch's answer.
    QVERIFY(_online->deliveryControl()->waitingForAck());
    // Has to be checked within the 700 ms before the acknowledgement, so these lines look at once
    // and do not poll.
    QVERIFY(!_item(QStringLiteral("winchQuick_S"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("winchSendCommand"))->isEnabled());
    _picture(QStringLiteral("winch_waiting"));
    QTRY_VERIFY_WITH_TIMEOUT(!_online->deliveryControl()->waitingForAck(), 5000);
    // The buttons follow the flag through a QML binding, so their state is waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("winchQuick_S"))->isEnabled(), 5000);

    _click(QStringLiteral("winchQuick_S"));
    // The count has not been cleared since the first click, so the second command makes it 2.
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_WINCH), 2, 5000);
    QCOMPARE(lastWinchCommand(*_fake).param2, float(DeliveryControl::WinchHold));
    // Waits for the second acknowledgement, so no command is left pending when the test goes on.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("winchSendCommand"))->isEnabled(), 5000);

    // The toggle hides them again.
    _click(QStringLiteral("winchControlTool"));
    QTRY_VERIFY_WITH_TIMEOUT(!_item(QStringLiteral("winchPanels"))->isVisible(), 5000);
}

void DeliveryWinchTest::deliveryPopupAcceptsADelivery()
{
    // The plan view's plan controller takes the delivery's plan.
    _click(QStringLiteral("viewButton1"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("planView")) && _item(QStringLiteral("planView"))->isVisible(), 15000);
    // Searched for inside the plan view, so that the controller found is the one this view uses.
    QObject* planController = findNamed(_item(QStringLiteral("planView")), QStringLiteral("planMasterController"));
    QVERIFY(planController);

    QQmlComponent component(orvApp()->qmlEngine(), QUrl(QStringLiteral("qrc:/qml/OnlineServices/DeliveryPopup.qml")));
    // beginCreate leaves the object unfinished, so the properties below are in place before
    // completeCreate runs the QML completion handlers. A null result means the QML did not load,
    // and errorString says why.
    _popup = component.beginCreate(orvApp()->qmlEngine()->rootContext());
    QVERIFY2(_popup, qPrintable(component.errorString()));
    // This is the QObject parent, which concerns ownership; the "parent" property set next is the
    // visual parent, the item the popup is shown in. The popup needs both.
    _popup->setParent(_window->contentItem());
    _popup->setProperty("parent", QVariant::fromValue<QObject*>(_window->contentItem()));
    _popup->setProperty("planMasterController", QVariant::fromValue(planController));
    component.completeCreate();
    QMetaObject::invokeMethod(_popup, "open");
    // A popup's "opened" turns true only when its enter transition has ended, so the clicks below
    // do not meet a moving target.
    QTRY_VERIFY_WITH_TIMEOUT(_popup->property("opened").toBool(), 5000);

    // The offered delivery, from the cloud at once.
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("deliveryMissionRow0")), 10000);
    const LoopbackHttpServer::Request list = _requests("GET").first();
    // The token given to the user in initTestCase has to arrive as a bearer token.
    QCOMPARE(list.headers.value("authorization"), QByteArray("Bearer pilot-token"));
    _picture(QStringLiteral("popup_missions"));

    _click(QStringLiteral("deliveryMissionRow0"));
    QTRY_COMPARE_WITH_TIMEOUT(int(_online->deliveryManager()->status()), int(DeliveryManager::SelectedPlan), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("deliveryAddress"))->isVisible(), 5000);
    // Composed from the address in kMissions as city, comma, street, postal code.
    QCOMPARE(_item(QStringLiteral("deliveryAddress"))->property("text").toString(), QStringLiteral("Zurich, Seestrasse 12 8002"));
    _picture(QStringLiteral("popup_selected"));

    // The delivery's plan is opened as the plan view opens a file: read on a worker, built a
    // slice at a time.
    QSignalSpy loading(planController, SIGNAL(loadingFileChanged()));
    // The spy above has to exist before this click, or it could miss the start of the loading.
    _click(QStringLiteral("deliveryAccept"));
    QTRY_COMPARE_WITH_TIMEOUT(int(_online->deliveryManager()->status()), int(DeliveryManager::WaitingMission), 10000);
    QCOMPARE(QJsonDocument::fromJson(_requests("POST").first().body).object().value(QStringLiteral("uuid")).toString(),
             QStringLiteral("7d1f"));
    // The plan is the plan view's now.
    QTRY_COMPARE_WITH_TIMEOUT(planController->property("currentPlanFile").toString(), _online->deliveryManager()->planPath(), 5000);
    QVERIFY(planController->property("containsItems").toBool());
    // One change when loading begins and one when it ends make at least two; a plan put in
    // directly would give none.
    QVERIFY2(loading.count() >= 2, "the delivery's plan did not go through the plan's open");
    // The fake vehicle has no parameters: the popup holds the upload back and says why.
    QObject* warning = findNamed(_popup, QStringLiteral("deliveryUploadWarning"));
    // Looked up with findNamed because the test needs just its properties and does not treat it as
    // an item to click.
    QVERIFY(warning);
    QTRY_VERIFY_WITH_TIMEOUT(warning->property("opened").toBool(), 5000);
    QCOMPARE(warning->property("title").toString(), QStringLiteral("Parameters Warning"));
    _picture(QStringLiteral("popup_accepted"));

    // Arming reports it under way.
    _fake->setArmed(true);
    // No PUT has been expected up to here; exactly one has to follow the arming.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 1, 10000);
    QCOMPARE(QJsonDocument::fromJson(_requests("PUT").first().body).object().value(QStringLiteral("status")).toString(),
             QStringLiteral("inProgress"));
    // Leaves the shared vehicle disarmed at the end of the session.
    _fake->setArmed(false);
}

int main(int argc, char* argv[])
{
    registerOrvGeoServicePlugin();
    // The program gets only its own name; the command line goes to qExec alone, so test options
    // such as a function name are not taken for the program's.
    return runInsideApplication({ argv[0] }, [&]() {
        // The map engine is set up before initTestCase boots the program, whose views use maps.
        getOrvMapEngine()->init();
        // Local to this function, so the fake vehicle and the servers are destroyed before
        // runInsideApplication returns.
        DeliveryWinchTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "DeliveryWinchTest.moc"
