// Deliveries against a loopback stand-in of the cloud's mission service, with a fake
// vehicle over UDP whose arming and landed state drive the reports: polling the
// offered missions, merging the list, accepting one into a plan file of the station's
// own, and the status reports of the flight.

#include "VehicleTestSupport.h"
#include "CustomFirmwarePlugin.h"
#include "DeliveryManager.h"
#include "DeliveryMission.h"
#include "Utility/KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "TlsCloudFront.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kSystemId = 4;

// Stands in for the signed-in user. Tests change the token directly, and the manager sees the new
// value at its next request. The vehicle here is empty, so the identity in the requests comes from
// setVehicleInfo.
class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
    QString token = QStringLiteral("user-token");
};

// The space in the fcid is deliberate: it shows whether the value is percent-encoded in the query.
VehicleInfo identity()
{
    VehicleInfo info;
    info.fcid = QStringLiteral("FC 7");
    info.uuid = QStringLiteral("u-42");
    return info;
}

// One offered mission as the cloud lists it, with a single drop-off. The status "created" marks a
// mission still on offer; others are left out of the list.
QByteArray mission(const QString& id, const QString& status = QStringLiteral("created"))
{
    // Both values go into one arg() call, which replaces them in a single pass. A percent sign
    // inside an id is then not taken for a placeholder.
    return QStringLiteral(R"({"id": "%1", "status": "%2", "commands": [
        {"commandType": "dropOff", "lat": 47.3981, "lon": 8.5461, "alt": 20,
         "metadata": {"address": {"address": {"street": "Main Street 3", "postalCode": "8000", "city": "Zurich"}}}}]})")
        .arg(id, status).toUtf8();
}

// The drop-off lacks its longitude, altitude and address. The id is that of a mission the tests
// already hold, so it arrives as a broken update of a known record.
const QByteArray kBrokenMission = R"({"id": "m-1", "status": "created", "commands": [{"commandType": "dropOff", "lat": 1}]})";

QByteArray list(const QList<QByteArray>& missions)
{
    QByteArrayList items = missions;
    return "[" + items.join(",") + "]";
}

// What the assignment returns as the plan. The tests compare it with the written file as parsed
// JSON, so spacing and key order may differ.
const QByteArray kPlan = R"({"fileType": "Plan", "version": 1, "groundStation": "Cloud",
    "mission": {"items": [], "plannedHomePosition": [47.3977, 8.5456, 488], "version": 2}})";
} // namespace

class DeliveryManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pollsAtOnceThenAtTheInterval();
    void nothingRequestedWithout_data();
    void nothingRequestedWithout();
    void mergesTheOfferedList();
    void failedListRequestStopsPolling();
    void selectOutOfRangeChangesNothing_data();
    void selectOutOfRangeChangesNothing();
    void refusedAssignment_data();
    void refusedAssignment();
    void acceptedDeliveryFollowsTheFlight();
    void rejectReportsFailed();
    void failedStatusReportWarns();
    void missionIdStaysOnePathSegment();
    void cancelledDeliveryNoLongerFollowsArming();
    void nextMissionReportsItsStartAfterACancel();

private:
    // The recorded requests of one HTTP method, in order of arrival.
    QList<LoopbackHttpServer::Request> _requests(const QByteArray& method) const;
    // One list request answered with body (status 200), merged.
    void _poll(const QByteArray& body);
    // A listed mission selected and accepted; the plan ready at path.
    void _accept(const QString& id, QString* path);
    void _sendLandedState(uint8_t state);

    std::unique_ptr<VehicleFixture>     _f;
    std::unique_ptr<FakeVehicle>        _fake;
    std::unique_ptr<LoopbackHttpServer> _cloud;
    TlsCloudFront                       _tls;
    Vehicle*                            _vehicle = nullptr;
    TestSession                         _session;
    // Declared after the session and the vehicle it works with, so it is destroyed before them.
    std::unique_ptr<DeliveryManager>    _manager;

    QByteArray                          _listBody = "[]";
    int                                 _listStatus = 200;
    QByteArray                          _assignBody;
    int                                 _assignStatus = 200;
    int                                 _statusStatus = 204;
};

void DeliveryManagerTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _f = std::make_unique<VehicleFixture>();
    // Only the three requests of the delivery protocol are known: list, assign and status. A wrong
    // method or path gets 404 and so appears as a failed request in the test that sent it.
    _cloud = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
        LoopbackHttpServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        if (request.method == "GET" && request.path.startsWith("/api/missions?")) {
            response.status = _listStatus;
            response.body = _listBody;
        } else if (request.method == "POST" && request.path.endsWith("/assign")) {
            response.status = _assignStatus;
            response.body = _assignBody;
        } else if (request.method == "PUT" && request.path.endsWith("/status")) {
            response.status = _statusStatus;
        } else {
            response.status = 404;
        }
        return response;
    });
    QVERIFY(_cloud->isListening());
    // The TLS front needs the port of the plain server behind it, so that one has to be listening
    // first.
    const QString tlsProblem = _tls.start(_cloud->port());
    if (!tlsProblem.isEmpty()) {
        // A skip in initTestCase skips all the tests, so a machine that cannot provide the HTTPS
        // front reports no failures.
        QSKIP(qPrintable(QStringLiteral("No HTTPS stand-in of the cloud: ") + tlsProblem));
    }
    // The local cloud environment, on the stand-in.
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(KelvraEndPoint::kSettingsGroup));
    settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingValueEnviroment), 2);
    settings.setValue(QString::fromLatin1(KelvraEndPoint::kSettingLocalApiBaseUrl), _tls.url(QStringLiteral("/api")));
    settings.sync();
    // Reads the address back the way the application does. If the setting did not take effect, the
    // run stops here, before a manager could send requests to another address.
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _tls.url(QStringLiteral("/api")));

    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(50);
    _vehicle = _f->waitForVehicle(kSystemId);
    QVERIFY(_vehicle);
    // Arming and landing are followed on the active vehicle, so the tests wait until this one is
    // active.
    QTRY_COMPARE_WITH_TIMEOUT(_f->manager.activeVehicle(), _vehicle, 10000);
}

void DeliveryManagerTest::init()
{
    _listBody = "[]";
    _listStatus = 200;
    _assignStatus = 200;
    _assignBody = QByteArray();
    _statusStatus = 204;
    _session.token = QStringLiteral("user-token");
    // The vehicle keeps the state the last test left it in. It has to be disarmed and on the
    // ground before the new manager exists, or that manager could see the end of an old flight.
    _fake->setArmed(false);
    _sendLandedState(MAV_LANDED_STATE_ON_GROUND);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed() && !_vehicle->flying(), 15000);
    // Cleared after the wait above, so requests that arrived during it are not counted for the
    // coming test.
    _cloud->requests.clear();
    _f->host.messages.clear();
    _manager = std::make_unique<DeliveryManager>(&_session);
    _manager->setVehicleInfo(identity());
}

void DeliveryManagerTest::cleanup()
{
    // The manager goes before the next init() disarms the vehicle. One still following a delivery
    // could otherwise report that disarming as part of its flight.
    _manager.reset();
}

void DeliveryManagerTest::cleanupTestCase()
{
    // The users go before what they use: the vehicle's side first, then the TLS front, then the
    // server it passes requests to.
    _vehicle = nullptr;
    _fake.reset();
    _f.reset();
    _tls.stop();
    _cloud.reset();
}

// Returns copies, oldest first, so first() and last() on the result are the earliest and the
// latest request. A copy is not affected by requests that arrive later.
QList<LoopbackHttpServer::Request> DeliveryManagerTest::_requests(const QByteArray& method) const
{
    QList<LoopbackHttpServer::Request> found;
    for (const LoopbackHttpServer::Request& request : _cloud->requests) {
        if (request.method == method) {
            found.append(request);
        }
    }
    return found;
}

