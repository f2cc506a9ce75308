#include "VehicleScreen.h"

#include "UnitsSettings.h"

#include <QScopeGuard>

// The fly view follows the active vehicle: a notice without one, the
// instrument panel with one, its instruments and values fed by the vehicle's
// facts (through its compass adapter) in the user's units.
class FlyViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noVehicleShowsNotice();
    void vehicleShowsInstruments_data();
    void vehicleShowsInstruments();
    void horizonStillForAttitudeWobble_data();
    void horizonStillForAttitudeWobble();

private:
    Vehicle* connectVehicle(FakeVehicle& fake);

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
};

void FlyViewTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("FlyViewTest"));
    // The program's settings, whose units the vehicle's facts show in.
    ScreensGlobal::settings = makeSettingsManager();
}

void FlyViewTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
}

void FlyViewTest::init()
{
    const QString error = _screen.open(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyView.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void FlyViewTest::cleanup()
{
    QCOMPARE(_screen.close(), QStringList());
}

Vehicle* FlyViewTest::connectVehicle(FakeVehicle& fake)
{
    if (!_screen.fixture->connectVehicle(fake, QStringLiteral("Vehicle link"))) {
        return nullptr;
    }
    fake.startHeartbeats(100);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(fake.systemId());
    WAIT_UNTIL(_screen.fixture->manager.activeVehicle() == vehicle, 5000);
    return vehicle;
}

void FlyViewTest::noVehicleShowsNotice()
{
    QVERIFY(findNamed(_screen.item, QStringLiteral("noVehicleNotice"))->property("visible").toBool());
    QVERIFY(!findNamed(_screen.item, QStringLiteral("instrumentPanel"))->property("visible").toBool());
}

void FlyViewTest::vehicleShowsInstruments_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("distanceText");
    // 12.34 m flown, to the fact's one decimal place: 12.3 m, or 40.486 ft.
    QTest::newRow("metres") << int(UnitsSettings::HorizontalDistanceUnitsMeters) << QStringLiteral("12.3 m");
    QTest::newRow("feet") << int(UnitsSettings::HorizontalDistanceUnitsFeet) << QStringLiteral("40.5 ft");
}

void FlyViewTest::vehicleShowsInstruments()
{
    QFETCH(int, units);
    QFETCH(QString, distanceText);
    // The user's distance units, chosen before the vehicle's facts are made.
    Fact* unitsFact = ScreensGlobal::settings->unitsSettings()->horizontalDistanceUnits();
    const QVariant unitsBefore = unitsFact->rawValue();
    unitsFact->setRawValue(units);
    const auto restoreUnits = qScopeGuard([&]() { unitsFact->setRawValue(unitsBefore); });
    FakeVehicle fake(1, 1);
    Vehicle* vehicle = connectVehicle(fake);
    QVERIFY(vehicle);
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("instrumentPanel"))->property("visible").toBool());
    QVERIFY(!findNamed(_screen.item, QStringLiteral("noVehicleNotice"))->property("visible").toBool());

    QObject* attitude = findNamed(_screen.item, QStringLiteral("attitudeIndicator"));
    QObject* compass = findNamed(_screen.item, QStringLiteral("compassDial"));
    QObject* heading = findNamed(compass, QStringLiteral("headingText"));
    QVERIFY(attitude && compass && heading);

    // Values the vehicle has sent move the instruments.
    vehicle->roll()->setRawValue(12.5);
    vehicle->pitch()->setRawValue(-4.0);
    vehicle->heading()->setRawValue(7.0);
    // They reach the screen with the vehicle's next batch of changes.
    QTRY_VERIFY(attitude->property("valid").toBool());
    QTRY_COMPARE(attitude->property("roll").toDouble(), 12.5);
    QCOMPARE(attitude->property("pitch").toDouble(), -4.0);
    QVERIFY(compass->property("valid").toBool());
    QCOMPARE(heading->property("text").toString(), QString::fromUtf8("007°"));

    // Each value shows in the fact's (user-chosen) units; the compass's values as its
    // adapter rounds them, an altitude above 10 in whole units.
    vehicle->altitudeRelative()->setRawValue(25.7);
    QObject* altitude = findNamed(_screen.item, QStringLiteral("value_altitudeRelative"));
    QVERIFY(altitude);
    Fact* fact = vehicle->altitudeRelative();
    QTRY_COMPARE(altitude->property("text").toString(),
                 QStringLiteral("25") + (fact->cookedUnits().isEmpty() ? QString() : QStringLiteral(" ") + fact->cookedUnits()));
    // The flight distance is no compass value: the fact's own text, in the user's units.
    vehicle->flightDistance()->setRawValue(12.34);
    QObject* distance = findNamed(_screen.item, QStringLiteral("value_flightDistance"));
    QVERIFY(distance);
    QTRY_COMPARE(distance->property("text").toString(), distanceText);
    fake.stopHeartbeats();
}

