/*
 * Drives a Video2RosApp over real loopback HTTP and checks which camera it reads from the
 * vehicle's settings, what it posts when the camera is switched, and how it reports refused
 * requests. A test first adjusts the fake server's settings or status codes, then fetches the
 * client through the registry, then acts on it and waits for requests, signals or host messages.
 * Qt Test runs init and cleanup around each data row, so fake and registry are new for each one,
 * while the message recorder and the network access manager are shared by the whole run.
 */
#include "VehicleTestSupport.h"

#include "FakeVisionApps.h"
#include "VehicleApps.h"
#include "Video2RosApp.h"

using namespace vehicle_apps;
using Camera = Video2RosApp::CameraDevice;

// The video-to-ROS client against a loopback fake of the vehicle computer's
// app manager, made by the vehicle's app registry as the program makes it.
class Video2RosAppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cameraFromSettings_data();
    void cameraFromSettings();
    void switchingWritesTheWholeListAndReloads_data();
    void switchingWritesTheWholeListAndReloads();
    void invalidSelectionSendsNothing();
    void failuresAreShown_data();
    void failuresAreShown();

private:
    std::shared_ptr<Video2RosApp> clientFromRegistry();
    QJsonObject sentSettings(const LoopbackHttpServer::Request& request) const;

    // Lives as long as the test object, so messages from one row would still be there in the next
    // without the clear in init().
    RecordingVehicleHost _host;
    QSharedPointer<QNetworkAccessManager> _nam;
    FakeVisionApps* _fake = nullptr;
    // Owned here; set by clientFromRegistry() and deleted in cleanup(). Stays null in a test that
    // never asks for a client.
    VehicleApps* _registry = nullptr;
};

void Video2RosAppTest::initTestCase()
{
    _nam.reset(new QNetworkAccessManager());
}

void Video2RosAppTest::init()
{
    _host.messages.clear();
    _fake = new FakeVisionApps();
    // A failure here keeps the test function from running, so no test waits on a server that isn't
    // there.
    QVERIFY(_fake->server.isListening());
}

void Video2RosAppTest::cleanup()
{
    // The registry goes before the fake because it talks to the fake's server. Both pointers are
    // nulled so that a row without a client deletes null, not the previous row's registry.
    delete _registry;
    _registry = nullptr;
    delete _fake;
    _fake = nullptr;
}

// Call at most once per test, after setting up the fake: a second call would overwrite the only
// pointer to the first registry. QVERIFY can't be used here because it returns without a value, so
// callers check the pointer themselves.
std::shared_ptr<Video2RosApp> Video2RosAppTest::clientFromRegistry()
{
    _registry = new VehicleApps(_fake->server.address(), QStringLiteral("v1.0"), _nam, std::chrono::milliseconds(60000));
    std::shared_ptr<Video2RosApp> app;
    // The app isn't there until the registry has heard from the server, hence the repeated lookup.
    // The parentheses around the assignment matter, since != binds tighter than =.
    WAIT_UNTIL((app = _registry->get<Video2RosApp>({ "duv.tarvexon", "video2ros" })) != nullptr, 5000);
    return app;
}

QJsonObject Video2RosAppTest::sentSettings(const LoopbackHttpServer::Request& request) const
{
    // Keyed by name, so a name sent twice collapses to its last entry, and a body that isn't valid
    // JSON gives an empty object.
    QJsonObject byName;
    for (const QJsonValue& value : QJsonDocument::fromJson(request.body).object().value("settings").toArray()) {
        byName.insert(value.toObject().value("name").toString(), value.toObject());
    }
    return byName;
}

