// The cloud mission manager against a loopback cloud: the mission list downloaded into
// the mission folder and trimmed, names that must not leave the folder or overwrite
// another plan, uploads and their answers, deletes, the persisted id map, and the
// route through the vehicle's proxy app with the proxy's credentials from the settings.

#include "AppSettings.h"
#include "CloudSession.h"
#include "FactTestSupport.h"
#include "Utility/FileUtils.h"
#include "Utility/KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "MissionCloudManager.h"
#include "SecretSettingsFact.h"

#include <QtCore/QDirIterator>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

class TestSession : public CloudSession
{
public:
    QString jwtToken() const override { return token; }
    VehicleInfo currentVehicle() const override { return VehicleInfo(); }
    QString token;
};

class TestConnectivity : public MissionCloudConnectivity
{
public:
    TestConnectivity(bool* station, bool* vehicle) : _station(station), _vehicle(vehicle) {}
    bool stationHasInternet() const override { return *_station; }
    bool vehicleHasInternet() const override { return *_vehicle; }
    QString vehicleAddress() const override { return QStringLiteral("127.0.0.1"); }

private:
    bool* _station;
    bool* _vehicle;
};

QJsonObject plan(const QJsonValue& uuid)
{
    QJsonObject mission;
    mission.insert(QStringLiteral("plannedHomePosition"), QJsonArray{47.39, 8.54, 488.0});
    QJsonObject root;
    root.insert(QStringLiteral("fileType"), QStringLiteral("Plan"));
    root.insert(QStringLiteral("UUID"), uuid);
    root.insert(QStringLiteral("mission"), mission);
    return root;
}

// The cloud's missions: id -> (name, UUID; a plan's UUID may also be null).
struct CloudMission {
    QString id;
    QString name;
    QJsonValue uuid;
};

const QByteArray kToken = "token-of-the-user";

} // namespace

class MissionCloudManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listDownloadsNewAndDropsGoneMissions();
    void failedListKeepsTheCache_data();
    void failedListKeepsTheCache();
    void listWithoutUserOrCloud();
    void missionNamesStayInTheFolder_data();
    void missionNamesStayInTheFolder();
    void sameNameMissionsKeepTheirFiles();
    void uploadAnswers_data();
    void uploadAnswers();
    void deleteForgetsAndDeletesTheCloudPlan();
    void planWithoutUsableUuidIsNotTaken_data();
    void planWithoutUsableUuidIsNotTaken();
    void missionByIdFromCacheOrCloud();
    void persistedMapOfUnequalListsLoadsEmpty();
    void requestsThroughTheVehicleProxy();

private:
    std::unique_ptr<MissionCloudManager> _manager();
    QString _folder() const { return _settings->missionSavePath(); }
    void _listAndWait(MissionCloudManager& manager);
    QStringList _planFiles() const;
    LoopbackHttpServer::Response _cloud(const LoopbackHttpServer::Request& request);

    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<TestSettingsFile> _file;
    std::unique_ptr<TestFactEnvironment> _env;
    std::unique_ptr<AppSettings> _settings;
    QTemporaryDir _save;
    TestSession _session;
    QList<CloudMission> _missions;
    QByteArray _listOverride;
    int _listStatus = 200;
    int _uploadStatus = 201;
    bool _stationOnline = true;
    bool _vehicleOnline = false;
};

LoopbackHttpServer::Response MissionCloudManagerTest::_cloud(const LoopbackHttpServer::Request& request)
{
    LoopbackHttpServer::Response response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Through a proxy the path is an absolute URL.
    QByteArray path = request.path;
    const int schemeEnd = path.indexOf("://");
    if (schemeEnd >= 0) {
        path = path.mid(path.indexOf('/', schemeEnd + 3));
    }
    if (request.headers.value("authorization") != "Bearer " + kToken) {
        response.status = 401;
        return response;
    }
    if (request.method == "GET" && path == "/mission-plans/") {
        response.status = _listStatus;
        if (!_listOverride.isEmpty()) {
            response.body = _listOverride;
            return response;
        }
        QJsonArray list;
        for (const CloudMission& mission : qAsConst(_missions)) {
            list.append(QJsonObject{{QStringLiteral("id"), mission.id}, {QStringLiteral("name"), mission.name},
                                    {QStringLiteral("createdAt"), QStringLiteral("2026-12-01T10:00:00.000Z")}});
        }
        response.body = QJsonDocument(list).toJson();
        return response;
    }
    if (request.method == "GET" && path.startsWith("/mission-plans/")) {
        const QString id = QUrl::fromPercentEncoding(path.mid(int(qstrlen("/mission-plans/"))));
        for (const CloudMission& mission : qAsConst(_missions)) {
            if (mission.id == id) {
                response.body = QJsonDocument(QJsonObject{{QStringLiteral("name"), mission.name},
                                                          {QStringLiteral("planData"), plan(mission.uuid)}})
                                    .toJson();
                return response;
            }
        }
        response.status = 404;
        return response;
    }
    if (request.method == "POST" && path.startsWith("/mission-plans/")) {
        response.status = _uploadStatus;
        return response;
    }
    if (request.method == "DELETE" && path.startsWith("/api/mission-plans/")) {
        response.status = 204;
        return response;
    }
    response.status = 404;
    return response;
}

