// Drawing a survey's area in the running program: the plan view reached with the main
// tool bar's Plan button, a survey added from the tool strip's pattern menu, and its
// outline shaped on the map as the operator does. Trace clears the area and each click
// on the map adds a corner, Done Tracing ends the outline; a trace of fewer than three
// corners gives the old area back, also when it is left by selecting another item. The handle halfway along an edge adds a corner there,
// the menu of a corner's handle removes it (never below three), and the middle handle
// moves the whole area. Each shape has its transects, and the plan saved through the
// file dialog holds the corners where they were clicked. Then the area becomes a circle,
// its radius typed in or dragged on the map, until Circle is let up; last a KML file's
// polygon replaces a circle, and a file without one, or a shapefile that cannot be
// opened, leaves it.
//
// Where a click lands on the earth is worked out here from the map's centre and zoom
// level with the Web Mercator formulas, not asked of the map.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own; SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "MissionManager/ShapeFileFixtures.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

QList<QGeoCoordinate> pathOf(QObject* polygon)
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& vertex : polygon->property("path").toList()) {
        coordinates << vertex.value<QGeoCoordinate>();
    }
    return coordinates;
}

// The largest distance in metres between corners of the same place in both lists; NaN
// when the lists differ in length.
double worstDistance(const QList<QGeoCoordinate>& got, const QList<QGeoCoordinate>& wanted)
{
    if (got.count() != wanted.count()) {
        return std::nan("");
    }
    double worst = 0;
    for (int i = 0; i < got.count(); ++i) {
        worst = std::max(worst, got[i].distanceTo(wanted[i]));
    }
    return worst;
}

// The mean of the corners, in degrees: the centre of corners spread evenly on a circle.
QGeoCoordinate meanOf(const QList<QGeoCoordinate>& coordinates)
{
    double latitude = 0;
    double longitude = 0;
    for (const QGeoCoordinate& c : coordinates) {
        latitude += c.latitude();
        longitude += c.longitude();
    }
    return coordinates.isEmpty() ? QGeoCoordinate() : QGeoCoordinate(latitude / coordinates.count(), longitude / coordinates.count());
}

QString describe(const QList<QGeoCoordinate>& coordinates)
{
    QStringList text;
    for (const QGeoCoordinate& c : coordinates) {
        text << QStringLiteral("(%1, %2)").arg(c.latitude(), 0, 'f', 7).arg(c.longitude(), 0, 'f', 7);
    }
    return text.join(QLatin1Char(' '));
}

} // namespace

class SurveyDrawingWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void surveyFromTheToolStrip();
    void traceOfTooFewCornersKeepsTheArea();
    void traceEndsWhenAnotherItemIsSelected();
    void tracedOutline();
    void cornerAddedHalfwayAlongAnEdge();
    void cornerRemovedFromItsMenu();
    void areaMovedByItsMiddle();
    void savedPlanHoldsTheCorners();
    void circleOfAGivenRadius();
    void areaFromAFile();

