// The terrain profile of a plan's mission: its altitude scales for each reference, the
// probe, zoom and pan, a mission of no length, and the picture itself over terrain from a
// loopback terrain service with a ridge across one leg (drawn with OpenGL on an X server
// of the test's own; the pictures go to the build's screenshots folder).

#include "PlanItemTestSupport.h"

#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"
#include "TerrainProfile.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kHome(47.0, 8.0, 100.0);
const QGeoCoordinate kTurn(47.0, 8.01, 0);
const QGeoCoordinate kEnd(47.0, 8.03, 0);
constexpr double kGround = 400.0;
constexpr double kRidge = 700.0;
constexpr double kRidgeWest = 8.014;
constexpr double kRidgeEast = 8.018;

// A plan of two legs, home -> turn -> end, each an item's outgoing segment.
struct ProfilePlan {
    std::unique_ptr<PlanMasterController> plan;
    FlightPathSegment* first = nullptr;
    FlightPathSegment* second = nullptr;

    MissionController* mission() const { return plan->missionController(); }
    double distance() const { return first->totalDistance() + second->totalDistance(); }
};

int countPixels(const QImage& image, const std::function<bool(const QColor&)>& match, const QRect& area = QRect())
{
    const QRect rect = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            count += match(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

bool isRed(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isOrange(const QColor& c) { return c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 60; }
// The terrain's lines, or its half-transparent fill over the white window.
bool isGreen(const QColor& c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }

// A pattern flown as straight legs at one AMSL altitude, or, without legs, as a distance.
class LegsPattern : public StubComplexItem
{
    Q_OBJECT
public:
    LegsPattern(PlanMasterController* plan, QObject* parent, double distance = 0)
        : StubComplexItem(plan, parent)
        , _distance(distance)
    {
    }

    void addLeg(const QGeoCoordinate& from, const QGeoCoordinate& to, double amslAltitude)
    {
        _appendFlightPathSegment(from, amslAltitude, to, amslAltitude);
    }

    QString patternName() const override { return QStringLiteral("Legs"); }
    double complexDistance() const override { return _distance; }

private:
    double _distance;
};

} // namespace

class TerrainProfileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rangesByReference_data();
    void rangesByReference();
    void noSamplesScalesToTheMission();
    void probe_data();
    void probe();
    void zoomKeepsThePointUnderThePointer();
    void zoomLimitsAndEdges();
    void missionOfNoLength();
    void patternLegsInFlightOrder_data();
    void patternLegsInFlightOrder();
    void distanceFollowsEditsAndOpen();
    void longMissionShownAsItStands();
    void levelMissionAxisSpansTheChart();

    // Drawn with OpenGL: run under Xvfb.
    void ridgeShowsRed();
    void levelSummaryKeepsAFiniteScale();

private:
    ProfilePlan _makePlan(double altitude1, double altitude2, double altitude3, bool sampled);
    TerrainProfile* _show(MissionController* mission, int width = 600, int height = 200);
    static bool _openGL();
    QImage _grab();
    void _save(const QImage& image, const QString& name);

    PlanItemTestBed _bed;
    std::unique_ptr<MissionCommandTree> _tree;
    Vehicle* _quad = nullptr;
    std::unique_ptr<QQuickWindow> _window;
};

void TerrainProfileTest::initTestCase()
{
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
    _quad = _bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TerrainProfileTest::cleanupTestCase()
{
    _tree.reset();
    _bed.stop();
}

void TerrainProfileTest::init()
{
    _bed.reset();
    _bed.settings->env.unitTestMode = true;
    _bed.terrainHeight = kGround;
}

void TerrainProfileTest::cleanup()
{
    _window.reset();
}

// home -> turn at altitude1 -> altitude2, turn -> end at altitude2 -> altitude3 (AMSL).
// Sampled legs fetch their terrain from the loopback service; others (fly-view legs)
// never do.
ProfilePlan TerrainProfileTest::_makePlan(double altitude1, double altitude2, double altitude3, bool sampled)
{
    ProfilePlan result;
    result.plan = std::make_unique<PlanMasterController>(_quad);
    MissionController* mission = result.plan->missionController();
    QmlObjectListModel* items = mission->visualItems();

    auto* settings = new MissionSettingsItem(result.plan.get(), false, items);
    settings->setCoordinate(kHome);
    settings->plannedHomePositionAltitude()->setRawValue(kHome.altitude());
    items->append(settings);
    const MissionItem record(1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, kTurn.latitude(), kTurn.longitude(),
                             altitude2, true, false);
    auto* turn = new SimpleMissionItem(result.plan.get(), false, record, items);
    items->append(turn);

    result.first = new FlightPathSegment(kHome, altitude1, kTurn, altitude2, !sampled, false, mission);
    result.second = new FlightPathSegment(kTurn, altitude2, kEnd, altitude3, !sampled, false, mission);
    settings->setSimpleFlightPathSegment(result.first);
    turn->setSimpleFlightPathSegment(result.second);
    return result;
}

TerrainProfile* TerrainProfileTest::_show(MissionController* mission, int width, int height)
{
    // Room below the chart: lines along its bottom edge stay in the picture.
    _window = std::make_unique<QQuickWindow>();
    _window->resize(width, height + 20);
    _window->setColor(Qt::white);
    auto* profile = new TerrainProfile(_window->contentItem());
    profile->setSize(QSizeF(width, height));
    profile->setMissionController(mission);
    _window->show();
    return profile;
}

bool TerrainProfileTest::_openGL()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen")
        && QQuickWindow::sceneGraphBackend() != QLatin1String("software");
}

QImage TerrainProfileTest::_grab()
{
    return _window->grabWindow();
}

void TerrainProfileTest::_save(const QImage& image, const QString& name)
{
    const QString dir = QStringLiteral(SKYLOOM_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    QVERIFY(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void TerrainProfileTest::rangesByReference_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<double>("rangeMin");
    QTest::addColumn<double>("rangeMax");

    // Flight from 500 to 520 m over flat terrain at 400 m, home at 100 m AMSL.
    QTest::newRow("MSL") << int(TerrainProfile::MSL) << kGround << 520.0;
    QTest::newRow("HGT: above the planned home") << int(TerrainProfile::HGT) << kGround - 100 << 420.0;
    QTest::newRow("AGL: largest height above the terrain") << int(TerrainProfile::AGL) << 0.0 << 120.0;
}

void TerrainProfileTest::rangesByReference()
{
    QFETCH(int, reference);
    QFETCH(double, rangeMin);
    QFETCH(double, rangeMax);

    ProfilePlan plan = _makePlan(500, 510, 520, true);
    QTRY_VERIFY_WITH_TIMEOUT(!plan.first->amslTerrainHeights().isEmpty() && !plan.second->amslTerrainHeights().isEmpty(), 30000);
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 520);

    TerrainProfile* profile = _show(plan.mission());
    profile->setReference(static_cast<TerrainProfile::Reference>(reference));
    QTRY_COMPARE_WITH_TIMEOUT(profile->rangeMax(), rangeMax, 10000);
    QCOMPARE(profile->rangeMin(), rangeMin);
    QCOMPARE(profile->pixelsPerMeter(), 600 / plan.distance());
}

// Without any terrain sample the chart spans the mission's own altitudes.
void TerrainProfileTest::noSamplesScalesToTheMission()
{
    ProfilePlan plan = _makePlan(500, 510, 520, false);
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 520);
    TerrainProfile* profile = _show(plan.mission());
    QTRY_COMPARE_WITH_TIMEOUT(profile->rangeMax(), 520.0, 10000);
    QCOMPARE(profile->rangeMin(), 500.0);
    QVERIFY(plan.first->amslTerrainHeights().isEmpty());
}

void TerrainProfileTest::probe_data()
{
    QTest::addColumn<double>("fraction");       // of the chart's width
    QTest::addColumn<bool>("onTheMission");

    QTest::newRow("on the first leg") << 0.2 << true;
    QTest::newRow("on the second leg") << 0.7 << true;
    QTest::newRow("at the very start, on no leg") << 0.0 << false;
}

void TerrainProfileTest::probe()
{
    QFETCH(double, fraction);
    QFETCH(bool, onTheMission);

    ProfilePlan plan = _makePlan(500, 510, 520, true);
    QTRY_VERIFY_WITH_TIMEOUT(!plan.first->amslTerrainHeights().isEmpty() && !plan.second->amslTerrainHeights().isEmpty(), 30000);
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 520);
    TerrainProfile* profile = _show(plan.mission(), 1000, 200);

    QSignalSpy uav(profile, &TerrainProfile::pointerPosUavAltChanged);
    profile->setPointerPos(QPoint(int(1000 * fraction), 50));
    QCOMPARE(uav.count(), 1);

    const double distance = double(float(int(1000 * fraction) / 1000.0 * plan.distance()));
    QCOMPARE(profile->pointerPosDistance(), distance);
    if (!onTheMission) {
        QCOMPARE(profile->pointerPosUavAlt(), -1000.0);
        QCOMPARE(profile->pointerPosTerrainAlt(), -1000.0);
        return;
    }
    const double firstLength = plan.first->totalDistance();
    const double expectedUav = distance < firstLength ? 500 + 10 * distance / firstLength
                                                      : 510 + 10 * (distance - firstLength) / plan.second->totalDistance();
    QVERIFY2(qAbs(profile->pointerPosUavAlt() - expectedUav) < 1e-6, qPrintable(QString::number(profile->pointerPosUavAlt())));
    QCOMPARE(profile->pointerPosTerrainAlt(), kGround);

    // Beyond the end of the mission: no altitudes.
    profile->setPointerPos(QPoint(1000, 50));
    QCOMPARE(profile->pointerPosUavAlt(), -1000.0);
    QCOMPARE(profile->pointerPosTerrainAlt(), -1000.0);
}

