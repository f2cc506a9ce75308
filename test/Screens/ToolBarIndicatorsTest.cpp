#include "FakeGimbal.h"
#include "FakeParamVehicle.h"
#include "GimbalManager.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>

// The tool bar's indicators follow the real link manager and the active vehicle
// that the multi-vehicle manager reports; without a vehicle they say so.
class ToolBarIndicatorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noVehicleShowsHonestState_data();
    void noVehicleShowsHonestState();
    void linkCountFollowsConnections();
    void vehicleStateFromHeartbeats();
    void vehicleIndicatorsOfItsFirmwarePlugin();
    void connectProgressFollowsVehicle();
    void vtolIndicatorFollowsTheVehiclesVtolState_data();
    void vtolIndicatorFollowsTheVehiclesVtolState();
    void roiIndicatorCancelsTheRegionOfInterest_data();
    void roiIndicatorCancelsTheRegionOfInterest();

private:
    // The indicator and whether the bar gives it room (its loader is shown).
    QQuickItem* modeIndicator(const QString& name) const;
    bool hasRoom(const QString& name) const;
    void sendVtolState(FakeVehicle& vehicle, uint8_t vtolState);
    QString valueOf(const QString& indicator) const;

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
};

void ToolBarIndicatorsTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("ToolBarIndicatorsTest"));
}

