#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtLocation/QGeoServiceProvider>
#include <QtPositioning/QGeoCoordinate>
#include <QtPositioning/QGeoLocation>

class QGeoCodeReply;

namespace OsmGeocoding {

// Parameters of the OpenStreetMap geo-service plugin: "osm.geocoding.host",
// the address of the Nominatim geocoding service.
extern const QVariantMap params;

// Settings key that replaces the geocoding host of params when it is set.
extern const char* const hostSettingsKey;

} // namespace OsmGeocoding

// Turns a coordinate into place descriptions through Qt Location's
// OpenStreetMap plugin. Several requests may be in flight at once; a failed
// request or a missing plugin is silent.
class GeoCoordinateSearch : public QObject
{
    Q_OBJECT

public:
    explicit GeoCoordinateSearch(QObject* parent = nullptr);

    void reverseGeocode(const QGeoCoordinate& coord);

signals:
    void queryReady(QGeoLocation location);

public slots:
    void queryFinished();

private:
    void _handleReply(QGeoCodeReply* reply);

    QGeoServiceProvider _provider;
};
