/*
 * Checks the sending side of MAVLinkProtocol, its settings and its wiring to the rest of the
 * application, mostly over UDP links. A fresh ProtocolFixture is built for each test function or
 * data row, and a FakeVehicle, where one is needed, records what arrives at the far end. Settings
 * are process-wide state shared by the tests, and a protocol writes them when it is destroyed, so
 * they are cleared around each test. Sending crosses the event loop and the network, so arrival is
 * polled for, while calls made directly on the protocol are checked at once.
 */
#include "ProtocolTestSupport.h"

#include <QThread>

#include <atomic>

// A declaration is enough here, as the signals merely pass the pointer along and the test emits
// them with nullptr.
class Vehicle;

// Stand-ins with the application's and the multi-vehicle manager's signatures.
class ApplicationSlots : public QObject
{
    Q_OBJECT
public slots:
    // Title and text are joined with a bar, so that one list entry lets a test compare both at
    // once.
    void criticalMessageBoxOnMainThread(const QString& title, const QString& message) { critical << title + "|" + message; }
    void saveTelemetryLogOnMainThread(const QString& tempLogfile) { saved << tempLogfile; }
    void checkTelemetrySavePathOnMainThread() { pathChecks++; }
public:
    QStringList critical;
    QStringList saved;
    int pathChecks = 0;
};

// The protocol cannot know a class defined in this file, so setServices has to connect to it by
// name at run time. Renaming a signal or changing its parameters therefore breaks the connection
// without a compile error; the same holds for the slots of ApplicationSlots.
class VehicleManagerSignals : public QObject
{
    Q_OBJECT
signals:
    void vehicleAdded(Vehicle* vehicle);
    void vehicleRemoved(Vehicle* vehicle);
};

// Sending, the outbound protocol version, the system id and the protocol settings.
class MAVLinkSendTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sendRefusesNullOrUnconnectedLink();
    void sendTrimsTrailingZeros_data();
    void sendTrimsTrailingZeros();
    void setVersionAppliesToEveryLinkAndLaterOnes();
    void newChannelStartsMavlink1ThenTakesCurrentVersion();
    void setSystemIdSignalsOnlyChanges();
    void loadSettings_data();
    void loadSettings();
    void storeSettingsRoundTrip();
    void destructionStoresSettings();
    void lastVehicleRemovedStopsLogging();
    void metaObjectInterface();
    void sendFromAnotherThread();
    void setServicesWiresApplicationAndVehicles();

private:
    // Declared before the fixture, so it is destroyed after it. It lives as long as the test
    // object, which is why init and cleanup still have to clear the settings between tests.
    std::unique_ptr<IsolatedEnvironment> _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture> _f;
};

void MAVLinkSendTest::init()
{
    // Cleared before the fixture is built, so that its protocol starts from the defaults.
    QSettings().clear();
    _f = std::make_unique<ProtocolFixture>();
}

void MAVLinkSendTest::cleanup()
{
    // The fixture has to go first: destroying its protocol stores the system id and the version
    // check, and clearing the settings earlier would leave those values behind for the next test.
    _f.reset();
    QSettings().clear();
}

void MAVLinkSendTest::sendRefusesNullOrUnconnectedLink()
{
    mavlink_message_t m = msgs::heartbeat(255, 190, 0);
    QVERIFY(!_f->protocol.sendMessageOnLink(nullptr, m));

    QSharedPointer<LinkConfiguration> config(new UDPConfiguration(QStringLiteral("never connected")));
    // This link never goes through the link manager, so the test owns it and deletes it at the
    // end.
    UDPLink* link = new UDPLink(config);
    QSignalSpy sent(link, &LinkInterface::bytesSent);
    QVERIFY(!link->isConnected());
    QVERIFY(!_f->protocol.sendMessageOnLink(link, m));
    // Lets the event loop run, so that a write merely queued by the refused call would still show
    // up in the spy.
    QTest::qWait(50);
    QCOMPARE(sent.count(), 0);
    delete link;
}

void MAVLinkSendTest::sendTrimsTrailingZeros_data()
{
    // Selects one of the three commands packed in the test; the second column is the payload
    // length expected on the wire.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expectedPayload");
    // COMMAND_LONG: seven floats, command, target system, target component, confirmation.
    QTest::newRow("zeros at the end cut")      << 0 << 31;     // ...command(2) + target system 1
    // The full payload is 7 * 4 + 2 + 3 = 33 bytes. Confirmation is its last byte and is 1 in this
    // row, so nothing can be dropped, although most of the parameters before it are zero.
    QTest::newRow("nothing to cut")            << 1 << 33;
    // MAVLink 2 never trims the first payload byte, so even a payload of zeros leaves a length of
    // 1.
    QTest::newRow("all zero keeps one byte")   << 2 << 1;
}