void Video2RosAppTest::cameraFromSettings_data()
{
    QTest::addColumn<QJsonArray>("settings");
    QTest::addColumn<Camera>("camera");

    QTest::newRow("electro-optical") << QJsonArray{ FakeVisionApps::setting("DEVICE", "/dev/v4l/by-name/videoCV") }
                                     << Camera::CAMERA_EO;
    QTest::newRow("infrared") << QJsonArray{ FakeVisionApps::setting("DEVICE", "/dev/v4l/by-name/videoIR") }
                              << Camera::CAMERA_IO;
    QTest::newRow("another device") << QJsonArray{ FakeVisionApps::setting("DEVICE", "/dev/video0") }
                                    << Camera::CAMERA_INVALID;
    // The path has to match exactly; even one extra slash makes the camera invalid.
    QTest::newRow("path with a trailing slash")
        << QJsonArray{ FakeVisionApps::setting("DEVICE", "/dev/v4l/by-name/videoCV/") } << Camera::CAMERA_INVALID;
    QTest::newRow("no device setting") << QJsonArray{ FakeVisionApps::setting("FRAMERATE", "60") }
                                       << Camera::CAMERA_INVALID;
    QTest::newRow("no settings") << QJsonArray() << Camera::CAMERA_INVALID;
}

void Video2RosAppTest::cameraFromSettings()
{
    QFETCH(QJsonArray, settings);
    QFETCH(Camera, camera);
    _fake->video2rosSettings = settings;
    const auto app = clientFromRegistry();
    QVERIFY(app);
    QCOMPARE(app->getCameraDevice(), camera);
}

void Video2RosAppTest::switchingWritesTheWholeListAndReloads_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("inputFormat");
    QTest::addColumn<QString>("inputFormatDefault");
    QTest::addColumn<Camera>("readBack");

    QTest::newRow("electro-optical") << 0 << "/dev/v4l/by-name/videoCV" << "1280" << "UYVY" << "UYVY"
                                     << Camera::CAMERA_EO;
    // Only the value follows the selection for DEVICE, whose default remains the videoCV path.
    // INPUT_FORMAT differs in both: value Y16, default YUYV.
    QTest::newRow("infrared") << 1 << "/dev/v4l/by-name/videoIR" << "640" << "Y16" << "YUYV" << Camera::CAMERA_IO;
    // A value without an enumerator selects the infrared list.
    QTest::newRow("value 2") << 2 << "/dev/v4l/by-name/videoIR" << "640" << "Y16" << "YUYV" << Camera::CAMERA_IO;
}

void Video2RosAppTest::switchingWritesTheWholeListAndReloads()
{
    QFETCH(int, selection);
    QFETCH(QString, device);
    QFETCH(QString, width);
    QFETCH(QString, inputFormat);
    QFETCH(QString, inputFormatDefault);
    QFETCH(Camera, readBack);

    // The vehicle's list holds a setting of its own that the switch overwrites.
    _fake->video2rosSettings = QJsonArray{ FakeVisionApps::setting("DEVICE", "/dev/v4l/by-name/videoIR"),
                                           FakeVisionApps::setting("CONTRAST", "77") };
    const auto app = clientFromRegistry();
    QVERIFY(app);
    QStringList order;
    connect(app.get(), &VehicleApp::appReloaded, this, [&order] { order << "reloaded"; });
    connect(app.get(), &VehicleApp::requestStatusUpdate, this, [&order] { order << "status update"; });
    QSignalSpy settingsChanged(app.get(), &VehicleApp::settingsChanged);

    const auto reply = app->setCameraDevice(Camera(selection));
    // A value only means the request was started. Its outcome comes later through the event loop,
    // so the checks below poll.
    QVERIFY(reply.has_value());
    QTRY_COMPARE(_fake->requestsTo("POST", QByteArray(FakeVisionApps::kVideo2RosApi) + "/reload").size(), 1);
    const auto updates = _fake->requestsTo("POST", FakeVisionApps::kVideo2RosApi);
    QCOMPARE(updates.size(), 1);
    const QJsonObject sent = sentSettings(updates.first());
    // Counts distinct names. The vehicle held two settings, so the 29 come from the client's own
    // list; likewise CONTRAST goes out as 9, not the vehicle's 77.
    QCOMPARE(sent.size(), 29);
    QCOMPARE(sent.value("DEVICE").toObject().value("value").toString(), device);
    QCOMPARE(sent.value("DEVICE").toObject().value("value_default").toString(),
             QStringLiteral("/dev/v4l/by-name/videoCV"));
    QCOMPARE(sent.value("WIDTH").toObject().value("value").toString(), width);
    QCOMPARE(sent.value("INPUT_FORMAT").toObject().value("value").toString(), inputFormat);
    QCOMPARE(sent.value("INPUT_FORMAT").toObject().value("value_default").toString(), inputFormatDefault);
    QCOMPARE(sent.value("CONTRAST").toObject().value("value").toString(), QStringLiteral("9"));
    QCOMPARE(sent.value("CAMERA_PURPOSE").toObject().value("value").toString(), QStringLiteral("VIO"));
    QCOMPARE(sent.value("LOG_LEVEL").toObject().value("value").toString(), QStringLiteral("INFO"));
    // Numbers travel as strings too, such as "1280" for WIDTH.
    for (const QJsonValue& value : sent) {
        QVERIFY(value.toObject().value("value").isString());
        QVERIFY(value.toObject().value("value_default").isString());
    }

    // Compares the whole list, so a swapped order or a missing signal fails.
    QTRY_COMPARE(order, (QStringList{ "reloaded", "status update" }));
    // The registry polls at once and delivers the app's new settings.
    QTRY_COMPARE(app->getCameraDevice(), readBack);
    // The vehicle starts on videoIR, so only the electro-optical row needs new settings to reach
    // its camera. In the infrared rows the comparison above already holds before any poll, and the
    // signal may not have come yet.
    if (readBack == Camera::CAMERA_EO) {
        QVERIFY(settingsChanged.count() >= 1);
    }
    QVERIFY(_host.messages.isEmpty());
}

