/*
 * Introduces the guided-actions types to Qt in two steps behind a single entry point. The first
 * step gives QML named access to classes whose enumerations it needs but which it may not create.
 * The second registers enumerations, adapter pointers and value types under text names, so that
 * they can travel in QVariants, properties and queued signals. The work changes only Qt's global
 * type tables and keeps no state of its own. It has to run before QML that imports these modules
 * is loaded, since an import of an unknown module fails.
 */
#include "GuidedActionsRegistration.h"

#include "Camera/CustomCameraControl.h"
#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Actions/ActionRecords.h"
#include "GuidedActions/Actions/FigureEight.h"
#include "GuidedActions/Actions/GeoAction.h"
#include "GuidedActions/Actions/GoTo.h"
#include "GuidedActions/Actions/HomePosition.h"
#include "GuidedActions/Actions/LandApproaches/ApproachSectors.h"
#include "GuidedActions/Actions/LandApproaches/LandApproaches.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/Orbit.h"
#include "GuidedActions/Actions/Poi.h"
#include "GuidedActions/Actions/SpeedAndWind.h"
#include "GuidedActions/Actions/VehicleEstimates.h"
#include "GuidedActions/Actions/VtolTakeoff.h"
#include "GuidedActions/ActionsController.h"
#include "GuidedActions/ActionsControllerUiAdapter.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/Controls/ChockedValues.h"
#include "GuidedActions/Controls/Slider.h"
#include "GuidedActions/Copilot/Copilot.h"
#include "GuidedActions/GuidedActionsUiAdapter.h"
#include "GuidedActions/Ports/Telemetry.h"
#include "GuidedActions/Ports/TelemetryUiAdapter.h"
#include "GuidedActions/Ports/TerrainFetcher.h"
#include "GuidedActions/Ports/VehicleCapabilities.h"
#include "GuidedActions/Ports/VehicleData.h"
#include "GuidedActions/Ports/VehicleDataImpl.h"
#include "GuidedActions/Terrain/LandApproachesCollisionModel.h"
#include "GuidedActions/Terrain/PathCollisionModel.h"
#include "GuidedActions/Terrain/PatternCollisionModel.h"
#include "GuidedActions/Terrain/TerrainCollisionInterface.h"
#include "GuidedActions/Terrain/TransitionCollisionModelUiAdapter.h"
#include "GuidedActions/Utils/Altitude.h"

#include <QGeoCoordinate>
#include <QList>
#include <QMetaType>
#include <QtQml>

#include <optional>

// Has to stand outside the namespace, because the macro specialises a template of Qt's own. It
// also has to come before registerMetaTypes() uses the type: a specialisation that follows the
// first use is an error.
Q_DECLARE_METATYPE(std::optional<SystemMode::Type>)

