// Export of tile sets into files (the cache's own format, MBTiles, ZXY folders) and
// import of own-format files. Worker thread only.
#include "OrvTileCacheWorker.h"

#include "OrvCachedTileSet.h"
#include "OrvMapEngine.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include "Utility/OrvImageBound.h"
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include <limits>

namespace {

// Copies tile sets out of the cache into other files and brings files of the cache's own format
// back in. An export first writes out the waiting saves, then lists a set's tile ids, reads the
// tiles one at a time over the worker's connection and writes them in the chosen format. An import
// either swaps the whole cache file or adds the file's sets to the open cache. A database file is
// opened under a named connection, by default this one, so two files cannot be open under it at
// once. The requester hears of errors, progress and the end through the task.
const QString kExportSession = QStringLiteral("QGeoTileExportSession");

// The result of open() is not returned, so a caller has to ask isOpen() before using the handle.
// SQLite creates a missing file here, which exports rely on and imports have to rule out
// beforehand.
QSqlDatabase openFileDatabase(const QString& path, const QString& connection = kExportSession)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_ENABLE_SHARED_CACHE"));
    db.open();
    return db;
}

void dropFileDatabase(const QString& connection = kExportSession)
{
    {
        // The inner block ends this handle's life before removeDatabase() runs, since Qt expects
        // no QSqlDatabase copy to be left by then. Passing false fetches the connection without
        // opening it again.
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isValid()) {
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

// Callers test for and remove an existing file under the returned name, not the one they were
// given. "map" becomes "map.mbtiles", while "map.MBTILES" stays as it is because case is ignored.
QString withSuffix(const QString& path, const QString& suffix)
{
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

// The file extensions a ZXY tree may carry; an imported file's format column is outside
// data and must not name a path.
QString zxyExtension(const QString& format)
{
    static const QStringList allowed { QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                       QStringLiteral("bin") };
    // "PNG" gives "png"; a format outside the list, such as one with a slash in it, gives "bin".
    const QString lower = format.toLower();
    return allowed.contains(lower) ? lower : QStringLiteral("bin");
}

// One row of Tiles as the exports need it. The size column is left out: writers take the size from
// the bytes themselves, so the two cannot disagree in the exported file.
struct StoredTile
{
    QString hash;
    QString format;
    QByteArray tile;
    int type = 0;
};

// False covers both a failed query and an id without a row. The caller's struct is filled only on
// success.
bool readTile(QSqlDatabase& cache, quint64 tileID, StoredTile& out)
{
    QSqlQuery query(cache);
    query.prepare(QStringLiteral("SELECT hash, format, tile, type FROM Tiles WHERE tileID = ?"));
    query.addBindValue(tileID);
    if (!query.exec() || !query.next()) {
        return false;
    }
    out.hash = query.value(0).toString();
    out.format = query.value(1).toString();
    out.tile = query.value(2).toByteArray();
    out.type = query.value(3).toInt();
    return true;
}

// Collects the ids before any tile is read, so no select stays open on the cache during a long
// export and only one tile's bytes need be held at a time. Ids are appended to the list without
// clearing it. A set without tiles is a success with nothing added.
bool readSetTiles(QSqlDatabase& cache, quint64 setID, QList<quint64>& tileIDs)
{
    QSqlQuery query(cache);
    query.prepare(QStringLiteral("SELECT tileID FROM SetTiles WHERE setID = ?"));
    query.addBindValue(setID);
    if (!query.exec()) {
        return false;
    }
    while (query.next()) {
        tileIDs.append(query.value(0).toULongLong());
    }
    return true;
}

// MBTiles keeps every tile as JPEG: "jpg" tiles as they are, others converted.
bool mbtilesBytes(const StoredTile& tile, QByteArray& out)
{
    // The match is exact: a tile stored as "jpeg" or "JPG" is decoded and encoded again like a
    // PNG.
    if (tile.format == QLatin1String("jpg")) {
        out = tile.tile;
        return true;
    }
    // Stored tiles may have come in with an imported set: bounded like any other.
    const Result<QImage> image = image_bound::decode(tile.tile, image_bound::kTile, tile.format.toLatin1().constData());
    // Bytes that do not decode within the bounds make the tile fail by itself; writeMbTile logs it
    // and the export goes on with the next one.
    if (!image) {
        return false;
    }
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    return image->save(&buffer, "JPEG", 100);
}

// The MBTiles tables and index; a failure is reported on the task.
bool createMbTilesSchema(QSqlDatabase& db, OrvMapTask* task)
{
    // The steps run in this order and stop at the first failure, as the index needs its table.
    // Only metadata may exist already: a leftover file that still has a tiles table fails at the
    // second step. The unique index is what refuses a second tile at the same zoom, column and
    // row.
    const struct
    {
        const char* sql;
        const char* error;
    } schema[] = {
        { "CREATE TABLE IF NOT EXISTS metadata (name TEXT, value TEXT)", "Error creating metadata table" },
        { "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)",
          "Error creating tiles table" },
        { "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row)", "Error creating unique index" },
    };
    QSqlQuery query(db);
    for (const auto& step : schema) {
        if (!query.exec(QLatin1String(step.sql))) {
            qCWarning(OrvTileCacheLog) << query.lastError().text();
            task->setError(QLatin1String(step.error));
            return false;
        }
    }
    return true;
}

// One cached tile into an MBTiles file through `insert` (prepared with zoom, column,
// row, data). False for a tile that could not be read or converted, which does not
// count; a failed insert (a place already written) is only logged.
bool writeMbTile(QSqlDatabase& cache, quint64 tileID, UrlFactory* factory, QSqlQuery& insert, int& zoom)
{
    StoredTile tile;
    if (!readTile(cache, tileID, tile)) {
        qCWarning(OrvTileCacheLog) << "Failed to query tile:" << tileID;
        return false;
    }
    QByteArray bytes;
    if (!mbtilesBytes(tile, bytes)) {
        qCWarning(OrvTileCacheLog) << "Failed to load image data for conversion, format:" << tile.format;
        return false;
    }
    // Nothing is bound to the shared insert before this point, so the early returns above cannot
    // leave it with half a row that would shift the next tile's values. The caller's zoom is set
    // here too and means nothing when the result is false.
    zoom = factory->getZoomFromHash(tile.hash);
    insert.addBindValue(zoom);
    insert.addBindValue(factory->getXFromHash(tile.hash));
    insert.addBindValue(factory->getYFromHash(tile.hash));
    insert.addBindValue(bytes);
    // A refused insert still returns true, so a tile shared by two exported sets counts towards
    // progress each time it comes up, just as it does in the sets' totals.
    if (!insert.exec()) {
        qCWarning(OrvTileCacheLog) << "Failed to insert tile:" << insert.lastError().text();
    }
    return true;
}

} // namespace

void OrvCacheWorker::_exportSets(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        qCWarning(OrvTileCacheLog) << "_exportSets" << "Invalid task";
        return;
    }
    // The batched export is a task class of its own and has no export type to switch on, so it is
    // sorted out before the cast to the general export task.
    if (auto* batch = qobject_cast<OrvExportMbTileSetTaskBatched*>(task)) {
        _saveTileBatch();
        _exportSetsToMBTilesBatched(batch);
        return;
    }
    auto* exportTask = qobject_cast<OrvExportTileSetsTask*>(task);
    if (!exportTask) {
        qCWarning(OrvTileCacheLog) << "Cast to OrvExportTileSetsTask failed";
        return;
    }
    // Tiles downloaded a moment ago are part of their sets.
    _saveTileBatch();
    // The numbers are the values the task carries for the cache's own format, MBTiles and ZXY
    // folders, in that order.
    switch (exportTask->exportType()) {
    case 0:
        _exportSetsToOrvDatabase(exportTask);
        break;
    case 1:
        _exportSetsToMBTiles(exportTask);
        break;
    case 2:
        _exportSetsToZXYFiles(exportTask);
        break;
    default:
        qCWarning(OrvTileCacheLog) << "Invalid export format";
        // The requester waits for an ending: give it one.
        exportTask->setError(QStringLiteral("Invalid export format"));
        break;
    }
}

// Builds a new cache file with the usual tables but no default set of its own, then copies each
// set's row, tiles and links into it. Set and tile ids are given out afresh by the new file, so
// links have to be written with the new ids and not with those of the cache.
void OrvCacheWorker::_exportSetsToOrvDatabase(OrvExportTileSetsTask* task)
{
    const QString path = withSuffix(task->path(), QStringLiteral(".orvtiledb"));
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    {
        QSqlDatabase db = openFileDatabase(path);
        if (!db.isOpen()) {
            qCCritical(OrvTileCacheLog) << "Map Cache SQL error (create export database):" << db.lastError();
            task->setError(QStringLiteral("Error opening export database"));
        } else if (!_createDB(db, false)) {
            task->setError(QStringLiteral("Error creating export database"));
        } else {
            quint64 total = 0;
            for (const OrvExportSet& set : task->sets()) {
                total += set.totalTileCount;
            }
            // Keeps the division for the progress from dividing by zero when the sets report no
            // tiles.
            total = total ? total : 1;
            quint64 written = 0;
            // One time stamp serves every set and tile row of the export; the dates the tiles have
            // in the cache are not carried over.
            const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
            for (const OrvExportSet& set : task->sets()) {
                // A stopped export leaves no partial file behind, and the task gets no completion
                // signal.
                if (_stop) {
                    db.close();
                    dropFileDatabase();
                    QFile::remove(path);
                    return;
                }
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral(
                    "INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, topRightLat, topRightLon, bottomLeftLat, "
                    "bottomLeftLon, bottomRightLat, bottomRightLon, minZoom, maxZoom, type, numTiles, defaultSet, date, uid, "
                    "pairedUid) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                // The values are bound by position and have to follow the column list above
                // exactly; a new column needs its place in both.
                insert.addBindValue(set.name);
                insert.addBindValue(set.mapTypeStr);
                insert.addBindValue(set.topLeft.latitude());
                insert.addBindValue(set.topLeft.longitude());
                insert.addBindValue(set.topRight.latitude());
                insert.addBindValue(set.topRight.longitude());
                insert.addBindValue(set.bottomLeft.latitude());
                insert.addBindValue(set.bottomLeft.longitude());
                insert.addBindValue(set.bottomRight.latitude());
                insert.addBindValue(set.bottomRight.longitude());
                insert.addBindValue(set.minZoom);
                insert.addBindValue(set.maxZoom);
                insert.addBindValue(set.mapId);
                insert.addBindValue(set.totalTileCount);
                // The mark is what later tells _importAppend to put these tiles into the receiving
                // cache's default set rather than create a set for them.
                insert.addBindValue(set.defaultSet ? 1 : 0);
                insert.addBindValue(now);
                insert.addBindValue(set.uid);
                insert.addBindValue(set.pairedUid);
                if (!insert.exec()) {
                    task->setError(QStringLiteral("Error adding tile set to exported database. Last error %1")
                                       .arg(insert.lastError().text()));
                    break;
                }
                // The set's id in the new file. The tile list below is still read from the cache
                // by set.setID; the two ids must not be mixed up.
                const quint64 exportSetID = insert.lastInsertId().toULongLong();
                QList<quint64> tileIDs;
                if (!readSetTiles(*_db, set.setID, tileIDs)) {
                    continue;
                }
                // One transaction for each set's tiles spares SQLite a commit for every insert.
                // The TileSets row was written before it and is not undone by the rollback below.
                db.transaction();
                QSqlQuery tileInsert(db);
                tileInsert.prepare(
                    QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
                QSqlQuery linkInsert(db);
                linkInsert.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
                for (const quint64 tileID : qAsConst(tileIDs)) {
                    if (_stop) {
                        db.rollback();
                        db.close();
                        dropFileDatabase();
                        QFile::remove(path);
                        return;
                    }
                    StoredTile tile;
                    if (!readTile(*_db, tileID, tile)) {
                        continue;
                    }
                    tileInsert.addBindValue(tile.hash);
                    tileInsert.addBindValue(tile.format);
                    tileInsert.addBindValue(tile.tile);
                    tileInsert.addBindValue(tile.tile.size());
                    tileInsert.addBindValue(tile.type);
                    tileInsert.addBindValue(now);
                    if (!tileInsert.exec()) {
                        // Written with an earlier set: this set holds it too.
                        QSqlQuery written(db);
                        written.prepare(QStringLiteral("SELECT tileID FROM Tiles WHERE hash = ?"));
                        written.addBindValue(tile.hash);
                        if (written.exec() && written.next()) {
                            linkInsert.addBindValue(written.value(0).toULongLong());
                            linkInsert.addBindValue(exportSetID);
                            linkInsert.exec();
                        }
                        continue;
                    }
                    linkInsert.addBindValue(tileInsert.lastInsertId().toULongLong());
                    linkInsert.addBindValue(exportSetID);
                    linkInsert.exec();
                    ++written;
                    // Counts tiles stored for the first time, while the total adds up the sets'
                    // own counts. Two sets of 100 tiles that share 20 therefore end at 180 of 200,
                    // which is 90.
                    emit task->actionProgress(static_cast<int>(double(written) / double(total) * 100.0));
                }
                db.commit();
            }
        }
        db.close();
    }
    dropFileDatabase();
    emit task->actionCompleted();
}

// Writes the chosen sets into one MBTiles file, with a single transaction around all tiles and
// metadata, so that a stop can roll the whole of it back before the file is removed.
void OrvCacheWorker::_exportSetsToMBTiles(OrvExportTileSetsTask* task)
{
    const QString path = withSuffix(task->path(), QStringLiteral(".mbtiles"));
    // A file that cannot be removed does not end the export here. If it still holds a tiles table,
    // createMbTilesSchema fails on it and gives the task its error.
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCCritical(OrvTileCacheLog) << "Database file already exist but failed to remove it" << path;
    }
    bool completed = false;
    {
        QSqlDatabase db = openFileDatabase(path);
        const auto end = [&]() {
            db.close();
        };
        if (!db.isOpen()) {
            qCCritical(OrvTileCacheLog) << "Map Cache SQL error (create export database):" << db.lastError();
            task->setError(QStringLiteral("Error opening export database"));
            end();
            dropFileDatabase();
            return;
        }
        if (!createMbTilesSchema(db, task)) {
            end();
            dropFileDatabase();
            return;
        }
        quint64 total = 0;
        for (const OrvExportSet& set : task->sets()) {
            total += set.totalTileCount;
        }
        db.transaction();
        quint64 attempted = 0;
        // Both start at the far end of the range, so the first tile written sets them both.
        int lowest = std::numeric_limits<int>::max();
        int highest = std::numeric_limits<int>::min();
        // lowest() and not min(): for a double, min() is the smallest positive number, and a set
        // lying wholly south of the equator or west of Greenwich could never rise above it.
        double north = std::numeric_limits<double>::lowest(), east = std::numeric_limits<double>::lowest();
        double south = std::numeric_limits<double>::max(), west = std::numeric_limits<double>::max();
        // The order matters: the transaction is undone while the connection is open, and the file
        // is removed only after the connection is closed.
        const auto stopNow = [&]() {
            db.rollback();
            end();
            dropFileDatabase();
            if (!QFile::remove(path)) {
                qCCritical(OrvTileCacheLog) << "Failed to remove partial export" << path;
            }
        };
        UrlFactory* factory = getOrvMapEngine()->urlFactory();
        // Prepared once and run again for each tile by writeMbTile, which binds its four values in
        // the order of the columns.
        QSqlQuery insert(db);
        insert.prepare(
            QStringLiteral("INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?, ?, ?, ?)"));
        for (const OrvExportSet& set : task->sets()) {
            if (_stop) {
                stopNow();
                return;
            }
            QList<quint64> tileIDs;
            if (!readSetTiles(*_db, set.setID, tileIDs)) {
                qCWarning(OrvTileCacheLog) << _db->lastError().text();
                task->setError(QStringLiteral("Error querying set tiles"));
                // The error is reported and the set passed over; the remaining sets are still
                // written.
                continue;
            }
            for (const quint64 tileID : qAsConst(tileIDs)) {
                if (_stop) {
                    stopNow();
                    return;
                }
                int zoom = 0;
                if (!writeMbTile(*_db, tileID, factory, insert, zoom)) {
                    continue;
                }
                // Taken from the tiles themselves, so the zoom range in the metadata covers what
                // was exported and not what the sets were defined to hold.
                lowest = std::min(lowest, zoom);
                highest = std::max(highest, zoom);
                ++attempted;
                if (total != 0) {
                    emit task->actionProgress(static_cast<int>(double(attempted) / double(total) * 100.0));
                }
            }
            // Widens a common box by this set's top left and bottom right corners. A set whose
            // list could not be read never gets here and does not widen it.
            north = std::max(north, set.topLeft.latitude());
            south = std::min(south, set.bottomRight.latitude());
            west = std::min(west, set.topLeft.longitude());
            east = std::max(east, set.bottomRight.longitude());
        }
        QGeoCoordinate tl(north, west), tr(north, east), bl(south, west), br(south, east);
        // A single set keeps its own four corners as given; several sets are described by the
        // common box.
        if (task->sets().count() == 1) {
            const OrvExportSet& set = task->sets().first();
            tl = set.topLeft;
            tr = set.topRight;
            bl = set.bottomLeft;
            br = set.bottomRight;
        }
        // Six significant digits, not six decimals: 47.397742 is written as 47.3977 and 122.419416
        // as 122.419.
        const auto g = [](double v) { return QString::number(v, 'g', 6); };
        // Latitude before longitude for each corner, in the order top left, top right, bottom
        // left, bottom right.
        const QString bounds = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                                   .arg(g(tl.latitude()), g(tl.longitude()), g(tr.latitude()), g(tr.longitude()),
                                        g(bl.latitude()), g(bl.longitude()), g(br.latitude()), g(br.longitude()));
        // Longitude comes first here, unlike in the bounds. Sets spanning 50 to 48 north, 8 to 9
        // east and 49 to 47 north, 11 to 12 east give a box of 50 to 47 and 8 to 12, and so the
        // centre "10,48.5".
        const QString center = QStringLiteral("%1,%2").arg(g((west + east) / 2), g((north + south) / 2));
        const QList<QPair<QString, QString>> metadata {
            { QStringLiteral("name"), QFileInfo(path).baseName() },
            { QStringLiteral("format"), QStringLiteral("jpg") },
            { QStringLiteral("bounds"), bounds },
            { QStringLiteral("center"), center },
            { QStringLiteral("minzoom"), QString::number(lowest) },
            { QStringLiteral("maxzoom"), QString::number(highest) },
        };
        QSqlQuery meta(db);
        meta.prepare(QStringLiteral("INSERT INTO metadata (name, value) VALUES (?, ?)"));
        for (const auto& row : metadata) {
            meta.addBindValue(row.first);
            meta.addBindValue(row.second);
            meta.exec();
        }
        db.commit();
        end();
        completed = true;
    }
    // Placed after the block so that the database handle and the queries on it are gone when the
    // connection name is removed.
    dropFileDatabase();
    if (completed) {
        emit task->actionCompleted();
    }
}

// One batch of one set for the upload to the vehicle. The set's tiles are cut in the
// order of their ids, so that batches written one after the other (the vehicle asks
// for them over minutes) neither overlap nor leave tiles out.
void OrvCacheWorker::_exportSetsToMBTilesBatched(OrvExportMbTileSetTaskBatched* task)
{
    if (!task || !task->hasTileSet() || _stop) {
        qCWarning(OrvTileCacheLog) << "_exportSetsToMBTilesBatched" << "Invalid task";
        return;
    }
    const OrvExportSet& set = task->tileSet();
    const QString path = withSuffix(task->path(), QStringLiteral(".mbtiles"));
    {
        // Unlike in the full export, an old file that cannot be removed ends the batch with an
        // error.
        QFile existing(path);
        if (existing.exists() && !existing.remove()) {
            qCCritical(OrvTileCacheLog) << "Database file already exist but failed to remove it" << path
                                        << existing.errorString();
            task->setError(QStringLiteral("Error failed to remove previous existing database file"));
            return;
        }
    }
    // The time in the name gives the batch a connection apart from the one the other exports and
    // imports use.
    const QString connection = kExportSession + QDateTime::currentDateTimeUtc().toString(Qt::TextDate);
    bool completed = false;
    {
        QSqlDatabase db = openFileDatabase(path, connection);
        if (!db.isOpen()) {
            qCCritical(OrvTileCacheLog) << "Map Cache SQL error (create export database):" << db.lastError();
            task->setError(QStringLiteral("Error opening export database"));
            db.close();
            // The local handle is still in scope on this path, so it is emptied by hand before the
            // connection is removed.
            db = QSqlDatabase();
            dropFileDatabase(connection);
            return;
        }
        bool ready = createMbTilesSchema(db, task);
        QList<quint64> tileIDs;
        // Batch ids count from zero: batch 0 starts at the first tile and batch 2 skips two full
        // batches.
        const quint32 offset = static_cast<quint32>(task->batchId()) * OrvExportMbTileSetTaskBatched::kBatchSize;
        if (ready) {
            db.transaction();
            QSqlQuery list(*_db);
            // This reads the cache, not the new file. The limit and offset cut this batch out of
            // the sorted ids, so the ids must not change order between batches.
            list.prepare(QStringLiteral("SELECT tileID FROM SetTiles WHERE setID = ? ORDER BY tileID LIMIT ? OFFSET ?"));
            list.addBindValue(set.setID);
            list.addBindValue(OrvExportMbTileSetTaskBatched::kBatchSize);
            list.addBindValue(offset);
            if (!list.exec()) {
                qCWarning(OrvTileCacheLog) << list.lastError().text();
                task->setError(QStringLiteral("Error querying set tiles"));
                db.rollback();
                ready = false;
            }
            while (ready && list.next()) {
                tileIDs.append(list.value(0).toULongLong());
            }
        }
        if (ready) {
            const quint32 left = set.totalTileCount - offset;
            // The number of tiles this batch should hold, for the progress only. With a set of two
            // and a half batches, batches 0 and 1 expect a full batch and batch 2 expects the
            // remaining half.
            const quint32 expected = left <= OrvExportMbTileSetTaskBatched::kBatchSize ? left
                                                                                       : OrvExportMbTileSetTaskBatched::kBatchSize;
            quint32 attempted = 0;
            UrlFactory* factory = getOrvMapEngine()->urlFactory();
            QSqlQuery insert(db);
            insert.prepare(
                QStringLiteral("INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?, ?, ?, ?)"));
            for (const quint64 tileID : qAsConst(tileIDs)) {
                int zoom = 0;
                if (!writeMbTile(*_db, tileID, factory, insert, zoom)) {
                    continue;
                }
                ++attempted;
                if (expected != 0) {
                    emit task->actionProgress(static_cast<int>(double(attempted) / double(expected) * 100.0));
                }
            }
            const auto g = [](double v) { return QString::number(v, 'g', 6); };
            const QString bounds = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                                       .arg(g(set.topLeft.latitude()), g(set.topLeft.longitude()),
                                            g(set.topRight.latitude()), g(set.topRight.longitude()),
                                            g(set.bottomLeft.latitude()), g(set.bottomLeft.longitude()),
                                            g(set.bottomRight.latitude()), g(set.bottomRight.longitude()));
            // The mean of the four corners: latitudes 50, 50, 48 and 48 give 49. The full export
            // takes the middle of its box instead.
            const double centerLon = (set.topLeft.longitude() + set.topRight.longitude() + set.bottomLeft.longitude() +
                                      set.bottomRight.longitude()) / 4.0;
            const double centerLat = (set.topLeft.latitude() + set.topRight.latitude() + set.bottomLeft.latitude() +
                                      set.bottomRight.latitude()) / 4.0;
            // Numbers may be bound as they are, since the value column is declared TEXT and SQLite
            // stores them as text. The zoom levels are those of the whole set, so a batch may hold
            // only part of that range.
            const QList<QPair<QString, QVariant>> metadata {
                { QStringLiteral("name"), QFileInfo(path).baseName() },
                { QStringLiteral("batch_id"), task->batchId() },
                { QStringLiteral("format"), QStringLiteral("jpg") },
                { QStringLiteral("bounds"), bounds },
                { QStringLiteral("center"), QStringLiteral("%1,%2").arg(g(centerLon), g(centerLat)) },
                { QStringLiteral("minzoom"), set.minZoom },
                { QStringLiteral("maxzoom"), set.maxZoom },
            };
            QSqlQuery meta(db);
            meta.prepare(QStringLiteral("INSERT INTO metadata (name, value) VALUES (?, ?)"));
            for (const auto& row : metadata) {
                meta.addBindValue(row.first);
                meta.addBindValue(row.second);
                meta.exec();
            }
            db.commit();
            completed = true;
        }
        db.close();
    }
    dropFileDatabase(connection);
    // The batch ends with a signal of its own, not actionCompleted. After a failed schema or tile
    // query the requester has the error alone.
    if (completed) {
        emit task->batchCompleted();
    }
}

// Writes each tile as a plain file under zoom/x/y. There is no transaction to undo, so a stop or
// an error leaves the files written so far in place.
void OrvCacheWorker::_exportSetsToZXYFiles(OrvExportTileSetsTask* task)
{
    QDir root(task->path());
    // mkpath(".") creates the chosen directory itself with any missing parents, and succeeds if it
    // is there already.
    if (!root.mkpath(QStringLiteral("."))) {
        task->setError(QStringLiteral("Error creating export directory"));
        return;
    }
    quint64 total = 0;
    for (const OrvExportSet& set : task->sets()) {
        total += set.totalTileCount;
    }
    // Without tiles there is nothing to write and no total to divide by, so here an empty
    // selection is an error.
    if (total == 0) {
        qCWarning(OrvTileCacheLog) << "Error: No tiles to export";
        task->setError(QStringLiteral("No tiles to export"));
        return;
    }
    UrlFactory* factory = getOrvMapEngine()->urlFactory();
    quint64 written = 0;
    for (const OrvExportSet& set : task->sets()) {
        if (_stop) {
            return;
        }
        QList<quint64> tileIDs;
        if (!readSetTiles(*_db, set.setID, tileIDs)) {
            task->setError(QStringLiteral("Error querying set tiles"));
            continue;
        }
        for (const quint64 tileID : qAsConst(tileIDs)) {
            if (_stop) {
                return;
            }
            StoredTile tile;
            if (!readTile(*_db, tileID, tile)) {
                qCWarning(OrvTileCacheLog) << "Failed to query tile:" << tileID;
                continue;
            }
            // Zoom, x and y are numbers from the hash; the extension is one of a fixed few.
            const QString zoomDir = QString::number(factory->getZoomFromHash(tile.hash));
            const QString xDir = zoomDir + QLatin1Char('/') + QString::number(factory->getXFromHash(tile.hash));
            // Asked for every tile; mkpath also succeeds on a directory that exists, so no record
            // of the ones already made is kept.
            if (!root.mkpath(zoomDir)) {
                task->setError(QStringLiteral("Error creating zoom directory"));
                return;
            }
            if (!root.mkpath(xDir)) {
                task->setError(QStringLiteral("Error creating x directory"));
                return;
            }
            // For zoom 12, x 2138, y 1432 and format "PNG" this is 12/2138/1432.png under the
            // chosen directory.
            QFile file(root.filePath(QStringLiteral("%1/%2.%3")
                                         .arg(xDir)
                                         .arg(factory->getYFromHash(tile.hash))
                                         .arg(zxyExtension(tile.format))));
            // An existing file is overwritten. A tile that belongs to two of the sets is written
            // again to the same path and counted again, in step with the total.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                task->setError(QStringLiteral("Error opening tile file for writing"));
                return;
            }
            file.write(tile.tile);
            file.close();
            ++written;
            emit task->actionProgress(static_cast<int>(double(written) / double(total) * 100.0));
        }
    }
    emit task->actionCompleted();
}

// ---- import

void OrvCacheWorker::_importSets(OrvMapTask* task)
{
    if (!_testTask(task) || _stop) {
        return;
    }
    auto* import = qobject_cast<OrvImportTileTask*>(task);
    if (!import) {
        qCWarning(OrvTileCacheLog) << "Cast to OrvImportTileTask failed";
        return;
    }
    // Waiting saves land before the cache is read or replaced.
    _saveTileBatch();
    _updateTileDownloadStateBatch();
    if (import->replace()) {
        _importReplace(import);
    } else {
        _importAppend(import);
    }
}

namespace {

// Whether the file holds the tables and columns the cache itself has.
bool isTileCacheFile(const QString& path)
{
    // Opening a path that does not exist would create an empty database there, and a directory
    // cannot be a cache.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = openFileDatabase(path);
        if (db.isOpen()) {
            QSqlQuery query(db);
            // LIMIT 0 reads no rows: SQLite refuses the statement if a table or column is missing,
            // and that is the whole test. What the rows contain is not looked at. Columns the
            // cache comes to depend on have to be added here as well.
            ok = query.exec(QStringLiteral("SELECT tileID, hash, format, tile, size, type, date FROM Tiles LIMIT 0"))
                 && query.exec(QStringLiteral("SELECT setID, name, typeStr, topleftLat, topleftLon, topRightLat, "
                                              "topRightLon, bottomLeftLat, bottomLeftLon, bottomRightLat, bottomRightLon, "
                                              "minZoom, maxZoom, type, numTiles, defaultSet, date, uid, pairedUid "
                                              "FROM TileSets LIMIT 0"))
                 && query.exec(QStringLiteral("SELECT setID, tileID FROM SetTiles LIMIT 0"));
        }
        db.close();
    }
    dropFileDatabase();
    return ok;
}

} // namespace

