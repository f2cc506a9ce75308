// The firmware image loader on real files: ".px4" documents with zlib images and
// metadata, raw ".bin" images and Intel-hex radio firmware.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "FirmwareImage.h"
#include "FirmwareTestSupport.h"

using namespace firmwaretest;

// Each test writes a file, loads it into a fresh FirmwareImage and judges the result by the return
// value, the image's accessors and the status messages. The messages matter because a refusal
// gives its reason there.
class FirmwareImageTest : public QObject
{
    Q_OBJECT

private slots:
    void px4ImageIsPaddedIntoAPrivateFolder();
    void boardIdRule_data();
    void boardIdRule();
    void px4Refusals_data();
    void px4Refusals();
    void metaDataCache();
    void metaDataNesting_data();
    void metaDataNesting();
    void binImage();
    void ihxBlocks();
    void ihxRefusals_data();
    void ihxRefusals();

private:
    // Returns the status messages of one load in the order they were emitted and puts the outcome
    // into ok. On a refusal the reason is the last line, which the refusal tests depend on.
    QStringList load(FirmwareImage& image, const QString& path, uint32_t boardId, bool* ok)
    {
        // The spy must exist before the load, since messages emitted earlier would be lost.
        QSignalSpy spy(&image, &FirmwareImage::statusMessage);
        *ok = image.load(path, boardId);
        QStringList lines;
        for (const QList<QVariant>& args : std::as_const(spy)) {
            lines << args.at(0).toString();
        }
        return lines;
    }

    QTemporaryDir _dir;
};

// 1001 bytes are one more than a multiple of four, so the flat file grows to 1004 by three 0xff
// bytes, while imageSize() keeps reporting the unpadded 1001.
void FirmwareImageTest::px4ImageIsPaddedIntoAPrivateFolder()
{
    const QByteArray payload = patternImage(1001);
    const QString path = _dir.filePath(QStringLiteral("firmware.px4"));
    QVERIFY(writeFile(path, px4Document(payload)));

    FirmwareImage image;
    QSignalSpy handedOver(&image, &FirmwareImage::parameterMetaDataWritten);
    bool ok = false;
    const QStringList lines = load(image, path, 9, &ok);
    QVERIFY2(ok, qPrintable(lines.join('\n')));
    QVERIFY(image.isBinFormat());
    QCOMPARE(image.imageSize(), 1001u);
    // Without parameter metadata there is nothing to hand over, so the signal must stay silent.
    QCOMPARE(handedOver.count(), 0);
    // No metadata in this file: said once per kind, not fatal.
    QVERIFY(lines.contains(QStringLiteral("Firmware file missing parameter_xml_size key")));
    QVERIFY(lines.contains(QStringLiteral("Firmware file missing airframe_xml_size key")));
    // px4Document() writes no such key, so this value comes from the loader itself.
    QVERIFY(lines.contains(QStringLiteral("MAV_AUTOPILOT = 12")));

    const QByteArray flat = readFile(image.binFilename());
    QCOMPARE(flat.size(), 1004);
    QCOMPARE(flat.left(1001), payload);
    QCOMPARE(flat.right(3), QByteArray(3, static_cast<char>(0xff)));
    // Nothing is written beside the user's file.
    QVERIFY(QFileInfo(image.binFilename()).absolutePath() != QFileInfo(path).absolutePath());
    QVERIFY(!QFile::exists(_dir.filePath(QStringLiteral("PX4FlashUpgrade.bin"))));
}

// The board is the hardware's id, the firmware the id in the file. Compatibility works in one
// direction: board 255 takes firmware 9, but board 9 does not take firmware 255.
void FirmwareImageTest::boardIdRule_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same board") << 50 << 50 << true;
    QTest::newRow("33 runs 9") << 33 << 9 << true;
    QTest::newRow("255 runs 9") << 255 << 9 << true;
    QTest::newRow("9 refuses 255") << 9 << 255 << false;
    QTest::newRow("11 refuses 13") << 11 << 13 << false;
}

void FirmwareImageTest::boardIdRule()
{
    QFETCH(int, board);
    QFETCH(int, firmware);
    QFETCH(bool, accepted);
    Px4Options options;
    options.boardId = firmware;
    const QString path = _dir.filePath(QStringLiteral("board.px4"));
    QVERIFY(writeFile(path, px4Document(patternImage(64), options)));

    FirmwareImage image;
    bool ok = false;
    const QStringList lines = load(image, path, static_cast<uint32_t>(board), &ok);
    QCOMPARE(ok, accepted);
    if (!accepted) {
        // The firmware's id comes first in the message: the row with board 9 ends in "255 != 9".
        QCOMPARE(lines.last(), QStringLiteral("Downloaded firmware board id does not match hardware board id: %1 != %2")
                                   .arg(firmware).arg(board));
    }
}

