/*
 * Checks how a vehicle turns RADIO_STATUS messages into radio objects. Before each test, and
 * before each data row, a station with one connected vehicle is started, and it is stopped again
 * afterwards, so radios from one case do not reach the next. Most tests build a message and emit
 * it as the protocol's own signal on the vehicle's link, then read the result at once. The last
 * test instead sends the message from a second simulated vehicle, so it has to wait for the
 * result.
 */
#include "VehicleTestSupport.h"
#include "QmlObjectListModel.h"
#include "VehicleRadio.h"
#include "VehicleSensors.h"

// Telemetry radios of a vehicle: one per component that sends RADIO_STATUS, kept in
// component order, with their names, signal values, time-out and the Kestrum flag.
class VehicleRadioTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void radioValues_data();
    void radioValues();
    void radioNames_data();
    void radioNames();
    void radiosSortedByComponent();
    void radioTimesOutAndComesBack();
    void kestrumRadioMeansLowBandwidth();
    void radioStatusOverUdpFromOtherSystem();

private:
    // Skips the transport by emitting the protocol's signal directly. The tests compare values
    // straight after this call without running the event loop, so they rely on the receivers
    // handling the signal synchronously.
    void _deliver(const mavlink_message_t& message) { emit _f->protocol.messageReceived(_link, message); }

    // This pointer, _link and _vehicle are borrowed from _station. They are valid only between
    // init() and cleanup().
    VehicleFixture* _f = nullptr;
    SinkVehicle     _station;
    LinkInterface*  _link = nullptr;
    Vehicle*        _vehicle = nullptr;
};

// System id of the station's vehicle. It must differ from 51, the SiK sender, and from 9, the
// second vehicle in the UDP test, or those cases could not tell the systems apart.
static const uint8_t kSys = 7;

// The arguments follow the order of the packing function. Noise and remote noise are neighbours of
// the same type, so swapping them would compile without complaint.
static mavlink_message_t radioStatus(uint8_t sysId, uint8_t compId, uint8_t rssi, uint8_t remrssi, uint8_t txbuf = 0,
                                     uint8_t noise = 0, uint8_t remnoise = 0, uint16_t rxerrors = 0, uint16_t fixed = 0)
{
    mavlink_message_t m;
    mavlink_msg_radio_status_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, rssi, remrssi, txbuf, noise, remnoise, rxerrors, fixed);
    return m;
}

void VehicleRadioTest::init()
{
    QVERIFY(_station.start(QStringLiteral("radio"), kSys));
    _f = _station.fixture.get();
    _link = _station.link;
    _vehicle = _station.vehicle;
}

void VehicleRadioTest::cleanup()
{
    _station.stop();
    _f = nullptr;
    _link = nullptr;
    _vehicle = nullptr;
}

void VehicleRadioTest::radioValues_data()
{
    QTest::addColumn<int>("sysId");
    QTest::addColumn<int>("compId");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("remrssi");
    QTest::addColumn<int>("localRSSI");
    QTest::addColumn<int>("remoteRSSI");

    // The SiK radio's own scale: round(value / 1.9 - 127), limited to -120 .. 0.
    QTest::newRow("SiK 190 and 100") << 51 << 68 << 190 << 100 << -27 << -74;
    QTest::newRow("SiK 0 limited to -120") << 51 << 68 << 0 << 1 << -120 << -120;
    QTest::newRow("SiK 254 limited to 0") << 51 << 68 << 254 << 242 << 0 << 0;
    QTest::newRow("SiK half rounds up") << 51 << 68 << 57 << 58 << -97 << -96;
    // Any other sender: the raw bytes negated.
    QTest::newRow("vehicle's own radio 200") << int(kSys) << 110 << 200 << 30 << -200 << -30;
    // Component 68 alone does not select the SiK scale: with system 7 the byte 190 becomes -190,
    // not -27.
    QTest::newRow("SiK component on another system") << int(kSys) << 68 << 190 << 0 << -190 << 0;
}

