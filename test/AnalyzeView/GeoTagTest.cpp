/*
 * Exercises geotagging from single parsers up to whole folders, on logs and pictures built in
 * memory by the fixtures. The lower tests hand bytes straight to ULogParser, PX4LogParser and
 * ExifParser and compare records, offsets, written EXIF bytes and refusals. The upper tests lay
 * out a temporary folder, give its paths to GeoTagController as file URLs, call startTagging and
 * wait in the event loop until the job has ended, then examine the TAGGED folder and the sources.
 * Where written coordinates are checked through a reader other than the project's own, the
 * exiftool program supplies it, and those checks are skipped when it is not installed.
 */
#include "ExifParser.h"
#include "GeoTagController.h"
#include "GeoTagFixtures.h"
#include "GeoTagWorker.h"
#include "ULogParser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace GeoTagFixtures;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name without the suffix, which
// then runs once per row and picks up the columns with QFETCH. Helpers must stay outside the slots
// section, or they could be taken for tests.
class GeoTagTest : public QObject
{
    Q_OBJECT

private slots:
    void ulogFieldOffsets();
    void ulogRecords();
    void ulogLongitude_data();
    void ulogLongitude();
    void ulogFailures_data();
    void ulogFailures();
    void ulogArraySizes_data();
    void ulogArraySizes();
    void px4LogSequenceWindow();
    void px4LogWithoutPosition();
    void px4LogWithoutFormat();
    void exifReadTime_data();
    void exifReadTime();
    void exifWriteReadBack_data();
    void exifWriteReadBack();
    void exifWriteLayout();
    void exifWriteRefused_data();
    void exifWriteRefused();
    void tagFolder_data();
    void tagFolder();
    void setterMessages();
    void symlinkedTaggedRefused();
    void sourcesNeverOverwritten_data();
    void sourcesNeverOverwritten();
    void picturesInCaseSensitiveNameOrder();
    void olderLogWithoutTriggers();
    void earlierResultsReplaced();
    void cancelAndDestroyWhileRunning();
    void unreadableLog();

private:
    // exiftool's reading of one file: every tag as a number where it has one.
    static QJsonObject exiftool(const QString& path, const QStringList& extra = {});
    // A failed check inside this helper or makePictures marks the test as failed but returns only
    // from the helper, so the calling test carries on with whatever was written.
    static void writeFile(const QString& path, const QByteArray& bytes);
    static void makePictures(const QString& dir, int count);
};

// Runs the tool with -j and -n, so the output is a JSON array with one object per file and numeric
// values instead of formatted text. It returns a value, so the QVERIFY macros, which return
// without one, cannot be used here. A tool that does not start, times out or prints no JSON yields
// an empty object, which callers see as missing tags.
QJsonObject GeoTagTest::exiftool(const QString& path, const QStringList& extra)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), QStringList{ QStringLiteral("-j"), QStringLiteral("-n") } + extra + QStringList{ path });
    if (!process.waitForFinished(30000)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().at(0).toObject();
}