void ToolBarIndicatorsTest::init()
{
    const QString error = _screen.open(QUrl(QStringLiteral("qrc:/toolbar/ToolBarIndicators.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void ToolBarIndicatorsTest::cleanup()
{
    QCOMPARE(_screen.close(), QStringList());
}

QString ToolBarIndicatorsTest::valueOf(const QString& indicator) const
{
    QObject* object = findNamed(_screen.item, indicator);
    return object ? object->property("value").toString() : QStringLiteral("<missing>");
}

void ToolBarIndicatorsTest::noVehicleShowsHonestState_data()
{
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("link")    << "linkIndicator"    << "Disconnected";
    QTest::newRow("mode")    << "modeIndicator"    << "--";
    QTest::newRow("armed")   << "armedIndicator"   << "--";
    QTest::newRow("battery") << "batteryIndicator" << "--";
    QTest::newRow("gps")     << "gpsIndicator"     << "--";
}

void ToolBarIndicatorsTest::noVehicleShowsHonestState()
{
    QFETCH(QString, indicator);
    QFETCH(QString, expected);
    QCOMPARE(valueOf(indicator), expected);
}

// Open links without a vehicle: the station listens on them, however many.
void ToolBarIndicatorsTest::linkCountFollowsConnections()
{
    QObject* indicator = findNamed(_screen.item, QStringLiteral("linkIndicator"));
    LinkInterface* first = _screen.fixture->addUdpLink(QStringLiteral("one"), 9);
    QVERIFY(first);
    QTRY_COMPARE(indicator->property("connectedCount").toInt(), 1);
    QCOMPARE(valueOf(QStringLiteral("linkIndicator")), QStringLiteral("Listening"));
    LinkInterface* second = _screen.fixture->addUdpLink(QStringLiteral("two"), 9);
    QVERIFY(second);
    QTRY_COMPARE(indicator->property("connectedCount").toInt(), 2);
    QCOMPARE(valueOf(QStringLiteral("linkIndicator")), QStringLiteral("Listening"));
    QCOMPARE(indicator->property("toolTip").toString(), QStringLiteral("No vehicle heard yet on one, two"));

    _screen.fixture->linkManager.disconnectLink(first);
    QTRY_COMPARE(indicator->property("connectedCount").toInt(), 1);
    QCOMPARE(indicator->property("toolTip").toString(), QStringLiteral("No vehicle heard yet on two"));
    _screen.fixture->linkManager.disconnectLink(second);
    QTRY_COMPARE(valueOf(QStringLiteral("linkIndicator")), QStringLiteral("Disconnected"));
}

void ToolBarIndicatorsTest::vehicleStateFromHeartbeats()
{
    FakeVehicle vehicle(1, 1);
    vehicle.setArmed(false);
    QVERIFY(_screen.fixture->connectVehicle(vehicle, QStringLiteral("Vehicle link")));
    vehicle.startHeartbeats(100);
    Vehicle* active = _screen.fixture->waitForVehicle(1);
    QVERIFY(active);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), active);

    QTRY_COMPARE(valueOf(QStringLiteral("armedIndicator")), QStringLiteral("Disarmed"));
    QCOMPARE(valueOf(QStringLiteral("linkIndicator")), active->priorityLinkName());
    QCOMPARE(valueOf(QStringLiteral("modeIndicator")), active->flightMode().isEmpty() ? QStringLiteral("--") : active->flightMode());

    vehicle.setArmed(true);
    QTRY_COMPARE(valueOf(QStringLiteral("armedIndicator")), QStringLiteral("Armed"));
    vehicle.setArmed(false);
    QTRY_COMPARE(valueOf(QStringLiteral("armedIndicator")), QStringLiteral("Disarmed"));
    vehicle.stopHeartbeats();
}

// A vehicle's own indicators come from its firmware plugin's list (here the base
// plugin's: messages, GPS, telemetry and RC signal, battery), the message indicator
// keeping its one place; the signal indicators show the vehicle's reports.
void ToolBarIndicatorsTest::vehicleIndicatorsOfItsFirmwarePlugin()
{
    QObject* repeater = findNamed(_screen.item, QStringLiteral("vehicleIndicators"));
    QVERIFY(repeater);
    // Without a vehicle: the program's battery and GPS, showing "--".
    QCOMPARE(repeater->property("count").toInt(), 2);
    QCOMPARE(findNamed(_screen.item, QStringLiteral("telemetryRssiIndicator")), nullptr);

    FakeVehicle vehicle(1, 1);
    QVERIFY(_screen.fixture->connectVehicle(vehicle, QStringLiteral("Vehicle link")));
    vehicle.startHeartbeats(100);
    Vehicle* active = _screen.fixture->waitForVehicle(1);
    QVERIFY(active);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), active);
    QCOMPARE(active->toolIndicators().count(), 5);
    QTRY_COMPARE(repeater->property("count").toInt(), 4);
    QList<QObject*> messageIndicators;
    for (QObject* child : _screen.item->findChildren<QObject*>()) {
        if (child->objectName() == QLatin1String("messageIndicator")) {
            messageIndicators << child;
        }
    }
    QCOMPARE(messageIndicators.count(), 1);
    QTRY_COMPARE(valueOf(QStringLiteral("telemetryRssiIndicator")), QStringLiteral("--"));
    QCOMPARE(valueOf(QStringLiteral("rcRssiIndicator")), QStringLiteral("--"));
    QCOMPARE(valueOf(QStringLiteral("batteryIndicator")), QStringLiteral("--"));

    mavlink_message_t m;
    mavlink_rc_channels_t rc {};
    rc.chancount = 8;
    rc.rssi = 80;
    mavlink_msg_rc_channels_encode_chan(1, 1, MAVLINK_COMM_0, &m, &rc);
    vehicle.finalize(m);
    vehicle.sendMessage(m);
    QTRY_COMPARE(valueOf(QStringLiteral("rcRssiIndicator")), QStringLiteral("80 %"));
    mavlink_msg_radio_status_pack_chan(1, MAV_COMP_ID_TELEMETRY_RADIO, MAVLINK_COMM_0, &m, 150, 140, 100, 50, 60, 0, 0);
    vehicle.finalize(m);
    vehicle.sendMessage(m);
    QTRY_VERIFY(active->radio() && active->radio()->timestamp() > 0);
    QTRY_COMPARE(valueOf(QStringLiteral("telemetryRssiIndicator")), QStringLiteral("%1 dBm").arg(active->radio()->localRSSI()));
    vehicle.stopHeartbeats();
}