void MissionCloudManagerTest::initTestCase()
{
    initFactTestApplication();
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) { return _cloud(request); });
    QVERIFY(_server->isListening());
    // The local cloud environment, fixed for the process at its first use.
    _file = std::make_unique<TestSettingsFile>();
    QSettings settings;
    settings.beginGroup(QLatin1String(KelvraEndPoint::kSettingsGroup));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingValueEnviroment), int(KelvraEndPoint::Local));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalApiBaseUrl), _server->url(QString()));
    settings.setValue(QLatin1String(KelvraEndPoint::kSettingLocalWebUrl), _server->url(QString()));
    settings.endGroup();
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _server->url(QString()));
}

void MissionCloudManagerTest::init()
{
    _file = std::make_unique<TestSettingsFile>();
    _env = std::make_unique<TestFactEnvironment>();
    FactEnvironment::install(_env.get());
    _settings = std::make_unique<AppSettings>();
    QVERIFY(_save.isValid());
    _settings->savePath()->setRawValue(_save.path());
    _settings->enableMissionCloud()->setRawValue(true);
    QDir(_folder()).removeRecursively();
    QVERIFY(!_folder().isEmpty());
    _session.token = QString::fromLatin1(kToken);
    _missions.clear();
    _listOverride.clear();
    _listStatus = 200;
    _uploadStatus = 201;
    _stationOnline = true;
    _vehicleOnline = false;
    _server->requests.clear();
}

void MissionCloudManagerTest::cleanup()
{
    _settings.reset();
    FactEnvironment::install(nullptr);
    _env.reset();
    _file.reset();
}

std::unique_ptr<MissionCloudManager> MissionCloudManagerTest::_manager()
{
    auto manager = std::make_unique<MissionCloudManager>(nullptr, _settings.get());
    manager->setCloudSession(&_session);
    manager->setConnectivity(std::make_unique<TestConnectivity>(&_stationOnline, &_vehicleOnline));
    return manager;
}

void MissionCloudManagerTest::_listAndWait(MissionCloudManager& manager)
{
    // The list, and a download of each mission the station has no plan of.
    int expected = _server->requests.size() + 1;
    for (const CloudMission& mission : qAsConst(_missions)) {
        if (manager.getMissionUUID(mission.id).isEmpty()) {
            expected++;
        }
    }
    manager.updateMissionList();
    QCOMPARE(manager.missionsListRequestState(), MissionCloudManager::RequestState::InProgress);
    QTRY_VERIFY_WITH_TIMEOUT(manager.missionsListRequestState() != MissionCloudManager::RequestState::InProgress, 5000);
    if (manager.missionsListRequestState() == MissionCloudManager::RequestState::Idle) {
        QTRY_COMPARE_WITH_TIMEOUT(_server->requests.size(), expected, 5000);
        // Their answers handled.
        QTest::qWait(100);
    }
}

