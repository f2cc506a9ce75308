/*
 * Feeds MAVLinkProtocol with prepared frames and checks the temporary telemetry log: what goes in,
 * when the file is saved, deleted or recovered, and what happens when space runs short or writes
 * fail. Each test gets a new fixture with one link and a temporary folder cleared of files.
 * Typically a heartbeat opens the log, later frames become records, _stopAndTakeSavedFile lets the
 * vehicle leave and returns the announced path, and _readRecords splits that file again. The
 * environment is shared by all tests, so whoever changes TMPDIR or the working directory must
 * restore it.
 */
#include "ProtocolTestSupport.h"

#include "MAVLinkProtocolLogging.h"

#include <QDateTime>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes of this process past `bytes` into any file fail, as on a full disk (with
// EFBIG rather than ENOSPC; the signal that comes with it is ignored meanwhile).
class FileSizeLimit
{
public:
    // The limit holds for the whole process, not for one file, so the object should live no longer
    // than the writes that are meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &_saved);
        rlimit limit = _saved;
        // Lowers the soft limit and leaves the hard one alone. A process without privileges can
        // raise its soft limit again up to the hard one, which the destructor relies on.
        limit.rlim_cur = bytes;
        _set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // logger can handle.
        _handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_saved);
        // Comes after the limit is lifted, so that no write can raise the signal while its default
        // action is back in force.
        std::signal(SIGXFSZ, _handler);
    }
    // Lets a test stop when setrlimit was refused; without the limit the writes would succeed and
    // the test would prove nothing.
    bool isSet() const { return _set; }

private:
    rlimit _saved {};
    bool _set = false;
    void (*_handler)(int) = nullptr;
};

} // namespace

// The temporary telemetry log: real files in the test's own temporary folder.
class TelemetryLogTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and around each row of those that
    // have data.
    void init();
    void cleanup();

    void recordsAreTimestampedFrames();
    void sentBytesAreRecordsAsWritten();
    void signedFrameLoggedWithSignature();
    void untrimmedFrameLoggedTrimmedAndValid();
    void saveRules_data();
    void saveRules();
    void emptyLogLeavesNothing();
    void eachLogGetsANewName();
    void replaySuspendsLogging();
    void persistenceDisabledWritesNoFile();
    void lostLogsRecoveredAtStart();
    void lostLogRecoveryTakesOnlyOwnLogs_data();
    void lostLogRecoveryTakesOnlyOwnLogs();
    void deleteTempLogFiles();
    void tempLogReadableByOwnerOnly();
    void destructionKeepsNonEmptyLogAsLost();
    void diskThresholds();
    void lowSpaceHoldsTheLogUntilThereIsRoom();
    void failedWriteKeepsWhatWasWritten_data();
    void failedWriteKeepsWhatWasWritten();
    void openFailureReportedAndRetriedAtNextHeartbeat();
    void noTempFolderTouchesNoOtherFolder();

private:
    // One entry of the log: the time in microseconds since the epoch and the bytes of a single
    // frame from its start byte to its checksum or signature.
    struct Record { quint64 timestamp; QByteArray data; };
    static QList<Record> _readRecords(const QString& path);
    QString _stopAndTakeSavedFile();
    QStringList _tempLogs() const;

    // Created with the test object, before any slot runs, and declared before the fixture so that
    // it is destroyed after it.
    std::unique_ptr<IsolatedEnvironment>    _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture>        _f;
    // Set anew by init for each fixture; this class does not delete it.
    LinkInterface*                          _link = nullptr;
};

void TelemetryLogTest::init()
{
    QDir tmp(QDir::tempPath());
    // Guards the loop below, which deletes every file it lists. If the temporary path were not the
    // isolated one, init would fail here and the user's own files would stay.
    QCOMPARE(QDir(QDir::tempPath()).absolutePath(), QDir(_env->tempPath()).absolutePath());
    // Clears logs that earlier tests left behind, for instance those kept when a fixture is
    // destroyed. Folders are not listed and stay.
    for (const QString& name : tmp.entryList(QDir::Files)) {
        tmp.remove(name);
    }
    // The call is static: the state belongs to no fixture and outlives it. Without the reset, a
    // warning given in one test would be missing from the count in another.
    MAVLinkProtocolLogging::resetDiskWarnings();
    _f = std::make_unique<ProtocolFixture>();
    _link = _f->addUdpLink("A");
    QVERIFY(_link);
}

void TelemetryLogTest::cleanup()
{
    // Destroying the fixture may leave a log with records in the temporary folder; the next init
    // removes it. A test that has already reset the fixture passes through here without effect.
    _f.reset();
}

// Splits a log into records of 8 bytes big-endian time and one frame. A file that cannot be opened
// gives an empty list, just like an empty file. Whatever does not divide evenly adds a final dummy
// record, so that a caller's count or content check fails on a damaged file.
QList<TelemetryLogTest::Record> TelemetryLogTest::_readRecords(const QString& path)
{
    // A reader finds each frame's length from its own header.
    QList<Record> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return records;
    }
    const QByteArray all = file.readAll();
    int pos = 0;
    while (pos + 8 < all.size()) {
        Record r;
        r.timestamp = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(all.constData() + pos));
        pos += 8;
        const uint8_t magic = static_cast<uint8_t>(all[pos]);
        const int len = static_cast<uint8_t>(all[pos + 1]);
        int n = 0;
        if (magic == MAVLINK_STX_MAVLINK1) {
            // Header and checksum take 8 bytes in MAVLink 1 and 12 in MAVLink 2, plus 13 for a
            // signature. A payload of 9 bytes thus makes a frame of 17, 21 or, signed, 34 bytes.
            n = 8 + len;
        } else if (magic == MAVLINK_STX) {
            n = 12 + len + ((static_cast<uint8_t>(all[pos + 2]) & MAVLINK_IFLAG_SIGNED) ? 13 : 0);
        } else {
            // No start byte where a frame should begin. The position already stands past the
            // timestamp but before the end, so the check after the loop reports garbage.
            break;
        }
        // For a frame cut off by the end of the file, mid returns what is there, while the
        // position moves past the end and so also counts as garbage.
        r.data = all.mid(pos, n);
        pos += n;
        records.append(r);
    }
    if (pos != all.size()) {
        records.append({ 0, QByteArray("trailing garbage") });
    }
    return records;
}

