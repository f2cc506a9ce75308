// What the plan view's map shows on the legs of a mission, in the running program: the
// plan view reached with the main tool bar's Plan button, plans of a take-off and a
// zigzag of waypoints opened from its File menu. An arrowhead stands halfway along every
// sixth leg of a run of waypoints and along the last leg, pointing the way the leg is
// flown; a VTOL's legs carry their labels; the legs a region of interest governs stand
// out while it is chosen in the item list. Where each should stand and point is worked
// out here from the plan's own coordinates with Web Mercator maths of the test's own.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own.

#include "OrvApplication.h"
#include "OrvMapEngine.h"
#include "QGeoServiceProviderPluginOrv.h"
#include "QmlObjectListModel.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowPictures.h"
#include "Support/WindowTestItems.h"

#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPath>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QGeoCoordinate kHome(47.3100, 8.4200, 0);
constexpr double kZoom = 16;

// Metres east (x) and north (y) of home.
QGeoCoordinate at(double east, double north)
{
    const double distance = std::hypot(east, north);
    return distance > 0 ? kHome.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(east, north))) : kHome;
}

// The take-off 50 m north of home, then waypoint i (from 1) 60 m × i east, 80 m north on
// the odd ones and on home's parallel on the even ones.
QList<QGeoCoordinate> flight(int waypoints)
{
    QList<QGeoCoordinate> points { at(0, 50) };
    for (int i = 1; i <= waypoints; i++) {
        points << at(60.0 * i, i % 2 ? 80 : 0);
    }
    return points;
}

} // namespace

// One item of a plan: its command and, for one with a position, where it is.
struct Step {
    int command = 16; // MAV_CMD_NAV_WAYPOINT
    QGeoCoordinate where;
};

// The take-off (with that command) and then waypoints at the points.
QList<Step> takeoffAndWaypoints(const QList<QGeoCoordinate>& points, int takeoffCommand = 22 /* MAV_CMD_NAV_TAKEOFF */)
{
    QList<Step> steps;
    for (int i = 0; i < points.count(); i++) {
        steps << Step { i == 0 ? takeoffCommand : 16, points[i] };
    }
    return steps;
}

using Legs = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(Legs)

class PlanLegMarksWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arrowsShowTheWayLegsAreFlown_data();
    void arrowsShowTheWayLegsAreFlown();
    void vtolLegsCarryTheirLabels();
    void legsOfTheChosenRegionOfInterestStandOut();
    void launchNamedClearOfTheTakeoff_data();
    void launchNamedClearOfTheTakeoff();
    void largePlanDrawsEveryMarkerAndArrow();

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return planItemShown(_window, name); }
    void _waitShown(const QString& name) { QTRY_VERIFY2_WITH_TIMEOUT(_shown(name), qPrintable(name), 15000); }
    void _click(const QString& name)
    {
        acceptMessageDialogs();
        _waitShown(name);
        QTRY_VERIFY2_WITH_TIMEOUT(_item(name)->isEnabled(), qPrintable(name), 15000);
        clickItemInView(_window, _item(name));
    }
    QObject* _plan() const { return _object(QStringLiteral("planMasterController")); }
    QmlObjectListModel* _visualItems() const
    {
        QObject* mission = _plan()->property("missionController").value<QObject*>();
        return qobject_cast<QmlObjectListModel*>(mission->property("visualItems").value<QObject*>());
    }
    // The map's items named prefix_0, prefix_1, ... that are shown now.
    QList<QQuickItem*> _shownItems(const QString& prefix) const;
    QString _writePlan(const QString& name, const QList<Step>& steps, int vehicleType = 2 /* MAV_TYPE_QUADROTOR */);
    // The plan opened from the plan view's File menu, on a north-up map over `centre`;
    // false when it did not open.
    bool _open(const QString& path, int items, const QGeoCoordinate& centre);
    QPointF _onScreen(const QGeoCoordinate& coordinate) const;
    // Against Web Mercator maths of the test's own: every item of the plan the map shows
    // has one marker drawn within a pixel of where its coordinate lies, with its place in
    // the plan as its number, and no marker is drawn elsewhere; the numbers shown in one
    // picture do not overlap; every arrow the plan's legs carry in view is drawn halfway
    // along its leg, pointing the way it is flown. With `pixels`, the picture of the map
    // shows each badge drawn so in its colour. What was checked is said in `when`.
    void _checkLargePlan(const QString& when, bool pixels);

    QQuickWindow* _window = nullptr;
    QTemporaryDir _files;
};

void PlanLegMarksWindowTest::initTestCase()
{
    QVERIFY(_files.isValid());
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _click(QStringLiteral("viewButton1"));
    _waitShown(QStringLiteral("planView"));
}

