/*
 * Drives PairingManager through its discovery and pairing requests and checks the radio list, each
 * radio's status text, the general status and the requests that reached the servers. init() starts
 * both servers and writes their addresses into a test host, which must be installed before a
 * manager is made, because making one already starts discovery. Cases without a vehicle build the
 * manager on the stack; the others go through startWithVehicle(), which ties it to a live vehicle.
 * Replies come in through the event loop, so results are polled, and a fixed wait stands where
 * something must not happen.
 */
#include "PairingManager.h"
#include "Fact.h"
#include "VehicleTestSupport.h"

#include "../Utility/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>

// Radio pairing against two loopback "sysinfo" fakes: the vehicle computer at
// 127.0.0.2 and the radio box at 127.0.0.3, each on a port of its own.
namespace {

// A scripted "sysinfo" service: a JSON answer (or a status) per path, and
// answers to POSTs recorded.
class SysinfoFake
{
public:
    // Port 0 lets the system pick a free port, so runs do not collide; hostPort() tells which one
    // it was. The handler captures this, so the object must stay where it was built, which is why
    // the fixture holds it by pointer.
    explicit SysinfoFake(const QString& address)
        : server([this](const LoopbackHttpServer::Request& request) { return answer(request); }, QHostAddress(address), 0)
        , _address(address)
    {
    }

    QString hostPort() const { return QStringLiteral("%1:%2").arg(_address).arg(server.port()); }

    // Queues one more answer for the path. With "old" and then "new" set, the first request gets
    // "old" and each later one gets "new", because the last answer is never used up.
    void set(const QString& path, const QByteArray& body, int status = 200, int delayMs = 0)
    {
        _answers[QStringLiteral("/") + path].append({ status, body, delayMs });
    }

    // From now on this answer alone, for every request of the path.
    void replace(const QString& path, const QByteArray& body, int status = 200)
    {
        // Assigning a list of one drops whatever was still queued, so the next request already
        // sees the new answer.
        _answers[QStringLiteral("/") + path] = { { status, body, 0 } };
    }

    // Counts the requests that arrived, also those answered with 404 or an error status. The slash
    // is added here as in set(), so both take the path without it.
    int count(const QByteArray& method, const QString& path) const
    {
        int n = 0;
        for (const LoopbackHttpServer::Request& r : server.requests) {
            // The comparison is a bool, so it adds 1 for a match and 0 otherwise.
            n += r.method == method && r.path == QByteArray("/") + path.toLatin1();
        }
        return n;
    }

    LoopbackHttpServer server;

private:
    struct Answer { int status; QByteArray body; int delayMs; };

    // The request method is not looked at: a GET and a POST of one path draw from the same queue.
    // A path without a script gets 404.
    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request& request)
    {
        LoopbackHttpServer::Response response;
        // The index operator adds an empty list for an unknown path; that list still leads to the
        // 404 below.
        QList<Answer>& list = _answers[QString::fromLatin1(request.path)];
        if (list.isEmpty()) {
            response.status = 404;
            return response;
        }
        // The last answer stays for every later request.
        const Answer a = list.size() > 1 ? list.takeFirst() : list.first();
        response.status = a.status;
        response.body = a.body;
        response.delayMs = a.delayMs;
        return response;
    }

    QString _address;
    QHash<QString, QList<Answer>> _answers;
};

// Answers the manager's questions from plain members, so a case can change an address or switch
// the radio off at run time. Other settings go to the base class.
class PairingHost : public VehicleHost
{
public:
    PairingHost() { kestrum.setRawValue(true); }
    QString vehicleComputerAddress() override { return vehicle; }
    QString radioBoxAddress() override { return radioBox; }
    Fact* settingFact(Setting setting) override
    {
        // Hands out the address of a member, so the manager sees a later setRawValue() on it. The
        // host must therefore outlive the managers that use it.
        return setting == AutoConnectKestrum ? &kestrum : VehicleHost::settingFact(setting);
    }
    QString vehicle;
    QString radioBox;
    // The Kestrum radio setting, on unless a case switches it off.
    Fact kestrum { 0, QStringLiteral("autoConnectKestrum"), FactMetaData::Bool };
};

