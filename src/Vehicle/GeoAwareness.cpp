/*
 * Keeps two registered zone sources and one notifier for the whole program. Registering a
 * different source stores the pointer first and then emits changed(), so a listener already reads
 * the new one. The sources are not owned here.
 */
#include "GeoAwareness.h"

GeoAwarenessSource::~GeoAwarenessSource() = default;

QStringList GeoAwarenessSource::zonesForbiddingArmingAt(const QGeoCoordinate&)
{
    // A source that doesn't override this forbids arming nowhere.
    return {};
}

namespace {
GeoAwarenessSource* zoneKeeper = nullptr;
GeoAwarenessSource* airspaceService = nullptr;

// A source that comes or goes changes what the vehicles weigh.
void registerSource(GeoAwarenessSource*& slot, GeoAwarenessSource* source)
{
    if (slot == source) {
        return;
    }
    slot = source;
    notifyGeoAwarenessChanged();
}
} // namespace

GeoAwarenessNotifier* geoAwarenessNotifier()
{
    static GeoAwarenessNotifier notifier;
    return &notifier;
}

void setGeoAwarenessSource(GeoAwarenessSource* source)
{
    registerSource(zoneKeeper, source);
}

GeoAwarenessSource* geoAwarenessSource()
{
    return zoneKeeper;
}

void notifyGeoAwarenessChanged()
{
    emit geoAwarenessNotifier()->changed();
}

void setAirspaceServiceSource(GeoAwarenessSource* source)
{
    registerSource(airspaceService, source);
}

GeoAwarenessSource* airspaceServiceSource()
{
    return airspaceService;
}
