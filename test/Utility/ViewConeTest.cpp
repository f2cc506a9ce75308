/*
 * Checks a list model of line segments and a direction cone drawn with scene graph nodes. The
 * model tests watch Qt's model signals along with the stored rows. The cone tests set properties,
 * call the paint step directly through PaintableCone and read vertices back from the returned
 * nodes, so no window or renderer is needed. Child 0 of the painted root is the filled fan and
 * child 1 the two edge lines, an order that geometryOf and the tests rely on.
 */
#include <cmath>

#include <QtQuick/QSGGeometryNode>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include "Utility/DirectionIndicatorViewCone.h"
#include "Utility/LineSegmentsModel.h"

namespace {

// Gives the test access to the paint step without a scene graph.
class PaintableCone : public DirectionIndicatorViewCone
{
public:
    // updatePaintNode is protected, hence the subclass. The caller owns the returned root, which
    // the tests hand to a QScopedPointer.
    QSGNode* paint(QSGNode* old) { return updatePaintNode(old, nullptr); }
};

// The cast is unchecked, so the child must exist and be a geometry node.
QSGGeometry* geometryOf(QSGNode* root, int child)
{
    return static_cast<QSGGeometryNode*>(root->childAtIndex(child))->geometry();
}

// Angle of a fan vertex around the apex, as a compass bearing in degrees.
double bearingOf(const QSGGeometry::ColoredPoint2D& apex, const QSGGeometry::ColoredPoint2D& p)
{
    // Screen y grows downwards, so it is negated, and x comes first to make 0 point up and angles
    // grow clockwise. A point straight right gives atan2(1, 0) = 90; one straight left gives -90,
    // which becomes 270.
    double bearing = std::atan2(p.x - apex.x, -(p.y - apex.y)) * 180.0 / M_PI;
    return bearing < 0 ? bearing + 360.0 : bearing;
}

} // namespace

class ViewConeTest : public QObject
{
    Q_OBJECT

private slots:
    void segmentsModel();
    void segmentsUpdateOutOfRange();
    void removeLastN_data();
    void removeLastN();

    void setters_data();
    void setters();
    void fovGuards_data();
    void fovGuards();
    void paintGeometry_data();
    void paintGeometry();
    void paintColours();
};

void ViewConeTest::segmentsModel()
{
    LineSegmentsModel model;
    // Verifies the model's consistency on every change signal and reports violations as test
    // failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // addSegment returns the row of the new segment, so the fourth one gives 3.
    QCOMPARE(model.addSegment(QGeoCoordinate(1, 1), QGeoCoordinate(2, 2)), 0);
    model.addSegment(QGeoCoordinate(3, 3), QGeoCoordinate(4, 4));
    model.addSegment(QGeoCoordinate(5, 5), QGeoCoordinate(6, 6));
    QCOMPARE(model.addSegment(QGeoCoordinate(7, 7), QGeoCoordinate(8, 8)), 3);
    QCOMPARE(inserted.count(), 4);
    // Argument 1 of rowsInserted is the first new row.
    QCOMPARE(inserted.last().at(1).toInt(), 3);

    const QHash<int, QByteArray> roles = model.roleNames();
    // 257 and 258 are the role numbers for the two ends of a segment; 259 below is a role the
    // model doesn't have.
    QCOMPARE(roles.value(257), QByteArray("A"));
    QCOMPARE(roles.value(258), QByteArray("B"));
    QCOMPARE(model.data(model.index(1), 257).value<QGeoCoordinate>(), QGeoCoordinate(3, 3));
    QCOMPARE(model.data(model.index(1), 258).value<QGeoCoordinate>(), QGeoCoordinate(4, 4));
    QVERIFY(!model.data(model.index(1), 259).isValid());
    // Four rows make 3 the last valid one, so row 4 must give an invalid value, like the root
    // index after it.
    QVERIFY(!model.data(model.index(4), 257).isValid());
    QVERIFY(!model.data(QModelIndex(), 257).isValid());

    QVERIFY(model.updateSegment(2, QGeoCoordinate(9, 9), QGeoCoordinate(10, 10)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    // The signal must name both roles, or a view that refreshes by role would keep one end of the
    // line where it was.
    QCOMPARE(changed.first().at(2).value<QVector<int>>(), (QVector<int>{257, 258}));
    QCOMPARE(model.data(model.index(2), 258).value<QGeoCoordinate>(), QGeoCoordinate(10, 10));

    const LineSegmentsModel::LineSegment segments[2] = {{QGeoCoordinate(0, 0), QGeoCoordinate(0, 1)},
                                                        {QGeoCoordinate(1, 0), QGeoCoordinate(1, 1)}};
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setSegments(segments, 2);
    // Replacing or clearing the whole list is expected as one model reset each.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), 257).value<QGeoCoordinate>(), QGeoCoordinate(1, 0));
    model.removeAllSegments();
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 0);
}

void ViewConeTest::segmentsUpdateOutOfRange()
{
    LineSegmentsModel model;
    model.addSegment(QGeoCoordinate(1, 1), QGeoCoordinate(2, 2));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // One below the range, the first row past the single segment, and one far beyond.
    for (int row : {-1, 1, 1000000}) {
        // Each call accounts for a single message, so it is repeated for every row.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("row out of range")));
        QVERIFY(!model.updateSegment(row, QGeoCoordinate(5, 5), QGeoCoordinate(6, 6)));
    }
    QCOMPARE(changed.count(), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), 257).value<QGeoCoordinate>(), QGeoCoordinate(1, 1));
}

