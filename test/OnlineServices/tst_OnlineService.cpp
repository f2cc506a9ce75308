/*
 * Runs the real OnlineService against a fake cloud on this machine, with an in-memory credential
 * store and a test browser in place of the system's. The fake cloud is started once and shared by
 * all tests; init() resets its answers and records, the store and the saved settings before a test
 * or data row. Every test builds its own service, drives it through its public calls or by slot
 * name, then compares its state with what the cloud recorded. Much of the work finishes in the
 * event loop, hence the many signal spies and QTRY checks.
 */
#include "Browser.h"
#include "CredentialStore.h"
#include "FakeCloud.h"
#include "KelvraEndPoint.h"
#include "LoopbackHttpServer.h"
#include "OnlineService.h"
#include "OnlineUser.h"
#include "OperatorCertificate.h"
#include "SoftwareUpdateManager.h"
#include "UnscheduledMaintenance.h"
#include "VehicleInfo.h"

#include <QtTest>
#include <QQmlComponent>
#include <QQmlEngine>

using fakecloud::FakeCloud;

// A forward declaration is enough, since the tests pass nothing but a null pointer of this type.
class Vehicle;

// The online service against the cloud's stand-ins: the browser sign-in fills the
// user with the operator id and certificates, a restart finds the user signed in,
// the token is refreshed near its expiry without anyone doing anything, and the
// vehicle's cloud id is checked before it goes into a cloud address.
class OnlineServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signInSurvivesARestartAndSignOutForgets();
    void refreshNearExpiryKeepsTheUserSignedIn_data();
    void refreshNearExpiryKeepsTheUserSignedIn();
    void nothingHappensWithoutAUser();
    void vehicleCloudIdIsCheckedAndEscaped_data();
    void vehicleCloudIdIsCheckedAndEscaped();
    void vehicleChangeForgetsTheCloudId();
    void connectivityIsReportedOnTransitions();
    void managersArePublished();
    void qmlTypesAreOnlyMadeByTheService_data();
    void qmlTypesAreOnlyMadeByTheService();
    void onlyAValidVehicleRecordIsHandedOn();
    void maintenanceReportIsSent_data();
    void maintenanceReportIsSent();
    void maintenanceReportNeedsVehicleAndUser_data();
    void maintenanceReportNeedsVehicleAndUser();

private:
    // Both helpers rely on init() having made the browser and cleared the store.
    std::unique_ptr<OnlineService> startService();
    void signIn(OnlineService& service);

    // Lives from initTestCase() to cleanupTestCase(), so whatever a test changes in it stays until
    // the next init().
    std::unique_ptr<FakeCloud> _cloud;
    std::unique_ptr<TestBrowser> _browser;
    // Services get a pointer to this store, so it has to outlive them. It also survives a
    // service's destruction, which is how a restart finds the tokens again.
    MemoryCredentialStore _store;
};

void OnlineServiceTest::initTestCase()
{
    // These two names decide which settings a default-constructed QSettings opens, so they are set
    // before the first one is made. They also keep the test's values apart from those of a real
    // installation.
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("OnlineServiceTest"));
    QStandardPaths::setTestModeEnabled(true);
    if (!QSslSocket::supportsSsl() || !fakecloud::credentials().ok) {
        QSKIP("No TLS, or the openssl tool could not make a certificate");
    }
    fakecloud::trust();
    _cloud = std::make_unique<FakeCloud>();
    QVERIFY(_cloud->isListening());
    QSettings settings;
    // These keys point the end point configuration at the fake cloud. They are written before the
    // first service exists, and the comparison at the end confirms that KelvraEndPoint picks up
    // the login domain from them.
    settings.setValue(QStringLiteral("Kelvra/KelvraEnviroment"), 2);
    settings.setValue(QStringLiteral("Kelvra/LocalWebUrl"), QStringLiteral("https://web.cloud.test"));
    settings.setValue(QStringLiteral("Kelvra/LocalApiBaseUrl"), _cloud->apiBaseUrl());
    settings.setValue(QStringLiteral("Kelvra/LocalLoginDomain"), _cloud->host());
    // No probe leaves the machine.
    settings.setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));
    QCOMPARE(KelvraEndPoint::getCurrentConfig().loginDomain, _cloud->host());
}

