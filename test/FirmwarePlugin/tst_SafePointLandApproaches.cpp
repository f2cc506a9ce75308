// The approaches of a VTOL vehicle's safe landing point: sector geometry, the area built
// from them, and reading them back from stored home land-approach items.

#include <QtTest>

#include <memory>

#include "MissionItem.h"
#include "SafePointLandApproaches.h"

class SafePointLandApproachesTest : public QObject
{
    Q_OBJECT

private slots:
    void radiiFromTheLoiterRadius();
    void emptyItemsGiveNoSectors();
    void sectorsFromStoredItems_data();
    void sectorsFromStoredItems();
    void loiterBeforeTheLandPointIsSkipped();
    void lastDescendHeightWins();
    void fuzzyDescendHeight();
    void areaDebugText();

private:
    static MissionItem* rallyPoint(const QGeoCoordinate& at);
    static MissionItem* loiter(const QGeoCoordinate& at);
    std::vector<std::unique_ptr<MissionItem>> _owned;
    QList<MissionItem*> _items(std::initializer_list<MissionItem*> items);
};

const QGeoCoordinate kLandPoint(47.3977, 8.5456, 488.0);

MissionItem* SafePointLandApproachesTest::rallyPoint(const QGeoCoordinate& at)
{
    return new MissionItem(0, MAV_CMD_NAV_RALLY_POINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, at.latitude(), at.longitude(), at.altitude(), false, false);
}

MissionItem* SafePointLandApproachesTest::loiter(const QGeoCoordinate& at)
{
    return new MissionItem(0, MAV_CMD_NAV_LOITER_TO_ALT, MAV_FRAME_GLOBAL, 0, 80, 0, 0, at.latitude(), at.longitude(), at.altitude(), false, false);
}

QList<MissionItem*> SafePointLandApproachesTest::_items(std::initializer_list<MissionItem*> items)
{
    QList<MissionItem*> list;
    for (MissionItem* item : items) {
        _owned.emplace_back(item);
        list << item;
    }
    return list;
}

void SafePointLandApproachesTest::radiiFromTheLoiterRadius()
{
    SafePointLandApproaches model;
    model.updateSafeAreaRadiusFromParameter(100);
    QCOMPARE(model.loiterRadius(), 100.0);
    QVERIFY(qAbs(model.safeAreaRadius() - 430.19) < 0.01);
    QVERIFY(qAbs(SafePointLandApproaches::centerToLoiterDistance(100) - 297.44) < 0.01);

    // Three clear sectors: one loiter point each, on its sector's middle line, at the
    // land point's altitude plus the descend height.
    model.setCenterCoordinate(kLandPoint);
    model.setFirstSectorOffsetDegrees(10);
    model.setSectorActive({ 0, 3, 7 });
    model.setDescendHeight(60);
    const SafePointLandArea area = model.getSafeArea();
    QCOMPARE(area.approaches.count(), 3);
    QCOMPARE(area.center, kLandPoint);
    QCOMPARE(area.descendHeightMsl, 548.0);
    QCOMPARE(area.firstSectorOffsetDegrees, 10.0);
    QCOMPARE(area.loiterRadius, 100.0);
    const double expectedAzimuths[] = { 32.5, 167.5, 347.5 };
    for (int i = 0; i < 3; i++) {
        const LandApproach& approach = area.approaches[i];
        QVERIFY(qAbs(kLandPoint.distanceTo(approach.loiterCoordinate) - 297.44) < 0.05);
        QVERIFY(qAbs(kLandPoint.azimuthTo(approach.loiterCoordinate) - expectedAzimuths[i]) < 0.01);
        QCOMPARE(approach.loiterCoordinate.altitude(), 548.0);
        QCOMPARE(approach.descendHeight, 60.0);
        QCOMPARE(approach.loiterRadius, 100.0);
    }
    QCOMPARE(area.approaches[1].sector, 3u);
}

void SafePointLandApproachesTest::emptyItemsGiveNoSectors()
{
    SafePointLandApproaches model;
    model.setSectorActive({ 1, 2 });
    model.setFirstSectorOffsetDegrees(5);
    model.setFromMissionItems({}, QGeoCoordinate());
    QCOMPARE(model.getNumClearSectors(), 0);
    QVERIFY(!model.centerCoordinate().isValid());
    QCOMPARE(model.firstSectorOffsetDegrees(), 0.0);
    QVERIFY(model.getSafeArea().approaches.isEmpty());

    // With a default centre and no stored items the home becomes the land point.
    model.setFromMissionItems({}, kLandPoint);
    QCOMPARE(model.centerCoordinate(), kLandPoint);
    QCOMPARE(model.getNumClearSectors(), 0);
}

