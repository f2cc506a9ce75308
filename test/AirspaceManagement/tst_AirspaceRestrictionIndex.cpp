// The grid the airspace manager looks restriction records up in answers as asking
// every record would: points inside, outside, in and on holes, on and beside edges
// and corners, on circles' rims, across the date line and near a pole; a sweep of
// points around every zone; and the manager's check following zones as they are
// added, removed and reshaped.

#include <QRandomGenerator>
#include <QtTest>

#include "AirspaceRestriction.h"
#include "AirspaceRestrictionIndex.h"
#include "AirspaceRestrictionProvider.h"
#include "TarvexonAirspaceManager.h"

namespace {

// `half` is in degrees, not metres: 0.001 reaches about 111 m north and south but only some 75 m
// east and west at latitude 47.4. The four corners run anticlockwise from the south-west, and the
// first is not repeated at the end.
QGeoPolygon square(double lat, double lon, double half)
{
    return QGeoPolygon(QList<QGeoCoordinate>{ { lat - half, lon - half }, { lat - half, lon + half },
                                              { lat + half, lon + half }, { lat + half, lon - half } });
}

// A ring of many corners at a noisy distance from its centre, as services send them.
QGeoPolygon noisyRing(const QGeoCoordinate& centre, double radius, int corners, quint32 seed)
{
    // A fixed seed gives the same ring on each run, so a failing point can be reproduced.
    QRandomGenerator random(seed);
    QList<QGeoCoordinate> path;
    for (int i = 0; i < corners; ++i) {
        // Each corner lies between 0.7 and 1.0 of the radius: 900 m gives 630 m up to just under
        // 900 m. With 3000 corners they are 0.12 degrees apart.
        path << centre.atDistanceAndAzimuth(radius * (0.7 + 0.3 * random.generateDouble()), 360.0 * i / corners);
    }
    return QGeoPolygon(path);
}

// A provider filled by hand. It owns whatever its two lists hold when it is destroyed; a record
// taken out of a list earlier must be deleted by whoever took it.
class Restrictions : public AirspaceRestrictionProvider
{
public:
    ~Restrictions() override
    {
        qDeleteAll(_polygons);
        qDeleteAll(_circles);
    }
    // This and the three overrides below do nothing, so the zones change only when a test changes
    // them, whatever the manager asks for.
    void setROI(const OrvGeoBoundingCube&, bool) override {}
    void refreshLoD(double, const QGeoRectangle&, bool) override {}
    bool removeItem(QString) override { return false; }
    void clearItems() override {}
    QmlObjectListModel* polygons() override { return &_polygons; }
    // The same list as polygons(), so a change to one shows in both.
    QmlObjectListModel* dynamicPolygons() override { return &_polygons; }
    QmlObjectListModel* circles() override { return &_circles; }

