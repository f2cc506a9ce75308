/*
 * Drives the app registry and its clients over real HTTP against small loopback servers, each a
 * function from request to response. A client is either built directly from manifest() or made by
 * a VehicleApps registry that polls the server for its app list; the tests then watch signals,
 * requests and states from the event loop. Handlers often capture local variables by reference, so
 * a test can change what the vehicle answers while the app keeps polling. The vehicle host and the
 * network manager are shared by the tests, set up in initTestCase() and taken down in
 * cleanupTestCase().
 */
#include <QtTest>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonDocument>

#include "NtripApp.h"
#include "QuillonCameraManagementApp.h"
#include "Utility/GzipBody.h"
#include "Utility/LoopbackHttpServer.h"
#include "Utility/OrvNetworkAccess.h"
#include "Utility/PeakResidentMemory.h"
#include "VehicleApps.h"
#include "VehicleHost.h"

using namespace vehicle_apps;

namespace {

// By default the entry has an empty settings array. An undefined value leaves the key out
// altogether, which the registry treats differently: such an entry is passed over.
QJsonObject appEntry(const QString& author, const QString& name, const QString& status, QJsonValue settings = QJsonArray())
{
    QJsonObject o{ { "app-author", author }, { "app-name", name }, { "status", status }, { "app-version", "1.2" } };
    if (!settings.isUndefined()) {
        o.insert("settings", settings);
    }
    return o;
}

// A complete answer of the NTRIP app. Tests that need an incomplete one remove a key from it.
QJsonObject ntripSettings(bool vehicleConnectivity, bool kelvra, const QString& host = "caster.example", int port = 2101)
{
    return QJsonObject{ { "enable_ntrip", true },        { "use_vehicle_connectivity", vehicleConnectivity },
                        { "use_kelvra", kelvra },          { "use_virtual_reference", true },
                        { "use_local_datum", false },      { "use_tls", false },
                        { "host", host },                  { "port", port },
                        { "mountpoint", "MP1" },           { "username", "u" },
                        { "password", "p" } };
}

// A server that answers every request with body.
LoopbackHttpServer::Handler answering(const QByteArray& body)
{
    // The body is captured by value, so the handler may outlive the caller's byte array.
    return [body](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = body;
        return response;
    };
}

// A server that reads every request and never answers.
LoopbackHttpServer::Handler neverAnswering()
{
    return [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        // A status of -1 makes the server keep the request and send nothing back.
        response.status = -1;
        return response;
    };
}

// Records the dialogs the apps show.
class DialogHost : public VehicleHost
{
public:
    // Title and message are joined, so a test can check the title with startsWith(). The last
    // parameter is dropped.
    void showAppDialog(const QString& title, const QString& message, int) override { dialogs.append(title + ": " + message); }
    QStringList dialogs;
};

} // namespace

// The tests share the dialog host and the network manager and keep servers, registries and apps as
// locals. Since the dialog list outlives a test, those that count dialogs empty it first.
class VehicleAppsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void settingsFromJson_data();
    void settingsFromJson();
    void settingsEditing();

    void urlsFollowTheAddress();
    void requestsAndHandlers();
    void destroyedAppCallsNoHandler();

    void registryCreatesClients();
    void registryRefusesAndKeeps();
    void registryFollowsAddress();
    void registryRefusesHostileLists_data();
    void registryRefusesHostileLists();

    void ntripConfiguration_data();
    void ntripConfiguration();
    void ntripSameConfigurationEmitsOnce();
    void ntripStatusWhileVehicleConnectivity();
    void ntripStopsAfterRepeatedFailures();
    void endlessAppRepliesAreCut();

    void cameraOptions_data();
    void cameraOptions();
    void cameraSurveyOrder_data();
    void cameraSurveyOrder();
    void cameraWrite_data();
    void cameraWrite();
    void registryMakesTheCameraApp();

private:
    // The manifest of app "duv.tarvexon.<name>" on the vehicle computer at address.
    VehicleApp::Manifest manifest(const QString& name, const QString& address = QString()) const;

    // A fake vehicle computer and the NTRIP app client that talks to it.
    struct NtripAppOnServer {
        // The handler usually refers to locals of the test, so those have to be declared before
        // this object.
        NtripAppOnServer(const VehicleAppsTest& test, LoopbackHttpServer::Handler handler)
            : server(std::move(handler))
            , app(test.manifest(QStringLiteral("rtkfeed"), server.address()), VehicleAppSettings())
        {
        }
        // Declared before the app because members are built in this order: the app's manifest
        // needs the address of a running server. On destruction the app goes first, while its
        // server still exists.
        LoopbackHttpServer server;
        NtripApp app;
    };

    // Registered by pointer as the process-wide host, so it has to be taken out again before this
    // object goes.
    DialogHost _host;
    QSharedPointer<QNetworkAccessManager> _nam;
};

