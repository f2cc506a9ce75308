// The traffic map items on real traffic objects: the aircraft's altitude label and
// icon, the vessel's opacity by the age of its report and its label, and the vessel
// popup's title rule and texts (navigational status, vessel type, speed, dimensions).

#include "ScreensTestSupport.h"

#include "ADSBVehicle.h"
#include "AISVehicle.h"

#include <QQmlComponent>
#include <QtTest>

#include <cmath>

namespace {
// Base report shared by the vessel tests, which then set only the fields they check. The MMSI
// comes back as "244123456" where no name or call sign can be shown, and the heading as "90.0°" in
// the popup. Fields not set here keep the values a fresh VehicleInfo has; popupTexts relies on
// that for its "0 sec ago".
AISVehicle::VehicleInfo vesselInfo()
{
    AISVehicle::VehicleInfo info;
    info.mmsi = 244123456;
    info.location = QGeoCoordinate(52.0, 4.0);
    info.heading = 90;
    return info;
}
} // namespace

// Qt Test runs initTestCase once before the tests and cleanupTestCase once after them. A slot
// ending in _data fills the table for the test of the same name, which then runs once per row.
class TrafficItemsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void altitudeLabel_data();
    void altitudeLabel();
    void vesselOpacityAndLabel_data();
    void vesselOpacityAndLabel();
    void popupTitle_data();
    void popupTitle();
    void popupTexts_data();
    void popupTexts();

private:
    // Returns an object the caller owns, or null after a warning with the QML error. Callers hold
    // it in a unique_ptr, so it is gone before the engine is.
    QObject* _create(const QString& file, const QVariantMap& properties);

    ScreensEnvironment* _env = nullptr;
    std::unique_ptr<RecordingEngine> _engine;
};

void TrafficItemsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("TrafficItemsTest"));
    ScreensGlobal::settings = makeSettingsManager();
    _engine = std::make_unique<RecordingEngine>();
}

void TrafficItemsTest::cleanupTestCase()
{
    // Teardown runs in the reverse order of initTestCase: the engine goes first, so no QML is left
    // running when the settings and the environment are deleted.
    _engine.reset();
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

QObject* TrafficItemsTest::_create(const QString& file, const QVariantMap& properties)
{
    QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/qml/FlightMap/") + file));
    // A qrc URL loads synchronously, so a component that is not ready here has failed and waiting
    // would not help.
    if (!component.isReady()) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // The properties are set before creation completes, so bindings see the altitude or vessel
    // from the start rather than a default.
    QObject* object = component.createWithInitialProperties(properties, _engine->rootContext());
    if (!object) {
        qWarning() << component.errorString();
    }
    return object;
}

void TrafficItemsTest::altitudeLabel_data()
{
    QTest::addColumn<double>("altitude");
    QTest::addColumn<QString>("text");
    // NaN and exactly zero both give "-". Other altitudes are rounded to whole metres, so 99.5
    // becomes "100 m", and negative ones keep their sign.
    QTest::newRow("NaN") << std::nan("") << "-";
    QTest::newRow("zero") << 0.0 << "-";
    QTest::newRow("metres") << 1524.4 << "1524 m";
    QTest::newRow("rounded up") << 99.5 << "100 m";
    QTest::newRow("below sea level") << -12.2 << "-12 m";
}

void TrafficItemsTest::altitudeLabel()
{
    QFETCH(double, altitude);
    QFETCH(QString, text);
    std::unique_ptr<QObject> item(_create(QStringLiteral("AdsbVehicleMapItem.qml"),
                                          { { "altitude", altitude }, { "coordinate", QVariant::fromValue(QGeoCoordinate(1, 2)) } }));
    QVERIFY(item);
    QCOMPARE(item->property("altitudeText").toString(), text);
    QVERIFY(item->property("visible").toBool());
    QQuickItem* icon = qobject_cast<QQuickItem*>(findNamed(item.get(), QStringLiteral("adsbIcon")));
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("/images/AwarenessAircraft.svg")));
    // The item is changed while it lives: the icon's binding is evaluated again within
    // setProperty, so the next check needs no wait.
    item->setProperty("alert", true);
    QVERIFY(icon->property("source").toUrl().toString().endsWith(QStringLiteral("/images/AlertAircraft.svg")));
    // Without a position the aircraft is not drawn.
    item->setProperty("coordinate", QVariant::fromValue(QGeoCoordinate()));
    QVERIFY(!item->property("visible").toBool());
}

