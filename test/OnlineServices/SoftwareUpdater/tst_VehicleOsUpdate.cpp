#include "CheckerUpdate.h"
#include "NginxFileServer.h"
#include "SoftwareUpdateEnvironment.h"
#include "SoftwareUpdateManager.h"
#include "TarvexonOsCheckerUpdate.h"
#include "TarvexonOsUpdater.h"
#include "UpdateFakes.h"
#include "Utility/KelvraEndPoint.h"
#include "Utility/VehicleTlsTrust.h"
#include "VehicleTestSupport.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

// The update of the vehicle's operating system against its stand-ins: a fake
// vehicle (MAVLink over UDP from 127.0.0.2) whose computer serves its device
// information and local updater on port 80 of that address (and over HTTPS on port
// 443, with a self-signed certificate made by the openssl tool), the cloud's software
// service on a loopback port, and an nginx serving the image. Ports 80 and 443 need
// the test's own network namespace.
namespace {

const QString kVehicleAddress = QStringLiteral("127.0.0.2");

// Builds one answer to a status poll. The byte counts are left out while total is negative;
// status(0, "UPLOADING", 200, 50) reports 50 of 200, which the updater shows as 25 percent.
QByteArray status(int value, const char* key, int total = -1, int done = -1)
{
    QJsonObject object{ { "status", value }, { "status_key", key } };
    if (total >= 0) {
        object.insert("total_bytes", total);
        object.insert("downloaded_bytes", done);
    }
    return QJsonDocument(object).toJson();
}

QString md5Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

class VehicleOsUpdateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: initTestCase() and cleanupTestCase() once around the whole
    // run, init() and cleanup() around every row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void checkResults_data();
    void checkResults();
    void checkRequestsAndEscapedUrn();
    void incompleteIdentityIsAskedFourTimes();
    void installsAndFollowsTheVehicle();
    void installFailures_data();
    void installFailures();
    void anySuccessCodeAnswersTheUpload_data();
    void anySuccessCodeAnswersTheUpload();
    void earlierUpdatesStatusDoesNotEndTheNext();
    void slowStatusAnswersAreAllRead();
    void refusedInstallInput();
    void advancedModeGate_data();
    void advancedModeGate();
    void tokenChannel_data();
    void tokenChannel();
    void downloadVerifyAndInstall_data();
    void downloadVerifyAndInstall();
    void downloadAndInstallSkipsDownloaded();
    void corruptDownloadIsNeverInstalled();
    void staleCachedPackageDoesNotBlock();
    void offlineInstallsOnlyANewerCachedPackage();

private:
    // Returns null when the vehicle's identity does not arrive in time, so callers check the
    // pointer first.
    std::unique_ptr<TarvexonOsCheckerUpdate> checkerWithIdentity();
    // Returns null when the manager refuses the software. The pointer is only borrowed: the
    // component goes away with the manager in cleanup().
    SoftwareUpdateComponent* addComponent(quint64 id);
    static TarvexonOsUpdater* installerOf(SoftwareUpdateComponent* component);
    // An image file of these bytes in dir; its path (empty when it could not be written).
    static QString _writeImage(const QTemporaryDir& dir, const QByteArray& bytes);

    std::unique_ptr<VehicleFixture> _fixture;
    std::unique_ptr<FakeVehicle> _vehicle;
    std::unique_ptr<FakeVehicleComputer> _computer;
    std::unique_ptr<FakeSoftwareCloud> _cloud;
    std::unique_ptr<NginxFileServer> _nginx;
    std::unique_ptr<QTemporaryDir> _updates;
    std::unique_ptr<SoftwareUpdateManager> _manager;
    // The image that is served, uploaded and compared; filled once in initTestCase() and not
    // changed afterwards.
    QByteArray _image;
    // Counts up over the whole run, so no two components get the same id through it, not even in
    // different rows.
    quint64 _nextId = 100;
    // The certificate the vehicle computer serves over HTTPS, and another one.
    QTemporaryDir _certificates;
    QSslCertificate _certA;
    QSslKey _keyA;
    QSslCertificate _certB;
    QSslKey _keyB;
    // True once the computer serves HTTPS with _certA. Rows that need a verified channel skip
    // themselves while it is false; the others run all the same.
    bool _tls = false;
};

QString VehicleOsUpdateTest::_writeImage(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("image.tar"));
    QFile file(path);
    // The path is returned only if every byte was accepted. The local QFile closes on return, so
    // the caller sees the whole image. The name is fixed, so a second call with the same folder
    // overwrites the first image.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

void VehicleOsUpdateTest::initTestCase()
{
    _fixture = std::make_unique<VehicleFixture>();
    _computer = std::make_unique<FakeVehicleComputer>(kVehicleAddress);
    if (!_computer->isListening()) {
        QSKIP("Port 80 on 127.0.0.2 is not available (the test runs in a network namespace of its own)");
    }
    // The conditions are tried from left to right and the first failure ends the chain, leaving
    // _tls false. Only _certA is ever served; _certB exists to be pinned as the wrong one.
    if (QSslSocket::supportsSsl() && _certificates.isValid()
        && LoopbackHttpsServer::makeCertificate(_certificates.path(), QStringLiteral("vehicle-a"), &_certA, &_keyA)
        && LoopbackHttpsServer::makeCertificate(_certificates.path(), QStringLiteral("vehicle-b"), &_certB, &_keyB)) {
        QVERIFY2(_computer->serveTls(_certA, _keyA), "port 443 on 127.0.0.2");
        _tls = true;
    }
    _cloud = std::make_unique<FakeSoftwareCloud>();
    QSettings settings;
    // The cloud's address is taken from the settings. They are written before any checker exists,
    // and the comparison below confirms that requests will go to the loopback service.
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->apiBaseUrl());
    settings.sync();
    QCOMPARE(KelvraEndPoint::getCurrentConfig().apiBaseUrl, _cloud->apiBaseUrl());

    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    // The environment is a singleton that outlives the fixture, so this pointer has to be taken
    // back in cleanupTestCase() before the fixture goes.
    environment->setMultiVehicleManager(&_fixture->manager);
    environment->setNetworkAccessManager(QSharedPointer<QNetworkAccessManager>::create());
    environment->setWiredVehicleAddress(kVehicleAddress);

    _vehicle = std::make_unique<FakeVehicle>(41, 1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(_fixture->connectVehicle(*_vehicle, QStringLiteral("vehicle"), false, kVehicleAddress));
    _vehicle->startHeartbeats(200);
    QVERIFY(_fixture->waitForVehicle(41, 15000));
    // The vehicle is known from its heartbeats before its address necessarily is; tests that
    // derive the computer's URL from the address must not start earlier.
    QTRY_VERIFY_WITH_TIMEOUT(!SoftwareUpdateEnvironment::vehicleAddress(_fixture->manager.activeVehicle()).isEmpty(), 15000);
    QCOMPARE(SoftwareUpdateEnvironment::vehicleAddress(_fixture->manager.activeVehicle()), kVehicleAddress);

    // 31 is odd, so every run of 256 bytes holds each byte value once, zero and line breaks among
    // them. Code that treated the image as text or stopped at a zero byte would damage it visibly.
    for (int i = 0; i < 200000; ++i) {
        _image.append(char(i * 31 + 7));
    }
}