void SafePointLandApproachesTest::sectorsFromStoredItems_data()
{
    QTest::addColumn<QList<double>>("azimuths");
    QTest::addColumn<QList<unsigned>>("sectors");
    QTest::addColumn<double>("offset");
    QTest::newRow("one at 100°") << QList<double> { 100 } << QList<unsigned> { 2 } << -12.5;
    QTest::newRow("359.9° then 10°, both sector 7") << QList<double> { 359.9, 10 } << QList<unsigned> { 7, 7 } << 22.4;
    QTest::newRow("three around") << QList<double> { 22.5, 112.5, 292.5 } << QList<unsigned> { 0, 2, 6 } << 0.0;
}

void SafePointLandApproachesTest::sectorsFromStoredItems()
{
    QFETCH(QList<double>, azimuths);
    QFETCH(QList<unsigned>, sectors);
    QFETCH(double, offset);
    QList<MissionItem*> items = _items({ rallyPoint(kLandPoint) });
    for (double azimuth : azimuths) {
        QGeoCoordinate at = kLandPoint.atDistanceAndAzimuth(297.44, azimuth);
        at.setAltitude(kLandPoint.altitude() + 50);
        items << _items({ loiter(at) });
    }
    SafePointLandApproaches model;
    model.updateSafeAreaRadiusFromParameter(100);
    model.setFromMissionItems(items, QGeoCoordinate());

    QCOMPARE(model.centerCoordinate(), kLandPoint);
    QCOMPARE(QList<unsigned>(model.clearSectors().begin(), model.clearSectors().end()), sectors);
    QVERIFY2(qAbs(model.firstSectorOffsetDegrees() - offset) < 1e-6, qPrintable(QString::number(model.firstSectorOffsetDegrees())));
    QVERIFY(qAbs(model.descendHeight() - 50) < 1e-6);

    // Built again, the first approach lies where it was stored.
    const SafePointLandArea area = model.getSafeArea();
    QCOMPARE(area.approaches.count(), azimuths.count());
    QVERIFY(qAbs(kLandPoint.azimuthTo(area.approaches[0].loiterCoordinate) - azimuths[0]) < 0.01);
}

void SafePointLandApproachesTest::loiterBeforeTheLandPointIsSkipped()
{
    const QGeoCoordinate east = kLandPoint.atDistanceAndAzimuth(300, 90);
    const QGeoCoordinate south = kLandPoint.atDistanceAndAzimuth(300, 180);
    SafePointLandApproaches model;
    model.setFromMissionItems(_items({ loiter(east), rallyPoint(kLandPoint), loiter(south) }), QGeoCoordinate());
    QCOMPARE(model.getNumClearSectors(), 1);
    QCOMPARE(model.clearSectors().front(), 4u);     // 180° opens sector 4, turned by -22.5°
    QVERIFY(qAbs(model.firstSectorOffsetDegrees() + 22.5) < 1e-6);
}

void SafePointLandApproachesTest::lastDescendHeightWins()
{
    QGeoCoordinate first = kLandPoint.atDistanceAndAzimuth(300, 45);
    first.setAltitude(kLandPoint.altitude() + 50);
    QGeoCoordinate second = kLandPoint.atDistanceAndAzimuth(300, 225);
    second.setAltitude(kLandPoint.altitude() + 70);
    SafePointLandApproaches model;
    model.updateSafeAreaRadiusFromParameter(100);
    model.setFromMissionItems(_items({ rallyPoint(kLandPoint), loiter(first), loiter(second) }), QGeoCoordinate());
    QVERIFY(qAbs(model.descendHeight() - 70) < 1e-6);
    for (const LandApproach& approach : model.getSafeArea().approaches) {
        QVERIFY(qAbs(approach.loiterCoordinate.altitude() - (kLandPoint.altitude() + 70)) < 1e-6);
    }
}

void SafePointLandApproachesTest::fuzzyDescendHeight()
{
    SafePointLandApproaches model;
    model.setDescendHeight(40);
    model.setDescendHeight(40 * (1 + 1e-13));
    QCOMPARE(model.descendHeight(), 40.0);
    model.setDescendHeight(40.5);
    QCOMPARE(model.descendHeight(), 40.5);
}

void SafePointLandApproachesTest::areaDebugText()
{
    SafePointLandApproaches model;
    model.setCenterCoordinate(kLandPoint);
    QString text;
    QDebug(&text) << model.getSafeArea();
    QVERIFY2(text.contains(QStringLiteral("SafePointLandArea(")) && text.contains(QStringLiteral("no sectors")), qPrintable(text));
    model.updateSafeAreaRadiusFromParameter(80);
    model.setSectorActive({ 4 });
    text.clear();
    QDebug(&text) << model.getSafeArea();
    QVERIFY2(text.contains(QStringLiteral("sector index:4")), qPrintable(text));
}

QTEST_GUILESS_MAIN(SafePointLandApproachesTest)
#include "tst_SafePointLandApproaches.moc"
