#include "VehicleScreen.h"

#include "CursorOnTargetSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FakeControlService.h"
#include "HealthAndArmingCheckReport.h"

#include <QProcess>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The tool bar's vehicle controls as an operator uses them, in a window, with the
// mouse, against a fake PX4 vehicle over UDP loopback: the message indicator and its
// list, the flight-mode menu, arming, take-off and the emergency actions refused where
// nothing tells whether this station is the pilot, the arming panel of a vehicle whose
// checks refuse arming and the control handover dialogs. What the vehicle receives is
// checked; pictures go to the build tree.
class VehicleControlScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void messageIndicatorAndList();
    void flightModeMenu();
    void armingWithoutPilotAnswerSendsNothing();
    void armPanelShowsWhyArmingIsRefused();
    void emergencyActionsWithoutPilotAnswer();
    void observerRequestsControl();
    void pilotAnswersHandoff();

private:
    // The tool bar's indicators in a window, a fake PX4 vehicle active behind them;
    // with a control service when handover is wanted.
    QString _open(bool withHandover = false);
    QQuickItem* _item(const QString& name) const;
    bool _popupOpen(const QString& name) const;
    void _click(const QString& name);
    void _slide(const QString& sliderName, double fraction);
    void _picture(const QString& name);
    // The window as drawn, pop-ups included.
    QImage _windowImage();
    // PX4's events metadata from the autopilot kit, unpacked; empty without the kit.
    QString _eventsMetadata();
    // One complete health and arming report of the fake vehicle's autopilot: the mode
    // groups it can arm in and its checks (event sub id, severity, mode groups).
    struct Check { uint32_t subId; uint8_t severity; uint32_t modes; };
    void _sendReport(uint32_t canArmGroups, const QList<Check>& checks);
    // The commands of that id the vehicle received since the last clear.
    QList<FakeVehicle::ReceivedCommand> _commands(int command) const;

    ScreensEnvironment*                     _env = nullptr;
    VehicleScreen                           _screen;
    std::unique_ptr<FakeVehicle>            _vehicle;
    std::unique_ptr<FakeControlService>     _service;
    std::unique_ptr<CursorOnTargetSettings> _cursorOnTarget;
    std::unique_ptr<MultiGCSManager>        _gcs;
    QQuickWindow*                           _window = nullptr;     // the screen itself
    QTemporaryDir                           _metadataDir;
    uint16_t                                _eventSequence = 1;
};

static const uint8_t  kSys = 1;
static const uint8_t  kStation = 255;
// PX4's custom modes (main mode in byte 2, sub mode in byte 3).
static const uint32_t kPosition = 0x00030000;

void VehicleControlScreensTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("VehicleControlScreensTest"));
    // PX4 vehicles get the build's PX4 plugin, as in the program (whose toolbox makes the factory).
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void VehicleControlScreensTest::cleanupTestCase()
{
    delete _env;
}

void VehicleControlScreensTest::cleanup()
{
    _window = nullptr;
    const QStringList messages = _screen.close();
    ScreensGlobal::gcs = nullptr;
    _gcs.reset();
    _service.reset();
    _vehicle.reset();
    _cursorOnTarget.reset();
    QCOMPARE(messages, QStringList());
}