// No leading slash in these paths: the fake adds it when it stores and when it counts.
const QString kList = QStringLiteral("api/sysinfo/v1.0/radio_wired_status");
const QString kDevice = QStringLiteral("api/sysinfo/v1.0/device");
const QString kConfigA = QStringLiteral("api/sysinfo/v1.0/kestruma_config");
const QString kConfigB = QStringLiteral("api/sysinfo/v1.0/kestrumb_config");

using Status = PairingManager::PairingStatus;

} // namespace

// init() and cleanup() run around each test function and each data row, so scripts and request
// counts start empty. The host object lives for the whole run; init() resets its two addresses and
// its setting.
class PairingManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withVehicle_data();
    void withVehicle();
    void generalStatusPrecedence_data();
    void generalStatusPrecedence();
    void keySignature_data();
    void keySignature();
    void manualPairingWithoutVehicle();
    void pairWithEmptyListDoesNotStayPairing();
    void failedPairingPostIsAnError();
    void vehicleListReconcilesAndKeyIsTheVehicleUuid();
    void activeVehicleChangeDropsOldReplies();
    void radioBoxRetriesEndAtTheLimit();
    void nothingAskedWhileTheRadioIsOff();

private:
    QStringList names(PairingManager& manager) const;
    QStringList statuses(PairingManager& manager) const;
    // A live vehicle made active in the fixture, and a manager following it.
    PairingManager* startWithVehicle();

    std::unique_ptr<SysinfoFake> _vehicle;
    std::unique_ptr<SysinfoFake> _box;
    // Null unless the case called startWithVehicle(), hence the check in cleanup().
    std::unique_ptr<SinkVehicle> _sink;
    PairingHost _host;
};

// The servers come first, because the host addresses contain the ports they were given. A server
// that does not listen ends init() here and the case is not run.
void PairingManagerTest::init()
{
    _vehicle = std::make_unique<SysinfoFake>(QStringLiteral("127.0.0.2"));
    _box = std::make_unique<SysinfoFake>(QStringLiteral("127.0.0.3"));
    QVERIFY(_vehicle->server.isListening());
    QVERIFY(_box->server.isListening());
    _host.vehicle = _vehicle->hostPort();
    _host.radioBox = _box->hostPort();
    _host.kestrum.setRawValue(true);
    setVehicleHost(&_host);
}

// The vehicle goes first: a manager made by startWithVehicle() is a child inside its fixture and
// has to be gone before the host is detached and the servers close.
void PairingManagerTest::cleanup()
{
    if (_sink) {
        _sink->stop();
        _sink.reset();
    }
    setVehicleHost(nullptr);
    _vehicle.reset();
    _box.reset();
}

// Keeps the order of the manager's list, so a comparison also checks the sorting.
QStringList PairingManagerTest::names(PairingManager& manager) const
{
    QStringList list;
    for (int i = 0; i < manager.radiosPairingInfo()->count(); ++i) {
        list << manager.radiosPairingInfo()->value<RadioPairingInfo*>(i)->name();
    }
    return list;
}

QStringList PairingManagerTest::statuses(PairingManager& manager) const
{
    QStringList list;
    for (int i = 0; i < manager.radiosPairingInfo()->count(); ++i) {
        list << manager.radiosPairingInfo()->value<RadioPairingInfo*>(i)->pairingStatus();
    }
    return list;
}

// Returns null when the vehicle does not start, so callers check the pointer first. The returned
// manager belongs to the vehicle manager of the fixture and must not be deleted by the case.
PairingManager* PairingManagerTest::startWithVehicle()
{
    _sink = std::make_unique<SinkVehicle>();
    if (!_sink->start(QStringLiteral("pairing"), 7)) {
        return nullptr;
    }
    setVehicleHost(&_host);      // the fixture installed its own host
    WAIT_UNTIL(_sink->fixture->manager.activeVehicle() == _sink->vehicle, 2000);
    // Made as the vehicle manager makes it: its child, following its active vehicle.
    auto* manager = new PairingManager(&_sink->fixture->manager);
    // Called by name through the meta object. Manager and caller share a thread, so the slot has
    // run to its end when this returns, and a case may check its direct effects at once.
    QMetaObject::invokeMethod(manager, "onActiveVehicleChanged", Q_ARG(Vehicle*, _sink->vehicle));
    return manager;
}