// Ends the flight the way the program does: no vehicle left, then the slot that reacts to the
// changed count. Returns the path from the first save signal, or an empty string if the log was
// not offered for saving. The vehicle count stays 0 afterwards.
QString TelemetryLogTest::_stopAndTakeSavedFile()
{
    // The spy must exist before the slot runs, because the signal is emitted during that call.
    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    _f->host.vehicles = 0;
    // Calls the slot by name through the meta-object, so it need not be public.
    QMetaObject::invokeMethod(&_f->protocol, "_vehicleCountChanged");
    return saved.isEmpty() ? QString() : saved[0][0].toString();
}

QStringList TelemetryLogTest::_tempLogs() const
{
    // Asks for the temporary path on each call and so follows a changed TMPDIR. Folders with a
    // matching name are not counted.
    return QDir(QDir::tempPath()).entryList({ QStringLiteral("*.mavlink") }, QDir::Files);
}

void TelemetryLogTest::recordsAreTimestampedFrames()
{
    _f->host.saveNotArmed = true;
    QSignalSpy checkPath(&_f->protocol, &MAVLinkProtocol::checkTelemetrySavePath);
    // Log times are in microseconds but come from a millisecond clock, hence the factor 1000 here
    // and the check below that each one is a multiple of 1000.
    const quint64 before = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    const QByteArray opening = msgs::bytes(msgs::heartbeat(1, 1, 0));
    const QByteArray second  = msgs::bytes(msgs::attitude(1, 1, 1, 5));
    const QByteArray third   = msgs::bytes(msgs::attitude(1, 1, 2, 6, true));   // MAVLink 1 frame
    const QByteArray fourth  = msgs::bytes(msgs::heartbeat(1, 1, 3));
    // Both frames arrive in one chunk. The log opens in the middle of it, at the heartbeat, and
    // the second frame is already recorded.
    _f->protocol.receiveBytes(_link, opening + second);
    QCOMPARE(checkPath.count(), 1);
    // Read while the log is open; the saved path must turn out to be this very file, not a copy.
    const QString name = _f->protocol.logger()->tempLogFileName();
    QVERIFY2(QRegularExpression("^FlightData\\d{6}\\.mavlink$").match(QFileInfo(name).fileName()).hasMatch(), qPrintable(name));
    QCOMPARE(QFileInfo(name).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    _f->protocol.receiveBytes(_link, third + second /* duplicate: not logged */ + fourth);
    const quint64 after = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) * 1000;

    const QString path = _stopAndTakeSavedFile();
    QCOMPARE(path, name);
    const QList<Record> records = _readRecords(path);
    // The heartbeat that opened the log is not in it.
    QCOMPARE(records.count(), 3);
    // Frames are compared byte for byte as sent, so the MAVLink 1 frame must not be converted on
    // its way into the log.
    QCOMPARE(records[0].data.toHex(), second.toHex());
    QCOMPARE(records[1].data.toHex(), third.toHex());
    QCOMPARE(records[2].data.toHex(), fourth.toHex());
    for (const Record& r : records) {
        QCOMPARE(r.timestamp % 1000, 0u);
        // Leaves one millisecond of slack on either side for the rounding of the clock.
        QVERIFY(r.timestamp >= before - 1000 && r.timestamp <= after + 1000);
    }
    QVERIFY(records[0].timestamp <= records[2].timestamp);
}

void TelemetryLogTest::sentBytesAreRecordsAsWritten()
{
    _f->host.saveNotArmed = true;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    // Two frames in one block. They share a single timestamp, which is why the raw file is checked
    // here: _readRecords expects a timestamp before each frame and would report garbage.
    const QByteArray block = msgs::bytes(msgs::heartbeat(255, 190, 4)) + msgs::bytes(msgs::attitude(255, 190, 5, 1));
    _f->protocol.logSentBytes(_link, block);
    // Replay suspends sent bytes too.
    _f->protocol.suspendLogForReplay(true);
    _f->protocol.logSentBytes(_link, msgs::bytes(msgs::heartbeat(255, 190, 6)));
    _f->protocol.suspendLogForReplay(false);
    const QString path = _stopAndTakeSavedFile();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // One timestamp of 8 bytes and the block, nothing else: neither the opening heartbeat nor the
    // bytes sent during replay.
    QCOMPARE(all.size(), 8 + block.size());
    QCOMPARE(all.mid(8).toHex(), block.toHex());
}

