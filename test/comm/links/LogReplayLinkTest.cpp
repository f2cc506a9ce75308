#include "FakeVehicle.h"
#include "LinkManager.h"
#include "LogReplayLink.h"
#include "MAVLinkProtocol.h"
#include "TestLinkHost.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// Telemetry logs played back through the link manager and the protocol service.
class LogReplayLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondsToHMS_data();
    void secondsToHMS();
    void timestampByteOrder_data();
    void timestampByteOrder();
    void playsAtRecordedPace();
    void fasterPlayback();
    void littleEndianLog();
    void spanPastTheSecondsCounter();
    void corruptOrEmpty_data();
    void corruptOrEmpty();
    void corruptLogsLeaveNoChannelReserved();
    void badPacketSkipped();
    void playAgainAfterEnd();
    void movePlayhead_data();
    void movePlayhead();
    void movePlayheadUnevenLog();
    void movePlayheadOverAStretchWithoutPackets_data();
    void movePlayheadOverAStretchWithoutPackets();
    void speedWhilePausedOnlyStored();
    void decreasingTimestamps();
    void refusedWhileVehicleActive();
    void writesDropped();
    void controllerSpeedUnchanged();
    void storedConfigurationLoads();

private:
    struct Record {
        quint64 timestampUs;
        mavlink_message_t message;
    };
    static mavlink_message_t heartbeat(uint8_t seq);
    static QByteArray tlog(const QList<Record>& records, bool littleEndian = false);
    QString writeLog(const QByteArray& bytes, const QString& name = QStringLiteral("flight.tlog"));
    LogReplayLink* startReplay(const QString& path, LogReplayLinkController* controller = nullptr);

    QTemporaryDir       _dir;
    TestLinkHost*       _host = nullptr;
    MAVLinkProtocol*    _protocol = nullptr;
    LinkManager*        _manager = nullptr;
};

void LogReplayLinkTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("LogReplayLinkTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    qputenv("TMPDIR", QFile::encodeName(_dir.path()));
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
}

void LogReplayLinkTest::init()
{
    _host = new TestLinkHost;
    _host->unitTestMode = true;
    _protocol = new MAVLinkProtocol(nullptr, nullptr);
    _manager = new LinkManager(nullptr, nullptr);
    _manager->setMavlinkProtocol(_protocol);
    _manager->setToolbox(nullptr);
}

void LogReplayLinkTest::cleanup()
{
    _manager->disconnectAll();
    QTest::qWait(50);
    delete _manager;
    delete _protocol;
    delete _host;
}

mavlink_message_t LogReplayLinkTest::heartbeat(uint8_t seq)
{
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, seq, MAV_STATE_ACTIVE);
    FakeVehicle::finalize(m, 1, 1, seq, false);
    return m;
}

QByteArray LogReplayLinkTest::tlog(const QList<Record>& records, bool littleEndian)
{
    QByteArray out;
    for (const Record& r : records) {
        uchar stamp[8];
        if (littleEndian) {
            qToLittleEndian<quint64>(r.timestampUs, stamp);
        } else {
            qToBigEndian<quint64>(r.timestampUs, stamp);
        }
        out.append(reinterpret_cast<const char*>(stamp), 8);
        out.append(FakeVehicle::frame(r.message));
    }
    return out;
}

QString LogReplayLinkTest::writeLog(const QByteArray& bytes, const QString& name)
{
    const QString path = _dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

LogReplayLink* LogReplayLinkTest::startReplay(const QString& path, LogReplayLinkController* controller)
{
    LogReplayLink* link = _manager->startLogReplay(path);
    if (link && controller) {
        controller->setLink(link);
    }
    return link;
}

static uint32_t customMode(const QList<QVariant>& messageReceivedArgs)
{
    const mavlink_message_t m = messageReceivedArgs.at(1).value<mavlink_message_t>();
    return mavlink_msg_heartbeat_get_custom_mode(&m);
}

// A log starting now, one heartbeat every gapMsecs.
static QList<quint64> stamps(int count, int gapMsecs, quint64 start = 1700000000000000ull)
{
    QList<quint64> out;
    for (int i = 0; i < count; i++) {
        out << start + quint64(i) * quint64(gapMsecs) * 1000ull;
    }
    return out;
}

void LogReplayLinkTest::secondsToHMS_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00m:00s";
    QTest::newRow("12") << 12 << "00m:12s";
    QTest::newRow("3599") << 3599 << "59m:59s";
    QTest::newRow("3600") << 3600 << "01h:00m:00s";
    QTest::newRow("3725") << 3725 << "01h:02m:05s";
}