QStringList MissionCloudManagerTest::_planFiles() const
{
    QStringList files;
    QDirIterator it(_save.path(), {QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(_save.path()).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Missions the station has not seen are downloaded into the mission folder under their
// names and tied to their plans; a mission already there is not fetched again; a mission
// that left the cloud takes its local copy with it.
void MissionCloudManagerTest::listDownloadsNewAndDropsGoneMissions()
{
    _missions = {{QStringLiteral("m1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")},
                 {QStringLiteral("m2"), QStringLiteral("Beta.plan"), QStringLiteral("uuid-b")}};
    auto manager = _manager();
    QSignalSpy states(manager.get(), &MissionCloudManager::missionsListRequestStateChanged);
    _listAndWait(*manager);
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Idle);
    QCOMPARE(states.count(), 2);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Alpha.plan"), QStringLiteral("Missions/Beta.plan")}));
    QCOMPARE(FileUtils::loadJsonDocument(QDir(_folder()).filePath(QStringLiteral("Alpha.plan"))).object(), plan(QStringLiteral("uuid-a")));
    QVERIFY(manager->isFromCloud(QStringLiteral("uuid-a")));
    QVERIFY(manager->isFromCloud(QStringLiteral("uuid-b")));
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-x")));
    for (const auto& request : qAsConst(_server->requests)) {
        QCOMPARE(request.headers.value("authorization"), "Bearer " + kToken);
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json; charset=UTF-8"));
    }

    // The map outlives the manager; a new one finds the plans cached.
    manager = _manager();
    QCOMPARE(manager->getMissionUUID(QStringLiteral("m2")), QStringLiteral("uuid-b"));
    _server->requests.clear();
    _listAndWait(*manager);
    QCOMPARE(_server->requests.size(), 1);

    // Beta left the cloud.
    _missions.removeLast();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Alpha.plan")}));
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-b")));
    QCOMPARE(manager->getMissionUUID(QStringLiteral("m2")), QString());
    QSettings settings;
    settings.beginGroup(QLatin1String(MissionCloudManager::kMapSettingsGroup));
    QCOMPARE(settings.value(QLatin1String(MissionCloudManager::kMapMissionIdsKey)).toStringList(), QStringList({QStringLiteral("m1")}));
    QCOMPARE(settings.value(QLatin1String(MissionCloudManager::kMapMissionUUIDsKey)).toStringList(),
             QStringList({QStringLiteral("uuid-a")}));

    // An empty list empties the cache.
    _missions.clear();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList());
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-a")));
}

// A failed list, or one that is no list at all, says nothing of which plans are gone:
// the cached plans stay.
void MissionCloudManagerTest::failedListKeepsTheCache_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray("[]");
    QTest::newRow("object") << 200 << QByteArray(R"({"missions":[]})");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>");
}

void MissionCloudManagerTest::failedListKeepsTheCache()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    _missions = {{QStringLiteral("m1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")}};
    auto manager = _manager();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Alpha.plan")}));

    _listStatus = status;
    _listOverride = body;
    _listAndWait(*manager);
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Error);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Alpha.plan")}));
    QVERIFY(manager->isFromCloud(QStringLiteral("uuid-a")));

    // The next good list brings the state back.
    _listStatus = 200;
    _listOverride.clear();
    _listAndWait(*manager);
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Idle);
}

// Nobody signed in: the list is an error without a request; mission cloud off: nothing
// happens at all.
void MissionCloudManagerTest::listWithoutUserOrCloud()
{
    auto manager = _manager();
    _session.token.clear();
    QSignalSpy states(manager.get(), &MissionCloudManager::missionsListRequestStateChanged);
    manager->updateMissionList();
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Error);
    QCOMPARE(states.count(), 1);

    _session.token = QString::fromLatin1(kToken);
    _settings->enableMissionCloud()->setRawValue(false);
    manager->updateMissionList();
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Error);
    QCOMPARE(states.count(), 1);
    QTest::qWait(100);
    QVERIFY(_server->requests.isEmpty());
}

// A mission's name is a file name inside the mission folder and nothing else.
void MissionCloudManagerTest::missionNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "Survey north" << "Missions/Survey north.plan";
    QTest::newRow("suffix kept once") << "Field.plan" << "Missions/Field.plan";
    QTest::newRow("parent steps") << "../../escaped" << "Missions/___.._escaped.plan";
    QTest::newRow("absolute") << "/tmp/escaped" << "Missions/_tmp_escaped.plan";
    QTest::newRow("backslashes") << "..\\..\\escaped" << "Missions/___.._escaped.plan";
    QTest::newRow("dots only") << ".." << "Missions/__.plan";
    QTest::newRow("empty") << "" << "Missions/mission.plan";
    QTest::newRow("control characters") << QString("line\nbreak") << "Missions/line_break.plan";
}

void MissionCloudManagerTest::missionNamesStayInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    _missions = {{QStringLiteral("m1"), name, QStringLiteral("uuid-a")}};
    auto manager = _manager();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({file}));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.plan")));
}

