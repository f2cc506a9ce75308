/*
 * Checks the conversions of a geographic coordinate to and from local north-east-down offsets,
 * UTM, MGRS and degrees-minutes-seconds, and the strings made for display. Results are held
 * against known values, against GeographicLib used directly, or against the input after a round
 * trip. Besides accuracy the tests pin down how failure is reported: functions with an output
 * coordinate return false and leave it as it was, while those returning a coordinate return an
 * invalid one. Slots ending in _data fill the table that the slot of the same name then runs
 * through row by row.
 */
#include <cmath>

#include <GeographicLib/AzimuthalEquidistant.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercator.hpp>

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

#include "Math/OrvGeo.h"

// Has no data members: each test builds its own coordinates, so tests can be added, removed or run
// singly.
class OrvGeoTest : public QObject
{
    Q_OBJECT

private slots:
    void geoToNedKnownValues_data();
    void geoToNedKnownValues();
    void nedMatchesSphericalAzimuthalEquidistant_data();
    void nedMatchesSphericalAzimuthalEquidistant();
    void nedToGeoVerticalAndRoundTrip();
    void nedToGeoAcrossAntimeridianStaysValid();

    void utmZone_data();
    void utmZone();
    void utmMatchesTransverseMercator_data();
    void utmMatchesTransverseMercator();
    void utmToGeoFailureLeavesOutput();

    void mgrsRoundTrip_data();
    void mgrsRoundTrip();
    void mgrsInvalid();

    void dmsArray_data();
    void dmsArray();
    void dmsToGeo_data();
    void dmsToGeo();
    void dmsToGeoFailures_data();
    void dmsToGeoFailures();
    void dmsStringRoundTrip_data();
    void dmsStringRoundTrip();

    void coordinateString_data();
    void coordinateString();
};

void OrvGeoTest::geoToNedKnownValues_data()
{
    QTest::addColumn<QGeoCoordinate>("coord");
    QTest::addColumn<QGeoCoordinate>("origin");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");

    const QGeoCoordinate equator(0, 0, 0);
    // One degree of arc on a sphere of 6371 km radius: 6371000 * pi / 180 = 111194.927 m. x is
    // north and y is east.
    QTest::newRow("one degree north") << QGeoCoordinate(1, 0, 0) << equator << 111194.927 << 0.0 << 0.0;
    QTest::newRow("one degree east") << QGeoCoordinate(0, 1, 0) << equator << 0.0 << 111194.927 << 0.0;
    // With no horizontal distance the projection's scale factor c / sin(c) becomes 0 / 0, so this
    // case must yield plain zeros and not NaN.
    QTest::newRow("identical") << QGeoCoordinate(47.3, 8.5, 400) << QGeoCoordinate(47.3, 8.5, 400) << 0.0 << 0.0
                               << 0.0;
    // z points down, so a point 50 m above the origin has z = -50.
    QTest::newRow("50 m above") << QGeoCoordinate(47.3, 8.5, 450) << QGeoCoordinate(47.3, 8.5, 400) << 0.0 << 0.0
                                << -50.0;
    // There sin² + cos² of the latitude rounds to just over one.
    QTest::newRow("30 m above at 45.47 N") << QGeoCoordinate(45.47, -73.76, 30) << QGeoCoordinate(45.47, -73.76, 0) << 0.0
                                           << 0.0 << -30.0;
}

void OrvGeoTest::geoToNedKnownValues()
{
    QFETCH(QGeoCoordinate, coord);
    QFETCH(QGeoCoordinate, origin);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);

    // Starting from NaN makes an output that was never written fail, because every comparison with
    // NaN is false.
    double nx = NAN;
    double ny = NAN;
    double nz = NAN;
    convertGeoToNed(coord, origin, &nx, &ny, &nz);
    QVERIFY2(std::fabs(nx - x) < 1e-3, qPrintable(QString::number(nx, 'f', 4)));
    QVERIFY2(std::fabs(ny - y) < 1e-3, qPrintable(QString::number(ny, 'f', 4)));
    QVERIFY2(std::fabs(nz - z) < 1e-9, qPrintable(QString::number(nz, 'f', 4)));
}