void LogReplayLinkTest::secondsToHMS()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(LogReplayLinkController::_secondsToHMS(seconds), text);
}

void LogReplayLinkTest::timestampByteOrder_data()
{
    QTest::addColumn<quint64>("stamp");
    QTest::newRow("now") << quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;
    // A station whose clock ran a day ahead still reads its own big-endian stamps.
    QTest::newRow("a day ahead") << (quint64(QDateTime::currentMSecsSinceEpoch()) + 86400000ull) * 1000;
    QTest::newRow("1970") << quint64(123456789);
    QTest::newRow("2001") << quint64(1000000000000000ull);
}

void LogReplayLinkTest::timestampByteOrder()
{
    QFETCH(quint64, stamp);
    uchar be[8], le[8];
    qToBigEndian(stamp, be);
    qToLittleEndian(stamp, le);
    QCOMPARE(LogReplayLink::parseTimestamp(QByteArray(reinterpret_cast<char*>(be), 8)), stamp);
    QCOMPARE(LogReplayLink::parseTimestamp(QByteArray(reinterpret_cast<char*>(le), 8)), stamp);
    QCOMPARE(LogReplayLink::parseTimestamp(QByteArray(reinterpret_cast<char*>(be), 7)), quint64(0));
}

void LogReplayLinkTest::playsAtRecordedPace()
{
    const QList<quint64> t = stamps(2, 1000);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    LogReplayLinkController controller;
    QSignalSpy total(&controller, &LogReplayLinkController::totalTimeChanged);
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    QElapsedTimer clock;
    clock.start();
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QCOMPARE(link->getName(), QStringLiteral("flight.tlog"));
    QSignalSpy stats(link, &LogReplayLink::logFileStats);
    QSignalSpy paused(link, &LogReplayLink::playbackPaused);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    QTRY_COMPARE(messages.count(), 1);
    QTRY_VERIFY(controller.isPlaying());
    QVERIFY(total.count() >= 1);
    QCOMPARE(controller.totalTime(), QStringLiteral("00m:01s"));
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 5000);
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(atEnd.count(), 1);
    QCOMPARE(paused.count(), 1);
    QTRY_VERIFY(!controller.isPlaying());
    QCOMPARE(controller.percentComplete(), 100.0);
    QVERIFY(stats.count() <= 1);
    // The replayed packets are the recorded ones.
    const mavlink_message_t second = messages.at(1).at(1).value<mavlink_message_t>();
    QCOMPARE(second.msgid, uint32_t(MAVLINK_MSG_ID_HEARTBEAT));
    QCOMPARE(mavlink_msg_heartbeat_get_custom_mode(&second), uint32_t(1));
}

void LogReplayLinkTest::fasterPlayback()
{
    const QList<quint64> t = stamps(2, 3000);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QTRY_COMPARE(messages.count(), 1);
    QElapsedTimer clock;
    clock.start();
    controller.setPlaybackSpeed(5);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 5000);
    // Due 600 ms after the change at five times the pace, far before the three seconds
    // the log took.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

void LogReplayLinkTest::littleEndianLog()
{
    const QList<quint64> t = stamps(3, 1000);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) }, { t[2], heartbeat(2) } }, true));
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    QVERIFY(startReplay(path, &controller));
    QTRY_COMPARE(controller.totalTime(), QStringLiteral("00m:02s"));
    QTRY_COMPARE(messages.count(), 1);
    controller.setPlaybackSpeed(5);
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 5000);
}

// Time stamps a century apart (a damaged log): the total time reads the longest span the
// counters hold, never a negative one.
void LogReplayLinkTest::spanPastTheSecondsCounter()
{
    const quint64 start = 1700000000000000ull;
    const quint64 end = start + 3000000000ull * 1000000ull;
    const QString path = writeLog(tlog({ { start, heartbeat(0) }, { end, heartbeat(1) } }));
    LogReplayLinkController controller;
    QVERIFY(startReplay(path, &controller));
    QTRY_COMPARE(controller.totalTime(), QStringLiteral("596523h:14m:07s"));
}

