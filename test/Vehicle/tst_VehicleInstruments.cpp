/*
 * Runs Qt Test cases in which a simulated station receives MAVLink messages and the vehicle's
 * instrument objects are checked for the values and signals that result. Each case starts from a
 * fresh station, link and vehicle, set up before it and torn down after it. Incoming traffic is
 * packed by small helpers and emitted on the protocol object, and the results are read from the
 * vehicle's sub-objects or from the host, which records flow images and messages. Cases about
 * outgoing commands connect a second, simulated vehicle and inspect what it received. Some cases
 * build the tested object on its own, with no vehicle behind it.
 */
#include "Autotune.h"
#include "CompassUiAdapter.h"
#include "GeneratorStatus.h"
#include "VehicleHardwareConfig.h"
#include "VehicleMavlinkMonitor.h"
#include "VehicleObjectAvoidance.h"
#include "VehiclePX4FlowImageHandler.h"
#include "Utility/ImageHeaders.h"
#include "Utility/PeakResidentMemory.h"
#include "VehicleTestSupport.h"

#include <QBuffer>

#include <cmath>

// The vehicle's instruments fed by the messages of a vehicle on a station link (and, for
// what the station sends, by the fake vehicle at the link's far end).
class VehicleInstrumentsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this pair around each test function and around each row of a data-driven one.
    // A row can therefore count on untouched initial values, such as the "N.A." avoidance status
    // or a flow image index that has not advanced.
    void init();
    void cleanup();

    // obstacle display
    void avoidanceStatus_data();
    void avoidanceStatus();
    void avoidanceStatusRepeatedIsSilent();
    void avoidanceStatusOnlyFromTheAutopilot();
    void obstacleRingsNothingNear();
    void obstacleRingsIncrementFromInteger();
    void obstacleRingsZeroDistance();
    void obstacleRingsFineIncrementStaysInMessage();
    void obstacleRingsIncrementTooFineIgnored();
    void obstacleRingsNorthAlignedWaitForYaw();
    void obstacleDistanceFromOtherComponentIgnored();

    // optical-flow images
    void imageDataWithoutHandshakeIgnored();
    void grayImageAssembled();
    void bytesBeyondImageSizeDropped();
    void oversizedHandshakesRefused_data();
    void oversizedHandshakesRefused();
    void unsupportedTypeGivesNullImage();
    void imagesDeclaredHugeAreNotDecoded_data();
    void imagesDeclaredHugeAreNotDecoded();

    // generator
    void generatorStatus_data();
    void generatorStatus();
    void generatorCreatedOnFirstMessage();
    void generatorTimesOut();

    // autotune
    void autotuneProgress_data();
    void autotuneProgress();
    void autotuneDisarmMessageOncePerRun();
    void autotuneErrorsEndRun_data();
    void autotuneErrorsEndRun();
    void autotuneIgnoresOthers();
    void autotuneAgainstFakeVehicle();

    // set-up commands and counters
    void calibrationCommands_data();
    void calibrationCommands();
    void queuedSetupCommands();
    void calibrationWithoutLinkSendsNothing();
    void mavlinkMonitor();

    // compass adapter
    void compassRounding_data();
    void compassRounding();
    void compassBatchesChanges();
    void compassFovDirection_data();
    void compassFovDirection();
    void compassDistanceSensor();
    void compassFollowsVehicle();
    void compassStartsFromTheVehiclesValues();
    void compassFollowsGimbal();

private:
    // Many tests check the outcome on the very next line without running an event loop, so they
    // depend on the receivers handling the message inside this emit. A queued connection between
    // protocol and vehicle would make those checks run too early.
    void _deliver(const mavlink_message_t& message) { emit _f->protocol.messageReceived(_link, message); }
    // The default sender is the obstacle avoidance component. A test passes another component id
    // to find out whose distances the vehicle accepts.
    void _deliverObstacle(mavlink_obstacle_distance_t distances, uint8_t compId = MAV_COMP_ID_OBSTACLE_AVOIDANCE);
    // The default payload of 253 is the full data field of one ENCAPSULATED_DATA message, so the
    // images are split into as few packets as the protocol permits.
    void _sendImage(const QByteArray& bytes, uint8_t type, int width, int height, int payload = 253);

    // A vehicle of the fake vehicle's, for what the station sends.
    struct FakeLinked {
        // Members are destroyed in reverse order, so the fake vehicle goes first and the fixture
        // it was connected to outlives it. Swapping the two declarations would reverse that.
        VehicleFixture  fixture;
        FakeVehicle     fake{ 11, 1 };
        Vehicle*        vehicle = nullptr;
    };
    // Returns null when the connection fails or the vehicle does not appear, so callers verify the
    // pointer before using it. The returned object has to stay alive for as long as its vehicle
    // pointer is used.
    std::unique_ptr<FakeLinked> _fakeLinked();

    // This pointer, the link and the vehicle are borrowed from the station and hold only between
    // init() and cleanup(). Tests must not delete them or keep them beyond their own run.
    VehicleFixture* _f = nullptr;
    SinkVehicle     _station;
    LinkInterface*  _link = nullptr;
    Vehicle*        _vehicle = nullptr;
};

// Messages packed with this id are meant for the station's vehicle. It differs from the fake
// vehicle's 11, and the tests use kSys + 1 to stand for a foreign system.
static const uint8_t kSys = 4;

void VehicleInstrumentsTest::init()
{
    // QVERIFY returns from init() on failure, so the pointers below are copied only from a station
    // that did start. Qt Test then does not run the test function itself.
    QVERIFY(_station.start(QStringLiteral("instruments"), kSys));
    _f = _station.fixture.get();
    _link = _station.link;
    _vehicle = _station.vehicle;
}

void VehicleInstrumentsTest::cleanup()
{
    // The fixture belongs to the station, so the borrowed pointers are set to null once it has
    // stopped and no test can pick up a stale one from the run before.
    _station.stop();
    _f = nullptr;
    _link = nullptr;
    _vehicle = nullptr;
}

std::unique_ptr<VehicleInstrumentsTest::FakeLinked> VehicleInstrumentsTest::_fakeLinked()
{
    auto linked = std::make_unique<FakeLinked>();
    if (!linked->fixture.connectVehicle(linked->fake, QStringLiteral("fake"))) {
        return nullptr;
    }
    // Heartbeats are what announce a MAVLink system, so they have to be running before the wait
    // for system 11 begins.
    linked->fake.startHeartbeats(200);
    linked->vehicle = linked->fixture.waitForVehicle(11);
    // The conditional expression is not a plain local name, so the move must be written out; a
    // unique_ptr cannot be copied. In the null case the fixture and the fake vehicle are destroyed
    // on return.
    return linked->vehicle ? std::move(linked) : nullptr;
}

// ---- obstacle display ----

void VehicleInstrumentsTest::avoidanceStatus_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<int>("color");
    QTest::addColumn<QString>("text");
    // The rows fix an order of precedence: absence decides first, then health, then whether the
    // sensor is enabled. Absent is red although enabled and healthy are set, and a disabled sensor
    // that is unhealthy is red as well, not grey.
    QTest::newRow("absent") << false << true << true << int(VehicleObjectAvoidance::OA_COLOR_RED) << "No sensors present";
    QTest::newRow("healthy") << true << true << true << int(VehicleObjectAvoidance::OA_COLOR_GREEN) << "Sensors healthy";
    QTest::newRow("unhealthy") << true << true << false << int(VehicleObjectAvoidance::OA_COLOR_RED) << "Sensors unhealthy";
    QTest::newRow("disabled") << true << false << true << int(VehicleObjectAvoidance::OA_COLOR_GREY) << "Disabled";
    QTest::newRow("disabled unhealthy") << true << false << false << int(VehicleObjectAvoidance::OA_COLOR_RED) << "Sensors unhealthy";
}