void OnlineServiceTest::init()
{
    // A user saved by an earlier test would be restored by the next service, so the saved settings
    // and the secrets are both emptied.
    QSettings().remove(QStringLiteral("OnlineService"));
    _store.clear();
    _browser = std::make_unique<TestBrowser>();
    // The cloud is shared, so a short token life, a failing refresh or a refused report set by one
    // test must not reach the next. The lists are emptied because tests compare their exact sizes
    // and first entries.
    _cloud->expiresIn = 3600;
    _cloud->refreshAnswer = FakeCloud::RefreshAnswer::Grant;
    _cloud->tokenForms.clear();
    _cloud->restPaths.clear();
    _cloud->restAuthorizations.clear();
    _cloud->maintenanceBodies.clear();
    _cloud->maintenancePaths.clear();
    _cloud->maintenanceAuthorizations.clear();
    _cloud->maintenanceStatus = 201;
}

void OnlineServiceTest::cleanup()
{
    _browser.reset();
    QSettings().remove(QStringLiteral("OnlineService"));
}

void OnlineServiceTest::cleanupTestCase()
{
    QSettings().remove(QStringLiteral("Kelvra"));
    _cloud.reset();
}

// Makes a service that is ready for use. The order matters: setToolbox() is the step that restores
// a saved user, as the restart test shows, so the credential store has to be in place by then.
std::unique_ptr<OnlineService> OnlineServiceTest::startService()
{
    auto service = std::make_unique<OnlineService>(nullptr, nullptr);
    service->setCredentialStore(&_store);
    TestBrowser* browser = _browser.get();
    // The browser is the connection's context object, so the connection ends with it and the
    // captured pointer is not used after cleanup() deletes the browser.
    connect(service.get(), &OnlineService::requestOpenUrl, browser, [browser](const QUrl& url) { browser->open(url); });
    service->setToolbox(nullptr);
    return service;
}

// Runs the whole browser login and returns once the user is signed in. The spy's wait() looks for
// an emission after it starts, so this relies on userChanged coming from the event loop and not
// from inside login().
void OnlineServiceTest::signIn(OnlineService& service)
{
    QSignalSpy userChanged(&service, &OnlineService::userChanged);
    service.login();
    QVERIFY(userChanged.wait(10000));
    QVERIFY(!service.user()->loggedOut());
}

