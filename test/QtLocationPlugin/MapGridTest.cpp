/*
 * Checks the MGRS grid at two levels. Most tests drive the generator MapGridMGRS directly through
 * _ask, which turns its signal into a return value: null when there is no grid, false when the
 * last answer still holds, or a JSON object with lines and labels. The generator remembers the
 * area it last answered for, so tests use a fresh one where an earlier view must not matter. The
 * last test goes through the MapGrid element, whose answers arrive later from its thread and are
 * awaited with a signal spy.
 */
#include "MapGrid.h"
#include "MapGridMGRS.h"
#include "Math/OrvGeo.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

// The MGRS grid: the generator's answers by zoom level, its squares and fine grid,
// and the element that talks to it on its own thread.
class MapGridTest : public QObject
{
    Q_OBJECT

private slots:
    void answersByZoom_data();
    void answersByZoom();
    void smallPanIsUnchanged();
    void squaresAndFineGrid();
    void antimeridianAndPoles();
    void zoneBoundaryCorner();
    void geometryTests();
    void elementCoalescesRequests();

private:
    static QVariant _ask(MapGridMGRS& grid, double zoom, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                         bool force = false);
};

QVariant MapGridTest::_ask(MapGridMGRS& grid, double zoom, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                           bool force)
{
    // Stays an invalid QVariant, for which isNull() is also true, if the generator emits nothing.
    // If it emits more than once, the last value counts.
    QVariant answer;
    // Both sides live in this thread, so the lambda runs inside geometryChanged() and the answer
    // is there when the call returns.
    QObject::connect(&grid, &MapGridMGRS::updateValues, [&answer](const QVariant& v) { answer = v; });
    grid.geometryChanged(zoom, topLeft, bottomRight, force);
    // The lambda refers to a local variable, so the connection must end before this function does.
    // The null receiver removes every connection to updateValues on this grid, not just this one.
    QObject::disconnect(&grid, &MapGridMGRS::updateValues, nullptr, nullptr);
    return answer;
}

void MapGridTest::answersByZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("span");     // degrees of the view around Zurich
    QTest::addColumn<int>("lines");       // -1: a null answer
    QTest::addColumn<int>("labels");      // -2: some, not all
    // Below zoom 3 the answer is null, while at 3.0 it is an object whose two lists are empty.
    QTest::newRow("below 3") << 2.9 << 60.0 << -1 << 0;
    QTest::newRow("3: nothing yet") << 3.0 << 60.0 << 0 << 0;
    // 60 zones times 20 latitude bands make 1200 labels, less the three zones that band X does not
    // have: 1197.
    QTest::newRow("4.5: the world") << 4.5 << 60.0 << 192 << 1197;
    QTest::newRow("6.5: near the view") << 6.5 << 6.0 << -2 << -2;
}

void MapGridTest::answersByZoom()
{
    QFETCH(double, zoom);
    QFETCH(double, span);
    QFETCH(int, lines);
    QFETCH(int, labels);
    MapGridMGRS grid;
    // The span is the height of the view, and the width is twice that: a span of 6 covers
    // latitudes 44.4 to 50.4 and longitudes 2.5 to 14.5.
    const QVariant answer = _ask(grid, zoom, QGeoCoordinate(47.4 + span / 2, 8.5 - span), QGeoCoordinate(47.4 - span / 2, 8.5 + span));
    if (lines == -1) {
        QVERIFY(answer.isNull());
        return;
    }
    const QJsonObject values = answer.toJsonObject();
    const QJsonArray lineArray = values.value("lines").toArray();
    const QJsonArray labelArray = values.value("labels").toArray();
    if (lines >= 0) {
        QCOMPARE(lineArray.count(), lines);
    } else {
        // Fewer than the world's 192 lines shows that the answer was limited to the surroundings
        // of the view.
        QVERIFY(lineArray.count() > 0 && lineArray.count() < 192);
    }
    if (labels >= 0) {
        QCOMPARE(labelArray.count(), labels);
    } else {
        QVERIFY(labelArray.count() > 0 && labelArray.count() < 1197);
        QStringList texts;
        for (const QJsonValue& label : labelArray) {
            texts << label.toObject().value("text").toString();
        }
        // The centre of the view, 47.4 north and 8.5 east, lies in zone 32 (6 to 12 degrees) and
        // band T (40 to 48 degrees).
        QVERIFY(texts.contains("32T"));
    }
    // The row for zoom 3.0 has no lines to look at.
    if (!lineArray.isEmpty()) {
        const QJsonObject first = lineArray.first().toObject();
        QCOMPARE(first.value("color1").toString(), QStringLiteral("#55660000"));
        QCOMPARE(first.value("width1").toInt(), 5);
        QCOMPARE(first.value("width2").toInt(), 3);
        QCOMPARE(first.value("points").toArray().count(), 2);
    }
    if (zoom == 4.5) {
        QStringList texts;
        for (const QJsonValue& label : labelArray) {
            texts << label.toObject().value("text").toString();
        }
        // In band X, zones 31, 33, 35 and 37 are widened over Svalbard and take the place of these
        // three.
        for (const char* missing : { "32X", "34X", "36X" }) {
            QVERIFY(!texts.contains(QString::fromLatin1(missing)));
        }
        QVERIFY(texts.contains("31X"));
        QVERIFY(texts.contains("37X"));
    }
}

