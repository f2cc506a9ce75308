// The KML export of a plan's mission: the file written from the plan's own items is read
// back by GDAL's ogrinfo (the item placemarks and the "Flight Path" line with their
// absolute altitudes) and by Qt's XML reader (the styles, the document's order, the view).

#include "PlanItemTestSupport.h"

#include "ComplexMissionItem.h"
#include "KMLPlanDomDocument.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "SimpleMissionItem.h"
#include "TakeoffMissionItem.h"
#include "UnitsSettings.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtTest/QtTest>
#include <QtXml/QDomDocument>

#include <memory>

namespace {

// Every absolute altitude in the expected data counts from the 488 m here: a relative 50 m becomes
// 538, and an absolute 600 becomes 112 relative. The layout and feet tests hold the same position
// and sums as literal text, so a new home means changing those too.
const QGeoCoordinate kHome(47.3977, 8.5456, 488.0);

// One item of the plan after the planned home.
struct PlannedItem {
    // Command and frame are plain integers here; _buildMission casts them to MAV_CMD and
    // MAV_FRAME.
    int command;
    int frame;
    double latitude;
    double longitude;
    // Metres, read according to the frame: above the planned home for
    // MAV_FRAME_GLOBAL_RELATIVE_ALT, above sea level for MAV_FRAME_GLOBAL.
    double altitude;
};

// A placemark or the flight path as ogrinfo reports it.
struct OgrFeature {
    QString layer;
    QString name;
    // All lines of the balloon text, each ended by a newline, so splitting it gives the first line
    // at index 0 and an empty string at the end.
    QString description;
    QString style;
    QString geometry;   // WKT
};

// Longitude comes first, as in KML and WKT, while QGeoCoordinate and PlannedItem put latitude
// first. The brace-initialised points in the test data depend on this order.
struct Point3 {
    double longitude;
    double latitude;
    double altitude;
};

// The tolerances lie far below the last written digit (1e-7 degrees, 0.01 m), so they absorb the
// rounding of text to double but still fail a value that is off by one in its last decimal.
bool operator==(const Point3& a, const Point3& b)
{
    // ogrinfo prints the file's 7 and 2 decimals back as shortest numbers.
    return qAbs(a.longitude - b.longitude) < 1e-9 && qAbs(a.latitude - b.latitude) < 1e-9
        && qAbs(a.altitude - b.altitude) < 1e-6;
}

// QCOMPARE finds this overload through the namespace of Point3 and prints both points when they
// differ. It also frees the returned buffer, which must therefore come from QTest::toString or
// new[].
char* toString(const Point3& point)
{
    return QTest::toString(QStringLiteral("(%1, %2, %3)").arg(point.longitude, 0, 'f', 7).arg(point.latitude, 0, 'f', 7).arg(point.altitude));
}

// "POINT Z (x y z)" or "LINESTRING Z (x y z,x y z)".
QList<Point3> wktPoints(const QString& wkt)
{
    QList<Point3> points;
    // The first and the last bracket delimit the text, which suits the single pair of a point or a
    // line. Nested rings, as in a polygon, are not taken apart.
    const int open = wkt.indexOf(QLatin1Char('('));
    const int close = wkt.lastIndexOf(QLatin1Char(')'));
    // Empty or malformed text gives an empty list, which the callers notice when they compare the
    // number of points.
    if (open < 0 || close < open) {
        return points;
    }
    // For example "LINESTRING Z (8.5456 47.3977 488,8.5466 47.3987 538)" is cut at the comma into
    // two parts, and each part at its spaces into longitude, latitude and altitude.
    for (const QString& part : wkt.mid(open + 1, close - open - 1).split(QLatin1Char(','))) {
        const QStringList numbers = part.trimmed().split(QLatin1Char(' '));
        // A part without exactly three numbers is dropped, so a geometry that lost its altitudes
        // shows up as a wrong point count instead of as points at altitude 0.
        if (numbers.count() == 3) {
            points.append({ numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble() });
        }
    }
    return points;
}

// The features of every layer of "ogrinfo -ro -al".
QList<OgrFeature> ogrFeatures(const QString& text)
{
    // Matches a line such as "  Name (String) = 1 Takeoff": capture 1 is the field's name, capture
    // 2 its type and capture 3 the value. The two leading spaces tell a field from the unindented
    // further lines of a description.
    static const QRegularExpression field(QStringLiteral("^  (\\w+) \\((\\w+)\\) = (.*)$"));
    static const QRegularExpression geometry(QStringLiteral("^  (POINT|LINESTRING|POLYGON|MULTI\\w+)\\b"));
    QList<OgrFeature> features;
    QString layer;
    // A description spans several lines and ogrinfo prints them as they are. This flag stays set
    // from the description field until a line that is recognised as something else, so that the
    // lines between can be collected.
    bool inDescription = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The layer name is printed once, ahead of the layer's features, so it is remembered and
        // copied into each feature that follows. Position 12 is the length of the prefix.
        if (line.startsWith(QLatin1String("Layer name: "))) {
            layer = line.mid(12);
            inDescription = false;
            continue;
        }
        if (line.startsWith(QLatin1String("OGRFeature("))) {
            features.append(OgrFeature { layer, {}, {}, {}, {} });
            inDescription = false;
            continue;
        }
        // Skips the header lines ahead of the first feature. It also guards features.last() below,
        // which needs a list that is not empty.
        if (features.isEmpty()) {
            continue;
        }
        OgrFeature& feature = features.last();
        const QRegularExpressionMatch fieldMatch = field.match(line);
        if (fieldMatch.hasMatch()) {
            // Any field line ends a running description, and only the description field starts a
            // new one. The match is case sensitive: "Name" is capitalised, "description" is not.
            inDescription = fieldMatch.captured(1) == QLatin1String("description");
            if (fieldMatch.captured(1) == QLatin1String("Name")) {
                feature.name = fieldMatch.captured(3);
            } else if (inDescription) {
                feature.description = fieldMatch.captured(3) + QLatin1Char('\n');
            }
        } else if (line.startsWith(QLatin1String("  Style = "))) {
            // Position 10 is the length of "  Style = ", which leaves a value such as
            // "@BalloonStyle".
            feature.style = line.mid(10);
            inDescription = false;
        } else if (geometry.match(line).hasMatch()) {
            feature.geometry = line.trimmed();
            inDescription = false;
        } else if (inDescription) {
            // Reached only for lines that are neither a field, a style nor a geometry, so these
            // are the second and later lines of the balloon text.
            feature.description += line + QLatin1Char('\n');
        }
    }
    return features;
}

