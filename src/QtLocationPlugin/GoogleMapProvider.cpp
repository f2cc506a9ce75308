/*
 * Builds the tile URLs of five Google map views and keeps their layer versions up to date. A
 * view's _getURL picks server, request name, path template and version; _buildUrl adds the
 * security word, the host number and the tile's place. The first _buildUrl of an object also
 * starts one request for the maps script page, and when it has finished applyVersionText takes the
 * new versions out of the text. Since the version is read before _buildUrl runs, the URL that
 * starts the probe still carries the built-in one. The version strings are read and replaced under
 * one mutex.
 */
#include "GoogleMapProvider.h"
#include "Utility/OrvBoundedReply.h"

#include "MapServiceHosts.h"
#include "OrvMapEngine.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>

namespace {
// The version is read from the service's script loader, a text of some hundred kilobytes.
constexpr qint64 kMaxVersionBytes = 4 * 1024 * 1024;
constexpr std::chrono::seconds kVersionDeadline{30};
} // namespace

namespace {

const QString kTileDomain = QStringLiteral("google.com");
// Captures are digits only and bounded, whatever the page holds.
const QRegularExpression kStreetPattern(QStringLiteral("\"*https?://mt\\D?\\d..*/vt\\?lyrs=m@(\\d{1,12})"),
                                        QRegularExpression::CaseInsensitiveOption);
// The capture is the bare number, with no layer prefix: kh?v=692 gives 692. The optional non-digit
// lets both khm0 and khms0 match.
const QRegularExpression kSatellitePattern(QStringLiteral("\"*https?://khm\\D?\\d.googleapis.com/kh\\?v=(\\d{1,12})"),
                                           QRegularExpression::CaseInsensitiveOption);
// Needs both numbers in one match: lyrs=t@354,r@354000000 gives 354 and 354000000, while a text
// with the t part alone changes nothing. A dot does not match a line end, so host and layer must
// stand on one line.
const QRegularExpression kTerrainPattern(QStringLiteral("\"*https?://mt\\D?\\d..*/vt\\?lyrs=t@(\\d{1,12}),r@(\\d{1,12})"),
                                         QRegularExpression::CaseInsensitiveOption);

} // namespace