void VehicleOsUpdateTest::init()
{
    // Repeated here for every row, because the tests below use the computer without checking it.
    if (!_computer || !_computer->isListening()) {
        QSKIP("No vehicle computer stand-in");
    }
    _updates = std::make_unique<QTemporaryDir>();
    QVERIFY(_updates->isValid());
    SoftwareUpdateEnvironment* environment = SoftwareUpdateEnvironment::instance();
    // These settings live in the singleton and would carry over from the row before: offline mode,
    // a login object, or an updates folder that no longer exists.
    environment->setUpdatesFolder(_updates->path());
    environment->setInternetAvailable(true);
    environment->setAdvancedModeLogin(nullptr);
    _computer->clearRequests();
    // Certificate pins are kept by a singleton as well. Forgetting the vehicle's pin makes each
    // row start with nothing pinned.
    VehicleTlsTrust::instance()->forget(kVehicleAddress);
    VehicleTlsTrust::instance()->setTrustOnFirstUse(true);
    _computer->deviceReply = FakeVehicleComputer::device();
    _computer->uploadStatus = 200;
    // A test that installs something fills in its own list of statuses; the default is none.
    _computer->statuses.clear();
    _computer->uploaded = false;
    _computer->uploadDelayMs = 0;
    _computer->statusDelayMs = 0;
    _cloud->server.requests.clear();
    _cloud->checkStatus = 200;
    // By default there is no update. A test that wants one sets checkReply and also downloadReply,
    // which is not reset here.
    _cloud->checkReply = "{\"updateAvailable\": false}";
    _cloud->downloadStatus = 200;
    // Made last, so that whatever it takes from the environment is already that of the new row.
    _manager = std::make_unique<SoftwareUpdateManager>();
}

void VehicleOsUpdateTest::cleanup()
{
    // The order matters: the manager goes first, then the event loop runs the pending deletions,
    // and only then is the folder removed that the components may still use.
    _manager.reset();
    QTest::qWait(20); // components are deleted later
    _updates.reset();
}

void VehicleOsUpdateTest::cleanupTestCase()
{
    // Both pointers in the singleton are cleared first, so nothing can reach the fixture's manager
    // once it is destroyed. Resetting members that were never filled does nothing, which covers a
    // run that was skipped early.
    SoftwareUpdateEnvironment::instance()->setMultiVehicleManager(nullptr);
    SoftwareUpdateEnvironment::instance()->setNetworkAccessManager({});
    _nginx.reset();
    // The vehicle stops before the fixture that holds its connection.
    _vehicle.reset();
    _fixture.reset();
}

std::unique_ptr<TarvexonOsCheckerUpdate> VehicleOsUpdateTest::checkerWithIdentity()
{
    auto checker = std::make_unique<TarvexonOsCheckerUpdate>(nullptr);
    // A new checker asks for the identity on its own, and the answer comes through the event loop,
    // so a spy made right after construction still catches it.
    QSignalSpy identity(checker.get(), &CheckerUpdate::requestInfoVehicleFinished);
    if (!identity.wait(10000)) {
        // QVERIFY cannot be used in a function with a return value, as it leaves with a plain
        // return; the helpers report failure through what they return instead.
        return nullptr;
    }
    return checker;
}

SoftwareUpdateComponent* VehicleOsUpdateTest::addComponent(quint64 id)
{
    if (!_manager->addSoftware(SoftwareType::Type::TarvexonOs, id, QJsonObject())) {
        return nullptr;
    }
    // The manager is new in every row, so the first component is the one just added.
    auto* component = _manager->components().first();
    if (TarvexonOsUpdater* installer = installerOf(component)) {
        // Polling every 20 ms keeps the tests short.
        installer->setStatusInterval(20);
    }
    return component;
}

TarvexonOsUpdater* VehicleOsUpdateTest::installerOf(SoftwareUpdateComponent* component)
{
    // Gives null if the component's updater is of another type.
    return qobject_cast<TarvexonOsUpdater*>(component->softwareUpdater());
}

void VehicleOsUpdateTest::checkResults_data()
{
    QTest::addColumn<int>("checkStatus");
    QTest::addColumn<QByteArray>("checkReply");
    QTest::addColumn<QByteArray>("downloadReply");
    QTest::addColumn<CheckerUpdate::Result>("result");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("newVersion");
    QTest::addColumn<double>("sizeMb");
    QTest::addColumn<QString>("downloadUrl");

    // Nothing listens for this address and nothing is fetched from it; checkResults() only
    // compares the text.
    const QByteArray address = FakeSoftwareCloud::downloadAddress(QStringLiteral("http://127.0.0.1:9/image.bin"));
    using R = CheckerUpdate::Result;
    QTest::newRow("no update") << 200 << QByteArray("{\"updateAvailable\": false}") << address << R::NotUpdateAvailable
                               << false << "" << 0.0 << "";
    // The v in front is dropped from the version. The size comes as text and is beyond 32 bits:
    // 5000000000 bytes are 5000 MB.
    QTest::newRow("5 GB update") << 200 << FakeSoftwareCloud::update("v2.4.0", "5000000000", md5Of("x")) << address
                                 << R::UpdateAvailable << true << "2.4.0" << 5000.0 << "http://127.0.0.1:9/image.bin";
    // 1999999 bytes are 1.99 million, cut down to 1 MB.
    QTest::newRow("sizes in whole MB") << 200 << FakeSoftwareCloud::update("2.4", "1999999", md5Of("x")) << address
                                       << R::UpdateAvailable << true << "2.4" << 1.0 << "http://127.0.0.1:9/image.bin";
    // Only a lower-case v is taken off. V2.4.0 does not read as a version, so newVersion stays
    // empty while the update still counts as available.
    QTest::newRow("upper-case V") << 200 << FakeSoftwareCloud::update("V2.4.0", "1000000", md5Of("x")) << address
                                  << R::UpdateAvailable << true << "" << 1.0 << "http://127.0.0.1:9/image.bin";
    QByteArray numberSize = FakeSoftwareCloud::update("2.4.0", "0", md5Of("x"));
    // Turns the quoted size into a bare number. Only a text is read as the size, so the row
    // expects 0.0 MB and not 3.0, and the update stays available.
    numberSize.replace("\"fileSizeBytes\": \"0\"", "\"fileSizeBytes\": 3000000");
    QTest::newRow("size as a number") << 200 << numberSize << address << R::UpdateAvailable << true << "2.4.0" << 0.0
                                      << "http://127.0.0.1:9/image.bin";
    // Without its download address an update is not available.
    QTest::newRow("no download address") << 200 << FakeSoftwareCloud::update("2.4.0", "1000000", md5Of("x"))
                                         << QByteArray("{}") << R::Error << false << "2.4.0" << 1.0 << "";
    // Without an urn there is nothing to ask a download address for; the check ends before version
    // and size are taken over.
    QTest::newRow("empty urn") << 200 << FakeSoftwareCloud::update("2.4.0", "1000000", md5Of("x"), QString()) << address
                               << R::Error << false << "" << 0.0 << "";
    // A missing flag is an error and is not read as "no update".
    QTest::newRow("missing flag") << 200 << QByteArray("{\"urn\": \"u\"}") << address << R::Error << false << "" << 0.0 << "";
    QTest::newRow("not json") << 200 << QByteArray("<html>") << address << R::Error << false << "" << 0.0 << "";
    // The body describes a proper update, but with status 500 none of it may be used.
    QTest::newRow("server error") << 500 << FakeSoftwareCloud::update("2.4.0", "1000000", md5Of("x")) << address
                                  << R::Error << false << "" << 0.0 << "";
}