void DeliveryManagerTest::_sendLandedState(uint8_t state)
{
    mavlink_message_t message;
    // Sent as the autopilot, component 1. The vehicle's flying() follows this state, and arming is
    // set separately through the heartbeats.
    mavlink_msg_extended_sys_state_pack(kSystemId, 1, &message, MAV_VTOL_STATE_UNDEFINED, state);
    _fake->sendMessage(message);
}

// Asks for the list directly and leaves the poll timer out, so a test decides when each merge
// happens.
void DeliveryManagerTest::_poll(const QByteArray& body)
{
    _listBody = body;
    // Requests from earlier in the test are still recorded, so the new one is recognised by the
    // count going up and not by its mere presence.
    const int before = _requests("GET").size();
    QSignalSpy changed(_manager.get(), &DeliveryManager::missionsChanged);
    _manager->_onRequestMissions();
    QTRY_VERIFY_WITH_TIMEOUT(_requests("GET").size() > before, 15000);
    // The reply is merged within the next turns of the event loop: a list that names
    // other missions than those held changes them (unless the station refuses what it
    // names), which a loaded machine may take a while to get to.
    QSet<QString> listed;
    for (const QJsonValue& value : QJsonDocument::fromJson(body).array()) {
        listed.insert(value.toObject().value(QStringLiteral("id")).toString());
    }
    // Read after the request has arrived. If the reply was merged in the meantime, the two sets
    // already match and the short wait below is enough.
    QSet<QString> held;
    for (const auto& mission : _manager->missions()) {
        held.insert(mission->id());
    }
    // Different ids mean a change is due, so it may take up to 15 seconds: held m-1 and m-2,
    // listed m-1. With equal ids perhaps no signal comes, and 300 ms are given for the merge. A
    // known mission that comes back broken falls under the second case.
    changed.wait(listed != held ? 15000 : 300);
}

void DeliveryManagerTest::_accept(const QString& id, QString* path)
{
    _poll(list({ mission(id) }));
    // Needs the new mission to be the only one listed, because it is then selected by index 0.
    QCOMPARE(_manager->missions().size(), 1);
    _manager->selectMission(0);
    QCOMPARE(_manager->status(), DeliveryManager::SelectedPlan);
    // The answer has to carry an id next to the plan; the manager refuses an assignment without
    // one. Both values go in by one arg() call, so percent signs in the plan stay untouched.
    _assignBody = QStringLiteral(R"({"id": "%1", "missionPlan": %2})").arg(id, QString::fromUtf8(kPlan)).toUtf8();
    QSignalSpy load(_manager.get(), &DeliveryManager::loadMission);
    _manager->accept();
    // loadMission comes after the plan has been written, and its first argument is the path of the
    // file.
    QVERIFY(load.wait(15000));
    *path = load.first().first().toString();
    // Assigned, the mission is no longer among the offered ones.
    _listBody = "[]";
}

void DeliveryManagerTest::pollsAtOnceThenAtTheInterval()
{
    _manager->setPollIntervalMsecs(1500);
    _manager->setStartPolling(true);
    // The first request goes at once, well before the first interval.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("GET").size(), 1, 1000);
    // With requests at 0, 1500 and 3000 ms the third comes after about 3 seconds. Three are needed
    // to show that the timer repeats and does not fire just once.
    QTRY_VERIFY_WITH_TIMEOUT(_requests("GET").size() >= 3, 8000);
    const LoopbackHttpServer::Request request = _requests("GET").first();
    // The space in "FC 7" has to arrive as %20. Only missions with the status "created" are asked
    // for.
    QCOMPARE(request.path, QByteArray("/api/missions?fcid=FC%207&uuid=u-42&status=created"));
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer user-token"));

    _manager->setStartPolling(false);
    // A request sent just before the stop may still be on its way, and it has to land before the
    // count is taken.
    QTest::qWait(50);
    const int stopped = _requests("GET").size();
    QTest::qWait(400);
    QCOMPARE(_requests("GET").size(), stopped);
}