void TelemetryLogTest::signedFrameLoggedWithSignature()
{
    _f->host.saveNotArmed = true;
    // 13 bytes, the length of a MAVLink 2 signature and the amount _readRecords adds for a signed
    // frame.
    const QByteArray signature = QByteArray::fromHex("a1a2a3a4a5a6a7a8a9aaabacad");
    const QByteArray frame = FakeVehicle::signedFrame(msgs::attitude(1, 1, 1, 2), signature);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)) + frame);
    const QList<Record> records = _readRecords(_stopAndTakeSavedFile());
    QCOMPARE(records.count(), 1);
    QCOMPARE(records[0].data.toHex(), frame.toHex());
    QVERIFY(records[0].data.endsWith(signature));
}

void TelemetryLogTest::untrimmedFrameLoggedTrimmedAndValid()
{
    // A sender that does not cut trailing zeros: the frame carries the full payload.
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    // Time and roll fill the first 8 payload bytes and the others are zero, so there is something
    // to trim: 8 of 28 bytes are needed, which makes a frame of 20 bytes instead of 40.
    mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &m, 1234, 0.5f, 0, 0, 0, 0, 0);
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(MAVLINK_MSG_ID_ATTITUDE);
    QVERIFY(entry);
    m.magic = MAVLINK_STX;
    // Packing has already trimmed the length. Setting it back to the maximum restores the zeros,
    // and the checksum must then be computed again, since it covers both the length and the
    // payload.
    m.len = entry->max_msg_len;
    m.seq = 1;
    m.checksum = mavlink_frame_checksum(&m, m.len, entry->crc_extra);
    QByteArray untrimmed;
    // Writes the 10-byte MAVLink 2 header by hand: start byte, length, two flag bytes, sequence,
    // system, component and the message id in three bytes, lowest first. The checksum at the end
    // is also low byte first.
    untrimmed.append(char(MAVLINK_STX)).append(char(m.len)).append(char(0)).append(char(0)).append(char(m.seq))
             .append(char(1)).append(char(1)).append(char(MAVLINK_MSG_ID_ATTITUDE)).append(char(0)).append(char(0));
    untrimmed.append(_MAV_PAYLOAD(&m), m.len);
    untrimmed.append(char(m.checksum & 0xFF)).append(char(m.checksum >> 8));

    _f->host.saveNotArmed = true;
    QSignalSpy received(&_f->protocol, &MAVLinkProtocol::messageReceived);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)) + untrimmed);
    // Both frames must be accepted; otherwise a missing record would say nothing about trimming.
    QCOMPARE(received.count(), 2);
    const QList<Record> records = _readRecords(_stopAndTakeSavedFile());
    QCOMPARE(records.count(), 1);
    const QByteArray logged = records[0].data;
    QVERIFY(logged.size() < untrimmed.size());

    // The shorter frame still passes its checksum and decodes to the same values.
    mavlink_channel_state_t parser;
    // A parser state of its own, started from zero, so nothing the protocol has parsed before can
    // influence the result.
    memset(&parser, 0, sizeof(parser));
    mavlink_message_t parsed;
    int frames = 0;
    for (const char c : logged) {
        frames += _mav_parse_byte(&parser, static_cast<uint8_t>(c), &parsed, nullptr);
    }
    // Trimming changes the length byte and thereby the checksum. Exactly one complete frame shows
    // that the checksum was computed anew for the shorter form.
    QCOMPARE(frames, 1);
    mavlink_attitude_t attitude;
    mavlink_msg_attitude_decode(&parsed, &attitude);
    QCOMPARE(attitude.time_boot_ms, 1234u);
    QCOMPARE(attitude.roll, 0.5f);
}

// A log is saved when saving is on, persistence is still enabled at the end, and either a logged
// heartbeat was armed or unarmed logs are wanted too. Each row with a false result breaks one of
// these conditions or more.
void TelemetryLogTest::saveRules_data()
{
    QTest::addColumn<QString>("armedIn");   // "none", "opening" (only the opening heartbeat), "logged", "other system"
    QTest::addColumn<bool>("saveNotArmed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("disableLater");
    QTest::addColumn<bool>("saved");
    QTest::newRow("never armed")                  << "none"    << false << true  << false << false;
    QTest::newRow("never armed, save anyway")     << "none"    << true  << true  << false << true;
    QTest::newRow("armed")                        << "logged"  << false << true  << false << true;
    QTest::newRow("armed, other system counts")   << "other"   << false << true  << false << true;
    QTest::newRow("armed only in opening beat")   << "opening" << false << true  << false << false;
    QTest::newRow("armed, saving off")            << "logged"  << false << false << false << false;
    QTest::newRow("never armed, all saving off")  << "none"    << true  << false << false << false;
    QTest::newRow("armed, persistence off later") << "logged"  << false << true  << true  << false;
}

void TelemetryLogTest::saveRules()
{
    QFETCH(QString, armedIn);
    QFETCH(bool, saveNotArmed);
    QFETCH(bool, save);
    QFETCH(bool, disableLater);
    QFETCH(bool, saved);
    _f->host.saveNotArmed = saveNotArmed;
    _f->host.save = save;

    const uint8_t armed = MAV_MODE_FLAG_SAFETY_ARMED;
    // The first heartbeat opens the log and is not recorded, so being armed here does not count.
    // The next two become the records, the last one from another system.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0, false, armedIn == "opening" ? armed : 0)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 1, false, armedIn == "logged" ? armed : 0)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(2, 1, 0, false, armedIn == "other" ? armed : 0)));
    const QString temp = _f->protocol.logger()->tempLogFileName();
    QVERIFY(QFileInfo(temp).size() > 0 || QFile(temp).exists());
    if (disableLater) {
        // Switched off while the log is already open: the file exists by now and has to be removed
        // at the end instead of saved.
        _f->host.disablePersistence = true;
    }
    const QString path = _stopAndTakeSavedFile();
    QCOMPARE(!path.isEmpty(), saved);
    // A log that is not saved must also disappear, or the next start would offer it as a lost one.
    QCOMPARE(QFile::exists(temp), saved);
    QVERIFY(!_f->protocol.logger()->armed());
    if (saved) {
        // The heartbeats of systems 1 and 2 that followed the opening one.
        QCOMPARE(_readRecords(path).count(), 2);
    }

    // The armed flag belongs to the file: the next log starts unarmed.
    _f->host.saveNotArmed = false;
    _f->host.save = true;
    _f->host.disablePersistence = false;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 3)));
    const QString next = _f->protocol.logger()->tempLogFileName();
    QVERIFY(_stopAndTakeSavedFile().isEmpty());
    QVERIFY(!QFile::exists(next));
}