void VehicleInstrumentsTest::avoidanceStatus()
{
    QFETCH(bool, present);
    QFETCH(bool, enabled);
    QFETCH(bool, healthy);
    QFETCH(int, color);
    QFETCH(QString, text);
    // SYS_STATUS carries three masks, for sensors present, enabled and healthy. The same bit in
    // each of them describes obstacle avoidance, so one constant is enough to build every row.
    const uint32_t bit = 1u << 29;
    VehicleObjectAvoidance* avoidance = _vehicle->objectAvoidance();
    QCOMPARE(avoidance->statusText(), QStringLiteral("N.A."));
    QCOMPARE(int(avoidance->statusColor()), int(VehicleObjectAvoidance::OA_COLOR_GREY));
    // Absent counts as a change only once something was reported.
    if (!present) {
        _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    }
    _deliver(vmsgs::sysStatus(kSys, present ? bit : 0, enabled ? bit : 0, healthy ? bit : 0));
    QCOMPARE(avoidance->present(), present);
    QCOMPARE(int(avoidance->statusColor()), color);
    QCOMPARE(avoidance->statusText(), text);
}

void VehicleInstrumentsTest::avoidanceStatusRepeatedIsSilent()
{
    const uint32_t bit = 1u << 29;
    // The spy exists before the first report, so the expected count of 1 is that report's change.
    // The identical second report and the third one, which differs only in another sensor's bit,
    // add nothing to it.
    QSignalSpy changed(_vehicle->objectAvoidance(), &VehicleObjectAvoidance::statusChanged);
    _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    // Other sensors' bits change nothing here.
    _deliver(vmsgs::sysStatus(kSys, bit | 1, bit, bit));
    QCOMPARE(changed.count(), 1);
    // The telemetry handler still reads the message.
    QCOMPARE(_vehicle->sensors()->sensorsPresentBits(), int(bit | 1));
}

// A companion computer's SYS_STATUS (which reports no avoidance sensor) leaves the
// autopilot's avoidance status as it was.
void VehicleInstrumentsTest::avoidanceStatusOnlyFromTheAutopilot()
{
    const uint32_t bit = 1u << 29;
    VehicleObjectAvoidance* avoidance = _vehicle->objectAvoidance();
    _deliver(vmsgs::sysStatus(kSys, bit, bit, bit));
    QCOMPARE(int(avoidance->statusColor()), int(VehicleObjectAvoidance::OA_COLOR_GREEN));

    QSignalSpy changed(avoidance, &VehicleObjectAvoidance::statusChanged);
    mavlink_message_t companion = vmsgs::sysStatus(kSys, 0, 0, 0);
    // The helper above is given no component id, so the message is packed again under the
    // companion computer's. The system id stays the same, which leaves the component as the only
    // thing that tells this sender from the autopilot. If its zero masks were taken over, the
    // status would turn to "No sensors present".
    mavlink_msg_sys_status_pack_chan(kSys, MAV_COMP_ID_ONBOARD_COMPUTER, MAVLINK_COMM_0, &companion, 0, 0, 0, 0, 12000,
                                     -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    _deliver(companion);
    QCOMPARE(changed.count(), 0);
    QVERIFY(avoidance->present());
    QCOMPARE(int(avoidance->statusColor()), int(VehicleObjectAvoidance::OA_COLOR_GREEN));
    QCOMPARE(avoidance->statusText(), QStringLiteral("Sensors healthy"));
}

// Used mostly as zeros(36): twelve groups of 30 degrees with three rings each, none of them lit.
static QList<int> zeros(int count)
{
    return QVector<int>(count, 0).toList();
}

// Gives all 72 slots the same distance in centimetres, so a test controls coverage through the
// increment alone: 5 degrees × 72 slots fills the circle, while at 10 degrees the first 36 slots
// are enough. The default range is 20 cm to 10 m. The angle offset stays zero from the memset, so
// slot 0 lies at bearing 0.
static mavlink_obstacle_distance_t obstacles(uint8_t frame, float incrementF, uint8_t increment, uint16_t distance,
                                             uint16_t minCm = 20, uint16_t maxCm = 1000)
{
    mavlink_obstacle_distance_t o;
    memset(&o, 0, sizeof(o));
    for (int i = 0; i < 72; ++i) {
        o.distances[i] = distance;
    }
    o.frame = frame;
    o.increment_f = incrementF;
    o.increment = increment;
    o.min_distance = minCm;
    o.max_distance = maxCm;
    return o;
}

void VehicleInstrumentsTest::_deliverObstacle(mavlink_obstacle_distance_t o, uint8_t compId)
{
    mavlink_message_t m;
    mavlink_msg_obstacle_distance_encode_chan(kSys, compId, MAVLINK_COMM_0, &m, &o);
    _deliver(m);
}

void VehicleInstrumentsTest::obstacleRingsNothingNear()
{
    QSignalSpy changed(_vehicle->objectAvoidance(), &VehicleObjectAvoidance::objectColorDistancesChanged);
    // UINT16_MAX is MAVLink's value for a slot with no known distance. The first message signals a
    // change even though every ring stays clear.
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 5, 0, UINT16_MAX));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), zeros(36));
}

void VehicleInstrumentsTest::obstacleRingsIncrementFromInteger()
{
    // increment_f not a number: the integer increment, 36 bearings of 10 degrees. Every
    // obstacle 5 m away between 1 m and 10 m: outer orange, middle red, inner clear.
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, std::nanf(""), 10, 500));
    // The list is flat, with three values per group in the order outer, middle, inner. Twelve
    // groups of 2, 1, 0 make the 36 entries, and the order of the groups does not matter here
    // because all bearings hold the same distance.
    QList<int> expected;
    for (int group = 0; group < 12; ++group) {
        expected << 2 << 1 << 0;
    }
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), expected);
}

void VehicleInstrumentsTest::obstacleRingsZeroDistance()
{
    // The other slots are unknown, so whatever lights up comes from slot 0 alone.
    mavlink_obstacle_distance_t o = obstacles(MAV_FRAME_BODY_FRD, 10, 0, UINT16_MAX);
    // Zero is below the message's minimum of 20 cm, yet it has to show as red on all three rings
    // and must not be discarded as out of range.
    o.distances[0] = 0;     // something touching the nose
    _deliverObstacle(o);
    const QList<int> rings = _vehicle->objectAvoidance()->colorDistances();
    QCOMPARE(rings.count(), 36);
    // The front groups are 300-330, 330-360, 0-30, 30-60: the seam at 0 degrees puts the
    // reading into 330-360 as well.
    QCOMPARE(rings.mid(0, 3), (QList<int>{ 0, 0, 0 }));
    QCOMPARE(rings.mid(3, 3), (QList<int>{ 1, 1, 1 }));
    QCOMPARE(rings.mid(6, 3), (QList<int>{ 1, 1, 1 }));
    QCOMPARE(rings.mid(9), zeros(27));
}