void DeliveryManagerTest::nothingRequestedWithout_data()
{
    QTest::addColumn<bool>("withIdentity");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("warning");
    QTest::newRow("vehicle identity") << false << QStringLiteral("user-token")
                                      << QStringLiteral("not valid vehicle info found");
    QTest::newRow("signed-in user") << true << QString() << QStringLiteral("jwt token empty");
}

void DeliveryManagerTest::nothingRequestedWithout()
{
    QFETCH(bool, withIdentity);
    QFETCH(QString, token);
    QFETCH(QString, warning);
    // A new manager replaces the one from init(), which had already been given an identity.
    if (!withIdentity) {
        _manager = std::make_unique<DeliveryManager>(&_session);
    }
    _session.token = token;
    // A request of the previous test still on its way lands now, not in this count.
    QTest::qWait(200);
    _cloud->requests.clear();
    _manager->setPollIntervalMsecs(100);
    // One call covers one message. With an interval of 100 ms, a run of 150 ms makes two attempts,
    // at 0 and at 100, and each one warns.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    _manager->setStartPolling(true);
    QTest::qWait(150);
    _manager->setStartPolling(false);
    QCOMPARE(_cloud->requests.size(), 0);
    // A missing identity or token is no error to the manager: it warns and tries again at the next
    // interval.
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);

    // Accepting needs them as well.
    _session.token = QStringLiteral("user-token");
    // Both are supplied for a moment, as a mission can be listed and selected only with them. Then
    // the one this row is about is taken away again before accept().
    _manager->setVehicleInfo(identity());
    _poll(list({ mission(QStringLiteral("m-1")) }));
    _manager->selectMission(0);
    if (withIdentity) {
        _session.token.clear();
    } else {
        _manager->setVehicleInfo(VehicleInfo());
    }
    _manager->accept();
    QTest::qWait(100);
    QCOMPARE(_requests("POST").size(), 0);
    // The refused accept keeps the selection, so the operator can sign in and accept again.
    QCOMPARE(_manager->status(), DeliveryManager::SelectedPlan);
}

void DeliveryManagerTest::mergesTheOfferedList()
{
    QSignalSpy changed(_manager.get(), &DeliveryManager::missionsChanged);
    // Of the four entries two remain: the second m-1 is a duplicate, and m-3 is already assigned.
    _poll(list({ mission(QStringLiteral("m-1")), mission(QStringLiteral("m-1")), mission(QStringLiteral("m-2")),
                 mission(QStringLiteral("m-3"), QStringLiteral("assigned")) }));
    QCOMPARE(_manager->missions().size(), 2);
    // One signal for the whole merge, not one for each mission added.
    QCOMPARE(changed.count(), 1);
    // City first, then street and postal code, put together from the nested address of the
    // drop-off.
    QCOMPARE(_manager->missions().at(0)->address(), QStringLiteral("Zurich, Main Street 3 8000"));
    // The interface reads the list as a property of plain QObject pointers. A value of another
    // type would convert to an empty list here.
    QCOMPARE(_manager->property("missions").value<QList<QObject*>>().size(), 2);

    // The same list again changes nothing; the first record stays.
    DeliveryMission* first = _manager->missions().at(0);
    _poll(list({ mission(QStringLiteral("m-1")), mission(QStringLiteral("m-2")) }));
    QCOMPARE(changed.count(), 1);
    // Compares pointers, not contents: a mission that is still offered keeps its object, so
    // anything bound to it stays valid.
    QCOMPARE(_manager->missions().at(0), first);

    // The selected mission vanishes from the cloud: out of the list, still selected.
    _manager->selectMission(1);
    DeliveryMission* selected = _manager->selectedMission();
    QCOMPARE(selected->id(), QStringLiteral("m-2"));
    _poll(list({ mission(QStringLiteral("m-1")) }));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(_manager->missions().size(), 1);
    // The selected mission must outlive its place in the list, because the selection still points
    // to it. Reading its address next touches the object and not just the pointer.
    QCOMPARE(_manager->selectedMission(), selected);
    QCOMPARE(selected->address(), QStringLiteral("Zurich, Main Street 3 8000"));

    // A known mission that comes back broken goes at once.
    _poll(list({ kBrokenMission }));
    // m-1 was known and valid, but its update is not usable, so it is removed and the old data is
    // not kept.
    QCOMPARE(_manager->missions().size(), 0);
    QCOMPARE(changed.count(), 3);

    // A reply that is not JSON is ignored; polling state stays.
    _poll(list({ mission(QStringLiteral("m-4")) }));
    QCOMPARE(_manager->missions().size(), 1);
    _listBody = "<html>busy</html>";
    // Not sent through _poll(): the page parses to no ids while m-4 is held, so _poll() would wait
    // its full 15 seconds for a change that must not come.
    _manager->_onRequestMissions();
    QTest::qWait(200);
    QCOMPARE(_manager->missions().size(), 1);
    // Still SelectedPlan from the choice of m-2 above. Neither the merges nor the unreadable reply
    // touched the selection.
    QCOMPARE(_manager->status(), DeliveryManager::SelectedPlan);

    // An empty list empties it.
    _poll("[]");
    QCOMPARE(_manager->missions().size(), 0);
}

