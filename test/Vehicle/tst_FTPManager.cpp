// The vehicle's two MAVLink FTP clients against the fake vehicle's file server over
// UDP loopback: burst downloads with lost, reordered and bad replies, chunked
// downloads, time-outs and resends, and both clients working at once.

#include "VehicleTestSupport.h"

#include "FTPManager.h"
#include "FakeFtpServer.h"
#include "MAVLinkFTPManager.h"
#include "MavlinkFTP.h"
#include <QScopeGuard>

Q_DECLARE_METATYPE(MavlinkFTP::Request)

class FTPManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestPath_data();
    void requestPath();
    void truncatedMessageReadsAsZeros();
    void sequenceAge_data();
    void sequenceAge();
    void errorTexts_data();
    void errorTexts();

    void parseURI_data();
    void parseURI();
    void burstDownload_data();
    void burstDownload();
    void burstDownloadFailures_data();
    void burstDownloadFailures();
    void sizeLimit_data();
    void sizeLimit();
    void burstTimeoutsResendFiveTimes();
    void burstReadsWithoutData_data();
    void burstReadsWithoutData();
    void fillBlockLargerThanTheHoleFails();
    void secondDownloadRefused();
    void cancelAborts();
    void cancelAfterCompletionDoesNothing();
    void sequenceContinuesAcrossDownloads();

    void chunkedDownload();
    void chunkedOpenNak();
    void chunkedBadSequence();
    void chunkedNoReply();
    void chunkedFileEndsEarly();
    void chunkedFileLongerThanAnnounced();
    void chunkedFileAnnouncedTooLarge_data();
    void chunkedFileAnnouncedTooLarge();
    void chunkedReadsWithoutData_data();
    void chunkedReadsWithoutData();
    void bothClientsAtOnce();

private:
    bool _connect(int serverComponent = MAV_COMP_ID_AUTOPILOT1);
    static QByteArray _contents(int size);
    // When the server got the requests of this opcode at this offset.
    QList<qint64> _requestTimes(int opcode, uint32_t offset) const;
    // Each of the times at least minGap after the one before it.
    static bool _paced(const QList<qint64>& times, qint64 minGap);

    std::unique_ptr<VehicleFixture> _fixture;
    std::unique_ptr<FakeVehicle>    _fake;
    std::unique_ptr<FakeFtpServer>  _server;
    Vehicle*                        _vehicle = nullptr;
    std::unique_ptr<QTemporaryDir>  _tempDir;
};

QByteArray FTPManagerTest::_contents(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

QList<qint64> FTPManagerTest::_requestTimes(int opcode, uint32_t offset) const
{
    QList<qint64> times;
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        if (request.opcode == opcode && request.offset == offset) {
            times << request.receivedMsecs;
        }
    }
    return times;
}

bool FTPManagerTest::_paced(const QList<qint64>& times, qint64 minGap)
{
    for (int i = 1; i < times.count(); i++) {
        if (times[i] - times[i - 1] < minGap) {
            qWarning() << "requests" << i - 1 << "and" << i << "only" << times[i] - times[i - 1] << "ms apart:" << times;
            return false;
        }
    }
    return true;
}

void FTPManagerTest::init()
{
    _fixture = std::make_unique<VehicleFixture>();
    _fake = std::make_unique<FakeVehicle>(1, 1);
    _tempDir = std::make_unique<QTemporaryDir>();
}

void FTPManagerTest::cleanup()
{
    _vehicle = nullptr;
    _server.reset();
    _fixture.reset();
    _fake.reset();
    _tempDir.reset();
}

bool FTPManagerTest::_connect(int serverComponent)
{
    _server = std::make_unique<FakeFtpServer>(_fake.get(), serverComponent);
    if (!_fixture->connectVehicle(*_fake, QStringLiteral("ftp"))) {
        return false;
    }
    _fake->startHeartbeats(200);
    _vehicle = _fixture->waitForVehicle(1);
    return _vehicle != nullptr;
}

// ---- the shared request layout ----

void FTPManagerTest::requestPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("terminated");

    QTest::newRow("short") << QStringLiteral("/fs/microsd/etc/x.json") << 22 << true;
    QTest::newRow("238 bytes") << QString(238, QLatin1Char('a')) << 238 << true;
    QTest::newRow("239 bytes") << QString(239, QLatin1Char('a')) << 239 << false;
    QTest::newRow("longer") << QString(400, QLatin1Char('b')) << 239 << false;
    // 120 two-byte characters: 240 bytes, cut at 239 bytes, not at 239 characters.
    QTest::newRow("non-ASCII") << QString(120, QChar(0x00E9)) << 239 << false;
    QTest::newRow("empty") << QString() << 0 << true;
}