// Each row gives the radio box's list and configuration, the vehicle's configuration, and the
// expected outcome. A radio counts as paired when the signatures from both sides are equal,
// whatever their value.
void PairingManagerTest::withVehicle_data()
{
    QTest::addColumn<QByteArray>("boxList");
    QTest::addColumn<QByteArray>("boxConfig");
    QTest::addColumn<int>("boxConfigStatus");
    QTest::addColumn<QByteArray>("vehicleConfig");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("general");

    // The vehicle reports both radios as true in this test, so the false for Kestrum-B here is
    // what keeps it out of the list.
    const QByteArray listA = R"({"Kestrum-A": true, "Kestrum-B": false})";
    QTest::newRow("same signature") << listA << QByteArray(R"({"enc_key_sig": "5f1a"})") << 200
                                    << QByteArray(R"({"enc_key_sig": "5f1a"})") << QStringList{ "Kestrum-A" }
                                    << QStringList{ "Paired" } << int(Status::PAIRED);
    QTest::newRow("different signatures") << listA << QByteArray(R"({"enc_key_sig": "5f1a"})") << 200
                                          << QByteArray(R"({"enc_key_sig": "77c0"})") << QStringList{ "Kestrum-A" }
                                          << QStringList{ "Unpaired" } << int(Status::UNPAIRED);
    // The two sides may differ in form: the box nests a number, the vehicle has a string at the
    // top. Both become the text 4711 and so match.
    QTest::newRow("nested and numeric") << listA << QByteArray(R"({"config": {"options": {"enc_key_sig": 4711}}})") << 200
                                        << QByteArray(R"({"enc_key_sig": "4711"})") << QStringList{ "Kestrum-A" }
                                        << QStringList{ "Paired" } << int(Status::PAIRED);
    // Two entries drop out for different reasons: "Other" is no supported name, and the number 1
    // is not accepted as true.
    QTest::newRow("unsupported name ignored") << QByteArray(R"({"Kestrum-A": true, "Other": true, "Kestrum-B": 1})")
                                              << QByteArray(R"({"enc_key_sig": "5f1a"})") << 200
                                              << QByteArray(R"({"enc_key_sig": "5f1a"})") << QStringList{ "Kestrum-A" }
                                              << QStringList{ "Paired" } << int(Status::PAIRED);
    // A failed read on the box side outranks the signature the vehicle did deliver.
    QTest::newRow("radio box configuration fails") << listA << QByteArray("{}") << 500
                                                   << QByteArray(R"({"enc_key_sig": "5f1a"})") << QStringList{ "Kestrum-A" }
                                                   << QStringList{ "Error" } << int(Status::ERROR);
    // A valid object without the signature and the broken JSON of the next row end in the same
    // status: the box has a signature, but there is nothing to compare it with.
    QTest::newRow("vehicle configuration without key") << listA << QByteArray(R"({"enc_key_sig": "5f1a"})") << 200
                                                       << QByteArray(R"({"other": 1})") << QStringList{ "Kestrum-A" }
                                                       << QStringList{ "No vehicle info" } << int(Status::NO_VEHICLE_INFO);
    QTest::newRow("malformed vehicle configuration") << listA << QByteArray(R"({"enc_key_sig": "5f1a"})") << 200
                                                     << QByteArray("{\"enc_key_sig\": ") << QStringList{ "Kestrum-A" }
                                                     << QStringList{ "No vehicle info" } << int(Status::NO_VEHICLE_INFO);
    // An array at the top gives no radios at all. The empty name list also selects the timed wait
    // in withVehicle().
    QTest::newRow("radio box list not an object") << QByteArray("[\"Kestrum-A\"]") << QByteArray() << 200 << QByteArray()
                                                  << QStringList() << QStringList() << int(Status::UNKNOWN);
}