void LogReplayLinkTest::corruptOrEmpty_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QList<quint64> t = stamps(2, 1000);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one record") << tlog({ { t[0], heartbeat(0) } });
    QTest::newRow("garbage") << QByteArray(500, 'x');
    // Time stamps that run backwards from the first to the last.
    QTest::newRow("end before start") << tlog({ { t[1], heartbeat(0) }, { t[0], heartbeat(1) } });
}

void LogReplayLinkTest::corruptOrEmpty()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeLog(bytes, QStringLiteral("bad.tlog"));
    auto* config = new LogReplayLinkConfiguration(QStringLiteral("bad"));
    config->setLogFilename(path);
    QSharedPointer<LinkConfiguration> shared = _manager->addConfiguration(config);
    LinkInterface* link = _manager->createConnectedLink(shared);
    QVERIFY(link);
    QTRY_COMPARE(_host->criticalMessages.count(), 1);
    QVERIFY2(_host->criticalMessages.first().contains(QStringLiteral("The log file '%1' is corrupt or empty.").arg(path)),
             qPrintable(_host->criticalMessages.first()));
    QVERIFY(!link->isConnected());

    const QString missing = _dir.filePath(QStringLiteral("missing.tlog"));
    QVERIFY(_manager->startLogReplay(missing));
    QTRY_COMPARE(_host->criticalMessages.count(), 2);
    QVERIFY(_host->criticalMessages.last().contains(QStringLiteral("Unable to open log file: '%1'").arg(missing)));
}

// Each replay reads its file through a MAVLink channel of its own, and there are only 15
// for every link. A log that does not load gives its channel back: an operator who opens
// more corrupt logs than that can still replay a good one, and connect other links.
void LogReplayLinkTest::corruptLogsLeaveNoChannelReserved()
{
    const QString bad = writeLog(QByteArray(500, 'x'), QStringLiteral("bad.tlog"));
    for (int i = 0; i < 2 * MAVLINK_COMM_NUM_BUFFERS; i++) {
        const int errors = _host->criticalMessages.count();
        LogReplayLink* link = startReplay(bad);
        QVERIFY2(link, qPrintable(QStringLiteral("replay %1 not started").arg(i)));
        QTRY_COMPARE(_host->criticalMessages.count(), errors + 1);
        QVERIFY(_host->criticalMessages.last().contains(QStringLiteral("is corrupt or empty")));
        QTRY_VERIFY(link->isFinished());
        // The replay bar goes with the failed link.
        _manager->disconnectLink(link);
        QTRY_VERIFY(_manager->links().isEmpty());
    }
    const QList<quint64> t = stamps(2, 10);
    const QString good = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    QVERIFY(startReplay(good));
    QTRY_COMPARE(messages.count(), 2);
}

void LogReplayLinkTest::badPacketSkipped()
{
    const QList<quint64> t = stamps(3, 100);
    QByteArray bytes = tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) }, { t[2], heartbeat(2) } });
    // The second record's checksum is spoiled.
    const int recordSize = 8 + FakeVehicle::frame(heartbeat(0)).size();
    bytes[recordSize * 2 - 1] = static_cast<char>(bytes[recordSize * 2 - 1] ^ 0x5A);
    const QString path = writeLog(bytes);
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QSignalSpy received(link, &LinkInterface::bytesReceived);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    QTRY_COMPARE_WITH_TIMEOUT(atEnd.count(), 1, 5000);
    QTest::qWait(100);
    QCOMPARE(messages.count(), 2);
    QCOMPARE(customMode(messages.last()), uint32_t(2));
    // Delivered bytes start at the packet's start byte, never with a time stamp.
    for (const QList<QVariant>& args : qAsConst(received)) {
        QCOMPARE(uchar(args.at(1).toByteArray().at(0)), uchar(MAVLINK_STX));
    }
}