void TerrainProfileTest::zoomKeepsThePointUnderThePointer()
{
    ProfilePlan plan = _makePlan(500, 510, 520, false);
    TerrainProfile* profile = _show(plan.mission(), 600, 200);
    const QPoint pointer(450, 120);
    QSignalSpy zoomed(profile, &TerrainProfile::zoomChanged);

    for (int step = 0; step < 6; ++step) {
        // The content point under the pointer before and after each step.
        const QVector2D before = profile->pan();
        const QVector2D zoomBefore = profile->zoom();
        const QPointF content((pointer.x() - before.x()) / zoomBefore.x(), (pointer.y() - before.y()) / zoomBefore.y());
        profile->zoomAt(pointer, 1);
        const QVector2D pan = profile->pan();
        const QVector2D zoom = profile->zoom();
        const QPointF shown(pan.x() + zoom.x() * content.x(), pan.y() + zoom.y() * content.y());
        QVERIFY2(qAbs(shown.x() - pointer.x()) <= 1.0 + zoom.x() && qAbs(shown.y() - pointer.y()) <= 1.0 + zoom.y(),
                 qPrintable(QStringLiteral("step %1: %2,%3").arg(step).arg(shown.x()).arg(shown.y())));
        // The content still covers the whole item.
        QVERIFY(pan.x() <= 0 && pan.x() + zoom.x() * 600 >= 600 - 1);
        QVERIFY(pan.y() <= 0 && pan.y() + zoom.y() * 200 >= 200 - 1);
    }
    QCOMPARE(zoomed.count(), 6);
    QVERIFY(profile->zoom().x() > 1.8f);
}

