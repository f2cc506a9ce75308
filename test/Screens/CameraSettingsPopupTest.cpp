/*
 * Runs the popup against a fake vehicle and a scripted HTTP server, so a test can read both what
 * the user sees and what was sent. A test sets the reply fields first, then calls _open(), which
 * connects the vehicle, waits for its controller to find the app and shows the popup in a window.
 * From then on the controller's requests arrive in _answer(), which replies from those same
 * fields, and a saved choice changes them for the next read. init() puts the fields and the server
 * back before each test function and data row, and cleanup() takes down the window, vehicle and
 * server.
 */
#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "CustomFirmwarePlugin.h"
#include "QuillonCameraManagementController.h"
#include "Utility/LoopbackHttpServer.h"

// The camera settings popup's "Mission Capture Camera" section with the mouse and keys,
// over the vehicle's own controller and a loopback stand-in for the vehicle computer
// (its app manager listing the camera-management app, and the app's options and survey
// order) on 127.0.0.1:80, where the vehicle's link comes from. The test runs in a
// network namespace of its own.
class CameraSettingsPopupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void choiceNeedsConfirmation_data();
    void choiceNeedsConfirmation();
    void currentChoice_data();
    void currentChoice();
    void failureIsShown();
    void unansweredRequestsEndLoading();

private:
    // Builds the reply to one request from the fields below, so changing a field between requests
    // changes what the controller reads next.
    LoopbackHttpServer::Response _answer(const LoopbackHttpServer::Request& request);
    QuillonCameraManagementController* _open();
    QList<LoopbackHttpServer::Request> _posts() const;
    // Also finds objects that are not items, such as the confirmation dialog, for which _item()
    // would give null.
    QObject* _named(const QString& name) const { return findNamed(_screen.item, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_named(name)); }

    // The segment after /apps/ is the app-author and app-name of the listing in _answer(), joined
    // by a dot. Keep the two in step, or requests for the app end in the 404 branch.
    static constexpr const char* kAppPath = "/apps/vuz.avivarezevurov.payload-manager-env/api/v0";

    ScreensEnvironment*                     _env = nullptr;
    std::unique_ptr<LoopbackHttpServer>     _server;
    VehicleScreen                           _screen;
    std::unique_ptr<FakeVehicle>            _fake;
    std::unique_ptr<QQuickWindow>           _window;
    // Borrowed from the fixture, not owned; set by _open() and cleared in cleanup().
    Vehicle*                                _vehicle = nullptr;
    QByteArray                              _options;
    // The survey order as the vehicle holds it: read by GET and rewritten by POST, so it carries
    // state between requests within a test.
    QByteArray                              _order;
    int                                     _optionsStatus = 200;
    // Holds back the options and survey-order GET replies only. The app listing and the POST are
    // answered without delay, so finding the app is not slowed.
    int                                     _delayMs = 0;
};

void CameraSettingsPopupTest::initTestCase()
{
    // Static, so the factory outlives this function; it is constructed before the environment and
    // nothing refers to it by name afterwards.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _env = new ScreensEnvironment(QStringLiteral("CameraSettingsPopupTest"));
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void CameraSettingsPopupTest::cleanupTestCase()
{
    delete _env;
}

void CameraSettingsPopupTest::init()
{
    _options = R"({"options":[{"value":"eo","label":"Electro-optical"},{"value":"ir","label":"Infrared"}]})";
    _order = R"({"value":"eo","label":"","source":"operator","reboot_required":false})";
    _optionsStatus = 200;
    _delayMs = 0;
    // The handler captures this and reads the reply fields, so they are set before the server
    // starts listening.
    _server = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& r) { return _answer(r); },
                                                   QHostAddress(QStringLiteral("127.0.0.1")), 80);
    // Listening on port 80 can fail when the port is taken or the process lacks the right to bind
    // it. Checking here reports that directly instead of as a timeout in _open().
    QVERIFY2(_server->isListening(), "port 80 on 127.0.0.1 (the test runs in a network namespace of its own)");
}