void ViewConeTest::removeLastN_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("n");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("firstRemoved"); // -1: no removal signal

    // Rows 3 and 4 go: 5 - 2 = 3 remain, and the first row removed is also 3.
    QTest::newRow("two of five") << 5 << 2u << 3 << 3;
    // n is unsigned, so 3 - 10 would wrap around; the request has to be cut down to the rows there
    // are.
    QTest::newRow("more than all") << 3 << 10u << 0 << 0;
    // With nothing to remove there must be no signal either, since an empty row range is invalid
    // in Qt's model protocol.
    QTest::newRow("zero") << 3 << 0u << 3 << -1;
    QTest::newRow("empty model") << 0 << 2u << 0 << -1;
}

void ViewConeTest::removeLastN()
{
    QFETCH(int, count);
    QFETCH(uint, n);
    QFETCH(int, remaining);
    QFETCH(int, firstRemoved);

    LineSegmentsModel model;
    for (int i = 0; i < count; ++i) {
        model.addSegment(QGeoCoordinate(i, 0), QGeoCoordinate(i, 1));
    }
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeLastNSegments(n);
    QCOMPARE(model.rowCount(), remaining);
    QCOMPARE(removed.count(), firstRemoved < 0 ? 0 : 1);
    if (firstRemoved >= 0) {
        QCOMPARE(removed.first().at(1).toInt(), firstRemoved);
        QCOMPARE(removed.first().at(2).toInt(), count - 1);
    }
}

// Each value must differ from the property's default, or the first set would emit nothing and the
// count of one would fail.
void ViewConeTest::setters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(Qt::red));
    QTest::newRow("strokeWidth") << QByteArray("strokeWidth") << QVariant(2.5f);
    QTest::newRow("radius") << QByteArray("radius") << QVariant(40.0f);
    QTest::newRow("bearing") << QByteArray("bearing") << QVariant(90.0f);
    QTest::newRow("fov") << QByteArray("fov") << QVariant(60.0f);
}

void ViewConeTest::setters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);

    DirectionIndicatorViewCone cone;
    const QMetaProperty meta = cone.metaObject()->property(cone.metaObject()->indexOfProperty(property));
    // The notify signal comes from the property's own declaration, so a row needs no more than a
    // name and a value.
    QSignalSpy spy(&cone, meta.notifySignal());
    QVERIFY(cone.setProperty(property, value));
    // Setting the same value again must not emit; the spy therefore still counts one.
    QVERIFY(cone.setProperty(property, value));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(cone.property(property), value);
}

void ViewConeTest::fovGuards_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("emitted");

    QTest::newRow("zero widened to five") << 0.0f << 5.0f << 1;
    // By qFuzzyCompare's rule for floats, a difference of 0.0004 times 100000 is 40, not above 45,
    // so the values count as equal. In the next row 0.001 gives 100, which is a real change.
    QTest::newRow("fuzzy equal ignored") << 45.0004f << 45.0f << 0;
    QTest::newRow("small change taken") << 45.001f << 45.001f << 1;
    // The rows that emit nothing expect the default of 45 to remain.
    QTest::newRow("nan refused") << std::numeric_limits<float>::quiet_NaN() << 45.0f << 0;
    QTest::newRow("infinity refused") << std::numeric_limits<float>::infinity() << 45.0f << 0;
}

void ViewConeTest::fovGuards()
{
    QFETCH(float, value);
    QFETCH(float, stored);
    QFETCH(int, emitted);

    PaintableCone cone;
    QSignalSpy spy(&cone, &DirectionIndicatorViewCone::fovChanged);
    cone.setFov(value);
    // QCOMPARE on floats is itself fuzzy and can't tell 45.0004 from 45, so the signal count is
    // what decides that row.
    QCOMPARE(spy.count(), emitted);
    QCOMPARE(cone.fov(), stored);

    // Whatever was asked, painting stays within a sane vertex count.
    cone.setSize(QSizeF(100, 100));
    QScopedPointer<QSGNode> root(cone.paint(nullptr));
    const int vertices = geometryOf(root.data(), 0)->vertexCount();
    // The least is one slice: the apex and the two ends of its arc.
    QVERIFY2(vertices >= 3 && vertices <= DirectionIndicatorViewCone::kMaximumSlices + 2,
             qPrintable(QString::number(vertices)));
}

void ViewConeTest::paintGeometry_data()
{
    QTest::addColumn<float>("fov");
    QTest::addColumn<float>("bearing");
    QTest::addColumn<int>("slices");

    // The counts fit slices of about 5 degrees: 45 / 5 = 9, 47 / 5 = 9.4 cut to 9, and 120 / 5 =
    // 24. The fov of 0 is raised to 5 and gives 1.
    QTest::newRow("default fov, up") << 45.0f << 0.0f << 9;
    QTest::newRow("fov 47, right") << 47.0f << 90.0f << 9;
    QTest::newRow("minimum fov") << 0.0f << 200.0f << 1;
    QTest::newRow("wide") << 120.0f << 315.0f << 24;
}

