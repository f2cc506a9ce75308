#pragma once

#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>
#include <string>

#include "MAVLinkLib.h"

// The vehicle models the station knows, the airframe ids that name them and the texts
// of models and vehicle classes. A model's text is also the name of its registry file
// (text + ".json").
namespace VehicleIdentity {

enum VehicleModel : int32_t {
    Generic             = 0,
    FixedWing           = 1,
    MultiRotor          = 2,
    VTOL                = 3,
    Rover               = 4,
    Boat                = 5,
    Submarine           = 6,
    Pelliton            = 7,
    Sabrel              = 8,
    Dudaro              = 9,
    Riraderu            = 10,
    VavE                = 11,
    VavM                = 12,
    VavG                = 13,
    Radova              = 14,
    RadovaFixedWing     = 15,
};

// Generic, fixed-wing, multi-rotor, VTOL, boat, submarine, rover.
QList<VehicleModel> genericVehicleModels();
bool                isGenericModel(VehicleModel model);
// "Unknown" for a value outside the enumeration.
const char*         modelToString(VehicleModel model);
// Exact comparison with the texts of the specific and class models; anything else is Generic.
VehicleModel        modelFromString(const std::string& text);
// MAV_TYPE of a vehicle-class text; 0 (generic) for any other text.
MAV_TYPE            vehicleTypeFromString(const std::string& text);

QHash<unsigned, VehicleModel>   getAirframeToVehicleModelMap();
std::optional<VehicleModel>     getRadovaFromAirFrame(unsigned airframe);
VehicleModel                    getModelFromAirframe(unsigned airframe);
bool                            match(unsigned airframe, VehicleModel model);

} // namespace VehicleIdentity
