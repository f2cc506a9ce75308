/*
 * Builds the tile addresses of the online imagery services. Each _getURL takes column, row and
 * zoom and fills a path template, either through zxy for services addressed by plain indices or
 * through bingUrl for those addressed by quad key. The host part goes through
 * MapServiceHosts::base in each case. An empty string means that there is no address for the tile,
 * because the token is missing or the zoom is too high.
 */
#include "GenericMapProvider.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "MapServiceHosts.h"
#include "SettingsManager.h"

#include <cmath>

namespace {

// The three Bing templates start at %2 and are filled by bingUrl with quad key, version and
// language. The templates from Statkart on start at %1 and are filled with arg(), which replaces
// the lowest number first, so their numbering must follow the order of the calls.
const QString RoadMapUrl = QStringLiteral("/tiles/r%2.png?g=%3&mkt=%4");
const QString SatteliteMapUrl = QStringLiteral("/tiles/a%2.jpeg?g=%3&mkt=%4");
const QString HybridMapUrl = QStringLiteral("/tiles/h%2.jpeg?g=%3&mkt=%4");
const QString StatkartMapUrl = QStringLiteral("/gatekeeper/gk/gk.open_gmaps?layers=topo4&zoom=%1&x=%2&y=%3");
const QString EniroMapUrl = QStringLiteral("/geowebcache/service/tms1.0.0/map/%1/%2/%3.png");
const QString MapBoxUrl = QStringLiteral("/v4/%1/%2/%3/%4.jpg80?access_token=%5");
const QString StreetMapUrl = QStringLiteral("/%1/%2/%3.png");
const QString SeaMapUrl = QStringLiteral("/seamark/%1/%2/%3.png");

const QString kBingReferrer = QStringLiteral("https://www.bing.com/maps/");
const QString kMapboxReferrer = QStringLiteral("https://www.mapbox.com/");
const QString kVWorldHost = QStringLiteral("map.vworld.kr");
const QByteArray kOsmUserAgent = QByteArrayLiteral("Skyloom/1.37");

QString bingHost(int server)
{
    return QStringLiteral("https://ecn.t%1.tiles.virtualearth.net").arg(server);
}

// Fills %1 with the zoom, %2 with the column and %3 with the row; a template may place them in
// another order.
QString zxy(const QString& base, const QString& pathTemplate, int zoom, int x, int y)
{
    return MapServiceHosts::base(base) + pathTemplate.arg(zoom).arg(x).arg(y);
}

// The VWorld area grows with the zoom; outside it the Bing tile of the same place is used.
bool insideVWorld(int x, int y, int zoom)
{
    // The limits below are scaled up from zoom 6, so lower levels have none and go to Bing.
    if (zoom < 6) {
        return false;
    }
    // Zoom 6 gives columns 53 to 54 and rows 22 to 25; zoom 7 gives 106 to 111 and 44 to 53. The
    // added term 2 * gap - 1 is -1 at zoom 6 and widens the upper limits from zoom 7 on.
    const int gap = zoom - 6;
    const double p = std::pow(2.0, gap);
    const int xmin = static_cast<int>(53 * p);
    const int xmax = static_cast<int>(55 * p + (2 * gap - 1));
    const int ymin = static_cast<int>(22 * p);
    const int ymax = static_cast<int>(26 * p + (2 * gap - 1));
    return x >= xmin && x <= xmax && y >= ymin && y <= ymax;
}

} // namespace

QString orvMapboxToken()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    if (!settings || !settings->appSettings()) {
        return QString();
    }
    return settings->appSettings()->mapboxToken()->rawValue().toString();
}

BingMapProvider::BingMapProvider(const QString& imageFormat, quint32 averageSize, QGeoMapType::MapStyle mapStyle, QObject* parent)
    : MapProvider(kBingReferrer, imageFormat, averageSize, mapStyle, parent)
{
}

// Static, so that the VWorld providers, which are no Bing providers, can call it too and pass
// themselves in for the language. Column, row and zoom are unused because the quad key already
// contains them.
QString BingMapProvider::bingUrl(const MapProvider* provider, const QString& pathTemplate, const QString& version, int x,
                                 int y, int zoom, const QString& quadKey, int server)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    Q_UNUSED(zoom)
    // One substitution pass: inserted texts are not searched for place holders.
    const QString path = QString(pathTemplate).replace(QStringLiteral("%2"), quadKey);
    // Quad key, version and language go in one after the other, so a later step also sees the text
    // inserted before it; quad key and version are plain digits and bring in no marker. Key 0313,
    // version 563 and language en turn the road template into /tiles/r0313.png?g=563&mkt=en.
    QString result = path;
    result.replace(QStringLiteral("%3"), version);
    result.replace(QStringLiteral("%4"), provider->language());
    return MapServiceHosts::base(bingHost(server)) + result;
}

QString BingRoadMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(this, RoadMapUrl, _versionBingMaps, x, y, zoom, _tileXYToQuadKey(x, y, zoom), _getServerNum(x, y, 4));
}

