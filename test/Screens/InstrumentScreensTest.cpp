/*
 * Drives QML pages in a real window and checks what they show once a vehicle's data has reached
 * them. Each test starts with _open(), which builds the fixture, a UDP link and an active vehicle,
 * then loads the page and shows it. A test then delivers MAVLink messages or sets values on C++
 * objects, finds items by name with findNamed() and reads their properties, with the QTRY macros
 * where the change may arrive later. A registry override has to be written before _open(), because
 * the vehicle is made there. The members set by _open() are shared by the helpers and taken down
 * by cleanup() after each test or data row.
 */
#include "VehicleScreen.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "ControllerBattery.h"
#include "RegistryUiAdapter.h"
#include "VehicleApps/FixedWingLandingApp.h"

// The instrument screens against a real vehicle on a station link, fed the vehicle's
// messages: the obstacle status and ring overlay, the autotune panel, the battery
// indicator with the generator, and the preflight checklists. Pictures go to the build tree.
class InstrumentScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void obstacleStatus();
    void obstacleOverlay();
    void autotunePanel();
    void generatorOnBatteryIndicator();
    void customChecklist();
    void fixedWingLandingCheck();
    void preFlightCheckListHolds_data();
    void preFlightCheckListHolds();
    void preFlightCheckListState();
    void preFlightCheckListGroundStationBattery_data();
    void preFlightCheckListGroundStationBattery();
    void healthPage();
    void vibrationPage();
    void valuePage();
    void topBarIndicators();

private:
    // The screen in a window of the given size with a vehicle of system 3 active.
    QString _open(const QString& url, const QSize& size, MAV_TYPE type = MAV_TYPE_QUADROTOR);
    // A registry override for the next vehicle that asks its registry for target landing.
    bool _targetLandingOverride();
    // Raises the protocol's signal directly, as if the message had just come in on the link, so no
    // bytes pass through the socket. _open() must have succeeded first, since both the fixture and
    // _link come from it.
    void _deliver(const mavlink_message_t& message) { emit _screen.fixture->protocol.messageReceived(_link, message); }
    void _picture(const QString& name);

    ScreensEnvironment*         _env = nullptr;
    // One object serves all the tests: _open() opens its fixture and creates the page, and
    // cleanup() closes it again.
    VehicleScreen               _screen;
    // The far end of the link. It only gives the link a real local port to send to; the tests do
    // not read what arrives.
    std::unique_ptr<QUdpSocket> _sink;
    // Like _vehicle, a borrowed pointer: _open() sets it from the fixture, and cleanup() clears it
    // without deleting anything.
    LinkInterface*              _link = nullptr;
    Vehicle*                    _vehicle = nullptr;
    // Shows the page but does not own it; the page item belongs to _screen and is only placed
    // under the window's content item.
    std::unique_ptr<QQuickWindow> _window;
    // Null unless _targetLandingOverride() ran for this test, in which case _open() points the
    // host's save path here. The folder is removed from disk when this is reset.
    std::unique_ptr<QTemporaryDir> _savePath;
};

// The heartbeat in _open() and the messages in the tests carry the same system id, so what a test
// delivers is addressed from the vehicle that was announced.
static const uint8_t kSys = 3;

