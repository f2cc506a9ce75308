// Plan files on fuzzed input, opened as the plan view opens them: the plan master's
// reader of a ".plan" file with its mission, geofence and rally point sections. On every
// plan it accepts: no mission item, fence vertex, fence centre or rally point lies at an
// impossible coordinate, and the plan saved reads back and, read again, saves to the
// same text.

#include "FuzzDriver.h"

#include "PlanItemTestSupport.h"

#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "OrvMapCircle.h"
#include "OrvMapPolygon.h"
#include "QmlObjectListModel.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "VisualMissionItem.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

QByteArray reference(const char* name)
{
    QFile file(QStringLiteral(SKYLOOM_SOURCE_DIR "/test/MissionManager/data/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A place not given (a take-off where the vehicle stands has none) is not a place; one
// given lies on the earth.
bool possible(const QGeoCoordinate& coordinate)
{
    return !std::isinf(coordinate.latitude()) && !std::isinf(coordinate.longitude()) && !std::isinf(coordinate.altitude())
           && !(std::fabs(coordinate.latitude()) > 90.0) && !(std::fabs(coordinate.longitude()) > 180.0);
}

// The first place of the plan that is no place on the earth, or an empty text.
QString impossibleCoordinate(PlanMasterController& plan)
{
    QmlObjectListModel* items = plan.missionController()->visualItems();
    for (int i = 0; i < items->count(); ++i) {
        auto* item = items->value<VisualMissionItem*>(i);
        if (item && item->specifiesCoordinate() && !possible(item->coordinate())) {
            return QStringLiteral("mission item %1").arg(i);
        }
    }
    QmlObjectListModel* polygons = plan.geoFenceController()->polygons();
    for (int i = 0; i < polygons->count(); ++i) {
        if (auto* polygon = polygons->value<OrvMapPolygon*>(i)) {
            for (const QGeoCoordinate& vertex : polygon->coordinateList()) {
                if (!possible(vertex)) {
                    return QStringLiteral("fence polygon %1").arg(i);
                }
            }
        }
    }
    QmlObjectListModel* circles = plan.geoFenceController()->circles();
    for (int i = 0; i < circles->count(); ++i) {
        if (auto* circle = circles->value<OrvMapCircle*>(i); circle && !possible(circle->center())) {
            return QStringLiteral("fence circle %1").arg(i);
        }
    }
    QmlObjectListModel* points = plan.rallyPointController()->points();
    for (int i = 0; i < points->count(); ++i) {
        if (auto* point = points->value<RallyPoint*>(i); point && !possible(point->coordinate())) {
            return QStringLiteral("rally point %1").arg(i);
        }
    }
    return QString();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PlanItemTestBed bed;
    bed.start();
    bed.resetForEditing();
    MissionCommandTree tree(bed.plugins.get());
    Vehicle* vehicle = bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.plan"));
    const QString saved = dir.filePath(QStringLiteral("saved.plan"));

    auto newPlan = [vehicle]() {
        auto plan = std::make_unique<PlanMasterController>(vehicle);
        plan->setFlyView(false);
        plan->start();
        return plan;
    };

    Fuzz::Target target;
    target.name = QStringLiteral("PlanJson");
    target.seeds = {
        reference("reference.plan"),
        reference("reference-edited.plan"),
        R"({"fileType":"Plan","version":1,"groundStation":"Orvane",
            "mission":{"version":2,"firmwareType":12,"vehicleType":2,"cruiseSpeed":15,"hoverSpeed":5,
                       "globalPlanAltitudeMode":1,"plannedHomePosition":[47.3977,8.5456,488],
                       "items":[{"type":"SimpleItem","command":22,"frame":3,"autoContinue":true,"doJumpId":1,
                                 "params":[0,0,0,null,47.3987,8.5456,20]},
                                {"type":"SimpleItem","command":16,"frame":3,"autoContinue":true,"doJumpId":2,
                                 "params":[0,0,0,null,47.3997,8.5466,30]},
                                {"type":"SimpleItem","command":20,"frame":2,"autoContinue":true,"doJumpId":3,
                                 "params":[0,0,0,0,0,0,0]}]},
            "geoFence":{"version":2,"polygons":[],"circles":[{"inclusion":true,"version":1,
                        "circle":{"center":[47.3977,8.5456],"radius":300}}]},
            "rallyPoints":{"version":2,"points":[[47.3980,8.5450,40]]}})",
    };
    target.dictionary = {
        "\"fileType\":\"Plan\"", "\"version\":", "\"mission\":", "\"items\":", "\"geoFence\":", "\"rallyPoints\":",
        "\"points\":", "\"polygons\":", "\"circles\":", "\"polygon\":", "\"circle\":", "\"center\":", "\"radius\":",
        "\"inclusion\":", "\"type\":\"SimpleItem\"", "\"type\":\"ComplexItem\"", "\"complexItemType\":\"survey\"",
        "\"complexItemType\":\"CorridorScan\"", "\"complexItemType\":\"StructureScan\"", "\"command\":", "\"frame\":",
        "\"params\":", "\"doJumpId\":", "\"autoContinue\":", "\"plannedHomePosition\":", "\"firmwareType\":",
        "\"vehicleType\":", "\"globalPlanAltitudeMode\":", "\"AltitudeMode\":", "\"Altitude\":", "\"AMSLAltAboveTerrain\":",
        "\"TransectStyleComplexItem\":", "\"CameraCalc\":", "[", "]", "{", "}", ",", ":", "null", "true", "false",
        "90.0000001", "-90.5", "180.0000001", "-181", "1e308", "-1e308", "1e-320", "0", "-0", "NaN", "Infinity",
        "2147483648", "-1", "16", "22", "20", "21", "177", "178", "206", "2", "3", "10",
    };
    target.run = [&](const QByteArray& bytes) {
        if (Fuzz::jsonNesting(bytes) > Fuzz::kMaxJsonNesting || !Fuzz::writeFile(input, bytes)) {
            return false;
        }
        auto plan = newPlan();
        const bool loaded = plan->loadFromFile(input);
        bed.settings->env.messages.clear();
        bed.settings->env.titles.clear();
        if (!loaded) {
            return false;
        }
        const QString impossible = impossibleCoordinate(*plan);
        if (!impossible.isEmpty()) {
            qFatal("A plan was read with %s at an impossible coordinate: %s", qPrintable(impossible),
                   bytes.left(400).constData());
        }
        // Saved, the plan reads back; from then on it saves to the same text each time it
        // is read again. (The first save may still differ from the file read: a trailing
        // return or land item is taken in as the end action.)
        auto roundTrip = [&](const QByteArray& text) {
            if (!Fuzz::writeFile(saved, text)) {
                qFatal("The saved plan could not be written");
            }
            auto again = newPlan();
            if (!again->loadFromFile(saved)) {
                qFatal("A saved plan does not read back (%s): %s",
                       qPrintable(bed.settings->env.messages.join(QLatin1Char(' '))), bytes.left(400).constData());
            }
            bed.settings->env.messages.clear();
            bed.settings->env.titles.clear();
            if (const QString again_impossible = impossibleCoordinate(*again); !again_impossible.isEmpty()) {
                qFatal("A saved plan read back with %s at an impossible coordinate", qPrintable(again_impossible));
            }
            return again->saveToJson().toJson();
        };
        const QByteArray first = plan->saveToJson().toJson();
        const QByteArray second = roundTrip(first);
        const QByteArray third = roundTrip(second);
        if (third != second) {
            qFatal("A plan read back saves differently:\n%s\n---\n%s", second.left(3000).constData(), third.left(3000).constData());
        }
        return true;
    };
    const int status = Fuzz::run(target);
    bed.stop();
    return status;
}
