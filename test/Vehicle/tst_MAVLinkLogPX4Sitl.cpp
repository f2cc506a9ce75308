// Flight-log streaming against the PX4 autopilot kit (../shared/px4-sitl): the flight-log
// manager asks the autopilot to stream its log (LOGGING_START to the logger component),
// writes the acknowledged and plain blocks back into a ULog file, stops the stream and
// hands the file over; the file is then read back as a ULog, message by message. Where
// the autopilot refuses the start command the test says so and skips. The autopilot's
// own stream, started on its autopilot component, is rebuilt by the log processor and
// read back the same way. Each case runs itself again in a network namespace of its own
// and skips without the kit.

#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "MAVLinkLogManager.h"
#include "Px4Kit.h"

namespace {
// What reading a ULog file message by message found.
struct ULogReading {
    QString error;              // empty when the file reads as a ULog
    int formats = 0;            // 'F'
    int subscriptions = 0;      // 'A'
    int dataMessages = 0;       // 'D'
    int infoMessages = 0;       // 'I' and 'M'
    int parameters = 0;         // 'P'
    int dropouts = 0;           // 'O'
    QSet<QString> topics;       // the subscribed message names
};

// Reads the file header, the definitions and the data: every message lies whole inside
// the file, has a known type, every subscription names a defined format and every data
// message a subscribed id.
ULogReading readULog(const QByteArray& log)
{
    ULogReading r;
    static const QByteArray magic("ULog\x01\x12\x35", 7);
    if (log.size() < 16 || !log.startsWith(magic)) {
        r.error = QStringLiteral("no ULog file header");
        return r;
    }
    QSet<QString> formatNames;
    QSet<quint16> subscribed;
    bool first = true;
    int at = 16;
    while (at < log.size()) {
        if (at + 3 > log.size()) {
            r.error = QStringLiteral("message header cut at byte %1").arg(at);
            return r;
        }
        const int size = quint8(log[at]) | (quint8(log[at + 1]) << 8);
        const char type = log[at + 2];
        const QByteArray body = log.mid(at + 3, size);
        if (body.size() != size) {
            r.error = QStringLiteral("message of type %1 at byte %2 runs past the end").arg(QChar(type)).arg(at);
            return r;
        }
        // The flag bits come first in a file of this version.
        if (first && type != 'B') {
            r.error = QStringLiteral("first message is %1, not the flag bits").arg(QChar(type));
            return r;
        }
        first = false;
        switch (type) {
        case 'B':
            if (size < 40) {
                r.error = QStringLiteral("short flag bits");
                return r;
            }
            break;
        case 'F': {
            const int colon = body.indexOf(':');
            if (colon <= 0) {
                r.error = QStringLiteral("format without a name at byte %1").arg(at);
                return r;
            }
            formatNames.insert(QString::fromLatin1(body.left(colon)));
            r.formats++;
            break;
        }
        case 'A': {
            if (size < 4) {
                r.error = QStringLiteral("short subscription");
                return r;
            }
            const QString name = QString::fromLatin1(body.mid(3));
            if (!formatNames.contains(name)) {
                r.error = QStringLiteral("subscription to %1 without its format").arg(name);
                return r;
            }
            subscribed.insert(quint16(quint8(body[1]) | (quint8(body[2]) << 8)));
            r.topics.insert(name);
            r.subscriptions++;
            break;
        }
        case 'D': {
            if (size < 2) {
                r.error = QStringLiteral("short data message");
                return r;
            }
            const quint16 id = quint16(quint8(body[0]) | (quint8(body[1]) << 8));
            if (!subscribed.contains(id)) {
                r.error = QStringLiteral("data for id %1 nobody subscribed at byte %2").arg(id).arg(at);
                return r;
            }
            r.dataMessages++;
            break;
        }
        case 'I':
        case 'M':
            r.infoMessages++;
            break;
        case 'P':
        case 'Q':
            r.parameters++;
            break;
        case 'O':
            r.dropouts++;
            break;
        case 'R':
        case 'L':
        case 'C':
        case 'S':
            break;
        default:
            r.error = QStringLiteral("unknown message type 0x%1 at byte %2").arg(quint8(type), 2, 16, QLatin1Char('0')).arg(at);
            return r;
        }
        at += 3 + size;
    }
    return r;
}
} // namespace

class MAVLinkLogPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void managerStreamsULog();
    void rebuiltStreamIsULog();

private:
    static Vehicle* _connect(VehicleFixture& f, const Px4Kit& kit);
    static void _checkULog(const QByteArray& log);
};

void MAVLinkLogPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
}

Vehicle* MAVLinkLogPX4SitlTest::_connect(VehicleFixture& f, const Px4Kit& kit)
{
    if (!f.listenForAutopilot()) {
        return nullptr;
    }
    return f.waitForVehicle(kit.systemId(), 15000);
}

// The file reads as a ULog with the autopilot's definitions, parameters and data.
void MAVLinkLogPX4SitlTest::_checkULog(const QByteArray& log)
{
    const ULogReading reading = readULog(log);
    qInfo() << "bytes:" << log.size() << "formats:" << reading.formats << "subscriptions:" << reading.subscriptions
            << "data:" << reading.dataMessages << "info:" << reading.infoMessages << "parameters:" << reading.parameters
            << "dropouts:" << reading.dropouts;
    QVERIFY2(reading.error.isEmpty(), qPrintable(reading.error));
    QVERIFY(reading.formats > 10);
    QVERIFY(reading.subscriptions > 5);
    QVERIFY(reading.parameters > 100);
    QVERIFY(reading.dataMessages > 100);
    QVERIFY2(reading.topics.contains(QStringLiteral("vehicle_status")), qPrintable(QStringList(reading.topics.values()).join(' ')));
}

void MAVLinkLogPX4SitlTest::managerStreamsULog()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    QTemporaryDir work;
    QTemporaryDir logs;
    Px4Kit kit(work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    VehicleFixture f;
    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setEnableAutoUpload(false);
    manager.setEnableAutoStart(false);
    manager.setServices(logs.path(), false, &f.manager, &f.protocol);
    Vehicle* vehicle = _connect(f, kit);
    QVERIFY(vehicle);
    WAIT_UNTIL(manager.canStartLog(), 10000);
    QVERIFY2(manager.canStartLog(), "the log manager does not follow the autopilot");

    // The outcome as the manager learns it, and the answer as it comes on the link.
    int startResult = -1;
    connect(vehicle, &Vehicle::mavCommandResult, this,
            [&startResult](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
                if (command == MAV_CMD_LOGGING_START) {
                    startResult = noResponse ? -2 : int(result);
                }
            });
    int ackResult = -1;
    int ackComponent = -1;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface*, const mavlink_message_t& message) {
        if (message.msgid == MAVLINK_MSG_ID_COMMAND_ACK) {
            mavlink_command_ack_t ack;
            mavlink_msg_command_ack_decode(&message, &ack);
            if (ack.command == MAV_CMD_LOGGING_START) {
                ackResult = ack.result;
                ackComponent = message.compid;
            }
        }
    });
    QSignalSpy closed(&manager, &MAVLinkLogManager::logFileClosed);
    manager.startLogging();
    QVERIFY(manager.logRunning());
    QCOMPARE(manager.logFiles()->count(), 1);
    auto* entry = manager.logFiles()->value<MAVLinkLogFiles*>(0);
    WAIT_UNTIL(startResult != -1 || entry->size() > 0, 15000);
    if (startResult != -1 && startResult != MAV_RESULT_ACCEPTED) {
        // The refused log is discarded with its file.
        QVERIFY(!manager.logRunning());
        QCOMPARE(manager.logFiles()->count(), 0);
        QCOMPARE(QDir(logs.path()).entryList(QDir::Files).count(), 0);
        f.linkManager.disconnectAll();
        QTest::qWait(300);
        QSKIP(qPrintable(QStringLiteral("The autopilot does not accept LOGGING_START addressed to the logger component %1: "
                                        "COMMAND_ACK result %2 from component %3, the manager saw %4; no log is streamed")
                             .arg(Vehicle::kMavlinkLogComponentId).arg(ackResult).arg(ackComponent)
                             .arg(startResult == -2 ? QStringLiteral("no answer") : QStringLiteral("result %1").arg(startResult))));
    }
    // The definitions, then a few seconds of data.
    WAIT_UNTIL(entry->size() > 200 * 1024, 30000);
    QTest::qWait(3000);
    QVERIFY2(entry->size() > 16, "nothing was streamed");
    manager.stopLogging();
    QVERIFY(!manager.logRunning());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!entry->writing());

    QFile file(closed.at(0).at(0).toString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    QCOMPARE(uint(log.size()), entry->size());
    _checkULog(log);
    f.linkManager.disconnectAll();
    QTest::qWait(300);
}