void ViewConeTest::paintGeometry()
{
    QFETCH(float, fov);
    QFETCH(float, bearing);
    QFETCH(int, slices);

    PaintableCone cone;
    cone.setSize(QSizeF(200, 100));
    cone.setRadius(40);
    cone.setFov(fov);
    cone.setBearing(bearing);
    cone.setStrokeWidth(4);

    QSGNode* first = cone.paint(nullptr);
    // A second paint reuses the root and re-allocates the fan.
    cone.setFov(fov + 10);
    QCOMPARE(cone.paint(first), first);
    cone.setFov(fov);
    // The root is owned only from here on, after the last repaint that takes it as the old node.
    QScopedPointer<QSGNode> root(cone.paint(first));

    QCOMPARE(root->childCount(), 2);
    QSGGeometry* fill = geometryOf(root.data(), 0);
    QSGGeometry* outline = geometryOf(root.data(), 1);
    // The apex, plus one arc point more than there are slices.
    QCOMPARE(fill->vertexCount(), slices + 2);
    QCOMPARE(int(fill->drawingMode()), int(QSGGeometry::DrawTriangleFan));
    // DrawLines joins vertices in pairs, so four make two separate edges: 0 to 1 and 2 to 3.
    QCOMPARE(outline->vertexCount(), 4);
    QCOMPARE(int(outline->drawingMode()), int(QSGGeometry::DrawLines));
    QCOMPARE(outline->lineWidth(), 4.0f);

    const QSGGeometry::ColoredPoint2D* v = fill->vertexDataAsColoredPoint2D();
    // The apex sits in the middle of the 200 by 100 item.
    QCOMPARE(v[0].x, 100.0f);
    QCOMPARE(v[0].y, 50.0f);
    const double effectiveFov = std::max(5.0f, fov);
    // The arc is centred on the bearing. Adding 360 keeps the value positive for fmod: bearing 0
    // with fov 45 gives 337.5, and bearing 315 with fov 120 gives 615, so 255.
    const double start = std::fmod(bearing - effectiveFov / 2 + 360.0, 360.0);
    for (int i = 1; i <= slices + 1; ++i) {
        const double distance = std::hypot(v[i].x - v[0].x, v[i].y - v[0].y);
        QVERIFY(std::fabs(distance - 40.0) < 1e-3);
        // The slices share the fov evenly, so at 47 degrees each is about 5.22 wide. For bearing 0
        // and fov 45 the last point is 337.5 + 45 = 382.5, wrapped to 22.5.
        const double expected = std::fmod(start + (i - 1) * effectiveFov / slices, 360.0);
        double diff = std::fabs(bearingOf(v[0], v[i]) - expected);
        // Takes the shorter way round the circle, so 359.9999 and 0 differ by 0.0001 and not by
        // almost 360.
        diff = std::min(diff, 360.0 - diff);
        QVERIFY2(diff < 1e-3, qPrintable(QStringLiteral("vertex %1: %2 vs %3").arg(i).arg(bearingOf(v[0], v[i])).arg(expected)));
    }

    // The two edges run from the apex to the ends of the arc.
    const QSGGeometry::ColoredPoint2D* o = outline->vertexDataAsColoredPoint2D();
    QCOMPARE(o[0].x, v[0].x);
    QCOMPARE(o[2].y, v[0].y);
    QVERIFY(std::fabs(o[1].x - v[1].x) < 1e-4 && std::fabs(o[1].y - v[1].y) < 1e-4);
    QVERIFY(std::fabs(o[3].x - v[slices + 1].x) < 1e-3 && std::fabs(o[3].y - v[slices + 1].y) < 1e-3);
}

void ViewConeTest::paintColours()
{
    PaintableCone cone;
    cone.setSize(QSizeF(50, 50));
    cone.setColor(QColor(200, 100, 50, 10)); // low alpha: the apex stays opaque
    QScopedPointer<QSGNode> root(cone.paint(nullptr));
    const QSGGeometry::ColoredPoint2D* v = geometryOf(root.data(), 0)->vertexDataAsColoredPoint2D();
    QCOMPARE(int(v[0].r), 200);
    QCOMPARE(int(v[0].g), 100);
    QCOMPARE(int(v[0].b), 50);
    // At full alpha the apex keeps its channels unscaled.
    QCOMPARE(int(v[0].a), 255);
    // Arc colours are premultiplied by their alpha of 45: 100 * 45 / 255 = 17.6 and 50 * 45 / 255
    // = 8.8 also lose their fractions.
    QCOMPARE(int(v[1].r), 35); // 200 * 45 / 255, truncated
    QCOMPARE(int(v[1].g), 17);
    QCOMPARE(int(v[1].b), 8);
    QCOMPARE(int(v[1].a), 45);
}

QTEST_GUILESS_MAIN(ViewConeTest)
#include "ViewConeTest.moc"