void PairingManagerTest::withVehicle()
{
    QFETCH(QByteArray, boxList);
    QFETCH(QByteArray, boxConfig);
    QFETCH(int, boxConfigStatus);
    QFETCH(QByteArray, vehicleConfig);
    QFETCH(QStringList, names);
    QFETCH(QStringList, statuses);
    QFETCH(int, general);

    _box->set(kList, boxList);
    _box->set(kConfigA, boxConfig, boxConfigStatus);
    // True for both radios, so the box's list alone decides which radios are expected.
    _vehicle->set(kList, R"({"Kestrum-A": true, "Kestrum-B": true})");
    _vehicle->set(kConfigA, vehicleConfig);
    _vehicle->set(kDevice, R"({"uuid": "3c1e0b7e-91a4", "device": "vc"})");

    PairingManager* manager = startWithVehicle();
    QVERIFY(manager);
    // An empty list is also the state before any reply, so polling for it would pass at once. The
    // case waits for the request and then gives the reply 300 ms to be handled.
    if (names.isEmpty()) {
        QTRY_VERIFY(_box->count("GET", kList) >= 1);
        QTest::qWait(300);
    } else {
        // The fetched columns are locals with the same names as the helper functions, so the
        // helpers need this-> to be found.
        QTRY_COMPARE(this->statuses(*manager), statuses);
    }
    QCOMPARE(this->names(*manager), names);
    QTRY_COMPARE(int(manager->pairingStatus()), general);
}

// The rows give the ranking: error, unpaired, no vehicle info, manually paired. PAIRED is reported
// when both radios are paired; a paired radio next to an unknown or pairing one gives UNKNOWN. The
// stronger status sits on radio A in the first row and on B in the next three, so position does
// not matter.
void PairingManagerTest::generalStatusPrecedence_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("general");
    QTest::newRow("error wins over paired") << int(Status::ERROR) << int(Status::PAIRED) << int(Status::ERROR);
    QTest::newRow("unpaired over no info") << int(Status::NO_VEHICLE_INFO) << int(Status::UNPAIRED) << int(Status::UNPAIRED);
    QTest::newRow("no info over manual") << int(Status::MANUALLY_PAIRED) << int(Status::NO_VEHICLE_INFO)
                                         << int(Status::NO_VEHICLE_INFO);
    QTest::newRow("manual over paired") << int(Status::PAIRED) << int(Status::MANUALLY_PAIRED) << int(Status::MANUALLY_PAIRED);
    QTest::newRow("paired and unknown") << int(Status::PAIRED) << int(Status::UNKNOWN) << int(Status::UNKNOWN);
    QTest::newRow("paired and pairing") << int(Status::PAIRED) << int(Status::PAIRING) << int(Status::UNKNOWN);
    QTest::newRow("both paired") << int(Status::PAIRED) << int(Status::PAIRED) << int(Status::PAIRED);
}

// Sets the two radio statuses by hand and has the manager work out the general one, with no server
// involved.
void PairingManagerTest::generalStatusPrecedence()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, general);
    _host.radioBox.clear();        // nothing is asked: the radios are set directly
    PairingManager manager(nullptr);
    // B is added before A, yet the list below reads A, B: it is ordered by name, not by insertion.
    // A second A and the unsupported name C are refused with false.
    QVERIFY(manager.addRadio(QStringLiteral("Kestrum-B")));
    QVERIFY(manager.addRadio(QStringLiteral("Kestrum-A")));
    QVERIFY(!manager.addRadio(QStringLiteral("Kestrum-A")));
    QVERIFY(!manager.addRadio(QStringLiteral("Kestrum-C")));
    QCOMPARE(names(manager), (QStringList{ "Kestrum-A", "Kestrum-B" }));
    manager._radios.value(QStringLiteral("Kestrum-A"))->setPairingStatusEnum(Status(a));
    manager._radios.value(QStringLiteral("Kestrum-B"))->setPairingStatusEnum(Status(b));
    manager.updatePairingStatus();
    QCOMPARE(int(manager.pairingStatus()), general);
}

