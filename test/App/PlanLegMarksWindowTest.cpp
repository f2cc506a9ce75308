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
#include <QTemporaryDir>
#include <QtTest>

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

private:
    QObject* _object(const QString& name) const { return findInWindow(_window, name); }
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(_object(name)); }
    bool _shown(const QString& name) const { return _item(name) && _item(name)->isVisible(); }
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
    if (!QTest::qWaitFor([&]() { return plan->property("currentPlanFile").toString() == path && !plan->property("loadingFile").toBool()
                                        && _visualItems()->count() == items; },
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
// and its heading; with no vehicle there is no station time to show.
void PlanLegMarksWindowTest::vtolLegsCarryTheirLabels()
{
    const QList<QGeoCoordinate> points = flight(4);
    const QString path = _writePlan(QStringLiteral("vtol zigzag"), takeoffAndWaypoints(points, 84 /* MAV_CMD_NAV_VTOL_TAKEOFF */),
                                    22 /* MAV_TYPE_VTOL_FIXEDROTOR */);
    QVERIFY(!path.isEmpty());
    QVERIFY(_open(path, 6, at(120, 40)));

    QList<QPair<QGeoCoordinate, QGeoCoordinate>> legs { { kHome, points[0] } };
    for (int i = 1; i < points.count(); i++) {
        legs << qMakePair(points[i - 1], points[i]);
    }
    QList<QQuickItem*> labels;
    QTRY_COMPARE_WITH_TIMEOUT((labels = _shownItems(QStringLiteral("planLegLabel"))).count(), legs.count(), 15000);
    QVERIFY(waitForNextFrame(_window));

    for (const auto& leg : legs) {
        const QPointF from = _onScreen(leg.first);
        const QPointF to = _onScreen(leg.second);
        const QPointF where = from + 0.3 * (to - from);
        const QString length = QStringLiteral("%1m").arg(qRound(leg.first.distanceTo(leg.second)));
        QQuickItem* found = nullptr;
        for (QQuickItem* label : labels) {
            auto* box = qobject_cast<QQuickItem*>(label->property("sourceItem").value<QObject*>());
            QVERIFY(box);
            const QPointF shown = box->mapToScene(QPointF(box->width() / 2, box->height() / 2));
            if (QLineF(shown, where).length() < 2.0) {
                found = label;
                break;
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("no label 30 % along the leg of %1").arg(length)));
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