// A pattern that draws its area as a polygon in the export, as the scan patterns do.
class AreaPattern : public StubComplexItem
{
    Q_OBJECT
public:
    AreaPattern(PlanMasterController* plan, QObject* parent)
        : StubComplexItem(plan, parent)
    {
    }

    // Called while _export has the mission controller fill the document. The pattern hangs its
    // placemark on the document itself, so the place of this call within the export decides where
    // the shape lands in the file.
    void addKMLVisuals(KMLPlanDomDocument& document) override
    {
        QDomElement placemark = document.createElement(QStringLiteral("Placemark"));
        document.addTextElement(placemark, QStringLiteral("name"), QStringLiteral("Area"));
        // The "#" makes this a reference to a style id within the same document; ogrinfo reports
        // it back as "@SurveyPolygonStyle".
        document.addTextElement(placemark, QStringLiteral("styleUrl"),
                                QStringLiteral("#%1").arg(QString::fromLatin1(KMLPlanDomDocument::surveyPolygonStyleName)));
        QDomElement polygon = document.createElement(QStringLiteral("Polygon"));
        QDomElement outer = document.createElement(QStringLiteral("outerBoundaryIs"));
        QDomElement ring = document.createElement(QStringLiteral("LinearRing"));
        // Longitude, latitude, altitude. A KML ring has to be closed, so the first corner is
        // repeated as the last: four entries for a triangle.
        document.addTextElement(ring, QStringLiteral("coordinates"),
                                QStringLiteral("8.546,47.398,0 8.548,47.398,0 8.548,47.399,0 8.546,47.398,0"));
        // An element made by createElement is not part of the document until it is appended. The
        // chain is ring, outer boundary, polygon, placemark, and finally the document.
        outer.appendChild(ring);
        polygon.appendChild(outer);
        placemark.appendChild(polygon);
        document.appendChildToRoot(placemark);
    }

