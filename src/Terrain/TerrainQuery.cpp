/*
 * Passes terrain height requests on to TerrainTileManager and brings its answers back as Qt
 * signals. TerrainQueryInterface is the meeting point: it hands itself to the manager with the
 * request, and its signal operations turn the answer into signals. The coordinate and path queries
 * each own one such interface and re-emit its signal, while the polyline query drives one path
 * query segment by segment and collects the results. A query built with deleteAfterResult
 * schedules its own deletion after its answer, so it must be created with new.
 */
#include "TerrainQuery.h"

#include "TerrainTileManager.h"

ORV_LOGGING_CATEGORY(TerrainQueryLog, "TerrainQueryLog")
ORV_LOGGING_CATEGORY(TerrainQueryVerboseLog, "TerrainQueryVerboseLog")

namespace {

struct MetaTypes
{
    MetaTypes()
    {
        // Registered under this spelled-out name so that a lookup by exactly this text finds the
        // type.
        qRegisterMetaType<QList<QList<double>>>("QList<QList<double> >");
        qRegisterMetaType<QList<TerrainPolyPathQuery::PathHeightInfo_t>>();
    }
};

} // namespace

TerrainQueryInterface::TerrainQueryInterface(QObject* parent)
    : QObject(parent)
{
    // The function-local static registers the types when the first query object is made and not
    // again for later ones.
    static MetaTypes metaTypes;
}

void TerrainQueryInterface::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates, Terrain::Resolution resolution)
{
    // An empty list stops here, and no answer signal follows.
    if (coordinates.isEmpty()) {
        return;
    }
    // The manager gets this object as the receiver of its answer, which comes back through
    // signalCoordinateHeights.
    TerrainTileManager::instance()->addCoordinateQuery(this, coordinates, resolution);
}

void TerrainQueryInterface::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                               Terrain::Resolution resolution)
{
    TerrainTileManager::instance()->addPathQuery(this, fromCoord, toCoord, resolution);
}

void TerrainQueryInterface::requestCarpetHeights(const QGeoCoordinate&, const QGeoCoordinate&, bool)
{
    // Nothing is sent to the manager and carpetHeightsReceived is not emitted, so a caller must
    // not wait for an answer.
    qCritical() << "Carpet queries are currently not supported";
}

void TerrainQueryInterface::signalCoordinateHeights(bool success, QList<double> heights)
{
    emit coordinateHeightsReceived(success, heights);
}

void TerrainQueryInterface::signalPathHeights(bool success, double distanceBetween, const QList<double>& heights)
{
    emit pathHeightsReceived(success, distanceBetween, heights);
}

void TerrainQueryInterface::signalCarpetHeights(bool success, double minHeight, double maxHeight,
                                                const QList<QList<double>>& carpet)
{
    emit carpetHeightsReceived(success, minHeight, maxHeight, carpet);
}

// ---- coordinates

TerrainAtCoordinateQuery::TerrainAtCoordinateQuery(bool deleteAfterResult)
    : _deleteAfterResult(deleteAfterResult)
{
    // The lambda's own copy of heights supplies the non-const reference that signalTerrainData
    // asks for.
    connect(&_queryInterface, &TerrainQueryInterface::coordinateHeightsReceived, this,
            [this](bool success, QList<double> heights) { signalTerrainData(success, heights); });
}

void TerrainAtCoordinateQuery::requestData(const QList<QGeoCoordinate>& coordinates, Terrain::Resolution resolution)
{
    if (coordinates.isEmpty()) {
        qWarning() << "TerrainAtCoordinateQuery::requestData called with no coordinates";
        return;
    }
    _queryInterface.requestCoordinateHeights(coordinates, resolution);
}

bool TerrainAtCoordinateQuery::getAltitudeForCoordinate(const QGeoCoordinate& coordinate, double& altitude, bool& error,
                                                        Terrain::Resolution resolution)
{
    // This lookup bypasses the signals: the return value and the error flag tell the outcome at
    // once.
    return TerrainTileManager::instance()->getAltitudeForCoordinate(coordinate, altitude, error, resolution);
}

bool TerrainAtCoordinateQuery::getAltitudesForCoordinates(const QList<QGeoCoordinate>& coordinates, QList<double>& altitudes,
                                                          bool& error, Terrain::Resolution resolution)
{
    return TerrainTileManager::instance()->getAltitudesForCoordinates(coordinates, altitudes, error, resolution);
}

void TerrainAtCoordinateQuery::signalTerrainData(bool success, QList<double>& heights)
{
    emit terrainDataReceived(success, heights);
    if (_deleteAfterResult) {
        // deleteLater rather than delete, because this can run inside a signal of the member
        // _queryInterface, which would then be destroyed while its code is still on the stack.
        deleteLater();
    }
}

