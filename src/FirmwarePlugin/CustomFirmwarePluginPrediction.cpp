// The custom plugin's mission path predictions: the plan's items and the vehicle's
// parameters and state turned into the path predictor's records, and its results
// turned back into what the plan shows.

#include "CustomFirmwarePlugin.h"

#include <QJsonDocument>
#include <QtMath>

#include <cmath>

#include "MissionItem.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "PathPredictorParameters.h"
#include "SklMissionPathPredictor.h"
#include "Vehicle.h"
#include "VehicleHost.h"

namespace {

constexpr int kDefaultComponent = -1;
constexpr double kDubinsStartSpeed = 3.0;   // m/s, the path's speed unless the mission sets one
constexpr float kSimulationTimeStep = 0.5f; // s

// A command parameter counts as set when it is not 0 (NaN counts as set).
bool isSet(double value)
{
    // The comparison is exact. NaN differs from every number, so it lands on the set side, while
    // -0.0 equals 0.0 and counts as not set.
    return value != 0.0;
}

// One row of the parameter table: the key the predictor looks up, the vehicle parameter that feeds
// it, and the value used when the vehicle has none. Key and parameter name may differ, as they do
// for the L1 period.
struct ParameterDefault {
    const QString& key;
    const char* parameter;
    float value;
};

}

bool CustomFirmwarePlugin::predictionAllowed(Vehicle* vehicle)
{
    MultiVehicleManager* manager = vehicleManagerInstance();
    return vehicle && manager && manager->activeVehicle() == vehicle && vehicle->active();
}

// The list must hold at least one item because predictionHome may read items.first(). A list with
// nothing but the planned home passes and leads to an empty record list.
bool CustomFirmwarePlugin::predictionAllowed(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    return predictionAllowed(vehicle) && !items.isEmpty();
}

QVector<mission_item_s> CustomFirmwarePlugin::predictorItems(const QList<MissionItem*>& items)
{
    QVector<mission_item_s> records;
    // Starting at 1 shifts the indexes: record 0 comes from item 1, so five items give four
    // records. With zero or one item the loop does not run and the result is empty.
    for (int i = 1; i < items.count(); i++) {
        const MissionItem* item = items.at(i);
        mission_item_s record;
        record.command = item->command();
        const QGeoCoordinate coordinate = item->coordinate();
        record.latitude = coordinate.latitude();
        record.longitude = coordinate.longitude();
        record.altitude = static_cast<float>(item->param7());
        record.group_tag = item->groupTag();
        // heights above mean sea level only in the global frames; the others are flown
        // relative to home
        record.relative_altitude = item->frame() != MAV_FRAME_GLOBAL && item->frame() != MAV_FRAME_GLOBAL_INT;
        // The same value sits in different parameter slots depending on the command, so each case
        // maps its own. A MAV_CMD_NAV_LOITER_TIME with 30, 0, 80, 1 gives a 30 s hold, no required
        // heading, an 80 m radius and exit_xtrack true. Fields that no case sets keep what a new
        // mission_item_s holds.
        switch (item->command()) {
        case MAV_CMD_NAV_LOITER_TIME:
            record.hold_time = static_cast<float>(item->param1());
            record.heading_required = isSet(item->param2());
            record.loiter_radius = static_cast<float>(item->param3());
            record.exit_xtrack = isSet(item->param4());
            break;
        case MAV_CMD_NAV_LOITER_TO_ALT:
            record.heading_required = isSet(item->param1());
            record.loiter_radius = static_cast<float>(item->param2());
            record.exit_xtrack = isSet(item->param4());
            break;
        case MAV_CMD_DO_CHANGE_SPEED:
            record.speed = static_cast<float>(item->param2());
            break;
        default:
            break;
        }
        records.append(record);
    }
    return records;
}

