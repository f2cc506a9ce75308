// The map measuring tools: area pins forming one polygon with its edge lengths and area,
// distance pins taken in pairs as rulers, the pins' letter ids, lengths and areas in the
// user's units (checked against GeographicLib on the sphere Qt measures on), and the tools
// owned by the build's QML interface.

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/PolygonArea.hpp>

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "CustomQuickInterface.h"
#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "MapMeasurementTools.h"
#include "Math/OrvGeo.h"

namespace {

// The point every north and east offset in the tests is measured from. The pins stay within about
// a kilometre of it, so a flat plane and the sphere differ very little.
const QGeoCoordinate kOrigin(45.4671, -73.7578);
// A flattening of 0 makes the ellipsoid a sphere, so Inverse gives great-circle lengths in the
// radius's unit, metres.
const GeographicLib::Geodesic kSphere(6371007.2, 0);

// Offsets are in metres from kOrigin. The tests call it again with the same numbers to get the
// coordinate they expect back, so its result must depend on its arguments alone.
QGeoCoordinate at(double north, double east)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(north, east, 0, kOrigin, &coordinate);
    return coordinate;
}

double geodesic(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    double s = 0;
    // Inverse takes degrees and writes the length into its last argument.
    kSphere.Inverse(a.latitude(), a.longitude(), b.latitude(), b.longitude(), s);
    return s;
}

// The number and the unit of a "%1 %2" text.
QPair<double, QString> split(const QString& text)
{
    // "24.00 ha" gives 24.0 and "ha". Without a space, indexOf returns -1 and both left and mid
    // give the whole text, so the unit comparison fails rather than passes by chance.
    const int space = text.indexOf(QLatin1Char(' '));
    return { text.left(space).toDouble(), text.mid(space + 1) };
}

// Exactly two decimals in fixed notation.
bool twoDecimals(const QString& text)
{
    // The point must be third from the end of the number: in "12.34" it is at index 2 and the
    // length is 5. The unit is cut off first, as its length would shift that count.
    const QString number = text.left(text.indexOf(QLatin1Char(' ')));
    return number.indexOf(QLatin1Char('.')) == number.length() - 3 && !number.contains(QLatin1Char('e'));
}

// The result keeps the length and order of the input. A variant holding some other type becomes an
// invalid coordinate, so it shows up as a difference in the comparison instead of vanishing.
QList<QGeoCoordinate> listed(const QVariantList& variants)
{
    QList<QGeoCoordinate> list;
    for (const QVariant& variant : variants) {
        list << variant.value<QGeoCoordinate>();
    }
    return list;
}

// A label as the tools write it in metres.
QString metres(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    // Labels are compared with this text as whole strings, so a tool's length has to round to the
    // same centimetre as the sphere's.
    return QStringLiteral("%1 m").arg(geodesic(a, b), 0, 'f', 2);
}

// The index must exist, as at() does not check it in a release build; the tests look at the count
// first or have just added the pins. The cast gives null for an object of another type.
OrvMapPolyline* ruler(MapMeasurementTools& tools, int index)
{
    return qobject_cast<OrvMapPolyline*>(tools.distancePolylines().at(index).value<QObject*>());
}

// Units settings as the user chose them, for the unit conversions of the fact system.
class UnitsEnvironment : public FactEnvironment
{
public:
    // The environment is installed for the whole program, one at a time, until this object goes.
    // Declare it before the tools so that it outlives them. Tests without one compare no label
    // text.
    UnitsEnvironment(uint distance, uint area) : _distance(distance), _area(area) { install(this); }
    ~UnitsEnvironment() override { install(nullptr); }

    bool unitsSettingValue(int unitType, uint& value) const override
    {
        // The values are raw settings, paired with their units by the rows of
        // triangleInTheUsersUnits_data. For any other unit type the answer is false and value is
        // left as it was.
        if (unitType == FactMetaData::UnitHorizontalDistance) {
            value = _distance;
            return true;
        }
        if (unitType == FactMetaData::UnitArea) {
            value = _area;
            return true;
        }
        return false;
    }

private:
    uint _distance;
    uint _area;
};

} // namespace

