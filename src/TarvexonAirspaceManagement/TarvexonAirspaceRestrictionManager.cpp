/*
 * Keeps the restriction zones in step with a region of interest and adapts their display outlines
 * to the zoom. A request runs from setROI through _requestRestrictions to
 * _onRestrictionsUpdatePollFinished, which compares the answer with the ids held, adds and removes
 * records and rewrites the cache; a region that arrives meanwhile waits in _pendingROI. A thinning
 * run starts in refreshLoD and reports back through _applySimplified and _lodRunFinished. Both
 * paths share _updateBusy: an answer that arrives during a run is dropped, and refreshLoD returns
 * while it is set.
 */
#include "TarvexonAirspaceRestrictionManager.h"
#include "Utility/OrvBoundedReply.h"

#include "AirspaceRestriction.h"
#include "AppSettings.h"
#include "DynamicPolygonsWorker.h"
#include "FactEnvironment.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceManager.h"
#include "TarvexonAirspaceSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QUrlQuery>

namespace {
// The restrictions of a region, a GeoJSON text: a dense region is some megabytes.
// The transfer time-out ends silence only, the deadline also an answer that trickles.
constexpr qint64 kMaxRestrictionBytes = 32 * 1024 * 1024;
constexpr std::chrono::seconds kRestrictionDeadline{120};
} // namespace

namespace {

const char* kCacheFileName = "airspaceCache.bin";
// Beside the cache: the region its answer was given for.
const char* kCacheRegionFileName = "airspaceCache.region";

// Null while there is no settings manager, so callers test the result before reading a setting.
TarvexonAirspaceSettings* airspaceSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->tarvexonAirspaceSettings() : nullptr;
}

AppSettings* appSettings()
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    return settings ? settings->appSettings() : nullptr;
}

// A missing fact counts as switched off.
bool settingOn(Fact* fact)
{
    return fact && fact->rawValue().toBool();
}

// Writes six significant digits, so the corners sent are slightly rounded: 47.397742 becomes
// 47.3977 and -122.123456 becomes -122.123.
QString number(double value)
{
    return QString::asprintf("%g", value);
}

} // namespace

TarvexonAirspaceRestrictionManager::TarvexonAirspaceRestrictionManager(QObject* parent)
    : AirspaceRestrictionProvider(parent)
{
    // Has to happen before the first thinning run, because its arguments and results cross threads
    // in queued calls. Registering again for a second provider does no harm.
    registerQml();
}

TarvexonAirspaceRestrictionManager::~TarvexonAirspaceRestrictionManager()
{
    // A thinning run still going works on copies of its own; its thread is a child
    // of this provider and is stopped before it goes.
    for (QThread* thread : findChildren<QThread*>()) {
        // quit only ends the thread's event loop, so wait blocks until a simplification in
        // progress has returned. Deleting the worker before that would pull it away from under its
        // own running code.
        thread->quit();
        thread->wait();
    }
    // The run's end is never delivered now: its worker goes here.
    delete _lodWorker;
    _lodWorker = nullptr;
    _polygons.deleteListAndContents();
    _dynamicPolygons.deleteListAndContents();
    _circles.deleteListAndContents();
}

void TarvexonAirspaceRestrictionManager::registerQml()
{
    qRegisterMetaType<PolyMap>("PolyMap");
    // The text must match the type as spelled in the Q_ARG of refreshLoD, since a queued call
    // looks the type up by that name.
    qRegisterMetaType<QVector<DynamicPolygonsWorker::Outline>>("QVector<DynamicPolygonsWorker::Outline>");
}

// Returns an empty path when there are no settings or no resources folder; the load and save
// methods then treat the cache as unavailable.
QString TarvexonAirspaceRestrictionManager::cacheFilePath() const
{
    AppSettings* app = appSettings();
    const QString folder = app ? app->resourcesSavePath() : QString();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(kCacheFileName));
}

// Sends a request only when both this service and airspace management as a whole are switched on.
// The second argument is ignored: zones already held are always compared with the answer, not
// cleared first.
void TarvexonAirspaceRestrictionManager::setROI(const OrvGeoBoundingCube& roi, bool)
{
    TarvexonAirspaceSettings* settings = airspaceSettings();
    AppSettings* app = appSettings();
    if (settings && app && settingOn(settings->enable()) && settingOn(app->enableAirspaceManagement())) {
        _requestRestrictions(roi);
    }
}