void VehicleOsUpdateTest::checkResults()
{
    QFETCH(int, checkStatus);
    QFETCH(QByteArray, checkReply);
    QFETCH(QByteArray, downloadReply);
    QFETCH(CheckerUpdate::Result, result);
    QFETCH(bool, available);
    QFETCH(QString, newVersion);
    QFETCH(double, sizeMb);
    QFETCH(QString, downloadUrl);
    _cloud->checkStatus = checkStatus;
    _cloud->checkReply = checkReply;
    _cloud->downloadReply = downloadReply;
    auto checker = checkerWithIdentity();
    QVERIFY(checker);
    // This is the version in the default identity of the vehicle computer, which init() restores.
    QCOMPARE(checker->currentVersion(), QStringLiteral("2.3.0"));
    QSignalSpy finished(checker.get(), &CheckerUpdate::checkUpdateFinished);
    QSignalSpy availableChanged(checker.get(), &CheckerUpdate::updateAvailableChanged);
    checker->checkUpdate();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<CheckerUpdate::Result>(), result);
    QCOMPARE(checker->updateAvailable(), available);
    // The change is signalled once when an update turns up, and not at all when the value stays
    // false.
    QCOMPARE(availableChanged.size(), available ? 1 : 0);
    QCOMPARE(checker->newVersion(), newVersion);
    QCOMPARE(checker->updateSizeMb(), sizeMb);
    QCOMPARE(checker->downloadUrl().toString(), downloadUrl);
    if (available) {
        QCOMPARE(checker->warrantyDate(), QStringLiteral("03-31-2025"));
        QCOMPARE(checker->checksumMd5(), md5Of("x"));
        QCOMPARE(checker->vehicleModel(), QStringLiteral("KS1"));
        // Found once, later checks answer at once without asking the cloud.
        const int asked = _cloud->server.requests.size();
        // The result is compared right after the call with no wait: it is emitted from within
        // checkUpdate(), and the unchanged request count shows that the cloud was left alone.
        checker->checkUpdate();
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).value<CheckerUpdate::Result>(), CheckerUpdate::Result::UpdateAvailable);
        QCOMPARE(_cloud->server.requests.size(), asked);
        // Completing the update moves the new version to the current one and empties the rest, so
        // the checker no longer offers what is already installed.
        checker->updateCompleted();
        QCOMPARE(checker->currentVersion(), newVersion);
        QVERIFY(checker->newVersion().isEmpty());
        QVERIFY(!checker->updateAvailable());
        QVERIFY(checker->downloadUrl().isEmpty());
    }
}

void VehicleOsUpdateTest::checkRequestsAndEscapedUrn()
{
    // The version is what follows the last colon of the release, here with a space and an
    // ampersand in it.
    _computer->deviceReply = FakeVehicleComputer::device(QStringLiteral("os:main:2.3 rc&1"));
    // Slashes, a question mark and a hash would each change the meaning of the request if the urn
    // were put into the URL unescaped.
    _cloud->checkReply = FakeSoftwareCloud::update("2.4.0", "1000000", md5Of("x"), QStringLiteral("a/../b?c#d"));
    _cloud->downloadReply = FakeSoftwareCloud::downloadAddress(QStringLiteral("http://127.0.0.1:9/i"));
    auto checker = checkerWithIdentity();
    QVERIFY(checker);
    QCOMPARE(checker->currentVersion(), QStringLiteral("2.3 rc&1"));
    QCOMPARE(checker->vehicleBaseUrl(), QUrl(QStringLiteral("http://127.0.0.2/api/sysinfo/v1.0/")));
    QSignalSpy finished(checker.get(), &CheckerUpdate::checkUpdateFinished);
    checker->checkUpdate();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).value<CheckerUpdate::Result>(), CheckerUpdate::Result::UpdateAvailable);
    // Exactly two requests: the check itself, then the question for the download address.
    QCOMPARE(_cloud->server.requests.size(), 2);
    const QByteArray check = _cloud->server.requests.at(0).path;
    // The start is compared up to 2.3 and the end from rc on, which leaves open how the space
    // between them is encoded. The ampersand must be %26, or it would begin a new query parameter.
    QVERIFY2(check.startsWith("/api/software/check-update?type=firmware&device=kestrel&uuid=U-1&fcid=FC-1&release=os:main:2.3"), check);
    QVERIFY2(check.endsWith("rc%261"), check);
    QVERIFY(!_cloud->server.requests.at(0).headers.contains("authorization"));
    // The slashes become %2F, so the urn stays a single path segment and its two dots cannot climb
    // to another path.
    QCOMPARE(_cloud->server.requests.at(1).path, QByteArray("/api/software/a%2F..%2Fb%3Fc%23d/download?action=url"));
}

void VehicleOsUpdateTest::incompleteIdentityIsAskedFourTimes()
{
    QJsonObject device = QJsonDocument::fromJson(FakeVehicleComputer::device()).object();
    device.insert("fcid", 7); // not a text: empty
    _computer->deviceReply = QJsonDocument(device).toJson();
    auto checker = checkerWithIdentity();
    QVERIFY(checker);
    QVERIFY(checker->fcid().isEmpty());
    QSignalSpy finished(checker.get(), &CheckerUpdate::checkUpdateFinished);
    QSignalSpy identity(checker.get(), &CheckerUpdate::requestInfoVehicleFinished);
    // The checker has already asked for the identity when it was created, so the requests are
    // counted from here.
    const int before = _computer->requestsTo("/api/sysinfo/v1.0/device").size();
    for (int i = 0; i < 4; ++i) {
        // With a field missing, a check asks the vehicle again instead of the cloud. Four such
        // checks each end in a new identity answer and in no result.
        checker->checkUpdate();
        QVERIFY(identity.wait(10000));
    }
    QVERIFY(finished.isEmpty());
    // The fifth check gives up at once, inside the call, without a fifth question to the vehicle
    // and without any request to the cloud.
    checker->checkUpdate();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<CheckerUpdate::Result>(), CheckerUpdate::Result::MissingInformation);
    QCOMPARE(_computer->requestsTo("/api/sysinfo/v1.0/device").size(), before + 4);
    QVERIFY(_cloud->server.requests.isEmpty());

    // A stored identity without a hash fills in what the vehicle left out.
    checker->setCachedVehicleInfo(QJsonObject{ { "release", "os:2.3.0" }, { "uuid", "U-1" }, { "fcid", "FC-9" }, { "device", "d" } });
    // Only the field the vehicle left empty matters here: the number 7 was not taken as an fcid,
    // so the stored FC-9 fills the gap and the next check can go ahead.
    QCOMPARE(checker->fcid(), QStringLiteral("FC-9"));
    checker->checkUpdate();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.last().at(0).value<CheckerUpdate::Result>(), CheckerUpdate::Result::NotUpdateAvailable);
}