// The class holds no data: each slot builds what it needs, so a slot can run alone or in another
// order.
class MapMeasurementToolsTest : public QObject
{
    Q_OBJECT

private slots:
    void triangleInTheUsersUnits_data();
    void triangleInTheUsersUnits();
    void fewerThanThreeAreaPins();
    void distancePinsComeInPairs();
    void pinsAndIdsInOrder();
    void pinIds_data();
    void pinIds();
    void idsStayUniquePastTwoLetters();
    void invalidPinsAreIgnored();
    void editsElsewhereRefreshTheLabels();
    void clearAll();
    void ownedByTheQmlInterface();
};

// QtTest pairs this with the slot of the same name without _data and runs that once per row.
void MapMeasurementToolsTest::triangleInTheUsersUnits_data()
{
    // Column types have to match both the values streamed into the rows and the QFETCH calls,
    // hence the 1u for uint.
    QTest::addColumn<uint>("distanceSetting");
    QTest::addColumn<uint>("areaSetting");
    QTest::addColumn<QString>("distanceUnit");
    QTest::addColumn<double>("metresPerUnit");
    QTest::addColumn<QString>("areaUnit");
    QTest::addColumn<double>("squareMetresPerUnit");
    QTest::newRow("metres") << 1u << 1u << "m" << 1.0 << "m^2" << 1.0;
    // Metres are divided by these factors: 800 m is 800 / 0.3048, about 2624.67 ft.
    QTest::newRow("feet") << 0u << 0u << "ft" << 0.3048 << "ft^2" << 0.3048 * 0.3048;
    // Distance and area units are set independently, so hectares go with edges in metres.
    QTest::newRow("hectares") << 1u << 3u << "m" << 1.0 << "ha" << 10000.0;
}

void MapMeasurementToolsTest::triangleInTheUsersUnits()
{
    QFETCH(uint, distanceSetting);
    QFETCH(uint, areaSetting);
    QFETCH(QString, distanceUnit);
    QFETCH(double, metresPerUnit);
    QFETCH(QString, areaUnit);
    QFETCH(double, squareMetresPerUnit);

    UnitsEnvironment units(distanceSetting, areaSetting);
    MapMeasurementTools tools;
    // A base of 800 m eastwards and a height of 600 m give about 240000 m^2, or 24 ha. The three
    // edges differ in length (about 800, 781 and 671 m), so labels in the wrong order would be
    // noticed.
    const QList<QGeoCoordinate> pins = { at(0, 0), at(0, 800), at(600, 300) };
    for (const QGeoCoordinate& pin : pins) {
        tools.addAreaPin(pin);
    }

    QCOMPARE(tools.pinIds(), (QStringList { "A", "B", "C" }));
    QCOMPARE(listed(tools.pins()), pins);

    // Edges A-B, B-C, then the closing C-A, each at the plain average of its ends.
    const QList<QPair<int, int>> edges = { { 0, 1 }, { 1, 2 }, { 2, 0 } };
    QCOMPARE(tools.labelValues().count(), 3);
    QCOMPARE(tools.labelCoordinates().count(), 3);
    for (int i = 0; i < 3; i++) {
        const QGeoCoordinate a = pins[edges[i].first];
        const QGeoCoordinate b = pins[edges[i].second];
        const QGeoCoordinate label = tools.labelCoordinates().at(i).value<QGeoCoordinate>();
        QCOMPARE(label.latitude(), (a.latitude() + b.latitude()) / 2);
        QCOMPARE(label.longitude(), (a.longitude() + b.longitude()) / 2);

        const QString text = tools.labelValues().at(i);
        QVERIFY2(twoDecimals(text), qPrintable(text));
        const auto [value, unit] = split(text);
        QCOMPARE(unit, distanceUnit);
        // Rounding to two decimals moves a value by up to 0.005; the last 0.0001 leaves room for
        // differences in the arithmetic.
        QVERIFY2(qAbs(value - geodesic(a, b) / metresPerUnit) <= 0.0051, qPrintable(text));
    }

    // The area of the triangle on the sphere, within what the flat plane at A costs.
    GeographicLib::PolygonArea sphereArea(kSphere);
    for (const QGeoCoordinate& pin : pins) {
        sphereArea.AddPoint(pin.latitude(), pin.longitude());
    }
    double perimeter = 0, area = 0;
    // The arguments are reverse = false and sign = true, so the sign of the area tells the
    // winding. The comparison below takes qAbs, which keeps it independent of the order of the
    // pins.
    sphereArea.Compute(false, true, perimeter, area);
    const QString areaText = tools.polygonArea();
    QVERIFY2(twoDecimals(areaText), qPrintable(areaText));
    const auto [shown, unit] = split(areaText);
    QCOMPARE(unit, areaUnit);
    // The tolerance is relative, so it holds in any unit: one part in 10000 of 240000 m^2 is 24
    // m^2.
    QVERIFY2(qAbs(shown - qAbs(area) / squareMetresPerUnit) < 1e-4 * qAbs(area) / squareMetresPerUnit, qPrintable(areaText));

    // The polygon is whole: the first-edge line still holds A and B.
    QCOMPARE(tools.areaPolyline()->coordinateList(), pins.mid(0, 2));
}