// These versions serve until the probe finds others, and for good if it fails. The probe replaces
// the street, satellite and terrain strings; labels and hybrid stay as set here.
GoogleMapProvider::GoogleMapProvider(const QString& imageFormat, quint32 averageSize, QGeoMapType::MapStyle mapType,
                                     QObject* parent)
    : MapProvider(QStringLiteral("https://www.google.com/maps/preview"), imageFormat, averageSize, mapType, parent)
    , _streetVersion(QStringLiteral("m@354000000"))
    , _satelliteVersion(QStringLiteral("692"))
    , _labelsVersion(QStringLiteral("h@336"))
    , _terrainVersion(QStringLiteral("t@354,r@354000000"))
    , _hybridVersion(QStringLiteral("y"))
    , _securityWord(QStringLiteral("Ocjmigr"))
{
    // Registers the error type by name, so that a queued connection can carry it to
    // _networkReplyError.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

GoogleMapProvider::~GoogleMapProvider()
{
    // The reply's parent is the network manager, not this object, so it would otherwise live on
    // until the manager goes.
    if (_versionReply) {
        _versionReply->deleteLater();
    }
}

// Puts the first ((3 * x) + y) % 8 letters of the seven-letter security word into sec2: x = 1, y =
// 2 gives 5 and "Ocjmi", a remainder of 0 gives no letters and 7 the whole word. sec1 is filled
// for five-digit rows only, so y = 9999 leaves it empty and y = 10000 sets it.
void GoogleMapProvider::_getSecGoogleWords(int x, int y, QString& sec1, QString& sec2) const
{
    sec1 = QString();
    sec2 = QString();
    const int length = ((3 * x) + y) % 8;
    sec2 = _securityWord.left(length);
    if (y >= 10000 && y <= 99999) {
        sec1 = QStringLiteral("&s=");
    }
}

// Returns a copy made under the lock, so a caller cannot see a string while applyVersionText
// replaces it. The mutex is not recursive: calling this with _versionMutex held would deadlock.
QString GoogleMapProvider::_version(QString GoogleMapProvider::*member) const
{
    QMutexLocker lock(&_versionMutex);
    return this->*member;
}

QString GoogleMapProvider::streetVersion() const { return _version(&GoogleMapProvider::_streetVersion); }
QString GoogleMapProvider::satelliteVersion() const { return _version(&GoogleMapProvider::_satelliteVersion); }
QString GoogleMapProvider::terrainVersion() const { return _version(&GoogleMapProvider::_terrainVersion); }

QString GoogleMapProvider::_buildUrl(const QString& server, const QString& request, const QString& pathTemplate,
                                     const QString& version, int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    QString sec1;
    QString sec2;
    _getSecGoogleWords(x, y, sec1, sec2);
    _tryCorrectGoogleVersions(networkManager);
    // Server "mt" with server number 2 gives a host name that starts with mt2.
    const QString host = QStringLiteral("https://%1%2.%3").arg(server).arg(_getServerNum(x, y, 4)).arg(kTileDomain);
    // The three-string arg() fills %1 to %3 in one pass; each later arg() fills the lowest number
    // left, so x, sec1, y, zoom and sec2 go to %4 to %8 in that order. An empty sec1 must still be
    // passed, or y would land in its place.
    const QString path = pathTemplate.arg(request, version, _language).arg(x).arg(sec1).arg(y).arg(zoom).arg(sec2);
    return MapServiceHosts::base(host) + path;
}

void GoogleMapProvider::_tryCorrectGoogleVersions(QNetworkAccessManager* networkManager)
{
    QMutexLocker lock(&_versionMutex);
    if (_versionProbeDone) {
        return;
    }
    // Set under the lock and before the request goes out, so two threads asking for tiles at once
    // cannot both send it. A failed probe is not repeated.
    _versionProbeDone = true;
    if (!networkManager) {
        return;
    }
    QNetworkRequest request(QUrl(MapServiceHosts::base(QStringLiteral("https://maps.google.com"))
                                 + QStringLiteral("/maps/api/js?v=3.2&sensor=false")));
    request.setRawHeader(QByteArrayLiteral("User-Agent"), getOrvMapEngine()->userAgent().toUtf8());
    // The manager's own proxy is put back once the request is issued, so that later requests
    // through it keep their setting.
    const QNetworkProxy savedProxy = networkManager->proxy();
    networkManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    _versionReply = networkManager->get(request);
    OrvBoundedReply::limit(_versionReply, kMaxVersionBytes, kVersionDeadline);
    connect(_versionReply, &QNetworkReply::finished, this, &GoogleMapProvider::_googleVersionCompleted);
    connect(_versionReply, &QObject::destroyed, this, &GoogleMapProvider::_replyDestroyed);
    connect(_versionReply, &QNetworkReply::errorOccurred, this, &GoogleMapProvider::_networkReplyError);
    networkManager->setProxy(savedProxy);
}

void GoogleMapProvider::_googleVersionCompleted()
{
    // After an error _networkReplyError has already dropped the reply, so a null pointer here goes
    // with a failed request.
    if (!_versionReply || _versionReply->error() != QNetworkReply::NoError) {
        qDebug() << "Error collecting Google maps version info";
        return;
    }
    const QByteArray body = _versionReply->readAll();
    // Text after the first NUL byte is dropped; without one indexOf gives -1 and the whole body is
    // used.
    const int zero = body.indexOf('\0');
    applyVersionText(QString::fromUtf8(zero < 0 ? body : body.left(zero)));
    _versionReply->deleteLater();
    _versionReply = nullptr;
}

void GoogleMapProvider::applyVersionText(const QString& html)
{
    QMutexLocker lock(&_versionMutex);
    // Each pattern is tried by itself, and one that does not match leaves its version as it was.
    QRegularExpressionMatch match = kStreetPattern.match(html);
    if (match.hasMatch()) {
        _streetVersion = QStringLiteral("m@%1").arg(match.captured(1));
    }
    match = kSatellitePattern.match(html);
    if (match.hasMatch()) {
        _satelliteVersion = match.captured(1);
    }
    match = kTerrainPattern.match(html);
    if (match.hasMatch()) {
        _terrainVersion = QStringLiteral("t@%1,r@%2").arg(match.captured(1), match.captured(2));
    }
}

void GoogleMapProvider::_networkReplyError(QNetworkReply::NetworkError error)
{
    qWarning() << "Could not connect to google maps. Error:"
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    if (_versionReply) {
        _versionReply->deleteLater();
        _versionReply = nullptr;
    }
}

void GoogleMapProvider::_replyDestroyed()
{
    _versionReply = nullptr;
}

QString GoogleStreetMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    return _buildUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("/%1/lyrs=%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8"),
                     streetVersion(), x, y, zoom, networkManager);
}

QString GoogleSatelliteMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    return _buildUrl(QStringLiteral("khm"), QStringLiteral("kh"), QStringLiteral("/%1/v=%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8"),
                     satelliteVersion(), x, y, zoom, networkManager);
}

QString GoogleLabelsMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The member pointer is formed through the derived class because protected access demands it;
    // naming GoogleMapProvider there would not compile. Its type is still a pointer to a member of
    // the base, as _version expects.
    return _buildUrl(QStringLiteral("mts"), QStringLiteral("vt"), QStringLiteral("/%1/lyrs=%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8"),
                     _version(&GoogleLabelsMapProvider::_labelsVersion), x, y, zoom, networkManager);
}

QString GoogleTerrainMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The version names two layers, so the path reads v=t@354,r@354000000 until the probe replaces
    // it.
    return _buildUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("/%1/v=%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8"),
                     terrainVersion(), x, y, zoom, networkManager);
}

QString GoogleHybridMapProvider::_getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    // The hybrid version is the letter y without a number, so the URL holds lyrs=y.
    return _buildUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("/%1/lyrs=%2&hl=%3&x=%4%5&y=%6&z=%7&s=%8"),
                     _version(&GoogleHybridMapProvider::_hybridVersion), x, y, zoom, networkManager);
}