void OrvGeoTest::nedMatchesSphericalAzimuthalEquidistant_data()
{
    QTest::addColumn<QGeoCoordinate>("origin");
    QTest::addColumn<QGeoCoordinate>("coord");

    QTest::newRow("near, mid latitude") << QGeoCoordinate(47.39, 8.54, 0) << QGeoCoordinate(47.40, 8.56, 0);
    QTest::newRow("southern hemisphere") << QGeoCoordinate(-33.86, 151.21, 0) << QGeoCoordinate(-33.70, 151.00, 0);
    // Over 500 km apart, where a flat-earth shortcut would be off by far more than the millimetre
    // allowed.
    QTest::newRow("hundreds of km") << QGeoCoordinate(10, 20, 0) << QGeoCoordinate(13, 24, 0);
    // Meridians converge strongly here, so a degree of longitude is only about a fifth as long as
    // at the equator.
    QTest::newRow("high latitude") << QGeoCoordinate(78.2, 15.6, 0) << QGeoCoordinate(78.9, 11.9, 0);
}

void OrvGeoTest::nedMatchesSphericalAzimuthalEquidistant()
{
    QFETCH(QGeoCoordinate, origin);
    QFETCH(QGeoCoordinate, coord);

    // The local conversion is the azimuthal equidistant projection on a sphere
    // of 6371 km; GeographicLib gives the same on a sphere (flattening 0).
    const GeographicLib::Geodesic sphere(6371000.0, 0.0);
    const GeographicLib::AzimuthalEquidistant projection(sphere);
    double east = 0.0;
    double north = 0.0;
    double azi = 0.0;
    double scale = 0.0;
    // GeographicLib takes the origin first and gives east before north; convertGeoToNed takes the
    // point first and gives north before east. The comparisons below therefore pair x with north
    // and y with east.
    projection.Forward(origin.latitude(), origin.longitude(), coord.latitude(), coord.longitude(), east, north, azi,
                       scale);

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    convertGeoToNed(coord, origin, &x, &y, &z);
    QVERIFY2(std::fabs(x - north) < 1e-3, qPrintable(QStringLiteral("%1 vs %2").arg(x).arg(north)));
    QVERIFY2(std::fabs(y - east) < 1e-3, qPrintable(QStringLiteral("%1 vs %2").arg(y).arg(east)));

    QGeoCoordinate back;
    // The inverse is fed the computed offset and must return to the starting point within 1e-9
    // degrees, about 0.1 mm.
    convertNedToGeo(x, y, z, origin, &back);
    QVERIFY(back.isValid());
    QVERIFY(std::fabs(back.latitude() - coord.latitude()) < 1e-9);
    QVERIFY(std::fabs(back.longitude() - coord.longitude()) < 1e-9);
}

void OrvGeoTest::nedToGeoVerticalAndRoundTrip()
{
    const QGeoCoordinate origin(47.39, 8.54, 500.0);
    QGeoCoordinate result;
    // A purely vertical offset must leave latitude and longitude alone. Ten metres down from 500
    // gives an altitude of 490.
    convertNedToGeo(0, 0, 10, origin, &result);
    QCOMPARE(result.latitude(), origin.latitude());
    QCOMPARE(result.longitude(), origin.longitude());
    QCOMPARE(result.altitude(), 490.0);

    const QGeoCoordinate point(47.41, 8.50, 650.0);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    convertGeoToNed(point, origin, &x, &y, &z);
    convertNedToGeo(x, y, z, origin, &result);
    QVERIFY(std::fabs(result.latitude() - point.latitude()) < 1e-10);
    QVERIFY(std::fabs(result.longitude() - point.longitude()) < 1e-10);
    QVERIFY(std::fabs(result.altitude() - point.altitude()) < 1e-9);
}