void DeliveryManagerTest::failedListRequestStopsPolling()
{
    _listStatus = 500;
    // An interval the failed reply comes back well within, also under the sanitizers.
    _manager->setPollIntervalMsecs(1000);
    QSignalSpy status(_manager.get(), &DeliveryManager::statusChanged);
    _manager->setStartPolling(true);
    QVERIFY(status.wait(15000));
    // Unlike a missing token or an unreadable reply, a failed request ends in the Error state,
    // which is left through retry().
    QCOMPARE(_manager->status(), DeliveryManager::Error);
    QVERIFY2(_manager->errorStr().startsWith(QStringLiteral("Error Requesting Missions: ")), qPrintable(_manager->errorStr()));
    // More than an interval later, still the one request.
    QTest::qWait(1300);
    // 1300 ms is longer than the interval of 1000 ms, so a timer still running would have sent a
    // second request by now.
    QCOMPARE(_requests("GET").size(), 1);

    // Retrying polls again.
    _listStatus = 200;
    _manager->retry();
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    // The failed request is among the three. At least two more came after retry(), so the timer is
    // running again and not just one request was repeated.
    QTRY_VERIFY_WITH_TIMEOUT(_requests("GET").size() >= 3, 8000);
    _manager->setStartPolling(false);
}

void DeliveryManagerTest::selectOutOfRangeChangesNothing_data()
{
    QTest::addColumn<int>("index");
    // With one mission listed, 0 is the only valid index. -1 and 1 are its neighbours, and 1
    // catches a check that lets the count itself through.
    QTest::newRow("below") << -1;
    QTest::newRow("the count") << 1;
}

void DeliveryManagerTest::selectOutOfRangeChangesNothing()
{
    QFETCH(int, index);
    _poll(list({ mission(QStringLiteral("m-1")) }));
    QSignalSpy selected(_manager.get(), &DeliveryManager::selectedMissionChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Error, selected index")));
    _manager->selectMission(index);
    QCOMPARE(selected.count(), 0);
    QVERIFY(!_manager->selectedMission());
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
}

void DeliveryManagerTest::refusedAssignment_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    const QByteArray plan = kPlan;
    // The id becomes the name of the plan file, so an answer without one, or with a path separator
    // in it, cannot be used. "../../home/x" would lead out of the plan folder.
    QTest::newRow("no plan") << 200 << QByteArray(R"({"id": "m-1"})");
    QTest::newRow("no id") << 200 << QByteArray(R"({"missionPlan": )" + plan + "}");
    QTest::newRow("id with a slash") << 200 << QByteArray(R"({"id": "../../home/x", "missionPlan": )" + plan + "}");
    // The literal is raw, so the JSON holds the escape for a single backslash and the id reads
    // a\b.
    QTest::newRow("id with a backslash") << 200 << QByteArray(R"({"id": "a\\b", "missionPlan": )" + plan + "}");
    QTest::newRow("not JSON") << 200 << QByteArray("assigned");
    // The body alone would be acceptable, so here the HTTP status by itself has to cause the
    // refusal.
    QTest::newRow("server error") << 500 << QByteArray(R"({"id": "m-1", "missionPlan": )" + plan + "}");
}