// Each document has a single defect, so the message tells which check caught it.
void FirmwareImageTest::px4Refusals_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");

    const QByteArray payload = patternImage(1001);
    Px4Options noBlank;
    // Still valid JSON with the same value; only the blank after the colon is gone, and the loader
    // insists on it.
    noBlank.imageSeparator = QStringLiteral("\"image\":\"");
    Px4Options zeroSize;
    // Zero is taken literally by px4Document(), as only negative sizes stand for the real one.
    zeroSize.declaredSize = 0;
    Px4Options wrongSize;
    wrongSize.declaredSize = 500;
    Px4Options hostileSize;
    // Still fits a signed 32-bit int, so the number reaches the file unchanged.
    hostileSize.declaredSize = 2000000000;

    // The extension is compared with regard to case: the same kind of raw data loads as ".bin" in
    // binImage().
    QTest::newRow("capital extension") << "FIRMWARE.BIN" << payload << "Unsupported file format";
    QTest::newRow("not JSON") << "a.px4" << QByteArray("{ not json") << "Supplied file is not a valid JSON document";
    QTest::newRow("missing image") << "b.px4" << QByteArray("{\"board_id\": 9, \"image_size\": 3}")
                                   << "Firmware file missing required key: ";
    QTest::newRow("no blank after colon") << "c.px4" << px4Document(payload, noBlank)
                                          << "Could not find compressed bytes for image in Firmware file";
    QTest::newRow("size zero") << "d.px4" << px4Document(payload, zeroSize)
                               << "Firmware file has invalid decompressed size for image_size";
    // The expected text stops before the actual size, which this row leaves open.
    QTest::newRow("size differs") << "e.px4" << px4Document(payload, wrongSize)
                                  << "Size for decompressed 500 does not match stored size: Expected(500) Actual(";
    // A declared size the board could never hold is refused before anything is unpacked.
    QTest::newRow("size beyond any flash") << "f.px4" << px4Document(payload, hostileSize) << "Firmware file declares 2000000000";
}

void FirmwareImageTest::px4Refusals()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    const QString path = _dir.filePath(fileName);
    QVERIFY(writeFile(path, document));

    FirmwareImage image;
    bool ok = true;
    const QStringList lines = load(image, path, 9, &ok);
    QVERIFY(!ok);
    // Compared by prefix, because some messages go on with details that the rows do not fix.
    QVERIFY2(lines.last().startsWith(message), qPrintable(lines.last()));
}

// One load meets both cases: sound parameter metadata that fills a cache file not there yet, and
// broken airframe metadata that must leave an existing cache file untouched. The load itself
// succeeds either way.
void FirmwareImageTest::metaDataCache()
{
    const QString parameterCache = _dir.filePath(QStringLiteral("cache/ParameterFactMetaData.xml"));
    const QString airframeCache = _dir.filePath(QStringLiteral("cache/PX4AirframeFactMetaData.xml"));
    // writeFile() cannot create folders, so the cache folder is made first.
    QDir().mkpath(_dir.filePath(QStringLiteral("cache")));
    QVERIFY(writeFile(airframeCache, "<airframes><old/></airframes>"));

    Px4Options options;
    options.parameterXml = "<?xml version=\"1.0\"?><parameters><version>3</version><group name=\"G\"/></parameters>";
    // Cut short: not a document, so the cached one stays.
    options.airframeXml = "<airframes><airframe_group name=\"Quad\">";
    const QString path = _dir.filePath(QStringLiteral("meta.px4"));
    QVERIFY(writeFile(path, px4Document(patternImage(256), options)));

    FirmwareImage image;
    // The cache paths have to be set before the load, as the metadata is stored in the course of
    // it.
    image.setMetaDataCacheFiles(parameterCache, airframeCache);
    QSignalSpy handedOver(&image, &FirmwareImage::parameterMetaDataWritten);
    bool ok = false;
    const QStringList lines = load(image, path, 9, &ok);
    QVERIFY2(ok, qPrintable(lines.join('\n')));
    // The cache holds the XML byte for byte as it was before packing.
    QCOMPARE(readFile(parameterCache), options.parameterXml);
    // Only the parameter file goes on to the parameter metadata store, once.
    QCOMPARE(handedOver.count(), 1);
    // The signal carries the path of the cache file, not its content.
    QCOMPARE(handedOver.first().first().toString(), parameterCache);
    QCOMPARE(readFile(airframeCache), QByteArray("<airframes><old/></airframes>"));
    QVERIFY(lines.contains(QStringLiteral("The airframe meta data in the firmware file is not valid, the cached meta data is kept")));
}

// The two rows lie on either side of the nesting limit without fixing its exact value.
void FirmwareImageTest::metaDataNesting_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("cached");
    QTest::newRow("1,000 levels") << 1000 << true;
    QTest::newRow("30,000 levels") << 30000 << false;
}