void CameraSettingsPopupTest::cleanup()
{
    // Still null when _open() was not reached or gave up before creating the fake vehicle.
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _vehicle = nullptr;
    // The window goes while the fake vehicle and the server still exist, and the returned list
    // must be empty for the test to pass.
    QCOMPARE(_screen.closeWindow(_window), QStringList());
    _fake.reset();
    _server.reset();
    // The timeout is static and so shared by all tests; without this the 300 ms of
    // unansweredRequestsEndLoading() would carry over into later ones.
    QuillonCameraManagementController::setAnswerTimeoutForTesting(QuillonCameraManagementController::kAnswerTimeoutMsecs);
}

LoopbackHttpServer::Response CameraSettingsPopupTest::_answer(const LoopbackHttpServer::Request& request)
{
    LoopbackHttpServer::Response response;
    const QByteArray app(kAppPath);
    if (request.method == "GET" && request.path.startsWith("/api/apps/v1.0/apps?check_status=true")) {
        response.body = R"([{"app-author":"vuz.avivarezevurov","app-name":"payload-manager-env","status":"running","settings":[]}])";
    } else if (request.method == "GET" && request.path.startsWith("/api/apps/v1.0/apps?location=external")) {
        response.body = "[]";
    } else if (request.method == "GET" && request.path == app + "/options") {
        response.status = _optionsStatus;
        // A failing status goes out with an empty body, so the controller has only the status to
        // go by.
        response.body = _optionsStatus == 200 ? _options : QByteArray();
        response.delayMs = _delayMs;
    } else if (request.method == "GET" && request.path == app + "/survey-order") {
        response.body = _order;
        response.delayMs = _delayMs;
    } else if (request.method == "POST" && request.path == app + "/survey-order") {
        // The vehicle keeps the new choice for its next reboot.
        QJsonObject order = QJsonDocument::fromJson(_order).object();
        // Only the value is taken from the request. Posting "ir" over the default order leaves
        // value "ir", an empty label and reboot_required true, while source stays "operator".
        order[QStringLiteral("value")] = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("value"));
        order[QStringLiteral("label")] = QString();
        order[QStringLiteral("reboot_required")] = true;
        _order = QJsonDocument(order).toJson(QJsonDocument::Compact);
        response.body = "{}";
    } else {
        response.status = 404;
    }
    return response;
}

QList<LoopbackHttpServer::Request> CameraSettingsPopupTest::_posts() const
{
    QList<LoopbackHttpServer::Request> posts;
    for (const LoopbackHttpServer::Request& r : _server->requests) {
        if (r.method == "POST") {
            posts << r;
        }
    }
    return posts;
}

// The popup open in a window beside a vehicle on a link from 127.0.0.1; returns the
// vehicle's controller once it holds the app.
QuillonCameraManagementController* CameraSettingsPopupTest::_open()
{
    _screen.openFixture();
    // Replaced before the vehicle connects, so the controller's requests go through a real network
    // manager to the loopback server.
    _screen.fixture->host.nam.reset(new QNetworkAccessManager());
    // The first argument is the id that waitForVehicle(4) looks for below; change both together.
    _fake = std::make_unique<FakeVehicle>(4, 1);
    if (!_screen.fixture->connectVehicle(*_fake, QStringLiteral("vehicle"))) {
        return nullptr;
    }
    _fake->startHeartbeats(200);
    _vehicle = _screen.fixture->waitForVehicle(4);
    if (!_vehicle || !_vehicle->quillonCameraManagement()) {
        return nullptr;
    }
    QuillonCameraManagementController* controller = _vehicle->quillonCameraManagement();
    WAIT_UNTIL(controller->available(), 15000);
    // The wait may end by running out of time, so the condition is tested again. Each failure in
    // this function returns null, which callers turn into a test failure with QVERIFY.
    if (!controller->available()) {
        return nullptr;
    }
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/CameraSettingsPopup.qml")));
    if (!error.isEmpty()) {
        qWarning() << error;
        return nullptr;
    }
    // The popup gets its vehicle and a parent inside the window before open() is called; a popup
    // without a window to live in cannot be shown.
    _screen.item->setProperty("vehicle", QVariant::fromValue(_vehicle));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(520, 420);
    OrvPalette palette;
    _window->setColor(palette.property("window").value<QColor>());
    _screen.item->setProperty("parent", QVariant::fromValue(_window->contentItem()));
    _window->show();
    if (!QTest::qWaitForWindowExposed(_window.get())) {
        return nullptr;
    }
    QMetaObject::invokeMethod(_screen.item, "open");
    // Opening asks the vehicle again: done before a test asks for itself.
    WAIT_UNTIL(_screen.item->property("opened").toBool(), 5000);
    return _screen.item->property("opened").toBool() ? controller : nullptr;
}

