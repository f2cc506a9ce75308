// The fence polygon and circle: their plan-file form, version and key checks, and a
// failed load that leaves the shape as it was.

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"

class FenceShapesTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips();
    void loadErrors_data();
    void loadErrors();
    void assignmentMarksDirty();
};

static QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

void FenceShapesTest::roundTrips()
{
    OrvFencePolygon polygon(false);
    polygon.appendVertices({ QGeoCoordinate(47, 8), QGeoCoordinate(47.1, 8), QGeoCoordinate(47.1, 8.1) });
    QJsonObject saved;
    polygon.saveToJson(saved);
    QCOMPARE(saved[QStringLiteral("version")].toInt(), 1);
    QCOMPARE(saved[QStringLiteral("inclusion")].toBool(), false);
    QCOMPARE(saved[QStringLiteral("polygon")].toArray().count(), 3);
    OrvFencePolygon back(true);
    QString error;
    QVERIFY2(back.loadFromJson(saved, true, error), qPrintable(error));
    QVERIFY(!back.inclusion());
    QCOMPARE(back.coordinateList(), polygon.coordinateList());

    OrvFenceCircle circle(QGeoCoordinate(47.2, 8.2), 75, false);
    circle.setInteractive(true);
    QJsonObject circleJson;
    circle.saveToJson(circleJson);
    OrvFenceCircle circleBack;
    QVERIFY(circleBack.inclusion());
    QVERIFY2(circleBack.loadFromJson(circleJson, error), qPrintable(error));
    QCOMPARE(circleBack.center(), QGeoCoordinate(47.2, 8.2));
    QCOMPARE(circleBack.radiusValue(), 75.0);
    QVERIFY(!circleBack.inclusion());
    QVERIFY(!circleBack.interactive());
}

void FenceShapesTest::loadErrors_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("circle");
    QTest::addColumn<QString>("error");
    QTest::newRow("polygon version 2") << json(R"({"version":2,"inclusion":true,"polygon":[[1,2],[3,4],[5,6]]})") << false
        << "GeoFence Polygon only supports version 1";
    QTest::newRow("circle version 2") << json(R"({"version":2,"inclusion":true,"circle":{"center":[1,2],"radius":5}})") << true
        << "GeoFence Circle only supports version 1";
    QTest::newRow("no inclusion") << json(R"({"version":1,"polygon":[[1,2],[3,4],[5,6]]})") << false
        << "The following required keys are missing: inclusion";
    QTest::newRow("bad vertex") << json(R"({"version":1,"inclusion":true,"polygon":[[1,2],["a",4],[5,6]]})") << false << "";
    QTest::newRow("circle without radius") << json(R"({"version":1,"inclusion":false,"circle":{"center":[1,2]}})") << true << "";
}

void FenceShapesTest::loadErrors()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, circle);
    QFETCH(QString, error);
    QString errorString;
    if (circle) {
        OrvFenceCircle shape(QGeoCoordinate(10, 20), 30, true);
        QVERIFY(!shape.loadFromJson(object, errorString));
        QCOMPARE(shape.center(), QGeoCoordinate(10, 20));
        QCOMPARE(shape.radiusValue(), 30.0);
        QVERIFY(shape.inclusion());
    } else {
        OrvFencePolygon shape(true);
        shape.appendVertices({ QGeoCoordinate(10, 20), QGeoCoordinate(11, 20), QGeoCoordinate(11, 21) });
        QVERIFY(!shape.loadFromJson(object, true, errorString));
        // A failed load leaves the polygon it had, not an empty one.
        QCOMPARE(shape.count(), 3);
        QVERIFY(shape.inclusion());
    }
    QVERIFY(!errorString.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(errorString, error);
    }
}

void FenceShapesTest::assignmentMarksDirty()
{
    OrvFenceCircle target(QGeoCoordinate(1, 1), 10, true);
    target.setDirty(false);
    OrvFenceCircle source(QGeoCoordinate(1, 1), 10, false);
    QSignalSpy inclusion(&target, &OrvFenceCircle::inclusionChanged);
    target = source;
    QCOMPARE(inclusion.count(), 1);
    QCOMPARE(inclusion[0][0].toBool(), false);
    QVERIFY(target.dirty());
}

QTEST_GUILESS_MAIN(FenceShapesTest)
#include "tst_FenceShapes.moc"
