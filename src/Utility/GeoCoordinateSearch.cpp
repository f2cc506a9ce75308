/*
 * Asks Qt Location's OpenStreetMap plugin for the places at a coordinate and emits one queryReady
 * per location found. A reply goes to _handleReply either at once, if it was already finished, or
 * through queryFinished when its signal comes; _handleReply also disposes of the reply.
 */
#include "GeoCoordinateSearch.h"

#include <QtCore/QSettings>
#include <QtLocation/QGeoCodeReply>
#include <QtLocation/QGeoCodingManager>
#include <QtPositioning/QGeoShape>

namespace OsmGeocoding {

const QVariantMap params{
    {QStringLiteral("osm.geocoding.host"), QStringLiteral("https://nominatim.openstreetmap.org")},
};

const char* const hostSettingsKey = "OsmGeocoding/host";

namespace {

QVariantMap effectiveParams()
{
    QVariantMap result = params;
    // Read while the constructor builds _provider, so a changed host applies to objects created
    // afterwards.
    const QSettings settings;
    const QString host = settings.value(QLatin1String(hostSettingsKey)).toString();
    if (!host.isEmpty()) {
        result.insert(QStringLiteral("osm.geocoding.host"), host);
    }
    return result;
}

} // namespace

} // namespace OsmGeocoding

GeoCoordinateSearch::GeoCoordinateSearch(QObject* parent)
    : QObject(parent)
    , _provider(QStringLiteral("osm"), OsmGeocoding::effectiveParams(), false)
{
}

void GeoCoordinateSearch::reverseGeocode(const QGeoCoordinate& coord)
{
    QGeoCodingManager* manager = _provider.geocodingManager();
    if (!manager) {
        return;
    }
    QGeoCodeReply* reply = manager->reverseGeocode(coord, QGeoShape());
    if (!reply) {
        return;
    }
    if (reply->isFinished()) {
        // A plugin may finish a reply before handing it out; its signal has
        // then gone already.
        _handleReply(reply);
        return;
    }
    connect(reply, &QGeoCodeReply::finished, this, &GeoCoordinateSearch::queryFinished);
}

void GeoCoordinateSearch::queryFinished()
{
    // The reply is known only through sender(), so the slot does its work only when a reply's
    // signal calls it.
    if (QGeoCodeReply* reply = qobject_cast<QGeoCodeReply*>(sender())) {
        _handleReply(reply);
    }
}

void GeoCoordinateSearch::_handleReply(QGeoCodeReply* reply)
{
    if (reply->error() == QGeoCodeReply::NoError) {
        const QList<QGeoLocation> locations = reply->locations();
        for (const QGeoLocation& location : locations) {
            emit queryReady(location);
        }
    }
    // Deletion is deferred because this can run inside the reply's own finished signal.
    reply->deleteLater();
}
