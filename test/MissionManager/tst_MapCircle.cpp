// The editable map circle: its own radius metadata (limits narrowed per vehicle), the
// radius in the user's units, its list of imported vertices and its plan-file form.

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "FactMetaData.h"
#include "FirmwarePluginManager.h"
#include "OrvMapCircle.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

// Builds circles, changes them through their setters, metadata, model or JSON, and checks the
// resulting values, signals and dirty flag. Cases share no circle, so they do not depend on one
// another. What they share is the vehicle environment and the plugin manager, made once before the
// first case; the loiter case builds its Vehicle on that manager. A slot ending in _data fills a
// table, and Qt Test runs the slot of the same name without the suffix once per row, where QFETCH
// reads the columns.
class MapCircleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void radiusMetaData();
    void radiusUnits_data();
    void radiusUnits();
    void loiterLimitsStayWithTheirCircle_data();
    void loiterLimitsStayWithTheirCircle();
    void vertices();
    void assignmentTakesTheShapeOnly();
    void jsonRoundTrip();
    void badJsonLeavesTheCircle_data();
    void badJsonLeavesTheCircle();

private:
    // Raw pointers owned by the test object: made in initTestCase, deleted in cleanupTestCase, and
    // shared by the cases in between.
    VehicleTestEnvironment* _env = nullptr;
    FirmwarePluginManager* _plugins = nullptr;
};

void MapCircleTest::initTestCase()
{
    // Static, so that the factory outlives this function and is still there when later cases use
    // the plugin manager; a plain local would be destroyed on return.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _env = new VehicleTestEnvironment();
    _plugins = new FirmwarePluginManager(nullptr, nullptr);
}

void MapCircleTest::cleanupTestCase()
{
    // Deleted in the reverse order of creation, so the environment still exists while the plugin
    // manager is torn down.
    delete _plugins;
    delete _env;
}

void MapCircleTest::radiusMetaData()
{
    OrvMapCircle circle(QGeoCoordinate(47, 8), 50);
    FactMetaData* metaData = circle.radius()->metaData();
    QVERIFY(metaData);
    QCOMPARE(metaData->shortDescription(), QStringLiteral("Radius for geofence circle."));
    QCOMPARE(metaData->decimalPlaces(), 1);
    QCOMPARE(metaData->rawMin().toDouble(), 0.1);
    QCOMPARE(metaData->rawUnits(), QStringLiteral("m"));
    // The metadata does not replace the value the circle was made with.
    QCOMPARE(circle.radiusValue(), 50.0);
    // The metadata belongs to the circle.
    QCOMPARE(metaData->parent(), &circle);
}

void MapCircleTest::radiusUnits_data()
{
    // The radius is in metres; the expected text is a whole number with the unit attached and no
    // space, so 149.6 becomes "150m".
    QTest::addColumn<double>("radius");
    QTest::addColumn<QString>("shown");
    QTest::newRow("rounded up") << 149.6 << "150m";
    QTest::newRow("rounded down") << 75.2 << "75m";
    QTest::newRow("zero") << 0.0 << "0m";
}

void MapCircleTest::radiusUnits()
{
    QFETCH(double, radius);
    QFETCH(QString, shown);
    // The starting radius of 10 differs from the radius in the rows, so setRadius is a real change
    // each time and must signal.
    OrvMapCircle circle(QGeoCoordinate(47, 8), 10);
    QSignalSpy units(&circle, &OrvMapCircle::radiusUnitsChanged);
    circle.setRadius(radius);
    QCOMPARE(circle.radiusUnits(), shown);
    // The same text read by property name, the way QML reaches it.
    QCOMPARE(circle.property("radiusUnits").toString(), shown);
    // The three rows expect exactly one signal; the zero is for a row that would set the starting
    // radius of 10 again.
    QCOMPARE(units.count(), radius == 10 ? 0 : 1);
}

void MapCircleTest::loiterLimitsStayWithTheirCircle_data()
{
    // The MAVLink enums travel through the table as int and are cast back when the Vehicle is
    // made.
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");     // NaN: the vehicle reports none, the circle's stays
    // PX4's parameter defaults: NAV_LOITER_RAD 80 m, MC_ORBIT_RAD_MAX 1000 m.
    QTest::newRow("PX4 fixed wing") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_FIXED_WING) << 80.0 << 1000.0;
    QTest::newRow("PX4 multi-rotor") << int(MAV_AUTOPILOT_PX4) << int(MAV_TYPE_QUADROTOR) << 3.0 << 1000.0;
    QTest::newRow("generic multi-rotor, no maximum") << int(MAV_AUTOPILOT_GENERIC) << int(MAV_TYPE_QUADROTOR) << 3.0 << qQNaN();
}