void VehicleRadioTest::radioValues()
{
    QFETCH(int, sysId);
    QFETCH(int, compId);
    QFETCH(int, rssi);
    QFETCH(int, remrssi);
    QFETCH(int, localRSSI);
    QFETCH(int, remoteRSSI);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The two noise bytes differ (77 and 99), so reading the wrong one shows up. 65535 is the
    // largest 16-bit count; sign extension would turn it into 4294967295.
    _deliver(radioStatus(sysId, compId, rssi, remrssi, 255, 77, 99, 65535, 1234));
    VehicleRadio* radio = _vehicle->radio();
    QVERIFY(radio);
    QCOMPARE(radio->componentId(), compId);
    QCOMPARE(radio->localRSSI(), localRSSI);
    QCOMPARE(radio->remoteRSSI(), remoteRSSI);
    QCOMPARE(radio->txBuffer(), 255u);
    QCOMPARE(radio->snr(), 77);         // the noise byte
    QCOMPARE(radio->rxErrors(), 65535u);
    QCOMPARE(radio->fixed(), 1234u);
    QVERIFY(!radio->timedOut());
    QVERIFY(radio->timestamp() >= quint64(before));
    QVERIFY(radio->timestamp() <= quint64(QDateTime::currentMSecsSinceEpoch()));
    // Read through the meta-object as QML does: unsigned values are not sign-extended.
    QCOMPARE(radio->property("txBuffer").toUInt(), 255u);
    QCOMPARE(radio->property("rxErrors").toUInt(), 65535u);
}