// Replaces the whole cache by the given file through renames beside it, with a way back to the old
// cache until the new file is in place. Failures set an error on the task and then complete it as
// well.
void OrvCacheWorker::_importReplace(OrvImportTileTask* task)
{
    // The cache goes only once the file is known to be a cache and sits, copied, beside
    // it; until then nothing of the cache is touched.
    const QString incoming = _databasePath + QStringLiteral(".import");
    const QString previous = _databasePath + QStringLiteral(".previous");
    // QFile::copy() does not overwrite, so a copy left from an earlier import would make this one
    // fail.
    QFile::remove(incoming);
    // The file is checked first and copied only if it passes. The copy, the slow part, is made
    // while the cache is still open and unchanged.
    if (!isTileCacheFile(task->path()) || !QFile::copy(task->path(), incoming)) {
        QFile::remove(incoming);
        task->setError(QStringLiteral("Error opening import database"));
        emit task->actionCompleted();
        return;
    }
    // The connection has to be closed before the file is moved: an open database would go on using
    // the old file, and on some platforms the rename would be refused.
    _disconnectDB();
    // QFile::rename() does not overwrite either, so a leftover backup has to go first.
    QFile::remove(previous);
    const bool moved = QFile::rename(_databasePath, previous);
    // A write-ahead log left by another program's connection belongs to the old file:
    // the new one must not read it as its own.
    QFile::remove(_databasePath + QStringLiteral("-wal"));
    QFile::remove(_databasePath + QStringLiteral("-shm"));
    // The new file is moved in only if the old one was moved away. If that second step fails, the
    // old cache gets its name back and is opened again, so the worker goes on with it.
    if (!moved || !QFile::rename(incoming, _databasePath)) {
        if (moved) {
            QFile::rename(previous, _databasePath);
        }
        QFile::remove(incoming);
        _connectDB();
        task->setError(QStringLiteral("Error opening import database"));
        emit task->actionCompleted();
        return;
    }
    QFile::remove(previous);
    // The cached totals are keyed by set ids of the old file, and the same ids may stand for other
    // sets in the new one. The remembered default set belongs to the old file too.
    _setTotalsCache.clear();
    _defaultSet = kDefaultTileSet;
    // 25, 50 and 100 mark steps passed; they are not measured from the amount of data.
    emit task->actionProgress(25);
    _init();
    if (_valid) {
        emit task->actionProgress(50);
        _connectDB();
    }
    emit task->actionProgress(100);
    emit task->actionCompleted();
}