void MapCircleTest::loiterLimitsStayWithTheirCircle()
{
    QFETCH(int, firmware);
    QFETCH(int, vehicleType);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    Vehicle vehicle(static_cast<MAV_AUTOPILOT>(firmware), static_cast<MAV_TYPE>(vehicleType), _plugins);
    QCOMPARE(vehicle.minLoiterRadiusMeters(), minimum);
    // Compares only whether a maximum is reported. Its value is checked further down through the
    // metadata it ends up in.
    QCOMPARE(qIsNaN(vehicle.maxLoiterRadiusMeters()), qIsNaN(maximum));

    // A radius of 2 lies below the minimum of every row (3 or 80), so clamping the value would
    // show up in the check below.
    OrvMapCircle constrained(QGeoCoordinate(47, 8), 2);
    OrvMapCircle other(QGeoCoordinate(47, 8), 2);
    // Gives the circle a known maximum beforehand. A vehicle that reports one replaces it with
    // 1000; the row without a maximum must still find 5000.
    constrained.radius()->metaData()->setRawMax(5000.0);
    constrained.constrainRadiusToLoiterRadius(&vehicle);
    // A null vehicle must leave the limits of the call before it in place; the checks below run
    // after both calls.
    constrained.constrainRadiusToLoiterRadius(nullptr);

    QCOMPARE(constrained.radius()->metaData()->rawMin().toDouble(), minimum);
    QCOMPARE(constrained.radius()->metaData()->rawMax().toDouble(), qIsNaN(maximum) ? 5000.0 : maximum);
    // The present value is not clamped; a later edit outside the limits is refused.
    QCOMPARE(constrained.radiusValue(), 2.0);
    // validate returns the error text, so an empty string means accepted. With a minimum of 80, 79
    // is refused and 81 accepted; with 3, it is 2 and 4.
    QVERIFY(!constrained.radius()->validate(QString::number(minimum - 1), false).isEmpty());
    QVERIFY(constrained.radius()->validate(QString::number(minimum + 1), false).isEmpty());
    // 5001 exceeds both maxima that can apply here, 1000 and 5000.
    QVERIFY(!constrained.radius()->validate(QStringLiteral("5001"), false).isEmpty());

    // The other circle keeps the limits of the file.
    QCOMPARE(other.radius()->metaData()->rawMin().toDouble(), 0.1);
    // 1 and 5001 are both refused by the constrained circle. Were the metadata shared between
    // circles, they would be refused here too.
    QVERIFY(other.radius()->validate(QStringLiteral("1"), false).isEmpty());
    QVERIFY(other.radius()->validate(QStringLiteral("5001"), false).isEmpty());
}

void MapCircleTest::vertices()
{
    OrvMapCircle circle(QGeoCoordinate(47, 8), 10);
    // Cleared first, so that the flag checked after appending can only come from appendVertices.
    circle.setDirty(false);
    QSignalSpy count(&circle, &OrvMapCircle::countChanged);
    QSignalSpy reset(circle.circlesModel(), &QAbstractItemModel::modelReset);

    const QList<QGeoCoordinate> coordinates = { QGeoCoordinate(47, 8), QGeoCoordinate(47.1, 8), QGeoCoordinate(47.1, 8.1) };
    circle.appendVertices(coordinates);
    QCOMPARE(circle.count(), 3);
    QCOMPARE(circle.coordinates().count(), 3);
    QCOMPARE(circle.coordinates().at(2).value<QGeoCoordinate>(), coordinates[2]);
    QCOMPARE(circle.circlesModel()->value<OrvQGeoCoordinate*>(1)->coordinate(), coordinates[1]);
    QCOMPARE(circle.circlesModel()->value<OrvQGeoCoordinate*>(1)->parent(), &circle);
    QVERIFY(!count.isEmpty());
    // One reset for three vertices: the list goes into the model as a batch, and attached views
    // rebuild once.
    QCOMPARE(reset.count(), 1);
    QVERIFY(circle.dirty());

    // A QPointer turns null when its object is destroyed, which shows whether clear() frees the
    // vertex.
    QPointer<QObject> vertex = circle.circlesModel()->get(0);
    circle.setDirty(false);
    circle.clear();
    QCOMPARE(circle.count(), 0);
    QVERIFY(circle.coordinates().isEmpty());
    QVERIFY(circle.dirty());
    // An object released with deleteLater lives until its deferred delete event is handled. No
    // event loop runs here, so the events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(vertex.isNull());

    // A copy takes the circle, not its vertices.
    circle.appendVertices(coordinates);
    OrvMapCircle copy(circle);
    QCOMPARE(copy.count(), 0);
    QCOMPARE(copy.radiusValue(), 10.0);
}