void InstrumentScreensTest::initTestCase()
{
    // Lives for the whole run, around the fixtures that the single tests open and close.
    _env = new ScreensEnvironment(QStringLiteral("InstrumentScreensTest"));
    // QImage::save() does not create folders, so the picture folder has to exist before the first
    // test.
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void InstrumentScreensTest::cleanupTestCase()
{
    delete _env;
}

// Qt Test calls this after each test function and each data row, also when a check failed and the
// test returned early, so it has to cope with an _open() that stopped halfway. The order runs from
// the outside in: page out of the window, window, screen with its fixture, socket, and the save
// folder last because the host was given its path.
void InstrumentScreensTest::cleanup()
{
    // The page is taken out of the window first, so that destroying the window leaves it alone and
    // close() can deal with it. The cast gives null when there is no page.
    if (auto* item = qobject_cast<QQuickItem*>(_screen.item)) {
        item->setParentItem(nullptr);
    }
    _window.reset();
    // Whatever close() lists counts as a failure of the test that has just run.
    QCOMPARE(_screen.close(), QStringList());
    _sink.reset();
    _link = nullptr;
    _vehicle = nullptr;
    _savePath.reset();
}

// Gives an empty string on success and the reason otherwise. The reason is returned as text
// because QVERIFY and QCOMPARE return without a value and cannot be used in a function that
// returns a QString; the tests pass it on to QVERIFY2.
QString InstrumentScreensTest::_open(const QString& url, const QSize& size, MAV_TYPE type)
{
    _screen.openFixture();
    // This has to come before the heartbeat below makes the vehicle, so that the override file is
    // already in place when the vehicle's registry is asked.
    if (_savePath) {
        _screen.fixture->host.savePathValue = _savePath->path();
    }
    _sink = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free port, which localPort() then reports, so runs side by
    // side do not fight over a fixed number.
    if (!_sink->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        return QStringLiteral("no socket");
    }
    _link = _screen.fixture->addUdpLink(QStringLiteral("instruments"), _sink->localPort());
    if (!_link) {
        return QStringLiteral("no link");
    }
    // The heartbeat is what makes the manager create the vehicle. It is looked up on the next
    // line, so the manager has to handle the signal during the emit.
    emit _screen.fixture->protocol.vehicleHeartbeatInfo(_link, kSys, 1, MAV_AUTOPILOT_PX4, type);
    _vehicle = _screen.fixture->manager.getVehicleById(kSys);
    // Becoming the active vehicle may take a turn of the event loop after the vehicle exists,
    // hence the wait.
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == _vehicle, 2000);
    // The wait can end without success, so the result is tested again. The null test matters
    // because a missing vehicle and a missing active vehicle would compare as equal.
    if (!_vehicle || _screen.fixture->manager.activeVehicle() != _vehicle) {
        return QStringLiteral("no active vehicle");
    }
    // The page is created only now, so its bindings find the active vehicle from the start.
    const QString error = _screen.create(QUrl(url));
    if (!error.isEmpty()) {
        return error;
    }
    _window = std::make_unique<QQuickWindow>();
    _window->resize(size);
    OrvPalette palette;
    // The window takes the palette's own background, so the pictures look like the program;
    // obstacleOverlay() also compares a pixel with this colour.
    _window->setColor(palette.property("window").value<QColor>());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // An item is drawn only when it has a visual parent in a window. This does not change who owns
    // it.
    item->setParentItem(_window->contentItem());
    // The 8 pixel margin is part of the pixel positions worked out in obstacleOverlay(), so
    // changing it means changing them too.
    item->setPosition(QPointF(8, 8));
    // A page without a size of its own fills the window less the margin on both sides: a 656 by
    // 376 window gives a 640 by 360 page.
    if (item->width() <= 0 || item->height() <= 0) {
        item->setSize(QSizeF(size.width() - 16, size.height() - 16));
    }
    _window->show();
    // Grabbing a picture and clicking with the mouse both need a window that is really on screen,
    // so a window that is never exposed counts as an error.
    return QTest::qWaitForWindowExposed(_window.get()) ? QString() : QStringLiteral("window not exposed");
}

// Writes the override into a fresh temporary folder and returns false if any step fails. It must
// be called before _open(), which hands the folder to the host.
bool InstrumentScreensTest::_targetLandingOverride()
{
    _savePath = std::make_unique<QTemporaryDir>();
    // QFile does not create missing folders, so Config is made first.
    if (!_savePath->isValid() || !QDir(_savePath->path()).mkpath(QStringLiteral("Config"))) {
        return false;
    }
    QFile override(_savePath->filePath(QStringLiteral("Config/Override.json")));
    // The local QFile closes when the function returns, which flushes the text to disk before the
    // vehicle can look for it.
    return override.open(QIODevice::WriteOnly)
        && override.write(R"({"FlightController":{"HasTargetLanding":{"type":"Bool","value":true}}})") > 0;
}