void VehicleOsUpdateTest::installsAndFollowsTheVehicle()
{
    QTemporaryDir images;
    const QString path = images.filePath(QStringLiteral("image-2.4.tar"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(_image);
    file.close();
    // INSTALLED already carries status 1 but does not end the update; SUCCEED does, so the polls
    // have to go on past the third answer.
    _computer->statuses = { status(0, "UPLOADING", 200, 50), status(0, "INSTALLING", 3, 1), status(1, "INSTALLED"),
                            status(1, "SUCCEED") };
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    // The address is taken from the active vehicle, so the updater has to find it as soon as it is
    // constructed.
    QCOMPARE(updater.baseUrl(), QUrl(QStringLiteral("http://127.0.0.2/api/local-updater/")));
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    QSignalSpy percentage(&updater, &SoftwareUpdater::updatePercentageChanged);
    QSignalSpy texts(&updater, &SoftwareUpdater::statusStringChanged);
    QStringList seen;
    // The slot copies the text at the moment of each change, so a short-lived state is recorded
    // even if the next poll replaces it.
    connect(&updater, &SoftwareUpdater::statusStringChanged, this, [&]() { seen << updater.statusString(); });
    QList<int> percentages;
    connect(&updater, &SoftwareUpdater::updatePercentageChanged, this, [&]() { percentages << updater.updatePercentage(); });
    updater.update(path);
    // The status changes inside update(), before any network traffic, and that is what lets the
    // second call below be recognised as one too many.
    QCOMPARE(updater.status(), SoftwareUpdater::Status::Loading);
    // A second start while this one runs is refused: one upload (of the first image), one end.
    QFile other(images.filePath(QStringLiteral("other.tar")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("another image");
    other.close();
    updater.update(other.fileName());
    // The refused second start is silent: a result here would be taken for the end of the first
    // update.
    QVERIFY(finished.isEmpty());
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
    QCOMPARE(seen, (QStringList{ "Uploading", "Installing", "Installed", "Succeed" }));
    // 50 of 200 bytes give 25, and 1 of 3 gives 33, cut and not rounded. The last two answers
    // carry no byte counts and leave the value alone.
    QCOMPARE(percentages, (QList<int>{ 25, 33 }));
    QCOMPARE(updater.status(), SoftwareUpdater::Status::Succeed);

    const auto uploads = _computer->requestsTo("/api/local-updater/v1.2/update");
    QCOMPARE(uploads.size(), 1);
    const LoopbackHttpServer::Request& upload = uploads.first();
    QVERIFY(upload.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    // Only the file's name goes to the vehicle; the next check makes sure that its local folder is
    // not given away.
    QVERIFY(upload.body.contains("Content-Disposition: form-data; tarvexonos=\"image-2.4.tar\""));
    QVERIFY(!upload.body.contains(images.path().toUtf8()));
    // The raw bytes must appear in the multipart body unchanged.
    QVERIFY(upload.body.contains(_image));
    // Polling has stopped.
    const int polls = _computer->requestsTo("/api/local-updater/v2.1/status").size();
    // Five poll intervals of 20 ms, enough for a poller still running to be noticed.
    QTest::qWait(100);
    QCOMPARE(_computer->requestsTo("/api/local-updater/v2.1/status").size(), polls);

    // Losing the vehicle keeps its address for a later update.
    QMetaObject::invokeMethod(&updater, "activeVehicleChanged", Q_ARG(Vehicle*, nullptr));
    QCOMPARE(updater.baseUrl(), QUrl(QStringLiteral("http://127.0.0.2/api/local-updater/")));
}

void VehicleOsUpdateTest::installFailures_data()
{
    QTest::addColumn<int>("uploadStatus");
    QTest::addColumn<QList<QByteArray>>("statuses");
    QTest::addColumn<int>("overallTimeoutMs");
    QTest::addColumn<SoftwareUpdater::Result>("result");
    // A failure the vehicle reports itself ends as GeneralError, while an upload it does not
    // accept ends as NetworkError.
    QTest::newRow("vehicle reports failure") << 200 << QList<QByteArray>{ status(0, "INSTALLING"), status(-1, "FAILED") }
                                             << 60000 << SoftwareUpdater::Result::GeneralError;
    QTest::newRow("vehicle cancels") << 200 << QList<QByteArray>{ status(-1, "CANCELLED") } << 60000
                                     << SoftwareUpdater::Result::GeneralError;
    QTest::newRow("upload refused") << 500 << QList<QByteArray>{ status(0, "NO_STATUS") } << 60000
                                    << SoftwareUpdater::Result::NetworkError;
    // Refused, although the vehicle's status already reads as a success.
    QTest::newRow("upload forbidden, status succeeded") << 403 << QList<QByteArray>{ status(1, "SUCCEED") } << 60000
                                                        << SoftwareUpdater::Result::NetworkError;
    QTest::newRow("upload too large, status succeeded") << 413 << QList<QByteArray>{ status(1, "SUCCEED") } << 60000
                                                        << SoftwareUpdater::Result::NetworkError;
    QTest::newRow("updater unavailable, status succeeded") << 503 << QList<QByteArray>{ status(1, "SUCCEED") } << 60000
                                                           << SoftwareUpdater::Result::NetworkError;
    // Rebooting is no end: without an end in time the update is given up.
    QTest::newRow("never ends") << 200 << QList<QByteArray>{ status(-1, "REBOOTING") } << 400
                                << SoftwareUpdater::Result::GeneralError;
}

void VehicleOsUpdateTest::installFailures()
{
    QFETCH(int, uploadStatus);
    QFETCH(QList<QByteArray>, statuses);
    QFETCH(int, overallTimeoutMs);
    QFETCH(SoftwareUpdater::Result, result);
    QTemporaryDir images;
    const QString image = _writeImage(images, _image);
    QVERIFY(!image.isEmpty());
    _computer->uploadStatus = uploadStatus;
    _computer->statuses = statuses;
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    // Only the last row relies on this limit: 400 ms is time for many polls that all say
    // REBOOTING. The other rows get a minute and end long before it.
    updater.setOverallTimeout(overallTimeoutMs);
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image);
    QVERIFY(finished.wait(15000));
    // A poll sent just before the end may still reach the computer after it: counted from
    // a moment later, no poll follows (at 20 ms a running poller would add about ten).
    QTest::qWait(100);
    const int polls = _computer->requestsTo("/api/local-updater/v2.1/status").size();
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), result);
    QCOMPARE(updater.status(), SoftwareUpdater::Status::Error);
    QCOMPARE(_computer->requestsTo("/api/local-updater/v2.1/status").size(), polls);
    // After a failure the updater must be idle again, or a later update() would be refused as a
    // second start.
    QVERIFY(!updater.isRunning());
}

// The vehicle's updater may take the image with any success code (created, accepted
// for installing later, taken with no body): the update then ends with the status the
// vehicle reports, not after the overall time-out.
void VehicleOsUpdateTest::anySuccessCodeAnswersTheUpload_data()
{
    QTest::addColumn<int>("uploadStatus");
    QTest::newRow("200 OK") << 200;
    QTest::newRow("201 Created") << 201;
    QTest::newRow("202 Accepted") << 202;
    QTest::newRow("204 No Content") << 204;
}

void VehicleOsUpdateTest::anySuccessCodeAnswersTheUpload()
{
    QFETCH(int, uploadStatus);
    QTemporaryDir images;
    const QString image = _writeImage(images, _image);
    QVERIFY(!image.isEmpty());
    _computer->uploadStatus = uploadStatus;
    // The second answer reports success, so the end can come from the polls as soon as the upload
    // counts as answered.
    _computer->statuses = { status(0, "INSTALLING", 200, 100), status(1, "SUCCEED", 200, 200) };
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    // Far longer than the statuses take; an upload never counted as answered ends here.
    updater.setOverallTimeout(10000);
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
    QCOMPARE(updater.status(), SoftwareUpdater::Status::Succeed);
    QCOMPARE(updater.statusString(), QStringLiteral("Succeed"));
    QVERIFY(!updater.isRunning());
    const auto uploads = _computer->requestsTo("/api/local-updater/v1.2/update");
    // One request with the whole image: a code other than 200 must not lead to the image being
    // sent again.
    QCOMPARE(uploads.size(), 1);
    QVERIFY(uploads.first().body.contains(_image));
}

// The computer still reports the success of an earlier update while it takes the next
// image: that update is told finished only from a status asked once the image is in.
void VehicleOsUpdateTest::earlierUpdatesStatusDoesNotEndTheNext()
{
    QTemporaryDir images;
    const QString image = _writeImage(images, _image);
    QVERIFY(!image.isEmpty());
    // Set before the update starts, so that the computer gives its old success to polls sent
    // before the new image is in.
    _computer->uploaded = true;
    _computer->statuses = { QByteArray("{\"status\": 1, \"status_key\": \"SUCCEED\"}") };
    // At 20 ms per poll there is room for dozens of polls that see the old success while the
    // upload is still unanswered.
    _computer->uploadDelayMs = 1000;
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    qint64 sinceUpload = -1;
    // The time is taken in the slot, at the very moment the end is told. Measured after the wait,
    // it could come out later. It stays -1 if no upload had arrived by then, which fails the check
    // below.
    connect(&updater, &SoftwareUpdater::updateFinished, this,
            [&]() { sinceUpload = _computer->uploadArrived.isValid() ? _computer->uploadArrived.elapsed() : -1; });
    updater.update(image);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
    QVERIFY2(sinceUpload >= _computer->uploadDelayMs,
             qPrintable(QStringLiteral("told finished %1 ms after the upload came, before the computer answered it").arg(sinceUpload)));
    // With fewer than two polls the old success might never have been seen during the upload, and
    // the test would have shown nothing.
    QVERIFY(_computer->requestsTo("/api/local-updater/v2.1/status").size() >= 2);
}

// A computer slower to answer a status than the poll interval: each answer is awaited and
// read, none dropped for the next request, and the update ends with the last.
void VehicleOsUpdateTest::slowStatusAnswersAreAllRead()
{
    QTemporaryDir images;
    const QString image = _writeImage(images, _image);
    QVERIFY(!image.isEmpty());
    _computer->statuses = { QByteArray("{\"status\": 0, \"status_key\": \"INSTALLING\"}"),
                            QByteArray("{\"status\": 1, \"status_key\": \"SUCCEED\"}") };
    // More than seven poll intervals fit into one answer. A poller that dropped the pending
    // request each time would never read any answer.
    _computer->statusDelayMs = 150;
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    QStringList seen;
    connect(&updater, &SoftwareUpdater::statusStringChanged, this, [&]() {
        // Repeated signals with the same text are folded into one entry, so the list shows the
        // states in order.
        if (seen.isEmpty() || seen.last() != updater.statusString()) {
            seen << updater.statusString();
        }
    });
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::Success);
    // "Installing" comes only from the first answer, so seeing it proves that this one was read
    // and not passed over.
    QVERIFY2(seen.contains(QStringLiteral("Installing")), qPrintable(seen.join(QStringLiteral(", "))));
}

void VehicleOsUpdateTest::refusedInstallInput()
{
    TarvexonOsUpdater updater(nullptr);
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(QString());
    updater.update(QStringLiteral("/nonexistent/image.tar"));
    // Both refusals come from within update(): an empty path is InvalidInput, and a path that
    // cannot be opened is InternalError.
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::InvalidInput);
    QCOMPARE(finished.at(1).at(0).value<SoftwareUpdater::Result>(), SoftwareUpdater::Result::InternalError);
    // Refused input leaves the updater idle and not in an error state, since no update was begun.
    QCOMPARE(updater.status(), SoftwareUpdater::Status::Idle);
    QVERIFY(!updater.isRunning());
    QVERIFY(_computer->requestsTo("/api/local-updater/v1.2/update").isEmpty());
}

