/*
 * Looks up addresses and coordinates at the Google geocoding web service and turns its JSON
 * answers into QGeoLocation objects. The engine builds a query, _send starts the download and
 * wraps it in a reply object, and the engine passes that object's finished and error signals on as
 * its own. The reply holds the download in _reply until the first outcome, success, error or
 * abort, releases it and sets the pointer to null. The handlers test that pointer, so signals
 * arriving later change nothing.
 */
#include "QGeoCodingManagerEngineOrv.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/OrvNetworkAccess.h"

#include "MapServiceHosts.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtPositioning/QGeoAddress>
#include <QtPositioning/QGeoLocation>
#include <QtPositioning/QGeoRectangle>

namespace {
// A geocoding answer is a JSON list of a few places.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;
constexpr std::chrono::seconds kAnswerDeadline{30};
} // namespace

namespace {

// Filled once at static initialisation and only read afterwards; replies share it.
const JasonMonger kMonger;

} // namespace

// Numbers the type names by their position, starting at 1: "country" is 5, "locality" 10,
// "postal_code" 20. networkReplyFinished compares against these numbers as literals, so a new name
// belongs at the end; one inserted earlier would shift the codes after it and put address parts
// into the wrong fields.
JasonMonger::JasonMonger()
{
    const char* names[] = { "street_address", "route", "intersection", "political", "country",
                            "administrative_area_level_1", "administrative_area_level_2", "administrative_area_level_3",
                            "colloquial_area", "locality", "sublocality", "sublocality_level_1", "sublocality_level_2",
                            "sublocality_level_3", "sublocality_level_4", "sublocality_level_5", "neighborhood", "premise",
                            "subpremise", "postal_code", "natural_feature", "airport", "park", "point_of_interest", "floor",
                            "establishment", "parking", "post_box", "postal_town", "room indicates", "street_number",
                            "bus_station", "train_station", "transit_station" };
    int code = 1;
    for (const char* name : names) {
        _m.insert(QString::fromLatin1(name), code++);
    }
}

// The result is a set, so neither the order of the types in the answer nor repeats matter to the
// caller.
QSet<int> JasonMonger::json2OrvGeoCodeType(const QJsonArray& types) const
{
    QSet<int> codes;
    for (const QJsonValue& type : types) {
        codes.insert(_getCode(type.toString()));
    }
    return codes;
}

// The network manager is a child of the engine and goes with it. A "useragent" parameter that is
// present wins over the default even when it is empty. Both output pointers are written
// unconditionally and must be valid.
QGeoCodingManagerEngineOrv::QGeoCodingManagerEngineOrv(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                       QString* errorString)
    : QGeoCodingManagerEngine(parameters)
    , _networkManager(new OrvNetworkAccess(this))
    , _userAgent(parameters.contains(QStringLiteral("useragent"))
                     ? parameters.value(QStringLiteral("useragent")).toString().toLatin1()
                     : QByteArrayLiteral("Qt Location based application"))
{
    *error = QGeoServiceProvider::NoError;
    errorString->clear();
}

QString QGeoCodingManagerEngineOrv::addressToQuery(const QGeoAddress& address)
{
    // Empty parts keep their separators: a street, city and country without district or state give
    // "1 Main St, , Paris, , France".
    return QStringList({ address.street(), address.district(), address.city(), address.state(), address.country() })
        .join(QStringLiteral(", "));
}

QGeoCodeReply* QGeoCodingManagerEngineOrv::geocode(const QGeoAddress& address, const QGeoShape& bounds)
{
    // The two -1 values only fill the limit and offset parameters, which the string overload
    // ignores.
    return geocode(addressToQuery(address), -1, -1, bounds);
}

QGeoCodeReply* QGeoCodingManagerEngineOrv::geocode(const QString& address, int, int, const QGeoShape& bounds)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sensor"), QStringLiteral("false"));
    // The first two letters of the locale name are the language: "de_CH" gives "de".
    query.addQueryItem(QStringLiteral("language"), locale().name().left(2));
    query.addQueryItem(QStringLiteral("address"), address);
    // Other shapes, such as a circle or an unset one, send the query without bounds.
    if (bounds.type() == QGeoShape::RectangleType) {
        const QGeoRectangle box(bounds);
        query.addQueryItem(QStringLiteral("bounds"), QStringLiteral("%1,%2,%3,%4")
                                                         .arg(box.topLeft().longitude(), 0, 'g', 6)
                                                         .arg(box.topLeft().latitude(), 0, 'g', 6)
                                                         .arg(box.bottomRight().longitude(), 0, 'g', 6)
                                                         .arg(box.bottomRight().latitude(), 0, 'g', 6));
    }
    return _send(query);
}