void MapMeasurementToolsTest::fewerThanThreeAreaPins()
{
    UnitsEnvironment units(1, 1);
    MapMeasurementTools tools;
    QSignalSpy changed(&tools, &MapMeasurementTools::pinsChanged);
    tools.addAreaPin(at(0, 0));
    // The tests ask for at least one signal, not an exact number, since one edit may be announced
    // more than once.
    QVERIFY(changed.count() >= 1);
    QVERIFY(tools.labelValues().isEmpty());
    QCOMPARE(tools.areaPolyline()->count(), 1);
    // With no polygon yet the area is still a full text with its unit, not an empty string.
    QCOMPARE(tools.polygonArea(), QStringLiteral("0.00 m^2"));

    tools.addAreaPin(at(0, 250));
    // Two pins have one edge. A closing edge B-A would only repeat A-B, so it gets no label until
    // there is a third pin.
    QCOMPARE(tools.labelValues().count(), 1);
    QCOMPARE(tools.labelValues().first(), metres(at(0, 0), at(0, 250)));
    QCOMPARE(tools.areaPolyline()->coordinateList(), (QList<QGeoCoordinate> { at(0, 0), at(0, 250) }));
    QCOMPARE(tools.polygonArea(), QStringLiteral("0.00 m^2"));
}

void MapMeasurementToolsTest::distancePinsComeInPairs()
{
    UnitsEnvironment units(1, 1);
    MapMeasurementTools tools;
    QSignalSpy changed(&tools, &MapMeasurementTools::pinsChanged);

    tools.addDistancePin(at(0, 0));
    QCOMPARE(tools.distancePolylines().count(), 1);
    QCOMPARE(ruler(tools, 0)->count(), 1);
    // The tools own the ruler through the QObject parent.
    QCOMPARE(ruler(tools, 0)->parent(), &tools);
    QVERIFY(tools.labelValues().isEmpty());
    // Kept so that the second pin has to raise the count further, as it adds no new ruler to the
    // list.
    const int afterFirst = changed.count();
    QVERIFY(afterFirst >= 1);

    tools.addDistancePin(at(300, 400));
    QCOMPARE(tools.distancePolylines().count(), 1);
    QCOMPARE(ruler(tools, 0)->count(), 2);
    QCOMPARE(tools.labelValues(), QStringList { metres(at(0, 0), at(300, 400)) });
    QVERIFY(changed.count() > afterFirst);

    // The third pin starts a second ruler, without a label of its own yet.
    tools.addDistancePin(at(1000, 0));
    QCOMPARE(tools.distancePolylines().count(), 2);
    QCOMPARE(ruler(tools, 1)->count(), 1);
    QCOMPARE(tools.labelValues().count(), 1);
    tools.addDistancePin(at(1000, 120));
    // Labels follow the order of the rulers, and the first one is unchanged by the second.
    QCOMPARE(tools.labelValues(), (QStringList { metres(at(0, 0), at(300, 400)), metres(at(1000, 0), at(1000, 120)) }));
}