// Creates or truncates the file. The QFile closes when it goes out of scope, so the bytes are on
// disk before a controller or exiftool opens the path.
void GeoTagTest::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The number is padded to four digits so that name order equals creation order, which lets tests
// pair picture i with capture i. Each picture gets its own hue, i * 30; hues end at 359, so count
// may be at most 12 (11 * 30 = 330).
void GeoTagTest::makePictures(const QString& dir, int count)
{
    for (int i = 0; i < count; i++) {
        // Both extensions count.
        const QString name = QStringLiteral("IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(i == 3 ? "JPG" : "jpg");
        writeFile(QDir(dir).filePath(name), exifJpeg("2021:06:15 10:20:30", QColor::fromHsv(i * 30, 200, 200)));
    }
}

// Checks the offsets the parser derives by adding up field sizes. Two 8-byte timestamps put seq at
// 16, the 4-byte seq puts lat at 20, and float[4] q at 44 takes 16 bytes, so result lands at 60.
// Offsets count from the first field, without the message id that precedes it in a data message.
void GeoTagTest::ulogFieldOffsets()
{
    ULogParser parser;
    // The parser takes only the field list, so the message name and its colon are cut off first.
    QString fields = QString::fromLatin1(ULogWriter::cameraCaptureFormat()).section(QLatin1Char(':'), 1);
    parser.parseFieldFormat(fields);
    const QMap<QString, int>& offsets = parser.cameraCaptureOffsets();
    // The default of -1 tells a missing field from one that really starts at 0, as timestamp does.
    QCOMPARE(offsets.value(QStringLiteral("timestamp"), -1), 0);
    QCOMPARE(offsets.value(QStringLiteral("timestamp_utc"), -1), 8);
    QCOMPARE(offsets.value(QStringLiteral("seq"), -1), 16);
    QCOMPARE(offsets.value(QStringLiteral("lat"), -1), 20);
    QCOMPARE(offsets.value(QStringLiteral("lon"), -1), 28);
    QCOMPARE(offsets.value(QStringLiteral("q"), -1), 44);
    QCOMPARE(offsets.value(QStringLiteral("result"), -1), 60);
    // Padding fields take up space but get no entry.
    QVERIFY(!offsets.contains(QStringLiteral("_padding0")));

    QString unknownType = QStringLiteral("quad");
    // The expected warning must be announced before the call that prints it; a warning that then
    // never appears fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown type in ULog")));
    QCOMPARE(parser.sizeOfType(unknownType), 0);
    QString array = QStringLiteral("float[4]");
    QCOMPARE(parser.sizeOfFullType(array), 16);
}

// Follows the message id through the log: a data message counts only after a subscription has tied
// its id to camera_capture. The sequence number 99 marks the two messages that must be left out,
// so a wrongly accepted one would show in both the count and the values.
void GeoTagTest::ulogRecords()
{
    // A data message of the capture id before its subscription is not read.
    ULogWriter writer;
    writer.format();
    Capture early;
    early.seq = 99;
    writer.capture(3, early);
    writer.subscribe(3);
    const QList<Capture> captures = capturesWithSequences(0, 3);
    for (const Capture& c : captures) {
        writer.capture(3, c);
    }
    writer.capture(4, early);       // another message id
    QByteArray log = writer.data();

    ULogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> records;
    QString error;
    QVERIFY(parser.getTagsFromLog(log, records, error));
    QVERIFY(error.isEmpty());
    QCOMPARE(records.count(), 3);
    for (int i = 0; i < 3; i++) {
        QCOMPARE(records[i].imageSequence, uint32_t(i));
        // The log holds microseconds and the records hold seconds: 10000000 becomes 10.0 for the
        // first capture, 12.0 for the second.
        QCOMPARE(records[i].timestamp, captures[i].timestampUs / 1e6);
        QCOMPARE(records[i].timestampUtc, captures[i].timestampUtcUs / 1e6);
        QCOMPARE(records[i].latitude, captures[i].lat);
        // Longitude gets an explicit tolerance because the parser also brings it into the range
        // from -180 up to 180, and that arithmetic may change the last digits.
        QVERIFY(qAbs(records[i].longitude - captures[i].lon) < 1e-9);
        QCOMPARE(records[i].altitude, captures[i].alt);
        QCOMPARE(records[i].groundDistance, 10.0f);
        QCOMPARE(records[i].captureResult, uint8_t(1));
    }
}

// The accepted range is half open: -180 belongs to it and 180 does not, so 180 turns into -180,
// and 190 becomes 190 - 360 = -170. Values already inside pass through unchanged.
void GeoTagTest::ulogLongitude_data()
{
    QTest::addColumn<double>("logged");
    QTest::addColumn<double>("expected");
    QTest::newRow("190 wraps to -170") << 190.0 << -170.0;
    QTest::newRow("180 becomes -180") << 180.0 << -180.0;
    QTest::newRow("-180 stays") << -180.0 << -180.0;
    QTest::newRow("east") << 8.5 << 8.5;
    QTest::newRow("west") << -122.25 << -122.25;
}

void GeoTagTest::ulogLongitude()
{
    QFETCH(double, logged);
    QFETCH(double, expected);
    Capture c;
    c.lon = logged;
    QByteArray log = ULogWriter::withCaptures({ c });
    ULogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> records;
    QString error;
    QVERIFY(parser.getTagsFromLog(log, records, error));
    QCOMPARE(records.count(), 1);
    QVERIFY2(qAbs(records[0].longitude - expected) < 1e-9, qPrintable(QString::number(records[0].longitude)));
}

// Each row holds a log, the exact message expected and the number of records that survive. An
// empty message goes with the rows that still yield a record.
void GeoTagTest::ulogFailures_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("records");

    const QString noCaptures = QStringLiteral("Could not detect camera_capture packets in ULog");
    QByteArray noMagic = ULogWriter::withCaptures(capturesWithSequences(0, 2));
    noMagic[0] = 'X';
    QTest::newRow("no magic") << noMagic << QStringLiteral("Could not detect ULog file header magic") << 0;

    ULogWriter noData;
    noData.format();
    noData.subscribe(3);
    QTest::newRow("subscription without data") << noData.data() << noCaptures << 0;

    ULogWriter otherName;
    otherName.format();
    otherName.subscribe(3, "vehicle_gps_position");
    // The id matches the subscription, but that subscription names another message, so the record
    // must not be read as a camera capture.
    otherName.capture(3, Capture());
    QTest::newRow("no camera_capture subscription") << otherName.data() << noCaptures << 0;

    // The last data message claims more bytes than the log holds: the records before it
    // are kept and nothing past the end is read.
    QByteArray truncated = ULogWriter::withCaptures(capturesWithSequences(0, 2));
    // A data message takes 69 bytes here: 3 of header, 2 of id and 64 of fields. Cutting 20 leaves
    // 49 of the second one while its header still announces 66 bytes of payload.
    truncated.chop(20);
    QTest::newRow("truncated last message") << truncated << QString() << 1;

    // A data message shorter than its format (a damaged record) is skipped.
    ULogWriter shortRecord;
    shortRecord.format();
    shortRecord.subscribe(3);
    // The payload is id 3 in little-endian order and three bytes of data, where the format needs
    // 64. The literal is split so that the letters are not read as part of the hex escape.
    shortRecord.message('D', QByteArray("\x03\x00" "abc", 5));
    QTest::newRow("record shorter than its format") << shortRecord.data() << noCaptures << 0;

    // A format definition far longer than any real one.
    ULogWriter longFormat;
    longFormat.format(ULogWriter::cameraCaptureFormat() + QByteArray(5000, 'x'));
    // The subscription name is camera_capture followed by 600 more characters and the row still
    // expects one record, so the parser must go by the start of the name and not by equality.
    longFormat.subscribe(3, QByteArray("camera_capture") + QByteArray(600, 'y'));
    longFormat.capture(3, Capture());
    QTest::newRow("long format and subscription") << longFormat.data() << QString() << 1;

    // The constructor alone writes 16 bytes: the magic, three fixed bytes, the version and the
    // start timestamp. A valid header with no message after it is reported as having no captures,
    // not as a bad file.
    QTest::newRow("header only") << ULogWriter().data() << noCaptures << 0;

    // An array size that is negative or overflows the field offsets: the format is
    // refused and no record is read with shifted offsets.
    const QString badFormat = QStringLiteral("The camera_capture format of the ULog has a field of invalid size");
    const QList<QByteArray> badFields = {
        "uint8_t[-5] spare;", "uint8_t[2147483647] spare;", "uint8_t[70000] spare;",
        "float[30000] a;float[30000] b;", "uint8_t[x] spare;",
    };
    for (const QByteArray& field : badFields) {
        ULogWriter writer;
        QByteArray format = ULogWriter::cameraCaptureFormat();
        // The bad field goes in right after timestamp, so the offsets of the fields behind it, lat
        // and lon among them, depend on its size. With float[30000] twice, each count is moderate
        // but the two arrays add 240000 bytes, more than a message with a 16-bit length can carry.
        format.insert(format.indexOf("uint64_t timestamp_utc"), field);
        writer.format(format);
        writer.subscribe(3);
        writer.capture(3, Capture());
        QTest::newRow(field.constData()) << writer.data() << badFormat << 0;
    }
}