// The present column separates "no signature found" from "found but empty".
void PairingManagerTest::keySignature_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("key");
    QTest::newRow("top level") << QByteArray(R"({"enc_key_sig": "ab12"})") << true << "ab12";
    // With both places filled, the nested value "n" is ignored.
    QTest::newRow("top level wins") << QByteArray(R"({"enc_key_sig": "top", "config": {"options": {"enc_key_sig": "n"}}})")
                                    << true << "top";
    QTest::newRow("nested") << QByteArray(R"({"config": {"options": {"enc_key_sig": "n"}}})") << true << "n";
    QTest::newRow("number") << QByteArray(R"({"enc_key_sig": 4711})") << true << "4711";
    // A null value still counts as present and gives an empty text, unlike the missing key in the
    // next row.
    QTest::newRow("null") << QByteArray(R"({"enc_key_sig": null})") << true << "";
    QTest::newRow("absent") << QByteArray(R"({"config": {"options": {}}})") << false << "";
    QTest::newRow("array document") << QByteArray("[1]") << false << "";
}

void PairingManagerTest::keySignature()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(QString, key);
    const std::optional<QString> found = PairingManager::extractEncryptionKey(QJsonDocument::fromJson(json));
    QCOMPARE(found.has_value(), present);
    // An empty optional must not be dereferenced; rows without a signature leave the key column
    // unchecked.
    if (present) {
        QCOMPARE(*found, key);
    }
}

// No vehicle: only the radio box is read. Typing the key and pairing makes the
// radio "Manually paired"; another key turns it back without any request.
void PairingManagerTest::manualPairingWithoutVehicle()
{
    _box->set(kList, R"({"Kestrum-A": true})");
    // The first read of the configuration takes "old". Whatever asks this path afterwards, the
    // POST included, gets "new".
    _box->set(kConfigA, R"({"enc_key_sig": "old"})");
    _box->set(kConfigA, R"({"enc_key_sig": "new"})");
    PairingManager manager(nullptr);
    QTRY_COMPARE(statuses(manager), QStringList{ "No vehicle info" });
    QCOMPARE(manager.pairingStatus(), Status::NO_VEHICLE_INFO);
    QCOMPARE(_vehicle->server.requests.size(), 0);

    QSignalSpy keySpy(&manager, &PairingManager::encryptionKeyChanged);
    manager.setEncryptionKey(QStringLiteral("s3cret-key"));
    // The second call passes the same key and must not signal again, so the spy counts 1.
    manager.setEncryptionKey(QStringLiteral("s3cret-key"));
    QCOMPARE(keySpy.count(), 1);

    QSignalSpy statusSpy(&manager, &PairingManager::pairingStatusChanged);
    manager.pair();
    // No polling here: pair() itself sets the general status and the radio's status before any
    // reply can arrive.
    QCOMPARE(manager.pairingStatus(), Status::PAIRING);
    QCOMPARE(statuses(manager), QStringList{ "Pairing" });
    QTRY_COMPARE(manager.pairingStatus(), Status::MANUALLY_PAIRED);
    QCOMPARE(statuses(manager), QStringList{ "Manually paired" });

    QCOMPARE(_box->count("POST", kConfigA), 1);
    const LoopbackHttpServer::Request* post = nullptr;
    for (const auto& r : _box->server.requests) {
        if (r.method == "POST") {
            // Points into the server's request list, so it may be used only until the event loop
            // runs again and the list can grow.
            post = &r;
        }
    }
    QVERIFY(post);
    // Compared byte for byte: Qt's indented JSON form with four spaces and a closing line break. A
    // switch to the compact form would fail here.
    QCOMPARE(post->body, QByteArray("{\n    \"encryption_key\": \"s3cret-key\"\n}\n"));
    QCOMPARE(post->headers.value("content-type"), QByteArray("application/json"));

    // Remembers the count, so that the wait below can show that the key change sent nothing, on
    // either method or path.
    const int requests = _box->server.requests.size();
    manager.setEncryptionKey(QStringLiteral("other"));
    QCOMPARE(manager.pairingStatus(), Status::NO_VEHICLE_INFO);
    QCOMPARE(statuses(manager), QStringList{ "No vehicle info" });
    QTest::qWait(100);
    QCOMPARE(_box->server.requests.size(), requests);
}

// Nothing to pair: the status must not stay at PAIRING (busy for ever).
void PairingManagerTest::pairWithEmptyListDoesNotStayPairing()
{
    _box->set(kList, R"({"Kestrum-A": false})");
    PairingManager manager(nullptr);
    // The count shows only that the request arrived; the 100 ms after it leave time for the reply
    // to be read. Without them the list would be empty for the wrong reason.
    QTRY_COMPARE(_box->count("GET", kList), 1);
    QTest::qWait(100);
    QVERIFY(names(manager).isEmpty());
    manager.pair();
    QCOMPARE(manager.pairingStatus(), Status::UNKNOWN);
    QCOMPARE(_box->count("POST", kConfigA) + _box->count("POST", kConfigB), 0);
}

