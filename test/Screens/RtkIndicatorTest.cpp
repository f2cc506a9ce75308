#include "VehicleScreen.h"

#include <QQuickWindow>

#include "NtripManager.h"
#include "OrvCorePlugin.h"

// The tool bar's RTK indicator as an operator sees it, in the bar as the core plugin's
// indicator list puts it there: hidden without corrections, the base receiver's survey-in and its result from the
// application's RTK fact group, the NTRIP stream of the active vehicle from the
// real NTRIP manager (the "ntripManager" context object), and the details
// popup opened with the mouse, with pictures.
class RtkIndicatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void hiddenWithoutCorrections();
    void surveyInThenBaseReady();
    void ntripOfTheActiveVehicle();

private:
    QString text(const QString& name) const;
    void openDetails();
    void picture(const QString& name);

    ScreensEnvironment* _env = nullptr;
    OrvCorePlugin* _plugin = nullptr;
    VehicleScreen _screen;
    GPSRTKFactGroup* _rtk = nullptr;
    NtripManager* _ntrip = nullptr;
    QQuickWindow* _window = nullptr;
};

void RtkIndicatorTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("RtkIndicatorTest"));
    ScreensGlobal::settings = makeSettingsManager();
    _plugin = new OrvCorePlugin(nullptr, nullptr);
    ScreensGlobal::plugin = _plugin;
}

void RtkIndicatorTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    ScreensGlobal::plugin = nullptr;
    delete _plugin;
    delete _env;
}

void RtkIndicatorTest::init()
{
    _rtk = new GPSRTKFactGroup();
    ScreensGlobal::rtk = _rtk;
    _screen.openFixture();
    _ntrip = new NtripManager();
    _screen.engine = new RecordingEngine;
    _screen.engine->rootContext()->setContextProperty(QStringLiteral("ntripManager"), _ntrip);
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/toolbar/ToolBarIndicators.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto* bar = qobject_cast<QQuickItem*>(_screen.item);
    QVERIFY(bar);
    _window = new QQuickWindow;
    _window->resize(900, 320);
    bar->setParentItem(_window->contentItem());
    bar->setPosition(QPointF(10, 10));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void RtkIndicatorTest::cleanup()
{
    auto* bar = qobject_cast<QQuickItem*>(_screen.item);
    if (bar) {
        bar->setParentItem(nullptr);
    }
    delete _window;
    _window = nullptr;
    delete _screen.item;
    _screen.item = nullptr;
    _ntrip->shutdown();
    const QStringList messages = _screen.close();
    delete _ntrip;
    _ntrip = nullptr;
    ScreensGlobal::rtk = nullptr;
    delete _rtk;
    _rtk = nullptr;
    QCOMPARE(messages, QStringList());
}

QString RtkIndicatorTest::text(const QString& name) const
{
    QObject* item = findNamed(_screen.item, name);
    if (!item) {
        // The popup's contents live in the window's overlay.
        item = findNamed(_window->contentItem(), name);
    }
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

void RtkIndicatorTest::openDetails()
{
    auto* area = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("gpsRtkIndicatorArea")));
    QVERIFY(area);
    QTest::qWait(50);
    clickItem(_window, area);
    QObject* popup = findNamed(_screen.item, QStringLiteral("gpsRtkDetails"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
}

void RtkIndicatorTest::picture(const QString& name)
{
    QTest::qWait(100);
    const QImage shot = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR),
                                           QStringLiteral("rtkIndicator-%1").arg(name));
    QVERIFY(!shot.isNull());
    // The details are drawn below the bar: that part is not one flat colour.
    const int colours = coloursIn(shot, QRectF(0, 80, shot.width(), shot.height() - 80), 3);
    QVERIFY2(colours > 3, qPrintable(QString::number(colours)));
}