void TerrainProfileTest::zoomLimitsAndEdges()
{
    ProfilePlan plan = _makePlan(500, 510, 520, false);
    TerrainProfile* profile = _show(plan.mission(), 600, 200);

    for (int step = 0; step < 60; ++step) {
        profile->zoomAt(QPoint(300, 100), 1);
    }
    QCOMPARE(profile->zoom(), QVector2D(20, 20));
    for (int step = 0; step < 60; ++step) {
        profile->zoomAt(QPoint(300, 100), -1);
    }
    QCOMPARE(profile->zoom(), QVector2D(1, 1));

    // At zoom 1 every pan is taken back to the edges, but for offsets below half a pixel.
    QVERIFY2(qAbs(profile->pan().x()) < 0.5f && qAbs(profile->pan().y()) < 0.5f,
             qPrintable(QStringLiteral("%1,%2").arg(profile->pan().x()).arg(profile->pan().y())));
    QSignalSpy panned(profile, &TerrainProfile::panChanged);
    profile->addPan(QVector2D(40, -25));
    QCOMPARE(panned.count(), 1);
    QCOMPARE(profile->pan(), QVector2D(0, 0));

    // Zoomed in, a pan moves the content, but never past its edges.
    profile->zoomAt(QPoint(0, 0), 1);
    profile->zoomAt(QPoint(0, 0), 1);
    const QVector2D zoom = profile->zoom();
    profile->addPan(QVector2D(-30, -10));
    QCOMPARE(profile->pan(), QVector2D(-30, -10));
    profile->addPan(QVector2D(-10000, -10000));
    QCOMPARE(profile->pan().x(), float(600 - double(zoom.x()) * 600));
    QCOMPARE(profile->pan().y(), float(200 - double(zoom.y()) * 200));
    profile->addPan(QVector2D(20000, 20000));
    QCOMPARE(profile->pan(), QVector2D(0, 0));
}

