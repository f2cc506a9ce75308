// The edit-position dialog's controller: positions typed in UTM and MGRS land where
// GeographicLib's GeoConvert puts them, the fields filled from a position say what
// GeoConvert says, wrong input puts the fields back, and the active vehicle's position
// (a vehicle on a station link, fed its GLOBAL_POSITION_INT) is taken with its altitude.

#include "VehicleTestSupport.h"

#include "EditPositionDialogController.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

namespace {

// GeoConvert's answer to one line of input, or an empty text.
QString geoConvert(const QStringList& arguments, const QString& input)
{
    // The three failure paths (not started within 30 s, not finished within 30 s, non-zero exit
    // code) all end in the same empty text, so callers test the text and not the cause.
    QProcess process;
    process.start(QStringLiteral("GeoConvert"), arguments);
    if (!process.waitForStarted(30000)) {
        return QString();
    }
    process.write(input.toUtf8() + '\n');
    // GeoConvert reads lines until its input ends. Without closing the channel it would keep
    // waiting, and waitForFinished would run into its timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QString();
    }
    // Trimming takes off the trailing newline, which would otherwise stick to the last number or
    // make the MGRS comparison fail.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// "lat lon" from GeoConvert -g.
QGeoCoordinate geographic(const QString& input)
{
    // The precision is relative to one metre. Without -p the text would be rounded to five
    // decimals of a degree, far coarser than the 1e-8 the tests allow.
    const QStringList parts = geoConvert({ QStringLiteral("-g"), QStringLiteral("-p"), QStringLiteral("9") }, input)
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Anything but two numbers, an empty answer included, becomes an invalid coordinate, so the
    // callers check isValid() before they compare.
    return parts.count() == 2 ? QGeoCoordinate(parts[0].toDouble(), parts[1].toDouble()) : QGeoCoordinate();
}

// The bound is inclusive and absolute. A NaN on either side makes the comparison false, so an
// invalid coordinate fails here instead of slipping through.
bool near(double a, double b, double tolerance) { return qAbs(a - b) <= tolerance; }

} // namespace

// Qt Test runs the private slots in order, and a slot with a _data partner once per row. The tests
// build their own controllers, so they share no state and a new one can be added anywhere.
class EditPositionDialogControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void typedUtm_data();
    void typedUtm();
    void typedMgrs_data();
    void typedMgrs();
    void fieldsFromThePosition_data();
    void fieldsFromThePosition();
    void wrongInputRestoresTheFields_data();
    void wrongInputRestoresTheFields();
    void geographicKeepsTheAltitude();
    void dmsRoundTrip();
    void unchangedStillAnnounced();
    void fromTheVehicle();
    void factsAndMetadata();
};

void EditPositionDialogControllerTest::initTestCase()
{
    // A skip in initTestCase skips the whole class, including tests that don't call GeoConvert,
    // such as dmsRoundTrip.
    if (QStandardPaths::findExecutable(QStringLiteral("GeoConvert")).isEmpty()) {
        QSKIP("GeoConvert (geographiclib-tools) is not installed: scripts/deps.sh installs it");
    }
}

void EditPositionDialogControllerTest::typedUtm_data()
{
    QTest::addColumn<int>("zone");
    // 0 stands for north and 1 for south, the same numbers the hemisphere field holds.
    QTest::addColumn<int>("hemisphere");
    QTest::addColumn<double>("easting");
    QTest::addColumn<double>("northing");

    QTest::newRow("Zurich, 32 north") << 32 << 0 << 465711.184 << 5249460.694;
    QTest::newRow("Sydney, 56 south") << 56 << 1 << 334368.634 << 6250948.345;
    // Southern northings count down from 10000000 at the equator, so 9975000 is about 25 km south
    // of it. Read as northern, the same number would land near the pole.
    QTest::newRow("Quito, just south of the equator, 17 south") << 17 << 1 << 778000.0 << 9975000.0;
    // An easting of 210000 is 290 km west of the central meridian at 177 west. Near 63 north that
    // is more than five degrees, so the point lies across the 180th meridian and its longitude is
    // positive. The zone 60 row crosses it the other way. near() doesn't wrap, so the controller
    // has to give longitudes between -180 and 180 as GeoConvert does.
    QTest::newRow("zone 1, west edge") << 1 << 0 << 210000.0 << 7000000.0;
    QTest::newRow("zone 60, east edge") << 60 << 1 << 790000.0 << 5100000.0;
}

