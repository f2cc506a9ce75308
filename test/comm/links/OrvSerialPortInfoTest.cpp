/*
 * Checks how a serial port's identity is turned into a board type and name, and from there into
 * the bootloader and flash answers. Most tests are table driven: a _data slot fills rows and the
 * slot of the same name runs once per row, taking the columns by name. They build a PortIdentity
 * by hand, so no device needs to be plugged in. The lookups are static and share one board list,
 * which starts as the shipped one; the last test loads a list of its own over it.
 */
#include "OrvSerialPortInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// addColumn and QFETCH carry values through Qt's meta-type system, which has to know this enum
// before it can be a column type.
Q_DECLARE_METATYPE(OrvSerialPortInfo::BoardType_t)

namespace {

// Sets numbers and no texts, so a match must come from the vendor and product entries and not from
// the text fallbacks.
OrvSerialPortInfo::PortIdentity ids(int vendor, int product)
{
    OrvSerialPortInfo::PortIdentity identity;
    identity.hasIds = true;
    identity.vendorId = vendor;
    identity.productId = product;
    return identity;
}

// Sets texts and leaves the ID fields as the struct's defaults have them, so a match must come
// from the description or manufacturer patterns.
OrvSerialPortInfo::PortIdentity described(const QString& description, const QString& manufacturer = QString())
{
    OrvSerialPortInfo::PortIdentity identity;
    identity.description = description;
    identity.manufacturer = manufacturer;
    return identity;
}

} // namespace

// Board recognition from the shipped USB board list, and the list loader's failure rules.
class OrvSerialPortInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void shippedListHasEveryEntry();
    void byVendorAndProduct_data();
    void byVendorAndProduct();
    void byDescriptionAndManufacturer_data();
    void byDescriptionAndManufacturer();
    void bootloader_data();
    void bootloader();
    void canFlash_data();
    void canFlash();
    void nullPortIsUnknown();
    void systemLocations_data();
    void systemLocations();
    void typeNames_data();
    void typeNames();
    // Qt Test runs the slots in the order of their declaration, so a new test that needs the
    // shipped list has to be declared above this one.
    void badBoardClassStopsTheLoad();   // runs last: it replaces the loaded list
};

