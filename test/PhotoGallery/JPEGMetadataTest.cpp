/*
 * Checks the metadata reader on JPEG bytes that are built in memory, so each test controls every
 * marker, length and packet. Most tests pass such a photo to extractJPEGMetadata and look up keys
 * in the returned map, where EXIF and XMP values share one set of names. Two tests drive
 * JPEGSegmentParser directly, calling next() until it returns something other than a segment.
 * Broken input is expected to give fewer or no entries, and the parser must stay inside its
 * buffer.
 */
#include <QtTest>

#include <QBuffer>
#include <QImage>

#include <random>

#include "JPEGMetadata.h"
#include "PhotoTestJpeg.h"

using namespace phototest;

class JPEGMetadataTest : public QObject
{
    Q_OBJECT

private:
    // Returns a marker text for a missing key, so that "not present" can stand in a data table and
    // differs from a value that is present but empty.
    static QString value(const std::map<QString, QString>& map, const QString& key)
    {
        const auto it = map.find(key);
        return it == map.end() ? QStringLiteral("<none>") : it->second;
    }

private slots:
    void plainJpegHasNoMetadata() { QVERIFY(extractJPEGMetadata(jpeg({})).empty()); }

    void exifTexts()
    {
        Exif exif;
        exif.make = "Tarvexon";
        exif.model = "EO-1";
        exif.dateTime = "2026:12:27 09:30:00";
        const auto map = extractJPEGMetadata(jpeg({exifSegment(exif)}));
        QCOMPARE(value(map, "Exif:Make"), QString("Tarvexon"));
        QCOMPARE(value(map, "Exif:Model"), QString("EO-1"));
        QCOMPARE(value(map, "Exif:DateTime"), QString("2026:12:27 09:30:00"));
        // A field that was not set in the Exif struct must give no entry at all, not one with a
        // zero value.
        QCOMPARE(value(map, "Exif:FocalLength"), QString("<none>"));
    }

    // The number is shown with up to six significant digits and no trailing zeros: 12.3456789
    // becomes "12.3457 mm" and 35.0 becomes "35 mm".
    void focalLength_data()
    {
        QTest::addColumn<double>("millimetres");
        QTest::addColumn<QString>("text");
        QTest::newRow("4.5") << 4.5 << "4.5 mm";
        QTest::newRow("35") << 35.0 << "35 mm";
        QTest::newRow("12.3456789") << 12.3456789 << "12.3457 mm";
    }

    void focalLength()
    {
        QFETCH(double, millimetres);
        QFETCH(QString, text);
        Exif exif;
        exif.focalLength = millimetres;
        QCOMPARE(value(extractJPEGMetadata(jpeg({exifSegment(exif)})), "Exif:FocalLength"), text);
    }

    // The latitude needs its reference letter: without it there is no entry, while a letter alone
    // gives zero degrees. An altitude reference of 1 negates the value, so 120.5 reads "-120.5". A
    // zero altitude with reference 0 gives no entry, but with reference 1 it gives "0". The rows
    // without an altitude use -1 in both altitude columns.
    void gps_data()
    {
        QTest::addColumn<bool>("coordinate");
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<double>("altitude");
        QTest::addColumn<int>("altitudeRef");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("altitudeText");
        QTest::addColumn<QString>("altitudeRefText");
        QTest::newRow("north") << true << QByteArray("N") << -1.0 << -1 << "47\u00b0 22' 11.52'' N" << "<none>" << "<none>";
        QTest::newRow("no reference") << true << QByteArray() << -1.0 << -1 << "<none>" << "<none>" << "<none>";
        QTest::newRow("reference only") << false << QByteArray("N") << -1.0 << -1 << "0\u00b0 0' 0.00'' N" << "<none>" << "<none>";
        QTest::newRow("sea level") << false << QByteArray() << 0.0 << 0 << "<none>" << "<none>" << "<none>";
        QTest::newRow("zero below") << false << QByteArray() << 0.0 << 1 << "<none>" << "0" << "BelowNull";
        QTest::newRow("below") << false << QByteArray() << 120.5 << 1 << "<none>" << "-120.5" << "BelowNull";
        QTest::newRow("above") << false << QByteArray() << 420.0 << 0 << "<none>" << "420" << "AboveNull";
    }