    static AirspacePolygonRestriction* makePolygon(const QGeoPolygon& shape, const QString& id)
    {
        // The record belongs to nobody until it is put in a list. The id is passed a second time
        // further along, so both texts of a record are equal.
        return new AirspacePolygonRestriction(shape, id, Qt::red, Qt::red, 1.0f, QString(), id, QString(), QString(), 3);
    }
    AirspacePolygonRestriction* addPolygon(const QGeoPolygon& shape, const QString& id)
    {
        auto* record = makePolygon(shape, id);
        _polygons.append(record);
        return record;
    }
    AirspaceCircularRestriction* addCircle(const QGeoCircle& shape, const QString& id)
    {
        auto* record = new AirspaceCircularRestriction(shape, id, Qt::red, Qt::red, 1.0f, QString(), id, QString(), QString(), 3);
        _circles.append(record);
        return record;
    }

private:
    QmlObjectListModel _polygons;
    QmlObjectListModel _circles;
};

class Manager : public TarvexonAirspaceManager
{
public:
    // setToolbox() is called from this constructor body because the object is a Manager by then,
    // so virtual calls reach the overrides below. During the base constructor they would still go
    // to the base class.
    Manager() : TarvexonAirspaceManager(nullptr, nullptr) { setToolbox(nullptr); }
    // The unchecked cast holds only as long as the override below creates a Restrictions.
    Restrictions* restrictions() { return static_cast<Restrictions*>(airspaces()); }

protected:
    AirspaceRestrictionProvider* _instantiateAirspaceRestrictionProvider() override { return new Restrictions; }
    AirspaceFlightPlanProvider* _instantiateAirspaceFlightPlanProvider() override { return nullptr; }
};

const QGeoCoordinate kCentre(47.40, 8.55);

// Zones of every kind the index treats apart, some overlapping, one far away so that
// the grid spans a wide area with most of it empty.
void addZones(Restrictions& zones)
{
    // The outer square spans latitudes 47.398 to 47.402 and the hole 47.3995 to 47.4005, which
    // leaves a band 0.0015 degrees wide on each side.
    QGeoPolygon holed = square(47.400, 8.550, 0.002);
    holed.addHole(square(47.400, 8.550, 0.0005).path());
    zones.addPolygon(holed, QStringLiteral("holed"));
    zones.addPolygon(QGeoPolygon(QList<QGeoCoordinate>{ { 47.401, 8.551 }, { 47.401, 8.556 }, { 47.405, 8.551 } }),
                     QStringLiteral("triangle"));
    // This must stay the third polygon added: sweepAroundEveryZone() fetches the many-cornered
    // ring by its position, get(2).
    zones.addPolygon(noisyRing(QGeoCoordinate(47.41, 8.56), 900.0, 3000, 7), QStringLiteral("noisy"));
    // Two separate records share the id "multi", so ids alone cannot tell which of them was found.
    zones.addPolygon(noisyRing(QGeoCoordinate(47.39, 8.57), 400.0, 300, 8), QStringLiteral("multi"));
    zones.addPolygon(square(47.387, 8.575, 0.001), QStringLiteral("multi"));
    // Across the date line.
    zones.addPolygon(QGeoPolygon(QList<QGeoCoordinate>{ { -17.0, 179.9 }, { -17.0, -179.9 }, { -16.8, -179.9 }, { -16.8, 179.9 } }),
                     QStringLiteral("dateline"));
    // No corners and so no valid bounding box. The index has to take it in without ever returning
    // it, as with the circle without a valid centre at the end.
    zones.addPolygon(QGeoPolygon(), QStringLiteral("empty"));
    zones.addPolygon(square(-30.0, 20.0, 0.01), QStringLiteral("far"));
    // A zone far larger than the rest.
    zones.addPolygon(square(47.0, 8.0, 1.5), QStringLiteral("huge"));
    zones.addCircle(QGeoCircle(QGeoCoordinate(47.403, 8.553), 200.0), QStringLiteral("circle"));
    // With radius 0 only the centre itself belongs to the zone.
    zones.addCircle(QGeoCircle(QGeoCoordinate(47.395, 8.545), 0.0), QStringLiteral("point"));
    // The centre is about 56 m from the pole, so this 500 m circle covers the pole and meets every
    // meridian.
    zones.addCircle(QGeoCircle(QGeoCoordinate(89.9995, 10.0), 500.0), QStringLiteral("pole"));
    zones.addCircle(QGeoCircle(QGeoCoordinate(47.42, 179.999), 300.0), QStringLiteral("circle-dateline"));
    zones.addCircle(QGeoCircle(QGeoCoordinate(), 300.0), QStringLiteral("circle-nowhere"));
}

// The answer of asking every record, in list order: polygons, then circles.
std::vector<AirspaceRestriction*> everyRecord(Restrictions& zones, const QGeoCoordinate& c)
{
    // Goes through the lists without the index and relies on each record's own contains().
    // Agreement with it says nothing about contains() itself; the hand-written expectations in
    // answersAsEveryRecord_data() do that.
    std::vector<AirspaceRestriction*> out;
    for (QObject* object : *zones.polygons()) {
        auto* polygon = qobject_cast<AirspacePolygonRestriction*>(object);
        if (polygon->contains(c)) {
            out.push_back(polygon);
        }
    }
    for (QObject* object : *zones.circles()) {
        auto* circle = qobject_cast<AirspaceCircularRestriction*>(object);
        if (circle->contains(c)) {
            out.push_back(circle);
        }
    }
    return out;
}

QStringList ids(const std::vector<AirspaceRestriction*>& records)
{
    QStringList out;
    for (AirspaceRestriction* record : records) {
        out << record->advisoryID();
    }
    return out;
}

// Takes the list by value, so the caller's own list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace


// The first three tests compare the index directly with everyRecord(). The last goes through the
// manager, which has to notice changes to the zones by itself.
class AirspaceRestrictionIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void answersAsEveryRecord_data();
    void answersAsEveryRecord();
    void sweepAroundEveryZone();
    void rimsOfManyZones();
    void checkFollowsTheZones();
};

