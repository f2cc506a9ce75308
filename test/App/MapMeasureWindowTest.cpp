// The fly view's measuring tools as the operator works them in the running program: the
// measure button beside the map's zoom buttons opens them; clicks on the map drop area
// pins, which show their ids, the length of each edge and the area; in distance mode
// clicks come in pairs, each pair a ruler with its length; Clear takes every pin away and
// closing the tools ends the clicks.
//
// The cases run in order on one program. run-window-test.sh starts it as the test user on
// an X server of its own (map views need OpenGL), in a network namespace of its own;
// SKYLOOM_PICTURES_DIR is the folder for the pictures.

#include "MapMeasurementTools.h"
#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QDir>
#include <QGeoCoordinate>
#include <QMutex>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

namespace {

// The QML engine's warnings and errors about the fly view while it is worked.
QMutex           g_qmlMutex;
QStringList      g_qmlProblems;
QtMessageHandler g_previousHandler = nullptr;

void recordQmlProblems(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg
        && (message.contains(QLatin1String("qrc:/qml/FlyView")) || message.contains(QLatin1String("ReferenceError"))
            || message.contains(QLatin1String("TypeError")) || message.contains(QLatin1String("Binding loop")))) {
        QMutexLocker locker(&g_qmlMutex);
        g_qmlProblems << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The number of pixels of this colour (give or take the blending) in an area.
int pixelsNear(const QImage& picture, const QRect& area, const QColor& colour)
{
    int found = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); y++) {
        for (int x = inside.left(); x <= inside.right(); x++) {
            const QColor pixel = picture.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40) {
                found++;
            }
        }
    }
    return found;
}

} // namespace

class MapMeasureWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measureButtonOpensTheTools();
    void areaPinsMakeAPolygon();
    void distancePinsMakeRulers();
    void clearTakesEveryPin();
    void closingEndsTheClicks();
    void cleanupTestCase();

private:
    QObject* _object(const QString& name) const;
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    void _waitShown(const QString& name);
    void _click(const QString& name);
    void _clickMap(const QPointF& fraction);
    QImage _picture(const QString& name);
    QStringList _texts(const QString& name) const;
    MapMeasurementTools* _tools() const
    {
        QObject* map = _object(QStringLiteral("flyViewMap"));
        return map ? qobject_cast<MapMeasurementTools*>(map->property("measureTools").value<QObject*>()) : nullptr;
    }

    QQuickWindow* _window = nullptr;
};

QObject* MapMeasureWindowTest::_object(const QString& name) const
{
    return findInWindow(_window, name);
}

void MapMeasureWindowTest::_waitShown(const QString& name)
{
    QTRY_VERIFY2_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), qPrintable(name), 15000);
}

void MapMeasureWindowTest::_click(const QString& name)
{
    acceptMessageDialogs();
    _waitShown(name);
    QQuickItem* item = _item(name);
    QTRY_VERIFY2_WITH_TIMEOUT(item->isEnabled(), qPrintable(name), 15000);
    clickItem(_window, item);
    QTest::qWait(50);
}

void MapMeasureWindowTest::_clickMap(const QPointF& fraction)
{
    _waitShown(QStringLiteral("flyViewMap"));
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    acceptMessageDialogs();
    const QPointF point = map->mapToScene(QPointF(map->width() * fraction.x(), map->height() * fraction.y()));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    QTest::qWait(50);
}

QImage MapMeasureWindowTest::_picture(const QString& name)
{
    QTest::qWait(300);
    return takePicture(_window->contentItem(), QStringLiteral("mapMeasure_%1.png").arg(name));
}

// The shown items of that name under an item, through the item tree (the map's
// delegates are its items, not always its objects' children).
void shownItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
{
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName() == name) {
        found << item;
    }
    for (QQuickItem* child : item->childItems()) {
        shownItems(child, name, found);
    }
}

// The texts of every shown item of that name, sorted.
QStringList MapMeasureWindowTest::_texts(const QString& name) const
{
    QList<QQuickItem*> items;
    shownItems(_window->contentItem(), name, items);
    QStringList texts;
    for (QQuickItem* item : items) {
        texts << item->property("text").toString();
    }
    texts.sort();
    return texts;
}

void MapMeasureWindowTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordQmlProblems);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

// The fly view is the program's first view; its map carries the measure button.
void MapMeasureWindowTest::measureButtonOpensTheTools()
{
    _waitShown(QStringLiteral("flyViewMap"));
    // Made when first asked for.
    QVERIFY(!_tools());
    QVERIFY(!_item(QStringLiteral("mapMeasurePanel"))->isVisible());
    _click(QStringLiteral("mapMeasureButton"));
    _waitShown(QStringLiteral("mapMeasurePanel"));
    QVERIFY(_tools());
    QCOMPARE(_object(QStringLiteral("flyViewMap"))->property("measureMode").toString(), QStringLiteral("area"));
    QVERIFY(_item(QStringLiteral("mapMeasureAreaButton"))->property("checked").toBool());
    QVERIFY(!_item(QStringLiteral("mapMeasureClearButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("mapMeasureHint"))->property("text").toString(), QStringLiteral("Click the corners of the area."));
    _picture(QStringLiteral("opened"));
}

void MapMeasureWindowTest::areaPinsMakeAPolygon()
{
    MapMeasurementTools* tools = _tools();
    QVERIFY(tools);
    _clickMap(QPointF(0.40, 0.35));
    _clickMap(QPointF(0.65, 0.35));
    QCOMPARE(tools->areaPolygon()->count(), 2);
    // Two pins: their edge, one label, no area yet.
    QTRY_VERIFY(_item(QStringLiteral("measureAreaEdge"))->isVisible());
    QVERIFY(!_item(QStringLiteral("measureAreaPolygon"))->isVisible());
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")).count(), 1);
    QVERIFY(!_item(QStringLiteral("mapMeasureAreaText"))->isVisible());

    _clickMap(QPointF(0.55, 0.70));
    QCOMPARE(tools->areaPolygon()->count(), 3);
    QTRY_VERIFY(_item(QStringLiteral("measureAreaPolygon"))->isVisible());
    QVERIFY(!_item(QStringLiteral("measureAreaEdge"))->isVisible());
    QTRY_COMPARE(_texts(QStringLiteral("measurePinId")), (QStringList { "A", "B", "C" }));
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")).count(), 3);

    // Each label the great-circle length of its edge in the user's unit (metres here).
    QStringList expected;
    const QList<QGeoCoordinate> pins = tools->areaPolygon()->coordinateList();
    for (int i = 0; i < 3; i++) {
        expected << QStringLiteral("%1 m").arg(pins[i].distanceTo(pins[(i + 1) % 3]), 0, 'f', 2);
    }
    expected.sort();
    QCOMPARE(_texts(QStringLiteral("measureLabelText")), expected);
    QVERIFY(pins[0].distanceTo(pins[1]) > 1);

    _waitShown(QStringLiteral("mapMeasureAreaText"));
    const QString area = _item(QStringLiteral("mapMeasureAreaText"))->property("text").toString();
    QCOMPARE(area, QStringLiteral("Area: %1").arg(tools->polygonArea()));
    QVERIFY2(area.endsWith(QStringLiteral(" m^2")) && tools->areaPolygon()->area() > 1, qPrintable(area));
    QVERIFY(_item(QStringLiteral("mapMeasureClearButton"))->isEnabled());

    // The polygon's outline drawn in its colour on the map.
    const QImage picture = _picture(QStringLiteral("area"));
    QQuickItem* map = _item(QStringLiteral("flyViewMap"));
    const qreal ratio = picture.width() / qMax(1.0, qreal(_window->width()));
    const QRectF triangle = map->mapRectToScene(QRectF(map->width() * 0.38, map->height() * 0.33,
                                                       map->width() * 0.29, map->height() * 0.39));
    QVERIFY(pixelsNear(picture, QRectF(triangle.topLeft() * ratio, triangle.size() * ratio).toAlignedRect(), QColor(0x00, 0xe5, 0xff)) > 100);
}

void MapMeasureWindowTest::distancePinsMakeRulers()
{
    MapMeasurementTools* tools = _tools();
    _click(QStringLiteral("mapMeasureDistanceButton"));
    QCOMPARE(_object(QStringLiteral("flyViewMap"))->property("measureMode").toString(), QStringLiteral("distance"));
    QCOMPARE(_item(QStringLiteral("mapMeasureHint"))->property("text").toString(), QStringLiteral("Click two points for each distance."));

    _clickMap(QPointF(0.30, 0.22));
    QCOMPARE(tools->distancePolylines().count(), 1);
    // An unfinished ruler: its pin, no label.
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")).count(), 3);
    _clickMap(QPointF(0.45, 0.18));
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")).count(), 4);
    QCOMPARE(tools->areaPolygon()->count(), 3);
    QTRY_COMPARE(_texts(QStringLiteral("measurePinId")), (QStringList { "A", "B", "C", "D", "E" }));
    auto* ruler = qobject_cast<OrvMapPolyline*>(tools->distancePolylines().first().value<QObject*>());
    QVERIFY(ruler);
    QCOMPARE(ruler->count(), 2);
    QVERIFY(_texts(QStringLiteral("measureLabelText"))
                .contains(QStringLiteral("%1 m").arg(ruler->vertexCoordinate(0).distanceTo(ruler->vertexCoordinate(1)), 0, 'f', 2)));

    // The third distance click starts a second ruler.
    _clickMap(QPointF(0.80, 0.25));
    QCOMPARE(tools->distancePolylines().count(), 2);
    QTRY_COMPARE(_texts(QStringLiteral("measurePinId")), (QStringList { "A", "B", "C", "D", "E", "F" }));
    _clickMap(QPointF(0.85, 0.45));
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")).count(), 5);
    QTRY_VERIFY(_item(QStringLiteral("measureRuler_1")));
    _picture(QStringLiteral("distances"));
}

void MapMeasureWindowTest::clearTakesEveryPin()
{
    MapMeasurementTools* tools = _tools();
    _click(QStringLiteral("mapMeasureClearButton"));
    QVERIFY(tools->pins().isEmpty());
    QTRY_COMPARE(_texts(QStringLiteral("measurePinId")), QStringList());
    QTRY_COMPARE(_texts(QStringLiteral("measureLabelText")), QStringList());
    QVERIFY(!_item(QStringLiteral("measureAreaPolygon"))->isVisible());
    QVERIFY(!_item(QStringLiteral("mapMeasureAreaText"))->isVisible());
    QTRY_VERIFY(!_item(QStringLiteral("mapMeasureClearButton"))->isEnabled());
    // Measuring goes on in the same mode: ids from A again.
    _clickMap(QPointF(0.5, 0.5));
    QTRY_COMPARE(_texts(QStringLiteral("measurePinId")), QStringList { "A" });
    _picture(QStringLiteral("cleared"));
}

void MapMeasureWindowTest::closingEndsTheClicks()
{
    MapMeasurementTools* tools = _tools();
    _click(QStringLiteral("mapMeasureButton"));
    QTRY_VERIFY(!_item(QStringLiteral("mapMeasurePanel"))->isVisible());
    QCOMPARE(_object(QStringLiteral("flyViewMap"))->property("measureMode").toString(), QString());
    QVERIFY(tools->pins().isEmpty());
    _clickMap(QPointF(0.3, 0.3));
    QVERIFY(tools->pins().isEmpty());
    QVERIFY(tools->distancePolylines().isEmpty());

    // Opened again: the same tools, empty, in area mode.
    _click(QStringLiteral("mapMeasureButton"));
    _waitShown(QStringLiteral("mapMeasurePanel"));
    QCOMPARE(_tools(), tools);
    _clickMap(QPointF(0.3, 0.3));
    QCOMPARE(tools->areaPolygon()->count(), 1);
    _picture(QStringLiteral("reopened"));
}

void MapMeasureWindowTest::cleanupTestCase()
{
    QMutexLocker locker(&g_qmlMutex);
    QCOMPARE(g_qmlProblems, QStringList());
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        MapMeasureWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "MapMeasureWindowTest.moc"