void OrvGeoTest::nedToGeoAcrossAntimeridianStaysValid()
{
    // At this latitude 20 km east is about 0.19 degrees of longitude, so the sum is near 180.14
    // and must be wrapped to about -179.86. QGeoCoordinate treats a longitude beyond 180 as
    // invalid.
    const QGeoCoordinate origin(-16.5, 179.95, 0);
    QGeoCoordinate result;
    convertNedToGeo(0, 20000, 0, origin, &result);
    QVERIFY(result.isValid());
    QVERIFY2(result.longitude() < -179.0, qPrintable(QString::number(result.longitude())));

    // The point converts back to the same offset.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // On the way back the two longitudes differ by almost 360 degrees, which must still come out
    // as 20 km east and not as a trip around the globe.
    convertGeoToNed(result, origin, &x, &y, &z);
    QVERIFY(std::fabs(x) < 1e-6);
    QVERIFY(std::fabs(y - 20000) < 1e-6);
}

void OrvGeoTest::utmZone_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("zone");

    // The regular zone is floor((lon + 180) / 6) + 1, here floor(31.4) + 1 = 32.
    QTest::newRow("zurich") << 47.0 << 8.5 << 32;
    // UTM covers latitudes from 80 south to 84 north. Beyond that the polar system applies, which
    // has no zone number, and the function returns 0.
    QTest::newRow("polar north (UPS)") << 85.0 << 10.0 << 0;
    QTest::newRow("polar south (UPS)") << -81.0 << 10.0 << 0;
    // QGeoCoordinate does not accept a latitude of 95 and becomes invalid, so 0 also stands for a
    // coordinate that cannot be converted.
    QTest::newRow("latitude out of range") << 95.0 << 10.0 << 0;
    // By the regular rule longitude 4 falls in zone 31, but off south-west Norway zone 32 is
    // widened to take it in.
    QTest::newRow("norway exception") << 60.5 << 4.0 << 32;
    QTest::newRow("southern") << -33.9 << 18.4 << 34;
}

void OrvGeoTest::utmZone()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, zone);
    double easting = 0.0;
    double northing = 0.0;
    QCOMPARE(convertGeoToUTM(QGeoCoordinate(lat, lon), easting, northing), zone);
}

void OrvGeoTest::utmMatchesTransverseMercator_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("south");

    QTest::newRow("zurich") << 47.37 << 8.54 << false;
    QTest::newRow("cape town") << -33.92 << 18.42 << true;
    // Some 11 m north of the equator: the northing must stay near 11 and not get the southern
    // offset of 10000000.
    QTest::newRow("equator") << 0.0001 << -78.5 << false;
    // Just short of 12 degrees east, so still zone 32 and almost the full 3 degrees from its
    // central meridian, where the projection is most strained within a regular zone.
    QTest::newRow("zone edge") << 12.0 << 11.9999 << false;
}

void OrvGeoTest::utmMatchesTransverseMercator()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, south);

    double easting = 0.0;
    double northing = 0.0;
    const int zone = convertGeoToUTM(QGeoCoordinate(lat, lon), easting, northing);
    // Excludes 0, the value for no zone, before the zone is used to compute a meridian.
    QVERIFY(zone >= 1 && zone <= 60);

    // Independent check with the bare transverse Mercator of the zone.
    const double centralMeridian = zone * 6.0 - 183.0;
    double x = 0.0;
    double y = 0.0;
    // For zone 32 the central meridian is 32 * 6 - 183 = 9 degrees east. This projection includes
    // the UTM scale factor but not the false origin, so the checks below add 500000 m to the
    // easting and, in the south, 10000000 m to the northing.
    GeographicLib::TransverseMercator::UTM().Forward(centralMeridian, lat, lon, x, y);
    QVERIFY(std::fabs(easting - (x + 500000.0)) < 1e-3);
    QVERIFY(std::fabs(northing - (y + (south ? 10000000.0 : 0.0))) < 1e-3);

    // The altitude of 33 is a marker: UTM carries no height, so the conversion must replace
    // latitude and longitude and keep the altitude already there.
    QGeoCoordinate back(1, 2, 33);
    QVERIFY(convertUTMToGeo(easting, northing, zone, south, back));
    QVERIFY(std::fabs(back.latitude() - lat) < 1e-9);
    QVERIFY(std::fabs(back.longitude() - lon) < 1e-9);
    QCOMPARE(back.altitude(), 33.0);
}