// A size of 0 is the parser's answer for an array it refuses. The count may go up to 65535, and
// 65536, zero, negative and missing counts are refused. For uint64_t[2147483647] the product is
// 17179869176, which does not fit an int, so the check has to come before such a result is used.
void GeoTagTest::ulogArraySizes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("size");
    QTest::newRow("plain") << QStringLiteral("uint32_t") << 4;
    QTest::newRow("array") << QStringLiteral("float[4]") << 16;
    QTest::newRow("largest") << QStringLiteral("uint8_t[65535]") << 65535;
    QTest::newRow("one past largest") << QStringLiteral("uint8_t[65536]") << 0;
    QTest::newRow("negative") << QStringLiteral("uint8_t[-5]") << 0;
    QTest::newRow("zero") << QStringLiteral("double[0]") << 0;
    QTest::newRow("int overflow") << QStringLiteral("uint64_t[2147483647]") << 0;
    QTest::newRow("no number") << QStringLiteral("uint8_t[]") << 0;
}

void GeoTagTest::ulogArraySizes()
{
    QFETCH(QString, type);
    QFETCH(int, size);
    ULogParser parser;
    QCOMPARE(parser.sizeOfFullType(type), size);
}

// The return value is tied to the record count: true exactly when at least one record is expected.
// A cut-off log therefore succeeds with what it has and leaves the message empty.
void GeoTagTest::ulogFailures()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    QFETCH(int, records);
    ULogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> found;
    QString message;
    QCOMPARE(parser.getTagsFromLog(log, found, message), records > 0);
    QCOMPARE(message, error);
    QCOMPARE(found.count(), records);
}

// Triggers are accepted by how far their sequence number lies from the last accepted one. After 2,
// the number 30 is 28 away and is dropped; 3 is then still compared with 2 and accepted. Had the
// dropped trigger moved the reference to 30, the 3 would be 27 away and lost as well.
void GeoTagTest::px4LogSequenceWindow()
{
    PX4LogWriter writer;
    const QList<int> sequences = { 0, 1, 2, 30, 3 };
    for (int i = 0; i < sequences.count(); i++) {
        writer.trigger(1000000ull * (i + 1), sequences[i]);
        // Each position follows its trigger, and the record of that trigger takes its coordinates.
        // They differ per row, so a record paired with the wrong position is noticed. The
        // longitude starts at 190 to cover wrapping in this format too.
        writer.position(47.0 + i * 0.01, 190.0 + i * 0.01, 400.0f + i);
    }
    writer.other();
    QByteArray log = writer.data();
    PX4LogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> records;
    QVERIFY(parser.getTagsFromLog(log, records));
    QCOMPARE(records.count(), 4);
    // Row 3, the trigger numbered 30, is missing. The fourth record comes from row 4 and so has
    // time 5.0, latitude 47.04 and altitude 404.
    const QList<int> expectedRows = { 0, 1, 2, 4 };
    for (int i = 0; i < 4; i++) {
        const int row = expectedRows[i];
        QCOMPARE(records[i].imageSequence, uint32_t(sequences[row]));
        QCOMPARE(records[i].timestamp, double(row + 1));
        // Positions are logged as whole units of 1e-7 degrees and the fixture cuts off the rest,
        // hence a tolerance of 1e-6 and not exact equality.
        QVERIFY(qAbs(records[i].latitude - (47.0 + row * 0.01)) < 1e-6);
        QVERIFY(qAbs(records[i].longitude - (-170.0 + row * 0.01)) < 1e-6);
        QCOMPARE(records[i].altitude, 400.0f + row);
    }

    // The first accepted trigger must lie within 20 of -1.
    PX4LogWriter late;
    // The number 25 is 26 away from -1, so the trigger is dropped. Unlike the ULog reader, this
    // one returns true even when it found no records.
    late.trigger(1000000, 25);
    late.position(47, 8, 400);
    late.other();
    QByteArray lateLog = late.data();
    records.clear();
    QVERIFY(parser.getTagsFromLog(lateLog, records));
    QCOMPARE(records.count(), 0);
}

// A trigger with no position after it still becomes a record, with the coordinates and altitude
// left at zero, so that later triggers keep their place in the list.
void GeoTagTest::px4LogWithoutPosition()
{
    PX4LogWriter writer;
    writer.trigger(2000000, 0);
    writer.other();
    QByteArray log = writer.data();
    PX4LogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> records;
    QVERIFY(parser.getTagsFromLog(log, records));
    QCOMPARE(records.count(), 1);
    QCOMPARE(records[0].latitude, 0.0);
    QCOMPARE(records[0].longitude, 0.0);
    QCOMPARE(records[0].altitude, 0.0f);
}