void MapMeasurementToolsTest::pinsAndIdsInOrder()
{
    MapMeasurementTools tools;
    // The two kinds are added in turn to show that ids go by place in the list and not by time:
    // the ruler pin added second is C, after both polygon pins.
    tools.addAreaPin(at(0, 0));
    tools.addDistancePin(at(500, 500));
    tools.addAreaPin(at(0, 100));
    tools.addDistancePin(at(600, 500));
    // The polygon's pins first, then the rulers'.
    QCOMPARE(listed(tools.pins()), (QList<QGeoCoordinate> { at(0, 0), at(0, 100), at(500, 500), at(600, 500) }));
    QCOMPARE(tools.pinIds(), (QStringList { "A", "B", "C", "D" }));
    // An unfinished ruler already counts two ids.
    tools.addDistancePin(at(700, 500));
    QCOMPARE(tools.pins().count(), 5);
    // Two polygon pins and two ids for each of two rulers make 6 ids for 5 pins. While a ruler is
    // open, code pairing the lists must go by the number of pins.
    QCOMPARE(tools.pinIds(), (QStringList { "A", "B", "C", "D", "E", "F" }));
}

void MapMeasurementToolsTest::pinIds_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("id");
    // Positions count from 0. There are 26 one-letter ids and 26 * 26 = 676 two-letter ones, so
    // position 701 is the last with two letters; 17576 more with three letters end at position
    // 18277.
    QTest::newRow("1st") << 0 << "A";
    QTest::newRow("26th") << 25 << "Z";
    QTest::newRow("27th") << 26 << "AA";
    QTest::newRow("52nd") << 51 << "AZ";
    QTest::newRow("53rd") << 52 << "BA";
    QTest::newRow("702nd") << 701 << "ZZ";
    // Past two letters the ids go on with three rather than start again at A.
    QTest::newRow("703rd") << 702 << "AAA";
    QTest::newRow("704th") << 703 << "AAB";
    QTest::newRow("18278th") << 18277 << "ZZZ";
}

void MapMeasurementToolsTest::pinIds()
{
    QFETCH(int, position);
    QFETCH(QString, id);
    QCOMPARE(MapMeasurementTools::pinId(position), id);
}

void MapMeasurementToolsTest::idsStayUniquePastTwoLetters()
{
    // The pins put on the polygon in one edit, as an import would: the tools follow it.
    MapMeasurementTools tools;
    QList<QGeoCoordinate> pins;
    // 710 pins reach eight past the 702 ids of one or two letters. North grows by a metre each
    // time, so no two pins coincide.
    for (int i = 0; i < 710; i++) {
        pins << at(i, (i % 7) * 3.0);
    }
    tools.areaPolygon()->appendVertices(pins);
    // 709 edges between neighbours and the closing one.
    QCOMPARE(tools.labelValues().count(), 710);
    const QStringList ids = tools.pinIds();
    QCOMPARE(ids.count(), 710);
    QCOMPARE(ids.at(701), QStringLiteral("ZZ"));
    // The set drops duplicates, so an id given twice would make it smaller than 710. Both
    // iterators must come from the one stored list, as pinIds() returns a new list per call.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).count(), 710);
}

void MapMeasurementToolsTest::invalidPinsAreIgnored()
{
    MapMeasurementTools tools;
    tools.addAreaPin(at(0, 0));
    tools.addDistancePin(at(10, 10));
    // Made after the valid pins, so that it counts only what the invalid ones cause.
    QSignalSpy changed(&tools, &MapMeasurementTools::pinsChanged);
    // A default coordinate has no position at all; the next one has a latitude beyond 90 degrees.
    tools.addAreaPin(QGeoCoordinate());
    tools.addDistancePin(QGeoCoordinate(91, 0));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(tools.pins().count(), 2);
    // The open ruler still waits for its second pin.
    QCOMPARE(ruler(tools, 0)->count(), 1);
}

