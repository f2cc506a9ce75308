#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtPositioning/QGeoCoordinate>

#include "OrvaneQmlGlobal.h"

/// One augmented-reality marker placed in this station, as the Cursor-on-Target events
/// carry it: its position, its affiliation letter ("f", "h", "n", "u", or "o" for any
/// other) and its name.
struct CoTMarker {
    QGeoCoordinate coordinate;
    QString        affiliation;
    QString        name;
};

/// What the Cursor-on-Target service needs of the augmented-reality markers: the
/// markers placed here (sent every cycle) and the external markers it adds and removes
/// for entities received from the network. The shell fills it with the marker
/// controller; without one no markers are sent and none are made.
class CoTMarkerHost
{
public:
    virtual ~CoTMarkerHost() = default;

    // The markers placed in this station (external markers are left out).
    virtual QList<CoTMarker> localMarkers() const = 0;
    // Replaces any marker with the same uid by an external one.
    virtual void addCoTMarker(const QString& name, const QString& uid, OrvaneQmlGlobal::AffiliationType type,
                              const QString& icon, const QGeoCoordinate& location) = 0;
    // Removes the marker with this uid, if there is one.
    virtual void removeByUid(const QString& uid) = 0;
};
