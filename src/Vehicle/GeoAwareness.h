#pragma once

#include <QObject>

// The station's restriction zones as the vehicles' arming restriction sees them: the
// zone keeper registers itself as the source and tells of every change, and every
// vehicle then weighs its flight restrictions again.
class GeoAwarenessSource
{
public:
    virtual ~GeoAwarenessSource();
    // Whether zones are loaded.
    virtual bool hasZones() const = 0;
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

// The registered source; null: none (then no zones count as loaded).
void                    setGeoAwarenessSource(GeoAwarenessSource* source);
GeoAwarenessSource*     geoAwarenessSource();
GeoAwarenessNotifier*   geoAwarenessNotifier();
void                    notifyGeoAwarenessChanged();