void RtkIndicatorTest::hiddenWithoutCorrections()
{
    QObject* indicator = findNamed(_screen.item, QStringLiteral("gpsRtkIndicator"));
    QVERIFY(indicator);
    QVERIFY(!indicator->property("visible").toBool());
    // A receiver that reports satellites but is not connected is still no base.
    _rtk->numSatellites()->setRawValue(7);
    QTest::qWait(50);
    QVERIFY(!indicator->property("visible").toBool());
}

void RtkIndicatorTest::surveyInThenBaseReady()
{
    QObject* indicator = findNamed(_screen.item, QStringLiteral("gpsRtkIndicator"));
    QVERIFY(indicator);
    // As the application relays the base receiver's reports.
    _rtk->connected()->setRawValue(true);
    _rtk->active()->setRawValue(true);
    _rtk->valid()->setRawValue(false);
    _rtk->currentDuration()->setRawValue(42);
    _rtk->currentAccuracy()->setRawValue(1.75);
    _rtk->numSatellites()->setRawValue(9);
    QTRY_VERIFY(indicator->property("visible").toBool());
    QObject* value = findNamed(indicator, QStringLiteral("indicatorValue"));
    QVERIFY(value);
    QTRY_COMPARE(value->property("text").toString(), QStringLiteral("Survey-in 1.8 m"));

    openDetails();
    QTRY_COMPARE(text(QStringLiteral("rtkBaseStatus")), QStringLiteral("Survey-in in progress"));
    QTRY_COMPARE(text(QStringLiteral("rtkDuration")), QStringLiteral("42 s"));
    QTRY_COMPARE(text(QStringLiteral("rtkAccuracy")), QStringLiteral("1.8 m"));
    QTRY_COMPARE(text(QStringLiteral("rtkSatellites")), QStringLiteral("9"));
    QTRY_COMPARE(text(QStringLiteral("rtkNtripStatus")), QStringLiteral("No active vehicle"));
    picture(QStringLiteral("surveyIn"));

    // The survey-in ends with a valid position.
    _rtk->active()->setRawValue(false);
    _rtk->valid()->setRawValue(true);
    _rtk->currentAccuracy()->setRawValue(0.5);
    _rtk->currentLatitude()->setRawValue(47.3977419);
    _rtk->currentLongitude()->setRawValue(8.5455938);
    QTRY_COMPARE(value->property("text").toString(), QStringLiteral("Base ready"));
    QTRY_COMPARE(text(QStringLiteral("rtkBaseStatus")), QStringLiteral("Position valid"));
    QTRY_COMPARE(text(QStringLiteral("rtkPosition")), QStringLiteral("47.3977419, 8.5455938"));
    picture(QStringLiteral("baseReady"));

    // The receiver goes away.
    _rtk->connected()->setRawValue(false);
    QTRY_VERIFY(!indicator->property("visible").toBool());
}

void RtkIndicatorTest::ntripOfTheActiveVehicle()
{
    FakeVehicle vehicle(1, 1);
    QVERIFY(_screen.fixture->connectVehicle(vehicle, QStringLiteral("Vehicle link")));
    vehicle.startHeartbeats(100);
    Vehicle* active = _screen.fixture->waitForVehicle(1);
    QVERIFY(active);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), active);

    // Until the vehicle's NTRIP app says otherwise the manager's configuration
    // has the vehicle fetch its corrections: nothing on the bar, and the details
    // (opened while a base receiver shows the indicator) say so.
    QObject* indicator = findNamed(_screen.item, QStringLiteral("gpsRtkIndicator"));
    QVERIFY(indicator);
    QTest::qWait(200);
    QVERIFY(!indicator->property("visible").toBool());
    _rtk->connected()->setRawValue(true);
    QTRY_VERIFY(indicator->property("visible").toBool());
    openDetails();
    QTRY_COMPARE(text(QStringLiteral("rtkBaseStatus")), QStringLiteral("Connected"));
    QTRY_COMPARE(text(QStringLiteral("rtkNtripStatus")), QStringLiteral("Fetched by the vehicle"));
    vehicle.stopHeartbeats();
}

QTEST_MAIN(RtkIndicatorTest)
#include "RtkIndicatorTest.moc"
