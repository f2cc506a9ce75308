#pragma once

#include "MapProvider.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ImageryProviderLog)

/// Imagery from a local folder of z/x/y.png tiles.
class LocalImageryProvider : public MapProvider
{
    Q_OBJECT
public:
    explicit LocalImageryProvider(const QString& imageFormat, QObject* parent = nullptr);
    bool isOfflineProvider() const override { return true; }

    /// The file URL of one tile under a root folder; empty without a folder.
    static QString tileUrl(const QString& root, int x, int y, int zoom);
};

/// "Custom Imagery": the folder of the flight-map setting offlineTilePath.
class OfflineImageryProvider : public LocalImageryProvider
{
    Q_OBJECT
public:
    explicit OfflineImageryProvider(const QString& imageFormat, QObject* parent = nullptr)
        : LocalImageryProvider(imageFormat, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};

/// "GeoPdf Imagery": the tile pyramid the GeoPDF import writes into the save folder.
class GeoPdfImageryProvider : public LocalImageryProvider
{
    Q_OBJECT
public:
    explicit GeoPdfImageryProvider(const QString& imageFormat, QObject* parent = nullptr)
        : LocalImageryProvider(imageFormat, parent) {}
protected:
    QString _getURL(int x, int y, int zoom, QNetworkAccessManager* networkManager) override;
};
