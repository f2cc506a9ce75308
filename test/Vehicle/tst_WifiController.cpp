/*
 * Drives the Wi-Fi controllers of two vehicles against scripted HTTP servers and checks the
 * requests sent and the flags, error text and models that result. init() starts servers and
 * vehicles, waits for the controllers' own first status request and clears the logs, so that a
 * test sees just its own traffic. A test scripts an answer per method and path, calls the
 * controller, waits until a loading flag drops or a model fills, and then compares. Warnings are
 * announced before the call or reply that causes them. The last two tests work on the list model
 * and its sort proxy directly, without requests.
 */
#include "TaskMonitorClient.h"
#include "WifiController.h"
#include "VehicleTestSupport.h"

#include "FakeWifiService.h"

// The Wi-Fi controller of live vehicles against loopback fakes of their
// computers' Wi-Fi service on port 80: vehicle 1 at 127.0.0.1, vehicle 2 at
// 127.0.0.5 (the test runs in a network namespace of its own).
namespace {

// Turns one role of the first column into strings in row order, so a comparison checks order and
// content together. A bool comes out as "true" or "false", and a missing value as an empty string.
QStringList column(QAbstractItemModel* model, int role)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out << model->index(row, 0).data(role).toString();
    }
    return out;
}

} // namespace

class WifiControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusCascadeFillsTheModels();
    void stationState_data();
    void stationState();
    void radioStateIsComparedExactly();
    void typeNoneSendsNothing();
    void failedSwitchTurnsTheFlagBack();
    void connectOutcomes_data();
    void connectOutcomes();
    void forgetKeepsTheVisibleNetwork();
    void ssidIsOnePathSegment();
    void changeApPskWithAnotherName();
    void nonSuccessStatusIsAnError();
    void requestsGoToTheControllersOwnVehicle();
    void timeoutIsOperationCanceled();
    void missingServiceRetries();

    void proxyOrder();
    void modelOperations();

private:
    WifiController* controllerOf(int vehicle) const;

    std::unique_ptr<VehicleFixture> _fixture;
    std::unique_ptr<WifiFake>       _one;
    std::unique_ptr<WifiFake>       _two;
    // Local sockets that give the links a real peer port. They have no parent, so cleanup()
    // deletes them.
    QList<QUdpSocket*>              _sinks;
    Vehicle*                        _vehicle1 = nullptr;
    Vehicle*                        _vehicle2 = nullptr;
};

void WifiControllerTest::initTestCase()
{
    if (!QTcpServer().listen(QHostAddress(QStringLiteral("127.0.0.5")), 80)) {
        QSKIP("Port 80 on 127.0.0.x is not available (the test runs in a network namespace of its own)");
    }
}