QString PlanLegMarksWindowTest::_writePlan(const QString& name, const QList<Step>& steps, int vehicleType)
{
    QJsonArray items;
    for (int i = 0; i < steps.count(); ++i) {
        const Step& step = steps[i];
        const bool placed = step.where.isValid();
        const QJsonArray params = placed ? QJsonArray { 0, 0, 0, QJsonValue(), step.where.latitude(), step.where.longitude(), 40 }
                                         : QJsonArray { 0, 0, 0, 0, 0, 0, 0 };
        items << QJsonObject { { "AMSLAltAboveTerrain", QJsonValue() }, { "Altitude", placed ? 40 : 0 }, { "AltitudeMode", 1 },
                               { "autoContinue", true }, { "command", step.command }, { "doJumpId", i + 1 },
                               { "frame", placed ? 3 : 2 }, { "params", params }, { "type", "SimpleItem" } };
    }
    const QJsonObject mission { { "cruiseSpeed", 15 }, { "firmwareType", 12 /* MAV_AUTOPILOT_PX4 */ },
                                { "globalPlanAltitudeMode", 1 }, { "hoverSpeed", 5 }, { "items", items },
                                { "plannedHomePosition", QJsonArray { kHome.latitude(), kHome.longitude(), 0 } },
                                { "vehicleType", vehicleType }, { "version", 2 } };
    const QJsonObject plan { { "fileType", "Plan" }, { "groundStation", "Orvane" }, { "version", 1 }, { "mission", mission },
                             { "geoFence", QJsonObject { { "circles", QJsonArray() }, { "polygons", QJsonArray() }, { "version", 2 } } },
                             { "rallyPoints", QJsonObject { { "points", QJsonArray() }, { "version", 2 } } } };
    const QString path = QDir(_files.path()).filePath(name + QStringLiteral(".plan"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(plan).toJson()) < 0) {
        return QString();
    }
    return path;
}

QList<QQuickItem*> PlanLegMarksWindowTest::_shownItems(const QString& prefix) const
{
    QList<QQuickItem*> shown;
    for (int i = 0; i < 50; i++) {
        QQuickItem* item = _item(QStringLiteral("%1_%2").arg(prefix).arg(i));
        if (!item) {
            break;
        }
        if (item->isVisible()) {
            shown << item;
        }
    }
    return shown;
}

// The legs are numbered by the plan's points: 0 the take-off, i waypoint i. Home to the
// take-off and the first five legs of the run carry none; the sixth does, and the count
// starts again; the last leg always does.
void PlanLegMarksWindowTest::arrowsShowTheWayLegsAreFlown_data()
{
    QTest::addColumn<int>("waypoints");
    QTest::addColumn<Legs>("marked");
    QTest::newRow("three waypoints: the last leg") << 3 << Legs { { 2, 3 } };
    QTest::newRow("five waypoints: the last leg") << 5 << Legs { { 4, 5 } };
    QTest::newRow("eight waypoints: the sixth leg and the last") << 8 << Legs { { 6, 7 }, { 7, 8 } };
    QTest::newRow("twelve waypoints: the sixth leg and the last") << 12 << Legs { { 6, 7 }, { 11, 12 } };
}

void PlanLegMarksWindowTest::arrowsShowTheWayLegsAreFlown()
{
    QFETCH(int, waypoints);
    QFETCH(Legs, marked);

    const QList<QGeoCoordinate> points = flight(waypoints);
    const QString path = _writePlan(QStringLiteral("zigzag %1").arg(waypoints), takeoffAndWaypoints(points));
    QVERIFY(!path.isEmpty());
    QVERIFY(_open(path, waypoints + 2, at(30.0 * waypoints, 40)));
    const auto onScreen = [this](const QGeoCoordinate& coordinate) { return _onScreen(coordinate); };
    QList<QQuickItem*> arrows;
    QTRY_VERIFY_WITH_TIMEOUT((arrows = _shownItems(QStringLiteral("planDirectionArrow"))).count() == marked.count(), 15000);
    QVERIFY(waitForNextFrame(_window));

    // Each leg marked has one arrowhead at its middle, pointing from its start to its end
    // (degrees clockwise from the top of the screen); no other leg has one.
    QList<QQuickItem*> unmatched = arrows;
    for (const auto& leg : marked) {
        const QPointF from = onScreen(points[leg.first]);
        const QPointF to = onScreen(points[leg.second]);
        const QPointF middle = (from + to) / 2;
        const double pointing = qRadiansToDegrees(std::atan2(to.x() - from.x(), from.y() - to.y()));
        QQuickItem* found = nullptr;
        for (QQuickItem* arrow : unmatched) {
            QQuickItem* head = arrow->findChild<QQuickItem*>(QStringLiteral("legArrowHead"));
            QVERIFY(head);
            const QPointF shown = head->mapToScene(QPointF(head->width() / 2, head->height() / 2));
            if (QLineF(shown, middle).length() < 2.0) {
                double turn = std::fmod(head->rotation() - pointing + 540.0, 360.0) - 180.0;
                QVERIFY2(std::abs(turn) < 1.0, qPrintable(QStringLiteral("leg %1 to %2 points %3°, the leg runs %4°")
                                                             .arg(leg.first).arg(leg.second).arg(head->rotation()).arg(pointing)));
                found = arrow;
                break;
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no arrowhead halfway along the leg from point %1 to %2")
                                       .arg(leg.first).arg(leg.second)));
        unmatched.removeOne(found);
    }
    QVERIFY2(unmatched.isEmpty(), qPrintable(QStringLiteral("%1 arrowheads on legs that carry none").arg(unmatched.count())));

    // A multirotor's legs carry no labels.
    QQuickItem* label = _item(QStringLiteral("planLegLabel_0"));
    QVERIFY(!label || !label->isVisible());
}

