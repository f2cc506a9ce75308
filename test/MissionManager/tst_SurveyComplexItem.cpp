// The area survey: the transects it lays over real outlines (against GEOS's clipping of
// lines the test lays on the same lattice over the whole area), the length it covers on
// areas of 1 to 1,000 km² at any angle (against lines laid independently), what its
// transects leave the area by, the refusal of an outline that crosses itself, the convex
// pieces of concave areas (against CGAL's optimal partition), the mission items per camera
// mode, terrain following over a ridge, the plan-file versions, presets and the
// camera-shot count.

#include "KmlOutline.h"
#include "PlanItemTestSupport.h"

#include "CgalPartition.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "SurveyComplexItem.h"
#include "SurveyPlanCreator.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "CameraSection.h"
#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"
#include "SpeedSection.h"
#include "SurveyReference.h"
#include "Vehicle.h"
#include "Math/OrvGeo.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(QList<int>)

namespace {

const QGeoCoordinate kOrigin(45.4671, -73.7578, 0);

QGeoCoordinate fromLocal(const QPointF& point, const QGeoCoordinate& origin = kOrigin)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(point.y(), point.x(), 0, origin, &coordinate);
    return coordinate;
}

QPointF toLocal(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin)
{
    double north, east, down;
    convertGeoToNed(coordinate, origin, &north, &east, &down);
    return QPointF(east, north);
}

QPolygonF P(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

QList<QGeoCoordinate> geoPolygon(const QPolygonF& local)
{
    QList<QGeoCoordinate> coordinates;
    for (const QPointF& point : local) {
        coordinates << fromLocal(point);
    }
    return coordinates;
}

QList<QGeoCoordinate> coordinatesOf(const QVariantList& points)
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& point : points) {
        coordinates << point.value<QGeoCoordinate>();
    }
    return coordinates;
}

QList<int> commands(const QList<MissionItem*>& items)
{
    QList<int> result;
    for (const MissionItem* item : items) {
        result << item->command();
    }
    return result;
}

// A clockwise star of 3k vertices (two out, one in), k of them reflex, slightly uneven.
QPolygonF starPolygon(int k, quint32 seed)
{
    QRandomGenerator random(seed);
    QPolygonF polygon;
    const int n = 3 * k;
    for (int i = 0; i < n; ++i) {
        const double angle = -2.0 * M_PI * (i + 0.3 * random.generateDouble()) / n;
        const double radius = (i % 3 == 2) ? 35.0 + 10.0 * random.generateDouble() : 95.0 + 10.0 * random.generateDouble();
        polygon << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}


// A clockwise square of the given side with its first corner at the origin.
QPolygonF square(double side)
{
    return P({ { 0, 0 }, { side, 0 }, { side, -side }, { 0, -side } });
}

// A clockwise strip whose long side runs from the origin toward compass bearing `bearing`.
QPolygonF strip(double length, double width, double bearing)
{
    const double radians = qDegreesToRadians(bearing);
    const QPointF along(std::sin(radians), std::cos(radians));
    const QPointF across(std::cos(radians), -std::sin(radians));
    return P({ { 0, 0 }, along * length, along * length + across * width, across * width });
}

QPolygonF scaled(QPolygonF polygon, double factor)
{
    for (QPointF& point : polygon) {
        point *= factor;
    }
    return polygon;
}

// The 266-vertex outline in the plane of its first vertex.
QPolygonF outline266()
{
    const QList<QGeoCoordinate> outline = kmlOutline(QFINDTESTDATA("data/survey-outline266.kml"));
    QPolygonF plane;
    for (const QGeoCoordinate& vertex : outline) {
        plane << toLocal(vertex, outline.first());
    }
    plane[0] = QPointF(0, 0);
    return plane;
}

// The survey's area in the plane its transects are laid in (that of its first vertex).
QPolygonF surveyPlane(SurveyComplexItem& survey, QGeoCoordinate& origin)
{
    const QList<QGeoCoordinate> outline = survey.surveyAreaPolygon()->coordinateList();
    origin = outline.first();
    QPolygonF plane;
    for (const QGeoCoordinate& vertex : outline) {
        plane << toLocal(vertex, origin);
    }
    plane[0] = QPointF(0, 0);
    return plane;
}

// Each transect's flown line, from where it enters the area to where it leaves it.
QList<QLineF> flownLines(const SurveyComplexItem& survey, const QGeoCoordinate& origin)
{
    QList<QLineF> lines;
    for (const auto& transect : survey.transects()) {
        QGeoCoordinate entry, exit;
        for (const auto& point : transect) {
            if (point.coordType == TransectStyleComplexItem::PolygonEntry) {
                entry = point.coord;
            } else if (point.coordType == TransectStyleComplexItem::PolygonExit) {
                exit = point.coord;
            }
        }
        lines << QLineF(toLocal(entry, origin), toLocal(exit, origin));
    }
    return lines;
}

// Everything a survey's generation produces, as text with every double in full: the
// transects with their point kinds and altitudes, the legs of its flight path, the
// figures the plan shows, the mission items from sequence number 7 and the plan-file
// object (which holds the drawn path and the items again).
QString surveyOutput(SurveyComplexItem& survey)
{
    QCoreApplication::processEvents();  // the queued flight-path update
    auto number = [](double value) { return QString::number(value, 'g', 17); };
    auto coordinate = [&number](const QGeoCoordinate& c) {
        return number(c.latitude()) + QLatin1Char(' ') + number(c.longitude()) + QLatin1Char(' ') + number(c.altitude());
    };
    QStringList lines;
    for (const auto& transect : survey.transects()) {
        lines << QStringLiteral("transect");
        for (const auto& point : transect) {
            lines << QString::number(int(point.coordType)) + QLatin1Char(' ') + coordinate(point.coord);
        }
    }
    QmlObjectListModel* segments = survey.flightPathSegments();
    for (int i = 0; i < segments->count(); ++i) {
        auto* segment = segments->value<FlightPathSegment*>(i);
        lines << QStringLiteral("leg %1 %2 %3 %4")
                     .arg(coordinate(segment->coordinate1()), number(segment->coord1AMSLAlt()), coordinate(segment->coordinate2()),
                          number(segment->coord2AMSLAlt()));
    }
    lines << QStringLiteral("entry %1 exit %2").arg(coordinate(survey.coordinate()), coordinate(survey.exitCoordinate()));
    lines << QStringLiteral("shots %1 distance %2 amsl %3..%4 entry %5 exit %6 delay %7 ready %8")
                 .arg(survey.cameraShots())
                 .arg(number(survey.complexDistance()), number(survey.minAMSLAltitude()), number(survey.maxAMSLAltitude()),
                      number(survey.amslEntryAlt()), number(survey.amslExitAlt()), number(survey.additionalTimeDelay()))
                 .arg(int(survey.readyForSaveState()));
    survey.setSequenceNumber(7);
    lines << QStringLiteral("last %1").arg(survey.lastSequenceNumber());
    QObject holder;
    QList<MissionItem*> items;
    survey.appendMissionItems(items, &holder, 2);
    for (const MissionItem* item : items) {
        lines << QStringLiteral("item %1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                     .arg(item->sequenceNumber())
                     .arg(item->command())
                     .arg(int(item->frame()))
                     .arg(number(item->param1()), number(item->param2()), number(item->param3()), number(item->param4()),
                          number(item->param5()), number(item->param6()), number(item->param7()));
    }
    QJsonArray saved;
    survey.save(saved);
    lines << QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class SurveyComplexItemTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void transectsMatchGeos_data();
    void transectsMatchGeos();
    void coverageMatchesReference_data();
    void coverageMatchesReference();
    void pathOutsideAreaIsMeasured_data();
    void pathOutsideAreaIsMeasured();
    void outlineCrossesItself_data();
    void outlineCrossesItself();
    void selfCrossingAreaIsRefused();
    void spacingBelowMinimumIsFlagged();
    void holesAreReportedWhenImported();
    void directionsAndEntryLocation();
    void missionItemsPerCameraMode_data();
    void missionItemsPerCameraMode();
    void piecesMatchCgal_data();
    void piecesMatchCgal();
    void lAndUShapes();
    void splitPathChainsPieces();
    void wholeFlightOutsideAreaIsMeasured_data();
    void wholeFlightOutsideAreaIsMeasured();
    void flightNearAPoleStaysInside_data();
    void flightNearAPoleStaysInside();
    void splitPiecesCoverTheSeams_data();
    void splitPiecesCoverTheSeams();
    void terrainFollowingKeepsHeightAboveHillside();
    void failingTerrainIsRetried();
    void saveLoadRoundTrip();
    void loadVersions_data();
    void loadVersions();
    void failedPolygonLoadStillRebuilds();
    void shotsCountConditionGates();
    void shotsOfWholeTrueLengths_data();
    void shotsOfWholeTrueLengths();
    void photosOfGeneratedSurveys_data();
    void photosOfGeneratedSurveys();
    void presetNamesWithSeparatorsAreRefused();
    void presetAppliedWithOneRebuild_data();
    void presetAppliedWithOneRebuild();
    void planTakesTheSurvey();
    void outputOfEditsIsPinned_data();
    void outputOfEditsIsPinned();
    void positionsReadAsTheItemsHoldThem_data();
    void positionsReadAsTheItemsHoldThem();
    void presetHoldsItsSettingsOnly_data();
    void presetHoldsItsSettingsOnly();

private:
    std::unique_ptr<SurveyComplexItem> _survey(MAV_TYPE type = MAV_TYPE_QUADROTOR);
    PlanMasterController* _plan(MAV_TYPE type);

    PlanItemTestBed _bed;
    std::vector<std::unique_ptr<PlanMasterController>> _plans;
};

void SurveyComplexItemTest::initTestCase()
{
    _bed.start();
}

void SurveyComplexItemTest::cleanupTestCase()
{
    _plans.clear();
    _bed.stop();
}

void SurveyComplexItemTest::init()
{
    _bed.reset();
    QSettings().remove(QStringLiteral("Survey"));
}

void SurveyComplexItemTest::cleanup()
{
    // Deferred deletions (loaded items, finished terrain queries) run before the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PlanMasterController* SurveyComplexItemTest::_plan(MAV_TYPE type)
{
    _plans.push_back(std::make_unique<PlanMasterController>(_bed.vehicle(MAV_AUTOPILOT_PX4, type)));
    return _plans.back().get();
}

std::unique_ptr<SurveyComplexItem> SurveyComplexItemTest::_survey(MAV_TYPE type)
{
    auto survey = std::make_unique<SurveyComplexItem>(_plan(type), false, QString());
    survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey->turnAroundDistance()->setRawValue(0);
    survey->hoverAndCapture()->setRawValue(false);
    survey->refly90Degrees()->setRawValue(false);
    survey->cameraTriggerInTurnAround()->setRawValue(false);
    survey->flyAlternateTransects()->setRawValue(false);
    survey->splitConcavePolygons()->setRawValue(false);
    survey->gridAngle()->setRawValue(0);
    return survey;
}

void SurveyComplexItemTest::transectsMatchGeos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QPolygonF>("local");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("angle");

    QTest::newRow("square, 25 m") << QString() << P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } }) << 25.0 << 0.0;
    QTest::newRow("square turned, 7 m") << QString() << P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } }) << 7.0 << 33.0;
    QTest::newRow("concave building, 5 m") << QFINDTESTDATA("data/survey-building42.kml") << QPolygonF() << 5.0 << 0.0;
    QTest::newRow("concave building, 3 m, 120 deg") << QFINDTESTDATA("data/survey-building42.kml") << QPolygonF() << 3.0 << 120.0;
    QTest::newRow("pentagon outline, 10 m") << QFINDTESTDATA("data/survey-pentagon.kml") << QPolygonF() << 10.0 << 45.0;
    QTest::newRow("266-vertex outline, 25 m") << QFINDTESTDATA("data/survey-outline266.kml") << QPolygonF() << 25.0 << 0.0;
    QTest::newRow("266-vertex outline, 40 m, 70 deg") << QFINDTESTDATA("data/survey-outline266.kml") << QPolygonF() << 40.0 << 70.0;
    // Large enough that the turned lines must reach past the band about the centre.
    QTest::newRow("10 km square, 200 m, 37 deg") << QString() << square(10000) << 200.0 << 37.0;
    QTest::newRow("20 km strip along 37 deg, 50 m") << QString() << strip(20000, 1000, 37) << 50.0 << 37.0;
    QTest::newRow("20 km strip along 37 deg, 100 m, across") << QString() << strip(20000, 1000, 37) << 100.0 << 127.0;
}