// Saves the window's content as name.png. A check that fails in here marks the test as failed but
// returns only from this helper, so the calling test carries on.
void InstrumentScreensTest::_picture(const QString& name)
{
    // Gives pending binding changes and the next frame time to settle before the grab.
    QTest::qWait(50);
    // The grab is asynchronous: the image is valid only after ready(), and the result object has
    // to be kept until then. A null result means that the grab could not be started.
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    // The spy is connected before the event loop runs again, so the signal cannot slip by.
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(3000));
    QVERIFY(grab->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

// Takes the indicator through three states: hidden before any system status, green with the bit
// set in all three masks, and red once the last mask drops it.
void InstrumentScreensTest::obstacleStatus()
{
    const QString error = _open(QStringLiteral("qrc:/maintoolbar/CustomOAStatus.qml"), QSize(260, 60));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* indicator = _screen.item;
    QCOMPARE(indicator->property("visible").toBool(), false);

    // The same bit goes into each mask of the status message; obstacleOverlay() needs it too
    // before its rings appear.
    const uint32_t bit = 1u << 29;
    _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    QTRY_VERIFY(indicator->property("visible").toBool());
    QCOMPARE(findNamed(indicator, QStringLiteral("oaStatusText"))->property("text").toString(), QStringLiteral("Sensors healthy"));
    OrvPalette palette;
    QCOMPARE(indicator->property("statusColor").value<QColor>(), palette.property("colorGreen").value<QColor>());
    _picture(QStringLiteral("oaStatus-healthy"));

    // Only the last mask, the health one, loses the bit. The indicator therefore stays in use but
    // reports a fault instead of hiding.
    _deliver(vmsgs::sysStatus(kSys, bit, bit, 0));
    QTRY_COMPARE(findNamed(indicator, QStringLiteral("oaStatusText"))->property("text").toString(), QStringLiteral("Sensors unhealthy"));
    QCOMPARE(indicator->property("statusColor").value<QColor>(), palette.property("colorRed").value<QColor>());
    _picture(QStringLiteral("oaStatus-unhealthy"));
}

// Feeds one obstacle message and checks the drawn result by pixel colour, since the rings are a
// picture and not items with properties to read.
void InstrumentScreensTest::obstacleOverlay()
{
    // The window is 16 pixels larger each way than the 640 by 360 overlay that the positions below
    // assume.
    const QString error = _open(QStringLiteral("qrc:/qml/FlyView/ObstacleDistanceOverlay.qml"), QSize(656, 376));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* overlay = _screen.item;
    QCOMPARE(overlay->property("shown").toBool(), false);

    const uint32_t bit = 1u << 29;
    _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    // Something close ahead (0.5 m, inside the 1 m minimum: all rings red), nothing
    // anywhere else.
    mavlink_obstacle_distance_t o;
    // Clears the fields that the test does not set, which would otherwise hold whatever was on the
    // stack.
    memset(&o, 0, sizeof(o));
    for (int i = 0; i < 72; ++i) {
        // In this message UINT16_MAX means that nothing is known for that direction. Leaving the
        // zeros would report obstacles touching the vehicle all round.
        o.distances[i] = UINT16_MAX;
    }
    // Distances are in centimetres, so 50 is 0.5 m. At 10 degrees a step, entries 0, 1 and 35 lie
    // at 0, 10 and 350 degrees, a patch to both sides of the nose.
    o.distances[0] = 50;
    o.distances[1] = 50;
    o.distances[35] = 50;
    o.frame = MAV_FRAME_BODY_FRD;
    // At 10 degrees a step the first 36 of the 72 entries go once round the vehicle, which is why
    // 36 colours are expected below. Changing the step changes that count.
    o.increment = 10;
    o.min_distance = 20;
    o.max_distance = 1000;
    mavlink_message_t m;
    mavlink_msg_obstacle_distance_encode_chan(kSys, MAV_COMP_ID_OBSTACLE_AVOIDANCE, MAVLINK_COMM_0, &m, &o);
    _deliver(m);
    QTRY_VERIFY(overlay->property("shown").toBool());
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances().count(), 36);
    // The property is set before the rings are painted; this leaves time for a frame with them in
    // it.
    QTest::qWait(100);

    // Grabbed here instead of through _picture(), because the test needs the image itself to read
    // pixels from.
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(3000));
    const QImage image = grab->image();
    QVERIFY(image.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/obstacleOverlay.png")));
    // Ahead, just right of the nose, the outer ring is red; behind, nothing is drawn.
    const double scale = std::min(640 / 1280.0, 360 / 720.0);
    // The margin plus half of the 640 by 360 overlay puts the centre at (328, 188) in the window.
    const QPointF centre(8 + 320, 8 + 180);
    // The scale is the smaller of 640/1280 and 360/720, both 0.5, so the radius is 283 * 0.5 =
    // 141.5 pixels.
    const double outerRadius = (300 - 17) * scale;
    // Turns 15 degrees clockwise from straight up. The cosine is subtracted because y grows
    // downwards: 328 + 36.6 and 188 - 136.7 round to the pixel (365, 51).
    const QPointF ahead = centre + QPointF(std::sin(15 * M_PI / 180) * outerRadius, -std::cos(15 * M_PI / 180) * outerRadius);
    const QPointF behind = centre + QPointF(0, outerRadius);
    const QColor front = image.pixelColor(ahead.toPoint());
    const QColor back = image.pixelColor(behind.toPoint());
    // This pixel lies in the 8 pixel margin outside the overlay, so it shows the bare window
    // colour that the spot behind the vehicle must match.
    const QColor window = image.pixelColor(2, 2);
    // Red only has to lead green and blue by more than 40, so the check does not hang on an exact
    // shade.
    QVERIFY2(front.red() > front.green() + 40 && front.red() > front.blue() + 40, qPrintable(front.name()));
    QCOMPARE(back, window);
}