void LogReplayLinkTest::playAgainAfterEnd()
{
    const QList<quint64> t = stamps(2, 200);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = startReplay(path, &controller);
    QSignalSpy received(link, &LinkInterface::bytesReceived);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    QTRY_COMPARE(atEnd.count(), 1);
    QTRY_COMPARE(messages.count(), 2);
    QCOMPARE(received.count(), 2);
    controller.setIsPlaying(true);
    QTRY_COMPARE(atEnd.count(), 2);
    // The same packets again, from the first on (the receive path takes them for the
    // duplicates they are).
    QCOMPARE(received.count(), 4);
    QCOMPARE(received.at(2).at(1).toByteArray(), FakeVehicle::frame(heartbeat(0)));
    QCOMPARE(received.at(3).at(1).toByteArray(), FakeVehicle::frame(heartbeat(1)));
}

void LogReplayLinkTest::movePlayhead_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("expectedMin");
    QTest::addColumn<double>("expectedMax");
    QTest::addColumn<QString>("playhead");
    QTest::newRow("before the start") << -20.0 << 0.0 << 0.0 << "00m:00s";
    QTest::newRow("middle") << 50.0 << 40.0 << 60.0 << "00m:05s";
    // Past the last packet the position is the log's end.
    QTest::newRow("past the end") << 150.0 << 100.0 << 100.0 << "00m:10s";
}

void LogReplayLinkTest::movePlayhead()
{
    QFETCH(double, percent);
    QFETCH(double, expectedMin);
    QFETCH(double, expectedMax);
    QFETCH(QString, playhead);
    QList<Record> records;
    const QList<quint64> t = stamps(101, 100);
    for (int i = 0; i < t.count(); i++) {
        records.append({ t[i], heartbeat(static_cast<uint8_t>(i)) });
    }
    const QString path = writeLog(tlog(records));
    LogReplayLinkController controller;
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QTRY_VERIFY(controller.isPlaying());
    controller.setPercentComplete(percent);
    QTRY_VERIFY(!controller.isPlaying());
    QVERIFY2(controller.percentComplete() >= expectedMin && controller.percentComplete() <= expectedMax,
             qPrintable(QString::number(controller.percentComplete())));
    if (percent >= 0) {
        QTRY_COMPARE(controller.playheadTime(), playhead);
    }
    // Playing goes on from there.
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    controller.setIsPlaying(true);
    QTRY_VERIFY(messages.count() > 0);
    if (percent > 0 && percent <= 100) {
        const uint32_t first = customMode(messages.first());
        QVERIFY2(first >= 40 && first <= 60, qPrintable(QString::number(first)));
    }
}

void LogReplayLinkTest::movePlayheadUnevenLog()
{
    // Most of the bytes in the first second (as a parameter download), then one packet a
    // second: the middle of the time is far from the middle of the bytes.
    const quint64 start = 1700000000000000ull;
    QList<Record> records;
    for (int i = 0; i < 2000; i++) {
        records.append({ start + quint64(i) * 400, heartbeat(static_cast<uint8_t>(i)) });
    }
    for (int s = 1; s <= 100; s++) {
        records.append({ start + quint64(s) * 1000000ull, heartbeat(static_cast<uint8_t>(s)) });
    }
    const QString path = writeLog(tlog(records));
    LogReplayLinkController controller;
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QTRY_VERIFY(controller.isPlaying());
    controller.setPercentComplete(50);
    QTRY_VERIFY(!controller.isPlaying());
    QVERIFY2(qAbs(controller.percentComplete() - 50.0) <= 1.0, qPrintable(QString::number(controller.percentComplete())));
    QTRY_COMPARE(controller.playheadTime(), QStringLiteral("00m:50s"));
}

// Bytes this process has read from files so far (-1 where the system does not count them).
static qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            bool ok = false;
            const qint64 bytes = line.mid(6).trimmed().toLongLong(&ok);
            return ok ? bytes : -1;
        }
    }
    return -1;
}

void LogReplayLinkTest::movePlayheadOverAStretchWithoutPackets_data()
{
    // What fills the stretch: bytes the parser passes over (the cleared blocks of a
    // damaged file, say), or start bytes, each of which begins a packet that never
    // completes.
    QTest::addColumn<char>("filler");
    QTest::newRow("zero bytes") << char(0);
    QTest::newRow("plain bytes") << char(0x55);
    QTest::newRow("MAVLink 2 start bytes") << char(MAVLINK_STX);
    QTest::newRow("MAVLink 1 start bytes") << char(MAVLINK_STX_MAVLINK1);
}