void EditPositionDialogControllerTest::typedUtm()
{
    QFETCH(int, zone);
    QFETCH(int, hemisphere);
    QFETCH(double, easting);
    QFETCH(double, northing);

    // Gives for instance "32n 465711.184 5249460.694". The fixed format keeps large numbers out of
    // exponent notation, and three decimals hold all the digits of the table.
    const QGeoCoordinate expected = geographic(QStringLiteral("%1%2 %3 %4").arg(zone).arg(hemisphere ? 's' : 'n')
                                                   .arg(easting, 0, 'f', 3).arg(northing, 0, 'f', 3));
    QVERIFY(expected.isValid());

    EditPositionDialogController controller;
    // The start lies far from all rows, so a setter that does nothing can't pass. The altitude 123
    // is a marker: UTM has no altitude, so it has to survive the conversion.
    controller.setCoordinate(QGeoCoordinate(10, 10, 123));
    // Fills the fields from the start position. It has to come before the typed values, which it
    // would overwrite.
    controller.initValues();
    controller.zone()->setRawValue(zone);
    controller.hemisphere()->setRawValue(hemisphere);
    controller.easting()->setRawValue(easting);
    controller.northing()->setRawValue(northing);
    // The spy is attached after the setup, so that the signal of setCoordinate is not counted.
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromUTM();

    QCOMPARE(changed.count(), 1);
    const QGeoCoordinate result = controller.coordinate();
    // 1e-8 degrees is about 1 mm on the ground, which matches the three decimals of the typed
    // metres.
    QVERIFY2(near(result.latitude(), expected.latitude(), 1e-8) && near(result.longitude(), expected.longitude(), 1e-8),
             qPrintable(QStringLiteral("%1 %2, GeoConvert %3 %4").arg(result.latitude(), 0, 'f', 9).arg(result.longitude(), 0, 'f', 9)
                            .arg(expected.latitude(), 0, 'f', 9).arg(expected.longitude(), 0, 'f', 9)));
    QCOMPARE(result.altitude(), 123.0);
    // The signal carries the new position itself, altitude included, so a receiver need not ask
    // the controller for it.
    QCOMPARE(changed.first().first().value<QGeoCoordinate>(), result);
}

void EditPositionDialogControllerTest::typedMgrs_data()
{
    QTest::addColumn<QString>("typed");

    QTest::newRow("metre precision, blanks") << "32T MT 66000 46000";
    // The same reference as the row above without its blanks, so both spellings have to give the
    // same place.
    QTest::newRow("metre precision, no blanks") << "32TMT6600046000";
    // Three digits per axis name a 100 m square: 660 covers eastings 66000 to 66100 within the
    // lettered square, and the expected point is 66050, not the corner. The northing 460 works out
    // as 46050 in the same way.
    QTest::newRow("100 m precision: the square's centre") << "32TMT660460";
    QTest::newRow("southern zone") << "56H LH 34368 50948";
    QTest::newRow("one-digit zone") << "4QFJ1234567890";
}

void EditPositionDialogControllerTest::typedMgrs()
{
    QFETCH(QString, typed);

    // GeoConvert takes blanks as separators between words, so the reference gets the text without
    // them, while the controller gets it as typed.
    QString plain = typed;
    plain.remove(QLatin1Char(' '));
    const QGeoCoordinate expected = geographic(plain);
    QVERIFY(expected.isValid());

    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(10, 10, 55));
    controller.initValues();
    controller.mgrs()->setRawValue(typed);
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromMGRS();

    QCOMPARE(changed.count(), 1);
    const QGeoCoordinate result = controller.coordinate();
    QVERIFY2(near(result.latitude(), expected.latitude(), 1e-8) && near(result.longitude(), expected.longitude(), 1e-8),
             qPrintable(QStringLiteral("%1 %2, GeoConvert %3 %4").arg(result.latitude(), 0, 'f', 9).arg(result.longitude(), 0, 'f', 9)
                            .arg(expected.latitude(), 0, 'f', 9).arg(expected.longitude(), 0, 'f', 9)));
    QCOMPARE(result.altitude(), 55.0);
}