void WifiControllerTest::init()
{
    // The servers come before the vehicles, because a controller sends its first request without
    // being asked and needs somebody to answer it.
    _one = std::make_unique<WifiFake>(QStringLiteral("127.0.0.1"));
    _two = std::make_unique<WifiFake>(QStringLiteral("127.0.0.5"));
    QVERIFY(_one->server.isListening());
    QVERIFY(_two->server.isListening());
    // Until a test scripts it, the service answers that the radio is off.
    _one->set("GET", "", 200, R"({"state": "disabled"})");
    // A radio that is off ends the status chain after one request. The exact logs awaited further
    // down depend on that.
    _two->set("GET", "", 200, R"({"state": "disabled"})");

    _fixture = std::make_unique<VehicleFixture>();
    const QStringList hosts = { QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.5") };
    for (int i = 0; i < 2; ++i) {
        auto* sink = new QUdpSocket;
        // Port 0 lets the system choose a free port; the link is then pointed at the one chosen.
        QVERIFY(sink->bind(QHostAddress(hosts.at(i)), 0));
        _sinks << sink;
        LinkInterface* link = _fixture->addUdpLink(QStringLiteral("wifi %1").arg(i + 1), sink->localPort());
        QVERIFY(link);
        // The link knows its peer before the vehicle's first heartbeat, as a live link does.
        link->setTargetEndpoint(QStringLiteral("%1:%2").arg(hosts.at(i)).arg(sink->localPort()));
        emit _fixture->protocol.vehicleHeartbeatInfo(link, i + 1, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    }
    _vehicle1 = _fixture->manager.getVehicleById(1);
    _vehicle2 = _fixture->manager.getVehicleById(2);
    QVERIFY(_vehicle1 && _vehicle2);
    // The task monitor also talks to the vehicles' computers. Left running, it would add requests
    // to the logs that the tests compare in full.
    _fixture->manager.taskMonitorClient()->stop();
    // Each controller asked its own vehicle's radio status once.
    QTRY_COMPARE(_one->seen(), QStringList{ "GET /api/zuvede/wifi" });
    QTRY_COMPARE(_two->seen(), QStringList{ "GET /api/zuvede/wifi" });
    // Waits for the replies to be handled as well, and not just for the requests to arrive.
    // Clearing the logs earlier could let a start-up reply fall into the test.
    QTRY_VERIFY(!controllerOf(1)->radioLoading() && !controllerOf(2)->radioLoading());
    _one->server.requests.clear();
    _two->server.requests.clear();
}

void WifiControllerTest::cleanup()
{
    // Borrowed from the manager inside the fixture, so they are dropped before it goes. The
    // fixture in turn goes before the sockets and servers that its vehicles talk to.
    _vehicle1 = _vehicle2 = nullptr;
    _fixture.reset();
    qDeleteAll(_sinks);
    _sinks.clear();
    _one.reset();
    _two.reset();
}

// Reads the controller through the vehicle's property. A number other than 1 means vehicle 2.
WifiController* WifiControllerTest::controllerOf(int vehicle) const
{
    return (vehicle == 1 ? _vehicle1 : _vehicle2)->property("wifiController").value<WifiController*>();
}

// One call for the radio sets off the rest: an enabled radio leads to the station and access point
// states, and a station that is up leads to the available and known networks. The test asks for
// nothing but the radio and finds the models filled.
void WifiControllerTest::statusCascadeFillsTheModels()
{
    _one->set("GET", "", 200, R"({"state": "enabled"})");
    _one->set("GET", "/station", 200, R"({"state": "100"})");
    _one->set("GET", "/ap", 200, R"({"state": "70", "ssid": "drone-ap", "psk": "ap-secret"})");
    // The 42 is no object and is skipped, so six elements give five rows. By the order checked
    // below, home leads with a signal of just 20 because it is in use, Gamma follows with 80,
    // Alpha and beta tie at 40 and go by name, and odd comes last.
    _one->set("GET", "/station/available", 200, R"([
        {"in_use": false, "security": "WPA2", "signal": 40, "ssid": "beta"},
        42,
        {"in_use": false, "security": "WPA2", "signal": 80, "ssid": "Gamma"},
        {"in_use": true, "security": "WPA2", "signal": 20, "ssid": "home"},
        {"in_use": false, "security": "", "signal": 40, "ssid": "Alpha"},
        {"in_use": false, "security": "", "signal": 12.5, "ssid": "odd"}])");
    _one->set("GET", "/station/known", 200, R"([
        {"state": "activated", "key-mgmt": "wpa-psk", "ssid": "home"},
        {"state": "", "key-mgmt": "none", "ssid": "cafe"}])");
    WifiController* wifi = controllerOf(1);
    wifi->getStatus(WifiController::TypeRadio);
    // The two lists arrive in replies of their own, so both are awaited before the flags are read.
    QTRY_COMPARE(wifi->wifiKnownModel()->rowCount(), 2);
    QTRY_COMPARE(wifi->wifiStationModel()->rowCount(), 5);
    QTRY_VERIFY(!wifi->stationLoading() && !wifi->apLoading() && !wifi->radioLoading());
    QVERIFY(wifi->enabled());
    QVERIFY(wifi->stationEnabled());
    QVERIFY(wifi->apEnabled());
    QVERIFY(wifi->connected());
    QVERIFY(wifi->vehicleApiUp());
    QCOMPARE(wifi->error(), QString());
    // In use first, then the stronger signal, then the name without case.
    QCOMPARE(column(wifi->wifiStationModel(), WifiModel::SsidRole),
             (QStringList{ "home", "Gamma", "Alpha", "beta", "odd" }));
    // The 12.5 sent for odd is read as 0 and not rounded, which also puts it at the end of the
    // list.
    QCOMPARE(wifi->wifiStationModel()->index(4, 0).data(WifiModel::SignalRole).toInt(), 0);   // not a whole number
    QCOMPARE(column(wifi->wifiKnownModel(), WifiModel::SsidRole), (QStringList{ "home", "cafe" }));
    // The key management "none" becomes an empty security text, the same form that open networks
    // have in the available list.
    QCOMPARE(column(wifi->wifiKnownModel(), WifiModel::SecurityRole), (QStringList{ "wpa-psk", "" }));
    WifiModel* ap = wifi->wifiApModel();
    QCOMPARE(ap->rowCount(), 1);
    QCOMPARE(ap->index(0, 0).data(WifiModel::SsidRole).toString(), QStringLiteral("drone-ap"));
    // The reply carries no security field; the controller supplies "AP" itself.
    QCOMPARE(ap->index(0, 0).data(WifiModel::SecurityRole).toString(), QStringLiteral("AP"));
    QVERIFY(ap->index(0, 0).data(WifiModel::InUseRole).toBool());
    // The property has to hand out the same object as the C++ getter, under its own type.
    QCOMPARE(wifi->property("wifiApModel").value<WifiModel*>(), ap);
    QVERIFY(wifi->property("wifiStationModel").value<QAbstractItemModel*>() != nullptr);
}