// The log is put together by hand because PX4LogWriter writes the format messages in its
// constructor.
void GeoTagTest::px4LogWithoutFormat()
{
    // Without the format message of the trigger type its length is unknown: no trigger
    // is taken, and nothing outside the log is read.
    QByteArray log;
    log.append("\xA3\x95\x37", 3);
    appendLE<quint64>(log, 1000000);
    // A second header closes the first message, so that the missing length is the only thing wrong
    // with that trigger.
    log.append("\xA3\x95\x37", 3);
    PX4LogParser parser;
    QList<GeoTagWorker::cameraFeedbackPacket> records;
    QVERIFY(parser.getTagsFromLog(log, records));
    QCOMPARE(records.count(), 0);

    // Two bytes are less than one message header of three, the smallest case for a reader that
    // looks ahead.
    QByteArray tiny("\xA3\x95", 2);
    QVERIFY(parser.getTagsFromLog(tiny, records));
    QCOMPARE(records.count(), 0);
}

// The failing rows expect -1. The separators are changed one group at a time: the space between
// date and time, the colons of the date, then those of the time.
void GeoTagTest::exifReadTime_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<double>("expected");
    // The EXIF time carries no zone and is read as local time, so the expected value is computed
    // in the zone of the machine running the test. The division is done on integers and gives
    // whole seconds.
    const double local = QDateTime(QDate(2021, 6, 15), QTime(10, 20, 30), Qt::LocalTime).toMSecsSinceEpoch() / 1000;
    QTest::newRow("digitising time") << exifJpeg("2021:06:15 10:20:30") << local;
    QTest::newRow("no space") << exifJpeg("2021:06:15T10:20:30") << -1.0;
    QTest::newRow("no date parts") << exifJpeg("2021-06-15 10:20:30") << -1.0;
    QTest::newRow("no time parts") << exifJpeg("2021:06:15 10-20-30") << -1.0;
    QByteArray pastEnd = exifJpeg();
    // The three bytes are tag 0x9004 in little-endian order and the low byte of its type, 2. Tag,
    // type and count take 8 bytes, so the offset of the text starts at tag + 8; the two changes
    // turn 68 into 0xFFF0, or 65520, far behind the end of this small picture.
    const int tag = pastEnd.indexOf(QByteArray("\x04\x90\x02", 3));
    pastEnd[tag + 8] = '\xF0';
    pastEnd[tag + 9] = '\xFF';
    QTest::newRow("offset past the end") << pastEnd << -1.0;
    QTest::newRow("no EXIF") << jpegOf(8, 8, Qt::red) << -1.0;
}

void GeoTagTest::exifReadTime()
{
    QFETCH(QByteArray, picture);
    QFETCH(double, expected);
    // The warning is announced only for failing rows, since an announced message that does not
    // arrive is itself a failure.
    if (expected < 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not decode creation")));
    }
    ExifParser parser;
    QCOMPARE(parser.readTime(picture), expected);
}

// EXIF stores magnitudes and keeps the sign in separate reference tags. Zero counts as S and W,
// because N and E are given only to values above zero, while an altitude of zero has reference 0,
// the same as above sea level. Only a negative altitude gets reference 1.
void GeoTagTest::exifWriteReadBack_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<float>("altitude");
    QTest::addColumn<QString>("latitudeRef");
    QTest::addColumn<QString>("longitudeRef");
    QTest::addColumn<int>("altitudeRef");
    QTest::newRow("north east") << 47.3977419 << 8.5455938 << 488.75f << "N" << "E" << 0;
    QTest::newRow("south west") << -47.3977419 << -122.4194 << 12.5f << "S" << "W" << 0;
    QTest::newRow("equator and meridian") << 0.0 << 0.0 << 0.0f << "S" << "W" << 0;
    QTest::newRow("below sea level") << 31.5590 << 35.4732 << -430.5f << "N" << "E" << 1;
}

// Writes a tag into a picture and lets exiftool read it, so that a mistake shared by the project's
// own writer and reader cannot hide.
void GeoTagTest::exifWriteReadBack()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(float, altitude);
    QFETCH(QString, latitudeRef);
    QFETCH(QString, longitudeRef);
    QFETCH(int, altitudeRef);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QSKIP("exiftool is not installed (scripts/deps.sh installs libimage-exiftool-perl)");
    }

    QTemporaryDir dir;
    QByteArray picture = exifJpeg();
    GeoTagWorker::cameraFeedbackPacket tag;
    tag.latitude = latitude;
    tag.longitude = longitude;
    tag.altitude = altitude;
    ExifParser parser;
    QVERIFY(parser.write(picture, tag));
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    writeFile(path, picture);

    const QJsonObject read = exiftool(path, { QStringLiteral("-GPS:all"), QStringLiteral("-CreateDate"), QStringLiteral("-Orientation") });
    QVERIFY2(!read.isEmpty(), "exiftool read nothing");
    // The angle is compared by magnitude, and the reference letters below cover the sign. Seconds
    // are written in thousandths, about 3e-7 degrees, well inside the tolerance.
    QVERIFY2(qAbs(read.value(QStringLiteral("GPSLatitude")).toDouble() - qAbs(latitude)) < 1e-5, qPrintable(QJsonDocument(read).toJson()));
    QVERIFY(qAbs(read.value(QStringLiteral("GPSLongitude")).toDouble() - qAbs(longitude)) < 1e-5);
    QCOMPARE(read.value(QStringLiteral("GPSLatitudeRef")).toString(), latitudeRef);
    QCOMPARE(read.value(QStringLiteral("GPSLongitudeRef")).toString(), longitudeRef);
    // Altitude is stored in hundredths, so the result may be off by up to 0.01.
    QVERIFY(qAbs(read.value(QStringLiteral("GPSAltitude")).toDouble() - qAbs(altitude)) < 0.011);
    QCOMPARE(read.value(QStringLiteral("GPSAltitudeRef")).toInt(), altitudeRef);
    QCOMPARE(read.value(QStringLiteral("GPSMapDatum")).toString(), QStringLiteral("WGS-84"));
    QCOMPARE(read.value(QStringLiteral("GPSVersionID")).toString(), QStringLiteral("2 0 0 0"));
    // These two tags were in the picture before the write and must survive the insertion.
    QCOMPARE(read.value(QStringLiteral("CreateDate")).toString(), QStringLiteral("2021:06:15 10:20:30"));
    QCOMPARE(read.value(QStringLiteral("Orientation")).toInt(), 1);
}