// The bar along the tool bar shows the active vehicle's connect sequence while it
// runs, with the vehicle's own progress, and goes once the sequence is done.
void ToolBarIndicatorsTest::connectProgressFollowsVehicle()
{
    QQmlComponent component(_screen.engine);
    component.setData("import QtQuick 2.15\nimport Orvane 1.0\nimport \"qrc:/toolbar\"\n"
                      "ConnectProgressBar { width: 600; vehicle: Orvane.multiVehicleManager.activeVehicle }\n",
                      QUrl(QStringLiteral("qrc:/toolbar/ProgressUser.qml")));
    QScopedPointer<QObject> bar(component.create());
    QVERIFY2(bar, qPrintable(component.errorString()));
    QVERIFY(!bar->property("visible").toBool());

    // A slow parameter stream keeps the sequence running for a while.
    FakeParamVehicle vehicle;
    QVERIFY(vehicle.start(_screen, FakeParamVehicle::standardSet(), 150));
    vehicle.server->setStreamPace(5, 40);
    QVERIFY(vehicle.vehicle);

    bool seenRunning = false;
    QStringList mismatches;
    QElapsedTimer timer;
    timer.start();
    while (!(vehicle.parameters() && vehicle.parameters()->parametersReady()) && timer.elapsed() < 30000) {
        const double progress = vehicle.vehicle->loadProgress();
        // Shown while the sequence runs, until it is all but done.
        const bool running = progress > 0 && progress < 0.98;
        seenRunning = seenRunning || running;
        if (!qFuzzyCompare(1.0 + bar->property("progress").toDouble(), 1.0 + progress)
            || bar->property("visible").toBool() != running) {
            mismatches << QStringLiteral("%1/%2").arg(bar->property("progress").toDouble()).arg(progress);
        }
        QTest::qWait(10);
    }
    QVERIFY(vehicle.parameters()->parametersReady());
    QVERIFY(seenRunning);
    QCOMPARE(mismatches, QStringList());
    auto* label = bar->findChild<QObject*>(QStringLiteral("connectProgressText"));
    QVERIFY(label);
    QCOMPARE(label->property("text").toString(), QStringLiteral("Synchronizing vehicle information.."));
    // Later steps of the sequence follow the parameters; at its end the bar goes.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->property("visible").toBool(), 30000);
    bar.reset();
    vehicle.reset();
}


QQuickItem* ToolBarIndicatorsTest::modeIndicator(const QString& name) const
{
    return qobject_cast<QQuickItem*>(findNamed(_screen.item, name));
}

bool ToolBarIndicatorsTest::hasRoom(const QString& name) const
{
    QQuickItem* indicator = modeIndicator(name);
    return indicator && indicator->property("visible").toBool() && indicator->parentItem()
           && indicator->parentItem()->property("visible").toBool();
}

void ToolBarIndicatorsTest::sendVtolState(FakeVehicle& vehicle, uint8_t vtolState)
{
    mavlink_message_t m;
    mavlink_msg_extended_sys_state_pack_chan(uint8_t(vehicle.systemId()), uint8_t(vehicle.componentId()), MAVLINK_COMM_0, &m,
                                             vtolState, MAV_LANDED_STATE_IN_AIR);
    vehicle.finalize(m);
    vehicle.sendMessage(m);
}

void ToolBarIndicatorsTest::vtolIndicatorFollowsTheVehiclesVtolState_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("vtolState");
    // What the indicator says; empty: the bar shows no VTOL indicator.
    QTest::addColumn<QString>("expected");
    QTest::newRow("quadrotor") << int(MAV_TYPE_QUADROTOR) << int(MAV_VTOL_STATE_FW) << "";
    QTest::newRow("plane") << int(MAV_TYPE_FIXED_WING) << int(MAV_VTOL_STATE_FW) << "";
    QTest::newRow("VTOL hovering") << int(MAV_TYPE_VTOL_FIXEDROTOR) << int(MAV_VTOL_STATE_MC) << "Multi-Rotor";
    QTest::newRow("VTOL in forward flight") << int(MAV_TYPE_VTOL_FIXEDROTOR) << int(MAV_VTOL_STATE_FW) << "Fixed Wing";
    QTest::newRow("tiltrotor changing to forward flight") << int(MAV_TYPE_VTOL_TILTROTOR) << int(MAV_VTOL_STATE_TRANSITION_TO_FW)
                                                          << "Transition";
    QTest::newRow("tailsitter changing back to hover") << int(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR)
                                                       << int(MAV_VTOL_STATE_TRANSITION_TO_MC) << "Transition";
}