// A log with megabytes in which no packet lies (a damaged file, a writer's garbage):
// moving the playhead still finds the first packet at or after the time asked, and does
// not read the stretch over and over on the way (the playhead moves on the caller's
// thread, the operator's).
void LogReplayLinkTest::movePlayheadOverAStretchWithoutPackets()
{
    QFETCH(char, filler);
    const QList<quint64> t = stamps(11, 1000);
    QList<Record> before;
    QList<Record> after;
    for (int i = 0; i < t.count(); i++) {
        (i <= 5 ? before : after).append({ t[i], heartbeat(static_cast<uint8_t>(i)) });
    }
    // The stretch ends in a few hundred zero bytes: a packet begun by its last start
    // bytes is over before the records after it (else it would take them in).
    const QByteArray bytes = tlog(before) + QByteArray(4 * 1024 * 1024, filler) + QByteArray(512, 0) + tlog(after);
    const QString path = writeLog(bytes);
    LogReplayLinkController controller;
    LogReplayLink* link = startReplay(path, &controller);
    QVERIFY(link);
    QTRY_VERIFY(controller.isPlaying());
    QCOMPARE(controller.totalTime(), QStringLiteral("00m:10s"));

    const qint64 readBefore = bytesReadByProcess();
    QVERIFY(readBefore >= 0);
    // The byte in the middle of the file lies in the stretch; the middle of the time
    // lies before it, 80 % of it after it.
    controller.setPercentComplete(50);
    QTRY_VERIFY(!controller.isPlaying());
    QCOMPARE(controller.percentComplete(), 50.0);
    QTRY_COMPARE(controller.playheadTime(), QStringLiteral("00m:05s"));
    controller.setPercentComplete(80);
    QCOMPARE(controller.percentComplete(), 80.0);
    QTRY_COMPARE(controller.playheadTime(), QStringLiteral("00m:08s"));
    const qint64 read = bytesReadByProcess() - readBefore;
    // Each move reads the file a few times at most, not once for every halving of it.
    QVERIFY2(read < 2 * 4 * bytes.size(), qPrintable(QStringLiteral("%1 bytes read for a file of %2").arg(read).arg(bytes.size())));

    // Playing goes on from the packet found.
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    controller.setIsPlaying(true);
    QTRY_VERIFY(messages.count() > 0);
    QCOMPARE(customMode(messages.first()), uint32_t(8));
}

void LogReplayLinkTest::speedWhilePausedOnlyStored()
{
    QList<Record> records;
    const QList<quint64> t = stamps(20, 200);
    for (int i = 0; i < t.count(); i++) {
        records.append({ t[i], heartbeat(static_cast<uint8_t>(i)) });
    }
    const QString path = writeLog(tlog(records));
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = startReplay(path, &controller);
    QSignalSpy started(link, &LogReplayLink::playbackStarted);
    QTRY_VERIFY(controller.isPlaying());
    controller.setIsPlaying(false);
    QTRY_VERIFY(!controller.isPlaying());
    QTest::qWait(100);
    const int delivered = messages.count();
    // The first start may have been told on the link's thread before the spy was there.
    const int startsBefore = started.count();
    controller.setPlaybackSpeed(2);
    QTest::qWait(700);
    QCOMPARE(messages.count(), delivered);
    QCOMPARE(started.count(), startsBefore);
    QVERIFY(!controller.isPlaying());
    controller.setIsPlaying(true);
    QTRY_VERIFY(messages.count() > delivered);
    QCOMPARE(started.count(), startsBefore + 1);
}