// Assigning moves the centre and radius over; the target keeps its own display flags
// and vertices. A copy is a new circle shown as the original was.
void MapCircleTest::assignmentTakesTheShapeOnly()
{
    // The two flags are showRotation and clockwiseRotation. The source has both the other way
    // round, and interactive differs as well, so a flag carried over by the assignment would be
    // noticed.
    OrvMapCircle target(QGeoCoordinate(46, 7), 20, false, true);
    target.setInteractive(true);
    target.appendVertices({ QGeoCoordinate(46, 7), QGeoCoordinate(46.1, 7) });
    target.setDirty(false);
    const OrvMapCircle source(QGeoCoordinate(47, 8), 35, true, false);

    // The spies are attached before the assignment, so a flag that changed and changed back would
    // still be counted.
    QSignalSpy rotation(&target, &OrvMapCircle::showRotationChanged);
    QSignalSpy direction(&target, &OrvMapCircle::clockwiseRotationChanged);
    QSignalSpy interactive(&target, &OrvMapCircle::interactiveChanged);
    target = source;
    QCOMPARE(target.center(), QGeoCoordinate(47, 8));
    QCOMPARE(target.radiusValue(), 35.0);
    QVERIFY(target.dirty());
    QVERIFY(!target.showRotation());
    QVERIFY(target.clockwiseRotation());
    QVERIFY(target.interactive());
    QCOMPARE(target.count(), 2);
    QCOMPARE(rotation.count(), 0);
    QCOMPARE(direction.count(), 0);
    QCOMPARE(interactive.count(), 0);

    const OrvMapCircle copy(source);
    QCOMPARE(copy.center(), QGeoCoordinate(47, 8));
    QCOMPARE(copy.radiusValue(), 35.0);
    QVERIFY(copy.showRotation());
    QVERIFY(!copy.clockwiseRotation());
    QVERIFY(!copy.interactive());
    QVERIFY(!copy.dirty());
}

void MapCircleTest::jsonRoundTrip()
{
    // The centre has an altitude of 400, yet the saved array holds two numbers: latitude and
    // longitude.
    OrvMapCircle circle(QGeoCoordinate(47.25, 8.5, 400), 42.5, true, false);
    QJsonObject json;
    circle.saveToJson(json);
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared byte
    // for byte.
    QCOMPARE(QJsonDocument(json).toJson(QJsonDocument::Compact),
             QByteArray("{\"circle\":{\"center\":[47.25,8.5],\"radius\":42.5}}"));

    // Starts with other values and with the rotation shown counter-clockwise. Loading replaces
    // centre and radius and also puts the flags, which the JSON does not hold, to hidden and
    // clockwise.
    OrvMapCircle back(QGeoCoordinate(1, 1), 1, true, false);
    QString error;
    QVERIFY2(back.loadFromJson(json, error), qPrintable(error));
    QCOMPARE(back.center(), QGeoCoordinate(47.25, 8.5));
    QCOMPARE(back.radiusValue(), 42.5);
    QVERIFY(!back.showRotation());
    QVERIFY(back.clockwiseRotation());
    QVERIFY(!back.dirty());
}

void MapCircleTest::badJsonLeavesTheCircle_data()
{
    QTest::addColumn<QByteArray>("json");
    // A fragment that the error text must contain, not the whole message.
    QTest::addColumn<QString>("error");
    QTest::newRow("centre with altitude") << QByteArray("{\"circle\":{\"center\":[47,8,100],\"radius\":5}}")
                                          << "Coordinate array must contain 2 values";
    QTest::newRow("radius as text") << QByteArray("{\"circle\":{\"center\":[47,8],\"radius\":\"5\"}}") << "radius";
    QTest::newRow("no circle") << QByteArray("{}") << "circle";
}

void MapCircleTest::badJsonLeavesTheCircle()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    OrvMapCircle circle(QGeoCoordinate(46, 7), 30, true, false);
    circle.setDirty(false);
    QString errorString;
    QVERIFY(!circle.loadFromJson(QJsonDocument::fromJson(json).object(), errorString));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // In the row with the radius as text the centre is valid. It must still not be applied:
    // everything is checked before anything is set.
    QCOMPARE(circle.center(), QGeoCoordinate(46, 7));
    QCOMPARE(circle.radiusValue(), 30.0);
    // A successful load hides the rotation, so finding it shown proves that a refused load leaves
    // the flags alone too.
    QVERIFY(circle.showRotation());
    QVERIFY(!circle.dirty());
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(MapCircleTest)
#include "tst_MapCircle.moc"
