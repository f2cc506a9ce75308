/*
 * Mirrors the imagery datasets and terrain tiles that a vehicle app holds, and changes them over
 * HTTP. Each request method builds a path, hands it to a request helper together with a reply
 * handler, and returns a result that can carry an error. List replies replace the stored
 * collections, while replies to changes are logged and may ask for the lists again. Both kinds of
 * upload share one multipart builder. Dataset ids are checked and encoded before they become part
 * of a path.
 */
#include "GeoDataApp.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QHttpMultiPart>

#include <exception>
#include <limits>

namespace vehicle_apps {

// Used bare, the path stands for the whole collection, for listing and for deleting all; with an
// id appended it addresses single datasets.
const QString kImageryMbtiles = QStringLiteral("/imagery/mbtiles");
const QString kInitializeEndpoint = QStringLiteral("/imagery/mbtiles/initiate");
// Follows the same scheme, with a tile's own path appended for a single tile.
const QString kTerrainDted = QStringLiteral("/terrain/dted");

namespace {

util::Error invalidId(const QString& uid)
{
    util::Error error("Invalid dataset id");
    error.withContext(uid);
    return error;
}

// The id as it goes into a path: each part percent-encoded (the allowed
// characters pass unchanged).
QString encodedPath(const QString& uid)
{
    // Splitting first keeps the slashes as separators: "area 1/north" becomes "area%201/north",
    // whereas encoding the whole id would turn the slash into %2F.
    QStringList parts = uid.split(QLatin1Char('/'));
    for (QString& part : parts) {
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

// Returns the tile code, or 0 for whatever is not a whole number within the signed 32-bit range:
// the string "7", 12.5 and 3000000000 all give 0.
uint32_t GeoDataApp::tileCodeOf(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // The range is checked before any conversion: converting a double outside the
    // target type's range (or NaN) to an integer is undefined. NaN fails both tests.
    if (!(number >= double(std::numeric_limits<qint32>::min()) && number <= double(std::numeric_limits<qint32>::max()))) {
        return 0;
    }
    const qint32 code = static_cast<qint32>(number);
    // The conversion cuts off the fraction, so comparing back finds it: 12.5 becomes 12, which
    // differs.
    if (static_cast<double>(code) != number) {
        return 0;
    }
    // A negative code keeps its 32-bit pattern: -1 becomes 4294967295.
    return static_cast<uint32_t>(code);
}

GeoDataApp::GeoDataApp(const Manifest& manifest, const VehicleAppSettings& settings) : VehicleApp(manifest, settings)
{
    // These calls only ask for the data; the collections are filled by the reply handlers. The
    // results are not looked at here, so construction goes on even when a request is refused.
    getMbtilesDatasets();
    getMissingDtedTileList(2);
}

// Checks an id part by part. "a/b" passes only where slashes are allowed, and "a/../b" is refused
// in either case, since "." and ".." would make the path point elsewhere.
bool GeoDataApp::isValidDatasetId(const QString& uid, bool allowSlash)
{
    const QStringList parts = uid.split(QLatin1Char('/'));
    if (!allowSlash && parts.size() > 1) {
        return false;
    }
    for (const QString& part : parts) {
        if (!isValidIdentityPart(part) || part == QLatin1String(".") || part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// Binds a member function to this object as the callback that the request helpers take. The
// callback holds a plain this, so it may run only while the object lives.
ReplyHandler GeoDataApp::_handler(Handler handler)
{
    return [this, handler](const QSharedPointer<QNetworkReply>& reply) { (this->*handler)(reply); };
}

// ---- requests

GeoDataApp::ReplyResult GeoDataApp::getMbtilesDatasets()
{
    return requestGet(kImageryMbtiles, _handler(&GeoDataApp::_handleGetMbtilesDatasetsReply));
}

// Every id is checked before anything is sent, so one bad id refuses the whole deletion and no
// dataset is removed.
GeoDataApp::ReplyResult GeoDataApp::deleteMbTilesDataset(const QStringList& uids)
{
    QStringList encoded;
    for (const QString& uid : uids) {
        // Slashes are refused here, since one would add a level to a path that carries a list of
        // ids.
        if (!isValidDatasetId(uid, false)) {
            qCWarning(VehicleAppLog) << identity() << "deleteMbTilesDataset" << "refused dataset id:" << uid;
            return tl::make_unexpected(invalidId(uid));
        }
        encoded.append(encodedPath(uid));
    }
    // The ids "a" and "b" give /imagery/mbtiles/a,b. A comma within an id would have been encoded
    // as %2C, so it cannot be taken for a separator.
    return requestDelete(kImageryMbtiles + QLatin1Char('/') + encoded.join(QLatin1Char(',')),
                         _handler(&GeoDataApp::_handleDeleteMbTilesDatasetReply));
}

GeoDataApp::ReplyResult GeoDataApp::deleteAllMbTilesDatasets()
{
    // With no id in the path the request covers all datasets.
    return requestDelete(kImageryMbtiles, _handler(&GeoDataApp::_handleDeleteAllMbTilesDatasetsReply));
}

GeoDataApp::ReplyResult GeoDataApp::postInitiateTileSet(const QJsonObject& tileSet)
{
    return requestPost(kInitializeEndpoint, QJsonDocument(tileSet), _handler(&GeoDataApp::_handlePostInitiateTileSetReply));
}

GeoDataApp::ReplyResult GeoDataApp::postMbTilesDataset(const QString& uid, const QFileInfo& file, const QString& uploadIp)
{
    // Unlike in a deletion, the id may contain slashes; its parts become levels of the path. The
    // unencoded id also travels as a form field.
    if (!isValidDatasetId(uid, true)) {
        qCWarning(VehicleAppLog) << identity() << "postMbTilesDataset" << "refused dataset id:" << uid;
        return tl::make_unexpected(invalidId(uid));
    }
    return _upload(kImageryMbtiles + QLatin1Char('/') + encodedPath(uid), &uid, file, &uploadIp,
                   &GeoDataApp::_handlePostMbTilesDatasetReply);
}

GeoDataApp::ReplyResult GeoDataApp::getDtedTileList()
{
    return requestGet(kTerrainDted, _handler(&GeoDataApp::_handleGetDtedTileListReply));
}

GeoDataApp::ReplyResult GeoDataApp::getMissingDtedTileList(int level)
{
    // Level 2 gives /terrain/dted/2/missing-tiles.
    return requestGet(kTerrainDted + QStringLiteral("/%1/missing-tiles").arg(level),
                      _handler(&GeoDataApp::_handlegetMissingDtedTileListReply));
}

GeoDataApp::ReplyResult GeoDataApp::postDtedTile(const utils::dted::TileIdentifier& tile, const QFileInfo& file)
{
    // The null pointers leave out the uid field and the alternative upload address; the tile is
    // identified by the path alone.
    return _upload(kTerrainDted + tile.path(), nullptr, file, nullptr, &GeoDataApp::_handlePostDtedTileReply);
}

GeoDataApp::ReplyResult GeoDataApp::deleteDtedTile(const utils::dted::TileIdentifier& tile)
{
    return requestDelete(kTerrainDted + tile.path(), _handler(&GeoDataApp::_handleDeleteDtedTileReply));
}

GeoDataApp::ReplyResult GeoDataApp::deleteAllDtedTiles()
{
    return requestDelete(kTerrainDted, _handler(&GeoDataApp::_handleDeleteAllDtedTilesReply));
}

// The body streams from the file, which belongs to the multipart from here on.
GeoDataApp::ReplyResult GeoDataApp::_upload(const QString& path, const QString* uid, const QFileInfo& file,
                                            const QString* uploadIp, Handler handler)
{
    if (!file.exists()) {
        return tl::make_unexpected(util::Error("File does not exist"));
    }
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (uid) {
        QHttpPart uidPart;
        uidPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"uid\""));
        uidPart.setBody(uid->toUtf8());
        multiPart->append(uidPart);
    }
    // The multipart is the file's parent, so deleting it on a failure below also closes and frees
    // the file.
    auto* source = new QFile(file.absoluteFilePath(), multiPart);
    if (!source->open(QIODevice::ReadOnly)) {
        delete multiPart;
        return tl::make_unexpected(util::Error("Failed to open the file for reading"));
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(file.fileName()));
    // The part only refers to the device, which has to stay open and alive while the body is being
    // sent.
    filePart.setBodyDevice(source);
    multiPart->append(filePart);

    std::optional<QUrl> alternative;
    if (uploadIp) {
        Result<QUrl> url = constructAlternativeUrl(*uploadIp);
        if (!url) {
            // The multipart has not been handed over yet, so this return must free it, as the one
            // after a failed open does.
            delete multiPart;
            return tl::make_unexpected(url.error());
        }
        alternative = *url;
    }
    // An empty alternative means that no other address was asked for.
    return requestPost(path, multiPart, _handler(handler), alternative);
}

// ---- replies

void GeoDataApp::_handleGetMbtilesDatasetsReply(const QSharedPointer<QNetworkReply>& reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppLog) << "Failed to get datasets:" << reply->errorString();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isNull()) {
        qCWarning(VehicleAppLog) << "Failed to parse json";
        return;
    }
    // Cleared only once the reply has parsed, so a failed request or a broken body keeps the
    // former list. Valid JSON that is not an array counts as an empty list.
    _mbTilesDatasets.clear();
    const QJsonArray list = document.array();
    for (const QJsonValue& value : list) {
        // A field that is missing or has the wrong type becomes an empty string or 0; the record
        // is stored all the same.
        const QJsonObject o = value.toObject();
        qCInfo(VehicleAppLog) << "_handleGetMbtilesDatasetsReply" << "Found dataset on vehicle:" << o.value("name").toString();
        utils::metadata::ImageryDatasetMetadata record;
        record.uid = o.value("uid").toString();
        record.name = o.value("name").toString();
        record.format = o.value("format").toString();
        record.centerLat = o.value("center_lat").toDouble();
        record.centerLon = o.value("center_lon").toDouble();
        record.topLeftLat = o.value("top_left_lat").toDouble();
        record.topLeftLon = o.value("top_left_lon").toDouble();
        record.topRightLat = o.value("top_right_lat").toDouble();
        record.topRightLon = o.value("top_right_lon").toDouble();
        record.botLeftLat = o.value("bot_left_lat").toDouble();
        record.botLeftLon = o.value("bot_left_lon").toDouble();
        record.botRightLat = o.value("bot_right_lat").toDouble();
        record.botRightLon = o.value("bot_right_lon").toDouble();
        record.minZoom = o.value("min_zoom").toInt();
        record.maxZoom = o.value("max_zoom").toInt();
        // Sizes go through QVariant to reach 64 bits: toInt would give 0 for 3000000000 bytes.
        record.currentSizeBytes = o.value("current_size_bytes").toVariant().toULongLong();
        record.totalSizeBytes = o.value("total_size_bytes").toVariant().toULongLong();
        _mbTilesDatasets.insert(record.uid, record);
    }
    if (_mbTilesDatasets.isEmpty()) {
        qCWarning(VehicleAppLog) << "_handleGetMbtilesDatasetsReply" << "No datasets found";
    }
    // Also sent for an empty list, but not after a network or parse error.
    emit getMbTilesComplete();
}

// Reads a JSON array of tile codes for both tile lists; the texts passed in serve only the log. It
// returns true only when the whole list was read.
bool GeoDataApp::_readTileList(const QSharedPointer<QNetworkReply>& reply, const char* operation, const char* failure,
                               const char* added, const char* insertFailure, TileSet& tiles)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppLog) << failure << reply->errorString();
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isNull()) {
        qCWarning(VehicleAppLog) << "Failed to parse json";
        return false;
    }
    // Collected apart from the caller's set: if the third of five tiles throws, the two already
    // read are discarded and the caller's set keeps its former content.
    TileSet read;
    try {
        for (const QJsonValue& value : document.array()) {
            const utils::dted::TileIdentifier tile { tileCodeOf(value) };
            read.insert(tile);
            qCDebug(VehicleAppLog) << operation << added << tile.toString();
        }
    } catch (const std::exception& exception) {
        util::Error error(insertFailure);
        error.withContext(QString::fromLocal8Bit(exception.what()));
        qCWarning(VehicleAppLog) << operation << error.toString();
        return false;
    }
    tiles = std::move(read);
    return true;
}