    void gps()
    {
        QFETCH(bool, coordinate);
        QFETCH(QByteArray, reference);
        QFETCH(double, altitude);
        QFETCH(int, altitudeRef);
        QFETCH(QString, latitude);
        QFETCH(QString, altitudeText);
        QFETCH(QString, altitudeRefText);
        Exif exif;
        exif.latitude = coordinate;
        exif.latitudeRef = reference;
        exif.altitude = altitude;
        exif.altitudeRef = altitudeRef;
        const auto map = extractJPEGMetadata(jpeg({exifSegment(exif)}));
        QCOMPARE(value(map, "Exif:GPSLatitude"), latitude);
        QCOMPARE(value(map, "Exif:GPSAltitude"), altitudeText);
        QCOMPARE(value(map, "Exif:GPSAltitudeRef"), altitudeRefText);
        // The letter is part of the latitude text and gets no entry of its own.
        QCOMPARE(value(map, "Exif:GPSLatitudeRef"), QString("<none>"));
    }

    // Values come from attributes and from child elements alike, and a later one replaces an
    // earlier one under the same key.
    void xmpValues()
    {
        Exif exif;
        exif.dateTime = "2026:01:01 00:00:00";
        // The flight id appears twice, first as the element "f9" and then as an attribute of a
        // second Description. The later one wins, whatever its text says. The DateTime here
        // replaces the one from the EXIF segment, which stands before this packet.
        const QString packet = xmpPacket(
            "<rdf:Description xmlns:PX4=\"http://px4.io/xmp/1.0/\" PX4:vehicle_uuid=\"u1\">"
            "<PX4:flight_uid>f9</PX4:flight_uid><Exif:DateTime>2026:12:27 10:00:00</Exif:DateTime>"
            "</rdf:Description><rdf:Description PX4:flight_uid=\"ignored-first\"/>");
        const auto map = extractJPEGMetadata(jpeg({exifSegment(exif), xmpSegment(packet)}));
        QCOMPARE(value(map, "PX4:vehicle_uuid"), QString("u1"));
        QCOMPARE(value(map, "PX4:flight_uid"), QString("ignored-first"));
        QCOMPARE(value(map, "Exif:DateTime"), QString("2026:12:27 10:00:00"));
    }

    // An RDF element that is itself the root gives nothing, and text that is not XML gives an
    // empty map too, not an error to handle.
    void xmpRootMustHoldTheRdf()
    {
        const QString packet = "<rdf:RDF xmlns:rdf=\"r\"><rdf:Description a=\"1\"/></rdf:RDF>";
        QVERIFY(extractJPEGMetadata(jpeg({xmpSegment(packet)})).empty());
        QVERIFY(extractJPEGMetadata(jpeg({xmpSegment("<not xml")})).empty());
    }