void VehicleAppsTest::initTestCase()
{
    // Set before any app exists, so that an error dialog of an app finds its host.
    setVehicleHost(&_host);
    _nam.reset(new OrvNetworkAccess());   // the application's shared manager
}

void VehicleAppsTest::cleanupTestCase()
{
    setVehicleHost(nullptr);
    _nam.reset();
}

// Leaving out the address gives an app with no URLs until setIpAddress() is called.
VehicleApp::Manifest VehicleAppsTest::manifest(const QString& name, const QString& address) const
{
    VehicleApp::Manifest m;
    m.identity = { "duv.tarvexon", name };
    m.ipAddress = address;
    m.apiVersion = "v1.0";
    m.networkAccessManager = _nam;
    return m;
}

// ---- settings -------------------------------------------------------------

void VehicleAppsTest::settingsFromJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("valueOfA");

    QTest::newRow("empty") << QByteArray("[]") << QStringList{} << QString();
    QTest::newRow("one") << QByteArray(R"([{"name":"a","value":"1","value_default":"0"}])") << QStringList{ "a" } << "1";
    // For a name that appears twice the later entry wins, with no error and no second entry.
    QTest::newRow("last of two") << QByteArray(R"([{"name":"a","value":"1"},{"name":"a","value":"2"}])")
                                 << QStringList{ "a" } << "2";
    // Values that are not strings are not converted: the number 5 reads as an empty text, not as
    // "5".
    QTest::newRow("number is no text") << QByteArray(R"([{"name":"a","value":5,"value_default":true}])")
                                       << QStringList{ "a" } << "";
    // The 3 reads as an empty object, so it adds a setting with an empty name instead of being
    // skipped. The names are listed in sorted order.
    QTest::newRow("element not an object") << QByteArray(R"([3,{"name":"a","value":"x"}])") << QStringList{ "", "a" }
                                           << "x";
}

void VehicleAppsTest::settingsFromJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, names);
    QFETCH(QString, valueOfA);
    const VehicleAppSettings settings(QJsonDocument::fromJson(json).array());
    QStringList got = settings.getSettings().keys();
    // Sorted, so that the rows do not depend on the order in which the settings are stored.
    got.sort();
    QCOMPARE(got, names);
    // Without an "a" there is no value to compare; the lookup has to fail with a message that
    // names the setting.
    if (!names.contains("a")) {
        QVERIFY(!settings.getValue("a"));
        QCOMPARE(settings.getValue("a").error().toString(), QStringLiteral("Setting not found: a"));
        return;
    }
    QCOMPARE(*settings.getValue("a"), valueOfA);
    // Written back, every member is text.
    const QJsonArray written = settings.toJsonArray();
    for (const QJsonValue& v : written) {
        QVERIFY(v.toObject().value("value").isString());
        QVERIFY(v.toObject().value("value_default").isString());
    }
    // Writing and reading again has to give equal settings, even in the rows where a value was no
    // text and became empty.
    QCOMPARE(VehicleAppSettings(written), settings);
}

void VehicleAppsTest::settingsEditing()
{
    VehicleAppSettings s(QJsonDocument::fromJson(R"([{"name":"a","value":"1","value_default":"0"},
                                                    {"name":"b","value":"2","value_default":"9"}])").array());
    VehicleAppSettings reordered(QJsonDocument::fromJson(R"([{"name":"b","value":"2","value_default":"9"},
                                                            {"name":"a","value":"1","value_default":"0"}])").array());
    // Equality goes by name, not by position in the array.
    QVERIFY(s == reordered);
    QVERIFY(s.setSetting(VehicleAppSettings::Setting("a", "5", "other")));
    QCOMPARE(*s.getValue("a"), QStringLiteral("5"));
    QCOMPARE(*s.getDefaultValue("a"), QStringLiteral("0"));   // only the value changes
    // setSetting() changes existing settings only; an unknown name is refused and not added.
    QVERIFY(!s.setSetting("missing", "x"));
    // Reading an array into existing settings updates the names already there, value and default
    // alike, and leaves out new ones: "b" gets the default "4" and "c" is dropped.
    s.fromJsonArray(QJsonDocument::fromJson(R"([{"name":"b","value":"3","value_default":"4"},{"name":"c","value":"1"}])").array());
    QVERIFY(!s.hasSetting("c"));
    QCOMPARE(*s.getDefaultValue("b"), QStringLiteral("4"));
    VehicleAppSettings d = reordered;
    // Changing the copy's default has to make the two unequal. That proves both that a copy has
    // its own settings and that equality looks at defaults; with shared settings both would change
    // and still be equal.
    d.getSetting("a")->defaultValue = "changed";
    QVERIFY(!(d == reordered));
}

// ---- one app ----------------------------------------------------------------