private:
    QObject* _object(const QString& name) const
    {
        return findInWindow(_window, name);
    }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
    void _waitShown(const QString& name)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000);
    }
    void _click(const QString& name)
    {
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    QPointF _centre(QQuickItem* item) const { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
    // A click on the map at that fraction of its width and height; the point of the earth
    // the map shows there.
    QGeoCoordinate _clickMapAt(const QPointF& fraction);
    void _picture(const QString& name)
    {
        QTest::qWait(200);
        const QImage picture = takePicture(_window->contentItem(), QStringLiteral("surveyDrawing_%1.png").arg(name));
        QVERIFY2(!picture.isNull(), qPrintable(name));
    }
    // The survey lays transects over its area.
    void _verifyTransects();
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _visualItems() const
    {
        QObject* mission = _plan()->property("missionController").value<QObject*>();
        return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
    }

    QQuickWindow* _window = nullptr;
    QObject*      _survey = nullptr;
    QObject*      _polygon = nullptr;
    // The corners the area should have now, from the clicks and edits made.
    QList<QGeoCoordinate> _expected;
    QTemporaryDir _files;
};

QGeoCoordinate SurveyDrawingWindowTest::_clickMapAt(const QPointF& fraction)
{
    return clickMapAt(_window, _item(QStringLiteral("planMap")), fraction);
}

void SurveyDrawingWindowTest::_verifyTransects()
{
    QTRY_VERIFY_WITH_TIMEOUT(_survey->property("visualTransectPoints").toList().count() >= 2, 10000);
    QCOMPARE(_survey->property("readyForSaveState").toInt(), 0 /* ReadyForSave */);
    QVERIFY(_survey->property("cameraShots").toInt() > 0);
}

void SurveyDrawingWindowTest::initTestCase()
{
    QVERIFY(_files.isValid());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

// The Plan button, then the pattern menu's survey: the area in view, its editor open,
// and a Trace button in it.
void SurveyDrawingWindowTest::surveyFromTheToolStrip()
{
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
    const int before = _visualItems()->count();
    _click(QStringLiteral("planToolPattern"));
    _click(QStringLiteral("planPatternSurvey"));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), before + 1, 10000);
    _survey = _visualItems()->get(before);
    QCOMPARE(QString::fromLatin1(_survey->metaObject()->className()), QStringLiteral("SurveyComplexItem"));
    _polygon = _survey->property("surveyAreaPolygon").value<QObject*>();
    QVERIFY(_polygon);
    QCOMPARE(_polygon->property("count").toInt(), 4);
    _waitShown(QStringLiteral("surveyTrace"));
    QCOMPARE(_item(QStringLiteral("surveyTrace"))->property("text").toString(), QStringLiteral("Trace"));
    QVERIFY(!_shown(QStringLiteral("surveyTracePrompt")));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
}

