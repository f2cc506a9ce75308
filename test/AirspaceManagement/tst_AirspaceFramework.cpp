// The airspace framework's own behaviour: advisory type names, the flight list model
// (look-ups, removal, clearing, newest-first order), the flight plan's dirty flag, the
// manager's visibility flag, and the restriction records' shape changes.

#include <QSignalSpy>
#include <QtTest>

#include "AirspaceAdvisoryProvider.h"
#include "AirspaceFlightPlanProvider.h"
#include "AirspaceRestriction.h"
#include "TarvexonAirspaceFlightPlanManager.h"
#include "TarvexonAirspaceManager.h"

namespace {

// Only type() carries data here; the other overrides return fixed or empty values, so what the
// inherited typeStr() yields in the test can depend on nothing else.
class Advisory : public AirspaceAdvisory
{
public:
    explicit Advisory(int type) : _type(type) {}
    QString id() override { return QString(); }
    QString name() override { return QString(); }
    // The plain int is cast back to the enum so that a row can also pass a combination of types
    // that is no single enumerator.
    AdvisoryType type() override { return static_cast<AdvisoryType>(_type); }
    QGeoCoordinate coordinates() override { return QGeoCoordinate(); }
    double radius() override { return 0.0; }
    AirspaceAdvisoryProvider::AdvisoryColor color() override { return AirspaceAdvisoryProvider::Green; }

private:
    int _type;
};

// Flight with just an id and a start time, the two things the model tests look up and sort by. It
// is created without a parent; the model it is appended to disposes of it.
class Flight : public AirspaceFlightInfo
{
public:
    Flight(QString id, QDateTime start) : _id(std::move(id)), _start(std::move(start)) {}
    QString flightID() override { return _id; }
    QString flightPlanID() override { return _id + QStringLiteral("-plan"); }
    QString createdTime() override { return QString(); }
    QString startTime() override { return _start.toString(); }
    QDateTime qStartTime() override { return _start; }
    QString endTime() override { return QString(); }
    QGeoCoordinate takeOff() override { return QGeoCoordinate(); }
    QVariantList boundingBox() override { return {}; }
    bool active() override { return false; }

private:
    QString _id;
    QDateTime _start;
};

} // namespace

// Qt Test runs the private slots in the order declared here and pairs advisoryTypeNames_data()
// with advisoryTypeNames(), which runs once for each row. Each test builds its own objects, so
// none relies on another having run.
class AirspaceFrameworkTest : public QObject
{
    Q_OBJECT

private slots:
    void advisoryTypeNames_data();
    void advisoryTypeNames();
    void flightModel();
    void flightModelOrder();
    void flagsThatAlwaysOrNeverTell();
};

void AirspaceFrameworkTest::advisoryTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("invalid") << int(AirspaceAdvisory::Invalid) << "Custom";
    QTest::newRow("airport") << int(AirspaceAdvisory::Airport) << "Airport";
    QTest::newRow("controlled") << int(AirspaceAdvisory::Controlled_airspace) << "Controlled Airspace";
    QTest::newRow("special use") << int(AirspaceAdvisory::Special_use_airspace) << "Special Use Airspace";
    QTest::newRow("tfr") << int(AirspaceAdvisory::Tfr) << "TFR";
    QTest::newRow("wildfire") << int(AirspaceAdvisory::Wildfire) << "Wild Fire";
    QTest::newRow("power plant") << int(AirspaceAdvisory::Power_plant) << "Power Plant";
    QTest::newRow("emergency") << int(AirspaceAdvisory::Emergency) << "Emergency";
    // Two types joined with | match no single name and give "Unknown", whereas Invalid has a text
    // of its own, "Custom".
    QTest::newRow("two types") << int(AirspaceAdvisory::Airport | AirspaceAdvisory::School) << "Unknown";
}

void AirspaceFrameworkTest::advisoryTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    Advisory advisory(type);
    QCOMPARE(advisory.typeStr(), text);
}