// The state is a number sent as text. 100 and 130 count as up, 20 and 120 as down without an
// error. A 10, an empty text and a body that is not JSON also leave the station off, but with an
// error text of their own.
void WifiControllerTest::stationState_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("error");
    QTest::newRow("100 up") << QByteArray(R"({"state": "100"})") << true << "";
    QTest::newRow("130 up") << QByteArray(R"({"state": "130"})") << true << "";
    QTest::newRow("20 down") << QByteArray(R"({"state": "20"})") << false << "";
    QTest::newRow("120 down") << QByteArray(R"({"state": "120"})") << false << "";
    QTest::newRow("10 unknown") << QByteArray(R"({"state": "10"})") << false << "Unknown Server Reply";
    QTest::newRow("empty") << QByteArray(R"({"state": ""})") << false << "Incomplete Server Reply";
    QTest::newRow("not json") << QByteArray("<html>") << false << "Invalid Server Reply";
}

void WifiControllerTest::stationState()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, enabled);
    QFETCH(QString, error);
    _one->set("GET", "/station", 200, body);
    // Empty lists for the requests that follow when the station is up, so that they add no error
    // of their own to the one compared below.
    _one->set("GET", "/station/available", 200, "[]");
    _one->set("GET", "/station/known", 200, "[]");
    WifiController* wifi = controllerOf(1);
    wifi->getStatus(WifiController::TypeStation);
    // The flag is set within the call, before the request has been answered.
    QVERIFY(wifi->stationLoading());
    QTRY_VERIFY(!_one->seen().isEmpty());
    QTRY_VERIFY(!wifi->stationLoading());
    // Leaves time for a follow-up request, so that its absence in the "down" rows means something.
    QTest::qWait(100);
    QCOMPARE(wifi->stationEnabled(), enabled);
    QCOMPARE(wifi->error(), error);
    // The available networks are asked for exactly when the station is up.
    QCOMPARE(_one->seen().contains("GET /api/zuvede/wifi/station/available"), enabled);
}

// "Enabled" with a capital letter is not "enabled": the radio counts as off and nothing further is
// asked. The service did answer, so vehicleApiUp() still holds.
void WifiControllerTest::radioStateIsComparedExactly()
{
    _one->set("GET", "", 200, R"({"state": "Enabled"})");
    WifiController* wifi = controllerOf(1);
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY(!wifi->radioLoading());
    QVERIFY(!wifi->enabled());
    QVERIFY(wifi->vehicleApiUp());
    QTest::qWait(100);
    QCOMPARE(_one->seen(), QStringList{ "GET /api/zuvede/wifi" });
}