void OrvSerialPortInfoTest::shippedListHasEveryEntry()
{
    // The macro has to expand to a string literal, as it is joined with the path at compile time.
    // The file is read from the source tree here, while the lookups further down use the list the
    // class loaded itself.
    QFile file(QStringLiteral(SKYLOOM_SOURCE_DIR "/src/comm/USBBoardInfo.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(json.value(QStringLiteral("fileType")).toString(), QStringLiteral("USBBoardInfo"));
    QCOMPARE(json.value(QStringLiteral("version")).toInt(), 1);
    // The three counts pin the size of each section, so adding or removing an entry in the JSON
    // file means changing the number here as well.
    QCOMPARE(json.value(QStringLiteral("boardInfo")).toArray().count(), 34);
    QCOMPARE(json.value(QStringLiteral("boardDescriptionFallback")).toArray().count(), 24);
    QCOMPARE(json.value(QStringLiteral("boardManufacturerFallback")).toArray().count(), 3);

    // Every entry of the file is recognised as itself through the resource.
    for (const QJsonValue& value : json.value(QStringLiteral("boardInfo")).toArray()) {
        const QJsonObject entry = value.toObject();
        const int vendor = entry.value(QStringLiteral("vendorID")).toInt();
        const int product = entry.value(QStringLiteral("productID")).toInt();
        // Left without a value: QVERIFY leaves the function when the lookup fails, so type is read
        // only after a successful one.
        OrvSerialPortInfo::BoardType_t type;
        QString name;
        // An entry with product 0 stands for any product of its vendor, so it is asked for with
        // 4242, a number picked to show that the product does not matter. The name is not
        // compared, because an earlier entry may answer for the same numbers, as happens with
        // 9900/22.
        QVERIFY(OrvSerialPortInfo::boardInfoForIdentity(ids(vendor, product == 0 ? 4242 : product), type, name));
        QVERIFY(type != OrvSerialPortInfo::BoardTypeUnknown);
    }
}

void OrvSerialPortInfoTest::byVendorAndProduct_data()
{
    // The values streamed into a row must follow the order and types of these columns; a text
    // literal is accepted for a QString column.
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("known");
    QTest::addColumn<OrvSerialPortInfo::BoardType_t>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("fmu v2")             << 9900 << 17 << true << OrvSerialPortInfo::BoardTypePixhawk << "PX4 FMU V2";
    // Two entries carry these numbers, and the one that stands first in the list gives the name.
    QTest::newRow("first of two 9900/22") << 9900 << 22 << true << OrvSerialPortInfo::BoardTypePixhawk << "PX4 FMU V2";
    // Vendor 12642 has an entry for product 75 and one for any product. Since the first match
    // wins, 75 gives "PX4 DurandalV1" only while its entry stands before the general one; 99 in
    // the next row falls through to "Holybro".
    QTest::newRow("durandal before holybro") << 12642 << 75 << true << OrvSerialPortInfo::BoardTypePixhawk << "PX4 DurandalV1";
    QTest::newRow("holybro any product") << 12642 << 99 << true << OrvSerialPortInfo::BoardTypePixhawk << "Holybro";
    QTest::newRow("cube orange")        << 11694 << 4118 << true << OrvSerialPortInfo::BoardTypePixhawk << "Hex/ProfiCNC";
    QTest::newRow("chibios")            << 4617 << 22337 << true << OrvSerialPortInfo::BoardTypePixhawk << "ArduPilot ChibiOS";
    QTest::newRow("px4 flow")           << 9900 << 21 << true << OrvSerialPortInfo::BoardTypePX4Flow << "PX4 Flow";
    QTest::newRow("sik ftdi")           << 1027 << 24597 << true << OrvSerialPortInfo::BoardTypeSiKRadio << "SiK Radio";
    QTest::newRow("sik 4292")           << 4292 << 60000 << true << OrvSerialPortInfo::BoardTypeSiKRadio << "SiK Radio";
    QTest::newRow("ublox")              << 5446 << 424 << true << OrvSerialPortInfo::BoardTypeRTKGPS << "U-blox RTK GPS";
    QTest::newRow("septentrio")         << 5418 << 34240 << true << OrvSerialPortInfo::BoardTypeRTKGPS << "Septentrio RTK GPS";
    QTest::newRow("sparky2")            << 8352 << 16848 << true << OrvSerialPortInfo::BoardTypeOpenPilot << "Taulabs Sparky2";
    // A known vendor is not enough when none of its entries fits the product. A failed lookup sets
    // the type to unknown but leaves the caller's name as it was, hence "untouched".
    QTest::newRow("unknown product")    << 9900 << 999 << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
    QTest::newRow("unknown vendor")     << 1 << 1 << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
}

void OrvSerialPortInfoTest::byVendorAndProduct()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, known);
    QFETCH(OrvSerialPortInfo::BoardType_t, type);
    QFETCH(QString, name);
    // Starts as a type other than unknown, so the rows that fail can pass only if the lookup
    // itself wrote BoardTypeUnknown.
    OrvSerialPortInfo::BoardType_t foundType = OrvSerialPortInfo::BoardTypePX4Flow;
    QString foundName = QStringLiteral("untouched");
    QCOMPARE(OrvSerialPortInfo::boardInfoForIdentity(ids(vendor, product), foundType, foundName), known);
    QCOMPARE(foundType, type);
    QCOMPARE(foundName, name);
}