// Checks the written bytes one by one. The new GPS directory with its data is inserted at TIFF
// offset 88, and the new IFD0 entry uses up the twelve spare bytes at 38, so the Exif IFD at 50
// stays where its pointer says.
void GeoTagTest::exifWriteLayout()
{
    const QByteArray original = exifJpeg();
    QByteArray picture = original;
    GeoTagWorker::cameraFeedbackPacket tag;
    tag.latitude = 47.3977419;
    tag.longitude = 8.5455938;
    tag.altitude = 488.75f;
    ExifParser parser;
    QVERIFY(parser.write(picture, tag));

    // The 165 bytes are a directory of 8 entries (2 + 8 * 12 + 4 = 102), three rationals each for
    // latitude and longitude (24 + 24), one for altitude (8), and 7 more, the length of WGS-84
    // with its terminator.
    QCOMPARE(picture.size(), original.size() + 165);
    const int app1 = original.indexOf(QByteArray("\xff\xe1", 2));
    auto app1Length = [app1](const QByteArray& b) { return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + app1 + 2)); };
    // The segment length must grow by the same amount, or a JPEG reader would look for the next
    // marker inside the EXIF data.
    QCOMPARE(int(app1Length(picture)), app1Length(original) + 165);
    const int tiff = original.indexOf(QByteArray("II*", 3));
    auto u16 = [](const QByteArray& b, int pos) { return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData() + pos)); };
    auto u32 = [](const QByteArray& b, int pos) { return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + pos)); };
    QCOMPARE(u16(picture, tiff + 8), quint16(3));
    // The GPS directory stands where IFD1 stood; IFD1's offset moved past it in full.
    QCOMPARE(u32(picture, tiff + 10 + 24 + 8), quint32(88));
    // With three entries of 12 bytes the pointer to the next directory moves from 34 to 46. IFD1
    // itself moves from 88 to 253.
    QCOMPARE(u32(picture, tiff + 10 + 36), quint32(88 + 165));
    const int gps = tiff + 88;
    QCOMPARE(u16(picture, gps), quint16(8));
    // Values start behind the 102-byte directory, 8 bytes per rational. The latitude 47.3977419 is
    // 47 degrees, 23 minutes and 51.87084 seconds, stored as 51870 / 1000: the digits past the
    // thousandth are cut off, not rounded up to 51871.
    QCOMPARE(u32(picture, gps + 102), quint32(47));
    QCOMPARE(u32(picture, gps + 110), quint32(23));
    QCOMPARE(u32(picture, gps + 118), quint32(51870));
    QCOMPARE(u32(picture, gps + 122), quint32(1000));
    QCOMPARE(u32(picture, gps + 126), quint32(8));
    QCOMPARE(u32(picture, gps + 134), quint32(32));
    // The longitude 8.5455938 leaves 44.13768 seconds after 8 degrees and 32 minutes, which is
    // again cut, to 44137.
    QCOMPARE(u32(picture, gps + 142), quint32(44137));
    // The altitude 488.75 is stored as 48875 / 100.
    QCOMPARE(u32(picture, gps + 150), quint32(48875));
    QCOMPARE(u32(picture, gps + 154), quint32(100));

    // The thumbnail behind the inserted directory is still found where IFD1 says.
    if (!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.jpg"));
        writeFile(path, picture);
        QProcess process;
        process.start(QStringLiteral("exiftool"), { QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path });
        QVERIFY(process.waitForFinished(30000));
        // IFD1 holds the thumbnail's offset as well, so that value must be raised from 118 to 283
        // along with the pointer to IFD1. Comparing the extracted bytes with a fresh encoding of
        // the same picture shows that it was.
        QCOMPARE(process.readAllStandardOutput(), thumbnailOf());
    }
}

// Each row breaks one condition the writer depends on and names part of the warning it should
// give, so a refusal for the wrong reason also fails.
void GeoTagTest::exifWriteRefused_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<QString>("warning");

    QTest::newRow("no APP1") << jpegOf(16, 16, Qt::blue) << "no APP1";
    QByteArray bigEndian = exifJpeg();
    const int tiff = bigEndian.indexOf(QByteArray("II*", 3));
    // Only the four bytes of the TIFF signature change; the values behind them stay little-endian.
    // The writer must stop at the signature and not try to read on.
    bigEndian.replace(tiff, 4, QByteArray("MM\0*", 4));
    QTest::newRow("big-endian TIFF") << bigEndian << "no little-endian";
    QTest::newRow("spare bytes in use") << exifJpeg("2021:06:15 10:20:30", Qt::darkGreen, true) << "in use";
    QByteArray damaged = exifJpeg();
    // The position found in the first picture also holds here, because the pictures are built from
    // the same arguments. With 255 entries the directory would need 3060 bytes for its entries
    // alone.
    damaged[tiff + 8] = '\xFF';     // IFD0 claims 255 entries
    QTest::newRow("damaged directory") << damaged << "damaged";
    QByteArray movedIfd0 = exifJpeg();
    // This is the low byte of the offset to IFD0, raised from 8 to 16, so the directory no longer
    // starts directly behind the 8-byte TIFF header.
    movedIfd0[tiff + 4] = 16;
    QTest::newRow("IFD0 elsewhere") << movedIfd0 << "does not follow";
}

// A refused write must leave the picture byte for byte as it was, so the checks have to come
// before the first change to the array.
void GeoTagTest::exifWriteRefused()
{
    QFETCH(QByteArray, picture);
    QFETCH(QString, warning);
    const QByteArray before = picture;
    GeoTagWorker::cameraFeedbackPacket tag;
    tag.latitude = 1;
    ExifParser parser;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!parser.write(picture, tag));
    QCOMPARE(picture, before);
}