void FTPManagerTest::requestPath()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(bool, terminated);

    MavlinkFTP::Request request;
    memset(&request, 0xAA, sizeof(request));
    MavlinkFTP::fillRequestDataWithString(&request, path);
    QCOMPARE(int(request.hdr.size), size);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(request.data), size), path.toUtf8().left(size));
    const bool hasNul = memchr(request.data, 0, sizeof(request.data)) != nullptr;
    QCOMPARE(hasNul, terminated);
    for (int i = size; i < MavlinkFTP::kMaxDataLength; i++) {
        QCOMPARE(int(request.data[i]), 0);
    }
}

void FTPManagerTest::truncatedMessageReadsAsZeros()
{
    MavlinkFTP::Request reply;
    memset(&reply, 0, sizeof(reply));
    reply.hdr.seqNumber = 0x1234;
    reply.hdr.opcode = MavlinkFTP::kRspAck;
    reply.hdr.offset = 0x01020304;
    mavlink_message_t message;
    mavlink_msg_file_transfer_protocol_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, 255, 190, reinterpret_cast<const uint8_t*>(&reply));
    // A MAVLink 2 sender drops the zero tail: the payload ends right after the header.
    message.len = 3 + sizeof(MavlinkFTP::RequestHeader);
    memset(_MAV_PAYLOAD_NON_CONST(&message) + message.len, 0x55, MAVLINK_MAX_PAYLOAD_LEN - message.len);

    MavlinkFTP::Request read;
    memset(&read, 0xEE, sizeof(read));
    uint8_t targetSystem = 0;
    uint8_t targetComponent = 0;
    MavlinkFTP::requestFromMessage(message, &read, &targetSystem, &targetComponent);
    QCOMPARE(read.hdr.seqNumber, uint16_t(0x1234));
    QCOMPARE(read.hdr.offset, uint32_t(0x01020304));
    QCOMPARE(int(targetSystem), 255);
    QCOMPARE(int(targetComponent), 190);
    for (int i = 0; i < MavlinkFTP::kMaxDataLength; i++) {
        QCOMPARE(int(read.data[i]), 0);
    }
}

void FTPManagerTest::sequenceAge_data()
{
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("old");

    QTest::newRow("equal") << 10 << 10 << false;
    QTest::newRow("one behind") << 10 << 9 << true;
    QTest::newRow("ahead") << 10 << 12 << false;
    QTest::newRow("wrap, 65535 then 0") << 65535 << 0 << false;
    QTest::newRow("wrap, expecting 0, got 65535") << 0 << 65535 << true;
    QTest::newRow("wrap, expecting 1, got 65534") << 1 << 65534 << true;
}

void FTPManagerTest::sequenceAge()
{
    QFETCH(int, expected);
    QFETCH(int, received);
    QFETCH(bool, old);
    QCOMPARE(MavlinkFTP::seqAge(static_cast<uint16_t>(expected), static_cast<uint16_t>(received)) > 0, old);
}

void FTPManagerTest::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("clientText");
    QTest::addColumn<QString>("logText");

    QTest::newRow("0") << 0 << "no error" << "None";
    QTest::newRow("1") << 1 << "command failed" << "Fail";
    QTest::newRow("2") << 2 << "command failed with a system error" << "Fail Errorno";
    QTest::newRow("3") << 3 << "invalid data size" << "Invalid Data Size";
    QTest::newRow("4") << 4 << "invalid session" << "Invalid Session";
    QTest::newRow("5") << 5 << "no sessions available" << "No Sessions Available";
    QTest::newRow("6") << 6 << "read beyond end of file" << "EOF";
    QTest::newRow("7") << 7 << "unknown command" << "Unknown Command";
    QTest::newRow("8") << 8 << "File already exists on target" << "File Already Exists";
    QTest::newRow("9") << 9 << "File is write protected" << "File Protected";
    QTest::newRow("10") << 10 << "file not found" << "File Not Found";
    QTest::newRow("11") << 11 << "unknown error code" << "Unknown Error";
}

void FTPManagerTest::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, clientText);
    QFETCH(QString, logText);
    QCOMPARE(MAVLinkFTPManager::errorString(static_cast<uint8_t>(code)), clientText);
    QCOMPARE(MavlinkFTP::errorCodeToString(static_cast<MavlinkFTP::ErrorCode_t>(code)), logText);
}

// ---- burst download client ----

