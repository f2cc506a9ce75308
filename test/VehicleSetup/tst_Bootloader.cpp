// The serial bootloader client against the fake bootloader on a pty pair: sync, device
// items, erase, programming, checksum and read-back verify, boot, and the device's faults.

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "FirmwareTestSupport.h"

using namespace firmwaretest;

// Each test declares the fake first, then the port, then the client. Destruction runs the other
// way round, so the client and the port are gone before the pty is taken down.
class BootloaderTest : public QObject
{
    Q_OBJECT

private slots:
    void deviceInformation_data();
    void deviceInformation();
    void statusFaults_data();
    void statusFaults();
    void slowStatusWithinTheTimeout();
    void programAndVerify_data();
    void programAndVerify();
    void verifyFaults_data();
    void verifyFaults();
    void eraseFailure();
    void radioBlocks();

private:
    // A fake started with @p arguments and a client connected to it.
    bool connect(FakeBootloader& fake, QSerialPort& port, Bootloader& bootloader, const QStringList& arguments)
    {
        // Inside this class the helper's name hides QObject::connect. It only starts the fake and
        // opens the port; sync() is left to the test, as some tests expect it to fail.
        if (!fake.start(arguments, _dir.path())) {
            return false;
        }
        return bootloader.open(&port, fake.portPath());
    }

    // Every call overwrites the same file, so an image has to be loaded before the next one is
    // written. The document carries the default board id 9, which is why callers load it for board
    // 9.
    QString writeImage(const QByteArray& payload)
    {
        const QString path = _dir.filePath(QStringLiteral("image.px4"));
        writeFile(path, px4Document(payload));
        return path;
    }

    // Shared by all tests of the run; it holds the images as well as the logs and dumps of the
    // fakes.
    QTemporaryDir _dir;
};

// An empty error means that the query must succeed. The flash size decides the reported board id:
// board 9 at revision 5 is reported as 255 with 2097152 bytes, but stays 9 with exactly 0xfc000
// (1032192) bytes, so the boundary itself still counts as the smaller flash.
void BootloaderTest::deviceInformation_data()
{
    QTest::addColumn<int>("rev");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("flash");
    QTest::addColumn<int>("reportedBoard");
    QTest::addColumn<QString>("error");
    QTest::newRow("board 9, larger flash, rev 5") << 5 << 9 << 2097152 << 255 << "";
    // Same board and same flash as the row above, but revision 4 keeps the id 9.
    QTest::newRow("board 9, larger flash, rev 4") << 4 << 9 << 2097152 << 9 << "";
    QTest::newRow("board 9, exactly 0xfc000") << 5 << 9 << 0xfc000 << 9 << "";
    QTest::newRow("board 50, rev 2") << 2 << 50 << 2097152 << 50 << "";
    // Revisions 1 and 6 lie just outside the accepted range. The reported board is not compared in
    // these rows.
    QTest::newRow("rev 1") << 1 << 9 << 1032192 << 0 << "Get Board Info: Found unsupported bootloader version: 1";
    QTest::newRow("rev 6") << 6 << 9 << 1032192 << 0 << "Get Board Info: Found unsupported bootloader version: 6";
}

void BootloaderTest::deviceInformation()
{
    QFETCH(int, rev);
    QFETCH(int, board);
    QFETCH(int, flash);
    QFETCH(int, reportedBoard);
    QFETCH(QString, error);

    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader,
                    { "--board-id", QString::number(board), "--rev", QString::number(rev), "--flash", QString::number(flash) }));
    // Sync has to succeed for the unsupported revisions too: the revision is judged only by the
    // board query that follows.
    QVERIFY2(bootloader.sync(&port), qPrintable(bootloader.errorString()));
    uint32_t version = 0, boardId = 0, flashSize = 0;
    const bool ok = bootloader.getPX4BoardInfo(&port, version, boardId, flashSize);
    // Compares both ways, so an unexpected success fails the test just as an unexpected error
    // does.
    QCOMPARE(ok, error.isEmpty());
    if (ok) {
        QCOMPARE(version, static_cast<uint32_t>(rev));
        QCOMPARE(boardId, static_cast<uint32_t>(reportedBoard));
        QCOMPARE(flashSize, static_cast<uint32_t>(flash));
    } else {
        QCOMPARE(bootloader.errorString(), error);
    }
}