// Two cloud missions of one name, and a plan of the operator's under that name, each
// keep a file of their own; one leaving the cloud does not take the others' files.
void MissionCloudManagerTest::sameNameMissionsKeepTheirFiles()
{
    QDir().mkpath(_folder());
    const QString own = QDir(_folder()).filePath(QStringLiteral("Same.plan"));
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(plan(QStringLiteral("uuid-own"))), own));
    _missions = {{QStringLiteral("m1"), QStringLiteral("Same"), QStringLiteral("uuid-1")},
                 {QStringLiteral("m2"), QStringLiteral("Same"), QStringLiteral("uuid-2")}};
    auto manager = _manager();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Same.plan"), QStringLiteral("Missions/Same_m1.plan"),
                                        QStringLiteral("Missions/Same_m2.plan")}));
    QCOMPARE(FileUtils::loadJsonDocument(own).object(), plan(QStringLiteral("uuid-own")));

    _missions.removeFirst();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Same.plan"), QStringLiteral("Missions/Same_m2.plan")}));
    QCOMPARE(FileUtils::loadJsonDocument(QDir(_folder()).filePath(QStringLiteral("Same_m2.plan"))).object(),
             plan(QStringLiteral("uuid-2")));

    // The cloud copy of the operator's own plan (same UUID) replaces it under its name.
    _missions.append({QStringLiteral("m3"), QStringLiteral("Same"), QStringLiteral("uuid-own")});
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Same.plan"), QStringLiteral("Missions/Same_m2.plan")}));
    QVERIFY(manager->isFromCloud(QStringLiteral("uuid-own")));
}

void MissionCloudManagerTest::uploadAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("response");
    QTest::newRow("created") << 201 << true << int(MissionCloudManager::Success);
    QTest::newRow("ok is not created") << 200 << true << int(MissionCloudManager::WrongRequest);
    QTest::newRow("refused") << 201 << false << int(MissionCloudManager::NetworkError);
}

// The plan goes up as one multipart file under its name; the answer is the upload's
// response, announced each time.
void MissionCloudManagerTest::uploadAnswers()
{
    QFETCH(int, status);
    QFETCH(bool, reachable);
    QFETCH(int, response);
    _uploadStatus = status;
    auto manager = _manager();
    QCOMPARE(manager->cloudResponse(), MissionCloudManager::NoReply);
    QSignalSpy answers(manager.get(), &MissionCloudManager::cloudResponseReceived);
    if (!reachable) {
        // The server answers with no HTTP at all and hangs up.
        _server->setHandler([](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response gone;
            gone.raw = "x";
            gone.closeAfterRaw = true;
            return gone;
        });
    }
    const QJsonDocument document(plan(QStringLiteral("uuid-up")));
    QVERIFY(manager->saveToCloud(document, QStringLiteral("Field survey.plan")));
    QVERIFY(answers.wait(5000));
    QCOMPARE(int(manager->cloudResponse()), response);
    QCOMPARE(answers.count(), 1);
    _server->setHandler([this](const LoopbackHttpServer::Request& request) { return _cloud(request); });
    if (reachable) {
        const LoopbackHttpServer::Request& request = _server->requests.last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/mission-plans/Field%20survey"));
        QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.headers.value("authorization"), "Bearer " + kToken);
        QVERIFY(request.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"Field survey.plan\""));
        QVERIFY(request.body.contains("Content-Type: application/octet-stream"));
        QVERIFY(request.body.contains(document.toJson(QJsonDocument::Compact)));
    }

    // Nobody signed in: nothing goes out.
    _session.token.clear();
    const int sent = _server->requests.size();
    QVERIFY(!manager->saveToCloud(document, QStringLiteral("Other.plan")));
    QTest::qWait(50);
    QCOMPARE(_server->requests.size(), sent);
}