void FTPManagerTest::parseURI_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("component");

    QTest::newRow("marker") << "mftp://[;comp=1]/etc/x.json" << true << "//etc/x.json" << 1;
    QTest::newRow("no marker") << "mftp://fs/x.json" << true << "/fs/x.json" << 1;
    QTest::newRow("capitals") << "MFTP://[;comp=100]/x.json" << true << "//x.json" << 100;
    QTest::newRow("low 8 bits") << "mftp://[;comp=257]/x" << true << "//x" << 1;
    QTest::newRow("marker without digits") << "mftp://[;comp=]/x" << true << "/[;comp=]/x" << 1;
    QTest::newRow("number past 32 bits") << "mftp://[;comp=99999999999]/x" << false << "" << 1;
    QTest::newRow("other scheme") << "http://example.invalid/x" << false << "" << 1;
    QTest::newRow("scheme after the prefix") << "mftp://http://x" << false << "" << 1;
}

void FTPManagerTest::parseURI()
{
    QFETCH(QString, uri);
    QFETCH(bool, ok);
    QFETCH(QString, path);
    QFETCH(int, component);

    QVERIFY(_connect());
    QString parsedPath;
    uint8_t parsedComponent = 0;
    QCOMPARE(_vehicle->ftpManager()->_parseURI(uri, parsedPath, parsedComponent), ok);
    if (ok) {
        QCOMPARE(parsedPath, path);
        QCOMPARE(int(parsedComponent), component);
    } else {
        // A refused URI leaves the client idle: the next download starts.
        _server->addFile(QStringLiteral("/x"), QByteArrayLiteral("x"));
        QVERIFY(!_vehicle->ftpManager()->download(uri, _tempDir->path()));
        QSignalSpy complete(_vehicle->ftpManager(), &FTPManager::downloadComplete);
        QVERIFY(_vehicle->ftpManager()->download(QStringLiteral("mftp:///x"), _tempDir->path()));
        QVERIFY(complete.wait(5000));
    }
}

void FTPManagerTest::burstDownload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("dropped");
    QTest::addColumn<bool>("reorder");
    QTest::addColumn<int>("burstLength");
    QTest::addColumn<bool>("holes");

    QTest::newRow("one burst") << 5000 << QList<int>() << false << 0 << false;
    QTest::newRow("several bursts") << 5000 << QList<int>() << false << 4 << false;
    QTest::newRow("lost replies") << 5000 << QList<int>({ 239, 239 * 5, 239 * 6 }) << false << 0 << true;
    // The burst's end is lost: the burst is asked for again where it stopped, no hole.
    QTest::newRow("lost last reply of a burst") << 3000 << QList<int>({ 239 * 3 }) << false << 4 << false;
    QTest::newRow("reordered") << 5000 << QList<int>() << true << 0 << true;
    QTest::newRow("exact multiple of a block") << 239 * 4 << QList<int>() << false << 0 << false;
    QTest::newRow("empty file") << 0 << QList<int>() << false << 0 << false;
}

void FTPManagerTest::burstDownload()
{
    QFETCH(int, size);
    QFETCH(QList<int>, dropped);
    QFETCH(bool, reorder);
    QFETCH(int, burstLength);
    QFETCH(bool, holes);

    QVERIFY(_connect());
    const QByteArray contents = _contents(size);
    _server->addFile(QStringLiteral("/etc/extras/data.json"), contents);
    for (int offset : dropped) {
        _server->dropBurstOffsetsOnce.insert(static_cast<uint32_t>(offset));
    }
    _server->reorderBurst = reorder;
    _server->burstLength = burstLength;

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QSignalSpy progress(ftp, &FTPManager::commandProgress);
    QVERIFY(ftp->download(QStringLiteral("mftp://[;comp=1]/etc/extras/data.json"), _tempDir->path()));
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    const QString file = complete.at(0).at(0).toString();
    QCOMPARE(file, QDir(_tempDir->path()).absoluteFilePath(QStringLiteral("data.json")));
    QFile local(file);
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), contents);

    // Holes are read again with plain reads of at most one block each; the end resets the sessions.
    const int reads = _server->requestCount(MavlinkFTP::kCmdReadFile);
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        QVERIFY(request.size <= MavlinkFTP::kMaxDataLength);
        QCOMPARE(int(request.senderComponent), int(MAV_COMP_ID_MISSIONPLANNER));
    }
    QCOMPARE(reads > 0, holes);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdResetSessions), 1);
    if (size == 0) {
        QCOMPARE(progress.count(), 0);
    } else {
        QVERIFY(progress.count() > 0);
        QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
    }
}

void FTPManagerTest::burstDownloadFailures_data()
{
    QTest::addColumn<QString>("fault");

    QTest::newRow("open refused") << "nak";
    QTest::newRow("file missing") << "missing";
    QTest::newRow("block past the end of the file") << "pastEnd";
    QTest::newRow("file shorter than announced") << "short";
}