// The columns set how many pictures and triggers there are, the first sequence number, how much is
// added to the last one, and how many copies should result. Surplus triggers are no error as long
// as the pictures have run out in step with them, and surplus pictures simply stay untagged.
void GeoTagTest::tagFolder_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("firstSequence");
    QTest::addColumn<int>("triggers");
    QTest::addColumn<int>("lastJump");
    QTest::addColumn<int>("tagged");
    QTest::addColumn<QString>("error");
    QTest::newRow("more triggers than pictures") << 10 << 0 << 12 << 0 << 10 << QString();
    // A camera that counts from 1: the first trigger still tags the first picture.
    QTest::newRow("sequence from 1") << 10 << 1 << 10 << 0 << 10 << QString();
    QTest::newRow("fewer triggers") << 5 << 0 << 3 << 0 << 3 << QString();
    // The last trigger skips a number: it asks for a picture past the last one, after
    // the others were written.
    QTest::newRow("last trigger past the pictures") << 10 << 0 << 10 << 1 << 9
                                                   << QStringLiteral("Geotagging failed. Requesting image #10, but only 10 images present.");
}

// Runs a complete job through the controller and then checks the messages, the progress, the names
// and coordinates of the copies, and that the sources kept their bytes.
void GeoTagTest::tagFolder()
{
    QFETCH(int, pictures);
    QFETCH(int, firstSequence);
    QFETCH(int, triggers);
    QFETCH(int, lastJump);
    QFETCH(int, tagged);
    QFETCH(QString, error);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QSKIP("exiftool is not installed (scripts/deps.sh installs libimage-exiftool-perl)");
    }

    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    makePictures(images, pictures);
    QList<Capture> captures = capturesWithSequences(firstSequence, triggers);
    // In the last row the numbers run from 0 to 8 and then 10 instead of 9. Index 10 lies past ten
    // pictures, so nine copies exist when the job fails.
    captures.last().seq += lastJump;
    const QString logPath = dir.filePath(QStringLiteral("flight.ulg"));
    writeFile(logPath, ULogWriter::withCaptures(captures));
    const QFileInfoList sources = GeoTagWorker::jpegFiles(images);
    // The contents are read before the job starts, for the comparison at the end.
    QMap<QString, QByteArray> originals;
    for (const QFileInfo& info : sources) {
        QFile f(info.absoluteFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        originals.insert(info.fileName(), f.readAll());
    }

    GeoTagController controller;
    QSignalSpy progress(&controller, &GeoTagController::progressChanged);
    QSignalSpy running(&controller, &GeoTagController::inProgressChanged);
    controller.setLogFile(QUrl::fromLocalFile(logPath).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    // The setters take file URLs, while the getters return plain local paths.
    QCOMPARE(controller.logFile(), logPath);
    QCOMPARE(controller.imageDirectory(), images);
    controller.startTagging();
    // The running flag has to change twice, on and off again. Waiting only for it to be off could
    // succeed at once, before the job has started.
    QTRY_VERIFY_WITH_TIMEOUT(running.count() >= 2 && !controller.inProgress(), 30000);
    QCOMPARE(controller.errorMessage(), error);
    if (error.isEmpty()) {
        QCOMPARE(controller.progress(), 100.0);
    } else {
        QVERIFY(controller.progress() < 100.0);
    }
    // The first progress value reported is 1, so a user sees that the job has begun before any
    // picture is done.
    QCOMPARE(progress.first().first().toDouble(), 1.0);

    const QFileInfoList written = GeoTagWorker::jpegFiles(images + QStringLiteral("/TAGGED"));
    QCOMPARE(written.count(), tagged);
    for (int i = 0; i < written.count(); i++) {
        QCOMPARE(written[i].fileName(), sources[i].fileName());
        const QJsonObject read = exiftool(written[i].absoluteFilePath(), { QStringLiteral("-GPSLatitude"), QStringLiteral("-GPSLongitude") });
        // Neighbouring captures lie 0.0001 degrees apart, ten times the tolerance, so a copy
        // carrying its neighbour's position fails.
        QVERIFY2(qAbs(read.value(QStringLiteral("GPSLatitude")).toDouble() - captures[i].lat) < 1e-5, qPrintable(written[i].fileName()));
        QVERIFY(qAbs(read.value(QStringLiteral("GPSLongitude")).toDouble() - captures[i].lon) < 1e-5);
    }
    // The sources are untouched.
    for (const QFileInfo& info : GeoTagWorker::jpegFiles(images)) {
        QFile f(info.absoluteFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), originals.value(info.fileName()));
    }
}

// Covers the messages set at once by the setters and by startTagging, with no job running, which
// is why nothing here waits. An existing TAGGED folder is enough for the first message, even when
// it is empty.
void GeoTagTest::setterMessages()
{
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images + QStringLiteral("/TAGGED")));
    const QString save = dir.filePath(QStringLiteral("save"));
    QVERIFY(QDir().mkpath(save));

    GeoTagController controller;
    QSignalSpy imageChanged(&controller, &GeoTagController::imageDirectoryChanged);
    // A plain path is not a file URL and is ignored.
    controller.setImageDirectory(images);
    QCOMPARE(imageChanged.count(), 0);
    QVERIFY(controller.imageDirectory().isEmpty());

    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    QCOMPARE(imageChanged.count(), 1);
    QCOMPARE(controller.errorMessage(), QStringLiteral("Images have alreay been tagged. Existing images will be removed."));

    writeFile(save + QStringLiteral("/old.JPG"), exifJpeg());
    controller.setSaveDirectory(QUrl::fromLocalFile(save).toString());
    QCOMPARE(controller.errorMessage(), QStringLiteral("The save folder already contains images."));

    GeoTagController missing;
    missing.setImageDirectory(QUrl::fromLocalFile(dir.filePath(QStringLiteral("nowhere"))).toString());
    // No log file was set either, yet the message is about the image directory, so the directories
    // are checked before a missing log is reported.
    missing.startTagging();
    QCOMPARE(missing.errorMessage(), QStringLiteral("Cannot find the image directory."));
    missing.setImageDirectory(QUrl::fromLocalFile(images).toString());
    missing.setSaveDirectory(QUrl::fromLocalFile(dir.filePath(QStringLiteral("nosave"))).toString());
    missing.startTagging();
    QCOMPARE(missing.errorMessage(), QStringLiteral("Cannot find the save directory."));
}