void VehicleInstrumentsTest::obstacleRingsFineIncrementStaysInMessage()
{
    // 2 degree bearings: 180 of them, but the message has 72 distances. Bearings past the
    // last distance show nothing (and are not read from beyond the message).
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 2, 0, 500));
    const QList<int> near{ 2, 1, 0 };
    const QList<int> clear{ 0, 0, 0 };
    // The groups are listed front, rear, right, left and not round the circle, which is why the
    // lit ones are not adjacent here. Slot 71 lies at 71 × 2 = 142 degrees, so 120-150 is the last
    // group with a reading and everything from 150 to 330 stays clear.
    const QList<QList<int>> groups{
        clear, near, near, near,        // front: 300-330, 330-360 (the 0 degree seam), 0-30, 30-60
        near, clear, clear, clear,      // rear: 120-150 (holds bearings up to 142), then nothing
        near, near, clear, clear,       // right 60-90, 90-120; left 240-270, 270-300
    };
    QList<int> expected;
    for (const QList<int>& group : groups) {
        expected << group;
    }
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), expected);
}

void VehicleInstrumentsTest::obstacleRingsIncrementTooFineIgnored()
{
    QSignalSpy changed(_vehicle->objectAvoidance(), &VehicleObjectAvoidance::objectColorDistancesChanged);
    // A normal message lights the rings first. The refused message below carries distance 0, which
    // would turn rings red, so both a cleared display and an updated one would differ from the
    // saved list.
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 10, 0, 500));
    QCOMPARE(changed.count(), 1);
    const QList<int> rings = _vehicle->objectAvoidance()->colorDistances();

    // A hundred-thousandth of a degree would be 36 million bearings to build and scan for
    // one message: such a message is dropped and the rings stay as they were.
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 1e-5f, 0, 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), rings);
}

void VehicleInstrumentsTest::obstacleRingsNorthAlignedWaitForYaw()
{
    // The bearing of the nose is taken from the yaw in the setpoint group. It is NaN until it is
    // told, and NaN must not be treated as north.
    Fact* yaw = _vehicle->setpointFactGroup()->getFact(QStringLiteral("yaw"));
    QVERIFY(qIsNaN(yaw->rawValue().toDouble()));

    // North-aligned obstacles 5 m away while the yaw is unknown: nothing can be placed
    // around the nose, so every ring stays clear.
    _deliverObstacle(obstacles(MAV_FRAME_LOCAL_NED, 10, 0, 500));
    // The rings are checked and not the change signal: what matters is that nothing is drawn at a
    // bearing that cannot be worked out.
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), zeros(36));

    // With the yaw known they show all round: outer orange, middle red, inner clear.
    yaw->setRawValue(0.0);
    _deliverObstacle(obstacles(MAV_FRAME_LOCAL_NED, 10, 0, 500));
    QList<int> expected;
    for (int group = 0; group < 12; ++group) {
        expected << 2 << 1 << 0;
    }
    QCOMPARE(_vehicle->objectAvoidance()->colorDistances(), expected);
}

void VehicleInstrumentsTest::obstacleDistanceFromOtherComponentIgnored()
{
    QSignalSpy changed(_vehicle->objectAvoidance(), &VehicleObjectAvoidance::objectColorDistancesChanged);
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 5, 0, 500), MAV_COMP_ID_CAMERA);
    QCOMPARE(changed.count(), 0);
    // The autopilot is the second accepted source next to the obstacle avoidance component, which
    // the other tests use by default. The same distances from a camera were ignored just before,
    // so the sender decides, not the content.
    _deliverObstacle(obstacles(MAV_FRAME_BODY_FRD, 5, 0, 500), MAV_COMP_ID_AUTOPILOT1);
    QCOMPARE(changed.count(), 1);
}

// ---- optical-flow images ----

static mavlink_message_t handshake(uint32_t size, uint16_t packets, uint8_t payload, uint8_t type, uint16_t width, uint16_t height)
{
    mavlink_message_t m;
    // The pack function takes the fields in another order than this helper: type, size, width,
    // height, packets, payload, then the JPEG quality. Several of them are plain integers, so a
    // mix-up would compile without complaint.
    mavlink_msg_data_transmission_handshake_pack_chan(kSys, 50, MAVLINK_COMM_0, &m, type, size, width, height, packets, payload, 90);
    return m;
}

static mavlink_message_t imagePacket(uint16_t seq, const QByteArray& bytes)
{
    // The data field has a fixed length and the message does not say how much of it counts.
    // Shorter input is padded with zeros and longer input is cut at 253 bytes, so the receiver has
    // to derive the valid part from the handshake's size and payload.
    uint8_t data[MAVLINK_MSG_ENCAPSULATED_DATA_FIELD_DATA_LEN] = {};
    memcpy(data, bytes.constData(), std::min<int>(bytes.size(), sizeof(data)));
    mavlink_message_t m;
    mavlink_msg_encapsulated_data_pack_chan(kSys, 50, MAVLINK_COMM_0, &m, seq, data);
    return m;
}

void VehicleInstrumentsTest::_sendImage(const QByteArray& bytes, uint8_t type, int width, int height, int payload)
{
    // Rounds up so that a partial last packet is counted: 5000 bytes at 253 each give (5000 + 252)
    // / 253 = 20 packets, of which the last carries 5000 - 19 × 253 = 193 bytes. Empty input gives
    // no packets, only the handshake.
    const int packets = (bytes.size() + payload - 1) / payload;
    _deliver(handshake(bytes.size(), packets, payload, type, width, height));
    for (int seq = 0; seq < packets; ++seq) {
        // mid() stops at the end of the array, so the last piece may be shorter than the payload
        // and is padded by imagePacket().
        _deliver(imagePacket(seq, bytes.mid(seq * payload, payload)));
    }
}

void VehicleInstrumentsTest::imageDataWithoutHandshakeIgnored()
{
    QSignalSpy index(_vehicle, &Vehicle::flowImageIndexChanged);
    // The packet itself is well formed. Without a handshake there is no size, type or packet count
    // to place it by, so neither the index nor the host may see an image.
    _deliver(imagePacket(0, QByteArray(253, 'x')));
    QCOMPARE(index.count(), 0);
    QCOMPARE(_f->host.flowImages, 0);
}

void VehicleInstrumentsTest::grayImageAssembled()
{
    QByteArray pixels(100 * 50, '\0');
    for (int i = 0; i < pixels.size(); ++i) {
        // The modulus 251 matches neither the row length of 100 nor the packet length of 253, so
        // rows and packets start on different values. Pixel (7, 3) is byte 307 with value 307 %
        // 251 = 56, and it sits in the second packet, so a packet stored at the wrong offset would
        // show there.
        pixels[i] = static_cast<char>(i % 251);
    }
    _sendImage(pixels, MAVLINK_DATA_STREAM_IMG_RAW8U, 100, 50);
    QCOMPARE(_f->host.flowImages, 1);
    QCOMPARE(_f->host.flowImageVehicle, int(kSys));
    QCOMPARE(_vehicle->flowImageIndex(), 1);
    const QImage image = _f->host.flowImage;
    QCOMPARE(image.size(), QSize(100, 50));
    QCOMPARE(qGray(image.pixel(0, 0)), 0);
    QCOMPARE(qGray(image.pixel(7, 3)), (3 * 100 + 7) % 251);

    // A second image comes in over the first.
    _sendImage(QByteArray(100 * 50, char(200)), MAVLINK_DATA_STREAM_IMG_RAW8U, 100, 50);
    // The index goes on counting for each image, and the pixel now holds the new value, so nothing
    // of the first image remains at that place.
    QCOMPARE(_vehicle->flowImageIndex(), 2);
    QCOMPARE(qGray(_f->host.flowImage.pixel(7, 3)), 200);
}