void OnlineServiceTest::signInSurvivesARestartAndSignOutForgets()
{
    {
        // The inner block destroys the first service before the second is made. What the restarted
        // service knows can then come only from the settings and the credential store.
        auto service = startService();
        QVERIFY(service->user()->loggedOut());
        QSignalSpy tokenChanged(service.get(), &CloudSession::jwtTokenChanged);
        signIn(*service);
        OnlineUser* user = service->user();
        QCOMPARE(user->kelvraId(), QString::fromLatin1(FakeCloud::kUserId));
        QCOMPARE(user->name(), QString::fromUtf8("Jörg Pilot"));
        QCOMPARE(user->email(), QStringLiteral("jorg@example.org"));
        // Compared with the token the cloud issued last, so a stale or altered token fails here.
        QCOMPARE(service->jwtToken(), _cloud->currentAccessToken);
        QVERIFY(tokenChanged.count() >= 1);
        // Operator id and certificates follow with the new token.
        QTRY_COMPARE(user->operatorId(), QStringLiteral("FIN87astrdge12k8"));
        QTRY_COMPARE(user->certificates().size(), 2);
        QCOMPARE(user->certificates().at(0)->name(), QStringLiteral("Drone insurance"));
        QCOMPARE(user->certificates().at(0)->typeStr(), QStringLiteral("Insurance"));
        QCOMPARE(user->certificates().at(1)->typeStr(), QStringLiteral("Pilot License"));
        QCOMPARE(_cloud->restAuthorizations.first(), "Bearer " + _cloud->currentAccessToken.toUtf8());
        // Polled, because the secret may reach the store a little after the user is filled in.
        // Both tokens must match the cloud's latest pair.
        QTRY_COMPARE(_store.secret(OnlineUser::kJwtTokenSecret), _cloud->currentAccessToken);
        QCOMPARE(_store.secret(OnlineUser::kRefreshTokenSecret), _cloud->currentRefreshToken);
        // The pop-up asks for the certificates again each time it opens.
        const int before = _cloud->restPaths.size();
        service->refreshCertificates();
        QTRY_COMPARE(_cloud->restPaths.size(), before + 1);
        QCOMPARE(_cloud->restPaths.last(), QStringLiteral("/api/users/certificates"));
    }
    QSettings settings;
    // sync() brings the settings file up to date before its raw bytes are read. The operator id
    // must be found there, which also shows that the right file was opened; the access token and
    // the two other token texts must not.
    settings.sync();
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY(stored.contains("FIN87astrdge12k8"));
    QVERIFY2(!stored.contains(_cloud->currentAccessToken.toUtf8()) && !stored.contains("refresh-")
                 && !stored.contains("dl-token"),
             stored.constData());

    // A restart: the user is there, once, without a new login.
    auto restarted = std::make_unique<OnlineService>(nullptr, nullptr);
    restarted->setCredentialStore(&_store);
    QSignalSpy userChanged(restarted.get(), &OnlineService::userChanged);
    restarted->setToolbox(nullptr);
    // Checked without waiting: the user is back by the time setToolbox() returns.
    QCOMPARE(userChanged.count(), 1);
    QVERIFY(!restarted->user()->loggedOut());
    QCOMPARE(restarted->user()->name(), QString::fromUtf8("Jörg Pilot"));
    QCOMPARE(restarted->user()->operatorId(), QStringLiteral("FIN87astrdge12k8"));
    QCOMPARE(restarted->jwtToken(), _cloud->currentAccessToken);
    // The single address opened is the one from the first login.
    QVERIFY(_browser->opened.size() == 1);

    // Sign-out forgets the user and empties the store.
    restarted->logout();
    // One signal from the restore and one from the sign-out. The user and the token are gone as
    // soon as logout() returns, while the store is polled because its secrets may go later.
    QCOMPARE(userChanged.count(), 2);
    QVERIFY(restarted->user()->loggedOut());
    QVERIFY(restarted->jwtToken().isEmpty());
    QTRY_VERIFY(!_store.contains(OnlineUser::kJwtTokenSecret));
    QVERIFY(!_store.contains(OnlineUser::kRefreshTokenSecret));
    QVERIFY(!restarted->user()->exist());
    // Late answers for the signed-out user change nothing.
    QMetaObject::invokeMethod(restarted.get(), "onOperatorIdChanged", Q_ARG(QString, QStringLiteral("LATE")));
    QVERIFY(restarted->user()->operatorId().isEmpty());
}

void OnlineServiceTest::refreshNearExpiryKeepsTheUserSignedIn_data()
{
    QTest::addColumn<bool>("firstRefreshFails");
    QTest::newRow("granted") << false;
    // This row adds a failed attempt before the granted one, so it expects one token request more
    // than the other.
    QTest::newRow("first refresh fails on the way") << true;
}

void OnlineServiceTest::refreshNearExpiryKeepsTheUserSignedIn()
{
    QFETCH(bool, firstRefreshFails);
    // 11 s: the refresh is due 1 s after the login.
    _cloud->expiresIn = 11;
    auto service = startService();
    // A short retry interval lets the failing row see its second attempt soon after the first.
    service->user()->setRefreshRetryInterval(200);
    if (firstRefreshFails) {
        // Set before the sign-in, since the refresh follows only about a second after it.
        _cloud->refreshAnswer = FakeCloud::RefreshAnswer::Fail;
    }
    signIn(*service);
    const QString firstToken = service->jwtToken();
    // Raised after the sign-in, so the first token keeps its 11 s and the refreshed one gets an
    // hour. Left at 11, the timer would soon fire again and upset the counts below.
    _cloud->expiresIn = 3600;
    if (firstRefreshFails) {
        // Request one is the login, request two the refresh that fails. The failure must leave the
        // user signed in with the old token, and the cloud is then set to grant the retry.
        QTRY_COMPARE_WITH_TIMEOUT(_cloud->tokenForms.size(), 2, 5000);
        QVERIFY(!service->user()->loggedOut());
        QCOMPARE(service->jwtToken(), firstToken);
        _cloud->refreshAnswer = FakeCloud::RefreshAnswer::Grant;
    }
    // Attached after the sign-in, so the login's own token change is not taken for the refresh.
    QSignalSpy tokenChanged(service.get(), &CloudSession::jwtTokenChanged);
    QVERIFY(tokenChanged.wait(5000));
    // Login plus refresh makes 2; login, failed refresh and retry makes 3.
    QCOMPARE(_cloud->tokenForms.size(), firstRefreshFails ? 3 : 2);
    QCOMPARE(_cloud->tokenForms.last().queryItemValue("grant_type"), QStringLiteral("refresh_token"));
    QVERIFY(service->jwtToken() != firstToken);
    QCOMPARE(service->jwtToken(), _cloud->currentAccessToken);
    QVERIFY(!service->user()->loggedOut());
    QCOMPARE(service->user()->name(), QString::fromUtf8("Jörg Pilot"));
    // The new refresh token has to replace the old one in the store, or a restart would come up
    // with the previous one.
    QTRY_COMPARE(_store.secret(OnlineUser::kRefreshTokenSecret), _cloud->currentRefreshToken);
    // The next one waits for the new expiry.
    QVERIFY(service->user()->refreshTimerRemaining() > 3500 * 1000);
    QTest::qWait(300);
    QCOMPARE(_cloud->tokenForms.size(), firstRefreshFails ? 3 : 2);
}

