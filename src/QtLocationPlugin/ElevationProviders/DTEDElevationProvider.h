#pragma once

#include "MapProvider.h"

/// Heights from a local folder of DTED files, one file per one-degree cell.
class DTEDElevationProvider : public ElevationProvider
{
    Q_OBJECT
public:
    DTEDElevationProvider(QObject* parent, const QString& imageFormat);

    int long2tileX(double lon, int zoom) const override;
    int lat2tileY(double lat, int zoom) const override;
    bool isOfflineProvider() const override { return true; }
    int getMinZoom() const override;
    int getMaxZoom() const override;
    int getDefaultZoom() const override;
    double getPixelSize(const QGeoCoordinate& coordinate, int zoom) const override;
    bool serialize(const QGeoTileSpec& spec, const QByteArray& data, QByteArray& out) const override;

    /// The cell's file below a root folder: root/e008/n47.dt2.
    static QString cellPath(const QString& root, int x, int y, int zoom);

protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