QString BingSatelliteMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(this, SatteliteMapUrl, _versionBingMaps, x, y, zoom, _tileXYToQuadKey(x, y, zoom), _getServerNum(x, y, 4));
}

QString BingHybridMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(this, HybridMapUrl, _versionBingMaps, x, y, zoom, _tileXYToQuadKey(x, y, zoom), _getServerNum(x, y, 4));
}

StatkartMapProvider::StatkartMapProvider(QObject* parent)
    : MapProvider(QStringLiteral("https://norgeskart.no/"), QStringLiteral("png"), 13652, QGeoMapType::StreetMap, parent)
{
}

QString StatkartMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return zxy(QStringLiteral("https://opencache.statkart.no"), StatkartMapUrl, zoom, x, y);
}

EniroMapProvider::EniroMapProvider(QObject* parent)
    : MapProvider(QStringLiteral("https://www.eniro.se/"), QStringLiteral("png"), 13652, QGeoMapType::StreetMap, parent)
{
}

QString EniroMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    // This service counts its rows from the south, so the row is mirrored: at zoom 3 there are 8
    // rows, and y 2 becomes 8 - 2 - 1 = 5.
    return zxy(QStringLiteral("https://map.eniro.com"), EniroMapUrl, zoom, x, (1 << zoom) - y - 1);
}

MapboxMapProvider::MapboxMapProvider(const QString& styleName, quint32 averageSize, QGeoMapType::MapStyle mapStyle, QObject* parent)
    : MapProvider(kMapboxReferrer, QStringLiteral("jpg"), averageSize, mapStyle, parent)
    , _styleName(styleName)
{
}

QString MapboxMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    const QString token = orvMapboxToken();
    // Without a token no request address is built at all.
    if (token.isEmpty()) {
        return QString();
    }
    // The token goes in last, so nothing in it can be taken for a place marker. Style
    // mapbox.streets at zoom 3, x 4, y 2 starts with /v4/mapbox.streets/3/4/2.jpg80.
    return MapServiceHosts::base(QStringLiteral("https://api.mapbox.com"))
           + MapBoxUrl.arg(_styleName).arg(zoom).arg(x).arg(y).arg(token);
}

VWorldStreetMapProvider::VWorldStreetMapProvider(QObject* parent)
    : MapProvider(kVWorldHost, QStringLiteral("png"), 13652, QGeoMapType::StreetMap, parent)
{
}

QString VWorldStreetMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    // Tested before the area, so the limit of 19 also holds for places that Bing would serve.
    if (zoom > 19) {
        return QString();
    }
    if (insideVWorld(x, y, zoom)) {
        // VWorld serves plain HTTP on port 8080 only.
        return zxy(QStringLiteral("http://xdworld.vworld.kr:8080"), QStringLiteral("/2d/Base/service/%1/%2/%3.png"), zoom, x, y);
    }
    return BingMapProvider::bingUrl(this, RoadMapUrl, _versionBingMaps, x, y, zoom, _tileXYToQuadKey(x, y, zoom),
                                    _getServerNum(x, y, 4));
}

VWorldSatMapProvider::VWorldSatMapProvider(QObject* parent)
    : MapProvider(kVWorldHost, QStringLiteral("jpg"), 13652, QGeoMapType::SatelliteMapDay, parent)
{
}

QString VWorldSatMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    if (zoom > 19) {
        return QString();
    }
    // Same area test as for the street map, with satellite paths on both sides.
    if (insideVWorld(x, y, zoom)) {
        return zxy(QStringLiteral("http://xdworld.vworld.kr:8080"), QStringLiteral("/2d/Satellite/service/%1/%2/%3.jpeg"), zoom,
                   x, y);
    }
    return BingMapProvider::bingUrl(this, SatteliteMapUrl, _versionBingMaps, x, y, zoom, _tileXYToQuadKey(x, y, zoom),
                                    _getServerNum(x, y, 4));
}

OpenStreetMapProvider::OpenStreetMapProvider(QObject* parent)
    : MapProvider(QString(), QStringLiteral("png"), 13652, QGeoMapType::StreetMap, parent)
{
    // Set in the body because the member is inherited and cannot stand in the initializer list.
    // The OpenStreetMap tile servers expect an agent that names the application.
    _userAgent = kOsmUserAgent;
}

QString OpenStreetMapProvider::licenseString() const
{
    return QStringLiteral("© OpenStreetMap contributors (ODbL 1.0)");
}

QString OpenStreetMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return zxy(QStringLiteral("https://tile.openstreetmap.org"), StreetMapUrl, zoom, x, y);
}

OpenSeaMapProvider::OpenSeaMapProvider(QObject* parent)
    : MapProvider(QString(), QStringLiteral("png"), 13652, QGeoMapType::CustomMap, parent)
{
    _userAgent = kOsmUserAgent;
}

QString OpenSeaMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager*)
{
    return zxy(QStringLiteral("https://tiles.openseamap.org"), SeaMapUrl, zoom, x, y);
}