void MapMeasurementToolsTest::editsElsewhereRefreshTheLabels()
{
    UnitsEnvironment units(1, 1);
    MapMeasurementTools tools;
    tools.addAreaPin(at(0, 0));
    tools.addAreaPin(at(0, 100));
    tools.addDistancePin(at(500, 0));
    tools.addDistancePin(at(500, 50));
    QCOMPARE(tools.labelValues(), (QStringList { metres(at(0, 0), at(0, 100)), metres(at(500, 0), at(500, 50)) }));

    // A vertex dragged on the map.
    QSignalSpy changed(&tools, &MapMeasurementTools::pinsChanged);
    // The edit goes straight to the polygon, not through the tools, which have to notice it
    // themselves.
    tools.areaPolygon()->adjustVertex(1, at(0, 200));
    QCOMPARE(tools.labelValues().first(), metres(at(0, 0), at(0, 200)));
    ruler(tools, 0)->adjustVertex(1, at(500, 75));
    // Polygon labels come before ruler labels, so the ruler's is the last.
    QCOMPARE(tools.labelValues().last(), metres(at(500, 0), at(500, 75)));
    QVERIFY(changed.count() >= 2);
}

void MapMeasurementToolsTest::clearAll()
{
    MapMeasurementTools tools;
    tools.addAreaPin(at(0, 0));
    tools.addAreaPin(at(0, 100));
    tools.addAreaPin(at(100, 100));
    tools.addDistancePin(at(500, 0));
    tools.addDistancePin(at(500, 50));
    // QPointer turns null when the ruler is destroyed, which is how the test sees the deletion
    // without touching a dead object.
    QPointer<OrvMapPolyline> firstRuler = ruler(tools, 0);

    QSignalSpy changed(&tools, &MapMeasurementTools::pinsChanged);
    tools.clearAll();
    QVERIFY(changed.count() >= 1);
    QVERIFY(tools.pins().isEmpty());
    QVERIFY(tools.pinIds().isEmpty());
    QVERIFY(tools.labelValues().isEmpty());
    QVERIFY(tools.labelCoordinates().isEmpty());
    QVERIFY(tools.distancePolylines().isEmpty());
    // The polygon and its line are emptied but stay in place, unlike the rulers.
    QCOMPARE(tools.areaPolygon()->count(), 0);
    QCOMPARE(tools.areaPolyline()->count(), 0);
    // The rulers go once the map has let them go; they no longer count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No event loop runs in this test, so a deferred deletion happens only because those events
    // are sent by hand above.
    QVERIFY(firstRuler.isNull());

    // Pins again from A.
    tools.addDistancePin(at(0, 0));
    QCOMPARE(tools.pinIds(), (QStringList { "A", "B" }));
}

void MapMeasurementToolsTest::ownedByTheQmlInterface()
{
    // Declared outside the block so that it outlives the interface: what is gone at the end was
    // deleted by the interface, not by this parent.
    QObject owner;
    QPointer<MapMeasurementTools> first;
    QPointer<MapMeasurementTools> second;
    {
        CustomQuickInterface quick(nullptr, &owner);
        QCOMPARE(quick.mapMeasurementTools(), nullptr);
        // Read by name as well, the way QML reaches it.
        QCOMPARE(quick.property("mapMeasurementTools").value<MapMeasurementTools*>(), nullptr);

        first = quick.createMapMeasurementTools();
        second = quick.createMapMeasurementTools();
        // Creating a second set leaves the first alive; the accessor gives the latest.
        QVERIFY(first && second && first != second);
        QCOMPARE(quick.mapMeasurementTools(), second.data());
        // Parented as the interface is.
        QCOMPARE(second->parent(), &owner);

        first->addAreaPin(at(0, 0));
        // Both sets must go, not just the current one, and at once: no events are processed before
        // the checks.
        quick.clearAll();
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
        QCOMPARE(quick.mapMeasurementTools(), nullptr);

        // The interface can be used again after clearAll.
        first = quick.createMapMeasurementTools();
        QCOMPARE(quick.mapMeasurementTools(), first.data());
    }
    // The interface takes its tools with it.
    QVERIFY(first.isNull());
    // The interface on the stack has gone as well, leaving the parent nothing to delete.
    QVERIFY(owner.children().isEmpty());
}

// A core application is enough, so the test needs no display.
QTEST_GUILESS_MAIN(MapMeasurementToolsTest)
#include "MapMeasurementToolsTest.moc"