// TAGGED is a link to a folder elsewhere. Clearing out earlier results through it would delete
// pictures the job does not own, so startTagging must refuse before it removes anything and must
// not start a job.
void GeoTagTest::symlinkedTaggedRefused()
{
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    const QString elsewhere = dir.filePath(QStringLiteral("precious"));
    QVERIFY(QDir().mkpath(images));
    QVERIFY(QDir().mkpath(elsewhere));
    makePictures(images, 2);
    writeFile(elsewhere + QStringLiteral("/keep.jpg"), QByteArray("not to be removed"));
    QVERIFY(QFile::link(elsewhere, images + QStringLiteral("/TAGGED")));
    writeFile(dir.filePath(QStringLiteral("f.ulg")), ULogWriter::withCaptures(capturesWithSequences(0, 2)));

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller.startTagging();
    QCOMPARE(controller.errorMessage(), QStringLiteral("Couldn't replace the previously tagged images"));
    QVERIFY(!controller.inProgress());
    QVERIFY(QFile::exists(elsewhere + QStringLiteral("/keep.jpg")));
}

// The two folder layouts are refused by comparing directories, also when one is reached through a
// link. The two file layouts can only fail later, when the copy is about to be written to a name
// that leads back to its source.
void GeoTagTest::sourcesNeverOverwritten_data()
{
    // Where the tagged copies would land on the source pictures themselves.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("error");
    const QString sameFolder = QStringLiteral("The save directory must not be the image directory.");
    const QString notWritten = QStringLiteral("Geotagging failed. Couldn't write to an image.");
    QTest::newRow("save folder is the image folder") << "same" << sameFolder;
    QTest::newRow("save folder links to the image folder") << "linked save" << sameFolder;
    QTest::newRow("link to a source in TAGGED") << "link in TAGGED" << notWritten;
    QTest::newRow("link to a source in the save folder") << "link in save" << notWritten;
}

void GeoTagTest::sourcesNeverOverwritten()
{
    QFETCH(QString, layout);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    makePictures(images, 2);
    const QString source = images + QStringLiteral("/IMG_0000.jpg");
    QFile sourceFile(source);
    QVERIFY(sourceFile.open(QIODevice::ReadOnly));
    const QByteArray original = sourceFile.readAll();
    // Closing here lets the same object be opened again after the run, when it reads the file from
    // the start.
    sourceFile.close();
    writeFile(dir.filePath(QStringLiteral("f.ulg")), ULogWriter::withCaptures(capturesWithSequences(0, 2)));

    QString save;
    if (layout == QLatin1String("same")) {
        save = images;
    } else if (layout == QLatin1String("linked save")) {
        save = dir.filePath(QStringLiteral("save"));
        QVERIFY(QFile::link(images, save));
    } else if (layout == QLatin1String("link in TAGGED")) {
        QVERIFY(QDir().mkpath(images + QStringLiteral("/TAGGED")));
        QVERIFY(QFile::link(source, images + QStringLiteral("/TAGGED/IMG_0000.jpg")));
    } else {
        save = dir.filePath(QStringLiteral("save"));
        QVERIFY(QDir().mkpath(save));
        QVERIFY(QFile::link(source, save + QStringLiteral("/IMG_0000.jpg")));
    }

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    if (!save.isEmpty()) {
        controller.setSaveDirectory(QUrl::fromLocalFile(save).toString());
    }
    controller.startTagging();
    // This one wait serves both kinds of row: a refusal that sets the message within startTagging,
    // and a job that starts and then fails while writing.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.inProgress() && !controller.errorMessage().isEmpty(), 20000);
    QCOMPARE(controller.errorMessage(), error);
    QVERIFY(sourceFile.open(QIODevice::ReadOnly));
    QCOMPARE(sourceFile.readAll(), original);
}

// Pictures are matched with triggers by file name, in an order that depends on case. The
// digitising times point the other way, a.jpg being two seconds older than B.JPG, so sorting by
// time would swap the positions and fail.
void GeoTagTest::picturesInCaseSensitiveNameOrder()
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QSKIP("exiftool is not installed (scripts/deps.sh installs libimage-exiftool-perl)");
    }
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    writeFile(images + QStringLiteral("/a.jpg"), exifJpeg("2021:06:15 10:20:30", Qt::red));
    writeFile(images + QStringLiteral("/B.JPG"), exifJpeg("2021:06:15 10:20:32", Qt::green));
    const QList<Capture> captures = capturesWithSequences(0, 2);
    writeFile(dir.filePath(QStringLiteral("f.ulg")), ULogWriter::withCaptures(captures));

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller.startTagging();
    QTRY_VERIFY_WITH_TIMEOUT(controller.progress() == 100.0 && !controller.inProgress(), 30000);
    QCOMPARE(controller.errorMessage(), QString());
    // Upper case sorts first: the first trigger tags B.JPG.
    const QStringList order = { QStringLiteral("B.JPG"), QStringLiteral("a.jpg") };
    for (int i = 0; i < order.count(); i++) {
        const QJsonObject read = exiftool(images + QStringLiteral("/TAGGED/") + order[i], { QStringLiteral("-GPSLatitude") });
        QVERIFY2(qAbs(read.value(QStringLiteral("GPSLatitude")).toDouble() - captures[i].lat) < 1e-6, qPrintable(order[i]));
    }
}