void OnlineServiceTest::nothingHappensWithoutAUser()
{
    // A request of the previous test still on its way lands now, not in this count.
    QTest::qWait(200);
    _cloud->restPaths.clear();
    auto service = startService();
    QSignalSpy userChanged(service.get(), &OnlineService::userChanged);
    // Both calls must be harmless without a user: no signal, no request, no error. The short wait
    // gives a wrongly queued request time to reach the cloud.
    service->logout();
    service->refreshCertificates();
    QTest::qWait(50);
    QCOMPARE(userChanged.count(), 0);
    // No login object was needed.
    QVERIFY(!service->authenticator());
    QVERIFY(_cloud->restPaths.isEmpty());
}

void OnlineServiceTest::vehicleCloudIdIsCheckedAndEscaped_data()
{
    // The raw answer as the vehicle would give it. An empty id in a row means that the answer is
    // refused and that no report address may be built from it.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("path"); // of the maintenance reports; empty: none
    QTest::newRow("uuid") << QByteArray(R"({"identity":{"vehicle_id":"5d2c9e1a-77b0-4a3e-9f1c-0b5e2d7c8a11"}})")
                          << "5d2c9e1a-77b0-4a3e-9f1c-0b5e2d7c8a11"
                          << "/api/vehicles/5d2c9e1a-77b0-4a3e-9f1c-0b5e2d7c8a11/maintenance/unscheduled-tasks";
    QTest::newRow("decimal") << QByteArray(R"({"identity":{"vehicle_id":"1042"}})") << "1042"
                             << "/api/vehicles/1042/maintenance/unscheduled-tasks";
    // Put into an address as it stands, this id would climb out of the vehicles path and start a
    // query.
    QTest::newRow("another path") << QByteArray(R"({"identity":{"vehicle_id":"../../users/me?x="}})") << "" << "";
    // The slashes are already percent-encoded here, so a check for plain slashes alone would let
    // the id through.
    QTest::newRow("encoded slash") << QByteArray(R"({"identity":{"vehicle_id":"a%2F..%2Fb"}})") << "" << "";
    QTest::newRow("empty") << QByteArray(R"({"identity":{"vehicle_id":""}})") << "" << "";
    // Valid JSON with the wrong shape: the parser must cope with a string where it expects an
    // object.
    QTest::newRow("identity a string") << QByteArray(R"({"identity":"1042"})") << "" << "";
    QTest::newRow("not JSON") << QByteArray("vehicle 1042") << "" << "";
}

void OnlineServiceTest::vehicleCloudIdIsCheckedAndEscaped()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, id);
    QFETCH(QString, path);
    auto service = startService();
    if (id.isEmpty()) {
        // An expected message that never arrives fails the test, so this line also demands that
        // the refusal is logged. It has to be registered before the call that logs.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("parserVehicleId")); // refusals are logged
    }
    service->parserVehicleId(reply);
    QCOMPARE(service->vehicleCloudId(), id);
    // An empty QUrl has an empty path, so the same comparison covers accepted and refused ids.
    QCOMPARE(service->unscheduledMaintenanceUrl().path(), path);
    if (!path.isEmpty()) {
        // The id may fill its place in the path but must not move the request to another host.
        QCOMPARE(service->unscheduledMaintenanceUrl().host(), QStringLiteral("127.0.0.1"));
    }
}