void VehicleOsUpdateTest::advancedModeGate_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("jwt");
    QTest::addColumn<QString>("csrf");
    QTest::addColumn<bool>("canUpdate");
    // One token is not enough: a protected vehicle needs both before updates are allowed.
    QTest::newRow("protected, token only") << true << "jwt-1" << "" << false;
    QTest::newRow("protected, both tokens") << true << "jwt-1" << "csrf-1" << true;
    QTest::newRow("not protected") << false << "" << "" << true;
}

void VehicleOsUpdateTest::advancedModeGate()
{
    QFETCH(bool, required);
    QFETCH(QString, jwt);
    QFETCH(QString, csrf);
    QFETCH(bool, canUpdate);
    // Only the row that uploads to a protected vehicle needs HTTPS. The refused one sends nothing,
    // and the open one uses plain HTTP.
    if (required && canUpdate) {
        if (!_tls) {
            QSKIP("No TLS support, or the openssl tool could not make the certificates");
        }
        VehicleTlsTrust::instance()->pinCertificate(kVehicleAddress, _certA);
    }
    FakeAdvancedModeLogin login;
    // The login has to be in place before the updater is constructed, so that it can follow the
    // login's signals from the start.
    SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(&login);
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    // Until the login says that it is required, updates are allowed even without a token.
    QVERIFY(updater.canUpdate());
    login.setLoginRequired(required);
    emit login.jwtChanged(jwt);
    emit login.csfrChanged(csrf);
    QCOMPARE(updater.canUpdate(), canUpdate);
    QCOMPARE(updater.infoString(), canUpdate ? QString() : QStringLiteral("Updates can only be performed in advanced mode."));

    QTemporaryDir images;
    const QString image = _writeImage(images, QByteArrayLiteral("img"));
    QVERIFY(!image.isEmpty());
    _computer->statuses = { status(1, "SUCCEED") };
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image);
    // A refusal is emitted inside update(), and then wait() would only time out; the successful
    // rows end through the event loop. The count is therefore looked at first.
    QVERIFY(finished.size() == 1 || finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(),
             canUpdate ? SoftwareUpdater::Result::Success : SoftwareUpdater::Result::InvalidInput);
    // The tokens go only over HTTPS to the pinned certificate.
    const auto uploads = required ? _computer->secureRequestsTo("/api/local-updater/v1.2/update")
                                  : _computer->requestsTo("/api/local-updater/v1.2/update");
    QCOMPARE(uploads.size(), canUpdate ? 1 : 0);
    // Whether or not the update was allowed, a protected vehicle must see no upload over plain
    // HTTP.
    if (required) {
        QVERIFY(_computer->requestsTo("/api/local-updater/v1.2/update").isEmpty());
    }
    if (canUpdate && required) {
        // The token is the whole header value, with no scheme name in front of it.
        QCOMPARE(uploads.first().headers.value("authorization"), jwt.toUtf8());
        QCOMPARE(uploads.first().headers.value("x-csrf-token"), csrf.toUtf8());
        QCOMPARE(uploads.first().headers.value("cookie"),
                 QByteArray("access_token_cookie=jwt-1; csrf_access_token=csrf-1"));
    }
    // The login lives on this test's stack, so the singleton has to let go of it before the
    // function returns. A failed check leaves earlier and skips this line; init() clears the
    // pointer as well before the next row.
    SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(nullptr);
}