void DeliveryManagerTest::refusedAssignment()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    _poll(list({ mission(QStringLiteral("m-1")) }));
    _manager->selectMission(0);
    _assignStatus = httpStatus;
    _assignBody = body;
    QSignalSpy load(_manager.get(), &DeliveryManager::loadMission);
    _manager->accept();
    QTRY_COMPARE_WITH_TIMEOUT(_manager->status(), DeliveryManager::Error, 15000);
    // The same text for every cause. The operator is told to retry, not which part of the answer
    // was wrong.
    QCOMPARE(_manager->errorStr(), QStringLiteral("Assign request failed. Please Retry"));
    QCOMPARE(load.count(), 0);
    // No path is left behind, so nothing can mistake a refused assignment for a plan that is
    // ready.
    QVERIFY(_manager->planPath().isEmpty());
    const QList<LoopbackHttpServer::Request> posts = _requests("POST");
    // Exactly one request: the manager does not repeat a failed assignment on its own.
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().path, QByteArray("/api/missions/m-1/assign"));

    _manager->retry();
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    // retry() has started the polling again, so it is stopped before the test ends.
    _manager->setStartPolling(false);
}

void DeliveryManagerTest::acceptedDeliveryFollowsTheFlight()
{
    QString path;
    _accept(QStringLiteral("m-1"), &path);
    const LoopbackHttpServer::Request post = _requests("POST").first();
    QCOMPARE(post.path, QByteArray("/api/missions/m-1/assign"));
    QCOMPARE(post.headers.value("authorization"), QByteArray("Bearer user-token"));
    // Compared as objects, so the order of the keys in the body does not matter.
    QCOMPARE(QJsonDocument::fromJson(post.body).object(),
             QJsonObject({ { QStringLiteral("fcid"), QStringLiteral("FC 7") }, { QStringLiteral("uuid"), QStringLiteral("u-42") } }));

    // The plan, in a folder of the station's own inside the temporary folder.
    QCOMPARE(_manager->status(), DeliveryManager::WaitingMission);
    QCOMPARE(path, _manager->planPath());
    const QFileInfo plan(path);
    QCOMPARE(plan.fileName(), QStringLiteral("m-1.plan"));
    QVERIFY(plan.exists());
    // The plan must not lie directly in the shared temporary folder.
    QVERIFY(plan.absolutePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Masks out the owner's bits and expects nothing to remain, so neither the group nor other
    // users can read, write or enter the folder.
    QCOMPARE(QFileInfo(plan.absolutePath()).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                             | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFileDevice::Permissions());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()), QJsonDocument::fromJson(kPlan));
    // Waiting for the flight: no polling.
    const int listed = _requests("GET").size();
    QTest::qWait(100);
    QCOMPARE(_requests("GET").size(), listed);

    // Arming reports the delivery under way.
    _fake->setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 1, 15000);
    LoopbackHttpServer::Request put = _requests("PUT").last();
    QCOMPARE(put.path, QByteArray("/api/missions/m-1/status"));
    QCOMPARE(put.headers.value("authorization"), QByteArray("Bearer user-token"));
    QCOMPARE(QJsonDocument::fromJson(put.body).object().value(QStringLiteral("status")).toString(), QStringLiteral("inProgress"));
    // The operator's message depends on the cloud's reply, which comes after the request was
    // recorded, so it needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!_f->host.messages.isEmpty(), 15000);
    QCOMPARE(_f->host.messages.last().text, QStringLiteral("Successfully updated mission status on the Kelvra"));

    // Disarmed again on the ground: the delivery has not been made.
    QSignalSpy completed(_manager.get(), &DeliveryManager::deliveryCompleted);
    _fake->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 15000);
    // Time for a report sent by mistake to arrive before the count is compared.
    QTest::qWait(100);
    // Disarming completes a delivery only if the vehicle was seen flying. Without that rule an
    // aborted start would be reported as delivered.
    QCOMPARE(_requests("PUT").size(), 1);
    QCOMPARE(completed.count(), 0);
    QCOMPARE(_manager->status(), DeliveryManager::WaitingMission);

    // Armed again (reported once only), flown, landed and disarmed: completed.
    _fake->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 15000);
    // Each landed state has to reach the vehicle before the next is sent. Otherwise the flight
    // could be over before it was noticed, and the disarming below would not complete the
    // delivery.
    _sendLandedState(MAV_LANDED_STATE_IN_AIR);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->flying(), 15000);
    _sendLandedState(MAV_LANDED_STATE_ON_GROUND);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->flying(), 15000);
    // Still one report. The second arming was not reported again, and landing alone does not
    // complete the delivery while the vehicle is armed.
    QCOMPARE(_requests("PUT").size(), 1);
    _fake->setArmed(false);
    QVERIFY(completed.wait(15000));
    // The second report is the completed one. The signal may come before the request reaches the
    // cloud, hence the separate wait.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 2, 15000);
    put = _requests("PUT").last();
    QCOMPARE(put.path, QByteArray("/api/missions/m-1/status"));
    QCOMPARE(QJsonDocument::fromJson(put.body).object().value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    QCOMPARE(_manager->missions().size(), 0);
    QVERIFY(!_manager->selectedMission());
    // Back to polling, also without the popup.
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    // One request more than before the flight, sent at once and not after a whole interval.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("GET").size(), listed + 1, 15000);

    // The delivery is over: the next arming is no longer its flight.
    _fake->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 15000);
    _fake->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 15000);
    QTest::qWait(100);
    // With the delivery over, arming and disarming must send nothing, or the finished mission
    // would be reported again.
    QCOMPARE(_requests("PUT").size(), 2);
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    _manager->setStartPolling(false);
}