// The expected texts carry the prefixes added by each layer, so they also pin where the fault was
// noticed: a silent device fails one level deeper, in reading the response.
void BootloaderTest::statusFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("invalid") << "invalid" << "Sync: Send Command: Command failed: 0x13 (PROTO_INVALID)";
    QTest::newRow("faulty silicon") << "bad-silicon"
                                    << "Sync: Send Command: This board is using a microcontroller with faulty silicon and an "
                                       "incorrect configuration and should be put out of service.";
    QTest::newRow("silence") << "silence" << "Sync: Send Command: Get Command Response: Timeout waiting for bytes to be available";
}

void BootloaderTest::statusFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    // Opening the port succeeds in spite of the fault, which shows only when sync() waits for its
    // status.
    QVERIFY(connect(fake, port, bootloader, { "--fault", fault }));
    QVERIFY(!bootloader.sync(&port));
    QCOMPARE(bootloader.errorString(), error);
}

void BootloaderTest::slowStatusWithinTheTimeout()
{
    // 1.5 s to the first status byte and 1.5 s more to the second: the 2 s limit counts
    // from the last arrival.
    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader, { "--fault", "split-status" }));
    // The reply takes 3 s in all, so one 2 s deadline for the whole of it would fail here.
    QVERIFY2(bootloader.sync(&port), qPrintable(bootloader.errorString()));
}

// Size 130 is not a multiple of four and needs padding, 200 is one already. The verify command is
// the log line that tells checksum from read-back; it stays empty for the oversized image, whose
// test ends before verifying.
void BootloaderTest::programAndVerify_data()
{
    QTest::addColumn<int>("rev");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("verifyCommand");
    QTest::newRow("checksum verify, rev 5") << 5 << 130 << "CRC";
    QTest::newRow("checksum verify, rev 3") << 3 << 200 << "CRC";
    QTest::newRow("image larger than the flash") << 3 << 4096 << "";
    QTest::newRow("read-back verify, rev 2") << 2 << 130 << "READ 40";
}

void BootloaderTest::programAndVerify()
{
    QFETCH(int, rev);
    QFETCH(int, size);
    QFETCH(QString, verifyCommand);

    const QByteArray payload = patternImage(size);
    FirmwareImage image;
    QVERIFY(image.load(writeImage(payload), 9));

    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader, { "--rev", QString::number(rev), "--flash", "1024" }));
    uint32_t version = 0, boardId = 0, flashSize = 0;
    QVERIFY(bootloader.sync(&port));
    QVERIFY(bootloader.getPX4BoardInfo(&port, version, boardId, flashSize));
    QVERIFY2(bootloader.erase(&port), qPrintable(bootloader.errorString()));

    // 4096 bytes do not fit a 1024-byte flash: the device refuses the chunk past its end.
    const bool fits = size <= 1024;
    // Created before program() runs, so that the first progress signal is counted too.
    QSignalSpy progress(&bootloader, &Bootloader::updateProgress);
    const bool programmed = bootloader.program(&port, &image);
    QCOMPARE(programmed, fits);
    if (!fits) {
        // 0x400 is 1024: sixteen chunks of 64 bytes fill the flash, and the seventeenth is the one
        // refused.
        QCOMPARE(bootloader.errorString(), QStringLiteral("Flash failed: Command failed: 0x11 (PROTO_FAILED) at address 0x00000400"));
        return;
    }
    // Rounds up to whole four-byte words: 130 becomes 132, 200 stays 200.
    const int padded = (size + 3) / 4 * 4;
    // One signal per chunk of up to 64 bytes: 132 bytes give 3, 200 bytes give 4. The first
    // argument is the running total, the second the padded size.
    QCOMPARE(progress.count(), (padded + 63) / 64);
    QCOMPARE(progress.first().at(0).toInt(), 64);
    QCOMPARE(progress.last().at(0).toInt(), padded);
    QCOMPARE(progress.last().at(1).toInt(), padded);

    QVERIFY2(bootloader.verify(&port, &image), qPrintable(bootloader.errorString()));
    // The log is written by another process and may lag behind the return of verify(), so it is
    // polled before being read as a whole.
    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    const QStringList log = fake.log();
    QStringList chunks;
    // For 132 bytes this expects chunks of 64, 64 and 4.
    for (int sent = 0; sent < padded; sent += 64) {
        chunks << QStringLiteral("PROG %1").arg(qMin(64, padded - sent));
    }
    QCOMPARE(log.filter(QStringLiteral("PROG")), chunks);
    QVERIFY(log.contains(verifyCommand));
    QCOMPARE(log.last(), QStringLiteral("BOOT"));
    const QByteArray flash = fake.flash();
    // Only the payload is compared here; the up to three padding bytes after it are left out of
    // both checks.
    QCOMPARE(flash.left(size), payload);
    // Everything past the padded image must still read as erased, 0xff. With 132 bytes written,
    // that is the remaining 892.
    QCOMPARE(flash.mid(padded), QByteArray(1024 - padded, static_cast<char>(0xff)));
}