void TelemetryLogTest::emptyLogLeavesNothing()
{
    _f->host.saveNotArmed = true;
    // Counts the signal itself, as the helper's empty return alone does not say how often it was
    // emitted.
    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    QVERIFY(_f->protocol.logger()->isLogging());
    // The file exists as soon as the log opens, although it holds no record yet.
    QCOMPARE(_tempLogs().count(), 1);
    _stopAndTakeSavedFile();
    QCOMPARE(saved.count(), 0);
    QCOMPARE(_tempLogs().count(), 0);
}

void TelemetryLogTest::eachLogGetsANewName()
{
    _f->host.saveNotArmed = true;
    QStringList names;
    for (int i = 0; i < 3; i++) {
        // Two heartbeats for each log, one to open it and one to be its record: sequence 2 and 3
        // in the second round. Without the record the log would be deleted and its name empty.
        _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, static_cast<uint8_t>(2 * i))));
        _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, static_cast<uint8_t>(2 * i + 1))));
        names << _stopAndTakeSavedFile();
    }
    names.removeDuplicates();
    QCOMPARE(names.count(), 3);
    for (const QString& name : names) {
        // Saved logs stay in place, so a later log must not reuse or overwrite an earlier file.
        QVERIFY(QFile::exists(name));
    }
}

void TelemetryLogTest::replaySuspendsLogging()
{
    // Suspended before any log is open: the heartbeat that would normally open one creates no
    // file.
    _f->protocol.suspendLogForReplay(true);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    QVERIFY(!_f->protocol.logger()->isLogging());
    QCOMPARE(_tempLogs().count(), 0);

    // Suspended while a log is open: no records are added.
    _f->protocol.suspendLogForReplay(false);
    _f->host.saveNotArmed = true;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 1)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    _f->protocol.suspendLogForReplay(true);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 3)));
    _f->protocol.suspendLogForReplay(false);
    // Heartbeat 1 opened the log, 2 was recorded and 3 fell into the suspended time.
    QCOMPARE(_readRecords(_stopAndTakeSavedFile()).count(), 1);
}

void TelemetryLogTest::persistenceDisabledWritesNoFile()
{
    _f->host.disablePersistence = true;
    QSignalSpy checkPath(&_f->protocol, &MAVLinkProtocol::checkTelemetrySavePath);
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 1)));
    QVERIFY(!_f->protocol.logger()->isLogging());
    QCOMPARE(checkPath.count(), 0);
    QCOMPARE(_tempLogs().count(), 0);
}