// A trace started and ended after two clicks: two corners make no area, and the area
// the survey had comes back with its transects.
void SurveyDrawingWindowTest::traceOfTooFewCornersKeepsTheArea()
{
    QVERIFY(_polygon);
    const QList<QGeoCoordinate> before = pathOf(_polygon);
    _click(QStringLiteral("surveyTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(_polygon->property("traceMode").toBool(), 10000);
    QCOMPARE(_polygon->property("count").toInt(), 0);
    _waitShown(QStringLiteral("surveyTracePrompt"));
    QCOMPARE(_item(QStringLiteral("surveyTrace"))->property("text").toString(), QStringLiteral("Done Tracing"));
    _clickMapAt(QPointF(0.25, 0.2));
    _clickMapAt(QPointF(0.75, 0.2));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 2, 10000);
    QVERIFY(_survey->property("visualTransectPoints").toList().isEmpty());

    _click(QStringLiteral("surveyTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(!_polygon->property("traceMode").toBool(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 4, 10000);
    QCOMPARE(pathOf(_polygon), before);
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
}

// A trace left unfinished by selecting another item ends as Done Tracing would: two
// corners give the old area back, and clicks on the map add nothing to the survey. The
// survey selected again by its row shows Trace.
void SurveyDrawingWindowTest::traceEndsWhenAnotherItemIsSelected()
{
    QVERIFY(_polygon);
    const QList<QGeoCoordinate> before = pathOf(_polygon);
    int row = -1;
    for (int i = 0; i < _visualItems()->count(); ++i) {
        row = _visualItems()->get(i) == _survey ? i : row;
    }
    QVERIFY(row > 0);
    _click(QStringLiteral("surveyTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(_polygon->property("traceMode").toBool(), 10000);
    _clickMapAt(QPointF(0.3, 0.85));
    _clickMapAt(QPointF(0.7, 0.85));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 2, 10000);

    _click(QStringLiteral("missionItemHeader_0"));
    QTRY_VERIFY_WITH_TIMEOUT(!_survey->property("isCurrentItem").toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_polygon->property("traceMode").toBool(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pathOf(_polygon), before, 10000);
    _clickMapAt(QPointF(0.5, 0.9));
    QTest::qWait(200);
    QCOMPARE(_polygon->property("count").toInt(), 4);

    _click(QStringLiteral("missionItemHeader_%1").arg(row));
    QTRY_VERIFY_WITH_TIMEOUT(_survey->property("isCurrentItem").toBool(), 10000);
    _waitShown(QStringLiteral("surveyTrace"));
    QCOMPARE(_item(QStringLiteral("surveyTrace"))->property("text").toString(), QStringLiteral("Trace"));
    _verifyTransects();
}

// Trace, a click at each of four corners of a quadrilateral, Done Tracing: the area has
// those corners in the order clicked, transects over it, and further clicks on the map
// add nothing.
void SurveyDrawingWindowTest::tracedOutline()
{
    QVERIFY(_polygon);
    _click(QStringLiteral("surveyTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(_polygon->property("traceMode").toBool(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 0, 10000);
    _expected.clear();
    // Clear of the tool strip at the map's left, of the map's middle and of each other.
    for (const QPointF& corner : { QPointF(0.32, 0.22), QPointF(0.78, 0.3), QPointF(0.7, 0.78), QPointF(0.36, 0.7) }) {
        const int count = _polygon->property("count").toInt();
        _expected << _clickMapAt(corner);
        QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), count + 1, 10000);
    }
    _waitShown(QStringLiteral("surveyTraceLine"));
    _picture(QStringLiteral("tracing"));
    _click(QStringLiteral("surveyTrace"));
    QTRY_VERIFY_WITH_TIMEOUT(!_polygon->property("traceMode").toBool(), 10000);
    QVERIFY(!_shown(QStringLiteral("surveyTracePrompt")));
    QVERIFY(!_shown(QStringLiteral("surveyTraceLine")));

    const double off = worstDistance(pathOf(_polygon), _expected);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(_expected))));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }

    // Not tracing any more: a click on the map is no corner.
    _clickMapAt(QPointF(0.55, 0.9));
    QTest::qWait(200);
    QCOMPARE(_polygon->property("count").toInt(), 4);
    _picture(QStringLiteral("traced"));
}

// The handle halfway along the edge from corner 1 to corner 2 makes a corner there: the
// area has five corners, the new one between the two, with transects over it.
void SurveyDrawingWindowTest::cornerAddedHalfwayAlongAnEdge()
{
    QVERIFY(_polygon);
    QCOMPARE(_expected.count(), 4);
    _waitShown(QStringLiteral("surveySplit_3"));
    _click(QStringLiteral("surveySplit_1"));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 5, 10000);
    // Halfway, in degrees: a stretch of a few hundred metres is flat to well below a metre.
    const QGeoCoordinate middle((_expected[1].latitude() + _expected[2].latitude()) / 2,
                                (_expected[1].longitude() + _expected[2].longitude()) / 2);
    _expected.insert(2, middle);
    const double off = worstDistance(pathOf(_polygon), _expected);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(_expected))));
    // Each edge has its handle, the new ones included.
    _waitShown(QStringLiteral("surveySplit_4"));
    _waitShown(QStringLiteral("surveyVertex_4"));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
    _picture(QStringLiteral("cornerAdded"));
}

// The menu of corner 0's handle removes that corner. With three corners left, the menu
// offers no removal: the area stays an area.
void SurveyDrawingWindowTest::cornerRemovedFromItsMenu()
{
    QVERIFY(_polygon);
    QCOMPARE(_expected.count(), 5);
    _click(QStringLiteral("surveyVertex_0"));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("selectedVertex").toInt(), 0, 10000);
    _click(QStringLiteral("planVertexRemove"));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 4, 10000);
    _expected.removeAt(0);
    double off = worstDistance(pathOf(_polygon), _expected);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(_expected))));
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("planVertexRemove")), 10000);
    QCOMPARE(_polygon->property("selectedVertex").toInt(), -1);
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }

    // The corner added halfway along an edge (now corner 1) taken away too: three corners
    // left, and the menu offers no further removal.
    _click(QStringLiteral("surveyVertex_1"));
    _click(QStringLiteral("planVertexRemove"));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("planVertexRemove")), 10000);
    QList<QGeoCoordinate> triangle = _expected;
    triangle.removeAt(1);
    off = worstDistance(pathOf(_polygon), triangle);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(triangle))));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
    _click(QStringLiteral("surveyVertex_0"));
    _waitShown(QStringLiteral("planVertexRemove"));
    QVERIFY(!_item(QStringLiteral("planVertexRemove"))->isEnabled());
    _picture(QStringLiteral("removalRefused"));
    // A click on the map beside the menu closes it and adds nothing.
    _clickMapAt(QPointF(0.55, 0.92));
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("planVertexRemove")), 10000);
    QCOMPARE(_polygon->property("count").toInt(), 3);

    // The fourth corner again, halfway along the edge from corner 2 back to corner 0.
    _click(QStringLiteral("surveySplit_2"));
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 4, 10000);
    _expected = triangle;
    _expected << QGeoCoordinate((triangle[2].latitude() + triangle[0].latitude()) / 2,
                                (triangle[2].longitude() + triangle[0].longitude()) / 2);
    off = worstDistance(pathOf(_polygon), _expected);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(_expected))));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
}