void TarvexonAirspaceRestrictionManager::_requestRestrictions(const OrvGeoBoundingCube& roi)
{
    // Only one request runs at a time. A later region overwrites the one waiting, so after a quick
    // series of map moves just the newest is asked for.
    if (_requestBusy) {
        qCWarning(TarvexonAirspaceManagerLog) << "TarvexonAirspaceRestrictionManager::updateROI: state not idle";
        _pendingROI.pointNW = roi.pointNW;
        _pendingROI.pointSE = roi.pointSE;
        return;
    }
    // Each early return below has to clear this again, or later regions would only be parked in
    // _pendingROI.
    _requestBusy = 1;
    const double area = roi.area();
    if (!roi.isValid() || area <= 0.0) {
        qCWarning(TarvexonAirspaceManagerLog) << "requestRestrictions: ROI is not valid";
        _requestBusy = 0;
        return;
    }
    // The limit itself is refused too: an area of exactly 99000 is already too big. Refused
    // regions end here without replyHandled.
    if (area >= kMaxAreaKm2) {
        qCWarning(TarvexonAirspaceManagerLog) << "requested an area too big.";
        _requestBusy = 0;
        return;
    }

    TarvexonAirspaceSettings* settings = airspaceSettings();
    const QString base = settings ? settings->serviceUrl()->rawValue().toString() : QString();
    const QString key = settings ? settings->apiKey()->rawValue().toString() : QString();
    QUrl url(base + QStringLiteral("/v2/mapdata/geojson"));
    QUrlQuery query;
    // The box is sent as its four edges, taken from two corners: north and west from pointNW,
    // south and east from pointSE.
    query.addQueryItem(QStringLiteral("n"), number(roi.pointNW.latitude()));
    query.addQueryItem(QStringLiteral("e"), number(roi.pointSE.longitude()));
    query.addQueryItem(QStringLiteral("s"), number(roi.pointSE.latitude()));
    query.addQueryItem(QStringLiteral("w"), number(roi.pointNW.longitude()));
    url.setQuery(query);
    // The query only: the key stays out of the log.
    qCDebug(TarvexonAirspaceManagerLog) << "requesting with bounding box:" << query.toString(QUrl::FullyEncoded);

    QNetworkRequest request(url);
    request.setTransferTimeout(_requestTimeoutMsecs);
    request.setRawHeader("Authorization", QByteArray("X-AA-ApiKey ") + key.toUtf8());
    // Kept for the finished handler, which needs the region to judge the cache and to label a new
    // cache file. One field is enough because _requestBusy allows a single request in flight.
    _inFlightROI.pointNW = roi.pointNW;
    _inFlightROI.pointSE = roi.pointSE;
    QNetworkReply* reply = _networkManager.get(request);
    OrvBoundedReply::limit(reply, kMaxRestrictionBytes, kRestrictionDeadline);
    connect(reply, &QNetworkReply::finished, this, &TarvexonAirspaceRestrictionManager::_onRestrictionsUpdatePollFinished);
}

// Call this only with _requestBusy at 0; otherwise _requestRestrictions would just park the region
// again.
void TarvexonAirspaceRestrictionManager::_requestPending()
{
    if (_pendingROI.isValid()) {
        const OrvGeoBoundingCube pending(_pendingROI);
        // Cleared before the request starts, so the same region isn't asked for again after the
        // next reply. The copy above keeps its corners for the call.
        _pendingROI.reset();
        _requestRestrictions(pending);
    }
}

