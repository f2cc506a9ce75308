// A rally point of a plan: its three facts with the shared metadata, the coordinate
// they make, and when a change marks the point dirty or reports a new coordinate.

#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "Fact.h"
#include "FactMetaData.h"
#include "RallyPoint.h"

class RallyPointTest : public QObject
{
    Q_OBJECT

private slots:
    void factsAndMetaData();
    void entries_data();
    void entries();
    void changes_data();
    void changes();
    void defaultAltitude();

private:
    static Fact* fact(const RallyPoint& point, int index) { return point.textFieldFacts().value(index).value<Fact*>(); }
};

enum class Change { None, SameCoordinate, NewCoordinate, LatitudeEdit, AltitudeEdit, Assignment, Copy };
Q_DECLARE_METATYPE(Change)

static const QGeoCoordinate kZurich(47.3977420, 8.5455940, 30.0);

void RallyPointTest::factsAndMetaData()
{
    RallyPoint point(kZurich);
    RallyPoint other(QGeoCoordinate(-33.8688, 151.2093, 12.5));

    // The editor's order: longitude, latitude, altitude above home.
    QCOMPARE(point.textFieldFacts().count(), 3);
    const QStringList names = { QStringLiteral("Longitude"), QStringLiteral("Latitude"), QStringLiteral("RelativeAltitude") };
    const QList<int> decimals = { 7, 7, 2 };
    const QStringList units = { QString(), QString(), QStringLiteral("m") };
    const QStringList descriptions = { QStringLiteral("Longitude of rally point position"),
                                       QStringLiteral("Latitude of rally point position"),
                                       QStringLiteral("Altitude of rally point position (home relative)") };
    for (int index = 0; index < 3; ++index) {
        Fact* mine = fact(point, index);
        QVERIFY(mine);
        QCOMPARE(mine->name(), names[index]);
        QCOMPARE(mine->componentId(), 0);
        QCOMPARE(mine->type(), FactMetaData::Double);
        QCOMPARE(mine->decimalPlaces(), decimals[index]);
        QCOMPARE(mine->cookedUnits(), units[index]);
        QCOMPARE(mine->shortDescription(), descriptions[index]);
        // One metadata for every rally point of the program.
        QCOMPARE(mine->metaData(), fact(other, index)->metaData());
    }
    QCOMPARE(fact(point, 0)->rawValue().toDouble(), kZurich.longitude());
    QCOMPARE(fact(point, 1)->rawValue().toDouble(), kZurich.latitude());
    QCOMPARE(fact(point, 2)->rawValue().toDouble(), kZurich.altitude());
    QCOMPARE(fact(point, 1)->cookedValueString(), QStringLiteral("47.3977420"));
    QCOMPARE(fact(point, 2)->cookedValueString(), QStringLiteral("30.00"));
    QCOMPARE(point.coordinate(), kZurich);

    // The coordinate reaches QML as a property of the point.
    QCOMPARE(point.property("coordinate").value<QGeoCoordinate>(), kZurich);
    QVERIFY(point.setProperty("coordinate", QVariant::fromValue(QGeoCoordinate(47.4, 8.55, 40))));
    QCOMPARE(point.coordinate(), QGeoCoordinate(47.4, 8.55, 40));
}

// What the editor's fields let through: a number on the globe; text that is no number,
// or a latitude or longitude off the globe, is refused.
void RallyPointTest::entries_data()
{
    QTest::addColumn<int>("field");       // in textFieldFacts order
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("longitude east") << 0 << "9.1234567" << true;
    QTest::newRow("longitude at the antimeridian") << 0 << "-180" << true;
    QTest::newRow("longitude beyond the antimeridian") << 0 << "180.5" << false;
    QTest::newRow("longitude far off the globe") << 0 << "250" << false;
    QTest::newRow("latitude at the pole") << 1 << "90" << true;
    QTest::newRow("latitude south") << 1 << "-33.8688" << true;
    QTest::newRow("latitude off the globe") << 1 << "123" << false;
    QTest::newRow("latitude not a number") << 1 << "north" << false;
    QTest::newRow("latitude empty") << 1 << "" << false;
    QTest::newRow("altitude below home") << 2 << "-20.5" << true;
    QTest::newRow("altitude high") << 2 << "1200" << true;
    QTest::newRow("altitude two numbers") << 2 << "12.3.4" << false;
}

void RallyPointTest::entries()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    RallyPoint point(kZurich);
    Fact* target = fact(point, field);
    const QString error = target->validate(text, false);
    QCOMPARE(error.isEmpty(), accepted);
    if (!accepted) {
        return;
    }
    point.setDirty(false);
    QSignalSpy moved(&point, &RallyPoint::coordinateChanged);
    target->setCookedValue(text);
    QVERIFY(!moved.isEmpty());
    const QGeoCoordinate now = moved.last().first().value<QGeoCoordinate>();
    QCOMPARE(now, point.coordinate());
    const double value = text.toDouble();
    QCOMPARE(field == 0 ? now.longitude() : field == 1 ? now.latitude() : now.altitude(), value);
}