    void xmpNestingDepth_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("read");
        QTest::newRow("1,000 levels") << 1000 << true;
        // About as deep as one segment of 64 KiB can nest.
        QTest::newRow("9,000 levels") << 9000 << false;
    }

    // A packet nested past the limit is ignored before any DOM is built from it.
    void xmpNestingDepth()
    {
        QFETCH(int, levels);
        QFETCH(bool, read);
        // Each level costs seven characters, "<n>" and "</n>", so 9000 levels take 63000 bytes and
        // still fit the 16-bit segment length. At 1000 levels there is room under the limit of
        // 1024 for the elements around them.
        const QString nesting = QStringLiteral("<n>").repeated(levels) + QStringLiteral("</n>").repeated(levels);
        // The Description stands before the deep part, so a missing "a" shows that the whole
        // packet was dropped, not only what lies past the limit.
        const QString packet = xmpPacket(QStringLiteral("<rdf:Description a=\"1\"/>") + nesting);
        // The warning is announced only for the refused row, since an announced message that never
        // comes would fail the other one.
        if (!read) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("XMP packet ignored: .*more than 1024 levels deep")));
        }
        const auto map = extractJPEGMetadata(jpeg({xmpSegment(packet)}));
        QCOMPARE(value(map, "a"), read ? QString("1") : QString("<none>"));
    }

    void parseStopsAtFillBytes()
    {
        const QByteArray first = xmpSegment(xmpPacket("<rdf:Description a=\"1\"/>"));
        const QByteArray second = xmpSegment(xmpPacket("<rdf:Description b=\"2\"/>"));
        // The two ff bytes stand where the next marker is expected and end the reading there. What
        // was read before them is kept, so "a" is found and "b" is not.
        QByteArray bytes = QByteArray("\xff\xd8", 2) + first + QByteArray("\xff\xff", 2) + second;
        const auto map = extractJPEGMetadata(bytes);
        QCOMPARE(value(map, "a"), QString("1"));
        QCOMPARE(value(map, "b"), QString("<none>"));
    }

    void imageDataIsNotReadAsMetadata_data()
    {
        // The photo's own packet names vehicle "u1"; the image data after the start
        // of scan holds byte pairs that look like an APP1 marker with a packet.
        const QByteArray forged = xmpSegment(xmpPacket(
            "<rdf:Description xmlns:PX4=\"http://px4.io/xmp/1.0/\" PX4:vehicle_uuid=\"forged\" PX4:groups=\"g:1\"/>"));
        QTest::addColumn<QByteArray>("imageData");
        // Here ff 00 is a stuffed data byte and not a marker, so the scan goes on and the forged
        // segment lies within it.
        QTest::newRow("APP1 pair in the entropy data") << QByteArray("\x12\xff\x00\x34", 4) + forged;
        // A restart marker does end a scan segment, as segments() shows. The forged APP1 then
        // stands exactly where a marker may come, so only stopping at the start of scan keeps it
        // out.
        QTest::newRow("APP1 pair after a restart marker") << QByteArray("\x12\xff\xd0", 3) + forged;
        QTest::newRow("APP1 pair at once") << forged;
    }

    void imageDataIsNotReadAsMetadata()
    {
        QFETCH(QByteArray, imageData);
        const QByteArray own = xmpSegment(
            xmpPacket("<rdf:Description xmlns:PX4=\"http://px4.io/xmp/1.0/\" PX4:vehicle_uuid=\"u1\"/>"));
        // The scan header has length 2, which covers just the length field itself, so the image
        // data begins right behind it.
        const QByteArray bytes = QByteArray("\xff\xd8", 2) + own + QByteArray("\xff\xda\x00\x02", 4) + imageData +
                                 QByteArray("\xff\xd9", 2);
        const auto map = extractJPEGMetadata(bytes);
        QCOMPARE(value(map, "PX4:vehicle_uuid"), QString("u1"));
        QCOMPARE(value(map, "PX4:groups"), QString("<none>"));
        QStringList keys;
        for (const auto& entry : map) {
            keys << entry.first;
        }
        // Comparing all keys also catches forged entries that nobody thought to look up. The map
        // is sorted, so the order is fixed, and the namespace declaration counts as an entry of
        // its own.
        QCOMPARE(keys, QStringList({"PX4:vehicle_uuid", "xmlns:PX4"}));
    }

    // A photo as an encoder writes it (tables, frame header, a scan of real
    // entropy-coded data with stuffed bytes) with the packet after SOI.
    void encodedPhotoKeepsItsMetadata()
    {
        QImage image(97, 61, QImage::Format_RGB32);
        // Noise at quality 95 makes ff bytes in the coded data likely, and the fixed seed gives
        // the same image on each run.
        std::mt19937 random(3);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
            }
        }
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPG", 95));
        QVERIFY(encoded.startsWith("\xff\xd8"));
        // Without a stuffed ff 00 pair in the encoder's output the test would not cover what it is
        // meant to cover, so this is checked first.
        QVERIFY(encoded.contains(QByteArray("\xff\x00", 2)));
        // The packet goes between the two SOI bytes and the rest, as the file must still begin
        // with SOI. Decoding the result at the end shows that it is still a valid photo.
        const QByteArray photo =
            encoded.left(2) +
            xmpSegment(xmpPacket("<rdf:Description xmlns:PX4=\"http://px4.io/xmp/1.0/\" PX4:vehicle_uuid=\"u1\">"
                                 "<PX4:flight_uid>f9</PX4:flight_uid></rdf:Description>")) +
            encoded.mid(2);
        const auto map = extractJPEGMetadata(photo);
        QCOMPARE(value(map, "PX4:vehicle_uuid"), QString("u1"));
        QCOMPARE(value(map, "PX4:flight_uid"), QString("f9"));
        QCOMPARE(QImage::fromData(photo).size(), image.size());
    }

    void segments()
    {
        // SOI, APP0, DRI, a scan ended by a restart marker, the restart marker, then garbage.
        const QByteArray bytes = QByteArray("\xff\xd8", 2) + segment(0xe0, "JFIF") +
                                 QByteArray("\xff\xdd\x00\x04\x00\x10", 6) +
                                 QByteArray("\xff\xda\x00\x02\xaa\xff\x00\xbb\xff\xd0\x11", 11);
        JPEGSegmentParser parser(bytes.constData(), bytes.constData() + bytes.size());
        JPEGSegmentParser::Segment s;
        QList<int> markers;
        QList<int> sizes;
        JPEGSegmentParser::Result result;
        while ((result = parser.next(s)) == JPEGSegmentParser::Result::Segment) {
            markers << s.marker;
            sizes << int(s.end - s.begin);
        }
        QCOMPARE(markers, QList<int>({0xd8, 0xe0, 0xdd, 0xda, 0xd0}));
        // For APP0 and DRI the size leaves out the two length bytes: "JFIF" is 4 and the restart
        // interval 2. The scan is counted from its length field up to the next real marker, so 00
        // 02 aa ff 00 bb makes 6. SOI and the restart marker carry no data.
        QCOMPARE(sizes, QList<int>({0, 4, 2, 6, 0}));
        // The trailing 0x11 is not the start of a marker, so parsing ends with an error and not as
        // a regular end.
        QVERIFY(result == JPEGSegmentParser::Result::Error);
    }

    void brokenSegments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The length field 10 00 asks for 4096 bytes, but only one more follows it.
        QTest::newRow("length beyond the end") << QByteArray("\xff\xd8\xff\xe1\x10\x00\x01", 7);
        // The length counts its own two bytes, so a value of 1 cannot be valid.
        QTest::newRow("length below two") << QByteArray("\xff\xd8\xff\xe1\x00\x01\x00\x00", 8);
        QTest::newRow("no marker byte") << QByteArray("\x12\x34", 2);
        QTest::newRow("marker below c0") << QByteArray("\xff\x10", 2);
        QTest::newRow("cut after ff") << QByteArray("\xff", 1);
        QTest::newRow("scan without end") << QByteArray("\xff\xda\x00\x02\x01\x02\x03", 7);
    }

    void brokenSegments()
    {
        QFETCH(QByteArray, bytes);
        JPEGSegmentParser parser(bytes.constData(), bytes.constData() + bytes.size());
        JPEGSegmentParser::Segment s;
        JPEGSegmentParser::Result result;
        while ((result = parser.next(s)) == JPEGSegmentParser::Result::Segment) {
            // Some rows start with an intact SOI, so segments may be returned before the error.
            // Each of them has to lie within the buffer.
            QVERIFY(s.begin >= bytes.constData() && s.end <= bytes.constData() + bytes.size() && s.begin <= s.end);
        }
        QVERIFY(result == JPEGSegmentParser::Result::Error);
    }

    // The packet behind the end marker is well formed, so an empty map can only mean that reading
    // stopped at that marker.
    void bytesAfterTheEndAreNotRead()
    {
        const QByteArray bytes = QByteArray("\xff\xd8\xff\xd9", 4) + xmpSegment(xmpPacket("<rdf:Description a=\"1\"/>"));
        QVERIFY(extractJPEGMetadata(bytes).empty());
    }

    void fuzzStaysInsideTheBuffer()
    {
        // Truncations and flipped bytes of a photo with EXIF and XMP; each run on a
        // buffer of its exact size, so a read past its end shows under the sanitizers.
        Exif exif;
        exif.make = "M";
        exif.latitude = true;
        exif.latitudeRef = "S";
        exif.focalLength = 8;
        const QByteArray photo =
            jpeg({exifSegment(exif), xmpSegment(xmpPacket("<rdf:Description PX4:vehicle_uuid=\"u\"/>"))});
        // The fixed seed makes a failing round repeatable.
        std::mt19937 random(7);
        // No result is compared, since damaged input may or may not still hold readable entries. A
        // round passes when the call returns.
        for (int round = 0; round < 3000; ++round) {
            // The remainder is taken of size + 1, so the cut can leave anything from no bytes up
            // to the whole photo.
            QByteArray bytes = photo.left(int(random() % (photo.size() + 1)));
            const int flips = int(random() % 4);
            for (int i = 0; i < flips && !bytes.isEmpty(); ++i) {
                bytes[int(random() % bytes.size())] = char(random());
            }
            const std::vector<char> exact(bytes.begin(), bytes.end());
            const QByteArray copy = QByteArray::fromRawData(exact.data(), int(exact.size()));
            extractJPEGMetadata(QByteArray(copy.constData(), copy.size()));
        }
    }
};

// Runs without an application object, so nothing in these tests may rely on an event loop.
QTEST_APPLESS_MAIN(JPEGMetadataTest)
#include "JPEGMetadataTest.moc"