void GeoDataApp::_handleGetDtedTileListReply(const QSharedPointer<QNetworkReply>& reply)
{
    _readTileList(reply, "_handleGetDtedTileListReply", "Failed to get DTED tile list:", "Added tile to dataset:",
                  "Failed to add tile to dataset:", _dtedTiles);
}

void GeoDataApp::_handlegetMissingDtedTileListReply(const QSharedPointer<QNetworkReply>& reply)
{
    // The read has to come first in this condition: after a failure the set still holds its old
    // content, and if that were empty the log would wrongly report no missing tiles.
    if (_readTileList(reply, "_handlegetMissingDtedTileListReply", "Failed to get missing DTED tiles:",
                      "Added missing tile:", "Failed to add tile to missing tiles:", _missingDtedTiles) &&
        _missingDtedTiles.empty()) {
        qCInfo(VehicleAppLog) << "_handlegetMissingDtedTileListReply" << "No missing tiles";
    }
}

// Common end of all uploads and deletions. After an error no follow-up runs; otherwise they start
// in the order given.
void GeoDataApp::_handleChangeReply(const QSharedPointer<QNetworkReply>& reply, const char* failure, const char* success,
                                    std::initializer_list<FollowUp> followUps)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(VehicleAppLog) << failure << reply->errorString();
        return;
    }
    qCDebug(VehicleAppLog) << success;
    for (const FollowUp& followUp : followUps) {
        // A follow-up is called without arguments, so the missing tiles are requested through
        // _getMissingDtedTiles2 and not through getMissingDtedTileList, which takes a level. One
        // that cannot start is logged and does not stop the next.
        if (!(this->*followUp.request)()) {
            qCWarning(VehicleAppLog) << followUp.failure;
        }
    }
}