// Follows one run from the ground to a progress report: blocked while landed, enabled in the air,
// confirmed in the dialog, then moved on by a command result.
void InstrumentScreensTest::autotunePanel()
{
    const QString error = _open(QStringLiteral("qrc:/qml/Orvane/Controls/Autotune.qml"), QSize(520, 520));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* panel = _screen.item;
    // On the ground the panel cannot be used.
    QCOMPARE(panel->property("enabled").toBool(), false);
    QCOMPARE(findNamed(panel, QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: Not performed"));

    mavlink_message_t m;
    // The landed state is what makes the vehicle count as flying, and the panel follows that.
    mavlink_msg_extended_sys_state_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, MAV_VTOL_STATE_UNDEFINED, MAV_LANDED_STATE_IN_AIR);
    _deliver(m);
    QTRY_VERIFY(_vehicle->flying());
    QTRY_VERIFY(panel->property("enabled").toBool());
    _picture(QStringLiteral("autotune-ready"));

    // The button asks first; Ok starts the run.
    QObject* button = findNamed(panel, QStringLiteral("autotuneButton"));
    // Raises the button's clicked signal without a mouse, so the button's position does not
    // matter. invokeMethod() returns false if the item has no such signal.
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QObject* dialog = findNamed(panel, QStringLiteral("autotuneConfirmation"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    // Opening the dialog must not start anything yet; only accepting it does.
    QVERIFY(!_vehicle->autotune()->autotuneInProgress());
    _picture(QStringLiteral("autotune-confirm"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    QTRY_VERIFY(_vehicle->autotune()->autotuneInProgress());
    QTRY_COMPARE(findNamed(panel, QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: In progress"));
    QCOMPARE(button->property("enabled").toBool(), false);

    // Plays the vehicle's answer to the autotune command by raising the result signal by hand:
    // still in progress, at 45 percent.
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_IN_PROGRESS, false, 45);
    QTRY_COMPARE(findNamed(panel, QStringLiteral("autotuneStatus"))->property("text").toString(), QStringLiteral("Autotune: pitch"));
    // The progress is held as a float, and 0.45f widened to double is about 0.44999999, so
    // comparing with a plain 0.45 would fail.
    QCOMPARE(findNamed(panel, QStringLiteral("autotuneProgress"))->property("value").toDouble(), double(0.45f));
    _picture(QStringLiteral("autotune-running"));
}

// The generator text is hidden both before the first generator status and after one that says it
// is off, so the test checks the two ends as well as the states between.
void InstrumentScreensTest::generatorOnBatteryIndicator()
{
    const QString error = _open(QStringLiteral("qrc:/maintoolbar/CustomBatteryIndicator.qml"), QSize(200, 80));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* indicator = _screen.item;
    QObject* generator = findNamed(indicator, QStringLiteral("generatorStatus"));
    QCOMPARE(generator->property("visible").toBool(), false);

    OrvPalette palette;
    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_CHARGING));
    QTRY_VERIFY(generator->property("visible").toBool());
    QCOMPARE(generator->property("text").toString(), QStringLiteral("Charging"));
    // Charging uses the ordinary text colour; a fault further down switches to the palette's red.
    QCOMPARE(generator->property("color").value<QColor>(), palette.property("text").value<QColor>());
    _picture(QStringLiteral("generator-charging"));

    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_POWERSOURCE_FAULT));
    QTRY_COMPARE(generator->property("text").toString(), QStringLiteral("Error"));
    QCOMPARE(generator->property("color").value<QColor>(), palette.property("colorRed").value<QColor>());
    _picture(QStringLiteral("generator-fault"));

    // Off is a reported state, not missing data, yet it has to hide the text just the same.
    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_OFF));
    QTRY_COMPARE(generator->property("visible").toBool(), false);
}

// The page is hidden while the vehicle has no checklist, appears when one is set, and passes only
// when both checks are ticked.
void InstrumentScreensTest::customChecklist()
{
    const QString error = _open(QStringLiteral("qrc:/checklists/CustomPreFlightCheckListWrapper.qml"), QSize(480, 200));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* page = _screen.item;
    QCOMPARE(page->property("visible").toBool(), false);

    CustomPreflightCheckList* checklist = _vehicle->customPreflightCheckList();
    checklist->setTitle(QStringLiteral("Before take-off"));
    // The order of the list gives the item names: Props becomes customCheck0 and Payload
    // customCheck1.
    checklist->setPreflightCheckList(QList<QVariantMap>{
        { { "title", "Props" }, { "description", "Tight and undamaged" } },
        { { "title", "Payload" }, { "description", "Secured" } },
    });
    // The page reacts to the new list through its bindings, so the items are looked up only after
    // it has shown itself.
    QTRY_VERIFY(page->property("visible").toBool());
    QCOMPARE(findNamed(page, QStringLiteral("customChecklistTitle"))->property("text").toString(), QStringLiteral("Before take-off"));
    QObject* first = findNamed(page, QStringLiteral("customCheck0"));
    QObject* second = findNamed(page, QStringLiteral("customCheck1"));
    QVERIFY(first && second);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Props"));
    QCOMPARE(page->property("passed").toBool(), false);
    first->setProperty("checked", true);
    // One tick out of two must not be enough.
    QCOMPARE(page->property("passed").toBool(), false);
    second->setProperty("checked", true);
    QCOMPARE(page->property("passed").toBool(), true);
    _picture(QStringLiteral("customChecklist"));

    // Removing the checklist hides the group.
    checklist->setPreflightCheckList(QList<QVariantMap>());
    QTRY_COMPARE(page->property("visible").toBool(), false);
}