void VehicleAppsTest::urlsFollowTheAddress()
{
    const VehicleApp::Manifest m = manifest("geo");
    // Expected messages have to be registered before the app is built. An expected message that
    // does not come fails the test, so both warnings are required.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("_updateBaseUrl.*empty IP address"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("_updateApiUrl.*empty IP address"));
    VehicleApp app(m, VehicleAppSettings());
    QVERIFY(app.baseUrl().isEmpty());
    app.setIpAddress("10.1.2.3");
    QCOMPARE(app.baseUrl(), QUrl("http://10.1.2.3/apps/duv.tarvexon.geo/api"));
    // The two addresses differ in use: baseUrl() is the app's own interface, while apiUrl() is the
    // vehicle computer's entry about the app, with the API version in its path.
    QCOMPARE(app.apiUrl(), QUrl("http://10.1.2.3/api/apps/v1.0/apps/duv.tarvexon.geo"));
    QCOMPARE(*app.constructAlternativeUrl("10.9.9.9"), QUrl("http://10.9.9.9/apps/duv.tarvexon.geo/api"));
    QCOMPARE(app.constructAlternativeUrl("").error().toString(), QStringLiteral("Empty ip address"));
    QSignalSpy status(&app, &VehicleApp::statusChanged);
    app.setStatus(VehicleApp::Running);
    // Setting the same status again must not signal, which is why two calls count as one.
    app.setStatus(VehicleApp::Running);
    QCOMPARE(status.count(), 1);
}

void VehicleAppsTest::requestsAndHandlers()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // Echoing method and path lets each answer tell which request it belongs to.
        response.body = r.method + " " + r.path;
        return response;
    });
    const VehicleApp::Manifest m = manifest("x", server.address());
    VehicleApp app(m, VehicleAppSettings());

    QStringList answers;
    // Stays false until all three requests have been started. A handler called from inside a
    // request function would find it false and fail.
    bool returned = false;
    auto handler = [&](const QSharedPointer<QNetworkReply>& reply) {
        QVERIFY(returned);   // never inside the starting call
        answers.append(QString::fromUtf8(reply->readAll()));
    };
    QVERIFY(app.requestGet("/status", handler));
    QVERIFY(app.requestPost("/p", QJsonDocument(QJsonObject{ { "a", 1 } }), handler));
    QVERIFY(app.requestDelete("/d", handler));
    // Nothing has been answered yet, as the event loop has not run since the first request.
    QCOMPARE(app.pendingRequests(), 3);
    returned = true;
    QTRY_COMPARE(answers.size(), 3);
    QCOMPARE(app.pendingRequests(), 0);
    // The three requests run side by side and may be answered in any order.
    answers.sort();
    QCOMPARE(answers, (QStringList{ "DELETE /apps/duv.tarvexon.x/api/d", "GET /apps/duv.tarvexon.x/api/status",
                                    "POST /apps/duv.tarvexon.x/api/p" }));
    for (const auto& request : server.requests) {
        if (request.method == "POST") {
            QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
            QCOMPARE(QJsonDocument::fromJson(request.body).object().value("a").toInt(), 1);
        }
    }

    // A null document is refused and nothing goes out.
    const auto refused = app.requestPost("/p", QJsonDocument(), handler);
    // The refusal comes back as an error from the call itself, so the handler is not used.
    QVERIFY(!refused);
    QCOMPARE(refused.error().toString(), QStringLiteral("Request is null"));

    // The settings update posts the stored object with the new settings.
    app.setObject(QJsonObject{ { "app-name", "x" }, { "settings", QJsonArray{ 1 } } });
    VehicleAppSettings s;
    s.addSetting({ "k", "v", "d" });
    QVERIFY(app.requestSettingsUpdates(s, handler));
    QTRY_COMPARE(answers.size(), 4);
    const QJsonObject body = QJsonDocument::fromJson(server.requests.last().body).object();
    QCOMPARE(body.value("app-name").toString(), QStringLiteral("x"));
    QCOMPARE(body.value("settings").toArray(), s.toJsonArray());
    // The update goes to the vehicle computer's entry for the app, not to the app's own interface
    // under baseUrl().
    QCOMPARE(server.requests.last().path, QByteArray("/api/apps/v1.0/apps/duv.tarvexon.x"));

    VehicleApp::Manifest none = m;
    // Clears the manager in the copy alone; the manifest of the first app keeps its own.
    none.networkAccessManager.reset();
    VehicleApp offline(none, VehicleAppSettings());
    QCOMPARE(offline.requestGet("/s", handler).error().toString(), QStringLiteral("No network access manager"));
}