void AirspaceRestrictionIndexTest::answersAsEveryRecord_data()
{
    QTest::addColumn<QGeoCoordinate>("point");
    // The zones expected; "?" where only agreement with every record is asked (edges).
    QTest::addColumn<QStringList>("expected");
    const QStringList edge{ QStringLiteral("?") };
    QTest::newRow("in the holed ring") << QGeoCoordinate(47.3985, 8.5500) << QStringList{ "holed", "huge" };
    QTest::newRow("in the hole") << QGeoCoordinate(47.4000, 8.5500) << QStringList{ "huge" };
    QTest::newRow("on the hole's edge") << QGeoCoordinate(47.4005, 8.5500) << edge;
    QTest::newRow("on the hole's corner") << QGeoCoordinate(47.3995, 8.5495) << edge;
    QTest::newRow("on the outer edge") << QGeoCoordinate(47.3980, 8.5510) << edge;
    QTest::newRow("on the outer corner") << QGeoCoordinate(47.3980, 8.5480) << edge;
    // 1e-9 degrees is about 0.1 mm: tiny on the ground, yet far above the rounding of a double of
    // this size, so the side of the edge is certain.
    QTest::newRow("just outside the edge") << QGeoCoordinate(47.3980 - 1e-9, 8.5510) << QStringList{ "huge" };
    QTest::newRow("just inside the edge") << QGeoCoordinate(47.3980 + 1e-9, 8.5510) << QStringList{ "holed", "huge" };
    // The 200 m circle is missing from the list because this point is 0.0015 degrees off its
    // centre both ways, about 167 m south and 113 m west, which makes some 201 m.
    QTest::newRow("holed and triangle") << QGeoCoordinate(47.4015, 8.5515) << QStringList{ "holed", "triangle", "huge" };
    QTest::newRow("triangle and circle") << QGeoCoordinate(47.4025, 8.5525) << QStringList{ "triangle", "huge", "circle" };
    QTest::newRow("noisy's centre") << QGeoCoordinate(47.41, 8.56) << QStringList{ "noisy", "huge" };
    QTest::newRow("noisy's first corner") << QGeoCoordinate(47.41, 8.56).atDistanceAndAzimuth(900.0 * 0.7, 0.0) << edge;
    QTest::newRow("both rings of one zone") << QGeoCoordinate(47.3870, 8.5750) << edge;
    QTest::newRow("the one zone's second ring") << QGeoCoordinate(47.3865, 8.5755) << QStringList{ "multi", "huge" };
    QTest::newRow("circle's rim inside") << QGeoCoordinate(47.403, 8.553).atDistanceAndAzimuth(199.9, 77.0) << QStringList{ "huge", "circle" };
    QTest::newRow("circle's rim outside") << QGeoCoordinate(47.403, 8.553).atDistanceAndAzimuth(200.1, 90.0) << QStringList{ "huge" };
    QTest::newRow("circle's east rim") << QGeoCoordinate(47.403, 8.553).atDistanceAndAzimuth(200.0, 90.0) << edge;
    QTest::newRow("circle of no radius") << QGeoCoordinate(47.395, 8.545) << QStringList{ "huge", "point" };
    QTest::newRow("across the date line, east") << QGeoCoordinate(-16.9, -179.95) << QStringList{ "dateline" };
    QTest::newRow("across the date line, west") << QGeoCoordinate(-16.9, 179.95) << QStringList{ "dateline" };
    QTest::newRow("beside the date line zone") << QGeoCoordinate(-16.9, 179.8) << QStringList{};
    // The centre is at 179.999, so the point is only 0.0015 degrees away across the date line,
    // about 113 m, although the two longitudes differ by almost 360.
    QTest::newRow("circle over the date line") << QGeoCoordinate(47.42, -179.9995) << QStringList{ "circle-dateline" };
    // On the meridian opposite the circle's centre: about 56 m up to the pole and 11 m down the
    // other side, 67 m in all.
    QTest::newRow("near the pole") << QGeoCoordinate(89.9999, -170.0) << QStringList{ "pole" };
    QTest::newRow("far zone") << QGeoCoordinate(-30.0, 20.0) << QStringList{ "far" };
    QTest::newRow("huge zone's corner") << QGeoCoordinate(48.5, 9.5) << edge;
    QTest::newRow("empty grid between") << QGeoCoordinate(10.0, 15.0) << QStringList{};
    QTest::newRow("outside everything") << QGeoCoordinate(60.0, -40.0) << QStringList{};
    QTest::newRow("no position") << QGeoCoordinate() << QStringList{};
}