void OrvGeoTest::utmToGeoFailureLeavesOutput()
{
    const QGeoCoordinate before(1.5, 2.5, 3.5);
    QGeoCoordinate coord = before;
    // Zones end at 60. The second failure below has a valid zone but an easting far outside any,
    // so both kinds of bad input are covered.
    QVERIFY(!convertUTMToGeo(500000, 5000000, 61, false, coord));
    QCOMPARE(coord, before);
    QVERIFY(!convertUTMToGeo(-5.0e7, 5000000, 32, false, coord));
    QCOMPARE(coord, before);
}

void OrvGeoTest::mgrsRoundTrip_data()
{
    QTest::addColumn<QGeoCoordinate>("coord");
    // The four places lie in the four combinations of north or south with east or west.
    QTest::newRow("zurich") << QGeoCoordinate(47.3769, 8.5417);
    QTest::newRow("sydney") << QGeoCoordinate(-33.8688, 151.2093);
    QTest::newRow("quito") << QGeoCoordinate(-0.1807, -78.4678);
    QTest::newRow("reykjavik") << QGeoCoordinate(64.1466, -21.9426);
}

void OrvGeoTest::mgrsRoundTrip()
{
    QFETCH(QGeoCoordinate, coord);
    const QString mgrs = convertGeoToMGRS(coord);
    // Zone number, latitude band, two letters for the 100 km square, then five digits each of
    // easting and northing, which is a resolution of one metre.
    static const QRegularExpression shape(QStringLiteral("^\\d{1,2}[C-X][A-Z]{2} \\d{5} \\d{5}$"));
    QVERIFY2(shape.match(mgrs).hasMatch(), qPrintable(mgrs));

    // The reference must be readable both as written, with blanks, and with the blanks taken out.
    for (const QString& text : {mgrs, QString(mgrs).remove(QLatin1Char(' '))}) {
        QGeoCoordinate back;
        QVERIFY2(convertMGRSToGeo(text, back), qPrintable(text));
        QVERIFY2(back.distanceTo(coord) < 1.0, qPrintable(QString::number(back.distanceTo(coord))));
        QVERIFY(convertMGRSToGeoCoord(text).distanceTo(coord) < 1.0);
    }
}

void OrvGeoTest::mgrsInvalid()
{
    const QGeoCoordinate before(10, 20, 30);
    QGeoCoordinate coord = before;
    QVERIFY(!convertMGRSToGeo(QStringLiteral("not a grid reference"), coord));
    QCOMPARE(coord, before);
    // Five digits cannot be shared equally between easting and northing, so the reference is
    // refused rather than guessed at.
    QVERIFY(!convertMGRSToGeo(QStringLiteral("32TMT 12345"), coord)); // odd digit count
    QCOMPARE(coord, before);
    QVERIFY(!convertMGRSToGeoCoord(QString()).isValid());
    QVERIFY(!convertMGRSToGeoCoord(QStringLiteral("zzz")).isValid());
    // The text for an invalid coordinate ends in two blanks, which belong to the expected value;
    // the display test below relies on the same string.
    QCOMPARE(convertGeoToMGRS(QGeoCoordinate()), QStringLiteral("INVALID  "));
}

void OrvGeoTest::dmsArray_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QVector<double>>("expected");
    QTest::addColumn<bool>("latDegreesNegative");

    // The degrees are zero here, so the minus sign can survive only as negative zero. 0 and -0
    // compare equal, which is why the table has a separate column for the sign.
    QTest::newRow("negative half degree") << -0.5 << 47.25 << QVector<double>{0, 30, 0, 47, 15, 0} << true;
    // The fraction 0.5125 is 30.75 minutes, that is 30 minutes and 45 seconds. The sign goes on
    // the degrees alone.
    QTest::newRow("west") << 12.5 << -122.5125 << QVector<double>{12, 30, 0, -122, 30, 45} << false;
}

