/*
 * Holds the last known state of one aircraft and merges reports into it. The constructor applies
 * its first report through update(), the same path as later ones, which notifies only about
 * flagged fields whose value changed. Each accepted report also renews the time that expired()
 * measures from.
 */
#include "ADSBVehicle.h"

#include "OrvLoggingCategory.h"
#include "TrafficClock.h"

#include <cmath>
#include <limits>

namespace {
// The constructor of this file-level object registers the type during static initialisation,
// without a call from elsewhere.
struct RegisterInfoType {
    RegisterInfoType() { qRegisterMetaType<ADSBVehicle::VehicleInfo_t>("ADSBVehicle::VehicleInfo_t"); }
} registerInfoType;
} // namespace

ADSBVehicle::ADSBVehicle(const VehicleInfo_t& vehicleInfo, QObject* parent)
    : QObject(parent)
    , _icaoAddress(vehicleInfo.icaoAddress)
    , _altitude(std::numeric_limits<double>::quiet_NaN())
    , _heading(std::numeric_limits<double>::quiet_NaN())
{
    update(vehicleInfo);
}

bool ADSBVehicle::doubleChanged(double oldValue, double newValue)
{
    const bool oldNaN = std::isnan(oldValue);
    const bool newNaN = std::isnan(newValue);
    if (oldNaN && newNaN) {
        return false;
    }
    if (oldNaN || newNaN) {
        return true;
    }
    // The tolerance is relative, one part in 10^12: 100 and 100.00000000001 count as equal, since
    // 10 <= 100. Against 0 any other value counts as changed.
    return !(std::abs(oldValue - newValue) * 1000000000000.0 <= std::min(std::abs(oldValue), std::abs(newValue)));
}

void ADSBVehicle::update(const VehicleInfo_t& vehicleInfo)
{
    // A refused report returns before the time is renewed, so it does not keep this aircraft
    // alive.
    if (vehicleInfo.icaoAddress != _icaoAddress) {
        qCWarning(ADSBVehicleManagerLog) << "ICAO address mismatch expected:actual" << _icaoAddress << vehicleInfo.icaoAddress;
        return;
    }
    if ((vehicleInfo.availability & CallsignAvailable) && vehicleInfo.callsign != _callsign) {
        _callsign = vehicleInfo.callsign;
        emit callsignChanged();
    }
    if ((vehicleInfo.availability & LocationAvailable) && vehicleInfo.coordinate != _coordinate) {
        _coordinate = vehicleInfo.coordinate;
        emit coordinateChanged();
    }
    if ((vehicleInfo.availability & AltitudeAvailable) && doubleChanged(_altitude, vehicleInfo.altitude)) {
        _altitude = vehicleInfo.altitude;
        emit altitudeChanged();
    }
    if ((vehicleInfo.availability & HeadingAvailable) && doubleChanged(_heading, vehicleInfo.heading)) {
        _heading = vehicleInfo.heading;
        emit headingChanged();
    }
    if ((vehicleInfo.availability & AlertAvailable) && vehicleInfo.alert != _alert) {
        _alert = vehicleInfo.alert;
        emit alertChanged();
    }
    // Renewed even if no value changed: an aircraft repeating the same report does not expire.
    _lastUpdateMs = TrafficClock::nowMs();
}

bool ADSBVehicle::expired() const
{
    // Exactly 120000 ms is not yet expired.
    return _lastUpdateMs < 0 || TrafficClock::nowMs() - _lastUpdateMs > expirationTimeoutMs;
}