QString VehicleControlScreensTest::_open(bool withHandover)
{
    _screen.openFixture();
    _vehicle = std::make_unique<FakeVehicle>(kSys, 1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    const int transport = _vehicle->addUdpTransport(0);
    if (transport < 0 || !_screen.fixture->addUdpLink(QStringLiteral("Vehicle link"), _vehicle->udpLocalPort(transport))) {
        return QStringLiteral("no link");
    }
    if (withHandover) {
        _cursorOnTarget = std::make_unique<CursorOnTargetSettings>();
        _cursorOnTarget->cursorOnTargetControllerCallsign()->setRawValue(QStringLiteral("Ground 1"));
        _gcs = std::make_unique<MultiGCSManager>(&_screen.fixture->protocol, &_screen.fixture->manager, _cursorOnTarget.get(),
                                                 QStringLiteral("00112233445566778899aabbccddeeff"));
        ScreensGlobal::gcs = _gcs.get();
        _service = std::make_unique<FakeControlService>(*_vehicle);
        _service->addStation(transport, kStation);
    }
    _vehicle->startHeartbeats(200);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(kSys);
    WAIT_UNTIL(vehicle && _screen.fixture->manager.activeVehicle() == vehicle, 5000);
    if (!vehicle || _screen.fixture->manager.activeVehicle() != vehicle) {
        return QStringLiteral("no active vehicle");
    }
    // The tool bar's indicators in a window of the program's kind, whose palette the
    // pop-ups and dialogs take.
    _screen.engine = new RecordingEngine;
    QQmlComponent component(_screen.engine);
    component.setData("import QtQuick 2.15\nimport \"qrc:/qml/Shell\"\nimport \"qrc:/toolbar\"\n"
                      "ThemedWindow { width: 980; height: 520; visible: true\n"
                      "    ToolBarIndicators { x: 12; y: 8 } }\n",
                      QUrl(QStringLiteral("qrc:/toolbar/VehicleControlScreen.qml")));
    _screen.item = component.create();
    _window = qobject_cast<QQuickWindow*>(_screen.item);
    if (!_window) {
        return component.errorString();
    }
    return QTest::qWaitForWindowExposed(_window) ? QString() : QStringLiteral("window not exposed");
}

QQuickItem* VehicleControlScreensTest::_item(const QString& name) const
{
    // Popups put their contents into the window's overlay.
    QObject* found = findNamed(_screen.item, name);
    if (!found && _window) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

bool VehicleControlScreensTest::_popupOpen(const QString& name) const
{
    QObject* popup = findNamed(_screen.item, name);
    return popup && popup->property("opened").toBool();
}

void VehicleControlScreensTest::_click(const QString& name)
{
    QQuickItem* item = _item(name);
    QVERIFY2(item, qPrintable(name));
    QTRY_VERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
    clickItem(_window, item);
}

void VehicleControlScreensTest::_slide(const QString& sliderName, double fraction)
{
    QQuickItem* slider = _item(sliderName);
    QVERIFY2(slider, qPrintable(sliderName));
    QTRY_VERIFY2(slider->isVisible(), qPrintable(sliderName));
    QVERIFY(slideItem(_window, slider, fraction));
}

void VehicleControlScreensTest::_picture(const QString& name)
{
    const QImage image = _windowImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

QImage VehicleControlScreensTest::_windowImage()
{
    QTest::qWait(100);
    // The window's root item: the contents with the pop-ups and dialogs above them.
    QQuickItem* root = _window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    QSharedPointer<QQuickItemGrabResult> grab = root->grabToImage();
    if (!grab) {
        return QImage();
    }
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(3000)) {
        return QImage();
    }
    return grab->image();
}

QString VehicleControlScreensTest::_eventsMetadata()
{
    const QString packed = QStringLiteral(SKYLOOM_SOURCE_DIR "/../../shared/px4-sitl/etc/extras/all_events.json.xz");
    const QString unpacked = _metadataDir.filePath(QStringLiteral("all_events.json"));
    if (QFile::exists(unpacked)) {
        return unpacked;
    }
    if (!QFile::exists(packed)) {
        return QString();
    }
    QProcess xz;
    xz.setStandardOutputFile(unpacked);
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), packed });
    return xz.waitForFinished(10000) && xz.exitCode() == 0 ? unpacked : QString();
}

void VehicleControlScreensTest::_sendReport(uint32_t canArmGroups, const QList<Check>& checks)
{
    // PX4's events: its component's namespace in the top byte of the id.
    auto send = [this](uint32_t subId, uint8_t severity, const QByteArray& arguments) {
        uint8_t args[40] = {};
        memcpy(args, arguments.constData(), static_cast<size_t>(arguments.size()));
        mavlink_message_t message;
        mavlink_msg_event_pack_chan(kSys, 1, MAVLINK_COMM_0, &message, 0, 0, (1u << 24) | subId, 1000, _eventSequence++,
                                    severity, args);
        _vehicle->finalize(message);
        _vehicle->sendMessage(message);
    };
    auto u8 = [](uint8_t v) { return QByteArray(1, static_cast<char>(v)); };
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    // The arming check summary (chunk, errors, warnings, can arm, can run), the checks,
    // then the health summary (chunk, present, errors, warnings) that completes it.
    send(11047904, 8, u8(0) + u32(0) + u32(0) + u32(canArmGroups) + u32(0xFFFFFFFF));
    for (const Check& check : checks) {
        send(check.subId, check.severity, u32(check.modes) + u8(0));
    }
    send(1914663, 8, u8(0) + u32(0xFFFFFFFF) + u32(0) + u32(0));
}