void PairingManagerTest::failedPairingPostIsAnError()
{
    _box->set(kList, R"({"Kestrum-A": true, "Kestrum-B": true})");
    _box->set(kConfigA, R"({"enc_key_sig": "x"})");
    _box->set(kConfigB, R"({"enc_key_sig": "x"})");
    PairingManager manager(nullptr);
    // Both configurations must have been read before radio B's answer is replaced, or B would
    // already fail during discovery and not in pair().
    QTRY_COMPARE(statuses(manager), (QStringList{ "No vehicle info", "No vehicle info" }));
    manager.setEncryptionKey(QStringLiteral("k"));
    // From now on every request of radio B's configuration fails, the POST too.
    _box->replace(kConfigB, "{}", 503);
    manager.pair();
    QTRY_COMPARE(manager.pairingStatus(), Status::ERROR);
    // One radio's failure does not undo the other: A keeps its manual pairing while the general
    // status takes the error.
    QCOMPARE(statuses(manager), (QStringList{ "Manually paired", "Error" }));
}

// The vehicle first reports one of the radio box's two radios, then both: the
// list follows, and a changed list fetches the vehicle's identity, whose uuid
// becomes the key (the vehicle side uses it as its radio key).
void PairingManagerTest::vehicleListReconcilesAndKeyIsTheVehicleUuid()
{
    _box->set(kList, R"({"Kestrum-A": true, "Kestrum-B": true})");
    _box->set(kConfigA, R"({"enc_key_sig": "a"})");
    _box->set(kConfigB, R"({"enc_key_sig": "b"})");
    // The first poll gets the list without B; the second list then stays for all later polls. The
    // box has both radios from the start, so B can join only through the vehicle.
    _vehicle->set(kList, R"({"Kestrum-A": true, "Kestrum-B": false})");
    _vehicle->set(kList, R"({"Kestrum-A": true, "Kestrum-B": true})");
    _vehicle->set(kConfigA, R"({"enc_key_sig": "a"})");
    _vehicle->set(kConfigB, R"({"enc_key_sig": "b"})");
    _vehicle->set(kDevice, R"({"uuid": "3c1e0b7e-91a4", "device": "vc", "release": "2.4.0"})");

    PairingManager* manager = startWithVehicle();
    QVERIFY(manager);
    QTRY_COMPARE(names(*manager), QStringList{ "Kestrum-A" });
    // The longer limit leaves room for the manager to ask the vehicle a second time.
    QTRY_COMPARE_WITH_TIMEOUT(names(*manager), (QStringList{ "Kestrum-A", "Kestrum-B" }), 4000);
    // The key comes with a reply of its own, later than the list, so it is polled separately.
    QTRY_COMPARE(manager->encryptionKey(), QStringLiteral("3c1e0b7e-91a4"));
    QTRY_COMPARE(statuses(*manager), (QStringList{ "Paired", "Paired" }));
    QCOMPARE(manager->pairingStatus(), Status::PAIRED);
    QVERIFY(_vehicle->count("GET", kDevice) >= 1);
}

void PairingManagerTest::activeVehicleChangeDropsOldReplies()
{
    // The two answers name different radios, so the resulting list tells which reply was used.
    _box->set(kList, R"({"Kestrum-B": true})", 200, 600);    // the first activation's answer comes late
    _box->set(kList, R"({"Kestrum-A": true})");
    _box->set(kConfigA, R"({"enc_key_sig": "a"})");
    PairingManager manager(nullptr);
    // The first request must have taken the slow answer before discovery restarts; otherwise the
    // second one could draw it.
    QTRY_COMPARE(_box->count("GET", kList), 1);
    QMetaObject::invokeMethod(&manager, "onActiveVehicleChanged", Q_ARG(Vehicle*, nullptr));
    QTRY_COMPARE(names(manager), QStringList{ "Kestrum-A" });
    // 900 ms is longer than the 600 ms delay, so the late reply has had its time and would have
    // brought in Kestrum-B.
    QTest::qWait(900);
    QCOMPARE(names(manager), QStringList{ "Kestrum-A" });
}