// The autopilot's stream (started on its autopilot component, which it accepts) through
// the vehicle's block hand-on and acknowledgements into the log processor's rebuild.
void MAVLinkLogPX4SitlTest::rebuiltStreamIsULog()
{
    PX4KIT_IN_OWN_NAMESPACE(300000);

    QTemporaryDir work;
    QTemporaryDir logs;
    Px4Kit kit(work.path());
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));

    VehicleFixture f;
    Vehicle* vehicle = _connect(f, kit);
    QVERIFY(vehicle);
    MAVLinkLogManager manager(nullptr, nullptr);
    manager.setServices(logs.path(), false, nullptr, nullptr);
    MAVLinkLogProcessor processor;
    QVERIFY(processor.create(&manager, logs.path(), static_cast<uint8_t>(vehicle->id())));
    int blocks = 0;
    int acked = 0;
    bool writeFailed = false;
    connect(vehicle, &Vehicle::mavlinkLogData, this,
            [&](Vehicle*, uint8_t, uint8_t, uint16_t sequence, uint8_t firstMessage, QByteArray data, bool isAcked) {
                blocks++;
                acked += isAcked ? 1 : 0;
                writeFailed |= !processor.processStreamData(sequence, firstMessage, data);
            });
    int startResult = -1;
    connect(vehicle, &Vehicle::mavCommandResult, this, [&startResult](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse, int) {
        if (command == MAV_CMD_LOGGING_START) {
            startResult = noResponse ? -2 : int(result);
        }
    });
    MAVLinkProtocol::CommandPayload start(vehicle->id(), MAV_COMP_ID_AUTOPILOT1, vehicle->priorityLink(), MAV_CMD_LOGGING_START, 1);
    vehicle->sendMavCommand(start);
    WAIT_UNTIL(startResult != -1, 10000);
    QCOMPARE(startResult, int(MAV_RESULT_ACCEPTED));
    WAIT_UNTIL(processor.written() > 200 * 1024, 30000);
    QTest::qWait(3000);
    MAVLinkProtocol::CommandPayload stop(vehicle->id(), MAV_COMP_ID_AUTOPILOT1, vehicle->priorityLink(), MAV_CMD_LOGGING_STOP, 1);
    vehicle->sendMavCommand(stop);
    QTest::qWait(500);
    processor.close();
    qInfo() << "blocks:" << blocks << "acknowledged:" << acked;
    QVERIFY(!writeFailed);
    // The definitions come acknowledged, the data plain.
    QVERIFY(acked > 0);
    QVERIFY(blocks > acked);

    QFile file(processor.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    QCOMPARE(uint(log.size()), processor.written());
    _checkULog(log);
    delete processor.record();
    f.linkManager.disconnectAll();
    QTest::qWait(300);
}

QTEST_GUILESS_MAIN(MAVLinkLogPX4SitlTest)
#include "tst_MAVLinkLogPX4Sitl.moc"
