// Tile-set operations of the cache worker: create, read, totals, download lists and
// states, delete, rename and reset. Worker thread only.
#include "OrvTileCacheWorker.h"

#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtPositioning/QGeoPolygon>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// Shared by both failing ends of _resetCacheDatabase, the table drops that do not commit and the
// VACUUM or schema creation that fails, so the user reads the same advice in either case.
const QString kResetError = QStringLiteral(
    "Error during database reset, please manually clear your cache for SKL and restart before proceeding");

} // namespace

// Turns each TileSets row into an OrvCachedTileSet, the default set first and the others by name.
// The columns are read by name, so the SELECT * does not tie this code to the order of columns in
// the table.
void OrvCacheWorker::_getTileSets(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* fetch = qobject_cast<OrvFetchTileSetTask*>(task);
    if (!fetch) {
        qCWarning(OrvTileCacheLog) << "_getTileSets" << "Cast to OrvFetchTileSetTask failed";
        return;
    }
    QList<OrvCachedTileSet*> sets;
    QSqlQuery query(*_db);
    if (!query.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
        fetch->setError(QStringLiteral("Error fetching tile sets"));
    } else {
        UrlFactory* factory = getOrvMapEngine()->urlFactory();
        QThread* mainThread = QCoreApplication::instance()->thread();
        while (query.next()) {
            auto* set = new OrvCachedTileSet(query.value(QStringLiteral("name")).toString());
            set->setId(query.value(QStringLiteral("setID")).toULongLong());
            set->setMapTypeStr(query.value(QStringLiteral("typeStr")).toString());
            set->setTopLeft(QGeoCoordinate(query.value(QStringLiteral("topleftLat")).toDouble(),
                                           query.value(QStringLiteral("topleftLon")).toDouble()));
            set->setTopRight(QGeoCoordinate(query.value(QStringLiteral("topRightLat")).toDouble(),
                                            query.value(QStringLiteral("topRightLon")).toDouble()));
            set->setBottomLeft(QGeoCoordinate(query.value(QStringLiteral("bottomLeftLat")).toDouble(),
                                              query.value(QStringLiteral("bottomLeftLon")).toDouble()));
            set->setBottomRight(QGeoCoordinate(query.value(QStringLiteral("bottomRightLat")).toDouble(),
                                               query.value(QStringLiteral("bottomRightLon")).toDouble()));
            set->setMinZoom(query.value(QStringLiteral("minZoom")).toInt());
            set->setMaxZoom(query.value(QStringLiteral("maxZoom")).toInt());
            // The row stores the numeric map id that _createTileSet got from getIdFromType. It is
            // mapped back here to the provider and view type the set works with.
            const TileSource type = factory->getTypeFromId(query.value(QStringLiteral("type")).toInt());
            set->setProvider(type.providerName);
            set->setViewType(type.viewType);
            // Must be set before _updateSetTotals runs: for a set that is not the default one,
            // that method takes the expected tile count from the object and not from the database.
            set->setTotalTileCount(query.value(QStringLiteral("numTiles")).toUInt());
            set->setDefaultSet(query.value(QStringLiteral("defaultSet")).toInt() != 0);
            set->setCreationDate(QDateTime::fromSecsSinceEpoch(query.value(QStringLiteral("date")).toLongLong(), Qt::UTC));
            set->setUid(query.value(QStringLiteral("uid")).toString());
            set->setPairedUid(query.value(QStringLiteral("pairedUid")).toString());
            // Qt lets an object be pushed to another thread only from the thread it lives in, so
            // the move has to happen here in the worker and cannot be left to the receiver.
            set->moveToThread(mainThread);
            sets.append(set);
        }
    }
    // Their totals before they go: once handed over the sets belong to the main thread,
    // which may delete them while this thread would still be counting.
    for (OrvCachedTileSet* set : qAsConst(sets)) {
        _updateSetTotals(set);
    }
    // Also reached after a failed query, in which case the error has been set and the list handed
    // over is empty.
    fetch->setTileSetsFetched(sets);
}