void VehicleAppsTest::destroyedAppCallsNoHandler()
{
    LoopbackHttpServer server(neverAnswering());
    int called = 0;
    {
        VehicleApp app(manifest("x", server.address()), VehicleAppSettings());
        QVERIFY(app.requestGet("/slow", [&](const QSharedPointer<QNetworkReply>&) { called++; }));
        // Waits until the request has reached the server, so that the app is destroyed with a
        // reply in flight and not before anything was sent.
        QTRY_COMPARE(server.requests.size(), 1);
    }
    // Gives the aborted reply time to finish; a handler call that was still queued would happen
    // here.
    QTest::qWait(200);
    QCOMPARE(called, 0);
}

// ---- registry ---------------------------------------------------------------

void VehicleAppsTest::registryCreatesClients()
{
    // Four entries, three clients: the runtime entry is left out. "Running" with a capital is
    // there because status words are compared exactly.
    const QJsonArray list{ appEntry("duv.tarvexon", "rtkfeed", "running"),
                           appEntry("acme.tools", "mapper", "Running"),
                           appEntry("acme.tools", "tracker-x", "paused"),
                           appEntry("duv.tarvexon", "app-base-runtime", "running") };
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // One poll asks for two lists, told apart by their query. Any other path gets 404, so a
        // wrong address would yield no apps.
        if (r.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
            response.body = QJsonDocument(list).toJson();
        } else if (r.path.startsWith("/api/apps/v1.0/apps?location=external")) {
            response.body = "[]";
        } else {
            response.status = 404;
        }
        return response;
    });
    VehicleApps registry(server.address(), "v1.0", _nam, std::chrono::milliseconds(60000));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    // The signal comes once for each new app, not once for the whole list.
    QTRY_COMPARE(added.count(), 3);
    QVERIFY(registry.exist({ "duv.tarvexon", "rtkfeed" }));
    QVERIFY(!registry.exist({ "duv.tarvexon", "app-base-runtime" }));
    auto ntrip = registry.get<NtripApp>({ "duv.tarvexon", "rtkfeed" });
    QVERIFY(ntrip);
    QCOMPARE(ntrip->status(), VehicleApp::Running);
    QCOMPARE(registry.get({ "acme.tools", "mapper" })->status(), VehicleApp::Unknown);   // "Running" is not "running"
    // Asking for the wrong class gives null and not a cast client.
    QVERIFY(!registry.get<NtripApp>({ "acme.tools", "mapper" }));
    // The name is searched with the pattern, so "track" finds "tracker-x". The author has to match
    // in full, which is why "acme" finds nothing in the line below.
    QCOMPARE(registry.get("acme.tools", QRegularExpression("track"))->identity().appName, QStringLiteral("tracker-x"));
    QVERIFY(!registry.get("acme", QRegularExpression("track")));
    QCOMPARE(ntrip->baseUrl(), QUrl(QStringLiteral("http://%1/apps/duv.tarvexon.rtkfeed/api").arg(server.address())));
}

void VehicleAppsTest::registryRefusesAndKeeps()
{
    // Not const, and captured by reference below: assigning to it later changes what the next poll
    // receives.
    QJsonArray list{ appEntry("acme.tools", "mapper", "running"),
                     appEntry("../..", "x", "running"),
                     appEntry("acme.tools", "a/b", "running"),
                     appEntry("acme.tools", "nosettings", "running", QJsonValue(QJsonValue::Undefined)) };
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        response.body = r.path.contains("check_status") ? QJsonDocument(list).toJson() : QByteArray("[]");
        return response;
    });
    VehicleApps registry(server.address(), "v1.0", _nam, std::chrono::milliseconds(300));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    // One client out of four entries. Two identities hold dots or slashes that would alter a
    // request path, and one entry has no settings.
    QTRY_COMPARE(added.count(), 1);
    // Longer than the 300 ms interval, so the same list is read again: a known app must not be
    // announced a second time.
    QTest::qWait(400);
    QCOMPARE(added.count(), 1);   // identities with other characters never become clients
    auto mapper = registry.get({ "acme.tools", "mapper" });

    // The app goes missing from the list, then comes back without settings:
    // its client stays with its last status.
    list = QJsonArray{ appEntry("acme.tools", "mapper", "exited", QJsonValue(QJsonValue::Undefined)) };
    // Time for at least two more polls. The entry without settings is passed over as a whole, so
    // its new status "exited" must not get through.
    QTest::qWait(800);
    QCOMPARE(mapper->status(), VehicleApp::Running);
    // The same status with settings present is taken, which shows that the missing settings alone
    // held it back.
    list = QJsonArray{ appEntry("acme.tools", "mapper", "exited") };
    QTRY_COMPARE(mapper->status(), VehicleApp::Exited);
}