void VehicleInstrumentsTest::bytesBeyondImageSizeDropped()
{
    // 1000 bytes in 4 packets of 253: the last one carries 241 bytes and 12 beyond.
    _deliver(handshake(1000, 4, 253, MAVLINK_DATA_STREAM_IMG_RAW8U, 40, 25));
    for (int seq = 0; seq < 3; ++seq) {
        _deliver(imagePacket(seq, QByteArray(253, char(10))));
        // An image is handed over only with the last packet and never half-filled, hence the check
        // after each of the first three.
        QCOMPARE(_f->host.flowImages, 0);
    }
    _deliver(imagePacket(3, QByteArray(253, char(99))));
    QCOMPARE(_f->host.flowImages, 1);
    QCOMPARE(_f->host.flowImage.size(), QSize(40, 25));
    // Pixel (39, 24) is byte 24 × 40 + 39 = 999, the last one of the image. The two checks after
    // it sit on either side of the seam between the third and fourth packets, at 3 × 253 = 759.
    QCOMPARE(qGray(_f->host.flowImage.pixel(39, 24)), 99);
    QCOMPARE(qGray(_f->host.flowImage.pixel(38, 18)), 10);     // byte 758
    QCOMPARE(qGray(_f->host.flowImage.pixel(39, 18)), 99);     // byte 759
}

void VehicleInstrumentsTest::oversizedHandshakesRefused_data()
{
    QTest::addColumn<uint>("size");
    QTest::addColumn<int>("payload");
    // A packet holds 253 data bytes, so a payload of 254 would mean reading beyond the message.
    // This row and the one for the size limit test the first value past the allowed range.
    QTest::newRow("payload beyond a packet") << 1000u << 254;
    QTest::newRow("payload 255") << 1000u << 255;
    QTest::newRow("image beyond the limit") << uint(VehiclePX4FlowImageHandler::kMaxImageBytes + 1) << 253;
    // Kept in a signed 32-bit integer, this size would read as -1 and slip under a simple upper
    // limit, so it tests more than the row before it.
    QTest::newRow("image of 4 GB") << 0xFFFFFFFFu << 253;
}

void VehicleInstrumentsTest::oversizedHandshakesRefused()
{
    QFETCH(uint, size);
    QFETCH(int, payload);
    // The handshake announces a single packet, so the one sent next would complete the transfer
    // had it been accepted. No image on the host therefore means that the handshake was turned
    // down.
    _deliver(handshake(size, 1, static_cast<uint8_t>(payload), MAVLINK_DATA_STREAM_IMG_RAW8U, 10, 10));
    _deliver(imagePacket(0, QByteArray(253, 'x')));
    QCOMPARE(_f->host.flowImages, 0);
    // A sound transfer afterwards works.
    _sendImage(QByteArray(16, char(7)), MAVLINK_DATA_STREAM_IMG_RAW8U, 4, 4);
    QCOMPARE(_f->host.flowImages, 1);
    QCOMPARE(_f->host.flowImage.size(), QSize(4, 4));
}

void VehicleInstrumentsTest::unsupportedTypeGivesNullImage()
{
    // The size fits the type, 4 × 4 pixels of 4 bytes make 64, so it is the format that yields no
    // picture. The transfer still counts: the host gets a null image and the index advances, so
    // receivers have to cope with a null image.
    _sendImage(QByteArray(64, char(1)), MAVLINK_DATA_STREAM_IMG_RAW32U, 4, 4);
    QCOMPARE(_f->host.flowImages, 1);
    QVERIFY(_f->host.flowImage.isNull());
    QCOMPARE(_vehicle->flowImageIndex(), 1);
    // PNG bytes are decoded by their own header.
    QImage png(8, 6, QImage::Format_Grayscale8);
    png.fill(128);
    QByteArray encoded;
    // The buffer writes straight into the byte array, so the complete PNG is there as soon as
    // save() returns.
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    _sendImage(encoded, MAVLINK_DATA_STREAM_IMG_PNG, 8, 6);
    QCOMPARE(_f->host.flowImage.size(), QSize(8, 6));
}

void VehicleInstrumentsTest::imagesDeclaredHugeAreNotDecoded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // A valid PNG of some 260 KB whose header declares 16384 x 16384 pixels.
    QTest::newRow("png bomb") << image_headers::pngBomb() << int(MAVLINK_DATA_STREAM_IMG_PNG) << 16384 << 16384;
    QTest::newRow("jpeg declaring 20000 x 20000") << image_headers::jpegDeclaring(20000, 20000) << int(MAVLINK_DATA_STREAM_IMG_JPEG)
                                                  << 20000 << 20000;
}

void VehicleInstrumentsTest::imagesDeclaredHugeAreNotDecoded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(int, height);
    // A peak keeps even memory that was freed again, so a decode that allocates the picture and
    // then drops it would still be seen. 16384 × 16384 pixels take 256 MB at a single byte each,
    // far above the 64 MB allowed below.
    const qint64 peakBefore = peakResidentBytes();
    _sendImage(bytes, static_cast<uint8_t>(type), width, height);
    // Refusing to decode still completes the transfer: the host is told once, with a null image,
    // as for an unsupported type.
    QCOMPARE(_f->host.flowImages, 1);
    QVERIFY(_f->host.flowImage.isNull());
    QVERIFY2(peakResidentBytes() - peakBefore < 64ll * 1024 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 MB").arg((peakResidentBytes() - peakBefore) / (1024 * 1024))));
    // A sound image afterwards is shown.
    _sendImage(QByteArray(16, char(7)), MAVLINK_DATA_STREAM_IMG_RAW8U, 4, 4);
    QCOMPARE(_f->host.flowImage.size(), QSize(4, 4));
}

// ---- generator ----

void VehicleInstrumentsTest::generatorStatus_data()
{
    // Qt Test checks each value against the declared type of its column, which is why the flags
    // and status enumerators are cast in the rows.
    QTest::addColumn<qulonglong>("flags");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<bool>("tethered");
    QTest::newRow("charging") << qulonglong(MAV_GENERATOR_STATUS_FLAG_CHARGING) << int(GeneratorStatus::Status::STATUS_CHARGING)
                              << "Charging" << true << false << true;
    // A fault outranks charging: with both flags set the status is the fault, and charging reads
    // false.
    QTest::newRow("charging with fault")
        << qulonglong(MAV_GENERATOR_STATUS_FLAG_CHARGING | MAV_GENERATOR_STATUS_FLAG_POWERSOURCE_FAULT)
        << int(GeneratorStatus::Status::STATUS_POWERSOURCE_FAULT) << "Error" << false << true << true;
    // Having no flags at all is not the same as being off. It gives the "other" status, which
    // counts as a fault and leaves the vehicle tethered.
    QTest::newRow("generating only") << qulonglong(0) << int(GeneratorStatus::Status::STATUS_OTHER) << "Error" << false << true << true;
    // Off outranks the charging flag sent along with it, and it is the one row in which the
    // vehicle is not tethered.
    QTest::newRow("off") << qulonglong(MAV_GENERATOR_STATUS_FLAG_OFF | MAV_GENERATOR_STATUS_FLAG_CHARGING)
                         << int(GeneratorStatus::Status::STATUS_NONE) << "None" << false << false << false;
}

