/*
 * Declares the map settings and the live state derived from them, which QML reads through
 * properties. The object is set up in two steps: the constructor only builds the group, and init()
 * creates the tile sets and connects the signals. The tile set properties are CONSTANT, so QML
 * should read them only after init().
 */
#pragma once

#include "SettingsGroup.h"

#include "OfflineTileSetSeam.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>

ORV_DECLARE_LOGGING_CATEGORY(FlightMapSettingsLog)

/// Map provider and type of the flight and plan maps, custom imagery tiles laid
/// over the map, and GeoPDF import into map tiles.
class FlightMapSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit FlightMapSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(mapProvider)
    DEFINE_SETTINGFACT(mapType)
    DEFINE_SETTINGFACT(offlineTilePath)
    DEFINE_SETTINGFACT(customTileOpacity)
    DEFINE_SETTINGFACT(minZoomLevel)
    DEFINE_SETTINGFACT(maxZoomLevel)
    DEFINE_SETTINGFACT(overlayCustomMap)
    DEFINE_SETTINGFACT(overlayPolygons)

    Q_PROPERTY(bool isSatellite READ isSatellite NOTIFY isSatelliteChanged)
    Q_PROPERTY(OfflineTileSetSeam* offlineTileSet READ offlineTileSet CONSTANT)
    Q_PROPERTY(OfflineTileSetSeam* geoPdfTileSet READ geoPdfTileSet CONSTANT)
    Q_PROPERTY(double importGeoPdfStatus READ importGeoPdfStatus WRITE setImportGeoPdfStatus NOTIFY importGeoPdfStatusChanged)
    Q_PROPERTY(bool geoPdfVisible READ geoPdfVisible NOTIFY geoPdfVisibleChanged FINAL)

    /// Second construction step, once every tool has the toolbox.
    void init();

    bool isSatellite() const { return _isSatellite; }
    OfflineTileSetSeam* offlineTileSet() const { return _offlineTileSet; }
    OfflineTileSetSeam* geoPdfTileSet() const { return _geoPdfTileSet; }
    double importGeoPdfStatus() const { return _importGeoPdfStatus; }
    // Also the end point of the import's progress reports: the value 100 completes the import and
    // emits geoPdfImportFinished.
    void setImportGeoPdfStatus(double status);
    bool geoPdfVisible() const { return _geoPdfVisible; }

    Q_INVOKABLE qint64 getFileSize(const QString& filePath);
    // Returns without a result; a refused import shows only in the log, a started one through
    // importGeoPdfStatus.
    Q_INVOKABLE void importGeoPdfFile(const QString& filePath);
    Q_INVOKABLE QString getFilePath(const QUrl& fileUrl);
    Q_INVOKABLE void removeGeoPdf();

    // Whole-number copies of the zoom facts. Until init() has read the facts they are the defaults
    // 12 and 18.
    int cachedMinZoom() const { return _minZoom; }
    int cachedMaxZoom() const { return _maxZoom; }

signals:
    void isSatelliteChanged();
    void importGeoPdfStatusChanged();
    void geoPdfImportFinished();
    void customTileOpacityChanged();
    void geoPdfVisibleChanged();

private slots:
    void _updateIsSatellite();
    void _updateCustomTileOpacity();
    void _updateGeoPdfVisible();

private:
    void _checkCustomTilePath();
    void _checkGeoPdfTilePath();
    void _updateMaxZoomLevel();
    void _updateMinZoomLevel();
    QString _geoPdfTilesFolder();

    bool _isSatellite = false;
    OfflineTileSetSeam* _offlineTileSet = nullptr;
    OfflineTileSetSeam* _geoPdfTileSet = nullptr;
    // Progress of the import from 0 to 100; values strictly between the two mean that one is
    // running.
    double _importGeoPdfStatus = 0;
    bool _geoPdfVisible = true;
    int _minZoom = 12;
    int _maxZoom = 18;
    // A guarded pointer, so it turns null by itself if the importer is deleted elsewhere.
    QPointer<QObject> _importer;
};