void TelemetryLogTest::lostLogsRecoveredAtStart()
{
    const QDir tmp(QDir::tempPath());
    // QVERIFY returns from the lambda alone: a file that cannot be opened marks the test as
    // failed, but the remaining lines still run.
    auto write = [&tmp](const QString& name, const QByteArray& content) {
        QFile f(tmp.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // The smallest valid log, a zero timestamp and one frame. Recovery must see a real record, not
    // just a matching name.
    const QByteArray record = QByteArray(8, '\0') + msgs::bytes(msgs::heartbeat(1, 1, 0));
    write("FlightData111111.mavlink", record);
    write("FlightData333333.mavlink", record + record);
    write("FlightData222222.mavlink", QByteArray());
    write("keep.tlog", "y");
    tmp.mkdir("folder.mavlink");

    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    _f->protocol.checkForLostLogFiles();
    QStringList savedNames;
    for (const auto& args : qAsConst(saved)) {
        savedNames << QFileInfo(args[0].toString()).fileName();
    }
    // Sorted because the order in which the files are announced is not part of the rule.
    savedNames.sort();
    QCOMPARE(savedNames, QStringList({ "FlightData111111.mavlink", "FlightData333333.mavlink" }));
    QVERIFY(!tmp.exists("FlightData222222.mavlink"));
    QVERIFY(tmp.exists("keep.tlog"));
    QVERIFY(tmp.exists("FlightData111111.mavlink"));   // the application copies and deletes it
}

// Name, owner, file type and content all decide. Empty or one-byte files of the right name are
// deleted, since they hold no record; whatever is foreign or does not read as a log stays
// untouched.
void TelemetryLogTest::lostLogRecoveryTakesOnlyOwnLogs_data()
{
    // What one file in the shared temporary folder is, and what recovery does with it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome");   // saved, deleted or left

    QTest::newRow("own log") << "FlightData111111.mavlink" << "log" << "saved";
    QTest::newRow("own empty file") << "FlightData222222.mavlink" << "empty" << "deleted";
    QTest::newRow("one byte") << "FlightData333333.mavlink" << "one byte" << "deleted";
    QTest::newRow("another name") << "other.mavlink" << "log" << "left";
    QTest::newRow("name with more digits") << "FlightData1234567.mavlink" << "log" << "left";
    QTest::newRow("link to a private file") << "FlightData444444.mavlink" << "link" << "left";
    QTest::newRow("another user's log") << "FlightData555555.mavlink" << "other user" << "left";
    QTest::newRow("not a log") << "FlightData666666.mavlink" << "text" << "left";
    QTest::newRow("sparse 1 GiB") << "FlightData777777.mavlink" << "sparse" << "left";
}

void TelemetryLogTest::lostLogRecoveryTakesOnlyOwnLogs()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, outcome);

    const QDir tmp(QDir::tempPath());
    const QString path = tmp.filePath(name);
    const QByteArray record = QByteArray(8, '\0') + msgs::bytes(msgs::heartbeat(1, 1, 0));
    QTemporaryDir elsewhere;
    // The target of the link row, placed outside the temporary folder. It is created for every row
    // and must survive both recovery and deletion.
    const QString secret = QDir(elsewhere.path()).filePath("id_ed25519");
    {
        QFile key(secret);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write(record); // even contents that look like a log are not taken through a link
    }
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(secret, path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("log") || kind == QLatin1String("other user")) {
            f.write(record);
        } else if (kind == QLatin1String("one byte")) {
            f.write("x");
        } else if (kind == QLatin1String("text")) {
            f.write("this is not a telemetry log at all\n");
        } else if (kind == QLatin1String("sparse")) {
            f.write(record);
            // Extends the file with zeros without writing them. It starts with a valid record, so
            // looking at the beginning alone would accept it.
            QVERIFY(f.resize(1024LL * 1024 * 1024));
        }
    }
    if (kind == QLatin1String("other user")) {
        if (::geteuid() != 0) {
            // Giving a file away needs root. The file is removed first because QSKIP leaves the
            // function at once.
            QFile::remove(path);
            QSKIP("needs root to give a file to another user");
        }
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    _f->protocol.checkForLostLogFiles();
    // QFileInfo follows links, so exists alone would report a link as gone if its target had been
    // deleted. Asking for the link as well keeps the two cases apart.
    const bool exists = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    if (outcome == QLatin1String("saved")) {
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved[0][0].toString(), QFileInfo(path).absoluteFilePath());
    } else {
        QCOMPARE(saved.count(), 0);
        // Without a save signal, only the fate of the file tells deleted from left.
        QCOMPARE(exists, outcome == QLatin1String("left"));
    }
    QVERIFY(QFile::exists(secret));

    // Deleting the temporary logs touches the same files only.
    _f->protocol.deleteTempLogFiles();
    const bool stillThere = QFileInfo(path).exists() || QFileInfo(path).isSymLink();
    // 24 is the length of FlightData, six digits and .mavlink: 10 + 6 + 8. The name with seven
    // digits has 25 and is not ours.
    const bool ours = kind == QLatin1String("log") && name.startsWith("FlightData") && name.size() == 24;
    // Deletion goes by name and owner and not by content, so it also removes the text and the
    // sparse file that recovery had left.
    const bool oursByNameAndOwner = ours || kind == QLatin1String("text") || kind == QLatin1String("sparse");
    QCOMPARE(stillThere, !oursByNameAndOwner && outcome == QLatin1String("left"));
    QVERIFY(QFile::exists(secret));
    // Removes what was rightly left over; for the link this takes the link and not its target.
    QFile::remove(path);
}

void TelemetryLogTest::deleteTempLogFiles()
{
    const QDir tmp(QDir::tempPath());
    for (const QString& name : { "a.mavlink", "FlightData123456.mavlink", "b.tlog" }) {
        QFile f(tmp.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Not a valid record, yet the file with the program's own name must go: deletion does not
        // look at the content.
        f.write("data");
    }
    _f->protocol.deleteTempLogFiles();
    // Only the program's own logs: a file of the user's that merely ends in .mavlink stays.
    QCOMPARE(tmp.entryList(QDir::Files, QDir::Name), QStringList({ "a.mavlink", "b.tlog" }));
}

void TelemetryLogTest::tempLogReadableByOwnerOnly()
{
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    QVERIFY(_f->protocol.logger()->isLogging());
    struct stat info;
    // Checked while the log is open, since the file must already be closed to others while records
    // are being written. 0600 is read and write for the owner and nothing for group and others.
    QCOMPARE(::stat(QFile::encodeName(_f->protocol.logger()->tempLogFileName()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
}

void TelemetryLogTest::destructionKeepsNonEmptyLogAsLost()
{
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 1)));
    // Taken before the reset, because the logger goes away with the fixture.
    const QString name = _f->protocol.logger()->tempLogFileName();
    _f.reset();
    QVERIFY(QFile::exists(name));
    // No heartbeat was armed and unarmed logs were not asked for, yet the file stays: the save
    // rules are not applied on destruction, and the next start finds it as a lost log.
    QCOMPARE(_readRecords(name).count(), 1);

    ProtocolFixture next;
    QSignalSpy saved(&next.protocol, &MAVLinkProtocol::saveTelemetryLog);
    next.protocol.checkForLostLogFiles();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved[0][0].toString(), QFileInfo(name).absoluteFilePath());
}