void TrafficItemsTest::vesselOpacityAndLabel_data()
{
    QTest::addColumn<int>("tslc");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("label");
    QTest::newRow("fresh with call sign") << 0 << "PD1234" << 1.0 << "PD1234";
    // Together with the next row this pins the limit: a report 120 s old is still fully opaque,
    // one of 121 s is drawn at half opacity.
    QTest::newRow("120 s opaque") << 120 << "PD1234" << 1.0 << "PD1234";
    // The empty call sign also tests the second rule, the label falling back to the MMSI.
    QTest::newRow("121 s half") << 121 << "" << 0.5 << "244123456";
}

void TrafficItemsTest::vesselOpacityAndLabel()
{
    QFETCH(int, tslc);
    QFETCH(QString, callsign);
    QFETCH(double, opacity);
    QFETCH(QString, label);
    AISVehicle::VehicleInfo info = vesselInfo();
    info.tslc = uint16_t(tslc);
    info.callsign = callsign;
    // Declared before the item and therefore destroyed after it, so the item's bindings never
    // refer to a deleted vehicle.
    AISVehicle vessel(info, nullptr);
    std::unique_ptr<QObject> item(_create(QStringLiteral("AisVehicleMapItem.qml"),
                                          { { "aisVehicle", QVariant::fromValue(static_cast<QObject*>(&vessel)) } }));
    QVERIFY(item);
    QCOMPARE(item->property("opacity").toDouble(), opacity);
    QCOMPARE(item->property("labelText").toString(), label);
    QCOMPARE(item->property("coordinate").value<QGeoCoordinate>(), QGeoCoordinate(52.0, 4.0));
}

void TrafficItemsTest::popupTitle_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("title");
    // The name wins over the call sign, and the MMSI is used when neither flag is set.
    QTest::newRow("name and call sign") << int(AIS_FLAGS_VALID_NAME | AIS_FLAGS_VALID_CALLSIGN) << "NORDIC STAR";
    QTest::newRow("call sign only") << int(AIS_FLAGS_VALID_CALLSIGN) << "PD1234";
    QTest::newRow("neither") << 0 << "244123456";
}

void TrafficItemsTest::popupTitle()
{
    QFETCH(int, flags);
    QFETCH(QString, title);
    AISVehicle::VehicleInfo info = vesselInfo();
    info.flags = uint16_t(flags);
    // Both texts are filled in whatever the flags say, so a row without a flag proves that the
    // flag decides and not an empty string.
    info.name = QStringLiteral("NORDIC STAR");
    info.callsign = QStringLiteral("PD1234");
    AISVehicle vessel(info, nullptr);
    std::unique_ptr<QObject> popup(_create(QStringLiteral("AisInfoPopup.qml"),
                                           { { "aisVehicle", QVariant::fromValue(static_cast<QObject*>(&vessel)) } }));
    QVERIFY(popup);
    QCOMPARE(popup->property("title").toString(), title);
    const QVariantList rows = popup->property("rows").toList();
    // Rows are found by position here and in popupTexts, so adding or moving a row in the popup
    // means changing these indexes. Element 1 of a row is its value.
    QCOMPARE(rows.size(), 10);
    QCOMPARE(rows.at(1).toList().at(1).toString(), (flags & AIS_FLAGS_VALID_CALLSIGN) ? QStringLiteral("PD1234") : QStringLiteral("N/A"));
    QCOMPARE(rows.at(2).toList().at(1).toString(), (flags & AIS_FLAGS_VALID_NAME) ? QStringLiteral("NORDIC STAR") : QStringLiteral("N/A"));
}