// The fixed-wing checklist's landing-app item over the program's own landing-app client,
// which here has no vehicle to ask: the check runs, fails, can be run again, and the
// checklist's reset clears it.
void InstrumentScreensTest::fixedWingLandingCheck()
{
    const QString error = _open(QStringLiteral("qrc:/checklists/FixedWingLandingCheck.qml"), QSize(420, 80));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* item = _screen.item;
    // The test vehicle does not land on a target: no item.
    QCOMPARE(item->property("visible").toBool(), false);

    // Lives on this function's stack while the page lives until cleanup(), so the page's reference
    // is cleared again on the last line.
    VehicleApps landingApp;
    item->setProperty("landingApp", QVariant::fromValue<QObject*>(&landingApp));
    // Shown by hand, because this vehicle leaves the item hidden.
    item->setProperty("visible", true);
    QObject* detail = findNamed(item, QStringLiteral("fixedWingLandingDetail"));
    QObject* retry = findNamed(item, QStringLiteral("fixedWingLandingRetry"));
    QObject* check = findNamed(item, QStringLiteral("fixedWingLandingItem"));
    QVERIFY(detail && retry && check);
    QCOMPARE(detail->property("text").toString(), QStringLiteral("Click to run the app health check."));
    QCOMPARE(retry->property("visible").toBool(), false);

    QList<int> statuses;
    // Records each status as it is signalled, so that Loading is still seen even if the check has
    // moved on by the time the test looks.
    connect(&landingApp, &VehicleApps::fwLandingStatusChanged, this, [&] { statuses << int(landingApp.fwLandingStatus()); });
    QVERIFY(QMetaObject::invokeMethod(check, "clicked"));
    QVERIFY(!statuses.isEmpty());
    QCOMPARE(statuses.first(), int(VehicleApps::Loading));
    // The failure arrives later through the event loop, and 15 seconds leaves more room than the
    // default wait of the QTRY macros.
    QTRY_COMPARE_WITH_TIMEOUT(item->property("status").toInt(), int(VehicleApps::Failed), 15000);
    QCOMPARE(detail->property("text").toString(), QStringLiteral("App initialization failed."));
    QCOMPARE(item->property("failed").toBool(), true);
    QTRY_VERIFY(retry->property("visible").toBool());
    _picture(QStringLiteral("fixedWingLandingFailed"));

    // Once failed, only Retry runs the check again.
    statuses.clear();
    QVERIFY(QMetaObject::invokeMethod(check, "clicked"));
    QCOMPARE(statuses.count(), 0);
    QVERIFY(QMetaObject::invokeMethod(retry, "clicked"));
    QVERIFY(!statuses.isEmpty());
    QCOMPARE(statuses.first(), int(VehicleApps::Loading));
    QTRY_COMPARE_WITH_TIMEOUT(item->property("status").toInt(), int(VehicleApps::Failed), 15000);

    // Sets the answer directly, since without a vehicle the client cannot reach success by itself.
    landingApp.setFwLandingStatus(VehicleApps::Success);
    QCOMPARE(item->property("passed").toBool(), true);
    QCOMPARE(detail->property("visible").toBool(), false);

    // Reset works on the client too, not just on the item: the status goes back to None and the
    // first prompt returns.
    QVERIFY(QMetaObject::invokeMethod(item, "resetCheck"));
    QCOMPARE(landingApp.fwLandingStatus(), VehicleApps::None);
    QCOMPARE(detail->property("text").toString(), QStringLiteral("Click to run the app health check."));
    item->setProperty("landingApp", QVariant());
}

// The landing check needs both conditions: a fixed wing without a target and a multirotor with one
// each expect no such check.
void InstrumentScreensTest::preFlightCheckListHolds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("targetLanding");
    QTest::addColumn<bool>("landingCheck");
    // A fixed wing has a check of its own: the sweep of its control surfaces.
    QTest::addColumn<int>("manualChecks");
    QTest::newRow("fixed wing landing on a target") << int(MAV_TYPE_FIXED_WING) << true << true << 6;
    QTest::newRow("fixed wing")                     << int(MAV_TYPE_FIXED_WING) << false << false << 6;
    QTest::newRow("multirotor landing on a target") << int(MAV_TYPE_QUADROTOR) << true << false << 5;
}

// Every vehicle's checklist holds the operator's own checks, and a fixed-wing vehicle
// that lands on a target its landing-app check too: the list passes once every check it
// shows has passed, and the vehicle's checklist state follows.
void InstrumentScreensTest::preFlightCheckListHolds()
{
    QFETCH(int, type);
    QFETCH(bool, targetLanding);
    QFETCH(bool, landingCheck);
    QFETCH(int, manualChecks);
    if (targetLanding) {
        // Written before _open() makes the vehicle; done later, the vehicle would already exist
        // without it.
        QVERIFY(_targetLandingOverride());
    }
    const QString error = _open(QStringLiteral("qrc:/checklists/PreFlightCheckList.qml"), QSize(460, 420), MAV_TYPE(type));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* page = _screen.item;
    // This and the next line make sure the row's setup really took effect, so that a wrong
    // checklist is not blamed on the page.
    QCOMPARE(_vehicle->fixedWing(), type == MAV_TYPE_FIXED_WING);
    QCOMPARE(_vehicle->registryUiAdapter()->hasTargetLanding(), targetLanding);
    QObject* check = findNamed(page, QStringLiteral("fixedWingLandingCheck"));
    QObject* empty = findNamed(page, QStringLiteral("preFlightCheckListEmpty"));
    QObject* reset = findNamed(page, QStringLiteral("preFlightCheckListReset"));
    QVERIFY(check && empty && reset);
    QCOMPARE(check->property("visible").toBool(), landingCheck);
    QVERIFY(reset->property("visible").toBool());
    QVERIFY(!empty->property("visible").toBool());
    const int manual = page->property("manualChecks").toList().size();
    QCOMPARE(manual, manualChecks);
    // The landing check counts on top of the manual ones: the first row expects 6 + 1 = 7, the
    // other two 6 and 5.
    QCOMPARE(page->property("checkCount").toInt(), manual + (landingCheck ? 1 : 0));

    // The operator ticks every check of their own.
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
    for (int i = 0; i < manual; i++) {
        QObject* box = findNamed(page, QStringLiteral("vehicleCheck%1").arg(i));
        QVERIFY(box);
        // Tested before each tick, so the list is seen to stay failed with any number of ticks
        // short of all.
        QCOMPARE(page->property("passed").toBool(), false);
        box->setProperty("checked", true);
    }
    // The landing app still to check keeps the list failed.
    QCOMPARE(page->property("passed").toBool(), !landingCheck);
    // The vehicle's state has to agree with the page at once; here only the first row is still
    // failed, waiting for its landing check.
    QCOMPARE(_vehicle->checkListState(), landingCheck ? Vehicle::CheckListFailed : Vehicle::CheckListPassed);
    if (landingCheck) {
        QCOMPARE(findNamed(check, QStringLiteral("fixedWingLandingDetail"))->property("text").toString(),
                 QStringLiteral("Click to run the app health check."));
        _picture(QStringLiteral("preFlightCheckList-fixedWing"));
    } else {
        _picture(QStringLiteral("preFlightCheckList-checked"));
    }
    // Reset clears them, and the list fails again.
    QVERIFY(QMetaObject::invokeMethod(reset, "clicked"));
    QCOMPARE(page->property("passed").toBool(), false);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
}

