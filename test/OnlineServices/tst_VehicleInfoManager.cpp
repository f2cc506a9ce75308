#include "VehicleInfoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest>

#include "CustomAutoPilotPlugin.h"
#include "CustomFirmwarePlugin.h"
#include "LoopbackHttpServer.h"
#include "VehicleTestSupport.h"

// The vehicle identity record, and its manager against loopback fakes of the
// vehicles' device information services on port 80 of their own loopback
// addresses, with fake vehicles on MAVLink links from those addresses.
namespace {

const QByteArray kDevicePath = "/api/sysinfo/v1.0/device";

QJsonObject deviceInfo(const QString& uuid)
{
    return QJsonObject{
        { "fcid", "FC-0042" },
        { "uuid", uuid },
        { "device", "bramtel-s" },
        { "release", "quillon:stable:2.4.1" },
        { "tarvexon_os", "7.2" },
        { "target", "production" },
        { "support_url", "https://support.example/bramtel-s" },
        { "serial", "SN-1187" },
        { "uniqueId", "999" },
    };
}

LoopbackHttpServer::Response jsonReply(const QJsonObject& object, int delayMs = 0)
{
    LoopbackHttpServer::Response response;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.delayMs = delayMs;
    return response;
}

// The manager's log lines with its request state at each. They tell its own
// requests apart: the vehicle manager's task monitor asks the same service for
// the device information.
struct ManagerLog {
    QStringList lines;
    QList<int> states;
    const VehicleInfoManager* manager = nullptr;

    int count(const QString& prefix) const
    {
        return int(std::count_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(prefix); }));
    }
    QList<int> statesAt(const QString& prefix) const
    {
        QList<int> result;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(prefix)) {
                result << states.at(i);
            }
        }
        return result;
    }
    void clear()
    {
        lines.clear();
        states.clear();
    }
};
ManagerLog managerLog;
QtMessageHandler previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "VehicleInfoLog") == 0) {
        managerLog.lines << message;
        managerLog.states << (managerLog.manager ? int(managerLog.manager->requestState()) : -1);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

const QString kRequestLine = QStringLiteral("_requestVehicleInfo");
const QString kRetryLine = QStringLiteral("Scheduling retry attempt");

QJsonObject readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject{ { "unreadable", path } };
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeJsonFile(const QString& path, const QJsonObject& object)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
}

} // namespace

class VehicleInfoManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { managerLog.manager = nullptr; }

    void recordFromJson_data();
    void recordFromJson();
    void releaseVersion_data();
    void releaseVersion();
    void emptyRecordAsJson();
    void qmlReadsTheGadget();

    void fetchesCachesAndKeepsAfterTheVehicle();
    void failedRepliesRetryThenFail_data();
    void failedRepliesRetryThenFail();
    void vehicleChangeStartsOver();
    void noVehicleManagerKeepsTheCache();

private:
    std::unique_ptr<VehicleInfoManager> makeManager(MultiVehicleManager* vehicles)
    {
        const QString folder = _dir->path();
        auto manager = std::make_unique<VehicleInfoManager>(vehicles, [folder]() { return folder; });
        manager->setRetryIntervalMs(20);
        return manager;
    }
    QString cachePath() const { return _dir->filePath(QStringLiteral("VehicleInfo.json")); }

    // The vehicle fixtures point the temporary folder into their own folders,
    // which go with them; each test's cache folder lives under one made first.
    QTemporaryDir _base;
    std::unique_ptr<QTemporaryDir> _dir;
};

