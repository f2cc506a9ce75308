#include "FakeParamVehicle.h"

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

private:
    QString valueOf(const QString& indicator) const;

    ScreensEnvironment* _env = nullptr;
    VehicleScreen       _screen;
};

void ToolBarIndicatorsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("ToolBarIndicatorsTest"));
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

QTEST_MAIN(ToolBarIndicatorsTest)
#include "ToolBarIndicatorsTest.moc"