void OnlineServiceTest::vehicleChangeForgetsTheCloudId()
{
    auto service = startService();
    service->parserVehicleId(R"({"identity":{"vehicle_id":"1042"}})");
    QCOMPARE(service->vehicleCloudId(), QStringLiteral("1042"));
    // A bad answer keeps it ...
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing key"));
    service->parserVehicleId(R"({"identity":{}})");
    QCOMPARE(service->vehicleCloudId(), QStringLiteral("1042"));
    // ... another active vehicle does not: its reports must not go to this one.
    QVERIFY(QMetaObject::invokeMethod(service.get(), "onActiveVehicleChanged", Q_ARG(Vehicle*, nullptr)));
    QVERIFY(service->vehicleCloudId().isEmpty());
    QVERIFY(service->unscheduledMaintenanceUrl().isEmpty());
}

void OnlineServiceTest::connectivityIsReportedOnTransitions()
{
    // A local server that answers 204 to every request and records it, so the test can count
    // probes.
    auto probe = std::make_unique<LoopbackHttpServer>([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = 204;
        return response;
    });
    // Written before the service starts, so that its first probe already goes to this server.
    QSettings().setValue(QLatin1String(OnlineService::kConnectivityUrlKey), probe->url(QStringLiteral("/generate_204")));
    auto service = startService();
    service->setConnectivityIntervals(30, 60);
    QSignalSpy changed(service.get(), &OnlineService::internetConnectionChanged);
    QVERIFY(changed.wait(3000));
    QCOMPARE(changed.first().first().toBool(), true);
    QVERIFY(service->internetConnection());
    // Further good probes report nothing new.
    QTRY_VERIFY(probe->requests.size() >= 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(probe->requests.first().path, QByteArray("/generate_204"));

    // The probe's host gone: offline, once.
    probe.reset();
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toBool(), false);
    QTest::qWait(150);
    QCOMPARE(changed.count(), 2);
    // Puts back the address set in initTestCase(), since this server's address no longer answers.
    QSettings().setValue(QLatin1String(OnlineService::kConnectivityUrlKey), QStringLiteral("http://127.0.0.1:9/generate_204"));
}

namespace {

// Counts the warnings that contain a text while it lives.
class WarningCounter
{
public:
    // Qt takes a plain function as message handler, without an object, so the text and the count
    // live in function-local statics. Two counters alive at once would share them, so use one at a
    // time. Text and count are set before the handler is installed, because it may be called from
    // then on.
    explicit WarningCounter(const char* text)
    {
        _text() = QString::fromLatin1(text);
        _count() = 0;
        _previous = qInstallMessageHandler(&WarningCounter::_handle);
        _previousHandler() = _previous;
    }
    // Puts the earlier handler back. Counters must therefore end in the reverse order of their
    // creation, as scoped objects do.
    ~WarningCounter() { qInstallMessageHandler(_previous); }
    int count() const { return _count(); }

private:
    static void _handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && message.contains(_text())) {
            ++_count();
        }
        // Messages are passed on after counting, so the test framework still sees and prints them.
        if (_previousHandler()) {
            _previousHandler()(type, context, message);
        }
    }
    static QString& _text()
    {
        static QString text;
        return text;
    }
    static int& _count()
    {
        static int count = 0;
        return count;
    }
    static QtMessageHandler& _previousHandler()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // The object's own copy serves the destructor; the static one serves the handler, which has no
    // object to ask.
    QtMessageHandler _previous = nullptr;
};

// Builds a record the service accepts, with all three identifiers derived from one number. For 77
// the fcid is FC-77 and the uuid ends in 000000000077, padded with zeros to the twelve digits of a
// uuid's last group.
VehicleInfo validRecord(quint64 uniqueId)
{
    VehicleInfo info;
    info.uniqueId = uniqueId;
    info.fcid = QStringLiteral("FC-%1").arg(uniqueId);
    info.uuid = QStringLiteral("5d2c9e1a-77b0-4a3e-9f1c-%1").arg(uniqueId, 12, 10, QLatin1Char('0'));
    return info;
}

} // namespace