void MapGridTest::smallPanIsUnchanged()
{
    MapGridMGRS grid;
    // This answer sets the area and zoom that the next requests are compared with.
    QVERIFY(!_ask(grid, 5.0, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16)).isNull());
    // Within the margin and not across 4.0: unchanged.
    const QVariant pan = _ask(grid, 6.0, QGeoCoordinate(49.5, 1), QGeoCoordinate(44.5, 15));
    // The type is checked first because a null answer would also convert to false.
    QCOMPARE(pan.type(), QVariant::Bool);
    QVERIFY(!pan.toBool());
    // The same view with force set gets a full answer instead of false.
    QVERIFY(_ask(grid, 6.0, QGeoCoordinate(49.5, 1), QGeoCoordinate(44.5, 15), true).type() != QVariant::Bool);
    // Zooming from 3.5 to 4.2 adds the zone labels.
    MapGridMGRS other;
    // Both requests use the same corners, so only passing zoom 4.0 can be the reason for a new
    // answer.
    _ask(other, 3.5, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16));
    const QJsonObject zoomed = _ask(other, 4.2, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16)).toJsonObject();
    QVERIFY(!zoomed.value("labels").toArray().isEmpty());
    // An invalid corner is unchanged.
    QCOMPARE(_ask(other, 9.0, QGeoCoordinate(), QGeoCoordinate(44, 16)), QVariant(false));
}

void MapGridTest::squaresAndFineGrid()
{
    MapGridMGRS grid;
    // About 20 km across near Zurich at zoom 11.
    const QJsonObject values = _ask(grid, 11.0, QGeoCoordinate(47.45, 8.40), QGeoCoordinate(47.30, 8.66)).toJsonObject();
    const QJsonArray lines = values.value("lines").toArray();
    // The lines are told apart by their first colour: green for the 100 km squares, translucent
    // black for the finer grid.
    int level2 = 0;
    int level3 = 0;
    for (const QJsonValue& line : lines) {
        const QString color = line.toObject().value("color1").toString();
        level2 += color == QLatin1String("#55006600") ? 1 : 0;
        level3 += color == QLatin1String("#44000000") ? 1 : 0;
    }
    QVERIFY(level2 > 0);
    QVERIFY(level3 > 0);
    QStringList labels;
    for (const QJsonValue& label : values.value("labels").toArray()) {
        labels << label.toObject().value("text").toString();
    }
    // The square letters of Zurich, no zone labels above zoom 7.
    const QString square = convertGeoToMGRS(QGeoCoordinate(47.376, 8.54)).mid(3, 2);
    // mid(3, 2) skips the zone, as in 32T, and keeps the two letters of the square; this relies on
    // a zone number of two digits.
    QVERIFY2(labels.contains(square), qPrintable(labels.join(",")));
    QVERIFY(!labels.contains("32T"));
}

void MapGridTest::antimeridianAndPoles()
{
    MapGridMGRS grid;
    // The view runs east from 170 to -170, so its left longitude is the larger number. The area is
    // then widened to the full circle.
    _ask(grid, 5.0, QGeoCoordinate(10, 170), QGeoCoordinate(0, -170));
    QCOMPARE(grid.expandedRect().topLeft().longitude(), -180.0);
    QCOMPARE(grid.expandedRect().bottomRight().longitude(), 180.0);
    // MGRS zones end at 84 north and 80 south. Both views lie close to a limit, so the margin
    // added around them has to be cut off there.
    MapGridMGRS north;
    _ask(north, 8.0, QGeoCoordinate(83.9, 10), QGeoCoordinate(83.0, 14));
    QVERIFY(north.expandedRect().topLeft().latitude() <= 84.0);
    MapGridMGRS south;
    _ask(south, 5.0, QGeoCoordinate(-70, 10), QGeoCoordinate(-79.5, 20));
    QVERIFY(south.expandedRect().bottomRight().latitude() >= -80.0);
}