bool PlanLegMarksWindowTest::_open(const QString& path, int items, const QGeoCoordinate& centre)
{
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    acceptMessageDialogs();
    chooseInFileDialog(path);
    acceptMessageDialogs();
    QObject* plan = _plan();
    // The plan in hand may have changed on its own since it was opened (a region of
    // interest with no terrain under it is set to absolute altitudes once the terrain is
    // known to be missing): the operator then agrees to replace it.
    QObject* ask = _object(QStringLiteral("replaceEditsDialog"));
    if (!QTest::qWaitFor([&]() {
            if (ask && ask->property("opened").toBool()) {
                qInfo() << "Replacing the plan in hand:" << ask->property("question").toString();
                QMetaObject::invokeMethod(ask, "accept");
            }
            return plan->property("currentPlanFile").toString() == path && !plan->property("loadingFile").toBool()
                && _visualItems()->count() == items;
        },
                         15000)) {
        qWarning() << "The plan" << path << "did not open:" << _visualItems()->count() << "items";
        return false;
    }
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("bearing", 0.0);
    map->setProperty("zoomLevel", kZoom);
    map->setProperty("center", QVariant::fromValue(centre));
    return QTest::qWaitFor([&]() { return map->property("zoomLevel").toDouble() == kZoom; }, 10000);
}

// Where the map shows a point of the plan, in the window.
QPointF PlanLegMarksWindowTest::_onScreen(const QGeoCoordinate& coordinate) const
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    return map->mapToScene(mercatorPoint(map->property("center").value<QGeoCoordinate>(), map->property("zoomLevel").toDouble(),
                                         map->size(), coordinate));
}