// Deleting a cached plan's file forgets its mission and deletes the cloud plan; without
// a user only the mapping goes.
void MissionCloudManagerTest::deleteForgetsAndDeletesTheCloudPlan()
{
    _missions = {{QStringLiteral("m/1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")},
                 {QStringLiteral("m2"), QStringLiteral("Beta"), QStringLiteral("uuid-b")}};
    auto manager = _manager();
    _listAndWait(*manager);
    _server->requests.clear();

    manager->deleteMission(QDir(_folder()).filePath(QStringLiteral("Alpha.plan")));
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-a")));
    QTRY_COMPARE_WITH_TIMEOUT(_server->requests.size(), 1, 5000);
    QCOMPARE(_server->requests.first().method, QByteArray("DELETE"));
    // The id is one path segment, whatever it holds.
    QCOMPARE(_server->requests.first().path, QByteArray("/api/mission-plans/m%2F1"));
    QCOMPARE(_server->requests.first().headers.value("authorization"), "Bearer " + kToken);

    _session.token.clear();
    manager->deleteMission(QDir(_folder()).filePath(QStringLiteral("Beta.plan")));
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-b")));
    QTest::qWait(100);
    QCOMPARE(_server->requests.size(), 1);
}

// A cloud plan whose UUID is empty or null ties to no local plan: it is not stored, and
// deleting a plan the cloud never gave (one saved in this run) deletes nothing there,
// while a cached plan's delete still reaches its own cloud plan.
void MissionCloudManagerTest::planWithoutUsableUuidIsNotTaken_data()
{
    QTest::addColumn<QJsonValue>("uuid");
    QTest::newRow("empty") << QJsonValue(QString());
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
}

void MissionCloudManagerTest::planWithoutUsableUuidIsNotTaken()
{
    QFETCH(QJsonValue, uuid);
    _missions = {{QStringLiteral("m-blank"), QStringLiteral("Blank"), uuid},
                 {QStringLiteral("m1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")}};
    auto manager = _manager();
    _listAndWait(*manager);
    QCOMPARE(_planFiles(), QStringList({QStringLiteral("Missions/Alpha.plan")}));
    QCOMPARE(manager->getMissionUUID(QStringLiteral("m-blank")), QString());
    QVERIFY(!manager->isFromCloud(QString()));
    QSignalSpy downloaded(manager.get(), &MissionCloudManager::missionDownloaded);
    _server->requests.clear();
    manager->getMissionByID(QStringLiteral("m-blank"));
    QTRY_COMPARE_WITH_TIMEOUT(_server->requests.size(), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(downloaded.count(), 0);

    // A plan saved in this run, unknown to the manager, is deleted by the operator.
    const QString own = QDir(_folder()).filePath(QStringLiteral("Own.plan"));
    QVERIFY(FileUtils::saveJsonDocument(QJsonDocument(plan(QStringLiteral("uuid-own"))), own));
    _server->requests.clear();
    manager->deleteMission(own);
    manager->deleteMission(QDir(_folder()).filePath(QStringLiteral("Alpha.plan")));
    QTRY_COMPARE_WITH_TIMEOUT(_server->requests.size(), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(_server->requests.size(), 1);
    QCOMPARE(_server->requests.first().method, QByteArray("DELETE"));
    QCOMPARE(_server->requests.first().path, QByteArray("/api/mission-plans/m1"));
}

// A cached plan is handed over at once from its file; another is fetched first.
void MissionCloudManagerTest::missionByIdFromCacheOrCloud()
{
    _missions = {{QStringLiteral("m1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")}};
    auto manager = _manager();
    _listAndWait(*manager);
    _server->requests.clear();
    QSignalSpy downloaded(manager.get(), &MissionCloudManager::missionDownloaded);
    manager->getMissionByID(QStringLiteral("m1"));
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(downloaded.takeFirst().first().value<QJsonDocument>().object(), plan(QStringLiteral("uuid-a")));
    QVERIFY(_server->requests.isEmpty());

    _missions.append({QStringLiteral("m2"), QStringLiteral("Beta"), QStringLiteral("uuid-b")});
    manager->getMissionByID(QStringLiteral("m2"));
    QCOMPARE(downloaded.count(), 0);
    QVERIFY(downloaded.wait(5000));
    QCOMPARE(downloaded.first().first().value<QJsonDocument>().object(), plan(QStringLiteral("uuid-b")));
    QVERIFY(manager->isFromCloud(QStringLiteral("uuid-b")));
}

void MissionCloudManagerTest::persistedMapOfUnequalListsLoadsEmpty()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(MissionCloudManager::kMapSettingsGroup));
    settings.setValue(QLatin1String(MissionCloudManager::kMapMissionIdsKey), QStringList({QStringLiteral("m1"), QStringLiteral("m2")}));
    settings.setValue(QLatin1String(MissionCloudManager::kMapMissionUUIDsKey), QStringList({QStringLiteral("uuid-a")}));
    settings.sync();
    auto manager = _manager();
    QCOMPARE(manager->getMissionUUID(QStringLiteral("m1")), QString());
    QVERIFY(!manager->isFromCloud(QStringLiteral("uuid-a")));

    settings.setValue(QLatin1String(MissionCloudManager::kMapMissionUUIDsKey), QStringList({QStringLiteral("uuid-a"), QStringLiteral("uuid-b")}));
    settings.sync();
    manager = _manager();
    QCOMPARE(manager->getMissionUUID(QStringLiteral("m2")), QStringLiteral("uuid-b"));
}