    QString patternName() const override { return QStringLiteral("Area"); }
};

} // namespace

// The data columns hand these lists from the _data function to QFETCH by their metatype. The
// declarations must stand at global scope, outside the unnamed namespace, and before the first
// use.
Q_DECLARE_METATYPE(QList<PlannedItem>)
Q_DECLARE_METATYPE(QList<Point3>)

class KMLPlanExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void readBackByOgr_data();
    void readBackByOgr();
    void documentLayout();
    void altitudesInTheUsersUnits();
    void emptyMissionOnlyStyles();
    void patternsDrawAfterTheFlightPath();

private:
    Vehicle* _vehicle(const QString& kind);
    // The plan's mission: the planned home, then the items; the mission ends as endAction says (no return
    // added for Hold).
    void _buildMission(PlanMasterController& plan, const QList<PlannedItem>& items,
                       MissionSettingsItem::MissionEndAction endAction = MissionSettingsItem::Hold);
    QString _export(PlanMasterController& plan, const QString& name);
    QList<OgrFeature> _ogrinfo(const QString& path);

    PlanItemTestBed _bed;
    // Built on the plugins of _bed, so it may exist only between _bed.start() and _bed.stop().
    std::unique_ptr<MissionCommandTree> _tree;
    // Holds the exported files and is deleted together with the test object. Each export needs a
    // name of its own, because _export overwrites a file of the same name.
    QTemporaryDir _dir;
};

void KMLPlanExportTest::initTestCase()
{
    // A skip in initTestCase skips every test of the class, including those that read the file
    // with Qt alone.
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty()) {
        QSKIP("ogrinfo (gdal-bin) is not installed: scripts/deps.sh installs it");
    }
    QVERIFY(_dir.isValid());
    _bed.start();
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void KMLPlanExportTest::cleanupTestCase()
{
    // The tree goes first, since it was constructed with the plugins that the test bed is about to
    // stop.
    _tree.reset();
    _bed.stop();
}

// Runs before every test function and every data row. Setting metres here undoes the feet left by
// altitudesInTheUsersUnits, so the expected "m" texts do not depend on the order of the tests.
void KMLPlanExportTest::init()
{
    _bed.resetForEditing();
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsMeters);
}

// Only the exact text "fixed wing" gives a fixed-wing; any other kind, such as the "multi-rotor"
// of the data rows, gives a quadrotor. The choice decides whether the path has the vertical leg
// after a takeoff.
Vehicle* KMLPlanExportTest::_vehicle(const QString& kind)
{
    return _bed.vehicle(MAV_AUTOPILOT_PX4, kind == QLatin1String("fixed wing") ? MAV_TYPE_FIXED_WING : MAV_TYPE_QUADROTOR);
}

void KMLPlanExportTest::_buildMission(PlanMasterController& plan, const QList<PlannedItem>& items,
                                      MissionSettingsItem::MissionEndAction endAction)
{
    QmlObjectListModel* visualItems = plan.missionController()->visualItems();
    // The settings item stands for the planned home and must be the first in the list: it is
    // exported as placemark "0", and the takeoff item below is constructed with it.
    auto* settings = new MissionSettingsItem(&plan, false, visualItems);
    settings->missionEndAction()->setRawValue(int(endAction));
    settings->setCoordinate(kHome);
    settings->plannedHomePositionAltitude()->setRawValue(kHome.altitude());
    visualItems->append(settings);

    // Home takes number 0, so the planned items count from 1. The numbers reappear in the
    // placemark names, for example "1 Takeoff" and "2".
    int sequenceNumber = 1;
    for (const PlannedItem& planned : items) {
        // The four zeros are the command's parameters 1 to 4; latitude, longitude and altitude
        // fill parameters 5 to 7.
        const MissionItem record(sequenceNumber++, static_cast<MAV_CMD>(planned.command), static_cast<MAV_FRAME>(planned.frame),
                                 0, 0, 0, 0, planned.latitude, planned.longitude, planned.altitude, true, false);
        VisualMissionItem* item = nullptr;
        // A takeoff has an item class of its own that also needs the settings item; every other
        // command, the return included, becomes a simple item.
        if (planned.command == MAV_CMD_NAV_TAKEOFF) {
            item = new TakeoffMissionItem(record, &plan, false, settings, visualItems);
        } else {
            item = new SimpleMissionItem(&plan, false, record, visualItems);
        }
        visualItems->append(item);
    }
}