// A VTOL's plan opened offline: every leg, from home to the take-off and on from waypoint
// to waypoint, has its label 30 % of the way along it, with the leg's length in metres
// and its heading; with no vehicle there is no station time to show. Each label's box lies
// beside its leg, clear of the leg's line and of every marker with its caption (the
// take-off's leg is short: its 30 % point lies by the launch's marker).
void PlanLegMarksWindowTest::vtolLegsCarryTheirLabels()
{
    const QList<QGeoCoordinate> points = flight(4);
    const QString path = _writePlan(QStringLiteral("vtol zigzag"), takeoffAndWaypoints(points, 84 /* MAV_CMD_NAV_VTOL_TAKEOFF */),
                                    22 /* MAV_TYPE_VTOL_FIXEDROTOR */);
    QVERIFY(!path.isEmpty());
    QVERIFY(_open(path, 6, at(120, 40)));
    // Close enough for the labels to fit beside legs of 50 to 100 m.
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("zoomLevel", 17.5);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 17.5, 10000);
    QVERIFY(waitForNextFrame(_window));

    QList<QPair<QGeoCoordinate, QGeoCoordinate>> legs { { kHome, points[0] } };
    for (int i = 1; i < points.count(); i++) {
        legs << qMakePair(points[i - 1], points[i]);
    }
    QList<QQuickItem*> labels;
    QTRY_COMPARE_WITH_TIMEOUT((labels = _shownItems(QStringLiteral("planLegLabel"))).count(), legs.count(), 15000);
    QVERIFY(waitForNextFrame(_window));

    // The markers on the map, each with its caption: the launch, the take-off (captioned
    // with its transition) and the waypoints.
    QList<QPair<QString, QRectF>> markers;
    for (int i = 0; i < _visualItems()->count(); i++) {
        QQuickItem* visual = _item(QStringLiteral("missionItemVisual_%1").arg(i));
        QVERIFY(visual);
        for (const QString& name : { QStringLiteral("simpleItemMarker"), QStringLiteral("launchMarker"), QStringLiteral("takeoffMarker") }) {
            QQuickItem* marker = visual->findChild<QQuickItem*>(name);
            auto* shape = marker ? qobject_cast<QQuickItem*>(marker->property("sourceItem").value<QObject*>()) : nullptr;
            if (shape && marker->isVisible()) {
                markers << qMakePair(QStringLiteral("%1 %2 (%3)").arg(name).arg(marker->property("label").toString())
                                         .arg(marker->property("caption").toString()),
                                     shape->mapRectToScene(QRectF(0, 0, shape->width(), shape->height())));
            }
        }
    }
    QVERIFY(markers.count() >= legs.count() + 1);
    takePicture(_window->contentItem(), QStringLiteral("planLegMarks_vtolLabels.png"));

    for (const auto& leg : legs) {
        const QPointF from = _onScreen(leg.first);
        const QPointF to = _onScreen(leg.second);
        const QPointF where = from + 0.3 * (to - from);
        const QString length = QStringLiteral("%1m").arg(qRound(leg.first.distanceTo(leg.second)));
        QQuickItem* found = nullptr;
        QRectF shown;
        for (QQuickItem* label : labels) {
            auto* box = qobject_cast<QQuickItem*>(label->property("sourceItem").value<QObject*>());
            QVERIFY(box);
            // The point of the label that stands on its place.
            const QPointF standing = box->mapToScene(label->property("anchorPoint").toPointF());
            if (QLineF(standing, where).length() < 2.0) {
                found = label;
                shown = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
                break;
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no label 30 % along the leg of %1").arg(length)));
        for (const auto& marker : qAsConst(markers)) {
            QVERIFY2(!shown.intersects(marker.second),
                     qPrintable(QStringLiteral("the label of the leg of %1 lies under %2").arg(length, marker.first)));
        }
        for (int k = 0; k <= 100; k++) {
            const QPointF onLine = from + k / 100.0 * (to - from);
            QVERIFY2(!shown.adjusted(-4, -4, 4, 4).contains(onLine),
                     qPrintable(QStringLiteral("the label of the leg of %1 lies on its line").arg(length)));
        }
        auto* distance = found->findChild<QQuickItem*>(QStringLiteral("legLabelDistance"));
        QVERIFY(distance);
        QCOMPARE(distance->property("text").toString(), length);
        // The heading in whole degrees, the fraction cut off, as a compass reads it.
        auto* heading = found->findChild<QQuickItem*>(QStringLiteral("legLabelHeading"));
        QVERIFY(heading);
        const int degrees = static_cast<int>(leg.first.azimuthTo(leg.second));
        QCOMPARE(heading->property("text").toString(), QStringLiteral("%1\u00b0").arg(degrees, 3, 10, QLatin1Char('0')));
        auto* stationTime = found->findChild<QQuickItem*>(QStringLiteral("legLabelStationTime"));
        QVERIFY(stationTime);
        QVERIFY(!stationTime->isVisible());
        labels.removeOne(found);
    }
}

// A region of interest between waypoints 2 and 3 and its end between waypoints 4 and 5:
// once it is chosen in the item list, the legs from waypoint 2 to waypoint 4 are drawn as
// a line of their own in the highlight, and the legs before and after it as they were.
void PlanLegMarksWindowTest::launchNamedClearOfTheTakeoff_data()
{
    QTest::addColumn<double>("zoom");
    QTest::newRow("whole field") << 15.0;
    QTest::newRow("street") << 18.0;
    QTest::newRow("close in") << 21.0;
}

// A quad's plan whose take-off lies 4 m north of the launch, as a mission downloaded from
// a PX4 quad has it (its take-off where it stood, the launch at its home): at each zoom
// the launch is named where the name is read whole, clear of the take-off's marker, and
// the take-off keeps its number.
void PlanLegMarksWindowTest::launchNamedClearOfTheTakeoff()
{
    QFETCH(double, zoom);
    const QString path = _writePlan(QStringLiteral("quad launch"), takeoffAndWaypoints({ at(0, 4), at(80, 60), at(-80, 60) }));
    QVERIFY(!path.isEmpty());
    // Over the launch and the take-off.
    QVERIFY(_open(path, 4, at(0, 2)));
    QQuickItem* map = _item(QStringLiteral("planMap"));
    map->setProperty("zoomLevel", zoom);
    QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), zoom, 10000);
    QVERIFY(waitForNextFrame(_window));

    QQuickItem* visual = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((visual = _item(QStringLiteral("missionItemVisual_1"))) != nullptr, 15000);
    const auto sourceOf = [visual](const QString& marker) -> QQuickItem* {
        QQuickItem* item = visual->findChild<QQuickItem*>(marker);
        return item && item->isVisible() ? qobject_cast<QQuickItem*>(item->property("sourceItem").value<QObject*>()) : nullptr;
    };
    const auto sceneRect = [](QQuickItem* item) { return QRectF(item->mapToScene(QPointF(0, 0)), item->size()); };
    // The take-off's badge, with its number.
    QQuickItem* takeoff = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((takeoff = sourceOf(QStringLiteral("takeoffMarker"))) != nullptr, 15000);
    QQuickItem* badge = takeoff->findChild<QQuickItem*>(QStringLiteral("badge"));
    QVERIFY(badge);
    QStringList badgeTexts;
    for (QQuickItem* child : badge->childItems()) {
        badgeTexts << child->property("text").toString();
    }
    QVERIFY2(badgeTexts.contains(QStringLiteral("1")), qPrintable(badgeTexts.join('|')));
    // Every "Launch" shown, on either marker: readable whole beside the take-off's badge.
    QList<QQuickItem*> names;
    for (QQuickItem* source : { sourceOf(QStringLiteral("launchMarker")), takeoff }) {
        QList<QQuickItem*> pending { source };
        while (!pending.isEmpty()) {
            QQuickItem* next = pending.takeFirst();
            if (!next || !next->isVisible()) {
                continue;
            }
            if (next->property("text").toString() == QLatin1String("Launch")) {
                names << next;
            }
            pending << next->childItems();
        }
    }
    QCOMPARE(names.count(), 1);
    const QRectF name = sceneRect(names.first());
    const QRectF takeoffBadge = sceneRect(badge);
    QVERIFY2(!name.intersects(takeoffBadge), qPrintable(QStringLiteral("\"Launch\" at %1,%2 %3x%4 under the take-off's badge at %5,%6 %7x%8")
                                                           .arg(name.x()).arg(name.y()).arg(name.width()).arg(name.height())
                                                           .arg(takeoffBadge.x()).arg(takeoffBadge.y()).arg(takeoffBadge.width())
                                                           .arg(takeoffBadge.height())));
    QVERIFY(sceneRect(map).contains(name));
    takePicture(map, QStringLiteral("planLaunchName_%1.png").arg(zoom));
}

