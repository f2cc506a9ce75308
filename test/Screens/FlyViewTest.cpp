#include "Vehicle/VehicleTestSupport.h"

#include "ScreensTestSupport.h"

// The fly view follows the active vehicle: a notice without one, the
// instrument panel with one, its instruments and values bound to the vehicle's
// facts in the user's units.
class FlyViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noVehicleShowsNotice();
    void vehicleShowsInstruments();

private:
    Vehicle* connectVehicle(FakeVehicle& fake);

    ScreensEnvironment* _env = nullptr;
    VehicleFixture*     _fixture = nullptr;
    RecordingEngine*    _engine = nullptr;
    QObject*            _view = nullptr;
};

void FlyViewTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("FlyViewTest"));
}

void FlyViewTest::init()
{
    _fixture = new VehicleFixture;
    ScreensGlobal::links = &_fixture->linkManager;
    ScreensGlobal::vehicles = &_fixture->manager;
    _engine = new RecordingEngine;
    QString error;
    _view = _engine->create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyView.qml")), &error);
    QVERIFY2(_view, qPrintable(error));
}

void FlyViewTest::cleanup()
{
    delete _view;
    _view = nullptr;
    const QStringList messages = _engine->messages;
    delete _engine;
    _engine = nullptr;
    ScreensGlobal::links = nullptr;
    ScreensGlobal::vehicles = nullptr;
    delete _fixture;
    _fixture = nullptr;
    QCOMPARE(messages, QStringList());
}

Vehicle* FlyViewTest::connectVehicle(FakeVehicle& fake)
{
    if (!_fixture->connectVehicle(fake, QStringLiteral("Vehicle link"))) {
        return nullptr;
    }
    fake.startHeartbeats(100);
    Vehicle* vehicle = _fixture->waitForVehicle(fake.systemId());
    WAIT_UNTIL(_fixture->manager.activeVehicle() == vehicle, 5000);
    return vehicle;
}

void FlyViewTest::noVehicleShowsNotice()
{
    QVERIFY(findNamed(_view, QStringLiteral("noVehicleNotice"))->property("visible").toBool());
    QVERIFY(!findNamed(_view, QStringLiteral("instrumentPanel"))->property("visible").toBool());
}

void FlyViewTest::vehicleShowsInstruments()
{
    FakeVehicle fake(1, 1);
    Vehicle* vehicle = connectVehicle(fake);
    QVERIFY(vehicle);
    QTRY_VERIFY(findNamed(_view, QStringLiteral("instrumentPanel"))->property("visible").toBool());
    QVERIFY(!findNamed(_view, QStringLiteral("noVehicleNotice"))->property("visible").toBool());

    QObject* attitude = findNamed(_view, QStringLiteral("attitudeIndicator"));
    QObject* compass = findNamed(_view, QStringLiteral("compassDial"));
    QObject* heading = findNamed(compass, QStringLiteral("headingText"));
    QVERIFY(attitude && compass && heading);

    // Values the vehicle has sent move the instruments.
    vehicle->roll()->setRawValue(12.5);
    vehicle->pitch()->setRawValue(-4.0);
    vehicle->heading()->setRawValue(7.0);
    QTRY_VERIFY(attitude->property("valid").toBool());
    QCOMPARE(attitude->property("roll").toDouble(), 12.5);
    QCOMPARE(attitude->property("pitch").toDouble(), -4.0);
    QVERIFY(compass->property("valid").toBool());
    QCOMPARE(heading->property("text").toString(), QString::fromUtf8("007°"));

    // Each value shows the fact's text in the fact's (user-chosen) units.
    vehicle->altitudeRelative()->setRawValue(25.0);
    QObject* altitude = findNamed(_view, QStringLiteral("value_altitudeRelative"));
    QVERIFY(altitude);
    Fact* fact = vehicle->altitudeRelative();
    QTRY_COMPARE(altitude->property("text").toString(),
                 fact->property("enumOrValueString").toString() + (fact->cookedUnits().isEmpty() ? QString() : QStringLiteral(" ") + fact->cookedUnits()));
    fake.stopHeartbeats();
}

QTEST_MAIN(FlyViewTest)
#include "FlyViewTest.moc"