void GeoDataApp::_handlePostInitiateTileSetReply(const QSharedPointer<QNetworkReply>& reply)
{
    _handleChangeReply(reply, "Failed to initialize dataset:", "Successfully initialized dataset.", {});
}

void GeoDataApp::_handlePostMbTilesDatasetReply(const QSharedPointer<QNetworkReply>& reply)
{
    // With no follow-up, the new dataset appears in _mbTilesDatasets only after getMbtilesDatasets
    // is called again.
    _handleChangeReply(reply, "Failed to upload dataset:",
                       "Successfully uploaded dataset. Request datasets to update the list.", {});
}

void GeoDataApp::_handleDeleteMbTilesDatasetReply(const QSharedPointer<QNetworkReply>& reply)
{
    // Refreshes the missing terrain tiles as well as the imagery list.
    _handleChangeReply(reply, "Failed to delete dataset:",
                       "Successfully deleted dataset. Request datasets to update the list.",
                       { { &GeoDataApp::getMbtilesDatasets, "Failed to request datasets" },
                         { &GeoDataApp::_getMissingDtedTiles2, "Failed to request missing DTED tiles" } });
}

void GeoDataApp::_handleDeleteAllMbTilesDatasetsReply(const QSharedPointer<QNetworkReply>& reply)
{
    _handleChangeReply(reply, "Failed to delete all datasets:",
                       "Successfully deleted all datasets. Request datasets to update the list.",
                       { { &GeoDataApp::getMbtilesDatasets, "Failed to request datasets" },
                         { &GeoDataApp::_getMissingDtedTiles2, "Failed to request missing DTED tiles" } });
}