QList<FakeVehicle::ReceivedCommand> VehicleControlScreensTest::_commands(int command) const
{
    QList<FakeVehicle::ReceivedCommand> found;
    for (const FakeVehicle::ReceivedCommand& each : _vehicle->receivedCommands()) {
        if (each.command == command) {
            found << each;
        }
    }
    return found;
}

// Warnings from the vehicle count as unread in orange; the list shows them, newest
// first, and opening it marks them read. Clear empties it.
void VehicleControlScreensTest::messageIndicatorAndList()
{
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QQuickItem* indicator = _item(QStringLiteral("messageIndicator"));
    QVERIFY(indicator);
    QCOMPARE(indicator->property("value").toString(), QStringLiteral("None"));
    // A PX4 vehicle lists its texts once it knows its events metadata (here: none to
    // be had), as the message handler's own tests do.
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _screen.fixture->manager.activeVehicle()->setEventsMetadata(1, QString(), QString());

    const QList<QPair<int, QByteArray>> texts = {
        { MAV_SEVERITY_INFO,    "Takeoff detected" },
        { MAV_SEVERITY_WARNING, "Preflight Fail: ekf2 missing data" },
        { MAV_SEVERITY_WARNING, "Battery <low> & \"aging\"" },
    };
    for (const auto& text : texts) {
        char buffer[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        memcpy(buffer, text.second.constData(), static_cast<size_t>(text.second.size()));
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(kSys, 1, MAVLINK_COMM_0, &message, static_cast<uint8_t>(text.first), buffer, 0, 0);
        _vehicle->finalize(message);
        _vehicle->sendMessage(message);
    }
    // Warnings count as unread, the information does not.
    QTRY_COMPARE(indicator->property("value").toString(), QStringLiteral("2"));
    OrvPalette pal;
    QCOMPARE(indicator->property("valueColor").value<QColor>(), pal.property("colorOrange").value<QColor>());
    _picture(QStringLiteral("control-messages-unread"));

    _click(QStringLiteral("messageIndicator"));
    QQuickItem* list = _item(QStringLiteral("messageListView"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QTRY_COMPARE(indicator->property("value").toString(), QStringLiteral("All read"));
    // Newest first; vehicle markup is shown as text, never as markup.
    QQuickItem* first = nullptr;
    QTRY_VERIFY((first = qobject_cast<QQuickItem*>(findNamed(list, QStringLiteral("messageText")))));
    QVERIFY2(first->property("text").toString().contains(QStringLiteral("Battery &lt;low&gt;")),
             qPrintable(first->property("text").toString()));
    _picture(QStringLiteral("control-messages-list"));

    // A text that arrives while the list is open is not unread.
    char buffer[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = "Landing detected";
    mavlink_message_t message;
    mavlink_msg_statustext_pack_chan(kSys, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_WARNING, buffer, 0, 0);
    _vehicle->finalize(message);
    _vehicle->sendMessage(message);
    QTRY_COMPARE(list->property("count").toInt(), 4);
    QCOMPARE(indicator->property("value").toString(), QStringLiteral("All read"));

    _click(QStringLiteral("clearMessages"));
    QTRY_COMPARE(list->property("count").toInt(), 0);
    QVERIFY(_item(QStringLiteral("noMessages"))->isVisible());
    QCOMPARE(indicator->property("value").toString(), QStringLiteral("None"));
}

// The mode menu lists PX4's modes by name; choosing one asks the vehicle for it
// and the indicator follows the vehicle's report.
void VehicleControlScreensTest::flightModeMenu()
{
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _vehicle->clearReceived();
    // This build offers PX4's assisted modes in the menu.
    const QStringList modes = _screen.fixture->manager.activeVehicle()->flightModes();
    QCOMPARE(modes, (QStringList{ "Altitude", "Position", "Position Slow" }));
    _click(QStringLiteral("modeIndicator"));
    QObject* menu = findNamed(_screen.item, QStringLiteral("modeMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("count").toInt(), modes.count());
    for (const QString& mode : modes) {
        QVERIFY2(_item(QStringLiteral("mode_%1").arg(mode)), qPrintable(mode));
    }
    _picture(QStringLiteral("control-mode-menu"));

    _click(QStringLiteral("mode_Position"));
    QTRY_VERIFY(!_commands(MAV_CMD_DO_SET_MODE).isEmpty());
    const FakeVehicle::ReceivedCommand command = _commands(MAV_CMD_DO_SET_MODE).first();
    QCOMPARE(command.param2, 3.0f);     // PX4's position control
    QCOMPARE(command.param3, 0.0f);
    QTRY_VERIFY(!menu->property("opened").toBool());

    // The indicator shows what the vehicle reports.
    _vehicle->stopHeartbeats();
    mavlink_message_t heartbeat = _vehicle->heartbeat(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    _vehicle->sendMessage(heartbeat);
    QTRY_COMPARE(_item(QStringLiteral("modeIndicator"))->property("value").toString(), QStringLiteral("Position"));
}

// The arming panel works through the vehicle's guided actions, which command only for
// the pilot station. Here nothing answers whether this station is the pilot: Arm, Take
// off and Disarm set nothing up, no slider is offered and the vehicle receives nothing.
// (The program's window test arms, takes off and disarms where the station is pilot.)
void VehicleControlScreensTest::armingWithoutPilotAnswerSendsNothing()
{
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Vehicle* vehicle = _screen.fixture->manager.activeVehicle();
    QTRY_VERIFY(vehicle->canArm());
    QVERIFY(vehicle->guidedActions());
    _vehicle->clearReceived();

    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("armButton"));
    QTest::qWait(200);
    QVERIFY(!_item(QStringLiteral("armConfirm"))->isVisible());
    _click(QStringLiteral("takeoffButton"));
    QTest::qWait(200);
    QVERIFY(!_item(QStringLiteral("armConfirm"))->isVisible());
    _picture(QStringLiteral("control-arm-no-pilot"));
    QTest::qWait(300);
    QCOMPARE(_commands(MAV_CMD_COMPONENT_ARM_DISARM).count(), 0);
    QCOMPARE(_commands(MAV_CMD_NAV_TAKEOFF).count(), 0);
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);
}

// PX4's checks refuse arming in Position mode: the arming panel lists its reasons
// (errors red, warnings orange, the autopilot's explanation below), and Arm and Take
// off are visibly disabled: dimmed, their text in the palette's disabled colour, their
// pixels unlike the enabled buttons'. Once the checks pass the reasons go and the
// buttons look enabled. Pictures of both.
void VehicleControlScreensTest::armPanelShowsWhyArmingIsRefused()
{
    const QString metadata = _eventsMetadata();
    if (metadata.isEmpty()) {
        QSKIP("The PX4 autopilot kit (../shared/px4-sitl) is not here: its events metadata is needed");
    }
    _eventSequence = 1;
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Vehicle* vehicle = _screen.fixture->manager.activeVehicle();
    // Position mode: PX4's mode group 2.
    _vehicle->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, kPosition);
    QTRY_COMPARE(vehicle->flightMode(), QStringLiteral("Position"));
    vehicle->setEventsMetadata(1, metadata, QString());

    static const uint32_t kPositionGroup = 1u << 2;
    const QList<Check> refusing = {
        { 10011251, MAV_SEVERITY_ERROR, kPositionGroup },      // "No valid global position estimate"
        { 6054338, MAV_SEVERITY_WARNING, kPositionGroup },     // "Waiting for estimator to initialize"
        { 3603209, MAV_SEVERITY_WARNING, kPositionGroup },     // "Stopping compass use", with its advice
    };
    _sendReport(~kPositionGroup, refusing);
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    QTRY_VERIFY(report->supported() && !report->canArm());
    QTRY_VERIFY(!vehicle->canArm());

    _click(QStringLiteral("armedIndicator"));
    QQuickItem* problems = _item(QStringLiteral("armingProblems"));
    QVERIFY(problems);
    QTRY_VERIFY(problems->isVisible());
    QCOMPARE(_item(QStringLiteral("armingProblemsHeading"))->property("text").toString(), QStringLiteral("The vehicle can't arm:"));
    OrvPalette pal;
    QStringList shown;
    QList<QColor> colours;
    QList<QObject*> pending { problems };
    while (!pending.isEmpty()) {
        QObject* next = pending.takeFirst();
        if (next->objectName() == QLatin1String("armingProblem")) {
            shown << next->property("text").toString();
            colours << next->property("color").value<QColor>();
        }
        if (auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending << child;
            }
        }
    }
    QCOMPARE(shown, (QStringList{ "No valid global position estimate", "Waiting for estimator to initialize", "Stopping compass use" }));
    QCOMPARE(colours, (QList<QColor>{ pal.colorRed(), pal.colorOrange(), pal.colorOrange() }));

    QQuickItem* arm = _item(QStringLiteral("armButton"));
    QQuickItem* takeoff = _item(QStringLiteral("takeoffButton"));
    QQuickItem* disarmedState = _item(QStringLiteral("armPanelState"));
    QVERIFY(arm && takeoff && disarmedState);
    OrvPalette disabled;
    disabled.setColorGroupEnabled(false);
    for (QQuickItem* button : { arm, takeoff }) {
        QVERIFY2(button->isVisible() && !button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(button->opacity() < 0.6);
        QCOMPARE(button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(), disabled.buttonText());
    }
    _picture(QStringLiteral("control-arm-refused"));
    const QImage refusedImage = _windowImage();
    const QRect armArea = arm->mapRectToScene(QRectF(0, 0, arm->width(), arm->height())).toAlignedRect();
    const QImage disabledArm = refusedImage.copy(armArea);
    // The light scheme too: the text in its own disabled colour.
    OrvPalette::setGlobalTheme(OrvPalette::Light);
    QTRY_COMPARE(arm->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(), disabled.buttonText());
    QCOMPARE(disabled.buttonText(), QColor(QStringLiteral("#9d9d9d")));
    _picture(QStringLiteral("control-arm-refused-light"));
    OrvPalette::setGlobalTheme(OrvPalette::Dark);

    // The checks pass: nothing to list, and the buttons look enabled.
    _sendReport(0xFFFFFFFF, {});
    QTRY_VERIFY(vehicle->canArm());
    QTRY_VERIFY(!problems->isVisible());
    for (QQuickItem* button : { arm, takeoff }) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        QCOMPARE(button->opacity(), 1.0);
        QCOMPARE(button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(), pal.buttonText());
    }
    _picture(QStringLiteral("control-arm-ready"));
    const QImage enabledArm = _windowImage().copy(arm->mapRectToScene(QRectF(0, 0, arm->width(), arm->height())).toAlignedRect());
    QCOMPARE(enabledArm.size(), disabledArm.size());
    // Told apart at a glance: the disabled button's pixels are far from the enabled one's.
    double difference = 0;
    for (int y = 0; y < enabledArm.height(); y++) {
        for (int x = 0; x < enabledArm.width(); x++) {
            const QColor a = enabledArm.pixelColor(x, y);
            const QColor b = disabledArm.pixelColor(x, y);
            difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        }
    }
    difference /= 3.0 * enabledArm.width() * enabledArm.height();
    QVERIFY2(difference > 15, qPrintable(QString::number(difference)));
}

// The emergency dialog offers only Land and Emergency Stop (return and hold are on
// the fly view's action bar); without a pilot answer the choice sets nothing up and
// no slider is offered.
void VehicleControlScreensTest::emergencyActionsWithoutPilotAnswer()
{
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _vehicle->setArmed(true);
    _vehicle->stopHeartbeats();
    _vehicle->startHeartbeats(200);
    QTRY_VERIFY(_screen.fixture->manager.activeVehicle()->armed());

    _click(QStringLiteral("armedIndicator"));
    _click(QStringLiteral("emergencyButton"));
    QTRY_VERIFY(_popupOpen(QStringLiteral("emergencyActionsDialog")));
    QVERIFY(_item(QStringLiteral("landButton")));
    QVERIFY(_item(QStringLiteral("stopButton")));
    QVERIFY(!_item(QStringLiteral("rtlButton")));
    QVERIFY(!_item(QStringLiteral("holdButton")));
    _vehicle->clearReceived();
    _click(QStringLiteral("landButton"));
    QTest::qWait(200);
    QVERIFY(!_item(QStringLiteral("emergencyConfirm"))->isVisible());
    _picture(QStringLiteral("control-emergency-no-pilot"));
    QTest::qWait(300);
    QCOMPARE(_commands(MAV_CMD_DO_SET_MODE).count(), 0);
}

// An observer asks for control from the control indicator: the dialog counts the
// request down, and the service's refusal comes as a notice. The observer can't
// change the mode meanwhile.
void VehicleControlScreensTest::observerRequestsControl()
{
    const QString error = _open(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QQuickItem* indicator = _item(QStringLiteral("controlIndicator"));
    QVERIFY(indicator);
    QVERIFY(!indicator->isVisible());
    _service->setController(254);
    _service->setRequestMode(FakeControlService::RequestMode::Unanswered);
    _service->startReports(200);
    QTRY_VERIFY(indicator->isVisible());
    QTRY_COMPARE(indicator->property("value").toString(), QStringLiteral("Observer"));
    QVERIFY(!_item(QStringLiteral("modeIndicator"))->property("canChange").toBool());

    _click(QStringLiteral("controlIndicator"));
    _click(QStringLiteral("requestButton"));
    QTRY_COMPARE(_service->requests.count(), 1);
    mavlink_request_control_t request;
    mavlink_msg_request_control_decode(&_service->requests.first(), &request);
    QCOMPARE(QByteArray(request.requester_id), QByteArray("Ground 1"));
    QTRY_COMPARE(_item(QStringLiteral("requestText"))->property("text").toString(),
                 QStringLiteral("Waiting for the pilot station to answer: 29 s left."));
    QVERIFY(!_item(QStringLiteral("requestButton"))->isEnabled());
    _picture(QStringLiteral("control-request-waiting"));

    _service->sendAckTo(kStation, 1);
    QQuickItem* feedback = _item(QStringLiteral("feedbackText"));
    QVERIFY(feedback);
    QTRY_VERIFY(feedback->isVisible());
    QCOMPARE(feedback->property("text").toString(), QStringLiteral("The request has been denied by the target system."));
    QVERIFY(!_popupOpen(QStringLiteral("requestControlDialog")));
    _picture(QStringLiteral("control-request-refused"));
}

// The pilot station is asked to hand over: the dialog names the requester and counts
// down; keeping control answers the service and closes it.
void VehicleControlScreensTest::pilotAnswersHandoff()
{
    const QString error = _open(true);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _service->setController(kStation);
    _service->startReports(200);
    QQuickItem* indicator = _item(QStringLiteral("controlIndicator"));
    QTRY_COMPARE(indicator->property("value").toString(), QStringLiteral("Pilot"));

    _service->sendHandoffTo(kStation, "Ground 2", "Request Handoff, GCS requesting vehicle 1");
    QQuickItem* text = _item(QStringLiteral("handoffText"));
    QVERIFY(text);
    QTRY_VERIFY(text->isVisible());
    QCOMPARE(text->property("text").toString(), QStringLiteral("Ground 2 asks for control of the vehicle."));
    QTRY_COMPARE(_item(QStringLiteral("handoffCountdown"))->property("text").toString(),
                 QStringLiteral("Declined by itself in 29 s."));
    _picture(QStringLiteral("control-handoff-asked"));

    _click(QStringLiteral("declineHandoff"));
    QTRY_COMPARE(_service->responses.count(), 1);
    QCOMPARE(mavlink_msg_handoff_respond_get_handoff_decision(&_service->responses.first()), uint8_t(1));
    QTRY_VERIFY(!_popupOpen(QStringLiteral("handoffDialog")));
    QCOMPARE(indicator->property("value").toString(), QStringLiteral("Pilot"));
}

QTEST_MAIN(VehicleControlScreensTest)
#include "VehicleControlScreensTest.moc"