void SurveyComplexItemTest::transectsMatchGeos()
{
    QFETCH(QString, file);
    QFETCH(QPolygonF, local);
    QFETCH(double, spacing);
    QFETCH(double, angle);

    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    survey->gridAngle()->setRawValue(angle);
    QList<QGeoCoordinate> outline = file.isEmpty() ? geoPolygon(local) : kmlOutline(file);
    QVERIFY(outline.count() >= 3);
    survey->surveyAreaPolygon()->appendVertices(outline);
    outline = survey->surveyAreaPolygon()->coordinateList();

    // Lines on the grid's lattice, laid here over the outline's whole extent, clipped by
    // GEOS to the same outline in the same plane. The lattice: lines at the grid angle
    // (folded into -90..90), one of them half of (longer side + 2 km) before the centre of
    // the bounding rectangle, counted across the lines.
    const QGeoCoordinate origin = outline.first();
    QPolygonF plane;
    for (const QGeoCoordinate& vertex : outline) {
        plane << toLocal(vertex, origin);
    }
    plane[0] = QPointF(0, 0);
    GeosClipper geos;
    geos.setPolygon(plane);
    // A lattice line on a side (a rounding error off it, either way) runs along it.
    geos.grow(1e-6);
    const QRectF box = plane.boundingRect();
    const double bearing = angle > 90 ? angle - 180 : (angle < -90 ? angle + 180 : angle);
    const QPointF normal(std::cos(qDegreesToRadians(bearing)), -std::sin(qDegreesToRadians(bearing)));
    const QPointF anchor = box.center() - normal * (0.5 * (qMax(box.width(), box.height()) + 2000.0));
    QList<QLineF> expected;
    for (const QLineF& line : referenceLines(plane, bearing, spacing, anchor)) {
        QLineF span;
        // A line touching the area at one corner (a micrometre of it inside the grown
        // area) meets it at no span.
        if (geos.clip(line, span) && span.length() > 1e-3) {
            expected << span;
        }
    }

    const auto& transects = survey->transects();
    QVERIFY(expected.count() >= 2);
    QCOMPARE(transects.count(), expected.count());
    // Same line, same two ends (in either direction: the pattern flies back and forth).
    for (int i = 0; i < expected.count(); ++i) {
        const QPointF entry = toLocal(transects[i].first().coord, origin);
        const QPointF exit = toLocal(transects[i].last().coord, origin);
        const QLineF& reference = expected[i];
        const double direct = QLineF(entry, reference.p1()).length() + QLineF(exit, reference.p2()).length();
        const double reversed = QLineF(entry, reference.p2()).length() + QLineF(exit, reference.p1()).length();
        QVERIFY2(qMin(direct, reversed) < 0.01, qPrintable(QStringLiteral("transect %1 off by %2 m").arg(i).arg(qMin(direct, reversed))));
        QCOMPARE(transects[i].first().coordType, TransectStyleComplexItem::PolygonEntry);
        QCOMPARE(transects[i].last().coordType, TransectStyleComplexItem::PolygonExit);
    }
}

void SurveyComplexItemTest::coverageMatchesReference_data()
{
    QTest::addColumn<QPolygonF>("area");    // clockwise, metres east and north
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("split");

    const QPolygonF l = P({ { 0, 200 }, { 100, 200 }, { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } });
    const QPolygonF u = P({ { 0, 200 }, { 60, 200 }, { 60, 60 }, { 140, 60 }, { 140, 200 }, { 200, 200 }, { 200, 0 }, { 0, 0 } });
    const QPolygonF notch = P({ { 0, 0 }, { 4800, 0 }, { 4800, -8000 }, { 5200, -8000 }, { 5200, 0 }, { 10000, 0 },
                                { 10000, -10000 }, { 0, -10000 } });
    const QPolygonF outline = outline266();
    const struct {
        const char* name;
        QPolygonF area;
        double spacing;
    } areas[] = {
        { "1 km2 square", square(1000), 7 },
        { "100 km2 square", square(10000), 70 },
        { "1000 km2 square", square(31623), 200 },
        { "20 x 1 km strip along 37 deg", strip(20000, 1000, 37), 7 },
        { "L of 27 km2", scaled(l, 30), 40 },
        { "U of 72 km2", scaled(u, 50), 60 },
        { "square with a deep notch", notch, 60 },
        { "266-vertex outline", outline, 12 },
        { "266-vertex outline at 90 km2", scaled(outline, 5), 60 },
        { "266-vertex outline at 900 km2", scaled(outline, 16), 200 },
    };
    for (const auto& entry : areas) {
        for (double angle : { 0.0, 37.0, 90.0, 123.0, 179.0 }) {
            for (bool split : { false, true }) {
                QTest::addRow("%s, %g deg, split %s", entry.name, angle, split ? "on" : "off")
                    << entry.area << entry.spacing << angle << split;
            }
        }
    }
}

// However large the area and whatever the angle, the transects cover as much of it as
// parallel lines at the same spacing laid independently over the whole area: the length
// flown inside the area is that of GEOS's intersection of those lines with it.
void SurveyComplexItemTest::coverageMatchesReference()
{
    QFETCH(QPolygonF, area);
    QFETCH(double, spacing);
    QFETCH(double, angle);
    QFETCH(bool, split);

    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(spacing);
    survey->gridAngle()->setRawValue(angle);
    survey->splitConcavePolygons()->setRawValue(split);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(area));

    QGeoCoordinate origin;
    const QPolygonF plane = surveyPlane(*survey, origin);
    GeosClipper geos;
    geos.setPolygon(plane);

    // The reference lattice is anchored off the survey's own, a third of a spacing east of
    // the first vertex.
    double reference = 0;
    for (const QLineF& line : referenceLines(plane, angle, spacing, QPointF(spacing / 3.0, 0))) {
        reference += geos.insideLength(line);
    }
    double inside = 0;
    for (const QLineF& line : flownLines(*survey, origin)) {
        QVERIFY2(line.length() > 1e-3, qPrintable(QStringLiteral("a transect of %1 m").arg(line.length(), 0, 'g', 17)));
        inside += geos.insideLength(line);
    }
    QVERIFY(reference > 0);
    const double ratio = inside / reference;
    QVERIFY2(ratio >= 0.98 && ratio <= 1.02,
             qPrintable(QStringLiteral("%1 transects cover %2 of the reference's length").arg(survey->transects().count()).arg(ratio)));
}

void SurveyComplexItemTest::pathOutsideAreaIsMeasured_data()
{
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("refly");
    QTest::addColumn<bool>("leaves");    // whether the flown lines run outside the area

    const QPolygonF u = P({ { 0, 200 }, { 60, 200 }, { 60, 60 }, { 140, 60 }, { 140, 200 }, { 200, 200 }, { 200, 0 }, { 0, 0 } });
    const QPolygonF l = P({ { 0, 200 }, { 100, 200 }, { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } });
    QTest::newRow("U across its arms") << u << 90.0 << false << false << true;
    QTest::newRow("U at 30 deg") << u << 30.0 << false << false << true;
    QTest::newRow("U along its arms") << u << 0.0 << false << false << false;
    QTest::newRow("U along its arms, refly across") << u << 0.0 << false << true << true;
    QTest::newRow("U split, refly") << u << 90.0 << true << true << false;
    QTest::newRow("L at 135 deg") << l << 135.0 << false << false << true;
    QTest::newRow("L at 45 deg") << l << 45.0 << false << false << false;
    QTest::newRow("L split at 135 deg") << l << 135.0 << true << false << false;
    QTest::newRow("square turned, refly") << square(200) << 33.0 << false << true << false;
    QTest::newRow("266-vertex outline") << outline266() << 0.0 << false << false << true;
    QTest::newRow("266-vertex outline at 70 deg") << outline266() << 70.0 << false << false << true;
}

// Kept whole across a notch, a transect runs partly outside the area: the survey gives the
// total and the longest stretch outside, which are GEOS's difference of the flown lines
// and the area.
void SurveyComplexItemTest::pathOutsideAreaIsMeasured()
{
    QFETCH(QPolygonF, area);
    QFETCH(double, angle);
    QFETCH(bool, split);
    QFETCH(bool, refly);
    QFETCH(bool, leaves);

    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(9.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    survey->gridAngle()->setRawValue(angle);
    survey->splitConcavePolygons()->setRawValue(split);
    survey->refly90Degrees()->setRawValue(refly);
    QSignalSpy checked(survey.get(), &SurveyComplexItem::areaChecksChanged);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(area));
    QVERIFY(checked.count() > 0);

    QGeoCoordinate origin;
    const QPolygonF plane = surveyPlane(*survey, origin);
    GeosClipper geos;
    geos.setPolygon(plane);
    double total = 0;
    double longest = 0;
    for (const QLineF& line : flownLines(*survey, origin)) {
        QList<double> pieces;
        geos.insideLength(line, &pieces);
        for (double piece : pieces) {
            if (piece > 0.01) {
                total += piece;
                longest = qMax(longest, piece);
            }
        }
    }
    QCOMPARE(total > 1.0, leaves);
    QVERIFY2(qAbs(survey->transectsOutsideArea() - total) < 0.01 + 1e-6 * total,
             qPrintable(QStringLiteral("%1 m outside, GEOS %2 m").arg(survey->transectsOutsideArea()).arg(total)));
    QVERIFY2(qAbs(survey->longestOutsideStretch() - longest) < 0.01,
             qPrintable(QStringLiteral("longest %1 m, GEOS %2 m").arg(survey->longestOutsideStretch()).arg(longest)));

    // Split into convex pieces, nothing is left outside.
    survey->splitConcavePolygons()->setRawValue(true);
    QCOMPARE(survey->transectsOutsideArea(), 0.0);
    QCOMPARE(survey->longestOutsideStretch(), 0.0);
}

void SurveyComplexItemTest::outlineCrossesItself_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<bool>("crosses");

    QTest::newRow("square") << square(100) << false;
    QTest::newRow("triangle") << P({ { 0, 0 }, { 10, 0 }, { 0, 10 } }) << false;
    QTest::newRow("L") << P({ { 0, 200 }, { 100, 200 }, { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } }) << false;
    QTest::newRow("266-vertex outline") << outline266() << false;
    QTest::newRow("vertex dropped twice") << P({ { 0, 0 }, { 100, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } }) << false;
    QTest::newRow("last vertex on the first") << P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 }, { 0, 0 } }) << false;
    QTest::newRow("bow tie") << P({ { 0, 0 }, { 100, 0 }, { 0, -100 }, { 100, -100 } }) << true;
    QTest::newRow("star drawn in one stroke")
        << P({ { 0, 100 }, { 59, -81 }, { -95, 31 }, { 95, 31 }, { -59, -81 } }) << true;
    QTest::newRow("vertex touching an edge") << P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 50, 0 }, { 0, -100 } }) << true;
    QTest::newRow("edge folding back") << P({ { 0, 0 }, { 100, 0 }, { 50, 0 }, { 50, -100 } }) << true;
    QTest::newRow("two corners on one point") << P({ { 0, 0 }, { 100, 0 }, { 50, -50 }, { 100, -100 }, { 0, -100 }, { 50, -50 } }) << true;
}

void SurveyComplexItemTest::outlineCrossesItself()
{
    QFETCH(QPolygonF, outline);
    QFETCH(bool, crosses);
    QCOMPARE(SurveyComplexItem::outlineCrossesItself(outline), crosses);
    QPolygonF reversed = outline;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(SurveyComplexItem::outlineCrossesItself(reversed), crosses);
}