void VehicleInfoManagerTest::initTestCase()
{
    QVERIFY(_base.isValid());
    previousHandler = qInstallMessageHandler(recordingHandler);
    // The build's firmware plugins: the PX4 one reads the autopilot's unique id
    // and gives the vehicle its setup plugin.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

void VehicleInfoManagerTest::init()
{
    managerLog.clear();
    managerLog.manager = nullptr;
    _dir = std::make_unique<QTemporaryDir>(_base.filePath(QStringLiteral("cache-XXXXXX")));
    QVERIFY(_dir->isValid());
}

void VehicleInfoManagerTest::recordFromJson_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<quint64>("uniqueId");
    QTest::addColumn<QString>("supportUrl");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty object") << QJsonObject() << QString() << quint64(0) << QString() << false;
    QTest::newRow("decimal text id, beyond a double's precision")
        << QJsonObject{ { "uniqueId", "18446744073709551557" } } << QString() << quint64(18446744073709551557ULL)
        << QString() << true;
    QTest::newRow("number id") << QJsonObject{ { "uniqueId", 4242 } } << QString() << quint64(4242) << QString() << true;
    QTest::newRow("text that is no number") << QJsonObject{ { "uniqueId", "abc" } } << QString() << quint64(0)
                                            << QString() << false;
    QTest::newRow("number where a text belongs") << QJsonObject{ { "uuid", 17 } } << QString() << quint64(0)
                                                 << QString() << false;
    QTest::newRow("empty texts") << QJsonObject{ { "uuid", "" }, { "fcid", "" }, { "support_url", "" } } << QString()
                                 << quint64(0) << QString() << false;
    QTest::newRow("uuid and link") << QJsonObject{ { "uuid", "u-1" }, { "support_url", "https://x.example/a" } }
                                   << QStringLiteral("u-1") << quint64(0) << QStringLiteral("https://x.example/a")
                                   << true;
}

void VehicleInfoManagerTest::recordFromJson()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, uuid);
    QFETCH(quint64, uniqueId);
    QFETCH(QString, supportUrl);
    QFETCH(bool, valid);

    const VehicleInfo info(json);
    QCOMPARE(info.uuid, uuid);
    QCOMPARE(info.uniqueId, uniqueId);
    QCOMPARE(info.supportUrl, QUrl(supportUrl));
    QCOMPARE(info.isValid(), valid);
    // What the record writes reads back as the same record.
    QCOMPARE(VehicleInfo(info.toJson()), info);
}

void VehicleInfoManagerTest::releaseVersion_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("version");
    QTest::newRow("three parts") << "quillon:stable:2.4.1" << "2.4.1";
    QTest::newRow("no colon") << "2.4.1" << "2.4.1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("trailing colon") << "quillon:" << "";
}

void VehicleInfoManagerTest::releaseVersion()
{
    QFETCH(QString, release);
    QFETCH(QString, version);
    VehicleInfo info;
    info.release = release;
    QCOMPARE(info.releaseVersion(), version);
}

void VehicleInfoManagerTest::emptyRecordAsJson()
{
    const QJsonObject json = VehicleInfo().toJson();
    QCOMPARE(json.size(), 8);
    for (const QString& key : { "fcid", "uuid", "device", "release", "tarvexon_os", "target", "support_url" }) {
        QVERIFY2(json.value(key).isString() && json.value(key).toString().isEmpty(), qPrintable(key));
    }
    QCOMPARE(json.value("uniqueId"), QJsonValue("0"));

    // Every field takes part in the comparison.
    VehicleInfo other;
    other.target = QStringLiteral("production");
    QVERIFY(other != VehicleInfo());
    other = VehicleInfo();
    other.supportUrl = QUrl(QStringLiteral("https://x.example"));
    QVERIFY(other != VehicleInfo());
}