// The fixed-wing checklist writes the vehicle's checklist state from the landing
// app's health check, over the program's landing-app client (here without a
// vehicle to ask, so a check it runs fails).
void InstrumentScreensTest::preFlightCheckListState()
{
    // Without the override a fixed wing shows no landing check, and there would be nothing for the
    // app to decide.
    QVERIFY(_targetLandingOverride());
    const QString error = _open(QStringLiteral("qrc:/checklists/PreFlightCheckList.qml"), QSize(460, 420), MAV_TYPE_FIXED_WING);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* page = _screen.item;
    QObject* check = findNamed(page, QStringLiteral("fixedWingLandingCheck"));
    QObject* item = findNamed(page, QStringLiteral("fixedWingLandingItem"));
    QObject* reset = findNamed(page, QStringLiteral("preFlightCheckListReset"));
    QVERIFY(check && item && reset);
    VehicleApps landingApp;
    // Replaces the page's client with a local one, whose status the test can read and set.
    check->setProperty("landingApp", QVariant::fromValue<QObject*>(&landingApp));
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
    // The operator's own checks are done: the landing app decides.
    auto tickOperatorChecks = [page]() {
        // The number of checks is read from the page, so the helper keeps working when checks are
        // added. It is used twice, because Reset clears the ticks.
        for (int i = 0; i < page->property("manualChecks").toList().size(); i++) {
            findNamed(page, QStringLiteral("vehicleCheck%1").arg(i))->setProperty("checked", true);
        }
    };
    tickOperatorChecks();
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);

    // Collects the changes from here to the end; the last part compares two counts and does not
    // rely on a total.
    QSignalSpy written(_vehicle, &Vehicle::checkListStateChanged);
    // The check runs and fails: the list stays failed.
    QVERIFY(QMetaObject::invokeMethod(item, "clicked"));
    QCOMPARE(landingApp.fwLandingStatus(), VehicleApps::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(landingApp.fwLandingStatus(), VehicleApps::Failed, 15000);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
    QCOMPARE(page->property("passed").toBool(), false);

    // The app answers a check: the list has passed.
    landingApp.setFwLandingStatus(VehicleApps::Success);
    QCOMPARE(page->property("passed").toBool(), true);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListPassed);
    _picture(QStringLiteral("preFlightCheckList-passed"));

    // Reset clears the checks and the list fails again.
    QVERIFY(QMetaObject::invokeMethod(reset, "clicked"));
    QCOMPARE(landingApp.fwLandingStatus(), VehicleApps::None);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
    // Success alone is not enough now, since Reset has also cleared the operator's ticks.
    landingApp.setFwLandingStatus(VehicleApps::Success);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);

    // Hiding the page writes the state once more.
    tickOperatorChecks();
    // Passes without another app check, because the Success set just above still stands.
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListPassed);
    // Earlier steps have raised the signal too, so only the difference is checked. Hiding must
    // raise it exactly once, although the state is Passed before and after.
    const int before = written.count();
    page->setProperty("visible", false);
    QCOMPARE(written.count(), before + 1);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListPassed);
    check->setProperty("landingApp", QVariant());
}

// The rows at 31 and 30 mark the border: 30 percent already counts as low, 31 does not.
void InstrumentScreensTest::preFlightCheckListGroundStationBattery_data()
{
    QTest::addColumn<QString>("capacity");      // empty: the station has no battery it can read
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("low");
    QTest::addColumn<QString>("detail");
    QTest::newRow("full") << "85" << true << false << "85 %.";
    QTest::newRow("just enough") << "31" << true << false << "31 %.";
    QTest::newRow("low") << "30" << true << true
                         << "Low: 30 %. Charge the ground station or plug in its charger before the flight.";
    // Zero is a charge that was read, so the check is shown and warns. Only the empty text in the
    // next row means that there is no battery.
    QTest::newRow("empty") << "0" << true << true
                           << "Low: 0 %. Charge the ground station or plug in its charger before the flight.";
    QTest::newRow("no battery") << "" << false << false << "";
}