// The middle handle dragged 80 pixels right and 40 down: every corner moves by as much
// on the map, and the transects follow.
void SurveyDrawingWindowTest::areaMovedByItsMiddle()
{
    QVERIFY(_polygon);
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    _waitShown(QStringLiteral("surveyCenter"));
    const QPointF from = _centre(_item(QStringLiteral("surveyCenter")));
    const QPointF by(80, 40);
    const QGeoCoordinate center = map->property("center").value<QGeoCoordinate>();
    const double zoom = map->property("zoomLevel").toDouble();
    const QPointF fromOnMap = map->mapFromScene(from);
    const QGeoCoordinate pickedUp = mercatorCoordinate(center, zoom, map->size(), fromOnMap);
    const QGeoCoordinate putDown = mercatorCoordinate(center, zoom, map->size(), fromOnMap + by);
    const QList<QGeoCoordinate> before = pathOf(_polygon);
    const QVariantList transectsBefore = _survey->property("visualTransectPoints").toList();

    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(_window, (from + by * (step / 12.0)).toPoint(), 15);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (from + by).toPoint(), 15);
    QTest::qWait(200);
    QVERIFY(!_polygon->property("centerDrag").toBool());

    // Each corner moved as the handle did, north and east, in degrees.
    QList<QGeoCoordinate> moved;
    for (const QGeoCoordinate& corner : before) {
        moved << QGeoCoordinate(corner.latitude() + putDown.latitude() - pickedUp.latitude(),
                                corner.longitude() + putDown.longitude() - pickedUp.longitude());
    }
    const double off = worstDistance(pathOf(_polygon), moved);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(pathOf(_polygon)), describe(moved))));
    _expected = pathOf(_polygon);
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
    QVERIFY(_survey->property("visualTransectPoints").toList() != transectsBefore);
    // The edge handles went with their corners: each stands halfway along its edge, to
    // within a pixel and a half.
    for (int edge = 0; edge < _expected.count(); ++edge) {
        const QString name = QStringLiteral("surveySplit_%1").arg(edge);
        _waitShown(name);
        const QGeoCoordinate shown = mercatorCoordinate(center, zoom, map->size(), map->mapFromScene(_centre(_item(name))));
        const QGeoCoordinate& a = _expected[edge];
        const QGeoCoordinate& b = _expected[(edge + 1) % _expected.count()];
        const QGeoCoordinate halfway((a.latitude() + b.latitude()) / 2, (a.longitude() + b.longitude()) / 2);
        const double metresPerPixel = 156543.03392 * std::cos(qDegreesToRadians(center.latitude())) / std::pow(2.0, zoom);
        QVERIFY2(shown.distanceTo(halfway) < 1.5 * metresPerPixel,
                 qPrintable(QStringLiteral("%1: %2 m off").arg(name).arg(shown.distanceTo(halfway))));
    }
    _picture(QStringLiteral("moved"));
}