void VehicleInstrumentsTest::generatorStatus()
{
    QFETCH(qulonglong, flags);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, charging);
    QFETCH(bool, fault);
    QFETCH(bool, tethered);
    _deliver(vmsgs::generatorStatus(kSys, flags));
    GeneratorStatus* generator = _vehicle->generatorStatus();
    // The generator object does not exist until the first message, so the pointer is fetched after
    // the delivery and checked before it is used.
    QVERIFY(generator);
    QCOMPARE(int(generator->status()), status);
    QCOMPARE(generator->statusString(), text);
    QCOMPARE(generator->charging(), charging);
    QCOMPARE(generator->hasFault(), fault);
    QCOMPARE(_vehicle->tethered(), tethered);
    // Reads the value again by property name, the way QML bindings do, so a missing or misnamed
    // property is noticed too.
    QCOMPARE(_vehicle->property("tethered").toBool(), tethered);
}

void VehicleInstrumentsTest::generatorCreatedOnFirstMessage()
{
    QVERIFY(!_vehicle->generatorStatus());
    QVERIFY(!_vehicle->tethered());
    QSignalSpy created(_vehicle, &Vehicle::generatorStatusChanged);
    QSignalSpy tethered(_vehicle, &Vehicle::tetheredChanged);
    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_CHARGING));
    // This spy can be made only now, since its object came into being with the first message. It
    // therefore covers the two repeats, which must stay silent.
    QSignalSpy changed(_vehicle->generatorStatus(), &GeneratorStatus::statusChanged);
    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_CHARGING));
    _deliver(vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_CHARGING));
    QCOMPARE(created.count(), 1);
    QCOMPARE(tethered.count(), 1);
    QCOMPARE(tethered.at(0).at(0).toBool(), true);
    QCOMPARE(changed.count(), 0);
}

void VehicleInstrumentsTest::generatorTimesOut()
{
    // On its own: a vehicle without heartbeats is gone before the time-out.
    GeneratorStatus generator(nullptr);
    mavlink_message_t charging = vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_CHARGING);
    mavlink_message_t off = vmsgs::generatorStatus(kSys, MAV_GENERATOR_STATUS_FLAG_OFF);
    generator.handleMessage(charging);
    // Switched off while the time-out of the last report still runs.
    generator.handleMessage(off);
    QCOMPARE(int(generator.status()), int(GeneratorStatus::Status::STATUS_NONE));
    // qWait runs the event loop, so the time-out could fire during it. With the check that
    // follows, this places the time-out more than 9 seconds after the reports, and the 3 second
    // limit after that bounds it from above. Silence after an "off" report also ends in the
    // timed-out status.
    QTest::qWait(9000);
    QCOMPARE(int(generator.status()), int(GeneratorStatus::Status::STATUS_NONE));
    QTRY_COMPARE_WITH_TIMEOUT(int(generator.status()), int(GeneratorStatus::Status::STATUS_TIMEDOUT), 3000);
    QCOMPARE(generator.statusString(), QStringLiteral("Error"));
    QVERIFY(generator.hasFault());
    // The next report brings it back.
    generator.handleMessage(charging);
    QCOMPARE(int(generator.status()), int(GeneratorStatus::Status::STATUS_CHARGING));
}

// ---- autotune ----

void VehicleInstrumentsTest::autotuneProgress_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("running");
    // The rows sit on the edges of the steps: 19 still initializes and 20 is roll, 79 is still yaw
    // and 80 is the general text. 95 has a text of its own, while 99 is back to the general one.
    // 100 ends the run as a success, and anything above ends it as an error.
    QTest::newRow("0") << 0 << "Autotune: initializing" << true;
    QTest::newRow("19") << 19 << "Autotune: initializing" << true;
    QTest::newRow("20") << 20 << "Autotune: roll" << true;
    QTest::newRow("40") << 40 << "Autotune: pitch" << true;
    QTest::newRow("60") << 60 << "Autotune: yaw" << true;
    QTest::newRow("79") << 79 << "Autotune: yaw" << true;
    QTest::newRow("80") << 80 << "Autotune: in progress" << true;
    QTest::newRow("95") << 95 << "Wait for disarm" << true;
    QTest::newRow("99") << 99 << "Autotune: in progress" << true;
    QTest::newRow("100") << 100 << "Autotune: Success" << false;
    QTest::newRow("101") << 101 << "Autotune: Unknown error" << false;
    QTest::newRow("255") << 255 << "Autotune: Unknown error" << false;
}

void VehicleInstrumentsTest::autotuneProgress()
{
    QFETCH(int, progress);
    QFETCH(QString, status);
    QFETCH(bool, running);
    Autotune* autotune = _vehicle->autotune();
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: Not performed"));
    autotune->autotuneRequest();
    QVERIFY(autotune->autotuneInProgress());
    QCOMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: In progress"));
    // The vehicle's result signal is emitted by hand in place of an answer from the link, so the
    // progress value can be chosen freely, even beyond 100.
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_IN_PROGRESS, false, progress);
    QCOMPARE(autotune->autotuneStatus(), status);
    QCOMPARE(autotune->autotuneInProgress(), running);
    // The fraction is not limited to 1: a progress of 255 reads as 2.55.
    QCOMPARE(autotune->autotuneProgress(), progress / 100.0f);
    QCOMPARE(autotune->autotuneEnabled(), running);     // on the ground
}

void VehicleInstrumentsTest::autotuneDisarmMessageOncePerRun()
{
    Autotune* autotune = _vehicle->autotune();
    const QString landAndDisarm = QStringLiteral("Land and disarm the vehicle in order to apply the parameters.");
    // Counts a message only if both its text and its warning type match. Each comparison yields a
    // bool, which adds 0 or 1.
    auto shown = [this, &landAndDisarm]() {
        int count = 0;
        for (const auto& message : qAsConst(_f->host.messages)) {
            count += message.text == landAndDisarm && message.type == VehicleHost::MessageWarning;
        }
        return count;
    };
    autotune->autotuneRequest();
    // The result is "accepted" although the run is not over: the progress decides, so 95 keeps it
    // going. The second emit repeats the same step and must not warn the user again.
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 95);
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 95);
    QCOMPARE(shown(), 1);
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 100);
    QCOMPARE(_f->host.messages.last().text, QStringLiteral("Autotune successful."));
    // A new request has to arm the warning again. The count covers both runs, so it is 2 after
    // this one.
    autotune->autotuneRequest();
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 95);
    QCOMPARE(shown(), 2);
}

void VehicleInstrumentsTest::autotuneErrorsEndRun_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("status");
    QTest::newRow("failed") << int(MAV_RESULT_FAILED) << "Autotune: Vehicle failed";
    // Failure has a text of its own, while other refusals show the number of the MAV_RESULT value:
    // 2 for denied, 3 for unsupported.
    QTest::newRow("denied") << int(MAV_RESULT_DENIED) << "Autotune: Ack error 2";
    QTest::newRow("unsupported") << int(MAV_RESULT_UNSUPPORTED) << "Autotune: Ack error 3";
}

void VehicleInstrumentsTest::autotuneErrorsEndRun()
{
    QFETCH(int, result);
    QFETCH(QString, status);
    Autotune* autotune = _vehicle->autotune();
    autotune->autotuneRequest();
    // Created after the request, so the signals of starting the run are left out and the single
    // one counted belongs to the error.
    QSignalSpy changed(autotune, &Autotune::autotuneChanged);
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT(result), false, 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(autotune->autotuneStatus(), status);
    QVERIFY(!autotune->autotuneInProgress());
}

