#pragma once

#include <unordered_set>

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QStringList>

#include "Utility/DtedTileIdentifier.h"
#include "Utility/ImageryDatasetMetadata.h"
#include "VehicleApp.h"

namespace vehicle_apps {

extern const QString kImageryMbtiles;
extern const QString kInitializeEndpoint;
extern const QString kTerrainDted;

// Client of the geo-data app on the vehicle: the vehicle's store of MBTiles
// imagery datasets and DTED elevation tiles (list, upload, delete), and the
// announcement of a tile set before its batches are uploaded.
class GeoDataApp : public VehicleApp
{
    Q_OBJECT

public:
    using DatasetMap = QMap<QString, utils::metadata::ImageryDatasetMetadata>;
    using TileSet = std::unordered_set<utils::dted::TileIdentifier>;
    using ReplyResult = Result<QSharedPointer<QNetworkReply>>;

    GeoDataApp(const Manifest& manifest, const VehicleAppSettings& settings);

    ReplyResult getMbtilesDatasets();
    ReplyResult deleteMbTilesDataset(const QStringList& uids);
    ReplyResult deleteAllMbTilesDatasets();
    ReplyResult postInitiateTileSet(const QJsonObject& tileSet);
    // Posts one file under uid ("set/batch") to the app at uploadIp.
    ReplyResult postMbTilesDataset(const QString& uid, const QFileInfo& file, const QString& uploadIp);
    ReplyResult getDtedTileList();
    ReplyResult getMissingDtedTileList(int level);
    ReplyResult postDtedTile(const utils::dted::TileIdentifier& tile, const QFileInfo& file);
    ReplyResult deleteDtedTile(const utils::dted::TileIdentifier& tile);
    ReplyResult deleteAllDtedTiles();

    const DatasetMap& mbTilesDatasets() const { return _mbTilesDatasets; }
    const TileSet& dtedTiles() const { return _dtedTiles; }
    const TileSet& missingDtedTiles() const { return _missingDtedTiles; }

    // Dataset ids become parts of request paths: each part between '/' must be
    // letters, digits, '.', '_' or '-', and not "." or "..".
    static bool isValidDatasetId(const QString& uid, bool allowSlash);

    // The tile code of one element of a tile list: an integral number in the 32-bit
    // signed range, taken as the code's 32 bits; anything else (a fraction, NaN, an
    // infinity, a number past that range, a text) is code 0.
    static uint32_t tileCodeOf(const QJsonValue& value);

signals:
    void getMbTilesComplete();

private:
    using Handler = void (GeoDataApp::*)(const QSharedPointer<QNetworkReply>&);
    struct FollowUp {
        ReplyResult (GeoDataApp::*request)();
        const char* failure;
    };

    ReplyResult _upload(const QString& path, const QString* uid, const QFileInfo& file, const QString* uploadIp,
                        Handler handler);
    ReplyResult _getMissingDtedTiles2() { return getMissingDtedTileList(2); }
    ReplyHandler _handler(Handler handler);

    void _handleGetMbtilesDatasetsReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleDeleteMbTilesDatasetReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleDeleteAllMbTilesDatasetsReply(const QSharedPointer<QNetworkReply>& reply);
    void _handlePostInitiateTileSetReply(const QSharedPointer<QNetworkReply>& reply);
    void _handlePostMbTilesDatasetReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleGetDtedTileListReply(const QSharedPointer<QNetworkReply>& reply);
    void _handlegetMissingDtedTileListReply(const QSharedPointer<QNetworkReply>& reply);
    void _handlePostDtedTileReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleDeleteDtedTileReply(const QSharedPointer<QNetworkReply>& reply);
    void _handleDeleteAllDtedTilesReply(const QSharedPointer<QNetworkReply>& reply);

    // The reply of a change: logs, then sends the follow-up list requests in order.
    void _handleChangeReply(const QSharedPointer<QNetworkReply>& reply, const char* failure, const char* success,
                            std::initializer_list<FollowUp> followUps);
    // A tile code list; false when the reply failed or did not parse.
    bool _readTileList(const QSharedPointer<QNetworkReply>& reply, const char* operation, const char* failure,
                       const char* added, const char* insertFailure, TileSet& tiles);

    DatasetMap _mbTilesDatasets;
    TileSet _dtedTiles;
    TileSet _missingDtedTiles;
};

} // namespace vehicle_apps