void VehicleOsUpdateTest::tokenChannel_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<SoftwareUpdater::Result>("result");
    using R = SoftwareUpdater::Result;
    QTest::newRow("protected, its certificate pinned") << true << "A" << true << R::Success;
    // The computer still presents the first certificate, so the pin does not match and the
    // connection is refused before the image goes out.
    QTest::newRow("protected, another certificate pinned") << true << "B" << false << R::NetworkError;
    // Trust on first use is switched on by init(), yet it does not extend to an upload with
    // tokens: without a pin nothing is sent.
    QTest::newRow("protected, nothing pinned") << true << "" << false << R::NetworkError;
    // Tokens held for a vehicle that asks for none stay home; the upload stays plain.
    QTest::newRow("not protected, tokens held") << false << "" << true << R::Success;
}

void VehicleOsUpdateTest::tokenChannel()
{
    QFETCH(bool, required);
    QFETCH(QString, pinned);
    QFETCH(bool, sent);
    QFETCH(SoftwareUpdater::Result, result);
    if (!_tls) {
        QSKIP("No TLS support, or the openssl tool could not make the certificates");
    }
    VehicleTlsTrust* trust = VehicleTlsTrust::instance();
    // An empty column pins nothing, and since init() has forgotten the earlier pin, the vehicle is
    // then unknown.
    if (!pinned.isEmpty()) {
        trust->pinCertificate(kVehicleAddress, pinned == QLatin1String("A") ? _certA : _certB);
    }
    FakeAdvancedModeLogin login;
    SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(&login);
    TarvexonOsUpdater updater(nullptr);
    updater.setStatusInterval(20);
    login.setLoginRequired(required);
    emit login.jwtChanged(QStringLiteral("jwt-7"));
    emit login.csfrChanged(QStringLiteral("csrf-7"));
    // Both tokens are present in all rows, so the gate is open and whatever is refused below is
    // refused because of the certificate.
    QVERIFY(updater.canUpdate());

    QTemporaryDir images;
    const QString image = _writeImage(images, _image);
    QVERIFY(!image.isEmpty());
    _computer->statuses = { status(0, "INSTALLING", 100, 50), status(1, "SUCCEED") };
    QSignalSpy finished(&updater, &SoftwareUpdater::updateFinished);
    updater.update(image);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<SoftwareUpdater::Result>(), result);

    const QByteArray path = "/api/local-updater/v1.2/update";
    const auto secure = _computer->secureRequestsTo(path);
    const auto plain = _computer->requestsTo(path);
    // For a protected vehicle the plain channel stays unused in every case: a refused certificate
    // must not lead to a second try over HTTP.
    if (required) {
        QVERIFY(plain.isEmpty());
        QCOMPARE(secure.size(), sent ? 1 : 0);
    } else {
        QVERIFY(secure.isEmpty());
        QCOMPARE(plain.size(), 1);
        QCOMPARE(plain.first().headers.value("authorization"), QByteArray());
        QCOMPARE(plain.first().headers.value("x-csrf-token"), QByteArray());
        // An unprotected vehicle still gets the cookie header, but with both values empty,
        // although the login holds tokens.
        QCOMPARE(plain.first().headers.value("cookie"), QByteArray("access_token_cookie=; csrf_access_token="));
    }
    if (required && sent) {
        QCOMPARE(secure.first().headers.value("authorization"), QByteArray("jwt-7"));
        QCOMPARE(secure.first().headers.value("x-csrf-token"), QByteArray("csrf-7"));
        QCOMPARE(secure.first().headers.value("cookie"), QByteArray("access_token_cookie=jwt-7; csrf_access_token=csrf-7"));
        QVERIFY(secure.first().body.contains(_image));
    }
    if (!sent) {
        QCOMPARE(updater.status(), SoftwareUpdater::Status::Error);
        QCOMPARE(updater.infoString(), QStringLiteral("The vehicle's certificate is not trusted; the update was not sent to it."));
        // A refused certificate is never pinned in passing.
        QCOMPARE(trust->pinnedCertificate(kVehicleAddress).isNull(), pinned.isEmpty());
        if (!pinned.isEmpty()) {
            QCOMPARE(trust->pinnedCertificate(kVehicleAddress), _certB);
        }
    }
    // The polls carry no token, whatever the channel of the upload.
    for (const auto& poll : _computer->requestsTo("/api/local-updater/v2.1/status")) {
        QVERIFY(!poll.headers.contains("authorization") && !poll.headers.contains("cookie"));
    }
    QVERIFY(_computer->secureRequestsTo("/api/local-updater/v2.1/status").isEmpty());
    SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(nullptr);
}