void TelemetryLogTest::diskThresholds()
{
    qint64 freeBytes = 499LL * 1024 * 1024;
    // Captures by reference, so each later assignment to the variable changes what the logger sees
    // as free space.
    _f->protocol.logger()->setFreeSpaceProvider([&freeBytes] { return freeBytes; });
    _f->host.saveNotArmed = true;
    QSignalSpy status(&_f->protocol, &MAVLinkProtocol::protocolStatusMessage);

    // Below 500 MiB no log starts; told once per run.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 1)));
    QVERIFY(!_f->protocol.logger()->isLogging());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status[0][0].toString(), QStringLiteral("MAVLink Protocol"));
    QCOMPARE(status[0][1].toString(), QStringLiteral("Free disk space is less than 500 MiB. Logging will not start."));

    // Exactly 500 MiB is enough; the limit is exclusive below. This heartbeat opens the log and
    // the next one is its first record.
    freeBytes = 500LL * 1024 * 1024;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    QVERIFY(_f->protocol.logger()->isLogging());
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 3)));

    // Below 50 MiB records are skipped; told once. Back at 50 MiB there is not yet
    // room to resume (see lowSpaceHoldsTheLogUntilThereIsRoom).
    freeBytes = 50LL * 1024 * 1024 - 1;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 4)));
    // Sent bytes obey the same limit and cause no second message.
    _f->protocol.logSentBytes(_link, msgs::bytes(msgs::heartbeat(255, 190, 0)));
    QCOMPARE(status.count(), 2);
    QCOMPARE(status[1][1].toString(), QStringLiteral("Disk space running low (less than 50 MiB). Logging will be disabled."));
    freeBytes = 50LL * 1024 * 1024;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 5)));
    QCOMPARE(status.count(), 2);
    // Only heartbeat 3 got in: 4 came below the limit, and 5 arrived at 50 MiB, far from the 500
    // MiB needed to resume.
    QCOMPARE(_readRecords(_stopAndTakeSavedFile()).count(), 1);

    // The start warning shows once per run: the same conditions again stay silent.
    freeBytes = 10;
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 6)));
    QCOMPARE(status.count(), 2);
}

void TelemetryLogTest::lowSpaceHoldsTheLogUntilThereIsRoom()
{
    const qint64 mib = 1024 * 1024;
    qint64 freeBytes = 600 * mib;
    _f->protocol.logger()->setFreeSpaceProvider([&freeBytes] { return freeBytes; });
    _f->host.saveNotArmed = true;
    QSignalSpy status(&_f->protocol, &MAVLinkProtocol::protocolStatusMessage);
    // Returns the bytes it fed in. Callers add them to the expected list when the frame should be
    // recorded and drop the result when it should not.
    auto receive = [this](const mavlink_message_t& message) {
        const QByteArray frame = msgs::bytes(message);
        _f->protocol.receiveBytes(_link, frame);
        return frame;
    };
    auto texts = [&status]() {
        QStringList all;
        for (const auto& args : qAsConst(status)) {
            all << args[1].toString();
        }
        return all;
    };
    const QString runningLow = QStringLiteral("Disk space running low (less than 50 MiB). Logging will be disabled.");

    // The opening heartbeat is not recorded, so its bytes are not expected.
    receive(msgs::heartbeat(1, 1, 0));
    const QString name = _f->protocol.logger()->tempLogFileName();
    const QString resumed = QStringLiteral("MAVLink Logging resumed. Writing to file %1.").arg(name);
    QByteArrayList expected;
    expected << receive(msgs::heartbeat(1, 1, 1));
    expected << receive(msgs::attitude(1, 1, 2, 1));   // gathered, not yet in the file

    // Running low: the log stays open, what was gathered goes to the file, records are
    // skipped; told once, and never that logging "will not start" while it runs.
    freeBytes = 49 * mib;
    receive(msgs::attitude(1, 1, 3, 2));
    QVERIFY(_f->protocol.logger()->isLogging());
    // Reads the file while the log is still open. Two records prove that the attitude gathered in
    // memory was written out when space ran low.
    QCOMPARE(_readRecords(name).count(), 2);
    freeBytes = 10;
    receive(msgs::heartbeat(1, 1, 4));
    _f->protocol.logSentBytes(_link, msgs::bytes(msgs::heartbeat(255, 190, 0)));
    receive(msgs::attitude(1, 1, 5, 3));
    QCOMPARE(texts(), QStringList({ runningLow }));

    // Resumed in the same file once a log could start there, and told so when the
    // records reach it (at the next heartbeat).
    freeBytes = 500 * mib - 1;
    // One byte short of 500 MiB, so this frame is still skipped; the next one, at exactly 500, is
    // recorded.
    receive(msgs::attitude(1, 1, 6, 4));
    freeBytes = 500 * mib;
    expected << receive(msgs::attitude(1, 1, 7, 5));
    QCOMPARE(texts(), QStringList({ runningLow }));
    expected << receive(msgs::heartbeat(1, 1, 8));
    QCOMPARE(texts(), QStringList({ runningLow, resumed }));

    // A second shortage in the same flight is told again, and so is its end.
    freeBytes = 20 * mib;
    receive(msgs::attitude(1, 1, 9, 6));
    freeBytes = 600 * mib;
    expected << receive(msgs::attitude(1, 1, 10, 7));
    expected << receive(msgs::heartbeat(1, 1, 11));
    QCOMPARE(texts(), QStringList({ runningLow, resumed, runningLow, resumed }));
    // Both interruptions ended in the same file; no second log was started.
    QCOMPARE(_tempLogs().count(), 1);

    const QList<Record> records = _readRecords(_stopAndTakeSavedFile());
    // Six records: frames 1, 2, 7, 8, 10 and 11. Comparing them in order also shows that nothing
    // skipped was added later.
    QCOMPARE(records.count(), expected.count());
    for (int i = 0; i < records.count(); i++) {
        QCOMPARE(records[i].data.toHex(), expected[i].toHex());
    }
}