void TarvexonAirspaceRestrictionManager::_onRestrictionsUpdatePollFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    const OrvGeoBoundingCube requested(_inFlightROI);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    OrvGeoBoundingCube bodyRegion(requested);
    bool fromCache = false;
    // Any status other than 200 counts as a failure, even one without a network error, such as
    // 204.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCDebug(TarvexonAirspaceManagerLog) << "Error retrieving restrictions. HTTP status code:" << status
                                            << "Error message:" << reply->errorString() << "... falling back to cache.";
        fromCache = true;
        // The body now belongs to the cached region and not to the requested one; the overlap test
        // and the later save both rely on this.
        bodyRegion = _cachedRegion();
        body = _loadFromCache();
    } else {
        body = reply->readAll();
    }
    reply->deleteLater();

    // Shared ending for answers that leave the zones alone. The busy flag is cleared first, so
    // that a waiting region can start its own request.
    auto finishWithoutChange = [this]() {
        _requestBusy = 0;
        emit replyHandled();
        _requestPending();
    };

    // The cache answers for the region it was fetched for: the zones of another region
    // must not replace those held for this one.
    if (fromCache && bodyRegion.isValid() && requested.isValid()) {
        const QGeoRectangle cached(bodyRegion.pointNW, bodyRegion.pointSE);
        const QGeoRectangle wanted(requested.pointNW, requested.pointSE);
        // With a cache for latitudes 47 to 48, a request for 50 to 51 finds no overlap and keeps
        // the zones held, while one for 47.5 to 48.5 at the same longitudes goes on with the
        // cached body.
        if (!cached.intersects(wanted)) {
            qCDebug(TarvexonAirspaceManagerLog) << "The cache holds another region; the zones held stay as they are.";
            finishWithoutChange();
            return;
        }
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const bool collection = parseError.error == QJsonParseError::NoError && document.isObject()
                            && document.object().value(QStringLiteral("features")).isArray();
    if (!collection) {
        // Not a feature collection (a login page of a captive portal, an empty cache):
        // neither the zones held nor the cache of the last good answer are touched.
        qCWarning(TarvexonAirspaceManagerLog) << "Restriction answer is not a feature collection; zones and cache kept.";
        finishWithoutChange();
        return;
    }
    const QJsonArray features = document.object().value(QStringLiteral("features")).toArray();
    // Starts as a copy of all ids held and loses each id the answer lists, so what remains has
    // gone from the answer. Holding A, B, C and receiving B, C, D leaves A to remove, skips B and
    // C, and passes D to _addFeature.
    QSet<QString> notListed = _airspaceIds;

    // A thinning run pairs the record lists by index and reports back later, so the answer is
    // dropped while one is going on; neither lists nor cache change.
    if (_updateBusy) {
        qCDebug(TarvexonAirspaceManagerLog) << "onRestrictionPollFinish: update is busy - returning early";
        _requestBusy = 0;
        emit replyHandled();
        return;
    }
    _updateBusy = 1;

    SkipCounts counts;
    for (const QJsonValue& value : features) {
        const QJsonObject feature = value.toObject();
        const QJsonValue idValue = feature.value(QStringLiteral("id"));
        // Services send ids as texts or as numbers.
        const QString id = idValue.isDouble() ? QString::number(idValue.toDouble(), 'g', 17) : idValue.toString();
        notListed.remove(id);
        if (_airspaceIds.contains(id)) {
            continue;
        }
        _addFeature(feature, id, counts);
    }

    bool removed = false;
    TarvexonAirspaceSettings* settings = airspaceSettings();
    // With loadFromScreen on, zones missing from the answer stay, so those of regions seen earlier
    // add up.
    if (!(settings && settingOn(settings->loadFromScreen()))) {
        // Iterates over a set of its own, so removeItem can erase from _airspaceIds without
        // disturbing the loop.
        for (const QString& id : qAsConst(notListed)) {
            removeItem(id);
            removed = true;
        }
    }

    // A body from the cache is written back with its old region. Labelling it with the requested
    // one would let the overlap test accept it for the wrong place later.
    _saveToCache(body, fromCache ? bodyRegion : requested);
    // Both flags are cleared before the signal and the calls below: _requestPending would
    // otherwise park its region again, and refreshLoD would return at once.
    _requestBusy = 0;
    _updateBusy = 0;

    if (counts.groundHazards > 0) {
        qCDebug(TarvexonAirspaceManagerLog) << "Skipped " << counts.groundHazards << " ground hazards";
    }
    if (counts.upperAirspaces > 0) {
        qCDebug(TarvexonAirspaceManagerLog) << "Skipped " << counts.upperAirspaces << " upper airspaces";
    }
    if (counts.complexPolygons > 0) {
        qCDebug(TarvexonAirspaceManagerLog) << "Skipped " << counts.complexPolygons << " polygons due to high vertex count";
    }
    qCDebug(TarvexonAirspaceManagerLog) << "Polygon count:" << _airspaceIds.count();
    emit replyHandled();

    _requestPending();
    if (removed) {
        // The zoom of -1 stands for the spacing of the last run, so the remaining outlines are
        // thinned afresh for the same view.
        refreshLoD(-1.0, _lastViewport, true);
    }
}

// One id may own several polygons, and all of them go along with their display copies. Circles are
// searched only if no polygon matched, and the first hit ends the search. Returns false if the id
// is in none of these lists.
bool TarvexonAirspaceRestrictionManager::removeItem(QString id)
{
    bool matched = false;
    // Runs from the end so that a removal doesn't shift the records still to be visited.
    for (int i = _polygons.count() - 1; i >= 0; --i) {
        auto* record = qobject_cast<AirspaceRestriction*>(_polygons[i]);
        if (record && record->advisoryID() == id) {
            _polygons.removeAt(i)->deleteLater();
            matched = true;
        }
    }
    for (int i = _dynamicPolygons.count() - 1; i >= 0; --i) {
        auto* record = qobject_cast<AirspaceRestriction*>(_dynamicPolygons[i]);
        if (record && record->advisoryID() == id) {
            _dynamicPolygons.removeAt(i)->deleteLater();
        }
    }
    if (matched) {
        _airspaceIds.remove(id);
        return true;
    }
    for (int i = 0; i < _circles.count(); ++i) {
        auto* record = qobject_cast<AirspaceRestriction*>(_circles[i]);
        if (record && record->advisoryID() == id) {
            _circles.removeAt(i)->deleteLater();
            _airspaceIds.remove(id);
            return true;
        }
    }
    return false;
}