void EditPositionDialogControllerTest::fieldsFromThePosition_data()
{
    QTest::addColumn<QGeoCoordinate>("position");
    QTest::addColumn<int>("hemisphere");

    // The longitudes also fix the zone: (180 + 8.5456) / 6 is 31.4, which falls in zone 32. The
    // other two rows fall in zones 56 and 18.
    QTest::newRow("northern") << QGeoCoordinate(47.3977, 8.5456, 488) << 0;
    QTest::newRow("southern: hemisphere South") << QGeoCoordinate(-33.8688, 151.2093, 20) << 1;
    QTest::newRow("western") << QGeoCoordinate(40.7128, -74.0060, 10) << 0;
}

void EditPositionDialogControllerTest::fieldsFromThePosition()
{
    QFETCH(QGeoCoordinate, position);
    QFETCH(int, hemisphere);

    const QString input = QStringLiteral("%1 %2").arg(position.latitude(), 0, 'f', 9).arg(position.longitude(), 0, 'f', 9);
    // Six decimals of a metre leave room for the 1e-5 tolerance used on easting and northing
    // below. The answer has the form "32n easting northing", hence three parts.
    const QStringList utm = geoConvert({ QStringLiteral("-u"), QStringLiteral("-p"), QStringLiteral("6") }, input)
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(utm.count(), 3);
    // Precision 0 means whole metres, five digits per axis, as in the controller's field.
    const QString mgrs = geoConvert({ QStringLiteral("-m"), QStringLiteral("-p"), QStringLiteral("0") }, input);
    QVERIFY(!mgrs.isEmpty());

    EditPositionDialogController controller;
    controller.setCoordinate(position);
    controller.initValues();

    QCOMPARE(controller.latitude()->rawValue().toDouble(), position.latitude());
    QCOMPARE(controller.longitude()->rawValue().toDouble(), position.longitude());
    // The last character is the hemisphere letter: "32n" becomes 32.
    QCOMPARE(controller.zone()->rawValue().toInt(), utm[0].chopped(1).toInt());
    QCOMPARE(controller.hemisphere()->rawValue().toInt(), hemisphere);
    QCOMPARE(controller.hemisphere()->enumStringValue(), hemisphere ? QStringLiteral("South") : QStringLiteral("North"));
    QVERIFY(near(controller.easting()->rawValue().toDouble(), utm[1].toDouble(), 1e-5));
    QVERIFY(near(controller.northing()->rawValue().toDouble(), utm[2].toDouble(), 1e-5));
    // The same reference, written with blanks between the square and the digits.
    QString fieldMgrs = controller.mgrs()->rawValue().toString();
    // remove() in the next check changes fieldMgrs itself, so the blanks have to be counted first.
    QCOMPARE(fieldMgrs.count(QLatin1Char(' ')), 2);
    QCOMPARE(fieldMgrs.remove(QLatin1Char(' ')), mgrs);
    // The texts are only checked for being there; dmsRoundTrip reads them back as a position.
    QVERIFY(!controller.dmsLat()->rawValue().toString().isEmpty());
    QVERIFY(!controller.dmsLon()->rawValue().toString().isEmpty());
}

void EditPositionDialogControllerTest::wrongInputRestoresTheFields_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("typed");

    QTest::newRow("MGRS, not a reference") << "mgrs" << "not a place";
    // Six and five digits make eleven, which can't be split evenly between easting and northing.
    QTest::newRow("MGRS, six-digit easting, five-digit northing") << "mgrs" << "32TMT 660000 46000";
    // UTM zones end at 60, so this is the first number past the range.
    QTest::newRow("UTM, zone 61") << "utm" << "61";
    // 99999999 m is about 100000 km, while the pole is some 10000 km from the equator.
    QTest::newRow("UTM, northing beyond the pole") << "utm northing" << "99999999";
    QTest::newRow("DMS, no numbers") << "dms" << "north";
}