void AirspaceFrameworkTest::flightModel()
{
    AirspaceFlightModel model;
    QSignalSpy count(&model, &AirspaceFlightModel::countChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // An empty model: nothing to clear, nothing told.
    model.clear();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(count.count(), 0);

    // A QPointer turns null when its object is destroyed, which is how the deletions are seen
    // below. Two entries share the id "A" to show which one a look-up or removal by id takes.
    QPointer<AirspaceFlightInfo> a = new Flight(QStringLiteral("A"), QDateTime());
    QPointer<AirspaceFlightInfo> b = new Flight(QStringLiteral("B"), QDateTime());
    QPointer<AirspaceFlightInfo> a2 = new Flight(QStringLiteral("A"), QDateTime());
    model.append(a);
    model.append(b);
    model.append(a2);
    QCOMPARE(model.count(), 3);
    QCOMPARE(count.count(), 3);
    QCOMPARE(model.get(-1), nullptr);
    // With three entries the last valid row is 2, so row 3 is the first one past the end.
    QCOMPARE(model.get(3), nullptr);
    QCOMPARE(model[1], b.data());
    // Rows 0 and 2 both have the id "A"; the look-up returns the first.
    QCOMPARE(model.findFlightID(QStringLiteral("A")), 0);
    QCOMPARE(model.findFlightID(QStringLiteral("none")), -1);
    // The call goes through the base class, where roleNames() is public, and still dispatches
    // virtually to the model's own version.
    QCOMPARE(static_cast<QAbstractItemModel&>(model).roleNames().value(Qt::UserRole + 1), QByteArray("flightEntry"));
    QCOMPARE(model.data(model.index(1), Qt::UserRole + 1).value<QObject*>(), b.data());
    QVERIFY(!model.data(model.index(1), Qt::DisplayRole).isValid());

    // Unknown rows and ids change nothing.
    model.remove(-1);
    model.remove(QStringLiteral("none"));
    QCOMPARE(count.count(), 3);
    // Removing an entry deletes it.
    model.remove(QStringLiteral("A"));
    // One entry goes for one call: of A, B, A the rows left are B and the second A. Removing every
    // match would leave 1.
    QCOMPARE(model.count(), 2);
    // Delivers pending deleteLater() requests at once. No event loop runs between these lines, so
    // an object deleted that way would otherwise still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    model.clear();
    QCOMPARE(model.count(), 0);
    // Counts the clear just above alone: clearing the empty model and removing single entries
    // caused no reset.
    QCOMPARE(reset.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!b && !a2);
}

void AirspaceFrameworkTest::flightModelOrder()
{
    AirspaceFlightModel model;
    const QDate day(2026, 12, 29);
    // Appended as 9, 10, 8 so that the expected 10, 9, 8 is neither the order of insertion nor its
    // reverse, and a sort that did nothing would fail.
    model.append(new Flight(QStringLiteral("nine"), QDateTime(day, QTime(9, 0))));
    model.append(new Flight(QStringLiteral("ten"), QDateTime(day, QTime(10, 0))));
    model.append(new Flight(QStringLiteral("eight"), QDateTime(day, QTime(8, 0))));
    // Created after the appends, so their signals are not counted; sorting moves entries without
    // changing how many there are.
    QSignalSpy count(&model, &AirspaceFlightModel::countChanged);
    model.sortStartFlight();
    QCOMPARE(model.get(0)->flightID(), QStringLiteral("ten"));
    QCOMPARE(model.get(1)->flightID(), QStringLiteral("nine"));
    QCOMPARE(model.get(2)->flightID(), QStringLiteral("eight"));
    QCOMPARE(count.count(), 0);
    model.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AirspaceFrameworkTest::flagsThatAlwaysOrNeverTell()
{
    // The map's visibility flag tells of every write, also of the value it has.
    TarvexonAirspaceManager manager(nullptr, nullptr);
    QSignalSpy visible(&manager, &AirspaceManager::airspaceVisibleChanged);
    manager.setAirspaceVisible(false);
    manager.setAirspaceVisible(false);
    // The second write repeats the first one's value, so a count of 2 shows that the setter does
    // not compare before it signals.
    QCOMPARE(visible.count(), 2);

    // The flight plan's dirty flag tells of changes only.
    TarvexonAirspaceFlightPlanManager plan;
    QSignalSpy dirty(&plan, &AirspaceFlightPlanProvider::dirtyChanged);
    plan.setDirty(false);
    // No signal here also shows that a new plan starts out not dirty; only the first of the two
    // writes of true below is a change.
    QCOMPARE(dirty.count(), 0);
    plan.setDirty(true);
    plan.setDirty(true);
    QCOMPARE(dirty.count(), 1);

    // A restriction's shape tells of every write, also of an equal shape.
    const QGeoPolygon square({ QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.0, 8.1), QGeoCoordinate(47.1, 8.1) });
    AirspacePolygonRestriction polygon(square, QStringLiteral("P"), QColor(255, 0, 0, 40), Qt::red, 1.0f, QString(),
                                       QString(), QString(), QString(), 0);
    // The alpha given in the fill colour, 40 of 255, must come through the constructor unchanged.
    QCOMPARE(polygon.color().alpha(), 40);
    QSignalSpy shape(&polygon, &AirspaceRestriction::shapeChanged);
    polygon.setPolygon(square);
    QCOMPARE(shape.count(), 1);
    AirspaceCircularRestriction circle(QGeoCircle(QGeoCoordinate(47.0, 8.0), 100.0), QStringLiteral("C"), Qt::red, Qt::red,
                                       1.0f, QString(), QString(), QString(), QString(), 0);
    QSignalSpy circleShape(&circle, &AirspaceRestriction::shapeChanged);
    // Writes back the circle just read from the object, so the shape is equal by construction and
    // the signal can only come from the write itself.
    circle.setCircle(circle.circle());
    QCOMPARE(circleShape.count(), 1);
}

QTEST_MAIN(AirspaceFrameworkTest)
#include "tst_AirspaceFramework.moc"