void VehicleAppsTest::registryFollowsAddress()
{
    LoopbackHttpServer first(answering(QJsonDocument(QJsonArray{ appEntry("acme.tools", "mapper", "running") }).toJson()));
    LoopbackHttpServer second(answering("[]"));
    VehicleApps registry(first.address(), "v1.0", _nam, std::chrono::milliseconds(60000));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    QTRY_COMPARE(added.count(), 1);
    // Called by name through the meta-object. Renaming the slot or changing its parameter type
    // would still compile here and fail when the test runs.
    QMetaObject::invokeMethod(&registry, "_setIpAddress", Q_ARG(QString, second.address()));
    // The next regular poll is 60 seconds away, so a request at the second server has to come from
    // the change of address.
    QTRY_VERIFY(!second.requests.isEmpty());   // polled at once at the new address
    // The client made at the first address is kept and redirected, although the second server
    // lists no apps.
    QCOMPARE(registry.get({ "acme.tools", "mapper" })->ipAddress(), second.address());
}

void VehicleAppsTest::registryRefusesHostileLists_data()
{
    QTest::addColumn<bool>("bomb");
    QTest::newRow("gzip bomb") << true;
    QTest::newRow("endless") << false;
}

// A vehicle computer whose app list is a gzip bomb (a few hundred kilobytes inflating to
// 256 MB) or never ends: polled again and again, it makes no clients, and the station's
// memory stays a small multiple of the list's cap.
void VehicleAppsTest::registryRefusesHostileLists()
{
    QFETCH(bool, bomb);
    gzipBombAnswerBytes(); // made before the peak starts over
    LoopbackHttpServer server([bomb](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        if (bomb) {
            response.raw = gzipBombAnswerBytes();
        } else {
            // There is no Content-Length, so the reply ends only when the connection does. The
            // blanks that follow the bracket are valid white space in JSON, so the text never
            // turns malformed early on.
            response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[";
            response.streamChunk = QByteArray(64 * 1024, ' ');
            response.streamMaxBytes = 256LL * 1024 * 1024;
        }
        return response;
    });
    // The memory peak belongs to the whole process. Starting it over keeps what earlier tests used
    // out of the measurement.
    QVERIFY(restartPeakResident());
    // The current size serves as the baseline. The status values are in kilobytes, hence the
    // factor 1024.
    const qint64 before = processStatusKb("VmRSS:") * 1024;
    VehicleApps registry(server.address(), "v1.0", _nam, std::chrono::milliseconds(300));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    // Three polls of both lists.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() >= 6, 60000);
    // Two lists per poll make six requests for three polls, and none of them may have produced a
    // client.
    QCOMPARE(added.count(), 0);
    for (const LoopbackHttpServer::Request& request : server.requests) {
        QVERIFY(request.path.startsWith("/api/apps/v1.0/apps?"));
        // The registry asks for uncompressed answers, so a gzip body arrives although it was not
        // asked for.
        QCOMPARE(request.headers.value("accept-encoding"), QByteArray("identity"));
    }
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps what is freed in its quarantine.)
    const qint64 growth = processStatusKb("VmHWM:") * 1024 - before;
    // The limit of 64 MB is a quarter of the 256 MB that one such answer would hold if it were
    // taken in whole.
    QVERIFY2(growth < 64LL * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 bytes").arg(growth)));
#endif
}

// ---- NTRIP app --------------------------------------------------------------

void VehicleAppsTest::ntripConfiguration_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("mountpoint");
    QTest::addColumn<bool>("tls");

    // Both flags are set: vehicle connectivity comes before the cloud service, so the host of the
    // answer still counts.
    QTest::newRow("vehicle connectivity") << ntripSettings(true, true) << "caster.example" << 2101 << "MP1" << false;
    QTest::newRow("own caster") << ntripSettings(false, false, "rtk.local", 2105) << "rtk.local" << 2105 << "MP1" << false;
    // The cloud service: host, port and mount point of the answer do not count, TLS is on.
    QTest::newRow("cloud service") << ntripSettings(false, true) << NtripApp::virtualReferenceHost() << 2102 << "POLARIS"
                                   << true;
}

void VehicleAppsTest::ntripConfiguration()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, mountpoint);
    QFETCH(bool, tls);

    NtripAppOnServer fake(*this, [&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // The app reads its settings and its status from different paths, and both come through
        // this one handler.
        response.body = r.path.endsWith("/settings") ? QJsonDocument(answer).toJson() : QByteArray(R"({"status":1})");
        return response;
    });
    NtripApp& app = fake.app;
    // The spy has to exist before the app is set to Running, since that is what starts the
    // reading.
    QSignalSpy changed(&app, &NtripApp::configurationChanged);
    app.setStatus(VehicleApp::Running);
    QVERIFY(changed.wait(5000));
    // First emission, first argument: the configuration travels inside the signal.
    const auto c = changed.first().first().value<NtripApp::Configuration>();
    QCOMPARE(c.host, host);
    QCOMPARE(c.port, port);
    QCOMPARE(c.mountpoint, mountpoint);
    QCOMPARE(c.useTls, tls);
    QCOMPARE(c.username, QStringLiteral("u"));
}