void WifiControllerTest::typeNoneSendsNothing()
{
    WifiController* wifi = controllerOf(1);
    QSignalSpy loadingSpy(wifi, &WifiController::radioLoadingChanged);
    wifi->getStatus(WifiController::TypeNone);
    wifi->enable(WifiController::TypeNone, true);
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a stray
    // request time to arrive.
    QTest::qWait(200);
    QVERIFY(_one->seen().isEmpty());
    QCOMPARE(loadingSpy.count(), 0);
}

void WifiControllerTest::failedSwitchTurnsTheFlagBack()
{
    _one->set("POST", "/station", 500);
    WifiController* wifi = controllerOf(1);
    wifi->enable(WifiController::TypeStation, true);
    // The flag changes at once, ahead of the reply, and is turned back when the reply is a
    // failure.
    QVERIFY(wifi->stationEnabled());
    QVERIFY(wifi->stationLoading());
    // The warning comes from the reply handler, so it is enough to announce it before waiting.
    QTest::ignoreMessage(QtWarningMsg, "_handleStationEnableReply \"Internal Server Error\"");
    QTRY_VERIFY(!wifi->stationLoading());
    QVERIFY(!wifi->stationEnabled());
    QCOMPARE(wifi->error(), QStringLiteral("Internal Server Error"));

    // Switching the radio off shows no loading state while the DELETE is out.
    _one->set("DELETE", "", 204, QByteArray(), 300);
    wifi->enable(WifiController::TypeRadio, false);
    QVERIFY(!wifi->radioLoading());
    // The text still holds the failure of the station switch. Its clearing shows that the reply to
    // the DELETE has been handled, which no loading flag would tell here.
    QTRY_COMPARE(wifi->error(), QString());
    QCOMPARE(_one->seen().last(), QStringLiteral("DELETE /api/zuvede/wifi"));
}

// The refusal with a pass phrase expects a hint to check the password, while the one with an empty
// pass phrase expects the HTTP reason text as it is.
void WifiControllerTest::connectOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("psk");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("error");
    QTest::newRow("joined") << 201 << "passphrase" << true << "";
    QTest::newRow("refused with pass phrase") << 401 << "wrongpass" << false
                                              << "Unable to connect. Check your password and try again.";
    QTest::newRow("refused open network") << 503 << "" << false << "Service Unavailable";
}

void WifiControllerTest::connectOutcomes()
{
    QFETCH(int, status);
    QFETCH(QString, psk);
    QFETCH(bool, connected);
    QFETCH(QString, error);
    // The vehicle starts out joined to home, so that connected() has something to lose when the
    // attempt to join field begins.
    _one->set("GET", "/station/available", 200, R"([
        {"in_use": true, "security": "WPA2", "signal": 60, "ssid": "home"},
        {"in_use": false, "security": "WPA2", "signal": 50, "ssid": "field"}])");
    WifiController* wifi = controllerOf(1);
    wifi->getAvailable();
    QTRY_VERIFY(wifi->connected());
    _one->set("POST", "/station/connection", status);
    // Announced for this row alone, because an announced warning that does not come fails the
    // test; the 401 row gives none to expect.
    if (error == QLatin1String("Service Unavailable")) {
        QTest::ignoreMessage(QtWarningMsg, "_handleConnectReply \"Service Unavailable\"");
    }
    // This is the controller's own method taking a network name and pass phrase, not
    // QObject::connect.
    wifi->connect(QStringLiteral("field"), psk);
    QVERIFY(wifi->connecting());
    QVERIFY(!wifi->connected());         // at once, even while joined elsewhere
    QTRY_VERIFY(!wifi->connecting());
    QCOMPARE(wifi->connected(), connected);
    QCOMPARE(wifi->error(), error);
    // Compared byte for byte. QJsonObject keeps its keys sorted, so the compact text is the same
    // whichever way the object was built.
    QCOMPARE(_one->server.requests.last().body,
             QJsonDocument(QJsonObject{ { "ssid", "field" }, { "psk", psk } }).toJson(QJsonDocument::Compact));
    if (connected) {
        // Joining moves the in-use mark from home to field. That puts field on top although its
        // signal of 50 is weaker than the 60 of home.
        QCOMPARE(column(wifi->wifiStationModel(), WifiModel::SsidRole).first(), QStringLiteral("field"));
        QCOMPARE(column(wifi->wifiStationModel(), WifiModel::InUseRole), (QStringList{ "true", "false" }));
    }
}