void FTPManagerTest::burstDownloadFailures()
{
    QFETCH(QString, fault);

    QVERIFY(_connect());
    _server->addFile(QStringLiteral("/data.bin"), _contents(2000));
    if (fault == QLatin1String("nak")) {
        _server->openNakCode = MavlinkFTP::kErrFailFileProtected;
    } else if (fault == QLatin1String("pastEnd")) {
        // The vehicle names an offset a gigabyte past a 2000-byte file.
        _server->burstOffsetFaultAt = 239 * 2;
        _server->burstOffsetFault = 1u << 30;
    } else if (fault == QLatin1String("short")) {
        _server->announceExtraBytes = 100;
    }
    const QString uri = fault == QLatin1String("missing") ? QStringLiteral("mftp:///none.bin") : QStringLiteral("mftp:///data.bin");

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(uri, _tempDir->path()));
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
    // No partial file stays, and nothing past the announced size was ever written.
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    QCOMPARE(QDir(_tempDir->path()).entryList(QDir::Files).count(), 0);
    // A failed download sends nothing more.
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdResetSessions), 0);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 0);
}

void FTPManagerTest::sizeLimit_data()
{
    QTest::addColumn<uint32_t>("announced");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("refused");

    // The server answers every read of the file with a full block, for ever.
    QTest::newRow("4 GiB announced") << 0xffffffffu << qint64(1024 * 1024) << true;
    QTest::newRow("one byte over the limit") << 1024u * 1024 + 1 << qint64(1024 * 1024) << true;
    QTest::newRow("over the client's own limit") << uint32_t(FTPManager::kMaxFileSize + 1) << FTPManager::kMaxFileSize * 2 << true;
    // Taken, but never read past the size announced: the next block fails the download.
    QTest::newRow("at the limit") << 20000u << qint64(20000) << false;
}

// A file announced larger than the caller takes is refused at its open: nothing of it is
// read, its session is ended and no local file is made. One within the limit is read no
// further than its announced size, however long the server goes on.
void FTPManagerTest::sizeLimit()
{
    QFETCH(uint32_t, announced);
    QFETCH(qint64, limit);
    QFETCH(bool, refused);

    QVERIFY(_connect());
    _server->addEndlessFile(QStringLiteral("/def.xml"), announced);
    _server->burstLength = 10;

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///def.xml"), _tempDir->path(), limit));
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.count(), 1);
    QVERIFY(!complete.at(0).at(1).toString().isEmpty());
    QCOMPARE(ftp->lastDownloadTooLarge(), refused);
    QCOMPARE(QDir(_tempDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (refused) {
        QCOMPARE(_server->bytesServed(), qint64(0));
        QCOMPARE(_server->requestCount(MavlinkFTP::kCmdBurstReadFile), 0);
        QCOMPARE(_server->requestCount(MavlinkFTP::kCmdReadFile), 0);
        WAIT_UNTIL(_server->requestCount(MavlinkFTP::kCmdTerminateSession) == 1, 5000);
        QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
    } else {
        // At most the burst that went past the end was sent beyond it.
        QVERIFY2(_server->bytesServed() <= qint64(announced) + 10 * MavlinkFTP::kMaxDataLength,
                 qPrintable(QString::number(_server->bytesServed())));
        for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
            QVERIFY(request.offset <= announced);
        }
    }
    // The client is free for the next download.
    _server->addFile(QStringLiteral("/small.bin"), _contents(300));
    QVERIFY(ftp->download(QStringLiteral("mftp:///small.bin"), _tempDir->path(), limit));
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.last().at(1).toString(), QString());
    QVERIFY(!ftp->lastDownloadTooLarge());
}

void FTPManagerTest::burstTimeoutsResendFiveTimes()
{
    QVERIFY(_connect());
    _server->addFile(QStringLiteral("/data.bin"), _contents(1000));
    _server->ignoreOpcode[MavlinkFTP::kCmdBurstReadFile] = -1;

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///data.bin"), _tempDir->path()));
    QVERIFY(complete.wait(20000));
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
    // The first request and five resends, each numbered as the first.
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdBurstReadFile), 6);
    QList<int> numbers;
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        if (request.opcode == MavlinkFTP::kCmdBurstReadFile) {
            numbers << request.seqNumber;
        }
    }
    QCOMPARE(QSet<int>(numbers.begin(), numbers.end()).count(), 1);
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
}