void VehicleAppsTest::ntripSameConfigurationEmitsOnce()
{
    NtripAppOnServer fake(*this, answering(QJsonDocument(ntripSettings(false, false)).toJson()));
    NtripApp& app = fake.app;
    LoopbackHttpServer& server = fake.server;
    QSignalSpy changed(&app, &NtripApp::configurationChanged);
    app.setStatus(VehicleApp::Running);
    // Three requests show that the app goes on asking while it is running. Since each answer is
    // the same, the configuration is announced once.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 3, 8000);
    QCOMPARE(changed.count(), 1);
    // Not running: no more reading.
    app.setStatus(VehicleApp::Paused);
    const int asked = server.requests.size();
    // No event marks the end of the reading, so the test waits and then compares with the count
    // taken just after pausing.
    QTest::qWait(2500);
    QCOMPARE(server.requests.size(), asked);
}

void VehicleAppsTest::ntripStatusWhileVehicleConnectivity()
{
    // Captured by reference, so the later assignment changes the answer to the next status
    // request.
    QByteArray status = R"({"status":1})";
    NtripAppOnServer fake(*this, [&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        response.body = r.path.endsWith("/settings") ? QJsonDocument(ntripSettings(true, true)).toJson() : status;
        return response;
    });
    NtripApp& app = fake.app;
    QSignalSpy reported(&app, &NtripApp::receivedRtcmStatus);
    app.setStatus(VehicleApp::Running);
    QVERIFY(reported.wait(8000));
    QCOMPARE(reported.last().first().value<NtripApp::RtcmStatus>(), NtripApp::Success);
    // The status is now text instead of a number. It is reported as an error and is not converted
    // to 1.
    status = R"({"status":"1"})";
    QVERIFY(reported.wait(5000));
    QCOMPARE(reported.last().first().value<NtripApp::RtcmStatus>(), NtripApp::Error);
    // Codes are mapped one by one: 2 has its own value, while the unknown 7 falls to Error.
    QCOMPARE(NtripApp::rtcmStatusFromCode(7), NtripApp::Error);
    QCOMPARE(NtripApp::rtcmStatusFromCode(2), NtripApp::Undefined);
}

void VehicleAppsTest::ntripStopsAfterRepeatedFailures()
{
    QJsonObject partial = ntripSettings(false, false);
    // One missing key makes the whole answer unusable; the app does not go on with an empty
    // password.
    partial.remove("password");
    // The host is shared by all tests, and the count below has to start at zero.
    _host.dialogs.clear();
    NtripAppOnServer fake(*this, answering(QJsonDocument(partial).toJson()));
    NtripApp& app = fake.app;
    LoopbackHttpServer& server = fake.server;
    QSignalSpy changed(&app, &NtripApp::configurationChanged);
    app.setStatus(VehicleApp::Running);
    QTRY_COMPARE_WITH_TIMEOUT(_host.dialogs.size(), 1, 12000);
    QVERIFY(_host.dialogs.first().startsWith("Rtkfeed App Error"));
    // Four requests in all, then the dialog. The wait that follows shows that the app has stopped
    // asking and shows no further configuration.
    QCOMPARE(server.requests.size(), 4);
    QTest::qWait(2500);
    QCOMPARE(server.requests.size(), 4);
    QCOMPARE(changed.count(), 0);
}