// The upper-case extension in f.ULG shows that the choice of reader is case-sensitive. The
// position message has no trigger before it and so produces no record, and the job still creates
// an empty TAGGED folder and reaches 100.
void GeoTagTest::olderLogWithoutTriggers()
{
    // Any name but ".ulg" is read as the older format; a log of it without triggers
    // completes with nothing written.
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    makePictures(images, 3);
    PX4LogWriter writer;
    writer.position(47, 8, 400);
    writer.other();
    writeFile(dir.filePath(QStringLiteral("f.ULG")), writer.data());

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ULG"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller.startTagging();
    QTRY_VERIFY_WITH_TIMEOUT(controller.progress() == 100.0 && !controller.inProgress(), 30000);
    QCOMPARE(controller.errorMessage(), QString());
    QVERIFY(QFileInfo(images + QStringLiteral("/TAGGED")).isDir());
    QCOMPARE(QDir(images + QStringLiteral("/TAGGED")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).count(), 0);
}

// Only pictures from an earlier run are cleared out of TAGGED. The text file and the subfolder
// must survive, so the folder cannot simply be deleted and created again. Two pictures at the end
// mean the stale one is gone and both new copies are there.
void GeoTagTest::earlierResultsReplaced()
{
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images + QStringLiteral("/TAGGED/notes")));
    makePictures(images, 2);
    writeFile(images + QStringLiteral("/TAGGED/stale.jpg"), QByteArray("old result"));
    writeFile(images + QStringLiteral("/TAGGED/readme.txt"), QByteArray("the operator's own file"));
    writeFile(dir.filePath(QStringLiteral("f.ulg")), ULogWriter::withCaptures(capturesWithSequences(0, 2)));

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller.startTagging();
    QTRY_VERIFY_WITH_TIMEOUT(controller.progress() == 100.0 && !controller.inProgress(), 30000);
    QVERIFY(!QFile::exists(images + QStringLiteral("/TAGGED/stale.jpg")));
    QVERIFY(QFile::exists(images + QStringLiteral("/TAGGED/readme.txt")));
    QVERIFY(QFileInfo(images + QStringLiteral("/TAGGED/notes")).isDir());
    QCOMPARE(GeoTagWorker::jpegFiles(images + QStringLiteral("/TAGGED")).count(), 2);
}

// Checks a job that is interrupted, first by the user and then by the destruction of its
// controller.
void GeoTagTest::cancelAndDestroyWhileRunning()
{
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    // Large enough pictures that the job is still reading them when it is cancelled.
    const QByteArray big = exifJpeg() + QByteArray(4 * 1024 * 1024, '\0');
    for (int i = 0; i < 40; i++) {
        writeFile(images + QStringLiteral("/P%1.jpg").arg(i, 3, 10, QLatin1Char('0')), big);
    }
    writeFile(dir.filePath(QStringLiteral("f.ulg")), ULogWriter::withCaptures(capturesWithSequences(0, 40)));

    auto controller = std::make_unique<GeoTagController>();
    controller->setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("f.ulg"))).toString());
    controller->setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller->startTagging();
    // The steps that follow only mean something while the job runs, so the test waits for the flag
    // before changing a path or cancelling.
    QTRY_VERIFY_WITH_TIMEOUT(controller->inProgress(), 10000);
    // Paths cannot change under a running job.
    controller->setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.ulg"))).toString());
    QCOMPARE(controller->logFile(), dir.filePath(QStringLiteral("f.ulg")));
    controller->cancelTagging();
    QTRY_VERIFY_WITH_TIMEOUT(!controller->inProgress(), 30000);
    QCOMPARE(controller->errorMessage(), QStringLiteral("Tagging cancelled"));
    QVERIFY(controller->progress() < 100.0);

    // Destroyed while a job runs: the job stops first.
    controller->startTagging();
    QTRY_VERIFY_WITH_TIMEOUT(controller->inProgress(), 10000);
    controller.reset();
}

// Covers a log with a damaged header and then a log that does not exist, on the same controller.
// The first message is the parser's own text with the note about cancelling added.
void GeoTagTest::unreadableLog()
{
    QTemporaryDir dir;
    const QString images = dir.filePath(QStringLiteral("images"));
    QVERIFY(QDir().mkpath(images));
    makePictures(images, 2);
    QByteArray noMagic = ULogWriter::withCaptures(capturesWithSequences(0, 2));
    noMagic[1] = 'X';
    writeFile(dir.filePath(QStringLiteral("bad.ulg")), noMagic);

    GeoTagController controller;
    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("bad.ulg"))).toString());
    controller.setImageDirectory(QUrl::fromLocalFile(images).toString());
    controller.startTagging();
    QTRY_VERIFY_WITH_TIMEOUT(!controller.errorMessage().isEmpty() && !controller.inProgress(), 30000);
    QCOMPARE(controller.errorMessage(), QStringLiteral("Could not detect ULog file header magic - tagging cancelled"));

    controller.setLogFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.ulg"))).toString());
    controller.startTagging();
    // Waits for the exact text, since a message from the first run is not empty and could satisfy
    // a looser condition too early.
    QTRY_VERIFY_WITH_TIMEOUT(controller.errorMessage() == QStringLiteral("Geotagging failed. Couldn't open log file.") && !controller.inProgress(), 30000);
}

// The guiless main creates a QCoreApplication, so the tests need no display; painting and encoding
// a QImage works without one. The moc file is included because a Q_OBJECT class defined in a
// source file needs its generated code in the same translation unit.
QTEST_GUILESS_MAIN(GeoTagTest)
#include "GeoTagTest.moc"