void DeliveryManagerTest::rejectReportsFailed()
{
    QString path;
    _accept(QStringLiteral("m-5"), &path);
    _fake->setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 1, 15000);
    _fake->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 15000);

    // The operator gives the delivery up.
    _manager->cancel(true);
    // cancel(true) reports the mission as failed. cancel(false), used in the tests below, drops it
    // without a report.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 2, 15000);
    QCOMPARE(QJsonDocument::fromJson(_requests("PUT").last().body).object().value(QStringLiteral("status")).toString(),
             QStringLiteral("failed"));
    QCOMPARE(_requests("PUT").last().path, QByteArray("/api/missions/m-5/status"));
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    QVERIFY(!_manager->selectedMission());

    // The next mission reports its own start.
    _manager->setStartPolling(false);
    // Polling was stopped first, so the requests counted in _poll() are its own and not the
    // timer's.
    _accept(QStringLiteral("m-6"), &path);
    _fake->setArmed(true);
    // The start is reported once per delivery, not once per manager. The third report shows that
    // giving up m-5 cleared that mark.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 3, 15000);
    QCOMPARE(_requests("PUT").last().path, QByteArray("/api/missions/m-6/status"));
    QCOMPARE(QJsonDocument::fromJson(_requests("PUT").last().body).object().value(QStringLiteral("status")).toString(),
             QStringLiteral("inProgress"));
}

void DeliveryManagerTest::failedStatusReportWarns()
{
    QString path;
    _accept(QStringLiteral("m-7"), &path);
    // Set after the plan has been accepted; it affects the status reports alone.
    _statusStatus = 500;
    _fake->setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!_f->host.messages.isEmpty(), 15000);
    QCOMPARE(_f->host.messages.last().text, QStringLiteral("Failed to update mission status on the Kelvra"));
    QCOMPARE(_f->host.messages.last().type, int(VehicleHost::MessageWarning));
    // A lost report does not end the delivery. The operator is warned and the manager goes on
    // following the flight.
    QCOMPARE(_manager->status(), DeliveryManager::WaitingMission);
}