// With the proxy app on, the station offline and the vehicle online, every request goes
// through the proxy on the vehicle's port 10101 with the proxy's credentials, which are
// settings (the password kept in the credential store); once the station is back
// online the next request goes straight to the cloud.
void MissionCloudManagerTest::requestsThroughTheVehicleProxy()
{
    QList<LoopbackHttpServer::Request> proxied;
    QByteArray expectedCredentials = "Basic " + QByteArray("tarvexon:5829361740").toBase64();
    LoopbackHttpServer proxy(
        [&](const LoopbackHttpServer::Request& request) {
            if (request.headers.value("proxy-authorization") != expectedCredentials) {
                LoopbackHttpServer::Response challenge;
                challenge.status = 407;
                challenge.headers.append(qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"vehicle\"")));
                return challenge;
            }
            proxied.append(request);
            // The proxy stands in for the cloud.
            return _cloud(request);
        },
        QHostAddress::LocalHost, MissionCloudManager::kProxyAppPort);
    QVERIFY2(proxy.isListening(), "port 10101 taken");

    _settings->useSKLProxyApp()->setRawValue(true);
    _stationOnline = false;
    _vehicleOnline = true;
    _missions = {{QStringLiteral("m1"), QStringLiteral("Alpha"), QStringLiteral("uuid-a")}};
    auto manager = _manager();
    manager->updateMissionList();
    QTRY_COMPARE_WITH_TIMEOUT(proxied.size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isFromCloud(QStringLiteral("uuid-a")), 5000);
    QCOMPARE(manager->missionsListRequestState(), MissionCloudManager::RequestState::Idle);
    QVERIFY(_server->requests.isEmpty());
    QVERIFY(QFile::exists(QDir(_folder()).filePath(QStringLiteral("Alpha.plan"))));
    QVERIFY(proxied.at(0).path.startsWith("http://127.0.0.1:"));
    QVERIFY(proxied.at(0).path.endsWith("/mission-plans/"));
    QVERIFY(proxied.at(1).path.endsWith("/mission-plans/m1"));

    // New credentials: the password leaves the settings file out.
    _settings->sklProxyAppUser()->setRawValue(QStringLiteral("pilot"));
    _settings->sklProxyAppPassword()->setRawValue(QStringLiteral("s3cret"));
    QCOMPARE(_env->store.secret(QStringLiteral("sklProxyAppPassword")), QStringLiteral("s3cret"));
    QVERIFY(!_file->text().contains(QStringLiteral("s3cret")));
    expectedCredentials = "Basic " + QByteArray("pilot:s3cret").toBase64();
    QSignalSpy answers(manager.get(), &MissionCloudManager::cloudResponseReceived);
    QVERIFY(manager->saveToCloud(QJsonDocument(plan(QStringLiteral("uuid-up"))), QStringLiteral("Up.plan")));
    QVERIFY(answers.wait(5000));
    QCOMPARE(manager->cloudResponse(), MissionCloudManager::Success);
    QCOMPARE(proxied.last().method, QByteArray("POST"));
    manager->deleteMission(QDir(_folder()).filePath(QStringLiteral("Alpha.plan")));
    QTRY_COMPARE_WITH_TIMEOUT(proxied.last().method, QByteArray("DELETE"), 5000);

    // The station is online again.
    const int viaProxy = proxied.size();
    _server->requests.clear();
    _stationOnline = true;
    _missions.clear();
    _listAndWait(*manager);
    QCOMPARE(proxied.size(), viaProxy);
    QCOMPARE(_server->requests.size(), 1);
    QVERIFY(_server->requests.first().path == "/mission-plans/");
}

QTEST_GUILESS_MAIN(MissionCloudManagerTest)
#include "MissionCloudManagerTest.moc"