void FTPManagerTest::burstReadsWithoutData_data()
{
    QTest::addColumn<int>("opcode");       // the request answered with no data
    QTest::addColumn<int>("emptyFrom");    // from this offset on
    QTest::addColumn<int>("emptyCount");   // this many times (-1: always)
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("every burst") << int(MavlinkFTP::kCmdBurstReadFile) << 0 << -1 << false;
    QTest::newRow("bursts after the first") << int(MavlinkFTP::kCmdBurstReadFile) << 239 * 4 << -1 << false;
    QTest::newRow("the read of a hole") << int(MavlinkFTP::kCmdReadFile) << 0 << -1 << false;
    QTest::newRow("one burst, then the file") << int(MavlinkFTP::kCmdBurstReadFile) << 0 << 1 << true;
    QTest::newRow("the read of a hole twice, then the file") << int(MavlinkFTP::kCmdReadFile) << 0 << 2 << true;
}

// A server that answers a burst or a read at the asked offset with no data: the offset is
// asked again a few times, never at once, and then the download fails; nothing of it stays.
// A server that has data again after a pause is read to the end.
void FTPManagerTest::burstReadsWithoutData()
{
    QFETCH(int, opcode);
    QFETCH(int, emptyFrom);
    QFETCH(int, emptyCount);
    QFETCH(bool, succeeds);

    QVERIFY(_connect());
    const QByteArray contents = _contents(2000);
    _server->addFile(QStringLiteral("/data.bin"), contents);
    _server->burstLength = 4;
    _server->emptyReadsFrom = emptyFrom;
    _server->emptyReadCount = emptyCount;
    _server->emptyReadsOpcode = opcode;
    // The hole that only plain reads fill.
    const uint32_t hole = 239 * 2;
    if (opcode == MavlinkFTP::kCmdReadFile) {
        _server->dropBurstOffsetsOnce.insert(hole);
    }
    const uint32_t stuckAt = opcode == MavlinkFTP::kCmdReadFile ? hole : uint32_t(emptyFrom);

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///data.bin"), _tempDir->path()));
    WAIT_UNTIL(complete.count() > 0, 30000);
    QCOMPARE(complete.count(), 1);
    const QString file = complete.at(0).at(0).toString();
    const QList<qint64> times = _requestTimes(opcode, stuckAt);
    qInfo() << "requests at the offset without data:" << times;
    if (succeeds) {
        QCOMPARE(complete.at(0).at(1).toString(), QString());
        QFile local(file);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), contents);
    } else {
        QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(QDir(_tempDir->path()).entryList(QDir::Files).count(), 0);
        // Asked again, but a few times only.
        QVERIFY(times.count() >= 2);
        QVERIFY2(times.count() <= 10, qPrintable(QString::number(times.count())));
    }
    QCOMPARE(_server->emptyReplies(), times.count() - (succeeds ? 1 : 0));
    // An answer without data is asked again only after a pause.
    QVERIFY(_paced(times, 450));

    // Nothing more goes out once it has ended, and the client takes the next download.
    const int requests = _server->requests().count();
    _server->emptyReadsFrom = -1;
    _server->addFile(QStringLiteral("/next.bin"), _contents(700));
    QVERIFY(ftp->download(QStringLiteral("mftp:///next.bin"), _tempDir->path()));
    WAIT_UNTIL(complete.count() == 2, 15000);
    QCOMPARE(complete.count(), 2);
    QCOMPARE(complete.at(1).at(1).toString(), QString());
    QCOMPARE(_server->requests().at(requests).opcode, uint8_t(MavlinkFTP::kCmdOpenFileRO));
}

// A server that answers the read of a hole with more bytes than the hole still misses
// ends the download at once: the hole is not counted below zero and read for ever.
void FTPManagerTest::fillBlockLargerThanTheHoleFails()
{
    QVERIFY(_connect());
    _server->addFile(QStringLiteral("/data.bin"), _contents(2000));
    // The second burst block is announced 100 bytes further on: a hole of 100 bytes,
    // which this server then answers with a whole block.
    _server->burstOffsetFaultAt = 239;
    _server->burstOffsetFault = 100;

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///data.bin"), _tempDir->path()));
    QVERIFY(complete.wait(15000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Download failed"));
    QVERIFY(!QFile::exists(complete.at(0).at(0).toString()));
    // One read of the hole, no more.
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdReadFile), 1);
    const FakeFtpServer::ReceivedRequest* read = nullptr;
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        if (request.opcode == MavlinkFTP::kCmdReadFile) {
            read = &request;
        }
    }
    QVERIFY(read);
    QCOMPARE(int(read->offset), 239);
    QCOMPARE(int(read->size), 100);
}