// A mission of no length has no horizontal scale: the chart takes none rather than an
// infinite one, and reports a distance of 1.
void TerrainProfileTest::missionOfNoLength()
{
    ProfilePlan plan = _makePlan(500, 510, 520, false);
    plan.mission()->setMissionFlightSummary(0, 500, 520);
    TerrainProfile* profile = _show(plan.mission());
    QSignalSpy scaled(profile, &TerrainProfile::pixelsPerMeterChanged);
    QTRY_VERIFY_WITH_TIMEOUT(scaled.count() > 0, 10000);
    QCOMPARE(profile->pixelsPerMeter(), 0.0);
    QCOMPARE(profile->getMissionDistance(), 1.0);
    QCOMPARE(profile->rangeMax(), 520.0);

    profile->setPointerPos(QPoint(300, 50));
    QCOMPARE(profile->pointerPosDistance(), 0.0);
    QCOMPARE(profile->pointerPosUavAlt(), -1000.0);
}

void TerrainProfileTest::patternLegsInFlightOrder_data()
{
    QTest::addColumn<double>("distance");   // along the mission, metres
    QTest::addColumn<double>("altitude");   // of the flight path there

    // home -> A at 500 m (1000 m), the pattern's legs A -> B and B -> C at 600 m (500 m
    // each), a pattern of 400 m without legs, then C -> D at 700 m (1000 m).
    QTest::newRow("first leg") << 500.0 << 500.0;
    QTest::newRow("pattern's first leg") << 1250.0 << 600.0;
    QTest::newRow("pattern's second leg") << 1750.0 << 600.0;
    QTest::newRow("inside the pattern without legs") << 2200.0 << -1000.0;
    QTest::newRow("last leg, after the pattern's distance") << 2900.0 << 700.0;
}

// The walk takes a pattern's own legs in order, a pattern without legs as its distance,
// and each item's outgoing leg after it.
void TerrainProfileTest::patternLegsInFlightOrder()
{
    QFETCH(double, distance);
    QFETCH(double, altitude);

    PlanMasterController plan(_quad);
    MissionController* mission = plan.missionController();
    QmlObjectListModel* items = mission->visualItems();
    const QGeoCoordinate a = kHome.atDistanceAndAzimuth(1000, 90);
    const QGeoCoordinate b = a.atDistanceAndAzimuth(500, 90);
    const QGeoCoordinate c = b.atDistanceAndAzimuth(500, 90);
    const QGeoCoordinate d = c.atDistanceAndAzimuth(1000, 90);

    auto* settings = new MissionSettingsItem(&plan, false, items);
    settings->setCoordinate(kHome);
    items->append(settings);
    settings->setSimpleFlightPathSegment(new FlightPathSegment(kHome, 500, a, 500, true, false, mission));
    auto* legs = new LegsPattern(&plan, items);
    legs->addLeg(a, b, 600);
    legs->addLeg(b, c, 600);
    items->append(legs);
    auto* gap = new LegsPattern(&plan, items, 400);
    items->append(gap);
    gap->setSimpleFlightPathSegment(new FlightPathSegment(c, 700, d, 700, true, false, mission));
    mission->setMissionFlightSummary(3400, 500, 700);

    TerrainProfile* profile = _show(mission, 3400, 200);
    // One pixel is one metre of the mission.
    profile->setPointerPos(QPoint(int(distance), 100));
    QCOMPARE(profile->pointerPosDistance(), distance);
    QVERIFY2(qAbs(profile->pointerPosUavAlt() - altitude) < 1e-6, qPrintable(QString::number(profile->pointerPosUavAlt())));
}