void FlyViewTest::horizonStillForAttitudeWobble_data()
{
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<double>("shownRoll");
    QTest::addColumn<double>("shownPitch");
    // From 12.5 degrees of roll and -4 of pitch. A quarter of a degree turns the horizon by
    // half a pixel at the 160-pixel frame's corner and moves it by half a pixel. The
    // instrument shows tenths of a degree, the rest dropped.
    QTest::newRow("roll wobble") << 12.53 << -4.0 << false << 12.5 << -4.0;
    QTest::newRow("pitch wobble") << 12.5 << -4.1 << false << 12.5 << -4.1;
    QTest::newRow("both wobble") << 12.4 << -3.9 << false << 12.4 << -3.9;
    QTest::newRow("roll a degree") << 13.5 << -4.0 << true << 13.5 << -4.0;
    QTest::newRow("pitch a degree") << 12.5 << -3.0 << true << 12.5 << -3.0;
}

// The attitude of a vehicle standing still wobbles by hundredths of a degree: the horizon
// stays where it is for that, and moves for a change one could see.
void FlyViewTest::horizonStillForAttitudeWobble()
{
    QFETCH(double, roll);
    QFETCH(double, pitch);
    QFETCH(bool, moves);
    QFETCH(double, shownRoll);
    QFETCH(double, shownPitch);
    FakeVehicle fake(1, 1);
    Vehicle* vehicle = connectVehicle(fake);
    QVERIFY(vehicle);
    QObject* attitude = findNamed(_screen.item, QStringLiteral("attitudeIndicator"));
    QObject* horizon = findNamed(attitude, QStringLiteral("horizon"));
    QObject* pitchShift = findNamed(attitude, QStringLiteral("horizonPitch"));
    QVERIFY(attitude && horizon && pitchShift);
    QCOMPARE(attitude->property("width").toDouble(), 160.0);
    // Pixels the horizon moves for a degree of pitch.
    const double perDegree = 80.0 / attitude->property("pitchRange").toDouble();

    vehicle->roll()->setRawValue(12.5);
    vehicle->pitch()->setRawValue(-4.0);
    QTRY_COMPARE(horizon->property("rotation").toDouble(), -12.5);
    QTRY_COMPARE(pitchShift->property("y").toDouble(), -4.0 * perDegree);

    QSignalSpy turned(horizon, SIGNAL(rotationChanged()));
    QSignalSpy shifted(pitchShift, SIGNAL(yChanged()));
    vehicle->roll()->setRawValue(roll);
    vehicle->pitch()->setRawValue(pitch);
    // The readings reach the instrument with the compass adapter's next batch, in tenths
    // of a degree (the rest dropped).
    QTRY_COMPARE(attitude->property("roll").toDouble(), shownRoll);
    QTRY_COMPARE(attitude->property("pitch").toDouble(), shownPitch);
    if (moves) {
        QCOMPARE(horizon->property("rotation").toDouble(), -shownRoll);
        QCOMPARE(pitchShift->property("y").toDouble(), shownPitch * perDegree);
    } else {
        QCOMPARE(turned.count(), 0);
        QCOMPARE(shifted.count(), 0);
        QCOMPARE(horizon->property("rotation").toDouble(), -12.5);
    }
    fake.stopHeartbeats();
}

QTEST_MAIN(FlyViewTest)
#include "FlyViewTest.moc"