void TelemetryLogTest::failedWriteKeepsWhatWasWritten_data()
{
    // How far writes succeed, and where the failing write comes.
    QTest::addColumn<int>("limitBytes");
    QTest::addColumn<QString>("failsAt");   // "block" (a block of records filled up), "heartbeat", "vehicle leaves"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("faultStays");   // the next logs fail as well, for a while

    QTest::newRow("a full block, the limit inside a record") << 40001 << "block" << true << false;
    QTest::newRow("at a heartbeat") << 5003 << "heartbeat" << true << false;
    QTest::newRow("the last records, as the vehicle leaves") << 5003 << "vehicle leaves" << true << false;
    QTest::newRow("nothing written: an empty log is deleted") << 0 << "heartbeat" << false << false;
    QTest::newRow("a fault that stays is told once") << 0 << "heartbeat" << false << true;
}

void TelemetryLogTest::failedWriteKeepsWhatWasWritten()
{
    QFETCH(int, limitBytes);
    QFETCH(QString, failsAt);
    QFETCH(bool, saved);
    QFETCH(bool, faultStays);
    const qint64 mib = 1024 * 1024;
    // A constant 600 MiB keeps the low-space rules out of this test, whatever the real disk holds.
    _f->protocol.logger()->setFreeSpaceProvider([mib] { return 600 * mib; });
    QSignalSpy status(&_f->protocol, &MAVLinkProtocol::protocolStatusMessage);
    QSignalSpy savedLogs(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    const uint8_t armed = MAV_MODE_FLAG_SAFETY_ARMED;
    QByteArrayList sent;
    // Keeps each frame it feeds in, so that the file can be compared with the start of this list.
    auto receive = [&](const mavlink_message_t& message) {
        sent << msgs::bytes(message);
        _f->protocol.receiveBytes(_link, sent.last());
    };

    // Fed in directly and not through the lambda, since the opening heartbeat is not recorded and
    // must not be in the list of sent frames.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0, false, armed)));
    const QString name = _f->protocol.logger()->tempLogFileName();
    QVERIFY(_f->protocol.logger()->isLogging());
    int seq = 1;
    // Set after the log has been opened, so that writing fails and not opening. It is held by
    // pointer because the limit ends at a different moment depending on the row.
    auto limit = std::make_unique<FileSizeLimit>(static_cast<rlim_t>(limitBytes));
    QVERIFY(limit->isSet());
    {
        // With a limit of 0 this heartbeat is already the failing write, and neither branch below
        // runs. Being armed and recorded, it also makes the log worth saving in the other rows.
        receive(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed));
        if (failsAt == QLatin1String("block")) {
            // Stops at the first message. The bound of 5000 ends the loop if the failure never
            // comes, and the count below then fails. The sequence wraps from 255 to 0 by the cast.
            for (int i = 0; i < 5000 && status.isEmpty(); i++) {
                receive(msgs::attitude(1, 1, uint8_t(seq++), i));
            }
        } else if (limitBytes > 0) {
            // Less than one block: gathered until the heartbeat, or until the vehicle goes.
            for (int i = 0; i < 200; i++) {
                receive(msgs::attitude(1, 1, uint8_t(seq++), i));
            }
            QVERIFY(status.isEmpty());
            if (failsAt == QLatin1String("heartbeat")) {
                receive(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed));
            } else {
                _stopAndTakeSavedFile();
            }
        }
    }
    if (!faultStays) {
        // From here on writes work again, as if space had been freed.
        limit.reset();
    }

    // Told once; the log is closed and, holding records, handed over as any other.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status[0][0].toString(), QStringLiteral("MAVLink Protocol"));
    // An attitude frame or a departing vehicle opens no log, so logging stays off in those rows.
    QCOMPARE(status[0][1].toString(), QStringLiteral("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(name));
    // A heartbeat whose write failed opens the next log at once, in a file of its own.
    QCOMPARE(_f->protocol.logger()->isLogging(), failsAt == QLatin1String("heartbeat"));
    QVERIFY(_f->protocol.logger()->tempLogFileName() != name || !_f->protocol.logger()->isLogging());
    // A log that holds records is announced for saving; an empty one is deleted without a signal.
    QCOMPARE(savedLogs.count(), saved ? 1 : 0);
    QCOMPARE(QFile::exists(name), saved);
    if (saved) {
        QCOMPARE(savedLogs[0][0].toString(), name);
        // Whole records only, the first ones sent, as many as fit.
        const qint64 size = QFileInfo(name).size();
        // At most the one record that crossed the limit may be missing. With a limit of 5003 the
        // size must lie between 4904 and 5003, and _readRecords shows that no part of a record was
        // left at the end.
        QVERIFY2(size <= limitBytes && size > limitBytes - 100, qPrintable(QString::number(size)));
        const QList<Record> records = _readRecords(name);
        QVERIFY(!records.isEmpty());
        // Something must have been lost, otherwise the limit was never reached and the test proved
        // nothing.
        QVERIFY(records.count() < sent.count());
        for (int i = 0; i < records.count(); i++) {
            QCOMPARE(records[i].data.toHex(), sent[i].toHex());
        }
    }

    if (failsAt == QLatin1String("vehicle leaves")) {
        // That flight is over: the next one starts a log of its own without a word.
        _f->host.vehicles = 1;
        _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, uint8_t(seq++))));
        QVERIFY(_f->protocol.logger()->isLogging());
        QCOMPARE(status.count(), 1);
        return;
    }

    // Nothing is written until a heartbeat starts a new log (the failing heartbeat
    // may be that one).
    if (!_f->protocol.logger()->isLogging()) {
        // An attitude frame does not open a log; that takes a heartbeat.
        _f->protocol.receiveBytes(_link, msgs::bytes(msgs::attitude(1, 1, uint8_t(seq++), 9999)));
        QVERIFY(!_f->protocol.logger()->isLogging());
        _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed)));
        QVERIFY(_f->protocol.logger()->isLogging());
    }
    if (faultStays) {
        // Every new log fails as well: nothing more is told, and the empty ones go.
        for (int i = 0; i < 5; i++) {
            for (int j = 0; j < 10; j++) {
                _f->protocol.receiveBytes(_link, msgs::bytes(msgs::attitude(1, 1, uint8_t(seq++), 10000 + 10 * i + j)));
            }
            _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed)));
        }
        QCOMPARE(status.count(), 1);
        // At most the log that is open right now; the failed ones must not pile up.
        QVERIFY(_tempLogs().count() <= 1);
        // The last heartbeat has left an empty log open, and the writes to it can now succeed.
        limit.reset();
    }
    QVERIFY(_f->protocol.logger()->isLogging());
    const QString next = _f->protocol.logger()->tempLogFileName();
    QVERIFY(next != name);
    // Told when records reach the new log.
    QCOMPARE(status.count(), 1);
    // The first record of the new log. Its heartbeat brings the records to the file, and only then
    // is logging reported as resumed.
    const QByteArray after = msgs::bytes(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed));
    _f->protocol.receiveBytes(_link, after);
    QCOMPARE(status.count(), 2);
    QCOMPARE(status[1][1].toString(), QStringLiteral("MAVLink Logging resumed. Writing to file %1.").arg(next));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, uint8_t(seq++), false, armed)));
    QCOMPARE(status.count(), 2);
    const QList<Record> records = _readRecords(_stopAndTakeSavedFile());
    // The two heartbeats sent after the new log was open. The one that opened it is not among
    // them.
    QCOMPARE(records.count(), 2);
    QCOMPARE(records[0].data.toHex(), after.toHex());
}