namespace guided_actions {

namespace {

using GeoPath = QList<QGeoCoordinate>;

// Uncreatable types can be named in QML, for instance to read their enumerators, but an attempt to
// instantiate one fails with the reason text. Import version 1.0 and the quoted names are what QML
// files write, so changing either breaks those files.
void registerQmlTypes()
{
    const QString reason = QStringLiteral("Reference only");
    // QML knows this class as GuidedAction, not by its C++ name.
    qmlRegisterUncreatableType<Action>("GuidedActions", 1, 0, "GuidedAction", reason);
    qmlRegisterUncreatableType<ActionsController>("GuidedActions", 1, 0, "ActionsController", reason);
    qmlRegisterUncreatableType<PathCollisionModel>("GuidedActions", 1, 0, "PathCollisionModel", reason);
    qmlRegisterUncreatableType<FollowController>("GuidedActions", 1, 0, "FollowController", reason);
    qmlRegisterUncreatableType<Cascade>("GuidedActions", 1, 0, "Cascade", reason);
    // Registered in a module of its own, so QML needs a separate import for it besides
    // GuidedActions.
    qmlRegisterUncreatableType<TerrainCollisionModel>("TerrainCollisionModel", 1, 0, "TerrainCollisionModel", reason);
}

// The quoted name is matched as text whenever a type is looked up by name, for example for the
// arguments of a queued connection made by name. "Action::Id" and "guided_actions::Action::Id" are
// therefore different names, even though both can denote the same type. When adding a type, use
// the spelling that the signals, slots or lookups use.
void registerMetaTypes()
{
    qRegisterMetaType<Action::Id>("Action::Id");
    qRegisterMetaType<Action::State>("Action::State");
    qRegisterMetaType<Action::ExecutionPolicy>("Action::ExecutionPolicy");
    qRegisterMetaType<OrbitData::Direction>("OrbitData::Direction");
    qRegisterMetaType<FigureEightData::Direction>("FigureEightData::Direction");
    qRegisterMetaType<TerrainFetcher::State>("TerrainFetcher::State");
    qRegisterMetaType<Altitude::Frame>("Altitude::Frame");
    qRegisterMetaType<TerrainCollisionModel::State>("TerrainCollisionModel::State");
    qRegisterMetaType<Telemetry::FlightMode>("Telemetry::FlightMode");
    // An optional is a separate type to Qt: registering Telemetry::FlightMode does not cover the
    // optional around it, so both have their own entry. The same goes for the other optionals
    // below.
    qRegisterMetaType<std::optional<Telemetry::FlightMode>>("std::optional<Telemetry::FlightMode>");
    qRegisterMetaType<SystemMode::Type>("SystemMode::Type");
    qRegisterMetaType<std::optional<SystemMode::Type>>("std::optional<SystemMode::Type>");
    qRegisterMetaType<FollowController::State>("FollowController::State");
    qRegisterMetaType<FollowController::LockState>("FollowController::LockState");
    qRegisterMetaType<std::optional<FollowController::LockState>>("std::optional<FollowController::LockState>");
    qRegisterMetaType<Cascade::Id>("Cascade::Id");
    qRegisterMetaType<CascadeController::State>("CascadeController::State");
    qRegisterMetaType<ActionsController::CommandResult>("ActionsController::CommandResult");
    qRegisterMetaType<VehicleData::StaticVehicleType>("VehicleData::StaticVehicleType");
    qRegisterMetaType<VehicleData::DynamicVehicleType>("VehicleData::DynamicVehicleType");

    // From here on the types are pointers to QObject subclasses. Qt recognises such a pointer by
    // the base class, which it can only see in a complete definition, so a forward declaration is
    // not enough and the adapter's header must be included above. A property that returns one of
    // these pointers can then be resolved to the right type by the QML engine.
    qRegisterMetaType<ActionUiAdapter*>("ActionUiAdapter*");
    qRegisterMetaType<ActionDataUiAdapter*>("ActionDataUiAdapter*");
    qRegisterMetaType<GeoActionUiAdapter*>("GeoActionUiAdapter*");
    qRegisterMetaType<GeoActionDataUiAdapter*>("GeoActionDataUiAdapter*");
    qRegisterMetaType<GoToUiAdapter*>("GoToUiAdapter*");
    qRegisterMetaType<GoToDataUiAdapter*>("GoToDataUiAdapter*");
    qRegisterMetaType<OrbitUiAdapter*>("OrbitUiAdapter*");
    qRegisterMetaType<OrbitDataUiAdapter*>("OrbitDataUiAdapter*");
    qRegisterMetaType<FigureEightUiAdapter*>("FigureEightUiAdapter*");
    qRegisterMetaType<FigureEightDataUiAdapter*>("FigureEightDataUiAdapter*");
    qRegisterMetaType<VtolTakeoffUiAdapter*>("VtolTakeoffUiAdapter*");
    qRegisterMetaType<VtolTakeoffDataUiAdapter*>("VtolTakeoffDataUiAdapter*");
    qRegisterMetaType<PoiUiAdapter*>("PoiUiAdapter*");
    qRegisterMetaType<PoiDataUiAdapter*>("PoiDataUiAdapter*");
    // The other typed adapters the controller's and the telemetry's QML faces hand out.
    qRegisterMetaType<FixedWingTakeoffUiAdapter*>("FixedWingTakeoffUiAdapter*");
    qRegisterMetaType<ChangeSpeedUiAdapter*>("ChangeSpeedUiAdapter*");
    qRegisterMetaType<ChangeWindUiAdapter*>("ChangeWindUiAdapter*");
    qRegisterMetaType<HomePositionUiAdapter*>("HomePositionUiAdapter*");
    qRegisterMetaType<VehiclePositionUiAdapter*>("VehiclePositionUiAdapter*");
    qRegisterMetaType<VehicleHeadingUiAdapter*>("VehicleHeadingUiAdapter*");
    qRegisterMetaType<CfovPositionUiAdapter*>("CfovPositionUiAdapter*");
    qRegisterMetaType<LandApproachesUiAdapter*>("LandApproachesUiAdapter*");
    qRegisterMetaType<LandApproachesDataUiAdapter*>("LandApproachesDataUiAdapter*");
    qRegisterMetaType<AltitudeSliderUiAdapter*>("AltitudeSliderUiAdapter*");
    qRegisterMetaType<SliderUiAdapter*>("SliderUiAdapter*");
    qRegisterMetaType<VehicleDataUiAdapter*>("VehicleDataUiAdapter*");
    qRegisterMetaType<VehicleCapabilitiesUiAdapter*>("VehicleCapabilitiesUiAdapter*");
    qRegisterMetaType<ConfirmUiAdapter*>("ConfirmUiAdapter*");
    // These pointers are registered like the adapters, so that properties can hand them to QML.
    qRegisterMetaType<ChockedVariant*>("ChockedVariant*");
    qRegisterMetaType<ChockedCoordinate*>("ChockedCoordinate*");
    qRegisterMetaType<ChockedReal*>("ChockedReal*");
    // The terrain displays the map views draw.
    qRegisterMetaType<PathCollisionModelUiAdapter*>("PathCollisionModelUiAdapter*");
    qRegisterMetaType<PatternCollisionModelUiAdapter*>("PatternCollisionModelUiAdapter*");
    qRegisterMetaType<TransitionCollisionModelUiAdapter*>("TransitionCollisionModelUiAdapter*");
    qRegisterMetaType<TerrainCollisionModelUiAdapter*>("TerrainCollisionModelUiAdapter*");
    qRegisterMetaType<LineCollisionModelUiAdapter*>("LineCollisionModelUiAdapter*");
    qRegisterMetaType<LandApproachesCollisionModelUiAdapter*>("LandApproachesCollisionModelUiAdapter*");
    qRegisterMetaType<TerrainCollisionInterfaceUiAdapter*>("TerrainCollisionInterfaceUiAdapter*");
    qRegisterMetaType<ActionsControllerUiAdapter*>("ActionsControllerUiAdapter*");
    qRegisterMetaType<CascadeControllerUiAdapter*>("CascadeControllerUiAdapter*");
    qRegisterMetaType<GuidedActionsUiAdapter*>("GuidedActionsUiAdapter*");
    qRegisterMetaType<CopilotUiAdapter*>("CopilotUiAdapter*");
    qRegisterMetaType<TelemetryUiAdapter*>("TelemetryUiAdapter*");
    qRegisterMetaType<FollowControllerUiAdapter*>("FollowControllerUiAdapter*");

    // Value types follow. Unlike the pointers above, they are copied into a QVariant or a queued
    // call, so the receiver works on its own copy.
    qRegisterMetaType<std::optional<QGeoCoordinate>>("std::optional<QGeoCoordinate>");
    qRegisterMetaType<std::optional<double>>("std::optional<double>");
    qRegisterMetaType<Altitude::Frames>("Altitude::Frames");
    qRegisterMetaType<Altitude::ValueType>("Altitude::ValueType");
    qRegisterMetaType<std::optional<Altitude>>("std::optional<Altitude>");
    qRegisterMetaType<std::optional<Altitude::ValueType>>("std::optional<Altitude::ValueType>");
    // A second name for the type registered just above as "Altitude::ValueType". Both names lead
    // to the same type, so signatures that use the short spelling resolve too.
    qRegisterMetaType<Altitude::ValueType>("ValueType");
    qRegisterMetaType<Slider::ValueType>("Slider::ValueType");
    // GeoPath is an alias made in this file for a list of coordinates, so the name has to be
    // registered for lookups by that word to succeed. The list of paths on the next line is again
    // a type of its own: two paths of three points each are one QList<GeoPath> with two entries.
    qRegisterMetaType<GeoPath>("GeoPath");
    qRegisterMetaType<QList<GeoPath>>("QList<GeoPath>");
    // What gets copied is the shared pointer, not the data: a queued receiver sees the same
    // ActionData as the sender, and the pending call keeps it alive.
    qRegisterMetaType<QSharedPointer<ActionData>>("QSharedPointer<ActionData>");

    // The action adapters whose sliders the fly view's control views show.
    qRegisterMetaType<ChangeSpeedUiAdapter*>("ChangeSpeedUiAdapter*");
    qRegisterMetaType<ChangeWindUiAdapter*>("ChangeWindUiAdapter*");
    qRegisterMetaType<VehicleHeadingUiAdapter*>("VehicleHeadingUiAdapter*");
}

void _guided_actions_register_types()
{
    registerQmlTypes();
    registerMetaTypes();
}

} // namespace

// The one function here with external linkage. The steps sit in the unnamed namespace, so other
// code cannot run one of them without the other.
void registerTypes()
{
    _guided_actions_register_types();
}

} // namespace guided_actions