void VehicleInstrumentsTest::autotuneIgnoresOthers()
{
    Autotune* autotune = _vehicle->autotune();
    QSignalSpy changed(autotune, &Autotune::autotuneChanged);
    // Not running.
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 100);
    autotune->autotuneRequest();
    // Cleared after the request, so the count covers just the two results below. Each of them
    // differs from a success of this run in one respect: the first in the system id, the second in
    // the command.
    changed.clear();
    // Another vehicle, another command.
    emit _vehicle->mavCommandResult(kSys + 1, 1, MAV_CMD_DO_AUTOTUNE_ENABLE, MAV_RESULT_ACCEPTED, false, 100);
    emit _vehicle->mavCommandResult(kSys, 1, MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED, false, 100);
    QCOMPARE(changed.count(), 0);
    QVERIFY(autotune->autotuneInProgress());
}

void VehicleInstrumentsTest::autotuneAgainstFakeVehicle()
{
    auto linked = _fakeLinked();
    QVERIFY(linked);
    FakeVehicle::CommandRule rule;
    rule.result = MAV_RESULT_IN_PROGRESS;
    rule.progress = 40;
    // The rule must be in place before the request, as the fake vehicle answers by the rule that
    // is set when the command reaches it.
    linked->fake.setCommandRule(MAV_CMD_DO_AUTOTUNE_ENABLE, rule);
    Autotune* autotune = linked->vehicle->autotune();
    autotune->autotuneRequest();
    QTRY_COMPARE(autotune->autotuneStatus(), QStringLiteral("Autotune: pitch"));
    // Sent again every second while the run lasts, enabling each time.
    QTRY_VERIFY_WITH_TIMEOUT(linked->fake.commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE) >= 3, 4000);
    // The fake vehicle may have received other commands since it connected, so the list is
    // filtered by command before the parameters are compared.
    for (const auto& command : linked->fake.receivedCommands()) {
        if (command.command == MAV_CMD_DO_AUTOTUNE_ENABLE) {
            QCOMPARE(command.param1, 1.0f);
            QCOMPARE(command.targetSystem, uint8_t(11));
        }
    }
    rule.result = MAV_RESULT_ACCEPTED;
    rule.progress = 100;
    // Changed in the middle of the run: one of the following repeats of the command is answered
    // with 100, and that ends the run.
    linked->fake.setCommandRule(MAV_CMD_DO_AUTOTUNE_ENABLE, rule);
    QTRY_COMPARE_WITH_TIMEOUT(autotune->autotuneStatus(), QStringLiteral("Autotune: Success"), 3000);
    // The wait of 1.5 seconds is longer than the one second between repeats, so a timer left
    // running after the success would raise the count.
    const int sent = linked->fake.commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE);
    QTest::qWait(1500);
    QCOMPARE(linked->fake.commandCount(MAV_CMD_DO_AUTOTUNE_ENABLE), sent);
}

// ---- set-up commands and counters ----

void VehicleInstrumentsTest::calibrationCommands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<float>>("params");
    // The list holds param1 to param7. Each row has one parameter that is not zero, except the
    // last, where a type beyond the table still sends the command but with nothing selected. Types
    // 3 and 10 lead to the same parameters.
    QTest::newRow("radio") << 0 << QList<float>{ 0, 0, 0, 1, 0, 0, 0 };
    QTest::newRow("gyro") << 1 << QList<float>{ 1, 0, 0, 0, 0, 0, 0 };
    QTest::newRow("mag") << 2 << QList<float>{ 0, 1, 0, 0, 0, 0, 0 };
    QTest::newRow("3") << 3 << QList<float>{ 0, 0, 0, 0, 0, 1, 0 };
    QTest::newRow("accel") << 4 << QList<float>{ 0, 0, 0, 0, 1, 0, 0 };
    QTest::newRow("level") << 5 << QList<float>{ 0, 0, 0, 0, 2, 0, 0 };
    QTest::newRow("pressure") << 6 << QList<float>{ 0, 0, 1, 0, 0, 0, 0 };
    QTest::newRow("esc") << 7 << QList<float>{ 0, 0, 0, 0, 0, 0, 1 };
    QTest::newRow("copy trims") << 8 << QList<float>{ 0, 0, 0, 2, 0, 0, 0 };
    QTest::newRow("9") << 9 << QList<float>{ 0, 0, 0, 0, 0, 0, 2 };
    QTest::newRow("10") << 10 << QList<float>{ 0, 0, 0, 0, 0, 1, 0 };
    QTest::newRow("beyond the table") << 11 << QList<float>{ 0, 0, 0, 0, 0, 0, 0 };
}