void PairingManagerTest::radioBoxRetriesEndAtTheLimit()
{
    // The host still names the old port, so the manager does send its requests and each is
    // refused.
    _box.reset();              // nothing listens there: every request is refused
    PairingManager manager(nullptr);
    QTRY_COMPARE(manager._radioBoxAttempts, 1u);
    QTRY_VERIFY(manager._radioBoxRetryTimer.isActive());
    QCOMPARE(manager._radioBoxRetryTimer.interval(), 5000);

    // The 120th failure starts no further attempt.
    manager._radioBoxRetryTimer.stop();
    // Getting there by waiting would take 119 pauses of 5 s, 595 s in all, so the count is set by
    // hand. The pending retry was stopped first, or it could add an attempt of its own.
    manager._radioBoxAttempts = 119;
    manager.requestRadioBoxRadios();
    // Time for the refusal to be handled; only then does an idle timer show that no retry was
    // planned.
    QTest::qWait(300);
    QCOMPARE(manager._radioBoxAttempts, 120u);
    QVERIFY(!manager._radioBoxRetryTimer.isActive());
}

// With the Kestrum radio switched off nothing is asked, also not after a change of the
// active vehicle; switched on, discovery starts for the active vehicle; switched off
// again, the retries end.
void PairingManagerTest::nothingAskedWhileTheRadioIsOff()
{
    // init() switched the radio on, so this has to come before the manager is made.
    _host.kestrum.setRawValue(false);
    // A failing list makes the manager plan a retry once it is on; switching off must then cancel
    // that retry.
    _box->set(kList, "{}", 500);
    PairingManager* manager = startWithVehicle();
    QVERIFY(manager);
    QCOMPARE(manager->_radioBoxAttempts, 0u);
    QCOMPARE(manager->_vehicleRadiosAttempts, 0u);
    QCOMPARE(manager->_vehicleInfoAttempts, 0u);
    QVERIFY(!manager->_radioBoxRetryTimer.isActive());
    QCOMPARE(manager->pairingStatus(), Status::UNKNOWN);

    // On: the radio box is asked, and asked again after its failure.
    _host.kestrum.setRawValue(true);
    QTRY_COMPARE(_box->count("GET", kList), 1);
    // The active vehicle was noted while the radio was off, so switching on needs no new vehicle
    // signal.
    QCOMPARE(manager->_activeVehicle, _sink->vehicle);
    QTRY_VERIFY(manager->_radioBoxRetryTimer.isActive());

    // Off: the retry is gone and nothing more is asked.
    _host.kestrum.setRawValue(false);
    QVERIFY(!manager->_radioBoxRetryTimer.isActive());
    // Checked right after the setting changes, without polling: the stop takes effect within
    // setRawValue(), and the count goes back to 0.
    QCOMPARE(manager->_radioBoxAttempts, 0u);
    QCOMPARE(manager->_activeVehicle, _sink->vehicle);
    QMetaObject::invokeMethod(manager, "onActiveVehicleChanged", Q_ARG(Vehicle*, _sink->vehicle));
    QCOMPARE(manager->_radioBoxAttempts, 0u);
    QVERIFY(!manager->_radioBoxRetryTimer.isActive());

    // On again: discovery starts from its first attempt and goes on to the vehicle.
    _box->replace(kList, R"({"Kestrum-A": true})");
    _vehicle->set(kList, R"({"Kestrum-A": true})");
    _host.kestrum.setRawValue(true);
    // One request from the first time on and one from now. A retry that had survived the
    // switch-off would show up as a third.
    QTRY_COMPARE(_box->count("GET", kList), 2);
    QTRY_COMPARE(names(*manager), QStringList { "Kestrum-A" });
    QTRY_VERIFY(_vehicle->count("GET", kList) >= 1);
    // The successful request counts as an attempt too. It reads 1 and not 2 because switching off
    // had reset the count.
    QCOMPARE(manager->_radioBoxAttempts, 1u);
}

QTEST_GUILESS_MAIN(PairingManagerTest)
#include "tst_PairingManager.moc"