// Saved as a plan through the tool bar's file menu: the survey's object holds the
// corners where they were drawn, and the mission items of its transects.
void SurveyDrawingWindowTest::savedPlanHoldsTheCorners()
{
    QVERIFY(_polygon);
    const QString path = QDir(_files.path()).filePath(QStringLiteral("drawn.plan"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 15000);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject survey;
    for (const QJsonValue& item : saved.value(QStringLiteral("mission")).toObject().value(QStringLiteral("items")).toArray()) {
        if (item.toObject().value(QStringLiteral("complexItemType")).toString() == QLatin1String("survey")) {
            survey = item.toObject();
        }
    }
    QVERIFY2(!survey.isEmpty(), "no survey in the saved plan");
    QList<QGeoCoordinate> corners;
    for (const QJsonValue& corner : survey.value(QStringLiteral("polygon")).toArray()) {
        corners << QGeoCoordinate(corner.toArray().at(0).toDouble(), corner.toArray().at(1).toDouble());
    }
    const double off = worstDistance(corners, _expected);
    QVERIFY2(off < 1.0, qPrintable(QStringLiteral("%1 m: %2 / %3").arg(off).arg(describe(corners), describe(_expected))));
    const QJsonArray transectItems = survey.value(QStringLiteral("TransectStyleComplexItem")).toObject()
                                         .value(QStringLiteral("Items")).toArray();
    QVERIFY2(transectItems.count() >= 2, qPrintable(QString::number(transectItems.count())));
}

// Circle: the area becomes corners all at one distance from its middle, edited by its
// radius alone. A radius of 60 m typed in puts them 60 m from the same middle, with
// transects over the circle; a letter typed in is refused and the radius stays. The
// handle on the rim dragged outwards makes the circle as large as the drag says. Circle
// let up, the corners are handles again, and one dragged on its own moves alone.
void SurveyDrawingWindowTest::circleOfAGivenRadius()
{
    QVERIFY(_polygon);
    const QGeoCoordinate middle = meanOf(pathOf(_polygon));
    QVERIFY(!_shown(QStringLiteral("surveyCircleRow")));
    QVERIFY(!_shown(QStringLiteral("surveyCircleRadiusHandle")));
    _click(QStringLiteral("surveyCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(_polygon->property("circleMode").toBool(), 10000);
    _waitShown(QStringLiteral("surveyCircleRow"));
    _waitShown(QStringLiteral("surveyCircleRadiusHandle"));
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyVertex_0")) && !_shown(QStringLiteral("surveySplit_0")), 10000);
    QVERIFY(_item(QStringLiteral("surveyCircle"))->property("checked").toBool());
    const auto distances = [this]() {
        const QList<QGeoCoordinate> corners = pathOf(_polygon);
        const QGeoCoordinate centre = meanOf(corners);
        QList<double> list;
        for (const QGeoCoordinate& corner : corners) {
            list << corner.distanceTo(centre);
        }
        std::sort(list.begin(), list.end());
        return list;
    };
    QList<double> radii = distances();
    QVERIFY2(radii.count() >= 12, qPrintable(QString::number(radii.count())));
    QVERIFY2(radii.last() - radii.first() < 0.5, qPrintable(QStringLiteral("%1 to %2 m").arg(radii.first()).arg(radii.last())));
    QVERIFY(std::abs(_polygon->property("circleRadius").toDouble() - radii.first()) < 0.5);
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }

    QQuickItem* field = _item(QStringLiteral("surveyCircleRadius"));
    QVERIFY(field);
    typeIntoField(_window, field, QStringLiteral("60"));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(distances().first() - 60.0) < 0.5, 10000);
    radii = distances();
    QVERIFY2(radii.last() - 60.0 < 0.5, qPrintable(QString::number(radii.last())));
    const QGeoCoordinate centre = meanOf(pathOf(_polygon));
    QVERIFY2(centre.distanceTo(middle) < 1.0, qPrintable(QStringLiteral("%1 m").arg(centre.distanceTo(middle))));
    QCOMPARE(field->property("text").toString(), QStringLiteral("60.0"));
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }
    _picture(QStringLiteral("circle"));

    const QList<QGeoCoordinate> circle = pathOf(_polygon);
    typeIntoField(_window, field, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("60.0"), 10000);
    QCOMPARE(pathOf(_polygon), circle);

    // The rim's handle (east of the middle) dragged 40 pixels further east.
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QQuickItem* rim = _item(QStringLiteral("surveyCircleRadiusHandle"));
    const QPointF from = _centre(rim);
    const QPointF by(40, 0);
    const QGeoCoordinate putDown = mercatorCoordinate(map->property("center").value<QGeoCoordinate>(),
                                                      map->property("zoomLevel").toDouble(), map->size(), map->mapFromScene(from) + by);
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(_window, (from + by * (step / 10.0)).toPoint(), 15);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (from + by).toPoint(), 15);
    const double wanted = centre.distanceTo(putDown);
    QVERIFY2(wanted > 80, qPrintable(QString::number(wanted)));
    QTRY_VERIFY2_WITH_TIMEOUT(std::abs(distances().first() - wanted) < 1.0,
                              qPrintable(QStringLiteral("%1 m, %2 wanted").arg(distances().first()).arg(wanted)), 10000);
    radii = distances();
    QVERIFY2(radii.last() - wanted < 1.0, qPrintable(QStringLiteral("%1 to %2 m, %3 wanted").arg(radii.first()).arg(radii.last()).arg(wanted)));
    QVERIFY2(meanOf(pathOf(_polygon)).distanceTo(centre) < 1.0, "the middle moved");
    QVERIFY(_polygon->property("circleMode").toBool());
    _verifyTransects();
    if (QTest::currentTestFailed()) {
        return;
    }

    // Circle let up: the corners' handles again, the radius's gone.
    _click(QStringLiteral("surveyCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(!_polygon->property("circleMode").toBool(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyCircleRow")), 10000);
    QVERIFY(!_shown(QStringLiteral("surveyCircleRadiusHandle")));
    QVERIFY(!_item(QStringLiteral("surveyCircle"))->property("checked").toBool());
    const QList<QGeoCoordinate> before = pathOf(_polygon);

    // The handle of corner 0 (north of the middle) dragged 30 pixels further north.
    _waitShown(QStringLiteral("surveyVertex_0"));
    const QPointF corner = _centre(_item(QStringLiteral("surveyVertex_0")));
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, corner.toPoint());
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(_window, (corner - QPointF(0, 3 * step)).toPoint(), 15);
    }
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, (corner - QPointF(0, 30)).toPoint(), 15);
    // The handles of neighbouring corners overlap: the one on top near the pointer
    // moved, and it alone.
    QTRY_VERIFY_WITH_TIMEOUT(pathOf(_polygon) != before, 10000);
    const QList<QGeoCoordinate> after = pathOf(_polygon);
    QCOMPARE(after.count(), before.count());
    int moved = 0;
    for (int i = 0; i < after.count(); ++i) {
        moved += after[i].distanceTo(before[i]) > 10 ? 1 : 0;
        QVERIFY(after[i].distanceTo(before[i]) < 0.01 || after[i].distanceTo(before[i]) > 10);
    }
    QCOMPARE(moved, 1);
    QVERIFY(!_polygon->property("circleMode").toBool());
    _verifyTransects();
}