// Each case starts from a point made at a coordinate; all but the first rows clean it
// first and then change it one way.
void RallyPointTest::changes_data()
{
    QTest::addColumn<QGeoCoordinate>("made");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("reported");           // coordinateChanged emitted
    QTest::addColumn<QGeoCoordinate>("coordinate");

    const QGeoCoordinate zero(0, 0, 0);
    const QGeoCoordinate moved(47.4001, 8.5502, 45.5);

    // Made at a coordinate: dirty unless it is 0, 0, 0, and nothing is reported.
    QTest::newRow("made at zero") << zero << Change::None << false << false << zero;
    QTest::newRow("made at a position") << kZurich << Change::None << true << false << kZurich;
    QTest::newRow("made on the equator") << QGeoCoordinate(0, 8.5, 0) << Change::None << true << false << QGeoCoordinate(0, 8.5, 0);
    QTest::newRow("made above home only") << QGeoCoordinate(0, 0, 25) << Change::None << true << false << QGeoCoordinate(0, 0, 25);
    // Moved: a new position dirties and is reported; the same position does nothing.
    QTest::newRow("set to the same coordinate") << kZurich << Change::SameCoordinate << false << false << kZurich;
    QTest::newRow("set to a new coordinate") << kZurich << Change::NewCoordinate << true << true << moved;
    // Edited in a text field: reported, not dirty.
    QTest::newRow("latitude edited") << kZurich << Change::LatitudeEdit << false << true
                                     << QGeoCoordinate(47.5, kZurich.longitude(), kZurich.altitude());
    QTest::newRow("altitude edited") << kZurich << Change::AltitudeEdit << false << true
                                     << QGeoCoordinate(kZurich.latitude(), kZurich.longitude(), 80);
    // Copies: assignment reports the copied position, the copy constructor says nothing;
    // neither dirties.
    QTest::newRow("assigned from another point") << kZurich << Change::Assignment << false << true << moved;
    QTest::newRow("copied") << kZurich << Change::Copy << false << false << kZurich;
}

void RallyPointTest::changes()
{
    QFETCH(QGeoCoordinate, made);
    QFETCH(Change, change);
    QFETCH(bool, dirty);
    QFETCH(bool, reported);
    QFETCH(QGeoCoordinate, coordinate);

    const QGeoCoordinate moved(47.4001, 8.5502, 45.5);
    RallyPoint point(made);
    if (change != Change::None) {
        point.setDirty(false);
    }
    RallyPoint other(moved);
    QSignalSpy coordinateSpy(&point, &RallyPoint::coordinateChanged);
    QSignalSpy dirtySpy(&point, &DirtyState::dirtyChanged);
    const RallyPoint* result = &point;
    std::unique_ptr<RallyPoint> copy;

    switch (change) {
    case Change::None:
        break;
    case Change::SameCoordinate:
        point.setCoordinate(made);
        break;
    case Change::NewCoordinate:
        point.setCoordinate(moved);
        break;
    case Change::LatitudeEdit:
        fact(point, 1)->setCookedValue(QStringLiteral("47.5"));
        break;
    case Change::AltitudeEdit:
        fact(point, 2)->setCookedValue(QStringLiteral("80"));
        break;
    case Change::Assignment:
        point = other;
        break;
    case Change::Copy:
        // The original was made dirty: the copy still starts clean.
        point.setDirty(true);
        dirtySpy.clear();
        copy = std::make_unique<RallyPoint>(point, nullptr);
        result = copy.get();
        break;
    }

    QCOMPARE(result->dirty(), dirty);
    QCOMPARE(result->coordinate(), coordinate);
    QCOMPARE(!coordinateSpy.isEmpty(), reported);
    if (reported) {
        QCOMPARE(coordinateSpy.last().first().value<QGeoCoordinate>(), coordinate);
    }
    QCOMPARE(dirtySpy.count(), change == Change::NewCoordinate ? 1 : 0);
    if (copy) {
        // The copy's facts are its own, with the shared metadata.
        QVERIFY(fact(*copy, 1) != fact(point, 1));
        QCOMPARE(fact(*copy, 1)->metaData(), fact(point, 1)->metaData());
        QSignalSpy copyMoved(copy.get(), &RallyPoint::coordinateChanged);
        fact(point, 1)->setCookedValue(QStringLiteral("10"));
        QCOMPARE(copy->coordinate(), kZurich);
        QVERIFY(copyMoved.isEmpty());
    }
}

// A new point gets the metadata's default altitude above home when nothing else sets
// one: 0 m.
void RallyPointTest::defaultAltitude()
{
    QCOMPARE(RallyPoint::getDefaultFactAltitude(), 0.0);
    RallyPoint point(kZurich);
    QVERIFY(fact(point, 2)->defaultValueAvailable());
    QCOMPARE(fact(point, 2)->rawDefaultValue().toDouble(), RallyPoint::getDefaultFactAltitude());
}

QTEST_GUILESS_MAIN(RallyPointTest)
#include "tst_RallyPoint.moc"