// A saved network and a network in range are rows in two models that share a name. Forgetting
// removes the saved row, while the one in range stays and just loses its pass phrase.
void WifiControllerTest::forgetKeepsTheVisibleNetwork()
{
    _one->set("GET", "/station/available", 200, R"([{"in_use": false, "security": "WPA2", "signal": 60, "ssid": "cafe"}])");
    _one->set("GET", "/station/known", 200, R"([{"state": "", "key-mgmt": "wpa-psk", "ssid": "cafe"}])");
    _one->set("GET", "/station/known/cafe", 200, R"({"ssid": "cafe", "psk": "latte123"})");
    _one->set("DELETE", "/station/known/cafe", 204);
    WifiController* wifi = controllerOf(1);
    wifi->getAvailable();
    wifi->getKnown();
    QTRY_COMPARE(wifi->wifiKnownModel()->rowCount(), 1);
    QTRY_COMPARE(wifi->wifiStationModel()->rowCount(), 1);
    // Fetches the stored pass phrase for this one name and writes it into both models.
    wifi->checkKnown(QStringLiteral("cafe"));
    QTRY_COMPARE(column(wifi->wifiStationModel(), WifiModel::PskRole), QStringList{ "latte123" });
    QCOMPARE(column(wifi->wifiKnownModel(), WifiModel::PskRole), QStringList{ "latte123" });
    wifi->forget(QStringLiteral("cafe"));
    // Once the row is gone the reply has been handled, so the station model can be checked without
    // another wait.
    QTRY_COMPARE(wifi->wifiKnownModel()->rowCount(), 0);
    QCOMPARE(column(wifi->wifiStationModel(), WifiModel::SsidRole), QStringList{ "cafe" });
    QCOMPARE(column(wifi->wifiStationModel(), WifiModel::PskRole), QStringList{ "" });
}

// A name may hold characters that mean something in a URL. Unescaped, the slash would add a path
// segment, the question mark would start a query and the hash a fragment, and the request would
// name another network.
void WifiControllerTest::ssidIsOnePathSegment()
{
    WifiController* wifi = controllerOf(1);
    wifi->checkKnown(QStringLiteral("my net/5?x"));
    wifi->forget(QStringLiteral("caf\u00e9 #2"));
    // The two requests may arrive in either order, so the log is searched and not compared as a
    // list.
    QTRY_COMPARE(_one->seen().size(), 2);
    QVERIFY(_one->seen().contains("GET /api/zuvede/wifi/station/known/my%20net%2F5%3Fx"));
    // The é goes out as its two UTF-8 bytes, C3 and A9, the space as %20 and the hash as %23.
    QVERIFY(_one->seen().contains("DELETE /api/zuvede/wifi/station/known/caf%C3%A9%20%232"));
}