void FTPManagerTest::secondDownloadRefused()
{
    QVERIFY(_connect());
    const QByteArray contents = _contents(3000);
    _server->addFile(QStringLiteral("/a.bin"), contents);
    _server->addFile(QStringLiteral("/b.bin"), _contents(10));

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///a.bin"), _tempDir->path()));
    QVERIFY(!ftp->download(QStringLiteral("mftp:///b.bin"), _tempDir->path()));
    QVERIFY(complete.wait(10000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());
    QFile local(complete.at(0).at(0).toString());
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), contents);
}

void FTPManagerTest::cancelAborts()
{
    QVERIFY(_connect());
    _server->addFile(QStringLiteral("/data.bin"), _contents(3000));
    // The first burst is lost entirely, so the download waits in its burst state.
    _server->ignoreOpcode[MavlinkFTP::kCmdBurstReadFile] = -1;

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    ftp->cancel();      // idle: nothing happens
    QVERIFY(ftp->download(QStringLiteral("mftp:///data.bin"), _tempDir->path()));
    WAIT_UNTIL(_server->requestCount(MavlinkFTP::kCmdBurstReadFile) == 1, 5000);
    QVERIFY(QFile::exists(QDir(_tempDir->path()).filePath(QStringLiteral("data.bin"))));
    ftp->cancel();
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QStringLiteral("Aborted"));
    QVERIFY(!QFile::exists(QDir(_tempDir->path()).filePath(QStringLiteral("data.bin"))));
    WAIT_UNTIL(_server->requestCount(MavlinkFTP::kCmdTerminateSession) == 1, 5000);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
}

void FTPManagerTest::cancelAfterCompletionDoesNothing()
{
    QVERIFY(_connect());
    const QByteArray contents = _contents(1500);
    _server->addFile(QStringLiteral("/data.bin"), contents);

    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    QVERIFY(ftp->download(QStringLiteral("mftp:///data.bin"), _tempDir->path()));
    QVERIFY(complete.wait(10000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(1).toString(), QString());

    // The finished download keeps its file size, but there is nothing left to abort:
    // no second result for it, and the downloaded file stays.
    ftp->cancel();
    QCOMPARE(complete.count(), 1);
    QFile local(complete.at(0).at(0).toString());
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), contents);
}

void FTPManagerTest::sequenceContinuesAcrossDownloads()
{
    QVERIFY(_connect());
    _server->addFile(QStringLiteral("/a.bin"), _contents(700));
    FTPManager* ftp = _vehicle->ftpManager();
    QSignalSpy complete(ftp, &FTPManager::downloadComplete);
    for (int i = 0; i < 2; i++) {
        QVERIFY(ftp->download(QStringLiteral("mftp:///a.bin"), _tempDir->path()));
        QVERIFY(complete.wait(5000));
        QCOMPARE(complete.last().at(1).toString(), QString());
    }
    // Every request takes a number above the last reply's, also across downloads.
    QList<int> numbers;
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        numbers << request.seqNumber;
    }
    for (int i = 1; i < numbers.count(); i++) {
        QVERIFY2(numbers.at(i) > numbers.at(i - 1), qPrintable(QStringLiteral("request %1").arg(i)));
    }
}

// ---- chunked client ----

void FTPManagerTest::chunkedDownload()
{
    QVERIFY(_connect(60));
    const QByteArray contents = _contents(478);
    _server->addFile(QStringLiteral("registry"), contents);
    const QString target = _tempDir->filePath(QStringLiteral("registry"));

    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QSignalSpy progress(ftp, &MAVLinkFTPManager::ftpCommandProgress);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), target, 60));
    QVERIFY(complete.wait(5000));
    QCOMPARE(errors.count(), 0);
    QFile local(target);
    QVERIFY(local.open(QIODevice::ReadOnly));
    QCOMPARE(local.readAll(), contents);
    QCOMPARE(progress.last().at(0).toFloat(), 100.0f);

    // Reads at 0 and 239, then a read of 0 bytes at 478 answered by end of file.
    QList<QPair<int, int>> reads;
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        QCOMPARE(int(request.senderComponent), 0);
        if (request.opcode == MavlinkFTP::kCmdReadFile) {
            reads << qMakePair(int(request.offset), int(request.size));
        }
    }
    QCOMPARE(reads, (QList<QPair<int, int>>{ { 0, 239 }, { 239, 239 }, { 478, 0 } }));

    // Busy until the closing Terminate Session is answered.
    QVERIFY(ftp->busy());
    QVERIFY(!ftp->downloadFile(QStringLiteral("registry"), target, 60));
    WAIT_UNTIL(!ftp->busy(), 5000);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
}

void FTPManagerTest::chunkedOpenNak()
{
    QVERIFY(_connect(60));
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("r")), 60));
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Nak received, error: file not found"));
    QVERIFY(!ftp->busy());
    QTest::qWait(700);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 0);
}