void TarvexonAirspaceRestrictionManager::clearItems()
{
    _polygons.clearAndDeleteContents();
    _dynamicPolygons.clearAndDeleteContents();
    _circles.clearAndDeleteContents();
    // The ids must go with the records, or the next answer would skip these zones as already held.
    _airspaceIds.clear();
    qCDebug(TarvexonAirspaceManagerLog) << "Cleared AirspaceRestrictions.";
}

void TarvexonAirspaceRestrictionManager::_saveToCache(const QByteArray& bytes, const OrvGeoBoundingCube& region)
{
    const QString path = cacheFilePath();
    if (!path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    QFile file(path);
    // On failure the region file is left alone as well, so the label isn't renewed without its
    // body.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(TarvexonAirspaceManagerLog) << "Unable to open file for cache!";
        return;
    }
    file.write(bytes);
    file.close();

    QFile regionFile(QFileInfo(path).dir().filePath(QString::fromLatin1(kCacheRegionFileName)));
    if (regionFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // An invalid region leaves the file empty, which _cachedRegion reads as not recorded; an
        // old label would otherwise stay beside the new body.
        if (region.isValid()) {
            const QJsonObject tag{ { QStringLiteral("n"), region.pointNW.latitude() },
                                   { QStringLiteral("w"), region.pointNW.longitude() },
                                   { QStringLiteral("s"), region.pointSE.latitude() },
                                   { QStringLiteral("e"), region.pointSE.longitude() } };
            regionFile.write(QJsonDocument(tag).toJson(QJsonDocument::Compact));
        }
    }
}

QByteArray TarvexonAirspaceRestrictionManager::_loadFromCache()
{
    QFile file(cacheFilePath());
    if (cacheFilePath().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(TarvexonAirspaceManagerLog) << "Unable to open file for reading cache!";
        // An empty body fails the feature collection test in the caller, which then keeps the
        // zones it holds.
        return QByteArray();
    }
    return file.readAll();
}

OrvGeoBoundingCube TarvexonAirspaceRestrictionManager::_cachedRegion() const
{
    const QString path = cacheFilePath();
    if (path.isEmpty()) {
        return OrvGeoBoundingCube();
    }
    QFile regionFile(QFileInfo(path).dir().filePath(QString::fromLatin1(kCacheRegionFileName)));
    if (!regionFile.open(QIODevice::ReadOnly)) {
        return OrvGeoBoundingCube();
    }
    // Unreadable text gives an empty object and so ends like a missing file, with a default
    // region.
    const QJsonObject tag = QJsonDocument::fromJson(regionFile.readAll()).object();
    if (tag.isEmpty()) {
        return OrvGeoBoundingCube();
    }
    return OrvGeoBoundingCube(QGeoCoordinate(tag.value(QStringLiteral("n")).toDouble(), tag.value(QStringLiteral("w")).toDouble()),
                              QGeoCoordinate(tag.value(QStringLiteral("s")).toDouble(), tag.value(QStringLiteral("e")).toDouble()));
}

// ---- level of detail