// A vehicle computer whose app answers without end: each reply is cut at the size
// limit and handled as a failed one (here: the NTRIP app gives up after its retries),
// and memory stays far below what the computer would have sent.
void VehicleAppsTest::endlessAppRepliesAreCut()
{
    _host.dialogs.clear();
    NtripAppOnServer fake(*this, [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        // The headers give no length and the opening brace is never closed, so the end of the
        // reply can come only from the size limit or the closing of the connection.
        response.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{";
        response.streamChunk = QByteArray(64 * 1024, ' ');
        response.streamMaxBytes = 256LL * 1024 * 1024;   // far beyond any answer of an app
        return response;
    });
    // Taken before the app starts to read, so that the difference at the end covers the transfers.
    const qint64 peakBefore = peakResidentBytes();
    // The pattern is built from the app's own constant and so follows a change of the limit. The
    // test fails if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Reply refused: larger than %1 bytes").arg(VehicleApp::kMaxReplyBytes)));
    fake.app.setStatus(VehicleApp::Running);
    // Three 16 MB transfers and the app's retry pauses: a loaded machine takes its time.
    QTRY_COMPARE_WITH_TIMEOUT(_host.dialogs.size(), 1, 120000);
    QVERIFY(_host.dialogs.first().startsWith("Rtkfeed App Error"));
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in its quarantine (256 MB by default).
    constexpr qint64 kFreedButKept = 256LL * 1024 * 1024;
#else
    constexpr qint64 kFreedButKept = 0;
#endif
    // With replies cut at 16 MB the bound is 8 * 16 = 128 MB, half of what the server would stream
    // for a single request. The addition makes room for the memory the sanitizer holds back.
    QVERIFY2(peakResidentBytes() - peakBefore < 8 * VehicleApp::kMaxReplyBytes + kFreedButKept,
             qPrintable(QStringLiteral("peak grew by %1 bytes").arg(peakResidentBytes() - peakBefore)));
}

// ---- camera-management app --------------------------------------------------

void VehicleAppsTest::cameraOptions_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each expected option is written as "value=label", the form the test builds from what it
    // receives.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("failure");
    QTest::newRow("two") << QByteArray(R"({"options":[{"value":"a","label":"A"},{"value":"b","label":"B"}]})")
                         << QStringList{ "a=A", "b=B" } << "";
    QTest::newRow("empty array") << QByteArray(R"({"options":[]})") << QStringList() << "";
    // A missing key means no options and is no failure; only a document that is not an object is
    // one.
    QTest::newRow("no options key") << QByteArray(R"({"other":1})") << QStringList() << "";
    // An element that is not an object is skipped here, unlike in the settings, where it becomes
    // an entry with an empty name.
    QTest::newRow("text skipped") << QByteArray(R"({"options":["x",{"value":"c","label":"C"}]})") << QStringList{ "c=C" } << "";
    QTest::newRow("no label") << QByteArray(R"({"options":[{"value":"d"}]})") << QStringList{ "d=" } << "";
    QTest::newRow("array document") << QByteArray("[1,2]") << QStringList() << "Malformed options response";
    QTest::newRow("not json") << QByteArray("<html>") << QStringList() << "Malformed options response";
}

void VehicleAppsTest::cameraOptions()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, options);
    QFETCH(QString, failure);
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // The survey-order request gets a valid answer, so a failure signal can come only from the
        // options.
        response.body = r.path.endsWith("/v0/options") ? body : QByteArray(R"({"value":"v"})");
        return response;
    });
    QuillonCameraManagementApp app(manifest("payload-manager-env", server.address()), VehicleAppSettings());
    QSignalSpy received(&app, &QuillonCameraManagementApp::optionsReceived);
    QSignalSpy failed(&app, &QuillonCameraManagementApp::requestFailed);
    QSignalSpy order(&app, &QuillonCameraManagementApp::surveyOrderReceived);
    if (!failure.isEmpty()) {
        // Registered before refresh(), and only in rows that expect it, because an expected
        // warning that does not come fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed to parse options JSON"));
    }
    app.refresh();
    // The sum covers both outcomes: one signal has to come, whichever the row expects, and the
    // checks below tell which it was.
    QTRY_COMPARE(received.count() + failed.count(), 1);
    // The order arrives in the failing rows too: the two reads do not depend on each other.
    QTRY_COMPARE(order.count(), 1);   // both reads go out
    if (!failure.isEmpty()) {
        QCOMPARE(failed.first().first().toString(), failure);
        return;
    }
    QStringList got;
    for (const auto& option : received.first().first().value<QVector<QuillonCameraManagementApp::Option>>()) {
        got << option.value + "=" + option.label;
    }
    QCOMPARE(got, options);
    QStringList paths;
    for (const auto& request : server.requests) {
        paths << QString::fromLatin1(request.path);
    }
    // Both reads go out at once, so their order at the server is not fixed.
    paths.sort();
    QCOMPARE(paths, (QStringList{ "/apps/duv.tarvexon.payload-manager-env/api/v0/options",
                                  "/apps/duv.tarvexon.payload-manager-env/api/v0/survey-order" }));
}

void VehicleAppsTest::cameraSurveyOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    QTest::newRow("full") << QByteArray(R"({"value":"grid","label":"Grid","source":"mission","reboot_required":true})") << "";
    // What counts is that the key is present, not that it has text. The last row lacks the key and
    // fails.
    QTest::newRow("empty value is valid") << QByteArray(R"({"value":""})") << "";
    QTest::newRow("array") << QByteArray("[]") << "Malformed survey-order response";
    QTest::newRow("no value") << QByteArray(R"({"label":"x"})") << "survey-order response missing 'value'";
}