void PlanLegMarksWindowTest::legsOfTheChosenRegionOfInterestStandOut()
{
    const QList<QGeoCoordinate> points = flight(6);
    QList<Step> steps = takeoffAndWaypoints(points);
    steps.insert(5, Step { 197 /* MAV_CMD_DO_SET_ROI_NONE */, QGeoCoordinate() });
    steps.insert(3, Step { 195 /* MAV_CMD_DO_SET_ROI_LOCATION */, at(150, 200) });
    const QString path = _writePlan(QStringLiteral("region of interest"), steps);
    QVERIFY(!path.isEmpty());
    QVERIFY(_open(path, steps.count() + 1, at(180, 40)));
    // Item 4 of the list (after the planned home, the take-off and two waypoints).
    QCOMPARE(_visualItems()->get(4)->property("command").toInt(), 195);

    // The lines on the map: their points and whether they stand out.
    const auto lines = [this]() {
        QList<QPair<QList<QGeoCoordinate>, bool>> shown;
        for (int i = 0; i < 20; i++) {
            QQuickItem* line = _item(QStringLiteral("planFlightLegRun_%1").arg(i));
            if (!line) {
                break;
            }
            QVariant piece = line->property("piece");
            if (piece.userType() == qMetaTypeId<QJSValue>()) {
                piece = piece.value<QJSValue>().toVariant();
            }
            const QGeoPath path = piece.value<QGeoPath>();
            shown << qMakePair(path.path(), line->property("highlighted").toBool());
        }
        return shown;
    };
    // The line through the points, and whether it stands out; a point of the plan is
    // where the line passes within 0.5 m.
    const auto lineThrough = [&lines](const QList<QGeoCoordinate>& wanted) -> int {
        const auto shown = lines();
        for (const auto& line : shown) {
            if (line.first.count() != wanted.count()) {
                continue;
            }
            bool same = true;
            for (int i = 0; i < wanted.count() && same; i++) {
                same = line.first[i].distanceTo(wanted[i]) < 0.5;
            }
            if (same) {
                return line.second ? 1 : 0;
            }
        }
        return -1;
    };
    const QList<QGeoCoordinate> all { kHome, points[0], points[1], points[2], points[3], points[4], points[5], points[6] };
    QTRY_COMPARE_WITH_TIMEOUT(lineThrough(all), 0, 15000);

    _click(QStringLiteral("missionItemHeader_4"));
    QTRY_COMPARE_WITH_TIMEOUT(_plan()->property("missionController").value<QObject*>()->property("currentPlanViewVIIndex").toInt(), 4,
                              15000);
    QTRY_COMPARE_WITH_TIMEOUT(lineThrough({ points[2], points[3], points[4] }), 1, 15000);
    QCOMPARE(lineThrough({ kHome, points[0], points[1], points[2] }), 0);
    QCOMPARE(lineThrough({ points[4], points[5], points[6] }), 0);
    QCOMPARE(lines().count(), 3);
}

