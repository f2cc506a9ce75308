#pragma once

// Shared by the map and terrain tests: a program environment whose map calls answer
// from the real tile-source registry, settings in a private file, and fixtures for
// elevation data (height carpets, RGB-encoded heights, terrain tiles).

#include "FactTestSupport.h"
#include "MapEnvironment.h"
#include "OrvMapEngine.h"
#include "SettingsManager.h"
#include "TerrainTile.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtGui/QImage>

#include <memory>

class MapTestEnvironment : public TestFactEnvironment
{
public:
    bool isElevationProvider(const QString& source) const override { return MapEnvironment::isElevationProvider(source); }
    bool isOfflineProvider(const QString& source) const override { return MapEnvironment::isOfflineProvider(source); }
    QStringList onlineElevationProviderList() const override { return MapEnvironment::onlineElevationProviderList(); }
    OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent) override
    {
        return MapEnvironment::createOfflineTileSet(datasetType, parent);
    }
};

/// Settings file, environment and settings manager of one test function.
class MapTestSettings
{
public:
    MapTestSettings()
    {
        FactEnvironment::install(&env);
        manager = std::make_unique<SettingsManager>(nullptr, nullptr);
        manager->setToolbox(nullptr);
    }
    ~MapTestSettings()
    {
        manager.reset();
        FactEnvironment::install(nullptr);
    }

    TestSettingsFile file;
    MapTestEnvironment env;
    std::unique_ptr<SettingsManager> manager;
};

/// A JSON height carpet as the terrain service answers it: rows listed south first.
inline QByteArray carpetJson(double south, double west, double north, double east, const QList<QList<double>>& rowsSouthFirst,
                             double minimum, double maximum, const QString& status = QStringLiteral("success"))
{
    QJsonArray carpet;
    for (const QList<double>& row : rowsSouthFirst) {
        QJsonArray values;
        for (double value : row) {
            values.append(value);
        }
        carpet.append(values);
    }
    QJsonObject bounds { { "sw", QJsonArray { south, west } }, { "ne", QJsonArray { north, east } } };
    QJsonObject stats { { "min", minimum }, { "max", maximum }, { "avg", (minimum + maximum) / 2 } };
    QJsonObject data { { "bounds", bounds }, { "stats", stats }, { "carpet", carpet } };
    return QJsonDocument(QJsonObject { { "status", status }, { "data", data } }).toJson(QJsonDocument::Compact);
}

/// A PNG whose pixels encode the given height (h = -10000 + 0.1 x (R x 65536 + G x 256 + B)).
inline QByteArray rgbHeightPng(int size, double height, int alpha = 255)
{
    const int code = static_cast<int>(qRound((height + 10000.0) * 10.0));
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgba((code >> 16) & 0xff, (code >> 8) & 0xff, code & 0xff, alpha));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Terrain tile bytes with the given header fields and values (row 0 north).
inline QByteArray terrainTileBytes(double west, double east, double south, double north, int width, int height,
                                   const QList<float>& values, int alignment, float minimum = -1000, float maximum = 9000,
                                   float noData = -10000)
{
    QByteArray bytes(static_cast<int>(TerrainTile::byteSize(width, height)), '\0');
    TerrainTile::Header header;
    header.west = west;
    header.east = east;
    header.south = south;
    header.north = north;
    header.minElevation = minimum;
    header.maxElevation = maximum;
    header.avgElevation = 0;
    header.noDataValue = noData;
    header.width = static_cast<qint16>(width);
    header.height = static_cast<qint16>(height);
    header.alignment = alignment;
    TerrainTile::writeHeader(bytes, header);
    for (int i = 0; i < values.count() && i < width * height; ++i) {
        qToLittleEndian<float>(values[i], bytes.data() + TerrainTile::kHeaderSize + 4 * i);
    }
    return bytes;
}