void VehicleAppsTest::cameraSurveyOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // The mirror image of the options test: here the options are valid and only the survey
        // order varies.
        response.body = r.path.endsWith("/v0/survey-order") ? body : QByteArray(R"({"options":[]})");
        return response;
    });
    QuillonCameraManagementApp app(manifest("payload-manager-env", server.address()), VehicleAppSettings());
    QSignalSpy received(&app, &QuillonCameraManagementApp::surveyOrderReceived);
    QSignalSpy failed(&app, &QuillonCameraManagementApp::requestFailed);
    QSignalSpy options(&app, &QuillonCameraManagementApp::optionsReceived);
    if (!failure.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("survey-order"));
    }
    app.refresh();
    QTRY_COMPARE(received.count() + failed.count(), 1);
    QTRY_COMPARE(options.count(), 1);
    if (!failure.isEmpty()) {
        // A malformed order must not be passed on as an empty one, so a failure goes with no
        // received signal at all.
        QVERIFY(received.isEmpty());
        QVERIFY(!failed.isEmpty());
        QCOMPARE(failed.last().first().toString(), failure);
        return;
    }
    QCOMPARE(received.count(), 1);
    const auto order = received.first().first().value<QuillonCameraManagementApp::SurveyOrder>();
    // The expected values are read from the same body, so members it lacks compare with Qt's
    // defaults. For {"value":""} the label and source are empty and no reboot is required.
    const QJsonObject expected = QJsonDocument::fromJson(body).object();
    QVERIFY(order.valid);
    QCOMPARE(order.value, expected.value("value").toString());
    QCOMPARE(order.label, expected.value("label").toString());
    QCOMPARE(order.source, expected.value("source").toString());
    QCOMPARE(order.rebootRequired, expected.value("reboot_required").toBool());
}

void VehicleAppsTest::cameraWrite_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("failure");   // "*": the reply's own error text
    // The answer to the write has no body, so the new order is known only after a second request.
    QTest::newRow("204 reads the order back") << 204 << QByteArray() << "";
    QTest::newRow("400 with the vehicle's error") << 400 << QByteArray(R"({"error":"Unsupported order"})") << "Unsupported order";
    QTest::newRow("400 without a body") << 400 << QByteArray() << "*";
    // An empty error text is treated like a missing one, so that the message shown is not blank.
    QTest::newRow("400 with an empty error") << 400 << QByteArray(R"({"error":""})") << "*";
    // Status 0 is not sent; it tells the test below to point the app at a port where this test
    // runs no server.
    QTest::newRow("unreachable") << 0 << QByteArray() << "*";
}

void VehicleAppsTest::cameraWrite()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // The row's status applies to the write alone. The read that follows a good write gets a
        // normal answer.
        if (r.method == "POST") {
            response.status = status;
            response.body = answer;
        } else {
            response.body = R"({"value":"new"})";
        }
        return response;
    });
    // The address is chosen once here, because the app takes it from its manifest when it is
    // built.
    QuillonCameraManagementApp app(manifest("payload-manager-env", status ? server.address() : QStringLiteral("127.0.0.1:9")),
                                   VehicleAppSettings());
    QSignalSpy received(&app, &QuillonCameraManagementApp::surveyOrderReceived);
    QSignalSpy failed(&app, &QuillonCameraManagementApp::requestFailed);
    if (!failure.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("mission capture POST failed"));
    }
    app.setSurveyOrder(QStringLiteral("new"));
    if (failure.isEmpty()) {
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(failed.count(), 0);
        // Exactly two requests, the write first and the read after it. A read sent before the
        // write was answered could return the old order.
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(server.requests.first().body, QByteArray(R"({"value":"new"})"));
        QCOMPARE(server.requests.last().method, QByteArray("GET"));
        return;
    }
    QTRY_COMPARE(failed.count(), 1);
    // Gives a wrongly sent read time to arrive before the check that nothing was received.
    QTest::qWait(100);
    QCOMPARE(received.count(), 0);   // no read after a failed write
    const QString message = failed.first().first().toString();
    if (failure == "*") {
        QVERIFY(!message.isEmpty());
        // The wording of the network error is not fixed here; it only has to be there and must not
        // be the vehicle's message from another row.
        QVERIFY(message != "Unsupported order");
    } else {
        QCOMPARE(message, failure);
    }
}

void VehicleAppsTest::registryMakesTheCameraApp()
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
        LoopbackHttpServer::Response response;
        // The author differs from the one manifest() fills in, so the registry has to pick the
        // camera class for this identity as well.
        response.body = r.path.contains("check_status")
            ? QJsonDocument(QJsonArray{ appEntry("vuz.avivarezevurov", "payload-manager-env", "running") }).toJson()
            : QByteArray("[]");
        return response;
    });
    VehicleApps registry(server.address(), "v1.0", _nam, std::chrono::milliseconds(60000));
    QSignalSpy added(&registry, &VehicleApps::newAppsAvailable);
    QTRY_COMPARE(added.count(), 1);
    // The typed get() would give null if the registry had made a plain app for this entry.
    QVERIFY(registry.get<QuillonCameraManagementApp>({ "vuz.avivarezevurov", "payload-manager-env" }));
}

// Runs on an event loop without a GUI, which is enough for the sockets, timers and signals used
// above.
QTEST_GUILESS_MAIN(VehicleAppsTest)
#include "tst_VehicleApps.moc"