// An area whose outline crosses itself is refused: no transects, not ready to save, the
// flag the editor and the map show; moving the vertex back lays the transects again.
void SurveyComplexItemTest::selfCrossingAreaIsRefused()
{
    for (bool split : { false, true }) {
        auto survey = _survey();
        survey->splitConcavePolygons()->setRawValue(split);
        survey->cameraCalc()->adjustedFootprintSide()->setRawValue(10.0);
        survey->surveyAreaPolygon()->appendVertices(geoPolygon(square(100)));
        QVERIFY(!survey->transects().isEmpty());
        QVERIFY(!survey->areaCrossesItself());
        QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);

        QSignalSpy ready(survey.get(), &VisualMissionItem::readyForSaveStateChanged);
        const QGeoCoordinate corner = survey->surveyAreaPolygon()->vertexCoordinate(2);
        survey->surveyAreaPolygon()->adjustVertex(2, survey->surveyAreaPolygon()->vertexCoordinate(3));
        survey->surveyAreaPolygon()->adjustVertex(3, corner);
        QVERIFY(survey->areaCrossesItself());
        QVERIFY(survey->transects().isEmpty());
        QVERIFY(survey->visualTransectPoints().isEmpty());
        QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveData);
        QVERIFY2(survey->readyForSaveText().contains(QStringLiteral("crosses itself")), qPrintable(survey->readyForSaveText()));
        QCOMPARE(survey->readyForUploadState(), VisualMissionItem::NotReadyForUploadData);
        QCOMPARE(survey->readyForUploadText(), survey->readyForSaveText());
        QVERIFY(ready.count() > 0);

        survey->surveyAreaPolygon()->adjustVertex(3, survey->surveyAreaPolygon()->vertexCoordinate(2));
        survey->surveyAreaPolygon()->adjustVertex(2, corner);
        QVERIFY(!survey->areaCrossesItself());
        QVERIFY(!survey->transects().isEmpty());
        QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);
        QVERIFY(survey->readyForSaveText().isEmpty());
    }
}

void SurveyComplexItemTest::spacingBelowMinimumIsFlagged()
{
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(10.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(square(100)));
    QVERIFY(!survey->spacingBelowMinimum());
    // Its west and east sides lie on lattice lines: eleven, from side to side.
    QCOMPARE(survey->transects().count(), 11);

    // The side overlap at 100 % leaves no spacing: one transect through the centre, flagged.
    QSignalSpy checked(survey.get(), &SurveyComplexItem::areaChecksChanged);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(0.0);
    QVERIFY(checked.count() > 0);
    QVERIFY(survey->spacingBelowMinimum());
    QCOMPARE(survey->transects().count(), 1);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(0.49);
    QVERIFY(survey->spacingBelowMinimum());
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(0.5);
    QVERIFY(!survey->spacingBelowMinimum());
    QCOMPARE(survey->transects().count(), 201);
}

void SurveyComplexItemTest::holesAreReportedWhenImported()
{
    auto survey = _survey();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("holes.*not kept")));
    QVERIFY(survey->surveyAreaPolygon()->loadKMLOrSHPFile(QFINDTESTDATA("data/survey-pentagon.kml")));
    QCOMPARE(survey->surveyAreaPolygon()->count(), 5);
    // An outline without holes says nothing.
    QVERIFY(survey->surveyAreaPolygon()->loadKMLOrSHPFile(QFINDTESTDATA("data/survey-building42.kml")));
}

void SurveyComplexItemTest::directionsAndEntryLocation()
{
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    // North-west, north-east, south-east, south-west: lines meet the north side first.
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } })));
    const auto& transects = survey->transects();
    QVERIFY(transects.count() >= 4);
    const QPointF firstEntry = toLocal(transects.first().first().coord, kOrigin);
    const QPointF firstExit = toLocal(transects.first().last().coord, kOrigin);
    QVERIFY(firstEntry.y() > firstExit.y());         // flown north to south
    QVERIFY(toLocal(transects[1].first().coord, kOrigin).y() < toLocal(transects[1].last().coord, kOrigin).y());
    const double westmost = firstEntry.x();
    for (const auto& transect : transects) {
        QVERIFY(toLocal(transect.first().coord, kOrigin).x() >= westmost - 1e-6);
    }

    // Entry location 3: the southern end of the easternmost transect.
    survey->rotateEntryPoint();
    survey->rotateEntryPoint();
    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 3);
    const QPointF entry = toLocal(survey->transects().first().first().coord, kOrigin);
    QVERIFY(entry.y() < -99.0);
    for (const auto& transect : survey->transects()) {
        QVERIFY(toLocal(transect.first().coord, kOrigin).x() <= entry.x() + 1e-6);
    }
    survey->setDirty(false);
    survey->rotateEntryPoint();
    QCOMPARE(survey->entryLocation(), 0);
    QVERIFY(survey->dirty());

    // A hover point per trigger distance, the last one on the exit when the length is a multiple.
    survey->turnAroundDistance()->setRawValue(10.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    survey->hoverAndCapture()->setRawValue(true);
    const auto& hovered = survey->transects().first();
    QCOMPARE(hovered.first().coordType, TransectStyleComplexItem::TurnaroundExtension);
    QVERIFY(qAbs(hovered.first().coord.distanceTo(hovered[1].coord) - 10.0) < 0.01);
    int hovers = 0;
    for (const auto& point : hovered) {
        hovers += point.coordType == TransectStyleComplexItem::HoverCapture ? 1 : 0;
    }
    QCOMPARE(hovers, 4);
}

void SurveyComplexItemTest::missionItemsPerCameraMode_data()
{
    QTest::addColumn<bool>("triggerInTurnaround");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<double>("triggerDistance");
    QTest::addColumn<QList<int>>("expected");

    const QList<int> entry { 1001, 1000, 532, 530, 93 };
    const QList<int> exit { 1000, 1001, 530, 93 };
    QTest::newRow("trigger per transect") << false << false << 150.0
        << (QList<int> { 16, 178 } + entry + QList<int> { 16, 206, 16, 206, 16, 16, 16, 206, 16, 206, 16 } + exit);
    QTest::newRow("trigger in turnarounds") << true << false << 150.0
        << (QList<int> { 16, 206, 178 } + entry + QList<int> { 16, 206, 16, 16, 16, 16, 206, 16, 16, 206 } + exit);
    QTest::newRow("hover and capture") << false << true << 150.0
        << (QList<int> { 16, 178 } + entry + QList<int> { 16, 2000, 16, 2000, 16, 16, 16, 2000, 16, 2000, 16 } + exit);
    QTest::newRow("no distance triggering") << false << false << 0.0
        << (QList<int> { 16, 178 } + entry + QList<int> { 16, 16, 16, 16, 16, 16, 16 } + exit);
}

void SurveyComplexItemTest::missionItemsPerCameraMode()
{
    QFETCH(bool, triggerInTurnaround);
    QFETCH(bool, hover);
    QFETCH(double, triggerDistance);
    QFETCH(QList<int>, expected);

    auto survey = _survey();
    survey->turnAroundDistance()->setRawValue(5.0);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(triggerDistance);
    survey->cameraTriggerInTurnAround()->setRawValue(triggerInTurnaround);
    survey->hoverAndCapture()->setRawValue(hover);
    // 60 m wide: lines laid 30 m apart meet it twice, 23.75 m and 53.75 m from its west side.
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 60, 0 }, { 60, -112.5 }, { 0, -112.5 } })));
    QCOMPARE(survey->transects().count(), 2);
    QVERIFY(!std::isnan(survey->specifiedFlightSpeed()));
    survey->setSequenceNumber(7);

    QObject holder;
    QList<MissionItem*> items;
    survey->appendMissionItems(items, &holder, 3);
    QCOMPARE(commands(items), expected);
    QCOMPARE(survey->lastSequenceNumber(), 7 + items.count() - 1);
    for (int i = 0; i < items.count(); ++i) {
        QCOMPARE(items[i]->sequenceNumber(), 7 + i);
        QCOMPARE(items[i]->groupTag(), 3);
    }
    // Relative altitude at the camera's distance for every waypoint.
    for (const MissionItem* item : items) {
        if (item->command() == MAV_CMD_NAV_WAYPOINT) {
            QCOMPARE(int(item->frame()), int(MAV_FRAME_GLOBAL_RELATIVE_ALT));
            QCOMPARE(item->param7(), survey->cameraCalc()->distanceToSurface()->rawValue().toDouble());
        }
    }
}

void SurveyComplexItemTest::piecesMatchCgal_data()
{
    QTest::addColumn<QPolygonF>("polygon");
    QTest::addColumn<int>("reflex");
    for (int k = 2; k <= 12; ++k) {
        for (quint32 seed : { 1u, 7u }) {
            QTest::addRow("%d reflex, seed %u", k, seed) << starPolygon(k, seed * 100 + k) << k;
        }
    }
}

void SurveyComplexItemTest::piecesMatchCgal()
{
    QFETCH(QPolygonF, polygon);
    QFETCH(int, reflex);
    QCOMPARE(SurveyComplexItem::reflexVertexCount(polygon), reflex);
    QList<QPolygonF> pieces;
    SurveyComplexItem::decomposeConvex(polygon, pieces);
    const int optimal = cgalOptimalConvexPieceCount(polygon);
    if (reflex <= SurveyComplexItem::exhaustiveReflexLimit) {
        QCOMPARE(pieces.count(), optimal);
    } else {
        // Past the limit the first working split is taken at each level: convex pieces
        // (checked below), never fewer than the optimum.
        QVERIFY(pieces.count() >= optimal);
        qInfo() << reflex << "reflex vertices:" << pieces.count() << "pieces, the optimum" << optimal;
    }
    for (const QPolygonF& piece : pieces) {
        QCOMPARE(SurveyComplexItem::reflexVertexCount(piece), 0);
    }
    // The pieces cover the polygon exactly.
    double area = 0;
    auto shoelace = [](const QPolygonF& p) {
        double sum = 0;
        for (int i = 0; i < p.count(); ++i) {
            sum += p[i].x() * p[(i + 1) % p.count()].y() - p[(i + 1) % p.count()].x() * p[i].y();
        }
        return std::abs(sum) / 2;
    };
    for (const QPolygonF& piece : pieces) {
        area += shoelace(piece);
    }
    QVERIFY(qAbs(area - shoelace(polygon)) < 1e-6 * shoelace(polygon));
}

void SurveyComplexItemTest::lAndUShapes()
{
    const QPolygonF l({ { 0, 200 }, { 100, 200 }, { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } });
    QList<QPolygonF> pieces;
    SurveyComplexItem::decomposeConvex(l, pieces);
    QCOMPARE(pieces, (QList<QPolygonF> { P({ { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } }),
                                         P({ { 0, 0 }, { 0, 200 }, { 100, 200 }, { 100, 100 } }) }));
    QCOMPARE(pieces.count(), cgalOptimalConvexPieceCount(l));

    QPolygonF counterClockwise = l;
    std::reverse(counterClockwise.begin(), counterClockwise.end());
    // Listed the other way round it is still split, not returned whole.
    pieces.clear();
    SurveyComplexItem::decomposeConvex(counterClockwise, pieces);
    QCOMPARE(pieces.count(), 2);
    for (const QPolygonF& piece : pieces) {
        QPolygonF clockwise(piece);
        std::reverse(clockwise.begin(), clockwise.end());
        QCOMPARE(SurveyComplexItem::reflexVertexCount(clockwise), 0);
    }

    const QPolygonF u({ { 0, 200 }, { 60, 200 }, { 60, 60 }, { 140, 60 }, { 140, 200 }, { 200, 200 }, { 200, 0 }, { 0, 0 } });
    pieces.clear();
    SurveyComplexItem::decomposeConvex(u, pieces);
    QCOMPARE(pieces, (QList<QPolygonF> { P({ { 140, 60 }, { 140, 200 }, { 200, 200 }, { 200, 0 } }),
                                         P({ { 200, 0 }, { 0, 0 }, { 60, 60 }, { 140, 60 } }),
                                         P({ { 0, 0 }, { 0, 200 }, { 60, 200 }, { 60, 60 } }) }));
    QCOMPARE(pieces.count(), cgalOptimalConvexPieceCount(u));

    pieces.clear();
    SurveyComplexItem::decomposeConvex(P({ { 0, 0 }, { 1, 1 } }), pieces);
    QVERIFY(pieces.isEmpty());
    SurveyComplexItem::decomposeConvex(P({ { 0, 0 }, { 0, 10 }, { 10, 0 } }), pieces);
    QCOMPARE(pieces.count(), 1);
}