void TrafficItemsTest::popupTexts_data()
{
    QTest::addColumn<int>("vesselType");
    QTest::addColumn<int>("navStatus");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<QString>("statusText");

    // Each row pairs a vessel type with an unrelated navigational status, so one table covers both
    // lookups.
    QTest::newRow("unknown type, under way") << 0 << 0 << "Unknown" << "Under way";
    QTest::newRow("reserved type") << 7 << 1 << "Reserved" << "At anchor";
    QTest::newRow("WIG base") << 20 << 2 << "WIG" << "Not under command";
    QTest::newRow("WIG 29") << 29 << 3 << "WIG (Reserved)" << "Restricted maneuverability";
    QTest::newRow("fishing") << 30 << 7 << "Fishing" << "Fishing";
    QTest::newRow("towing large") << 32 << 8 << "Towing (Large)" << "Under way sailing";
    QTest::newRow("HSC Haz A") << 41 << 9 << "HSC (Haz A)" << "Reserved (HSC)";
    QTest::newRow("HSC Haz D") << 44 << 10 << "HSC (Haz D)" << "Reserved (WIG)";
    QTest::newRow("HSC reserved") << 46 << 12 << "HSC (Reserved)" << "Reserved";
    QTest::newRow("HSC unknown") << 49 << 14 << "HSC (Unknown)" << "AIS-SART active";
    QTest::newRow("spare local") << 57 << 15 << "Spare - Local" << "Not defined";
    QTest::newRow("passenger") << 60 << 5 << "Passenger" << "Moored";
    QTest::newRow("cargo Haz B") << 72 << 6 << "Cargo (Haz B)" << "Aground";
    QTest::newRow("other unknown") << 99 << 4 << "Other Type (Unknown)" << "Constrained by draught";
    // Numbers beyond the named entries are shown as they are with "(Unknown)" added, unlike type
    // 99, which still has a name.
    QTest::newRow("out of table") << 120 << 16 << "120 (Unknown)" << "16 (Unknown)";
}

void TrafficItemsTest::popupTexts()
{
    QFETCH(int, vesselType);
    QFETCH(int, navStatus);
    QFETCH(QString, typeText);
    QFETCH(QString, statusText);

    AISVehicle::VehicleInfo info = vesselInfo();
    info.vesselType = uint8_t(vesselType);
    info.navigationalStatus = uint8_t(navStatus);
    // In metres per second: 5.14 × 1.944 is about 9.99, shown as "10.0 kts" with one decimal. The
    // course 123.456 likewise becomes "123.5°".
    info.velocity = 5.14;
    info.cog = 123.456;
    info.flags = AIS_FLAGS_VALID_DIMENSIONS | AIS_FLAGS_VALID_VELOCITY | AIS_FLAGS_VALID_COG;
    info.dimensionBow = 0;
    info.dimensionStern = 0;
    // A width that is not zero, so the "N/A" expected below can't come from a check that all
    // dimensions are zero.
    info.dimensionPort = 4;
    AISVehicle vessel(info, nullptr);
    std::unique_ptr<QObject> popup(_create(QStringLiteral("AisInfoPopup.qml"),
                                           { { "aisVehicle", QVariant::fromValue(static_cast<QObject*>(&vessel)) } }));
    QVERIFY(popup);
    const QVariantList rows = popup->property("rows").toList();
    auto value = [&rows](int row) { return rows.at(row).toList().at(1).toString(); };
    QCOMPARE(value(7), typeText);
    QCOMPARE(value(6), statusText);
    QCOMPARE(value(3), QStringLiteral("10.0 kts"));
    QCOMPARE(value(4), QString::fromUtf8("123.5°"));
    QCOMPARE(value(5), QString::fromUtf8("90.0°"));
    // The dimensions flag with bow and stern both 0: no dimensions.
    QCOMPARE(value(8), QStringLiteral("N/A"));
    QCOMPARE(value(9), QStringLiteral("0 sec ago"));
}

// Supplies main() with the application object the QML items need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TrafficItemsTest)
#include "TrafficItemsTest.moc"