void CameraSettingsPopupTest::choiceNeedsConfirmation_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Ok saves the choice") << true;
    QTest::newRow("Cancel keeps the saved one") << false;
}

// Choosing another entry asks first; the box keeps the saved choice until the vehicle
// reports the new one, which then waits for the vehicle's reboot.
void CameraSettingsPopupTest::choiceNeedsConfirmation()
{
    QFETCH(bool, confirm);
    QuillonCameraManagementController* controller = _open();
    QVERIFY(controller);
    QTRY_VERIFY(_screen.item->property("opened").toBool());
    // Index 0 is "eo", the value in the default order. Waiting for loading to end as well keeps
    // the clicks below from meeting a disabled section.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && controller->currentIndex() == 0, 5000);
    QQuickItem* choice = _item(QStringLiteral("missionCaptureChoice"));
    QVERIFY(choice);
    QTRY_VERIFY(_item(QStringLiteral("missionCaptureSection"))->isEnabled());
    QCOMPARE(choice->property("displayText").toString(), QStringLiteral("Electro-optical"));
    QVERIFY(!_item(QStringLiteral("rebootNote"))->isVisible());

    // The click opens the list at entry 0, Down moves to entry 1 and Return picks it, which is
    // "Infrared".
    clickItem(_window.get(), choice);
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QObject* dialog = _named(QStringLiteral("missionCaptureConfirm"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(_named(QStringLiteral("missionCaptureQuestion"))->property("text").toString(),
             QStringLiteral("Set mission capture camera to \"Infrared\"?\n\nThe vehicle must be rebooted for this to take effect."));
    // Nothing is saved, and the box shows the saved choice, while the question is open.
    QCOMPARE(choice->property("currentIndex").toInt(), 0);
    QVERIFY(_posts().isEmpty());
    savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("camera-settings-confirm"));

    // Calls the dialog's own accept or reject, so the test does not depend on where the buttons
    // are.
    QMetaObject::invokeMethod(dialog, confirm ? "accept" : "reject");
    if (!confirm) {
        // Leaves time for a request to arrive; checking at once would pass even if Cancel had sent
        // one.
        QTest::qWait(500);
        QVERIFY(_posts().isEmpty());
        QCOMPARE(choice->property("currentIndex").toInt(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_posts().count(), 1, 5000);
    // What is sent is the option's value, "ir", not the label shown in the box.
    QCOMPARE(QJsonDocument::fromJson(_posts().first().body).object().value(QStringLiteral("value")).toString(), QStringLiteral("ir"));
    QTRY_VERIFY_WITH_TIMEOUT(controller->rebootRequired(), 5000);
    QCOMPARE(controller->currentIndex(), 1);
    // The asterisk marks a choice that still waits for a reboot. The label itself comes from the
    // options, since the order's own label is empty.
    QTRY_COMPARE(choice->property("displayText").toString(), QStringLiteral("Infrared *"));
    QVERIFY(_item(QStringLiteral("rebootNote"))->isVisible());
    savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("camera-settings-reboot"));
}

// Each row gives a survey order and the list, index and label expected from it. A value missing
// from the two options is added as a third entry at index 2, named by its own label or, if that is
// empty, by "Custom: " and the value.
void CameraSettingsPopupTest::currentChoice_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    const QStringList both = { "Electro-optical", "Infrared" };
    QTest::newRow("listed value, empty label") << QByteArray(R"({"value":"ir","label":""})") << both << 1 << "Infrared";
    // The order's label shows up in currentLabel() only; the list, and so the box, keeps
    // "Infrared" for this entry.
    QTest::newRow("listed value, own label") << QByteArray(R"({"value":"ir","label":"IR only"})") << both << 1 << "IR only";
    QTest::newRow("unlisted value") << QByteArray(R"({"value":"eo+ir","label":""})")
                                    << QStringList({ "Electro-optical", "Infrared", "Custom: eo+ir" }) << 2 << "Custom: eo+ir";
    QTest::newRow("unlisted value with its label") << QByteArray(R"({"value":"eo+ir","label":"Both"})")
                                                   << QStringList({ "Electro-optical", "Infrared", "Both" }) << 2 << "Both";
    // An array is not the object expected, so nothing is selected: index -1 and an empty label,
    // with the options still listed.
    QTest::newRow("no survey order") << QByteArray(R"([])") << both << -1 << "";
}

// The saved choice among the options, as the box shows it.
void CameraSettingsPopupTest::currentChoice()
{
    QFETCH(QByteArray, order);
    QFETCH(QStringList, labels);
    QFETCH(int, index);
    QFETCH(QString, label);
    _order = order;
    if (index < 0) {
        // Registered before _open(), because the controller already reads the order while the
        // popup is being opened. An expected message that never comes fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("survey-order"));
    }
    QuillonCameraManagementController* controller = _open();
    QVERIFY(controller);
    // Loading is also false before anything was asked, so the two options must have arrived too.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && controller->optionLabels().size() >= 2, 5000);
    QCOMPARE(controller->optionLabels(), labels);
    QCOMPARE(controller->currentIndex(), index);
    QCOMPARE(controller->currentLabel(), label);
    QQuickItem* choice = _item(QStringLiteral("missionCaptureChoice"));
    QTRY_COMPARE(choice->property("count").toInt(), labels.size());
    // With index -1 there is no entry to look up, and labels.at(-1) would be out of range.
    QCOMPARE(choice->property("displayText").toString(), index >= 0 ? labels.at(index) : QString());
}

// A failed request shows its text in the popup and ends the loading.
void CameraSettingsPopupTest::failureIsShown()
{
    // Set before _open(), so the first options request already fails.
    _optionsStatus = 500;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("options GET failed"));
    QuillonCameraManagementController* controller = _open();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->errorString().isEmpty(), 5000);
    QTRY_VERIFY(!controller->loading());
    QQuickItem* error = _item(QStringLiteral("missionCaptureError"));
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), controller->errorString());
    savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("camera-settings-error"));
    // The next refresh clears the error and succeeds.
    _optionsStatus = 200;
    controller->refresh();
    // Checked with no event loop run in between, so it is refresh() itself that clears the text,
    // not the answer that follows.
    QVERIFY(controller->errorString().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && controller->currentIndex() == 0, 5000);
    QVERIFY(!error->isVisible());
}