void VehicleOsUpdateTest::downloadVerifyAndInstall_data()
{
    QTest::addColumn<bool>("protectedVehicle");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("open vehicle") << false << true;
    // Its advanced mode behind the login: the upload with the tokens over verified HTTPS.
    QTest::newRow("protected vehicle") << true << true;
    // Another certificate pinned for it: the page tells why nothing was sent.
    QTest::newRow("protected vehicle, untrusted certificate") << true << false;
}

void VehicleOsUpdateTest::downloadVerifyAndInstall()
{
    // Follows one component from the first check to the installed version, and for the untrusted
    // row to the refusal in between.
    QFETCH(bool, protectedVehicle);
    QFETCH(bool, trusted);
    if (protectedVehicle && !_tls) {
        QSKIP("No TLS support, or the openssl tool could not make the certificates");
    }
    _nginx = std::make_unique<NginxFileServer>();
    if (!_nginx->start()) {
        QSKIP("nginx is not available");
    }
    QFile served(QDir(_nginx->root()).filePath(QStringLiteral("os-2.4.0.img")));
    QVERIFY(served.open(QIODevice::WriteOnly));
    // The cloud announces the size and checksum of these same bytes, so the download can pass the
    // check.
    served.write(_image);
    served.close();
    _cloud->checkReply = FakeSoftwareCloud::update("v2.4.0", QString::number(_image.size()), md5Of(_image));
    _cloud->downloadReply = FakeSoftwareCloud::downloadAddress(_nginx->url(QStringLiteral("os-2.4.0.img")));
    _computer->statuses = { status(0, "INSTALLING", 100, 50), status(1, "SUCCEED") };

    FakeAdvancedModeLogin login;
    if (protectedVehicle) {
        // Set before the component is added, because its updater looks for the login when it is
        // created.
        SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(&login);
        VehicleTlsTrust::instance()->pinCertificate(kVehicleAddress, trusted ? _certA : _certB);
    }
    QSignalSpy exist(_manager.get(), &SoftwareUpdateManager::existUpdateChanged);
    SoftwareUpdateComponent* component = addComponent(_nextId++);
    QVERIFY(component);
    if (protectedVehicle) {
        // Sent only after the component exists: a Qt signal is not repeated for objects that
        // connect later.
        login.setLoginRequired(true);
        emit login.jwtChanged(QStringLiteral("jwt-3"));
        emit login.csfrChanged(QStringLiteral("csrf-3"));
        QVERIFY(installerOf(component)->canUpdate());
    }
    // Before the first check there is nothing to choose from. The list changes with the status, so
    // an index given to action() has a meaning only for the status of that moment.
    QVERIFY(component->actionChoices().isEmpty());
    QCOMPARE(component->softwareName(), QStringLiteral("TarvexonOS"));
    // The vehicle's identity arrives and starts the first check before the timer does.
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::UpdateAvailable, 4000);
    QCOMPARE(component->checkerUpdate()->newVersion(), QStringLiteral("2.4.0"));
    QVERIFY(component->softwareUpdateFeasible()->updateFeasible());
    QCOMPARE(component->actionChoices(), (QStringList{ "Download Only", "Download and Install" }));
    // The manager learns of the update through its component, which may take another turn of the
    // event loop; hence the retry.
    QTRY_COMPARE(exist.size(), 1);
    QVERIFY(_manager->existUpdate());

    component->action(0);
    // The new status is set within action(), so the page shows it without waiting for the network.
    QCOMPARE(component->status(), SoftwareUpdate::Status::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Downloaded, 10000);
    // 200000 bytes are less than one million, so the size shows as 0.
    QCOMPARE(component->infoString(), QStringLiteral("Ready to update (0 Mb)."));
    const QString package = component->fileManager().fullPathFileUpdate(false);
    QVERIFY(QFile::exists(package));
    // The download was renamed, not copied: the unconfirmed file must be gone once the final one
    // exists.
    QVERIFY(!QFile::exists(component->fileManager().fullPathFileUpdate(true)));
    // The model KS1 and the version without its v come from the cloud's answer, and the checksum
    // is that of the served bytes.
    QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("KS1_firmware_2.4.0_%1_update.tarvexonos").arg(md5Of(_image)));

    component->action(0); // Start Update
    const QByteArray path = "/api/local-updater/v1.2/update";
    if (!trusted) {
        QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Error, 10000);
        QCOMPARE(component->infoString(), QStringLiteral("The vehicle's certificate is not trusted; the update was not sent to it."));
        // Nothing may have gone out on either channel, and the version below has to stay at the
        // old one.
        QCOMPARE(_computer->requestsTo(path).size() + _computer->secureRequestsTo(path).size(), 0);
        QCOMPARE(component->checkerUpdate()->currentVersion(), QStringLiteral("2.3.0"));
        SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(nullptr);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Updated, 10000);
    QCOMPARE(component->checkerUpdate()->currentVersion(), QStringLiteral("2.4.0"));
    QVERIFY(!_manager->existUpdate());
    const auto uploads = protectedVehicle ? _computer->secureRequestsTo(path) : _computer->requestsTo(path);
    QCOMPARE(uploads.size(), 1);
    // Both channels are added up, so an extra upload over the other one would be noticed as well.
    QCOMPARE(_computer->requestsTo(path).size() + _computer->secureRequestsTo(path).size(), 1);
    QVERIFY(uploads.first().body.contains(_image));
    QCOMPARE(uploads.first().headers.value("authorization"), protectedVehicle ? QByteArray("jwt-3") : QByteArray());
    QCOMPARE(component->actionChoices(), QStringList{ "Retry" });
    SoftwareUpdateEnvironment::instance()->setAdvancedModeLogin(nullptr);
}

void VehicleOsUpdateTest::downloadAndInstallSkipsDownloaded()
{
    _nginx = std::make_unique<NginxFileServer>();
    if (!_nginx->start()) {
        QSKIP("nginx is not available");
    }
    QFile served(QDir(_nginx->root()).filePath(QStringLiteral("os.img")));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(_image);
    served.close();
    _cloud->checkReply = FakeSoftwareCloud::update("2.4.0", QString::number(_image.size()), md5Of(_image));
    _cloud->downloadReply = FakeSoftwareCloud::downloadAddress(_nginx->url(QStringLiteral("os.img")));
    // The first answer keeps the installation going for one more poll before it succeeds.
    _computer->statuses = { status(0, "INSTALLING"), status(1, "SUCCEED") };

    SoftwareUpdateComponent* component = addComponent(_nextId++);
    QVERIFY(component);
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::UpdateAvailable, 4000);
    QList<SoftwareUpdate::Status> seen;
    // Connected after the update was found, so the list begins with the download.
    connect(component, &SoftwareUpdateComponent::statusChanged, this, [&]() { seen << component->status(); });
    component->action(1); // Download and Install
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Updated, 10000);
    // Downloaded must not show up between the two steps: this choice goes straight on to the
    // installation, and the page never asks for a further click.
    QCOMPARE(seen, (QList<SoftwareUpdate::Status>{ SoftwareUpdate::Status::Downloading, SoftwareUpdate::Status::Updating,
                                                   SoftwareUpdate::Status::Updated }));
    QCOMPARE(_computer->requestsTo("/api/local-updater/v1.2/update").size(), 1);
}