void SurveyComplexItemTest::splitPathChainsPieces()
{
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    // A convex area gives the same transects split or not.
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } })));
    const auto whole = survey->transects();
    survey->splitConcavePolygons()->setRawValue(true);
    QCOMPARE(survey->transects().count(), whole.count());
    for (int i = 0; i < whole.count(); ++i) {
        QCOMPARE(survey->transects()[i].first().coord, whole[i].first().coord);
    }

    // An L in two pieces: each piece's transects follow on from the other's, on the lines of
    // one lattice, every one a real line with its turnarounds along it; nothing is flown in
    // place at the vertex the pieces share.
    survey->turnAroundDistance()->setRawValue(10.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(10.0);
    survey->surveyAreaPolygon()->clear();
    const QPolygonF l = P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 200, -100 }, { 200, -200 }, { 0, -200 } });
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(l));
    QList<QPolygonF> pieces;
    SurveyComplexItem::decomposeConvex(l, pieces);
    QCOMPARE(pieces.count(), 2);
    // Every piece takes its lines from the lattice of the whole area.
    const QRectF box = l.boundingRect();
    int expectedCount = 0;
    for (const QPolygonF& piece : pieces) {
        GeosClipper geos;
        geos.setPolygon(piece);
        const QPointF anchor = box.center() - QPointF(1, 0) * (0.5 * (qMax(box.width(), box.height()) + 2000.0));
        for (const QLineF& line : referenceLines(piece, 0, 30.0, anchor)) {
            QLineF span;
            expectedCount += geos.clip(line, span) ? 1 : 0;
        }
    }
    const auto& transects = survey->transects();
    QCOMPARE(transects.count(), expectedCount);
    for (const auto& transect : transects) {
        QCOMPARE(transect.count(), 4);
        const QGeoCoordinate entry = transect[1].coord;
        const QGeoCoordinate exit = transect[2].coord;
        QVERIFY2(entry.distanceTo(exit) > 1.0, "a transect flown in place");
        // The turnarounds lie on the line, beyond its ends.
        QVERIFY(qAbs(transect[0].coord.distanceTo(exit) - entry.distanceTo(exit) - 10.0) < 0.01);
        QVERIFY(qAbs(transect[3].coord.distanceTo(entry) - entry.distanceTo(exit) - 10.0) < 0.01);
    }
    // The mission never starts and stops the camera at one place.
    QObject holder;
    QList<MissionItem*> items;
    survey->appendMissionItems(items, &holder, 0);
    QGeoCoordinate lastOn;
    for (int i = 0; i + 1 < items.count(); ++i) {
        const MissionItem* item = items[i];
        if (item->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST && i > 0) {
            const MissionItem* at = items[i - 1];
            const QGeoCoordinate place(at->param5(), at->param6());
            if (item->param1() > 0) {
                lastOn = place;
            } else {
                QVERIFY2(!lastOn.isValid() || lastOn.distanceTo(place) > 1.0, "camera on and off at one point");
            }
        }
    }
}

namespace {

// Small concave fixtures of the split path, clockwise, metres east and north.
struct ConcaveFixture {
    const char* name;
    QPolygonF area;
};

QList<ConcaveFixture> concaveFixtures()
{
    QPolygonF star = starPolygon(4, 11);
    star.translate(120, -120);
    return {
        { "L", P({ { 0, 200 }, { 100, 200 }, { 100, 100 }, { 200, 100 }, { 200, 0 }, { 0, 0 } }) },
        { "U", P({ { 0, 200 }, { 60, 200 }, { 60, 60 }, { 140, 60 }, { 140, 200 }, { 200, 200 }, { 200, 0 }, { 0, 0 } }) },
        { "comb", P({ { 0, 0 }, { 40, 0 }, { 40, -150 }, { 80, -150 }, { 80, 0 }, { 120, 0 }, { 120, -150 }, { 160, -150 },
                      { 160, 0 }, { 200, 0 }, { 200, -200 }, { 0, -200 } }) },
        { "star", star },
        // A square with a corner pulled in past its middle.
        { "dart", P({ { 0, 0 }, { 70, -130 }, { 200, -200 }, { 0, -200 } }) },
    };
}

} // namespace

void SurveyComplexItemTest::wholeFlightOutsideAreaIsMeasured_data()
{
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("refly");
    QTest::addColumn<double>("turnaround");

    for (const ConcaveFixture& fixture : concaveFixtures()) {
        for (double angle : { 0.0, 37.0, 90.0, 133.0 }) {
            for (bool split : { true, false }) {
                QTest::addRow("%s, %g deg, split %s", fixture.name, angle, split ? "on" : "off")
                    << fixture.area << angle << split << false << 0.0;
            }
        }
        QTest::addRow("%s, 37 deg, split, refly, turnarounds", fixture.name) << fixture.area << 37.0 << true << true << 10.0;
    }
    QTest::newRow("square, 33 deg, split, refly") << square(200) << 33.0 << true << true << 0.0;
}

// The flight from one transect to the next, from one convex piece to the next above all,
// may cross a notch of the area as a transect kept whole may: the path's figures count
// both, as GEOS's difference of the flown path (the transects from entry to exit and the
// legs from each exit to the next entry) and the area gives them.
void SurveyComplexItemTest::wholeFlightOutsideAreaIsMeasured()
{
    QFETCH(QPolygonF, area);
    QFETCH(double, angle);
    QFETCH(bool, split);
    QFETCH(bool, refly);
    QFETCH(double, turnaround);

    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(9.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(5.0);
    survey->turnAroundDistance()->setRawValue(turnaround);
    survey->gridAngle()->setRawValue(angle);
    survey->splitConcavePolygons()->setRawValue(split);
    survey->refly90Degrees()->setRawValue(refly);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(area));

    QGeoCoordinate origin;
    const QPolygonF plane = surveyPlane(*survey, origin);
    // A leg from one transect to the next often runs along an edge: a micrometre off it
    // is on it.
    GeosClipper geos;
    geos.setPolygon(plane);
    geos.grow(1e-6);
    const QList<QLineF> lines = flownLines(*survey, origin);
    QVERIFY(lines.count() > 2);
    double transects = 0;
    double total = 0;
    double longest = 0;
    auto add = [&](const QLineF& line, double& into) {
        QList<double> pieces;
        geos.insideLength(line, &pieces);
        for (double piece : pieces) {
            if (piece > 0.01) {
                into += piece;
                total += piece;
                longest = qMax(longest, piece);
            }
        }
    };
    double legs = 0;
    for (int i = 0; i < lines.count(); ++i) {
        add(lines[i], transects);
        if (i > 0) {
            add(QLineF(lines[i - 1].p2(), lines[i].p1()), legs);
        }
    }
    if (split) {
        QCOMPARE(transects, 0.0);
    }
    const double pathOutside = survey->property("pathOutsideArea").toDouble();
    const double longestOutside = survey->property("longestPathOutside").toDouble();
    QVERIFY2(qAbs(pathOutside - total) < 0.01 + 1e-6 * total,
             qPrintable(QStringLiteral("%1 m outside, GEOS %2 m (%3 m of it between transects)").arg(pathOutside).arg(total).arg(legs)));
    QVERIFY2(qAbs(longestOutside - longest) < 0.01, qPrintable(QStringLiteral("longest %1 m, GEOS %2 m").arg(longestOutside).arg(longest)));
    // The transects' own figures stay theirs.
    QVERIFY(qAbs(survey->transectsOutsideArea() - transects) < 0.01 + 1e-6 * transects);
}

void SurveyComplexItemTest::flightNearAPoleStaysInside_data()
{
    QTest::addColumn<QGeoCoordinate>("corner");
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<double>("angle");
    const QPolygonF rectangle = P({ { 0, 0 }, { 333.5, 0 }, { 333.5, -200 }, { 0, -200 } });
    QTest::newRow("1.1 km from the north pole") << QGeoCoordinate(89.99, 10.0) << rectangle << 0.0;
    QTest::newRow("1.1 km from the north pole, 90 deg") << QGeoCoordinate(89.99, 10.0) << rectangle << 90.0;
    QTest::newRow("1.1 km from the north pole, 37 deg") << QGeoCoordinate(89.99, -120.0) << square(300) << 37.0;
    QTest::newRow("2.9 km from the north pole") << QGeoCoordinate(89.974, 45.0) << rectangle << 0.0;
    QTest::newRow("1.1 km from the south pole") << QGeoCoordinate(-89.99, 170.0) << rectangle << 90.0;
}

// A convex area close to a pole: its transects end on its outline and the legs between them
// run along it, as GEOS finds them (every stretch of the flown path within a millimetre of
// the area); the survey says nothing of a path leaving the area, though a point's way
// through latitude and longitude there moves it by micrometres.
void SurveyComplexItemTest::flightNearAPoleStaysInside()
{
    QFETCH(QGeoCoordinate, corner);
    QFETCH(QPolygonF, area);
    QFETCH(double, angle);
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    survey->turnAroundDistance()->setRawValue(0.0);
    survey->gridAngle()->setRawValue(angle);
    QList<QGeoCoordinate> outline;
    for (const QPointF& point : area) {
        outline << fromLocal(point, corner);
    }
    survey->surveyAreaPolygon()->appendVertices(outline);

    QGeoCoordinate origin;
    const QPolygonF plane = surveyPlane(*survey, origin);
    GeosClipper geos;
    geos.setPolygon(plane);
    geos.grow(1e-3);
    const QList<QLineF> lines = flownLines(*survey, origin);
    QVERIFY(lines.count() > 2);
    double outside = 0;
    for (int i = 0; i < lines.count(); ++i) {
        QList<double> pieces;
        geos.insideLength(lines[i], &pieces);
        if (i > 0) {
            geos.insideLength(QLineF(lines[i - 1].p2(), lines[i].p1()), &pieces);
        }
        for (double piece : pieces) {
            outside += piece;
        }
    }
    QCOMPARE(outside, 0.0);
    QCOMPARE(survey->property("pathOutsideArea").toDouble(), 0.0);
    QCOMPARE(survey->property("longestPathOutside").toDouble(), 0.0);
}

void SurveyComplexItemTest::splitPiecesCoverTheSeams_data()
{
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("angle");

    for (const ConcaveFixture& fixture : concaveFixtures()) {
        for (double angle : { 0.0, 37.0, 90.0, 133.0 }) {
            for (double spacing : { 7.0, 22.0 }) {
                QTest::addRow("%s, %g m, %g deg", fixture.name, spacing, angle) << fixture.area << spacing << angle;
            }
        }
    }
}

// Split into convex pieces, the area is seen by the cameras as fully as unsplit while over
// it: the strips the transects are laid to see (the spacing wide, GEOS's union of them cut
// with the area) meet at the seams between pieces instead of leaving a strip unseen along
// them. Unsplit, only the parts of the transects over the area count (GEOS's intersection):
// the stretches across a notch see the area beside it from outside.
void SurveyComplexItemTest::splitPiecesCoverTheSeams()
{
    QFETCH(QPolygonF, area);
    QFETCH(double, spacing);
    QFETCH(double, angle);

    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(spacing);
    survey->gridAngle()->setRawValue(angle);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(area));

    QGeoCoordinate origin;
    const QPolygonF plane = surveyPlane(*survey, origin);
    GeosClipper geos;
    geos.setPolygon(plane);
    QList<QLineF> over;
    for (const QLineF& line : flownLines(*survey, origin)) {
        over << geos.insideParts(line);
    }
    const double whole = geos.coveredShare(over, spacing / 2);
    survey->splitConcavePolygons()->setRawValue(true);
    const double split = geos.coveredShare(flownLines(*survey, origin), spacing / 2);
    QVERIFY(whole > 0.5);
    QVERIFY2(split >= whole - 0.002, qPrintable(QStringLiteral("split %1 of the area seen, unsplit %2").arg(split).arg(whole)));
}