// Fills the saved and expected counts and sizes of one set. The default set takes them from the
// worker's cache-wide counters. Other sets take them from _setTotalsCache, or from a count over
// their linked tiles that is then kept there. Whatever changes a set's links or tile count has to
// drop its cache entry, or the old numbers stay on show.
void OrvCacheWorker::_updateSetTotals(OrvCachedTileSet* set)
{
    if (_stop) {
        return;
    }
    bool isDefault;
    qint64 setID;
    {
        // _setMutex guards the set's fields and is held just long enough to copy two values out,
        // so the database work below runs without it.
        QMutexLocker lock(&_setMutex);
        isDefault = set->defaultSet();
        setID = static_cast<qint64>(set->setID());
    }
    if (isDefault) {
        // The default set shows the whole cache as saved and its own share as its total.
        // Its counters are filled here as well: the totals signal reaches the manager
        // before the set does, so the manager has no default set yet to copy them into.
        _updateTotals();
        // Stop may have been requested while the totals were computed, so the flag is looked at
        // again before the set is written.
        if (_stop) {
            return;
        }
        QMutexLocker lock(&_setMutex);
        set->setSavedTileSize(_totalSize);
        set->setSavedTileCount(_totalCount);
        set->setTotalTileCount(_defaultCount);
        set->setTotalTileSize(_defaultSize);
        set->setProcessing(false);
        return;
    }
    SetTotalsCacheEntry entry;
    const auto hit = _setTotalsCache.constFind(setID);
    if (hit != _setTotalsCache.constEnd()) {
        qCDebug(OrvTileCacheLog) << "cache hit for" << set->name();
        entry = hit.value();
    } else {
        QSqlQuery query(*_db);
        // COUNT and SUM run over the tiles linked to this set through SetTiles. For a set with no
        // saved tiles SUM gives NULL, which toULongLong turns into 0.
        query.prepare(QStringLiteral("SELECT COUNT(size), SUM(size) FROM Tiles A INNER JOIN SetTiles B "
                                     "ON A.tileID = B.tileID WHERE B.setID = ?"));
        query.addBindValue(setID);
        if (query.exec() && query.next()) {
            entry.savedCount = query.value(0).toUInt();
            entry.savedSize = query.value(1).toULongLong();
        }
        // This lock ends with the branch, before the one further down is taken, so the mutex is
        // not locked twice by the same thread.
        QMutexLocker lock(&_setMutex);
        entry.totalCount = set->totalTileCount();
        const quint64 average = getOrvMapEngine()->urlFactory()->averageSizeForType(set->tileSource());
        // A complete set needs no estimate: its size is what is saved. Otherwise the size is a
        // per-tile size times the expected count. With 20 tiles of 200000 bytes saved out of 100,
        // a tile is taken as 10000 bytes and the set as 1000000. With 10 or fewer saved, the
        // sample is too small and the average for the map type is used; the same test keeps the
        // division away from a count of 0.
        if (entry.savedCount >= entry.totalCount) {
            entry.totalSize = entry.savedSize;
        } else {
            const quint64 perTile
                = (entry.savedSize != 0 && entry.savedCount > 10) ? entry.savedSize / entry.savedCount : average;
            entry.totalSize = perTile * entry.totalCount;
        }
        qCDebug(OrvTileCacheLog) << "Set" << setID << "Totals:" << entry.savedCount << entry.savedSize
                                 << "Expected: " << entry.totalCount << entry.totalSize;
        _setTotalsCache.insert(setID, entry);
    }
    QMutexLocker lock(&_setMutex);
    set->setSavedTileCount(entry.savedCount);
    set->setSavedTileSize(entry.savedSize);
    set->setTotalTileCount(entry.totalCount);
    set->setTotalTileSize(entry.totalSize);
    set->setProcessing(false);
}

// Tells whether a tile counts as part of a set's area, both when a set is created and when a saved
// tile is linked to other sets. A tile spans from its own x and y to those of the next tile, and y
// grows southwards, so y + 1 gives the southern edge.
bool OrvCacheWorker::_doesTileIntersectRegion(const QGeoPolygon& polygon, int x, int y, int z,
                                              const TileSource& source) const
{
    const OrvMapEngine* engine = getOrvMapEngine();
    const double west = engine->tileX2long(x, z, source);
    const double east = engine->tileX2long(x + 1, z, source);
    const double north = engine->tileY2lat(y, z, source);
    const double south = engine->tileY2lat(y + 1, z, source);
    const QGeoCoordinate corners[4] = { { north, west }, { north, east }, { south, east }, { south, west } };
    // Finds tiles with at least one corner inside the polygon, which covers the tiles within it
    // and many along its border.
    for (const QGeoCoordinate& corner : corners) {
        if (polygon.contains(corner)) {
            return true;
        }
    }
    // Needed for an area smaller than a tile: a field lying wholly inside one low-zoom tile
    // contains none of that tile's corners, but its own vertices fall within the tile's edges.
    for (const QGeoCoordinate& vertex : polygon.path()) {
        if (vertex.latitude() >= south && vertex.latitude() <= north && vertex.longitude() >= west
            && vertex.longitude() <= east) {
            return true;
        }
    }
    return false;
}