void TelemetryLogTest::openFailureReportedAndRetriedAtNextHeartbeat()
{
    _f->host.saveNotArmed = true;
    QSignalSpy status(&_f->protocol, &MAVLinkProtocol::protocolStatusMessage);
    const QByteArray goodTemp = qgetenv("TMPDIR");
    const QString missing = QDir(_env->tempPath()).filePath(QStringLiteral("no/such/folder"));
    // QDir::tempPath reads TMPDIR on each call, so the change takes effect at once.
    qputenv("TMPDIR", QFile::encodeName(missing));
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    // Must not try to open the file again, or there would be a second message.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::attitude(1, 1, 1, 1)));
    // Restored before the first check, because a failing check leaves the function and would pass
    // the wrong folder on to the next test.
    qputenv("TMPDIR", goodTemp);
    QVERIFY(!_f->protocol.logger()->isLogging());
    QCOMPARE(status.count(), 1);
    QCOMPARE(status[0][0].toString(), QStringLiteral("MAVLink Protocol"));
    const QString text = status[0][1].toString();
    // The digits in the file name vary, so the text is checked from both ends.
    QVERIFY2(text.startsWith(QStringLiteral("Opening Flight Data file for writing failed. Unable to write to ") + missing + "/FlightData"), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral(".mavlink. Please choose a different file location.")));

    // The next heartbeat opens a new file and logging goes on.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 2)));
    QVERIFY(_f->protocol.logger()->isLogging());
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::attitude(1, 1, 3, 2)));
    QCOMPARE(_readRecords(_stopAndTakeSavedFile()).count(), 1);
    QCOMPARE(status.count(), 1);
}

void TelemetryLogTest::noTempFolderTouchesNoOtherFolder()
{
    // Without a usable temporary folder the working directory is left alone.
    QTemporaryDir work;
    QFile log(QDir(work.path()).filePath(QStringLiteral("precious.mavlink")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("flight");
    log.close();
    const QString previousDir = QDir::currentPath();
    // Makes the prepared folder the working directory, where a relative or empty path would end
    // up.
    QVERIFY(QDir::setCurrent(work.path()));
    const QByteArray goodTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(QDir(_env->tempPath()).filePath(QStringLiteral("missing"))));
    QSignalSpy saved(&_f->protocol, &MAVLinkProtocol::saveTelemetryLog);
    _f->protocol.checkForLostLogFiles();
    _f->protocol.deleteTempLogFiles();
    // Tries to open a log as well. A fallback to the working directory would leave a second file
    // there, which the last check would show.
    _f->protocol.receiveBytes(_link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    qputenv("TMPDIR", goodTemp);
    // Both the variable and the directory are put back before the checks, which may leave the
    // function early.
    QDir::setCurrent(previousDir);
    QCOMPARE(saved.count(), 0);
    QVERIFY(log.exists());
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList({ "precious.mavlink" }));
}

QTEST_GUILESS_MAIN(TelemetryLogTest)
#include "tst_TelemetryLog.moc"