// The revision selects the way of verifying: 5 compares checksums, 2 reads the bytes back. Each
// fault therefore needs its own revision, and only the start of the message is fixed because
// values follow it.
void BootloaderTest::verifyFaults_data()
{
    QTest::addColumn<int>("rev");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("checksum differs") << 5 << "bad-crc" << "CRC mismatch: board(0x";
    QTest::newRow("byte differs") << 2 << "bad-readback" << "Compare failed: expected(0x";
}

void BootloaderTest::verifyFaults()
{
    QFETCH(int, rev);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    FirmwareImage image;
    QVERIFY(image.load(writeImage(patternImage(100)), 9));

    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader, { "--rev", QString::number(rev), "--flash", "4096", "--fault", fault }));
    uint32_t version = 0, boardId = 0, flashSize = 0;
    // The order matters: the board is queried only after a successful sync.
    QVERIFY(bootloader.sync(&port) && bootloader.getPX4BoardInfo(&port, version, boardId, flashSize));
    QVERIFY(bootloader.erase(&port));
    // Erase and programming must pass; the fault is one that verify() alone can notice.
    QVERIFY(bootloader.program(&port, &image));
    QVERIFY(!bootloader.verify(&port, &image));
    QVERIFY2(bootloader.errorString().startsWith(error), qPrintable(bootloader.errorString()));
    // Rebooted whatever the result.
    QTRY_COMPARE(fake.log().last(), QStringLiteral("BOOT"));
}

void BootloaderTest::eraseFailure()
{
    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader, { "--fault", "erase-fail" }));
    // Erase is the first request after opening, so the message comes from the refused erase and
    // not from an earlier step.
    QVERIFY(!bootloader.erase(&port));
    QCOMPARE(bootloader.errorString(), QStringLiteral("Board erase failed: Send Command: Command failed: 0x11 (PROTO_FAILED)"));
}

void BootloaderTest::radioBlocks()
{
    const QByteArray first = patternImage(100, 4), second = patternImage(30, 5);
    const QString path = _dir.filePath(QStringLiteral("radio.ihx"));
    // The first block ends at 0x1298, well before 0x4000, so the two cannot merge into one.
    QVERIFY(writeFile(path, ihxRecord(0, 0x1234, first) + ihxRecord(0, 0x4000, second) + ihxRecord(1, 0, {})));
    FirmwareImage image;
    QVERIFY(image.load(path, 78));

    FakeBootloader fake;
    QSerialPort port;
    Bootloader bootloader;
    QVERIFY(connect(fake, port, bootloader, { "--mode", "radio", "--board-id", "78" }));
    uint32_t boardId = 0;
    QVERIFY(bootloader.sync(&port));
    // A radio is identified by this call in place of getPX4BoardInfo().
    QVERIFY2(bootloader.get3DRRadioBoardId(&port, boardId), qPrintable(bootloader.errorString()));
    QCOMPARE(boardId, 78u);
    QVERIFY(bootloader.erase(&port));
    QVERIFY2(bootloader.program(&port, &image), qPrintable(bootloader.errorString()));
    QVERIFY2(bootloader.verify(&port, &image), qPrintable(bootloader.errorString()));
    QTRY_COMPARE(fake.log().last(), QStringLiteral("BOOT"));

    const QStringList log = fake.log();
    // Each address appears twice, in block order: once when the blocks are programmed and again
    // when verify() reads them back.
    QCOMPARE(log.filter(QStringLiteral("LOAD_ADDRESS")),
             QStringList({ "LOAD_ADDRESS 0x1234", "LOAD_ADDRESS 0x4000", "LOAD_ADDRESS 0x1234", "LOAD_ADDRESS 0x4000" }));
    const QByteArray flash = fake.flash();
    // Offsets in the dump equal device addresses, so each block can be looked up where it was
    // loaded.
    QCOMPARE(flash.mid(0x1234, first.size()), first);
    QCOMPARE(flash.mid(0x4000, second.size()), second);
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(BootloaderTest)
#include "tst_Bootloader.moc"