// Stores a new set, then walks every tile of its area zoom by zoom. A tile already in the cache is
// linked to the set, and any other is queued in TilesDownload as Pending. The set row, links and
// queue go into one transaction, so a rollback leaves no half-built set behind.
void OrvCacheWorker::_createTileSet(OrvMapTask* task)
{
    if (_stop) {
        return;
    }
    auto* create = qobject_cast<OrvCreateTileSetTask*>(task);
    if (!create) {
        qCWarning(OrvTileCacheLog) << "_createTileSet" << "Cast to OrvCreateTileSetTask failed";
        return;
    }
    if (!_valid) {
        create->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    // Tiles and states still waiting in the batches decide what is linked and queued.
    _saveTileBatch();
    _updateTileDownloadStateBatch();
    OrvCachedTileSet* set = create->tileSet();
    const TileSource source = set->tileSource();
    const int mapId = UrlFactory::getIdFromType(source);
    // Opened after the batches are flushed, because _saveTileBatch works in a transaction of its
    // own and SQLite does not nest them. It also spares a commit for each of what may be many
    // thousands of inserts.
    _db->transaction();
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, topRightLat, topRightLon, "
                                 "bottomLeftLat, bottomLeftLon, bottomRightLat, bottomRightLon, minZoom, maxZoom, type, "
                                 "numTiles, date, uid, pairedUid) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(set->name());
    query.addBindValue(set->mapTypeStr());
    query.addBindValue(set->topLeft().latitude());
    query.addBindValue(set->topLeft().longitude());
    query.addBindValue(set->topRight().latitude());
    query.addBindValue(set->topRight().longitude());
    query.addBindValue(set->bottomLeft().latitude());
    query.addBindValue(set->bottomLeft().longitude());
    query.addBindValue(set->bottomRight().latitude());
    query.addBindValue(set->bottomRight().longitude());
    query.addBindValue(set->minZoom());
    query.addBindValue(set->maxZoom());
    query.addBindValue(mapId);
    query.addBindValue(set->totalTileCount());
    query.addBindValue(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
    query.addBindValue(set->uid());
    query.addBindValue(set->pairedUid());
    if (!query.exec()) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (add tileSet into TileSets):" << query.lastError().text();
        _db->rollback();
        // The requester would otherwise wait for a set that never comes.
        create->setError(QStringLiteral("Error saving tile set"));
        return;
    }
    const quint64 setID = query.lastInsertId().toULongLong();
    // _updateSetTotals looks the linked tiles up by this id at the end, so the object must carry
    // it by then.
    set->setId(setID);

    const QGeoRectangle box = set->getEquatorAlignedBoundingRegion();
    const QGeoPolygon polygon = set->getOriginalPolygon();
    const bool elevation = set->isElevation();
    OrvMapEngine* engine = getOrvMapEngine();
    quint32 count = 0;
    QSqlQuery link(*_db);
    // NOT EXISTS keeps a tile and set pair from being stored twice, whatever constraints the table
    // has; hence tileID and setID are each bound twice. A double link would count the tile twice
    // in the totals. It would also give 4 joined rows where _deleteTileSet looks for 1, so the
    // tile would outlive its set.
    link.prepare(QStringLiteral("INSERT OR IGNORE INTO SetTiles(tileID, setID) SELECT ?, ? WHERE NOT EXISTS "
                                "(SELECT 1 FROM SetTiles WHERE tileID = ? AND setID = ?)"));
    QSqlQuery queue(*_db);
    // A hash that another set has already queued is ignored here, without an error. The tile still
    // counts for this set, and _linkToCoveringSets links it once that other download is saved.
    queue.prepare(QStringLiteral("INSERT OR IGNORE INTO TilesDownload(setID, hash, type, x, y, z, state) "
                                 "VALUES(?, ?, ?, ?, ?, ?, ?)"));
    for (int z = set->minZoom(); z <= set->maxZoom(); ++z) {
        const OrvTileSet range = engine->getTileCount(z, box.topLeft().longitude(), box.topLeft().latitude(),
                                                      box.bottomRight().longitude(), box.bottomRight().latitude(), source);
        for (int x = range.tileX0; x <= range.tileX1; ++x) {
            for (int y = range.tileY0; y <= range.tileY1; ++y) {
                // Looked at for each tile because a large area can keep these loops busy for long.
                // The rollback also takes back the TileSets row inserted above.
                if (_stop) {
                    _db->rollback();
                    return;
                }
                // Elevation sets take the whole bounding box, while other maps keep just the tiles
                // that meet the polygon. _linkToCoveringSets makes the same distinction, and the
                // two have to stay in step or tiles get linked to sets that do not count them.
                if (!elevation && !_doesTileIntersectRegion(polygon, x, y, z, source)) {
                    continue;
                }
                // Counts cached and queued tiles alike, since the total describes the whole area
                // and not what is left to download.
                ++count;
                const QString hash = OrvMapEngine::getTileHash(source, x, y, z);
                const quint64 tileID = _findTile(hash);
                if (tileID) {
                    link.addBindValue(tileID);
                    link.addBindValue(setID);
                    link.addBindValue(tileID);
                    link.addBindValue(setID);
                    if (!link.exec()) {
                        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (add tile into SetTiles):"
                                                   << link.lastError().text();
                    }
                    continue;
                }
                queue.addBindValue(setID);
                queue.addBindValue(hash);
                queue.addBindValue(mapId);
                queue.addBindValue(x);
                queue.addBindValue(y);
                queue.addBindValue(z);
                queue.addBindValue(static_cast<int>(TileDownloadState::Pending));
                if (!queue.exec()) {
                    qCWarning(OrvTileCacheLog) << "Map Cache SQL error (add tile into TilesDownload):"
                                               << queue.lastError().text();
                    create->setError(QStringLiteral("Error creating tile set download list"));
                    _db->rollback();
                    return;
                }
            }
        }
    }
    // The stored count is the enumerated one, not the estimate the set was made with.
    QSqlQuery update(*_db);
    update.prepare(QStringLiteral("UPDATE TileSets SET numTiles = ? WHERE setID = ?"));
    update.addBindValue(count);
    update.addBindValue(setID);
    update.exec();
    // Has to come before _updateSetTotals, which reads this count from the set and stores it in
    // the totals cache.
    set->setTotalTileCount(count);
    _db->commit();
    _updateSetTotals(set);
    create->setTileSetSaved();
}

// Hands out the next portion of a set's pending tiles, at most count() of them, along with the
// number of failed ones. When asked to, it first makes all rows of the set pending again, or marks
// the rows it hands out as in progress.
void OrvCacheWorker::_getTileDownloadList(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* list = qobject_cast<OrvGetTileDownloadListTask*>(task);
    if (!list) {
        qCWarning(OrvTileCacheLog) << "_getTileDownloadList" << "Cast to OrvGetTileDownloadListTask failed";
        return;
    }
    // The outcomes recorded so far, queued or batched, come first.
    _drainTileDownloadStates();
    _updateTileDownloadStateBatch();
    // Every row of the set is reset, whether it failed or was handed out and not finished. The
    // recorded outcomes must be written before this: a Failed one written later would undo the
    // reset of its row, and that tile would miss the retry.
    if (list->resetToPending()) {
        QSqlQuery reset(*_db);
        reset.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ?"));
        reset.addBindValue(static_cast<int>(TileDownloadState::Pending));
        reset.addBindValue(list->setID());
        reset.exec();
    }

    // Covers the whole set and not just the portion fetched below. It runs after the reset, so a
    // successful reset brings it to 0.
    QSqlQuery failed(*_db);
    failed.prepare(QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = ? AND state = ?"));
    failed.addBindValue(list->setID());
    failed.addBindValue(static_cast<int>(TileDownloadState::Failed));
    const quint32 failedCount = (failed.exec() && failed.next()) ? failed.value(0).toUInt() : 0;

    QSqlQuery query(*_db);
    // Rows marked InProgress no longer match, which is how repeated requests move forward. With
    // 250 pending tiles, a count of 100 and marking on, the requests return 100, 100, 50 and then
    // 0 tiles. Without marking, the next request can return the same rows.
    query.prepare(QStringLiteral("SELECT hash, type, x, y, z FROM TilesDownload WHERE setID = ? AND state = ? LIMIT ?"));
    query.addBindValue(list->setID());
    query.addBindValue(static_cast<int>(TileDownloadState::Pending));
    query.addBindValue(list->count());
    if (!query.exec()) {
        return;
    }
    if (!query.isActive() || !query.isSelect()) {
        qCWarning(OrvTileCacheLog) << "Map Cache SQL error (select TilesDownload):" << query.lastError().text();
        return;
    }
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    QList<OrvTile> tiles;
    _db->transaction();
    QSqlQuery mark(*_db);
    mark.prepare(QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
    while (query.next()) {
        if (_stop) {
            // The rollback makes the rows marked so far Pending again. Nobody receives this list,
            // so rows left InProgress would be skipped by later requests until a reset.
            _db->rollback();
            return;
        }
        OrvTile tile;
        tile.hash = query.value(0).toString();
        tile.type = factory->getTypeFromId(query.value(1).toInt());
        tile.x = query.value(2).toInt();
        tile.y = query.value(3).toInt();
        tile.z = query.value(4).toInt();
        tile.setID = list->setID();
        tiles.append(tile);
        if (list->markInProgress()) {
            mark.addBindValue(static_cast<int>(TileDownloadState::InProgress));
            mark.addBindValue(list->setID());
            mark.addBindValue(tile.hash);
            if (!mark.exec()) {
                qCWarning(OrvTileCacheLog) << "Failed to update tile download state:" << mark.lastError().text();
            }
        }
    }
    _db->commit();
    // Sent ahead of the tiles, so a receiver already knows the failures when the list arrives. An
    // empty list is sent too and shows that nothing is pending.
    emit list->failedTileCount(failedCount);
    emit list->tileListFetched(tiles);
}

// Does not touch the database at once: the task itself waits in _stateBatch until the batch is
// written. Until then TilesDownload lags behind, which is why the methods that depend on its rows
// flush the batch first.
void OrvCacheWorker::_updateTileDownloadState(OrvMapTask* task)
{
    auto* update = qobject_cast<OrvUpdateTileDownloadStateTask*>(task);
    if (!update || !_valid) {
        if (!update) {
            qCWarning(OrvTileCacheLog) << "_updateTileDownloadState" << "Cast to OrvUpdateTileDownloadStateTask failed";
        } else {
            _testTask(task);
        }
        task->deleteLater();
        return;
    }
    _noteBatched();
    // From here on the batch is in charge of the task. It is released in _writeTileDownloadStates
    // once applied, or in _resetCacheDatabase if the batch is dropped, so it must not be deleted
    // here.
    _stateBatch.append(update);
    if (_stateBatch.size() >= kBatchSize) {
        _saveTileBatch();
    }
}

// Inside the transaction of _saveTileBatch, after the tiles.
void OrvCacheWorker::_writeTileDownloadStates()
{
    if (_stateBatch.isEmpty()) {
        return;
    }
    qCDebug(OrvTileCacheLog) << "Updating" << _stateBatch.size() << "tiles in database";
    for (OrvUpdateTileDownloadStateTask* task : qAsConst(_stateBatch)) {
        // A hash of "*" addresses every row of the set. Done deletes rows instead of updating
        // them, because TilesDownload is a list of work still open; any other state is written
        // into the row.
        const bool all = task->hash() == QLatin1String("*");
        // The next free placeholder. For Done, setID goes to 0 and the hash to 1; for other states
        // the state takes 0, which moves setID to 1 and the hash to 2.
        int next = 0;
        QSqlQuery* statement = nullptr;
        if (task->state() == TileDownloadState::Done) {
            statement = &_statement(all ? QStringLiteral("DELETE FROM TilesDownload WHERE setID = ?")
                                        : QStringLiteral("DELETE FROM TilesDownload WHERE setID = ? AND hash = ?"));
        } else {
            statement = &_statement(all ? QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ?")
                                        : QStringLiteral("UPDATE TilesDownload SET state = ? WHERE setID = ? AND hash = ?"));
            statement->bindValue(next++, task->state());
        }
        QSqlQuery& query = *statement;
        query.bindValue(next++, task->setID());
        if (!all) {
            query.bindValue(next, task->hash());
        }
        // A failed statement is logged and the loop goes on, so one bad update does not hold back
        // the rest. Its task is released like the others.
        if (!query.exec()) {
            qCWarning(OrvTileCacheLog) << "Failed:" << query.lastError().text();
        }
        task->deleteLater();
    }
    _stateBatch.clear();
}

// Runs the deletion below for the ids in the task, then recounts the cache-wide totals, which
// change when tiles go.
void OrvCacheWorker::_deleteTileSet(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* remove = qobject_cast<OrvDeleteTileSetTask*>(task);
    if (!remove) {
        qCWarning(OrvTileCacheLog) << "_deleteTileSet" << "Cast to OrvDeleteTileSetTask failed";
        return;
    }
    _deleteTileSet(remove->setIDs());
    emit remove->tileSetDeleted(remove->setIDs());
    _updateTotals();
}

// Deletes the sets with their links, their download rows and the tiles no other set uses. All ids
// share one transaction: an SQL error or a stop on any of them restores them all.
void OrvCacheWorker::_deleteTileSet(const QSet<quint64>& setIDs)
{
    if (setIDs.isEmpty()) {
        return;
    }
    // Tiles waiting to be saved for these sets must not land after them.
    _saveTileBatch();
    _updateTileDownloadStateBatch();
    try {
        _db->transaction();
        QSqlQuery tiles(*_db);
        // Picks the tiles of the set that have a single link in all. A tile linked to sets 3 and 5
        // gives two joined rows when set 3 is deleted, so it stays. If set 5 is deleted in the
        // same run, the link to 3 is already gone, the count is 1 and the tile goes.
        tiles.prepare(QStringLiteral("DELETE FROM Tiles WHERE tileID IN (SELECT A.tileID FROM SetTiles A JOIN SetTiles B "
                                     "ON A.tileID = B.tileID WHERE B.setID = ? GROUP BY A.tileID "
                                     "HAVING COUNT(A.tileID) = 1)"));
        QSqlQuery downloads(*_db);
        downloads.prepare(QStringLiteral("DELETE FROM TilesDownload WHERE setID = ?"));
        QSqlQuery sets(*_db);
        sets.prepare(QStringLiteral("DELETE FROM TileSets WHERE setID = ?"));
        QSqlQuery links(*_db);
        links.prepare(QStringLiteral("DELETE FROM SetTiles WHERE setID = ?"));
        for (const quint64 setID : setIDs) {
            if (_stop) {
                _db->rollback();
                return;
            }
            // The order matters: the tile query finds its tiles through SetTiles, so the links
            // must be deleted last. With the links gone first it would match nothing, and the
            // tiles would stay behind without a set.
            for (QSqlQuery* query : { &tiles, &downloads, &sets, &links }) {
                query->addBindValue(setID);
                if (!query->exec()) {
                    // Leaves both loops at once for the handler below, which rolls back and
                    // returns before the totals cache is touched.
                    throw std::runtime_error(query->lastError().text().toStdString());
                }
            }
        }
        _db->commit();
    } catch (const std::exception& e) {
        _db->rollback();
        qCWarning(OrvTileCacheLog) << "Error during tile set deletion:" << e.what();
        return;
    }
    // Dropping the entries of the deleted sets is enough. Tiles shared with other sets were kept,
    // so the counts cached for those sets still hold.
    for (const quint64 setID : setIDs) {
        _setTotalsCache.remove(static_cast<qint64>(setID));
    }
}

// Changes just the TileSets row. Links, download rows and cached totals refer to a set by its id,
// so a new name does not affect them.
void OrvCacheWorker::_renameTileSet(OrvMapTask* task)
{
    if (!_testTask(task)) {
        return;
    }
    auto* rename = qobject_cast<OrvRenameTileSetTask*>(task);
    if (!rename) {
        qCWarning(OrvTileCacheLog) << "_renameTileSet" << "Cast to OrvRenameTileSetTask failed";
        return;
    }
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("UPDATE TileSets SET name = ? WHERE setID = ?"));
    query.addBindValue(rename->newName());
    query.addBindValue(rename->setID());
    if (!query.exec()) {
        rename->setError(QStringLiteral("Error renaming tile set"));
    }
}

// Drops all four tables, compacts the file and builds the schema again. What the worker remembers
// about the old tables has to go as well: prepared statements, waiting batches, cached totals and
// the default set id.
void OrvCacheWorker::_resetCacheDatabase(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* reset = qobject_cast<OrvResetTask*>(task);
    if (!reset) {
        qCWarning(OrvTileCacheLog) << "_resetCacheDatabase" << "Cast to OrvResetTask failed";
        return;
    }
    // The tables go: so do the statements prepared on them.
    _statements.clear();
    // Waiting saves and states belong to what is dropped.
    for (OrvSaveTileTask* save : qAsConst(_saveBatch)) {
        save->deleteLater();
    }
    _saveBatch.clear();
    for (OrvUpdateTileDownloadStateTask* state : qAsConst(_stateBatch)) {
        state->deleteLater();
    }
    _stateBatch.clear();

    _db->transaction();
    QSqlQuery query(*_db);
    for (const char* table : { "Tiles", "TileSets", "SetTiles", "TilesDownload" }) {
        query.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    }
    // On failure it returns before the cached totals and the default set id are reset, since the
    // drops they would answer to have not been committed.
    if (!_db->commit()) {
        qCCritical(OrvTileCacheLog) << "Error committing table drops:" << _db->lastError();
        reset->setError(kResetError);
        return;
    }
    _setTotalsCache.clear();
    _defaultSet = kDefaultTileSet;
    qCDebug(OrvTileCacheLog) << "Vacuuming database to reclaim space...";
    // SQLite refuses VACUUM inside a transaction, so it has to wait for the commit above. Dropping
    // tables alone leaves their pages in the file as free space.
    const bool vacuumed = query.exec(QStringLiteral("VACUUM"));
    if (!vacuumed) {
        qCCritical(OrvTileCacheLog) << "Error during VACUUM:" << query.lastError().text();
    } else {
        qCDebug(OrvTileCacheLog) << "Vacuum completed successfully.";
    }
    // The schema comes back even when VACUUM failed: the cache stays usable (and the
    // list can be read again), only its file keeps its size until the next reset.
    _valid = _createDB(*_db, true);
    if (!_valid) {
        // A failed creation removed the file: start from a new one.
        _disconnectDB();
        // The && keeps _createDB from running on a connection that did not open.
        _valid = _connectDB() && _createDB(*_db, true);
    }
    // The two signals are independent. A failed VACUUM with a working schema gives both the error
    // and the completion, while a database that could not be built again gives the error alone.
    if (!vacuumed || !_valid) {
        reset->setError(kResetError);
    }
    if (_valid) {
        emit reset->resetCompleted();
    }
}

// Returns false both when no set has the name and when the query fails. setID is written only on
// success, so the caller's value is left as it was otherwise.
bool OrvCacheWorker::_findTileSetID(const QString& name, quint64& setID)
{
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT setID FROM TileSets WHERE name = ?"));
    query.addBindValue(name);
    if (query.exec() && query.next()) {
        setID = query.value(0).toULongLong();
        return true;
    }
    return false;
}

bool OrvCacheWorker::_uidExists(const QString& uid)
{
    QSqlQuery query(*_db);
    query.prepare(QStringLiteral("SELECT 1 FROM TileSets WHERE uid = ?"));
    query.addBindValue(uid);
    return query.exec() && query.next();
}

// A tile that one set downloads may be wanted by others whose area covers it: its one
// download row (hashes are unique there) belongs to the set that queued it first. The
// tile is linked to every such set, by the same rule that lists tiles at creation.
QList<OrvCacheWorker::CoveringCandidate> OrvCacheWorker::_coveringCandidates()
{
    QList<CoveringCandidate> candidates;
    QSqlQuery query(*_db);
    // The default set is left out. The corners are selected in ring order, top left, top right,
    // bottom right, bottom left, so that joining them in turn gives an outline that does not cross
    // itself.
    if (!query.exec(QStringLiteral("SELECT setID, type, minZoom, maxZoom, topleftLat, topleftLon, topRightLat, topRightLon, "
                                   "bottomRightLat, bottomRightLon, bottomLeftLat, bottomLeftLon FROM TileSets "
                                   "WHERE defaultSet = 0"))) {
        return candidates;
    }
    while (query.next()) {
        CoveringCandidate candidate;
        candidate.setID = query.value(0).toULongLong();
        candidate.mapId = query.value(1).toInt();
        candidate.minZoom = query.value(2).toInt();
        candidate.maxZoom = query.value(3).toInt();
        // Reads latitude and longitude pairs from columns 4 and 5, 6 and 7, 8 and 9, 10 and 11.
        // Repeating the first corner afterwards closes the ring, so path holds five points.
        for (int i = 4; i <= 10; i += 2) {
            candidate.path.append(QGeoCoordinate(query.value(i).toDouble(), query.value(i + 1).toDouble()));
        }
        candidate.path.append(candidate.path.first());
        // The box starts at the first corner and is widened by the others. _linkToCoveringSets
        // uses it to rule out distant sets cheaply.
        candidate.north = candidate.south = candidate.path.first().latitude();
        candidate.west = candidate.east = candidate.path.first().longitude();
        for (const QGeoCoordinate& corner : qAsConst(candidate.path)) {
            candidate.north = std::max(candidate.north, corner.latitude());
            candidate.south = std::min(candidate.south, corner.latitude());
            candidate.west = std::min(candidate.west, corner.longitude());
            candidate.east = std::max(candidate.east, corner.longitude());
        }
        candidates.append(candidate);
    }
    return candidates;
}

// Links a saved tile to each candidate set of the same map type and zoom range whose area covers
// it, apart from the set it was saved for. Type, zoom and position are all taken from the hash.
void OrvCacheWorker::_linkToCoveringSets(quint64 tileID, const QString& hash, quint64 savingSet,
                                         const QList<CoveringCandidate>& candidates)
{
    const int mapId = UrlFactory::getIdFromHash(hash);
    const int z = UrlFactory::getZoomFromHash(hash);
    bool decoded = false;
    int x = 0;
    int y = 0;
    TileSource source;
    bool elevation = false;
    for (const CoveringCandidate& candidate : candidates) {
        if (candidate.mapId != mapId || candidate.minZoom > z || candidate.maxZoom < z || candidate.setID == savingSet) {
            continue;
        }
        // Done once, and not before a candidate has passed the cheap checks above. Many tiles
        // match no other set and then need no decoding; further candidates reuse the values.
        if (!decoded) {
            UrlFactory* factory = getOrvMapEngine()->urlFactory();
            x = UrlFactory::getXFromHash(hash);
            y = UrlFactory::getYFromHash(hash);
            source = factory->getTypeFromId(mapId);
            elevation = factory->isElevation(source);
            decoded = true;
        }
        const QList<QGeoCoordinate>& path = candidate.path;
        bool covered = false;
        if (elevation) {
            // The path runs around the ring, but this function takes both top corners and then
            // bottom left before bottom right, hence 3 ahead of 2. The resulting tile range is
            // found the same way as in _createTileSet.
            const QGeoRectangle box = OrvCachedTileSet::getEquatorAlignedBoundingRegion(path[0], path[1], path[3], path[2]);
            const OrvTileSet range = getOrvMapEngine()->getTileCount(z, box.topLeft().longitude(), box.topLeft().latitude(),
                                                                     box.bottomRight().longitude(),
                                                                     box.bottomRight().latitude(), source);
            covered = x >= range.tileX0 && x <= range.tileX1 && y >= range.tileY0 && y <= range.tileY1;
        } else {
            // Most sets lie elsewhere: a tile whose box is clear of the set's box touches
            // none of its corners' polygon, and the polygon test is not needed. The margin
            // keeps a tile on the box's very edge for the exact test.
            const OrvMapEngine* engine = getOrvMapEngine();
            // In degrees, about 0.1 m of latitude. With a set ending at 8.5 east, a tile starting
            // at 8.6 is clear, while one starting at exactly 8.5 still goes to the polygon test.
            constexpr double kMargin = 1e-6;
            const double west = engine->tileX2long(x, z, source);
            const double east = engine->tileX2long(x + 1, z, source);
            const double north = engine->tileY2lat(y, z, source);
            const double south = engine->tileY2lat(y + 1, z, source);
            const bool clear = west > candidate.east + kMargin || east < candidate.west - kMargin
                               || south > candidate.north + kMargin || north < candidate.south - kMargin;
            covered = !clear && _doesTileIntersectRegion(QGeoPolygon(path), x, y, z, source);
        }
        if (covered) {
            _linkTile(tileID, candidate.setID);
            // The set has gained a saved tile, so its cached counts no longer hold and the next
            // _updateSetTotals must query them again.
            _setTotalsCache.remove(static_cast<qint64>(candidate.setID));
        }
    }
}

// Moves the download-state updates still waiting in the queue into the batch. Their
// order among themselves does not matter: a tile gets one outcome per request.
void OrvCacheWorker::_drainTileDownloadStates()
{
    // Held to the end, so no task can slip into the queue between the copy and the refill and be
    // lost by the clear().
    QMutexLocker lock(&_taskQueueMutex);
    QVector<OrvMapTask*> rest;
    rest.reserve(_taskQueue.size());
    for (OrvMapTask* task : qAsConst(_taskQueue)) {
        if (auto* update = qobject_cast<OrvUpdateTileDownloadStateTask*>(task)) {
            _stateBatch.append(update);
        } else {
            rest.append(task);
        }
    }
    // Equal sizes mean no update was found, so the queue can stay as it is. Otherwise it is
    // emptied and the remaining tasks are pushed back in their old order.
    if (rest.size() == _taskQueue.size()) {
        return;
    }
    _taskQueue.clear();
    for (OrvMapTask* task : qAsConst(rest)) {
        _pushTask(task);
    }
}