void FTPManagerTest::chunkedBadSequence()
{
    QVERIFY(_connect(60));
    _server->addFile(QStringLiteral("registry"), _contents(1000));
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    // From the first read on, replies come two numbers ahead.
    _server->seqNumberBias = 1;
    _server->seqNumberBiasOpcode = MavlinkFTP::kCmdReadFile;
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("r")), 60));
    WAIT_UNTIL(errors.count() > 0, 5000);
    QVERIFY(errors.count() > 0);
    QVERIFY2(errors.at(0).at(0).toString().startsWith(QStringLiteral("Bad sequence number on received message: expected(")),
             qPrintable(errors.at(0).at(0).toString()));
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(_tempDir->filePath(QStringLiteral("r"))));
    WAIT_UNTIL(_server->requestCount(MavlinkFTP::kCmdTerminateSession) >= 1, 5000);
    QVERIFY(_server->requestCount(MavlinkFTP::kCmdTerminateSession) >= 1);
}

void FTPManagerTest::chunkedFileAnnouncedTooLarge_data()
{
    QTest::addColumn<uint32_t>("announced");
    QTest::newRow("4 GiB") << 0xffffffffu;
    QTest::newRow("one byte over") << MAVLinkFTPManager::kMaxFileLength + 1;
}

// The chunked client holds the file in memory: one announced larger than it takes is refused
// at its open, nothing of it read, and its session ended.
void FTPManagerTest::chunkedFileAnnouncedTooLarge()
{
    QFETCH(uint32_t, announced);

    QVERIFY(_connect(60));
    _server->addEndlessFile(QStringLiteral("registry"), announced);
    const QString target = _tempDir->filePath(QStringLiteral("r"));
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), target, 60));
    WAIT_UNTIL(!ftp->busy(), 10000);
    QVERIFY(!ftp->busy());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("Download failed: file larger than %1 bytes").arg(MAVLinkFTPManager::kMaxFileLength));
    QCOMPARE(complete.count(), 0);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdReadFile), 0);
    QCOMPARE(_server->bytesServed(), qint64(0));
    QVERIFY(!QFile::exists(target));
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
}

void FTPManagerTest::chunkedReadsWithoutData_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("emptyFrom");
    QTest::addColumn<int>("emptyCount");
    QTest::addColumn<QString>("error");

    // The vehicle's registry server of the field: it opens the file and has no byte of it.
    QTest::newRow("no data from the start") << 1000 << 0 << -1 << QStringLiteral("Download: no data returned at offset 0");
    QTest::newRow("no data past two blocks") << 1000 << 478 << -1 << QStringLiteral("Download: no data returned at offset 478");
    QTest::newRow("no data twice, then the file") << 1000 << 239 << 2 << QString();
    // The read of no bytes at the end answered with no data instead of the end of the file:
    // the whole file is in.
    QTest::newRow("no data instead of the end") << 478 << 478 << -1 << QString();
}

// The chunked client against a server that answers reads at the asked offset with no data:
// the read is asked again after a pause, a few times, then the download fails with the
// offset named, no local file is written and the session is ended.
void FTPManagerTest::chunkedReadsWithoutData()
{
    QFETCH(int, size);
    QFETCH(int, emptyFrom);
    QFETCH(int, emptyCount);
    QFETCH(QString, error);

    QVERIFY(_connect(60));
    const QByteArray contents = _contents(size);
    _server->addFile(QStringLiteral("registry"), contents);
    _server->emptyReadsFrom = emptyFrom;
    _server->emptyReadCount = emptyCount;
    const QString target = _tempDir->filePath(QStringLiteral("registry"));

    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), target, 60));
    WAIT_UNTIL(complete.count() + errors.count() > 0 && !ftp->busy(), 30000);
    QVERIFY(!ftp->busy());
    const QList<qint64> times = _requestTimes(MavlinkFTP::kCmdReadFile, uint32_t(emptyFrom));
    qInfo() << "reads at the offset without data:" << times;
    if (error.isEmpty()) {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(complete.count(), 1);
        QFile local(target);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), contents);
    } else {
        QCOMPARE(complete.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        QVERIFY(!QFile::exists(target));
        QVERIFY(times.count() >= 2);
        QVERIFY2(times.count() <= 10, qPrintable(QString::number(times.count())));
        // Nothing was asked beyond the offset the server stopped at.
        for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
            QVERIFY(request.opcode != MavlinkFTP::kCmdReadFile || request.offset <= uint32_t(emptyFrom));
        }
    }
    QVERIFY(_paced(times, 450));
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
    // Nothing more goes out after the closing Terminate Session.
    QCOMPARE(_server->requests().last().opcode, uint8_t(MavlinkFTP::kCmdTerminateSession));
}