void OrvGeoTest::dmsArray()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QVector<double>, expected);
    QFETCH(bool, latDegreesNegative);

    const auto dms = convertGeoToDmsArray(QGeoCoordinate(lat, lon));
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(std::fabs(dms[i] - expected[i]) < 1e-6, qPrintable(QStringLiteral("%1: %2").arg(i).arg(dms[i])));
    }
    // signbit tells -0.0 from 0.0, which the tolerance check above cannot do.
    QCOMPARE(std::signbit(dms[0]), latDegreesNegative);
    QVERIFY(dms[1] >= 0 && dms[2] >= 0 && dms[4] >= 0 && dms[5] >= 0);
}

void OrvGeoTest::dmsToGeo_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<double>("expectedLat");
    QTest::addColumn<double>("expectedLon");

    QTest::newRow("blanks") << "0 30 0" << "10 0 0" << 0.5 << 10.0;
    // The sign has to be taken from the text: once "-0" is treated as an ordinary number and
    // compared with zero, the southern half degree would turn northern.
    QTest::newRow("negative zero") << "-0 30 0" << "10 0 0" << -0.5 << 10.0;
    // Uses Qt's own formatting as input. The part before the comma is the latitude, with degree,
    // minute and second signs and a hemisphere letter; 27.7766666667 is 27 degrees, 46 minutes and
    // 36 seconds.
    QTest::newRow("qt format") << QGeoCoordinate(27.7766666667, 0).toString(QGeoCoordinate::DegreesMinutesSeconds)
                                      .split(',')
                                      .first()
                               << "1 0 0" << 27.7766666667 << 1.0;
    QTest::newRow("commas") << "12,30,0" << "1,30,0" << 12.5 << 1.5;
    QTest::newRow("south hemisphere letter") << "33° 52' 0\" S" << "151° 12' 0\" E" << -(33 + 52 / 60.0)
                                             << (151 + 12 / 60.0);
    // The hemisphere letter may stand before or after the numbers.
    QTest::newRow("west hemisphere letter") << "N 40 26 46" << "79 58 56 W" << (40 + 26 / 60.0 + 46 / 3600.0)
                                            << -(79 + 58 / 60.0 + 56 / 3600.0);
    QTest::newRow("words") << "33 52 0 South" << "70 0 0 West" << -(33 + 52 / 60.0) << -70.0;
    // A minus and an S both mean south and must not cancel each other: the result is -33.8667, not
    // +33.8667.
    QTest::newRow("minus and letter") << "-33 52 0 S" << "0 0 0" << -(33 + 52 / 60.0) << 0.0;
}

void OrvGeoTest::dmsToGeo()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(double, expectedLat);
    QFETCH(double, expectedLon);

    // The altitude is a marker that must survive, since the texts give only latitude and
    // longitude.
    QGeoCoordinate coord(0, 0, 123);
    QVERIFY(convertDmsToGeo(lat, lon, coord));
    QVERIFY2(std::fabs(coord.latitude() - expectedLat) < 1e-6, qPrintable(QString::number(coord.latitude(), 'f', 8)));
    QVERIFY2(std::fabs(coord.longitude() - expectedLon) < 1e-6,
             qPrintable(QString::number(coord.longitude(), 'f', 8)));
    QCOMPARE(coord.altitude(), 123.0);

    const QGeoCoordinate parsed = convertDmsStringToGeoCoord(lat, lon);
    QVERIFY(parsed.isValid());
    // The variant that returns a new coordinate has no earlier altitude to keep, so the altitude
    // stays NaN.
    QVERIFY(std::isnan(parsed.altitude()));
}