// The checklist holds the ground station's own battery, read from a power-supply folder
// laid here: enough charge passes by itself, a low one warns and keeps the list failed
// until the operator confirms it with a click; a station without a battery has no check.
void InstrumentScreensTest::preFlightCheckListGroundStationBattery()
{
    QFETCH(QString, capacity);
    QFETCH(bool, shown);
    QFETCH(bool, low);
    QFETCH(QString, detail);

    // Declared before the reader, so the folder is still there for as long as the reader exists.
    QTemporaryDir power;
    // With no capacity the folder holds a mains supply instead of a battery, so the reader has
    // something to look at but no battery to report.
    QVERIFY(layPowerSupply(power.path(), capacity.isEmpty() ? "Mains\n" : "Battery\n", capacity));
    ControllerBatteryLinux reader(power.path());

    // Much taller than in the other checklist tests, so that the battery check lies inside the
    // window when it is clicked below.
    const QString error = _open(QStringLiteral("qrc:/checklists/PreFlightCheckList.qml"), QSize(460, 1000), MAV_TYPE_QUADROTOR);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* page = _screen.item;
    page->setProperty("controllerBattery", QVariant::fromValue<QObject*>(&reader));
    auto* check = qobject_cast<QQuickItem*>(findNamed(page, QStringLiteral("controllerBatteryCheck")));
    QVERIFY(check);
    // isVisible() also takes hidden parents into account, so this tells whether the operator can
    // really see the check.
    QCOMPARE(check->isVisible(), shown);
    const int manual = page->property("manualChecks").toList().size();
    QCOMPARE(page->property("checkCount").toInt(), manual + (shown ? 1 : 0));
    if (shown) {
        QCOMPARE(findNamed(check, QStringLiteral("controllerBatteryDetail"))->property("text").toString(), detail);
        // Enough charge arrives already ticked; a low one waits for the operator.
        QCOMPARE(check->property("checked").toBool(), !low);
    }

    // The operator's own checks done: the battery decides.
    for (int i = 0; i < manual; i++) {
        findNamed(page, QStringLiteral("vehicleCheck%1").arg(i))->setProperty("checked", true);
    }
    // In the row without a battery the operator's checks suffice, because a check that is not
    // shown does not hold the list back.
    QCOMPARE(page->property("passed").toBool(), !low);
    QCOMPARE(_vehicle->checkListState(), low ? Vehicle::CheckListFailed : Vehicle::CheckListPassed);
    if (!low) {
        // Only the rows at 30 and 0 percent go on, as there is nothing to confirm in the others.
        return;
    }
    // The capacity is part of the name, so the two low rows do not overwrite each other's picture.
    _picture(QStringLiteral("preFlightCheckList-groundStationBatteryLow-%1").arg(capacity));

    // The operator has read the warning and confirms it.
    QVERIFY(QTest::qWaitFor([check]() { return check->width() > 0 && check->isEnabled(); }, 2000));
    // Aims 8 pixels past the left padding, at half height, and turns that point into window
    // coordinates.
    const QPointF box = check->mapToScene(QPointF(check->property("leftPadding").toReal() + 8, check->height() / 2));
    // A click outside the window would hit nothing and show up only as a timeout later; this fails
    // at the cause.
    QVERIFY(QRectF(QPointF(0, 0), QSizeF(_window->size())).contains(box));
    // A real mouse click, unlike the ticks set through properties above, so the check has to be
    // enabled and within reach for the operator.
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, box.toPoint());
    QTRY_VERIFY(check->property("checked").toBool());
    QCOMPARE(page->property("passed").toBool(), true);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListPassed);

    // Reset asks for the confirmation again.
    QVERIFY(QMetaObject::invokeMethod(findNamed(page, QStringLiteral("preFlightCheckListReset")), "clicked"));
    // A confirmation does not outlast Reset: the charge is still low, so the check is open again
    // and the list fails.
    QCOMPARE(check->property("checked").toBool(), false);
    QCOMPARE(_vehicle->checkListState(), Vehicle::CheckListFailed);
}

// Reports two sensors as healthy, then drops the gyro from the last mask only. The list must then
// name just the gyro and leave out the GPS, whose bit is still set.
void InstrumentScreensTest::healthPage()
{
    const QString error = _open(QStringLiteral("qrc:/qml/HealthPageWidget.qml"), QSize(320, 200));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject* summary = findNamed(_screen.item, QStringLiteral("healthSummary"));
    QVERIFY(summary);

    const uint32_t sensors = MAV_SYS_STATUS_SENSOR_3D_GYRO | MAV_SYS_STATUS_SENSOR_GPS;
    _deliver(vmsgs::sysStatus(kSys, sensors, sensors, sensors));
    QTRY_COMPARE(summary->property("text").toString(), QStringLiteral("All sensors healthy"));
    _deliver(vmsgs::sysStatus(kSys, sensors, sensors, MAV_SYS_STATUS_SENSOR_GPS));
    QTRY_COMPARE(summary->property("text").toString(), QStringLiteral("Unhealthy sensors:"));
    QCOMPARE(_screen.item->property("unhealthy").toStringList(), QStringList{ QStringLiteral("Gyro") });
    _picture(QStringLiteral("healthPage"));
}