void MAVLinkSendTest::sendTrimsTrailingZeros()
{
    QFETCH(int, kind);
    QFETCH(int, expectedPayload);

    FakeVehicle vehicle(1, 1);
    FakeVehicle::CommandRule silent;
    // Without an answer from the vehicle, the exchange stays at the one command under test.
    silent.neverAnswer = true;
    vehicle.setDefaultCommandRule(silent);
    const int t = vehicle.addUdpTransport();
    LinkInterface* link = _f->addUdpLink("A", vehicle.udpLocalPort(t));
    QVERIFY(link);

    mavlink_message_t m;
    if (kind == 0) {
        // Target component and confirmation are both 0 here, so two bytes fall off the end: 33 - 2
        // = 31.
        mavlink_msg_command_long_pack_chan(255, 190, link->mavlinkChannel(), &m, 1, 0, 400, 0, 1, 0, 0, 0, 0, 0, 0);
    } else if (kind == 1) {
        mavlink_msg_command_long_pack_chan(255, 190, link->mavlinkChannel(), &m, 1, 1, 400, 1, 1, 0, 0, 0, 0, 0, 0);
    } else {
        mavlink_msg_command_long_pack_chan(255, 190, link->mavlinkChannel(), &m, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    QVERIFY(_f->protocol.sendMessageOnLink(link, m));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 1, 5000);

    // Raw bytes of this transport, needed because a decoded message would no longer show how long
    // the frame was.
    const QByteArray wire = vehicle.receivedBytes(t);
    QCOMPARE(static_cast<uint8_t>(wire[0]), static_cast<uint8_t>(MAVLINK_STX));
    QCOMPARE(static_cast<int>(static_cast<uint8_t>(wire[1])), expectedPayload);
    // An unsigned MAVLink 2 frame adds a 10 byte header and a 2 byte checksum, so a payload of 31
    // gives 43 bytes. Comparing the whole buffer also proves that nothing besides this frame was
    // sent.
    QCOMPARE(wire.size(), 12 + expectedPayload);
    // The shortened frame still decodes to the same command.
    mavlink_command_long_t decoded;
    // Decoding fills the trimmed bytes with zeros again, so a target component that was cut off
    // still compares equal.
    mavlink_msg_command_long_decode(&vehicle.receivedMessages().last(), &decoded);
    mavlink_command_long_t original;
    mavlink_msg_command_long_decode(&m, &original);
    QCOMPARE(decoded.command, original.command);
    QCOMPARE(decoded.target_system, original.target_system);
    QCOMPARE(decoded.target_component, original.target_component);
}

void MAVLinkSendTest::setVersionAppliesToEveryLinkAndLaterOnes()
{
    FakeVehicle vehicle(1, 1);
    const int t = vehicle.addUdpTransport();
    LinkInterface* a = _f->addUdpLink("A", vehicle.udpLocalPort(t));
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    // Reads the flag in the MAVLink library's status for the link's channel. Packing on that
    // channel consults the same flag, so it decides the format of the frames.
    auto sendsV1 = [](LinkInterface* link) {
        return (mavlink_get_channel_status(link->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0;
    };
    QVERIFY(!sendsV1(a));
    QVERIFY(!sendsV1(b));

    // 100 stands for MAVLink 1 and 200 for MAVLink 2. The call has to reach the channels of the
    // links that already exist, and the value has to be kept for link C, which is added
    // afterwards.
    _f->protocol.setVersion(100);
    QCOMPARE(_f->protocol.getCurrentVersion(), 100u);
    QVERIFY(sendsV1(a));
    QVERIFY(sendsV1(b));
    LinkInterface* c = _f->addUdpLink("C");
    QVERIFY(c);
    QVERIFY(sendsV1(c));

    // What goes out really is MAVLink 1.
    mavlink_message_t m;
    // Packed on the channel of link A, since the flag set there is what makes this a MAVLink 1
    // frame.
    mavlink_msg_heartbeat_pack_chan(255, 190, a->mavlinkChannel(), &m, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
    QVERIFY(_f->protocol.sendMessageOnLink(a, m));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_HEARTBEAT), 1, 5000);
    QCOMPARE(vehicle.receivedMessages().last().magic, static_cast<uint8_t>(MAVLINK_STX_MAVLINK1));

    _f->protocol.setVersion(200);
    QVERIFY(!sendsV1(a));
    QVERIFY(!sendsV1(b));
    QVERIFY(!sendsV1(c));
}

void MAVLinkSendTest::newChannelStartsMavlink1ThenTakesCurrentVersion()
{
    // The pool marks a fresh channel as MAVLink 1; adding the link applies the
    // service's version (MAVLink 2 from start-up).
    const int channel = _f->linkManager._reserveMavlinkChannel();
    QVERIFY(channel > 0);
    QVERIFY(mavlink_get_channel_status(static_cast<uint8_t>(channel))->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1);
    // Given back before the link is added, so that the link receives this same number. The
    // comparison below confirms it; without that, the two flag checks could be looking at
    // different channels.
    _f->linkManager._freeMavlinkChannel(channel);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QCOMPARE(static_cast<int>(link->mavlinkChannel()), channel);
    QVERIFY(!(mavlink_get_channel_status(link->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1));
}

void MAVLinkSendTest::setSystemIdSignalsOnlyChanges()
{
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::systemIdChanged);
    QCOMPARE(_f->protocol.getSystemId(), 255);
    // 255 is already the current id, so setting it again must stay silent.
    _f->protocol.setSystemId(255);
    QCOMPARE(spy.count(), 0);
    _f->protocol.setSystemId(42);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), 42);
    _f->protocol.setSystemId(42);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(_f->protocol.getSystemId(), 42);
}