void SurveyComplexItemTest::terrainFollowingKeepsHeightAboveHillside()
{
    // A hillside rising 60 m eastward across the area (plane, so the terrain service's
    // interpolation between its samples is exact).
    _bed.terrainAt = [](double, double lon) {
        const double east = (lon - kOrigin.longitude()) * 111320.0 * std::cos(qDegreesToRadians(kOrigin.latitude()));
        return 400.0 + 0.2 * east;
    };
    auto survey = _survey();
    survey->cameraCalc()->distanceToSurface()->setRawValue(50.0);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    survey->terrainAdjustTolerance()->setRawValue(2.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 300, 0 }, { 300, -200 }, { 0, -200 } })));
    survey->gridAngle()->setRawValue(90.0);  // lines up the slope
    survey->setFollowTerrain(true);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);
    QVERIFY(!survey->cameraCalc()->distanceToSurfaceRelative());
    QTRY_COMPARE_WITH_TIMEOUT(survey->readyForSaveState(), VisualMissionItem::ReadyForSave, 20000);

    int samples = 0;
    for (const auto& transect : survey->transects()) {
        for (const auto& point : transect) {
            const double ground = _bed.terrainAt(point.coord.latitude(), point.coord.longitude());
            // The item's tolerance plus the terrain service's own sampling grid (without
            // terrain following the error here would reach 60 m).
            QVERIFY2(qAbs(point.coord.altitude() - ground - 50.0) <= 2.0 + 6.0,
                     qPrintable(QStringLiteral("AGL %1").arg(point.coord.altitude() - ground)));
            samples += point.coordType == TransectStyleComplexItem::TerrainSample ? 1 : 0;
        }
    }
    QVERIFY(samples > 0);
    QVERIFY(survey->maxAMSLAltitude() > survey->minAMSLAltitude() + 50.0);

    QObject holder;
    QList<MissionItem*> items;
    survey->appendMissionItems(items, &holder, 0);
    for (const MissionItem* item : items) {
        if (item->command() == MAV_CMD_NAV_WAYPOINT) {
            QCOMPARE(int(item->frame()), int(MAV_FRAME_GLOBAL));
            QVERIFY(!std::isnan(item->param7()));
        }
    }
    QCOMPARE(survey->lastSequenceNumber(), survey->sequenceNumber() + items.count() - 1);
}

void SurveyComplexItemTest::failingTerrainIsRetried()
{
    _bed.failing = true;
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 120, 0 }, { 120, -120 }, { 0, -120 } })));
    survey->setFollowTerrain(true);
    QTRY_VERIFY_WITH_TIMEOUT(_bed.carpetRequests() >= 1, 10000);
    QTest::qWait(300);
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::NotReadyForSaveTerrain);

    // The service comes back: the item asks again by itself, without any edit.
    _bed.failing = false;
    QTRY_COMPARE_WITH_TIMEOUT(survey->readyForSaveState(), VisualMissionItem::ReadyForSave, 20000);
    QVERIFY(_bed.carpetRequests() >= 2);
}

void SurveyComplexItemTest::saveLoadRoundTrip()
{
    auto survey = _survey();
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey->gridAngle()->setRawValue(35.0);
    survey->splitConcavePolygons()->setRawValue(true);
    survey->rotateEntryPoint();
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 150, 0 }, { 150, -100 }, { 0, -100 } })));
    survey->setSequenceNumber(4);
    QJsonArray array;
    survey->save(array);
    const QJsonObject saved = array.first().toObject();
    QCOMPARE(saved["version"].toInt(), 5);
    QCOMPARE(saved["complexItemType"].toString(), QStringLiteral("survey"));

    auto loaded = std::make_unique<SurveyComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    QVERIFY2(loaded->load(saved, 4, error), qPrintable(error));
    QVERIFY(!loaded->dirty());
    QCOMPARE(loaded->gridAngle()->rawValue().toDouble(), 35.0);
    QCOMPARE(loaded->splitConcavePolygons()->rawValue().toBool(), true);
    QCOMPARE(loaded->entryLocation(), 1);
    QCOMPARE(loaded->cameraShots(), survey->cameraShots());
    QVERIFY(!loaded->loadedMissionItems().isEmpty());
    QJsonArray again;
    loaded->save(again);
    QCOMPARE(again.first().toObject()["TransectStyleComplexItem"].toObject()["Items"],
             saved["TransectStyleComplexItem"].toObject()["Items"]);
    // The first edit regenerates the items.
    loaded->gridAngle()->setRawValue(36.0);
    QVERIFY(loaded->loadedMissionItems().isEmpty());
    QVERIFY(!loaded->transects().isEmpty());
}

void SurveyComplexItemTest::loadVersions_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("entry");

    const QByteArray polygon = R"("polygon": [[45.4671, -73.7578], [45.4671, -73.7565], [45.4662, -73.7565], [45.4662, -73.7578]])";
    const QByteArray transect = R"J("TransectStyleComplexItem": {"version": 1, "TurnAroundDistance": 10, "CameraTriggerInTurnAround": false,
        "HoverAndCapture": false, "Refly90Degrees": false, "FollowTerrain": false, "CameraShots": 3,
        "CameraCalc": {"version": 1, "CameraName": "Manual (no camera specs)", "AdjustedFootprintSide": 25,
                       "AdjustedFootprintFrontal": 20, "DistanceToSurface": 60, "DistanceToSurfaceRelative": true},
        "VisualTransectPoints": [], "Items": []})J";
    const QByteArray grid = R"("grid": {"altitude": 70, "relativeAltitude": true, "angle": 20, "spacing": 30, "turnAroundDistance": 10})";

    QTest::newRow("v5") << ("{\"version\": 5, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"angle\": 10, \"entryLocation\": 2, \"flyAlternateTransects\": false, \"splitConcavePolygons\": false, " + polygon + ", " + transect + "}") << true << "" << 2;
    QTest::newRow("v5 without split") << ("{\"version\": 5, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"angle\": 10, \"entryLocation\": 2, " + polygon + ", " + transect + "}") << false << "splitConcavePolygons" << 0;
    QTest::newRow("v4 without split") << ("{\"version\": 4, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"angle\": 10, \"entryLocation\": 3, " + polygon + ", " + transect + "}") << true << "" << 3;
    QTest::newRow("v4 of another kind") << ("{\"version\": 4, \"type\": \"ComplexItem\", \"complexItemType\": \"CorridorScan\", \"angle\": 10, \"entryLocation\": 3, " + polygon + ", " + transect + "}") << false << "does not support loading this complex mission item type" << 0;
    QTest::newRow("v3 manual, no entry") << ("{\"version\": 3, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"cameraTriggerDistance\": 20, \"manualGrid\": true, \"fixedValueIsAltitude\": true, " + grid + ", " + polygon + "}") << true << "" << 1;
    QTest::newRow("v3 camera missing") << ("{\"version\": 3, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"cameraTriggerDistance\": 20, \"manualGrid\": false, \"fixedValueIsAltitude\": true, " + grid + ", " + polygon + "}") << false << "manualGrid = false but camera object is missing" << 0;
    QTest::newRow("v3 old overlap key") << ("{\"version\": 3, \"type\": \"ComplexItem\", \"complexItemType\": \"survey\", \"cameraTriggerDistance\": 20, \"manualGrid\": false, \"fixedValueIsAltitude\": true, \"camera\": {\"groundResolution\": 2, \"imageFrontalOverlap\": 60, \"imageSizeOverlap\": 55, \"sensorWidth\": 13.2, \"sensorHeight\": 8.8, \"resolutionWidth\": 5472, \"resolutionHeight\": 3648, \"focalLength\": 10.4, \"name\": \"Custom Camera\", \"orientationLandscape\": true}, " + grid + ", " + polygon + "}") << true << "" << 1;
    QTest::newRow("v2 survey type") << ("{\"version\": 2, \"type\": \"survey\", \"cameraTriggerDistance\": 20, \"manualGrid\": true, \"fixedValueIsAltitude\": true, " + grid + ", " + polygon + "}") << true << "" << 1;
    QTest::newRow("v1") << QByteArray("{\"version\": 1}") << false << "Survey items do not support version 1" << 0;
    QTest::newRow("v6") << QByteArray("{\"version\": 6}") << false << "Survey items do not support version 6" << 0;
    QTest::newRow("no version") << QByteArray("{\"type\": \"ComplexItem\"}") << false << "version" << 0;
}

void SurveyComplexItemTest::loadVersions()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, entry);

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    QVERIFY2(document.isObject(), qPrintable(parseError.errorString()));
    auto survey = std::make_unique<SurveyComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString errorString;
    QCOMPARE(survey->load(document.object(), 1, errorString), ok);
    if (!ok) {
        QVERIFY2(errorString.contains(error), qPrintable(errorString));
        return;
    }
    QCOMPARE(survey->entryLocation(), entry);
    QCOMPARE(survey->surveyAreaPolygon()->count(), 4);
    if (document.object()["version"].toInt() <= 3) {
        QCOMPARE(survey->gridAngle()->rawValue().toDouble(), 20.0);
        QCOMPARE(survey->cameraCalc()->distanceToSurface()->rawValue().toDouble(), 70.0);
        if (!document.object().contains("camera")) {
            QCOMPARE(survey->cameraCalc()->adjustedFootprintSide()->rawValue().toDouble(), 30.0);
        }
        QVERIFY(!survey->transects().isEmpty());     // older versions are rebuilt at once
        if (document.object().contains("camera")) {
            QCOMPARE(survey->cameraCalc()->sideOverlap()->rawValue().toDouble(), 55.0);
            QCOMPARE(survey->cameraCalc()->fixedOrientation()->rawValue().toBool(), false);
        }
    } else {
        QCOMPARE(survey->gridAngle()->rawValue().toDouble(), 10.0);
        QCOMPARE(survey->cameraShots(), 3);
    }
}

void SurveyComplexItemTest::failedPolygonLoadStillRebuilds()
{
    auto survey = _survey();
    QJsonArray array;
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } })));
    survey->save(array);
    QJsonObject broken = array.first().toObject();
    broken["polygon"] = QJsonArray { QJsonArray { "north", 3 } };

    auto loaded = std::make_unique<SurveyComplexItem>(_plan(MAV_TYPE_QUADROTOR), false, QString());
    QString error;
    QVERIFY(!loaded->load(broken, 0, error));
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 0);
    // The item is still usable: drawing an area lays transects.
    loaded->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    loaded->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } })));
    QVERIFY(!loaded->transects().isEmpty());
}

void SurveyComplexItemTest::shotsCountConditionGates()
{
    // A fixed-wing survey triggers at condition gates: a plan read back counts its shots from them.
    auto plane = _survey(MAV_TYPE_FIXED_WING);
    plane->turnAroundDistance()->setRawValue(30.0);
    plane->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    plane->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    // Its transects 23.75 m and 53.75 m from its west side.
    plane->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 60, 0 }, { 60, -112.5 }, { 0, -112.5 } })));
    const int generated = plane->cameraShots();
    int expected = 0;
    for (const auto& transect : plane->transects()) {   // between entry and exit, inside the turnarounds, to the mm
        const double millimetres = std::round(QLineF(toLocal(transect[1].coord, kOrigin),
                                                     toLocal(transect[transect.count() - 2].coord, kOrigin)).length() * 1000.0);
        expected += int(std::ceil(millimetres / 25000.0));
    }
    QCOMPARE(generated, expected);
    QVERIFY(generated > 0);
    QJsonArray array;
    plane->save(array);
    QJsonObject saved = array.first().toObject();
    bool gates = false;
    for (const QJsonValue& item : saved["TransectStyleComplexItem"].toObject()["Items"].toArray()) {
        gates = gates || item.toObject()["command"].toInt() == MAV_CMD_CONDITION_GATE;
    }
    QVERIFY(gates);
    QJsonObject inner = saved["TransectStyleComplexItem"].toObject();
    inner.remove("CameraShots");
    saved["TransectStyleComplexItem"] = inner;

    auto loaded = std::make_unique<SurveyComplexItem>(_plan(MAV_TYPE_FIXED_WING), false, QString());
    QString error;
    QVERIFY2(loaded->load(saved, 0, error), qPrintable(error));
    QVERIFY(!loaded->loadedMissionItems().isEmpty());
    QCOMPARE(loaded->cameraShots(), generated);

    // No trigger distance, no shots; triggering in turnarounds counts the whole path.
    plane->cameraTriggerInTurnAround()->setRawValue(true);
    // Two transects of 112.5 m with 30 m of turnaround at each end, 30 m apart: 375 m.
    QVERIFY2(std::abs(plane->complexDistance() - 375.0) < 0.01, qPrintable(QString::number(plane->complexDistance(), 'f', 6)));
    QCOMPARE(plane->cameraShots(), 375 / 25);
    plane->cameraCalc()->adjustedFootprintFrontal()->setRawValue(0.0);
    QCOMPARE(plane->cameraShots(), 0);
}

