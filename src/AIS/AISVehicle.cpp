/*
 * Turns AIS_VESSEL messages into reports and applies them to a vessel object that tells its
 * listeners just what changed. The VehicleInfo constructor scales the raw integers and fills
 * optional fields when their flag is set; update swaps the new report in whole, then compares it
 * with the old one field by field. The displayed age is not stored: tslc adds the time since
 * _lastUpdateMs to the reported age, and a one-second timer started by both constructors makes
 * bindings read it again.
 */
#include "AISVehicle.h"

#include "ADSBVehicle.h"
#include "OrvLoggingCategory.h"
#include "TrafficClock.h"

#include <cmath>
#include <cstring>

ORV_LOGGING_CATEGORY(AISLog, "AISLog")

namespace {
// The constructor runs during static initialisation, which registers the type by name for queued
// connections without a set-up call.
struct RegisterInfoType {
    RegisterInfoType() { qRegisterMetaType<AISVehicle::VehicleInfo>("AISVehicle::VehicleInfo"); }
} registerInfoType;

// A fixed-size text field: up to its first NUL, white space trimmed.
QString fixedText(const char* field, size_t size)
{
    // The search is bounded by size because a field filled to its last byte has no NUL. "AB1 "
    // followed by a NUL gives length 4 and, after trimming, "AB1".
    const void* nul = std::memchr(field, '\0', size);
    const int length = nul ? int(static_cast<const char*>(nul) - field) : int(size);
    return QString::fromUtf8(field, length).trimmed();
}

bool sameDouble(double a, double b)
{
    return !ADSBVehicle::doubleChanged(a, b);
}
} // namespace

AISVehicle::VehicleInfo::VehicleInfo(const mavlink_ais_vessel_t& message)
{
    mmsi = message.MMSI;
    // Degrees arrive multiplied by ten million: 473977420 becomes 47.397742.
    location = QGeoCoordinate(message.lat / 1e7, message.lon / 1e7);
    heading = message.heading / 100.0;
    navigationalStatus = message.navigational_status;
    vesselType = message.type;
    tslc = message.tslc;
    flags = message.flags;
    // Fields behind a flag keep their default (NaN, zero or empty text) when the flag is not set,
    // so a raw COG of 0 is not taken for a course. COG is in hundredths: 12345 becomes 123.45.
    if (message.flags & AIS_FLAGS_VALID_COG) {
        cog = message.COG / 100.0;
    }
    if (message.flags & AIS_FLAGS_VALID_VELOCITY) {
        velocity = message.velocity / 100.0;
    }
    if (message.flags & AIS_FLAGS_VALID_TURN_RATE) {
        turnRate = message.turn_rate / 100.0;
    }
    if (message.flags & AIS_FLAGS_VALID_DIMENSIONS) {
        dimensionBow = message.dimension_bow;
        dimensionStern = message.dimension_stern;
        dimensionPort = message.dimension_port;
        dimensionStarboard = message.dimension_starboard;
    }
    if (message.flags & AIS_FLAGS_VALID_CALLSIGN) {
        callsign = fixedText(message.callsign, sizeof(message.callsign));
    }
    if (message.flags & AIS_FLAGS_VALID_NAME) {
        name = fixedText(message.name, sizeof(message.name));
    }
}

bool AISVehicle::VehicleInfo::operator==(const VehicleInfo& other) const
{
    return location == other.location && sameDouble(cog, other.cog) && sameDouble(heading, other.heading)
        && sameDouble(velocity, other.velocity) && sameDouble(turnRate, other.turnRate) && mmsi == other.mmsi
        && navigationalStatus == other.navigationalStatus && vesselType == other.vesselType
        && dimensionBow == other.dimensionBow && dimensionStern == other.dimensionStern
        && dimensionPort == other.dimensionPort && dimensionStarboard == other.dimensionStarboard
        && callsign == other.callsign && name == other.name && tslc == other.tslc && flags == other.flags;
}

AISVehicle::AISVehicle(QObject* parent)
    : QObject(parent)
{
    _startClocks();
}

AISVehicle::AISVehicle(const VehicleInfo& vehicleInfo, QObject* parent)
    : QObject(parent)
    , _info(vehicleInfo)
{
    _startClocks();
}

void AISVehicle::_startClocks()
{
    _lastUpdateMs = TrafficClock::nowMs();
    connect(&_tslcTimer, &QTimer::timeout, this, &AISVehicle::tslcChanged);
    _tslcTimer.setSingleShot(false);
    _tslcTimer.start(1000);
}

int AISVehicle::tslc() const
{
    // Whole seconds only: a report aged 10 that was applied 3500 ms ago gives 13.
    return _info.tslc + int((TrafficClock::nowMs() - _lastUpdateMs) / 1000);
}

int AISVehicle::lastUpdated() const
{
    return int((TrafficClock::nowMs() - _lastUpdateMs) / 1000);
}

void AISVehicle::update(const VehicleInfo& vehicleInfo)
{
    // The MMSI is a constant property and the manager's key, so a report for another vessel is
    // dropped with nothing changed, the age included.
    if (vehicleInfo.mmsi != _info.mmsi) {
        qCWarning(AISLog) << "MMSI mismatch. Expected:" << _info.mmsi << "Received:" << vehicleInfo.mmsi;
        return;
    }
    // All fields are in place before the first signal, so a slot that reads several getters sees
    // one report, not a mix.
    const VehicleInfo old = _info;
    _info = vehicleInfo;
    _lastUpdateMs = TrafficClock::nowMs();

    if (old.location != _info.location) {
        emit locationChanged();
    }
    if (!sameDouble(old.cog, _info.cog)) {
        emit cogChanged();
    }
    if (!sameDouble(old.heading, _info.heading)) {
        emit headingChanged();
    }
    if (!sameDouble(old.velocity, _info.velocity)) {
        emit velocityChanged();
    }
    if (!sameDouble(old.turnRate, _info.turnRate)) {
        emit turnRateChanged();
    }
    if (old.navigationalStatus != _info.navigationalStatus) {
        emit navigationalStatusChanged();
    }
    if (old.vesselType != _info.vesselType) {
        emit vesselTypeChanged();
    }
    if (old.dimensionBow != _info.dimensionBow || old.dimensionStern != _info.dimensionStern
        || old.dimensionPort != _info.dimensionPort || old.dimensionStarboard != _info.dimensionStarboard) {
        emit dimensionsChanged();
    }
    if (old.callsign != _info.callsign) {
        emit callsignChanged();
    }
    if (old.name != _info.name) {
        emit nameChanged();
    }
    if (old.tslc != _info.tslc) {
        emit tslcChanged();
    }
    if (old.flags != _info.flags) {
        emit flagsChanged();
    }
}