// Returns the path of the written file, or an empty string if it could not be opened. The file
// object closes, and so flushes, on return, before the caller lets ogrinfo or the XML reader open
// the path.
QString KMLPlanExportTest::_export(PlanMasterController& plan, const QString& name)
{
    KMLPlanDomDocument document;
    plan.missionController()->addMissionToKML(document);
    const QString path = _dir.filePath(name + QStringLiteral(".kml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write(document.toByteArray());
    return path;
}

QList<OgrFeature> KMLPlanExportTest::_ogrinfo(const QString& path)
{
    QProcess ogr;
    // "-ro" opens the file read-only and "-al" lists all features of all layers, which is the
    // output that ogrFeatures parses.
    ogr.start(QStringLiteral("ogrinfo"), { QStringLiteral("-ro"), QStringLiteral("-al"), path });
    // A program that does not start, runs longer than a minute or returns an error gives an empty
    // list. The callers' checks on counts or styles then fail, with the warning as the
    // explanation.
    if (!ogr.waitForFinished(60000) || ogr.exitCode() != 0) {
        qWarning() << "ogrinfo failed:" << ogr.readAllStandardError();
        return {};
    }
    return ogrFeatures(QString::fromUtf8(ogr.readAllStandardOutput()));
}

void KMLPlanExportTest::readBackByOgr_data()
{
    QTest::addColumn<QString>("vehicle");
    QTest::addColumn<QList<PlannedItem>>("items");
    // This column and the next two are read with the same index, so in each row they need one
    // entry per exported placemark, home included.
    QTest::addColumn<QStringList>("placemarks");        // names, in mission order
    QTest::addColumn<QList<Point3>>("placemarkPoints");
    QTest::addColumn<QStringList>("relativeAltitudes");  // the "Alt Rel" line of each placemark
    // Kept apart from the placemarks because the two differ: a climb or a return adds points to
    // the path, and a region of interest has a placemark but no point on it.
    QTest::addColumn<QList<Point3>>("path");
    // Passed as an int, so the enum needs no metatype declaration; readBackByOgr casts it back.
    QTest::addColumn<int>("endAction");

    const double lat1 = 47.3987, lon1 = 8.5466;
    const double lat2 = 47.3997, lon2 = 8.5476;
    const Point3 home { kHome.longitude(), kHome.latitude(), 488 };

    // The flight path is expected even here, with home as its single point. readBackByOgr drops
    // its check for a line geometry in this case.
    QTest::newRow("planned home only")
        << "multi-rotor" << QList<PlannedItem>() << QStringList { "0" } << QList<Point3> { home }
        << QStringList { "Alt Rel: 0.00 m" } << QList<Point3> { home }
        << int(MissionSettingsItem::Hold);

    // A relative altitude is written above the planned home, an absolute one as it is.
    QTest::newRow("relative and absolute waypoints")
        << "multi-rotor"
        << QList<PlannedItem> { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 50 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, lat2, lon2, 600 } }
        << QStringList { "0", "1", "2" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { lon2, lat2, 600 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 50.00 m", "Alt Rel: 112.00 m" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { lon2, lat2, 600 } }
        << int(MissionSettingsItem::Hold);

    // A multi-rotor climbs straight above home to the takeoff altitude first.
    QTest::newRow("multi-rotor takeoff")
        << "multi-rotor"
        << QList<PlannedItem> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 30 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat2, lon2, 50 } }
        << QStringList { "0", "1 Takeoff", "2" }
        << QList<Point3> { home, { lon1, lat1, 518 }, { lon2, lat2, 538 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 30.00 m", "Alt Rel: 50.00 m" }
        << QList<Point3> { home, { home.longitude, home.latitude, 518 }, { lon1, lat1, 518 }, { lon2, lat2, 538 } }
        << int(MissionSettingsItem::Hold);

    // A fixed-wing climbs out towards its takeoff position.
    QTest::newRow("fixed-wing takeoff")
        << "fixed wing"
        << QList<PlannedItem> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 30 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat2, lon2, 50 } }
        << QStringList { "0", "1 Takeoff", "2" }
        << QList<Point3> { home, { lon1, lat1, 518 }, { lon2, lat2, 538 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 30.00 m", "Alt Rel: 50.00 m" }
        << QList<Point3> { home, { lon1, lat1, 518 }, { lon2, lat2, 538 } }
        << int(MissionSettingsItem::Hold);

    // A region of interest is shown, but the vehicle does not fly to it.
    QTest::newRow("region of interest")
        << "multi-rotor"
        << QList<PlannedItem> { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 50 },
                                { MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.40, 8.55, 0 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat2, lon2, 50 } }
        << QStringList { "0", "1", "2 Point of Interest", "3" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { 8.55, 47.40, 488 }, { lon2, lat2, 538 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 50.00 m", "Alt Rel: 0.00 m", "Alt Rel: 50.00 m" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { lon2, lat2, 538 } }
        << int(MissionSettingsItem::Hold);

    // A return at the end flies back home level, at the altitude the mission was at, as
    // the plan view draws it: from the mission's end action and from a return item alike.
    QTest::newRow("end action return")
        << "multi-rotor"
        << QList<PlannedItem> { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 50 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, lat2, lon2, 600 } }
        << QStringList { "0", "1", "2" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { lon2, lat2, 600 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 50.00 m", "Alt Rel: 112.00 m" }
        << QList<Point3> { home, { lon1, lat1, 538 }, { lon2, lat2, 600 }, { home.longitude, home.latitude, 600 } }
        << int(MissionSettingsItem::ReturnToLaunch);
    // The return item gets no placemark but adds the last leg. From home at 488 the path climbs to
    // 518, goes on to the takeoff position at 518 and the waypoint at 538, then back over home
    // still at 538: five points for three placemarks.
    QTest::newRow("return item")
        << "multi-rotor"
        << QList<PlannedItem> { { MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat1, lon1, 30 },
                                { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, lat2, lon2, 50 },
                                { MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION, 0, 0, 0 } }
        << QStringList { "0", "1 Takeoff", "2" }
        << QList<Point3> { home, { lon1, lat1, 518 }, { lon2, lat2, 538 } }
        << QStringList { "Alt Rel: 0.00 m", "Alt Rel: 30.00 m", "Alt Rel: 50.00 m" }
        << QList<Point3> { home, { home.longitude, home.latitude, 518 }, { lon1, lat1, 518 }, { lon2, lat2, 538 },
                           { home.longitude, home.latitude, 538 } }
        << int(MissionSettingsItem::Hold);
    // Nothing flown before the return: no leg.
    QTest::newRow("return only")
        << "multi-rotor" << QList<PlannedItem> { { MAV_CMD_NAV_RETURN_TO_LAUNCH, MAV_FRAME_MISSION, 0, 0, 0 } }
        << QStringList { "0" } << QList<Point3> { home } << QStringList { "Alt Rel: 0.00 m" } << QList<Point3> { home }
        << int(MissionSettingsItem::Hold);
}

void KMLPlanExportTest::readBackByOgr()
{
    QFETCH(QString, vehicle);
    QFETCH(QList<PlannedItem>, items);
    QFETCH(QStringList, placemarks);
    QFETCH(QList<Point3>, placemarkPoints);
    QFETCH(QStringList, relativeAltitudes);
    QFETCH(QList<Point3>, path);
    QFETCH(int, endAction);

    PlanMasterController plan(_vehicle(vehicle));
    _buildMission(plan, items, static_cast<MissionSettingsItem::MissionEndAction>(endAction));
    const QString file = _export(plan, QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!file.isEmpty());

    const QList<OgrFeature> features = _ogrinfo(file);
    QList<OgrFeature> itemFeatures;
    QList<OgrFeature> flightPaths;
    // The folder of item placemarks arrives as the layer "Items". The flight path lies outside
    // that folder and is recognised by its name.
    for (const OgrFeature& feature : features) {
        if (feature.layer == QLatin1String("Items")) {
            itemFeatures.append(feature);
        } else if (feature.name == QLatin1String("Flight Path")) {
            flightPaths.append(feature);
        }
    }
    // A feature that fits neither list makes the sum fall short, so nothing unexpected can hide in
    // the file.
    QCOMPARE(features.count(), itemFeatures.count() + flightPaths.count());

    // A failed QCOMPARE leaves the function, so this check also keeps the indexing in the loop
    // within range.
    QCOMPARE(itemFeatures.count(), placemarks.count());
    for (int i = 0; i < itemFeatures.count(); ++i) {
        const OgrFeature& feature = itemFeatures[i];
        QCOMPARE(feature.name, placemarks[i]);
        QCOMPARE(feature.style, QStringLiteral("@BalloonStyle"));
        const QList<Point3> points = wktPoints(feature.geometry);
        QVERIFY2(feature.geometry.startsWith(QLatin1String("POINT Z")), qPrintable(feature.geometry));
        QCOMPARE(points.count(), 1);
        QCOMPARE(points.first(), placemarkPoints[i]);

        const QStringList lines = feature.description.split(QLatin1Char('\n'));
        QVERIFY2(lines.count() >= 6, qPrintable(feature.description));
        // The loop index serves as the sequence number. That holds because the one item without a
        // placemark, the return, stands last in its rows; one in the middle would shift the
        // numbers after it.
        QCOMPARE(lines[0], QStringLiteral("Index: %1").arg(i));
        // The number is built from the expected point with two decimals, 538 becoming "Alt AMSL:
        // 538.00 m". The relative altitude has its own column, since it also depends on home.
        QCOMPARE(lines[2], QStringLiteral("Alt AMSL: %1 m").arg(placemarkPoints[i].altitude, 0, 'f', 2));
        QCOMPARE(lines[3], relativeAltitudes[i]);
        QCOMPARE(lines[4], QStringLiteral("Lat: %1").arg(placemarkPoints[i].latitude, 0, 'f', 7));
        QCOMPARE(lines[5], QStringLiteral("Lon: %1").arg(placemarkPoints[i].longitude, 0, 'f', 7));
    }

    QCOMPARE(flightPaths.count(), 1);
    QCOMPARE(flightPaths.first().style, QStringLiteral("@MissionLineStyle"));
    // Only a path of one point may come back as something other than a line. "Z" shows that the
    // altitudes were read as well.
    QVERIFY2(flightPaths.first().geometry.startsWith(QLatin1String("LINESTRING Z")) || path.count() == 1,
             qPrintable(flightPaths.first().geometry));
    const QList<Point3> pathPoints = wktPoints(flightPaths.first().geometry);
    QCOMPARE(pathPoints.count(), path.count());
    for (int i = 0; i < path.count(); ++i) {
        QCOMPARE(pathPoints[i], path[i]);
    }
}

// The document's name and styles, the folder before the flight path, and the view on
// the planned home.
void KMLPlanExportTest::documentLayout()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    _buildMission(plan, { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3987, 8.5466, 50 } });
    const QString path = _export(plan, QStringLiteral("layout"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument dom;
    QString error;
    // The second argument turns on namespace processing, without which namespaceURI() below would
    // be empty.
    QVERIFY2(dom.setContent(&file, true, &error), qPrintable(error));

    const QDomElement kml = dom.documentElement();
    QCOMPARE(kml.tagName(), QStringLiteral("kml"));
    QCOMPARE(kml.namespaceURI(), QStringLiteral("http://www.opengis.net/kml/2.2"));
    const QDomElement document = kml.firstChildElement(QStringLiteral("Document"));
    QStringList children;
    for (QDomElement child = document.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Labels each child with its tag and, if it has one, its id, so that one comparison covers
        // presence, order and style names together.
        children << (child.hasAttribute(QStringLiteral("id")) ? child.tagName() + QLatin1Char('#') + child.attribute(QStringLiteral("id"))
                                                               : child.tagName());
    }
    // The extra brackets keep the commas of the list from being taken as separate macro arguments.
    QCOMPARE(children, (QStringList { "name", "open", "Style#BalloonStyle", "Style#MissionLineStyle",
                                      "Style#SurveyPolygonStyle", "Folder", "Placemark" }));
    QCOMPARE(document.firstChildElement(QStringLiteral("name")).text(),
             QStringLiteral("%1 Plan KML").arg(QCoreApplication::applicationName()));

    QDomElement missionLine;
    QDomElement surveyPolygon;
    for (QDomElement style = document.firstChildElement(QStringLiteral("Style")); !style.isNull();
         style = style.nextSiblingElement(QStringLiteral("Style"))) {
        // The styles are looked up by id. If one is missing its element stays null, the texts read
        // from it are empty, and the comparisons below fail without a crash.
        if (style.attribute(QStringLiteral("id")) == QLatin1String("MissionLineStyle")) {
            missionLine = style;
        } else if (style.attribute(QStringLiteral("id")) == QLatin1String("SurveyPolygonStyle")) {
            surveyPolygon = style;
        }
    }
    const QDomElement lineStyle = missionLine.firstChildElement(QStringLiteral("LineStyle"));
    // KML orders a colour as alpha, blue, green, red, not as the usual red, green, blue.
    QCOMPARE(lineStyle.firstChildElement(QStringLiteral("color")).text(), QStringLiteral("ff1c78be"));
    QCOMPARE(lineStyle.firstChildElement(QStringLiteral("width")).text(), QStringLiteral("4"));
    QCOMPARE(surveyPolygon.firstChildElement(QStringLiteral("PolyStyle")).firstChildElement(QStringLiteral("color")).text(),
             QStringLiteral("7f008000"));
    const QDomElement outline = surveyPolygon.firstChildElement(QStringLiteral("LineStyle"));
    QCOMPARE(outline.firstChildElement(QStringLiteral("color")).text(), QStringLiteral("7f008000"));
    QVERIFY(outline.firstChildElement(QStringLiteral("width")).isNull());

    const QDomElement folder = document.firstChildElement(QStringLiteral("Folder"));
    QCOMPARE(folder.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Items"));
    const QDomElement placemark = folder.firstChildElement(QStringLiteral("Placemark"));
    QStringList placemarkChildren;
    for (QDomElement child = placemark.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        placemarkChildren << child.tagName();
    }
    QCOMPARE(placemarkChildren, (QStringList { "name", "styleUrl", "description", "Point" }));
    // text() would read the same for plain text, so the node type is checked to see that the
    // description is wrapped in CDATA.
    QVERIFY(placemark.firstChildElement(QStringLiteral("description")).firstChild().isCDATASection());
    // The written altitudes are above sea level, and this mode makes a viewer take them that way
    // rather than relative to the ground.
    QCOMPARE(placemark.firstChildElement(QStringLiteral("Point")).firstChildElement(QStringLiteral("altitudeMode")).text(),
             QStringLiteral("absolute"));

    // Looks only at direct children of the document, so the placemarks inside the folder are not
    // found.
    const QDomElement flightPath = document.lastChildElement(QStringLiteral("Placemark"));
    QStringList pathChildren;
    for (QDomElement child = flightPath.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        pathChildren << child.tagName();
    }
    QCOMPARE(pathChildren, (QStringList { "styleUrl", "name", "visibility", "LookAt", "LineString" }));
    const QDomElement lookAt = flightPath.firstChildElement(QStringLiteral("LookAt"));
    QCOMPARE(lookAt.firstChildElement(QStringLiteral("latitude")).text(), QStringLiteral("47.3977000"));
    QCOMPARE(lookAt.firstChildElement(QStringLiteral("longitude")).text(), QStringLiteral("8.5456000"));
    QCOMPARE(lookAt.firstChildElement(QStringLiteral("altitude")).text(), QStringLiteral("488.00"));
    const QDomElement line = flightPath.firstChildElement(QStringLiteral("LineString"));
    QCOMPARE(line.firstChildElement(QStringLiteral("altitudeMode")).text(), QStringLiteral("absolute"));
    // Longitude, latitude, altitude, with a newline after each point, the last included. The
    // waypoint's altitude is 488 + 50 = 538.
    QCOMPARE(line.firstChildElement(QStringLiteral("coordinates")).text(),
             QStringLiteral("8.5456000,47.3977000,488.00\n8.5466000,47.3987000,538.00\n"));
}

// The altitudes of the balloons follow the user's distance units.
void KMLPlanExportTest::altitudesInTheUsersUnits()
{
    // Overrides the metres that init() has just set; it has to be in place before the export
    // writes the balloons.
    _bed.settings->manager->unitsSettings()->horizontalDistanceUnits()->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    _buildMission(plan, { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3987, 8.5466, 50 } });
    const QList<OgrFeature> features = _ogrinfo(_export(plan, QStringLiteral("feet")));
    // Home, the waypoint and the flight path.
    QCOMPARE(features.count(), 3);
    QStringList lines;
    for (const OgrFeature& feature : features) {
        if (feature.name == QLatin1String("1")) {
            lines = feature.description.split(QLatin1Char('\n'));
        }
    }
    // If no placemark is named "1" the list stays empty and the test stops here, before the
    // indexing below.
    QVERIFY2(lines.count() >= 4, qPrintable(lines.join(QLatin1Char('|'))));
    // 538 m / 0.3048 = 1765.09 ft, and the relative 50 m give 164.04 ft. Only the balloon text is
    // converted; the layout test covers the coordinates.
    QCOMPARE(lines[2], QStringLiteral("Alt AMSL: 1765.09 ft"));
    QCOMPARE(lines[3], QStringLiteral("Alt Rel: 164.04 ft"));
}

// A mission without items (no planned home item either) adds neither the folder nor a
// flight path.
void KMLPlanExportTest::emptyMissionOnlyStyles()
{
    KMLPlanDomDocument document;
    QmlObjectListModel items;
    // Calls the document directly, because _buildMission always puts a planned home into the list
    // and so cannot produce an empty mission.
    document.addMission(nullptr, &items, {});
    const QString text = document.toString();
    // The opening bracket limits the search to elements, so the same word in a name or an id does
    // not count.
    QVERIFY(!text.contains(QLatin1String("<Folder")));
    QVERIFY(!text.contains(QLatin1String("<Placemark")));
    QVERIFY(text.contains(QLatin1String("MissionLineStyle")));
}

// A pattern's own shapes follow the flight path, in the style the export defines for them.
void KMLPlanExportTest::patternsDrawAfterTheFlightPath()
{
    PlanMasterController plan(_vehicle(QStringLiteral("multi-rotor")));
    _buildMission(plan, { { MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.3987, 8.5466, 50 } });
    QmlObjectListModel* items = plan.missionController()->visualItems();
    // Appended after the waypoint, as the last item of the mission.
    items->append(new AreaPattern(&plan, items));

    const QString path = _export(plan, QStringLiteral("pattern"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument dom;
    QVERIFY(dom.setContent(&file, true));
    const QDomElement document = dom.documentElement().firstChildElement(QStringLiteral("Document"));
    QStringList placemarks;
    // Steps through direct children of the document only, which leaves out the numbered placemarks
    // in the "Items" folder.
    for (QDomElement child = document.firstChildElement(QStringLiteral("Placemark")); !child.isNull();
         child = child.nextSiblingElement(QStringLiteral("Placemark"))) {
        placemarks << child.firstChildElement(QStringLiteral("name")).text();
    }
    QCOMPARE(placemarks, (QStringList { "Flight Path", "Area" }));
    // Checks the last child of any kind, so nothing else may follow the pattern's shape either.
    QVERIFY(document.lastChildElement().firstChildElement(QStringLiteral("name")).text() == QLatin1String("Area"));

    OgrFeature area;
    for (const OgrFeature& feature : _ogrinfo(path)) {
        if (feature.name == QLatin1String("Area")) {
            area = feature;
        }
    }
    // If ogrinfo reports no "Area" feature, the style is still empty and this comparison fails.
    QCOMPARE(area.style, QStringLiteral("@SurveyPolygonStyle"));
    QVERIFY2(area.geometry.startsWith(QLatin1String("POLYGON")), qPrintable(area.geometry));
}

// Both AreaPattern and the test class declare Q_OBJECT in this source file, so their generated
// meta-object code has to be included here, after the classes.
QTEST_MAIN(KMLPlanExportTest)
#include "tst_KMLPlanExport.moc"