void OrvSerialPortInfoTest::byDescriptionAndManufacturer_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("known");
    QTest::addColumn<OrvSerialPortInfo::BoardType_t>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("bl fmu v5")          << "PX4 BL FMU v5.x" << "" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    // Description patterns ignore case, unlike the bootloader check, which looks for a capital
    // "BL".
    QTest::newRow("lower case")         << "px4 fmu v2.x" << "" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    // This pattern is tied to the start of the description and not to its end, so any text may
    // follow "PX4 FMU ".
    QTest::newRow("prefix only")        << "PX4 FMU something" << "" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    QTest::newRow("fmuv3")              << "fmuv3" << "" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    QTest::newRow("fmuv6 not listed")   << "fmuv6" << "" << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
    QTest::newRow("flow")               << "PX4 Optical Flow" << "" << true << OrvSerialPortInfo::BoardTypePX4Flow << "PX4 Flow";
    QTest::newRow("ft231x")             << "FT231X USB UART" << "" << true << OrvSerialPortInfo::BoardTypeSiKRadio << "SiK Radio";
    QTest::newRow("android only")       << "CP2102 USB UART" << "" << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
    // The description gives no match here, so the manufacturer decides. The name is then the
    // general "Pixhawk", not the maker's name that the vendor entry gives.
    QTest::newRow("holybro maker")      << "" << "Holybro" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    // A description that is present but fits no pattern does not end the search; the manufacturer
    // is still tried.
    QTest::newRow("ardupilot maker")    << "serial" << "ArduPilot" << true << OrvSerialPortInfo::BoardTypePixhawk << "Pixhawk";
    // The manufacturer has to fit as a whole: "Holybro" is accepted, while "Holybro Ltd" is not
    // because of the text after it.
    QTest::newRow("maker anchored")     << "" << "Holybro Ltd" << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
    QTest::newRow("nothing")            << "USB2.0-Serial" << "QinHeng" << false << OrvSerialPortInfo::BoardTypeUnknown << "untouched";
}

void OrvSerialPortInfoTest::byDescriptionAndManufacturer()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(bool, known);
    QFETCH(OrvSerialPortInfo::BoardType_t, type);
    QFETCH(QString, name);
    // No row expects BoardTypeRTKGPS, so in each row the expected type must have been written by
    // the lookup.
    OrvSerialPortInfo::BoardType_t foundType = OrvSerialPortInfo::BoardTypeRTKGPS;
    QString foundName = QStringLiteral("untouched");
    QCOMPARE(OrvSerialPortInfo::boardInfoForIdentity(described(description, manufacturer), foundType, foundName), known);
    QCOMPARE(foundType, type);
    QCOMPARE(foundName, name);
}

void OrvSerialPortInfoTest::bootloader_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("bootloader");
    // This row and the next differ just in "BL", which is what separates a board waiting in its
    // bootloader from the same board running its firmware.
    QTest::newRow("bl v5")      << "PX4 BL FMU v5.x" << true;
    QTest::newRow("app v5")     << "PX4 FMU v5.x" << false;
    QTest::newRow("lower bl")   << "px4 bl fmu v2.x" << false;     // matches, but "BL" is case-sensitive
    QTest::newRow("crazyflie")  << "Crazyflie BL" << true;
    QTest::newRow("sik")        << "FT231X USB UART" << false;
}

void OrvSerialPortInfoTest::bootloader()
{
    QFETCH(QString, description);
    QFETCH(bool, bootloader);
    QCOMPARE(OrvSerialPortInfo::isBootloaderIdentity(described(description)), bootloader);
}

// The answer follows the recognised type: Pixhawk, SiK radio and PX4 Flow can be flashed, while
// RTK GPS, OpenPilot and unrecognised devices cannot.
void OrvSerialPortInfoTest::canFlash_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("flash");
    QTest::newRow("pixhawk")   << 9900 << 17 << true;
    QTest::newRow("sik")       << 1027 << 24597 << true;
    QTest::newRow("px4 flow")  << 9900 << 21 << true;
    QTest::newRow("ublox")     << 5446 << 424 << false;
    QTest::newRow("openpilot") << 8352 << 16733 << false;
    QTest::newRow("unknown")   << 2 << 2 << false;
}

void OrvSerialPortInfoTest::canFlash()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, flash);
    QCOMPARE(OrvSerialPortInfo::canFlashIdentity(ids(vendor, product)), flash);
}

void OrvSerialPortInfoTest::nullPortIsUnknown()
{
    // Built from no port at all, so there are no numbers or texts to recognise.
    OrvSerialPortInfo info;
    // Starts as a valid board, so the comparison below shows that a failed call overwrites the
    // caller's type.
    OrvSerialPortInfo::BoardType_t type = OrvSerialPortInfo::BoardTypePixhawk;
    QString name;
    QVERIFY(!info.getBoardInfo(type, name));
    QCOMPARE(type, OrvSerialPortInfo::BoardTypeUnknown);
    QVERIFY(!info.isBootloader());
    QVERIFY(!info.canFlash());
}

