#include "GeoAwareness.h"

GeoAwarenessSource::~GeoAwarenessSource() = default;

QStringList GeoAwarenessSource::zonesForbiddingArmingAt(const QGeoCoordinate&)
{
    return {};
}

namespace {
GeoAwarenessSource*& sourcePointer()
{
    static GeoAwarenessSource* source = nullptr;
    return source;
}

GeoAwarenessSource*& servicePointer()
{
    static GeoAwarenessSource* source = nullptr;
    return source;
}
} // namespace

GeoAwarenessNotifier* geoAwarenessNotifier()
{
    static GeoAwarenessNotifier notifier;
    return &notifier;
}

void setGeoAwarenessSource(GeoAwarenessSource* source)
{
    if (sourcePointer() == source) {
        return;
    }
    sourcePointer() = source;
    notifyGeoAwarenessChanged();
}

GeoAwarenessSource* geoAwarenessSource()
{
    return sourcePointer();
}

void notifyGeoAwarenessChanged()
{
    emit geoAwarenessNotifier()->changed();
}

void setAirspaceServiceSource(GeoAwarenessSource* source)
{
    if (servicePointer() == source) {
        return;
    }
    servicePointer() = source;
    notifyGeoAwarenessChanged();
}

GeoAwarenessSource* airspaceServiceSource()
{
    return servicePointer();
}