void Video2RosAppTest::invalidSelectionSendsNothing()
{
    const auto app = clientFromRegistry();
    QVERIFY(app);
    const int before = _fake->server.requests.size();
    const auto reply = app->setCameraDevice(Camera::CAMERA_INVALID);
    QVERIFY(!reply.has_value());
    QCOMPARE(reply.error().toString(), QStringLiteral("Invalid camera device selection"));
    // Gives a wrongly sent request time to arrive. The count covers every request, so a background
    // poll in this window would fail the test too.
    QTest::qWait(300);
    QCOMPARE(_fake->server.requests.size(), before);
}

void Video2RosAppTest::failuresAreShown_data()
{
    QTest::addColumn<int>("settingsStatus");
    QTest::addColumn<int>("reloadStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("reloads");

    // With the settings refused the reload is never sent, so the 200 in the second column goes
    // unused and zero reloads are expected.
    QTest::newRow("settings refused") << 500 << 200 << "Failed to update settings for video2RosApp" << 0;
    QTest::newRow("settings not found") << 404 << 200 << "Failed to update settings for video2RosApp" << 0;
    QTest::newRow("reload refused") << 200 << 503 << "Failed to reload video2RosApp, settings will not be applied."
                                    << 1;
}

void Video2RosAppTest::failuresAreShown()
{
    QFETCH(int, settingsStatus);
    QFETCH(int, reloadStatus);
    QFETCH(QString, message);
    QFETCH(int, reloads);

    _fake->settingsStatus = settingsStatus;
    _fake->reloadStatus = reloadStatus;
    const auto app = clientFromRegistry();
    QVERIFY(app);
    QSignalSpy reloaded(app.get(), &VehicleApp::appReloaded);
    QSignalSpy statusUpdate(app.get(), &VehicleApp::requestStatusUpdate);
    // The call succeeds even in rows where the server refuses; the failure is reported only
    // through the host message.
    QVERIFY(app->setCameraDevice(Camera::CAMERA_IO).has_value());
    QTRY_COMPARE(_host.messages.size(), 1);
    QCOMPARE(_host.messages.first().text, message);
    QCOMPARE(_host.messages.first().type, int(VehicleHost::MessageWarning));
    // Leaves time for a stray reload or signal before checking that there was none.
    QTest::qWait(300);
    QCOMPARE(_fake->requestsTo("POST", QByteArray(FakeVisionApps::kVideo2RosApi) + "/reload").size(), reloads);
    QCOMPARE(reloaded.count(), 0);
    QCOMPARE(statusUpdate.count(), 0);
    // The fake's default settings start on the electro-optical camera. It still reads so after a
    // refused reload, although the settings post was answered with 200: the client doesn't take
    // over its own request as the current state.
    QCOMPARE(app->getCameraDevice(), Camera::CAMERA_EO);
}

QTEST_GUILESS_MAIN(Video2RosAppTest)
#include "tst_Video2RosApp.moc"