void LogReplayLinkTest::decreasingTimestamps()
{
    const quint64 start = 1700000000000000ull;
    // The third record's clock jumped back: it is delivered at once, not after the
    // wrapped difference.
    const QString path = writeLog(tlog({ { start, heartbeat(0) }, { start + 500000, heartbeat(1) },
                                         { start + 100000, heartbeat(2) }, { start + 900000, heartbeat(3) } }));
    LogReplayLinkController controller;
    QSignalSpy messages(_protocol, &MAVLinkProtocol::messageReceived);
    LogReplayLink* link = startReplay(path, &controller);
    QSignalSpy atEnd(link, &LogReplayLink::playbackAtEnd);
    QTRY_COMPARE_WITH_TIMEOUT(atEnd.count(), 1, 5000);
    // The spies hear the link's thread at once; the packets reach the protocol queued.
    QTRY_COMPARE(messages.count(), 4);
}

void LogReplayLinkTest::refusedWhileVehicleActive()
{
    const QList<quint64> t = stamps(2, 1000);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    _host->activeVehicle = true;
    auto* config = new LogReplayLinkConfiguration(QStringLiteral("replay"));
    config->setLogFilename(path);
    QSharedPointer<LinkConfiguration> shared = _manager->addConfiguration(config);
    LinkInterface* link = _manager->createConnectedLink(shared);
    QVERIFY(link);
    QTRY_COMPARE(_host->criticalMessages.count(), 1);
    QVERIFY(_host->criticalMessages.first().contains(QStringLiteral("You must close all connections prior to replaying a log.")));
    QTest::qWait(200);
    QVERIFY(!link->isConnected());
}

void LogReplayLinkTest::writesDropped()
{
    const QList<quint64> t = stamps(2, 2000);
    const QString path = writeLog(tlog({ { t[0], heartbeat(0) }, { t[1], heartbeat(1) } }));
    LogReplayLink* link = startReplay(path);
    QVERIFY(link);
    QSignalSpy sent(link, &LinkInterface::bytesSent);
    QTRY_VERIFY(link->isConnected());
    link->writeBytesThreadSafe("abc", 3);
    QTest::qWait(200);
    QCOMPARE(sent.count(), 0);
}

void LogReplayLinkTest::controllerSpeedUnchanged()
{
    LogReplayLinkController controller;
    QSignalSpy speed(&controller, &LogReplayLinkController::playbackSpeedChanged);
    controller.setPlaybackSpeed(1.0);
    QCOMPARE(speed.count(), 0);
    controller.setPlaybackSpeed(2.0);
    QCOMPARE(speed.count(), 1);
    controller.setPlaybackSpeed(qQNaN());
    controller.setPlaybackSpeed(qQNaN());
    QCOMPARE(speed.count(), 3);
    // Without a link the other setters do nothing.
    controller.setIsPlaying(true);
    controller.setPercentComplete(50);
    QVERIFY(!controller.isPlaying());
    QCOMPARE(controller.percentComplete(), 0.0);
}

void LogReplayLinkTest::storedConfigurationLoads()
{
    auto* config = new LogReplayLinkConfiguration(QStringLiteral("Yesterday"));
    config->setLogFilename(QStringLiteral("/data/logs/yesterday.tlog"));
    _manager->addConfiguration(config);
    _manager->saveLinkConfigurationList();

    LinkManager other(nullptr, nullptr);
    other.loadLinkConfigurationList();
    auto* list = other.property("linkConfigurations").value<QmlObjectListModel*>();
    LogReplayLinkConfiguration* loaded = nullptr;
    for (int i = 0; i < list->count(); i++) {
        if (auto* c = qobject_cast<LogReplayLinkConfiguration*>(list->get(i))) {
            loaded = c;
        }
    }
    QVERIFY(loaded);
    QCOMPARE(loaded->name(), QStringLiteral("Yesterday"));
    QCOMPARE(loaded->logFilename(), QStringLiteral("/data/logs/yesterday.tlog"));
    QCOMPARE(loaded->logFilenameShort(), QStringLiteral("yesterday.tlog"));
    QCOMPARE(loaded->settingsURL(), QStringLiteral("LogReplaySettings.qml"));

    LinkConfiguration* copy = LinkConfiguration::duplicateSettings(loaded);
    QVERIFY(qobject_cast<LogReplayLinkConfiguration*>(copy));
    QCOMPARE(qobject_cast<LogReplayLinkConfiguration*>(copy)->logFilename(), loaded->logFilename());
    delete copy;
    other.disconnectAll();
}

QTEST_GUILESS_MAIN(LogReplayLinkTest)
#include "LogReplayLinkTest.moc"