void SurveyComplexItemTest::shotsOfWholeTrueLengths_data()
{
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("turnaround");
    // The photos the survey's rule gives on the transects laid (one per 25 m begun of
    // each), worked out by hand from their lengths in the plane the area is laid in.
    QTest::addColumn<int>("photos");
    QTest::addColumn<double>("squareMetres");
    // An L of a bar 200 m by 100 m and an arm 100 m by 100 m, its lines 25 m apart, its
    // sides on lattice lines (a line along a side runs all of it): flown east and west,
    // five transects of 200 m (the one along the arm's side crossing the arm) and four of
    // 100 m; flown north and south, the same.
    const QPolygonF l = P({ { 0, 0 }, { 200, 0 }, { 200, -100 }, { 100, -100 }, { 100, -200 }, { 0, -200 } });
    QTest::newRow("L, east-west") << l << 90.0 << 0.0 << 5 * 8 + 4 * 4 << 30000.0;
    QTest::newRow("L, east-west, turnarounds") << l << 90.0 << 10.0 << 5 * 8 + 4 * 4 << 30000.0;
    QTest::newRow("L, north-south") << l << 0.0 << 0.0 << 5 * 8 + 4 * 4 << 30000.0;
    // Thirteen transects of 300 m, from side to side.
    QTest::newRow("square of 300 m") << square(300) << 90.0 << 0.0 << 13 * 12 << 90000.0;
}

// Transects whose length is a whole number of trigger distances count that many photos,
// not one more for the fraction of a millimetre the measure on the globe adds to the
// length laid in the plane; the count is also the rule's on the lengths in that plane
// (to the millimetre). The area reads as laid.
void SurveyComplexItemTest::shotsOfWholeTrueLengths()
{
    QFETCH(QPolygonF, area);
    QFETCH(double, angle);
    QFETCH(double, turnaround);
    QFETCH(int, photos);
    QFETCH(double, squareMetres);
    auto survey = _survey();
    survey->turnAroundDistance()->setRawValue(turnaround);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    survey->gridAngle()->setRawValue(angle);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(area));
    int planar = 0;
    QStringList lengths;
    for (const auto& transect : survey->transects()) {
        const bool inner = turnaround > 0 && transect.count() >= 4;
        const QPointF from = toLocal(transect[inner ? 1 : 0].coord, kOrigin);
        const QPointF to = toLocal(transect[inner ? transect.count() - 2 : transect.count() - 1].coord, kOrigin);
        const double millimetres = std::round(QLineF(from, to).length() * 1000.0);
        planar += int(std::ceil(millimetres / 25000.0));
        lengths << QString::number(millimetres / 1000.0, 'f', 3);
    }
    QCOMPARE(planar, photos);
    QVERIFY2(survey->cameraShots() == photos, qPrintable(QStringLiteral("%1 photos for transects of %2 m")
                                                             .arg(survey->cameraShots()).arg(lengths.join(QStringLiteral(", ")))));
    QVERIFY2(std::abs(survey->coveredArea() - squareMetres) < 0.5, qPrintable(QString::number(survey->coveredArea(), 'f', 3)));
}

void SurveyComplexItemTest::photosOfGeneratedSurveys_data()
{
    QTest::addColumn<quint32>("firstSeed");
    QTest::addColumn<int>("seeds");
    // Scenarios once told wrong (a transect on a side cut short by rounding, a photo lost to
    // the globe's measure), kept as they were found.
    const QList<quint32> kept {
        5, 6, 9, 10, 12, 14, 16, 17, 20, 22, 24, 25, 28, 32, 34, 35, 37, 38, 40, 48, 52, 56, 63, 67, 69, 70, 71, 72,
        74, 77, 83, 86, 87, 90, 98, 102, 103, 106, 109, 112, 114, 115, 116, 117, 120, 121, 125, 126, 128, 129, 132,
        134, 135, 136, 137, 144, 145, 146, 149, 150, 152, 154, 156, 158, 159, 160, 161, 162, 163, 164, 165, 167, 169,
        174, 180, 185, 186, 189, 190, 192, 198, 199, 200, 201, 206, 207, 209, 210, 213, 215, 216, 218, 219, 220, 222,
        224, 228, 229, 230, 231, 234, 239, 241, 243, 247, 248, 252, 254, 255, 256, 261, 264, 267, 268, 272, 273, 280,
        282, 285, 286, 288, 289, 290, 293, 294, 297, 299, 301, 304, 306, 308, 324, 325, 326, 328, 329, 330, 336, 338,
        341, 342, 345, 347, 349, 352, 355, 356, 357, 358, 359, 362, 363, 365, 367, 370, 371, 376, 380, 381, 382, 383,
        384, 385, 387, 390, 398
    };
    for (const quint32 seed : kept) {
        QTest::addRow("seed %u", seed) << seed << 1;
    }
    QTest::newRow("seeds 1 to 400") << 1u << 400;
}

// Surveys drawn from a seed, anywhere between 70 S and 70 N: rectangles whose transects
// run a whole number of trigger distances, a few millionths more or less, or any length,
// their sides often on the lattice of the transect lines (west sides always when the
// spacing divides the lattice's offset), and outlines of 3 to 9 corners at any grid
// angle; with and without turnarounds, hovering for each photo, and photos in the
// turnarounds. The reference is laid here, in the plane the survey lays its transects in:
// for a rectangle every lattice line from its west side to its east side (both included)
// runs its whole height; for an outline, GEOS clips the lattice's lines. Each transect
// takes one photo per trigger distance begun along it (its inner stretch with turnarounds,
// all of it when hovering), and with photos in the turnarounds the whole path, transects,
// turnarounds and the legs between them, takes one per distance begun.
void SurveyComplexItemTest::photosOfGeneratedSurveys()
{
    QFETCH(quint32, firstSeed);
    QFETCH(int, seeds);
    QStringList failures;
    const auto begun = [](double length, double trigger) {
        // Whole to a billionth: the reference's own lengths come from decimal figures.
        return int(std::ceil(length / trigger - 1e-9));
    };
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(seeds); ++seed) {
        QRandomGenerator random(seed);
        const auto uniform = [&random](double low, double high) { return low + (high - low) * random.generateDouble(); };
        const auto pick = [&random](std::initializer_list<double> values) { return *(values.begin() + random.bounded(int(values.size()))); };
        const QGeoCoordinate origin(uniform(-70, 70), uniform(-179, 179), 0);
        const bool rectangle = random.bounded(10) < 6;
        double spacing = rectangle ? pick({ 20, 25, 40, 50 }) : uniform(8, 60);
        const double trigger = rectangle ? pick({ 10, 20, 25, 30, 40 }) : uniform(5, 50);
        const double turnaround = pick({ 0, 0, 10, 25, 7.5 });
        const bool hover = random.bounded(10) < 2;
        const bool inTurnaround = !hover && random.bounded(10) < 3;
        double angle = 0;
        QPolygonF area;
        QString shape;

        // The reference: each transect's length in the plane, in flight order for a
        // rectangle (whose legs between transects are one spacing each).
        QList<double> lengths;
        if (rectangle) {
            const int photos = 5 + int(random.bounded(56));
            const int kind = int(random.bounded(4));
            const double excess = kind == 0 ? 0.0 : kind == 1 ? std::exp(uniform(std::log(1e-7), std::log(3e-5)))
                                : kind == 2 ? -std::exp(uniform(std::log(1e-7), std::log(3e-5))) : uniform(-0.5, 0.5) / photos;
            const double height = photos * trigger * (1 + excess);
            double width = std::ceil(height / spacing + uniform(0, 20)) * spacing;
            if (random.bounded(4) == 0) {
                width += uniform(0.1, 0.9) * spacing;
            }
            area = P({ { 0, 0 }, { width, 0 }, { width, -height }, { 0, -height } });
            // The lattice: one line half of (longer side + 2 km) west of the centre, then one
            // a spacing apart; the lines from the west side to the east side.
            const double start = width / 2 - (std::max(width, height) + 2000) / 2;
            for (long k = long(std::ceil((0 - start) / spacing - 1e-9)); start + k * spacing <= width + 1e-6; ++k) {
                lengths << height;
            }
            shape = QStringLiteral("rectangle %1 by %2 m (%3 trigger distances %4)")
                        .arg(width, 0, 'f', 6).arg(height, 0, 'f', 6).arg(photos).arg(excess, 0, 'g', 3);
        } else {
            angle = uniform(-90, 90);
            const int corners = 3 + int(random.bounded(7));
            const double reach = uniform(100, 1500);
            for (int i = 0; i < corners; ++i) {
                const double bearing = qDegreesToRadians(360.0 * (i + uniform(-0.3, 0.3)) / corners);
                const double r = reach * uniform(0.6, 1.0);
                area << QPointF(r * std::sin(bearing), r * std::cos(bearing));
            }
            // The survey's plane is about its first corner.
            const QPointF first = area.first();
            for (QPointF& corner : area) {
                corner -= first;
            }
            GeosClipper geos;
            geos.setPolygon(area);
            const QRectF box = area.boundingRect();
            const QPointF normal(std::cos(qDegreesToRadians(angle)), -std::sin(qDegreesToRadians(angle)));
            const QPointF anchor = box.center() - normal * (0.5 * (qMax(box.width(), box.height()) + 2000.0));
            for (const QLineF& line : referenceLines(area, angle, spacing, anchor)) {
                QLineF span;
                if (geos.clip(line, span)) {
                    lengths << span.length();
                }
            }
            shape = QStringLiteral("outline of %1 corners, %2 m, at %3 degrees").arg(corners).arg(reach, 0, 'f', 0).arg(angle, 0, 'f', 2);
        }
        int expected = 0;
        if (inTurnaround) {
            double path = 0;
            for (const double length : qAsConst(lengths)) {
                path += length + 2 * turnaround;
            }
            path += (lengths.count() - 1) * spacing;
            expected = rectangle ? begun(path, trigger) : -1;
        } else {
            for (const double length : qAsConst(lengths)) {
                expected += begun(length + (hover ? 2 * turnaround : 0), trigger);
            }
        }
        if (expected < 0) {
            // The legs between an outline's transects are not laid here.
            continue;
        }

        auto survey = _survey();
        survey->turnAroundDistance()->setRawValue(turnaround);
        survey->hoverAndCapture()->setRawValue(hover);
        survey->cameraTriggerInTurnAround()->setRawValue(inTurnaround);
        survey->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
        survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
        survey->gridAngle()->setRawValue(angle);
        QList<QGeoCoordinate> outline;
        for (const QPointF& corner : area) {
            outline << fromLocal(corner, origin);
        }
        survey->surveyAreaPolygon()->appendVertices(outline);
        QStringList laid;
        for (const auto& transect : survey->transects()) {
            const bool inner = turnaround > 0 && !hover && transect.count() >= 4;
            laid << QString::number(QLineF(toLocal(transect[inner ? 1 : 0].coord, outline.first()),
                                           toLocal(transect[inner ? transect.count() - 2 : transect.count() - 1].coord, outline.first()))
                                        .length(), 'f', 4);
        }
        const bool sameTransects = survey->transects().count() == lengths.count();
        if (!sameTransects || survey->cameraShots() != expected) {
            qWarning().noquote() << QStringLiteral("seed %1: %2 at %3, spacing %4, trigger %5, turnaround %6%7%8: %9 photos, "
                                                   "%10 expected; %11 transects (%12 expected) of %13 m")
                                        .arg(seed).arg(shape).arg(origin.latitude(), 0, 'f', 2).arg(spacing).arg(trigger)
                                        .arg(turnaround).arg(hover ? ", hovering" : "").arg(inTurnaround ? ", in turnarounds" : "")
                                        .arg(survey->cameraShots()).arg(expected).arg(survey->transects().count())
                                        .arg(lengths.count()).arg(laid.join(QLatin1Char(' ')));
            failures << QString::number(seed);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 scenarios told wrong, seeds %3")
                                                .arg(failures.count()).arg(seeds).arg(failures.join(QStringLiteral(", ")))));
}