void MAVLinkSendTest::loadSettings_data()
{
    // The stored values are variants so that a row can leave one invalid, which means the key is
    // not written at all. The rows accept 1 and 42, while 0, 300, -5 and text fall back to 255.
    QTest::addColumn<QVariant>("storedId");
    QTest::addColumn<QVariant>("storedCheck");
    QTest::addColumn<int>("expectedId");
    QTest::addColumn<bool>("expectedCheck");
    QTest::newRow("nothing stored")  << QVariant() << QVariant() << 255 << true;
    QTest::newRow("42")              << QVariant(42) << QVariant(false) << 42 << false;
    QTest::newRow("1")               << QVariant(1) << QVariant(true) << 1 << true;
    QTest::newRow("0 ignored")       << QVariant(0) << QVariant() << 255 << true;
    QTest::newRow("300 ignored")     << QVariant(300) << QVariant() << 255 << true;
    QTest::newRow("-5 ignored")      << QVariant(-5) << QVariant() << 255 << true;
    QTest::newRow("text ignored")    << QVariant("abc") << QVariant() << 255 << true;
}

void MAVLinkSendTest::loadSettings()
{
    QFETCH(QVariant, storedId);
    QFETCH(QVariant, storedCheck);
    QFETCH(int, expectedId);
    QFETCH(bool, expectedCheck);
    {
        // This object and its open group are gone before the protocol reads the settings.
        QSettings settings;
        settings.beginGroup("ORV_MAVLINK_PROTOCOL");
        if (storedId.isValid()) {
            settings.setValue("GCS_SYSTEM_ID", storedId);
        }
        if (storedCheck.isValid()) {
            settings.setValue("VERSION_CHECK_ENABLED", storedCheck);
        }
    }
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::systemIdChanged);
    _f->protocol.loadSettings();
    QCOMPARE(_f->protocol.getSystemId(), expectedId);
    QCOMPARE(_f->protocol.versionCheckEnabled(), expectedCheck);
    // Loading stays silent even in the row that moves the id from 255 to 42, unlike setSystemId,
    // which signals such a change.
    QCOMPARE(spy.count(), 0);
}

void MAVLinkSendTest::storeSettingsRoundTrip()
{
    _f->protocol.setSystemId(77);
    _f->protocol.enableVersionCheck(false);
    _f->protocol.storeSettings();
    QSettings settings;
    QCOMPARE(settings.value("ORV_MAVLINK_PROTOCOL/GCS_SYSTEM_ID").toInt(), 77);
    QCOMPARE(settings.value("ORV_MAVLINK_PROTOCOL/VERSION_CHECK_ENABLED").toBool(), false);

    // A second protocol without any services shows that the values travel through the settings and
    // not through the first object.
    MAVLinkProtocol other(nullptr, nullptr);
    other.loadSettings();
    QCOMPARE(other.getSystemId(), 77);
    QVERIFY(!other.versionCheckEnabled());
}