void PlanLegMarksWindowTest::_checkLargePlan(const QString& when, bool pixels)
{
    QQuickItem* map = _item(QStringLiteral("planMap"));
    QVERIFY(map);
    QVERIFY(waitForNextFrame(_window));
    QVERIFY(waitForNextFrame(_window));
    QmlObjectListModel* items = _visualItems();
    const QRectF shownArea = map->mapRectToScene(QRectF(0, 0, map->width(), map->height()));

    // Every marker drawn, whoever draws it: the items' own visuals (their badges), and the
    // picture of the markers of a large plan.
    struct Shown {
        QPointF at;
        int number = -1;
        bool numbered = false;
        bool inPicture = false;
    };
    QHash<QObject*, QList<Shown>> shown;
    QList<QQuickItem*> pending { _window->contentItem() };
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        pending << next->childItems();
        auto* item = next->property("missionItem").value<QObject*>();
        if (!next->objectName().startsWith(QLatin1String("missionItemVisual_")) || !item) {
            continue;
        }
        for (const QString& name : { QStringLiteral("simpleItemMarker"), QStringLiteral("takeoffMarker") }) {
            QQuickItem* marker = next->findChild<QQuickItem*>(name);
            QQuickItem* badge = marker ? marker->findChild<QQuickItem*>(QStringLiteral("badge")) : nullptr;
            if (badge && marker->isVisible()) {
                bool isNumber = false;
                const int number = marker->property("label").toString().toInt(&isNumber);
                shown[item] << Shown { badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)), isNumber ? number : -1, true, false };
            }
        }
    }
    QHash<int, QObject*> bySequence;
    for (int i = 0; i < items->count(); i++) {
        bySequence.insert(items->get(i)->property("sequenceNumber").toInt(), items->get(i));
    }
    QVariantList drawn;
    if (QQuickItem* layer = _item(QStringLiteral("planMarkerLayer"))) {
        QMetaObject::invokeMethod(layer, "drawnMarkers", Q_RETURN_ARG(QVariantList, drawn));
        for (const QVariant& entry : qAsConst(drawn)) {
            const QVariantMap marker = entry.toMap();
            QObject* item = bySequence.value(marker.value(QStringLiteral("sequenceNumber")).toInt());
            QVERIFY2(item, qPrintable(QStringLiteral("%1: a marker of no item").arg(when)));
            shown[item] << Shown { layer->mapToScene(QPointF(marker.value(QStringLiteral("x")).toDouble(), marker.value(QStringLiteral("y")).toDouble())),
                                   marker.value(QStringLiteral("number")).toInt(), marker.value(QStringLiteral("numbered")).toBool(), true };
        }
    }

    QList<QRectF> numbers;
    QList<QRectF> badges;
    int expected = 0;
    for (int i = 1; i < items->count(); i++) {
        QObject* item = items->get(i);
        const QPointF where = _onScreen(item->property("coordinate").value<QGeoCoordinate>());
        const QList<Shown> markers = shown.take(item);
        if (markers.isEmpty()) {
            QVERIFY2(!shownArea.contains(where),
                     qPrintable(QStringLiteral("%1: no marker for item %2 at (%3, %4)").arg(when).arg(i).arg(where.x()).arg(where.y())));
            continue;
        }
        QVERIFY2(markers.count() == 1, qPrintable(QStringLiteral("%1: item %2 drawn %3 times").arg(when).arg(i).arg(markers.count())));
        expected++;
        const Shown& marker = markers.first();
        QVERIFY2(QLineF(marker.at, where).length() < 1.0,
                 qPrintable(QStringLiteral("%1: item %2 drawn at (%3, %4), its coordinate at (%5, %6)")
                                .arg(when).arg(i).arg(marker.at.x()).arg(marker.at.y()).arg(where.x()).arg(where.y())));
        // Numbered as the plan's list has it: Mission Start 0, then each item with a place.
        QCOMPARE(marker.number, i);
        const QRectF badge(marker.at.x() - 11, marker.at.y() - 11, 22, 22);
        if (marker.numbered && marker.inPicture) {
            numbers << badge;
        }
        // The selected item's badge is drawn in the highlight.
        if (marker.numbered && !item->property("isCurrentItem").toBool()) {
            badges << badge;
        }
    }
    shown.remove(items->get(0));
    QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("%1: markers of %2 items not in the plan").arg(when).arg(shown.count())));
    QVERIFY2(expected > 0, qPrintable(when));
    QVERIFY2(!badges.isEmpty(), qPrintable(when + QStringLiteral(": no numbers shown")));
    // The numbers shown can be read: no badge lies over another.
    for (int a = 0; a < numbers.count(); a++) {
        for (int b = a + 1; b < numbers.count(); b++) {
            QVERIFY2(!numbers[a].adjusted(1, 1, -1, -1).intersects(numbers[b].adjusted(1, 1, -1, -1)),
                     qPrintable(QStringLiteral("%1: numbers overlap at (%2, %3)").arg(when).arg(numbers[a].x()).arg(numbers[a].y())));
        }
    }
    qInfo() << when << ":" << expected << "markers drawn," << badges.count() << "numbered";

    if (pixels) {
        // The badge's own colour above its number, inside its border: those the map shows
        // whole, clear of the controls over it.
        QList<QRectF> controls;
        for (const QString& name : { QStringLiteral("planToolStrip"), QStringLiteral("planMapControls"),
                                     QStringLiteral("planMapScale"), QStringLiteral("planToolPrompt") }) {
            if (QQuickItem* control = _item(name); control && control->isVisible()) {
                controls << control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            }
        }
        const QImage picture = _window->grabWindow();
        const double ratio = picture.width() / double(_window->width());
        int checked = 0;
        for (const QRectF& badge : qAsConst(badges)) {
            if (!shownArea.contains(badge) || std::any_of(controls.cbegin(), controls.cend(), [&badge](const QRectF& control) {
                    return control.intersects(badge);
                })) {
                continue;
            }
            const QPoint inside = (QPointF(badge.center().x(), badge.center().y() - 8) * ratio).toPoint();
            const QColor colour = picture.pixelColor(inside);
            QVERIFY2(std::abs(colour.red() - 0x37) < 24 && std::abs(colour.green() - 0x47) < 24 && std::abs(colour.blue() - 0x4f) < 24,
                     qPrintable(QStringLiteral("%1: the badge at (%2, %3) shows %4").arg(when).arg(badge.center().x())
                                    .arg(badge.center().y()).arg(colour.name())));
            checked++;
        }
        QVERIFY(checked > 0);
    }

    // The arrows: those of the legs the plan marks, each halfway along its leg, drawn as
    // the map's own items or in the picture of a large plan's.
    QObject* mission = _plan()->property("missionController").value<QObject*>();
    auto* legs = qobject_cast<QmlObjectListModel*>(mission->property("directionArrows").value<QObject*>());
    QVERIFY(legs && legs->count() > 300);
    QList<QPointF> unmatched;
    QList<double> angles;
    for (int i = 0; QQuickItem* arrow = _item(QStringLiteral("planDirectionArrow_%1").arg(i)); i++) {
        QQuickItem* head = arrow->findChild<QQuickItem*>(QStringLiteral("legArrowHead"));
        if (head && arrow->isVisible()) {
            unmatched << head->mapToScene(QPointF(head->width() / 2, head->height() / 2));
            angles << head->rotation();
        }
    }
    if (QQuickItem* arrowLayer = _item(QStringLiteral("planArrowLayer"))) {
        QVariantList arrowsDrawn;
        QMetaObject::invokeMethod(arrowLayer, "drawnArrows", Q_RETURN_ARG(QVariantList, arrowsDrawn));
        for (const QVariant& entry : qAsConst(arrowsDrawn)) {
            const QVariantMap arrow = entry.toMap();
            unmatched << arrowLayer->mapToScene(QPointF(arrow.value(QStringLiteral("x")).toDouble(), arrow.value(QStringLiteral("y")).toDouble()));
            angles << arrow.value(QStringLiteral("angle")).toDouble();
        }
    }
    int arrowsInView = 0;
    for (int i = 0; i < legs->count(); i++) {
        const QPointF from = _onScreen(legs->get(i)->property("coordinate1").value<QGeoCoordinate>());
        const QPointF to = _onScreen(legs->get(i)->property("coordinate2").value<QGeoCoordinate>());
        const QPointF middle = (from + to) / 2;
        if (!shownArea.adjusted(2, 2, -2, -2).contains(middle)) {
            continue;
        }
        arrowsInView++;
        const double pointing = qRadiansToDegrees(std::atan2(to.x() - from.x(), from.y() - to.y()));
        int found = -1;
        for (int k = 0; k < unmatched.count() && found < 0; k++) {
            if (QLineF(unmatched[k], middle).length() < 1.0) {
                found = k;
            }
        }
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("%1: no arrow halfway along leg %2").arg(when).arg(i)));
        const double turn = std::fmod(angles[found] - pointing + 540.0, 360.0) - 180.0;
        QVERIFY2(std::abs(turn) <= 2.6, qPrintable(QStringLiteral("%1: leg %2 runs %3°, its arrow points %4°")
                                                      .arg(when).arg(i).arg(pointing).arg(angles[found])));
        unmatched.removeAt(found);
        angles.removeAt(found);
    }
    QVERIFY2(arrowsInView > 0, qPrintable(when));
    // Those drawn just outside the map's edges aside, none stands elsewhere.
    for (const QPointF& stray : qAsConst(unmatched)) {
        QVERIFY2(!shownArea.adjusted(2, 2, -2, -2).contains(stray),
                 qPrintable(QStringLiteral("%1: an arrow on no leg at (%2, %3)").arg(when).arg(stray.x()).arg(stray.y())));
    }
}