// A VTOL vehicle's indicator says how it flies as its extended state reports it, and
// follows the next report; other vehicles get no VTOL indicator and it takes no room.
void ToolBarIndicatorsTest::vtolIndicatorFollowsTheVehiclesVtolState()
{
    QFETCH(int, type);
    QFETCH(int, vtolState);
    QFETCH(QString, expected);

    FakeVehicle vehicle(1, 1);
    vehicle.setVehicleType(MAV_TYPE(type), MAV_AUTOPILOT_GENERIC);
    QVERIFY(_screen.fixture->connectVehicle(vehicle, QStringLiteral("Vehicle link")));
    vehicle.startHeartbeats(100);
    Vehicle* active = _screen.fixture->waitForVehicle(1);
    QVERIFY(active);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), active);
    // The vehicle's own mode indicators: here the region of interest and the VTOL state.
    QTRY_VERIFY(modeIndicator(QStringLiteral("vtolModeIndicator")));
    QVERIFY(modeIndicator(QStringLiteral("roiIndicator")));
    QVERIFY(!hasRoom(QStringLiteral("roiIndicator")));

    // The report is in once the vehicle flies (the report says it is in the air); a VTOL
    // has then taken its VTOL state from it.
    const bool fwd = vtolState == MAV_VTOL_STATE_FW;
    const bool transition = vtolState == MAV_VTOL_STATE_TRANSITION_TO_FW || vtolState == MAV_VTOL_STATE_TRANSITION_TO_MC;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 sendVtolState(vehicle, uint8_t(vtolState));
                                 return active->flying();
                             }()),
                             10000);
    if (!expected.isEmpty()) {
        QCOMPARE(active->vtolInFwdFlight(), fwd);
        QCOMPARE(active->vtolInTransition(), transition);
    }
    if (expected.isEmpty()) {
        QVERIFY(!active->vtol());
        QVERIFY(!hasRoom(QStringLiteral("vtolModeIndicator")));
        vehicle.stopHeartbeats();
        return;
    }
    QTRY_VERIFY(hasRoom(QStringLiteral("vtolModeIndicator")));
    QCOMPARE(valueOf(QStringLiteral("vtolModeIndicator")), expected);
    QCOMPARE(modeIndicator(QStringLiteral("vtolModeIndicator"))->property("caption").toString(), QStringLiteral("VTOL"));

    // Back in hover, it says so.
    if (vtolState != MAV_VTOL_STATE_MC) {
        sendVtolState(vehicle, MAV_VTOL_STATE_MC);
        QTRY_COMPARE(valueOf(QStringLiteral("vtolModeIndicator")), QStringLiteral("Multi-Rotor"));
    }
    vehicle.stopHeartbeats();
}

void ToolBarIndicatorsTest::roiIndicatorCancelsTheRegionOfInterest_data()
{
    // The gimbal's answer to the request to stop pointing.
    QTest::addColumn<int>("answer");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED);
    QTest::newRow("denied") << int(MAV_RESULT_DENIED);
    QTest::newRow("failed") << int(MAV_RESULT_FAILED);
}