// One message covers the three colours, one for each axis: 12.5 is green, 45 orange and 75 red.
void InstrumentScreensTest::vibrationPage()
{
    const QString error = _open(QStringLiteral("qrc:/qml/VibrationPageWidget.qml"), QSize(320, 240));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    mavlink_message_t m;
    // The last three numbers are the clip counts; the third, 12, is the one read back as "3: 12".
    mavlink_msg_vibration_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, 12.5f, 45.0f, 75.0f, 0, 3, 12);
    _deliver(m);
    QObject* x = findNamed(_screen.item, QStringLiteral("vibrationX"));
    QObject* y = findNamed(_screen.item, QStringLiteral("vibrationY"));
    QObject* z = findNamed(_screen.item, QStringLiteral("vibrationZ"));
    QVERIFY(x && y && z);
    // 12.5 is exact as a float, so unlike the autotune progress it can be compared with a plain
    // double.
    QTRY_COMPARE(x->property("level").toDouble(), 12.5);
    OrvPalette palette;
    QCOMPARE(x->property("barColor").value<QColor>(), palette.property("colorGreen").value<QColor>());
    QCOMPARE(y->property("barColor").value<QColor>(), palette.property("colorOrange").value<QColor>());
    QCOMPARE(z->property("barColor").value<QColor>(), palette.property("colorRed").value<QColor>());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("clipCount3"))->property("text").toString(), QStringLiteral("3: 12"));
    _picture(QStringLiteral("vibrationPage"));
}

void InstrumentScreensTest::valuePage()
{
    const QString error = _open(QStringLiteral("qrc:/qml/ValuePageWidget.qml"), QSize(400, 300));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* grid = qobject_cast<FactValueGrid*>(findNamed(_screen.item, QStringLiteral("valuePageGrid")));
    QVERIFY(grid);
    QVERIFY(grid->rows());
    // The number of rows at the start depends on the grid's settings, so the test compares with
    // this count and not with a fixed one.
    const int rows = grid->rows()->count();
    // Unlocked, a row can be added.
    QObject* lock = findNamed(_screen.item, QStringLiteral("valuePageLock"));
    QVERIFY(QMetaObject::invokeMethod(lock, "clicked"));
    QVERIFY(_screen.item->property("settingsUnlocked").toBool());
    grid->appendRow();
    QCOMPARE(grid->rows()->count(), rows + 1);
    _picture(QStringLiteral("valuePage"));
}

void InstrumentScreensTest::topBarIndicators()
{
    const QString error = _open(QStringLiteral("qrc:/maintoolbar/TarvexonTopBarIndicators.qml"), QSize(720, 80));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Waits for the first indicator before looking up the others, since they may not be there as
    // soon as the page is created.
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("controllerBatteryIndicator")));
    QObject* gps = findNamed(_screen.item, QStringLiteral("customGpsIndicator"));
    QObject* rtk = findNamed(_screen.item, QStringLiteral("customGpsRtkIndicator"));
    QObject* rssi = findNamed(_screen.item, QStringLiteral("customRcRssiIndicator"));
    QObject* cellular = findNamed(_screen.item, QStringLiteral("customCellularIndicator"));
    QVERIFY(gps && rtk && rssi && cellular);
    // Before any telemetry: no RTK, no modem, an empty gauge and no radio data.
    QCOMPARE(rtk->property("visible").toBool(), false);
    QCOMPARE(cellular->property("visible").toBool(), false);
    QCOMPARE(findNamed(rssi, QStringLiteral("downlinkRssi"))->property("text").toString(), QStringLiteral("--"));
    QCOMPARE(findNamed(rssi, QStringLiteral("rssiGauge"))->property("opacity").toDouble(), 0.5);

    mavlink_message_t m;
    // One message feeds two indicators: the fix type brings up the RTK one, and the 14 is the
    // satellite count. Positions are in 1e-7 degrees and the altitude in millimetres, so 488000 is
    // 488 m.
    mavlink_msg_gps_raw_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, GPS_FIX_TYPE_RTK_FIXED, 473977420, 85455940, 488000,
                                      80, 120, 500, 9000, 14, 0, 800, 1200, 0, 0, 0);
    _deliver(m);
    QTRY_COMPARE(findNamed(gps, QStringLiteral("gpsSatellites"))->property("text").toString(), QStringLiteral("14 sats"));
    QTRY_VERIFY(rtk->property("visible").toBool());
    QCOMPARE(findNamed(rtk, QStringLiteral("rtkState"))->property("text").toString(), QStringLiteral("Fixed"));

    // Eight channels in use, the other ten at zero, and a signal strength of 80 as the last value.
    mavlink_msg_rc_channels_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, 8, 1500, 1500, 1000, 1500, 1500, 1500, 1500, 1500,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80);
    for (int i = 0; i < 20; ++i) {
        _deliver(m);
    }
    // Asks only for a strength above zero after the repeated messages, not for a particular
    // percentage.
    QTRY_VERIFY(rssi->property("percent").toDouble() > 0);
    // The gauge is at half opacity while there is no radio data and at full opacity once there is.
    QCOMPARE(findNamed(rssi, QStringLiteral("rssiGauge"))->property("opacity").toDouble(), 1.0);
    _picture(QStringLiteral("topBarIndicators"));
}

// Supplies main() with the application object that the windows need. The moc include has to follow
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(InstrumentScreensTest)
#include "InstrumentScreensTest.moc"