void AirspaceRestrictionIndexTest::answersAsEveryRecord()
{
    QFETCH(QGeoCoordinate, point);
    QFETCH(QStringList, expected);
    Restrictions zones;
    addZones(zones);
    AirspaceRestrictionIndex index;
    index.rebuild(zones.polygons(), zones.circles());

    std::vector<AirspaceRestriction*> found;
    index.recordsAt(point, found);
    const std::vector<AirspaceRestriction*> every = everyRecord(zones, point);
    // The ids are compared first because they read well in a failure message. The pointers
    // compared next also tell the two "multi" records apart, and both comparisons include the
    // order.
    QCOMPARE(ids(found), ids(every));
    QVERIFY(found == every);
    if (expected != QStringList{ QStringLiteral("?") }) {
        QCOMPARE(sorted(ids(found)), sorted(expected));
    }
}

void AirspaceRestrictionIndexTest::sweepAroundEveryZone()
{
    Restrictions zones;
    addZones(zones);
    AirspaceRestrictionIndex index;
    index.rebuild(zones.polygons(), zones.circles());
    // Reused for every point, so agreement also requires recordsAt() to drop the previous answer.
    std::vector<AirspaceRestriction*> found;
    int inside = 0;
    const auto agree = [&](const QGeoCoordinate& c) {
        index.recordsAt(c, found);
        const std::vector<AirspaceRestriction*> every = everyRecord(zones, c);
        // Adds one for a point in at least one zone, however many zones cover it.
        inside += !every.empty();
        return found == every;
    };

    // Random points over each zone's box and a margin around it.
    QRandomGenerator random(2026);
    for (QObject* object : *zones.polygons()) {
        const QGeoRectangle box = qobject_cast<AirspacePolygonRestriction*>(object)->polygon().boundingGeoRectangle();
        // Leaves out the polygon without corners, which has no valid box. The huge zone, 3 degrees
        // wide, is still sampled.
        if (!box.isValid() || box.width() > 10.0) {
            continue;
        }
        for (int i = 0; i < 2000; ++i) {
            // Covers the box plus a fifth of its size on each side. For the zone at -30.0, whose
            // box is 0.02 degrees high, latitudes run from -30.014 to -29.986.
            const QGeoCoordinate c(box.bottomLeft().latitude() - 0.2 * box.height() + 1.4 * box.height() * random.generateDouble(),
                                   box.bottomLeft().longitude() - 0.2 * box.width() + 1.4 * box.width() * random.generateDouble());
            QVERIFY2(agree(c), qPrintable(c.toString(QGeoCoordinate::Degrees)));
        }
    }
    for (QObject* object : *zones.circles()) {
        const QGeoCircle circle = qobject_cast<AirspaceCircularRestriction*>(object)->circle();
        if (!circle.center().isValid()) {
            continue;
        }
        for (int i = 0; i < 2000; ++i) {
            // The added half metre keeps points off the centre. Around the circle of radius 0, all
            // of them therefore lie just outside.
            const QGeoCoordinate c = circle.center().atDistanceAndAzimuth(circle.radius() * 1.2 * random.generateDouble() + 0.5,
                                                                        360.0 * random.generateDouble());
            QVERIFY2(agree(c), qPrintable(c.toString(QGeoCoordinate::Degrees)));
        }
        // Just inside and just outside the rim all round, where its box is tightest.
        for (int azimuth = 0; azimuth < 360; ++azimuth) {
            // For a 200 m circle this is 0.02 mm either side of the rim. For the circle of radius
            // 0 both points are the centre.
            for (double part : { 1.0 - 1e-7, 1.0 + 1e-7 }) {
                const QGeoCoordinate c = circle.center().atDistanceAndAzimuth(circle.radius() * part, azimuth);
                QVERIFY2(agree(c), qPrintable(c.toString(QGeoCoordinate::Degrees)));
            }
        }
    }
    // Every corner of the many-cornered ring, and the middle of every edge.
    const QList<QGeoCoordinate> ring = qobject_cast<AirspacePolygonRestriction*>(zones.polygons()->get(2))->polygon().path();
    for (int i = 0; i < ring.size(); ++i) {
        const QGeoCoordinate& a = ring[i];
        // The modulo joins the last corner to the first, as the path does not repeat its start.
        const QGeoCoordinate& b = ring[(i + 1) % ring.size()];
        QVERIFY(agree(a));
        QVERIFY(agree(QGeoCoordinate((a.latitude() + b.latitude()) / 2, (a.longitude() + b.longitude()) / 2)));
    }
    // The sweep went through zones, not only around them.
    QVERIFY(inside > 1000);
}