void OrvGeoTest::dmsToGeoFailures_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");

    QTest::newRow("two numbers each") << "45 30" << "10 20";
    // The latitude is well formed here, so this row also shows that a good half is not accepted or
    // stored when the other half fails.
    QTest::newRow("empty longitude") << "45 30 0" << "";
    QTest::newRow("empty latitude") << "" << "10 0 0";
    QTest::newRow("four numbers each") << "1 2 3 4" << "5 6 7 8";
    // A minus is accepted only as a leading sign; within a number it makes the text invalid.
    QTest::newRow("malformed number") << "1-2 30 0" << "10 0 0";
    QTest::newRow("lone minus") << "- 30 0" << "10 0 0";
    QTest::newRow("not a hemisphere") << "45 30 0 X" << "10 0 0";
    QTest::newRow("two hemisphere letters") << "45 30 0 N S" << "10 0 0";
}

void OrvGeoTest::dmsToGeoFailures()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);

    // Values that no row contains, so that even a partial write to the output would show in the
    // comparison.
    const QGeoCoordinate before(1.25, 2.5, 3.0);
    QGeoCoordinate coord = before;
    QVERIFY(!convertDmsToGeo(lat, lon, coord));
    QCOMPARE(coord, before);
    QVERIFY(!convertDmsStringToGeoCoord(lat, lon).isValid());
}

void OrvGeoTest::dmsStringRoundTrip_data()
{
    QTest::addColumn<QGeoCoordinate>("coord");
    QTest::newRow("north east") << QGeoCoordinate(47.3769, 8.5417);
    QTest::newRow("south west") << QGeoCoordinate(-33.4489, -70.6693);
    // Both degree parts are zero, so the texts must carry the sign in some other way than through
    // a non-zero degree number.
    QTest::newRow("small negative") << QGeoCoordinate(-0.25, -0.75);
    // The altitude is not part of the texts, so the position alone is compared.
    QTest::newRow("with altitude") << QGeoCoordinate(12.3456, 123.4567, 88);
}

void OrvGeoTest::dmsStringRoundTrip()
{
    QFETCH(QGeoCoordinate, coord);
    const QStringList texts = convertGeoToDmsString(coord);
    QCOMPARE(texts.size(), 2);
    QGeoCoordinate back;
    QVERIFY(convertDmsToGeo(texts.at(0), texts.at(1), back));
    // One decimal of a second is about 3 m.
    QVERIFY2(back.distanceTo(QGeoCoordinate(coord.latitude(), coord.longitude())) < 3.5,
             qPrintable(texts.join(QLatin1Char('|'))));
}

void OrvGeoTest::coordinateString_data()
{
    QTest::addColumn<QGeoCoordinate>("coord");
    // 0 selects decimal degrees, 1 MGRS and 2 degrees-minutes-seconds. Any other number, such as 3
    // below, is expected to give an empty list.
    QTest::addColumn<int>("unit");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("decimal") << QGeoCoordinate(47.5, -8.25) << 0
                             << QStringList{"Lat:", "47.500000", "Lon:", "-8.250000"};
    // Without a position the labels stay and the values become N/A, so the list keeps its length.
    // MGRS instead shows its own invalid text.
    QTest::newRow("decimal no position") << QGeoCoordinate() << 0 << QStringList{"Lat:", "N/A", "Lon:", "N/A"};
    QTest::newRow("mgrs no position") << QGeoCoordinate() << 1 << QStringList{"MGRS:", "INVALID  "};
    QTest::newRow("dms no position") << QGeoCoordinate() << 2 << QStringList{"Lat:", "N/A", "Lon:", "N/A"};
    QTest::newRow("unknown unit") << QGeoCoordinate(1, 1) << 3 << QStringList{};
}

void OrvGeoTest::coordinateString()
{
    QFETCH(QGeoCoordinate, coord);
    QFETCH(int, unit);
    QFETCH(QStringList, expected);
    // Labels and values alternate in the list, and the comparison is exact in count, order and
    // text, down to the six decimals and the trailing blanks.
    QCOMPARE(getCoordinateString(coord, unit), expected);
}

QTEST_GUILESS_MAIN(OrvGeoTest)
#include "OrvGeoTest.moc"