QGeoCodeReply* QGeoCodingManagerEngineOrv::reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape&)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sensor"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("language"), locale().name().left(2));
    // Latitude goes first. The format keeps six significant digits, not six decimals: 47.376887 is
    // sent as 47.3769.
    query.addQueryItem(QStringLiteral("latlng"),
                       QStringLiteral("%1,%2").arg(coordinate.latitude(), 0, 'g', 6).arg(coordinate.longitude(), 0, 'g', 6));
    return _send(query);
}

QGeoCodeReply* QGeoCodingManagerEngineOrv::_send(const QUrlQuery& query)
{
    // HTTPS: the service offers it, and addresses are the user's own data.
    QUrl url(MapServiceHosts::base(QStringLiteral("https://maps.googleapis.com")) + QStringLiteral("/maps/api/geocode/json"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), _userAgent);
    // The download stays with its manager, which deletes it should the engine go first.
    QNetworkReply* networkReply = _networkManager->get(request);
    OrvBoundedReply::limit(networkReply, kMaxAnswerBytes, kAnswerDeadline);
    // Created without a parent, so deleting the engine does not delete it. The connections below
    // are in place in time because the download's answer arrives through the event loop, after
    // this method has returned.
    auto* reply = new QGeoCodeReplyOrv(networkReply);
    connect(reply, &QGeoCodeReply::finished, this, &QGeoCodingManagerEngineOrv::replyFinished);
    connect(reply, QOverload<QGeoCodeReply::Error, const QString&>::of(&QGeoCodeReply::error), this,
            &QGeoCodingManagerEngineOrv::replyError);
    return reply;
}

// The sender tells which of several pending replies finished, so this works only as a slot called
// by the reply's signal, not as a plain call.
void QGeoCodingManagerEngineOrv::replyFinished()
{
    if (auto* reply = qobject_cast<QGeoCodeReply*>(sender())) {
        emit finished(reply);
    }
}

void QGeoCodingManagerEngineOrv::replyError(QGeoCodeReply::Error errorCode, const QString& errorString)
{
    if (auto* reply = qobject_cast<QGeoCodeReply*>(sender())) {
        emit error(reply, errorCode, errorString);
    }
}

QGeoCodeReplyOrv::QGeoCodeReplyOrv(QNetworkReply* reply, QObject* parent)
    : QGeoCodeReply(parent)
    , _reply(reply)
{
    connect(_reply, &QNetworkReply::finished, this, &QGeoCodeReplyOrv::networkReplyFinished);
    connect(_reply, &QNetworkReply::errorOccurred, this, &QGeoCodeReplyOrv::networkReplyError);
    setLimit(1);
    setOffset(0);
}

QGeoCodeReplyOrv::~QGeoCodeReplyOrv()
{
    _release();
}

// May be called repeatedly: a null _reply means the download was already let go. Deletion is
// deferred because this also runs inside slots called by the download's own signals, where
// deleting it at once would destroy the emitting object.
void QGeoCodeReplyOrv::_release()
{
    if (_reply) {
        _reply->disconnect(this);
        _reply->deleteLater();
        _reply = nullptr;
    }
}

void QGeoCodeReplyOrv::abort()
{
    if (_reply) {
        // Aborting can emit the download's error signal synchronously. networkReplyError then
        // reports the abort and releases the download first, and the call below finds nothing left
        // to do.
        _reply->abort();
        _release();
    }
}

void QGeoCodeReplyOrv::networkReplyError(QNetworkReply::NetworkError)
{
    if (!_reply) {
        return;
    }
    // Network errors of every kind become CommunicationError; the text carries the difference. It
    // is read from the download, so the release must come after. setError also marks the reply as
    // finished.
    setError(QGeoCodeReply::CommunicationError, _reply->errorString());
    _release();
}