// Parameter metadata nested past the limit every XML reader of the program keeps is not
// taken into the cache.
void FirmwareImageTest::metaDataNesting()
{
    QFETCH(int, levels);
    QFETCH(bool, cached);
    const QString parameterCache = _dir.filePath(QStringLiteral("nest/ParameterFactMetaData.xml"));
    const QString airframeCache = _dir.filePath(QStringLiteral("nest/PX4AirframeFactMetaData.xml"));
    QDir().mkpath(_dir.filePath(QStringLiteral("nest")));
    // Both rows use the same path. A file left by the 1,000-level row would make the 30,000-level
    // row look cached.
    QFile::remove(parameterCache);

    Px4Options options;
    // Two levels would give "<g><g></g></g>". The XML is well formed at any depth, so depth is the
    // only reason to refuse it.
    options.parameterXml = "<?xml version=\"1.0\"?><parameters><version>3</version>" + QByteArray("<g>").repeated(levels) +
                           QByteArray("</g>").repeated(levels) + "</parameters>";
    const QString path = _dir.filePath(QStringLiteral("nest.px4"));
    QVERIFY(writeFile(path, px4Document(patternImage(256), options)));

    FirmwareImage image;
    image.setMetaDataCacheFiles(parameterCache, airframeCache);
    bool ok = false;
    const QStringList lines = load(image, path, 9, &ok);
    // Refused metadata does not stop the firmware from loading.
    QVERIFY2(ok, qPrintable(lines.join('\n')));
    QCOMPARE(QFile::exists(parameterCache), cached);
    // The message must appear exactly when the cache file does not.
    QCOMPARE(lines.contains(QStringLiteral("The parameter meta data in the firmware file is not valid, the cached meta data is kept")), !cached);
}

// A raw image is used in place: the file name is the user's own path, and 777 bytes are reported
// although that is not a multiple of four.
void FirmwareImageTest::binImage()
{
    const QString path = _dir.filePath(QStringLiteral("raw.bin"));
    QVERIFY(writeFile(path, patternImage(777)));
    FirmwareImage image;
    bool ok = false;
    load(image, path, 9, &ok);
    QVERIFY(ok);
    QVERIFY(image.isBinFormat());
    QCOMPARE(image.imageSize(), 777u);
    QCOMPARE(image.binFilename(), path);
}

void FirmwareImageTest::ihxBlocks()
{
    const QByteArray a = patternImage(16, 1), b = patternImage(16, 2), c = patternImage(5, 3);
    const QString path = _dir.filePath(QStringLiteral("radio.ihx"));
    // The second record starts at 0x10, where the first one ends, so both join into one block; the
    // third leaves a gap and opens another. Text after the end record must not disturb the load.
    QVERIFY(writeFile(path, ihxRecord(0, 0x0000, a) + ihxRecord(0, 0x0010, b) + ihxRecord(0, 0x0100, c) + ihxRecord(1, 0, {})
                                + "trailing text after the end\n"));

    FirmwareImage image;
    bool ok = false;
    const QStringList lines = load(image, path, 78, &ok);
    QVERIFY2(ok, qPrintable(lines.join('\n')));
    QVERIFY(!image.isBinFormat());
    // Counts data bytes, 16 + 16 + 5, and not the address span with its gap.
    QCOMPARE(image.imageSize(), 37u);
    QCOMPARE(image.ihxBlockCount(), static_cast<uint16_t>(2));

    // Starts at a value that no block has, so the 0 expected below must have been written by the
    // call.
    uint16_t address = 0xffff;
    QByteArray bytes;
    QVERIFY(image.ihxGetBlock(0, address, bytes));
    QCOMPARE(address, static_cast<uint16_t>(0));
    QCOMPARE(bytes, a + b);
    QVERIFY(image.ihxGetBlock(1, address, bytes));
    QCOMPARE(address, static_cast<uint16_t>(0x100));
    QCOMPARE(bytes, c);
    // An index past the end returns false and also clears both outputs, which still held the
    // second block.
    QVERIFY(!image.ihxGetBlock(2, address, bytes));
    QCOMPARE(address, static_cast<uint16_t>(0));
    QVERIFY(bytes.isEmpty());
}

void FirmwareImageTest::ihxRefusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    const QByteArray data = patternImage(8);
    // The record's address goes into the message as four hex digits, so 0x40 shows as 0x0040.
    QTest::newRow("wrong checksum") << ihxRecord(0, 0x40, data, true) + ihxRecord(1, 0, {})
                                    << "Checksum error in .ihx file, record at address 0x0040";
    // The checksum is correct here, so the record type alone causes the refusal.
    QTest::newRow("extended address") << ihxRecord(4, 0, QByteArray::fromHex("0001")) << "Unsupported record type in file: 4";
    // After its only record the text simply ends, and the loader reports the missing line as one
    // without a colon.
    QTest::newRow("no end record") << ihxRecord(0, 0, data) << "Incorrectly formatted .ihx file, line does not begin with :";
    // The count 10 is hexadecimal and promises 16 data bytes, but only AA and BB follow.
    QTest::newRow("cut short") << QByteArray(":10000000AABB\n") << "Incorrectly formatted line in .ihx file, line too short";
}

void FirmwareImageTest::ihxRefusals()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const QString path = _dir.filePath(QStringLiteral("bad.ihx"));
    QVERIFY(writeFile(path, text));
    FirmwareImage image;
    bool ok = true;
    const QStringList lines = load(image, path, 78, &ok);
    QVERIFY(!ok);
    // The whole message is compared here, as each row gives it in full.
    QCOMPARE(lines.last(), message);
}

QTEST_GUILESS_MAIN(FirmwareImageTest)
#include "tst_FirmwareImage.moc"