void OnlineServiceTest::managersArePublished()
{
    auto service = startService();
    // QML reaches each manager as a property of the service; all are the service's.
    for (const char* name : { "softwareUpdateManager", "serviceBulletinsManager", "vehicleInfoManager",
                              "deliveryManager", "deliveryControl" }) {
        // An unknown property name gives an invalid QVariant and so a null pointer, which the next
        // check reports together with the name. The parent check then shows that the manager is
        // deleted with the service.
        QObject* manager = service->property(name).value<QObject*>();
        QVERIFY2(manager, name);
        QCOMPARE(manager->parent(), service.get());
    }
    // The cast gives both sides the same type, which QCOMPARE needs.
    QCOMPARE(service->property("unscheduledMaintenance").value<QObject*>(),
             static_cast<QObject*>(service->unscheduledMaintenance()));
    QCOMPARE(service->cloudLogUploader()->parent(), service.get());
    // Without a vehicle identity the uploader takes no file.
    QVERIFY(!service->uploaderHasVehicleInfo());
    QVERIFY(!service->offerSideLog(QStringLiteral("/tmp/none.skl")));
}

void OnlineServiceTest::qmlTypesAreOnlyMadeByTheService_data()
{
    QTest::addColumn<QString>("type");
    // The text is compared because a misspelt or unregistered type gives an error too. The reason
    // tells a deliberate refusal from a type that QML does not know.
    QTest::addColumn<QString>("reason");
    QTest::newRow("service") << "OnlineService" << "Only Toolbox can create Online Service object";
    QTest::newRow("user") << "OnlineUser" << "Only OnlineService can create OnlineUser objects";
    QTest::newRow("software type") << "SoftwareType" << "Only OnlineService can create SoftwareType objects";
    QTest::newRow("component") << "SoftwareUpdateComponent"
                               << "Only OnlineService can create SoftwareUpdateComponent objects";
    QTest::newRow("bulletins") << "ServiceBulletinsManager" << "Cannot create ServiceBulletinsManager in QML";
    QTest::newRow("vehicle info") << "VehicleInfoManager" << "Cannot create VehicleInfoManager in QML";
    QTest::newRow("update") << "SoftwareUpdate" << "Only OnlineService can create SoftwareUpdate objects";
    QTest::newRow("delivery") << "DeliveryManager" << "Only OnlineService can create DeliveryManager objects";
    QTest::newRow("delivery control") << "DeliveryControl" << "Only OnlineService can create DeliveryControl objects";
}

void OnlineServiceTest::qmlTypesAreOnlyMadeByTheService()
{
    QFETCH(QString, type);
    QFETCH(QString, reason);
    // Made before the component is compiled, so that whatever the service registers with QML is in
    // place.
    auto service = startService();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // A two-line document that tries to create the type, such as "SoftwareType {}" under the
    // import. It comes from memory, so the error is there as soon as setData() returns.
    component.setData(QStringLiteral("import OnlineServices 1.0\n%1 {}\n").arg(type).toUtf8(), QUrl());
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(reason), qPrintable(component.errorString()));
}

void OnlineServiceTest::onlyAValidVehicleRecordIsHandedOn()
{
    auto service = startService();
    SoftwareUpdateManager* updates = service->softwareUpdateManager();
    QSignalSpy current(service.get(), &CloudSession::currentVehicleChanged);
    // A default-made record has no identity. It must cause neither a signal nor a software entry.
    service->setCurrentVehicle(VehicleInfo());
    QVERIFY(updates->softwares().isEmpty());
    QCOMPARE(current.count(), 0);

    service->setCurrentVehicle(validRecord(77));
    QCOMPARE(current.count(), 1);
    QCOMPARE(service->currentVehicle().uniqueId, quint64(77));
    QCOMPARE(updates->softwares().size(), 1);
    // The list holds a base type, so the cast checks the entry's real class before its id is read.
    // The entry takes the vehicle's uniqueId as its own id, 77 here.
    auto* component = qobject_cast<SoftwareUpdateComponent*>(updates->softwares().first());
    QVERIFY(component);
    QCOMPARE(component->id(), qint64(77));
    QCOMPARE(component->type(), SoftwareType::Type::TarvexonOs);

    // An empty record later does not take the vehicle away.
    service->setCurrentVehicle(VehicleInfo());
    QCOMPARE(service->currentVehicle().uniqueId, quint64(77));
    QCOMPARE(updates->softwares().size(), 1);
}