void MAVLinkSendTest::destructionStoresSettings()
{
    {
        // Leaving the scope runs the destructor, which has to write the id without a call to
        // storeSettings.
        MAVLinkProtocol protocol(nullptr, nullptr);
        protocol.setSystemId(12);
    }
    QCOMPARE(QSettings().value("ORV_MAVLINK_PROTOCOL/GCS_SYSTEM_ID").toInt(), 12);
}

void MAVLinkSendTest::lastVehicleRemovedStopsLogging()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    _f->host.saveNotArmed = true;
    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    // Logging is started by incoming heartbeats; the test never starts it directly.
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 1)));
    QVERIFY(_f->protocol.logger()->isLogging());

    // A vehicle added: logging goes on.
    _f->host.vehicles = 1;
    // The slot is private, so it is called by name. It takes the number of vehicles from the host,
    // which is why the count is set before each call, and it runs directly, so the result can be
    // checked on the next line.
    QMetaObject::invokeMethod(&_f->protocol, "_vehicleCountChanged");
    QVERIFY(_f->protocol.logger()->isLogging());
    // The last one gone: stopped and handed over for saving.
    _f->host.vehicles = 0;
    QMetaObject::invokeMethod(&_f->protocol, "_vehicleCountChanged");
    QVERIFY(!_f->protocol.logger()->isLogging());
    QCOMPARE(saved.count(), 1);
    // The signal hands over the path of a file that stays on disk, so the test removes it itself.
    QFile::remove(saved[0][0].toString());
    // A vehicle added afterwards does not restart it; the next heartbeat does.
    _f->host.vehicles = 1;
    QMetaObject::invokeMethod(&_f->protocol, "_vehicleCountChanged");
    QVERIFY(!_f->protocol.logger()->isLogging());
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    QVERIFY(_f->protocol.logger()->isLogging());
}

void MAVLinkSendTest::metaObjectInterface()
{
    // Signals and slots in their fixed order, with the parameter names receivers see.
    const QStringList expected = {
        "signal vehicleHeartbeatInfo(LinkInterface*,int,int,int,int) link,vehicleId,componentId,vehicleFirmwareType,vehicleType",
        "signal messageReceived(LinkInterface*,mavlink_message_t) link,message",
        "signal protocolStatusMessage(QString,QString) title,message",
        "signal mavlinkMessageStatus(int,QString,QString) uasId,totalSent,totalDuplicate",
        "signal saveTelemetryLog(QString) tempLogfile",
        "signal checkTelemetrySavePath() ",
        "signal mavCommandResult(int,int,MAV_CMD,MAV_RESULT,bool,int) vehicleId,component,command,result,noReponseFromVehicle,progress",
        "signal mavCommandParamResult(int,MAV_CMD,MAV_RESULT,bool,int,int) vehicleId,command,result,noReponseFromVehicle,param1,param3",
        "signal mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t,mavlink_message_t) failureCode,message",
        "signal systemIdChanged(int) systemId",
        "public slot receiveBytes(LinkInterface*,QByteArray) link,b",
        "public slot logSentBytes(LinkInterface*,QByteArray) link,b",
        "public slot setSystemId(int) id",
        "public slot enableVersionCheck(bool) enabled",
        "public slot loadSettings() ",
        "public slot storeSettings() ",
        "public slot checkForLostLogFiles() ",
        "public slot deleteTempLogFiles() ",
        "private slot _vehicleCountChanged() ",
        "private slot _closeLogFile() ",
        "private slot _startLogging() ",
    };
    const QMetaObject& mo = MAVLinkProtocol::staticMetaObject;
    QStringList actual;
    // Starting at methodOffset leaves out what QObject declares itself.
    for (int i = mo.methodOffset(); i < mo.methodCount(); i++) {
        const QMetaMethod m = mo.method(i);
        const QString kind = m.methodType() == QMetaMethod::Signal ? "signal"
                           : (m.access() == QMetaMethod::Public ? "public slot" : "private slot");
        QStringList names;
        for (const QByteArray& n : m.parameterNames()) {
            names << QString::fromLatin1(n);
        }
        actual << QStringLiteral("%1 %2 %3").arg(kind, QString::fromLatin1(m.methodSignature()), names.join(','));
    }
    QCOMPARE(actual, expected);
    // A method signature does not contain the return type, so the bool is checked separately.
    QCOMPARE(QByteArray(mo.method(mo.indexOfSlot("_closeLogFile()")).typeName()), QByteArray("bool"));
    // The message type has to be registered for the spies and for queued connections to carry it.
    QCOMPARE(QMetaType::type("mavlink_message_t") != QMetaType::UnknownType, true);
}