// ---- straight path

TerrainPathQuery::TerrainPathQuery(bool deleteAfterResult)
    : _deleteAfterResult(deleteAfterResult)
{
    connect(&_queryInterface, &TerrainQueryInterface::pathHeightsReceived, this, &TerrainPathQuery::_pathHeights);
}

void TerrainPathQuery::requestData(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                   Terrain::Resolution resolution)
{
    _queryInterface.requestPathHeights(fromCoord, toCoord, resolution);
}

bool TerrainPathQuery::getAltitudesForPath(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord,
                                           QList<double>& altitudes, double& distanceBetween, bool& error,
                                           Terrain::Resolution resolution)
{
    return TerrainTileManager::instance()->getAltitudesForPath(fromCoord, toCoord, altitudes, distanceBetween, error,
                                                               resolution);
}

void TerrainPathQuery::_pathHeights(bool success, double distanceBetween, const QList<double>& heights)
{
    // The by-value parameter distanceBetween provides the lvalue for the signal's reference
    // parameter and lives just until this method returns.
    emit terrainDataReceived(success, distanceBetween, heights);
    if (_deleteAfterResult) {
        deleteLater();
    }
}

// ---- polyline

TerrainPolyPathQuery::TerrainPolyPathQuery(bool deleteAfterResult)
    : _deleteAfterResult(deleteAfterResult)
    , _pathQuery(false)
{
    // The inner path query is a member built with false: it serves one segment after another and
    // must not schedule its own deletion.
    connect(&_pathQuery, &TerrainPathQuery::terrainDataReceived, this, &TerrainPolyPathQuery::_terrainDataReceived);
}

void TerrainPolyPathQuery::requestData(const QList<QVariant>& coordinates)
{
    QList<QGeoCoordinate> list;
    list.reserve(coordinates.count());
    for (const QVariant& value : coordinates) {
        // A value that is no coordinate becomes an invalid one instead of being dropped, so the
        // indices still match the caller's list.
        list.append(value.canConvert<QGeoCoordinate>() ? value.value<QGeoCoordinate>() : QGeoCoordinate());
    }
    requestData(list);
}

void TerrainPolyPathQuery::requestData(const QList<QGeoCoordinate>& coordinates)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::requestData count" << coordinates.count();
    // List, results and index are set before the first segment is requested, so an answer arriving
    // inside that call finds them ready.
    _rgCoordinates = coordinates;
    _rgPathHeightInfo.clear();
    _curIndex = 0;
    // The failure is queued, so requestData returns before the signal goes out and the caller can
    // still connect afterwards. The queued call is dropped if this object is destroyed first.
    if (coordinates.count() < 2) {
        // Fewer than two vertices have no segment to ask for.
        QMetaObject::invokeMethod(this, [this]() { _fail(); }, Qt::QueuedConnection);
        return;
    }
    _pathQuery.requestData(_rgCoordinates[0], _rgCoordinates[1], Terrain::DefaultZoom);
}

// Ends the whole polyline: segments already collected are thrown away, so receivers get false with
// an empty list.
void TerrainPolyPathQuery::_fail()
{
    _rgPathHeightInfo.clear();
    emit terrainDataReceived(false, _rgPathHeightInfo);
    if (_deleteAfterResult) {
        deleteLater();
    }
}

// Takes the answer for the segment that starts at vertex _curIndex, then asks for the following
// one or finishes. The results stay in segment order because the next request goes out after the
// current answer is stored.
void TerrainPolyPathQuery::_terrainDataReceived(bool success, double distanceBetween, const QList<double>& heights)
{
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived success:_curIndex" << success << _curIndex;
    if (!success) {
        _fail();
        return;
    }
    PathHeightInfo_t info;
    info.distanceBetween = distanceBetween;
    info.heights = heights;
    _rgPathHeightInfo.append(info);
    _curIndex++;
    // With 3 vertices, the first answer raises _curIndex to 1, which is below 2, so the segment
    // from vertex 1 to 2 is requested; the second raises it to 2, and the two results are emitted.
    if (_curIndex < _rgCoordinates.count() - 1) {
        _pathQuery.requestData(_rgCoordinates[_curIndex], _rgCoordinates[_curIndex + 1], Terrain::DefaultZoom);
        return;
    }
    qCDebug(TerrainQueryLog) << "TerrainPolyPathQuery::_terrainDataReceived complete";
    emit terrainDataReceived(true, _rgPathHeightInfo);
    if (_deleteAfterResult) {
        deleteLater();
    }
}