QMap<QString, float> CustomFirmwarePlugin::predictorParameters(Vehicle* vehicle)
{
    using namespace PathPredictorParameter;
    // Built once, on the first call; the vehicle itself is asked again each time. MAV_TYPE carries
    // its namespace because the MAVLink enum type of the same name would make the bare name
    // ambiguous.
    static const ParameterDefault defaults[] = {
        {FW_AIRSPD_MAX, "FW_AIRSPD_MAX", 20.0f},      {FW_AIRSPD_MIN, "FW_AIRSPD_MIN", 10.0f},
        {FW_AIRSPD_TRIM, "FW_AIRSPD_TRIM", 16.0f},    {FW_L1_DAMPING, "FW_L1_DAMPING", 0.75f},
        // the newer path-following controller's period stands in for the L1 period
        {FW_L1_PERIOD, "NPFG_PERIOD", 20.0f},          {FW_R_LIM, "FW_R_LIM", 50.0f},
        {FW_L1_R_SLEW_MAX, "FW_L1_R_SLEW_MAX", 90.0f}, {FW_T_CLMB_R_SP, "FW_T_CLMB_R_SP", 5.0f},
        {FW_T_SINK_R_SP, "FW_T_SINK_R_SP", 2.0f},      {MPC_ACC_HOR_MAX, "MPC_ACC_HOR_MAX", 5.0f},
        {MPC_XY_VEL_P_ACC, "MPC_XY_VEL_P_ACC", 1.8f},  {MPC_XY_CRUISE, "MPC_XY_CRUISE", 8.0f},
        {MPC_XY_P, "MPC_XY_P", 0.95f},                 {MPC_Z_VEL_MAX_DN, "MPC_Z_VEL_MAX_DN", 1.5f},
        {MPC_Z_VEL_MAX_UP, "MPC_Z_VEL_MAX_UP", 3.0f},  {NAV_ACC_RAD, "NAV_ACC_RAD", 5.0f},
        {NAV_FW_ALTL_RAD, "NAV_FW_ALTL_RAD", 5.0f},    {NAV_LOITER_RAD, "NAV_LOITER_RAD", 80.0f},
        {VT_B_DEC_MSS, "VT_B_DEC_MSS", 2.0f},          {VT_B_REV_DEL, "VT_B_REV_DEL", 0.0f},
        {VT_F_TR_OL_TM, "VT_F_TR_OL_TM", 0.0f},        {DUV_FLT_TIME_MAX, "DUV_FLT_TIME_MAX", 3540.0f},
        {PathPredictorParameter::MAV_TYPE, "MAV_TYPE", 2.0f},
    };
    QMap<QString, float> params;
    for (const ParameterDefault& entry : defaults) {
        // Each row writes an entry, so the map holds a value under every key of the table whatever
        // the vehicle offers. Without NPFG_PERIOD on the vehicle, FW_L1_PERIOD becomes 20.
        params[entry.key] = _getParameter(vehicle, kDefaultComponent, QString::fromLatin1(entry.parameter), entry.value);
    }
    return params;
}

simulation_state_s CustomFirmwarePlugin::predictorStartState(Vehicle* vehicle, const QGeoCoordinate& start)
{
    simulation_state_s state;
    // A VTOL counts as rotary wing while it hovers and as fixed wing once in forward flight, so
    // the flag reflects the moment of the call.
    state.rotary_wing = !vehicle->fixedWing() && !vehicle->vtolInFwdFlight();
    // degrees clockwise from north to radians
    state.yaw = static_cast<float>(vehicle->heading()->rawValue().toFloat() / 360.0f * 2.0f * M_PI);
    // The ground speed is split along the heading: x points north and y east. At heading 90
    // degrees yaw is about 1.571, so 15 m/s gives vx near 0 and vy 15. In rotary-wing mode vx and
    // vy keep what a new simulation_state_s holds.
    if (!state.rotary_wing) {
        const float groundSpeed = vehicle->groundSpeed()->rawValue().toFloat();
        state.vx = groundSpeed * std::cos(state.yaw);
        state.vy = groundSpeed * std::sin(state.yaw);
    }
    const QGeoCoordinate position = vehicle->coordinate().isValid() ? vehicle->coordinate() : start;
    state.lat = position.latitude();
    state.lon = position.longitude();
    state.alt = vehicle->altitudeAMSL()->rawValue().toFloat();
    // NaN means there is no altitude reading. It has to be replaced here, as it would spread
    // through any arithmetic done with it.
    if (std::isnan(state.alt)) {
        state.alt = static_cast<float>(start.altitude());
    }
    // The climb rate is positive upwards and vz positive downwards, so climbing at 2 m/s gives vz
    // -2.
    state.vz = -vehicle->climbRate()->rawValue().toFloat();
    qCDebug(CustomFirmwarePluginLog) << "sim state init: " << state.lat << state.lon << state.alt << state.vx << state.vy
                                     << state.vz << state.yaw << (state.rotary_wing ? "true" : "false");
    return state;
}

// Prefers the vehicle's own home position and falls back to item 0, the planned home. The list
// must not be empty, since the fallback calls first(); predictionAllowed with the items checks
// that beforehand.
QGeoCoordinate CustomFirmwarePlugin::predictionHome(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    qCDebug(CustomFirmwarePluginLog) << "--------------------------------------";
    QGeoCoordinate home = vehicle->homePosition();
    if (!home.isValid()) {
        const QGeoCoordinate first = items.first()->coordinate();
        home = QGeoCoordinate(first.latitude(), first.longitude(), first.altitude());
        qCDebug(CustomFirmwarePluginLog) << "Using first waypoint for home position";
    }
    qCDebug(CustomFirmwarePluginLog) << "Home:" << home.latitude() << home.longitude() << home.altitude();
    return home;
}