void VehicleRadioTest::radioNames_data()
{
    QTest::addColumn<int>("compId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("kestrum");
    QTest::newRow("110") << 110 << "Kestrum-A" << true;
    QTest::newRow("111") << 111 << "Kestrum-B" << true;
    QTest::newRow("112") << 112 << "Kestrum-C" << true;
    QTest::newRow("113") << 113 << "" << false;
    QTest::newRow("68") << 68 << "" << false;
    QTest::newRow("72") << 72 << "" << false;
}

void VehicleRadioTest::radioNames()
{
    QFETCH(int, compId);
    QFETCH(QString, name);
    QFETCH(bool, kestrum);

    // Built without a vehicle and without any message, so the checks below see the initial state.
    // 255 marks a missing signal value and cannot be mistaken for a reading, as converted readings
    // are never above 0.
    VehicleRadio radio(nullptr, compId);
    QCOMPARE(radio.name(), name);
    QCOMPARE(radio.isKestrum(), kestrum);
    QCOMPARE(radio.localRSSI(), 255);
    QCOMPARE(radio.remoteRSSI(), 255);
    QCOMPARE(radio.snr(), 255);
    QCOMPARE(radio.txBuffer(), 0u);
    QCOMPARE(radio.timestamp(), 0ull);
    QVERIFY(!radio.timedOut());
}

void VehicleRadioTest::radiosSortedByComponent()
{
    QSignalSpy main(_vehicle, &Vehicle::mainRadioChanged);
    QmlObjectListModel* radios = _vehicle->radios();
    QVERIFY(radios);
    QCOMPARE(radios->count(), 0);
    QVERIFY(!_vehicle->radio());

    // The ids arrive as 72, 68, 111, 80, which is neither ascending nor descending, so plain
    // appending or prepending would fail the order check below.
    _deliver(radioStatus(kSys, 72, 10, 10));
    QCOMPARE(radios->count(), 1);
    QCOMPARE(main.count(), 1);
    QCOMPARE(_vehicle->radio()->componentId(), 72);
    // Read through the meta-object as QML does.
    QCOMPARE(_vehicle->property("radio").value<VehicleRadio*>(), _vehicle->radio());
    QCOMPARE(_vehicle->property("radios").value<QmlObjectListModel*>(), radios);
    QCOMPARE(_vehicle->property("sensors").value<VehicleSensors*>(), _vehicle->sensors());

    // A later radio with a lower id goes first; the main-radio signal was for the first one only.
    _deliver(radioStatus(kSys, 68, 20, 20));
    _deliver(radioStatus(kSys, 111, 30, 30));
    _deliver(radioStatus(kSys, 80, 40, 40));
    QCOMPARE(radios->count(), 4);
    QCOMPARE(main.count(), 1);
    QList<int> order;
    for (int i = 0; i < radios->count(); i++) {
        order << radios->value<VehicleRadio*>(i)->componentId();
    }
    QCOMPARE(order, (QList<int>{ 68, 72, 80, 111 }));
    QCOMPARE(_vehicle->radio()->componentId(), 68);

    // A second message of a known radio updates it and adds nothing.
    _deliver(radioStatus(kSys, 72, 55, 66));
    QCOMPARE(radios->count(), 4);
    // Index 1 is component 72 in the sorted list; its value goes from -10 to -55.
    QCOMPARE(radios->value<VehicleRadio*>(1)->localRSSI(), -55);
    QCOMPARE(radios->value<VehicleRadio*>(1)->parent(), _vehicle);
}

void VehicleRadioTest::radioTimesOutAndComesBack()
{
    // Buffer, error and fixed counts are non-zero here, so their reset to 0 after the time-out can
    // be seen.
    _deliver(radioStatus(kSys, 72, 90, 80, 50, 12, 0, 3, 4));
    VehicleRadio* radio = _vehicle->radio();
    QVERIFY(radio);
    const quint64 stamp = radio->timestamp();
    // Created after the first message, so it counts only later changes, such as the one the
    // time-out causes.
    QSignalSpy data(radio, &VehicleRadio::radioDataChanged);

    // Keeps the event loop running while waiting. Together with the next wait this bounds the
    // time-out: not yet after 1.5 seconds, but within about 2 more.
    QTest::qWait(1500);
    QVERIFY(!radio->timedOut());
    QTRY_VERIFY_WITH_TIMEOUT(radio->timedOut(), 2000);
    QVERIFY(data.count() >= 1);
    QCOMPARE(radio->localRSSI(), 255);
    QCOMPARE(radio->remoteRSSI(), 255);
    QCOMPARE(radio->snr(), 255);
    QCOMPARE(radio->txBuffer(), 0u);
    QCOMPARE(radio->rxErrors(), 0u);
    QCOMPARE(radio->fixed(), 0u);
    // A time-out clears the values but keeps the time of the last message, and the radio stays in
    // the list.
    QCOMPARE(radio->timestamp(), stamp);
    QCOMPARE(_vehicle->radios()->count(), 1);

    _deliver(radioStatus(kSys, 72, 91, 81));
    QVERIFY(!radio->timedOut());
    QCOMPARE(radio->localRSSI(), -91);
    // The same object is revived, so pointers held across a time-out remain usable.
    QCOMPARE(_vehicle->radio(), radio);
}

void VehicleRadioTest::kestrumRadioMeansLowBandwidth()
{
    QSignalSpy kestrum(_vehicle, &Vehicle::isKestrumChanged);
    QSignalSpy low(_vehicle, &Vehicle::lowBandwidthChanged);
    QVERIFY(!_vehicle->isKestrum());
    QVERIFY(!_vehicle->lowBandwidth());

    // Component 72 is not a Kestrum radio, so it must leave both flags and both signals untouched.
    _deliver(radioStatus(kSys, 72, 10, 10));
    QCOMPARE(kestrum.count(), 0);
    QVERIFY(!_vehicle->lowBandwidth());

    _deliver(radioStatus(kSys, 112, 10, 10));
    QCOMPARE(kestrum.count(), 1);
    QCOMPARE(kestrum[0][0].toBool(), true);
    QVERIFY(_vehicle->isKestrum());
    QCOMPARE(low.count(), 1);
    QCOMPARE(low[0][0].toBool(), true);
    QVERIFY(_vehicle->lowBandwidth());

    // A second Kestrum radio changes nothing further.
    _deliver(radioStatus(kSys, 110, 10, 10));
    QCOMPARE(kestrum.count(), 1);
    QCOMPARE(low.count(), 1);
}

void VehicleRadioTest::radioStatusOverUdpFromOtherSystem()
{
    // The SiK radio reports as system 51 on the vehicle's own link.
    FakeVehicle fake(9, 1);
    LinkInterface* link = _f->connectVehicle(fake, QStringLiteral("sik"));
    QVERIFY(link);
    fake.startHeartbeats(100);
    // The vehicle must exist before the radio message is sent, since the message is expected to
    // attach to the vehicle on that link.
    Vehicle* vehicle = _f->waitForVehicle(9);
    QVERIFY(vehicle);

    mavlink_message_t m = radioStatus(51, 68, 190, 95);
    FakeVehicle::finalize(m, 51, 68, 0, false);
    fake.sendMessage(m);
    // The message arrives asynchronously here, so the radio is polled for. The expected values use
    // the SiK scale: 95 / 1.9 - 127 = -77.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->radio() != nullptr, 3000);
    QCOMPARE(vehicle->radio()->componentId(), 68);
    QCOMPARE(vehicle->radio()->localRSSI(), -27);
    QCOMPARE(vehicle->radio()->remoteRSSI(), -77);
    // The other vehicle did not hear it.
    QCOMPARE(_vehicle->radios()->count(), 0);
}

// Runs the tests with a core application only, without a GUI. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(VehicleRadioTest)
#include "tst_VehicleRadio.moc"