// A plan of a take-off and 20,000 waypoints (a lawnmower of 100 rows of 200, 40 m apart)
// opened from the File menu: seen close (zoom 18) and whole (the map's Fit button), every
// item has its marker where it is and every marked leg its arrow. A marker clicked selects
// its item; a waypoint added after it with the Waypoint tool (the items after it numbered
// anew) has its marker, as have the others, once another item is chosen; saved and opened
// again, the same.
void PlanLegMarksWindowTest::largePlanDrawsEveryMarkerAndArrow()
{
    constexpr int kColumns = 200;
    constexpr int kRows = 100;
    constexpr double kSpacing = 40;
    QList<QGeoCoordinate> points { at(-kSpacing, -kSpacing) };
    for (int row = 0; row < kRows; row++) {
        for (int column = 0; column < kColumns; column++) {
            const int along = row % 2 == 0 ? column : kColumns - 1 - column;
            points << at(kSpacing * along, kSpacing * row);
        }
    }
    const QString path = _writePlan(QStringLiteral("lawnmower"), takeoffAndWaypoints(points));
    QVERIFY(!path.isEmpty());
    QObject* plan = _plan();
    // In place of an empty plan: opened without a question.
    QMetaObject::invokeMethod(plan, "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 15000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    acceptMessageDialogs();
    chooseInFileDialog(path);
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("currentPlanFile").toString() == path && !plan->property("loadingFile").toBool()
                                 && _visualItems()->count() == points.count() + 1, 120000);
    QObject* mission = plan->property("missionController").value<QObject*>();
    auto* legs = qobject_cast<QmlObjectListModel*>(mission->property("directionArrows").value<QObject*>());
    QTRY_VERIFY_WITH_TIMEOUT(!mission->property("flightFiguresPending").toBool() && legs->count() > 3000, 120000);
    QQuickItem* map = _item(QStringLiteral("planMap"));

    // Close, over the middle of the field, and whole.
    const auto close = [&](const QGeoCoordinate& centre) {
        map->setProperty("bearing", 0.0);
        map->setProperty("zoomLevel", 18.0);
        map->setProperty("center", QVariant::fromValue(centre));
        QTRY_COMPARE_WITH_TIMEOUT(map->property("zoomLevel").toDouble(), 18.0, 10000);
    };
    const auto whole = [&]() {
        _click(QStringLiteral("planFitButton"));
        QTRY_VERIFY_WITH_TIMEOUT(map->property("zoomLevel").toDouble() < 15.0, 10000);
    };
    const QGeoCoordinate middle = at(kSpacing * kColumns / 2, kSpacing * kRows / 2);
    close(middle);
    _checkLargePlan(QStringLiteral("opened, close"), true);
    takePicture(_window->contentItem(), QStringLiteral("planLargePlan_close.png"));
    whole();
    _checkLargePlan(QStringLiteral("opened, whole"), false);
    takePicture(_window->contentItem(), QStringLiteral("planLargePlan_whole.png"));

    // The marker of the waypoint in the middle of row 50 clicked: it is the selected item.
    close(middle);
    QVERIFY(waitForNextFrame(_window));
    const int chosen = 1 + 1 + 50 * kColumns + kColumns / 2;  // Mission Start, the take-off, rows 0-49
    QObject* chosenItem = _visualItems()->get(chosen);
    const QPointF chosenAt = _onScreen(chosenItem->property("coordinate").value<QGeoCoordinate>());
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, chosenAt.toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(chosenItem->property("isCurrentItem").toBool(), 15000);
    QCOMPARE(_visualItems()->count(), points.count() + 1);

    // A waypoint added after it, 20 m south of it; then the item before it chosen.
    _click(QStringLiteral("planToolWaypoint"));
    const QPointF southward = _onScreen(chosenItem->property("coordinate").value<QGeoCoordinate>().atDistanceAndAzimuth(20, 180));
    const QGeoCoordinate added = clickMapAt(_window, map, QPointF((southward.x() - map->mapToScene(QPointF(0, 0)).x()) / map->width(),
                                                                  (southward.y() - map->mapToScene(QPointF(0, 0)).y()) / map->height()));
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), points.count() + 2, 15000);
    _click(QStringLiteral("planToolWaypoint"));
    QObject* addedItem = _visualItems()->get(chosen + 1);
    QVERIFY(addedItem->property("coordinate").value<QGeoCoordinate>().distanceTo(added) < 1.0);
    QObject* before = _visualItems()->get(chosen - 1);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, _onScreen(before->property("coordinate").value<QGeoCoordinate>()).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(before->property("isCurrentItem").toBool(), 15000);
    // The selected item's own visual draws it from now on: the picture leaves it out from
    // its next drawing, which may come a frame after the visual's.
    const int beforeSequence = before->property("sequenceNumber").toInt();
    const auto inPicture = [&]() {
        QVariantList drawn;
        QMetaObject::invokeMethod(_item(QStringLiteral("planMarkerLayer")), "drawnMarkers", Q_RETURN_ARG(QVariantList, drawn));
        return std::any_of(drawn.cbegin(), drawn.cend(), [&](const QVariant& marker) {
            return marker.toMap().value(QStringLiteral("sequenceNumber")).toInt() == beforeSequence;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(!inPicture(), 5000);
    _checkLargePlan(QStringLiteral("edited, close"), true);
    takePicture(_window->contentItem(), QStringLiteral("planLargePlan_edited.png"));
    whole();
    _checkLargePlan(QStringLiteral("edited, whole"), false);

    // Saved, and opened again.
    const QString edited = QDir(_files.path()).filePath(QStringLiteral("lawnmower edited.plan"));
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planSaveAsItem"));
    chooseInFileDialog(edited);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(edited) && plan->property("currentPlanFile").toString() == edited
                                 && !plan->property("dirty").toBool(), 60000);
    QMetaObject::invokeMethod(plan, "removeAll");
    QTRY_COMPARE_WITH_TIMEOUT(_visualItems()->count(), 1, 60000);
    _click(QStringLiteral("planFileButton"));
    _click(QStringLiteral("planOpenItem"));
    acceptMessageDialogs();
    chooseInFileDialog(edited);
    QTRY_VERIFY_WITH_TIMEOUT(plan->property("currentPlanFile").toString() == edited && !plan->property("loadingFile").toBool()
                                 && _visualItems()->count() == points.count() + 2, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(!mission->property("flightFiguresPending").toBool() && legs->count() > 3000, 120000);
    QVERIFY(_visualItems()->get(chosen + 1)->property("coordinate").value<QGeoCoordinate>().distanceTo(added) < 1.0);
    close(added);
    _checkLargePlan(QStringLiteral("opened again, close"), true);
    takePicture(_window->contentItem(), QStringLiteral("planLargePlan_reopened.png"));
    whole();
    _checkLargePlan(QStringLiteral("opened again, whole"), false);
    QMetaObject::invokeMethod(plan, "removeAll");
}

int main(int argc, char* argv[])
{
    // As the program's main does before the application exists: the map views find
    // the program's map plugin.
    registerOrvGeoServicePlugin();
    return runInsideApplication({ argv[0] }, [&]() {
        getOrvMapEngine()->init();
        PlanLegMarksWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "PlanLegMarksWindowTest.moc"