CustomFirmwarePlugin::MissionPrediction CustomFirmwarePlugin::missionPrediction(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    MissionPrediction request;
    request.home = predictionHome(vehicle, items);
    request.items = predictorItems(items);
    request.params = predictorParameters(vehicle);
    // Must come after request.home is set: that point stands in for a missing vehicle position or
    // altitude.
    request.state = predictorStartState(vehicle, request.home);
    return request;
}

CustomFirmwarePlugin::DubinsOutcome CustomFirmwarePlugin::runDubinsPrediction(const QVector<mission_item_s>& items)
{
    DubinsOutcome outcome;
    SklMissionPathPredictor predictor;
    std::vector<std::unique_ptr<segment_s>> segments;
    QVector<QGeoCoordinate> coordinates;
    double speed = kDubinsStartSpeed;
    // Fills segments and coordinates, which are passed empty. toJson below reads the segments and
    // the speed, so it has to run after this call.
    predictor.generateDubinsPath(items, segments, coordinates, speed);
    if (coordinates.isEmpty()) {
        qCDebug(CustomFirmwarePluginLog) << "predictDubinsPath" << "Dubins path generation failed or returned empty coordinates";
        return outcome;
    }
    const QJsonObject json = predictor.toJson(segments, speed);
    if (json.isEmpty()) {
        qCDebug(CustomFirmwarePluginLog) << "predictDubinsPath" << "JSON object is empty after Dubins path generation";
        return outcome;
    }
    outcome.json = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (outcome.json.isEmpty()) {
        qCDebug(CustomFirmwarePluginLog) << "predictDubinsPath" << "jsonData is empty after Dubins path generation";
        return outcome;
    }
    // The path is filled only once the JSON exists, and predicted is set last, so an outcome that
    // failed carries no path.
    outcome.path.reserve(coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        outcome.path.append(QVariant::fromValue(coordinate));
    }
    outcome.predicted = true;
    return outcome;
}

CustomFirmwarePlugin::MissionOutcome CustomFirmwarePlugin::runMissionPrediction(const MissionPrediction& request)
{
    MissionOutcome outcome;
    const simulation_result_s result = SklMissionPathPredictor().simulateMissionPath(request.items, request.home, request.params,
                                                                                      kSimulationTimeStep, request.state, 0);
    // An empty track is how the simulation reports that it gave up; the outcome then keeps
    // predicted false, no legs and zero time.
    if (result.latitudes.isEmpty()) {
        qCDebug(CustomFirmwarePluginLog) << "Simulation is aborted due to max time reached (see DUV_FLT_TIME_MAX parameter)";
        return outcome;
    }
    outcome.path.reserve(result.latitudes.count());
    for (int i = 0; i < result.latitudes.count(); i++) {
        outcome.path.append(QVariant::fromValue(QGeoCoordinate(result.latitudes.at(i), result.longitudes.at(i), result.altitudes.at(i))));
    }
    outcome.legs = result.inter_waypoint_data;
    outcome.totalTime = result.rotary_wing_time + result.fixed_wing_time;
    outcome.predicted = true;
    qCDebug(CustomFirmwarePluginLog) << "Predicted flight time in rotary-wing mode: " << result.rotary_wing_time;
    qCDebug(CustomFirmwarePluginLog) << "Predicted flight time in fixed-wing mode: " << result.fixed_wing_time;
    qCDebug(CustomFirmwarePluginLog) << "***************************************************";
    return outcome;
}

void CustomFirmwarePlugin::predictDubinsPath(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, QByteArray& jsonData)
{
    if (!predictionAllowed(vehicle, items)) {
        return;
    }
    predictionHome(vehicle, items);   // logged only
    DubinsOutcome outcome = runDubinsPrediction(predictorItems(items));
    if (outcome.predicted) {
        jsonData = outcome.json;
        path = outcome.path;
    }
}

void CustomFirmwarePlugin::predictMissionFromWaypoints(Vehicle* vehicle, QList<MissionItem*>& items, QVariantList& path, float& totalTime,
                                                       QVector<inter_waypoint_data_s>& legs)
{
    if (!predictionAllowed(vehicle, items)) {
        return;
    }
    MissionOutcome outcome = runMissionPrediction(missionPrediction(vehicle, items));
    // Unlike the Dubins prediction, a simulation that gave up still empties the path, so no
    // outdated track remains in it; totalTime and legs keep the caller's values then. When the
    // prediction is not allowed, the early return leaves even the path alone.
    path.clear();
    if (outcome.predicted) {
        path = outcome.path;
        totalTime = outcome.totalTime;
        legs = outcome.legs;
    }
}