void VehicleOsUpdateTest::corruptDownloadIsNeverInstalled()
{
    _nginx = std::make_unique<NginxFileServer>();
    if (!_nginx->start()) {
        QSKIP("nginx is not available");
    }
    QByteArray damaged = _image;
    // Flips a single bit and keeps the length, so neither the size nor a complete transfer gives
    // it away; only the checksum can.
    damaged[1000] = char(damaged[1000] ^ 0x40);
    QFile served(QDir(_nginx->root()).filePath(QStringLiteral("os.img")));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(damaged);
    served.close();
    _cloud->checkReply = FakeSoftwareCloud::update("2.4.0", QString::number(_image.size()), md5Of(_image));
    _cloud->downloadReply = FakeSoftwareCloud::downloadAddress(_nginx->url(QStringLiteral("os.img")));
    // The computer would report success if asked, so an upload made by mistake would end as
    // Updated and not go unnoticed.
    _computer->statuses = { status(1, "SUCCEED") };

    SoftwareUpdateComponent* component = addComponent(_nextId++);
    QVERIFY(component);
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::UpdateAvailable, 4000);
    component->action(1); // Download and Install
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Error, 10000);
    QCOMPARE(component->infoString(), QStringLiteral("The downloaded update is damaged (checksum mismatch), please retry."));
    // Neither the unconfirmed nor a final file remains, so the damaged image cannot be picked up
    // later as a cached package.
    QVERIFY(QDir(_updates->path()).entryList(QDir::Files).isEmpty());
    // Leaves time for an upload that was started by mistake to reach the computer before it is
    // ruled out.
    QTest::qWait(100);
    QVERIFY(_computer->requestsTo("/api/local-updater/v1.2/update").isEmpty());
    // Retry downloads again (entry 0 is then "Download Only").
    component->action(0);
    // The second attempt really downloads again, and since the same damaged file is served, it has
    // to end in the same error.
    QCOMPARE(component->status(), SoftwareUpdate::Status::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Error, 10000);
    QVERIFY(_computer->requestsTo("/api/local-updater/v1.2/update").isEmpty());
}

void VehicleOsUpdateTest::staleCachedPackageDoesNotBlock()
{
    _nginx = std::make_unique<NginxFileServer>();
    if (!_nginx->start()) {
        QSKIP("nginx is not available");
    }
    QFile served(QDir(_nginx->root()).filePath(QStringLiteral("os.img")));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(_image);
    served.close();
    // The announced checksum is also part of the package name, which is how the stale file below
    // comes to have the exact name.
    _cloud->checkReply = FakeSoftwareCloud::update("2.4.0", QString::number(_image.size()), md5Of(_image));
    _cloud->downloadReply = FakeSoftwareCloud::downloadAddress(_nginx->url(QStringLiteral("os.img")));
    // A damaged package of the exact name is already in the folder.
    QFile stale(QDir(_updates->path()).filePath(QStringLiteral("KS1_firmware_2.4.0_%1_update.tarvexonos").arg(md5Of(_image))));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("half an image");
    stale.close();

    SoftwareUpdateComponent* component = addComponent(_nextId++);
    QVERIFY(component);
    // The status is UpdateAvailable and not Downloaded: a package with the right name but the
    // wrong content does not count as already there.
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::UpdateAvailable, 4000);
    component->action(0);
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Downloaded, 10000);
    // The same path is opened again after the download, so the full image here means that the half
    // one was replaced.
    QVERIFY(stale.open(QIODevice::ReadOnly));
    QCOMPARE(stale.readAll(), _image);
}

void VehicleOsUpdateTest::offlineInstallsOnlyANewerCachedPackage()
{
    // Set before the component is added, so that its first check already runs offline.
    SoftwareUpdateEnvironment::instance()->setInternetAvailable(false);
    const QString folder = _updates->path();
    auto put = [&](const QString& version, const QByteArray& content, const QString& md5) {
        QFile file(QDir(folder).filePath(QStringLiteral("KS1_firmware_%1_%2_update.tarvexonos").arg(version, md5)));
        // Inside the lambda a failed check returns only from the lambda; the test itself goes on,
        // now marked as failed.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    // Older than the 2.3.0 the vehicle runs, so it must not be offered, even as the only package
    // in the folder.
    put(QStringLiteral("2.2.0"), "older", md5Of("older"));
    // Offline without a newer package: nothing to install.
    _manager->addSoftware(SoftwareType::Type::TarvexonOs, _nextId++,
                          QJsonObject{ { "release", "os:2.3.0" }, { "uuid", "U-1" }, { "fcid", "FC-1" }, { "device", "d" } });
    SoftwareUpdateComponent* component = _manager->components().first();
    // The model comes with the cloud's answer; offline it is unknown, so every
    // package of the kind counts.
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Error, 4000);
    QCOMPARE(component->infoString(), QStringLiteral("Could not check for updates, no internet connection and no file cached."));

    // Two newer packages with different contents: the version picked is checked first, and the
    // uploaded bytes show later that its own file was used.
    put(QStringLiteral("2.5.0"), _image, md5Of(_image));
    put(QStringLiteral("2.4.0"), "other", md5Of("other"));
    _computer->statuses = { status(1, "SUCCEED") };
    component->action(0); // Retry
    // A package found offline leads straight to Downloaded, as there is nothing left to fetch.
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Downloaded, 4000);
    QCOMPARE(component->checkerUpdate()->newVersion(), QStringLiteral("2.5.0"));
    // This component was added without addComponent(), so the short poll interval is set here,
    // before the installation starts.
    installerOf(component)->setStatusInterval(20);
    component->action(0); // Start Update
    QTRY_COMPARE_WITH_TIMEOUT(component->status(), SoftwareUpdate::Status::Updated, 10000);
    const auto uploads = _computer->requestsTo("/api/local-updater/v1.2/update");
    QCOMPARE(uploads.size(), 1);
    // Only the 2.5.0 package holds the image, so finding it in the body rules out the 2.4.0 file.
    QVERIFY(uploads.first().body.contains(_image));
}

// Gives the whole run one QCoreApplication, whose event loop carries the network traffic, the
// timers and the deferred deletions.
QTEST_GUILESS_MAIN(VehicleOsUpdateTest)
#include "tst_VehicleOsUpdate.moc"