void GeoDataApp::_handlePostDtedTileReply(const QSharedPointer<QNetworkReply>& reply)
{
    // Refreshes only _dtedTiles; _missingDtedTiles keeps its content until it is requested again.
    _handleChangeReply(reply, "Failed to upload dataset:",
                       "Successfully uploaded dataset. Request datasets to update the list.",
                       { { &GeoDataApp::getDtedTileList, "Failed to get datasets after uploading one" } });
}

void GeoDataApp::_handleDeleteDtedTileReply(const QSharedPointer<QNetworkReply>& reply)
{
    _handleChangeReply(reply, "Failed to delete dataset:",
                       "Successfully deleted dataset. Request datasets to update the list.",
                       { { &GeoDataApp::getDtedTileList, "Failed to get datasets after deleting one" } });
}

void GeoDataApp::_handleDeleteAllDtedTilesReply(const QSharedPointer<QNetworkReply>& reply)
{
    // The set is not cleared here but replaced by the vehicle's next answer: an empty array
    // empties it, while a failed list request leaves the former tiles.
    _handleChangeReply(reply, "Failed to delete all datasets:",
                       "Successfully deleted all datasets. Request datasets to update the list.",
                       { { &GeoDataApp::getDtedTileList, "Failed to get datasets after deleting all" } });
}

} // namespace vehicle_apps