void WifiControllerTest::changeApPskWithAnotherName()
{
    _one->set("GET", "/ap", 200, R"({"state": "100", "ssid": "drone-ap", "psk": "old-pass"})");
    _one->set("PATCH", "/ap", 200);
    WifiController* wifi = controllerOf(1);
    wifi->getStatus(WifiController::TypeAp);
    QTRY_COMPARE(wifi->wifiApModel()->rowCount(), 1);
    // The name matches the row in the model, so the new pass phrase is shown there once the PATCH
    // succeeds.
    wifi->changeApPsk(QStringLiteral("drone-ap"), QStringLiteral("new-pass"));
    QVERIFY(wifi->apLoading());
    QTRY_VERIFY(!wifi->apLoading());
    QCOMPARE(column(wifi->wifiApModel(), WifiModel::PskRole), QStringList{ "new-pass" });
    // The request is sent and succeeds, but the model holds drone-ap and not this name. Its row
    // must keep "new-pass" and not take a pass phrase meant for another network.
    wifi->changeApPsk(QStringLiteral("renamed"), QStringLiteral("third-pass"));
    // Counting the second PATCH first makes sure that the loading flag read next belongs to this
    // request.
    QTRY_VERIFY(_one->seen().count("PATCH /api/zuvede/wifi/ap") == 2);
    QTRY_VERIFY(!wifi->apLoading());
    QCOMPARE(column(wifi->wifiApModel(), WifiModel::PskRole), QStringList{ "new-pass" });

    // Switching the access point on with its network known asks nothing more.
    _one->set("POST", "/ap", 200);
    const int before = _one->seen().size();
    wifi->enable(WifiController::TypeAp, true);
    QTRY_VERIFY(!wifi->apLoading());
    QTest::qWait(100);
    // One more request than before is the POST itself; a further GET for the access point would
    // make it two.
    QCOMPARE(_one->seen().size(), before + 1);
}

// A reply without a network error but with a status other than 200/201/204
// failed: the operator is told, the error text is not emptied.
void WifiControllerTest::nonSuccessStatusIsAnError()
{
    // Qt raises no network error for a 202, so the failure can be seen only from the status code,
    // which also makes up the error text.
    _one->set("DELETE", "/station/connection", 202);
    WifiController* wifi = controllerOf(1);
    QTest::ignoreMessage(QtWarningMsg, "_handleDisconnectReply \"HTTP 202\"");
    // The controller's own method, which takes a network name; it is not QObject::disconnect.
    wifi->disconnect(QStringLiteral("home"));
    QTRY_COMPARE(wifi->error(), QStringLiteral("HTTP 202"));
}

// Vehicle 2 is active; vehicle 1's controller still talks to vehicle 1.
void WifiControllerTest::requestsGoToTheControllersOwnVehicle()
{
    _fixture->manager.setActiveVehicle(_vehicle2);
    QTRY_COMPARE(_fixture->manager.activeVehicle(), _vehicle2);
    // The two servers give opposite answers. A station that ends up off therefore shows that
    // vehicle 1's reply was used, and not the one of the active vehicle.
    _one->set("GET", "/station", 200, R"({"state": "20"})");
    _two->set("GET", "/station", 200, R"({"state": "100"})");
    controllerOf(1)->getStatus(WifiController::TypeStation);
    QTRY_VERIFY(!controllerOf(1)->stationLoading());
    QCOMPARE(_one->seen(), QStringList{ "GET /api/zuvede/wifi/station" });
    // (The vehicle manager's task monitor follows the active vehicle 2.)
    QVERIFY2(_two->seen().filter("zuvede/wifi").isEmpty(), qPrintable(_two->seen().join(", ")));
    QVERIFY(!controllerOf(1)->stationEnabled());
    QVERIFY(controllerOf(1) != controllerOf(2));
    // As a child of its vehicle, the controller is deleted together with it.
    QCOMPARE(controllerOf(1)->parent(), _vehicle1);
}

void WifiControllerTest::timeoutIsOperationCanceled()
{
    _one->set("GET", "", -1);          // never answers
    WifiController* wifi = controllerOf(1);
    QTest::ignoreMessage(QtWarningMsg, "_handleGetStatusReply \"Operation Canceled\"");
    wifi->getStatus(WifiController::TypeRadio);
    // The controller has to run into its own timeout first, so the limit is longer than the five
    // seconds that QTRY_VERIFY would allow.
    QTRY_VERIFY_WITH_TIMEOUT(!wifi->radioLoading(), 8000);
    QCOMPARE(wifi->error(), QStringLiteral("Operation Canceled"));
    // Silence is not taken for a missing service, so the flag stays true; a 404 turns it off, as
    // the next test shows.
    QVERIFY(wifi->vehicleApiUp());
}