void OrvSerialPortInfoTest::systemLocations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("system");
    // Only the path text is judged, so the macOS names can be tested on a machine that has no such
    // device.
    QTest::newRow("acm")            << "/dev/ttyACM0" << false;
    QTest::newRow("usb")            << "/dev/ttyUSB0" << false;
    QTest::newRow("mac usbmodem")   << "/dev/tty.usbmodem14101" << true;
    QTest::newRow("mac usbserial")  << "/dev/tty.usbserial-A1" << true;
    QTest::newRow("bluetooth")      << "/dev/tty.Bluetooth-Incoming-Port" << true;
    QTest::newRow("mals")           << "/dev/tty.MALS" << true;
    QTest::newRow("case matters")   << "/dev/tty.USBMODEM1" << false;
    // macOS offers a serial device under both a tty. and a cu. name. The tty. names above count as
    // system ports and the cu. one does not, so a device is still offered once.
    QTest::newRow("cu usbmodem")    << "/dev/cu.usbmodem1" << false;
}

void OrvSerialPortInfoTest::systemLocations()
{
    QFETCH(QString, location);
    QFETCH(bool, system);
    QCOMPARE(OrvSerialPortInfo::isSystemLocation(location), system);
}

void OrvSerialPortInfoTest::typeNames_data()
{
    // The column is a plain int so that the rows pin the number of each enumerator; reordering the
    // enum would break them.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("pixhawk") << 0 << "Pixhawk";
    QTest::newRow("sik")     << 1 << "SiK Radio";
    QTest::newRow("flow")    << 2 << "PX4 Flow";
    QTest::newRow("op")      << 3 << "OpenPilot";
    QTest::newRow("rtk")     << 4 << "RTK GPS";
    QTest::newRow("unknown") << 5 << "Unknown";
    QTest::newRow("outside") << 17 << "Unknown";
}

void OrvSerialPortInfoTest::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(OrvSerialPortInfo::_boardTypeToString(static_cast<OrvSerialPortInfo::BoardType_t>(type)), name);
}

void OrvSerialPortInfoTest::badBoardClassStopsTheLoad()
{
    QJsonArray boards;
    boards.append(QJsonObject{{"vendorID", 1}, {"productID", 1}, {"boardClass", "Pixhawk"}, {"name", "one"}});
    boards.append(QJsonObject{{"vendorID", 2}, {"productID", 2}, {"boardClass", "SiK Radio"}, {"name", "two"}});
    // The class name is not a known one. Two good entries stand before it and one after it, which
    // shows where the loading stops.
    boards.append(QJsonObject{{"vendorID", 3}, {"productID", 3}, {"boardClass", "Autopilot"}, {"name", "three"}});
    boards.append(QJsonObject{{"vendorID", 4}, {"productID", 4}, {"boardClass", "Pixhawk"}, {"name", "four"}});
    // This fallback is valid by itself, so if its text is not recognised later, the loader never
    // got as far as the fallback sections.
    const QJsonArray fallbacks{QJsonObject{{"regExp", "^anything"}, {"boardClass", "Pixhawk"}}};
    const QJsonObject root{{"fileType", "USBBoardInfo"}, {"version", 1}, {"boardInfo", boards},
                           {"boardDescriptionFallback", fallbacks}, {"boardManufacturerFallback", QJsonArray()}};

    // Has to be announced before the load. The text must fit exactly, quotes included, and the
    // test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Bad board class \"Autopilot\"");
    QVERIFY(!OrvSerialPortInfo::loadBoardListFromJson(QJsonDocument(root).toJson()));

    OrvSerialPortInfo::BoardType_t type;
    QString name;
    // A failed load is not rolled back: entry 2, read before the bad one, is in use, while entry 4
    // and the fallback pattern are not.
    QVERIFY(OrvSerialPortInfo::boardInfoForIdentity(ids(2, 2), type, name));
    QCOMPARE(name, QStringLiteral("two"));
    QVERIFY(!OrvSerialPortInfo::boardInfoForIdentity(ids(4, 4), type, name));
    QVERIFY(!OrvSerialPortInfo::boardInfoForIdentity(described(QStringLiteral("anything")), type, name));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(OrvSerialPortInfoTest)
#include "OrvSerialPortInfoTest.moc"