void OnlineServiceTest::maintenanceReportIsSent_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("created") << 201 << true;
    // Success means exactly 201. Another 2xx status counts as a failure and keeps the text.
    QTest::newRow("ok is not created") << 200 << false;
    QTest::newRow("server error") << 500 << false;
}

void OnlineServiceTest::maintenanceReportIsSent()
{
    QFETCH(int, status);
    QFETCH(bool, cleared);
    _cloud->maintenanceStatus = status;
    auto service = startService();
    signIn(*service);
    // A report needs a token and a vehicle id; the sign-in above gave the first, this gives the
    // second.
    service->parserVehicleId(R"({"identity":{"vehicle_id":"1042"}})");
    UnscheduledMaintenance* report = service->unscheduledMaintenance();
    report->setSummary(QStringLiteral("Cracked arm"));
    // The non-ASCII letter checks that the notes cross the JSON body as UTF-8.
    report->setNotes(QString::fromUtf8("Front left arm, after landing on gravel; ça tient."));

    WarningCounter failures("Error response unscheduled maintenance");
    // Attached after the text is filled in, so the one change expected later is the form being
    // cleared.
    QSignalSpy summaryChanged(report, &UnscheduledMaintenance::summaryChanged);
    service->submitUnscheduledMaintanance();
    // The request's arrival shows only that it was sent. The service handles the answer later, so
    // both branches below wait for a sign of that.
    QTRY_COMPARE(_cloud->maintenancePaths.size(), 1);
    QCOMPARE(_cloud->maintenancePaths.first(), QStringLiteral("/api/vehicles/1042/maintenance/unscheduled-tasks"));
    QCOMPARE(_cloud->maintenanceAuthorizations.first(), "Bearer " + _cloud->currentAccessToken.toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(_cloud->maintenanceBodies.first()).object();
    QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("Cracked arm"));
    QCOMPARE(body.value(QStringLiteral("description")).toString(),
             QString::fromUtf8("Front left arm, after landing on gravel; ça tient."));
    if (cleared) {
        QTRY_COMPARE(summaryChanged.count(), 1);
        QVERIFY(report->summary().isEmpty());
        QVERIFY(report->notes().isEmpty());
        QCOMPARE(failures.count(), 0);
    } else {
        // The operator keeps the text to send it again.
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(report->summary(), QStringLiteral("Cracked arm"));
        QVERIFY(!report->notes().isEmpty());
    }
}

void OnlineServiceTest::maintenanceReportNeedsVehicleAndUser_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("vehicleId");
    QTest::addColumn<QString>("warning");
    // Each row takes away one of the two things a report needs and expects the warning for that
    // one. The empty reply here means that the parser is not called at all.
    QTest::newRow("no vehicle id") << true << QByteArray() << "missing vehicle id";
    QTest::newRow("not signed in") << false << QByteArray(R"({"identity":{"vehicle_id":"1042"}})") << "token empty";
}

void OnlineServiceTest::maintenanceReportNeedsVehicleAndUser()
{
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, vehicleId);
    QFETCH(QString, warning);
    auto service = startService();
    if (signedIn) {
        signIn(*service);
    }
    if (!vehicleId.isEmpty()) {
        service->parserVehicleId(vehicleId);
    }
    service->unscheduledMaintenance()->setSummary(QStringLiteral("Loose prop"));
    service->unscheduledMaintenance()->setNotes(QStringLiteral("Rear right"));
    // Escaped so that the text is matched literally, and registered before the submit that logs
    // it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    service->submitUnscheduledMaintanance();
    // Nothing goes out, and the form keeps its text.
    QVERIFY(_cloud->maintenancePaths.isEmpty());
    QCOMPARE(service->unscheduledMaintenance()->summary(), QStringLiteral("Loose prop"));
}

// A QCoreApplication is enough: the tests need its event loop for timers and network answers, and
// the QML test creates no visual items.
QTEST_GUILESS_MAIN(OnlineServiceTest)
#include "tst_OnlineService.moc"
