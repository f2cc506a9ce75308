#pragma once

// Shared by the map and terrain tests: a program environment whose map calls answer
// from the real tile-source registry, settings in a private file, and fixtures for
// elevation data (height carpets, RGB-encoded heights, terrain tiles).

#include "FactTestSupport.h"
#include "MapEnvironment.h"
#include "OrvMapEngine.h"
#include "SettingsManager.h"
#include "TerrainTile.h"
#include "Utility/LoopbackHttpServer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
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

/// What a loopback map service answers: a flat carpet of `height` metres for a carpet
/// request, else an 8 x 8 green PNG tile.
inline LoopbackHttpServer::Response greenTileOrFlatCarpet(const LoopbackHttpServer::Request& request, double height = 420.0)
{
    LoopbackHttpServer::Response response;
    response.delayMs = 10;
    if (request.path.startsWith("/api/v1/carpet")) {
        const QUrlQuery query(QUrl(QString::fromUtf8(request.path)).query());
        const QStringList p = query.queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
        QList<QList<double>> rows;
        for (int r = 0; r <= 10; ++r) {
            rows << QList<double>(QVector<double>(11, height).toList());
        }
        response.body = carpetJson(p.value(0).toDouble(), p.value(1).toDouble(), p.value(2).toDouble(),
                                   p.value(3).toDouble(), rows, height, height);
        return response;
    }
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(10, 90, 10));
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return response;
}

/// Lower than any task of the program's, so the worker runs it only once its queue is
/// otherwise empty.
class LastMapTask : public OrvMapTask
{
public:
    LastMapTask() : OrvMapTask(TaskType::Init) {}
    int prioirity() const override { return 0; }
};

/// Every task handed to the worker so far has run, and its answers have reached their
/// tile sets, once a task queued behind all of them has gone (tasks go on this thread).
/// Managers then go without a task still working for their sets. False after 30 s.
inline bool drainMapEngine()
{
    QPointer<OrvMapTask> last = new LastMapTask;
    if (!getOrvMapEngine()->addTask(last.data())) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (last && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return last.isNull();
}