void QGeoCodeReplyOrv::networkReplyFinished()
{
    // A failed download emits finished as well as its error; that outcome belongs to
    // networkReplyError and must not be parsed here.
    if (!_reply || _reply->error() != QNetworkReply::NoError) {
        return;
    }
    // A body that is not a JSON object gives an empty object, hence an empty status, and ends in
    // the error branch below.
    const QJsonObject object = QJsonDocument::fromJson(_reply->readAll()).object();
    const QString status = object.value(QStringLiteral("status")).toString();
    if (status != QLatin1String("OK")) {
        qWarning() << _reply->request().url() << "returned" << status;
        setError(QGeoCodeReply::CommunicationError, status);
        _release();
        return;
    }
    QList<QGeoLocation> locations;
    for (const QJsonValue& value : object.value(QStringLiteral("results")).toArray()) {
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject result = value.toObject();
        QGeoAddress address;
        if (result.contains(QStringLiteral("formatted_address"))) {
            address.setText(result.value(QStringLiteral("formatted_address")).toString());
        }
        for (const QJsonValue& componentValue : result.value(QStringLiteral("address_components")).toArray()) {
            const QJsonObject component = componentValue.toObject();
            // A component without a type list cannot be assigned to a field and is skipped; the
            // rest of the result is still used.
            if (!componentValue.isObject() || !component.contains(QStringLiteral("types"))) {
                continue;
            }
            const QSet<int> types = kMonger.json2OrvGeoCodeType(component.value(QStringLiteral("types")).toArray());
            const QString longName = component.value(QStringLiteral("long_name")).toString();
            const QString shortName = component.value(QStringLiteral("short_name")).toString();
            // The codes are positions in the JasonMonger list. The first match wins, so a
            // component fills one field at most: "locality" with "political" is {10, 4} and sets
            // the city, as 4 is not tested. When two components match the same field, the later
            // one overwrites the earlier.
            if (types.contains(5)) {
                address.setCountry(longName);
                address.setCountryCode(shortName);
            } else if (types.contains(6)) {
                address.setState(longName);
            } else if (types.contains(7)) {
                address.setCounty(longName);
            } else if (types.contains(10)) {
                address.setCity(longName);
            } else if (types.contains(11)) {
                address.setDistrict(longName);
            } else if (types.contains(20)) {
                address.setPostalCode(longName);
            } else if (types.contains(1) || types.contains(2) || types.contains(3)) {
                address.setStreet(longName);
            }
        }
        // Both stay invalid if the result has no "location" or "bounds", and the place is still
        // added to the list.
        QGeoCoordinate coordinate;
        QGeoRectangle box;
        const QJsonObject geometry = result.value(QStringLiteral("geometry")).toObject();
        if (geometry.contains(QStringLiteral("location"))) {
            const QJsonObject location = geometry.value(QStringLiteral("location")).toObject();
            coordinate.setLatitude(location.value(QStringLiteral("lat")).toDouble());
            coordinate.setLongitude(location.value(QStringLiteral("lng")).toDouble());
        }
        if (geometry.contains(QStringLiteral("bounds"))) {
            const QJsonObject bounds = geometry.value(QStringLiteral("bounds")).toObject();
            const QJsonObject ne = bounds.value(QStringLiteral("northeast")).toObject();
            const QJsonObject sw = bounds.value(QStringLiteral("southwest")).toObject();
            // The service gives the north-east and south-west corners, which are the top right and
            // bottom left of the rectangle.
            box.setTopRight(QGeoCoordinate(ne.value(QStringLiteral("lat")).toDouble(), ne.value(QStringLiteral("lng")).toDouble()));
            box.setBottomLeft(QGeoCoordinate(sw.value(QStringLiteral("lat")).toDouble(), sw.value(QStringLiteral("lng")).toDouble()));
        }
        QGeoLocation location;
        location.setAddress(address);
        location.setCoordinate(coordinate);
        location.setBoundingBox(box);
        locations.append(location);
    }
    // The places must be set before setFinished, which emits finished synchronously to receivers
    // that read them. An empty result list with status "OK" still counts as success. The release
    // below uses this object after the signal, so a receiver has to dispose of the reply with
    // deleteLater rather than delete.
    setLocations(locations);
    setFinished(true);
    _release();
}