void TarvexonAirspaceRestrictionManager::refreshLoD(double zoom, const QGeoRectangle& viewport, bool reset)
{
    if (_polygons.empty()) {
        return;
    }
    auto* first = qobject_cast<AirspacePolygonRestriction*>(_polygons[0]);
    // The first record decides whether a run is worthwhile, which relies on large outlines
    // standing at the front of the list.
    if (!first || first->polygon().size() < kLargePolygon) {
        return;
    }
    if (_updateBusy) {
        qCDebug(TarvexonAirspaceManagerLog) << "refreshLoD: update is busy - returning early";
        return;
    }
    _updateBusy = 1;

    double spacing = 0.0;
    if (zoom == -1.0) {
        // _lastMPerMM is 1.0 until a first run has finished.
        spacing = _lastMPerMM;
    } else if (!(zoom > 0.0)) {
        // The negated test also catches a zoom that is not a number. The flag is released because
        // no run will follow to do it.
        qCWarning(TarvexonAirspaceManagerLog) << "Invalid zoom";
        _updateBusy = 0;
        return;
    } else {
        // The spacing halves with each zoom level and is capped at 500: zoom 9 gives about 749 and
        // is cut to 500, zoom 10 gives about 375, zoom 15 about 11.7.
        spacing = std::min(500.0, 383684.0 / std::pow(2.0, zoom));
    }
    if (!reset && spacing <= 500.0) {
        reset = true;
    }
    if (!reset && spacing == _lastMPerMM) {
        _updateBusy = 0;
        return;
    }
    QGeoRectangle area = viewport;
    if (area.isValid()) {
        // Remembered for calls that bring no valid viewport, such as a refresh before the map
        // reports one again.
        _lastViewport = area;
    } else if (_lastViewport.isValid()) {
        area = _lastViewport;
    } else {
        qCDebug(TarvexonAirspaceManagerLog) << "No valid viewport to use. Returning.";
        _updateBusy = 0;
        return;
    }
    qCDebug(TarvexonAirspaceManagerLog) << "refreshing LoD with zoom" << zoom << "mPerMM:" << spacing << "and viewport"
                                        << area.topLeft() << area.bottomRight();

    // The worker gets copies of the outlines: the lists and records stay the main
    // thread's, which may change them while the run goes on.
    QVector<DynamicPolygonsWorker::Outline> outlines;
    // Record i of one list is expected to pair with record i of the other. The ids are compared as
    // well, and a pair that doesn't match is left out of the run.
    for (int i = 0; i < _polygons.count() && i < _dynamicPolygons.count(); ++i) {
        auto* full = qobject_cast<AirspacePolygonRestriction*>(_polygons[i]);
        if (!full || full->polygon().size() < kLargePolygon) {
            break;
        }
        auto* display = qobject_cast<AirspacePolygonRestriction*>(_dynamicPolygons[i]);
        if (!display || display->advisoryID() != full->advisoryID()) {
            qCWarning(TarvexonAirspaceManagerLog) << "Warning: dynamic polygon not found.";
            continue;
        }
        // The serial identifies the display record when the result returns, since its index may
        // have changed by then.
        outlines.append({ QString::number(display->serial()), full->polygon(), display->polygon() });
    }

    auto* thread = new QThread(this);
    auto* worker = new DynamicPolygonsWorker;
    worker->moveToThread(thread);
    // Lets the destructor delete the worker if the provider goes before the finished handler has
    // run.
    _lodWorker = worker;
    connect(worker, &DynamicPolygonsWorker::polygonsSimplified, this, &TarvexonAirspaceRestrictionManager::_applySimplified);
    connect(thread, &QThread::finished, this, [this, thread, worker, spacing]() {
        // The worker belongs to a thread whose event loop has ended, so a deferred delete
        // would never reach it: it goes here, once its thread has quite finished.
        thread->wait();
        delete worker;
        thread->deleteLater();
        _lodWorker = nullptr;
        _lodRunFinished(spacing);
    });
    connect(worker, &DynamicPolygonsWorker::workCompleted, thread, &QThread::quit);
    // The worker already belongs to the new thread, so this call is queued and waits until start
    // brings up its event loop. _lastMPerMM still holds the spacing of the previous run here.
    QMetaObject::invokeMethod(worker, "simplifyPolygons", Qt::AutoConnection,
                              Q_ARG(QVector<DynamicPolygonsWorker::Outline>, outlines), Q_ARG(double, spacing),
                              Q_ARG(double, _lastMPerMM), Q_ARG(QGeoRectangle, area), Q_ARG(bool, reset));
    thread->start(QThread::InheritPriority);
}

void TarvexonAirspaceRestrictionManager::_lodRunFinished(double spacing)
{
    // Released before lodFinished, so a slot on that signal can start the next run. The spacing is
    // recorded only now, when the run has ended.
    _updateBusy = 0;
    _lastMPerMM = spacing;
    qCDebug(TarvexonAirspaceManagerLog) << "RefreshLoD thread finished and thread memory freed.";
    emit lodFinished();
}

void TarvexonAirspaceRestrictionManager::_applySimplified(const PolyMap& map)
{
    bool changed = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        for (QObject* object : _dynamicPolygons) {
            auto* display = qobject_cast<AirspacePolygonRestriction*>(object);
            // A record removed during the run is simply not found, and its result is ignored.
            if (display && QString::number(display->serial()) == it.key()) {
                display->setPolygon(it.value());
                changed = true;
                break;
            }
        }
    }
    if (changed) {
        qCDebug(TarvexonAirspaceManagerLog) << "RefreshLoD: front-end facing data was changed!";
    }
}