// What the chart's distance axis shows is told with missionDistanceChanged: the value
// last told follows the mission as it is made, edited, and replaced by an opened plan.
void TerrainProfileTest::distanceFollowsEditsAndOpen()
{
    PlanMasterController plan(_quad);
    plan.setFlyView(false);
    plan.start();
    MissionController* mission = plan.missionController();
    mission->settingsItem()->setCoordinate(kHome);
    // Ending in Hold, the plan's distance is its legs alone, with no way home after them.
    mission->settingsItem()->setMissionEndAction(MissionSettingsItem::Hold);
    TerrainProfile* profile = _show(mission);
    // As a binding on the property reads it.
    double told = -1;
    connect(profile, &TerrainProfile::missionDistanceChanged, profile, [&]() { told = profile->getMissionDistance(); });

    // A takeoff at home and one waypoint 1 km east.
    QVERIFY(mission->insertTakeoffItem(kHome));
    VisualMissionItem* waypoint = mission->insertSimpleMissionItem(kHome.atDistanceAndAzimuth(1000, 90), -1);
    QVERIFY(waypoint);
    QTRY_VERIFY2_WITH_TIMEOUT(mission->missionDistance() > 900, qPrintable(QString::number(mission->missionDistance())), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(told, mission->missionDistance(), 10000);

    // The waypoint moved 3 km east: the same plan, edited.
    waypoint->setCoordinate(kHome.atDistanceAndAzimuth(3000, 90));
    QTRY_VERIFY_WITH_TIMEOUT(mission->missionDistance() > 2900, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(told, mission->missionDistance(), 10000);
    const double saved = mission->missionDistance();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.plan"));
    plan.saveToFile(path);
    QVERIFY(QFile::exists(path));

    // Moved back, then the saved plan opened in its place.
    waypoint->setCoordinate(kHome.atDistanceAndAzimuth(500, 90));
    QTRY_VERIFY_WITH_TIMEOUT(mission->missionDistance() < 600, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(told, mission->missionDistance(), 10000);
    plan.openFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(mission->missionDistance() - saved) < 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(told, mission->missionDistance(), 10000);
}

// A mission too long for its terrain to be followed (over 300 km) is still shown as it
// stands, not as the mission before it was: the distance told, the horizontal scale and
// the altitude range follow it as it is edited, and the chart follows a new size and a
// new altitude reference.
void TerrainProfileTest::longMissionShownAsItStands()
{
    PlanMasterController plan(_quad);
    plan.setFlyView(false);
    plan.start();
    MissionController* mission = plan.missionController();
    mission->settingsItem()->setCoordinate(kHome);
    // Ending in Hold, the plan's distance is its legs alone, with no way home after them.
    mission->settingsItem()->setMissionEndAction(MissionSettingsItem::Hold);
    TerrainProfile* profile = _show(mission);
    double told = -1;
    connect(profile, &TerrainProfile::missionDistanceChanged, profile, [&]() { told = profile->getMissionDistance(); });

    QVERIFY(mission->insertTakeoffItem(kHome));
    VisualMissionItem* waypoint = mission->insertSimpleMissionItem(kHome.atDistanceAndAzimuth(1000, 90), -1);
    QVERIFY(waypoint);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(told - 1000) < 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(profile->pixelsPerMeter(), 600 / mission->missionDistance(), 10000);

    // Moved 400 km, then 10,000 km away: the leg's own length, as the test lays it.
    for (const double distance : { 400e3, 10000e3 }) {
        waypoint->setCoordinate(kHome.atDistanceAndAzimuth(distance, 90));
        const double length = kHome.distanceTo(waypoint->coordinate());
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(told - length) < 1, qPrintable(QStringLiteral("%1 told, %2 flown").arg(told).arg(length)),
                                  10000);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(profile->pixelsPerMeter() - 600 / length) < 1e-9,
                                  qPrintable(QString::number(profile->pixelsPerMeter() * length)), 10000);
    }
    // Its altitudes: the takeoff's and the waypoint's above the home at 100 m.
    const double top = mission->maxAMSLAltitude();
    QVERIFY(top > kHome.altitude());
    QTRY_COMPARE_WITH_TIMEOUT(profile->rangeMax(), top, 10000);
    profile->setReference(TerrainProfile::HGT);
    QTRY_COMPARE_WITH_TIMEOUT(profile->rangeMax(), top - kHome.altitude(), 10000);
    profile->setWidth(300);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(profile->pixelsPerMeter() - 300 / mission->missionDistance()) < 1e-9, 10000);
}