void VehicleInfoManagerTest::qmlReadsTheGadget()
{
    // The record travels through a variant to QML, which reads it by property.
    const VehicleInfo info(deviceInfo(QStringLiteral("u-7")));
    const QVariant value = QVariant::fromValue(info);
    const QMetaObject& meta = VehicleInfo::staticMetaObject;
    auto read = [&](const char* name) {
        const int index = meta.indexOfProperty(name);
        return index < 0 ? QVariant() : meta.property(index).readOnGadget(value.constData());
    };
    QCOMPARE(read("uuid").toString(), QStringLiteral("u-7"));
    QCOMPARE(read("device").toString(), QStringLiteral("bramtel-s"));
    QCOMPARE(read("tarvexonOs").toString(), QStringLiteral("7.2"));
    QCOMPARE(read("target").toString(), QStringLiteral("production"));
    QCOMPARE(read("releaseVersion").toString(), QStringLiteral("2.4.1"));
    QCOMPARE(read("isValid").toBool(), true);
    QVERIFY(!meta.property(meta.indexOfProperty("uuid")).isWritable());
}

void VehicleInfoManagerTest::fetchesCachesAndKeepsAfterTheVehicle()
{
    // The vehicle reports its autopilot id after it appears; until then the
    // service is "busy", so the retries also come into play.
    QPointer<Vehicle> vehicle;
    LoopbackHttpServer rest(
        [&](const LoopbackHttpServer::Request&) {
            if (!vehicle || vehicle->autopilotUid() == 0) {
                LoopbackHttpServer::Response busy;
                busy.status = 503;
                return busy;
            }
            return jsonReply(deviceInfo(QStringLiteral("uuid-A")));
        },
        QHostAddress(QStringLiteral("127.0.0.2")), 80);
    if (!rest.isListening()) {
        QSKIP("Port 80 on 127.0.0.2 is not available (the test runs in a network namespace of its own)");
    }

    const quint64 uid = 0x1122334455667788ULL;
    {
        VehicleFixture fixture;
        auto manager = makeManager(&fixture.manager);
        manager->setRetryIntervalMs(100);
        QCOMPARE(manager->requestState(), VehicleInfoManager::UNDEFINED);
        QVERIFY(!manager->currentVehicle().isValid());
        QSignalSpy records(manager.get(), &VehicleInfoManager::currentVehicleChanged);

        FakeVehicle fake(21, 1);
        fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        FakeVehicle::AutopilotVersion version;
        version.uid = uid;
        fake.setAutopilotVersion(version);
        QVERIFY(fixture.connectVehicle(fake, QStringLiteral("a"), false, QStringLiteral("127.0.0.2")));
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(21, 15000);
        QVERIFY(vehicle);

        QTRY_COMPARE_WITH_TIMEOUT(manager->requestState(), VehicleInfoManager::SUCCESS, 15000);
        const VehicleInfo info = manager->currentVehicle();
        QCOMPARE(info.uuid, QStringLiteral("uuid-A"));
        QCOMPARE(info.fcid, QStringLiteral("FC-0042"));
        QCOMPARE(info.target, QStringLiteral("production"));
        QCOMPARE(info.supportUrl, QUrl(QStringLiteral("https://support.example/bramtel-s")));
        // The station's id of the autopilot, not the one the service sent.
        QCOMPARE(info.uniqueId, uid);

        // The first announcement clears what was known; the last is the fetched one.
        QVERIFY(records.size() >= 2);
        QVERIFY(!records.first().at(0).value<VehicleInfo>().isValid());
        QCOMPARE(records.last().at(0).value<VehicleInfo>(), info);

        // The cache holds the whole reply, with the station's id.
        QJsonObject expected = deviceInfo(QStringLiteral("uuid-A"));
        expected.insert("uniqueId", QString::number(uid));
        QCOMPARE(readJsonFile(cachePath()), expected);

        // The vehicle goes: the identity stays, and so does the cache.
        const QByteArray cached = [&] { QFile f(cachePath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        records.clear();
        fixture.manager.setActiveVehicle(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(manager->requestState(), VehicleInfoManager::UNDEFINED, 15000);
        QCOMPARE(fixture.manager.activeVehicle(), nullptr);
        QCOMPARE(manager->currentVehicle(), info);
        QVERIFY(records.isEmpty());
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), cached);
    }

    // At the next start the cached identity is known before any vehicle.
    auto restarted = makeManager(nullptr);
    QCOMPARE(restarted->requestState(), VehicleInfoManager::UNDEFINED);
    QVERIFY(restarted->currentVehicle().isValid());
    QCOMPARE(restarted->currentVehicle().uuid, QStringLiteral("uuid-A"));
    QCOMPARE(restarted->currentVehicle().uniqueId, uid);
}

void VehicleInfoManagerTest::failedRepliesRetryThenFail_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("service unavailable") << 503 << QByteArray("{\"uuid\":\"u\"}");
    QTest::newRow("not found") << 404 << QByteArray();
    QTest::newRow("not JSON") << 200 << QByteArray("<html>sysinfo starting</html>");
    QTest::newRow("empty body") << 200 << QByteArray();
    QTest::newRow("JSON array") << 200 << QByteArray("[{\"uuid\":\"u\"}]");
    QTest::newRow("object without an identity") << 200 << QByteArray("{\"uniqueId\":\"5\",\"other\":1}");
}