void AirspaceRestrictionIndexTest::rimsOfManyZones()
{
    // Many small zones scattered over a region, so that the grid's cell borders fall
    // everywhere along their rims and edges.
    Restrictions zones;
    QRandomGenerator random(38);
    for (int i = 0; i < 200; ++i) {
        const QGeoCoordinate centre(kCentre.latitude() + 0.5 * random.generateDouble(), kCentre.longitude() + 0.5 * random.generateDouble());
        // Radii run from 50 m to just under 500 m; the squares below have half sides of 0.0005 to
        // 0.0045 degrees.
        zones.addCircle(QGeoCircle(centre, 50.0 + 450.0 * random.generateDouble()), QStringLiteral("c%1").arg(i));
        const QGeoCoordinate corner(kCentre.latitude() + 0.5 * random.generateDouble(), kCentre.longitude() + 0.5 * random.generateDouble());
        zones.addPolygon(square(corner.latitude(), corner.longitude(), 0.0005 + 0.004 * random.generateDouble()), QStringLiteral("p%1").arg(i));
    }
    AirspaceRestrictionIndex index;
    index.rebuild(zones.polygons(), zones.circles());
    std::vector<AirspaceRestriction*> found;
    int onRims = 0;
    for (QObject* object : *zones.circles()) {
        auto* record = qobject_cast<AirspaceCircularRestriction*>(object);
        const QGeoCircle circle = record->circle();
        for (int azimuth = 0; azimuth < 360; azimuth += 4) {
            const QGeoCoordinate c = circle.center().atDistanceAndAzimuth(circle.radius() * (1.0 - 1e-7), azimuth);
            index.recordsAt(c, found);
            QVERIFY2(found == everyRecord(zones, c), qPrintable(c.toString(QGeoCoordinate::Degrees)));
            // Looks for this very record, since a neighbouring zone may cover the point too. The
            // 90 azimuths of each of the 200 circles must all count.
            onRims += std::find(found.begin(), found.end(), record) != found.end();
        }
    }
    for (QObject* object : *zones.polygons()) {
        const QList<QGeoCoordinate> path = qobject_cast<AirspacePolygonRestriction*>(object)->polygon().path();
        for (int i = 0; i < path.size(); ++i) {
            const QGeoCoordinate& a = path[i];
            const QGeoCoordinate& b = path[(i + 1) % path.size()];
            // 1.0 is left out because it is the next edge's 0.0.
            for (double f : { 0.0, 0.25, 0.5, 0.75 }) {
                const QGeoCoordinate c(a.latitude() + f * (b.latitude() - a.latitude()), a.longitude() + f * (b.longitude() - a.longitude()));
                index.recordsAt(c, found);
                QVERIFY2(found == everyRecord(zones, c), qPrintable(c.toString(QGeoCoordinate::Degrees)));
            }
        }
    }
    // The points on the rims are inside their circles.
    QCOMPARE(onRims, 200 * 90);
}