void MAVLinkSendTest::sendFromAnotherThread()
{
    FakeVehicle vehicle(1, 1);
    const int t = vehicle.addUdpTransport();
    LinkInterface* link = _f->addUdpLink("A", vehicle.udpLocalPort(t));
    QVERIFY(link);
    const uint8_t channel = link->mavlinkChannel();
    std::atomic<int> accepted{0};
    // The worker uses the link and the counter of this function, so it has to finish before the
    // function returns.
    QThread* worker = QThread::create([this, link, channel, &accepted]() {
        for (int i = 0; i < 20; i++) {
            mavlink_message_t m;
            // The loop index travels as the time stamp, which lets the receiving side check the
            // order.
            mavlink_msg_attitude_pack_chan(255, 190, channel, &m, static_cast<uint32_t>(i), 0, 0, 0, 0, 0, 0);
            if (_f->protocol.sendMessageOnLink(link, m)) {
                accepted++;
            }
        }
    });
    worker->start();
    // The event loop of this thread stands still during the wait, so a send that needed this
    // thread in order to return would run into the 5000 ms limit.
    QVERIFY(worker->wait(5000));
    delete worker;
    QCOMPARE(accepted.load(), 20);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_ATTITUDE), 20, 5000);
    // In the order of the calls.
    for (int i = 0; i < 20; i++) {
        mavlink_attitude_t a;
        // Indexing by i also requires that no other message reached the vehicle in between.
        mavlink_msg_attitude_decode(&vehicle.receivedMessages()[i], &a);
        QCOMPARE(a.time_boot_ms, static_cast<uint32_t>(i));
    }
}

void MAVLinkSendTest::setServicesWiresApplicationAndVehicles()
{
    // Stored before the protocol exists. The test never calls loadSettings, so the id of 42 seen
    // below shows that setting up the protocol picks it up.
    QSettings().setValue("ORV_MAVLINK_PROTOCOL/GCS_SYSTEM_ID", 42);
    RecordingHost host;
    host.saveNotArmed = true;
    ApplicationSlots application;
    VehicleManagerSignals vehicles;
    // Declared after the host, the application and the vehicle signals, and so destroyed before
    // them; its destructor never runs with those services already gone.
    MAVLinkProtocol protocol(nullptr, nullptr);
    LinkManager linkManager(nullptr, nullptr);
    linkManager.setMavlinkProtocol(&protocol);
    protocol.setServices(&linkManager, &host, &application, &vehicles);
    QCOMPARE(protocol.getSystemId(), 42);
    QCOMPARE(protocol.linkManager(), &linkManager);

    auto* config = new UDPConfiguration(QStringLiteral("A"));
    config->setLocalPort(0);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
    LinkInterface* link = linkManager.createConnectedLink(shared);
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);

    // Both heartbeats arrive in one buffer, so the parser has to take two frames out of a single
    // call. The save path is still checked just once.
    protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 0)) + msgs::bytes(msgs::heartbeat(1, 1, 1)));
    QCOMPARE(application.pathChecks, 1);
    host.vehicles = 1;
    // The null vehicle does no harm, as the count comes from the host and not from the argument.
    emit vehicles.vehicleAdded(nullptr);
    QVERIFY(protocol.logger()->isLogging());
    host.vehicles = 0;
    emit vehicles.vehicleRemoved(nullptr);
    QVERIFY(!protocol.logger()->isLogging());
    QCOMPARE(application.saved.count(), 1);
    QFile::remove(application.saved[0]);

    // Reports almost no free space, so the next heartbeat has to end in a warning instead of a new
    // log.
    protocol.logger()->setFreeSpaceProvider([] { return qint64(1); });
    // The warning state belongs to the class, not to one logger, so it is reset to keep the
    // warning expected below independent of earlier ones.
    MAVLinkProtocolLogging::resetDiskWarnings();
    protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    // Comparing the whole list proves that this was the one message box of the test.
    QCOMPARE(application.critical, QStringList({ "MAVLink Protocol|Free disk space is less than 500 MiB. Logging will not start." }));
    // Closes the link while the protocol and its services still exist.
    linkManager.disconnectAll();
}

QTEST_GUILESS_MAIN(MAVLinkSendTest)
#include "tst_MAVLinkSend.moc"