// The service is missing (404): the radio status is asked again after 10 s.
void WifiControllerTest::missingServiceRetries()
{
    _one->set("GET", "", 404);
    WifiController* wifi = controllerOf(1);
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY(!_one->seen().isEmpty());
    QTest::qWait(200);
    QVERIFY(!wifi->vehicleApiUp());
    // Loading stays on and no error is shown while the controller waits to ask again, so the
    // missing service looks like one still starting.
    QVERIFY(wifi->radioLoading());
    QCOMPARE(wifi->error(), QString());
    // Two seconds of slack on top of the ten-second pause.
    QTRY_COMPARE_WITH_TIMEOUT(_one->seen().size(), 2, 12000);
}

void WifiControllerTest::proxyOrder()
{
    WifiModel model;
    WifiSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(WifiModel::SignalRole);
    // Makes the proxy sort again when rows are added or their data changes; without it the rows
    // appended below and the new signal would not move to their places.
    proxy.setDynamicSortFilter(true);
    proxy.sort(0);
    // The arguments are in use, security, signal, name and pass phrase. In use goes before signal,
    // so zulu (10) and x-ray (5) stand ahead of yankee (80). alpha and Beta tie at 40, and
    // ignoring case puts alpha first although a capital B has the lower character code.
    model.append(new WifiModelItem(false, "", 40, "Beta", ""));
    model.append(new WifiModelItem(true, "", 10, "zulu", ""));
    model.append(new WifiModelItem(false, "", 40, "alpha", ""));
    model.append(new WifiModelItem(false, "", 80, "yankee", ""));
    model.append(new WifiModelItem(true, "", 5, "x-ray", ""));
    QCOMPARE(column(&proxy, WifiModel::SsidRole), (QStringList{ "zulu", "x-ray", "yankee", "alpha", "Beta" }));
    QCOMPARE(model.findInUse().row(), 1);          // first in use in source order
    // With 90 Beta passes yankee's 80, but it stays behind the two networks in use and so lands at
    // index 2.
    model.setData(model.index(0, 0), 90, WifiModel::SignalRole);
    QCOMPARE(column(&proxy, WifiModel::SsidRole).at(2), QStringLiteral("Beta"));   // re-sorted on the change
}

void WifiControllerTest::modelOperations()
{
    WifiModel model;
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    // Clearing an empty model announces nothing, which spares the views a needless reset.
    model.clear();
    QCOMPARE(resetSpy.count(), 0);
    model.append(new WifiModelItem(false, "WPA2", 50, "net", ""));
    // The same name may appear twice. A search by name returns the first row and minds the case.
    model.append(new WifiModelItem(false, "", 20, "net", ""));
    QCOMPARE(model.findBySsid("net").row(), 0);
    QVERIFY(!model.findBySsid("NET").isValid());
    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    // Writing the value already stored returns false and sends no signal. The same goes for the
    // role 261 on the next line, so the single dataChanged counted below comes from the pass
    // phrase.
    QVERIFY(!model.setData(model.index(0, 0), 50, WifiModel::SignalRole));
    QVERIFY(!model.setData(model.index(0, 0), 1, 261));
    QVERIFY(model.setData(model.index(0, 0), "pw", WifiModel::PskRole));
    QCOMPARE(changedSpy.count(), 1);
    // Two rows exist, so index 2 is one past the end and yields an empty variant, not a crash.
    QVERIFY(!model.data(model.index(2, 0), WifiModel::SsidRole).isValid());
    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(!model.remove(QModelIndex()));
    QCOMPARE(removedSpy.count(), 0);
    QVERIFY(model.remove(model.index(0, 0)));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.roleNames().value(WifiModel::SignalRole), QByteArray("signal"));
    // 256 is Qt::UserRole, where an application's own roles start.
    QCOMPARE(int(WifiModel::InUseRole), 256);
    model.clear();
    // One row was left this time, so clearing does reset the model, and the count is still one
    // because the first call on the empty model gave no signal.
    QCOMPARE(resetSpy.count(), 1);
}

QTEST_GUILESS_MAIN(WifiControllerTest)
#include "tst_WifiController.moc"