// Answers that do not come in time end the loading with an error, so the section does not
// stay disabled; an answer that comes later is still taken.
void CameraSettingsPopupTest::unansweredRequestsEndLoading()
{
    // Must come before _open(), so that the controller's first requests already run under the
    // short timeout.
    QuillonCameraManagementController::setAnswerTimeoutForTesting(300);
    QuillonCameraManagementController* controller = _open();
    QVERIFY(controller);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading() && controller->currentIndex() == 0, 5000);
    // The answers to the refreshes of the start and of the opening are all in.
    QTest::qWait(500);
    QVERIFY(!controller->loading());
    // Far beyond the 300 ms timeout, so the next refresh has to time out before its answers
    // arrive. Set only after the wait above, so that no earlier request is held back.
    _delayMs = 2500;
    _order = R"({"value":"ir","label":""})";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no answer from the camera-management app"));
    controller->refresh();
    QVERIFY(controller->loading());
    QVERIFY(!_item(QStringLiteral("missionCaptureSection"))->isEnabled());
    // The limit of 2200 ms lies below the 2500 ms delay, so loading can end in time only through
    // the timeout, not through the late answers.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 2200);
    QCOMPARE(controller->errorString(), QStringLiteral("No answer from the vehicle's camera-management app"));
    QTRY_VERIFY(_item(QStringLiteral("missionCaptureSection"))->isEnabled());
    // The index moves from 0 to 1 when the delayed order with "ir" arrives, about 2500 ms after
    // the refresh and with no new request from the test.
    QTRY_COMPARE_WITH_TIMEOUT(controller->currentIndex(), 1, 5000);
}

QTEST_MAIN(CameraSettingsPopupTest)
#include "CameraSettingsPopupTest.moc"