void FTPManagerTest::chunkedNoReply()
{
    QVERIFY(_connect(60));
    _server->silent = true;
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QCOMPARE(ftp->replyIntervalMsecs(), 500);
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("r")), 60));
    QVERIFY(errors.wait(8000));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Timeout waiting for ack: Download failed"));
    // The open went out seven times, all with the same number; then a Terminate Session.
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdOpenFileRO), 7);
    WAIT_UNTIL(_server->requestCount(MavlinkFTP::kCmdTerminateSession) == 1, 2000);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
}

void FTPManagerTest::chunkedFileEndsEarly()
{
    QVERIFY(_connect(60));
    _server->addFile(QStringLiteral("registry"), _contents(300));
    _server->announceExtraBytes = 50;
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("r")), 60));
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Download: file ended after 300 of 350 bytes"));
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(_tempDir->filePath(QStringLiteral("r"))));
    WAIT_UNTIL(!ftp->busy(), 5000);
    QVERIFY(!ftp->busy());
}

void FTPManagerTest::chunkedFileLongerThanAnnounced()
{
    QVERIFY(_connect(60));
    // The server announces 400 bytes and then keeps sending blocks of a 5000-byte file.
    _server->addFile(QStringLiteral("registry"), _contents(5000));
    _server->announceFewerBytes = 4600;
    MAVLinkFTPManager* ftp = _vehicle->mavlinkFtpManager();
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QVERIFY(ftp->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("r")), 60));
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Download: more data returned than the file size (400)"));
    QCOMPARE(complete.count(), 0);
    QVERIFY(!QFile::exists(_tempDir->filePath(QStringLiteral("r"))));
    // No read past the announced size was asked for, and the transfer is closed.
    for (const FakeFtpServer::ReceivedRequest& request : _server->requests()) {
        if (request.opcode == MavlinkFTP::kCmdReadFile) {
            QVERIFY(request.offset <= 400);
        }
    }
    WAIT_UNTIL(!ftp->busy(), 5000);
    QCOMPARE(_server->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
}

void FTPManagerTest::bothClientsAtOnce()
{
    QVERIFY(_connect(MAV_COMP_ID_AUTOPILOT1));
    FakeFtpServer registryServer(_fake.get(), 60);
    // One handler per message id on the fake: a dispatcher hands each request to its server.
    FakeFtpServer* autopilotServer = _server.get();
    _fake->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [&](int transport, const mavlink_message_t& m) {
        mavlink_file_transfer_protocol_t ftp;
        mavlink_msg_file_transfer_protocol_decode(&m, &ftp);
        FakeFtpServer* server = ftp.target_component == 60 ? &registryServer : autopilotServer;
        server->handle(transport, m);
    });
    // The dispatcher holds this function's registry server: it goes with it, however the
    // function ends, so that nothing arriving later (at clean-up) reaches a server gone.
    const auto dispatcherGoes = qScopeGuard([this]() { _fake->removeMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL); });
    const QByteArray metadata = _contents(20000);
    const QByteArray registry = _contents(3000);
    autopilotServer->addFile(QStringLiteral("/etc/extras/params.json"), metadata);
    registryServer.addFile(QStringLiteral("registry"), registry);

    QSignalSpy burstComplete(_vehicle->ftpManager(), &FTPManager::downloadComplete);
    QSignalSpy chunkedComplete(_vehicle->mavlinkFtpManager(), &MAVLinkFTPManager::ftpCommandComplete);
    QSignalSpy chunkedErrors(_vehicle->mavlinkFtpManager(), &MAVLinkFTPManager::ftpCommandError);
    QVERIFY(_vehicle->ftpManager()->download(QStringLiteral("mftp:///etc/extras/params.json"), _tempDir->path()));
    QVERIFY(_vehicle->mavlinkFtpManager()->downloadFile(QStringLiteral("registry"), _tempDir->filePath(QStringLiteral("registry")), 60));
    WAIT_UNTIL(burstComplete.count() == 1 && chunkedComplete.count() == 1, 15000);
    QCOMPARE(chunkedErrors.count(), 0);
    QCOMPARE(burstComplete.count(), 1);
    QCOMPARE(burstComplete.at(0).at(1).toString(), QString());
    QCOMPARE(chunkedComplete.count(), 1);
    QFile a(burstComplete.at(0).at(0).toString());
    QVERIFY(a.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), metadata);
    QFile b(_tempDir->filePath(QStringLiteral("registry")));
    QVERIFY(b.open(QIODevice::ReadOnly));
    QCOMPARE(b.readAll(), registry);
}

QTEST_GUILESS_MAIN(FTPManagerTest)
#include "tst_FTPManager.moc"
