// Traffic the vehicle hears and relays: ADS-B aircraft, AIS vessels and the airspace
// service's traffic feed, handed to the program's traffic lists through the vehicle host.

#include "Vehicle.h"

#include "ADSBVehicle.h"
#include "AISVehicle.h"
#include "AirspaceVehicleManager.h"
#include "VehicleHost.h"

#include <cstring>

namespace {
// Aircraft reports older than this (seconds since the receiver heard them) are dropped.
constexpr uint8_t maxAdsbTslc = 15;
// Vessel reports older than this are dropped.
constexpr uint16_t maxAisTslc = 120;
} // namespace

void Vehicle::_handleADSBVehicle(const mavlink_message_t& message)
{
    mavlink_adsb_vehicle_t adsbVehicleMsg;
    mavlink_msg_adsb_vehicle_decode(&message, &adsbVehicleMsg);
    if (!(adsbVehicleMsg.flags & ADSB_FLAGS_VALID_COORDS) || adsbVehicleMsg.tslc > maxAdsbTslc) {
        return;
    }

    ADSBVehicle::VehicleInfo_t vehicleInfo;
    vehicleInfo.icaoAddress = adsbVehicleMsg.ICAO_address;
    vehicleInfo.coordinate = QGeoCoordinate(adsbVehicleMsg.lat / 1e7, adsbVehicleMsg.lon / 1e7);
    vehicleInfo.availability = ADSBVehicle::LocationAvailable | ADSBVehicle::CallsignAvailable;
    const size_t maxLength = sizeof(adsbVehicleMsg.callsign);
    const void* nul = std::memchr(adsbVehicleMsg.callsign, '\0', maxLength);
    const int length = nul ? int(static_cast<const char*>(nul) - adsbVehicleMsg.callsign) : int(maxLength);
    vehicleInfo.callsign = QString::fromUtf8(adsbVehicleMsg.callsign, length);
    if (adsbVehicleMsg.flags & ADSB_FLAGS_VALID_ALTITUDE) {
        vehicleInfo.altitude = adsbVehicleMsg.altitude / 1000.0;
        vehicleInfo.availability |= ADSBVehicle::AltitudeAvailable;
    }
    if (adsbVehicleMsg.flags & ADSB_FLAGS_VALID_HEADING) {
        vehicleInfo.heading = adsbVehicleMsg.heading / 100.0;
        vehicleInfo.availability |= ADSBVehicle::HeadingAvailable;
    }
    vehicleHost()->adsbVehicleUpdate(vehicleInfo);
}

void Vehicle::_handleAISVehicle(const mavlink_message_t& message)
{
    mavlink_ais_vessel_t aisVesselMsg;
    mavlink_msg_ais_vessel_decode(&message, &aisVesselMsg);
    if (aisVesselMsg.tslc > maxAisTslc) {
        return;
    }
    vehicleHost()->aisVehicleUpdate(AISVehicle::VehicleInfo(aisVesselMsg));
}

void Vehicle::_trafficUpdate(bool /*alert*/, QString traffic_id, QString vehicle_id, QGeoCoordinate location, float heading)
{
    ADSBVehicle::VehicleInfo_t vehicleInfo;
    // A traffic id that is an ICAO address files the report under it; any other id
    // under a number above the 24-bit ICAO range, so it never meets a real aircraft.
    bool isIcao = false;
    const uint icao = traffic_id.toUInt(&isIcao, 16);
    vehicleInfo.icaoAddress = (isIcao && icao <= 0xFFFFFFu) ? icao : (0x1000000u | (qHash(traffic_id) & 0xFFFFFFu));
    vehicleInfo.callsign = vehicle_id;
    vehicleInfo.coordinate = QGeoCoordinate(location.latitude(), location.longitude());
    vehicleInfo.altitude = location.altitude();
    vehicleInfo.heading = heading;
    vehicleInfo.availability = ADSBVehicle::LocationAvailable | ADSBVehicle::CallsignAvailable
                             | ADSBVehicle::AltitudeAvailable | ADSBVehicle::HeadingAvailable;
    vehicleHost()->adsbVehicleUpdate(vehicleInfo);
}

void Vehicle::_connectAirspaceTraffic()
{
    _airspaceVehicleManager = vehicleHost()->airspaceVehicleManager(*this);
    if (!_airspaceVehicleManager) {
        return;
    }
    // One handed over without an owner goes with this vehicle.
    if (!_airspaceVehicleManager->parent()) {
        _airspaceVehicleManager->setParent(this);
    }
    connect(_airspaceVehicleManager, &AirspaceVehicleManager::trafficUpdate, this, &Vehicle::_trafficUpdate);
}