void MapGridTest::zoneBoundaryCorner()
{
    // A square at the east edge of zone 32 is cut by the boundary at 12 degrees.
    const QString name = convertGeoToMGRS(QGeoCoordinate(47.5, 11.99)).left(5);
    // The name is the zone plus the square letters, five characters such as 32T and two more.
    MGRSZone zone(name);
    QVERIFY(zone.valid);
    QVERIFY(zone.eastTruncated);
    // The tolerance of 0.0001 degrees is about 7.5 m on the ground at this latitude.
    QVERIFY2(qAbs(zone.northEast.longitude() - 12.0) < 0.0001, qPrintable(QString::number(zone.northEast.longitude(), 'f', 6)));
    // The corner must still convert to the same square. At 12 degrees or beyond it would belong to
    // zone 33, whose squares have other letters.
    QCOMPARE(convertGeoToMGRS(zone.northEast).mid(3, 2), name.mid(3, 2));
}

void MapGridTest::geometryTests()
{
    using G = MapGridMGRS;
    // The diagonals of a square, which cross at (1, 1).
    QVERIFY(G::_lineIntersectsLine(QGeoCoordinate(0, 0), QGeoCoordinate(2, 2), QGeoCoordinate(0, 2), QGeoCoordinate(2, 0)));
    // Two parallel segments, one degree of longitude apart.
    QVERIFY(!G::_lineIntersectsLine(QGeoCoordinate(0, 0), QGeoCoordinate(1, 1), QGeoCoordinate(0, 1), QGeoCoordinate(1, 2)));
    // The corners are top left and bottom right, given as latitude and longitude, so r spans 0 to
    // 2 in both.
    const QGeoRectangle r(QGeoCoordinate(2, 0), QGeoCoordinate(0, 2));
    // A segment wholly inside crosses no edge and still has to count.
    QVERIFY(G::_lineIntersectsRect(QGeoCoordinate(0.5, 0.5), QGeoCoordinate(1.5, 1.5), r));
    // This one enters through the west edge at longitude 0, and the next passes north of r at
    // latitude 3.
    QVERIFY(G::_lineIntersectsRect(QGeoCoordinate(1, -1), QGeoCoordinate(1, 1), r));
    QVERIFY(!G::_lineIntersectsRect(QGeoCoordinate(3, -1), QGeoCoordinate(3, 5), r));
    // The common part is the square from 1 to 2 in both directions.
    QVERIFY(G::_rectOverlapsRect(r, QGeoRectangle(QGeoCoordinate(3, 1), QGeoCoordinate(1, 3))));
    // Edges that only touch do not overlap.
    QVERIFY(!G::_rectOverlapsRect(r, QGeoRectangle(QGeoCoordinate(2, 2), QGeoCoordinate(0, 4))));
}

void MapGridTest::elementCoalescesRequests()
{
    MapGrid grid;
    QThread* thread = grid.findChild<QThread*>();
    QVERIFY(thread);
    QCOMPARE(thread->objectName(), QStringLiteral("MapGrid"));
    // Attached before the first request, so that no answer is missed.
    QSignalSpy changed(&grid, &MapGrid::valuesChanged);
    // Several quick requests: the running one and the newest of the rest are computed.
    grid.geometryChanged(5.0, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16), false);
    // Replaced by the request after it while the first is still being computed, so three requests
    // give two answers.
    grid.geometryChanged(2.0, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16), false);
    // Forced, because the corners are those of the first request and the answer could otherwise be
    // that nothing changed.
    grid.geometryChanged(4.5, QGeoCoordinate(50, 0), QGeoCoordinate(44, 16), true);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 60000);
    // The wait above ends as soon as the count is 2, so this pause gives a surplus third answer
    // time to show up.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 2);
    // 1197 labels is the answer for zoom 4.5, as in answersByZoom, so the newest request was the
    // one computed last.
    QVERIFY(grid.values().toJsonObject().value("labels").toArray().count() == 1197);
}

QTEST_MAIN(MapGridTest)
#include "MapGridTest.moc"
