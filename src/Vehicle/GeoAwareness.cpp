#include "GeoAwareness.h"

GeoAwarenessSource::~GeoAwarenessSource() = default;

namespace {
GeoAwarenessSource*& sourcePointer()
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