void VehicleInstrumentsTest::calibrationCommands()
{
    QFETCH(int, type);
    QFETCH(QList<float>, params);
    auto linked = _fakeLinked();
    QVERIFY(linked);
    linked->fake.setCommandRule(MAV_CMD_PREFLIGHT_CALIBRATION, FakeVehicle::CommandRule{ MAV_RESULT_ACCEPTED, true });
    // The cast turns the row's number into the enumeration unchecked, which is how type 11, beyond
    // the table, gets through to startCalibration().
    linked->vehicle->hardwareConfig()->startCalibration(VehicleHardwareConfig::StartCalibrationType(type));
    QTRY_COMPARE(linked->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    const FakeVehicle::ReceivedCommand command = linked->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
    QVERIFY(!command.commandInt);
    QCOMPARE(command.senderComponent, uint8_t(MAVLinkProtocol::kGcsComponentId));
    QCOMPARE(command.targetSystem, uint8_t(11));
    QCOMPARE(command.targetComponent, uint8_t(1));
    // MAVLink counts the confirmation field up when a command is sent again, so 0 marks a first
    // transmission.
    QCOMPARE(command.confirmation, uint8_t(0));
    // All seven parameters are compared, so a value in the wrong slot fails as well as a missing
    // one. The casts are there because a braced list accepts no narrowing conversion to float.
    const QList<float> sent{ command.param1, command.param2, command.param3, command.param4,
                             float(command.param5), float(command.param6), command.param7 };
    QCOMPARE(sent, params);
    // Sent once, never repeated for want of an answer.
    QTest::qWait(3500);
    QCOMPARE(linked->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
}

void VehicleInstrumentsTest::queuedSetupCommands()
{
    auto linked = _fakeLinked();
    QVERIFY(linked);
    VehicleHardwareConfig* config = linked->vehicle->hardwareConfig();
    // Each goes through the queue and is answered; the next one waits for that answer
    // (the queue holds one command of a kind at a time).
    QSignalSpy results(linked->vehicle, &Vehicle::mavCommandResult);
    // Counts the acknowledged results for one command. In the recorded signal, argument 2 is the
    // command and argument 3 the result.
    auto accepted = [&results](MAV_CMD command) {
        int count = 0;
        for (const QList<QVariant>& result : qAsConst(results)) {
            count += result.at(2).value<MAV_CMD>() == command && result.at(3).value<MAV_RESULT>() == MAV_RESULT_ACCEPTED;
        }
        return count;
    };
    config->startBusConfig(VehicleHardwareConfig::BusConfigStart);
    QTRY_COMPARE(linked->fake.commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 1);
    QCOMPARE(linked->fake.lastCommand(MAV_CMD_PREFLIGHT_UAVCAN).param1, 1.0f);
    // The fake vehicle having received the command is not enough. Its answer must be back as well,
    // or the cancel below, which uses the same command, would meet an entry still waiting in the
    // queue.
    QTRY_COMPARE(accepted(MAV_CMD_PREFLIGHT_UAVCAN), 1);
    config->startBusConfig(VehicleHardwareConfig::BusConfigCancel);
    QTRY_COMPARE(linked->fake.commandCount(MAV_CMD_PREFLIGHT_UAVCAN), 2);
    QCOMPARE(linked->fake.lastCommand(MAV_CMD_PREFLIGHT_UAVCAN).param1, 0.0f);
    // A different command from the one before, so it can be queued without waiting for the answer
    // to the cancel.
    config->pairRX(0, 2);
    QTRY_COMPARE(linked->fake.commandCount(MAV_CMD_START_RX_PAIR), 1);
    QCOMPARE(linked->fake.lastCommand(MAV_CMD_START_RX_PAIR).param1, 0.0f);
    QCOMPARE(linked->fake.lastCommand(MAV_CMD_START_RX_PAIR).param2, 2.0f);
    config->stopCalibration();
    QTRY_COMPARE(linked->fake.commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    // Stopping has no command of its own: it is the calibration command with nothing selected.
    const FakeVehicle::ReceivedCommand stop = linked->fake.lastCommand(MAV_CMD_PREFLIGHT_CALIBRATION);
    QCOMPARE(stop.param1 + stop.param2 + stop.param3 + stop.param4 + stop.param7, 0.0f);
}

void VehicleInstrumentsTest::calibrationWithoutLinkSendsNothing()
{
    // The offline-editing vehicle has no link at all.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &_f->firmwarePluginManager);
    QVERIFY(!offline.priorityLink());
    // Must be registered before the call that logs the warning. Qt Test fails the test if the
    // expected message does not appear, so this line is the check that the call noticed the
    // missing link.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("startCalibration: no link")));
    offline.hardwareConfig()->startCalibration(VehicleHardwareConfig::CalibrationGyro);
}

void VehicleInstrumentsTest::mavlinkMonitor()
{
    VehicleMavlinkMonitor* monitor = _vehicle->mavlinkMonitor();
    QSignalSpy changed(monitor, &VehicleMavlinkMonitor::mavlinkStatusChanged);
    // The protocol reports the counts of every system through one signal, so the monitor has to
    // pick out its own by system id.
    emit _f->protocol.mavlinkMessageStatus(kSys + 1, QStringLiteral("5"), QStringLiteral("1"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(monitor->mavlinkSentCount().isEmpty());
    emit _f->protocol.mavlinkMessageStatus(kSys, QStringLiteral("1,234"), QStringLiteral("7"));
    QCOMPARE(changed.count(), 1);
    // The counts arrive as formatted text and are passed on unchanged, thousands separator
    // included.
    QCOMPARE(monitor->mavlinkSentCount(), QStringLiteral("1,234"));
    QCOMPARE(monitor->mavlinkDuplicateCount(), QStringLiteral("7"));
}

// ---- compass adapter ----

void VehicleInstrumentsTest::compassRounding_data()
{
    // Setter and property are given by name, so one test body covers them all through the
    // meta-object system.
    QTest::addColumn<QByteArray>("setter");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("shown");
    QTest::newRow("roll") << QByteArray("setRoll") << QByteArray("roll") << 12.345 << 12.3;
    // Below zero the rest is dropped toward zero as well: a wobble about zero reads 0.0.
    QTest::newRow("roll rounded toward zero") << QByteArray("setRoll") << QByteArray("roll") << -0.04 << 0.0;
    QTest::newRow("roll left") << QByteArray("setRoll") << QByteArray("roll") << -12.345 << -12.3;
    QTest::newRow("sinking") << QByteArray("setClimbRate") << QByteArray("climbRate") << -0.07 << 0.0;
    QTest::newRow("below the take-off point") << QByteArray("setAltitudeRelative") << QByteArray("altitudeRelative") << -3.47 << -3.4;
    QTest::newRow("heading") << QByteArray("setHeading") << QByteArray("heading") << 359.99 << 359.9;
    QTest::newRow("wind") << QByteArray("setWindSpeed") << QByteArray("windSpeed") << 4.27 << 4.2;
    // Altitudes keep one decimal below 10 and drop to whole numbers from 10 on: 9.97 shows 9.9,
    // but 10.7 shows 10. The distance to home keeps its decimal at any size tested, as 101.99
    // shows 101.9. Digits are cut off, not rounded.
    QTest::newRow("altitude 10") << QByteArray("setAltitudeRelative") << QByteArray("altitudeRelative") << 10.0 << 10.0;
    QTest::newRow("altitude 9.97") << QByteArray("setAltitudeAMSL") << QByteArray("altitudeAMSL") << 9.97 << 9.9;
    QTest::newRow("altitude 10.7") << QByteArray("setAltitudeAGL") << QByteArray("altitudeAGL") << 10.7 << 10.0;
    QTest::newRow("altitude 123.9") << QByteArray("setAltitudeRelative") << QByteArray("altitudeRelative") << 123.9 << 123.0;
    QTest::newRow("distance home") << QByteArray("setDistanceToHome") << QByteArray("distanceToHome") << 101.99 << 101.9;
}

void VehicleInstrumentsTest::compassRounding()
{
    QFETCH(QByteArray, setter);
    QFETCH(QByteArray, property);
    QFETCH(double, value);
    QFETCH(double, shown);
    CompassUiAdapter adapter(nullptr);
    // The name and the argument type are resolved at run time. invokeMethod returns false when no
    // such method can be called, and QVERIFY turns that into a failure.
    QVERIFY(QMetaObject::invokeMethod(&adapter, setter.constData(), Q_ARG(QVariant, QVariant(value))));
    // An absolute tolerance is used because some rows expect 0.0, where Qt's relative comparison
    // of doubles leaves no room for a small difference.
    QVERIFY(qAbs(adapter.property(property.constData()).toDouble() - shown) < 1e-9);
    // Text that is no number changes nothing.
    QVERIFY(QMetaObject::invokeMethod(&adapter, setter.constData(), Q_ARG(QVariant, QVariant(QStringLiteral("high")))));
    QVERIFY(qAbs(adapter.property(property.constData()).toDouble() - shown) < 1e-9);
}

void VehicleInstrumentsTest::compassBatchesChanges()
{
    CompassUiAdapter adapter(nullptr);
    QSignalSpy roll(&adapter, &CompassUiAdapter::rollChanged);
    QSignalSpy altitude(&adapter, &CompassUiAdapter::altitudeChanged);
    for (int i = 0; i < 20; ++i) {
        adapter.setRoll(i * 0.5);
    }
    // No event loop has run since the setters, so the twenty changes are still waiting to be
    // announced as one.
    QCOMPARE(roll.count(), 0);
    QTRY_COMPARE(roll.count(), 1);
    // Leaves time for further batches: with nothing new set, none may signal the roll again, and
    // the altitude was not touched at all.
    QTest::qWait(400);
    QCOMPARE(roll.count(), 1);
    QCOMPARE(altitude.count(), 0);
    // The last value set is 19 × 0.5 = 9.5, so the batch ends on the newest value and not on the
    // first.
    QCOMPARE(adapter.roll(), 9.5);
}

void VehicleInstrumentsTest::compassFovDirection_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("gimbalYaw");
    QTest::addColumn<int>("fov");
    // The direction is heading plus gimbal yaw, wrapped at the top only: 350 + 20 = 370 becomes
    // 10, while 10 - 30 stays -20 and is not turned into 340.
    QTest::newRow("past north") << 350.0 << 20.0 << 10;
    QTest::newRow("negative") << 10.0 << -30.0 << -20;
    QTest::newRow("ahead") << 90.0 << 0.0 << 90;
}

void VehicleInstrumentsTest::compassFovDirection()
{
    QFETCH(double, heading);
    QFETCH(double, gimbalYaw);
    QFETCH(int, fov);
    CompassUiAdapter adapter(nullptr);
    QSignalSpy changed(&adapter, &CompassUiAdapter::fovDirectionChanged);
    adapter.setHeading(heading);
    adapter.setGimbalYaw(gimbalYaw);
    // Heading and gimbal yaw both feed the direction, yet setting them one after the other gives a
    // single signal, as both fall into one batch.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(adapter.fovDirection(), fov);
}

void VehicleInstrumentsTest::compassDistanceSensor()
{
    // Without the station's settings the units are feet.
    CompassUiAdapter adapter(nullptr);
    QVERIFY(!adapter.showDistanceSensorMeter());
    QCOMPARE(adapter.currDistanceSensor(), QStringLiteral("0.0"));
    // 150 cm are 4.92 feet, cut to 4.9. The getter gives the new text at once, while the signal
    // for it comes later with the batch, early enough for the spies created below.
    adapter.setCurrDistanceSensor(150);     // centimetres
    QCOMPARE(adapter.currDistanceSensor(), QStringLiteral("4.9"));
    QSignalSpy valid(&adapter, &CompassUiAdapter::distanceSensorValidChanged);
    QSignalSpy readOut(&adapter, &CompassUiAdapter::currDistanceSensorChanged);
    QTRY_COMPARE(readOut.count(), 1);
    adapter.setMaxDistanceSensor(4000);
    // 4000 cm are 131.2 feet, held as the whole number 131. The text for "beyond range" is one
    // less than that: 130+ here, and 64+ for 2000 cm, which are 65.6 feet.
    QCOMPARE(adapter.maxDistanceSensor(), 131u);
    // A quality of 5 makes the reading invalid and 6 makes it valid again. The validity signal is
    // sent at once, unlike the read-out's, which is why it is compared without waiting.
    adapter.setDistanceSensorQualitySignal(5);
    QCOMPARE(valid.count(), 1);
    QCOMPARE(adapter.currDistanceSensor(), QStringLiteral("130+"));
    // The read-out's change is told with the next batch, though the distance is the same.
    QTRY_COMPARE(readOut.count(), 2);
    adapter.setDistanceSensorQualitySignal(6);
    QCOMPARE(valid.count(), 2);
    QCOMPARE(adapter.currDistanceSensor(), QStringLiteral("4.9"));
    QTRY_COMPARE(readOut.count(), 3);
    // A new range changes the "beyond range" read-out too.
    adapter.setDistanceSensorQualitySignal(0);
    QTRY_COMPARE(readOut.count(), 4);
    adapter.setMaxDistanceSensor(2000);
    QCOMPARE(adapter.currDistanceSensor(), QStringLiteral("64+"));
    QTRY_COMPARE(readOut.count(), 5);
    // Makes the sensor valid first, so that the next call has something to change. 261 - 256 = 5,
    // and 5 is invalid.
    adapter.setDistanceSensorQualitySignal(6);
    // The quality is a byte: 261 reads as 5.
    adapter.setDistanceSensorQualitySignal(261);
    QVERIFY(!adapter.distanceSensorValid());
}

void VehicleInstrumentsTest::compassFollowsVehicle()
{
    CompassUiAdapter* adapter = _vehicle->compassUiAdapter();
    QVERIFY(adapter);
    QSignalSpy roll(adapter, &CompassUiAdapter::rollChanged);
    mavlink_message_t m;
    // ATTITUDE carries radians, so 12.34 degrees are converted here. The adapter shows 12.3 after
    // cutting to one decimal.
    mavlink_msg_attitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, float(12.34 * M_PI / 180), 0, 0, 0, 0, 0);
    // Attitude is taken at most every 100 ms.
    QTest::qWait(150);
    _deliver(m);
    QTRY_VERIFY(roll.count() >= 1);
    QVERIFY(qAbs(adapter->roll() - 12.3) < 0.05);
    // The offline-editing vehicle has none.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &_f->firmwarePluginManager);
    // The pointer is null for such a vehicle, so users of the adapter have to check it.
    QVERIFY(!offline.compassUiAdapter());
}

// The adapter starts from the values the vehicle holds when it is bound: a height above
// sea level the vehicle has not told yet is unknown, not 0; the distance sensor's read-out
// keeps its first state until the sensor reports.
void VehicleInstrumentsTest::compassStartsFromTheVehiclesValues()
{
    CompassUiAdapter* adapter = _vehicle->compassUiAdapter();
    QVERIFY(adapter);
    QVERIFY(qIsNaN(_vehicle->altitudeAMSL()->rawValue().toDouble()));
    QVERIFY(qIsNaN(adapter->altitudeAMSL()));
    QVERIFY(adapter->distanceSensorValid());
    QCOMPARE(adapter->currDistanceSensor(), QStringLiteral("0.0"));

    QSignalSpy altitude(adapter, &CompassUiAdapter::altitudeChanged);
    mavlink_message_t m;
    // The altitudes are in millimetres: 488730 is 488.73 m above sea level and 12340 is 12.34 m
    // above home. Both are at least 10, so the adapter cuts them to the whole numbers 488 and 12.
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 1000, 473977000, 85456000, 488730, 12340, 0, 0, 0, 0);
    _deliver(m);
    // Waits for both conditions, because a change signal alone could come from another altitude
    // while this one is still unknown.
    QTRY_VERIFY(altitude.count() >= 1 && !qIsNaN(adapter->altitudeAMSL()));
    QCOMPARE(adapter->altitudeAMSL(), 488.0);
    QCOMPARE(adapter->altitudeRelative(), 12.0);
}

void VehicleInstrumentsTest::compassFollowsGimbal()
{
    CompassUiAdapter* adapter = _vehicle->compassUiAdapter();
    QVERIFY(adapter);
    // Both spies are set before the message, since a new gimbal yaw has to announce the viewing
    // direction along with itself.
    QSignalSpy gimbalYaw(adapter, &CompassUiAdapter::gimbalYawChanged);
    QSignalSpy fov(adapter, &CompassUiAdapter::fovDirectionChanged);
    // A gimbal that reports its orientation the older way: pointing 20.27 degrees right.
    mavlink_message_t m;
    mavlink_msg_mount_orientation_pack_chan(kSys, MAV_COMP_ID_GIMBAL, MAVLINK_COMM_0, &m, 1000, 0, 0, 20.27f, 20.27f);
    _deliver(m);
    QTRY_VERIFY(gimbalYaw.count() >= 1);
    QVERIFY(qAbs(adapter->gimbalYaw() - 20.2) < 0.01);
    QVERIFY(fov.count() >= 1);
    // No heading is sent in this test, so the direction equals the gimbal's yaw, reduced to a
    // whole degree.
    QCOMPARE(adapter->fovDirection(), 20);
}

// Starts a core application without a GUI. That is enough here, as QImage needs no window system,
// and the event loop still drives timers and waits. The include after it brings in the generated
// meta-object code, which a Q_OBJECT class defined in a source file needs.
QTEST_GUILESS_MAIN(VehicleInstrumentsTest)
#include "tst_VehicleInstruments.moc"