void AirspaceRestrictionIndexTest::checkFollowsTheZones()
{
    Manager manager;
    Restrictions* zones = manager.restrictions();
    // checkBreaches() has to run before breachedNow() is read. The ids are sorted so that the
    // comparisons don't depend on the order the manager keeps them in.
    const auto now = [&](const QGeoCoordinate& c) {
        manager.checkBreaches(c, c, false);
        return sorted(manager.breachedNow().values());
    };
    const QGeoCoordinate here = kCentre;
    // 3 km is far beyond the 75 m or so that the squares reach east and west, so no zone covers
    // both places.
    const QGeoCoordinate east = kCentre.atDistanceAndAzimuth(3000.0, 90.0);
    QCOMPARE(now(here), QStringList{});

    // Added: found at once, also where the grid did not reach before.
    AirspacePolygonRestriction* a = zones->addPolygon(square(here.latitude(), here.longitude(), 0.001), QStringLiteral("A"));
    QCOMPARE(now(here), QStringList{ "A" });
    QCOMPARE(now(east), QStringList{});
    zones->addPolygon(square(east.latitude(), east.longitude(), 0.001), QStringLiteral("B"));
    QCOMPARE(now(east), QStringList{ "B" });
    zones->addCircle(QGeoCircle(here, 50.0), QStringLiteral("C"));
    QCOMPARE(now(here), (QStringList{ "A", "C" }));

    // Reshaped: the outline moved east no longer covers here.
    a->setPolygon(square(east.latitude(), east.longitude(), 0.0005));
    // Only the record changed, not the list holding it, so watching the list for additions and
    // removals would not be enough here.
    QCOMPARE(now(here), QStringList{ "C" });
    QCOMPARE(now(east), (QStringList{ "A", "B" }));
    auto* c = qobject_cast<AirspaceCircularRestriction*>(zones->circles()->get(0));
    c->setCircle(QGeoCircle(east, 10.0));
    QCOMPARE(now(here), QStringList{});
    QCOMPARE(now(east), (QStringList{ "A", "B", "C" }));

    // Removed: gone from the answer, and never reached again.
    delete zones->polygons()->removeAt(0);
    // The record has been freed by now, so a pointer to it kept from the earlier checks must not
    // be followed.
    QCOMPARE(now(east), (QStringList{ "B", "C" }));
    // Swapping in an empty list hands the old records to the test, which then has to delete them.
    const QList<QObject*> circles = zones->circles()->swapObjectList({});
    qDeleteAll(circles);
    QCOMPARE(now(east), QStringList{ "B" });
    // Replaced in one reset of the list.
    zones->polygons()->beginReset();
    const QList<QObject*> old = zones->polygons()->swapObjectList(
        { Restrictions::makePolygon(square(here.latitude(), here.longitude(), 0.001), QStringLiteral("D")) });
    zones->polygons()->endReset();
    // Freed only after endReset(), so the old records are still alive while the list announces its
    // new contents.
    qDeleteAll(old);
    QCOMPARE(now(east), QStringList{});
    QCOMPARE(now(here), QStringList{ "D" });
}

QTEST_GUILESS_MAIN(AirspaceRestrictionIndexTest)
#include "tst_AirspaceRestrictionIndex.moc"
