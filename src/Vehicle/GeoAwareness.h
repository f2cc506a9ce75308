#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QStringList>

// The station's restriction zones as the vehicles' arming restriction sees them: the
// zone keeper of zone files and the airspace service each register themselves as a
// source and tell of every change, and every vehicle then weighs its flight
// restrictions again.
class GeoAwarenessSource
{
public:
    virtual ~GeoAwarenessSource();
    // Whether zones are loaded.
    virtual bool hasZones() const = 0;
    // The names of the zones at the coordinate in which a vehicle must not arm.
    virtual QStringList zonesForbiddingArmingAt(const QGeoCoordinate& coordinate);
};

// Emits changed() whenever the registered source's zones change or another source
// is registered.
class GeoAwarenessNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

// The registered zone keeper; null: none (then no zones count as loaded).
void                    setGeoAwarenessSource(GeoAwarenessSource* source);
GeoAwarenessSource*     geoAwarenessSource();
// The registered airspace service; null: none.
void                    setAirspaceServiceSource(GeoAwarenessSource* source);
GeoAwarenessSource*     airspaceServiceSource();
GeoAwarenessNotifier*   geoAwarenessNotifier();
void                    notifyGeoAwarenessChanged();