void SurveyComplexItemTest::presetNamesWithSeparatorsAreRefused()
{
    auto survey = _survey();
    survey->gridAngle()->setRawValue(42.0);
    survey->savePreset(QStringLiteral("Orchard"));
    QVERIFY(survey->presetNames().contains(QStringLiteral("Orchard")));
    _bed.settings->env.messages.clear();
    for (const QString& name : { QStringLiteral("fields/north"), QStringLiteral("a\\b"), QStringLiteral("../CameraCalc") }) {
        survey->savePreset(name);
    }
    QCOMPARE(_bed.settings->env.messages.count(), 3);
    QVERIFY(_bed.settings->env.messages.first().contains(QStringLiteral("cannot be empty or contain")));
    QSettings settings;
    QCOMPARE(settings.childGroups().contains(QStringLiteral("fields")), false);
    QCOMPARE(survey->presetNames(), QStringList { QStringLiteral("Orchard") });

    survey->gridAngle()->setRawValue(10.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 100, 0 }, { 100, -100 }, { 0, -100 } })));
    const QList<QGeoCoordinate> before = survey->surveyAreaPolygon()->coordinateList();
    survey->loadPreset(QStringLiteral("Orchard"));
    QCOMPARE(survey->gridAngle()->rawValue().toDouble(), 42.0);
    QCOMPARE(survey->surveyAreaPolygon()->coordinateList(), before);
    survey->deletePreset(QStringLiteral("Orchard"));
}

void SurveyComplexItemTest::presetAppliedWithOneRebuild_data()
{
    QTest::addColumn<bool>("refly");
    QTest::addColumn<bool>("split");
    QTest::newRow("plain") << false << false;
    QTest::newRow("refly at 90 degrees") << true << false;
    QTest::newRow("concave area split") << false << true;
}

// A preset changes many settings, each of which alone rebuilds the transects: applying
// it builds them once, and as the preset's settings give them.
void SurveyComplexItemTest::presetAppliedWithOneRebuild()
{
    QFETCH(bool, refly);
    QFETCH(bool, split);
    auto survey = _survey();
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 400, 0 }, { 400, -300 }, { 200, -150 }, { 0, -300 } })));
    survey->refly90Degrees()->setRawValue(refly);
    survey->splitConcavePolygons()->setRawValue(split);
    survey->gridAngle()->setRawValue(35.0);
    survey->turnAroundDistance()->setRawValue(12.0);
    survey->flyAlternateTransects()->setRawValue(true);
    survey->cameraTriggerInTurnAround()->setRawValue(false);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(15.0);
    const QVariantList presetPoints = survey->visualTransectPoints();
    QVERIFY(!presetPoints.isEmpty());
    survey->savePreset(QStringLiteral("Wide"));

    survey->gridAngle()->setRawValue(80.0);
    survey->turnAroundDistance()->setRawValue(3.0);
    survey->flyAlternateTransects()->setRawValue(false);
    survey->cameraTriggerInTurnAround()->setRawValue(true);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(30.0);
    QVERIFY(coordinatesOf(survey->visualTransectPoints()) != coordinatesOf(presetPoints));

    QSignalSpy rebuilt(survey.get(), &TransectStyleComplexItem::visualTransectPointsChanged);
    survey->loadPreset(QStringLiteral("Wide"));
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(coordinatesOf(survey->visualTransectPoints()), coordinatesOf(presetPoints));
    QCOMPARE(survey->gridAngle()->rawValue().toDouble(), 35.0);
    survey->deletePreset(QStringLiteral("Wide"));
}

void SurveyComplexItemTest::planTakesTheSurvey()
{
    PlanMasterController* plan = _plan(MAV_TYPE_QUADROTOR);
    MissionController* missions = plan->missionController();
    QVERIFY(!missions->insertComplexMissionItem(QStringLiteral("Banana"), kOrigin, -1));

    // The survey template: takeoff, the survey, landing; the takeoff is the current item.
    SurveyPlanCreator creator(plan, nullptr);
    QCOMPARE(creator.property("name").toString(), QStringLiteral("Survey"));
    creator.createPlan(kOrigin);
    QmlObjectListModel* items = missions->visualItems();
    QCOMPARE(items->count(), 4);
    auto* survey = qobject_cast<SurveyComplexItem*>(items->get(2));
    QVERIFY(survey);
    QVERIFY(survey->wizardMode());
    CameraSection* camera = qobject_cast<MissionSettingsItem*>(items->get(0))->cameraSection();
    if (camera->cameraModeSupported()) {
        QVERIFY(camera->specifyCameraMode());
        QCOMPARE(camera->cameraMode()->rawValue().toInt(), 2);
    }

    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(30.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 150, 0 }, { 150, -120 }, { 0, -120 } })));
    QVERIFY(!survey->wizardMode());
    QCOMPARE(survey->readyForSaveState(), VisualMissionItem::ReadyForSave);
    QObject holder;
    QList<MissionItem*> expected;
    survey->appendMissionItems(expected, &holder, 0);

    QTemporaryDir dir;
    const QString file = plan->saveToFile(dir.filePath(QStringLiteral("survey")));
    QVERIFY(!file.isEmpty());
    PlanMasterController* reopened = _plan(MAV_TYPE_QUADROTOR);
    QVERIFY(reopened->loadFromFile(file));
    SurveyComplexItem* loaded = nullptr;
    for (int i = 0; i < reopened->missionController()->visualItems()->count(); ++i) {
        loaded = loaded ? loaded : qobject_cast<SurveyComplexItem*>(reopened->missionController()->visualItems()->get(i));
    }
    QVERIFY(loaded);
    QCOMPARE(loaded->surveyAreaPolygon()->count(), 4);
    QList<MissionItem*> again;
    loaded->appendMissionItems(again, &holder, 0);
    QCOMPARE(commands(again), commands(expected));
    QCOMPARE(loaded->sequenceNumber(), survey->sequenceNumber());

    // The plan's KML holds the survey's area.
    const QString kml = dir.filePath(QStringLiteral("survey.kml"));
    plan->saveToKml(kml);
    QFile kmlFile(kml);
    QVERIFY(kmlFile.open(QIODevice::ReadOnly));
    const QByteArray text = kmlFile.readAll();
    QVERIFY(text.contains("Survey Area"));
    QVERIFY(text.contains("#SurveyPolygonStyle"));
}

void SurveyComplexItemTest::outputOfEditsIsPinned_data()
{
    QTest::addColumn<QString>("area");       // "square" (300 m), "star" (five reflex vertices) or "outline" (266 vertices)
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("trigger");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("triggerInTurnaround");
    QTest::addColumn<bool>("refly");
    QTest::addColumn<bool>("alternate");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<bool>("terrain");
    QTest::addColumn<QByteArray>("digest");    // SHA-256 of the whole output

    const int quad = MAV_TYPE_QUADROTOR;
    const int plane = MAV_TYPE_FIXED_WING;
    QTest::newRow("square, 25 m") << "square" << quad << 25.0 << 0.0 << 20.0 << 10.0 << 0
        << false << false << false << false << false << true << false
        // Its west and east sides lie on lattice lines: thirteen transects, from side to side.
        << QByteArray("07937da732f844538c1b9fce577b2d84354b2338c363eea3fdefb6cf8462b400");
    QTest::newRow("square turned, hover and capture, entry 2") << "square" << quad << 30.0 << 33.0 << 25.0 << 5.0 << 2
        << true << false << false << false << false << true << false
        << QByteArray("8ced1c502c0b026a271e6c131aa484f09d4670e90e605acb140187e706173c68");
    QTest::newRow("square, no distance triggering, no turnaround, no gimbal") << "square" << quad << 40.0 << -20.0 << 0.0 << 0.0 << 1
        << false << false << true << false << false << false << false
        << QByteArray("bcb660fc2b144faf23712b99f0afa493f8aecd84c13d8c1d5c154e05cd27d031");
    QTest::newRow("star split, entry 3, refly") << "star" << quad << 7.0 << 15.0 << 10.0 << 5.0 << 3
        << false << false << true << false << true << true << false
        << QByteArray("114712f617bf0345ce221840e894676bf80ae91901e00bbfd12a9743002f3f7f");
    QTest::newRow("star unsplit, plane, triggers in turnarounds") << "star" << plane << 9.0 << 80.0 << 12.0 << 20.0 << 1
        << false << true << false << true << false << true << false
        << QByteArray("47748e88946e6057b9ec1e8b3b7c56fad15eaf8a2a4849a3487e5b85f21209b4");
    QTest::newRow("outline, 25 m") << "outline" << quad << 25.0 << 0.0 << 20.0 << 10.0 << 0
        << false << false << false << false << false << true << false
        << QByteArray("3f2b73dcbf7728cc02459f134e25d034711dc42d31a0eb524ff3ce82cadf174e");
    QTest::newRow("outline split, 25 m") << "outline" << quad << 25.0 << 0.0 << 20.0 << 10.0 << 0
        << false << false << false << false << true << true << false
        << QByteArray("6d8360f88923ad6f918fae2826fd1d749c21c1fecdbaa2e1add4aff904f3cc1b");
    QTest::newRow("outline, 5 m, plane, alternate") << "outline" << plane << 5.0 << 0.0 << 20.0 << 10.0 << 1
        << false << false << false << true << false << true << false
        << QByteArray("3dfb5c25dbc34ec595e8c621825f4e731abfe603127ef5311087e7dda6087c51");
    QTest::newRow("square, terrain following") << "square" << quad << 60.0 << 90.0 << 20.0 << 10.0 << 0
        << false << false << false << false << false << true << true
        << QByteArray("7b5b40aa1fea59d14bb8cbd5c3310f79bd5466f5ea2e3555cae0a2bfe4f1f492");
}