// The region-of-interest indicator comes when the gimbal has accepted a place to point at
// and shows where it is; its panel's "Cancel ROI" asks the gimbal to stop. Accepted, the
// indicator and its panel go; refused, both stay, as the gimbal keeps pointing.
void ToolBarIndicatorsTest::roiIndicatorCancelsTheRegionOfInterest()
{
    QFETCH(int, answer);

    FakeVehicle vehicle(6, 1);
    FakeGimbal gimbal(&vehicle);
    QVERIFY(_screen.fixture->connectVehicle(vehicle, QStringLiteral("gimbal")));
    vehicle.startHeartbeats(200);
    Vehicle* active = _screen.fixture->waitForVehicle(6);
    QVERIFY(active);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), active);
    gimbal.start(100);
    GimbalManager* manager = active->gimbalManager();
    QVERIFY(manager);
    QTRY_VERIFY_WITH_TIMEOUT(manager->roiSupported(), 5000);

    QQuickWindow window;
    window.resize(900, 400);
    auto* bar = qobject_cast<QQuickItem*>(_screen.item);
    bar->setParentItem(window.contentItem());
    bar->setPosition(QPointF(8, 8));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto unparent = qScopeGuard([bar] { bar->setParentItem(nullptr); });

    QTRY_VERIFY(modeIndicator(QStringLiteral("roiIndicator")));
    // No region of interest: no indicator.
    QVERIFY(!hasRoom(QStringLiteral("roiIndicator")));

    const QGeoCoordinate place(47.3901234, 8.5409876, 420);
    manager->setRoiLocation(place, false, false);
    QTRY_VERIFY_WITH_TIMEOUT(hasRoom(QStringLiteral("roiIndicator")), 5000);
    QCOMPARE(valueOf(QStringLiteral("roiIndicator")), QStringLiteral("Active"));
    QQuickItem* indicator = modeIndicator(QStringLiteral("roiIndicator"));
    QTRY_VERIFY(indicator->width() > 0 && indicator->isVisible());
    clickItem(&window, indicator);
    QObject* panel = findNamed(_screen.item, QStringLiteral("roiPanel"));
    QVERIFY(panel);
    QTRY_VERIFY(panel->property("opened").toBool());
    auto* position = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("roiPosition")));
    QVERIFY(position);
    QTRY_COMPARE(position->property("text").toString(), QStringLiteral("47.3901234, 8.5409876"));

    gimbal.setRoiResult(MAV_RESULT(answer));
    QSignalSpy results(&_screen.fixture->protocol, &MAVLinkProtocol::mavCommandResult);
    auto* cancel = qobject_cast<QQuickItem*>(findNamed(panel, QStringLiteral("cancelRoi")));
    QVERIFY(cancel);
    QTRY_VERIFY(cancel->isEnabled() && cancel->isVisible());
    clickItem(&window, cancel);
    QTRY_COMPARE_WITH_TIMEOUT(gimbal.commandCount(MAV_CMD_DO_SET_ROI_NONE), 1, 5000);
    if (answer == MAV_RESULT_ACCEPTED) {
        QTRY_VERIFY_WITH_TIMEOUT(!hasRoom(QStringLiteral("roiIndicator")), 5000);
        QTRY_VERIFY(!panel->property("visible").toBool());
        QVERIFY(!manager->roiActive());
        vehicle.stopHeartbeats();
        return;
    }
    // The refusal has come back: the gimbal still points, and the indicator still says so.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(results.cbegin(), results.cend(), [](const QList<QVariant>& r) {
                                 return r.at(2).toInt() == MAV_CMD_DO_SET_ROI_NONE;
                             }),
                             5000);
    QCoreApplication::processEvents();
    QVERIFY(manager->roiActive());
    QVERIFY(hasRoom(QStringLiteral("roiIndicator")));
    QCOMPARE(valueOf(QStringLiteral("roiIndicator")), QStringLiteral("Active"));
    QVERIFY(panel->property("opened").toBool());
    QVERIFY(cancel->isEnabled());
    vehicle.stopHeartbeats();
}

QTEST_MAIN(ToolBarIndicatorsTest)
#include "ToolBarIndicatorsTest.moc"