// A mission flown level with no terrain under it: the axis reads the span the chart
// draws, not one altitude five times over.
void TerrainProfileTest::levelMissionAxisSpansTheChart()
{
    ProfilePlan plan = _makePlan(500, 500, 500, false);
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 500);
    TerrainProfile* profile = _show(plan.mission());
    QSignalSpy scaled(profile, &TerrainProfile::pixelsPerMeterChanged);
    QTRY_VERIFY_WITH_TIMEOUT(scaled.count() > 0, 10000);
    QVERIFY2(profile->rangeMax() > profile->rangeMin(), qPrintable(QStringLiteral("%1..%2").arg(profile->rangeMin()).arg(profile->rangeMax())));
    // The level flight lies within the span.
    QVERIFY(profile->rangeMin() <= 500 && 500 <= profile->rangeMax());
}

// The leg across the ridge meets the terrain and is drawn red; the leg before it, clear
// of the ground, orange; the terrain under both green.
void TerrainProfileTest::ridgeShowsRed()
{
    if (!_openGL()) {
        QSKIP("The chart's geometry is drawn with OpenGL only: this case runs under Xvfb (TerrainProfileGLTest)");
    }
    _bed.terrainAt = [](double, double longitude) {
        return longitude > kRidgeWest && longitude < kRidgeEast ? kRidge : kGround;
    };
    ProfilePlan plan = _makePlan(500, 500, 500, true);
    QTRY_VERIFY_WITH_TIMEOUT(plan.second->terrainCollision(), 30000);
    QVERIFY(!plan.first->terrainCollision());
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 500);

    const int width = 600;
    const int height = 200;
    TerrainProfile* profile = _show(plan.mission(), width, height);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    QTRY_COMPARE_WITH_TIMEOUT(profile->rangeMax(), kRidge, 10000);

    const int firstLegEnd = int(plan.first->totalDistance() / plan.distance() * width);
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT((image = _grab(), countPixels(image, isRed) > 100), 10000);
    _save(image, QStringLiteral("TerrainProfile-ridge"));

    // Red only over the second leg, orange only over the first.
    QCOMPARE(countPixels(image, isRed, QRect(0, 0, firstLegEnd - 3, height + 20)), 0);
    QVERIFY(countPixels(image, isOrange, QRect(0, 0, firstLegEnd - 3, height + 20)) > 50);
    QCOMPARE(countPixels(image, isOrange, QRect(firstLegEnd + 3, 0, width, height + 20)), 0);
    // The terrain's fill, and the ridge standing above the flight line.
    QVERIFY(countPixels(image, isGreen) > 5000);
    const double range = kRidge - kGround;
    const int flightY = int(height - (500 - kGround) / range * height);
    const int ridgeX = int((plan.first->totalDistance() + kTurn.distanceTo(QGeoCoordinate(47.0, (kRidgeWest + kRidgeEast) / 2)))
                           / plan.distance() * width);
    QVERIFY2(countPixels(image, isGreen, QRect(ridgeX - 2, 0, 5, flightY - 10)) > 0,
             qPrintable(QStringLiteral("no ridge above the flight line at x %1").arg(ridgeX)));
}

// The controller's altitude span can lag behind an edit: a span of nothing with a leg
// climbing out of it still gives a finite scale, and the leg is drawn.
void TerrainProfileTest::levelSummaryKeepsAFiniteScale()
{
    if (!_openGL()) {
        QSKIP("The chart's geometry is drawn with OpenGL only: this case runs under Xvfb (TerrainProfileGLTest)");
    }
    ProfilePlan plan = _makePlan(500, 500, 505, false);
    plan.mission()->setMissionFlightSummary(plan.distance(), 500, 500);
    TerrainProfile* profile = _show(plan.mission(), 600, 200);
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    Q_UNUSED(profile)

    // The climbing leg starts at the bottom, right of the level one, and rises out of
    // the chart.
    const int firstLegEnd = int(plan.first->totalDistance() / plan.distance() * 600);
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT((image = _grab(), countPixels(image, isOrange, QRect(firstLegEnd + 1, 0, 40, 220)) > 0), 10000);
    _save(image, QStringLiteral("TerrainProfile-level-span"));
    QVERIFY(countPixels(image, isOrange, QRect(0, 190, firstLegEnd - 2, 30)) > 0);
}

QTEST_MAIN(TerrainProfileTest)
#include "TerrainProfileTest.moc"