// The area a circle again; a KML file with no polygon is refused with the reader's
// message and the circle stays; a KML file's triangle then replaces it, corners and all.
void SurveyDrawingWindowTest::areaFromAFile()
{
    QVERIFY(_polygon);
    _click(QStringLiteral("surveyCircle"));
    QTRY_VERIFY_WITH_TIMEOUT(_polygon->property("circleMode").toBool(), 10000);
    const QList<QGeoCoordinate> circle = pathOf(_polygon);
    const QGeoCoordinate middle = meanOf(circle);

    const auto writeKml = [this](const QString& name, const QString& placemark) {
        const QString path = QDir(_files.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                                      "<Placemark><name>area</name>%1</Placemark></kml>\n").arg(placemark).toUtf8());
        }
        return path;
    };
    const auto coordinates = [](const QList<QGeoCoordinate>& corners) {
        QStringList text;
        for (const QGeoCoordinate& c : corners) {
            text << QStringLiteral("%1,%2,0").arg(c.longitude(), 0, 'f', 8).arg(c.latitude(), 0, 'f', 8);
        }
        return text.join(QLatin1Char(' '));
    };
    const QList<QGeoCoordinate> triangle = { middle.atDistanceAndAzimuth(150, 0), middle.atDistanceAndAzimuth(150, 120),
                                             middle.atDistanceAndAzimuth(150, 240) };

    const QString line = writeKml(QStringLiteral("line.kml"),
                                  QStringLiteral("<LineString><coordinates>%1</coordinates></LineString>").arg(coordinates(triangle)));
    _click(QStringLiteral("surveyEditorLoadFile"));
    chooseInFileDialog(line);
    QObject* root = orvApp()->mainRootWindow();
    QTRY_VERIFY_WITH_TIMEOUT(root->property("messageDialogOpen").toBool(), 10000);
    qInfo() << "The program says:" << root->property("messageDialogText").toString();
    QMetaObject::invokeMethod(root->findChild<QObject*>(QStringLiteral("messageDialog")), "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("messageDialogOpen").toBool(), 10000);
    QCOMPARE(pathOf(_polygon), circle);
    QVERIFY(_polygon->property("circleMode").toBool());
    QVERIFY(_shown(QStringLiteral("surveyCircleRow")));

    // A shapefile of the triangle copied without its index (.shx): shapelib cannot open
    // it, the operator is told so, and the circle stays.
    ShapePart ring;
    for (const QGeoCoordinate& corner : { triangle.at(0), triangle.at(1), triangle.at(2), triangle.at(0) }) {
        ring.push_back(QPointF(corner.longitude(), corner.latitude()));
    }
    const QString shp = writeShapefile(_files, QStringLiteral("area"), SHPT_POLYGON, { ring });
    QVERIFY(!shp.isEmpty());
    QVERIFY(QFile::remove(QDir(_files.path()).filePath(QStringLiteral("area.shx"))));
    _click(QStringLiteral("surveyEditorLoadFile"));
    chooseInFileDialog(shp);
    QTRY_VERIFY_WITH_TIMEOUT(root->property("messageDialogOpen").toBool(), 10000);
    QCOMPARE(root->property("messageDialogText").toString(), QStringLiteral("SHP file load failed. SHPOpen failed."));
    QMetaObject::invokeMethod(root->findChild<QObject*>(QStringLiteral("messageDialog")), "accept");
    QTRY_VERIFY_WITH_TIMEOUT(!root->property("messageDialogOpen").toBool(), 10000);
    QCOMPARE(pathOf(_polygon), circle);
    QVERIFY(_polygon->property("circleMode").toBool());

    // The ring closed as KML has it: the first corner again at the end.
    const QString area = writeKml(QStringLiteral("area.kml"),
                                  QStringLiteral("<Polygon><outerBoundaryIs><LinearRing><coordinates>%1 %2</coordinates>"
                                                 "</LinearRing></outerBoundaryIs></Polygon>")
                                      .arg(coordinates(triangle), coordinates({ triangle.first() })));
    _click(QStringLiteral("surveyEditorLoadFile"));
    chooseInFileDialog(area);
    QTRY_COMPARE_WITH_TIMEOUT(_polygon->property("count").toInt(), 3, 10000);
    QVERIFY(!_polygon->property("circleMode").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!_shown(QStringLiteral("surveyCircleRow")), 10000);
    // In the file's order or reversed to run clockwise: each corner of the file is one of
    // the area's.
    const QList<QGeoCoordinate> loaded = pathOf(_polygon);
    for (const QGeoCoordinate& corner : triangle) {
        double nearest = 1e9;
        for (const QGeoCoordinate& got : loaded) {
            nearest = std::min(nearest, got.distanceTo(corner));
        }
        QVERIFY2(nearest < 0.5, qPrintable(QStringLiteral("%1 m: %2").arg(nearest).arg(describe(loaded))));
    }
    _waitShown(QStringLiteral("surveyVertex_2"));
    _verifyTransects();
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        SurveyDrawingWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "SurveyDrawingWindowTest.moc"