// A table of surveys: each one's whole output is pinned by its digest, and the same survey
// reached through a run of edits (other spacing, angle, trigger distance, refly and split,
// a vertex moved away and back, the entry rotated past it) gives the same output as the
// one built at once.
void SurveyComplexItemTest::outputOfEditsIsPinned()
{
    QFETCH(QString, area);
    QFETCH(int, vehicle);
    QFETCH(double, spacing);
    QFETCH(double, angle);
    QFETCH(double, trigger);
    QFETCH(double, turnaround);
    QFETCH(int, entry);
    QFETCH(bool, hover);
    QFETCH(bool, triggerInTurnaround);
    QFETCH(bool, refly);
    QFETCH(bool, alternate);
    QFETCH(bool, split);
    QFETCH(bool, gimbal);
    QFETCH(bool, terrain);
    QFETCH(QByteArray, digest);

    if (terrain) {
        // A ridge running north-south, 80 m high, 150 m east of the area's corner.
        _bed.terrainAt = [](double, double lon) {
            const double east = (lon - kOrigin.longitude()) * 111320.0 * std::cos(qDegreesToRadians(kOrigin.latitude()));
            return 300.0 + 80.0 * std::exp(-std::pow((east - 150.0) / 60.0, 2));
        };
    }
    QList<QGeoCoordinate> outline;
    if (area == QLatin1String("outline")) {
        outline = kmlOutline(QFINDTESTDATA("data/survey-outline266.kml"));
    } else if (area == QLatin1String("star")) {
        QPolygonF star = starPolygon(5, 77);
        star.translate(150, -150);
        outline = geoPolygon(star);
    } else {
        outline = geoPolygon(P({ { 0, 0 }, { 300, 0 }, { 300, -300 }, { 0, -300 } }));
    }
    QVERIFY(outline.count() >= 3);

    // Each edit's flight path is laid before the next; the terrain is waited for where the
    // output is taken.
    auto settle = [](SurveyComplexItem& survey) {
        Q_UNUSED(survey)
        QCoreApplication::processEvents();
    };
    auto finish = [terrain](SurveyComplexItem& survey) {
        if (terrain) {
            QTRY_COMPARE_WITH_TIMEOUT(survey.readyForSaveState(), VisualMissionItem::ReadyForSave, 20000);
        }
        QCoreApplication::processEvents();
    };
    auto fixed = [&](SurveyComplexItem& survey) {
        survey.turnAroundDistance()->setRawValue(turnaround);
        survey.hoverAndCapture()->setRawValue(hover);
        survey.cameraTriggerInTurnAround()->setRawValue(triggerInTurnaround);
        survey.flyAlternateTransects()->setRawValue(alternate);
        survey.setSpecifyGimbal(gimbal);
        survey.cameraCalc()->distanceToSurface()->setRawValue(50.0);
    };
    auto rotateTo = [](SurveyComplexItem& survey, int location) {
        while (survey.entryLocation() != location) {
            survey.rotateEntryPoint();
        }
    };

    // Built at once: the settings first, the area last.
    auto direct = _survey(MAV_TYPE(vehicle));
    fixed(*direct);
    direct->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    direct->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
    direct->gridAngle()->setRawValue(angle);
    direct->refly90Degrees()->setRawValue(refly);
    direct->splitConcavePolygons()->setRawValue(split);
    rotateTo(*direct, entry);
    direct->setFollowTerrain(terrain);
    direct->surveyAreaPolygon()->appendVertices(outline);
    finish(*direct);
    const QString expected = surveyOutput(*direct);
    QVERIFY(!direct->transects().isEmpty());
    const QByteArray actualDigest = QCryptographicHash::hash(expected.toUtf8(), QCryptographicHash::Sha256).toHex();
    QVERIFY2(actualDigest == digest, actualDigest.constData());

    // Reached through edits.
    auto edited = _survey(MAV_TYPE(vehicle));
    fixed(*edited);
    edited->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing * 1.6);
    edited->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger + 5.0);
    edited->gridAngle()->setRawValue(angle + 40.0);
    edited->refly90Degrees()->setRawValue(!refly);
    edited->splitConcavePolygons()->setRawValue(!split);
    rotateTo(*edited, (entry + 1) % 4);
    edited->setFollowTerrain(terrain);
    edited->surveyAreaPolygon()->appendVertices(outline);
    settle(*edited);
    const QGeoCoordinate vertex = outline[1];
    edited->surveyAreaPolygon()->adjustVertex(1, vertex.atDistanceAndAzimuth(40.0, vertex.azimuthTo(outline[2]) - 90.0));
    settle(*edited);
    edited->cameraCalc()->adjustedFootprintSide()->setRawValue(spacing);
    settle(*edited);
    edited->surveyAreaPolygon()->adjustVertex(1, vertex);
    settle(*edited);
    edited->gridAngle()->setRawValue(angle);
    settle(*edited);
    edited->splitConcavePolygons()->setRawValue(split);
    settle(*edited);
    edited->cameraCalc()->adjustedFootprintFrontal()->setRawValue(trigger);
    settle(*edited);
    edited->refly90Degrees()->setRawValue(refly);
    settle(*edited);
    rotateTo(*edited, entry);
    finish(*edited);
    const QString actual = surveyOutput(*edited);
    if (actual != expected) {
        const QStringList a = actual.split(QLatin1Char('\n'));
        const QStringList e = expected.split(QLatin1Char('\n'));
        for (int i = 0; i < qMin(a.count(), e.count()); ++i) {
            QCOMPARE(a[i].left(400), e[i].left(400));
        }
        QCOMPARE(a.count(), e.count());
        QCOMPARE(actual, expected);
    }
}

// What a check of the mission's positions reads of a survey, without building its mission
// items, is each item's command and position as the items built for the vehicle hold
// them, in their order: laid out in each camera mode, with gates, turnarounds and a speed,
// and as a plan file holds it.
void SurveyComplexItemTest::positionsReadAsTheItemsHoldThem_data()
{
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("turnaroundTriggering");
    QTest::addColumn<double>("turnaround");
    QTest::addColumn<bool>("speed");
    QTest::addColumn<bool>("gimbal");
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("multirotor, trigger distance") << int(MAV_TYPE_QUADROTOR) << false << false << 0.0 << false << true << false;
    QTest::newRow("multirotor, hover and capture, turnarounds") << int(MAV_TYPE_QUADROTOR) << true << false << 10.0 << false << true << false;
    QTest::newRow("multirotor, a speed, no gimbal") << int(MAV_TYPE_QUADROTOR) << false << false << 10.0 << true << false << false;
    QTest::newRow("fixed wing, gates, triggering in the turnarounds") << int(MAV_TYPE_FIXED_WING) << false << true << 30.0 << false << true << false;
    QTest::newRow("fixed wing, gates, from its plan file") << int(MAV_TYPE_FIXED_WING) << false << false << 30.0 << true << true << true;
}

void SurveyComplexItemTest::positionsReadAsTheItemsHoldThem()
{
    QFETCH(int, vehicle);
    QFETCH(bool, hover);
    QFETCH(bool, turnaroundTriggering);
    QFETCH(double, turnaround);
    QFETCH(bool, speed);
    QFETCH(bool, gimbal);
    QFETCH(bool, fromFile);
    auto survey = _survey(MAV_TYPE(vehicle));
    survey->setSequenceNumber(4);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(25.0);
    survey->hoverAndCapture()->setRawValue(hover);
    survey->cameraTriggerInTurnAround()->setRawValue(turnaroundTriggering);
    survey->turnAroundDistance()->setRawValue(turnaround);
    survey->setSpecifyGimbal(gimbal);
    auto* speedSection = qobject_cast<SpeedSection*>(survey->speedSection());
    speedSection->setSpecifyFlightSpeed(speed);
    speedSection->flightSpeed()->setRawValue(7.0);
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 400, 0 }, { 400, -300 }, { 200, -150 }, { 0, -300 } })));
    QVERIFY(!survey->visualTransectPoints().isEmpty());
    std::unique_ptr<SurveyComplexItem> loaded;
    if (fromFile) {
        QJsonArray saved;
        survey->save(saved);
        loaded = std::make_unique<SurveyComplexItem>(_plan(MAV_TYPE(vehicle)), false, QString());
        QString error;
        QVERIFY2(loaded->load(saved.first().toObject(), 4, error), qPrintable(error));
        QVERIFY(!loaded->loadedMissionItems().isEmpty());
    }
    SurveyComplexItem* item = fromFile ? loaded.get() : survey.get();

    QObject holder;
    QList<MissionItem*> built;
    item->appendMissionItems(built, &holder, 0);
    QVector<MissionItemPosition> read;
    item->appendItemPositions(read);
    QCOMPARE(read.count(), built.count());
    int positions = 0;
    for (int i = 0; i < built.count(); ++i) {
        QCOMPARE(read[i].command, int(built[i]->command()));
        if (built[i]->command() == MAV_CMD_NAV_WAYPOINT || built[i]->command() == MAV_CMD_CONDITION_GATE) {
            QCOMPARE(read[i].latitude, built[i]->param5());
            QCOMPARE(read[i].longitude, built[i]->param6());
            ++positions;
        }
    }
    QVERIFY(positions >= item->visualTransectPoints().count());
}

namespace {

// The times a file was written since the last look, as the kernel saw them: written in
// place (modified, then closed), or written aside and moved over it.
class FileWrites
{
public:
    explicit FileWrites(const QString& path)
        : _name(QFileInfo(path).fileName().toLocal8Bit())
    {
        _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (_fd >= 0) {
            inotify_add_watch(_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
        }
    }
    ~FileWrites()
    {
        if (_fd >= 0) {
            close(_fd);
        }
    }
    bool watching() const { return _fd >= 0; }
    int take()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = read(_fd, buffer, sizeof buffer);
            if (length <= 0) {
                return writes;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && _name == QByteArray(event->name)) {
                    if (event->mask & IN_MOVED_TO) {
                        ++writes;
                    } else if (event->mask & IN_MODIFY) {
                        _modified = true;
                    } else if ((event->mask & IN_CLOSE_WRITE) && _modified) {
                        _modified = false;
                        ++writes;
                    }
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray _name;
    int _fd = -1;
    bool _modified = false;   // written in place, not yet closed
};

} // namespace

// A preset carries a survey's settings to another area. Saved now it holds none of the
// survey's area, transect points or items; one saved with them (as presets were once
// saved, the survey's whole plan object) still applies. Applied, either gives the other
// survey the same settings, leaves its area where it is, and writes the settings file
// once.
void SurveyComplexItemTest::presetHoldsItsSettingsOnly_data()
{
    QTest::addColumn<bool>("withGeometry");
    QTest::newRow("saved now") << false;
    QTest::newRow("saved with its area, points and items") << true;
}

void SurveyComplexItemTest::presetHoldsItsSettingsOnly()
{
    QFETCH(bool, withGeometry);
    auto survey = _survey();
    survey->surveyAreaPolygon()->appendVertices(geoPolygon(P({ { 0, 0 }, { 600, 0 }, { 600, -500 }, { 0, -500 } })));
    survey->gridAngle()->setRawValue(35.0);
    survey->turnAroundDistance()->setRawValue(12.0);
    survey->flyAlternateTransects()->setRawValue(true);
    survey->hoverAndCapture()->setRawValue(true);
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(25.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(15.0);
    QVERIFY(!survey->visualTransectPoints().isEmpty());
    const QString name = QStringLiteral("Orchard");
    if (withGeometry) {
        QJsonArray plan;
        survey->save(plan);
        QSettings().setValue(QStringLiteral("Survey/_presets/") + name, QJsonDocument(plan.first().toObject()).toJson(QJsonDocument::Compact));
    } else {
        survey->savePreset(name);
    }
    const QJsonObject stored = QJsonDocument::fromJson(QSettings().value(QStringLiteral("Survey/_presets/") + name).toByteArray()).object();
    const QJsonObject inner = stored.value(QStringLiteral("TransectStyleComplexItem")).toObject();
    QVERIFY(inner.contains(QStringLiteral("CameraCalc")));
    QCOMPARE(stored.value(QStringLiteral("angle")).toDouble(), 35.0);
    for (const QString& key : { QStringLiteral("VisualTransectPoints"), QStringLiteral("Items") }) {
        QCOMPARE(inner.contains(key), withGeometry);
    }
    QCOMPARE(stored.contains(QStringLiteral("polygon")), withGeometry);

    auto other = _survey();
    const QList<QGeoCoordinate> area = geoPolygon(P({ { 1000, 0 }, { 1300, 0 }, { 1300, -200 }, { 1000, -200 } }));
    other->surveyAreaPolygon()->appendVertices(area);
    other->gridAngle()->setRawValue(80.0);
    other->turnAroundDistance()->setRawValue(3.0);
    other->cameraCalc()->adjustedFootprintSide()->setRawValue(40.0);
    other->cameraCalc()->adjustedFootprintFrontal()->setRawValue(30.0);
    QSettings().sync();
    FileWrites writes(_bed.settings->file.iniPath());
    QVERIFY(writes.watching());
    other->loadPreset(name);
    QCOMPARE(_bed.settings->env.messages, QStringList());
    QCOMPARE(writes.take(), 1);
    QCOMPARE(other->surveyAreaPolygon()->coordinateList(), area);
    for (const auto& [mine, theirs] : { std::make_pair(other->gridAngle(), survey->gridAngle()),
                                        std::make_pair(other->turnAroundDistance(), survey->turnAroundDistance()),
                                        std::make_pair(other->flyAlternateTransects(), survey->flyAlternateTransects()),
                                        std::make_pair(other->hoverAndCapture(), survey->hoverAndCapture()),
                                        std::make_pair(other->cameraCalc()->adjustedFootprintSide(), survey->cameraCalc()->adjustedFootprintSide()),
                                        std::make_pair(other->cameraCalc()->adjustedFootprintFrontal(),
                                                       survey->cameraCalc()->adjustedFootprintFrontal()) }) {
        QCOMPARE(mine->rawValue(), theirs->rawValue());
    }
    // Its transects laid out anew in its own area.
    QVERIFY(!other->visualTransectPoints().isEmpty());
    QVERIFY(other->loadedMissionItems().isEmpty());
    other->deletePreset(name);
}

QTEST_MAIN(SurveyComplexItemTest)
#include "tst_SurveyComplexItem.moc"