// Adds the file's sets to the open cache in one transaction on the cache. The file's default set
// goes into the cache's default set and each other set gets a new row. Tiles the cache already
// holds are linked, not stored twice. Ids from the file are used only to read the file.
void OrvCacheWorker::_importAppend(OrvImportTileTask* task)
{
    // Opening a missing file would create it.
    if (!QFileInfo(task->path()).isFile()) {
        task->setError(QStringLiteral("Error opening import database"));
        emit task->actionCompleted();
        return;
    }
    QSqlDatabase db = openFileDatabase(task->path());
    // The common ending for success and errors: it completes the task in either case, after the
    // connection is gone. The handle lives as long as the function, so it is emptied by hand
    // before the name is removed.
    const auto finish = [&](const QString& error) {
        if (!error.isEmpty()) {
            task->setError(error);
        }
        db.close();
        db = QSqlDatabase();
        dropFileDatabase();
        emit task->actionCompleted();
    };
    if (!db.isOpen()) {
        finish(QStringLiteral("Error opening import database"));
        return;
    }
    quint64 tileCount = 0;
    {
        QSqlQuery count(db);
        // The base for the progress. A count that cannot be read leaves zero and ends the import
        // with the same error as a file without tiles.
        if (count.exec(QStringLiteral("SELECT COUNT(tileID) FROM Tiles")) && count.next()) {
            tileCount = count.value(0).toULongLong();
        }
    }
    if (tileCount == 0) {
        finish(QStringLiteral("No unique tiles in imported database"));
        return;
    }
    QSqlQuery sets(db);
    // Selects all columns so that a file without uid or pairedUid can still be read; those two are
    // looked for in each row below. Descending order puts the default set first, the others follow
    // by name.
    if (!sets.exec(QStringLiteral("SELECT * FROM TileSets ORDER BY defaultSet DESC, name ASC"))) {
        finish(QStringLiteral("No tile set in database"));
        return;
    }
    _db->transaction();
    quint64 imported = 0;
    // Starts below zero so that a first progress of 0 is sent as well.
    int lastProgress = -1;
    const qint64 now = QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
    QSet<quint64> emptySets;
    // For a stop: undoes everything added so far, also the sets already finished, and lets go of
    // the file. The task is not completed here.
    const auto abandon = [&]() {
        _db->rollback();
        sets.finish();
        db.close();
        db = QSqlDatabase();
        dropFileDatabase();
    };
    while (sets.next()) {
        if (_stop) {
            abandon();
            return;
        }
        const QSqlRecord row = sets.record();
        const QString name = row.value(QStringLiteral("name")).toString();
        // The file's own id only picks its rows out of the file, bound as a number.
        const qint64 fileSetID = row.value(QStringLiteral("setID")).toLongLong();
        const bool fileDefault = row.value(QStringLiteral("defaultSet")).toInt() != 0;
        quint64 target = _getDefaultTileSet();
        // A missing, null or unconvertible uid is replaced by a new one, which is stored with the
        // set.
        const QVariant uidValue = row.indexOf(QStringLiteral("uid")) >= 0 ? row.value(QStringLiteral("uid")) : QVariant();
        const QString uid = (uidValue.isNull() || !uidValue.canConvert<QString>()) ? OrvCachedTileSet::createTileSetUID()
                                                                                      : uidValue.toString();
        // The uid, not the name, decides whether a set is already here. Importing a file twice
        // refuses its sets that carry a uid; sets without one come in again under a numbered name.
        // The other sets of the file go on.
        if (_uidExists(uid)) {
            task->setError(QStringLiteral("Tileset %1 already exists").arg(name));
            continue;
        }
        if (!fileDefault) {
            // With "Harbour" taken the next names tried are "Harbour 01" and "Harbour 02". Two
            // digits are the least width, so numbering simply goes on to "Harbour 100".
            QString unique = name;
            quint64 existing = 0;
            // Numbered on until a free name comes, the name kept as Unicode text.
            for (int n = 1; _findTileSetID(unique, existing); ++n) {
                unique = QStringLiteral("%1 %2").arg(name).arg(n, 2, 10, QLatin1Char('0'));
            }
            QSqlQuery insert(*_db);
            insert.prepare(QStringLiteral(
                "INSERT INTO TileSets(name, typeStr, topleftLat, topleftLon, topRightLat, topRightLon, bottomLeftLat, "
                "bottomLeftLon, bottomRightLat, bottomRightLon, minZoom, maxZoom, type, numTiles, defaultSet, date, uid, "
                "pairedUid) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            insert.addBindValue(unique);
            // The order has to match the statement above from its second column on. The numTiles
            // copied here is the file's own figure and is replaced below once the links are
            // counted.
            for (const char* column : { "typeStr", "topleftLat", "topleftLon", "topRightLat", "topRightLon", "bottomLeftLat",
                                        "bottomLeftLon", "bottomRightLat", "bottomRightLon", "minZoom", "maxZoom", "type",
                                        "numTiles" }) {
                insert.addBindValue(row.value(QLatin1String(column)));
            }
            // The imported set is never marked as default, so the cache keeps the one it has.
            insert.addBindValue(0);
            insert.addBindValue(now);
            insert.addBindValue(uid);
            insert.addBindValue(row.indexOf(QStringLiteral("pairedUid")) >= 0 ? row.value(QStringLiteral("pairedUid")).toString()
                                                                               : QString());
            if (!insert.exec()) {
                task->setError(QStringLiteral("Error adding imported tile set to database"));
                qCWarning(OrvTileCacheLog) << "import error:" << insert.lastError().text();
                // Leaves the loop over the sets, not the function: the sets imported before this
                // one are still committed.
                break;
            }
            target = insert.lastInsertId().toULongLong();
        }
        // Every tile the file lists for the set, also those it shares with other sets
        // of the file: the imported set is to hold all of them.
        QSqlQuery tiles(db);
        tiles.prepare(QStringLiteral("SELECT * FROM Tiles WHERE tileID IN (SELECT tileID FROM SetTiles WHERE setID = ?)"));
        tiles.addBindValue(fileSetID);
        if (!tiles.exec()) {
            continue;
        }
        // Tiles read from the file, tiles new to the cache, and tiles the cache held already and
        // were only linked.
        quint64 found = 0;
        quint64 saved = 0;
        quint64 linked = 0;
        QSqlQuery insertTile(*_db);
        insertTile.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, ?, ?, ?, ?, ?)"));
        QSqlQuery link(*_db);
        link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
        while (tiles.next()) {
            if (_stop) {
                tiles.finish();
                abandon();
                return;
            }
            ++found;
            const QByteArray bytes = tiles.value(QStringLiteral("tile")).toByteArray();
            insertTile.addBindValue(tiles.value(QStringLiteral("hash")).toString());
            insertTile.addBindValue(tiles.value(QStringLiteral("format")).toString());
            insertTile.addBindValue(bytes);
            // The size is taken from the bytes, not from the file's size column, as the cache
            // totals build on it.
            insertTile.addBindValue(bytes.size());
            insertTile.addBindValue(tiles.value(QStringLiteral("type")).toInt());
            insertTile.addBindValue(now);
            if (!insertTile.exec()) {
                // The cache holds this tile already: the set holds it too.
                if (const quint64 tileID = _findTile(tiles.value(QStringLiteral("hash")).toString())) {
                    _linkTile(tileID, target);
                    ++linked;
                }
                continue;
            }
            ++saved;
            // A tile stored just now cannot have a link yet, so a plain insert will do here.
            link.addBindValue(insertTile.lastInsertId().toULongLong());
            link.addBindValue(target);
            link.exec();
            ++imported;
            if (tileCount != 0) {
                const int progress = static_cast<int>(double(imported) / double(tileCount) * 100.0);
                // Sent only when the whole percentage changes, which keeps a large file from
                // flooding the requester with one signal per tile.
                if (progress != lastProgress) {
                    lastProgress = progress;
                    emit task->actionProgress(progress);
                }
            }
        }
        // Sets numTiles to the links the set really has. A set listed with 500 tiles that brought
        // 120 new ones and 30 already in the cache ends up with 150. For the file's default set
        // this recounts the cache's own default set.
        if (saved != 0 || linked != 0) {
            QSqlQuery count(*_db);
            count.prepare(QStringLiteral("SELECT COUNT(size) FROM Tiles A INNER JOIN SetTiles B on A.tileID = B.tileID "
                                         "WHERE B.setID = ?"));
            count.addBindValue(target);
            if (count.exec() && count.next()) {
                QSqlQuery update(*_db);
                update.prepare(QStringLiteral("UPDATE TileSets SET numTiles = ? WHERE setID = ?"));
                update.addBindValue(count.value(0).toULongLong());
                update.addBindValue(target);
                update.exec();
            }
        }
        // Takes the tiles that were not stored out of the progress base. With 1000 tiles in the
        // file and a set of 300 of which 200 were new, the base falls to 900 and the progress
        // stands at 200 of 900, or 22. A tile in several sets can be taken off more than once, so
        // the result is held at zero instead of wrapping round.
        tileCount = (found - saved < tileCount) ? tileCount - (found - saved) : 0;
        // The default set is exempt: its target is the cache's own default set, which must stay
        // even if the file added nothing to it.
        if (saved == 0 && linked == 0 && !fileDefault) {
            qCDebug(OrvTileCacheLog) << "No tiles in" << name << "Removing it.";
            emptySets.insert(target);
        }
        // The set's tiles have changed, so totals remembered for it are dropped and will be
        // computed again.
        _setTotalsCache.remove(static_cast<qint64>(target));
    }
    _db->commit();
    sets.finish();
    // Removed after the import's own transaction, in one of their own.
    _deleteTileSet(emptySets);
    finish(QString());
}
