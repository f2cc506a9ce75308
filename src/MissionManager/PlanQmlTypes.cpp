#include "PlanQmlTypes.h"

#include <QQmlEngine>

#include "ComplexMissionItem.h"
#include "CorridorScanComplexItem.h"
#include "FlightPathSegment.h"
#include "GeoFenceController.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionLegPaths.h"
#include "MissionMapItemsModel.h"
#include "MissionMarkerLayer.h"
#include "MissionSegmentModel.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "RallyPoint.h"
#include "RallyPointController.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "VisualMissionItem.h"

void registerPlanQmlTypes()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    const QString refOnly = QStringLiteral("Reference only");
    qmlRegisterType<PlanMasterController>("Orvane.Controllers", 1, 0, "PlanMasterController");
    qmlRegisterType<MissionMapItemsModel>("Orvane.Controllers", 1, 0, "MissionMapItemsModel");
    qmlRegisterType<MissionMarkerLayer>("Orvane.Controllers", 1, 0, "MissionMarkerLayer");
    qmlRegisterType<MissionLegPaths>("Orvane.Controllers", 1, 0, "MissionLegPaths");
    MissionController::registerQmlType();
    qmlRegisterUncreatableType<GeoFenceController>("Orvane.Controllers", 1, 0, "GeoFenceController", refOnly);
    qmlRegisterUncreatableType<RallyPointController>("Orvane.Controllers", 1, 0, "RallyPointController", refOnly);
    qmlRegisterUncreatableType<MissionSegmentModel>("Orvane.Controllers", 1, 0, "MissionSegmentModel", refOnly);
    // Known by the name the mission controller's insertLandItem declares it with, so that a
    // land type given from QML reaches it (unknown, the call would take its default).
    qRegisterMetaType<MissionSegmentModel::MissionLandType>("MissionSegmentModel::MissionLandType");
    // The survey and its camera, reached through the plan's items.
    qmlRegisterUncreatableType<CameraSpec>("Orvane.Controllers", 1, 0, "CameraSpec", refOnly);
    qmlRegisterUncreatableType<CameraCalc>("Orvane.Controllers", 1, 0, "CameraCalc", refOnly);
    qmlRegisterUncreatableType<CameraCalc>("Orvane", 1, 0, "CameraCalc", refOnly);
    qmlRegisterUncreatableType<TransectStyleComplexItem>("Orvane.Controllers", 1, 0, "TransectStyleComplexItem", refOnly);
    qmlRegisterUncreatableType<SurveyComplexItem>("Orvane.Controllers", 1, 0, "SurveyComplexItem", refOnly);
    qmlRegisterUncreatableType<CorridorScanComplexItem>("Orvane.Controllers", 1, 0, "CorridorScanComplexItem", refOnly);
    // The plan's items as the controllers hand them to QML: a property of an unknown item
    // type (the mission controller's take-off item, say) would read as undefined there.
    qmlRegisterUncreatableType<FlightPathSegment>("Orvane", 1, 0, "FlightPathSegment", refOnly);
    qmlRegisterUncreatableType<MissionItem>("Orvane", 1, 0, "MissionItem", refOnly);
    qmlRegisterUncreatableType<VisualMissionItem>("Orvane", 1, 0, "VisualMissionItem", refOnly);
    qmlRegisterUncreatableType<MissionSettingsItem>("Orvane", 1, 0, "MissionSettingsItem", refOnly);
    qmlRegisterUncreatableType<ComplexMissionItem>("Orvane", 1, 0, "ComplexMissionItem", refOnly);
    qmlRegisterUncreatableType<SimpleMissionItem>("Orvane", 1, 0, "SimpleMissionItem", refOnly);
    qmlRegisterUncreatableType<TakeoffMissionItem>("Orvane", 1, 0, "TakeoffMissionItem", refOnly);
    qmlRegisterUncreatableType<RallyPoint>("Orvane", 1, 0, "RallyPoint", refOnly);
}
