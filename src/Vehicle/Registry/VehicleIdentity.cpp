/*
 * Translates between vehicle models and their texts and finds the model behind an airframe id. One
 * table pairs models with texts and serves both directions, so the two cannot drift apart. An
 * airframe id is resolved first through a map of exact ids, then through number ranges, and ends
 * as Generic when neither knows it. There is no changing state, so the functions can be called in
 * any order.
 */
#include "VehicleIdentity.h"

namespace VehicleIdentity {

namespace {

struct ModelText {
    VehicleModel    model;
    const char*     text;
};

// A text need not follow the enumerator's name: VavM is written "Rud_A". As it also names the
// model's registry file, changing a text here changes which file belongs to the model.
constexpr ModelText kModelTexts[] = {
    { Generic,          "Generic" },
    { FixedWing,        "Fixed-Wing" },
    { MultiRotor,       "Multi-Rotor" },
    { VTOL,             "VTOL" },
    { Rover,            "Rover" },
    { Boat,             "Boat" },
    { Submarine,        "Sub" },
    { Pelliton,         "Pelliton" },
    { Sabrel,           "Sabrel" },
    { Dudaro,           "Dudaro" },
    { Riraderu,         "Riraderu" },
    { VavE,             "Vav_E" },
    { VavM,             "Rud_A" },
    { VavG,             "Rur_A" },
    { Radova,           "Radova" },
    { RadovaFixedWing,  "Radova-Fixed-Wing" },
};

} // namespace

QList<VehicleModel> genericVehicleModels()
{
    return { Generic, FixedWing, MultiRotor, VTOL, Boat, Submarine, Rover };
}

bool isGenericModel(VehicleModel model)
{
    // The vehicle classes count as generic too, so VTOL gives true and Pelliton gives false.
    return genericVehicleModels().contains(model);
}

const char* modelToString(VehicleModel model)
{
    for (const ModelText& entry : kModelTexts) {
        if (entry.model == model) {
            return entry.text;
        }
    }
    // This text is not in the table, so modelFromString turns it into Generic.
    return "Unknown";
}

VehicleModel modelFromString(const std::string& text)
{
    for (const ModelText& entry : kModelTexts) {
        // Generic needs no comparison, as its own text falls through to the same result.
        if (entry.model != Generic && text == entry.text) {
            return entry.model;
        }
    }
    return Generic;
}

MAV_TYPE vehicleTypeFromString(const std::string& text)
{
    if (text == "Fixed-Wing") {
        return MAV_TYPE_FIXED_WING;
    }
    if (text == "Multi-Rotor") {
        // One type stands for the whole class, whatever the number of rotors.
        return MAV_TYPE_QUADROTOR;
    }
    if (text == "VTOL") {
        return MAV_TYPE_VTOL_QUADROTOR;
    }
    if (text == "Rover") {
        return MAV_TYPE_GROUND_ROVER;
    }
    if (text == "Boat") {
        return MAV_TYPE_SURFACE_BOAT;
    }
    if (text == "Sub") {
        return MAV_TYPE_SUBMARINE;
    }
    // Also reached by the text of a specific model: "Pelliton" names no class and gives the
    // generic type.
    return MAV_TYPE_GENERIC;
}

QHash<unsigned, VehicleModel> getAirframeToVehicleModelMap()
{
    // Built once; a function-local static is initialised thread-safely.
    static const QHash<unsigned, VehicleModel> airframes = {
        { 4510u,    Pelliton },
        { 1002003u, Sabrel },
        { 1004010u, Dudaro },
        { 1004011u, Dudaro },
        { 1004012u, Dudaro },
        { 1004021u, Dudaro },
        { 1004110u, Riraderu },
        { 1004111u, Riraderu },
        { 1004112u, Riraderu },
        { 1004411u, Riraderu },
        { 1004412u, Riraderu },
        { 1004900u, Riraderu },
        { 1005200u, VavE },
        { 1005201u, VavE },
        { 1005202u, VavE },
        { 1005000u, VavM },
        { 1005001u, VavM },
        { 1005002u, VavM },
        { 1005100u, VavG },
        { 1005101u, VavG },
        { 1005102u, VavG },
    };
    // The returned copy shares its data with the static hash until one of them is changed, so it
    // is cheap and a caller cannot alter the original.
    return airframes;
}

std::optional<VehicleModel> getRadovaFromAirFrame(unsigned airframe)
{
    // Both ids lie inside the range tested next, so they must come first: 1300005 gives
    // RadovaFixedWing, while 1300007 gives Radova.
    if (airframe == 1300005u || airframe == 1300006u) {
        return RadovaFixedWing;
    }
    if (airframe >= 1300000u && airframe <= 1399999u) {
        return Radova;
    }
    if (airframe >= 1400000u && airframe <= 1499999u) {
        return RadovaFixedWing;
    }
    return std::nullopt;
}

VehicleModel getModelFromAirframe(unsigned airframe)
{
    // Kept in a local so that the iterator and the end it is compared with belong to the same
    // hash.
    const QHash<unsigned, VehicleModel> airframes = getAirframeToVehicleModelMap();
    const auto it = airframes.constFind(airframe);
    if (it != airframes.constEnd()) {
        return it.value();
    }
    if (const std::optional<VehicleModel> radova = getRadovaFromAirFrame(airframe)) {
        return *radova;
    }
    return Generic;
}

bool match(unsigned airframe, VehicleModel model)
{
    // An id that nothing knows resolves to Generic, so match(0, Generic) is true.
    return getModelFromAirframe(airframe) == model;
}

} // namespace VehicleIdentity