void DeliveryManagerTest::missionIdStaysOnePathSegment()
{
    // Put into the path as it is, this id would lead from /api/missions/x up to /api/users, turn
    // "all=1" into a query and cut off the rest, "/assign" included, as a fragment.
    _poll(list({ mission(QStringLiteral("x/../../users?all=1#")) }));
    QCOMPARE(_manager->missions().size(), 1);
    _manager->selectMission(0);
    // Only the request matters here, so the assignment is made to fail and no plan is written.
    _assignStatus = 500;
    _manager->accept();
    QTRY_COMPARE_WITH_TIMEOUT(_requests("POST").size(), 1, 15000);
    // The slashes, the question mark, the equals sign and the hash are all percent-encoded. The
    // dots may stay, since without real slashes they are no path steps.
    QCOMPARE(_requests("POST").first().path, QByteArray("/api/missions/x%2F..%2F..%2Fusers%3Fall%3D1%23/assign"));
}

void DeliveryManagerTest::cancelledDeliveryNoLongerFollowsArming()
{
    QString path;
    _accept(QStringLiteral("m-9"), &path);
    // Cancelled before the vehicle was ever armed and without a rejection, so the cloud gets no
    // status report at all.
    _manager->cancel(false);
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    QVERIFY(!_manager->selectedMission());
    _manager->setStartPolling(false);
    _fake->setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->armed(), 15000);
    // Gives a report sent by mistake time to arrive, so that the count of 0 below means something.
    QTest::qWait(100);
    QCOMPARE(_manager->status(), DeliveryManager::PollingMissions);
    QCOMPARE(_requests("PUT").size(), 0);
}

void DeliveryManagerTest::nextMissionReportsItsStartAfterACancel()
{
    // A delivery armed once, disarmed on the ground and cancelled without a rejection:
    // the next accepted mission's start still reaches the cloud.
    QString path;
    _accept(QStringLiteral("m-10"), &path);
    _fake->setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 1, 15000);
    _fake->setArmed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_vehicle->armed(), 15000);
    _manager->cancel(false);
    // Still the report of the start alone: a cancel without a rejection adds none.
    QCOMPARE(_requests("PUT").size(), 1);

    _manager->setStartPolling(false);
    _poll(list({ mission(QStringLiteral("m-11")) }));
    // The row is looked up by id, so this test does not depend on m-11 being the only mission
    // held. If it is missing, row stays -1 and the check below fails.
    int row = -1;
    for (int i = 0; i < _manager->missions().size(); ++i) {
        if (_manager->missions().at(i)->id() == QLatin1String("m-11")) {
            row = i;
        }
    }
    QVERIFY(row >= 0);
    _manager->selectMission(row);
    _assignBody = QStringLiteral(R"({"id": "m-11", "missionPlan": %1})").arg(QString::fromUtf8(kPlan)).toUtf8();
    // The spy has to exist before accept(), or a loadMission emitted early would be missed.
    QSignalSpy load(_manager.get(), &DeliveryManager::loadMission);
    _manager->accept();
    QVERIFY(load.wait(15000));
    _fake->setArmed(true);
    // The second report must belong to m-11. If the mark of m-10's start had survived the cancel,
    // this arming would pass for a repeated one and the count would stay at 1.
    QTRY_COMPARE_WITH_TIMEOUT(_requests("PUT").size(), 2, 15000);
    const LoopbackHttpServer::Request put = _requests("PUT").last();
    QCOMPARE(put.path, QByteArray("/api/missions/m-11/status"));
    QCOMPARE(QJsonDocument::fromJson(put.body).object().value(QStringLiteral("status")).toString(),
             QStringLiteral("inProgress"));
    QCOMPARE(_manager->status(), DeliveryManager::WaitingMission);
}

QTEST_GUILESS_MAIN(DeliveryManagerTest)
#include "tst_DeliveryManager.moc"