// A conversion that fails leaves the position, announces nothing and puts every field
// back to the position.
void EditPositionDialogControllerTest::wrongInputRestoresTheFields()
{
    QFETCH(QString, notation);
    QFETCH(QString, typed);

    const QGeoCoordinate position(47.3977, 8.5456, 488);
    EditPositionDialogController controller;
    controller.setCoordinate(position);
    controller.initValues();
    // These are taken after initValues, so they are the texts and numbers the fields have to
    // return to.
    const QString mgrs = controller.mgrs()->rawValue().toString();
    const double northing = controller.northing()->rawValue().toDouble();
    const int zone = controller.zone()->rawValue().toInt();
    const QString dmsLat = controller.dmsLat()->rawValue().toString();

    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    // The notation picks both the field to spoil and the setter to call. The two UTM rows differ
    // only in the field, zone or northing.
    if (notation == QLatin1String("mgrs")) {
        controller.mgrs()->setRawValue(typed);
        controller.setFromMGRS();
    } else if (notation == QLatin1String("utm")) {
        controller.zone()->setRawValue(typed.toInt());
        controller.setFromUTM();
    } else if (notation == QLatin1String("utm northing")) {
        controller.northing()->setRawValue(typed.toDouble());
        controller.setFromUTM();
    } else {
        // Only the latitude is spoiled. The longitude text stays readable, so one bad half has to
        // be enough to refuse the pair.
        controller.dmsLat()->setRawValue(typed);
        controller.setFromDms();
    }

    QCOMPARE(changed.count(), 0);
    QCOMPARE(controller.coordinate(), position);
    QCOMPARE(controller.coordinate().altitude(), 488.0);
    // All four fields are checked whichever one was typed into, so an edit in one notation must
    // not disturb the others either.
    QCOMPARE(controller.mgrs()->rawValue().toString(), mgrs);
    QCOMPARE(controller.northing()->rawValue().toDouble(), northing);
    QCOMPARE(controller.zone()->rawValue().toInt(), zone);
    QCOMPARE(controller.dmsLat()->rawValue().toString(), dmsLat);
}

void EditPositionDialogControllerTest::geographicKeepsTheAltitude()
{
    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(47.3977, 8.5456, 488));
    controller.initValues();
    // Degrees are taken as typed, with no projection in between, so the result is compared without
    // a tolerance.
    controller.latitude()->setRawValue(46.5);
    controller.longitude()->setRawValue(7.25);
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromGeo();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.coordinate().latitude(), 46.5);
    QCOMPARE(controller.coordinate().longitude(), 7.25);
    QCOMPARE(controller.coordinate().altitude(), 488.0);
}

// The degrees-minutes-seconds texts the fields are filled with read back as the position.
void EditPositionDialogControllerTest::dmsRoundTrip()
{
    const QGeoCoordinate position(-33.8688, 151.2093, 20);
    EditPositionDialogController controller;
    controller.setCoordinate(position);
    controller.initValues();
    // Moves the position away without calling initValues again. The fields still show the old
    // texts, so the position can only return if setFromDms reads them.
    controller.setCoordinate(QGeoCoordinate(0, 0, 20));
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromDms();
    QCOMPARE(changed.count(), 1);
    // The texts carry seconds to one decimal: 0.1 s is about 3 m.
    QVERIFY2(near(controller.coordinate().latitude(), position.latitude(), 0.1 / 3600)
                 && near(controller.coordinate().longitude(), position.longitude(), 0.1 / 3600),
             qPrintable(QStringLiteral("%1 %2").arg(controller.coordinate().latitude(), 0, 'f', 7).arg(controller.coordinate().longitude(), 0, 'f', 7)));
}

// Every set button announces its result, even when the position did not move.
void EditPositionDialogControllerTest::unchangedStillAnnounced()
{
    EditPositionDialogController controller;
    controller.setCoordinate(QGeoCoordinate(47.3977, 8.5456, 488));
    controller.initValues();
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    // The setters run one after another on the same controller. MGRS works in whole metres and the
    // DMS texts in tenths of a second, so the position may shift a little on the way.
    controller.setFromGeo();
    controller.setFromUTM();
    controller.setFromMGRS();
    controller.setFromDms();
    // Four calls, four signals: a setter that is silent or announces twice breaks the count.
    QCOMPARE(changed.count(), 4);
    // 1e-4 degrees is about 11 m in latitude, enough for the rounding of the MGRS and DMS texts.
    QVERIFY(near(controller.coordinate().latitude(), 47.3977, 1e-4));
    QVERIFY(near(controller.coordinate().longitude(), 8.5456, 1e-4));

    // Setting the same position again is no change.
    const QGeoCoordinate same = controller.coordinate();
    // Unlike the setters above, setCoordinate compares first, so the count stays at four.
    controller.setCoordinate(same);
    QCOMPARE(changed.count(), 4);
}