void VehicleInfoManagerTest::failedRepliesRetryThenFail()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // An identity from an earlier run is in the cache.
    const QJsonObject earlier = deviceInfo(QStringLiteral("uuid-earlier"));
    writeJsonFile(cachePath(), earlier);

    LoopbackHttpServer rest(
        [&](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = status;
            response.body = body;
            return response;
        },
        QHostAddress(QStringLiteral("127.0.0.2")), 80);
    if (!rest.isListening()) {
        QSKIP("Port 80 on 127.0.0.2 is not available (the test runs in a network namespace of its own)");
    }

    VehicleFixture fixture;
    auto manager = makeManager(&fixture.manager);
    managerLog.manager = manager.get();
    QCOMPARE(manager->currentVehicle().uuid, QStringLiteral("uuid-earlier"));
    QSignalSpy states(manager.get(), &VehicleInfoManager::requestStateChanged);

    FakeVehicle fake(22, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(fixture.connectVehicle(fake, QStringLiteral("a"), false, QStringLiteral("127.0.0.2")));
    fake.startHeartbeats(100);
    QVERIFY(fixture.waitForVehicle(22, 15000));

    QTRY_COMPARE_WITH_TIMEOUT(manager->requestState(), VehicleInfoManager::FAIL, 15000);
    // The first request and five retries; after each of the first five failures
    // the state is still "in progress"; none after the last failure.
    QTest::qWait(100);
    QCOMPARE(managerLog.count(kRequestLine), 6);
    QCOMPARE(managerLog.statesAt(kRetryLine), QVector<int>(5, VehicleInfoManager::IN_PROGRESS).toList());
    QCOMPARE(managerLog.count(QStringLiteral("Max retry attempts reached")), 1);
    // UNDEFINED is the start; then in progress once, and failed once.
    QCOMPARE(states.size(), 2);
    QVERIFY(!manager->currentVehicle().isValid());
    // The earlier identity went with the vehicle change, from the cache too: the next
    // start does not take this vehicle for the earlier one.
    QCOMPARE(readJsonFile(cachePath()), QJsonObject());
    auto restarted = makeManager(nullptr);
    QVERIFY(!restarted->currentVehicle().isValid());
}