void EditPositionDialogControllerTest::fromTheVehicle()
{
    // No active vehicle: nothing happens.
    {
        EditPositionDialogController controller(nullptr);
        controller.setCoordinate(QGeoCoordinate(1, 2, 3));
        QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
        controller.setFromVehicle();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(controller.coordinate(), QGeoCoordinate(1, 2, 3));
    }

    SinkVehicle station;
    QVERIFY(station.start(QStringLiteral("position"), 7));
    // The vehicle becomes active while events are handled, so the test polls for it instead of
    // checking once.
    QTRY_COMPARE_WITH_TIMEOUT(station.fixture->manager.activeVehicle(), station.vehicle, 5000);
    mavlink_message_t message;
    // Packed as system 7, component 1, with the same 7 that was given to start(). Latitude and
    // longitude are in 1e-7 degrees (473977420 is 47.3977420) and altitudes in millimetres: 512.3
    // m above sea level and 24.3 m above home.
    mavlink_msg_global_position_int_pack_chan(7, 1, MAVLINK_COMM_0, &message, 0, 473977420, 85455940, 512300, 24300, 0, 0, 0, 0);
    // The protocol's signal is emitted directly, so no bytes pass through the link and no parser
    // is involved.
    emit station.fixture->protocol.messageReceived(station.link, message);
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->coordinate().isValid(), 5000);

    EditPositionDialogController controller(&station.fixture->manager);
    controller.setCoordinate(QGeoCoordinate(1, 2, 3));
    QSignalSpy changed(&controller, &EditPositionDialogController::coordinateChanged);
    controller.setFromVehicle();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.coordinate().latitude(), 47.3977420);
    QCOMPARE(controller.coordinate().longitude(), 8.5455940);
    // The altitude is compared with the vehicle's own, which leaves the choice between its two
    // altitudes to the vehicle.
    QCOMPARE(controller.coordinate().altitude(), station.vehicle->coordinate().altitude());
    // Here the old altitude 3 has to go, whereas the typed notations keep it.
    QVERIFY(controller.coordinate().altitude() != 3.0);
    station.stop();
}

// The fields carry the metadata of the dialog's file: names, types, ranges, decimals,
// the hemisphere's choices.
void EditPositionDialogControllerTest::factsAndMetadata()
{
    EditPositionDialogController controller;
    QCOMPARE(controller.latitude()->name(), QStringLiteral("Latitude"));
    QCOMPARE(controller.latitude()->shortDescription(), QStringLiteral("Latitude of item position"));
    QCOMPARE(controller.latitude()->decimalPlaces(), 7);
    QCOMPARE(controller.latitude()->rawMax().toDouble(), 90.0);
    QCOMPARE(controller.longitude()->rawMin().toDouble(), -180.0);
    QCOMPARE(controller.zone()->type(), FactMetaData::Uint8);
    QCOMPARE(controller.zone()->rawMin().toInt(), 1);
    QCOMPARE(controller.zone()->rawMax().toInt(), 60);
    // The order matters: the position in this list is the value stored in the field, 0 for North
    // and 1 for South.
    QCOMPARE(controller.hemisphere()->enumStrings(), (QStringList { "North", "South" }));
    QCOMPARE(controller.mgrs()->type(), FactMetaData::String);
    QCOMPARE(controller.dmsLon()->shortDescription(), QStringLiteral("DMSLon coordinate"));
    // A second dialog shares the metadata.
    EditPositionDialogController other;
    QCOMPARE(other.easting()->shortDescription(), QStringLiteral("Easting of item position"));
}

QTEST_MAIN(EditPositionDialogControllerTest)
#include "EditPositionDialogControllerTest.moc"