void VehicleInfoManagerTest::vehicleChangeStartsOver()
{
    // The first vehicle's service never answers properly; the second's answers,
    // slowly at first.
    LoopbackHttpServer first(
        [](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = 500;
            return response;
        },
        QHostAddress(QStringLiteral("127.0.0.2")), 80);
    bool slow = true;
    LoopbackHttpServer second(
        [&](const LoopbackHttpServer::Request&) { return jsonReply(deviceInfo(QStringLiteral("uuid-B")), slow ? 400 : 0); },
        QHostAddress(QStringLiteral("127.0.0.3")), 80);
    if (!first.isListening() || !second.isListening()) {
        QSKIP("Port 80 on 127.0.0.2 and 127.0.0.3 is not available (the test runs in a network namespace of its own)");
    }

    VehicleFixture fixture;
    auto manager = makeManager(&fixture.manager);
    managerLog.manager = manager.get();
    manager->setRetryIntervalMs(150);

    FakeVehicle one(31, 1);
    FakeVehicle two(32, 1);
    one.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    two.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(fixture.connectVehicle(one, QStringLiteral("one"), false, QStringLiteral("127.0.0.2")));
    one.startHeartbeats(100);
    Vehicle* vehicle1 = fixture.waitForVehicle(31, 15000);
    QVERIFY(vehicle1);
    QVERIFY(fixture.connectVehicle(two, QStringLiteral("two"), false, QStringLiteral("127.0.0.3")));
    two.startHeartbeats(100);
    Vehicle* vehicle2 = fixture.waitForVehicle(32, 15000);
    QVERIFY(vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.activeVehicle(), vehicle1, 15000);

    // Two failures of the first vehicle, then the second becomes active and the
    // first again before the second's slow reply is in: that reply must not become
    // the first vehicle's identity.
    QTRY_VERIFY_WITH_TIMEOUT(managerLog.count(kRetryLine) >= 2, 15000);
    QSignalSpy records(manager.get(), &VehicleInfoManager::currentVehicleChanged);
    managerLog.clear();
    fixture.manager.setActiveVehicle(vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(managerLog.count(kRequestLine), 1, 15000);
    managerLog.clear();
    fixture.manager.setActiveVehicle(vehicle1);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.manager.activeVehicle(), vehicle1, 15000);
    QTest::qWait(700);
    QVERIFY(!manager->currentVehicle().isValid());
    QVERIFY(!records.isEmpty());
    for (const QList<QVariant>& record : records) {
        QVERIFY(!record.at(0).value<VehicleInfo>().isValid());
    }

    // The count started over: six requests to the first vehicle, then failed.
    QTRY_COMPARE_WITH_TIMEOUT(manager->requestState(), VehicleInfoManager::FAIL, 15000);
    QCOMPARE(managerLog.count(kRequestLine), 6);

    // The second vehicle again: the empty record first, then its identity, whose
    // target reaches the vehicle's setup pages.
    slow = false;
    records.clear();
    fixture.manager.setActiveVehicle(vehicle2);
    QTRY_COMPARE_WITH_TIMEOUT(manager->requestState(), VehicleInfoManager::SUCCESS, 15000);
    QCOMPARE(records.size(), 2);
    QVERIFY(!records.at(0).at(0).value<VehicleInfo>().isValid());
    QCOMPARE(records.at(1).at(0).value<VehicleInfo>().uuid, QStringLiteral("uuid-B"));
    QCOMPARE(readJsonFile(cachePath()).value("uuid").toString(), QStringLiteral("uuid-B"));
    auto* plugin = qobject_cast<CustomAutoPilotPlugin*>(vehicle2->autopilotPlugin());
    QVERIFY(plugin);
    QCOMPARE(plugin->vehicleTarget(), QStringLiteral("production"));
    managerLog.manager = nullptr;
}

void VehicleInfoManagerTest::noVehicleManagerKeepsTheCache()
{
    writeJsonFile(cachePath(), deviceInfo(QStringLiteral("uuid-C")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to initialize")));
    auto manager = makeManager(nullptr);
    QCOMPARE(manager->currentVehicle().uuid, QStringLiteral("uuid-C"));
    QCOMPARE(manager->requestState(), VehicleInfoManager::UNDEFINED);

    // An unreadable cache leaves the empty record.
    QFile::remove(cachePath());
    QVERIFY(QDir().mkpath(cachePath()));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("failed to initialize")));
    auto other = makeManager(nullptr);
    QVERIFY(!other->currentVehicle().isValid());
}

QTEST_MAIN(VehicleInfoManagerTest)
#include "tst_VehicleInfoManager.moc"
